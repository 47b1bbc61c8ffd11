/*
 * Implements the script functions for animation curves and sequences and enters them by name
 * through Function_Add. A function that can reject its call first stores a fallback in the result
 * (0 for the exists tests and channel evaluation, -1 otherwise), so an early return hands that to
 * the script. Shared helpers turn a struct, handle or number into an object pointer or slot index,
 * and their kind test has to come before the static_cast that relies on it.
 * SequenceFunctions_Register must run before a lookup by name can find the functions.
 */
#include "sequences/SequenceBuiltins.h"

#include <algorithm>
#include <cstring>

#include "instances/Object.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "sequences/Sequence.h"
#include "sequences/SequencePlayer.h"

namespace {

// Argument i as a handle of the type: -1 after raising the invalid-reference error for an index outside the table.
int32_t HandleArg(RValue* args, int32_t i, uint32_t type, int32_t count) {
    const int32_t index = int32_t(Arg_GetRef(args, i, type));
    // Valid indices run from 0 to count - 1: with 5 slots, 4 passes and 5 raises "requested 5 max
    // is 5". A slot in range may still be empty, so callers test the pointer they look up.
    if (index < 0 || index >= count) {
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), i + 1,
                    RefType_GetName(type), index, count);
        // Callers pass this -1 straight on to the table lookup and rely on it to give null.
        return -1;
    }
    return index;
}

// The id the exists built-ins test: -1 for undefined or a reference of another type, else the index or the number.
int32_t ExistsIndex(const RValue* value, uint32_t type) {
    switch (RValue_GetKind(value)) {
        case RVK_Undefined:
        case RVK_Unset: return -1;
        // The handle's type is compared here because Arg_GetRef would raise a type error, while an
        // exists test should just answer 0.
        case RVK_Ref: return RefHandle_Type(value->bits) == type ? RefHandle_Index(value->bits) : -1;
        default: {
            // value is const and Arg_GetRef takes an argument array with an index, so a local copy
            // serves as a one-element array.
            RValue copy = *value;
            return int32_t(Arg_GetRef(&copy, 0, type, true));
        }
    }
}


// The null test has to stay ahead of the read of objectKind. Callers cast obj to the concrete type
// on the strength of this answer, so the kind they pass and the type they cast to must match.
bool HoldsKind(const RValue* v, uint32_t kind) {
    return RValue_GetKind(v) == RVK_Struct && v->obj && v->obj->objectKind == kind;
}

// A curve argument: a curve struct, or an "animcurve" reference or number naming a slot.
AnimationCurve* CurveFromArg(RValue* args, int32_t i) {
    // A struct is accepted whether or not it sits in the table, so a curve embedded in a keyframe
    // works although no number names it. A struct of another kind gives null, which the callers
    // report.
    if (RValue_GetKind(&args[i]) == RVK_Struct)
        return HoldsKind(&args[i], kObjectKind_AnimationCurve) ? static_cast<AnimationCurve*>(args[i].obj) : nullptr;
    const int32_t index =
        HandleArg(args, i, REF_AnimCurve, int32_t(g_AnimCurves.slots.size()));
    return AnimCurve_Get(index);
}

// Resolves a sequence struct, name, handle or number to a pointer, null when there is none. Unlike
// Sequence_FromArg it does not check that a struct still occupies its slot, so a sequence outside
// the table is returned too.
Sequence* SequenceFromArg(RValue* args, int32_t i) {
    const RValue* v = &args[i];
    if (RValue_GetKind(v) == RVK_Struct)
        return HoldsKind(v, kObjectKind_Sequence) ? static_cast<Sequence*>(v->obj) : nullptr;
    if (RValue_GetKind(v) == RVK_String) {
        int32_t index = -1;
        return Sequence_FromArg(args, i, &index) ? Sequence_Get(index) : nullptr;
    }
    const int32_t index =
        HandleArg(args, i, REF_Sequence, int32_t(g_Sequences.slots.size()));
    return Sequence_Get(index);
}

void F_AnimcurveGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("animcurve_get() - requires a curve ID");
        return;
    }
    AnimationCurve* c = CurveFromArg(args, 0);
    if (!c) {
        Error_Raise("animcurve_get() - specified curve not valid");
        return;
    }
    RValue_SetObject(&result, c);
}

// Exact, case-sensitive search in channel order. Null channels and channels without a name are
// skipped because strcmp cannot take null. The first duplicate wins: among "x", "y", "y" the name
// "y" gives 1.
int32_t FindChannel(const AnimationCurve* c, const char* name) {
    for (size_t i = 0; i < c->channels.size(); ++i)
        if (c->channels[i] && c->channels[i]->name && std::strcmp(c->channels[i]->name, name) == 0) return int32_t(i);
    return -1;
}

// Failures differ: an unknown channel name or a number naming no curve leaves -1 quietly, while a
// struct of the wrong kind or a bad channel index raises an error.
void F_AnimcurveGetChannel(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 2) {
        Error_Raise("animcurve_get_channel() - wrong number of arguments");
        return;
    }
    AnimationCurve* c = nullptr;
    if (RValue_GetKind(&args[0]) == RVK_Struct) {
        if (!HoldsKind(&args[0], kObjectKind_AnimationCurve)) {
            Error_Raise("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
            return;
        }
        c = static_cast<AnimationCurve*>(args[0].obj);
    } else {
        // The number is read as a plain integer, not through CurveFromArg, so one outside the
        // table raises no invalid-reference error here.
        c = AnimCurve_Get(Arg_GetInt32(args, 0));
        if (!c) return;
    }
    if (RValue_GetKind(&args[1]) == RVK_String) {
        const int32_t i = FindChannel(c, Arg_GetString(args, 1));
        if (i >= 0) RValue_SetObject(&result, c->channels[size_t(i)]);
        return;
    }
    const int32_t i = Arg_GetInt32(args, 1);
    // The sign is tested before the casts to size_t below, where a negative index would become a
    // huge one.
    if (i < 0 || i >= int32_t(c->channels.size())) {
        Error_Raise("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    if (!c->channels[size_t(i)]) {
        Error_Raise("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    RValue_SetObject(&result, c->channels[size_t(i)]);
}

// An unknown name is not an error and gives -1. Any other result is a position in the curve's
// channels, usable as the index argument of animcurve_get_channel while the list stays unchanged.
void F_AnimcurveGetChannelIndex(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 2) {
        Error_Raise("animcurve_get_channel_index() - wrong number of arguments");
        return;
    }
    AnimationCurve* c = CurveFromArg(args, 0);
    if (!c) {
        Error_Raise("animcurve_get_channel_index() - specified curve not valid");
        return;
    }
    if (RValue_GetKind(&args[1]) != RVK_String) {
        Error_Raise("animcurve_get_channel_index() - channel name must be a string");
        return;
    }
    result = RValue_Real(FindChannel(c, Arg_GetString(args, 1)));
}

// Works on a channel struct, not on a curve, so a script first needs one from
// animcurve_get_channel or animcurve_channel_new.
void F_AnimcurveChannelEvaluate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (argc != 2) {
        Error_Raise("animcurve_channel_evaluate() - wrong number of arguments");
        return;
    }
    if (!HoldsKind(&args[0], kObjectKind_AnimationCurveChannel)) {
        Error_Raise("animcurve_channel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    const float x = Arg_GetFloat(args, 1);
    result = RValue_Real(AnimCurveChannel_Evaluate(static_cast<AnimationCurveChannel*>(args[0].obj), x));
}

void F_SequenceCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(-1);
    if (Sequence* s = Sequence_Create())
        RValue_SetObject(&result, s);
    else
        Error_Raise("sequence_create() - could not create new sequence");
}

// Takes the sequence out of its table through LeaveTable and returns -1 on success as well. The
// object is not deleted here, since script values may still refer to it.
void F_SequenceDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("sequence_destroy() - requires a sequence ID or object");
        return;
    }
    Sequence* s = SequenceFromArg(args, 0);
    if (!s) {
        Error_Raise("sequence_destroy() - specified sequence not valid");
        return;
    }
    // Tested before LeaveTable, so a refused call leaves the table as it was.
    if (s->createdInIDE) {
        Error_Raise("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    s->LeaveTable();
}

void F_SequenceGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("sequence_get() - requires a sequence ID");
        return;
    }
    Sequence* s = SequenceFromArg(args, 0);
    if (!s) {
        Error_Raise("sequence_get() - specified sequence not valid");
        return;
    }
    RValue_SetObject(&result, s);
}

// Kind selects the table to search and Ref the handle type to accept, so the two must be given as
// a matching pair.
template <uint32_t Kind, uint32_t Ref>
int32_t ExistsResult(RValue* args) {
    const RValue* v = &args[0];
    if (RValue_GetKind(v) == RVK_Struct) {
        if (!HoldsKind(v, Kind)) return 0;
        const ScriptObject* o = v->obj;
        if (Kind == kObjectKind_Sequence) {
            // A struct counts as existing only while a slot holds that very pointer. Empty slots
            // cannot match, because HoldsKind has ruled out a null object. A curve embedded in a
            // keyframe therefore gives 0.
            for (const Sequence* s : g_Sequences.slots)
                if (s == o) return 1;
        } else {
            for (const AnimationCurve* c : g_AnimCurves.slots)
                if (c == o) return 1;
        }
        return 0;
    }
    // Undefined and handles of another type arrive as -1, which finds nothing, and an empty slot
    // likewise gives 0.
    const int32_t i = ExistsIndex(v, Ref);
    return (Kind == kObjectKind_Sequence ? Sequence_Get(i) != nullptr : AnimCurve_Get(i) != nullptr) ? 1 : 0;
}

void F_SequenceExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (argc != 1) {
        Error_Raise("sequence_exists() - requires a sequence ID or struct");
        return;
    }
    result = RValue_Real(ExistsResult<kObjectKind_Sequence, REF_Sequence>(args));
}

void F_AnimcurveCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(-1);
    if (AnimationCurve* c = AnimCurve_Create())
        RValue_SetObject(&result, c);
    else
        Error_Raise("animcurve_create() - could not create new curve");
}

// Follows the steps of F_SequenceDestroy. A curve struct outside the table also gets as far as
// LeaveTable, with an index of -1.
void F_AnimcurveDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("animcurve_destroy() - requires a curve ID or object");
        return;
    }
    AnimationCurve* c = CurveFromArg(args, 0);
    if (!c) {
        Error_Raise("animcurve_destroy() - specified curve not valid");
        return;
    }
    if (c->createdInIDE) {
        Error_Raise("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    c->LeaveTable();
}

void F_AnimcurveExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (argc != 1) {
        Error_Raise("animcurve_exists() - requires an animcurve ID or struct");
        return;
    }
    result = RValue_Real(ExistsResult<kObjectKind_AnimationCurve, REF_AnimCurve>(args));
}

// The channel is attached to no curve here; the result value is its only holder at this point.
void F_AnimcurveChannelNew(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetObject(&result, new AnimationCurveChannel);
}

void F_AnimcurvePointNew(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetObject(&result, new CurvePoint);
}

// Accepts 1 to 7 and 13 to 18. The track list below differs: 8 to 11 and 19 are for tracks only,
// 15 and 16 for keyframes only, and 12 is in neither, so a new type has to be weighed for both.
bool KeyframeTypeSupported(int32_t t) {
    return (t >= 1 && t <= 7) || t == 13 || t == 14 || t == 15 || t == 16 || t == 17 || t == 18;
}
bool TrackTypeSupported(int32_t t) { return (t >= 1 && t <= 11) || t == 13 || t == 14 || t == 17 || t == 18 || t == 19; }

// The type is checked but not handed to the keyframe; it is the keyframe data object that is
// constructed with one.
void F_SequenceKeyframeNew(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("sequencekeyframe_new() - requires a type parameter");
        return;
    }
    if (!KeyframeTypeSupported(Arg_GetInt32(args, 0))) {
        Error_Raise("Unsupported keyframe type");
        return;
    }
    RValue_SetObject(&result, new SeqKeyframe);
}

void F_SequenceKeyframedataNew(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("sequencekeyframedata_new() - requires a type parameter");
        return;
    }
    const int32_t type = Arg_GetInt32(args, 0);
    if (!KeyframeTypeSupported(type)) {
        Error_Raise("Unsupported keyframe type");
        return;
    }
    RValue_SetObject(&result, new SeqKeyframeData(type));
}

// The type is checked before the allocation, so a rejected number creates no track.
void F_SequenceTrackNew(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("sequencetrack_new() - requires a type parameter");
        return;
    }
    const int32_t type = Arg_GetInt32(args, 0);
    if (!TrackTypeSupported(type)) {
        Error_Raise("Unsupported track type");
        return;
    }
    RValue_SetObject(&result, new SeqTrack(type));
}

// The objects of the instance tracks, in the order first met, walking into the sequences that sequence keyframes
// name. A sequence is walked once: a second walk would add no object, and one that nests itself, or is nested by
// many keyframes of many levels, would otherwise be walked a number of times that grows with each level.
void CollectObjects(const std::vector<SeqTrack*>& tracks, std::vector<int32_t>* out,
                    std::vector<const Sequence*>* walked, std::vector<const SeqTrack*>* ancestors, int depth) {
    // Levels 0 to 64 are walked and deeper ones are dropped without an error. Sub-tracks and
    // nested sequences both add to the depth, which bounds the recursion.
    if (depth > 64) return;
    for (SeqTrack* t : tracks) {
        // A track that holds itself, directly or through its sub-tracks, is walked once.
        if (std::find(ancestors->begin(), ancestors->end(), t) != ancestors->end()) continue;
        if (t->type == kTrack_Instance)
            for (SeqKeyframe* k : t->Keyframes()->keys)
                for (SeqKeyframeData* d : k->channels)
                    if (d->index != -1) {
                        // A linear search keeps the list free of duplicates and in order:
                        // keyframes naming 4, 7 and 4 give 4, 7.
                        bool seen = false;
                        for (int32_t o : *out) seen = seen || o == d->index;
                        if (!seen) out->push_back(d->index);
                    }
        if (t->type == kTrack_Sequence)
            for (SeqKeyframe* k : t->Keyframes()->keys)
                for (SeqKeyframeData* d : k->channels)
                    if (Sequence* s = Sequence_Get(d->index);
                        s && std::find(walked->begin(), walked->end(), s) == walked->end()) {
                        // Entered before the recursion, so a sequence that names itself is already
                        // listed when its own tracks are walked.
                        walked->push_back(s);
                        // ancestors is a path within one sequence, so the nested one starts with
                        // an empty path; loops that run through sequences are cut by walked.
                        std::vector<const SeqTrack*> inner;
                        CollectObjects(s->tracks, out, walked, &inner, depth + 1);
                    }
        // Push and pop bracket the recursion, so ancestors holds just the path down to the current
        // track. A track shared by two parents is still walked under each of them; without the pop
        // it would be skipped the second time.
        ancestors->push_back(t);
        CollectObjects(t->subTracks, out, walked, ancestors, depth + 1);
        ancestors->pop_back();
    }
}

// An argument that resolves to no sequence leaves -1, while a sequence without instance tracks
// gives an empty array.
void F_SequenceGetObjects(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("sequence_get_objects() - wrong number of arguments");
        return;
    }
    Sequence* s = SequenceFromArg(args, 0);
    if (!s) return;
    std::vector<int32_t> objects;
    // Seeded with the starting sequence, so that a keyframe leading back to it does not walk it
    // again.
    std::vector<const Sequence*> walked{s};
    std::vector<const SeqTrack*> ancestors;
    CollectObjects(s->tracks, &objects, &walked, &ancestors, 0);
    ScriptArray* a = ScriptArray_CreateLength(int32_t(objects.size()));
    // Elements are object handles, not bare numbers. The array already has its final length, so
    // items are written by position.
    for (size_t i = 0; i < objects.size(); ++i) a->items[i] = RValue_Ref(RefHandle_Make(REF_Object, uint32_t(objects[i])));
    RValue_SetArray(&result, a);
}

// The result is -1 on success too, so a script cannot tell from it whether the override was made.
void F_SequenceInstanceOverrideObject(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 3) {
        Error_Raise("sequence_instance_override_object() - wrong number of arguments");
        return;
    }
    if (!HoldsKind(&args[0], kObjectKind_SequenceInstance)) {
        Error_Raise("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    auto* si = static_cast<SequenceInstance*>(args[0].obj);
    // When the instance's sequence is gone the call ends quietly, before the object argument is
    // looked at.
    Sequence* s = Sequence_Get(si->state.sequence);
    if (!s) return;
    const int32_t object = int32_t(Arg_GetRef(args, 1, REF_Object));
    // Arg_GetRef does not check the range, so it is done here before the index is passed on. The
    // message says 2 because args[1] is the second argument.
    if (object < 0 || object >= Object_Count()) {
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 2,
                    "object", object, Object_Count());
        return;
    }
    SequenceInstance_OverrideObject(si, object, Arg_GetInt32(args, 2));
}

}  // namespace

// The last number is the argument count and has to agree with the argc test in the function; those
// registered with 0 ignore argc.
void SequenceFunctions_Register() {
    Function_Add("animcurve_get", F_AnimcurveGet, 1);
    Function_Add("animcurve_get_channel", F_AnimcurveGetChannel, 2);
    Function_Add("animcurve_get_channel_index", F_AnimcurveGetChannelIndex, 2);
    Function_Add("animcurve_channel_evaluate", F_AnimcurveChannelEvaluate, 2);
    Function_Add("sequence_create", F_SequenceCreate, 0);
    Function_Add("sequence_destroy", F_SequenceDestroy, 1);
    Function_Add("sequence_get", F_SequenceGet, 1);
    Function_Add("sequence_exists", F_SequenceExists, 1);
    Function_Add("animcurve_create", F_AnimcurveCreate, 0);
    Function_Add("animcurve_destroy", F_AnimcurveDestroy, 1);
    Function_Add("animcurve_exists", F_AnimcurveExists, 1);
    Function_Add("animcurve_channel_new", F_AnimcurveChannelNew, 0);
    Function_Add("animcurve_point_new", F_AnimcurvePointNew, 0);
    Function_Add("sequence_keyframe_new", F_SequenceKeyframeNew, 1);
    Function_Add("sequence_keyframedata_new", F_SequenceKeyframedataNew, 1);
    Function_Add("sequence_track_new", F_SequenceTrackNew, 1);
    Function_Add("sequence_get_objects", F_SequenceGetObjects, 1);
    Function_Add("sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3);
}
