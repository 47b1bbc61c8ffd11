#pragma once
// The walks over the current room's layers that the room drawing calls per view and per draw event.
#include <cstdint>

// The cull rectangle handed to the element drawers (right and bottom inclusive).
struct LayerCullRect {
    float x0, y0, x1, y1;
};

// The Draw event pass: every element of every visible layer whose type meets typeMask.
void Layer_DrawElements(const LayerCullRect& rect, uint32_t typeMask);
// One of the secondary draw events (Draw Begin, Draw End, Post Draw, the GUI events) for instance elements.
void Room_DrawLayersForEvent(const LayerCullRect& rect, int32_t eventNumber, uint32_t typeMask);
// The Pre Draw event; returns whether it cleared the target.
bool Room_DrawPreDraw(const LayerCullRect& rect, bool clear);

struct CLayer;
struct CLayerTilemapElement;
// Draws a tilemap with its top-left corner at (x, y) plus the element's and the layer's offsets (none without
// a layer) at the depth.
void Layer_DrawTilemap(const LayerCullRect& rect, CLayer* layer, CLayerTilemapElement* tilemap, float x, float y,
                       float depth);
