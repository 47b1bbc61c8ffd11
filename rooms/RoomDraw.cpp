/*
 * Forwards the drawing of a tilemap to the hook in g_RoomDrawHooks; while none is set, nothing is
 * drawn.
 */
#include "rooms/RoomDraw.h"

#include "rooms/layers/LayerDraw.h"

RoomDrawHooks g_RoomDrawHooks;

void Room_DrawTilemapAt(const LayerCullRect& rect, CLayer* layer, CLayerTilemapElement* tilemap, float x, float y,
                        float depth) {
    if (g_RoomDrawHooks.drawTilemapAt) g_RoomDrawHooks.drawTilemapAt(rect, layer, tilemap, x, y, depth);
}
