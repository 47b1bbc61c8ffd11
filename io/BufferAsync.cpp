/*
 * Saves and loads buffers through asynchronous requests, either one file at a time or as a group
 * collected between a begin and an end call. BufferAsync_AddSave and BufferAsync_AddLoad build
 * entries, BufferAsync_Start wraps them in a BufferAsyncGroup and hands it to the startRequest
 * hook. The request then goes through BufferAsync_Work, which does the file access,
 * BufferAsync_Complete, which reports the outcome, and BufferAsync_Destroy, in that order. A save
 * carries its own copy of the bytes, while a load holds a use count on its buffer until
 * completion. The open group, its entries and the options live in g_group.
 */
#include "io/BufferAsync.h"

#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "io/Buffer.h"
#include "io/BufferHooks.h"
#include "io/BufferTable.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"

BufferHooks g_BufferHooks;

namespace {

constexpr int32_t kSaveLoadEvent = 72;

// The open group and the entries collected for it (one of the two lists is empty at any time).
struct GroupState {
    // Also serves as the folder of the group's files, which is why BufferAsync_GroupEnd passes it
    // on to BufferAsync_Start.
    char* name = nullptr;  // null while no group is open
    BufferAsyncEntry* saves = nullptr;
    BufferAsyncEntry* loads = nullptr;
    // Outlives the group: ending one leaves the options as they are, so a subtitle set for one
    // group still stands for the next until it is replaced or BufferAsync_Reset runs.
    BufferAsyncOptions options;
};
GroupState g_group;

// Leaves use counts alone, so a list of loads must go through ReleaseLoadCounts first, while its
// buffer ids can still be read.
void FreeEntries(BufferAsyncEntry* e) {
    while (e) {
        BufferAsyncEntry* next = e->next;
        MemoryManager::Free(e->fileName);
        MemoryManager::Free(e->data);
        MemoryManager::Free(e);
        e = next;
    }
}

int32_t CountEntries(const BufferAsyncEntry* e) {
    int32_t n = 0;
    for (; e; e = e->next) ++n;
    return n;
}

// Gives back the use counts that loads of these entries raised.
void ReleaseLoadCounts(const BufferAsyncEntry* e) {
    // Lowers once per entry, not once per buffer: two loads into the same buffer raised its count
    // twice and lower it twice here.
    for (; e; e = e->next) Buffer_DecUseCount(e->bufferId);
}

// The old text is freed before the new one is copied, so text must not point into *slot.
void ReplaceText(char** slot, const char* text) {
    MemoryManager::Free(*slot);
    *slot = text ? MemoryManager::StrDup(text) : nullptr;
}

// An absolute name: a drive form ("C:\", "C:/"), a leading separator, or the "\\?\" prefix; longer than two
// characters.
bool IsAbsoluteName(const char* name) {
    // The length test comes first and makes name[2] readable. "C:a.bin" has no separator after the
    // colon and "/a" has only two characters, so both count as relative and get the folder put in
    // front.
    const size_t n = std::strlen(name);
    if (n <= 2) return false;
    if (name[1] == ':' && (name[2] == '\\' || name[2] == '/')) return true;
    if (name[0] == '\\' || name[0] == '/') return true;
    return std::strncmp(name, "\\\\?\\", 4) == 0;
}

// With the folder "default", "a.bin" becomes "default/a.bin", while "C:/x/a.bin" stays as it is.
std::string EntryPath(const BufferAsyncGroup* g, const std::string& folder, const char* name) {
    if (IsAbsoluteName(name) || folder.empty() || g->noFolder) return name;
    return folder + "/" + name;
}

// The whole file a name reads from: its save-area path when the file exists there, else its bundle path.
uint8_t* ReadEither(const std::string& name, uint32_t* length) {
    // A file in the save area hides the bundle file of the same name.
    std::string path = File_GetSavePath(name.c_str());
    if (path.empty() || !File_Exists(path.c_str())) path = File_GetBundlePath(name.c_str());
    return path.empty() ? nullptr : File_ReadAll(path.c_str(), length);
}

// Copies the loaded bytes into the entry's buffer: at most size bytes from the file's start to the offset; a grow
// buffer grows to exactly what it needs, any other buffer takes what fits.
void CopyLoaded(Buffer* b, const BufferAsyncEntry* e, const uint8_t* bytes, int64_t length) {
    // The file may be shorter or longer than the entry asked for. With 8 bytes loaded, size -1 and
    // offset 6, a grow buffer of 10 bytes is resized to 14 and takes all 8; a fixed one of 10
    // takes 4. A wrap buffer is cut off in the same way and does not wrap.
    if (length < 1) return;
    int64_t count = e->size < 0 || e->size > length ? length : e->size;
    const int64_t at = e->offset > 0 ? e->offset : 0;
    if (b->type == kBufferType_Grow) {
        // A block is allocated with its alignment added to its size, so the margin keeps that sum
        // within 32 bits.
        if (at + count > INT32_MAX - kBufferMaxAlignment) return;
        if (at + count > b->size) b->Resize((int32_t)(at + count));
        // Resize reports nothing, so the size is tested again before bytes are copied past the old
        // end.
        if (at + count > b->size) return;
    } else {
        if (b->size < 1 || at >= b->size) return;
        if (count > b->size - at) count = b->size - at;
    }
    std::memcpy(b->data + at, bytes, (size_t)count);
    // Only ever raises the used size, and never above size, as Buffer requires.
    if (at + count > b->usedSize) b->usedSize = (int32_t)(at + count < b->size ? at + count : b->size);
}

}  // namespace

BufferAsyncGroup::~BufferAsyncGroup() {
    FreeEntries(entries);
    MemoryManager::Free(folder);
}

BufferAsyncEntry* BufferAsync_NewEntry(int32_t bufferId, const char* fileName, int32_t offset, int32_t size,
                                       int64_t userValue) {
    auto* e = static_cast<BufferAsyncEntry*>(
        MemoryManager::AllocChecked(sizeof(BufferAsyncEntry), __FILE__, __LINE__, true));
    if (!e) return nullptr;
    e->bufferId = bufferId;
    // A null name is stored as an empty text, so later code can read fileName without a null test.
    e->fileName = MemoryManager::StrDup(fileName ? fileName : "");
    e->offset = offset;
    e->size = size;
    e->userValue = userValue;
    return e;
}

bool BufferAsync_GroupOpen() { return g_group.name != nullptr; }

const BufferAsyncOptions& BufferAsync_Options() { return g_group.options; }

void BufferAsync_Reset() {
    // Covers only entries still being collected. The counts go first because the walk needs the
    // list, and the texts are freed before the assignment below overwrites their pointers.
    ReleaseLoadCounts(g_group.loads);
    FreeEntries(g_group.saves);
    FreeEntries(g_group.loads);
    MemoryManager::Free(g_group.name);
    BufferAsyncOptions& o = g_group.options;
    for (char** text : {&o.subtitle, &o.slotTitle, &o.ps4TitleId, &o.ps4Fingerprint, &o.ps5TitleId, &o.ps5Fingerprint})
        ReplaceText(text, nullptr);
    g_group = GroupState{};
}

int32_t BufferAsync_Start(bool save, BufferAsyncEntry* entries, const char* folder, BufferAsyncCompletion completion,
                          int64_t userValue, bool clearLists) {
    // Done before anything can fail: the paths below free the entries, and the group's lists would
    // otherwise still point at them.
    if (clearLists) g_group.saves = g_group.loads = nullptr;  // the entries belong to the new request
    if (!save) {
        const int32_t count = CountEntries(entries);
        int32_t bundled = 0;
        // A single file cannot mix sources, so only groups of two or more are checked. The search
        // stops at the first bundled name, so the number logged below is 0 or 1.
        if (count > 1) {
            for (const BufferAsyncEntry* e = entries; e; e = e->next) {
                g_DebugConsole.Output("LOAD: checking file %s\n", e->fileName);
                if (File_ExistsInBundle(e->fileName)) {
                    bundled = 1;
                    break;
                }
            }
        }
        g_DebugConsole.Output("LOAD: numFiles %d, numBundleFiles %d\n", count, bundled);
        if (bundled) {
            ReleaseLoadCounts(entries);
            FreeEntries(entries);
            Error_Raise("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    auto* g = new BufferAsyncGroup;
    g->entries = entries;
    g->folder = folder ? MemoryManager::StrDup(folder) : nullptr;
    g->save = save ? 1 : 0;
    g->noFolder = !folder || !*folder;
    g->userValue = userValue;
    // A completion passed in replaces BufferAsync_Finish and takes over its duty to give back the
    // load counts, since neither BufferAsync_Complete nor BufferAsync_Destroy does so.
    g->completion = completion ? completion : BufferAsync_Finish;
    // A hook that answers with a negative id must not keep the request, because it is deleted here
    // together with its entries. Without a hook every start ends this way.
    const int32_t id = g_BufferHooks.startRequest ? g_BufferHooks.startRequest(g) : -1;
    if (id < 0) {
        if (!save) ReleaseLoadCounts(entries);
        delete g;
        return -1;
    }
    return id;
}

int32_t BufferAsync_AddSave(int32_t bufferId, const char* fileName, int32_t offset, int32_t size,
                            BufferAsyncCompletion completion, int64_t entryUser, int64_t requestUser, bool grouped,
                            const char* folder) {
    if (grouped && g_group.loads) {
        Error_Raise("mixing async save and loads in the same group");
        return -1;
    }
    Buffer* b = Buffer_Get(bufferId);
    if (!b) {
        Error_Raise("Illegal Buffer Index %d", bufferId);
        return -1;
    }
    // Cuts the region to the used bytes. With 100 used, offset 80 and size 50 give start 80 and
    // count 20, as does size -1; offset 120 gives start 100 and count 0. The sum is taken in 64
    // bits so that a huge size cannot overflow.
    const int32_t start = offset < 0 ? 0 : (offset > b->usedSize ? b->usedSize : offset);
    int32_t count = size;
    if (size < 0 || (int64_t)start + size > b->usedSize) count = b->usedSize - start;
    BufferAsyncEntry* e = BufferAsync_NewEntry(bufferId, fileName, start, count, entryUser);
    if (!e) return -1;
    if (count > 0) {
        e->data = static_cast<uint8_t*>(MemoryManager::AllocChecked((uint64_t)count, __FILE__, __LINE__, false));
        if (!e->data) {
            FreeEntries(e);
            return -1;
        }
        // The bytes are copied now, so the script may change or delete the buffer while the save
        // is pending; that is why saves raise no use count.
        std::memcpy(e->data, b->data + start, (size_t)count);
    }
    // An ungrouped save goes out at once and leaves the lists of an open group untouched.
    if (!grouped) return BufferAsync_Start(true, e, folder ? folder : "default", completion, requestUser, false);
    e->next = g_group.saves;
    g_group.saves = e;
    // Here -1 is no failure: the entry waits for buffer_group_end, which returns the request id.
    // The completion, requestUser and folder given to this call are not used then.
    if (g_group.name) return -1;
    return BufferAsync_Start(true, g_group.saves, "default", completion, requestUser, true);
}

int32_t BufferAsync_AddLoad(int32_t bufferId, const char* fileName, int32_t offset, int32_t size,
                            BufferAsyncCompletion completion, int64_t entryUser, int64_t requestUser, bool grouped,
                            const char* folder) {
    if (grouped && g_group.saves) {
        Error_Raise("mixing async save and loads in the same group");
        return -1;
    }
    // Raised before the entry exists, so that buffer_delete refuses the buffer until the load
    // completes. Offset and size are stored unchecked, because the file's length is known only in
    // CopyLoaded.
    if (!Buffer_IncUseCount(bufferId)) {
        Error_Raise("Illegal Buffer Index %d", bufferId);
        return -1;
    }
    BufferAsyncEntry* e = BufferAsync_NewEntry(bufferId, fileName, offset, size, entryUser);
    if (!e) {
        Buffer_DecUseCount(bufferId);
        return -1;
    }
    if (!grouped) return BufferAsync_Start(false, e, folder ? folder : "default", completion, requestUser, false);
    e->next = g_group.loads;
    g_group.loads = e;
    if (g_group.name) return -1;
    return BufferAsync_Start(false, g_group.loads, "default", completion, requestUser, true);
}

void BufferAsync_Work(BufferAsyncGroup* g) {
    if (g->save) {
        const std::string folder = g->folder && *g->folder ? File_GetSavePath(g->folder) : std::string();
        // Entries were added at the front, so the newest is handled first. If two saves in a group
        // name the same file, the one requested first is written last and its bytes remain.
        for (const BufferAsyncEntry* e = g->entries; e; e = e->next) {
            const std::string path = EntryPath(g, folder, e->fileName);
            // One failed file clears success for the whole request, but the remaining files are
            // still written.
            if (!File_WriteAll(path.c_str(), e->data, e->size > 0 ? (size_t)e->size : 0)) g->success = 0;
        }
        return;
    }
    const std::string folder = g->folder ? g->folder : "";
    for (const BufferAsyncEntry* e = g->entries; e; e = e->next) {
        uint32_t length = 0;
        uint8_t* bytes = ReadEither(EntryPath(g, folder, e->fileName), &length);
        // Up to four places are tried: the name inside the folder, in the save area and then the
        // bundle, and after that the bare name in the same two.
        if (!bytes) bytes = ReadEither(e->fileName, &length);
        if (!bytes) {
            g->success = 0;
            continue;
        }
        if (Buffer* b = Buffer_Get(e->bufferId)) CopyLoaded(b, e, bytes, length);
        MemoryManager::Free(bytes);
    }
}

int32_t BufferAsync_Complete(BufferAsyncGroup* g, int32_t* mapId) { return g->completion(g, mapId); }

void BufferAsync_Destroy(BufferAsyncGroup* g) { delete g; }

int32_t BufferAsync_Finish(BufferAsyncGroup* g, int32_t* mapId) {
    // Must run before BufferAsync_Destroy frees the entries; from here on these loads no longer
    // keep their buffers from being deleted.
    if (!g->save) ReleaseLoadCounts(g->entries);
    const char* keys[] = {"id", "status", "error"};
    const double values[] = {(double)g->id, (double)g->success, (double)g->error};
    if (g_BufferHooks.createEventMap) *mapId = g_BufferHooks.createEventMap(3, keys, values);
    return kSaveLoadEvent;
}

// ---- built-ins ----

void F_BufferAsyncGroupBegin(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (g_group.name) {
        Error_Raise("only one buffer group at a time");
        return;
    }
    const char* name = Arg_GetString(args, 0);
    // The name becomes a single folder level, hence no separators. An empty name passes and opens
    // a group whose files get no folder.
    if (std::strpbrk(name, " \t\r\n\\/")) {
        Error_Raise("Group name should not contain whitespace or slash characters.");
        return;
    }
    g_group.name = MemoryManager::StrDup(name);
}

void F_BufferAsyncGroupEnd(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(-1);
    if (!g_group.name) {
        Error_Raise("no matching buffer_group_begin");
        return;
    }
    // Raises with the group still open, so entries can be added and the group ended again.
    if (!g_group.loads && !g_group.saves) {
        Error_Raise("no content in group to save");
        return;
    }
    // The group closes with its start, also when the start raises an error: the name is taken over first.
    struct Name {
        char* text;
        ~Name() { MemoryManager::Free(text); }
    } name{g_group.name};
    g_group.name = nullptr;
    // At most one list holds entries, so a non-empty load list settles the direction.
    const bool loads = g_group.loads != nullptr;
    result = RValue_Real(
        BufferAsync_Start(!loads, loads ? g_group.loads : g_group.saves, name.text, nullptr, 0, true));
}

void F_BufferAsyncGroupOption(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Stays 0 for the options further down that return without setting it, not just for unknown
    // ones.
    result = RValue_Real(0);
    if (RValue_GetKind(&args[0]) != RVK_String) return;
    const char* option = Value_GetStringOrEmpty(&args[0]);
    BufferAsyncOptions& o = g_group.options;
    struct Cleared {
        const char* name;
        char** slot;
    };
    const Cleared cleared[] = {{"ps4_titleid", &o.ps4TitleId},
                               {"ps4_fingerprint", &o.ps4Fingerprint},
                               {"ps5_titleid", &o.ps5TitleId},
                               {"ps5_fingerprint", &o.ps5Fingerprint}};
    if (std::strcmp(option, "subtitle") == 0 || std::strcmp(option, "slottitle") == 0) {
        ReplaceText(std::strcmp(option, "subtitle") == 0 ? &o.subtitle : &o.slotTitle, Arg_GetString(args, 1));
        result = RValue_Real(1);
        return;
    }
    for (const Cleared& c : cleared) {
        if (std::strcmp(option, c.name) != 0) continue;
        const char* text = Arg_GetString(args, 1);
        // An empty text clears these four, whereas subtitle and slottitle above keep it as an
        // empty text.
        ReplaceText(c.slot, text && *text ? text : nullptr);
        result = RValue_Real(1);
        return;
    }
    if (std::strcmp(option, "showdialog") == 0) {
        (void)Arg_GetBool(args, 1);
        result = RValue_Real(1);
        return;
    }
    if (std::strcmp(option, "temprloc") == 0) {
        // An empty text names no folder; as a prefix entry it would allow every path.
        const char* folder = Arg_GetString(args, 1);
        if (folder && *folder) PathList_Add(&g_FileSandbox.writeList, folder, true);
        return;
    }
    if (std::strcmp(option, "savepadindex") == 0) {
        o.padIndex = Arg_GetInt32(args, 1);
        return;
    }
    // Accepted without effect; being listed here only keeps them from being logged as unknown.
    static const char* const kIgnored[] = {"saveslotsize",       "vita_outofspace_msg", "accountindex",
                                           "ps_create_backup",   "ps5_nospace_dialog",  "ps5_retrysavewhennospace"};
    for (const char* name : kIgnored) {
        if (std::strcmp(option, name) == 0) {
            (void)Arg_GetInt32(args, 1);
            return;
        }
    }
    g_DebugConsole.Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
}
