/*
 * Wildcard file search and file attributes for scripts. F_FileFindFirst collects the matching
 * names at once into g_FileFind, F_FileFindNext only steps through that list, and F_FileFindClose
 * empties it, so files created in between do not appear. Each directory entry passes the wildcard
 * test, then the attribute filter, then the duplicate check. A new search replaces the one before
 * it.
 */
#include "io/FileFind.h"

#include <cstring>

#include "io/FileSandbox.h"
#include "os/kernel32/OS_Directory.h"
#include "os/kernel32/OS_File.h"
#include "script/Function.h"
#include "script/RValue.h"

// The single search shared by the three built-ins; index is the position of the name last handed
// out.
FileFindState g_FileFind;

namespace {

// Changes A to Z only and ignores the locale, so bytes outside ASCII must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Attributes of a directory entry on this system: directories, names beginning with '.' as hidden, files this
// user may not write as read-only, and every regular file marked for archiving as new files are elsewhere.
int32_t AttributesOf(bool directory, bool readOnly, const char* name) {
    // The bits add up: a read-only file named ".cfg" gets 32 + 1 + 2 = 35, a plain directory 16.
    int32_t a = directory ? kFileAttribute_Directory : kFileAttribute_Archive;
    if (readOnly) a |= kFileAttribute_ReadOnly;
    if (name && name[0] == '.') a |= kFileAttribute_Hidden;
    return a & kFileAttribute_Mask;
}

// Asking for 0 lets through files but no directories; 16 lets through directories and also every
// file, as no other bit remains; 18 lets through directories and just the hidden files.
bool Passes(int32_t attrs, int32_t requested) {
    const bool wantDirectories = (requested & kFileAttribute_Directory) != 0;
    const int32_t others = requested & ~kFileAttribute_Directory;
    if (attrs & kFileAttribute_Directory) return wantDirectories;
    return others == 0 || (attrs & others) != 0;
}

void ScanOne(FileFindState* state, const std::string& pattern, int32_t attributes) {
    if (pattern.empty()) return;
    size_t cut = pattern.find_last_of('/');
    // "/s/lev*.txt" is split into "/s" and "lev*.txt". A cut at 0 keeps the "/" so the root is
    // searched, and a pattern without '/' searches the current directory.
    std::string dir = cut == std::string::npos ? std::string(".") : pattern.substr(0, cut == 0 ? 1 : cut);
    std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    if (mask.empty()) return;
    std::vector<OSDirectoryEntry> entries;
    // A folder that cannot be listed adds nothing, and the other pattern is still scanned.
    if (!OS_ListDirectory(dir.c_str(), &entries)) return;
    for (const OSDirectoryEntry& e : entries) {
        if (!FileFind_Matches(mask.c_str(), e.name.c_str())) continue;
        if (!Passes(AttributesOf(e.directory, e.readOnly, e.name.c_str()), attributes)) continue;
        FileFind_AddName(state, e.name.c_str());
    }
}

}  // namespace

bool FileFind_Matches(const char* pattern, const char* name) {
    // Handled apart because taken literally it would demand a dot, and names without one must
    // match too.
    if (std::strcmp(pattern, "*.*") == 0) return true;
    // Iterative match with one backtrack point for the last '*'.
    const char* p = pattern;
    const char* n = name;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p == '?' || (*p && Lower(*p) == Lower(*n))) {
            ++p;
            ++n;
        } else if (star) {
            // On a mismatch the last '*' swallows one more byte and matching resumes behind it.
            // For "a*c" and "abcbc" the first 'c' matches too early, so the star grows until the
            // final 'c' fits.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    // The name is used up, so the rest of the pattern may hold nothing but stars: "ab*" matches
    // "ab", "ab?" does not.
    return *p == 0;
}

void FileFind_AddName(FileFindState* state, const char* name) {
    if (!name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    // The set refuses a name already seen, so the copy from the second folder is dropped. Case
    // matters here: "A.txt" and "a.txt" are both kept.
    if (!state->listed.emplace(name).second) return;
    state->names.emplace_back(name);
}

void FindFile_Scan(FileFindState* state, const std::string& pattern1, const std::string& pattern2, int32_t attributes) {
    // Scanned first, so its names come first in the list.
    ScanOne(state, pattern1, attributes);
    ScanOne(state, pattern2, attributes);
}

int32_t File_GetAttributes(const char* name) {
    for (int place = 0; place < 2; ++place) {
        std::string path = place == 0 ? File_GetSavePath(name) : File_GetBundlePath(name);
        OSFileInfo info;
        if (path.empty() || !OS_FileStat(path.c_str(), &info)) continue;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        size_t cut = path.find_last_of('/');
        // Trailing slashes were removed so that "x/.d/" is judged by ".d" and counts as hidden.
        return AttributesOf(info.directory, info.readOnly, path.c_str() + (cut == std::string::npos ? 0 : cut + 1));
    }
    return 0;
}

void F_FileFindFirst(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* mask = Arg_GetString(args, 0);
    const int32_t attributes = Arg_GetInt32(args, 1);
    g_FileFind = FileFindState{};
    FindFile_Scan(&g_FileFind, File_GetSavePath(mask), File_GetBundlePath(mask), attributes);
    // index is still 0 after the reset, matching the name returned here.
    g_FileFind.active = !g_FileFind.names.empty();
    RValue_SetString(&result, g_FileFind.active ? g_FileFind.names[0].c_str() : "");
}

void F_FileFindNext(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const char* name = "";
    if (g_FileFind.active && g_FileFind.index < static_cast<int32_t>(g_FileFind.names.size())) {
        // With two names, the first call moves to 1 and returns the second, the next moves to 2
        // and returns "". Later calls leave index at 2, so it never runs past the end.
        ++g_FileFind.index;
        if (g_FileFind.index < static_cast<int32_t>(g_FileFind.names.size()))
            name = g_FileFind.names[static_cast<size_t>(g_FileFind.index)].c_str();
    }
    RValue_SetString(&result, name);
}

void F_FileFindClose(RValue&, CInstance*, CInstance*, int32_t, RValue*) { g_FileFind = FileFindState{}; }
