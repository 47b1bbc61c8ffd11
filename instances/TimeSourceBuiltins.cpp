/*
 * Implements the script functions for creating, controlling, querying and destroying time sources,
 * plus delayed calls and tempo conversion. A call turns its first argument into an id, looks the
 * node up, checks that its kind suits the operation, and then hands over to the TimeSource_*
 * functions or reads the node's fields. Failed lookups and refused kinds print a console line and
 * leave the call without effect; only a wrong argument count raises an error. Delayed calls have
 * their own root and lookup, so call_cancel does not search where the other functions do.
 * InitTimeFunctions must run before scripts can reach any of this by name.
 */
#include "instances/TimeSourceBuiltins.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/ConsoleOutput.h"
#include "instances/TimeSource.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"

namespace {

// The id is passed as an unsigned index and SourceArg casts it back, so a negative id such as -1
// goes in as 0xFFFFFFFF and is read as -1 again.
RValue TimeSourceRef(int32_t id) { return RValue_Ref(RefHandle_Make(REF_TimeSource, static_cast<uint32_t>(id))); }

// The id a time_source argument names (a reference of that type or a plain number); -1 when it is missing.
int32_t SourceArg(int32_t argc, RValue* args, int32_t index) {
    // Tested before args is touched, so a call with no arguments looks up -1 instead of reading
    // past the array.
    if (index >= argc) return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(Arg_GetRef(args, index, REF_TimeSource)));
}

// The registered node of the first argument, or null with the index line printed.
TimeSourceBase* FindArg(int32_t argc, RValue* args) {
    const int32_t id = SourceArg(argc, args, 0);
    TimeSourceBase* node = TimeSource_Find(id);
    if (node == nullptr) g_DebugConsole.Output("Error: Index %d does not correspond to an existing time source\n", id);
    return node;
}

// The arguments time_source_create and time_source_reconfigure share after the source: period, units and
// callback, then the optional argument array, repetitions and expiry type.
struct SourceSettings {
    // The initial values double as the defaults for omitted optional arguments, since ReadSettings
    // assigns a field only when its argument is present.
    int32_t id = -1;
    double period = 0;
    int32_t units = 0;
    // Borrowed pointer into the caller's args, null when no argument array was passed; it must not
    // be kept beyond the call.
    const RValue* arguments = nullptr;
    int64_t repetitions = 1;
    int32_t expiry = kTimeSourceExpiry_After;
};

// Reads the source, the period and the units (those present) before the count is checked; false (raised) for a
// count outside 4..7.
bool ReadSettings(const char* name, int32_t argc, RValue* args, SourceSettings* out) {
    out->id = SourceArg(argc, args, 0);
    // Conversions come ahead of the count check, so with two arguments the period is still
    // converted before the count error is raised.
    if (argc > 1) out->period = Arg_GetReal(args, 1);
    if (argc > 2) out->units = Arg_GetInt32(args, 2);
    if (argc < 4 || argc > 7) {
        Error_Raise("%s: 4-7 arguments are required", name);
        return false;
    }
    // The callback, args[3], is not stored here. Callers take &args[3] themselves, which is valid
    // only after a true return has established at least four arguments.
    if (argc > 4) out->arguments = &args[4];
    if (argc > 5) out->repetitions = Arg_GetInt64(args, 5);
    if (argc > 6) out->expiry = Arg_GetInt32(args, 6);
    return true;
}

// The registered source (kind 2 or 3) of the first argument, or null with the index line or the refusal printed.
TimeSourceBase* FindSourceNode(int32_t argc, RValue* args, const char* refusal) {
    TimeSourceBase* node = FindArg(argc, args);
    // An unregistered id has already been reported by FindArg, so the refusal is printed only for
    // a node that exists but is not a source. Each failure thus gives one line.
    if (node != nullptr && !node->IsSource()) {
        g_DebugConsole.Output("%s", refusal);
        return nullptr;
    }
    return node;
}

// The node of a source of kind 2 or 3 for the getters, or null (the index line printed when it is not
// registered).
TimeSource* FindSourceArg(int32_t argc, RValue* args) {
    TimeSourceBase* node = FindArg(argc, args);
    // The downcast depends on IsSource() being tested first. A built-in node gives null with no
    // message, unlike in FindSourceNode, and the getters turn that into undefined.
    return node && node->IsSource() ? static_cast<TimeSource*>(node) : nullptr;
}

// A getter's number, or undefined where it would be -1.
void SetNumberOrUndefined(RValue& result, double value) {
    // -1 is the getters' mark for "no answer", so a field that really holds -1 also reaches the
    // script as undefined.
    if (value == -1.0)
        result = RValue_Undefined();
    else
        result = RValue_Real(value);
}

// Times of sources in seconds are held in microseconds: 2500000 comes back as 2.5. For other units
// the stored count is returned unscaled.
double TimeInUnits(const TimeSource* s, int64_t value) {
    return s->units == kTimeSourceUnits_Seconds ? static_cast<double>(value) / 1000000.0 : static_cast<double>(value);
}

// The state changes of start, pause and resume: the game root and created sources only.
template <void (*Change)(TimeSourceBase*)> void ChangeState(int32_t argc, RValue* args) {
    // Change is a template argument, so start, pause and resume share these checks and differ only
    // in the function called at the end.
    TimeSourceBase* node = FindArg(argc, args);
    if (node == nullptr) return;
    if (node->kind != kTimeSourceKind_GameRoot && node->kind != kTimeSourceKind_Created) {
        g_DebugConsole.Output("Error: Cannot change the state of a stateless built-in time source\n");
        return;
    }
    Change(node);
}

double Tempo(int32_t argc, RValue* args) {
    // The division is its own inverse, which is why one function serves both directions: 120 gives
    // 0.5 and 0.5 gives 120. Zero, negative, NaN and missing input all fail the x > 0 test and
    // give infinity.
    const double x = argc > 0 ? Arg_GetReal(args, 0) : 0.0;
    return x > 0 ? 60.0 / x : std::numeric_limits<double>::infinity();
}

}  // namespace

void F_TimeSourceCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SourceSettings s;
    if (!ReadSettings("time_source_create", argc, args, &s)) {
        // ReadSettings has already raised the error; -1 is a plain number here, whereas success
        // returns a reference.
        result = RValue_Real(-1);
        return;
    }
    result = TimeSourceRef(
        TimeSource_Create(s.id, s.period, s.units, &args[3], s.arguments, s.repetitions, s.expiry));
}

void F_TimeSourceReconfigure(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SourceSettings s;
    if (!ReadSettings("time_source_reconfigure", argc, args, &s)) return;
    TimeSource_Reconfigure(s.id, s.period, s.units, &args[3], s.arguments, s.repetitions, s.expiry);
}

void F_TimeSourceDestroy(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const int32_t id = SourceArg(argc, args, 0);
    // An omitted second argument means a single-node destroy, the form that refuses nodes with
    // children.
    const bool tree = argc > 1 && Arg_GetBool(args, 1);
    TimeSourceBase* node = TimeSource_Find(id);
    if (node == nullptr) {
        g_DebugConsole.Output("Error: Index %d does not correspond to an existing time source\n", id);
        return;
    }
    // The tree form returns before the built-in and children checks below, which guard the
    // single-node form only. The node was looked up beforehand because the second call needs the
    // pointer, not the id.
    if (tree) {
        TimeSource_Destroy(id);
        TimeSource_DestroyNode(node, true);
        return;
    }
    if (!node->IsSource()) {
        g_DebugConsole.Output("Error: Cannot destroy a built-in time source\n");
        return;
    }
    if (!node->children.empty()) {
        g_DebugConsole.Output(
            "Error: Cannot destroy the time source (index %d) until its children have been destroyed\n", id);
        return;
    }
    // Same pair of calls as above, by id and then by node, but with the flag false because the
    // node has no children at this point.
    TimeSource_Destroy(id);
    TimeSource_DestroyNode(node, false);
}

void F_TimeSourceStart(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ChangeState<TimeSource_Start>(argc, args);
}

void F_TimeSourcePause(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ChangeState<TimeSource_Pause>(argc, args);
}

void F_TimeSourceResume(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ChangeState<TimeSource_Resume>(argc, args);
}

void F_TimeSourceStop(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The game root can be started, paused and resumed through ChangeState, but stop and reset
    // accept only nodes that pass IsSource().
    if (TimeSourceBase* node = FindSourceNode(argc, args, "Error: Cannot stop a built-in time source\n"))
        TimeSource_Stop(node);
}

void F_TimeSourceReset(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (TimeSourceBase* node = FindSourceNode(argc, args, "Error: Cannot reset a built-in time source\n"))
        TimeSource_Reset(node);
}

void F_TimeSourceGetPeriod(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const TimeSource* s = FindSourceArg(argc, args);
    SetNumberOrUndefined(result, s ? TimeInUnits(s, s->period) : -1.0);
}

void F_TimeSourceGetRepsCompleted(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const TimeSource* s = FindSourceArg(argc, args);
    SetNumberOrUndefined(result, s ? static_cast<double>(s->repetitionsCompleted) : -1.0);
}

void F_TimeSourceGetRepsRemaining(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const TimeSource* s = FindSourceArg(argc, args);
    SetNumberOrUndefined(result, s ? static_cast<double>(s->repetitionsRemaining) : -1.0);
}

void F_TimeSourceGetUnits(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const TimeSource* s = FindSourceArg(argc, args);
    SetNumberOrUndefined(result, s ? static_cast<double>(s->units) : -1.0);
}

void F_TimeSourceGetTimeRemaining(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const TimeSource* s = FindSourceArg(argc, args);
    // Progress at or past the period counts as 0 left, never negative. With a period of 1000000
    // and progress of 250000 in seconds, the result is 0.75.
    SetNumberOrUndefined(result, s ? TimeInUnits(s, s->progress < s->period ? s->period - s->progress : 0) : -1.0);
}

void F_TimeSourceGetState(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const TimeSourceBase* node = FindArg(argc, args);
    // Tests the same two kinds as ChangeState, so a state is reported exactly for nodes whose
    // state scripts may change. Other registered nodes give undefined without a message.
    const bool stateful = node && (node->kind == kTimeSourceKind_GameRoot || node->kind == kTimeSourceKind_Created);
    SetNumberOrUndefined(result, stateful ? static_cast<double>(TimeSource_GetState(node)) : -1.0);
}

void F_TimeSourceGetParent(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    TimeSource* s = FindSourceArg(argc, args);
    // Gives the parent's id as a plain number, not a reference; SourceArg accepts either form.
    // Parent() is used untested, so a source must have one.
    SetNumberOrUndefined(result, s ? static_cast<double>(static_cast<int32_t>(s->Parent()->id)) : -1.0);
}

void F_TimeSourceGetChildren(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const TimeSourceBase* node = FindArg(argc, args);
    // The result is left as the caller set it when the node is not found; a node without children
    // gives a count of 0.
    if (node == nullptr) return;
    std::vector<double> ids;
    ids.reserve(node->children.size());
    for (const TimeSourceBase* child : node->children) ids.push_back(static_cast<double>(child->id));
    Array_CreateReals(&result, static_cast<int32_t>(ids.size()), ids.data());
}

void F_TimeSourceExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t id = -1;
    if (argc > 0) {
        const RValue* v = &args[0];
        // Does its own conversion and lookup instead of using FindArg, so asking about an unknown
        // id prints nothing. Undefined, structs and references of another type keep id at -1.
        switch (RValue_GetKind(v)) {
            case RVK_Undefined:
            case RVK_Struct:
                break;
            case RVK_Ref:
                if (RefHandle_Type(v->bits) == REF_TimeSource) id = RefHandle_Index(v->bits);
                break;
            default:
                id = RValue_ToInt32(v);
                break;
        }
    }
    result = RValue_Bool(TimeSource_Find(id) != nullptr);
}

void F_TimeSecondsToBpm(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(Tempo(argc, args));
}

void F_TimeBpmToSeconds(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(Tempo(argc, args));
}

// Reads the first four arguments; more are not checked.
void F_CallLater(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) {
        // Set ahead of the raise, so the result already holds -1 when the error is reported.
        result = RValue_Real(-1);
        Error_Raise("call_later: 3-4 arguments are required");
        return;
    }
    const double period = Arg_GetReal(args, 0);
    const int32_t units = Arg_GetInt32(args, 1);
    // Without a fourth argument the call does not repeat.
    const bool repeat = argc > 3 && Arg_GetBool(args, 3);
    result = TimeSourceRef(TimeSource_CallLater(period, units, &args[2], repeat));
}

void F_CallCancel(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const int32_t id = SourceArg(argc, args, 0);
    // Checked before the lookup, so a missing root gets its own message instead of the index line.
    if (g_TimeSourceCallLaterRoot == nullptr) {
        g_DebugConsole.Output("Error: Failed to find the self-destructing time source parent\n");
        return;
    }
    TimeSourceBase* node = TimeSource_FindCallLater(id);
    if (node == nullptr) {
        g_DebugConsole.Output("Error: Index %d does not correspond to an existing time source\n", id);
        return;
    }
    if (!node->IsSource()) {
        g_DebugConsole.Output("Error: Cannot destroy a built-in time source\n");
        return;
    }
    TimeSource_DestroyNode(node, false);
}

void InitTimeFunctions() {
    // The last argument is -1 for the functions with optional arguments, which inspect argc
    // themselves, and 1 for those that read only args[0].
    Function_Add("time_source_create", F_TimeSourceCreate, -1);
    Function_Add("time_source_destroy", F_TimeSourceDestroy, -1);
    Function_Add("time_source_start", F_TimeSourceStart, 1);
    Function_Add("time_source_stop", F_TimeSourceStop, 1);
    Function_Add("time_source_pause", F_TimeSourcePause, 1);
    Function_Add("time_source_resume", F_TimeSourceResume, 1);
    Function_Add("time_source_reset", F_TimeSourceReset, 1);
    Function_Add("time_source_reconfigure", F_TimeSourceReconfigure, -1);
    Function_Add("time_source_get_period", F_TimeSourceGetPeriod, 1);
    Function_Add("time_source_get_reps_completed", F_TimeSourceGetRepsCompleted, 1);
    Function_Add("time_source_get_reps_remaining", F_TimeSourceGetRepsRemaining, 1);
    Function_Add("time_source_get_units", F_TimeSourceGetUnits, 1);
    Function_Add("time_source_get_time_remaining", F_TimeSourceGetTimeRemaining, 1);
    Function_Add("time_source_get_state", F_TimeSourceGetState, 1);
    Function_Add("time_source_get_parent", F_TimeSourceGetParent, 1);
    Function_Add("time_source_get_children", F_TimeSourceGetChildren, 1);
    Function_Add("time_source_exists", F_TimeSourceExists, 1);
    Function_Add("time_seconds_to_bpm", F_TimeSecondsToBpm, 1);
    Function_Add("time_bpm_to_seconds", F_TimeBpmToSeconds, 1);
    Function_Add("call_later", F_CallLater, -1);
    Function_Add("call_cancel", F_CallCancel, 1);
}
