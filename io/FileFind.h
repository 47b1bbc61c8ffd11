#pragma once
// The file search of file_find_first, file_find_next and file_find_close: one search at a time, its names
// gathered at the start from the save area and then the game's folder, each name once.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct RValue;
class CInstance;

// Attribute bits of a file as the built-ins see them.
enum : int32_t {
    kFileAttribute_ReadOnly = 1,
    kFileAttribute_Hidden = 2,
    kFileAttribute_System = 4,
    kFileAttribute_Directory = 16,
    kFileAttribute_Archive = 32,
    kFileAttribute_Mask = 0x37,
};

struct FileFindState {
    bool active = false;
    int32_t index = 0;
    std::vector<std::string> names;  // without their directory, in the order found
    std::unordered_set<std::string> listed;  // the same names, so that a folder of n files takes n look-ups
};
extern FileFindState g_FileFind;

// Adds a name unless it is "." or ".." or listed already.
void FileFind_AddName(FileFindState* state, const char* name);
// Adds the names of the entries that match either pattern (a path whose last part may hold '*' and '?', matched
// without regard to ASCII case) and pass the attribute filter: directories only when the directory bit is asked
// for; other entries when no other bit is asked for or when they have one of the bits asked for.
void FindFile_Scan(FileFindState* state, const std::string& pattern1, const std::string& pattern2, int32_t attributes);
// The attributes of the file of that name (write path first, then read path) masked to 0x37; 0 when neither.
int32_t File_GetAttributes(const char* name);
// True when a file name matches a wildcard pattern ('*' any run, '?' one byte, "*.*" everything).
bool FileFind_Matches(const char* pattern, const char* name);

void F_FileFindFirst(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileFindNext(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileFindClose(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
