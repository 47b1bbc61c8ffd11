#pragma once
// The file sandbox: the two path rules that every file name a game hands to the file layer passes through, the
// read and write allow lists, and the switch that turns the sandbox off.
//
//   std::string path;
//   File_GetSavePath(&path, "saves/slot1.sav");    // "<save area>saves/slot1.sav"
//   File_GetBundlePath(&path, "levels/one.txt");   // "<game folder>levels/one.txt"
//   File_GetSavePath(&path, "../../.bashrc");      // "" and "Error! not allowing file operation ..."
//
// Names may use '\' or '/' between their parts; the paths made use '/'. A name that leaves the save area and the
// game folder (through "..", an absolute path, or a symbolic link that points elsewhere) gives the empty path
// unless an allow list holds it or the sandbox is off; nothing is ever written into the game folder.
#include <cstdint>
#include <string>

// One allowed path of an allow list (`FileAllowList`).
struct PathListEntry {
    char* path;   // owned copy of a full path
    bool prefix;  // a directory entry: allows every path that begins with it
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
// True when an entry allows the path: a directory entry when the path begins with it, a file entry when the
// two are equal with every character lower-cased.
bool PathList_Contains(const PathList* list, const char* path);
// Frees every entry of the list.
void PathList_Clear(PathList* list);

// The read rule: the path among the game's own files that a name is read from. 0, or -1 for a null name (the
// output then empty); the output is empty for an empty name and for a name the rule refuses.
int File_GetBundlePath(std::string* out, const char* name);
// The write rule: the path in the save area that a name is written to. 0, or -1 for a null or empty name; the
// output is empty for a name the rule refuses ("Error! not allowing file operation with filename '%s'." on the
// debug console).
int File_GetSavePath(std::string* out, const char* name);
// The same rules giving the path itself.
std::string File_GetBundlePath(const char* name);
std::string File_GetSavePath(const char* name);

// The full path of a name completed against a base directory: '\' becomes '/', "." and ".." are resolved
// (".." at the root stays there), repeated separators are merged and a trailing separator is kept. An absolute
// name ignores the base. "" for a name with a drive letter ("C:..."), which names no place on this system.
std::string Path_Full(const char* name, const std::string& base);
