#include "io/FileSandbox.h"

#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "core/UTF8.h"
#include "io/FileHooks.h"
#include "os/kernel32/OS_File.h"
#include "os/kernel32/OS_Process.h"

FileSandbox g_FileSandbox;
FileHooks g_FileHooks;

namespace {

const std::string kNoDirectory;

const std::string& GameDirectory() {
    return g_FileHooks.gameDirectory ? g_FileHooks.gameDirectory() : kNoDirectory;
}
const std::string& SaveArea() { return g_FileHooks.saveArea ? g_FileHooks.saveArea() : kNoDirectory; }
const std::string& LaunchDirectory() {
    return g_FileHooks.launchDirectory ? g_FileHooks.launchDirectory() : kNoDirectory;
}
bool SandboxOff() { return g_FileHooks.sandboxOff && g_FileHooks.sandboxOff(); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A directory as the rules compare it: separators as '/'.
std::string Normalised(const std::string& dir) {
    std::string out = dir;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// Byte prefix over the whole directory string, with no test that a separator follows; an empty directory is a
// prefix of nothing.
bool BeginsWith(const std::string& path, const std::string& dir) {
    return !dir.empty() && path.size() >= dir.size() && path.compare(0, dir.size(), dir) == 0;
}

// The rest of a path after a directory and the one separator that may follow it.
std::string RestAfter(const std::string& path, const std::string& dir) {
    std::string rest = path.substr(dir.size());
    if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    return rest;
}

// Whether directory a is longer than b, trailing separators aside.
bool Deeper(const std::string& a, const std::string& b) {
    auto length = [](const std::string& d) { return d.size() - (d.size() > 1 && d.back() == '/' ? 1 : 0); };
    return length(a) > length(b);
}

// Beneath a directory with a separator boundary (the directory itself included).
bool IsBeneath(const std::string& path, const std::string& dir) {
    if (dir.empty()) return false;
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    if (d == "/") return !path.empty() && path[0] == '/';
    if (path.compare(0, d.size(), d) != 0) return false;
    return path.size() == d.size() || path[d.size()] == '/';
}

// A path that a rule placed beneath root stays there once symbolic links are followed.
bool StaysBeneath(const std::string& path, const std::string& root) {
    if (root.empty() || root[0] != '/') return true;
    std::string realRoot = OS_ResolveLinks(root);
    std::string realPath = OS_ResolveLinks(path);
    return !realRoot.empty() && !realPath.empty() && IsBeneath(realPath, realRoot);
}

void PrintRefusal(const std::string& full) {
    g_DebugConsole.Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
}

// Inside the game's folder (as named or once links are followed) and not inside the save area.
bool InGameFolder(const std::string& path, const std::string& save) {
    const std::string gameDir = Normalised(GameDirectory());
    if (gameDir.empty()) return false;
    const std::string real = OS_ResolveLinks(path);
    const std::string realSave = save.empty() ? std::string() : OS_ResolveLinks(save);
    if (IsBeneath(path, save) || IsBeneath(real, realSave)) return false;
    return IsBeneath(path, gameDir) || IsBeneath(real, OS_ResolveLinks(gameDir));
}

// Decodes UTF-8 into code points by the one rule of core/UTF8.h. A character whose bytes are not the encoding
// of its code point (an over-long form, one that a stray continuation byte begins, one cut short) gives a value
// past Unicode for each of its bytes instead, which no case mapping changes: two paths then match only where
// their bytes do, save for case, so that an entry never allows a path that names another file.
void DecodeUtf8(const char* text, std::vector<uint32_t>* out) {
    out->clear();
    constexpr uint32_t kRawByteBase = 0x110000;
    while (*text) {
        int32_t length;
        const uint32_t c = UTF8_DecodeChar(text, &length);
        char canonical[4];
        if (UTF8_Encode(canonical, c) == length && std::memcmp(canonical, text, size_t(length)) == 0) {
            out->push_back(c);
        } else {
            for (int32_t i = 0; i < length; ++i)
                out->push_back(kRawByteBase + static_cast<unsigned char>(text[i]));
        }
        text += length;
    }
}

bool EntryAllows(const PathListEntry* e, const char* path) {
    if (!e->path) return false;
    if (e->prefix) {
        // The entry's code points against as many of the path's: for UTF-8 this is the byte prefix.
        size_t n = std::strlen(e->path);
        return std::strncmp(path, e->path, n) == 0;
    }
    std::vector<uint32_t> a, b;
    DecodeUtf8(e->path, &a);
    DecodeUtf8(path, &b);
    if (a.size() != b.size()) return false;
    // Code points above U+FFFF (and the raw bytes) have no case and compare whole.
    for (size_t i = 0; i < a.size(); ++i)
        if (UTF8_ToLower(a[i]) != UTF8_ToLower(b[i])) return false;
    return true;
}

const PathListEntry* AllowingEntry(const PathList* list, const char* path) {
    if (!list || !path) return nullptr;
    for (const PathListEntry* e = list->head; e; e = e->next)
        if (EntryAllows(e, path)) return e;
    return nullptr;
}

// The root a path allowed by an entry must stay beneath: the directory of a directory entry; a file entry was
// chosen as it stands.
std::string RootOf(const PathListEntry* e) { return e && e->prefix ? Normalised(e->path) : std::string(); }

}  // namespace

void PathList_Add(PathList* list, const char* path, bool prefix) {
    if (!list || !path) return;
    auto* entry =
        static_cast<PathListEntry*>(MemoryManager::AllocChecked(sizeof(PathListEntry), __FILE__, __LINE__, true));
    entry->path = MemoryManager::StrDup(path);
    entry->prefix = prefix;
    entry->next = list->head;
    list->head = entry;
}

bool PathList_Contains(const PathList* list, const char* path) { return AllowingEntry(list, path) != nullptr; }

void PathList_Clear(PathList* list) {
    while (list && list->head) {
        PathListEntry* e = list->head;
        list->head = e->next;
        MemoryManager::Free(e->path);
        MemoryManager::Free(e);
    }
}

std::string Path_Full(const char* name, const std::string& base) {
    if (!name) return std::string();
    size_t n = std::strlen(name);
    if (n >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return std::string();
    std::string joined;
    if (n > 0 && IsSeparator(name[0])) {
        joined = name;
    } else {
        joined = base.empty() ? std::string("/") : base;
        joined += '/';
        joined += name;
    }
    bool trailing = !joined.empty() && IsSeparator(joined.back());
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < joined.size()) {
        while (i < joined.size() && IsSeparator(joined[i])) ++i;
        size_t start = i;
        while (i < joined.size() && !IsSeparator(joined[i])) ++i;
        if (i == start) break;
        std::string part = joined.substr(start, i - start);
        if (part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string out;
    for (const std::string& p : parts) {
        out += '/';
        out += p;
    }
    if (out.empty()) return "/";
    if (trailing) out += '/';
    return out;
}

int File_GetBundlePath(std::string* out, const char* name) {
    out->clear();
    if (!name) return -1;
    if (!*name) return 0;
    const std::string cwd = OS_GetCurrentDirectory();
    const std::string full = Path_Full(name, cwd);
    if (full.empty()) {
        PrintRefusal(name);
        return 0;
    }
    const std::string gameDir = Normalised(GameDirectory());
    const std::string launch = Normalised(LaunchDirectory());
    std::string path, root;
    if (BeginsWith(full, gameDir)) {
        // The game's own files are read where they are, whatever the current directory.
        path = full;
        root = gameDir;
    } else if (BeginsWith(full, cwd)) {
        if (!gameDir.empty()) path = gameDir + RestAfter(full, cwd);
        root = gameDir;
    } else if (BeginsWith(full, launch)) {
        if (!gameDir.empty()) path = gameDir + RestAfter(full, launch);
        root = gameDir;
    } else if (SandboxOff()) {
        path = full;
    } else if (const PathListEntry* e = AllowingEntry(&g_FileSandbox.readList, full.c_str())) {
        path = full;
        root = RootOf(e);
    } else {
        // Probes of save-area paths are a normal part of the read-then-write lookups; anything else is named.
        if (!IsBeneath(full, Normalised(SaveArea()))) PrintRefusal(full);
        return 0;
    }
    if (path.empty()) return 0;
    if (!StaysBeneath(path, root)) {
        PrintRefusal(full);
        return 0;
    }
    *out = path;
    return 0;
}

int File_GetSavePath(std::string* out, const char* name) {
    out->clear();
    if (!name || !*name) return -1;
    const std::string save = Normalised(SaveArea());
    const std::string cwd = OS_GetCurrentDirectory();
    const std::string full = Path_Full(name, save.empty() ? cwd : save);
    if (full.empty()) {
        PrintRefusal(name);
        return 0;
    }
    const PathListEntry* allowing = AllowingEntry(&g_FileSandbox.writeList, full.c_str());
    const std::string launch = Normalised(LaunchDirectory());
    std::string path, root;
    bool viaArea = false;
    if (SandboxOff()) {
        path = full;
    } else if (BeginsWith(full, save)) {
        // Tested first: a path already in the save area stays there even when the current directory holds it.
        path = full;
        root = save;
        viaArea = true;
    } else if (BeginsWith(full, cwd) && !(BeginsWith(full, launch) && Deeper(launch, cwd))) {
        if (!save.empty()) path = save + RestAfter(full, cwd);
        root = save;
        viaArea = true;
    } else if (BeginsWith(full, launch)) {
        // Also a name under both when the launch directory lies below the current one (a player started from
        // above the game's folder): the game's files keep their places below it, as the read rule finds them.
        if (!save.empty()) path = save + RestAfter(full, launch);
        root = save;
        viaArea = true;
    } else if (allowing) {
        path = full;
        root = RootOf(allowing);
    }
    // Without a save area there is nowhere to move a name to: refused rather than written beside the player.
    if (path.empty()) {
        PrintRefusal(full);
        return 0;
    }
    // The game's folder is never written, and no link may lead a path out of the place that admitted it.
    if (InGameFolder(path, save) || !StaysBeneath(path, root)) {
        PrintRefusal(full);
        return 0;
    }
    if (viaArea && allowing) g_DebugConsole.Output("Warning! Save location - redirected to: '%s'\n", path.c_str());
    *out = path;
    return 0;
}

std::string File_GetBundlePath(const char* name) {
    std::string out;
    File_GetBundlePath(&out, name);
    return out;
}

std::string File_GetSavePath(const char* name) {
    std::string out;
    File_GetSavePath(&out, name);
    return out;
}
