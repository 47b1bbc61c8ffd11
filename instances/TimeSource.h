#pragma once
// Time sources: the tree of timers under three built-in roots. The global root (id 0) and the call-later root
// (id 2) are fed by the main tick with real elapsed microseconds; the game root (id 1) is fed by the step with the
// frame's delta time. Each source counts seconds (microseconds) or frames and calls a script callback each time
// its period is over, a set number of times or for ever.
//
//   TimeSource_InitSystem();                       // the three roots
//   TimeSource_AddTickTime(microseconds);          // every main tick: roots 0 and 2 accumulate
//   TimeSource_Step(deltaMicroseconds);            // every step: hand time down, then fire what is due
//   TimeSource_ClearCallLater();                   // game end: scheduled calls do not survive
//   TimeSource_FreeAll();                          // shut-down: the roots with their subtrees, the registry
//
// Callbacks run inside TimeSource_Step and may create, destroy, start or stop sources, the firing one included:
// the update walks a copy of each child array and a node in its callback is only marked for destruction.
#include <cstdint>
#include <vector>

#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "script/ScriptProxy.h"

struct ScriptArray;

enum TimeSourceUnits : uint32_t { kTimeSourceUnits_Seconds = 0, kTimeSourceUnits_Frames = 1 };
enum TimeSourceExpiry : uint32_t { kTimeSourceExpiry_Nearest = 0, kTimeSourceExpiry_After = 1 };
enum TimeSourceKind : uint32_t {
    kTimeSourceKind_Stateless = 0,  // the global and call-later roots
    kTimeSourceKind_GameRoot = 1,
    kTimeSourceKind_Created = 2,    // time_source_create
    kTimeSourceKind_CallLater = 3,  // call_later
};
enum TimeSourceState : uint32_t {
    kTimeSourceState_Initial = 0,
    kTimeSourceState_Active = 1,
    kTimeSourceState_Paused = 2,
    kTimeSourceState_Stopped = 3,
};
constexpr uint32_t kTimeSourceId_Global = 0;
constexpr uint32_t kTimeSourceId_Game = 1;
constexpr uint32_t kTimeSourceId_CallLater = 2;
// The largest period stored (periods above it saturate to this value).
constexpr int64_t kTimeSourceMaxPeriod = 0x7ffffffffffffc00;
// The deepest a source may sit below its root: the walks over the tree recurse once per level, and this keeps
// them (with a callback's script on top) well within the main thread's stack.
constexpr uint32_t kTimeSourceMaxDepth = 1000;

// A stateless root, and the base part of every node.
class TimeSourceBase {
  public:
    uint64_t elapsed = 0;  // microseconds received and not yet handed down
    std::vector<TimeSourceBase*> children;  // in creation order
    uint32_t kind;
    uint32_t id;
    uint32_t depth = 0;  // levels below its root (a root is 0)

    TimeSourceBase(uint32_t kind, uint32_t id) : kind(kind), id(id) {}
    TimeSourceBase(const TimeSourceBase&) = delete;
    TimeSourceBase& operator=(const TimeSourceBase&) = delete;

    // Deletes every child, then itself.
    virtual ~TimeSourceBase();
    // Deletes the child and takes it out of the array (the rest keep their order); given the node itself,
    // deletes all its children.
    virtual void RemoveChild(TimeSourceBase* child);
    // A root returns itself.
    virtual TimeSourceBase* Parent() { return this; }
    // A root accumulates until the next step hands the time down.
    virtual void AddElapsed(uint64_t microseconds) { elapsed += microseconds; }
    // The first node of the subtree whose callback is running, or null.
    virtual TimeSourceBase* FindInCallback();
    // With children set, marks every child (a root itself is never marked).
    virtual void MarkForDestruction(bool withChildren);

    bool HasChild(const TimeSourceBase* child) const;
    bool IsSource() const { return kind == kTimeSourceKind_Created || kind == kTimeSourceKind_CallLater; }
};

// The game root: a root with a state (active at start-up).
class TimeSourceGameRoot : public TimeSourceBase {
  public:
    uint32_t state = kTimeSourceState_Active;
    TimeSourceGameRoot() : TimeSourceBase(kTimeSourceKind_GameRoot, kTimeSourceId_Game) {}
};

// Keeps a method callback alive for the collector (object kind 7, in the root set while held).
class TimeSourceCallbackHolder : public ScriptProxy {
  public:
    RValue method;
    explicit TimeSourceCallbackHolder(const RValue* value);
    ~TimeSourceCallbackHolder() override;
    bool Mark(bool forced) override;
};

// A source made by time_source_create.
class TimeSource : public TimeSourceBase {
  public:
    uint32_t state = kTimeSourceState_Initial;
    int64_t progress = 0;  // microseconds or steps towards the period; negative after an early firing
    int64_t period = 1;    // microseconds or steps
    uint8_t destroyPending = 0;
    TimeSourceBase* parent;
    TimeSourceCallbackHolder* callbackHolder = nullptr;
    RValue callback = RValue_Unset();  // a non-method callback
    ScriptArray* argumentArray = nullptr;  // private copy, rooted while held
    std::vector<RValue*> argumentPointers;
    int32_t argumentCount = 0;
    uint32_t units = kTimeSourceUnits_Seconds;
    int64_t repetitions = 1;
    int64_t repetitionsRemaining = 1;
    int64_t repetitionsCompleted = 0;
    uint32_t expiryType = kTimeSourceExpiry_After;
    uint32_t inCallback = 0;
    uint64_t receivedThisStep = 0;  // the elapsed value this step handed down (for the nearest expiry)

    TimeSource(uint32_t kind, uint32_t id, TimeSourceBase* parent) : TimeSourceBase(kind, id), parent(parent) {
        depth = parent->depth + 1;
    }
    ~TimeSource() override;
    TimeSourceBase* Parent() override { return parent; }
    // Counts the time when active, then hands it to the children at once.
    void AddElapsed(uint64_t microseconds) override;
    TimeSourceBase* FindInCallback() override;
    void MarkForDestruction(bool withChildren) override;
    // Active again (repetitions restored when they had run out), with every descendant.
    virtual void Start();
    // One period is over: counters, the carried-over progress, then the callback.
    virtual void Fire();

    // The configuration checks and stores of create and reconfigure; false (raised) when a check failed, the
    // source then unchanged. args null: no callback arguments.
    bool Configure(double periodValue, int32_t unitsValue, const RValue* callbackValue, const RValue* args,
                   int64_t repetitionsValue, int32_t expiryValue);
    // The callable value the source calls.
    RValue* CallbackValue() { return callbackHolder ? &callbackHolder->method : &callback; }
    // Whether the update fires the source in this step.
    bool IsDue() const;

  protected:
    // What the last repetition does: the source stops.
    virtual void OnRunOut() { state = kTimeSourceState_Stopped; }
    void ReleaseCallback();
    void ReleaseArguments();
};

// A source made by call_later: active at once, deleted after its last repetition.
class CallLaterSource : public TimeSource {
  public:
    CallLaterSource(uint32_t id, TimeSourceBase* parent) : TimeSource(kTimeSourceKind_CallLater, id, parent) {}

  protected:
    void OnRunOut() override { destroyPending = 1; }
};

// The roots (null before TimeSource_InitSystem and after TimeSource_FreeAll).
extern TimeSourceBase* g_TimeSourceGlobalRoot;
extern TimeSourceGameRoot* g_TimeSourceGameRoot;
extern TimeSourceBase* g_TimeSourceCallLaterRoot;

// Makes each missing root and the registry with the entries for ids 0 and 1.
void TimeSource_InitSystem();
// Frees the registry (the roots must be deleted first).
void TimeSource_ShutdownSystem();
// Deletes the three roots with their subtrees, then TimeSource_ShutdownSystem.
void TimeSource_FreeAll();
// The registered node of an id, or null (also before the registry exists).
TimeSourceBase* TimeSource_Find(int32_t id);
// A new source under a registered parent: its id, or -1 (reported; also for a parent at the deepest level).
int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback, const RValue* args,
                          int64_t repetitions, int32_t expiryType);
void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* args,
                            int64_t repetitions, int32_t expiryType);
// Takes the node's subtree out of the registry, children first (ids 0 and 1 stay); deletes nothing.
void TimeSource_Destroy(int32_t id);
// A call_later source under the call-later root (not registered): its id, or -1 (reported).
int32_t TimeSource_CallLater(double period, int32_t units, const RValue* callback, bool repeat);
// The node of an id in the call-later root's subtree (the root included), or null.
TimeSourceBase* TimeSource_FindCallLater(int32_t id);
// Deletes a node through its parent, or marks it for destruction when it (or a node below it) is in its
// callback. A root deletes its children instead.
void TimeSource_DestroyNode(TimeSourceBase* node, bool withChildren);

// The state operations of the built-ins (sources of kind 2 and 3, and the game root).
uint32_t TimeSource_GetState(const TimeSourceBase* node);
void TimeSource_Start(TimeSourceBase* node);
void TimeSource_Pause(TimeSourceBase* node);
void TimeSource_Resume(TimeSourceBase* node);
void TimeSource_Stop(TimeSourceBase* node);
void TimeSource_Reset(TimeSourceBase* node);

// Each child receives the node's elapsed time (handed on down the tree); the node's elapsed becomes 0.
void TimeSource_PropagateElapsed(TimeSourceBase* node);
// Fires the due children, updates every child's subtree and deletes the children pending destruction.
void TimeSource_Update(TimeSourceBase* node);

// Main tick: the microseconds since the previous tick go to the global and the call-later roots.
void TimeSource_AddTickTime(uint64_t microseconds);
// Step: roots 0 and 2 hand down what they accumulated, the game root gets the frame's delta time and hands it
// down, then the three roots update in the same order.
void TimeSource_Step(int64_t deltaMicroseconds);
// Game end: the call-later root removes all its children.
void TimeSource_ClearCallLater();

// Built-in registrar of the "Time.." group (instances/TimeSourceBuiltins.cpp).
void InitTimeFunctions();
