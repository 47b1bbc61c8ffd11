#pragma once
// The file sandbox's allow lists: directories outside the save area that file operations may read from
// and write to.

struct PathListEntry {
    char* path;        // owned copy
    bool prefix;       // the entry allows everything below the path
    PathListEntry* next;
};

struct PathList {
    PathListEntry* head = nullptr;
};

struct FileSandbox {
    PathList readList;
    PathList writeList;
};

extern FileSandbox g_FileSandbox;

// Pushes a copy of the path onto the list as its new head.
void PathList_Add(PathList* list, const char* path, bool prefix);
// Frees every entry of the list.
void PathList_Clear(PathList* list);
