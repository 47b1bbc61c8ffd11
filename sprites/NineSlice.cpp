#include "sprites/NineSlice.h"

NineSlice* NineSlice_Create() {
    return new NineSlice;
}

void NineSlice_Free(NineSlice* slice) {
    delete slice;
}

// The slices' geometry (borders, tile modes, the vertex cache) is not built yet: a nine-slice sprite draws nothing.
void NineSlice_Draw(NineSlice*, float, float, float, float, float, uint32_t, float, int32_t, CSprite*, bool) {}
