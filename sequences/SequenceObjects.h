#pragma once
// The script-visible classes of tracks, keyframes and keyframe data: their class names, shared prototypes and
// properties, and the sequence properties that reach them ("tracks", the message and moment keyframes).
#include <cstdint>

#include "sequences/SequenceModel.h"

// Gives the object its class and prototype by its track type or keyframe kind.
void SeqTrack_InitPrototype(SeqTrack* t);
void SeqKeyframe_InitPrototype(SeqKeyframe* k);
void SeqKeyframeData_InitPrototype(SeqKeyframeData* d);
// The parameter a track of that name drives (0 for none).
int32_t SequenceTrack_SubTypeFromName(const char* name);

// The sequence's "tracks" (read in list order; a write puts the array's tracks in reverse order) and its message and
// moment keyframe stores.
void SequenceObjects_GetTracks(Sequence* s, RValue* result, int32_t argc, RValue** args);
void SequenceObjects_SetTracks(Sequence* s, int32_t argc, RValue** args);
void SequenceObjects_GetKeyframes(SeqKeyframeStore* store, RValue* result, int32_t argc, RValue** args);
void SequenceObjects_SetKeyframes(Sequence* s, SeqKeyframeStore* store, int32_t argc, RValue** args);
