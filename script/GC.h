#pragma once
// The incremental generational collector of script objects.
//
// Every object has a generation (0 youngest .. 4) and an index in the object table. Code that stores values
// into an object pushes it as the current container first, so that the write barrier knows it:
//
//   GC_PushContainer(obj);
//   RValue_Assign(slot, &value);   // the barrier sees (obj, child)
//   GC_PopContainer();
//
// The frame runs GC_Step(-1) once. A collection marks, runs the dispose hooks of unreachable objects, sweeps
// and compacts, over one or more steps. Each step is paced by allocation: every object registered since the
// last step adds kGCWorkPerObject units to a debt, and the step pays the debt before the time target (100 us)
// may stop it; a step after a frame that registered nothing finishes the collection in progress (the first such
// step also collects generations 0 and 1 to the end, which frees what their remembered sets kept). Swept objects
// are freed at once or, when they hold many values, handed to the background free thread, which only releases
// memory: the sweep detaches them from everything else on the main thread first (ClearWeakRefs). Objects made
// while a collection is in progress get table indexes outside the range it covers, so it never frees them.
//
// Script objects belong to the main thread. On other threads registration and the write barrier print the
// thread-safety warning and leave their work to the main thread (applied at its next registration or step).
#include <atomic>
#include <cstdint>

#include "core/PtrMap.h"
#include "script/ScriptObject.h"

constexpr int kGCGenerations = 5;
// Work units a registered object adds to the collector's debt: one each to mark it, look at it in the dispose
// walk, sweep it and move it in the compaction, for each generation that walks it, with room to spare. An object
// stored into an older one stays in the young generation's remembered set, so the young collections mark it again
// until an older one frees it, and the objects made while a collection runs over several steps wait for the next
// one, whose range so holds them beside what the collection in progress could not free yet. With too little (8), a
// game that drops thousands of objects a frame outran the collector: each collection's range grew faster than the
// debt paid for it, collections came ever more rarely, and memory grew without bound.
constexpr int64_t kGCWorkPerObject = 32;
// Values an object's free may release (fixed slots, properties, array items) for the sweep to free it at once
// although the background free is on: handing so small an object to the free thread costs more than freeing it,
// since its memory would travel to the thread's core and back to the main thread's next allocation of its kind.
// Larger objects go to the free thread.
constexpr int64_t kGCFreedAtOnceValues = 64;
constexpr uint32_t kMainThreadMarker = 0x1337C0DE;

// The thread-local marker word: holds kMainThreadMarker on the main thread (the thread that runs the static
// initialisers, which is the program's entry thread; GC_SetMainThread marks another).
#if !defined(__PIC__) || defined(__PIE__)
// The player and its tests are executables that hold the word themselves: it is read at its fixed thread offset
// in one instruction (the default model first loads the offset from a table).
#define GC_THREAD_MARKER_MODEL __attribute__((tls_model("local-exec")))
#else
#define GC_THREAD_MARKER_MODEL
#endif
extern thread_local constinit uint32_t g_ThreadMarker GC_THREAD_MARKER_MODEL;
inline bool GC_OnMainThread() { return g_ThreadMarker == kMainThreadMarker; }
// Marks the calling thread as the main thread.
void GC_SetMainThread();

// GC_Marking: a collection is in progress (resumed by the next step); GC_Disposed: a dispose hook ran and the
// collection was abandoned (the next collection starts over on its range, which stays reserved until then).
enum GCState : int32_t { GC_Idle = 0, GC_Marking = 1, GC_Disposed = 2 };

struct GCGeneration {
    PtrMap<ScriptObject*, ScriptObject*>* remembered;
    ScriptObject** extraRoots;
    int32_t extraRootCount;
    int32_t extraRootCapacity;
    int32_t lowestIndex;   // 0x7FFFFFFF when none
    int32_t highestIndex;  // -1 when none
    int32_t lastStep;      // -1 never
    int32_t touchedAtReference;
    int32_t collectedAtReference;
    int32_t touched;    // "objects_touched"
    int32_t collected;  // "objects_collected"
    float ratio;        // collected / touched at the reference point (4096 when nothing was touched)
    int32_t previousRootAge;
    int32_t rootAge;
    int32_t referenceGeneration;
    int64_t traversalTime;  // microseconds ("traversal_time")
    int64_t traversalWork;  // units of work (mark entries, table entries looked at) of the same collections
};

struct GCMarkEntry {
    void* pointer;    // a ScriptObject, or an RValue when isValue
    uint8_t isValue;
    uint8_t forced;
};

// Strings, arrays and slots left by objects freed on the background thread; settled on the main thread.
struct GCFreeContext {
    RValue* slotHead;  // slots to recycle, linked through their first word
    RValue* slotTail;
    int64_t slotCount;
    RValue** deferred;
    uint8_t* deferredRecycle;  // 1: the slot goes to the recycled list once its value is released
    int32_t deferredCapacity;
    int32_t deferredCount;
    ScriptObject** toDelete;
    int32_t toDeleteCapacity;
    int32_t toDeleteCount;
    RValue** slotArrays;  // fixed-slot arrays holding deferred values, freed once those are released
    int32_t slotArrayCapacity;
    int32_t slotArrayCount;
};

struct GCStatus {
    int32_t state;
    uint32_t epoch;
    int32_t allocationGeneration;
    int32_t collectedGeneration;
    int32_t nextGeneration;
    int32_t stepCounter;
    int32_t lastCollectedGeneration;
    bool statsValid;
    bool enabled;
    bool requested;
    int64_t timeTarget;  // microseconds of marking per step
    int32_t rangeStart;  // [start, end) of the collection in progress
    int32_t rangeEnd;
    int32_t droppedGenerationHint;  // -1 when none
    float smoothedGrowth;
    bool backgroundFree;        // setting
    bool backgroundFreeActive;  // taken over at the start of the sweep
};

extern GCStatus g_GC;
extern GCGeneration g_GCGenerations[kGCGenerations];
extern GCFreeContext g_GCFreeContext;

// The object table.
extern ScriptObject** g_GCObjects;
extern int32_t g_GCObjectCapacity;
extern int32_t g_GCObjectCount;

// Container stack.
extern ScriptObject** g_GCContainerStack;
extern int32_t g_GCContainerDepth;
extern int32_t g_GCContainerCapacity;
void GC_PushContainer(ScriptObject* container);
inline void GC_PopContainer() {
    if (g_GCContainerDepth > 0) --g_GCContainerDepth;
}
inline ScriptObject* GC_CurrentContainer() {
    return g_GCContainerDepth > 0 ? g_GCContainerStack[g_GCContainerDepth - 1] : nullptr;
}
// Pushes on construction, pops on destruction (exception-safe bracket of stores into an object).
struct GCContainerScope {
    explicit GCContainerScope(ScriptObject* container) { GC_PushContainer(container); }
    ~GCContainerScope() { GC_PopContainer(); }
    GCContainerScope(const GCContainerScope&) = delete;
    GCContainerScope& operator=(const GCContainerScope&) = delete;
};

// The current self container that indexed writes enter new arrays with (the global object when null).
extern ScriptObject* g_GCCurrentSelf;

void GC_WriteBarrierSlow(ScriptObject* container, ScriptObject* child);
// Keeps marking and generations consistent when container starts to refer to child.
inline void GC_WriteBarrier(ScriptObject* container, ScriptObject* child) {
    if (!GC_OnMainThread())
        GC_WriteBarrierSlow(container, child);  // warns, and hands the pair to the main thread
    else if (child != nullptr && container != nullptr &&
             (g_GC.state == GC_Marking || container->generation > child->generation))
        GC_WriteBarrierSlow(container, child);
}

// Hands a value whose release must wait for the main thread to the free context (recycle: the slot then goes
// back to the slot pool), a slot to recycle, or an array owner to delete once its items are released.
void GC_FreeContextDefer(GCFreeContext* context, RValue* slot, bool recycle);
void GC_FreeContextSlot(GCFreeContext* context, RValue* slot);
void GC_FreeContextDelete(GCFreeContext* context, ScriptObject* obj);
// Keeps an object's fixed-slot array until the main thread has released the values deferred from it; false
// when there is no room (the caller then releases them itself).
bool GC_FreeContextKeepSlots(GCFreeContext* context, RValue* slots);

// Object table.
int32_t GC_RegisterObject(ScriptObject* obj);
void GC_FreeObject(ScriptObject* obj, bool keepSmallMaps);
// Takes the object's index back (entry null, index -1, generation 0).
void GC_ReleaseIndex(ScriptObject* obj);
// An object that a pool keeps for reuse (a Locals object) keeps its table index while it waits, flagged
// kObjectFlag_Pooled: the dispose walk, the sweep and the shut-down pass over it, and the counts of live objects
// leave it out. Parking forgets it everywhere else (remembered sets, mark stack); no one may hold it then.
void GC_ParkObject(ScriptObject* obj);
// Takes a parked object back into use as a new object of the allocation generation (registered when it has no
// index). A collection under way counts it as reached, as it does an object registered outside its range.
void GC_UnparkObject(ScriptObject* obj);
// The part of GC_UnparkObject for an object with an index: a new object of the allocation generation.
__attribute__((always_inline)) inline void GC_RenewParked(ScriptObject* obj, int32_t index) {
    obj->flags = kObjectFlag_Extensible;
    obj->generation = g_GC.allocationGeneration;
    obj->creationEpoch = g_GC.epoch;
    GCGeneration& record = g_GCGenerations[obj->generation];
    if (index < record.lowestIndex) record.lowestIndex = index;
    if (index > record.highestIndex) record.highestIndex = index;
}
// GC_UnparkObject with its common case inline: an object with an index while no collection is marking.
__attribute__((always_inline)) inline void GC_UnparkObjectInline(ScriptObject* obj) {
    const int32_t index = obj->tableIndex;
    if (index < 0 || g_GC.state == GC_Marking) [[unlikely]] {
        GC_UnparkObject(obj);
        return;
    }
    GC_RenewParked(obj, index);
}
// Whether an entry of the object table is a live object (not a parked one).
inline bool GC_IsLive(const ScriptObject* obj) { return obj != nullptr && !(obj->flags & kObjectFlag_Pooled); }
// Makes the collector forget an object that is deleted outside its sweep: the remembered sets, the root set and
// the mark stack no longer hold it.
void GC_Forget(ScriptObject* obj);

// Collection.
void GC_Step(int32_t mode);
void GC_Collect(int32_t generation, int32_t stepCounter, bool finish);
void GC_CollectAll();
void GC_ResetStats();
void GC_ReleaseGlobals();
void GC_MarkGray(ScriptObject* obj, bool forced);
// Records obj as marked in this epoch (touched count, disposed flag cleared, mark bit set).
void GC_MarkObjectBits(ScriptObject* obj);
// True while a collection has found obj unreachable and not yet freed it (weak references read it as gone).
bool GC_IsDoomed(const ScriptObject* obj);
// Frees every object of the table and every collector structure (shut-down and tests).
void GC_Shutdown();
void GC_ClearExtraRoots(int32_t generation);
void GC_MarkGrayValue(RValue* value, bool forced);
// Queues what a value holds: a struct or accessor object, or an array's owner (not forced).
void GC_MarkHeldValue(const RValue* value);
void GC_ProcessDecRefList();
// gc_collect: a full, non-incremental collection of generation 3 in the next step.
void GC_Request();
// "-headless": GC_CollectAll does nothing.
extern bool g_GCHeadless;

// Background free thread: started by the game data loader, stopped at shut-down.
void GC_StartFreeThread();
void GC_StopFreeThread();
// Waits until the background thread has done every published batch, then settles the free context.
void GC_SettleBackground();
// Body of the background thread.
void GC_FreeThread();

// Root set.
class GCRootHolder : public ScriptObject {
public:
    PtrMap<ScriptObject*, ScriptObject*>* roots;
    GCRootHolder();
    ~GCRootHolder() override;
    bool Mark(bool forced) override;
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;
};
extern GCRootHolder* g_GCRootHolder;
// Creates the root holder when missing (the game data load does it).
GCRootHolder* GCRoots_Init();
void GCRoots_Add(ScriptObject* obj);
void GCRoots_Remove(ScriptObject* obj);
bool GCRoots_Contains(ScriptObject* obj);
void ScriptObject_Unroot(ScriptObject* obj);

// Extra roots of the generation collected next (layer being drawn, camera script, debugger evaluation).
void GC_AddExtraRoot(int32_t generation, ScriptObject* obj);

// The collector steps that ended with their collection complete since the statistics were last reset
// (gc_get_stats' "gc_frame").
extern int32_t g_GCFrameCounter;
// Objects registered in the table since start-up, and the work units the collector owes (see the pacing above).
extern int64_t g_GCRegistered;
extern int64_t g_GCDebt;
// Microseconds the background free thread took over its last batch; 0 when a collection left it nothing to free
// and while the thread is off (written by that thread).
extern std::atomic<int32_t> g_GCCollectionTime;

// Objects per generation now in the table (gc_get_stats).
int32_t GC_CountGeneration(int32_t generation);
