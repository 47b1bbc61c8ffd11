#pragma once
// The sequence object model: a sequence holds playback settings, a tree of tracks and two keyframe stores of its own
// (broadcast messages and moments); every keyframe-carrying track holds a store of keyframes, each keyframe a
// channel-keyed list of keyframe data. The tree belongs to its sequence (a script object of class "Sequence") and is
// released with it; curves that keyframes embed are collected objects the sequence keeps alive.
#include "sequences/SlotTable.h"
#include <cstdint>
#include <vector>

#include "script/ScriptObject.h"
#include "sequences/AnimCurve.h"

class AudioBusStruct;
class AudioEffectStruct;

constexpr uint32_t kObjectKind_Sequence = 8;
constexpr uint32_t kObjectKind_SequenceInstance = 9;
constexpr uint32_t kObjectKind_SequenceTrack = 10;
constexpr uint32_t kObjectKind_SequenceKeyframe = 15;
constexpr uint32_t kObjectKind_SequenceKeyframeData = 16;

// SequenceTrackType.
enum : int32_t {
    kTrack_Graphic = 1,
    kTrack_Audio = 2,
    kTrack_Real = 3,
    kTrack_Colour = 4,
    kTrack_Bool = 5,
    kTrack_String = 6,
    kTrack_Sequence = 7,
    kTrack_ClipMask = 8,
    kTrack_ClipMaskMask = 9,
    kTrack_ClipMaskSubject = 10,
    kTrack_Group = 11,
    kTrack_SpriteFrames = 13,
    kTrack_Instance = 14,
    kTrack_Text = 17,
    kTrack_Particle = 18,
    kTrack_AudioEffect = 19,
};
// Keyframe kinds besides the track types: the broadcast messages and the moments of a sequence.
enum : int32_t { kKeyframe_Message = 15, kKeyframe_Moment = 16 };

// Keyframe data of every kind (a track type, or one of the two keyframe kinds above): the fields a kind does not use
// keep their defaults. Tracks, keyframes and keyframe data are collected script objects: each holds its children
// alive, and a script may hold any of them.
struct SeqKeyframeData : public SequenceObjectBase {
    explicit SeqKeyframeData(int32_t dataKind = 0);
    ~SeqKeyframeData() override;
    bool Mark(bool forced) override;
    int32_t kind = 0;
    int32_t channel = 0;
    int32_t index = -1;  // sprite, object, particle system, sequence, image, sound or font index
    int32_t emitterIndex = -1, playbackMode = 0;
    float value = 0;
    uint32_t colour = 0;
    int32_t curveIndex = -1;
    AnimationCurve* curve = nullptr;  // embedded curve (a collected object kept alive by the sequence)
    bool boolValue = false, wrap = false;
    uint32_t alignment = 0;
    char* text = nullptr;                // string value or text (owned)
    std::vector<char*> messages;         // broadcast messages (owned)
    char* pendingName = nullptr;         // a moment's function name until it is bound to "event" (owned)
    bool HasCurve() const { return curveIndex != -1 || curve != nullptr; }
};

struct SeqKeyframe : public SequenceObjectBase {
    SeqKeyframe();
    ~SeqKeyframe() override;
    bool Mark(bool forced) override;
    float frame = 0, length = 0;
    bool stretch = false, disabled = false;
    std::vector<SeqKeyframeData*> channels;  // one per channel number, in insertion order
    SeqKeyframeData* FirstChannel() const { return channels.empty() ? nullptr : channels[0]; }
    SeqKeyframeData* Channel(int32_t c) const;
};

struct SeqKeyframeStore {
    std::vector<SeqKeyframe*> keys;  // ascending frame, no two equal
    void Mark() const;
    // Adds a keyframe (taking the channels); false, changing nothing, when one has that frame already.
    bool AddKeyframe(float frame, float length, bool stretch, std::vector<SeqKeyframeData*>& channels);
    // The keyframe covering the position, or null; limit is the sequence length (closes the last keyframe's end).
    SeqKeyframe* FindKeyframeAt(float position, float limit) const;
    float GetKeyframeLength(int32_t index, float sequenceLength) const;
    int64_t changeStamp = 0;
};

struct SeqTrack : public SequenceObjectBase {
    explicit SeqTrack(int32_t trackType = 0);
    ~SeqTrack() override;
    bool Mark(bool forced) override;
    int32_t type = 0;
    int32_t id = 0;
    char* name = nullptr;  // owned
    int32_t subType = 0;
    uint32_t traits = 0;
    bool evalFlag = false;
    bool hidden = false, disabled = false;
    bool hasLink = false;
    uint32_t linkedId = 0;
    SeqTrack* linked = nullptr;
    int32_t interpolation = 0;
    SeqTrack* parent = nullptr;
    std::vector<SeqTrack*> subTracks;  // list order (reverse file order)
    std::vector<AnimationCurve*> ownedCurves;
    SeqKeyframeStore store;
    // Polylines of a curve-driven track per channel; built marks a channel read once.
    std::vector<std::vector<CurveSample>> polylines;
    std::vector<uint8_t> built;
    int64_t polylineStamp = -1;
    // An audio track's bus and an audio-effect track's effect: collected objects made on first need and kept
    // alive by the sequence; refusedSlot marks an audio track that could not place an effect on its bus.
    AudioBusStruct* bus = nullptr;
    AudioEffectStruct* effect = nullptr;
    bool refusedSlot = false;
    SeqTrack* LinkEnd();
    SeqKeyframeStore* Keyframes() { return &LinkEnd()->store; }
};

struct Sequence : public SequenceObjectBase {
    Sequence();
    ~Sequence() override;
    bool Mark(bool forced) override;
    void ClearWeakRefs() override;

    int32_t index = 0;
    char* name = nullptr;  // owned
    int32_t loopmode = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    float length = 0;
    float xorigin = 0, yorigin = 0;
    float volume = 1.0f;
    float width = 0, height = 0;
    uint8_t createdInIDE = 0;
    SeqKeyframeStore messages;
    SeqKeyframeStore moments;
    std::vector<SeqTrack*> tracks;  // list order (reverse file order)
    // The functions the game data names by event kind, bound to the event properties when the game is prepared.
    std::vector<std::pair<int32_t, int32_t>> eventFunctions;  // event kind, function index
    void LeaveTable();
};

// The own properties of a sequence that hold its event functions, by event kind (create, destroy, clean up, step,
// begin step, end step, async system, broadcast message): method values, or the number -1 for none. Scripts read,
// set and replace them; the player calls what they hold.
constexpr int32_t kSequenceEventCount = 8;
extern const char* const kSequenceEventNames[kSequenceEventCount];

// The sequence table.
using SequenceTable = SlotTable<Sequence>;
extern SequenceTable g_Sequences;

// A new sequence in the first empty slot of the table (a collector root).
Sequence* Sequence_Create();
Sequence* Sequence_Get(int32_t index);
// Empties the sequence and instance tables (game end).
void Sequence_FreeAll();

// The SEQN reader; Sequence_Load fills a sequence from its record at a file offset.
bool Sequence_LoadChunk(const ChunkView& chunk);
bool Sequence_Load(Sequence* sequence, uint64_t recordOffset);
// Takes a sequence's tracks out of the table that links look tracks up in by id, before the sequence is let go: the
// collector may free them while the table is still read.
void Sequence_ForgetTracks(const Sequence* sequence);
void Sequence_RegisterChunks();

// A curve-driven track's channel at a position (real and colour tracks); false when there is nothing to read.
bool SequenceTrack_Evaluate(SeqTrack* track, int32_t channel, float position, float sequenceLength, float* out);
// The packed colour of a colour track at a position.
bool SequenceTrack_EvaluateColour(SeqTrack* track, float position, float sequenceLength, uint32_t* out);
