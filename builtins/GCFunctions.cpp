/*
 * Lets scripts steer the garbage collector and read its counters, all through the shared g_GC
 * state. The switches store a request, a flag or a time target for the collector to act on later.
 * The statistics combine a fresh walk of the object table with the record kept for the generation
 * that was collected last.
 */
#include "builtins/GCFunctions.h"

#include "builtins/ArrayFunctions.h"
#include "script/BuiltinAdd.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"

namespace {

// The next collector step collects generations 0 to 3 (the oldest a frame step collects), even when the
// collector is disabled.
void F_GcCollect(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    GC_Request();
}

// Changes the flag alone, so a request already made by gc_collect stays in place.
void F_GcEnable(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    g_GC.enabled = Arg_GetBool(args, 0);
}

void F_GcIsEnabled(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(g_GC.enabled ? 1.0 : 0.0);
}

void F_GcTargetFrameTime(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int64_t microseconds = Arg_GetInt64(args, 0);
    // A negative target is stored as 0, so -5 reads back as 0.
    g_GC.timeTarget = microseconds < 0 ? 0 : microseconds;
}

void F_GcGetTargetFrameTime(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Int64(g_GC.timeTarget);
}

void SetNumber(ScriptObject* o, const char* name, double value) {
    const RValue v = RValue_Real(value);
    o->SetValue(name, &v, kRValueFlagsDefault);
}

void F_GcGetStats(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    // The live objects of each generation, in one walk of the object table.
    double perGeneration[kGCGenerations] = {};
    int32_t seen = 0;
    // The walk ends as soon as it has met as many objects as the table holds. With 3 objects in
    // slots 0, 4 and 9 it stops after slot 9, whatever the capacity.
    for (int32_t i = 0; i < g_GCObjectCapacity && seen < g_GCObjectCount; ++i) {
        const ScriptObject* o = g_GCObjects[i];
        if (o == nullptr)
            continue;
        ++seen;
        // An object counts as seen whether live or not, but it is tallied only when live and when
        // its generation fits the array.
        if (GC_IsLive(o) && o->generation >= 0 && o->generation < kGCGenerations)
            perGeneration[o->generation] += 1;
    }
    // Made after the walk, so the statistics struct is not part of its own counts.
    ScriptObject* stats = Object_InitStruct(&result);
    const int32_t g = g_GC.lastCollectedGeneration;
    // Without a valid record the first three fields are 0, while generation_collected still
    // reports the stored number.
    const bool completed = g_GC.statsValid && g >= 0 && g < kGCGenerations;
    const GCGeneration* record = completed ? &g_GCGenerations[g] : nullptr;
    SetNumber(stats, "objects_touched", record ? double(uint32_t(record->touched)) : 0.0);
    SetNumber(stats, "objects_collected", record ? double(uint32_t(record->collected)) : 0.0);
    SetNumber(stats, "traversal_time", record ? double(record->traversalTime) : 0.0);
    // A relaxed load is enough because this one number is read without relying on the order of
    // other memory accesses.
    SetNumber(stats, "collection_time", double(g_GCCollectionTime.load(std::memory_order_relaxed)));
    SetNumber(stats, "gc_frame", double(g_GCFrameCounter));
    SetNumber(stats, "generation_collected", double(g));
    SetNumber(stats, "num_generations", double(kGCGenerations));
    RValue counts = RValue_Undefined();
    Array_CreateReals(&counts, kGCGenerations, perGeneration);
    stats->SetValue("num_objects_in_generation", &counts, kRValueFlagsDefault);
    // The local value is freed last because SetValue reads it through its address.
    RValue_Free(&counts);
}

} // namespace

void GCFunctions_Register() {
    Builtin_Add<F_GcCollect, 0>("gc_collect");
    Builtin_Add<F_GcEnable, 1>("gc_enable");
    Builtin_Add<F_GcIsEnabled, 0>("gc_is_enabled");
    Builtin_Add<F_GcGetStats, 0>("gc_get_stats");
    Builtin_Add<F_GcTargetFrameTime, 1>("gc_target_frame_time");
    // Registered with one argument and reads none.
    Builtin_Add<F_GcGetTargetFrameTime, 0>("gc_get_target_frame_time", 1);
}
