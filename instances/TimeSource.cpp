/*
 * Runs trees of script timers in two passes: elapsed time is first handed down from the roots
 * through every level, then a second walk fires the sources that are due and deletes those marked
 * for destruction. TimeSource_InitSystem must come first, since creation needs a root to hang a
 * source on. Parents own their children, so deleting a node deletes its subtree. A callback may
 * change the tree in mid-walk, which the removal counter, the in-callback flag and the pending
 * mark together allow for.
 */
#include "instances/TimeSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>

#include "core/ConsoleOutput.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ScriptArray.h"
#include "script/Variable.h"
#include "script/vm/VMCall.h"
#include "script/ZQBVLException.h"

TimeSourceBase* g_TimeSourceGlobalRoot = nullptr;
TimeSourceGameRoot* g_TimeSourceGameRoot = nullptr;
TimeSourceBase* g_TimeSourceCallLaterRoot = nullptr;

namespace {

// Registered nodes by id: the global and game roots and every source of time_source_create.
std::unordered_map<uint32_t, TimeSourceBase*>* s_registry = nullptr;
// The next id handed out; the roots take 0, 1 and 2.
uint32_t s_nextId = 0;
// Bumped whenever a node loses a child, so that an update can tell cheaply whether its copy of the child array
// may hold nodes that have left it.
uint64_t s_removals = 0;

// Periods above this saturate (the largest double below 2^63 that the conversion keeps exact).
constexpr double kMaxPeriodValue = 9223372036854774784.0;

// Casting a double beyond the int64_t range is undefined, so large values and infinity are caught
// first. A NaN would slip past the comparison; Configure replaces it beforehand.
int64_t PeriodToInt(double value) {
    if (value > kMaxPeriodValue) return kTimeSourceMaxPeriod;
    return static_cast<int64_t>(value);
}

void PrintMissingIndex(int32_t id) {
    g_DebugConsole.Output("Error: Index %d does not correspond to an existing time source\n", id);
}

// Applies fn to every node below the given one (depth first, each node before its children).
template <typename Fn> void ForEachDescendant(TimeSourceBase* node, Fn&& fn) {
    for (TimeSourceBase* child : node->children) {
        fn(child);
        ForEachDescendant(child, fn);
    }
}

uint32_t* StateField(TimeSourceBase* node) {
    if (node->kind == kTimeSourceKind_GameRoot) return &static_cast<TimeSourceGameRoot*>(node)->state;
    if (node->IsSource()) return &static_cast<TimeSource*>(node)->state;
    return nullptr;
}

// The node itself is left alone, so callers set its state themselves. With any true, from is not
// looked at.
void SetDescendantStates(TimeSourceBase* node, uint32_t from, uint32_t to, bool any) {
    ForEachDescendant(node, [&](TimeSourceBase* d) {
        uint32_t* state = StateField(d);
        if (state && (any || *state == from)) *state = to;
    });
}

void Unregister(TimeSourceBase* node) {
    // Roots 0 and 1 keep their entries. The pointer comparison below lets a node erase only its
    // own entry, so a call-later source, never registered, erases nothing.
    if (s_registry == nullptr || node->id == kTimeSourceId_Global || node->id == kTimeSourceId_Game) return;
    auto it = s_registry->find(node->id);
    if (it != s_registry->end() && it->second == node) s_registry->erase(it);
}

// Only the ids go: the nodes stay in the tree, still receive time and can still fire until they
// are deleted.
void UnregisterSubtree(TimeSourceBase* node) {
    for (TimeSourceBase* child : node->children) UnregisterSubtree(child);
    Unregister(node);
}

TimeSourceBase* FindInSubtree(TimeSourceBase* node, uint32_t id) {
    if (node->id == id) return node;
    for (TimeSourceBase* child : node->children)
        if (TimeSourceBase* found = FindInSubtree(child, id)) return found;
    return nullptr;
}

// Configures a source just made; a node that could not be made is reported, and one whose configuration failed
// (or raised) is deleted. False when there is no source.
bool ConfigureNew(TimeSource* source, double period, int32_t units, const RValue* callback, const RValue* args,
                  int64_t repetitions, int32_t expiryType) {
    if (source == nullptr) {
        g_DebugConsole.Output("Error: Failed to create the time source\n");
        return false;
    }
    bool ok = false;
    try {
        ok = source->Configure(period, units, callback, args, repetitions, expiryType);
    } catch (...) {
        // The source is not in any child array yet, so nothing else would free it.
        delete source;
        throw;
    }
    if (!ok) delete source;
    return ok;
}

}  // namespace

// ---- the callback holder ----

TimeSourceCallbackHolder::TimeSourceCallbackHolder(const RValue* value) : method(RValue_Unset()) {
    GCContainerScope scope(this);
    RValue_Copy(&method, value);
    if (RValue_GetKind(&method) == RVK_Struct) GC_WriteBarrier(this, method.obj);
}

TimeSourceCallbackHolder::~TimeSourceCallbackHolder() { RValue_Free(&method); }

bool TimeSourceCallbackHolder::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    GC_MarkHeldValue(&method);
    return true;
}

// ---- the base part and the roots ----

TimeSourceBase::~TimeSourceBase() {
    // Emptying the array first means that nothing reached from this node during the deletes sees a
    // child already freed.
    std::vector<TimeSourceBase*> list;
    list.swap(children);
    for (TimeSourceBase* child : list) delete child;
}

void TimeSourceBase::RemoveChild(TimeSourceBase* child) {
    if (child == this) {
        std::vector<TimeSourceBase*> list;
        list.swap(children);
        ++s_removals;
        for (TimeSourceBase* c : list) delete c;
        return;
    }
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end()) return;
    children.erase(it);
    ++s_removals;
    delete child;
}

TimeSourceBase* TimeSourceBase::FindInCallback() {
    for (TimeSourceBase* child : children)
        if (TimeSourceBase* found = child->FindInCallback()) return found;
    return nullptr;
}

void TimeSourceBase::MarkForDestruction(bool withChildren) {
    if (!withChildren) return;
    for (TimeSourceBase* child : children) child->MarkForDestruction(true);
}

bool TimeSourceBase::HasChild(const TimeSourceBase* child) const {
    return std::find(children.begin(), children.end(), child) != children.end();
}

// ---- sources ----

TimeSource::~TimeSource() {
    ReleaseCallback();
    ReleaseArguments();
    Unregister(this);
}

void TimeSource::AddElapsed(uint64_t microseconds) {
    // Assignment is enough here, unlike in a root, because the propagation at the end returns
    // elapsed to 0 each time. receivedThisStep keeps the amount for IsDue.
    elapsed = microseconds;
    receivedThisStep = microseconds;
    if (state == kTimeSourceState_Active) {
        // A frame source counts one per call whatever the time passed, so it relies on a single
        // call per step.
        const int64_t add = units == kTimeSourceUnits_Seconds
                                ? static_cast<int64_t>(std::min<uint64_t>(microseconds, INT64_MAX))
                                : 1;
        progress = progress > INT64_MAX - add ? INT64_MAX : progress + add;
    }
    // Children get the time even when this source is not active: an active child of a paused
    // parent keeps counting.
    TimeSource_PropagateElapsed(this);
}

TimeSourceBase* TimeSource::FindInCallback() {
    if (inCallback) return this;
    return TimeSourceBase::FindInCallback();
}

void TimeSource::MarkForDestruction(bool withChildren) {
    destroyPending = 1;
    TimeSourceBase::MarkForDestruction(withChildren);
}

void TimeSource::Start() {
    // Zero remaining means the last run was used up, so a new one begins. Otherwise a paused
    // source carries on with its progress, and an endless one (-1) never enters this branch.
    if (repetitionsRemaining == 0) {
        repetitionsRemaining = repetitions;
        progress = 0;
    }
    state = kTimeSourceState_Active;
    SetDescendantStates(this, 0, kTimeSourceState_Active, true);
}

bool TimeSource::IsDue() const {
    if (state != kTimeSourceState_Active) return false;
    if (progress >= period) return true;
    if (expiryType != kTimeSourceExpiry_Nearest || units != kTimeSourceUnits_Seconds) return false;
    // Firing now is nearer the end of the period than firing one step later.
    const int64_t r = period - progress;
    const int64_t e = static_cast<int64_t>(std::min<uint64_t>(receivedThisStep, INT64_MAX));
    // Example: with 6000 microseconds left and a step of 16000, waiting would be 10000 late, so it
    // fires now. With 10000 left, waiting is only 6000 late and it waits; a tie at 8000 waits too.
    return r <= e && r < e - r;
}

void TimeSource::Fire() {
    ++repetitionsCompleted;
    // An endless source holds -1, which is not counted down and so never reaches the zero that
    // ends the run.
    if (repetitionsRemaining > 0) --repetitionsRemaining;
    // With a period of 1000000, firing early at 994000 leaves -6000, so the next period takes
    // 1006000. Firing late at 2500000 leaves 500000: one call is made and the other whole period
    // is dropped.
    if (repetitionsRemaining != 0) {
        // An early firing carries the time still owed into the next period; a late one keeps the remainder.
        progress = progress < period ? progress - period : progress % period;
    } else {
        progress = period;
        // This precedes the callback, so a callback that starts its own source again is not
        // overridden by the stop afterwards.
        OnRunOut();
    }

    // The callback may reconfigure or destroy this source: the call works on its own copies of the callable and
    // of the argument pointers (the values they point at stay alive until the collector's next step).
    struct CallState {
        TimeSource* source;
        RValue callable;
        RValue result;
        ~CallState() {
            // The destructor runs on an exception too, so the flag cannot stay set. While it is
            // set, TimeSource_DestroyNode only marks the source, which keeps this pointer valid.
            source->inCallback = 0;
            RValue_Free(&result);
            RValue_Free(&callable);
        }
    } call{this, RValue_Unset(), RValue_Undefined()};
    RValue_Copy(&call.callable, CallbackValue());
    std::vector<RValue*> args = argumentPointers;
    inCallback = 1;
    CInstance* global = reinterpret_cast<CInstance*>(g_GlobalObject);
    // Sources fire from the tick and the step, outside any script: a callback's error ends the game as an
    // event's does.
    Exception_Guard([&] {
        Method_CallValue(global, global, &call.result, static_cast<int32_t>(args.size()), &call.callable,
                         args.empty() ? nullptr : args.data());
    });
}

void TimeSource::ReleaseCallback() {
    if (callbackHolder != nullptr) {
        GCRoots_Remove(callbackHolder);
        callbackHolder = nullptr;
    }
    RValue_Free(&callback);
    callback = RValue_Unset();
}

void TimeSource::ReleaseArguments() {
    if (argumentArray != nullptr) {
        GCRoots_Remove(argumentArray->owner);
        argumentArray = nullptr;
    }
    argumentPointers.clear();
    argumentCount = 0;
}

bool TimeSource::Configure(double periodValue, int32_t unitsValue, const RValue* callbackValue, const RValue* args,
                           int64_t repetitionsValue, int32_t expiryValue) {
    // Every check comes before the first store, which is why a failure leaves the old
    // configuration in place. The units come first because the limits on the period depend on
    // them.
    if (unitsValue != kTimeSourceUnits_Seconds && unitsValue != kTimeSourceUnits_Frames) {
        Error_Raise("Illegal time source unit type: %d", unitsValue);
        g_DebugConsole.Output("Error: Time source units were invalid and so the period could not be validated.\n");
        Error_Raise("Illegal time source unit type: %d", unitsValue);
        return false;
    }
    if (unitsValue == kTimeSourceUnits_Frames) {
        if (periodValue < 1)
            g_DebugConsole.Output("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
        else if (periodValue != std::trunc(periodValue))
            g_DebugConsole.Output(
                "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    } else if (periodValue < 0.000001) {
        g_DebugConsole.Output("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    }
    if (callbackValue == nullptr || !RValue_IsCallable(callbackValue)) {
        Error_Raise("Time source callback must be a method or function");
        return false;
    }
    if (args != nullptr && (RValue_GetKind(args) != RVK_Array || args->arr == nullptr)) {
        Error_Raise("Time source callback arguments must be an array");
        return false;
    }
    if (repetitionsValue == 0 || repetitionsValue < -1) {
        Error_Raise("Illegal time source repetition value: %lld", static_cast<long long>(repetitionsValue));
        return false;
    }
    if (expiryValue != kTimeSourceExpiry_Nearest && expiryValue != kTimeSourceExpiry_After) {
        Error_Raise("Illegal time source expiry type: %d", expiryValue);
        return false;
    }

    // A period that is not a number is clipped like one that is too small.
    if (unitsValue == kTimeSourceUnits_Frames)
        period = PeriodToInt(std::isnan(periodValue) ? 1.0 : std::max(periodValue, 1.0));
    else
        period = PeriodToInt((std::isnan(periodValue) ? 0.000001 : std::max(periodValue, 0.000001)) * 1000000.0);
    // The conversion truncates (2.7 frames become 2, 0.5 seconds 500000 microseconds), and a
    // product just under 1 would give 0. Fire computes progress % period, so 0 must not be stored.
    period = std::max<int64_t>(period, 1);
    units = static_cast<uint32_t>(unitsValue);
    repetitions = repetitionsValue;
    expiryType = static_cast<uint32_t>(expiryValue);

    RValue newCallback;
    // The new value is copied before the old one is released, in case callbackValue refers to the
    // callback being replaced. The argument copy below follows the same order.
    RValue_Copy(&newCallback, callbackValue);
    ReleaseCallback();
    if (RValue_GetKind(&newCallback) == RVK_Struct) {
        // A struct-kind callable is kept alive by a rooted holder; others sit in the callback
        // field. CallbackValue prefers the holder, so just one of the two is in use.
        callbackHolder = new TimeSourceCallbackHolder(&newCallback);
        GCRoots_Add(callbackHolder);
    } else {
        RValue_Copy(&callback, &newCallback);
    }
    RValue_Free(&newCallback);

    ScriptArray* copy = args != nullptr ? ScriptArray_Copy(args->arr, 0, 0, kArrayCopyAll) : nullptr;
    ReleaseArguments();
    if (copy != nullptr) {
        GCRoots_Add(copy->owner);
        argumentArray = copy;
        argumentPointers.reserve(static_cast<size_t>(std::max(copy->length, 0)));
        // These pointers address the copy's own items and stay valid only while it is held and not
        // resized.
        for (int32_t i = 0; i < copy->length; ++i) argumentPointers.push_back(&copy->items[i]);
        argumentCount = copy->length;
    }

    state = kTimeSourceState_Initial;
    SetDescendantStates(this, 0, kTimeSourceState_Initial, true);
    progress = 0;
    repetitionsCompleted = 0;
    repetitionsRemaining = repetitions;
    return true;
}

// ---- the system ----

void TimeSource_InitSystem() {
    if (g_TimeSourceGlobalRoot == nullptr) g_TimeSourceGlobalRoot = new TimeSourceBase(kTimeSourceKind_Stateless, 0);
    if (g_TimeSourceGameRoot == nullptr) g_TimeSourceGameRoot = new TimeSourceGameRoot();
    if (g_TimeSourceCallLaterRoot == nullptr)
        g_TimeSourceCallLaterRoot = new TimeSourceBase(kTimeSourceKind_Stateless, kTimeSourceId_CallLater);
    s_nextId = std::max<uint32_t>(s_nextId, 3);
    if (s_registry == nullptr) s_registry = new std::unordered_map<uint32_t, TimeSourceBase*>();
    (*s_registry)[kTimeSourceId_Global] = g_TimeSourceGlobalRoot;
    (*s_registry)[kTimeSourceId_Game] = g_TimeSourceGameRoot;
}

void TimeSource_ShutdownSystem() {
    delete s_registry;
    s_registry = nullptr;
    s_nextId = 0;
}

void TimeSource_FreeAll() {
    TimeSourceBase* roots[3] = {g_TimeSourceGlobalRoot, g_TimeSourceGameRoot, g_TimeSourceCallLaterRoot};
    // The globals are cleared before any deletion, and the registry goes last because each created
    // source's destructor erases its entry from it.
    g_TimeSourceGlobalRoot = nullptr;
    g_TimeSourceGameRoot = nullptr;
    g_TimeSourceCallLaterRoot = nullptr;
    for (TimeSourceBase* root : roots) delete root;
    TimeSource_ShutdownSystem();
}

TimeSourceBase* TimeSource_Find(int32_t id) {
    if (s_registry == nullptr) return nullptr;
    auto it = s_registry->find(static_cast<uint32_t>(id));
    return it == s_registry->end() ? nullptr : it->second;
}

int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback, const RValue* args,
                          int64_t repetitions, int32_t expiryType) {
    TimeSourceBase* parent = TimeSource_Find(parentId);
    if (parent == nullptr) {
        PrintMissingIndex(parentId);
        return -1;
    }
    // A parent at depth 999 may still take a child, which then sits at 1000; under that one
    // nothing more is accepted.
    if (parent->depth >= kTimeSourceMaxDepth) {
        g_DebugConsole.Output("Error: Failed to create the time source\n");
        return -1;
    }
    const uint32_t id = s_nextId++;
    TimeSource* source = new (std::nothrow) TimeSource(kTimeSourceKind_Created, id, parent);
    if (!ConfigureNew(source, period, units, callback, args, repetitions, expiryType)) return -1;
    // Only a configured source enters the tree and the registry, so a failed one leaves no trace
    // in either.
    parent->children.push_back(source);
    (*s_registry)[id] = source;
    return static_cast<int32_t>(id);
}

void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* args,
                            int64_t repetitions, int32_t expiryType) {
    TimeSourceBase* node = TimeSource_Find(id);
    if (node == nullptr) {
        PrintMissingIndex(id);
        return;
    }
    if (!node->IsSource()) {
        g_DebugConsole.Output("Error: Cannot reset a built-in time source\n");
        return;
    }
    static_cast<TimeSource*>(node)->Configure(period, units, callback, args, repetitions, expiryType);
}

void TimeSource_Destroy(int32_t id) {
    // An unknown id is ignored silently. Afterwards the id no longer leads to the node, so a
    // caller that also wants it deleted must fetch the pointer for TimeSource_DestroyNode first.
    if (TimeSourceBase* node = TimeSource_Find(id)) UnregisterSubtree(node);
}

int32_t TimeSource_CallLater(double period, int32_t units, const RValue* callback, bool repeat) {
    TimeSourceBase* parent = g_TimeSourceCallLaterRoot;
    if (parent == nullptr) {
        g_DebugConsole.Output("Error: Failed to find the self-destructing time source parent\n");
        return -1;
    }
    const uint32_t id = s_nextId++;
    CallLaterSource* source = new (std::nothrow) CallLaterSource(id, parent);
    if (!ConfigureNew(source, period, units, callback, nullptr, repeat ? -1 : 1, kTimeSourceExpiry_After)) return -1;
    // Configure leaves a source idle, so it is activated here. One made inside a callback has
    // received no time yet and cannot fire before a later step.
    source->state = kTimeSourceState_Active;
    parent->children.push_back(source);
    return static_cast<int32_t>(id);
}

TimeSourceBase* TimeSource_FindCallLater(int32_t id) {
    if (g_TimeSourceCallLaterRoot == nullptr) return nullptr;
    return FindInSubtree(g_TimeSourceCallLaterRoot, static_cast<uint32_t>(id));
}

void TimeSource_DestroyNode(TimeSourceBase* node, bool withChildren) {
    // The whole subtree is searched, because deleting an outer node would free the source whose
    // callback is running below it. withChildren matters for marking only: a delete takes the
    // subtree along either way.
    if (node->FindInCallback() != nullptr)
        node->MarkForDestruction(withChildren);
    else if (!node->IsSource())
        node->RemoveChild(node);
    else
        node->Parent()->RemoveChild(node);
}

// ---- state operations ----

uint32_t TimeSource_GetState(const TimeSourceBase* node) {
    uint32_t* state = StateField(const_cast<TimeSourceBase*>(node));
    return state ? *state : kTimeSourceState_Initial;
}

void TimeSource_Start(TimeSourceBase* node) {
    if (node->IsSource()) {
        static_cast<TimeSource*>(node)->Start();
    } else if (node->kind == kTimeSourceKind_GameRoot) {
        static_cast<TimeSourceGameRoot*>(node)->state = kTimeSourceState_Active;
        SetDescendantStates(node, 0, kTimeSourceState_Active, true);
    }
}

void TimeSource_Pause(TimeSourceBase* node) {
    uint32_t* state = StateField(node);
    // Only active nodes are paused, so idle and stopped ones are not woken by a later resume.
    if (state && *state == kTimeSourceState_Active) *state = kTimeSourceState_Paused;
    SetDescendantStates(node, kTimeSourceState_Active, kTimeSourceState_Paused, false);
}

void TimeSource_Resume(TimeSourceBase* node) {
    uint32_t* state = StateField(node);
    if (state && *state == kTimeSourceState_Paused) *state = kTimeSourceState_Active;
    // This also wakes a descendant that had been paused on its own before its parent was.
    SetDescendantStates(node, kTimeSourceState_Paused, kTimeSourceState_Active, false);
}

void TimeSource_Stop(TimeSourceBase* node) {
    auto stop = [](TimeSourceBase* n) {
        if (!n->IsSource()) return;
        TimeSource* s = static_cast<TimeSource*>(n);
        // A source never started stays initial, and one that has used up its repetitions keeps its
        // state and full progress.
        if (s->state != kTimeSourceState_Initial && s->repetitionsRemaining != 0) {
            s->state = kTimeSourceState_Stopped;
            s->progress = 0;
        }
    };
    stop(node);
    ForEachDescendant(node, stop);
}

void TimeSource_Reset(TimeSourceBase* node) {
    if (!node->IsSource()) return;
    TimeSource* s = static_cast<TimeSource*>(node);
    s->state = kTimeSourceState_Initial;
    SetDescendantStates(node, 0, kTimeSourceState_Initial, true);
    s->repetitionsRemaining = s->repetitions;
    s->progress = 0;
    s->repetitionsCompleted = 0;
}

// ---- the per-step work ----

void TimeSource_PropagateElapsed(TimeSourceBase* node) {
    const uint64_t value = node->elapsed;
    for (TimeSourceBase* child : node->children) child->AddElapsed(value);
    node->elapsed = 0;
}

void TimeSource_Update(TimeSourceBase* node) {
    // The walk uses a copy because callbacks can add or remove children. A child added to this
    // node meanwhile is not visited in this walk.
    const std::vector<TimeSourceBase*> copy = node->children;
    const uint64_t removals = s_removals;
    for (TimeSourceBase* child : copy) {
        // Callbacks may have taken children away; while nothing was removed every entry is still a child.
        auto stillChild = [&] { return s_removals == removals || node->HasChild(child); };
        // child may already have been freed, so it is only compared as a pointer until this check
        // has passed.
        if (!stillChild()) continue;
        if (!child->IsSource()) {
            TimeSource_Update(child);
            continue;
        }
        TimeSource* source = static_cast<TimeSource*>(child);
        if (!source->destroyPending) {
            if (source->IsDue()) source->Fire();
            if (!stillChild()) continue;
            // This runs for inactive sources too, so their active children still fire.
            TimeSource_Update(source);
            if (!stillChild()) continue;
        }
        // Read afresh, since the callback or a call-later source's last repetition may have set
        // the mark during this very pass.
        if (source->destroyPending) node->RemoveChild(source);
    }
}

void TimeSource_AddTickTime(uint64_t microseconds) {
    // Ticks add up until the next step: three ticks of 5000 microseconds reach the sources as one
    // 15000, which a frame source counts as one.
    if (g_TimeSourceGlobalRoot) g_TimeSourceGlobalRoot->AddElapsed(microseconds);
    if (g_TimeSourceCallLaterRoot) g_TimeSourceCallLaterRoot->AddElapsed(microseconds);
}

void TimeSource_Step(int64_t deltaMicroseconds) {
    if (g_TimeSourceGlobalRoot) TimeSource_PropagateElapsed(g_TimeSourceGlobalRoot);
    if (g_TimeSourceCallLaterRoot) TimeSource_PropagateElapsed(g_TimeSourceCallLaterRoot);
    if (g_TimeSourceGameRoot) {
        // A negative delta would turn into a huge value when cast to unsigned, so it becomes 0.
        g_TimeSourceGameRoot->AddElapsed(static_cast<uint64_t>(std::max<int64_t>(deltaMicroseconds, 0)));
        TimeSource_PropagateElapsed(g_TimeSourceGameRoot);
    }
    // No source fires until all three trees have their time, so callbacks run against counters
    // that are complete for this step.
    if (g_TimeSourceGlobalRoot) TimeSource_Update(g_TimeSourceGlobalRoot);
    if (g_TimeSourceCallLaterRoot) TimeSource_Update(g_TimeSourceCallLaterRoot);
    if (g_TimeSourceGameRoot) TimeSource_Update(g_TimeSourceGameRoot);
}

void TimeSource_ClearCallLater() {
    // Passing the root to itself selects the form that deletes all children; the root stays and
    // can take new calls.
    if (g_TimeSourceCallLaterRoot) g_TimeSourceCallLaterRoot->RemoveChild(g_TimeSourceCallLaterRoot);
}
