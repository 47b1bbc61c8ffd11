/*
 * Gives scripts property access to sequence tracks, keyframes and keyframe data, and to the track
 * and keyframe lists of a sequence itself. The three InitPrototype functions pick a property table
 * by track type or data kind and attach it to an object, so type or kind must be set before they
 * run. An accessor first narrows self to its own struct, then looks for an array index among the
 * arguments, and only then touches the field. Writes that alter content report it through
 * MarkChanged, while replaced keyframe lists take a new changeStamp from g_SequenceGeneration,
 * which tells cached curve polylines that they are stale.
 */
#include "sequences/SequenceObjects.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/TextParse.h"
#include "sequences/SequenceProperties.h"
#include "sequences/SequenceReader.h"

using namespace SequenceProperty;

namespace {

// Takes two 32-bit integers, the index and then the element count. IndexOf yields a 64-bit value,
// so a caller that formats this itself has to narrow the index first.
constexpr const char* kIndexError = "trying to access index %d from an array with %d elements";

// Checks objectKind before the static_cast, because a script can call an accessor with some other
// object as self. A null pointer or a wrong kind gives null, on which the accessors return without
// effect.
template <class T, uint32_t Kind> T* As(ScriptObject* o) {
    return o && o->objectKind == Kind ? static_cast<T*>(o) : nullptr;
}
SeqTrack* Track(ScriptObject* o) { return As<SeqTrack, kObjectKind_SequenceTrack>(o); }
SeqKeyframe* Keyframe(ScriptObject* o) { return As<SeqKeyframe, kObjectKind_SequenceKeyframe>(o); }
SeqKeyframeData* Data(ScriptObject* o) { return As<SeqKeyframeData, kObjectKind_SequenceKeyframeData>(o); }

// The value's text form (a number is written as its text), copied.
void SetText(char** text, RValue* value) {
    // The copy is made before the old text is freed, so the old buffer is still alive while the
    // value is being converted. The new copy is owned by the field and is released through
    // MemoryManager, like the one it replaces.
    char* copy = Sequence_CopyText(Arg_GetString(value, 0));
    MemoryManager::Free(*text);
    *text = copy;
}

// Clip masks, their mask and subject parts, and groups work through their sub-tracks and expose no
// keyframes. For them the keyframes getter answers -1 and the setter raises an error.
bool HasStore(int32_t type) {
    return type != kTrack_ClipMask && type != kTrack_ClipMaskMask && type != kTrack_ClipMaskSubject &&
           type != kTrack_Group;
}

// ---- tracks

void TrackGetType(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    // A scalar property answers only when it is read without an index. With one, result is left as
    // the caller passed it.
    if (t && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, t->type);
}
void TrackGetName(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (t && NoIndex(IndexOf(argc, args, 0))) RValue_SetString(result, t->name ? t->name : "");
}
void TrackSetName(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (!t || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    SetText(&t->name, args[0]);
    // The sub-type follows from the name and has no setter of its own, so it must be derived again
    // on each rename. Renaming a track to "scale" makes it 15, and a name that is not in the table
    // makes it 0.
    t->subType = SequenceTrack_SubTypeFromName(t->name);
    t->MarkChanged();
}
void TrackGetSubType(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (t && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, t->subType);
}
void TrackGetTraits(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (!t || !NoIndex(IndexOf(argc, args, 0))) return;
    // The result is overwritten by plain assignment here, not through one of the RValue_Set
    // functions, so whatever it held is released first. Traits are returned as a 32-bit integer
    // value, which keeps the bit pattern, where the neighbouring getters return reals.
    RValue_Free(result);
    *result = RValue_Int32(int32_t(t->traits));
}
void TrackSetTraits(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (t && NoIndex(IndexOf(argc + 1, args, 1))) t->traits = uint32_t(RValue_ToInt32(args[0]));
}
void TrackGetTracks(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    if (SeqTrack* t = Track(self)) GetList(t->subTracks, result, IndexOf(argc, args, 0), kIndexError);
}
void TrackSetTracks(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (!t) return;
    // The new list is collected in a local vector and swapped in only after SetList has accepted
    // it. A bad entry therefore leaves the existing sub-tracks and their parent pointers as they
    // were.
    std::vector<SeqTrack*> list;
    if (!SetList(t, &list, args, argc, kObjectKind_SequenceTrack,
                 "Can't currently set an individual element of the tracks property",
                 "Entry %d in array passed to tracks property is not a track"))
        return;
    for (SeqTrack* s : list) s->parent = t;
    t->subTracks.swap(list);
    t->MarkChanged();
}
void TrackGetVisible(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (t && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, t->hidden ? 0 : 1);
}
void TrackSetVisible(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    // Scripts see "visible" while the field stores its opposite, so the value is inverted both
    // here and in the getter. "enabled" and the disabled field are paired in the same way.
    if (t && NoIndex(IndexOf(argc + 1, args, 1))) t->hidden = !RValue_ToBool(args[0]);
}
void TrackGetEnabled(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (t && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, t->disabled ? 0 : 1);
}
void TrackSetEnabled(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (t && NoIndex(IndexOf(argc + 1, args, 1))) t->disabled = !RValue_ToBool(args[0]);
}
void TrackGetLinked(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (t && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, t->linked ? 1 : 0);
}
void TrackGetLinkedTrack(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (!t || !NoIndex(IndexOf(argc, args, 0))) return;
    // A track without a link reads as the number -1, not as undefined, so scripts can compare the
    // result with -1.
    if (t->linked)
        RValue_SetObject(result, t->linked);
    else
        RValue_SetReal(result, -1);
}
void TrackGetKeyframes(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (!t) return;
    if (!HasStore(t->type)) {
        RValue_SetReal(result, -1);
        return;
    }
    // Keyframes() follows the link chain to its end, so a linked track shows the keyframes of the
    // track it finally points to and not its own store.
    GetList(t->Keyframes()->keys, result, IndexOf(argc, args, 0), kIndexError);
}
void TrackSetKeyframes(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (!t) return;
    if (!HasStore(t->type)) {
        Error_Raise("Track data is corrupted");
        return;
    }
    // Writing goes to the same store that reading uses, the one at the end of the link chain.
    // Other tracks linked to that owner therefore see the new keyframes too. The owner, not the
    // track the script named, is passed to SetList because it is the object that will hold the
    // references.
    SeqTrack* owner = t->LinkEnd();
    SeqKeyframeStore* store = &owner->store;
    if (SetList(owner, &store->keys, args, argc, kObjectKind_SequenceKeyframe,
                "Can't currently set an individual element of the keyframes property",
                "Invalid value found in keyframe array passed to keyframes property"))
        store->changeStamp = g_SequenceGeneration++;  // the curves of a parameter track are built again
}
void TrackGetInterpolation(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (t && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, t->interpolation);
}
void TrackSetInterpolation(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (!t || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    const int32_t v = RValue_ToInt32(args[0]);
    // Only 0 and 1 are accepted. Anything else keeps the old mode and writes a console line
    // instead of raising a script error, so setting 2 prints 2.000000 and the game goes on. The
    // stamp changes because the interpolation mode affects what is read between keyframes.
    if (v == 0 || v == 1) {
        t->interpolation = v;
        t->store.changeStamp = g_SequenceGeneration++;
    } else {
        g_DebugConsole.Output("Trying to set interpolation property of track to out-of-bounds value %f\n",
                              RValue_ToReal(args[0]));
    }
}

// A clip mask's "mask" (type 9) and "subject" (type 10): its first sub-track of that type, which a track of that type
// written replaces in its place in the list (or goes to the front of the list when there is none).
template <int32_t Type>
void TrackGetChildOfType(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (!t || !NoIndex(IndexOf(argc, args, 0))) return;
    for (SeqTrack* s : t->subTracks)
        if (s && s->type == Type) {
            RValue_SetObject(result, s);
            return;
        }
    RValue_SetReal(result, -1);
}
template <int32_t Type>
void TrackSetChildOfType(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqTrack* t = Track(self);
    if (!t || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    const RValue* v = args[0];
    // The value must be a struct that is a track of exactly the type this instantiation handles. A
    // number, another kind of object or a track of a different type is refused before the list is
    // touched.
    SeqTrack* child = RValue_GetKind(v) == RVK_Struct ? Track(v->obj) : nullptr;
    if (!child || child->type != Type) {
        Error_Raise("Attempting to set %s track to an invalid value", Type == kTrack_ClipMaskMask ? "mask" : "subject");
        return;
    }
    // Replacing in place keeps the order of the other sub-tracks. With sub-tracks of types 9, 10
    // and 1, writing "subject" changes the second entry only. With no type 10 present, the new
    // track becomes the first entry and the others move back by one.
    auto at = std::find_if(t->subTracks.begin(), t->subTracks.end(),
                           [](const SeqTrack* s) { return s && s->type == Type; });
    if (at != t->subTracks.end())
        *at = child;
    else
        t->subTracks.insert(t->subTracks.begin(), child);
    child->parent = t;
    // The track may be older than the child it now points to, so the collector has to be told
    // about the new reference. Without the barrier it could miss the child and free it while it is
    // still in the list.
    GC_WriteBarrier(t, child);
    t->MarkChanged();
}

// The order matters: "interpolation" stands last so that a shorter count can leave it off for
// tracks that do not offer it. Entries with a null setter have no write accessor.
const ScriptObject::ClassProperty kTrackProperties[] = {
    {"type", TrackGetType, nullptr},
    {"name", TrackGetName, TrackSetName},
    {"subType", TrackGetSubType, nullptr},
    {"traits", TrackGetTraits, TrackSetTraits},
    {"tracks", TrackGetTracks, TrackSetTracks},
    {"visible", TrackGetVisible, TrackSetVisible},
    {"enabled", TrackGetEnabled, TrackSetEnabled},
    {"linked", TrackGetLinked, nullptr},
    {"linkedTrack", TrackGetLinkedTrack, nullptr},
    {"keyframes", TrackGetKeyframes, TrackSetKeyframes},
    {"interpolation", TrackGetInterpolation, TrackSetInterpolation},
};
// The number of leading entries in kTrackProperties that are common to the track classes; real,
// colour and audio-effect tracks pass one more to include "interpolation". A new common property
// has to go before that entry, raise this count, and be added to the clip mask table below, which
// copies the entries one by one.
constexpr int32_t kPlainTrackPropertyCount = 10;
const ScriptObject::ClassProperty kClipMaskTrackProperties[] = {
    kTrackProperties[0], kTrackProperties[1], kTrackProperties[2], kTrackProperties[3], kTrackProperties[4],
    kTrackProperties[5], kTrackProperties[6], kTrackProperties[7], kTrackProperties[8], kTrackProperties[9],
    {"mask", TrackGetChildOfType<kTrack_ClipMaskMask>, TrackSetChildOfType<kTrack_ClipMaskMask>},
    {"subject", TrackGetChildOfType<kTrack_ClipMaskSubject>, TrackSetChildOfType<kTrack_ClipMaskSubject>},
};

// One holder for each track class, null at first and handed to InitClass by address, so that
// tracks of the same class share it. Two classes must not use the same holder, since their
// property tables or class names differ.
ScriptObject* s_trackPrototype = nullptr;
ScriptObject* s_realTrackPrototype = nullptr;
ScriptObject* s_colourTrackPrototype = nullptr;
ScriptObject* s_audioEffectTrackPrototype = nullptr;
ScriptObject* s_clipMaskTrackPrototype = nullptr;

// ---- keyframes

template <float SeqKeyframe::*F>
void KeyGetF(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqKeyframe* k = Keyframe(self);
    if (k && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, k->*F);
}
// The member pointer is a template argument, so one body serves both "frame" and "length" while
// still giving the plain function pointer that the property table needs. The script's double is
// narrowed to float on the way in.
template <float SeqKeyframe::*F>
void KeySetF(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframe* k = Keyframe(self);
    if (!k || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    k->*F = float(RValue_ToReal(args[0]));
    k->MarkChanged();
}
template <bool SeqKeyframe::*F>
void KeyGetB(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqKeyframe* k = Keyframe(self);
    if (k && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, k->*F ? 1 : 0);
}
template <bool SeqKeyframe::*F>
void KeySetB(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframe* k = Keyframe(self);
    if (!k || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    k->*F = RValue_ToBool(args[0]);
    k->MarkChanged();
}
void KeyGetChannels(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqKeyframe* k = Keyframe(self);
    if (!k) return;
    // Sorting works on a copy, because the stored order is insertion order and FirstChannel()
    // depends on it. An index given by the script counts places in the sorted list and is not a
    // channel number: with channels 5 and 2 stored, index 0 gives the data of channel 2.
    std::vector<SeqKeyframeData*> sorted = k->channels;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SeqKeyframeData* a, const SeqKeyframeData* b) { return a->channel < b->channel; });
    GetList(sorted, result, IndexOf(argc, args, 0), kIndexError);
}
void KeySetChannels(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframe* k = Keyframe(self);
    if (!k) return;
    // As with sub-tracks, the entries are checked into a local list first, and the old channels
    // are cleared only once the whole array has been accepted.
    std::vector<SeqKeyframeData*> list;
    if (!SetList(k, &list, args, argc, kObjectKind_SequenceKeyframeData,
                 "Can't currently set an individual element of the channels property",
                 "Entry %d in array passed to channels property is not an keyframe channel"))
        return;
    // One data object per channel number: a later one replaces an earlier one in its place.
    k->channels.clear();
    // For entries A, B and C with channel numbers 0, 1 and 0, A and B are appended, then C finds A
    // and takes its place, leaving C, B. This keeps channel numbers unique at the time of writing,
    // so a lookup by number has one answer.
    for (SeqKeyframeData* d : list) {
        bool replaced = false;
        for (SeqKeyframeData*& e : k->channels)
            if (e->channel == d->channel) {
                e = d;
                replaced = true;
            }
        if (!replaced) k->channels.push_back(d);
    }
    k->MarkChanged();
}

const ScriptObject::ClassProperty kKeyframeProperties[] = {
    {"frame", KeyGetF<&SeqKeyframe::frame>, KeySetF<&SeqKeyframe::frame>},
    {"length", KeyGetF<&SeqKeyframe::length>, KeySetF<&SeqKeyframe::length>},
    {"stretch", KeyGetB<&SeqKeyframe::stretch>, KeySetB<&SeqKeyframe::stretch>},
    {"disabled", KeyGetB<&SeqKeyframe::disabled>, KeySetB<&SeqKeyframe::disabled>},
    {"channels", KeyGetChannels, KeySetChannels},
};
ScriptObject* s_keyframePrototype = nullptr;

// ---- keyframe data

void DataGetChannel(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (d && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, d->channel);
}
void DataSetChannel(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    // The comma joins the assignment and MarkChanged into one statement, so both depend on the if.
    // Splitting them without adding braces would report a change even when the object is null or
    // an index was given. The integer and boolean setters below are built the same way.
    if (d && NoIndex(IndexOf(argc + 1, args, 1))) d->channel = RValue_ToInt32(args[0]), d->MarkChanged();
}
template <int32_t SeqKeyframeData::*F>
void DataGetI(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (d && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, d->*F);
}
template <int32_t SeqKeyframeData::*F>
void DataSetI(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (d && NoIndex(IndexOf(argc + 1, args, 1))) d->*F = RValue_ToInt32(args[0]), d->MarkChanged();
}
template <bool SeqKeyframeData::*F>
void DataGetB(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (d && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, d->*F ? 1 : 0);
}
template <bool SeqKeyframeData::*F>
void DataSetB(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (d && NoIndex(IndexOf(argc + 1, args, 1))) d->*F = RValue_ToBool(args[0]), d->MarkChanged();
}
void DataGetText(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (d && NoIndex(IndexOf(argc, args, 0))) RValue_SetString(result, d->text ? d->text : "");
}
void DataSetText(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (!d || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    SetText(&d->text, args[0]);
    d->MarkChanged();
}
// The alignment word: horizontal in bits 0-7, vertical in bits 8-15.
template <int Shift>
void DataGetAlign(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    // The template argument is the bit position of the byte: 8 for "alignmentV" and 0 for
    // "alignmentH". An alignment of 0x0201 reads as 2 vertically and 1 horizontally.
    SeqKeyframeData* d = Data(self);
    if (!d || !NoIndex(IndexOf(argc, args, 0))) return;
    RValue_Free(result);
    *result = RValue_Int32(int32_t((d->alignment >> Shift) & 0xFF));
}
template <int Shift>
void DataSetAlign(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (!d || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    // The value is cut to one byte so that a large or negative number cannot spill into the other
    // half of the word; 257 becomes 1.
    const uint32_t v = uint32_t(RValue_ToInt32(args[0])) & 0xFF;
    // Clears the chosen byte, keeps the other one, drops everything above bit 15 and then puts the
    // new byte in. Setting the vertical part of 0x0102 to 2 leaves 0x0002 after masking and gives
    // 0x0202.
    d->alignment = (d->alignment & ~(0xFFu << Shift) & 0xFFFFu) | v << Shift;
    d->MarkChanged();
}
void DataGetSequence(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (!d || !NoIndex(IndexOf(argc, args, 0))) return;
    // The data stores a table index, not a pointer, so the sequence is looked up on each read. An
    // index that no longer finds a sequence reads as -1.
    if (Sequence* s = Sequence_Get(d->index))
        RValue_SetObject(result, s);
    else
        RValue_SetReal(result, -1);
}
void DataSetSequence(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (!d || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    const RValue* v = args[0];
    int32_t index = -1;
    // A struct has to be a sequence, otherwise the index becomes -1 and takes the same error path
    // as a bad number. Since only the index is kept, no object reference is stored and no write
    // barrier is needed.
    if (RValue_GetKind(v) == RVK_Struct)
        index = v->obj && v->obj->objectKind == kObjectKind_Sequence ? static_cast<Sequence*>(v->obj)->index : -1;
    else
        index = RValue_ToInt32(v);
    if (!Sequence_Get(index)) {
        Error_Raise("Invalid sequence passed to sequence property of keyframe channel");
        return;
    }
    d->index = index;
    d->MarkChanged();
}
void DataGetValue(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (d && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, d->value);
}
void DataSetValue(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (!d || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    d->value = float(RValue_ToReal(args[0]));
    // A plain value replaces any curve. Both ways of naming one are cleared, because HasCurve() is
    // true as long as either is set.
    d->curveIndex = -1;
    d->curve = nullptr;
    d->MarkChanged();
}
// A colour to scripts: [alpha, red, green, blue], each byte divided by 255 (red in the low byte of the word).
void DataGetColour(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (!d) return;
    // Maps the script order of alpha, red, green, blue to bit positions in the word. For
    // 0xFF0000FF the components are 1, 1, 0 and 0, which is opaque red.
    const int shifts[4] = {24, 0, 8, 16};
    const int64_t index = IndexOf(argc, args, 0);
    auto component = [&](int i) { return double(float(double((d->colour >> shifts[i]) & 0xFF) / 255.0)); };
    // With an index, a single component is returned and no array is created. The valid range is 0
    // to 3, and anything else raises the index error with a length of 4.
    if (index != kNoIndex) {
        if (index < 0 || index > 3)
            Error_Raise(kIndexError, int32_t(index), 4);
        else
            RValue_SetReal(result, component(int(index)));
        return;
    }
    ScriptArray* a = ScriptArray_CreateLength(4);
    for (int i = 0; i < 4; ++i) a->items[i] = RValue_Real(component(i));
    RValue_SetArray(result, a);
}
// From [alpha, red, green, blue] in 0..1 (each times 255, truncated, its low byte) or from a number, the word itself.
void DataSetColour(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (!d || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    const RValue* v = args[0];
    uint32_t colour = 0;
    if (RValue_GetKind(v) == RVK_Array) {
        // The alpha component cannot be left out: an array of any length other than 4 is refused
        // and the old colour stays.
        if (!v->arr || v->arr->length != 4) {
            Error_Raise("Invalid array passed to color property");
            return;
        }
        uint32_t c[4];
        // There is no clamping, only the low byte is kept. 0.5 gives 127.5 and is cut to 127,
        // while 2.0 gives 510 and wraps to 254.
        for (int i = 0; i < 4; ++i) c[i] = uint32_t(Double_Trunc32(RValue_ToReal(&v->arr->items[i]) * 255.0)) & 0xFF;
        // Puts red in the low byte and blue above green, the reverse of the array order. [1, 0.5,
        // 0, 0] becomes 0xFF00007F.
        colour = c[0] << 24 | c[3] << 16 | c[2] << 8 | c[1];
    } else {
        colour = uint32_t(RValue_ToInt32(v));
    }
    d->colour = colour;
    // As with a real value, a fixed colour takes the place of the curve, so both curve fields are
    // reset.
    d->curveIndex = -1;
    d->curve = nullptr;
    d->MarkChanged();
}
// "curve": the embedded curve, or the game's curve that the data names, else -1; written with a curve struct (one in
// the curve table is named by its index, a free-standing one is embedded) or the index of a curve of the table.
void DataGetCurve(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (!d || !NoIndex(IndexOf(argc, args, 0))) return;
    // An embedded curve takes precedence over the table index. The setter below keeps at most one
    // of the two in use.
    AnimationCurve* c = d->curve ? d->curve : AnimCurve_Get(d->curveIndex);
    if (c)
        RValue_SetObject(result, c);
    else
        RValue_SetReal(result, -1);
}
void DataSetCurve(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (!d || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    const RValue* v = args[0];
    AnimationCurve* c = nullptr;
    if (RValue_GetKind(v) == RVK_Struct && v->obj && v->obj->objectKind == kObjectKind_AnimationCurve) {
        c = static_cast<AnimationCurve*>(v->obj);
    } else {
        // Anything that is not a curve struct is converted to a number and looked up in the curve
        // table. A failed lookup raises the error before the data is changed.
        c = AnimCurve_Get(RValue_ToInt32(v));
        if (!c) {
            Error_Raise("Invalid curve passed to curve property of keyframe channel");
            return;
        }
    }
    // An index of -1 marks a curve outside the table, which must be held by pointer because there
    // is no index to find it by. A table curve with index 3 is stored as curveIndex 3 with a null
    // pointer. The value and colour fields are not touched, so they keep what was last written.
    if (c->index == -1) {
        d->curve = c;
        d->curveIndex = -1;
    } else {
        d->curve = nullptr;
        d->curveIndex = c->index;
    }
    GC_WriteBarrier(d, c);
    d->MarkChanged();
}
void DataGetEvents(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (!d) return;
    const int64_t index = IndexOf(argc, args, 0);
    const int32_t count = int32_t(d->messages.size());
    if (index != kNoIndex) {
        // The count is also the first invalid index: with two messages, 0 and 1 are accepted and 2
        // raises the error. An empty list has no valid index.
        if (index < 0 || index >= count)
            Error_Raise("Trying to access entry %d in an array with %d elements", int32_t(index), count);
        else
            RValue_SetString(result, d->messages[size_t(index)] ? d->messages[size_t(index)] : "");
        return;
    }
    // Builds a new array on each read, so replacing elements of the returned array does not change
    // the keyframe. A script has to assign the array back to "events" for that. With no messages
    // the array has length 0.
    ScriptArray* a = ScriptArray_CreateLength(count);
    for (int32_t i = 0; i < count; ++i) RValue_SetString(&a->items[i], d->messages[size_t(i)] ? d->messages[size_t(i)] : "");
    RValue_SetArray(result, a);
}
void DataSetEvents(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    SeqKeyframeData* d = Data(self);
    if (!d) return;
    if (IndexOf(argc + 1, args, 1) != kNoIndex) {
        Error_Raise("Can't currently set an individual element of the events property");
        return;
    }
    const RValue* v = args[0];
    // A value that is not an array is ignored without an error, and the old messages stay.
    if (RValue_GetKind(v) != RVK_Array || !v->arr) return;
    const ScriptArray* a = v->arr;
    // All entries are checked before any old message is freed. If entry 2 of 3 is a number, the
    // error names it and the existing list is still whole; checking while copying would leave the
    // list half replaced.
    for (int32_t i = 0; i < a->length; ++i)
        if (RValue_GetKind(&a->items[i]) != RVK_String) {
            Error_Raise("Entry %d in array passed to events property is not a string", i);
            return;
        }
    // The strings are owned by this object, and clearing the vector frees only the pointers, so
    // each string is released first. An empty array passes the check above and ends up here, which
    // is how a script removes the messages.
    for (char* m : d->messages) MemoryManager::Free(m);
    d->messages.clear();
    for (int32_t i = 0; i < a->length; ++i) d->messages.push_back(Sequence_CopyText(Value_GetStringOrEmpty(&a->items[i])));
    d->MarkChanged();
}

#define CHANNEL {"channel", DataGetChannel, DataSetChannel}
// The one index field appears under a different property name for each kind, such as "spriteIndex"
// or "soundIndex". What the number refers to depends on the data's kind, and the integer setter
// stores it without looking it up.
#define INDEX(name) {name, DataGetI<&SeqKeyframeData::index>, DataSetI<&SeqKeyframeData::index>}
const ScriptObject::ClassProperty kPlainData[] = {CHANNEL};
const ScriptObject::ClassProperty kGraphicData[] = {CHANNEL, INDEX("spriteIndex")};
const ScriptObject::ClassProperty kInstanceData[] = {CHANNEL, INDEX("objectIndex")};
const ScriptObject::ClassProperty kParticleData[] = {CHANNEL, INDEX("particleSystemIndex")};
const ScriptObject::ClassProperty kTextData[] = {
    CHANNEL,
    {"text", DataGetText, DataSetText},
    {"wrap", DataGetB<&SeqKeyframeData::wrap>, DataSetB<&SeqKeyframeData::wrap>},
    {"alignmentV", DataGetAlign<8>, DataSetAlign<8>},
    {"alignmentH", DataGetAlign<0>, DataSetAlign<0>},
    INDEX("fontIndex")};
const ScriptObject::ClassProperty kSequenceData[] = {CHANNEL, {"sequence", DataGetSequence, DataSetSequence}};
const ScriptObject::ClassProperty kAudioData[] = {
    CHANNEL, INDEX("soundIndex"),
    {"emitterIndex", DataGetI<&SeqKeyframeData::emitterIndex>, DataSetI<&SeqKeyframeData::emitterIndex>},
    {"playbackMode", DataGetI<&SeqKeyframeData::playbackMode>, DataSetI<&SeqKeyframeData::playbackMode>}};
const ScriptObject::ClassProperty kSpriteFramesData[] = {CHANNEL, INDEX("imageIndex")};
// "value" is bound by kind: boolValue here, text for strings and the float value for real data.
// The accessors do not check the kind, so these tables alone decide which field a script reaches.
const ScriptObject::ClassProperty kBoolData[] = {
    CHANNEL, {"value", DataGetB<&SeqKeyframeData::boolValue>, DataSetB<&SeqKeyframeData::boolValue>}};
const ScriptObject::ClassProperty kStringData[] = {CHANNEL, {"value", DataGetText, DataSetText}};
// Both spellings lead to the same accessors and the same field, so a change through one is visible
// through the other.
const ScriptObject::ClassProperty kColourData[] = {CHANNEL,
                                                   {"color", DataGetColour, DataSetColour},
                                                   {"colour", DataGetColour, DataSetColour},
                                                   {"curve", DataGetCurve, DataSetCurve}};
const ScriptObject::ClassProperty kRealData[] = {CHANNEL, {"value", DataGetValue, DataSetValue},
                                                 {"curve", DataGetCurve, DataSetCurve}};
const ScriptObject::ClassProperty kMessageData[] = {CHANNEL, {"events", DataGetEvents, DataSetEvents}};
#undef CHANNEL
#undef INDEX

// Links a keyframe data kind to its script class name, prototype name and property table. The rows
// cannot be const, because InitClass is given the address of holder in the row.
struct DataClass {
    int32_t kind;
    const char* name;
    const char* prototype;
    const ScriptObject::ClassProperty* table;
    int32_t count;
    ScriptObject* holder;
};
// The prototype name is formed by joining string literals, so name has to be a literal. The count
// comes from sizeof, so table has to be a real array; a pointer would compile and give a wrong
// count.
#define CLASS(kind, name, table) {kind, name, name "Prototype", table, int32_t(sizeof table / sizeof table[0]), nullptr}
// The row with kind 0 must stay last, since SeqKeyframeData_InitPrototype takes the last row as
// its default. Real and audio-effect data share a property table but have separate rows, and so
// separate class names and prototypes.
DataClass s_dataClasses[] = {
    CLASS(kTrack_Graphic, "SequenceGraphicKeyframeData", kGraphicData),
    CLASS(kTrack_Audio, "SequenceAudioKeyframeData", kAudioData),
    CLASS(kTrack_Real, "SequenceRealKeyframeData", kRealData),
    CLASS(kTrack_Colour, "SequenceColourKeyframeData", kColourData),
    CLASS(kTrack_Bool, "SequenceBoolKeyframeData", kBoolData),
    CLASS(kTrack_String, "SequenceStringKeyframeData", kStringData),
    CLASS(kTrack_Sequence, "SequenceSequenceKeyframeData", kSequenceData),
    CLASS(kTrack_SpriteFrames, "SequenceSpriteFramesKeyframeData", kSpriteFramesData),
    CLASS(kTrack_Instance, "SequenceInstanceKeyframeData", kInstanceData),
    CLASS(kKeyframe_Message, "SequenceMessageEventKeyframeData", kMessageData),
    CLASS(kTrack_Text, "SequenceTextKeyframeData", kTextData),
    CLASS(kTrack_Particle, "SequenceParticleKeyframeData", kParticleData),
    CLASS(kTrack_AudioEffect, "SequenceAudioEffectKeyframeData", kRealData),
    CLASS(0, "SequenceKeyframeData", kPlainData),
};
#undef CLASS

}  // namespace

void SeqTrack_InitPrototype(SeqTrack* t) {
    switch (t->type) {
        // Real, colour and audio-effect tracks get the eleventh property, "interpolation", by
        // passing the plain count plus one over the same table.
        case kTrack_Real:
            t->InitClass(&s_realTrackPrototype, "SequenceRealTrack", "SequenceRealTrackPrototype", kTrackProperties,
                         kPlainTrackPropertyCount + 1);
            break;
        case kTrack_Colour:
            t->InitClass(&s_colourTrackPrototype, "SequenceColourTrack", "SequenceColourPrototype", kTrackProperties,
                         kPlainTrackPropertyCount + 1);
            break;
        case kTrack_AudioEffect:
            t->InitClass(&s_audioEffectTrackPrototype, "SequenceAudioEffectTrack", "SequenceAudioEffectTrackPrototype",
                         kTrackProperties, kPlainTrackPropertyCount + 1);
            break;
        // Only the clip mask itself offers "mask" and "subject". The tracks stored under those
        // names have types 9 and 10 and fall to the default class.
        case kTrack_ClipMask:
            t->InitClass(&s_clipMaskTrackPrototype, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype",
                         kClipMaskTrackProperties,
                         int32_t(sizeof kClipMaskTrackProperties / sizeof kClipMaskTrackProperties[0]));
            break;
        default:
            t->InitClass(&s_trackPrototype, "SequenceTrack", "SequenceTrackPrototype", kTrackProperties,
                         kPlainTrackPropertyCount);
            break;
    }
}

void SeqKeyframe_InitPrototype(SeqKeyframe* k) {
    k->InitClass(&s_keyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype", kKeyframeProperties,
                 int32_t(sizeof kKeyframeProperties / sizeof kKeyframeProperties[0]));
}

void SeqKeyframeData_InitPrototype(SeqKeyframeData* d) {
    // Starts from the last row, so a kind without a row of its own still gets a class, one that
    // has only "channel". This applies to moments, kind 16, and to group and clip mask kinds.
    DataClass* c = &s_dataClasses[sizeof s_dataClasses / sizeof s_dataClasses[0] - 1];
    for (DataClass& e : s_dataClasses)
        if (e.kind == d->kind) {
            c = &e;
            break;
        }
    d->InitClass(&c->holder, c->name, c->prototype, c->table, c->count);
}

// Matches names without regard to case, so "Position" and "position" both give 14. Several names
// are aliases, as with "rotation" and "image_angle", which both give 8. A null or unknown name
// gives 0, a number no entry uses, so 0 can be read as no special meaning.
int32_t SequenceTrack_SubTypeFromName(const char* name) {
    static const struct {
        const char* name;
        int32_t subType;
    } kNames[] = {
        {"gain", 5}, {"pitch", 6}, {"falloff", 7}, {"rotation", 8}, {"image_angle", 8}, {"blend_add", 9},
        {"blend_multiply", 10}, {"image_blend", 10}, {"mask", 12}, {"subject", 13}, {"position", 14},
        {"scale", 15}, {"origin", 16}, {"image_speed", 17}, {"image_index", 18}, {"frameSize", 20},
        {"frame_size", 20}, {"characterSpacing", 21}, {"character_spacing", 21}, {"lineSpacing", 22},
        {"line_spacing", 22}, {"paragraphSpacing", 23}, {"paragraph_spacing", 23}, {"texteffect_thickness", 24},
        {"texteffect_coreColour", 25}, {"texteffect_glowStart", 26}, {"texteffect_glowEnd", 27},
        {"texteffect_glowColour", 28}, {"texteffect_outlineDist", 29}, {"texteffect_outlineColour", 30},
        {"textEffect_shadowSoftness", 31}, {"textEffect_shadowOffset", 32}, {"textEffect_shadowColour", 33},
        {"audioEffect_bus", 34}, {"audioEffect_bitcrusher", 35}, {"audioEffect_compressor", 36},
        {"audioEffect_delay", 37}, {"audioEffect_gain", 38}, {"audioEffect_hishelf", 39},
        {"audioEffect_hpf2", 40}, {"audioEffect_loshelf", 41}, {"audioEffect_lpf2", 42},
        {"audioEffect_peakeq", 43}, {"audioEffect_reverb1", 44}, {"audioEffect_tremolo", 45},
    };
    if (!name) return 0;
    for (const auto& n : kNames)
        if (strcasecmp(n.name, name) == 0) return n.subType;
    return 0;
}

// The sequence's own property accessors reach its lists through this function and the three below,
// so the index handling and error texts stay the same as for tracks.
void SequenceObjects_GetTracks(Sequence* s, RValue* result, int32_t argc, RValue** args) {
    GetList(s->tracks, result, IndexOf(argc, args, 0), kIndexError);
}

// Writing [a, b, c] stores c, b, a. The reversal is done on the local list after SetList has
// accepted it, so a refused array leaves the sequence's tracks untouched.
void SequenceObjects_SetTracks(Sequence* s, int32_t argc, RValue** args) {
    std::vector<SeqTrack*> list;
    if (!SetList(s, &list, args, argc, kObjectKind_SequenceTrack,
                 "Can't currently set an individual element of the tracks property",
                 "Entry %d in array passed to tracks property is not a track"))
        return;
    // Each element goes to the front of the list in turn: the list holds them in reverse order.
    std::reverse(list.begin(), list.end());
    s->tracks.swap(list);
    s->MarkChanged();
}

// Serves the message and the moment store alike. Unlike the keyframes of a track, the list can
// only be read whole: when an index is given, result is not filled in.
void SequenceObjects_GetKeyframes(SeqKeyframeStore* store, RValue* result, int32_t argc, RValue** args) {
    if (NoIndex(IndexOf(argc, args, 0))) GetList(store->keys, result, kNoIndex, kIndexError);
}

// The store has to be one of the two belonging to s, because s is passed to SetList as the object
// that holds the new references. The stamp moves on only after the list has been replaced, so a
// refused array does not count as a change.
void SequenceObjects_SetKeyframes(Sequence* s, SeqKeyframeStore* store, int32_t argc, RValue** args) {
    if (SetList(s, &store->keys, args, argc, kObjectKind_SequenceKeyframe,
                "Can't currently set an individual element of the keyframes property",
                "Invalid value found in keyframe array passed to keyframes property"))
        store->changeStamp = g_SequenceGeneration++;
}
