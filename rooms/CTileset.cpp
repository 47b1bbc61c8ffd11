#include "rooms/CTileset.h"

// The BGND chunk is not read yet: the table stays empty unless filled by hand.
CTileset** TilesetTable = nullptr;
int32_t TilesetCount = 0;

CTileset* Tileset_Get(int32_t index) {
    return index >= 0 && index < TilesetCount && TilesetTable ? TilesetTable[index] : nullptr;
}

bool Tileset_GetAnimation(int32_t, float*, int32_t*) { return false; }

// Tiles have no textures before the BGND chunk is read: nothing is drawn.
void Tileset_DrawTile(int32_t, uint32_t, int32_t, float, float, float) {}

int32_t Tileset_Count() { return TilesetCount; }
bool Tileset_Exists(int32_t index) { return Tileset_Get(index) != nullptr; }
const char* Tileset_GetName(int32_t index) {
    const CTileset* t = Tileset_Get(index);
    return t && t->name ? t->name : "<undefined>";
}
bool Tileset_GetInfo(int32_t, TilesetInfo*) { return false; }
