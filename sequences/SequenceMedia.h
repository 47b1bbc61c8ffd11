#pragma once
// The media of a played sequence's tracks: audio tracks play their keyframes' sounds on emitters of their own (through
// the track's bus and the effects of its audio-effect sub-tracks), particle tracks run the particle system of the
// keyframe under the head, and text tracks draw their keyframe's text. The player calls these per evaluation and per
// draw; the instance-wide operations tear the media down when the sequence pauses, finishes or leaves its room.
#include <cstdint>
#include <vector>

#include "sequences/SequencePlayer.h"

struct CLayerSequenceElement;

// What a media track's evaluation reads besides its node: the playing instance, the sequence whose track it is, the
// element, and the head with the last head and the direction that moved one into the other.
struct SeqMediaContext {
    SequenceInstance* inst;
    Sequence* sequence;
    CLayerSequenceElement* element;
    float head, lastHead, direction;
};

// An audio-effect sub-track (subType 34 bus, 35..45 one effect) of an audio track, evaluated at the head: makes the
// audio track's bus and the sub-track's effect on first need (the first effect placed takes slot 7, the next 6 ...)
// and drives the bus's or effect's parameters from its channels. owner is the sequence that holds the tracks.
void SequenceEval_AudioEffectTrack(Sequence* owner, SeqTrack* c, float head, float length);

// Per evaluation, after the node's world transform.
void SequenceEval_AudioTrack(const SeqMediaContext& ctx, SeqEvalNode* n, SeqTrack* t);
void SequenceEval_ParticleTrack(const SeqMediaContext& ctx, SeqEvalNode* n, SeqTrack* t);
void SequenceEval_TextTrack(const SeqMediaContext& ctx, SeqEvalNode* n, SeqTrack* t);

// The colour a drawn node takes under its element: per channel the node's multiply and add components summed, times
// the element's blend channel, held to 0..255 (red in the low byte). Its alpha: the two alpha components summed,
// times the element's alpha, at most 1, and at least 0 when asked (graphic and text tracks).
uint32_t SequenceDraw_NodeColour(const SeqEvalNode* n, const CLayerSequenceElement* e);
float SequenceDraw_NodeAlpha(const SeqEvalNode* n, const CLayerSequenceElement* e, bool atLeastZero);

// Per draw: a particle node draws its system, a text node its text, at the node's world transform.
void SequenceDraw_MediaNode(const SeqEvalNode* n, const CLayerSequenceElement* e);

// First update: an emitter for every audio-track channel that names a sound (sub-tracks, clip-mask parts and the
// sequences of nested-sequence keyframes included).
void SequenceInstance_CreateAudioEmitters(SequenceInstance* si, const Sequence* sequence,
                                          const std::vector<SeqTrack*>& tracks, int depth);
// Pause and resume of the instance's sounds (layer_sequence_pause and layer_sequence_play).
void SequenceInstance_PauseTrackSounds(SequenceInstance* si);
void SequenceInstance_ResumeTrackSounds(SequenceInstance* si);
// Finish: every sound stopped and the emitters moved back from the tracks' buses to the main bus.
void SequenceInstance_StopTrackSounds(SequenceInstance* si);
// Removal of the element (and the collector's freeing of the instance): sounds stopped, emitters freed, states
// dropped; particle systems destroyed.
void SequenceInstance_StopAudio(SequenceInstance* si);
void SequenceInstance_DestroyParticleSystems(SequenceInstance* si);
