#include "sprites/GifFunctions.h"

// GIF recording is not built yet: each does nothing and gives no result.

void F_GifAddSurface(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_GifSave(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_GifSaveBuffer(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_GifOpen(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
