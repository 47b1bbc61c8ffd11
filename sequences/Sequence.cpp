#include "sequences/Sequence.h"

// No sequences are read yet, so there is nothing to prepare.
bool Sequence_Prepare() { return true; }

// The sequence table is not read yet: no index names a sequence, and no sequence instance can be made.
bool Sequence_Exists(int32_t) { return false; }
int32_t SequenceInstance_Create() { return -1; }

// Without the sequence table no argument names a sequence and no instance slot is filled.
bool Sequence_FromArg(RValue*, int32_t, int32_t*) { return false; }
bool Sequence_GetLength(int32_t, float*) { return false; }
bool Sequence_GetValue(int32_t, RValue*) { return false; }
SequenceInstanceState* SequenceInstance_GetState(int32_t) { return nullptr; }
void SequenceInstance_RunEvent(int32_t, int32_t) {}
void SequenceInstance_PauseAudio(int32_t) {}
void SequenceInstance_ResumeAudio(int32_t) {}
void SequenceInstance_GetValue(int32_t, RValue*) {}
