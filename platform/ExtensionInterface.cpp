/*
 * Builds the table of engine entry points that a native extension receives and hands it to the
 * extension's initialise function. ExtensionInterface_Fill assigns the numbered slots, and
 * ExtensionInterface_Call makes a table, fills it and passes it on. Most of the functions are thin
 * adapters that give engine calls a fixed signature, adding null checks, locks or copies where a
 * library needs them. Slot numbers and signatures are the whole contract with a library, since the
 * table carries untyped pointers: changing either breaks libraries already built against it.
 */
#include "platform/ExtensionInterface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/Base64.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "io/Buffer.h"
#include "io/BufferCopy.h"
#include "io/BufferTable.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "net/HttpClient.h"
#include "platform/Extension.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/TempString.h"
#include "script/Variable.h"
#include "sprites/SpriteAsync.h"
#include "sprites/SpriteTable.h"

// Slot 54 holds the address of this variable, so a library reads or writes the flag directly,
// without a call.
bool g_ExtensionSpareFlag = false;
// Slot 55 receives the value this pointer has when the table is filled, so it must be set before
// that. A later change does not reach tables already handed out.
int32_t* g_ExtensionAsyncIdCounter = nullptr;

namespace {

// Default for slots that get no entry of their own: calling one returns the integer 0 instead of
// jumping through a null pointer.
uint64_t Unavailable() { return 0; }

// A line that does not fit the 1,024-byte buffer is formatted again at its whole length: none of it is lost.
void DebugPrintf(const char* format, ...) {
    char line[1024];
    va_list ap, again;
    va_start(ap, format);
    // Formatting consumes an argument list, so the second pass needs a copy made before the first.
    va_copy(again, ap);
    const int n = std::vsnprintf(line, sizeof line, format ? format : "", ap);
    va_end(ap);
    // n does not count the closing NUL: 1,023 characters still fit the buffer, while 1,024 take
    // the second pass. A negative n, a formatting error, prints nothing.
    if (n >= int(sizeof line)) {
        std::vector<char> whole(size_t(n) + 1);
        std::vsnprintf(whole.data(), whole.size(), format ? format : "", again);
        // Passed as an argument of "%s", because the finished text may itself contain percent
        // signs that must not be formatted again.
        g_DebugConsole.Output("%s", whole.data());
    } else if (n >= 0) {
        g_DebugConsole.Output("%s", line);
    }
    va_end(again);
}

void OutputPrintf(const char* format, ...) {
    va_list ap, copy;
    va_start(ap, format);
    va_copy(copy, ap);
    // This pass only measures: with no buffer, vsnprintf returns the length the text needs. The
    // copy is used up here so that ap is still fresh for the real formatting.
    const int n = std::vsnprintf(nullptr, 0, format ? format : "", copy);
    va_end(copy);
    if (n >= 0) {
        char* text = static_cast<char*>(MemoryManager::AllocRaw32(n + 1));
        // If the block cannot be allocated the line is dropped without an error.
        if (text) {
            std::vsnprintf(text, size_t(n) + 1, format ? format : "", ap);
            g_OutputConsole.Output("%s", text);
            MemoryManager::Free(text);
        }
    }
    va_end(ap);
}

void* AllocRaw32(int32_t size) { return MemoryManager::AllocRaw32(size); }
// A negative size is taken as 0; converted directly to 64 bits, -1 would ask for the largest
// possible block.
void* ReallocRaw32(void* p, int32_t size) { return MemoryManager::Realloc(p, uint64_t(size < 0 ? 0 : size)); }
void FreeRaw(void* p) { MemoryManager::Free(p); }
const char* Arg_String(RValue* args, int32_t i) { return Arg_GetString(args, i); }
double GetReal(const RValue* v) { return RValue_GetReal(v); }
void Assign(RValue* dest, const RValue* src) { RValue_Assign(dest, src); }
uint32_t GetKind(const RValue* v) { return RValue_GetKind(v); }
void FreeValue(RValue* v) {
    // The value is set to undefined after its release, so that a later read or a second release
    // does not meet the old pointer.
    RValue_Free(v);
    *v = RValue_Undefined();
}
void SetString(RValue* v, const char* text) { RValue_SetString(v, text); }

uint32_t HashValue(const RValue* v) {
    switch (RValue_GetKind(v)) {
    // The fraction is cut off and the low 32 bits are kept: 3.2 and 3.7 both hash to 3, and
    // 4294967297 hashes to 1.
    case RVK_Number: return uint32_t(int64_t(v->real));
    case RVK_String: {
        const char* text = v->str ? v->str->text : nullptr;
        // The usual reflected CRC-32 over the bytes of the text, but without the final inversion.
        // The result is the complement of what common CRC-32 routines return, and an empty or
        // missing text gives 0xFFFFFFFF.
        uint32_t crc = 0xFFFFFFFFu;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
            crc ^= *p;
            // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial
            // is applied without a branch.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc;
    }
    // An array is hashed by the address of its storage, not by its elements: the hash changes if
    // the storage moves, and arrays with equal elements in separate storage are not meant to
    // match.
    case RVK_Array: return uint32_t(reinterpret_cast<uintptr_t>(v->arr ? v->arr->items : nullptr));
    case RVK_Undefined: return 1;
    // The return gives a defined result in case Error_Raise comes back.
    case RVK_Unset: Error_Raise("HASH argument is unset"); return 0;
    default: return uint32_t(v->bits);
    }
}

void CreateRealArray(RValue* v, int32_t count, const double* values) {
    // A negative count makes an empty array, and the loop below then does not run. A null values
    // pointer gives an array of zeros with the requested length.
    ScriptArray* arr = ScriptArray_CreateLength(count < 0 ? 0 : count);
    for (int32_t i = 0; i < count; ++i) arr->items[i] = RValue_Real(values ? values[i] : 0.0);
    RValue_SetArray(v, arr);
}

bool PerformById(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result, RValue* args) {
    return Script_Perform(id, self, other, argc, result, args);
}

// HTTP for extensions: the client's requests with the extension's own callbacks.
bool HttpGet(const char* url, HttpProcessCallback process, HttpCleanupCallback cleanup, void* user) {
    return Http_Get(url, process, cleanup, user);
}
bool HttpPost(const char* url, const char* body, HttpProcessCallback process, HttpCleanupCallback cleanup,
              void* user) {
    return Http_Post(url, body, process, cleanup, user);
}
bool HttpRequestSlot(const char* url, const char* method, const char* headers, const uint8_t* body,
                     HttpProcessCallback process, HttpCleanupCallback cleanup, void* user, int32_t bodyLength) {
    // The connect timeout is the global value at the moment of the call; the slot gives an
    // extension no parameter for it. The body has its own length, which comes last in the slot's
    // signature.
    return Http_Request(url, method, headers, body, process, cleanup, user, g_HttpConnectTimeout, bodyLength, false);
}
// A new empty sprite and the record that a download into it carries (slots 33, 36 and 37 take it).
SpriteHttpLoad* CreateSpriteRequest(int32_t* sprite, int32_t xOrigin, int32_t yOrigin, int32_t frames,
                                    uint32_t flags) {
    // The sprite id exists, and is written to *sprite, before any download starts, so the
    // extension can give it to the game at once.
    const int32_t id = Sprite_CreateNew();
    if (sprite) *sprite = id;
    // The fields are filled in the record's own order, with frames before the origins, unlike the
    // parameters above. No other pointer to the record is kept here: the caller has to pass it on
    // as the user pointer of its request.
    return new SpriteHttpLoad{id, frames, xOrigin, yOrigin, flags};
}

int64_t Microseconds() { return Timing_Microseconds(); }
void Sleep(int64_t us, bool precise) { Timing_Sleep(us, precise); }

// The mutex is recursive: a thread that holds it may lock it again and must unlock it as many
// times. The library sees it only as an untyped pointer.
void* MutexCreate() { return new std::recursive_mutex(); }
void MutexDestroy(void* m) { delete static_cast<std::recursive_mutex*>(m); }
// A null mutex is ignored by lock and unlock alike, so the pair stays balanced for a library that
// never created one.
void MutexLock(void* m) { if (m) static_cast<std::recursive_mutex*>(m)->lock(); }
void MutexUnlock(void* m) { if (m) static_cast<std::recursive_mutex*>(m)->unlock(); }

void PostEventMap(int32_t map, int32_t kind) {
    // The callback is read from the hook array at each call. While it is not set, the event is
    // dropped and the map is left as it was.
    if (g_ExtensionHooks.registerCallbacks[0])
        reinterpret_cast<void (*)(int32_t, int32_t)>(const_cast<void*>(g_ExtensionHooks.registerCallbacks[0]))(map,
                                                                                                            kind);
}

void PostEventMapBuffer(int32_t map, int32_t kind, int32_t buffer) {
    // The hook takes the buffer before the kind, the slot takes them the other way round. All
    // three are plain integers, so the compiler would not notice a mix-up.
    if (g_ExtensionHooks.postEventMapBuffer) g_ExtensionHooks.postEventMapBuffer(map, buffer, kind);
}

// Adds a key with the value to a map under the data-structure lock; false when the key exists or the id names
// no map.
bool MapAdd(int32_t id, const char* key, const RValue* value) {
    if (!key) return false;
    // The lock spans both lookup and insertion, so the map cannot be destroyed in between by
    // another thread that takes the same lock.
    DSLockGuard lock(DS_Lock());
    DSMap* map = DSMap_Get(id);
    if (!map) return false;
    RValue k = RValue_Undefined();
    RValue_SetString(&k, key);
    const bool added = map->Add(&k, value);
    // The temporary key is released whether or not the map accepted the entry.
    RValue_Free(&k);
    return added;
}
bool MapAddInt64(int32_t id, const char* key, int64_t value) {
    const RValue v = RValue_Int64(value);
    return MapAdd(id, key, &v);
}
// Unlike MapAddInt64, this slot returns nothing, so an extension does not learn that a key already
// existed.
void MapAddBool(int32_t id, const char* key, bool value) {
    const RValue v = RValue_Bool(value);
    MapAdd(id, key, &v);
}
void MapAddValue(int32_t id, const char* key, const RValue* value) {
    // A null value adds no entry, rather than an undefined one.
    if (value) MapAdd(id, key, value);
}
void MapDestroy(int32_t id) {
    DSLockGuard lock(DS_Lock());
    DSMap_Destroy(id);
}

// Buffers: the used bytes copied out into a block of the memory manager, and data copied in at an offset,
// both under the buffer-table lock.
bool BufferGetContent(int32_t id, void** data, int32_t* size) {
    // Held until the return, so the buffer cannot be resized or removed under this lock while its
    // bytes are copied.
    std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
    Buffer* b = Buffer_Get(id);
    if (!b) return false;
    void* copy = nullptr;
    // An empty buffer is still a success: the result is true, with null data and size 0. False
    // means that the id names no buffer.
    if (b->usedSize > 0 && b->data) {
        copy = MemoryManager::AllocRaw32(b->usedSize);
        if (copy) std::memcpy(copy, b->data, size_t(b->usedSize));
    }
    // The copy belongs to the extension, which gives it back through slot 6. Later changes to the
    // buffer do not show in it.
    if (data) *data = copy;
    // The size follows the copy and not the buffer, so a failed allocation reports 0 bytes along
    // with the null pointer.
    if (size) *size = copy ? b->usedSize : 0;
    return true;
}
int32_t BufferSetContent(int32_t id, int32_t offset, const void* data, int32_t size, bool grow, bool wrap) {
    std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
    Buffer* b = Buffer_Get(id);
    // -1 stands for an unknown id; otherwise the result is whatever the copy routine returns.
    if (!b) return -1;
    return Buffer_CopyMemoryToBuffer(b, data, size, 0, -1, offset, grow, wrap, false);
}
// The id is checked against the table before the lookup, so an unknown one gives null. BufferTell
// and BufferGetAddress accept that null and answer 0 and null.
Buffer* BufferGet(int32_t id) { return Buffer_IdInTable(id) ? Buffer_Get(id) : nullptr; }
int32_t BufferTell(const Buffer* b) { return b ? b->position : 0; }
void* BufferGetAddress(const Buffer* b) { return b ? b->data : nullptr; }
const char* SavePrefix() { return g_ExtensionHooks.savePrefix ? g_ExtensionHooks.savePrefix() : ""; }

// Writes a path with its NUL into the extension's buffer of size bytes. A path that does not fit is not written in
// part (a cut path names another file): the buffer gets the empty text and the result is false.
bool CopyPath(char* out, int32_t size, const std::string& path) {
    if (!out || size <= 0) return false;
    // The closing NUL needs a byte too: a buffer of 16 takes paths of up to 15 characters.
    if (path.size() >= size_t(size)) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, path.c_str(), path.size() + 1);
    // An empty path is copied as the empty text and still reported as false, so true means that a
    // usable path was written.
    return !path.empty();
}
bool GetBundlePath(char* out, int32_t size, const char* name) { return CopyPath(out, size, File_GetBundlePath(name)); }
bool GetSavePath(char* out, int32_t size, const char* name) { return CopyPath(out, size, File_GetSavePath(name)); }
// The second parameter has no name and is ignored; it only keeps the slot's signature.
bool SaveFileExists(const char* name, int32_t) {
    const std::string path = File_GetSavePath(name);
    return !path.empty() && File_Exists(path.c_str());
}

bool Base64Encode(const void* bytes, int32_t length, char* out, int32_t size) {
    // Each 3 input bytes, or a part of them, need 4 characters, and one more group of 4 is kept
    // free for the end. Five bytes make (5 + 2) / 3 = 2 groups, so size 12 is accepted (12 / 4 - 1
    // = 2) and 11 is refused. The sum is made in 64 bits because length + 2 could overflow 32.
    if (size < 4 || length < 0 || size / 4 - 1 < (int64_t(length) + 2) / 3) return false;
    base64_encode(bytes, length, out, size);
    return true;
}

// A directory entry of a list covers the path.
bool DirectoryCovers(const PathList& list, const char* path) {
    // Entries for single files are passed over. The comparison is by bytes and case-sensitive,
    // over the whole length of the entry: "/data/" covers "/data/a.txt".
    for (const PathListEntry* e = list.head; e; e = e->next)
        if (e->prefix && std::strncmp(path, e->path, std::strlen(e->path)) == 0) return true;
    return false;
}
void AllowDirectory(PathList& list, const char* path) {
    // A directory below one already listed adds nothing, so repeated calls from extensions do not
    // lengthen the list.
    if (path && !DirectoryCovers(list, path)) PathList_Add(&list, path, true);
}
void AllowFile(PathList& list, const char* path) {
    // Asks the list as a whole, directory entries included, before adding an entry of its own for
    // the file.
    if (path && !PathList_Contains(&list, path)) PathList_Add(&list, path, false);
}
void AllowReadDirectory(const char* p) { AllowDirectory(g_FileSandbox.readList, p); }
void AllowReadFile(const char* p) { AllowFile(g_FileSandbox.readList, p); }
void AllowWriteDirectory(const char* p) { AllowDirectory(g_FileSandbox.writeList, p); }
void AllowWriteFile(const char* p) { AllowFile(g_FileSandbox.writeList, p); }
// Looks at directory entries only: a file that was allowed on its own does not make this true.
bool IsReadDirectoryAllowed(const char* p) { return p && DirectoryCovers(g_FileSandbox.readList, p); }
bool IsWritePathAllowed(const char* p) { return p && PathList_Contains(&g_FileSandbox.writeList, p); }
// Adds the entry without first looking for one that covers it, and lets the caller choose between
// a prefix and a single path.
void AddReadPath(const char* p, bool prefix) { if (p) PathList_Add(&g_FileSandbox.readList, p, prefix); }
const char* KindName(const RValue* v) { return RValue_KindName(v); }

// The gate for the struct functions below: a null value or one of another kind gives null, and the
// adders then do nothing instead of raising an error.
ScriptObject* StructOf(RValue* v) { return v && RValue_GetKind(v) == RVK_Struct ? v->obj : nullptr; }
void StructCreate(RValue* v) {
    ScriptObject* obj = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    // The value must hold the object before Struct_Init runs, because that call is given the value
    // and not the object.
    RValue_SetObject(v, obj);
    Struct_Init(v);
}
void StructAddBool(RValue* v, const char* name, bool b) { if (ScriptObject* o = StructOf(v)) o->SetBool(name, b); }
void StructAddReal(RValue* v, const char* name, double d) { if (ScriptObject* o = StructOf(v)) o->SetReal(name, d); }
// Stored as a real number, which holds any 32-bit integer exactly. 64-bit integers keep their own
// kind in StructAddInt64, since a double cannot tell 2^53 + 1 from 2^53.
void StructAddInt32(RValue* v, const char* name, int32_t i) { if (ScriptObject* o = StructOf(v)) o->SetReal(name, i); }
void StructAddInt64(RValue* v, const char* name, int64_t i) { if (ScriptObject* o = StructOf(v)) o->SetInt64(name, i); }
void StructAddValue(RValue* v, const char* name, const RValue* value) {
    if (ScriptObject* o = StructOf(v)) o->SetValue(name, value, kRValueFlagsDefault);
}
void StructAddString(RValue* v, const char* name, const char* text) {
    if (ScriptObject* o = StructOf(v)) o->SetString(name, text);
}
RValue* StructGetMember(RValue* v, const char* name) {
    ScriptObject* o = StructOf(v);
    // A null name is answered with null before the lookup, the same answer as for a value that is
    // not a struct.
    return o && name ? o->FindProperty(name) : nullptr;
}

// The names of the struct's members in the map's storage order, at most *count of them (the number written goes
// back in *count); the result is the number of members.
int32_t StructGetMemberNames(RValue* v, const char** names, int32_t* count) {
    ScriptObject* o = StructOf(v);
    const PropertyMap* map = o ? o->properties : nullptr;
    // Without a names array there is no room and the call only counts. A caller may ask for the
    // total first, but must set *count again before the second call, because it comes back as 0.
    const int32_t room = count && names ? *count : 0;
    int32_t total = 0, written = 0;
    // Runs over the capacity and not the number of members, since used entries are scattered among
    // free ones. A null map ends the loop at once.
    for (int32_t i = 0; map && i < map->capacity; ++i) {
        if (!map->IsUsed(i)) continue;
        // Counting goes on after the array is full: with 5 members and *count 3, three names are
        // written, *count stays 3 and the result is 5.
        if (written < room) names[written++] = Variable_GetName(int32_t(map->entries[i].key));
        ++total;
    }
    if (count) *count = written;
    return total;
}

RValue* GetStructArg(RValue* args, int32_t index) {
    if (RValue_GetKind(&args[index]) == RVK_Struct) return &args[index];
    const char* fn = Function_CurrentName();
    // The index counts from 0 but the message counts from 1: index 0 is reported as argument 1.
    Error_Raise("%s argument %d incorrect type (%s) expecting a struct (object)", fn ? fn : "Unknown Function",
                index + 1, RValue_KindName(&args[index]));
    return nullptr;
}

void GetOptionValue(RValue* result, const char* extension, const char* option) {
    Extension_GetOption(Extension_Find(extension), option, result);
}
const char* GetOptionString(const char* extension, const char* option) {
    // Starts as undefined so that the release further down always has a valid value to work on.
    RValue v = RValue_Undefined();
    Extension_GetOption(Extension_Find(extension), option, &v);
    // The argument reader expects an array, so the value is placed in one of length 1. That is a
    // plain copy sharing the same text, hence only v is released.
    RValue arg[1] = {v};
    // The value is released here: its text lives on in the temporary-string arena until the next tick.
    const char* text = TempString_Dup(Arg_GetString(arg, 0));
    RValue_Free(&v);
    return text;
}
double GetOptionReal(const char* extension, const char* option) {
    RValue v = RValue_Undefined();
    Extension_GetOption(Extension_Find(extension), option, &v);
    // Only numbers and booleans are read. An option stored as text, even "5", gives 0.
    const double d = RValue_GetKind(&v) == RVK_Number || RValue_GetKind(&v) == RVK_Bool ? v.real : 0.0;
    RValue_Free(&v);
    return d;
}
bool GameFlag16() { return g_ExtensionHooks.gameFlag16 && g_ExtensionHooks.gameFlag16(); }
int32_t ArrayGetLength(const RValue* v) {
    // -1 marks a value that is not an array, which keeps it apart from an empty array with length
    // 0.
    return RValue_GetKind(v) == RVK_Array && v->arr ? int32_t(v->arr->length) : -1;
}
const char* GetExtensionVersion(const char* name) {
    const int32_t e = Extension_Find(name);
    // An unknown extension gives the text "undefined" and not null, so the library can print the
    // result without a test.
    return e >= 0 ? Extension_GetVersion(e) : "undefined";
}

// Erases the function's type so that differing signatures fit one table. The library has to cast
// back to the exact signature, and nothing checks that it does.
template <typename F>
void* Slot(F* f) {
    return reinterpret_cast<void*>(f);
}

}  // namespace

void ExtensionInterface_Fill(void* s[kExtensionInterfaceSlots]) {
    // Runs first, so that a slot without an assignment below still holds something callable.
    for (int32_t i = 0; i < kExtensionInterfaceSlots; ++i) s[i] = Slot(&Unavailable);
    s[0] = Slot(&DebugPrintf);
    s[1] = Slot(&OutputPrintf);
    s[2] = Slot(&Error_MessageBox);
    s[3] = Slot(&Error_Raise);
    // Slots 4 to 6 belong together: blocks from 4 or 5, and the copies made by slot 51, are
    // released through 6.
    s[4] = Slot(&AllocRaw32);
    s[5] = Slot(&ReallocRaw32);
    s[6] = Slot(&FreeRaw);
    s[7] = Slot(&String_Dup);
    s[8] = Slot(&Arg_GetBool);
    s[9] = Slot(&Arg_GetFloat);
    s[10] = Slot(&Arg_GetReal);
    s[11] = Slot(&Arg_GetInt32);
    s[12] = Slot(&Arg_GetUInt32);
    s[13] = Slot(&Arg_GetInt64);
    s[14] = Slot(&Arg_GetPtr);
    s[15] = Slot(&Arg_GetPtrOrNumber);
    s[16] = Slot(&Arg_String);
    s[17] = Slot(&RValue_ToBool);
    s[18] = Slot(&GetReal);
    s[19] = Slot(&RValue_ToPtr);
    s[20] = Slot(&RValue_ToInt64);
    s[21] = Slot(&RValue_ToInt32);
    s[22] = Slot(&HashValue);
    s[23] = Slot(&RValue_SetIndexed);
    s[24] = Slot(&ScriptArray_Index);
    s[25] = Slot(&Assign);
    s[26] = Slot(&GetKind);
    s[27] = Slot(&FreeValue);
    s[28] = Slot(&SetString);
    s[29] = Slot(&CreateRealArray);
    s[30] = Slot(&Script_FindPrefixed);
    s[31] = Slot(&PerformById);
    s[32] = Slot(&Function_Find);
    s[33] = Slot(&HttpGet);
    s[34] = Slot(&HttpPost);
    s[35] = Slot(&HttpRequestSlot);
    // Slots 36 and 37 are the process and cleanup callbacks for a request started through slots 33
    // to 35, with the record from slot 38 as its user pointer.
    s[36] = Slot(&Sprite_AddFromUrlProcess);
    s[37] = Slot(&Sprite_AddFromUrlCleanup);
    s[38] = Slot(&CreateSpriteRequest);
    s[39] = Slot(&Microseconds);
    s[40] = Slot(&Sleep);
    s[41] = Slot(&MutexCreate);
    s[42] = Slot(&MutexDestroy);
    s[43] = Slot(&MutexLock);
    s[44] = Slot(&MutexUnlock);
    s[45] = Slot(&PostEventMap);
    s[46] = Slot(&PostEventMapBuffer);
    s[47] = Slot(&DSMap_CreateFromValues);
    s[48] = Slot(&DSMap_AddReal);
    s[49] = Slot(&DSMap_AddString);
    s[51] = Slot(&BufferGetContent);
    s[52] = Slot(&BufferSetContent);
    s[53] = Slot(&Buffer_Create);
    // Slots 54 and 55 carry data addresses and not functions, which is why they do not go through
    // Slot. Calling them would be an error.
    s[54] = &g_ExtensionSpareFlag;
    s[55] = g_ExtensionAsyncIdCounter;
    s[56] = Slot(&DSList_CreateId);
    s[57] = Slot(&DSMap_AddListById);
    s[58] = Slot(&DSList_MarkAsMapById);
    s[59] = Slot(&DSMap_ClearById);
    s[60] = Slot(&DSList_ClearById);
    s[61] = Slot(&File_ExistsInBundle);
    s[62] = Slot(&GetBundlePath);
    s[63] = Slot(&SaveFileExists);
    s[64] = Slot(&GetSavePath);
    s[65] = Slot(&Base64Encode);
    s[66] = Slot(&DSList_AddById);
    s[67] = Slot(&AllowReadDirectory);
    s[68] = Slot(&AllowReadFile);
    s[69] = Slot(&AllowWriteDirectory);
    s[70] = Slot(&AllowWriteFile);
    s[71] = Slot(&KindName);
    // Assigned out of numeric order, next to the other map adders. Only the index matters, since
    // each assignment stands on its own.
    s[50] = Slot(&MapAddInt64);
    s[72] = Slot(&MapAddBool);
    s[73] = Slot(&MapAddValue);
    s[74] = Slot(&MapDestroy);
    s[75] = Slot(&StructCreate);
    s[76] = Slot(&StructAddBool);
    s[77] = Slot(&StructAddReal);
    s[78] = Slot(&StructAddInt32);
    s[79] = Slot(&StructAddValue);
    s[80] = Slot(&StructAddString);
    s[81] = Slot(&IsReadDirectoryAllowed);
    s[82] = Slot(&IsWritePathAllowed);
    s[83] = Slot(&AddReadPath);
    s[84] = Slot(&Directory_Exists);
    s[85] = Slot(&BufferGet);
    s[86] = Slot(&BufferTell);
    s[87] = Slot(&BufferGetAddress);
    s[88] = Slot(&SavePrefix);
    // The same function as in slot 78: a library may use either number.
    s[89] = Slot(&StructAddInt32);
    s[90] = Slot(&StructAddInt64);
    s[91] = Slot(&StructGetMember);
    s[92] = Slot(&StructGetMemberNames);
    s[93] = Slot(&GetStructArg);
    s[94] = Slot(&GetOptionValue);
    s[95] = Slot(&GetOptionString);
    s[96] = Slot(&GetOptionReal);
    s[97] = Slot(&GameFlag16);
    s[98] = Slot(&ArrayGetLength);
    s[99] = Slot(&GetExtensionVersion);
}

void ExtensionInterface_Call(void* initialise) {
    // The table lives on the stack for the length of this call. An extension that needs the
    // entries later has to copy them while it initialises, not keep the pointer.
    void* table[kExtensionInterfaceSlots];
    ExtensionInterface_Fill(table);
    // The second argument is the table's size in bytes, not the number of slots; a library divides
    // it by the size of a pointer to learn how many entries it may read. initialise is called
    // without a null check, so the caller must have found it.
    reinterpret_cast<void (*)(void* const*, uint64_t)>(initialise)(table, sizeof table);
}
