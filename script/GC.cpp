#include "script/GC.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "core/Thread.h"
#include "core/GameClock.h"
#include "core/Timing.h"
#include "script/ObjectModelServices.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "script/WeakRef.h"
#include "script/ZQBVLException.h"

thread_local constinit uint32_t g_ThreadMarker = 0;
// The thread that runs the static initialisers is the main thread.
static const int s_MainMarked = (g_ThreadMarker = kMainThreadMarker, 0);

void GC_SetMainThread() { g_ThreadMarker = kMainThreadMarker; }

GCStatus g_GC = {
    GC_Idle, 0, 0, 0, 0, 0, -1, false, true, false, 100, 0, 0, -1, 0.0f, true, false,
};
GCGeneration g_GCGenerations[kGCGenerations];
GCFreeContext g_GCFreeContext;
bool g_GCHeadless = false;
int32_t g_GCFrameCounter = 0;
std::atomic<int32_t> g_GCCollectionTime{0};
int64_t g_GCRegistered = 0;
int64_t g_GCDebt = 0;

ScriptObject** g_GCObjects = nullptr;
int32_t g_GCObjectCapacity = 0;
int32_t g_GCObjectCount = 0;

ScriptObject** g_GCContainerStack = nullptr;
int32_t g_GCContainerDepth = 0;
int32_t g_GCContainerCapacity = 0;
ScriptObject* g_GCCurrentSelf = nullptr;
GCRootHolder* g_GCRootHolder = nullptr;


namespace {

// What a sweep on the main thread defers to its end (the items of array owners in copy-on-write mode): a context
// of its own, so that settling it never waits for the free thread's batch.
GCFreeContext g_SweepFreeContext;
// The array owners that such a sweep let go of while the free thread's batch from the same sweep was not yet
// settled (only its delete list is used): values in the batch may still count their arrays, so they are deleted
// when the main thread settles the batch.
GCFreeContext g_OwnersAfterBatch;

constexpr int32_t kInitialTableCapacity = 1024;
constexpr int32_t kMaxTableCapacity = 0x40000000;

struct FreeRange {
    int32_t next;
    int32_t last;
};
FreeRange* g_FreeRanges = nullptr;
int32_t g_FreeRangeCount = 0;
int32_t g_FreeRangeCapacity = 0;
int32_t g_LowestFree = 0;

uint32_t* g_MarkBits = nullptr;
int32_t g_MarkWords = 0;

GCMarkEntry* g_MarkStack = nullptr;
int32_t g_MarkCount = 0;
int32_t g_MarkCapacity = 0;

// Phases of a collection in progress (g_GC.state stays GC_Marking through all of them).
enum Phase { Phase_Mark, Phase_Dispose, Phase_Sweep, Phase_Compact };
Phase g_Phase = Phase_Mark;
int32_t g_Cursor = 0;       // dispose and sweep position; compaction read position
int32_t g_WriteCursor = 0;  // compaction write position
int32_t g_WalkEnd = 0;      // last index the compaction walks
int32_t g_LastCompacted = -1;
bool g_AnyHook = false;
int32_t g_Touched = 0;
int32_t g_Collected = 0;
int32_t g_Survivors = 0;
int32_t g_RootAge = 0;
int32_t g_ObjectsAtLastCollection = 0;
int64_t g_StepStart = 0;

// Pacing. Every registered object adds kGCWorkPerObject units of work to the debt (g_GCDebt); a unit is one
// mark-stack entry worked off, or one table entry looked at by the dispose walk, the sweep or the compaction.
// A step does at least the debt's worth of work before the time target may stop it (g_StepMinimum), so that
// the collector keeps up with any allocation rate whatever a frame's speed; a step that follows a frame that
// registered nothing finishes the collection in progress, and the first such step also collects generations 0
// and 1 to the end: what the young generation's remembered set keeps (objects once stored into older ones) only a
// collection of an older generation frees. A finished collection forgives the debt beyond what the objects
// registered while it ran owe the next one.
int64_t g_StepWork = 0;     // units done by the step in progress
int64_t g_StepMinimum = 0;  // units the step owes before its deadline counts (0 outside automatic steps)
int64_t g_RegisteredAtStep = 0;
int64_t g_RegisteredAtStart = 0;  // g_GCRegistered when the collection in progress started
bool g_LastStepIdle = true;       // the last automatic step followed a frame that registered nothing

// Objects waiting for the background thread, linked through their recycle links (they are no longer in use).
ScriptObject* g_ToFreeHead = nullptr;
ScriptObject* g_ToFreeTail = nullptr;
int32_t g_ToFreeCount = 0;
ScriptObject* g_PublishedHead = nullptr;

// Handshake with the background thread.
std::atomic<int32_t> g_FreeRequests{0};
std::atomic<int32_t> g_FreeDone{0};
std::atomic<int32_t> g_PublishedCount{0};
Thread* g_FreeThreadObject = nullptr;  // the background free thread while it runs
// Per-kind lists of objects that the background thread freed (head and tail), joined on the main thread.
ScriptObject* g_ThreadFreeHeads[kObjectKindCount];
ScriptObject* g_ThreadFreeTails[kObjectKindCount];
int64_t g_ThreadFreeCount = 0;

// Registrations and barriers made on other threads, handed to the main thread.
std::mutex g_PendingLock;
std::vector<ScriptObject*> g_PendingRegistrations;
std::vector<std::pair<ScriptObject*, ScriptObject*>> g_PendingBarriers;
std::vector<std::pair<ScriptObject*, bool>> g_PendingRootChanges;  // (object, add), in call order
std::atomic<int32_t> g_PendingCount{0};

const char* const kThreadSafetyLine = "THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n";

template <typename T> bool GrowArray(T*& array, int32_t& capacity, int32_t needed) {
    if (needed <= capacity) return true;
    int32_t grown = capacity == 0 ? 1 : capacity;
    while (grown < needed) grown *= 2;
    void* block = MemoryManager::Realloc(array, uint64_t(grown) * sizeof(T));
    if (block == nullptr) return false;
    array = static_cast<T*>(block);
    capacity = grown;
    return true;
}

bool InCollectionRange(int32_t index) { return index >= g_GC.rangeStart && index < g_GC.rangeEnd; }

bool MarkedNow(const ScriptObject* obj) { return obj->markEpoch == g_GC.epoch; }

bool BitSet(int32_t index) {
    return index >= 0 && (index >> 5) < g_MarkWords && (g_MarkBits[index >> 5] >> (index & 31)) & 1;
}

// The walks of the collector (the remembered roots, the mark stack, the table) ask for an object's base fields this
// many objects before they reach it (ScriptObject_Prefetch), and for its property map's table half as many before.
constexpr int32_t kPrefetchAhead = 8;

// Asks for what freeing or marking an object reads beyond its base fields (which are fetched first): its property
// map's table.
void PrefetchContents(const ScriptObject* obj) {
    if (obj->properties != nullptr) __builtin_prefetch(obj->properties->entries);
}

[[gnu::noinline]] void PushNewFreeRange(int32_t next, int32_t last) {
    if (!GrowArray(g_FreeRanges, g_FreeRangeCapacity, g_FreeRangeCount + 1)) return;
    g_FreeRanges[g_FreeRangeCount++] = FreeRange{next, last};
}

inline void PushFreeRange(int32_t next, int32_t last) {
    // Indexes freed in ascending order (a sweep) extend the range on top instead of stacking one each.
    if (g_FreeRangeCount > 0) {
        FreeRange& top = g_FreeRanges[g_FreeRangeCount - 1];
        if (top.next <= top.last + 1 && top.last + 1 == next) {
            top.last = last;
            return;
        }
    }
    PushNewFreeRange(next, last);
}

bool GrowTable() {
    int32_t r = g_GC.rangeEnd - g_GC.rangeStart;
    int64_t grown = (int64_t(g_GCObjectCapacity) + r) * 3 / 2;
    if (grown < kInitialTableCapacity) grown = kInitialTableCapacity;
    if (grown > kMaxTableCapacity) return false;
    void* block = MemoryManager::Realloc(g_GCObjects, uint64_t(grown) * sizeof(ScriptObject*));
    if (block == nullptr) return false;
    g_GCObjects = static_cast<ScriptObject**>(block);
    std::memset(g_GCObjects + g_GCObjectCapacity, 0, size_t(grown - g_GCObjectCapacity) * sizeof(ScriptObject*));
    PushFreeRange(g_GCObjectCapacity, int32_t(grown) - 1);
    g_GCObjectCapacity = int32_t(grown);
    return true;
}

int32_t ScanEmpty(int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i)
        if (g_GCObjects[i] == nullptr) return i;
    return -1;
}

int32_t TakeIndex() {
    // (a) the free ranges.
    while (g_FreeRangeCount > 0) {
        FreeRange& top = g_FreeRanges[g_FreeRangeCount - 1];
        int32_t index = top.next++;
        if (top.next > top.last) --g_FreeRangeCount;
        if (index < g_GCObjectCapacity && !InCollectionRange(index) && g_GCObjects[index] == nullptr) return index;
    }
    const int32_t cap = g_GCObjectCapacity, start = g_GC.rangeStart, end = g_GC.rangeEnd;
    const int32_t hint = std::min(g_LowestFree, cap);
    // (b) from the hint up to the range in collection.
    int32_t found = ScanEmpty(hint, std::min(cap, start));
    if (found >= 0) return found;
    // (c) above the range, wrapping to 0 below its start.
    int32_t from = std::max(hint, end);
    found = ScanEmpty(from, cap);
    if (found >= 0) return found;
    found = ScanEmpty(0, std::min(start, from));
    if (found >= 0) return found;
    // (d) between the range and the hint.
    return ScanEmpty(end, std::min(cap, hint));
}

void DrainPending();

void ThreadSafetyWarning(const char* what) { g_DebugConsole.Output(kThreadSafetyLine, what); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Object table

static void StoreRegistered(ScriptObject* obj, int32_t index) {
    g_GCObjects[index] = obj;
    ++g_GCObjectCount;
    ++g_GCRegistered;
    g_GCDebt += kGCWorkPerObject;
    g_LowestFree = index;
}

[[gnu::noinline]] static int32_t RegisterOnMainSlow(ScriptObject* obj) {
    int32_t r = g_GC.rangeEnd - g_GC.rangeStart;
    if (g_GCObjectCount >= g_GCObjectCapacity - r && !GrowTable()) return -1;
    int32_t index = TakeIndex();
    if (index < 0) {
        if (!GrowTable()) return -1;
        index = TakeIndex();
        if (index < 0) return -1;
    }
    StoreRegistered(obj, index);
    return index;
}

// The common case inline: the table has room and the top free range's next index is free and outside the range in
// collection, which is the index TakeIndex would take first; anything else takes the whole path.
static inline int32_t RegisterOnMain(ScriptObject* obj) {
    if (g_FreeRangeCount > 0 && g_GCObjectCount < g_GCObjectCapacity - (g_GC.rangeEnd - g_GC.rangeStart)) {
        FreeRange& top = g_FreeRanges[g_FreeRangeCount - 1];
        const int32_t index = top.next;
        if (index < g_GCObjectCapacity && !InCollectionRange(index) && g_GCObjects[index] == nullptr) {
            if (++top.next > top.last) --g_FreeRangeCount;
            StoreRegistered(obj, index);
            return index;
        }
    }
    return RegisterOnMainSlow(obj);
}

[[gnu::noinline]] static int32_t RegisterOffMain(ScriptObject* obj) {
    // The text reads "object\array" with its backslash-a taken as a BEL character.
    ThreadSafetyWarning(
        "You are allocating a struct/array on a thread - this can also be caused by putting an object\a"
        "rray into a data structure (i.e. a ds_map) on a thread");
    // The table belongs to the main thread: it registers the object at its next collector step.
    std::lock_guard<std::mutex> hold(g_PendingLock);
    g_PendingRegistrations.push_back(obj);
    g_PendingCount.fetch_add(1, std::memory_order_release);
    return -1;
}

static inline int32_t RegisterObject(ScriptObject* obj) {
    if (!GC_OnMainThread()) [[unlikely]]
        return RegisterOffMain(obj);
    if (g_PendingCount.load(std::memory_order_acquire) != 0) [[unlikely]]
        DrainPending();
    return RegisterOnMain(obj);
}

int32_t GC_RegisterObject(ScriptObject* obj) { return RegisterObject(obj); }

void ScriptObject_Register(ScriptObject* obj) {
    int32_t index = RegisterObject(obj);
    if (index < 0) return;  // registered later by the main thread
    obj->tableIndex = index;
    obj->generation = g_GC.allocationGeneration;
    obj->creationEpoch = g_GC.epoch;
    obj->flags = kObjectFlag_Extensible;
    GCGeneration& record = g_GCGenerations[obj->generation];
    if (index < record.lowestIndex) record.lowestIndex = index;
    if (index > record.highestIndex) record.highestIndex = index;
}

static inline void ReleaseIndex(ScriptObject* obj) {
    int32_t index = obj->tableIndex;
    if (index >= 0 && index < g_GCObjectCapacity && g_GCObjects[index] == obj) {
        g_GCObjects[index] = nullptr;
        PushFreeRange(index, index);
        --g_GCObjectCount;
        if (index < g_LowestFree) g_LowestFree = index;
    }
    obj->tableIndex = -1;
    obj->generation = 0;
}

void GC_ReleaseIndex(ScriptObject* obj) { ReleaseIndex(obj); }

static void PushFreeList(ScriptObject** heads, ScriptObject* obj) {
    uint32_t kind = obj->objectKind;
    obj->recyclePrev = nullptr;
    obj->recycleNext = heads[kind];
    if (heads[kind] != nullptr) heads[kind]->recyclePrev = obj;
    heads[kind] = obj;
}

static bool Recyclable(const ScriptObject* obj) { return obj->baseAllocated && obj->objectKind < kObjectKindCount; }

static void ForgetRemembered(ScriptObject* obj, int32_t g);

// An object freed outside the sweep may still be known to the collector: forget it everywhere first.
static void ForgetEverywhere(ScriptObject* obj) {
    if (obj->flags & kObjectFlag_Remembered) {
        ForgetRemembered(obj, kGCGenerations - 1);
        if (g_GCRootHolder != nullptr && g_GCRootHolder != obj) GCRoots_Remove(obj);
    }
    if (obj->flags & kObjectFlag_Queued) {
        for (int32_t i = 0; i < g_MarkCount; ++i)
            if (g_MarkStack[i].pointer == obj) g_MarkStack[i].pointer = nullptr;
        obj->flags &= ~kObjectFlag_Queued;
    }
}

void GC_Forget(ScriptObject* obj) {
    if (obj != nullptr) ForgetEverywhere(obj);
}

void GC_ParkObject(ScriptObject* obj) {
    ForgetEverywhere(obj);
    obj->flags = kObjectFlag_Extensible | kObjectFlag_Pooled;
}

void GC_UnparkObject(ScriptObject* obj) {
    const int32_t index = obj->tableIndex;
    if (index < 0) {
        ScriptObject_Register(obj);
        return;
    }
    GC_RenewParked(obj, index);
    // Inside the range of a collection under way the object must survive it, and what is stored into it later
    // is queued by the write barrier as for any object already marked.
    if (g_GC.state == GC_Marking && InCollectionRange(index)) {
        obj->markEpoch = g_GC.epoch;
        if ((index >> 5) < g_MarkWords) g_MarkBits[index >> 5] |= 1u << (index & 31);
    }
}

void GC_FreeObject(ScriptObject* obj, bool keepSmallMaps) {
    ForgetEverywhere(obj);
    if (obj->objectKind == kObjectKind_Method) {
        GC_ReleaseIndex(obj);
        obj->ClearWeakRefs();
        obj->Delete(1);
        return;
    }
    if (obj->tableIndex >= 0) ReleaseIndex(obj);
    obj->className = nullptr;
    obj->prototype = nullptr;
    obj->flags = kObjectFlag_Extensible;
    if (Recyclable(obj)) {
        // A recyclable object was made as a ScriptObject itself (baseAllocated): its Free and ClearWeakRefs are the
        // base's, called here without the virtual calls.
        if (obj->weakRefs != nullptr) WeakRef_DetachAll(obj);
        obj->FreeProperties(keepSmallMaps, nullptr);
        PushFreeList(g_ScriptObjectFreeLists, obj);
        ++g_ScriptObjectFreeListCount;
    } else if (obj->baseAllocated) {
        obj->Free(keepSmallMaps);
        obj->Delete(1);
    } else {
        obj->Free(keepSmallMaps);  // derived classes delete themselves
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Container stack and write barrier

void GC_PushContainer(ScriptObject* container) {
    if (!GrowArray(g_GCContainerStack, g_GCContainerCapacity, g_GCContainerDepth + 1)) return;
    g_GCContainerStack[g_GCContainerDepth++] = container;
}

static bool MarkCandidate(const ScriptObject* child) {
    return InCollectionRange(child->tableIndex) && !MarkedNow(child) &&
           child->generation <= g_GC.collectedGeneration;
}

static void RememberIn(int32_t generation, ScriptObject* obj) {
    GCGeneration& record = g_GCGenerations[generation];
    if (record.remembered == nullptr) record.remembered = new PtrMap<ScriptObject*, ScriptObject*>(16);
    record.remembered->Insert(obj, obj);
}

// The container that the barrier last entered in the remembered sets of generations [from, to): the stores of a
// loop into one old container find it there and look no set up. Forgotten whenever it may have left a set.
namespace {
struct RememberedContainer {
    const ScriptObject* obj;
    int32_t from;
    int32_t to;
};
RememberedContainer g_LastContainer = {nullptr, 0, 0};
}  // namespace

static void ForgetLastContainer() { g_LastContainer = {nullptr, 0, 0}; }

static void BarrierOnMain(ScriptObject* container, ScriptObject* child) {
    if (container == nullptr || child == nullptr) return;
    bool marking = g_GC.state == GC_Marking && g_Phase == Phase_Mark;
    bool queued = false;
    if (marking && MarkCandidate(child) && (MarkedNow(container) || !InCollectionRange(container->tableIndex))) {
        GC_MarkGray(child, false);
        queued = true;
    }
    if (container->generation > child->generation) {
        child->flags |= kObjectFlag_Remembered;
        RememberIn(child->generation, child);
        if (!queued && marking && MarkCandidate(child) &&
            (MarkedNow(container) || !InCollectionRange(container->tableIndex)))
            GC_MarkGray(child, false);
        container->flags |= kObjectFlag_Remembered;
        const int32_t from = child->generation + 1, to = std::min(container->generation, kGCGenerations);
        if (container != g_LastContainer.obj || from < g_LastContainer.from || to > g_LastContainer.to) {
            for (int32_t g = from; g < to; ++g) RememberIn(g, container);
            g_LastContainer = {container, from, to};
        }
    }
}

void GC_WriteBarrierSlow(ScriptObject* container, ScriptObject* child) {
    if (!GC_OnMainThread()) {
        ThreadSafetyWarning("You are copying a struct/array to another struct/array or a data structure on a thread");
        if (container == nullptr || child == nullptr) return;
        // Remembered sets and the mark stack belong to the main thread: it applies the barrier later.
        std::lock_guard<std::mutex> hold(g_PendingLock);
        g_PendingBarriers.emplace_back(container, child);
        g_PendingCount.fetch_add(1, std::memory_order_release);
        return;
    }
    BarrierOnMain(container, child);
}

namespace {
void DrainPending() {
    std::vector<ScriptObject*> registrations;
    std::vector<std::pair<ScriptObject*, ScriptObject*>> barriers;
    std::vector<std::pair<ScriptObject*, bool>> rootChanges;
    {
        std::lock_guard<std::mutex> hold(g_PendingLock);
        registrations.swap(g_PendingRegistrations);
        barriers.swap(g_PendingBarriers);
        rootChanges.swap(g_PendingRootChanges);
        g_PendingCount.store(0, std::memory_order_release);
    }
    for (ScriptObject* obj : registrations) {
        int32_t index = RegisterOnMain(obj);
        if (index < 0) continue;
        obj->tableIndex = index;
        obj->generation = g_GC.allocationGeneration;
        obj->creationEpoch = g_GC.epoch;
        GCGeneration& record = g_GCGenerations[obj->generation];
        record.lowestIndex = std::min(record.lowestIndex, index);
        record.highestIndex = std::max(record.highestIndex, index);
    }
    for (auto& pair : barriers) BarrierOnMain(pair.first, pair.second);
    for (auto& change : rootChanges) {
        if (change.second)
            GCRoots_Add(change.first);
        else
            GCRoots_Remove(change.first);
    }
}

// Root-set changes made on other threads wait for the main thread like registrations do.
static bool DeferRootChange(ScriptObject* obj, bool add) {
    if (GC_OnMainThread()) return false;
    ThreadSafetyWarning("You are copying a struct/array to another struct/array or a data structure on a thread");
    std::lock_guard<std::mutex> hold(g_PendingLock);
    g_PendingRootChanges.emplace_back(obj, add);
    g_PendingCount.fetch_add(1, std::memory_order_release);
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Marking

void GC_MarkGray(ScriptObject* obj, bool forced) {
    if (obj == nullptr || (obj->flags & kObjectFlag_Queued) || MarkedNow(obj)) return;
    if (!forced && obj->generation > g_GC.collectedGeneration) return;
    if (!GrowArray(g_MarkStack, g_MarkCapacity, g_MarkCount + 1)) return;
    obj->flags |= kObjectFlag_Queued;
    g_MarkStack[g_MarkCount++] = GCMarkEntry{obj, 0, uint8_t(forced)};
}

void GC_MarkGrayValue(RValue* value, bool forced) {
    if (value == nullptr) return;
    if (!GrowArray(g_MarkStack, g_MarkCapacity, g_MarkCount + 1)) return;
    g_MarkStack[g_MarkCount++] = GCMarkEntry{value, 1, uint8_t(forced)};
}

void GC_MarkObjectBits(ScriptObject* obj) {
    ++g_Touched;
    obj->flags &= ~kObjectFlag_Disposed;
    obj->markEpoch = g_GC.epoch;
    int32_t index = obj->tableIndex;
    if (index >= 0 && (index >> 5) < g_MarkWords) g_MarkBits[index >> 5] |= 1u << (index & 31);
}

bool GC_IsDoomed(const ScriptObject* obj) {
    // Only between the end of marking and the end of the sweep: compaction moves indexes past the mark bits.
    if (obj == nullptr || g_GC.state != GC_Marking || (g_Phase != Phase_Dispose && g_Phase != Phase_Sweep))
        return false;
    int32_t index = obj->tableIndex;
    return InCollectionRange(index) && !BitSet(index) && obj->generation <= g_GC.collectedGeneration;
}

void GC_MarkHeldValue(const RValue* value) {
    switch (value->kind & kRValueKindMask) {
    case RVK_Struct:
    case RVK_Accessor:
        if (value->obj != nullptr) GC_MarkGray(value->obj, false);
        break;
    case RVK_Array:
        if (value->arr != nullptr && value->arr->owner != nullptr) GC_MarkGray(value->arr->owner, false);
        break;
    default:
        break;
    }
}

static void ResizeBitmap(bool clearAll) {
    int32_t words = (g_GCObjectCapacity + 31) / 32;
    if (words > g_MarkWords) {
        void* block = MemoryManager::Realloc(g_MarkBits, uint64_t(words) * sizeof(uint32_t));
        if (block == nullptr) return;
        g_MarkBits = static_cast<uint32_t*>(block);
        std::memset(g_MarkBits + g_MarkWords, 0, size_t(words - g_MarkWords) * sizeof(uint32_t));
        g_MarkWords = words;
    }
    if (clearAll && g_MarkBits != nullptr) std::memset(g_MarkBits, 0, size_t(g_MarkWords) * sizeof(uint32_t));
}

// ---------------------------------------------------------------------------------------------------------------
// Background free

static void FreeContextDeferGrow(GCFreeContext* c) {
    if (c->deferredCount < c->deferredCapacity) return;
    int32_t grown = c->deferredCapacity == 0 ? 1 : c->deferredCapacity * 2;
    void* values = MemoryManager::Realloc(c->deferred, uint64_t(grown) * sizeof(RValue*));
    if (values == nullptr) return;
    c->deferred = static_cast<RValue**>(values);
    void* marks = MemoryManager::Realloc(c->deferredRecycle, uint64_t(grown));
    if (marks == nullptr) return;
    c->deferredRecycle = static_cast<uint8_t*>(marks);
    c->deferredCapacity = grown;
}

void GC_FreeContextDefer(GCFreeContext* context, RValue* slot, bool recycle) {
    FreeContextDeferGrow(context);
    if (context->deferredCount >= context->deferredCapacity) {
        // No room to defer: release here (string counts are atomic).
        RValue_Free(slot);
        *slot = RValue_Unset();
        return;
    }
    context->deferred[context->deferredCount] = slot;
    context->deferredRecycle[context->deferredCount] = recycle ? 1 : 0;
    ++context->deferredCount;
}

void GC_FreeContextSlot(GCFreeContext* context, RValue* slot) {
    slot->ptr = nullptr;
    if (context->slotTail == nullptr)
        context->slotHead = slot;
    else
        context->slotTail->ptr = slot;
    context->slotTail = slot;
    ++context->slotCount;
}

void GC_FreeContextDelete(GCFreeContext* context, ScriptObject* obj) {
    if (!GrowArray(context->toDelete, context->toDeleteCapacity, context->toDeleteCount + 1)) {
        obj->Delete(1);
        return;
    }
    context->toDelete[context->toDeleteCount++] = obj;
}

bool GC_FreeContextKeepSlots(GCFreeContext* context, RValue* slots) {
    if (!GrowArray(context->slotArrays, context->slotArrayCapacity, context->slotArrayCount + 1)) return false;
    context->slotArrays[context->slotArrayCount++] = slots;
    return true;
}

// One batch of the background thread: free every published object with the context.
static void FreeBatch() {
    int32_t count = g_PublishedCount.load(std::memory_order_acquire);
    ScriptObject* next = g_PublishedHead;
    for (int32_t i = 0; i < count && next != nullptr; ++i) {
        ScriptObject* obj = next;
        next = obj->recycleNext;
        obj->recycleNext = nullptr;
        obj->className = nullptr;
        obj->prototype = nullptr;
        obj->flags = kObjectFlag_Extensible;
        bool recycle = Recyclable(obj);
        bool base = obj->baseAllocated != 0;
        obj->FreeWithContext(true, &g_GCFreeContext);
        if (recycle) {
            uint32_t kind = obj->objectKind;
            obj->recyclePrev = nullptr;
            obj->recycleNext = g_ThreadFreeHeads[kind];
            if (g_ThreadFreeHeads[kind] != nullptr)
                g_ThreadFreeHeads[kind]->recyclePrev = obj;
            else
                g_ThreadFreeTails[kind] = obj;
            g_ThreadFreeHeads[kind] = obj;
            ++g_ThreadFreeCount;
        } else if (base) {
            obj->Delete(1);
        }
    }
}

static bool FreeThreadRunning() { return g_FreeThreadObject != nullptr; }

static void WakeFreeThread() {
    if (g_FreeThreadObject != nullptr) g_FreeThreadObject->Wake();
}

void GC_FreeThread() {
    Thread* self = g_FreeThreadObject;
    int32_t seen = g_FreeDone.load(std::memory_order_acquire);
    while (!self->StopRequested()) {
        // Sleep at most one frame period (40 ms at the longest) unless a batch is waiting.
        double speed = GameSpeed_Get();
        if (speed < 2.0) speed = 1.0;
        int64_t period = std::min<int64_t>(int64_t(1000000.0 / speed), 40000);
        self->WakeLock_Enter();
        if (g_FreeRequests.load(std::memory_order_acquire) == seen)
            self->WaitForWake(uint32_t(std::max<int64_t>(period / 1000, 1)));
        self->WakeLock_Leave();
        if (g_FreeRequests.load(std::memory_order_acquire) != seen) {
            const uint64_t start = Timing_Microseconds();
            FreeBatch();
            g_GCCollectionTime.store(int32_t(Timing_Microseconds() - start), std::memory_order_relaxed);
            seen = seen + 1;
            g_FreeDone.store(seen, std::memory_order_release);
        }
    }
}

static uint32_t FreeThreadEntry(void*) {
    GC_FreeThread();
    return 0;
}

void GC_StartFreeThread() {
    if (g_FreeThreadObject != nullptr) return;
    g_FreeThreadObject = new Thread();
    g_FreeThreadObject->passSelf = 0;
    if (!g_FreeThreadObject->Start(FreeThreadEntry, nullptr)) {
        delete g_FreeThreadObject;
        g_FreeThreadObject = nullptr;  // batches are then freed on the main thread
    }
}

static bool BackgroundBusy() {
    return g_FreeDone.load(std::memory_order_acquire) != g_FreeRequests.load(std::memory_order_acquire);
}

// A batch was handed to the free thread and the main thread has not settled it yet: the values of its objects
// may still count arrays.
static bool BatchUnsettled() { return g_PublishedCount.load(std::memory_order_acquire) != 0; }

static void WaitBackground() {
    while (BackgroundBusy()) {
        if (!FreeThreadRunning()) {
            // No thread to do the batch: do it here.
            FreeBatch();
            g_FreeDone.store(g_FreeRequests.load(std::memory_order_acquire), std::memory_order_release);
            break;
        }
        WakeFreeThread();
        std::this_thread::yield();
    }
}

// Hands the objects swept so far to the background thread as one batch.
static void PublishToFree() {
    g_PublishedHead = g_ToFreeHead;
    g_PublishedCount.store(g_ToFreeCount, std::memory_order_release);
    g_ToFreeHead = g_ToFreeTail = nullptr;
    g_ToFreeCount = 0;
    g_FreeRequests.fetch_add(1, std::memory_order_acq_rel);
    WakeFreeThread();
}

void GC_StopFreeThread() {
    WaitBackground();
    if (g_FreeThreadObject != nullptr) {
        g_FreeThreadObject->RequestStop();
        g_FreeThreadObject->Join();
        delete g_FreeThreadObject;
        g_FreeThreadObject = nullptr;
    }
    GC_ProcessDecRefList();
}

// Releases what a free context holds (main thread): the deferred values, the kept slot arrays, the array owners
// waiting for their items' release and the slots to recycle. With ownersLater, the owners (their items released)
// move to its delete list instead of being deleted.
static void SettleFreeContext(GCFreeContext& c, GCFreeContext* ownersLater = nullptr) {
    for (int32_t i = 0; i < c.deferredCount; ++i) {
        RValue* value = c.deferred[i];
        switch (value->kind & kRValueKindMask) {
        case RVK_String:
        case RVK_Array:
            RValue_Free(value);
            break;
        default:
            g_DebugConsole.Output("Invalid rval found in decref list\n");
            break;
        }
        *value = RValue_Unset();
        if (c.deferredRecycle[i]) RValueSlotPool_Recycle(value);
    }
    c.deferredCount = 0;
    for (int32_t i = 0; i < c.slotArrayCount; ++i) MemoryManager::Free(c.slotArrays[i]);
    c.slotArrayCount = 0;
    if (ownersLater != nullptr && !GrowArray(ownersLater->toDelete, ownersLater->toDeleteCapacity,
                                             ownersLater->toDeleteCount + c.toDeleteCount)) {
        // No room to keep them: settle the free thread's batch first, then they can go now.
        WaitBackground();
        GC_ProcessDecRefList();
        ownersLater = nullptr;
    }
    // The array owners whose items were just released.
    for (int32_t i = 0; i < c.toDeleteCount; ++i) {
        ScriptObject* obj = c.toDelete[i];
        if (obj == nullptr) {
            g_DebugConsole.Output("NULL array found in free list\n");
            continue;
        }
        if (obj->objectKind == kObjectKind_ArrayOwner && static_cast<ArrayOwner*>(obj)->array == nullptr)
            g_DebugConsole.Output("Array in free list is malformed\n");
        if (ownersLater != nullptr)
            ownersLater->toDelete[ownersLater->toDeleteCount++] = obj;
        else
            obj->Delete(1);
    }
    c.toDeleteCount = 0;
    RValueSlotPool_RecycleList(c.slotHead, c.slotTail, c.slotCount);
    c.slotHead = c.slotTail = nullptr;
    c.slotCount = 0;
}

// Gives back a free context's arrays (shut-down).
static void ReleaseFreeContext(GCFreeContext& c) {
    MemoryManager::Free(c.deferred);
    MemoryManager::Free(c.deferredRecycle);
    MemoryManager::Free(c.toDelete);
    for (int32_t i = 0; i < c.slotArrayCount; ++i) MemoryManager::Free(c.slotArrays[i]);
    MemoryManager::Free(c.slotArrays);
    c = GCFreeContext{};
}

void GC_ProcessDecRefList() {
    for (uint32_t kind = 0; kind < kObjectKindCount; ++kind) {
        ScriptObject* head = g_ThreadFreeHeads[kind];
        if (head == nullptr) continue;
        ScriptObject* tail = g_ThreadFreeTails[kind];
        tail->recycleNext = g_ScriptObjectFreeLists[kind];
        if (g_ScriptObjectFreeLists[kind] != nullptr) g_ScriptObjectFreeLists[kind]->recyclePrev = tail;
        g_ScriptObjectFreeLists[kind] = head;
        g_ThreadFreeHeads[kind] = g_ThreadFreeTails[kind] = nullptr;
    }
    g_ScriptObjectFreeListCount += g_ThreadFreeCount;
    g_ThreadFreeCount = 0;
    SettleFreeContext(g_GCFreeContext);
    SettleFreeContext(g_OwnersAfterBatch);  // the batch's values no longer count their arrays
    g_PublishedHead = nullptr;
    g_PublishedCount.store(0, std::memory_order_release);
}

void GC_SettleBackground() {
    WaitBackground();
    GC_ProcessDecRefList();
}

// ---------------------------------------------------------------------------------------------------------------
// Collection

static void ClearAbandonedQueue() {
    for (int32_t i = 0; i < g_MarkCount; ++i)
        if (!g_MarkStack[i].isValue && g_MarkStack[i].pointer != nullptr)
            static_cast<ScriptObject*>(g_MarkStack[i].pointer)->flags &= ~kObjectFlag_Queued;
    g_MarkCount = 0;
}

// Set when dispose hooks abandoned a collection: its range stays reserved (registration hands out no index in it)
// and the next collection starts over on it, so that objects made since, whose hooks would abandon that one too,
// wait for the collection after it.
static bool g_KeepAbandonedRange = false;

static void StartCollection(int32_t g) {
    g_GC.epoch += 1;
    g_GC.collectedGeneration = g;
    GCGeneration& R = g_GCGenerations[g];
    R.traversalTime = 0;
    R.traversalWork = 0;
    if (g_KeepAbandonedRange) {
        // A range that covers less than the generations' objects only leaves the others to a later collection.
        g_KeepAbandonedRange = false;
        g_GC.rangeEnd = std::min(g_GC.rangeEnd, g_GCObjectCapacity);
        g_GC.rangeStart = std::min(g_GC.rangeStart, g_GC.rangeEnd);
    } else {
        int32_t low = 0x7FFFFFFF, high = -1;
        for (int32_t k = 0; k <= g; ++k) {
            low = std::min(low, g_GCGenerations[k].lowestIndex);
            high = std::max(high, g_GCGenerations[k].highestIndex);
        }
        if (high < 0) {
            g_GC.rangeStart = g_GC.rangeEnd = 0;
        } else {
            g_GC.rangeStart = std::max(0, low);
            g_GC.rangeEnd = std::min(high + 1, g_GCObjectCapacity);
        }
    }
    ClearAbandonedQueue();
    g_GC.state = GC_Marking;
    g_Phase = Phase_Mark;
    g_Touched = 0;
    g_Collected = 0;
    g_Survivors = 0;
    g_Cursor = 0;
    g_AnyHook = false;
    // Roots: the remembered set of the collected generation.
    g_RootAge = 0;
    if (R.remembered != nullptr) {
        const auto& set = *R.remembered;
        for (int32_t i = 0; i < set.capacity; ++i) {
            if (i + kPrefetchAhead < set.capacity && set.IsUsed(i + kPrefetchAhead))
                ScriptObject_Prefetch(set.entries[i + kPrefetchAhead].key);
            if (!set.IsUsed(i)) continue;
            ScriptObject* obj = set.entries[i].key;
            GC_MarkGray(obj, true);
            if (obj->generation == g) g_RootAge = std::max(g_RootAge, int32_t(g_GC.epoch - obj->creationEpoch));
        }
    }
    for (int32_t i = 0; i < R.extraRootCount; ++i) GC_MarkGray(R.extraRoots[i], true);
    // Nothing is older than generation 4, so its collection starts from the permanent roots themselves.
    if (g >= kGCGenerations - 1) {
        if (g_GCRootHolder != nullptr) GC_MarkGray(g_GCRootHolder, true);
        if (g_GlobalObject != nullptr) GC_MarkGray(g_GlobalObject, true);
    }
}

static bool PastDeadline(int64_t deadline) { return Timing_Microseconds() > deadline; }

// Whether the step may stop at its deadline: it has paid the work its debt asks for first.
static bool MayStop(int64_t deadline) { return g_StepWork >= g_StepMinimum && PastDeadline(deadline); }

// Works off the mark stack; false when the deadline stopped it.
static bool RunMark(bool finish, int64_t deadline) {
    int32_t warmUp = int32_t(g_GC.smoothedGrowth);
    int32_t processed = 0;
    while (g_MarkCount > 0) {
        // The entries below the top are the next ones worked off unless this one queues children.
        if (g_MarkCount > 2 * kPrefetchAhead) {
            const GCMarkEntry& ahead = g_MarkStack[g_MarkCount - 1 - 2 * kPrefetchAhead];
            const GCMarkEntry& near = g_MarkStack[g_MarkCount - 1 - kPrefetchAhead];
            if (ahead.pointer != nullptr && !ahead.isValue)
                ScriptObject_Prefetch(static_cast<const ScriptObject*>(ahead.pointer));
            if (near.pointer != nullptr && !near.isValue)
                PrefetchContents(static_cast<const ScriptObject*>(near.pointer));
        }
        GCMarkEntry entry = g_MarkStack[--g_MarkCount];
        if (entry.pointer == nullptr) continue;  // its object was freed while queued
        if (entry.isValue) {
            GC_MarkHeldValue(static_cast<RValue*>(entry.pointer));
        } else {
            ScriptObject* obj = static_cast<ScriptObject*>(entry.pointer);
            obj->Mark(entry.forced != 0);
            obj->flags &= ~kObjectFlag_Queued;
        }
        ++processed;
        ++g_StepWork;
        if (!finish && processed > warmUp && (processed & 31) == 0 && MayStop(deadline)) return false;
    }
    return true;
}

// Calls the dispose hooks of unreachable objects; false when the deadline stopped it.
static bool RunDispose(bool finish, int64_t deadline) {
    const int32_t g = g_GC.collectedGeneration;
    // Hooks are only read while the game runs and once "@@Dispose@@" has an id: otherwise no object has one.
    if (!g_GameRunning || g_DisposeVariableId < 0) {
        g_Cursor = g_GC.rangeEnd;
        return true;
    }
    int32_t looked = 0;
    while (g_Cursor < g_GC.rangeEnd) {
        int32_t index = g_Cursor++;
        ScriptObject* obj = g_GCObjects[index];
        if (obj != nullptr && !BitSet(index) && obj->generation <= g &&
            !(obj->flags & (kObjectFlag_Disposed | kObjectFlag_Pooled))) {
            RValue* hook = obj->GetSpecialProperty();
            obj->flags |= kObjectFlag_Disposed;
            if (hook != nullptr) {
                g_AnyHook = true;
                if ((hook->kind & kRValueKindMask) == RVK_Struct && hook->obj != nullptr &&
                    hook->obj->objectKind == kObjectKind_Method) {
                    ScriptMethod* method = static_cast<ScriptMethod*>(hook->obj);
                    ScriptObject* self = (method->boundSelf.kind & kRValueKindMask) == RVK_Struct
                                             ? method->boundSelf.obj
                                             : obj;
                    // Hooks run from the collector's step, wherever it is called: an error ends the game as an
                    // event's does, instead of unwinding through the collection.
                    Exception_Guard([&] { Method_Invoke(method, self ? self : obj, obj); });
                }
            }
        }
        ++g_StepWork;
        if (!finish && (++looked & 63) == 0 && MayStop(deadline)) return false;
    }
    return true;
}

static void ForgetRemembered(ScriptObject* obj, int32_t g) {
    if (obj == g_LastContainer.obj) ForgetLastContainer();
    for (int32_t k = 0; k <= g; ++k)
        if (g_GCGenerations[k].remembered != nullptr) g_GCGenerations[k].remembered->Remove(obj);
    obj->flags &= ~kObjectFlag_Remembered;
}

// Set when a sweep on the main thread has left array owners in its free context (settled when it ends).
static bool g_SweepDeferredArrays = false;

// Whether a swept array owner's array may still be released by objects met later in the same sweep: in
// copy-on-write mode, while values still count it.
static bool ArrayStillCounted(const ScriptObject* obj) {
    const ScriptArray* array = static_cast<const ArrayOwner*>(obj)->array;
    return g_ArrayCopyOnWrite && array != nullptr && array->refCount > 0;
}

// An array owner swept on the main thread whose array is still counted (ArrayStillCounted): the array must outlive
// the sweep, so its string and array items go to the sweep's own free context and the owner waits on its delete
// list, as for the background thread.
static void SweepFreeArrayOwner(ScriptObject* obj) {
    ForgetEverywhere(obj);
    obj->ClearWeakRefs();
    GC_ReleaseIndex(obj);
    obj->className = nullptr;
    obj->prototype = nullptr;
    obj->flags = kObjectFlag_Extensible;
    obj->FreeWithContext(true, &g_SweepFreeContext);
    g_SweepDeferredArrays = true;
}

// Whether the sweep frees the object at once (see kGCFreedAtOnceValues).
static bool FreedAtOnce(const ScriptObject* obj) {
    int64_t values = int64_t(obj->slotCapacity) + (obj->properties != nullptr ? obj->properties->count : 0);
    if (obj->objectKind == kObjectKind_ArrayOwner) {
        const ScriptArray* array = static_cast<const ArrayOwner*>(obj)->array;
        if (array != nullptr) values += array->length;
    }
    return values <= kGCFreedAtOnceValues;
}

// Whether the background thread may free the object: what is left to do once ClearWeakRefs has run here is then
// only the release of the object's own memory (its strings and arrays go back through the free context). The
// objects of other subsystems leave those subsystems' tables in their destructors, so the main thread frees them.
static bool FreedOffMainThread(const ScriptObject* obj) {
    if (obj->baseAllocated) return true;
    switch (obj->objectKind) {
    case kObjectKind_Instance:
    case kObjectKind_Method:
    case kObjectKind_ArrayOwner:
    case kObjectKind_WeakRef:
        return true;
    default:
        return false;
    }
}

static bool RunSweep(bool finish, int64_t deadline) {
    const int32_t g = g_GC.collectedGeneration;
    const bool background = g_GC.backgroundFreeActive && !finish;
    int32_t looked = 0;
    while (g_Cursor < g_GC.rangeEnd) {
        int32_t index = g_Cursor;
        // Whole words of survivors are skipped at once.
        if ((index & 31) == 0 && index + 32 <= g_GC.rangeEnd && (index >> 5) < g_MarkWords &&
            g_MarkBits[index >> 5] == 0xFFFFFFFFu) {
            g_Cursor += 32;
            g_Survivors += 32;
            ++g_StepWork;
            continue;
        }
        ++g_Cursor;
        ++g_StepWork;
        if (index + 2 * kPrefetchAhead < g_GC.rangeEnd) {
            if (const ScriptObject* ahead = g_GCObjects[index + 2 * kPrefetchAhead]; ahead != nullptr)
                ScriptObject_Prefetch(ahead);
            if (const ScriptObject* near = g_GCObjects[index + kPrefetchAhead];
                near != nullptr && !BitSet(index + kPrefetchAhead))
                PrefetchContents(near);
        }
        ScriptObject* obj = g_GCObjects[index];
        if (obj == nullptr) continue;
        if (BitSet(index) || obj->generation > g || (obj->flags & kObjectFlag_Pooled)) {
            ++g_Survivors;
            continue;
        }
        if (obj->tableIndex != index)
            g_DebugConsole.Output("Entry in wrong slot - entry = %d, actual = %d\n", index, obj->tableIndex);
        // An object is only ever in the sets of its generation and younger ones (as the barrier's child, in its
        // own; as its container, in those between), so those are the sets it leaves.
        if (obj->flags & kObjectFlag_Remembered) ForgetRemembered(obj, obj->generation);
        if (background && FreedOffMainThread(obj) && !FreedAtOnce(obj)) {
            obj->ClearWeakRefs();
            GC_ReleaseIndex(obj);
            obj->recycleNext = nullptr;
            if (g_ToFreeTail == nullptr)
                g_ToFreeHead = obj;
            else
                g_ToFreeTail->recycleNext = obj;
            g_ToFreeTail = obj;
            ++g_ToFreeCount;
        } else if (obj->objectKind == kObjectKind_ArrayOwner && ArrayStillCounted(obj)) {
            SweepFreeArrayOwner(obj);
        } else {
            GC_FreeObject(obj, true);
        }
        ++g_Collected;
        if (!finish && (++looked & 63) == 0 && MayStop(deadline)) return false;
    }
    return true;
}

static void MoveRememberedUp(int32_t g) {
    ForgetLastContainer();  // the sets it was entered in may be emptied
    for (int32_t k = g - 2; k >= 0; --k) {
        GCGeneration& from = g_GCGenerations[k];
        if (from.remembered == nullptr || from.remembered->count == 0) continue;
        from.remembered->ForEach([&](const auto& entry) {
            entry.key->flags |= kObjectFlag_Remembered;
            RememberIn(k + 1, entry.key);
        });
        from.remembered->Destroy();
    }
}

static void NoteIndex(ScriptObject* obj, int32_t index) {
    GCGeneration& record = g_GCGenerations[std::clamp(obj->generation, 0, kGCGenerations - 1)];
    record.lowestIndex = std::min(record.lowestIndex, index);
    record.highestIndex = std::max(record.highestIndex, index);
}

static void StartCompaction(int32_t g) {
    int32_t low = 0x7FFFFFFF, high = -1;
    for (int32_t k = 0; k <= g; ++k) {
        low = std::min(low, g_GCGenerations[k].lowestIndex);
        high = std::max(high, g_GCGenerations[k].highestIndex);
        g_GCGenerations[k].lowestIndex = 0x7FFFFFFF;
        g_GCGenerations[k].highestIndex = -1;
    }
    g_Cursor = std::max(0, std::min(low, g_GC.rangeStart));
    g_WriteCursor = g_Cursor;
    g_WalkEnd = std::min(std::max(high, g_GC.rangeEnd - 1), g_GCObjectCapacity - 1);
    g_LastCompacted = -1;
}

static bool RunCompaction(bool finish, int64_t deadline) {
    const int32_t g = g_GC.collectedGeneration;
    int32_t looked = 0;
    while (g_Cursor <= g_WalkEnd) {
        int32_t index = g_Cursor++;
        ScriptObject* obj = g_GCObjects[index];
        if (obj != nullptr) {
            if (obj->generation < g - 1) obj->generation += 1;
            while (g_WriteCursor < index && g_GCObjects[g_WriteCursor] != nullptr) ++g_WriteCursor;
            int32_t target = index;
            if (g_WriteCursor < index) {
                target = g_WriteCursor++;
                g_GCObjects[target] = obj;
                g_GCObjects[index] = nullptr;
                obj->tableIndex = target;
            }
            g_LastCompacted = target;
            NoteIndex(obj, target);
        }
        ++g_StepWork;
        if (!finish && (++looked & 1023) == 0 && MayStop(deadline)) return false;
    }
    // Every entry below the last compacted object is in use; registration skips occupied ones above it.
    g_FreeRangeCount = 0;
    if (g_LastCompacted >= 0 && g_LastCompacted < g_GCObjectCapacity)
        PushFreeRange(g_LastCompacted, g_GCObjectCapacity - 1);
    g_LowestFree = std::min(g_LowestFree, std::max(g_WriteCursor, 0));
    return true;
}

static void FinishCollection(int32_t g, int32_t counter) {
    GCGeneration& R = g_GCGenerations[g];
    if (R.lastStep < 0) {
        R.touchedAtReference = g_Touched;
        R.collectedAtReference = g_Collected;
        R.referenceGeneration = g;
    } else if (R.lastStep != counter - 1) {
        for (int32_t k = g + 1; k < kGCGenerations; ++k) {
            if (g_GCGenerations[k].lastStep > R.lastStep) {
                R.touchedAtReference = g_Touched;
                R.collectedAtReference = g_Collected;
                R.ratio = g_Touched > 0 ? float(g_Collected) / float(g_Touched) : 4096.0f;
                R.previousRootAge = R.rootAge;
                R.referenceGeneration = k;
            }
        }
    }
    R.touched = g_Touched;
    R.collected = g_Collected;
    R.rootAge = g_RootAge;
    R.lastStep = counter;
    // What was registered while the collection ran lies outside its range: only that is owed to the next one.
    g_GCDebt = std::min(g_GCDebt, g_StepWork + kGCWorkPerObject * (g_GCRegistered - g_RegisteredAtStart));
    g_GC.state = GC_Idle;
    g_GC.rangeStart = g_GC.rangeEnd = 0;
    g_GC.statsValid = true;
}

void GC_Collect(int32_t g, int32_t counter, bool finish) {
    if (g_PendingCount.load(std::memory_order_acquire) != 0) DrainPending();
    const bool resuming = g_GC.state == GC_Marking;
    if (!resuming && (g < 0 || g > kGCGenerations - 1)) return;
    ResizeBitmap(!resuming);
    g_StepStart = Timing_Microseconds();
    const int64_t deadline = g_StepStart + g_GC.timeTarget;
    if (!resuming) {
        StartCollection(g);
        g_RegisteredAtStart = g_GCRegistered;
        float growth = float(std::max(0, g_GCObjectCount - g_ObjectsAtLastCollection));
        g_GC.smoothedGrowth = 0.98f * g_GC.smoothedGrowth + 0.02f * 3.0f * growth;
        g_ObjectsAtLastCollection = g_GCObjectCount;
    }
    g = g_GC.collectedGeneration;
    GCGeneration& R = g_GCGenerations[g];
    const int64_t workAtStart = g_StepWork;
    auto pause = [&]() {
        R.traversalTime += Timing_Microseconds() - g_StepStart;
        R.traversalWork += g_StepWork - workAtStart;
    };

    if (g_Phase == Phase_Mark) {
        if (!RunMark(finish, deadline)) return pause();
        // A batch left unsettled (the background free switched off since) is settled too: the sweep's owners
        // would otherwise wait for it.
        if (g_GC.backgroundFree || BackgroundBusy() || BatchUnsettled()) {
            // A step that still owes work waits for the thread's previous batch instead of giving up its turn.
            if (!finish && BackgroundBusy() && g_StepWork >= g_StepMinimum) return pause();
            WaitBackground();
            GC_ProcessDecRefList();
        }
        g_GC.backgroundFreeActive = g_GC.backgroundFree;
        if (g_DisposeVariableId < 0) g_DisposeVariableId = Variable_FindId("@@Dispose@@");
        g_Phase = Phase_Dispose;
        g_Cursor = g_GC.rangeStart;
    }
    if (g_Phase == Phase_Dispose) {
        if (!RunDispose(finish, deadline)) return pause();
        if (g_AnyHook) {
            // Hooks may have made objects reachable again: abandon, the next collection starts over on this range.
            // A fresh range would hold the objects dropped since, and a game that drops an object with a hook every
            // frame would then abandon every collection and never free anything.
            pause();
            g_GC.state = GC_Disposed;
            g_KeepAbandonedRange = g_GC.rangeEnd > g_GC.rangeStart;
            if (!g_KeepAbandonedRange) g_GC.rangeStart = g_GC.rangeEnd = 0;
            g_Phase = Phase_Mark;
            return;
        }
        g_Phase = Phase_Sweep;
        g_Cursor = g_GC.rangeStart;
    }
    if (g_Phase == Phase_Sweep) {
        if (!RunSweep(finish, deadline)) return pause();
        if (g_ToFreeCount == 0) g_GCCollectionTime.store(0, std::memory_order_relaxed);
        if (g_GC.backgroundFreeActive && g_ToFreeCount > 0) {
            PublishToFree();
            if (finish || !FreeThreadRunning()) {
                WaitBackground();
                GC_ProcessDecRefList();
            }
        }
        if (g_SweepDeferredArrays) {
            // Every object of the sweep has let go of its arrays, but for those handed to the free thread: release
            // the deferred items, and delete the owners now or, while the thread's batch is not settled, then.
            SettleFreeContext(g_SweepFreeContext, BatchUnsettled() ? &g_OwnersAfterBatch : nullptr);
            g_SweepDeferredArrays = false;
        }
        MoveRememberedUp(g);
        int32_t span = g_GC.rangeEnd - g_GC.rangeStart;
        if (g >= 2 || (g_Survivors > 0 && double(span) / double(g_Survivors) > 2.0)) {
            StartCompaction(g);
            g_Phase = Phase_Compact;
        } else {
            pause();
            FinishCollection(g, counter);
            return;
        }
    }
    if (g_Phase == Phase_Compact) {
        if (!RunCompaction(finish, deadline)) return pause();
        pause();
        FinishCollection(g, counter);
    }
}

static void RebuildRemembered(int32_t below) {
    for (int32_t k = 0; k < below; ++k) {
        auto*& set = g_GCGenerations[k].remembered;
        if (set == nullptr || !(set->capacity > 16 && set->capacity > 16 * set->count)) continue;
        int32_t wanted = std::max(int32_t(set->count * 1.6666666), 16);
        auto* rebuilt = new PtrMap<ScriptObject*, ScriptObject*>(wanted);
        set->ForEach([&](const auto& entry) { rebuilt->Insert(entry.key, entry.value); });
        delete set;
        set = rebuilt;
    }
}

// The cost of a traversal is weighed in units of work, not in microseconds: the clock would make the choice of
// generation, and so what each collection frees, depend on the machine's speed and load. About half a millisecond
// of collector work is the small traversal below which nothing escalates.
constexpr int64_t kSmallTraversalWork = 4000;

static int32_t ChooseNextGeneration(int32_t g) {
    GCGeneration& R = g_GCGenerations[g];
    if (R.touched < 201 && R.traversalWork < kSmallTraversalWork) return 0;
    bool escalate = false;
    int32_t denominator = R.touchedAtReference - R.collectedAtReference;
    if (denominator > 0 && double(R.touched - R.collected) / double(denominator) > 2.0) escalate = true;
    if (!escalate && g <= 2 && R.touched >= 1) {
        float f = R.ratio;
        if (f == 0.0f) {
            escalate = true;
        } else if (f > 0.0f) {
            float r = float(R.collected) / float(R.touched);
            R.ratio = f * 1.1f;
            if (r < 4.0f && r / f < 0.5f) escalate = true;
        }
    }
    if (!escalate && (g == 1 || g == 2)) {
        int64_t w = g_GCGenerations[g - 1].traversalWork;
        if (w >= 1 && double(R.traversalWork) / double(w) > 2.0) escalate = true;
    }
    if (!escalate) return 0;
    if (g + 1 < 4) return g + 1;
    g_GCGenerations[3].touchedAtReference = g_GCGenerations[3].touched;
    return 3;
}

static void RunStep(int32_t mode);

void GC_Step(int32_t mode) {
    const bool idle = g_GCRegistered == g_RegisteredAtStep;
    g_RegisteredAtStep = g_GCRegistered;
    g_StepWork = 0;
    g_StepMinimum = idle ? INT64_MAX : g_GCDebt;
    RunStep(mode);
    if (idle && !g_LastStepIdle && mode < 0 && g_GC.enabled && g_GC.state == GC_Idle) RunStep(1);
    if (mode < 0) g_LastStepIdle = idle;
    g_GCDebt = std::max<int64_t>(0, g_GCDebt - g_StepWork);
    g_StepMinimum = 0;
}

static void RunStep(int32_t mode) {
    g_GC.statsValid = false;
    if (g_PendingCount.load(std::memory_order_acquire) != 0) DrainPending();
    bool start;
    if (g_GC.enabled)
        start = g_GC.requested || mode >= 0;
    else if (!g_GC.requested)
        return;
    else
        start = true;
    g_GC.requested = false;
    bool finish = start;
    if (start && g_GC.state == GC_Marking) {
        if (g_Phase == Phase_Mark) {
            ClearAbandonedQueue();  // a marking in progress is abandoned
            g_GC.state = GC_Idle;
            g_GC.rangeStart = g_GC.rangeEnd = 0;
        } else {
            // Objects are already being freed: complete that collection first.
            GC_Collect(g_GC.collectedGeneration, g_GC.stepCounter, true);
            if (g_GC.state == GC_Disposed) g_GC.state = GC_Idle;
        }
    }
    if (g_GC.state == GC_Disposed) g_GC.state = GC_Idle;
    int32_t generation;
    if (g_GC.state != GC_Marking) {
        if (mode < 0) {
            generation = std::max(g_GC.nextGeneration, std::min(g_GC.droppedGenerationHint + 1, 3));
            g_GC.nextGeneration = generation;
            g_GC.droppedGenerationHint = -1;
        } else {
            generation = std::min(mode, kGCGenerations - 1);
        }
        RebuildRemembered(generation);
    } else {
        generation = g_GC.collectedGeneration;
    }
    GC_Collect(generation, g_GC.stepCounter, finish);
    if (g_GC.state == GC_Marking) return;
    if (g_GC.state == GC_Disposed) {
        g_GC.lastCollectedGeneration = generation;
        g_GC.state = GC_Idle;
        g_GC.stepCounter += 1;
        return;
    }
    g_GC.lastCollectedGeneration = generation;
    g_GC.nextGeneration = ChooseNextGeneration(generation);
    g_GC.stepCounter += 1;
    if (g_GC.statsValid) ++g_GCFrameCounter;
}

void GC_Request() {
    g_GC.requested = true;
    g_GC.nextGeneration = 3;
}

void GC_CollectAll() {
    if (g_GCHeadless) return;
    // A collection abandoned for dispose hooks is run again, so that what the hooks left unreachable goes.
    for (int pass = 0; pass < 3; ++pass) {
        bool wasEnabled = g_GC.enabled;
        g_GC.enabled = true;
        GC_Step(kGCGenerations - 1);
        g_GC.enabled = wasEnabled;
        if (g_GCGenerations[kGCGenerations - 1].lastStep == g_GC.stepCounter - 1 && g_GC.statsValid) break;
    }
}

static void ResetRecordStats(GCGeneration& record) {
    record.lastStep = -1;
    record.touchedAtReference = record.collectedAtReference = 0;
    record.touched = record.collected = 0;
    record.ratio = 4096.0f;
    record.previousRootAge = record.rootAge = 0;
    record.referenceGeneration = 0;
    record.traversalTime = 0;
    record.traversalWork = 0;
}

// A record with no objects, no sets and fresh statistics.
static GCGeneration FreshRecord() {
    GCGeneration record{};
    record.lowestIndex = 0x7FFFFFFF;
    record.highestIndex = -1;
    ResetRecordStats(record);
    return record;
}

void GC_ResetStats() {
    GC_SettleBackground();
    g_GCFrameCounter = 0;
    for (GCGeneration& record : g_GCGenerations) ResetRecordStats(record);
}

void GC_ReleaseGlobals() {
    GC_SettleBackground();
    g_GlobalObject = nullptr;
    g_GCRootHolder = nullptr;
    Struct_ForgetPrototype();
    ObjectModel_ForgetPrototypes();
}

void GC_AddExtraRoot(int32_t generation, ScriptObject* obj) {
    if (generation < 0 || generation >= kGCGenerations || obj == nullptr) return;
    GCGeneration& record = g_GCGenerations[generation];
    if (!GrowArray(record.extraRoots, record.extraRootCapacity, record.extraRootCount + 1)) return;
    record.extraRoots[record.extraRootCount++] = obj;
}

void GC_ClearExtraRoots(int32_t generation) {
    if (generation >= 0 && generation < kGCGenerations) g_GCGenerations[generation].extraRootCount = 0;
}

int32_t GC_CountGeneration(int32_t generation) {
    int32_t n = 0;
    for (int32_t i = 0; i < g_GCObjectCapacity; ++i)
        if (GC_IsLive(g_GCObjects[i]) && g_GCObjects[i]->generation == generation) ++n;
    return n;
}

// Sets the record defaults once at start.
static const int s_RecordsReady = [] {
    for (GCGeneration& record : g_GCGenerations) record = FreshRecord();
    return 0;
}();

void GC_Shutdown() {
    if (g_ToFreeCount > 0) {
        // A sweep was cut short: its objects still go through the background free.
        WaitBackground();
        PublishToFree();
    }
    GC_StopFreeThread();  // also settles what a sweep cut short left in the free context
    SettleFreeContext(g_SweepFreeContext);
    g_SweepDeferredArrays = false;
    g_GC.state = GC_Idle;
    g_GC.rangeStart = g_GC.rangeEnd = 0;
    g_KeepAbandonedRange = false;
    g_Phase = Phase_Mark;
    ClearAbandonedQueue();
    // Delete everything still in the table. Array counts are not touched on the way: the arrays die together.
    const bool savedCopyOnWrite = g_ArrayCopyOnWrite;
    g_ArrayCopyOnWrite = false;
    for (int32_t i = 0; i < g_GCObjectCapacity; ++i) {
        ScriptObject* obj = g_GCObjects[i];
        if (obj == nullptr) continue;
        g_GCObjects[i] = nullptr;
        obj->tableIndex = -1;
        if (obj->flags & kObjectFlag_Pooled) continue;  // its pool deletes it (ScriptObject_DeleteFreeLists)
        obj->Delete(1);
    }
    g_ArrayCopyOnWrite = savedCopyOnWrite;
    ScriptObject_DeleteFreeLists();
    ForgetLastContainer();
    for (GCGeneration& record : g_GCGenerations) {
        delete record.remembered;
        MemoryManager::Free(record.extraRoots);
        record = FreshRecord();
    }
    MemoryManager::Free(g_GCObjects);
    g_GCObjects = nullptr;
    g_GCObjectCapacity = g_GCObjectCount = 0;
    MemoryManager::Free(g_FreeRanges);
    g_FreeRanges = nullptr;
    g_FreeRangeCount = g_FreeRangeCapacity = 0;
    g_LowestFree = 0;
    MemoryManager::Free(g_MarkBits);
    g_MarkBits = nullptr;
    g_MarkWords = 0;
    MemoryManager::Free(g_MarkStack);
    g_MarkStack = nullptr;
    g_MarkCount = g_MarkCapacity = 0;
    g_ToFreeHead = g_ToFreeTail = nullptr;
    g_ToFreeCount = 0;
    ReleaseFreeContext(g_GCFreeContext);
    ReleaseFreeContext(g_SweepFreeContext);
    ReleaseFreeContext(g_OwnersAfterBatch);
    MemoryManager::Free(g_GCContainerStack);
    g_GCContainerStack = nullptr;
    g_GCContainerDepth = g_GCContainerCapacity = 0;
    g_GlobalObject = nullptr;
    g_GCRootHolder = nullptr;
    g_GCCurrentSelf = nullptr;
    Struct_ForgetPrototype();
    ObjectModel_ForgetPrototypes();
    g_GC.smoothedGrowth = 0;
    g_GC.droppedGenerationHint = -1;
    g_GC.nextGeneration = 0;
    g_ObjectsAtLastCollection = 0;
    g_GCDebt = 0;
    g_RegisteredAtStep = g_RegisteredAtStart = g_GCRegistered;
    g_LastStepIdle = true;
}

// ---------------------------------------------------------------------------------------------------------------
// Root set

GCRootHolder::GCRootHolder() : roots(new PtrMap<ScriptObject*, ScriptObject*>(8)) {
    ScriptObject_Register(this);
}

GCRootHolder::~GCRootHolder() {
    delete roots;
    roots = nullptr;
    if (g_GCRootHolder == this) g_GCRootHolder = nullptr;
}

bool GCRootHolder::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    if (roots != nullptr) roots->ForEach([](const auto& entry) { GC_MarkGray(entry.key, false); });
    return true;
}

void GCRootHolder::Free(bool keepSmallMaps) {
    FreeProperties(keepSmallMaps, nullptr);
    Delete(1);
}

void GCRootHolder::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    Delete(1);
}

GCRootHolder* GCRoots_Init() {
    if (g_GCRootHolder != nullptr) return g_GCRootHolder;
    // The holder is permanent: it lives in the oldest generation.
    int32_t saved = g_GC.allocationGeneration;
    g_GC.allocationGeneration = kGCGenerations - 1;
    g_GCRootHolder = new GCRootHolder();
    g_GC.allocationGeneration = saved;
    if (ScriptObject* proto = Struct_PeekPrototype()) GCRoots_Add(proto);
    return g_GCRootHolder;
}

void GCRoots_Add(ScriptObject* obj) {
    if (obj == nullptr || DeferRootChange(obj, true)) return;
    if (g_GCRootHolder == nullptr) return;
    g_GCRootHolder->roots->Insert(obj, obj);
    GC_WriteBarrier(g_GCRootHolder, obj);
}

void GCRoots_Remove(ScriptObject* obj) {
    if (obj == nullptr || DeferRootChange(obj, false)) return;
    if (g_GCRootHolder == nullptr) return;
    auto*& map = g_GCRootHolder->roots;
    map->Remove(obj);
    if (map->capacity > 4 * map->count && map->capacity > 8) {
        int32_t wanted = std::max(int32_t(map->count * 1.6666666), 8);
        auto* shrunk = new PtrMap<ScriptObject*, ScriptObject*>(wanted);
        map->ForEach([&](const auto& entry) { shrunk->Insert(entry.key, entry.value); });
        delete map;
        map = shrunk;
    }
}

bool GCRoots_Contains(ScriptObject* obj) {
    return g_GCRootHolder != nullptr && obj != nullptr && g_GCRootHolder->roots->Find(obj) >= 0;
}

void ScriptObject_Unroot(ScriptObject* obj) {
    if (obj == nullptr) return;
    // An instance's physics body record belongs to the physics subsystem, which destroys it with the instance.
    if (g_GCRootHolder != nullptr) GCRoots_Remove(obj);
}
