// The skeleton built-ins: tracks, frames and mixes of the calling instance's skeleton, its skins, attachments,
// bones, slots and bounds, the lists of a skeleton sprite, and the explicit skeleton drawing.
#include "skeleton/SkeletonBuiltins.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "skeleton/SkeletonInstance.h"
#include "skeleton/SkeletonSkin.h"
#include "core/ConsoleOutput.h"
#include "core/GameClock.h"
#include "ds/DS.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "instances/InstanceImage.h"
#include "script/ArgMayRunScript.h"
#include "script/BuiltinAdd.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"
#include "sprites/CSprite.h"
#include "skeleton/SkeletonSprite.h"
#include "sprites/SpriteTable.h"

namespace {

// The second instance pointer has no name, so code under this macro cannot read it. Built-ins that
// can return early write their default result first, so a failed check still answers with a
// defined value.
#define SKEL_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)

bool IsInstance(const CInstance* self) {
    // The kind is tested as well as the pointer, because self can be an object that is not an
    // instance, and the built-ins read instance fields such as image_index right after this check.
    return self != nullptr && self->objectKind == kObjectKind_Instance;
}

// The context check of the instance built-ins.
bool Context(CInstance* self) {
    if (IsInstance(self))
        return true;
    // The name of the running built-in comes from the function system, so one message serves all
    // callers. They return right after a false answer and leave their default result in place.
    Error_Raise("%s() must be called in an instance context", Function_CurrentName());
    return false;
}

// Answers null for a skeleton instance that has no skeleton in it yet, so callers may use
// k->skeleton without a test. The state, data and bounds pointers are not covered and need their
// own checks.
CSkeletonInstance* Skeleton(CInstance* self) {
    CSkeletonInstance* k = Instance_GetSkeleton(self);
    return k && k->skeleton ? k : nullptr;
}

int32_t WholeGameSpeed() {
    const double g = GameSpeed_Get();
    // Cuts the fraction, so a speed of 59.94 counts as 59. Speeds below 1 and NaN fail the
    // comparison and give 0, and the upper bound keeps the cast within int32_t.
    return g >= 1 && g < 2147483647.0 ? int32_t(g) : 0;
}

// A sprite argument: the reference error for an index outside the table or an empty slot.
CSprite* SpriteArg(RValue* args, int32_t i, int32_t* idOut = nullptr) {
    // Only the low 32 bits of the reference are kept as the table index.
    const int32_t id = int32_t(uint32_t(uint64_t(Arg_GetRef(args, i, REF_Sprite))));
    const int32_t count = int32_t(g_SpriteTable.items.size());
    // The id is handed out before the check, so the caller has it even when the lookup fails.
    if (idOut)
        *idOut = id;
    // The range is tested before the table is read, and the negative test must come before the
    // cast to size_t, which would turn -1 into a huge index.
    if (id < 0 || id >= count || !g_SpriteTable.items[size_t(id)]) {
        // The message counts arguments from 1 while i counts from 0. The "max" it prints is the
        // table size, so the highest valid index is one less.
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(),
                    i + 1, "sprite", id, count);
        return nullptr;
    }
    return Sprite_Data(id);
}

// The kind is tested before the skeleton pointer is handed out. The pointer itself may still be
// null, so callers test the result.
SkeletonSpriteData* SkeletonOf(CSprite* s) {
    return s && s->kind == kSpriteKind_Skeleton ? s->skeleton : nullptr;
}

// Returns null after raising the error, so callers must test the result and stop.
DSList* ListArg(RValue* args, int32_t i) {
    DSList* l = DSList_Get(Arg_GetInt32(args, i));
    if (!l)
        Error_Raise("Data structure with index does not exist.");
    return l;
}

void SetString(RValue& result, const std::string& s) {
    RValue_SetString(&result, s.c_str());
}

// The array belongs to the result, and the pointer is returned only for filling it in. A built-in
// that calls this twice must switch to the new pointer, since the result then holds the second
// array.
ScriptArray* SetArray(RValue& result, int32_t n) {
    ScriptArray* a = ScriptArray_CreateLength(n);
    RValue_SetArray(&result, a);
    return a;
}

void AddString(DSList* l, const std::string& s) {
    RValue v = RValue_Undefined();
    RValue_SetString(&v, s.c_str());
    l->Add(&v);
    // The local value is released here, so the list cannot depend on it to keep the text alive.
    RValue_Free(&v);
}

// ---- Tracks ------------------------------------------------------------------------------------------------

void RestartTrack0(CInstance* self, CSkeletonInstance* k) {
    // The image index goes back to 0 even when track 0 has no entry or the game speed is below 1.
    // The track time changes only when both are there.
    self->image_index = 0;
    skel::TrackEntry* e = k->state ? k->state->GetCurrent(0) : nullptr;
    const int32_t g = WholeGameSpeed();
    if (e && g >= 1) {
        // The animation's length in game frames: 1.5 seconds at speed 60 gives 90. An entry
        // without an animation counts as length 0.
        const double d = double(g) * (e->animation ? e->animation->duration : 0);
        // The test on d keeps fmod away from a zero divisor, which would give NaN. Dividing by g
        // turns frames back into seconds, the unit of trackTime.
        e->trackTime = float((d > 0 ? std::fmod(0.0, d) : 0.0) / g);
        // The time was written straight into the track entry and not through a method of the
        // skeleton instance, so the flag is set by hand.
        k->dirty = 1;
    }
}

SKEL_BUILTIN(F_AnimationSet) {
    RValue_SetReal(&result, 0);
    if (!Context(self))
        return;
    const std::string name = Arg_GetString(args, 0);
    // With one argument the animation loops.
    const bool loop = argc > 1 ? Arg_GetBool(args, 1) : true;
    // Looked up after the arguments are read, because reading a struct argument can run script
    // that changes the instance's skeleton. A pointer taken earlier could be out of date by now.
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    // A false answer from SetAnimation leads to a restart of track 0. The built-in answers 1
    // either way, so 1 means that a skeleton was there and not that the animation changed.
    if (!k->SetAnimation(name.c_str(), 0, loop, self))
        RestartTrack0(self, k);
    RValue_SetReal(&result, 1);
}

SKEL_BUILTIN(F_AnimationSetExt) {
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    const std::string name = Arg_GetString(args, 0);
    const int32_t track = Arg_GetInt32(args, 1);
    const bool loop = argc > 2 ? Arg_GetBool(args, 2) : true;
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    // Only track 0 is tied to the image index, so only there does a false answer rewind both. On
    // other tracks it has no further effect, and the result is 1 all the same.
    if (!k->SetAnimation(name.c_str(), track, loop, self) && track == 0) {
        self->image_index = 0;
        k->SetTrackFrame(0, 0);
    }
    RValue_SetReal(&result, 1);
}

SKEL_BUILTIN(F_AnimationGet) {
    SetString(result, "");
    if (!Context(self))
        return;
    // One function serves both skeleton_animation_get and skeleton_animation_get_ext. The argument
    // count tells them apart: without an argument it answers for track 0.
    const int32_t track = argc == 1 ? Arg_GetInt32(args, 0) : 0;
    if (CSkeletonInstance* k = Skeleton(self))
        SetString(result, k->GetAnimationName(track));
}

SKEL_BUILTIN(F_AnimationClear) {
    RValue_SetReal(&result, 0);
    if (!Context(self))
        return;
    const int32_t track = Arg_GetInt32(args, 0);
    const bool reset = argc > 1 ? Arg_GetBool(args, 1) : false;
    const float mix = argc > 2 ? Arg_GetFloat(args, 2) : 0;
    CSkeletonInstance* k = Skeleton(self);
    // The track must lie within the state's present track list. The negative test comes first
    // because the cast to size_t would hide the sign. The result is 0 whether or not a track was
    // cleared.
    if (!k || !k->state || track < 0 || size_t(track) >= k->state->tracks.size())
        return;
    // The mix time matters only with reset, where it goes to SetEmptyAnimation. Without reset the
    // track is cleared directly and the mix argument is ignored.
    if (reset)
        k->state->SetEmptyAnimation(track, mix);
    else
        k->state->ClearTrack(track);
}

SKEL_BUILTIN(F_AnimationMix) {
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    const std::string from = Arg_GetString(args, 0), to = Arg_GetString(args, 1);
    const float d = Arg_GetFloat(args, 2);
    if (CSkeletonInstance* k = Skeleton(self)) {
        // The names are passed on without a lookup here, so the 1 that follows says only that the
        // instance has a skeleton.
        k->SetMix(from.c_str(), to.c_str(), d);
        RValue_SetReal(&result, 1);
    }
}

const skel::Animation* NamedAnimation(CSkeletonInstance* k, const std::string& name) {
    // Missing skeleton data is reported just like an unknown name. This is a console warning and
    // not a script error, so the calling built-in goes on to return its default.
    const skel::Animation* a = k->data ? k->data->FindAnimation(name) : nullptr;
    if (!a)
        g_DebugConsole.Output("WARNING: Could not find animation \"%s\"\n", name.c_str());
    return a;
}

// The animation built-ins that look an animation up by name and answer one number of it (0 when it is missing).
template <double (*Value)(const skel::Animation&)>
SKEL_BUILTIN(F_AnimationValue) {
    (void)argc;
    // The template parameter is the function that picks the number, so another per-animation value
    // needs only such a function and a line in InitSkeletonFunctions.
    RValue_SetReal(&result, 0);
    if (!Context(self))
        return;
    const std::string name = Arg_GetString(args, 0);
    if (CSkeletonInstance* k = Skeleton(self))
        if (const skel::Animation* a = NamedAnimation(k, name))
            RValue_SetReal(&result, Value(*a));
}

// The length in seconds, independent of the game speed.
double Duration(const skel::Animation& a) { return a.duration; }
// Rounds to the nearest frame: 1.26 seconds at speed 60 is 75.6, plus 0.5 is 76.1, cut to 76.
// TrackFrames cuts without rounding and gives 75 for the same animation, so the two counts can
// differ by one.
double Frames(const skel::Animation& a) { return std::trunc(double(WholeGameSpeed()) * a.duration + 0.5); }

SKEL_BUILTIN(F_AnimationGetFrame) {
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    const int32_t track = Arg_GetInt32(args, 0);
    if (CSkeletonInstance* k = Skeleton(self)) {
        // The skeleton is brought in line with the instance before the read, as in the position
        // and finished queries, because all three depend on the track time.
        k->UpdateFromInstance(self);
        RValue_SetReal(&result, k->GetTrackFrame(track));
    }
}

SKEL_BUILTIN(F_AnimationSetFrame) {
    RValue_SetReal(&result, 0);
    if (!Context(self))
        return;
    // The frame is converted before the track, so when both arguments are bad the error for the
    // second one comes first.
    const float frame = Arg_GetFloat(args, 1);
    const int32_t track = Arg_GetInt32(args, 0);
    if (CSkeletonInstance* k = Skeleton(self))
        k->SetTrackFrame(track, frame);
}

// Frames of a track's animation at the game speed (0 without an entry).
int32_t TrackFrames(const skel::TrackEntry* e) {
    // Uses the speed with its fraction, unlike WholeGameSpeed.
    const double g = GameSpeed_Get();
    // Written as a negated comparison so that a NaN speed is refused along with zero and negative
    // ones.
    if (!e || !e->animation || !(g > 0))
        return 0;
    return Double_Trunc32(double(e->animation->duration) / (1.0 / g));
}

SKEL_BUILTIN(F_AnimationGetPosition) {
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    const int32_t track = Arg_GetInt32(args, 0);
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    // The update comes before the track entry is fetched, so the entry, its frame count and the
    // frame below all describe the same state.
    k->UpdateFromInstance(self);
    const skel::TrackEntry* e = k->state ? k->state->GetCurrent(track) : nullptr;
    const int32_t n = TrackFrames(e);
    // Leaves the result at -1 and also keeps the division below from having a zero divisor. An
    // animation shorter than one frame ends here too.
    if (n == 0)
        return;
    // Whole frames over whole frames: frame 45.7 of 90 becomes 45 / 90 = 0.5. The clamp below
    // covers a frame number outside the animation.
    const double p = std::trunc(double(k->GetTrackFrame(track))) / double(n);
    RValue_SetReal(&result, std::clamp(p, 0.0, 1.0));
}

SKEL_BUILTIN(F_AnimationSetPosition) {
    RValue_SetReal(&result, 0);
    if (!Context(self))
        return;
    const int32_t track = Arg_GetInt32(args, 0);
    double p = Arg_GetReal(args, 1);
    // Only the fraction counts, so positions wrap: 1.25 becomes 0.25, and -0.25 becomes 0.75 after
    // the addition below. A position of exactly 1 becomes 0, the start and not the end.
    p -= std::trunc(p);
    if (p < 0)
        p += 1;
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    const int32_t n = TrackFrames(k->state ? k->state->GetCurrent(track) : nullptr);
    // A position that is no number truncates to the most negative integer, and so to frame 0.
    if (n != 0)
        k->SetTrackFrame(track, float(std::clamp(int64_t(Double_Trunc32(n * p)), int64_t(0),
                                                 std::max(int64_t(n) - 1, int64_t(0)))));
}

SKEL_BUILTIN(F_AnimationIsLooping) {
    RValue_SetBool(&result, false);
    if (!Context(self))
        return;
    const int32_t track = Arg_GetInt32(args, 0);
    // False covers both a track that plays once and a track with no entry.
    if (CSkeletonInstance* k = Skeleton(self))
        if (const skel::TrackEntry* e = k->state ? k->state->GetCurrent(track) : nullptr)
            RValue_SetBool(&result, e->loop);
}

SKEL_BUILTIN(F_AnimationIsFinished) {
    RValue_SetBool(&result, false);
    if (!Context(self))
        return;
    const int32_t track = Arg_GetInt32(args, 0);
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    k->UpdateFromInstance(self);
    // Both times are in seconds. A looping entry never counts as finished, however long it has
    // run, and a track without an entry or animation answers false.
    if (const skel::TrackEntry* e = k->state ? k->state->GetCurrent(track) : nullptr)
        RValue_SetBool(&result, !e->loop && e->animation && e->trackTime >= e->animation->duration);
}

SKEL_BUILTIN(F_AnimationGetEventFrames) {
    // The default answer is a one-element array holding -1. It stays in place on each early return
    // below, so script can always read element 0.
    ScriptArray* a = SetArray(result, 1);
    a->items[0] = RValue_Real(-1);
    if (!Context(self))
        return;
    const std::string anim = Arg_GetString(args, 0), event = Arg_GetString(args, 1);
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    const skel::Animation* an = NamedAnimation(k, anim);
    if (!an)
        return;
    if (an->timelines.empty()) {
        g_DebugConsole.Output("WARNING: Animation \"%s\" has no timelines\n", anim.c_str());
        return;
    }
    // Events are taken from the single timeline that EventTimeline returns. An animation without
    // one, or with an empty one, gets its own warning.
    const skel::Timeline* t = an->EventTimeline();
    if (!t || t->events.empty()) {
        g_DebugConsole.Output("WARNING: Could not find any events in animation \"%s\"\n", anim.c_str());
        return;
    }
    const double g = GameSpeed_Get();
    std::vector<double> frames;
    // Times are in seconds and scaled by the game speed: an event at 0.5 seconds at speed 60 is
    // frame 30. The value is not rounded, so it can have a fraction. An event that fires several
    // times gives one entry each, in timeline order.
    for (size_t i = 0; i < t->events.size(); ++i)
        if (t->events[i].data && t->events[i].data->name == event)
            frames.push_back(g * t->times[i]);
    if (frames.empty()) {
        g_DebugConsole.Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", event.c_str(),
                              anim.c_str());
        return;
    }
    // Only now is the default array replaced, since the number of matches is known and greater
    // than zero.
    a = SetArray(result, int32_t(frames.size()));
    for (size_t i = 0; i < frames.size(); ++i)
        a->items[i] = RValue_Real(frames[i]);
}

// ---- Bounds ------------------------------------------------------------------------------------------------

SKEL_BUILTIN(F_GetMinMax) {
    (void)argc, (void)args;
    // The order is left, top, right, bottom in the sense of minX, minY, maxX, maxY. The early
    // returns leave the elements as the array was created.
    ScriptArray* a = SetArray(result, 4);
    if (!Context(self))
        return;
    CSkeletonInstance* k = Skeleton(self);
    if (!k || !k->bounds)
        return;
    // The polygons and the extremes are read only after this call, which works them out for the
    // current pose.
    k->ComputeBounds();
    // Without a polygon there is nothing to measure, so the extremes are not copied.
    if (k->bounds->polygons.empty())
        return;
    a->items[0] = RValue_Real(k->bounds->minX);
    a->items[1] = RValue_Real(k->bounds->minY);
    a->items[2] = RValue_Real(k->bounds->maxX);
    a->items[3] = RValue_Real(k->bounds->maxY);
}

SKEL_BUILTIN(F_GetNumBounds) {
    (void)argc, (void)args;
    RValue_SetReal(&result, 0);
    if (!Context(self))
        return;
    if (CSkeletonInstance* k = Skeleton(self)) {
        k->ComputeBounds();
        // The count is taken after the bounds have been computed, and a skeleton without a bounds
        // object counts as having none.
        RValue_SetReal(&result, k->bounds ? double(k->bounds->polygons.size()) : 0);
    }
}

SKEL_BUILTIN(F_GetBounds) {
    (void)argc;
    // The default is a short form of the full answer: a count slot and an empty name, with no
    // coordinates after them.
    ScriptArray* a = SetArray(result, 2);
    RValue_SetString(&a->items[1], "");
    if (!Context(self))
        return;
    const int32_t index = Arg_GetInt32(args, 0);
    CSkeletonInstance* k = Skeleton(self);
    if (!k || !k->bounds)
        return;
    k->ComputeBounds();
    // The index is checked after the bounds are computed, since the number of polygons can change
    // with the pose.
    if (index < 0 || size_t(index) >= k->bounds->polygons.size())
        return;
    const std::vector<float>& p = k->bounds->polygons[size_t(index)];
    // The polygon is a flat list of x and y values. For a box with four corners it has 8 floats,
    // so n is 4, the array has 10 elements and the coordinates fill elements 2 to 9.
    const int32_t n = int32_t(p.size() / 2);
    a = SetArray(result, 2 * n + 2);
    a->items[0] = RValue_Real(n);
    // boxes and polygons run in parallel: the same index gives a polygon and the box it came from,
    // whose name is returned.
    RValue_SetString(&a->items[1], k->bounds->boxes[size_t(index)]->name.c_str());
    for (int32_t i = 0; i < 2 * n; ++i)
        a->items[2 + i] = RValue_Real(p[size_t(i)]);
}

SKEL_BUILTIN(F_FindSlot) {
    (void)argc;
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    const float px = Arg_GetFloat(args, 0), py = Arg_GetFloat(args, 1);
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    // The search takes the list by its id, so the number is kept here. ListArg below serves only
    // to raise the error for a list that does not exist.
    const int32_t list = Arg_GetInt32(args, 2);
    if (!ListArg(args, 2))
        return;
    CSprite* s = Sprite_Data(self->sprite_index);
    SkeletonSpriteData* sd = SkeletonOf(s);
    if (!sd)
        return;
    float frame = Instance_GetImageIndex(self);
    if (const skel::TrackEntry* e = k->state ? k->state->GetCurrent(0) : nullptr; e && e->animation) {
        // The rate that turns seconds into image frames: the game speed for speedType 1, otherwise
        // the sprite's own speed.
        const double F = s->speedType == 1 ? GameSpeed_Get() : double(s->speed);
        // The length of the track 0 animation in image frames: 2 seconds at rate 30 gives 60. A
        // rate of 0 gives length 0, which turns the wrapping below off.
        const double L = F != 0 ? e->animation->duration / (1.0 / F) : 0;
        // Brings the frame into the range from 0 up to L. With L = 60, frame 65 becomes 5. fmod
        // keeps the sign, so -5 stays -5 until L is added, which gives 55. Frames already in range
        // are left untouched.
        if (L > 0 && (frame < 0 || frame >= L))
            frame = float(std::fmod(std::fmod(double(frame), L) + L, L));
    }
    SkeletonSprite_FindSlotsAtPoint(sd, self, frame, self->x, self->y, self->image_xscale, self->image_yscale,
                                    self->image_angle, px, py, list);
    // The list carries the result: the value is the list's id.
    RValue_SetReal(&result, list);
}

// ---- Attachments -------------------------------------------------------------------------------------------

bool IsNumberKind(const RValue* v) {
    // Only plain numbers count. A sprite passed as a reference has another kind and so is not
    // compared with -1 in the attachment built-in.
    return v->kind == RVK_Number || v->kind == RVK_Int32 || v->kind == RVK_Int64;
}

SKEL_BUILTIN(F_AttachmentSet) {
    (void)argc;
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    const std::string slot = Arg_GetString(args, 0);
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    // The kind of the second argument picks the meaning: a string names an attachment, the number
    // -1 passes a null name, and everything else is taken as a sprite.
    if (args[1].kind == RVK_String) {
        const std::string name = Arg_GetString(args, 1);
        k->SetAttachment(slot.c_str(), name.c_str(), false);
    } else if (IsNumberKind(&args[1]) && Arg_GetInt64(args, 1) == -1) {
        k->SetAttachment(slot.c_str(), nullptr, false);
    } else {
        CSprite* s = SpriteArg(args, 1);
        if (!s)
            return;
        const char* a = s->name ? s->name : "";
        // The sprite becomes an attachment under its own name. It is created only if that name is
        // not found for the slot, so later calls with the same sprite reuse it. Its origin goes in
        // as the position, with scale 1, no rotation, white and full alpha.
        if (!k->FindAttachment(slot.c_str(), a, false))
            k->CreateAttachmentFromSprite(a, s, 0, float(s->originX), float(s->originY), 1, 1, 0, 0xFFFFFFFFu, 1,
                                          false);
        k->SetAttachment(slot.c_str(), a, false);
    }
    RValue_SetReal(&result, 1);
}

SKEL_BUILTIN(F_AttachmentGet) {
    (void)argc;
    SetString(result, "");
    if (!Context(self))
        return;
    const std::string slot = Arg_GetString(args, 0);
    // The slot can be unknown or show nothing, and in both cases the empty string stays.
    if (CSkeletonInstance* k = Skeleton(self))
        if (const skel::Slot* s = k->skeleton->FindSlot(slot))
            if (s->attachment)
                SetString(result, s->attachment->name);
}

// Does the work of the four create and replace built-ins. Arguments 0 to 2 are name, sprite and
// image, 3 to 7 are position, scale and rotation. Arguments 8 and 9, colour and alpha, exist only
// when coloured is set.
void CreateAttachment(RValue& result, CInstance* self, RValue* args, bool coloured, bool replace) {
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    const std::string name = Arg_GetString(args, 0);
    int32_t id = -1;
    // The id is kept beside the pointer so that the sprite can be looked up again after script may
    // have run.
    CSprite* s = SpriteArg(args, 1, &id);
    const int32_t image = Arg_GetInt32(args, 2);
    // Only a negative image is refused here. The upper end is not checked against the sprite.
    if (!s || image < 0)
        return;
    // Reading a struct runs its toString or valueOf, which may delete the sprite or change the instance's skeleton.
    auto again = [&](int32_t from, int32_t to) {
        // from is included and to is not. When no argument in the range can run script, the
        // pointers are still good and no new lookup is needed.
        if (!Arg_MayRunScript(args, from, to))
            return true;
        s = Sprite_Data(id);
        k = Skeleton(self);
        return s && k;
    };
    // This covers the first three arguments and must come before the sprite's kind is read, since
    // s could be stale until then.
    if (!again(0, 3))
        return;
    if (s->kind != kSpriteKind_Bitmap) {
        g_OutputConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                               s->name ? s->name : "");
        return;
    }
    const float x = Arg_GetFloat(args, 3), y = Arg_GetFloat(args, 4), xs = Arg_GetFloat(args, 5),
                ys = Arg_GetFloat(args, 6), rot = Arg_GetFloat(args, 7);
    // The plain variants have no arguments 8 and 9, so they must not be read. They use opaque
    // white, which leaves the image's colours as they are.
    const uint32_t colour = coloured ? uint32_t(Arg_GetInt32(args, 8)) : 0xFFFFFFFFu;
    const float alpha = coloured ? Arg_GetFloat(args, 9) : 1.0f;
    // The same check for the arguments just read, with the end at 10 or 8 to match the number the
    // variant takes.
    if (!again(3, coloured ? 10 : 8))
        return;
    // The result turns to 1 only when the attachment was really made.
    if (k->CreateAttachmentFromSprite(name.c_str(), s, image, x, y, xs, ys, rot, colour, alpha, replace))
        RValue_SetReal(&result, 1);
}

SKEL_BUILTIN(F_AttachmentCreate) { (void)argc, CreateAttachment(result, self, args, false, false); }
SKEL_BUILTIN(F_AttachmentCreateColour) { (void)argc, CreateAttachment(result, self, args, true, false); }
// The flags are coloured and then replace. The replace variants differ from the create ones only
// in the second flag, which is passed on to CreateAttachmentFromSprite.
SKEL_BUILTIN(F_AttachmentReplace) { (void)argc, CreateAttachment(result, self, args, false, true); }
SKEL_BUILTIN(F_AttachmentReplaceColour) { (void)argc, CreateAttachment(result, self, args, true, true); }

SKEL_BUILTIN(F_AttachmentDestroy) {
    (void)argc;
    result = RValue_Undefined();
    if (!Context(self))
        return;
    const std::string name = Arg_GetString(args, 0);
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    // Searches only the instance's custom attachments, so an attachment that comes with the
    // sprite's skeleton is reported as missing and left alone.
    const int32_t i = k->FindCustomAttachment(name);
    if (i < 0) {
        g_DebugConsole.Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n",
                              name.c_str());
        return;
    }
    // Slots that show the attachment are emptied before its entry is erased below. In the other
    // order they could keep pointing at an attachment that is gone.
    k->ClearSlotsShowing(k->customAttachments[size_t(i)].get());
    if (skel::Atlas* a = k->customAtlases[size_t(i)]) {
        if (!a->pages.empty())
            delete static_cast<AtlasPageTexture*>(a->pages[0].rendererObject);
        a->pages[0].rendererObject = nullptr;
        skel::Atlas_Release(a);
    }
    // customAttachments and customAtlases are matched by index, so both lose the same element.
    // Erasing from only one would pair each later attachment with the wrong atlas.
    k->customAttachments.erase(k->customAttachments.begin() + i);
    k->customAtlases.erase(k->customAtlases.begin() + i);
}

SKEL_BUILTIN(F_AttachmentExists) {
    (void)argc;
    result = RValue_Undefined();
    if (!Context(self))
        return;
    const std::string name = Arg_GetString(args, 0);
    // Only custom attachments count. Without a skeleton the result stays undefined rather than
    // false.
    if (CSkeletonInstance* k = Skeleton(self))
        RValue_SetBool(&result, k->FindCustomAttachment(name) >= 0);
}

// ---- Skins -------------------------------------------------------------------------------------------------

SKEL_BUILTIN(F_SkinSet) {
    (void)argc;
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    // The object kind is tested before the cast, since a struct argument can be any script object.
    // Whatever does not pass is read as a skin name below.
    if (args[0].kind == RVK_Struct && args[0].obj && args[0].obj->objectKind == kObjectKind_SkeletonSkin) {
        k->SetSkinObject(static_cast<SkeletonSkin*>(args[0].obj));
        return;
    }
    const std::string name = Arg_GetString(args, 0);
    k->SetSkin(name.c_str());
    RValue_SetReal(&result, 1);
}

SKEL_BUILTIN(F_SkinGet) {
    (void)argc, (void)args;
    SetString(result, "");
    if (!Context(self))
        return;
    if (CSkeletonInstance* k = Skeleton(self))
        SetString(result, Skeleton_SkinName(k));
}

SKEL_BUILTIN(F_SkinCreate) {
    (void)argc;
    result = RValue_Undefined();
    if (!Context(self))
        return;
    const std::string name = Arg_GetString(args, 0);
    // The kind is checked by hand so that the error can name the argument and the type it got.
    if (args[1].kind != RVK_Array) {
        Error_Raise("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array",
                    RValue_KindName(&args[1]));
        return;
    }
    ScriptArray* a = Arg_GetArray(args, 1);
    std::vector<std::string> names;
    for (int32_t i = 0; a && i < a->length; ++i) {
        // Every element is checked before the skin is created, so one bad element means that no
        // skin is made at all.
        const RValue& v = a->items[i];
        if (v.kind != RVK_String) {
            Error_Raise("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
                        RValue_KindName(&v));
            return;
        }
        // The string is read through a local copy, so the reader gets a value of its own and not
        // the array's element. Index 0 refers to this copy, not to the script's arguments.
        RValue copy = v;
        names.emplace_back(Arg_GetString(&copy, 0));
    }
    if (CSkeletonInstance* k = Skeleton(self))
        RValue_SetObject(&result, k->CreateSkin(name.c_str(), names));
}

SKEL_BUILTIN(F_CollisionDrawSet) {
    (void)argc;
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    const bool flag = Arg_GetBool(args, 0);
    if (CSkeletonInstance* k = Skeleton(self)) {
        k->collisionDraw = flag ? 1 : 0;
        RValue_SetReal(&result, 1);
    }
}

// ---- Bones -------------------------------------------------------------------------------------------------

// The bone built-ins that hand a bone name and a ds_map to one skeleton operation: 1 or 0 as it succeeds, -1
// without a skeleton.
template <bool (*Op)(CSkeletonInstance*, CInstance*, const char*, int32_t)>
SKEL_BUILTIN(F_BoneMap) {
    (void)argc;
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    const std::string bone = Arg_GetString(args, 0);
    const int32_t map = Arg_GetInt32(args, 1);
    if (CSkeletonInstance* k = Skeleton(self))
        RValue_SetReal(&result, Op(k, self, bone.c_str(), map) ? 1 : 0);
}

// The instance parameter is unnamed and unused. It is there so that the function fits the Op
// signature of F_BoneMap, which the two state functions need with the instance.
bool BoneDataGet(CSkeletonInstance* k, CInstance*, const char* bone, int32_t map) {
    return k->GetBoneData(bone, map);
}
bool BoneStateGet(CSkeletonInstance* k, CInstance* self, const char* bone, int32_t map) {
    return k->GetBoneState(self, bone, map);
}
bool BoneStateSet(CSkeletonInstance* k, CInstance* self, const char* bone, int32_t map) {
    return k->SetBoneState(self, bone, map);
}

SKEL_BUILTIN(F_BoneDataSet) {
    (void)argc;
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    const std::string bone = Arg_GetString(args, 0);
    const int32_t map = Arg_GetInt32(args, 1);
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    // From here on the skeleton exists, so a missing bone or map answers 0 while -1 stays reserved
    // for a missing skeleton.
    RValue_SetReal(&result, 0);
    skel::Bone* b = k->skeleton->FindBone(bone);
    if (!b)
        return;
    // The setup data is the sprite's: every skeleton of the sprite sees the change.
    auto* d = const_cast<skel::BoneData*>(b->data);
    // The lock is held to the end of the function, so the map that DSMap_Get finds cannot be
    // destroyed by another holder of the lock between the test and the reads.
    DSLockGuard lock(DS_Lock());
    if (!DSMap_Get(map))
        return;
    // Each lookup is given the address of a setup field, so a value goes straight into the shared
    // data without a range check here.
    Skeleton_MapFindValue(map, "length", &d->length);
    Skeleton_MapFindValue(map, "x", &d->x);
    Skeleton_MapFindValue(map, "y", &d->y);
    Skeleton_MapFindValue(map, "angle", &d->rotation);
    Skeleton_MapFindValue(map, "xscale", &d->scaleX);
    Skeleton_MapFindValue(map, "yscale", &d->scaleY);
    RValue_SetReal(&result, 1);
}

// ---- Slots -------------------------------------------------------------------------------------------------

SKEL_BUILTIN(F_SlotColourSet) {
    (void)argc;
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    const std::string slot = Arg_GetString(args, 0);
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    const uint32_t c = uint32_t(Arg_GetInt32(args, 1));
    // Red is in the lowest byte. 0x0080FF gives r = 255/255 = 1, g = 128/255, about 0.5, and b =
    // 0. An unknown slot is skipped without a message, and the built-in still answers 1.
    if (skel::Slot* s = k->skeleton->FindSlot(slot)) {
        s->colour.r = float(c & 0xFF) / 255.0f;
        s->colour.g = float((c >> 8) & 0xFF) / 255.0f;
        s->colour.b = float((c >> 16) & 0xFF) / 255.0f;
        s->colour.Clamp();
    }
    const float alpha = Arg_GetFloat(args, 2);
    // The slot is found again after the alpha argument has been read, and no slot pointer is
    // carried over from the colour step.
    if (skel::Slot* s = k->skeleton->FindSlot(slot)) {
        s->colour.a = alpha;
        s->colour.Clamp();
    }
    RValue_SetReal(&result, 1);
}

SKEL_BUILTIN(F_SlotColourGet) {
    (void)argc;
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    const std::string slot = Arg_GetString(args, 0);
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    const skel::Slot* s = k->skeleton->FindSlot(slot);
    if (!s) {
        // The number is 0xFFFFFFFF, which is opaque white in the packing used below, so an unknown
        // slot reads as an untinted one.
        RValue_SetReal(&result, 4294967295.0);
        return;
    }
    // Clamping works on a copy, so a query does not alter the slot. It keeps each product below
    // within 0 to 255, so no channel spills into the next one.
    skel::Colour c = s->colour;
    c.Clamp();
    // The top byte is fixed at 255 and the slot's alpha is left out, as it has its own built-in.
    // Fractions are cut: r = 1, g = 0.5, b = 0 gives 255, 127 and 0, packed as 0xFF007FFF.
    const uint32_t v = 255u << 24 | uint32_t(c.b * 255) << 16 | uint32_t(c.g * 255) << 8 | uint32_t(c.r * 255);
    RValue_SetReal(&result, double(v));
}

SKEL_BUILTIN(F_SlotAlphaGet) {
    (void)argc;
    RValue_SetReal(&result, -1);
    if (!Context(self))
        return;
    const std::string slot = Arg_GetString(args, 0);
    if (CSkeletonInstance* k = Skeleton(self)) {
        const skel::Slot* s = k->skeleton->FindSlot(slot);
        // An unknown slot answers full alpha, in line with the white that the colour query gives.
        RValue_SetReal(&result, s ? s->colour.a : 1.0);
    }
}

int32_t SlotMap(const std::string& name, const std::string& bone, const std::string& attachment) {
    // Each call makes a new ds_map, and its id is what goes into the caller's list. No code here
    // destroys these maps, so they outlast the built-in.
    return DSMap_CreateFromValues(3, "name", 0.0, name.c_str(), "bone", 0.0, bone.c_str(), "attachment", 0.0,
                                  attachment.c_str());
}

SKEL_BUILTIN(F_SlotData) {
    (void)argc;
    RValue_SetReal(&result, -1);
    // Works on a sprite and needs no instance, so there is no context check.
    CSprite* s = SpriteArg(args, 0);
    if (!s)
        return;
    if (s->kind != kSpriteKind_Skeleton) {
        Error_Raise("skeleton_slot_map: Sprite is not a Skeleton");
        return;
    }
    DSList* l = ListArg(args, 1);
    if (!l)
        return;
    if (SkeletonSpriteData* sd = s->skeleton; sd && sd->data)
        for (const auto& slot : sd->data->slots) {
            // Describes the setup pose: the attachment name is the one stored in the sprite's
            // data, and "(none)" stands for a slot that starts empty.
            const int32_t id = SlotMap(slot->name, slot->bone->name,
                                       slot->attachmentName.empty() ? "(none)" : slot->attachmentName);
            RValue v = RValue_Real(id);
            l->Add(&v);
        }
    RValue_SetReal(&result, 1);
}

SKEL_BUILTIN(F_SlotDataInstance) {
    (void)argc;
    RValue_SetReal(&result, -1);
    // A null self returns -1 quietly. Context would raise an error for it, so this test has to
    // come first.
    if (!self)
        return;
    if (!Context(self))
        return;
    CSkeletonInstance* k = Skeleton(self);
    if (!k)
        return;
    DSList* l = ListArg(args, 0);
    if (!l)
        return;
    for (const auto& slot : k->skeleton->slots) {
        if (!slot->data)
            continue;
        // Unlike the sprite variant, this reports what the slot shows at the moment, including
        // changes made by script.
        const int32_t id = SlotMap(slot->data->name, slot->data->bone->name,
                                   slot->attachment ? slot->attachment->name : "(none)");
        RValue v = RValue_Real(id);
        l->Add(&v);
    }
    RValue_SetReal(&result, 1);
}

// ---- Lists of a sprite -------------------------------------------------------------------------------------

template <int Kind>
void ListNames(RValue& result, RValue* args, const char* name) {
    // The result stays -1 even when names were added, because the list carries the answer. New
    // names go after whatever the list already holds.
    RValue_SetReal(&result, -1);
    CSprite* s = SpriteArg(args, 0);
    if (!s)
        return;
    if (s->kind != kSpriteKind_Skeleton) {
        // The wrapper passes its script name in, since one template serves four built-ins.
        Error_Raise("%s: Sprite is not a Skeleton", name);
        return;
    }
    DSList* l = ListArg(args, 1);
    if (!l || !s->skeleton || !s->skeleton->data)
        return;
    const skel::SkeletonData* d = s->skeleton->data;
    // Kind picks the collection at compile time: 0 animations, 1 skins, 2 bones, 3 slots. Each
    // instantiation contains only its own loop, and names are added in the order of the data.
    if constexpr (Kind == 0)
        for (const auto& a : d->animations)
            AddString(l, a->name);
    if constexpr (Kind == 1)
        for (const auto& a : d->skins)
            AddString(l, a->name);
    if constexpr (Kind == 2)
        for (const auto& a : d->bones)
            AddString(l, a->name);
    if constexpr (Kind == 3)
        for (const auto& a : d->slots)
            AddString(l, a->name);
}

SKEL_BUILTIN(F_AnimationList) { (void)self, (void)argc, ListNames<0>(result, args, "skeleton_animation_list"); }
SKEL_BUILTIN(F_SkinList) { (void)self, (void)argc, ListNames<1>(result, args, "skeleton_skin_list"); }
SKEL_BUILTIN(F_BoneList) { (void)self, (void)argc, ListNames<2>(result, args, "skeleton_bone_list"); }
SKEL_BUILTIN(F_SlotList) { (void)self, (void)argc, ListNames<3>(result, args, "skeleton_slot_list"); }

// ---- Drawing -----------------------------------------------------------------------------------------------

SKEL_BUILTIN(F_DrawSkeleton) {
    (void)argc;
    RValue_SetReal(&result, -1);
    int32_t id = -1;
    CSprite* s = SpriteArg(args, 0, &id);
    // An invalid reference has already raised an error in SpriteArg, but a valid sprite of another
    // kind is skipped in silence.
    if (!s || s->kind != kSpriteKind_Skeleton)
        return;
    const std::string anim = Arg_GetString(args, 1), skin = Arg_GetString(args, 2);
    const float frame = Arg_GetFloat(args, 3), x = Arg_GetFloat(args, 4), y = Arg_GetFloat(args, 5),
                xs = Arg_GetFloat(args, 6), ys = Arg_GetFloat(args, 7), angle = Arg_GetFloat(args, 8);
    const uint32_t colour = uint32_t(Arg_GetInt32(args, 9));
    const float alpha = Arg_GetFloat(args, 10);
    // The calling instance is passed along only when it shows this very sprite, so its skeleton is
    // not mixed up with the data of another one. In all other cases the drawing gets null.
    CInstance* inst = IsInstance(self) && self->sprite_index == id ? self : nullptr;
    SkeletonSprite_DrawFrame(s->skeleton, anim.c_str(), skin.c_str(), frame, x, y, xs, ys, angle, colour, alpha,
                             inst, s);
}

SKEL_BUILTIN(F_DrawSkeletonTime) {
    (void)argc, (void)self;
    RValue_SetReal(&result, -1);
    CSprite* s = SpriteArg(args, 0);
    if (!s || s->kind != kSpriteKind_Skeleton)
        return;
    const std::string anim = Arg_GetString(args, 1), skin = Arg_GetString(args, 2);
    // Argument 3 is a time here, where draw_skeleton takes a frame. The rest of the list is the
    // same, and no instance is passed on.
    const float t = Arg_GetFloat(args, 3), x = Arg_GetFloat(args, 4), y = Arg_GetFloat(args, 5),
                xs = Arg_GetFloat(args, 6), ys = Arg_GetFloat(args, 7), angle = Arg_GetFloat(args, 8);
    const uint32_t colour = uint32_t(Arg_GetInt32(args, 9));
    const float alpha = Arg_GetFloat(args, 10);
    SkeletonSprite_DrawTime(s->skeleton, anim.c_str(), skin.c_str(), t, x, y, xs, ys, angle, colour, alpha);
}

SKEL_BUILTIN(F_DrawSkeletonInstance) {
    (void)argc, (void)self;
    RValue_SetReal(&result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    // Negative ids are not looked up and end in the same message as an unknown id.
    CInstance* inst = id >= 0 ? Instance_FindById(id) : nullptr;
    if (!inst) {
        g_DebugConsole.Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonInstance* k = Instance_GetSkeleton(inst);
    if (!k) {
        g_DebugConsole.Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // The sprite comes from the target instance and not from an argument. Its skeleton data is
    // drawn together with that instance's own skeleton, and an instance that now shows another
    // kind of sprite is skipped.
    CSprite* s = Sprite_Data(inst->sprite_index);
    if (!s || s->kind != kSpriteKind_Skeleton || !s->skeleton)
        return;
    const std::string anim = Arg_GetString(args, 1), skin = Arg_GetString(args, 2);
    const float frame = Arg_GetFloat(args, 3), x = Arg_GetFloat(args, 4), y = Arg_GetFloat(args, 5),
                xs = Arg_GetFloat(args, 6), ys = Arg_GetFloat(args, 7), angle = Arg_GetFloat(args, 8);
    const uint32_t colour = uint32_t(Arg_GetInt32(args, 9));
    const float alpha = Arg_GetFloat(args, 10);
    SkeletonSprite_DrawInstance(s->skeleton, k, anim.c_str(), skin.c_str(), frame, x, y, xs, ys, angle, colour,
                                alpha);
}

SKEL_BUILTIN(F_DrawSkeletonCollision) {
    (void)argc, (void)self;
    RValue_SetReal(&result, -1);
    CSprite* s = SpriteArg(args, 0);
    if (!s || s->kind != kSpriteKind_Skeleton)
        return;
    const std::string anim = Arg_GetString(args, 1);
    // There is no skin argument, so the numbers sit one lower than in draw_skeleton. The colour in
    // argument 8 is converted, so a bad value is still noticed, but it is not passed to the
    // drawing.
    const float frame = Arg_GetFloat(args, 2), x = Arg_GetFloat(args, 3), y = Arg_GetFloat(args, 4),
                xs = Arg_GetFloat(args, 5), ys = Arg_GetFloat(args, 6), angle = Arg_GetFloat(args, 7);
    (void)Arg_GetInt32(args, 8);
    SkeletonSprite_DrawCollision(s->skeleton, anim.c_str(), frame, x, y, xs, ys, angle, s);
}

SKEL_BUILTIN(F_DrawEnableBlendModes) {
    (void)argc, (void)self;
    // One global switch, not a setting per instance or sprite: it stays as set until the next call
    // changes it.
    g_SkeletonBlendModes = Arg_GetBool(args, 0);
    RValue_SetReal(&result, -1);
}

SKEL_BUILTIN(F_DrawGetEnableBlendModes) {
    (void)argc, (void)self, (void)args;
    RValue_SetReal(&result, g_SkeletonBlendModes ? 1 : 0);
}

} // namespace

void InitSkeletonFunctions() {
    // The template number is how many arguments the function reads at most.
    // F_AttachmentCreateColour reads up to args[9] and is registered with 10, so a function that
    // starts to read a further argument needs a higher number here.
    Builtin_Add<F_AnimationSet, 2>("skeleton_animation_set", 1);
    Builtin_Add<F_AnimationGet, 1>("skeleton_animation_get", 0);
    Builtin_Add<F_AnimationMix, 3>("skeleton_animation_mix");
    Builtin_Add<F_AnimationSetExt, 3>("skeleton_animation_set_ext", 2);
    // The same function as skeleton_animation_get, registered again for the form that names a
    // track.
    Builtin_Add<F_AnimationGet, 1>("skeleton_animation_get_ext", 1);
    Builtin_Add<F_AnimationValue<Duration>, 1>("skeleton_animation_get_duration");
    Builtin_Add<F_AnimationValue<Frames>, 1>("skeleton_animation_get_frames");
    Builtin_Add<F_AnimationClear, 3>("skeleton_animation_clear", 1);
    Builtin_Add<F_SkinSet, 1>("skeleton_skin_set", 2);
    Builtin_Add<F_SkinGet, 0>("skeleton_skin_get", 2);
    Builtin_Add<F_SkinCreate, 2>("skeleton_skin_create");
    Builtin_Add<F_AttachmentSet, 2>("skeleton_attachment_set");
    Builtin_Add<F_AttachmentGet, 1>("skeleton_attachment_get", 2);
    Builtin_Add<F_AttachmentCreate, 8>("skeleton_attachment_create");
    Builtin_Add<F_AttachmentCreateColour, 10>("skeleton_attachment_create_colour");
    // Both spellings of colour are bound to one function, here and for the replace and slot
    // built-ins, so a change to one registration must be made to its twin as well.
    Builtin_Add<F_AttachmentCreateColour, 10>("skeleton_attachment_create_color");
    Builtin_Add<F_AttachmentReplace, 8>("skeleton_attachment_replace");
    Builtin_Add<F_AttachmentReplaceColour, 10>("skeleton_attachment_replace_colour");
    Builtin_Add<F_AttachmentReplaceColour, 10>("skeleton_attachment_replace_color");
    Builtin_Add<F_AttachmentDestroy, 1>("skeleton_attachment_destroy");
    Builtin_Add<F_AttachmentExists, 1>("skeleton_attachment_exists");
    Builtin_Add<F_CollisionDrawSet, 1>("skeleton_collision_draw_set");
    Builtin_Add<F_BoneMap<BoneDataGet>, 2>("skeleton_bone_data_get");
    Builtin_Add<F_BoneDataSet, 2>("skeleton_bone_data_set");
    Builtin_Add<F_BoneMap<BoneStateGet>, 2>("skeleton_bone_state_get");
    Builtin_Add<F_BoneMap<BoneStateSet>, 2>("skeleton_bone_state_set");
    Builtin_Add<F_DrawSkeleton, 11>("draw_skeleton");
    Builtin_Add<F_DrawSkeletonTime, 11>("draw_skeleton_time");
    Builtin_Add<F_DrawSkeletonInstance, 11>("draw_skeleton_instance", 4);
    Builtin_Add<F_DrawSkeletonCollision, 9>("draw_skeleton_collision");
    Builtin_Add<F_DrawEnableBlendModes, 1>("draw_enable_skeleton_blendmodes");
    Builtin_Add<F_DrawGetEnableBlendModes, 0>("draw_get_enable_skeleton_blendmodes");
    Builtin_Add<F_AnimationList, 2>("skeleton_animation_list");
    Builtin_Add<F_SkinList, 2>("skeleton_skin_list");
    Builtin_Add<F_BoneList, 2>("skeleton_bone_list");
    Builtin_Add<F_SlotList, 2>("skeleton_slot_list");
    Builtin_Add<F_SlotData, 2>("skeleton_slot_data");
    Builtin_Add<F_SlotDataInstance, 1>("skeleton_slot_data_instance");
    Builtin_Add<F_SlotColourSet, 3>("skeleton_slot_colour_set");
    Builtin_Add<F_SlotColourSet, 3>("skeleton_slot_color_set");
    Builtin_Add<F_SlotColourGet, 1>("skeleton_slot_colour_get");
    Builtin_Add<F_SlotColourGet, 1>("skeleton_slot_color_get");
    Builtin_Add<F_SlotAlphaGet, 1>("skeleton_slot_alpha_get");
    Builtin_Add<F_AnimationGetFrame, 1>("skeleton_animation_get_frame");
    Builtin_Add<F_AnimationSetFrame, 2>("skeleton_animation_set_frame");
    Builtin_Add<F_AnimationIsLooping, 1>("skeleton_animation_is_looping");
    Builtin_Add<F_AnimationIsFinished, 1>("skeleton_animation_is_finished");
    Builtin_Add<F_AnimationGetPosition, 1>("skeleton_animation_get_position");
    Builtin_Add<F_AnimationSetPosition, 2>("skeleton_animation_set_position");
    Builtin_Add<F_AnimationGetEventFrames, 2>("skeleton_animation_get_event_frames");
    Builtin_Add<F_GetMinMax, 0>("skeleton_get_minmax");
    Builtin_Add<F_GetNumBounds, 0>("skeleton_get_num_bounds");
    Builtin_Add<F_GetBounds, 1>("skeleton_get_bounds");
    Builtin_Add<F_FindSlot, 3>("skeleton_find_slot");
}
