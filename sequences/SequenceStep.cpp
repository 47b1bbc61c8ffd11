#include "sequences/SequenceStep.h"

// No sequence can play yet: there are no event functions, elements to update or messages to deliver.
void SequenceInstance_RunSubEvent(int32_t, int32_t) {}
void Sequence_ClearMessages() {}
void SequenceInstance_Update(CRoom*, int32_t) {}
void Sequence_DispatchBroadcastMessages() {}
void Sequence_DispatchMoments() {}
void Sprite_DispatchBroadcastMessages() {}
