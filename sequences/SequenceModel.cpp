/*
 * Turns the SEQN chunk into sequences of tracks, keyframes and per-channel data, which stay alive
 * through the collector's Mark calls, and gives scripts access to a sequence through getter and
 * setter pairs. Sequence_LoadChunk creates the sequences, Sequence_Load reads one record and
 * ReadTrack recurses into sub-tracks, filling an id table on the way. Sequence_ResolveLinks needs
 * that table, so it has to run before Sequence_ForgetTrackIds empties it. During playback
 * SequenceTrack_Evaluate reads values from polylines built out of the keyframes. These are cached,
 * and change stamps drawn from the rising counter g_SequenceGeneration tell when they are out of
 * date.
 */
#include "sequences/SequenceModel.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "audio/AudioBus.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/TextParse.h"
#include "sequences/SequenceObjects.h"

// Sequence_Create enters a sequence here, and LeaveTable takes it out again. A Sequence made with
// plain new has no place in it.
SequenceTable g_Sequences;

namespace {

ScriptObject* s_sequencePrototype = nullptr;
uint32_t s_nextTrackId = 0;
// The tracks of the game data by id, for the links that name them (kept until the game is prepared). Ids count on
// from load to load, so the table starts at the first id given since it was last emptied.
std::vector<SeqTrack*> s_tracksById;
// A track's slot is its id less this value: with 500 here, id 503 lies in slot 3.
uint32_t s_firstTableId = 0;

// Stands for "no array index". It is 2147483648, held in 64 bits so that it stays positive and
// lies just above the int32 range.
constexpr int64_t kNoIndex = int64_t(0x80000000u);
int64_t IndexOf(int32_t argc, RValue** args, int32_t at) {
    return argc > at && args[at] ? RValue_ToInt64(args[at]) : kNoIndex;
}
// Raises the script error when an index was given. The false return then makes the accessor leave
// without touching its result or the sequence.
bool NoIndex(int64_t index) {
    if (index == kNoIndex) return true;
    Error_Raise("trying to index a property which is not an array");
    return false;
}
// The kind is checked before the cast, so an accessor called on some other object, or on null,
// gets null and does nothing.
Sequence* AsSequence(ScriptObject* o) {
    return o && o->objectKind == kObjectKind_Sequence ? static_cast<Sequence*>(o) : nullptr;
}

void GetName(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    Sequence* s = AsSequence(self);
    if (s && NoIndex(IndexOf(argc, args, 0))) RValue_SetString(result, s->name ? s->name : "");
}
// A setter has its value in args[0] and the index behind it in args[1]. Passing argc + 1 lets
// IndexOf look at args[1] when argc is 1.
void SetName(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    Sequence* s = AsSequence(self);
    if (!s || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    // The copy is made before the old name is freed, so the order also holds if the new text
    // points into the old name.
    char* copy = Sequence_CopyText(Arg_GetString(args[0], 0));
    MemoryManager::Free(s->name);
    s->name = copy;
}
// The member pointer is a template argument, so each property gets a function of its own with the
// plain signature that the property table needs.
template <float Sequence::*F> void GetF(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    Sequence* s = AsSequence(self);
    if (s && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, s->*F);
}
// Floor 1 stores a negative value as 0 (the length); floor 2 anything not above 0, NaN too, as 0 (the volume).
template <float Sequence::*F, int Floor = 0>
void SetF(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    Sequence* s = AsSequence(self);
    if (!s || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    float v = float(RValue_ToReal(args[0]));
    // Comparisons with NaN are false, so !(v > 0) catches NaN where v <= 0 would let it through.
    if ((Floor == 1 && v < 0) || (Floor == 2 && !(v > 0))) v = 0;
    s->*F = v;
}
template <int32_t Sequence::*F>
void GetI(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    Sequence* s = AsSequence(self);
    if (s && NoIndex(IndexOf(argc, args, 0))) RValue_SetReal(result, s->*F);
}
// Playback mode (0-2) and speed type (0-1): an out-of-range value is noted on the debug console and not stored.
template <int32_t Sequence::*F, int32_t Max>
void SetI(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    Sequence* s = AsSequence(self);
    if (!s || !NoIndex(IndexOf(argc + 1, args, 1))) return;
    const int32_t v = RValue_ToInt32(args[0]);
    if (v >= 0 && v <= Max)
        s->*F = v;
    else
        g_DebugConsole.Output("Trying to set %s property of sequence to out-of-bounds value %f\n",
                              Max == 2 ? "loopmode" : "playbackSpeedType", RValue_ToReal(args[0]));
}

// The constructor hands this table to InitClass. Both keyframe lists go through the same two
// SequenceObjects functions and differ in the store that is passed.
const ScriptObject::ClassProperty kSequenceProperties[] = {
    {"name", GetName, SetName},
    {"loopmode", GetI<&Sequence::loopmode>, SetI<&Sequence::loopmode, 2>},
    {"playbackSpeed", GetF<&Sequence::playbackSpeed>, SetF<&Sequence::playbackSpeed>},
    {"playbackSpeedType", GetI<&Sequence::playbackSpeedType>, SetI<&Sequence::playbackSpeedType, 1>},
    {"length", GetF<&Sequence::length>, SetF<&Sequence::length, 1>},
    {"volume", GetF<&Sequence::volume>, SetF<&Sequence::volume, 2>},
    {"xorigin", GetF<&Sequence::xorigin>, SetF<&Sequence::xorigin>},
    {"yorigin", GetF<&Sequence::yorigin>, SetF<&Sequence::yorigin>},
    {"messageEventKeyframes",
     [](ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
         if (Sequence* s = AsSequence(self)) SequenceObjects_GetKeyframes(&s->messages, result, argc, args);
     },
     [](ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
         if (Sequence* s = AsSequence(self)) SequenceObjects_SetKeyframes(s, &s->messages, argc, args);
     }},
    {"momentKeyframes",
     [](ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
         if (Sequence* s = AsSequence(self)) SequenceObjects_GetKeyframes(&s->moments, result, argc, args);
     },
     [](ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
         if (Sequence* s = AsSequence(self)) SequenceObjects_SetKeyframes(s, &s->moments, argc, args);
     }},
    {"tracks",
     [](ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
         if (Sequence* s = AsSequence(self)) SequenceObjects_GetTracks(s, result, argc, args);
     },
     [](ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
         if (Sequence* s = AsSequence(self)) SequenceObjects_SetTracks(s, argc, args);
     }},
};

// An object deleted outside the collector's sweep (a reader's discarded record, a test's object) leaves its table.
void LeaveCollector(ScriptObject* o) {
    // A negative index means that the object holds no place in the collector's table, so there is
    // nothing to give back.
    if (o->tableIndex < 0) return;
    GC_Forget(o);
    GC_ReleaseIndex(o);
}

}  // namespace

// ---- keyframes and stores ----

SeqKeyframeData::SeqKeyframeData(int32_t dataKind) : kind(dataKind) {
    objectKind = kObjectKind_SequenceKeyframeData;
    ScriptObject_Register(this);
    if (kind == kTrack_SpriteFrames) index = 0;
    // All four bytes are 255, so an untouched colour key evaluates to 255 / 255 = 1 in each of its
    // four channels.
    if (kind == kTrack_Colour) colour = 0xFFFFFFFFu;
    SeqKeyframeData_InitPrototype(this);
    // A moment's function is an ordinary member, none at first.
    if (kind == kKeyframe_Moment) SetReal("event", -1);
}

// If the base refuses the mark, the walk ends here and the curve is not queued again. A curve
// named by curveIndex alone is not marked from here; only one held directly is.
bool SeqKeyframeData::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    if (curve) GC_MarkGray(curve, false);
    return true;
}

// The strings belong to this object and are freed with it. The curve is a collector object and is
// left to the collector.
SeqKeyframeData::~SeqKeyframeData() {
    LeaveCollector(this);
    MemoryManager::Free(text);
    for (char* m : messages) MemoryManager::Free(m);
    MemoryManager::Free(pendingName);
}

SeqKeyframe::SeqKeyframe() {
    objectKind = kObjectKind_SequenceKeyframe;
    ScriptObject_Register(this);
    SeqKeyframe_InitPrototype(this);
}

// The channel data are collector objects of their own, so they are not deleted with the keyframe.
SeqKeyframe::~SeqKeyframe() { LeaveCollector(this); }

bool SeqKeyframe::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    for (SeqKeyframeData* d : channels)
        if (d) GC_MarkGray(d, false);
    return true;
}

// Looks for the channel number, not the position in the vector: a keyframe may hold channels 0 and
// 3 alone. Gives null when the number is absent.
SeqKeyframeData* SeqKeyframe::Channel(int32_t c) const {
    for (SeqKeyframeData* d : channels)
        if (d->channel == c) return d;
    return nullptr;
}

// The store is not a collector object, so its owner has to call this from its own Mark, or the
// keyframes would go unmarked.
void SeqKeyframeStore::Mark() const {
    for (SeqKeyframe* k : keys)
        if (k) GC_MarkGray(k, false);
}

// Keeps keys sorted by frame with no frame twice, which the searches rely on. With keys at 0, 10
// and 20, frame 15 goes in at index 2. For a frame already present it returns false and the
// channel data stay with the caller; on success the caller's vector comes back empty.
bool SeqKeyframeStore::AddKeyframe(float frame, float length, bool stretch, std::vector<SeqKeyframeData*>& channels) {
    for (const SeqKeyframe* k : keys)
        if (k->frame == frame) return false;
    size_t at = keys.size();
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i]->frame > frame) {
            at = i;
            break;
        }
    auto* k = new SeqKeyframe;
    k->frame = frame;
    k->length = length;
    k->stretch = stretch;
    // The new keyframe's vector is empty, so the swap hands over the data and leaves the caller
    // nothing to delete.
    k->channels.swap(channels);
    keys.insert(keys.begin() + std::ptrdiff_t(at), k);
    // Takes the current generation as the stamp and then advances it, so evaluation sees both a
    // newer stamp and a generation it has not checked yet.
    changeStamp = g_SequenceGeneration++;
    return true;
}

namespace {
// The end is exclusive: frame 10 with length 5 covers 14.9 but not 15. A stretched keyframe runs
// to the next one, and the last stretched one has no end.
float KeyEnd(const std::vector<SeqKeyframe*>& keys, size_t i) {
    const SeqKeyframe* k = keys[i];
    if (!k->stretch) return k->frame + k->length;
    return i + 1 < keys.size() ? keys[i + 1]->frame : FLT_MAX;
}
bool Covers(const std::vector<SeqKeyframe*>& keys, size_t i, float p) {
    return keys[i]->frame <= p && p < KeyEnd(keys, i);
}
}  // namespace

// Binary search over the sorted frames, ending when mid meets lo. With keys at 0, 10 and 20 of
// length 5, position 12 hits the key at 10 at once. Position 7 moves hi to 1 and ends on the key
// at 0, which stops at 5, so the result is null.
SeqKeyframe* SeqKeyframeStore::FindKeyframeAt(float position, float limit) const {
    if (keys.empty()) return nullptr;
    size_t lo = 0, hi = keys.size(), mid = keys.size() / 2;
    while (mid != lo) {
        if (Covers(keys, mid, position)) return keys[mid];
        if (keys[mid]->frame > position)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) / 2;
    }
    if (Covers(keys, mid, position)) return keys[mid];
    // Ends are exclusive, so the last keyframe would be lost on the final position. With frame 50,
    // length 10 and limit 60, position 60 still finds it.
    if (mid + 1 == keys.size() && position == limit && KeyEnd(keys, mid) == limit) return keys[mid];
    return nullptr;
}

// A stretched keyframe's length is one less than the gap to the next: frames 10 and 30 give 19.
// The last one is measured against the sequence: frame 30 of length 60 gives 29. An index out of
// range gives 0.
float SeqKeyframeStore::GetKeyframeLength(int32_t index, float sequenceLength) const {
    if (index < 0 || index >= int32_t(keys.size())) return 0;
    const SeqKeyframe* k = keys[size_t(index)];
    if (!k->stretch) return k->length;
    if (index + 1 < int32_t(keys.size())) return keys[size_t(index) + 1]->frame - k->frame - 1;
    return sequenceLength - k->frame - 1;
}

// ---- tracks ----

SeqTrack::SeqTrack(int32_t trackType) : type(trackType) {
    objectKind = kObjectKind_SequenceTrack;
    ScriptObject_Register(this);
    SeqTrack_InitPrototype(this);
}

SeqTrack::~SeqTrack() {
    LeaveCollector(this);
    MemoryManager::Free(name);
}

// The linked track is marked because evaluation reads its keyframes in place of this track's own.
// The parent is not marked from here, so holding a sub-track does not by itself hold its parent.
bool SeqTrack::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    for (AnimationCurve* c : ownedCurves)
        if (c) GC_MarkGray(c, false);
    store.Mark();
    if (linked) GC_MarkGray(linked, false);
    if (bus) GC_MarkGray(bus, false);
    if (effect) GC_MarkGray(effect, false);
    for (SeqTrack* s : subTracks)
        if (s) GC_MarkGray(s, false);
    return true;
}

// The limit of 64 steps ends the walk even when links form a ring. For two tracks linked to each
// other it stops back at the one it started from.
SeqTrack* SeqTrack::LinkEnd() {
    SeqTrack* t = this;
    for (int i = 0; i < 64 && t->linked; ++i) t = t->linked;
    return t;
}

namespace {

// The polyline of one channel of a real or colour track.
void BuildChannel(SeqTrack* track, int32_t c, float sequenceLength) {
    // The points are appended in keyframe order with x in sequence frames, so x rises or stays
    // equal as long as the keys are sorted. The binary search in SequenceTrack_Evaluate depends on
    // that.
    std::vector<CurveSample>& out = track->polylines[size_t(c)];
    out.clear();
    const bool colour = track->type == kTrack_Colour;
    const std::vector<SeqKeyframe*>& keys = track->Keyframes()->keys;
    for (size_t i = 0; i < keys.size(); ++i) {
        const SeqKeyframe* k = keys[i];
        const float f = k->frame, l = k->length;
        const bool last = i + 1 == keys.size();
        const float next = last ? 0.0f : keys[i + 1]->frame;
        SeqKeyframeData* d = k->Channel(c);
        // A keyframe without this channel borrows its first channel, but only if that one has a
        // curve, from which channel c is then picked below. Otherwise the keyframe adds no points.
        if (!d) {
            d = k->FirstChannel();
            if (!d || !d->HasCurve()) continue;
        }
        if (!d->HasCurve()) {
            float v = d->value;
            if (colour) {
                // Channel 0 is the top byte, 1 the lowest, 2 the second and 3 the third, matching
                // the packing in SequenceTrack_EvaluateColour. For 0x80FF0000 channel 0 gives 128
                // / 255 and channel 3 gives 1. Channels above 3 give 0.
                const int shift = c == 0 ? 24 : c == 1 ? 0 : c == 2 ? 8 : c == 3 ? 16 : -1;
                v = shift < 0 ? 0.0f : float((d->colour >> shift) & 0xFF) / 255.0f;
            }
            // A constant colour ends its flat stretch one frame early. A key at 10 with length 5
            // gets points at 10 and 14 on a colour track, and at 10 and 15 on a real track.
            const float early = colour ? 1.0f : 0.0f;
            out.push_back({f, v});
            if (!k->stretch && l > 1) out.push_back({f + l - early, v});
            // Between stretched keys at 10 and 20 a real track gets its second point at 20, so the
            // value holds until the next key takes over. A colour track gets it at 19 and, when
            // interpolating, blends from 19 to 20. Keys one frame apart get a single point each.
            if (k->stretch) {
                if (!last && next > f + 1)
                    out.push_back({next - early, v});
                else if (last && (sequenceLength + 1) - f > 1)
                    out.push_back({sequenceLength + 1 - early, v});
            }
            continue;
        }
        // Curves are fitted to whole frames: a length of 7.8 gives a width of 7. For a stretched
        // key the gap to the next key, or to one past the sequence's length, replaces the stored
        // length.
        float width = float(Double_Trunc32(l));
        if (k->stretch) {
            if (last) {
                if (sequenceLength + 1 <= 0) continue;
                width = float(Double_Trunc32(sequenceLength + 1 - f));
            } else if (next > f) {
                width = float(Double_Trunc32(next - f));
            }
        }
        // A curve held by the keyframe wins over the one named by index.
        AnimationCurve* curve = d->curve ? d->curve : AnimCurve_Get(d->curveIndex);
        if (!curve) {
            g_DebugConsole.Output("Could not find anim curve.\n");
            continue;
        }
        if (curve->channels.empty()) continue;
        // A curve with fewer channels than asked for serves the rest with its last one, so a
        // one-channel curve can drive every channel of a colour.
        AnimationCurveChannel* ch = size_t(c) < curve->channels.size() ? curve->channels[size_t(c)] : curve->channels.back();
        // The factor 1/255 puts colour samples on the 0 to 1 scale that constant colour keys use.
        if (ch) AnimCurveChannel_AppendScaledSamples(ch, &out, f, width, colour ? 1.0f / 255.0f : 1.0f);
    }
}

// The latest change of a curve: its own, its channels' or their points'.
int64_t CurveStamp(const AnimationCurve* curve) {
    int64_t stamp = curve->changeStamp;
    for (const AnimationCurveChannel* ch : curve->channels) {
        if (!ch) continue;
        stamp = std::max(stamp, ch->changeStamp);
        for (const CurvePoint* p : ch->points)
            if (p) stamp = std::max(stamp, p->changeStamp);
    }
    return stamp;
}

// The latest change of what a curve-driven track's polylines are built from: the store, its keyframes, their data
// and the curves that the data names (by index or embedded), so that a curve edited while it plays is seen.
int64_t KeyframesStamp(const SeqKeyframeStore& store) {
    int64_t stamp = store.changeStamp;
    for (const SeqKeyframe* k : store.keys) {
        stamp = std::max(stamp, k->changeStamp);
        for (const SeqKeyframeData* d : k->channels) {
            stamp = std::max(stamp, d->changeStamp);
            if (const AnimationCurve* curve = d->curve ? d->curve : AnimCurve_Get(d->curveIndex))
                stamp = std::max(stamp, CurveStamp(curve));
        }
    }
    return stamp;
}

}  // namespace

// Returns false with out untouched when there is no value: a channel outside 0 to 1024, a disabled
// track, no keyframes or an empty polyline. The link is followed first, so the disabled flag, the
// interpolation and the cached polylines are those of the track at its end.
bool SequenceTrack_Evaluate(SeqTrack* t, int32_t c, float position, float sequenceLength, float* out) {
    if (!out || c < 0 || c > 1024) return false;
    t = t->LinkEnd();
    if (t->disabled || t->store.keys.empty()) return false;
    // Both vectors grow together. A channel whose built flag is 0 has not been asked for yet, and
    // the rebuild below leaves it alone.
    if (size_t(c) >= t->polylines.size()) {
        t->polylines.resize(size_t(c) + 1);
        t->built.resize(size_t(c) + 1, 0);
    }
    // Rebuild when the keyframes, their data or their curves changed, or a channel is read the first time.
    // Every change advances the generation, so the walk runs at most once per generation. Building brings the
    // curves' samples up to date, which stamps them with the current generation: the polylines then take a stamp of
    // their own, newer than those and older than any later change.
    bool rebuilt = false;
    if (t->refreshStamp != g_SequenceGeneration && KeyframesStamp(t->store) > t->polylineStamp) {
        for (size_t i = 0; i < t->polylines.size(); ++i)
            if (t->built[i]) BuildChannel(t, int32_t(i), sequenceLength);
        rebuilt = true;
    }
    if (!t->built[size_t(c)]) {
        BuildChannel(t, c, sequenceLength);
        t->built[size_t(c)] = 1;
        rebuilt = true;
    }
    // If the generation is 100, the polylines take 100 and the counter moves to 101. The next
    // change is then stamped 101, which is greater than 100 and causes a rebuild.
    if (rebuilt) t->polylineStamp = g_SequenceGeneration++;
    // Set after the counter has advanced. Taken before it, the stamp would already differ on the
    // next call and the walk over all keyframes would run again for nothing.
    t->refreshStamp = g_SequenceGeneration;
    const std::vector<CurveSample>& p = t->polylines[size_t(c)];
    const size_t n = p.size();
    if (n == 0) return false;
    // Outside the points the nearest end value holds: the first before the start, the last after
    // the end.
    if (position < p[0].x) {
        *out = p[0].y;
    } else if (position <= p[n - 1].x) {
        // Ends with mid on the last point at or before the position. Where two points share an x,
        // the later one is taken, so a new key's value applies from its own frame on.
        size_t lo = 0, hi = n, mid = n / 2;
        while (mid != lo) {
            if (p[mid].x <= position)
                lo = mid;
            else
                hi = mid;
            mid = (lo + hi) / 2;
        }
        if (t->interpolation != 0 && mid + 1 < n) {
            // With points (10, 1) and (20, 3), position 12 gives u = 0.2 and 0.8 * 1 + 0.2 * 3 =
            // 1.4. The gap test keeps two points at the same x from dividing by zero.
            const float gap = p[mid + 1].x - p[mid].x;
            const float u = gap > 0 ? (position - p[mid].x) / gap : 0.0f;
            *out = (1 - u) * p[mid].y + u * p[mid + 1].y;
        } else {
            *out = p[mid].y;
        }
    } else {
        *out = p[n - 1].y;
    }
    return true;
}

// All four channels must yield a value; if one fails, the result is false and out keeps what it
// held.
bool SequenceTrack_EvaluateColour(SeqTrack* t, float position, float sequenceLength, uint32_t* out) {
    uint32_t parts[4];
    for (int32_t c = 0; c < 4; ++c) {
        float v = 1.0f;
        if (!SequenceTrack_Evaluate(t, c, position, sequenceLength, &v)) return false;
        // A NaN or out-of-range product truncates to the most negative integer, which is not below 255 either.
        uint32_t b = uint32_t(Double_Trunc32(v * 255.0f));
        if (b >= 255) b = 255;
        parts[c] = b;
    }
    *out = parts[0] << 24 | parts[3] << 16 | parts[2] << 8 | parts[1];
    return true;
}

// ---- sequences and the table ----

const char* const kSequenceEventNames[kSequenceEventCount] = {
    "event_create",    "event_destroy",  "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message"};

Sequence::Sequence() {
    objectKind = kObjectKind_Sequence;
    ScriptObject_Register(this);
    InitClass(&s_sequencePrototype, "Sequence", "SequencePrototype", kSequenceProperties,
              int32_t(sizeof kSequenceProperties / sizeof kSequenceProperties[0]));
    // The events are ordinary members, so scripts can set them like any other. They start at -1,
    // as a moment's event does.
    for (const char* event : kSequenceEventNames) SetReal(event, -1);
}

Sequence::~Sequence() {
    LeaveTable();
    MemoryManager::Free(name);
}

bool Sequence::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    for (SeqTrack* t : tracks)
        if (t) GC_MarkGray(t, false);
    messages.Mark();
    moments.Mark();
    return true;
}

// The sequence leaves the table here, before its destructor runs, so an index no longer leads to
// it. The destructor calls LeaveTable again for sequences deleted by another way.
void Sequence::ClearWeakRefs() {
    LeaveTable();
    ScriptObject::ClearWeakRefs();
}

void Sequence::LeaveTable() { g_Sequences.Leave(this); }

Sequence* Sequence_Create() {
    auto* s = new Sequence;
    g_Sequences.Enter(s);
    return s;
}

Sequence* Sequence_Get(int32_t index) { return g_Sequences.Get(index); }

// ---- the SEQN reader ----

namespace {

struct TypeName {
    const char* name;
    int32_t type;
};
// The names stand here without the two-character prefix they carry in the data; ReadTrack compares
// from the third character on.
const TypeName kTypeNames[] = {
    {"RealTrack", kTrack_Real},         {"GraphicTrack", kTrack_Graphic},
    {"InstanceTrack", kTrack_Instance}, {"ParticleTrack", kTrack_Particle},
    {"ColourTrack", kTrack_Colour},     {"SpriteFramesTrack", kTrack_SpriteFrames},
    {"SequenceTrack", kTrack_Sequence}, {"AudioTrack", kTrack_Audio},
    {"TextTrack", kTrack_Text},         {"GroupTrack", kTrack_Group},
    {"ClipMaskTrack", kTrack_ClipMask}, {"ClipMask_Mask", kTrack_ClipMaskMask},
    {"ClipMask_Subject", kTrack_ClipMaskSubject}, {"StringTrack", kTrack_String},
    {"BoolTrack", kTrack_Bool},         {"AudioEffectTrack", kTrack_AudioEffect},
};

// Sequence frames within this of the length are the length, for message and moment keys.
constexpr float kEndSnap = 0.0002f;

// Message and moment keyframe lists (kind 0 messages, 1 moments).
bool ReadEventList(SequenceReader& r, SeqKeyframeStore* store, int32_t kind, float sequenceLength) {
    // 20 bytes is the least a keyframe takes: key, length, two words and the channel count, four
    // bytes each. The 8 below is a channel number and its count.
    const int32_t count = r.Count(20);
    for (int32_t i = 0; i < count && !r.failed; ++i) {
        float key = r.F32();
        r.F32();  // the length: these keyframes last no time
        r.U32();
        r.U32();
        const int32_t channels = r.Count(8);
        std::vector<SeqKeyframeData*> map;
        for (int32_t c = 0; c < channels && !r.failed; ++c) {
            auto* d = new SeqKeyframeData(kind == 0 ? kKeyframe_Message : kKeyframe_Moment);
            d->channel = r.I32();
            const int32_t n = r.I32();
            // A message channel carries n texts. A moment carries a single text when n is above 0,
            // kept as a pending name and not looked up here.
            if (kind == 0) {
                for (int32_t m = 0; m < n && !r.failed; ++m) d->messages.push_back(Sequence_CopyText(r.Text()));
            } else if (n > 0) {
                d->pendingName = Sequence_CopyText(r.Text());
            }
            // When a channel number comes twice, the later data take the earlier one's place,
            // which keeps channel numbers unique within a keyframe.
            bool replaced = false;
            for (SeqKeyframeData*& e : map)
                if (e->channel == d->channel) {
                    delete e;
                    e = d;
                    replaced = true;
                }
            if (!replaced) map.push_back(d);
        }
        // With a length of 60, a key at 59.9999 is 0.0001 short and becomes 60, so it falls
        // exactly on the sequence's end.
        if (sequenceLength - key > 0 && sequenceLength - key < kEndSnap) key = sequenceLength;
        // A second keyframe on the same frame is refused and its data are still held here, so they
        // are deleted. After success the map is empty.
        if (!store->AddKeyframe(key, 0, false, map))
            for (SeqKeyframeData* d : map) delete d;
    }
    return !r.failed;
}

enum class Block { None, Graphic, Instance, Particle, Sequence, SpriteFrames, Bool, String, Audio, Text, Real, Colour, AudioEffect };

// Tells which payload follows a track of this type. Group and clip-mask tracks come out as None,
// and ReadTrack then reads no keyframes for them.
Block BlockOf(int32_t type) {
    switch (type) {
        case kTrack_Graphic: return Block::Graphic;
        case kTrack_Instance: return Block::Instance;
        case kTrack_Particle: return Block::Particle;
        case kTrack_Sequence: return Block::Sequence;
        case kTrack_SpriteFrames: return Block::SpriteFrames;
        case kTrack_Bool: return Block::Bool;
        case kTrack_String: return Block::String;
        case kTrack_Audio: return Block::Audio;
        case kTrack_Text: return Block::Text;
        case kTrack_Real: return Block::Real;
        case kTrack_Colour: return Block::Colour;
        case kTrack_AudioEffect: return Block::AudioEffect;
        default: return Block::None;
    }
}

// The lower bound is tested first because the subtraction is unsigned and would wrap for smaller
// ids. Gives null for an id outside the table or one that was forgotten.
SeqTrack* FindTrackById(uint32_t id) {
    return id >= s_firstTableId && id - s_firstTableId < s_tracksById.size() ? s_tracksById[id - s_firstTableId]
                                                                            : nullptr;
}

bool ReadKeyframes(SequenceReader& r, SeqTrack* t, Block b) {
    r.Align4();
    SeqTrack* target = t;
    // With a link to an earlier track, the keyframes read here go into the store at the link's
    // end, where frames already present win. A link to a later track stays open for
    // Sequence_ResolveLinks, and the keyframes go into the track's own store.
    if (t->hasLink) {
        // Only a link to a track read already is followed.
        SeqTrack* l = FindTrackById(t->linkedId);
        if (l && l != t) {
            t->linked = l;
            target = l->LinkEnd();
        }
    }
    // This word is present in the data for these three kinds alone; reading it for another would
    // shift everything after it.
    if (b == Block::Real || b == Block::Colour || b == Block::AudioEffect) t->interpolation = r.I32();
    const int32_t count = r.Count(20);
    for (int32_t i = 0; i < count && !r.failed; ++i) {
        const float key = r.F32();
        const float length = r.F32();
        const bool stretch = r.U32() != 0;
        r.U32();
        const int32_t channels = r.Count(8);
        std::vector<SeqKeyframeData*> map;
        for (int32_t c = 0; c < channels && !r.failed; ++c) {
            auto* d = new SeqKeyframeData(t->type);
            d->channel = r.I32();
            switch (b) {
                case Block::Bool: d->boolValue = (r.U32() & 0xFF) != 0; break;
                case Block::String: d->text = Sequence_CopyText(r.Text()); break;
                case Block::Audio:
                    d->index = r.I32();
                    d->emitterIndex = r.I32();
                    d->playbackMode = r.I32();
                    break;
                case Block::Text:
                    d->text = Sequence_CopyText(r.Text());
                    d->wrap = r.I32() == 1;
                    d->alignment = r.U32();
                    d->index = r.I32();
                    break;
                case Block::Real:
                case Block::Colour:
                case Block::AudioEffect: {
                    if (b == Block::Colour)
                        d->colour = r.U32();
                    else
                        d->value = r.F32();
                    // The curve index is stored whether or not a curve is embedded, so it is read
                    // in both cases. An embedded curve follows it directly.
                    const bool embedded = r.U32() != 0;
                    d->curveIndex = r.I32();
                    if (embedded && !r.failed) d->curve = AnimCurve_ReadEmbedded(r, false);
                    break;
                }
                default: d->index = r.I32(); break;
            }
            bool replaced = false;
            for (SeqKeyframeData*& e : map)
                if (e->channel == d->channel) {
                    delete e;
                    e = d;
                    replaced = true;
                }
            if (!replaced) map.push_back(d);
        }
        if (!target->store.AddKeyframe(key, length, stretch, map))
            for (SeqKeyframeData* d : map) delete d;
    }
    return !r.failed;
}

// The slot is cleared only if it still holds this very track, and the sub-tracks follow. It has to
// run before the track is deleted, as it reads the id and the sub-tracks.
void ForgetTrackIds(SeqTrack* t) {
    if (FindTrackById(uint32_t(t->id)) == t) s_tracksById[uint32_t(t->id) - s_firstTableId] = nullptr;
    for (SeqTrack* s : t->subTracks) ForgetTrackIds(s);
}

// Reads one record in its stored order: names, flags, counts, traits, curves, sub-tracks, then
// keyframes. On failure it returns null with r.failed set, which ends the loops of all callers up
// to Sequence_Load.
SeqTrack* ReadTrack(SequenceReader& r, int depth) {
    if (depth > 64) {
        GameData_Fail("SEQN: tracks nested too deeply at byte %llu", static_cast<unsigned long long>(r.pos));
        r.failed = true;
        return nullptr;
    }
    const uint64_t at = r.pos;
    const char* typeName = r.Text();
    const char* name = r.Text();
    if (r.failed) return nullptr;
    int32_t type = 0;
    // The length test keeps typeName + 2 inside the string.
    if (typeName && std::strlen(typeName) >= 2)
        for (const TypeName& tn : kTypeNames)
            if (std::strcmp(typeName + 2, tn.name) == 0) {
                type = tn.type;
                break;
            }
    if (type == 0) {
        // The record has no length by which it could be skipped: the chunk cannot be read further.
        GameData_Fail("SEQN: track at byte %llu has an unknown type name \"%s\"", static_cast<unsigned long long>(at),
                      typeName ? typeName : "");
        r.failed = true;
        return nullptr;
    }
    auto* t = new SeqTrack(type);
    // The record carries no id of its own. Links name tracks by reading order, a parent before its
    // sub-tracks, so this count must advance exactly once per track read.
    t->id = int32_t(s_nextTrackId++);
    const size_t slot = uint32_t(t->id) - s_firstTableId;
    if (s_tracksById.size() <= slot) s_tracksById.resize(slot + 1, nullptr);
    s_tracksById[slot] = t;
    t->name = Sequence_CopyText(name);
    t->subType = r.I32();
    t->traits = r.U32();
    t->evalFlag = r.U32() != 0;
    const int32_t traitCount = r.Count(4);
    const int32_t resourceCount = r.Count(4);
    const int32_t subCount = r.Count(32);
    for (int32_t i = 0; i < traitCount && !r.failed; ++i) {
        const int32_t kind = r.I32();
        if (kind == 0) {
            t->hasLink = true;
            t->linkedId = r.U32();
        } else if (kind == 1) {
            t->hidden = true;
        } else if (kind == 2) {
            t->disabled = true;
        }
    }
    for (int32_t i = 0; i < resourceCount && !r.failed; ++i) {
        const char* resType = r.Text();
        if (resType && std::strcmp(resType, "BVAnimCurve") == 0)
            if (AnimationCurve* c = AnimCurve_ReadEmbedded(r, true)) t->ownedCurves.push_back(c);
    }
    for (int32_t i = 0; i < subCount && !r.failed; ++i)
        if (SeqTrack* s = ReadTrack(r, depth + 1)) {
            s->parent = t;
            // Inserting at the front reverses the stored order: A, B, C in the data end up as C,
            // B, A. Sequence_Load does the same with the top-level tracks.
            t->subTracks.insert(t->subTracks.begin(), s);
        }
    const Block b = BlockOf(type);
    if (b != Block::None && !r.failed) ReadKeyframes(r, t, b);
    if (r.failed) {
        // The parent does not hold it yet: the id table must not keep it either.
        ForgetTrackIds(t);
        delete t;
        return nullptr;
    }
    return t;
}

}  // namespace

// Expects a newly created sequence: the old name is overwritten without being freed, and tracks
// are added to those present. Results of the inner readers are not checked one by one, since
// r.failed stays set and decides the return value.
bool Sequence_Load(Sequence* s, uint64_t recordOffset) {
    SequenceReader r;
    r.pos = recordOffset;
    s->name = Sequence_CopyText(r.Text());
    s->loopmode = r.I32();
    s->playbackSpeed = r.F32();
    s->playbackSpeedType = r.I32();
    s->length = r.F32();
    s->xorigin = float(r.I32());
    s->yorigin = float(r.I32());
    s->volume = r.F32();
    s->width = r.F32();
    s->height = r.F32();
    // The length has to be read before this, because keys close to the end are snapped to it.
    ReadEventList(r, &s->messages, 0, s->length);
    const int32_t trackCount = r.Count(32);
    for (int32_t i = 0; i < trackCount && !r.failed; ++i)
        if (SeqTrack* t = ReadTrack(r, 0)) s->tracks.insert(s->tracks.begin(), t);
    const int32_t eventCount = r.Count(8);
    for (int32_t i = 0; i < eventCount && !r.failed; ++i) {
        const int32_t kind = r.I32();
        const char* fn = r.Text();
        int32_t index = -1;
        // Both fields are read before an entry is skipped, so the reader stays in step. Skipped
        // are kind -1, an empty name and a function that is not found; for a repeated kind the
        // later function wins.
        if (kind == -1 || !fn || !*fn || !Function_Find(fn, &index)) continue;
        bool replaced = false;
        for (auto& e : s->eventFunctions)
            if (e.first == kind) {
                e.second = index;
                replaced = true;
            }
        if (!replaced) s->eventFunctions.push_back({kind, index});
    }
    ReadEventList(r, &s->moments, 1, s->length);
    return !r.failed;
}

bool Sequence_LoadChunk(const ChunkView& chunk) {
    if (chunk.size < 8) {
        GameData_Fail("SEQN: chunk of %u bytes holds no sequence list", chunk.size);
        return false;
    }
    const uint32_t n = GameData_U32(chunk.data + 4);
    // The product is taken in 64 bits: a count of 0x40000001 times 4 would wrap to 4 in 32 bits
    // and pass. The size test above keeps chunk.size - 8 from wrapping.
    if (uint64_t(n) * 4 > chunk.size - 8) {
        GameData_Fail("SEQN: count %u larger than the chunk", n);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // A sequence is created even for an entry with offset 0, so an empty entry still takes up
        // its place in the table.
        Sequence* s = Sequence_Create();
        s->createdInIDE = 1;
        const uint32_t off = GameData_U32(chunk.data + 8 + 4 * i);
        if (off != 0 && !Sequence_Load(s, off)) return false;
    }
    return true;
}

void Sequence_ResolveLinks() {
    // A link to a track read later finds it once every track is read; the linking track's own keyframes then lie
    // unused, as for a link followed while reading.
    for (SeqTrack* t : s_tracksById)
        if (t && t->hasLink && !t->linked)
            if (SeqTrack* l = FindTrackById(t->linkedId); l && l != t) t->linked = l;
}

// Needed when a sequence goes away while the id table is in use; otherwise a later link could find
// a track that has been freed.
void Sequence_ForgetTracks(const Sequence* s) {
    if (!s) return;
    for (SeqTrack* t : s->tracks)
        if (t) ForgetTrackIds(t);
}

void Sequence_ForgetTrackIds() {
    // Swapping with an empty vector gives the memory back, which clear would keep.
    std::vector<SeqTrack*>().swap(s_tracksById);
    // After 500 tracks the table starts at 500, so id 499 is below it and is no longer found.
    s_firstTableId = s_nextTrackId;
}

void Sequence_RegisterChunks() {
    GameData_RegisterChunk("SEQN", Sequence_LoadChunk);
    GameData_RegisterChunk("ACRV", AnimCurve_LoadChunk);
}
