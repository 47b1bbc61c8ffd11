#pragma once
// Sequences.

// Prepares the sequences of the game; false when one cannot be prepared.
bool Sequence_Prepare();
