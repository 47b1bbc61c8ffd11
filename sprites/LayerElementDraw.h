#pragma once
// The drawers of a room's layer elements that the layer walk calls through its hooks: backgrounds, tilemaps
// (culled to the view, written into the batch in runs), sprite and tile elements, legacy tiles and text
// elements; the tileset texture set-up they share and the single-tile drawer behind draw_tile.
//
//   LayerElementDraw_InstallHooks();                 // at start-up, before a room is drawn
//   Layer_DrawTilemap(rect, nullptr, map, 10, 20, 0); // draw_tilemap: its own origin and depth
#include <cstdint>

struct CLayer;
struct CLayerElement;
struct CLayerTilemapElement;
struct CTileset;
struct D3DTexture;
struct LayerCullRect;
struct TPE;

// What a tileset draws with: the texture, whether the fast path can be taken, and the UV quantities of its tiles
// (uBase/vBase: tile 0's corner; tileU/tileV: a tile's size; stepU/stepV: from one tile to the next) with the page
// scale.
struct TilesetTexture {
    D3DTexture* texture = nullptr;
    bool fast = false;
    float uBase = 0, vBase = 0, tileU = 0, tileV = 0, stepU = 0, stepV = 0;
    float scaleX = 1, scaleY = 1;
};
// False when the tileset has nothing to draw with.
bool Tileset_GetTextureInfo(const CTileset* tileset, TilesetTexture* out);
// The texture rectangle of an image tile number (fast path).
void Tileset_TileUVs(const CTileset* tileset, const TilesetTexture& tex, uint32_t tileNumber, float* uLeft,
                     float* vTop, float* uRight, float* vBottom);

void Layer_DrawBackground(const LayerCullRect& rect, CLayer* layer, CLayerElement* element);
// With a layer the origin is layer + element position and the vertices get the draw depth; without one (x, y)
// and depth.
void Layer_DrawTilemap(const LayerCullRect& rect, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                       float depth);
void Tileset_DrawTile(const CTileset* tileset, uint32_t tileData, int32_t frame, float x, float y, float depth);
// Draws a part of the tileset's image (through its page entry, else its own texture); angle in degrees.
void Tileset_DrawPart(const CTileset* tileset, float left, float top, float width, float height, float x, float y,
                      float xscale, float yscale, float angle, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3,
                      float alpha);
void Layer_DrawText(CLayerElement* element);
struct FontEffects;
// Draws text laid out in a frame (whole numbers; -1 for none) with the font (the default one when it names none),
// colour (24-bit), alpha (0 to 1), alignment (low byte horizontal, second byte vertical), wrapping and spacings, at
// the world matrix in force. Wrapped text that overflows its frame by more than 2 pixels is clipped to the frame
// through the stencil buffer. effectSettings replace the font's own when given.
void Text_DrawBlock(const char* text, int32_t font, uint32_t colour, float alpha, float frameWidth, float frameHeight,
                    uint32_t alignment, bool wrap, float charSpacing, float lineSpacing, float paragraphSpacing,
                    const FontEffects* effectSettings, bool fromTrack);

// Fills the room drawing hooks with these drawers and the renderer state they set.
void LayerElementDraw_InstallHooks();
