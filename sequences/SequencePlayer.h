#pragma once
// The sequence player: sequence instances (one per sequence element of a room layer), their per-step update
// (play head, playback mode, evaluation of the tracks into nodes) and the drawing of the evaluated graphic tracks.
#include <cstdint>
#include <vector>

#include "rooms/builtins/LayerBuiltins.h"
#include "sprites/FontEffects.h"
#include "sequences/SequenceModel.h"

struct CLayerSequenceElement;

constexpr uint32_t kObjectKind_SequenceEvalNode = 18;

// The evaluated state of one track at the head: a collected script object of class "SequenceEvalNode" that its
// instance's tree holds alive (and a script that reaches it through "activeTracks" may keep). The player reuses a
// node from evaluation to evaluation; a script write stays in its field until the next evaluation writes it again.
struct SeqEvalNode : public SequenceObjectBase {
    SeqEvalNode();
    ~SeqEvalNode() override;
    bool Mark(bool forced) override;
    // Rebuilds the local matrix from the position, rotation, scale and origin.
    void RebuildMatrix();
    bool IsText() const { return track && track->type == kTrack_Text; }
    SeqTrack* track = nullptr;
    SeqEvalNode* parent = nullptr;  // the node of the enclosing track (or nested-sequence track), else null
    float lastEvalHead = -3.4e38f;
    uint64_t parameterSet = 0, onceSet = 0;
    uint8_t overrides = 0;
    float posx = 0, posy = 0, rotation = 0, scalex = 1, scaley = 1;
    float multiply[4] = {1, 1, 1, 1};  // alpha, red, green, blue
    float add[4] = {0, 0, 0, 0};
    float xorigin = 0, yorigin = 0;
    float gain = 1, pitch = 1;
    float falloffRef = 100, falloffMax = 10000, falloffFactor = 1;
    float imageindex = 0, imagespeed = 1;
    // Sprite frames advanced at the image-speed track's speed since the parent's keyframe began (-1: none), and the
    // head of a graphic track's sequence-based sprite at the last evaluation (-1: none yet).
    float integratedImagePos = -1, spriteHead = -1;
    int32_t spriteIndex = -1, instanceID = -4;
    int32_t emitterIndex = -1, soundIndex = -1, particleSystemID = -1;
    uint64_t particleSystemSerial = 0;  // the system's serial: drawn only while the id still names that system
    // Text tracks: the frame and spacings their parameter tracks give, and the text keyframe under the head.
    float frameSizeX = 0, frameSizeY = 0, characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
    const SeqKeyframeData* text = nullptr;
    FontEffects effects = TextTrackEffects();  // the text effects its parameter tracks give a text track
    static FontEffects TextTrackEffects() {
        FontEffects e;
        e.outlineColour = 0xFF000000u;
        return e;
    }
    // The local transform, a row-major 4 x 4 matrix for row vectors (p' = p . M), and the world transform as a
    // 2-D affine (a b / c d / tx ty).
    float matrix[16] = {};
    float world[6] = {1, 0, 0, 1, 0, 0};
    std::vector<SeqEvalNode*> children;
    std::vector<SeqEvalNode*> nested;  // the tracks of the sequence a nested-sequence track plays
    Sequence* nestedSequence = nullptr;
};

// An instance-track channel's game instance.
struct SeqInstanceTrackState {
    SeqTrack* track;
    SeqKeyframe* keyframe;
    SeqKeyframeData* data;
    int32_t object;  // an object whose instance is still to be made, -1 for none
    int32_t instanceId;
    bool owned;
};

// The objects on the way down to the track being evaluated: the sequence, each track, and for a nested sequence
// the keyframe and data that lead into it and the nested sequence. A state kept for one place in the tree is keyed
// by this path, so a track reached through two nested keyframes has two states.
using SeqTrackPath = std::vector<const void*>;
extern SeqTrackPath g_SequenceTrackStack;
// True when the track is on the stack above the innermost entry of the sequence: a track that holds itself, directly
// or through its sub-tracks, is then passed over, so that the walk has an end.
bool SequenceTrackStack_Holds(const void* sequence, const SeqTrack* track);

// An audio-track channel's emitter and the sound playing on it; its path ends with the keyframe and the data.
struct SeqAudioTrackState {
    SeqTrackPath path;
    SeqTrack* track;
    SeqKeyframe* keyframe;
    SeqKeyframeData* data;
    int32_t sound;      // -1: none playing
    int32_t direction;  // the head direction when the sound started
    int32_t emitter;
};

// A particle track's system and the keyframe data it was made for; its path ends with the track.
struct SeqParticleTrackState {
    SeqTrackPath path;
    SeqTrack* track;
    const SeqKeyframeData* data;
    int32_t system;  // -1: none
    uint64_t systemSerial;  // the system's serial: the game may destroy it and another may take its id
};

struct SequenceInstance : public SequenceObjectBase {
    SequenceInstance();
    ~SequenceInstance() override;
    bool Mark(bool forced) override;
    // Called on the game thread when the collector lets the instance go: its sounds stop and its emitters go.
    void ClearWeakRefs() override;
    int32_t slot = -1;
    // The sequence whose tracks the nodes and track states point at: kept alive while they do.
    Sequence* evaluated = nullptr;
    SequenceInstanceState state;  // sequence, heads, direction, speed scale, paused, finished
    float volume = 1;
    uint8_t started = 0, wrapped = 0;
    int32_t elementLookup = -1;  // the element the "elementID" property found last
    std::vector<SeqEvalNode*> activeTracks;  // the nodes of the top-level tracks, in list order
    std::vector<SeqInstanceTrackState> instances;
    std::vector<SeqAudioTrackState> audio;
    std::vector<SeqParticleTrackState> particles;
};

// The moments and broadcast messages the head crossed in this step's updates, in order.
struct SeqQueuedMoment {
    SeqKeyframe* keyframe;
    SequenceInstance* instance;
};
struct SeqQueuedMessage {
    SeqKeyframe* keyframe;
    int32_t elementId;
};
extern std::vector<SeqQueuedMoment> g_SequenceMoments;
extern std::vector<SeqQueuedMessage> g_SequenceMessages;

// The keyframes a head movement from..to crossed, in at most two ranges of indices (start -1: none); false when
// none. mode is the playback mode, stepInverse one over a step's advance, close closes the range at the length.
bool SeqKeyframeStore_FindCrossed(const SeqKeyframeStore& store, int32_t mode, float stepInverse, float length,
                                  float from, float to, float direction, int32_t start[2], int32_t end[2], bool close,
                                  bool wrapped);

// The sequence-instance table.
extern std::vector<SequenceInstance*> g_SequenceInstances;

SequenceInstance* SequenceInstance_Get(int32_t slot);
// Applies the playback mode to a head.
void Sequence_WrapHeadPosition(const Sequence* s, float* head, float* direction, bool* finished, bool* wrapped);
// The per-step (drawOnly false) and per-draw update of the element's instance.
void SequenceInstance_UpdateElement(CLayerSequenceElement* element, bool drawOnly);
// Draws the element's evaluated graphic tracks.
void SequenceInstance_DrawElement(CLayerSequenceElement* element);
// Removal of an element: the instances made by its tracks are destroyed.
void SequenceInstance_DestroyTrackInstances(SequenceInstance* instance);
// Makes the instance tracks of an object (-3: every object) drive another object's new instance (below 10000) or
// an existing instance.
void SequenceInstance_OverrideObject(SequenceInstance* instance, int32_t object, int32_t replacement);
// Fills the room draw hook of sequence elements.
void SequencePlayer_InstallHooks();
// Empties the instance table.
void SequenceInstance_FreeAll();
