#include "sequences/Sequence.h"

// No sequences are read yet, so there is nothing to prepare.
bool Sequence_Prepare() { return true; }
