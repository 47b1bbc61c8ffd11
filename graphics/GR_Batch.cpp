#include "graphics/GR_Batch.h"

// No primitive batch exists yet: nothing can be drawn, so no room is given.
void* GR_Batch_Alloc(int32_t, void*, int32_t, int32_t) { return nullptr; }
