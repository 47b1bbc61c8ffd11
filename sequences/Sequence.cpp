#include "sequences/Sequence.h"

// No sequences are read yet, so there is nothing to prepare.
bool Sequence_Prepare() { return true; }

// The sequence table is not read yet: no index names a sequence, and no sequence instance can be made.
bool Sequence_Exists(int32_t) { return false; }
int32_t SequenceInstance_Create() { return -1; }
