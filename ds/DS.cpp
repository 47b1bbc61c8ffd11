/*
 * Holds the common ground of the script data structures: handles are turned into structures
 * through per-kind pools, and slot tables grow with a raised error on failure. Clearing or
 * destroying a map or list opens a DSNestedWalk, whose Note calls queue the structures that marked
 * values name; the outermost walk's destructor then drains that queue. The walk state and stamp
 * counter are globals, so a walk must run under the data-structure lock. The entries at the end
 * wrap plain integers as arguments, so that they share the handle lookup, and its error, with the
 * built-ins.
 */
#include "ds/DS.h"

#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "ds/DSGrid.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "ds/DSPriority.h"
#include "ds/DSQueue.h"
#include "ds/DSStack.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/TextParse.h"

double g_DSPrecision = 1e-08;
DSHooks g_DSHooks = {};

uint32_t DSKind_RefType(int32_t kind) {
    switch (kind) {
    case DSKind_Map: return REF_DsMap;
    case DSKind_List: return REF_DsList;
    case DSKind_Stack: return REF_DsStack;
    case DSKind_Queue: return REF_DsQueue;
    case DSKind_Grid: return REF_DsGrid;
    case DSKind_Priority: return REF_DsPriority;
    default: return 0;
    }
}

void DS_RaiseAllocationFailure(uint64_t bytes) {
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    Error_Raise("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(bytes));
}

bool DS_ResizeSlots(RValue** items, int64_t n) {
    // The range is checked before the multiplication, so a negative n never turns into a huge
    // unsigned size; it is reported as 0 bytes.
    if (n < 0 || n > INT32_MAX) {
        DS_RaiseAllocationFailure(uint64_t(n < 0 ? 0 : n) * sizeof(RValue));
        return false;
    }
    void* block = MemoryManager::Realloc(*items, uint64_t(n) * sizeof(RValue));
    // Null counts as failure only for n > 0: shrinking to zero slots may give null, which is then
    // stored as the empty block. On failure *items keeps the old pointer.
    if (block == nullptr && n > 0) return false;
    *items = static_cast<RValue*>(block);
    return true;
}

bool DSPool_Grow(void*** slots, int32_t* capacity) {
    constexpr int32_t kPoolGrowth = 16;
    // Added in 64 bits, so a capacity near INT32_MAX cannot wrap negative before the test. A new
    // pool goes from 0 to 16 slots, then to 32.
    const int64_t grown = int64_t(*capacity) + kPoolGrowth;
    if (grown > INT32_MAX) {
        DS_RaiseAllocationFailure(uint64_t(grown) * sizeof(void*));
        return false;
    }
    void* block = MemoryManager::Realloc(*slots, uint64_t(grown) * sizeof(void*));
    if (block == nullptr) return false;
    *slots = static_cast<void**>(block);
    *capacity = int32_t(grown);
    return true;
}

// The data-structure lock is the one global lock that GlobalLock_Enter takes.
std::recursive_mutex& DS_Lock() { return GlobalLock_Mutex(); }

int32_t DS_ReadHandle(RValue* args, int32_t index, uint32_t refType) {
    // A ref of the type gives its whole payload: the id is the low 32 bits; -1 stays -1.
    return int32_t(uint32_t(uint64_t(Arg_GetRef(args, index, refType))));
}

// The index counts from 0 and the message from 1. The "max" printed is the pool's slot count, one
// above its highest id: with ids 0 to 2 given, asking for 3 reads "requested 3 max is 3".
void DS_RaiseInvalidReference(int32_t argumentIndex, uint32_t refType, int32_t id, int32_t count) {
    Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(),
                argumentIndex + 1, RefType_GetName(refType), id, count);
}

bool DS_MarkedId(const RValue* value, int32_t* id) {
    switch (RValue_GetKind(value)) {
    case RVK_Number:
    case RVK_Bool:
        *id = Double_Trunc32(value->real);
        return true;
    // For a ref, the low 32 bits are the id, so the type code in the upper half drops out here.
    case RVK_Int32:
    case RVK_Int64:
    case RVK_Ref:
    case RVK_Ptr:
        *id = value->i32;
        return true;
    case RVK_String: {
        // Text that does not convert raises inside this scope, which turns the error into a false
        // return, so a walk passes over such an entry.
        ErrorSuppressScope suppress;
        *id = RValue_ToInt32(value);
        return !suppress.Raised();
    }
    default:
        return false;
    }
}

// ---- the nested-destroy walk ----

namespace {

struct PendingDestroy {
    int32_t kind;
    int32_t id;
};

// The walk in progress (under the data-structure lock): its stamp and the structures queued for destruction.
struct WalkState {
    // Stays true while the queue drains, so a walk opened by a structure being destroyed joins
    // this one instead of starting its own.
    bool active = false;
    uint32_t stamp = 0;
    std::vector<PendingDestroy> queue;
};
WalkState g_Walk;
uint32_t g_StampCounter = 1;

// Destroys a queued structure and empties its pool slot; its own clear queues what it marks in turn.
void DestroyPending(const PendingDestroy& p) {
    if (p.kind == DSKind_Map) {
        if (DSMap* m = g_DSMapPool.Get(p.id)) {
            // The slot still points at the structure while its destructor runs. An entry that
            // names the structure itself is passed over because its stamp already matches the
            // walk's.
            delete m;
            g_DSMapPool.slots[p.id] = nullptr;
        }
    } else if (DSList* l = g_DSListPool.Get(p.id)) {
        delete l;
        g_DSListPool.slots[p.id] = nullptr;
    }
}

}  // namespace

// An inner walk takes the running walk's stamp. Example: lists 4 and 5 each hold the other,
// marked. Clearing 4 stamps it and queues 5; when 5 is destroyed, its inner walk finds 4 already
// stamped and leaves it alone.
DSNestedWalk::DSNestedWalk(uint32_t* ownStamp) : ownStamp_(ownStamp), savedStamp_(*ownStamp) {
    outermost_ = !g_Walk.active;
    if (outermost_) {
        g_Walk.active = true;
        // On wrap-around the counter skips 0, so no walk is given stamp 0. The first walk gets 2.
        if (++g_StampCounter == 0) g_StampCounter = 1;
        g_Walk.stamp = g_StampCounter;
    }
    *ownStamp_ = g_Walk.stamp;
}

DSNestedWalk::~DSNestedWalk() {
    if (outermost_) {
        // The queue grows while it is drained (each destroyed structure queues what it marks), so each entry is
        // taken by value before its structure goes.
        for (size_t i = 0; i < g_Walk.queue.size(); ++i) {
            // Indexing and copying also survive the vector moving its storage when an inner walk
            // appends to it.
            const PendingDestroy p = g_Walk.queue[i];
            DestroyPending(p);
        }
        g_Walk.queue.clear();
        g_Walk.active = false;
    }
    *ownStamp_ = savedStamp_;
}

void DSNestedWalk::Note(const RValue* value) {
    const uint32_t marks = value->kind & kDSMarks;
    if (marks == 0) return;
    int32_t id;
    if (!DS_MarkedId(value, &id)) return;
    uint32_t* stamp = nullptr;
    int32_t kind;
    // The map mark is tested first, which is what makes a value with both marks count as a map.
    if (marks & kDSMarkMap) {
        DSMap* m = g_DSMapPool.Get(id);
        if (m == nullptr) return;
        stamp = &m->visitStamp;
        kind = DSKind_Map;
    } else {
        DSList* l = g_DSListPool.Get(id);
        if (l == nullptr) return;
        stamp = &l->visitStamp;
        kind = DSKind_List;
    }
    // Stamping at queue time, not at destruction, keeps a structure named by several entries down
    // to one place in the queue.
    if (*stamp == g_Walk.stamp) return;  // in this walk already: being cleared, or queued
    *stamp = g_Walk.stamp;
    g_Walk.queue.push_back({kind, id});
}

// ---- destroy-all ----

void DS_DestroyAll() {
    // Held across all six kinds and the hook, so no other thread can create a map or list under
    // the lock halfway through.
    DSLockGuard lock(DS_Lock());
    DSMap_DestroyAll();
    DSList_DestroyAll();
    DSStack_DestroyAll();
    DSQueue_DestroyAll();
    DSGrid_DestroyAll();
    DSPriority_DestroyAll();
    if (g_DSHooks.clearAsyncLoad) g_DSHooks.clearAsyncLoad();
}

// ---- entries for native extensions ----

namespace {

// A number argument array of one value, for the handle resolution of the entries below.
struct NumberArgs {
    RValue v[3];
    explicit NumberArgs(int32_t a, int32_t b = 0, int32_t c = 0) : v{RValue_Real(a), RValue_Real(b), RValue_Real(c)} {}
};

}  // namespace

void DSMap_ClearById(int32_t mapId) {
    DSLockGuard lock(DS_Lock());
    NumberArgs args(mapId);
    if (DSMap* m = DS_Resolve(g_DSMapPool, args.v, 0, REF_DsMap)) m->Clear();
}

void DSMap_AddListById(int32_t mapId, const char* key, int32_t listId) {
    DSLockGuard lock(DS_Lock());
    // The list sits at index 2, matching the order map, key, list, so a bad list id is reported as
    // argument 3.
    NumberArgs args(mapId, 0, listId);
    DSMap* m = DS_Resolve(g_DSMapPool, args.v, 0, REF_DsMap);
    if (m == nullptr || DS_Resolve(g_DSListPool, args.v, 2, REF_DsList) == nullptr) return;
    RValue k = RValue_Undefined();
    RValue_InitString(&k, key ? key : "");
    RValue v = RValue_Real(listId);
    // The mark lives in the kind word beside the number's own kind, so the value still reads as
    // the list's id.
    v.kind = (v.kind & ~kDSMarkClearBits) | kDSMarkList;
    m->Add(&k, &v);
    RValue_Free(&k);
}

int32_t DSList_CreateId() {
    DSLockGuard lock(DS_Lock());
    // The slot is filled under the same lock that chose it; an index whose slot is still null
    // counts as empty and could be given out again.
    const int32_t id = DSList_AllocIndex();
    if (id < 0) return -1;
    g_DSListPool.slots[id] = new DSList();
    return id;
}

void DSList_ClearById(int32_t listId) {
    DSLockGuard lock(DS_Lock());
    NumberArgs args(listId);
    if (DSList* l = DS_Resolve(g_DSListPool, args.v, 0, REF_DsList)) l->Clear();
}

void DSList_AddById(int32_t listId, int64_t value) {
    NumberArgs args(listId);
    DSList* l = DS_Resolve(g_DSListPool, args.v, 0, REF_DsList);
    if (l == nullptr) return;
    RValue v = RValue_Int64(value);
    l->Add(&v);
}

void DSList_MarkAsMapById(int32_t listId, int32_t index) {
    DSLockGuard lock(DS_Lock());
    NumberArgs args(listId);
    DSList* l = DS_Resolve(g_DSListPool, args.v, 0, REF_DsList);
    if (l == nullptr || index < 0 || index >= l->count) return;
    // Only the mark is added: the element keeps its value, which must already name the map.
    l->items[index].kind |= kDSMarkMap;
}

void DSList_AddMapById(int32_t listId, int32_t mapId) {
    DSLockGuard lock(DS_Lock());
    NumberArgs args(listId);
    DSList* l = DS_Resolve(g_DSListPool, args.v, 0, REF_DsList);
    if (l == nullptr) return;
    // The map id is not looked up here; if it names no map when a walk reaches the element, Note
    // skips it.
    RValue v = RValue_Real(mapId);
    const int32_t before = l->count;
    l->Add(&v);
    // An append that found no memory added nothing to mark.
    if (l->count > before) l->items[l->count - 1].kind |= kDSMarkMap;
}
