#pragma once
// What the script data structures share: their kinds and handle types, the pools that give each structure its id,
// the data-structure lock, the precision of searches and sorts, the nesting marks with the walk that destroys
// nested structures, handle resolution with its invalid-reference error, and destroy-all.
//
//   DSList* list = DS_Resolve(g_DSListPool, args, 0, REF_DsList);   // raises the invalid-reference error
//   if (list == nullptr) return;
//
// Maps and lists are also made and filled on worker threads: their pools are read and changed only under the
// data-structure lock (DS_Lock). Stacks, queues, priority queues and grids belong to the main thread.
//
// Lock order: a thread that holds the async-results lock may take the data-structure lock; nothing here takes
// another lock of the system while it holds the data-structure lock (the memory manager's and the console's own
// locks excepted).
#include <cstdint>
#include <mutex>

#include "script/ArgMayRunScript.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

enum DSKind : int32_t {
    DSKind_None = -1,  // a collector proxy that has been let go
    DSKind_Map = 1,
    DSKind_List = 2,
    DSKind_Stack = 3,
    DSKind_Queue = 4,
    DSKind_Grid = 5,
    DSKind_Priority = 6,
};

// Nesting marks in the top bits of the kind word of a map value or list element; the low 24 bits keep the value's
// own kind (normally a number naming the nested structure). A value with both marks counts as a map.
constexpr uint32_t kDSMarkList = 0x40000000u;
constexpr uint32_t kDSMarkMap = 0x80000000u;
constexpr uint32_t kDSMarks = kDSMarkList | kDSMarkMap;
// Bits that ds_map_add_list and its siblings clear before they set a mark.
constexpr uint32_t kDSMarkClearBits = 0xF0000000u;

// The handle type code of a kind (0 for another number).
uint32_t DSKind_RefType(int32_t kind);

// One pool per kind: a growable table of structure pointers whose slot index is the structure's id. A destroyed
// structure leaves a null slot; slots are never compacted and ids are reused.
template <typename T>
struct DSPool {
    T** slots = nullptr;
    int32_t count = 0;     // slots in use (the highest id + 1 ever given)
    int32_t capacity = 0;  // slots allocated; grows by 16

    // The first empty slot of 0 .. count - 1, else slot count (the table grows by 16 first when it is full).
    // Raises the memory error (and returns -1) when the table cannot grow.
    int32_t AllocIndex();
    T* Get(int32_t id) const { return id >= 0 && id < count ? slots[id] : nullptr; }
};

// Grows a pool table of pointer slots by 16 (new slots null); false after raising the memory error.
bool DSPool_Grow(void*** slots, int32_t* capacity);

// The memory manager's failure for a size the structures cannot hold: the memory report, then "Memory allocation
// failed: Attempting to allocate %llu bytes\n".
void DS_RaiseAllocationFailure(uint64_t bytes);
// Resizes a block of value slots to n (growth zero-filled, which reads as the number 0); false after the memory
// error, the block then unchanged. n above INT32_MAX is refused the same way.
bool DS_ResizeSlots(RValue** items, int64_t n);

template <typename T>
int32_t DSPool<T>::AllocIndex() {
    for (int32_t i = 0; i < count; ++i)
        if (slots[i] == nullptr) return i;
    if (count >= capacity && !DSPool_Grow(reinterpret_cast<void***>(&slots), &capacity)) return -1;
    return count++;
}

// The process-wide recursive data-structure lock.
std::recursive_mutex& DS_Lock();
using DSLockGuard = std::lock_guard<std::recursive_mutex>;

// The epsilon every data-structure search and sort compares with (ds_set_precision; 1e-08 at start).
extern double g_DSPrecision;

// Reads the handle argument (a ref of refType, or a number) and requires 0 <= id < pool count and a non-empty slot;
// otherwise raises "%s argument %d invalid reference to (%s) - requested %d max is %d" and gives null. *id receives
// the id read when given.
void DS_RaiseInvalidReference(int32_t argumentIndex, uint32_t refType, int32_t id, int32_t count);
int32_t DS_ReadHandle(RValue* args, int32_t index, uint32_t refType);
template <typename T>
T* DS_Resolve(DSPool<T>& pool, RValue* args, int32_t index, uint32_t refType, int32_t* idOut = nullptr) {
    const int32_t id = DS_ReadHandle(args, index, refType);
    if (idOut) *idOut = id;
    T* s = pool.Get(id);
    if (s == nullptr) DS_RaiseInvalidReference(index, refType, id, pool.count);
    return s;
}

// Reading an argument as a number or as text runs script code when it is a struct (its valueOf or toString
// method) or an array (the text of its elements), and that code may destroy the structure a built-in has already
// resolved. A built-in that reads such an argument after resolving its handle resolves the handle again.
inline bool DS_ArgRunsScript(const RValue* arg) { return Arg_MayRunScript(arg, 0, 1); }
// The same for any of the arguments from .. to - 1.
inline bool DS_ArgsRunScript(const RValue* args, int32_t from, int32_t to) { return Arg_MayRunScript(args, from, to); }

// The id that a value marked as a nested map or list names: a handle's id, a number truncated, a number's text
// (read without raising); false for a kind that names none (a struct or array marked by a script).
bool DS_MarkedId(const RValue* value, int32_t* id);

// The new handle of a structure: a ref of the kind's type code with the id in its low 32 bits.
inline RValue DS_MakeHandle(uint32_t refType, int32_t id) { return RValue_Ref(RefHandle_Make(refType, uint32_t(id))); }

// A copy of a stored value for a script: the top 8 bits of the kind word (the marks) are cleared.
inline void DS_CopyOut(RValue* out, const RValue* stored) {
    RValue_Copy(out, stored);
    out->kind &= kRValueKindMask;
}

// The nested-destroy walk of clearing or destroying a map or a list. The outermost walk takes a fresh stamp; each
// structure the walk reaches records it, and a structure whose stamp is the walk's own is passed over, so nothing
// is destroyed twice, the structure the walk started from is never destroyed through its own entries, and nothing
// is read after it is freed. Structures found through marks are queued and destroyed when the outermost walk ends
// (breadth first, without recursion, so a long chain of nested lists cannot exhaust the stack).
//
//   DSNestedWalk walk(&visitStamp);             // under the data-structure lock
//   for (each entry) walk.Note(&entry.value);   // queues the structure a marked value names
//   // ... release the entries ...
//   // the walk's end destroys the queued structures
class DSNestedWalk {
  public:
    explicit DSNestedWalk(uint32_t* ownStamp);
    ~DSNestedWalk();
    DSNestedWalk(const DSNestedWalk&) = delete;
    DSNestedWalk& operator=(const DSNestedWalk&) = delete;
    // Queues the structure that a marked value names, when it exists and is not already in the walk.
    void Note(const RValue* value);

  private:
    uint32_t* ownStamp_;
    uint32_t savedStamp_;
    bool outermost_;
};

// Hooks that the layer above fills at start-up.
struct DSHooks {
    // Destroy-all: the map id that async_load reports becomes -1.
    void (*clearAsyncLoad)();
    // ds_grid_to_mp_grid's core: (mp grid index, ds grid index, method or null). Without it the motion-planning
    // grids do not exist, and the built-in reports an invalid destination.
    void (*gridToMPGrid)(int32_t mpGrid, int32_t dsGrid, RValue* method);
};
extern DSHooks g_DSHooks;

// Destroys every structure of every kind (game end and game change); the pools keep their counts and every slot
// is empty afterwards.
void DS_DestroyAll();

// Built-ins ds_set_precision and ds_exists.
void DS_RegisterBuiltins();

// The entries of the engine-service table handed to native extensions, on plain integers and text.
void DSMap_ClearById(int32_t mapId);
void DSMap_AddListById(int32_t mapId, const char* key, int32_t listId);
int32_t DSList_CreateId();
void DSList_ClearById(int32_t listId);
void DSList_AddById(int32_t listId, int64_t value);
void DSList_AddMapById(int32_t listId, int32_t mapId);
// Marks the list's element as a map (an index outside the list changes nothing).
void DSList_MarkAsMapById(int32_t listId, int32_t index);
