#include "rooms/RoomDraw.h"

#include "rooms/layers/LayerDraw.h"

RoomDrawHooks g_RoomDrawHooks;

// Tilemaps draw once tilesets have textures (the BGND chunk): until then nothing is drawn.
void Layer_DrawTilemap(const LayerCullRect&, CLayer*, CLayerTilemapElement*, float, float, float) {}
