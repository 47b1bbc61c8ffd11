#pragma once
// Sequences.

// Prepares the sequences of the game; false when one cannot be prepared.
bool Sequence_Prepare();
#include <cstdint>

// True when the index names a sequence of the game.
bool Sequence_Exists(int32_t index);
// Makes a sequence instance and returns its index in the sequence-instance table, or -1 when none can be made.
int32_t SequenceInstance_Create();
