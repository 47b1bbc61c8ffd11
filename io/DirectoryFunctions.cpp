/*
 * Script built-ins for files, directories, file names, launch parameters and environment
 * variables. A name from the script is first turned into a real path by File_GetSavePath (where
 * writes go) or File_GetBundlePath (where shipped files are read), and an empty path means there
 * is nothing to touch, so it is ruled out before the disk is used. Changes are made under the
 * write path, while look-ups and the source of a copy may fall back to the read path. The disk
 * work itself is done by io/File and the OS layer. No state is kept here between calls; the launch
 * parameters come through g_FileHooks.
 */
#include "io/DirectoryFunctions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "io/File.h"
#include "io/FileFind.h"
#include "io/FileHooks.h"
#include "io/FileSandbox.h"
#include "os/kernel32/OS_Directory.h"
#include "os/kernel32/OS_File.h"
#include "os/kernel32/OS_Process.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

// Bytes moved per step by F_FileCopy; the buffer of this size lies on the stack, so a much larger
// value would cost stack space.
constexpr size_t kCopyChunk = 4096;

// The empty test comes first because an empty path stands for a name that has no location, not for
// a file to open.
bool ExistsAt(const std::string& path) { return !path.empty() && File_Exists(path.c_str()); }

bool DirectoryAt(const std::string& path) { return !path.empty() && Directory_Exists(path.c_str()); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The directory part of an existing file's path when the name has none (write path first, then read path).
std::string DirectoryOfFound(const char* name) {
    std::string path = File_GetSavePath(name);
    if (!ExistsAt(path)) path = File_GetBundlePath(name);
    if (!ExistsAt(path)) return std::string();
    // Either separator counts, whichever comes last: "/save/a.txt" gives "/save".
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Two paths that name one file once symbolic links are followed.
bool SameFile(const std::string& a, const std::string& b) {
    // An empty side or a path that resolves to nothing gives false, so two unresolved paths are
    // never taken for the same file.
    const std::string real = a.empty() || b.empty() ? std::string() : OS_ResolveLinks(a);
    return !real.empty() && real == OS_ResolveLinks(b);
}

void CreateDirectoryOf(const std::string& path) {
    size_t cut = path.find_last_of('\\');
    // A '/' counts only when the path holds no '\'. With "/save/sub/a.txt" the directory made is
    // "/save/sub"; with "/a.txt" the cut is 0 and nothing is created.
    if (cut == std::string::npos) cut = path.find_last_of('/');
    if (cut != std::string::npos && cut > 0) Directory_CreateChecked(path.substr(0, cut).c_str());
}

}  // namespace

void F_FileExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    result = RValue_Real(ExistsAt(File_GetBundlePath(name)) || ExistsAt(File_GetSavePath(name)) ? 1 : 0);
}

void F_FileDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    // Looks at the write path alone, so a file found only under the read path gives 0 and stays.
    // File_Delete works out the path from the name again, hence it gets the name and not the path.
    result = RValue_Real(ExistsAt(File_GetSavePath(name)) && File_Delete(name) ? 1 : 0);
}

void F_FileRename(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* from = Arg_GetString(args, 0);
    const char* to = Arg_GetString(args, 1);
    std::string oldPath = File_GetSavePath(from);
    std::string newPath = File_GetSavePath(to);
    // Both names are resolved to the write path, so a file cannot be renamed out of the read path.
    // File_Rename answers 0 on success, which becomes 1 for the script.
    bool ok = ExistsAt(oldPath) && !newPath.empty() && File_Rename(oldPath.c_str(), newPath.c_str()) == 0;
    result = RValue_Real(ok ? 1 : 0);
}

void F_FileCopy(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Failure is the default, so each early return below reports -1; 0 is stored only at the very
    // end.
    result = RValue_Real(-1);
    const char* source = Arg_GetString(args, 0);
    const char* destination = Arg_GetString(args, 1);
    std::string from = File_GetSavePath(source);
    if (!ExistsAt(from)) from = File_GetBundlePath(source);
    if (!ExistsAt(from)) from.clear();
    std::string to = File_GetSavePath(destination);
    // The outcome is not looked at here: if the directory could not be made, opening the
    // destination fails below and that is reported.
    CreateDirectoryOf(to);

    // Opening the destination empties it, so a file copied onto itself is read whole first.
    const bool ontoItself = SameFile(from, to);
    FILE* in = from.empty() || ontoItself ? nullptr : File_OpenUTF8(from.c_str(), "rb");
    uint8_t* block = nullptr;
    uint32_t blockSize = 0;
    if (!in) {
        // Reached when the copy is onto itself or the source stream did not open. The first case
        // reads the file's own path; the second gives the read path a try.
        std::string readPath = ontoItself ? from : File_GetBundlePath(source);
        block = readPath.empty() ? nullptr : File_ReadAll(readPath.c_str(), &blockSize);
        if (!block) {
            g_DebugConsole.Output("Unable to open source file %s\n", source);
            return;
        }
    }
    FILE* out = to.empty() ? nullptr : File_OpenUTF8(to.c_str(), "wb");
    if (!out) {
        g_DebugConsole.Output("Unable to open destination file %s\n", destination);
        // Exactly one of in and block holds the source at this point, and both are released before
        // leaving.
        if (in) std::fclose(in);
        MemoryManager::Free(block);
        return;
    }
    bool ok = true;
    if (block) {
        // An empty source is a valid copy: nothing is written and the destination is left as an
        // empty file.
        ok = blockSize == 0 || std::fwrite(block, 1, blockSize, out) == blockSize;
    } else {
        uint8_t chunk[kCopyChunk];
        // A source of 10000 bytes goes through in steps of 4096, 4096 and 1808; the read that
        // returns 0 ends the loop.
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
            if (std::fwrite(chunk, 1, got, out) != got) {
                ok = false;
                break;
            }
        std::fclose(in);
    }
    MemoryManager::Free(block);
    // Closing flushes what stdio still buffers, so a full disk may show only here. The close
    // stands to the left of && so that it runs even when ok is already false.
    ok = std::fclose(out) == 0 && ok;
    // A copy that could not be written whole is not a copy.
    if (ok) result = RValue_Real(0);
}

void F_FileAttributes(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    const int32_t wanted = Arg_GetInt32(args, 1);
    // Keeps just the bits the script asked about: a read-only file with attributes 33 asked for 1
    // gives 1, and asked for 2 gives 0.
    result = RValue_Real(File_GetAttributes(name) & kFileAttribute_Mask & wanted);
}

void F_DirectoryExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    result = RValue_Real(DirectoryAt(File_GetSavePath(name)) || DirectoryAt(File_GetBundlePath(name)) ? 1 : 0);
}

void F_DirectoryCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Stays 0 on each early return; a directory that is already there counts as success and gives
    // 1.
    result = RValue_Real(0);
    std::string path = File_GetSavePath(Arg_GetString(args, 0));
    if (path.empty()) return;
    while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
    if (!Directory_Exists(path.c_str())) {
        // Trailing separators had to go first, since "a/b/" would otherwise yield "a/b", the
        // directory itself, as its parent. A failure among the parents is printed by
        // Directory_CreateChecked, so this returns without a message of its own.
        std::string parent = Path_GetDirectory(path.c_str(), false);
        if (!parent.empty() && !Directory_CreateChecked(parent.c_str())) return;
        int error = OS_CreateDirectory(path.c_str());
        // An error is ignored when the directory exists after all, as when something else created
        // it between the test and the call.
        if (error != 0 && !Directory_Exists(path.c_str())) {
            g_DebugConsole.Output("Error creating directory %s (error code %u)\n", path.c_str(),
                                  static_cast<unsigned>(error));
            return;
        }
    }
    result = RValue_Real(1);
}

void F_DirectoryDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    std::string path = File_GetSavePath(Arg_GetString(args, 0));
    // Limited to the write path, and result is left as it was. Without the empty test a name with
    // no location would be passed on for removal.
    if (!path.empty()) Directory_Destroy(path.c_str());
}

void F_FilenameName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    const char* cut = std::strrchr(name, '\\');
    const char* slash = std::strrchr(name, '/');
    // Picks the later of the two separators: in "a/b\c.txt" the '\' wins and the answer is
    // "c.txt". With neither, cut stays null and the whole name is returned; a name ending in a
    // separator gives "".
    if (!cut || (slash && slash > cut)) cut = slash;
    RValue_SetString(&result, cut ? cut + 1 : name);
}

void F_FilenamePath(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    std::string s = name;
    std::string out;
    size_t cut = s.find_last_of("\\/");
    if (s.empty()) {
    } else if (cut != std::string::npos) {
        // Keeps the separator: "maps/one.txt" gives "maps/".
        out = s.substr(0, cut + 1);
    } else {
        // A bare name has no directory text, so the place where the file is actually found answers
        // for it; if it is found nowhere the result is "".
        out = DirectoryOfFound(name);
        if (!out.empty() && !IsSeparator(out.back())) out += '/';
    }
    RValue_SetString(&result, out.c_str());
}

void F_FilenameDir(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    std::string s = name;
    std::string out;
    size_t cut = s.find_last_of("\\/");
    if (s.empty()) {
    } else if (cut != std::string::npos) {
        // Unlike F_FilenamePath this drops the separator: "maps/one.txt" gives "maps".
        out = s.substr(0, cut);
    } else {
        out = DirectoryOfFound(name);
    }
    // Takes off one more separator when the name had two in a row: "maps//one.txt" is cut to
    // "maps/" and then to "maps". A lone "/" is kept, as it is the root.
    if (out.size() >= 2 && IsSeparator(out.back())) out.pop_back();
    RValue_SetString(&result, out.c_str());
}

void F_FilenameDrive(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    // The test of name[0] guards the read of name[1] on an empty name. "C:\x" gives "C:", and a
    // path without a drive gives "".
    std::string drive = name[0] && name[1] == ':' ? std::string(name, 2) : std::string();
    RValue_SetString(&result, drive.c_str());
}

void F_FilenameExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetString(&result, Filename_Ext(Arg_GetString(args, 0)).c_str());
}

void F_FilenameChangeExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::string name = Arg_GetString(args, 0);
    const char* extension = Arg_GetString(args, 1);
    size_t dot = name.find_last_of('.');
    std::string out;
    // "save.txt" with ".bak" becomes "save.bak". When the name has no dot, one is supplied if
    // needed, so "save" with "bak" also becomes "save.bak", while an empty extension leaves "save"
    // unchanged.
    if (dot != std::string::npos)
        out = name.substr(0, dot) + extension;
    else if (extension[0] && extension[0] != '.')
        out = name + "." + extension;
    else
        out = name + extension;
    RValue_SetString(&result, out.c_str());
}

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // The hook is optional; without it the script sees no parameters.
    result = RValue_Real(g_FileHooks.parameterCount ? g_FileHooks.parameterCount() : 0);
}

void F_ParameterString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t count = g_FileHooks.parameterCount ? g_FileHooks.parameterCount() : 0;
    // The index is checked against the count before the hook is called, so with 3 parameters only
    // 0, 1 and 2 reach it. Other indices, an unset hook or a null token all end as "".
    const char* token = index >= 0 && index < count && g_FileHooks.parameterString
                            ? g_FileHooks.parameterString(index)
                            : nullptr;
    RValue_SetString(&result, token ? token : "");
}

void F_EnvironmentGetVariable(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::string value;
    const char* name = Arg_GetString(args, 0);
    // Cleared on failure so that an unset variable reads as "" whatever the call left in value.
    if (!name || !*name || !OS_GetEnvironmentVariable(name, &value)) value.clear();
    RValue_SetString(&result, value.c_str());
}
