/*
 * Draws the contents of room layers: tilemaps, backgrounds, sprites, tiles and text blocks.
 * LayerElementDraw_InstallHooks puts the functions into the room and tileset hook tables and has
 * to run before anything calls through those. Tiles take one of two paths: if
 * Tileset_GetTextureInfo finds the texture ready and untrimmed, quads are written straight into
 * the vertex batch, otherwise each tile goes through Tileset_DrawPart. Background and text drawing
 * change shared matrices, render states or draw state for a while and put them back, so work
 * batched under the changed states is flushed before they are restored.
 */
#include "sprites/LayerElementDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/VertexBuilder.h"
#include "datafile/OPTN.h"
#include "graphics/GR_Draw.h"
#include "graphics/GR_View.h"
#include "graphics/RenderStateManager.h"
#include "graphics/Shader.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "rooms/CRoom.h"
#include "rooms/CTileset.h"
#include "rooms/RoomDraw.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerDraw.h"
#include "script/Error.h"
#include "sprites/CFont.h"
#include "sprites/CSprite.h"
#include "sprites/FontEffects.h"
#include "sprites/TextDraw.h"
#include "sprites/TextLayout.h"
#include "core/WrappingInt.h"

namespace {

// Bytes per vertex: u, v, colour, x, y and z at four bytes each. It has to match the layout of
// GR_BatchVertex24.
constexpr uint32_t kStride = 24;
// Tiles one batch reservation holds at most: 2730 x 4 = 10920 vertices, under one batch's 16384.
constexpr int32_t kTilesPerRun = 2730;

using Vertex = GR_BatchVertex24;

// A float to a whole number, cut to the int32 range (NaN gives 0).
int32_t Whole(double v) {
    if (!(v == v)) return 0;
    return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// A trimmed entry lacks part of its frame on the page, so its tiles cannot be found with one
// offset and a fixed step; such tilesets take the slow path.
bool Trimmed(const TPE* t) {
    return t->xOffset != 0 || t->yOffset != 0 || t->cropWidth != t->frameWidth || t->cropHeight != t->frameHeight;
}

// The cull rectangle met with the visible area of the current view (the room drawing may hand an unbounded one).
LayerCullRect CullRect(const LayerCullRect& rect) {
    LayerCullRect r = rect;
    const float* v = g_View.visible;
    // An empty visible area is ignored and the rectangle stays as passed in. The intersection
    // itself may come out empty, with x1 below x0; the tilemap code then finds no cells to draw.
    if (v[2] > v[0] && v[3] > v[1]) {
        r.x0 = std::max(r.x0, v[0]);
        r.y0 = std::max(r.y0, v[1]);
        r.x1 = std::min(r.x1, v[2]);
        r.y1 = std::min(r.y1, v[3]);
    }
    return r;
}

// The quad's corners top-left, top-right, bottom-right, bottom-left get these texture coordinates for the cell's
// mirror, flip and rotate bits.
void CornerUVs(uint32_t word, float uL, float vT, float uR, float vB, float (&u)[4], float (&v)[4]) {
    // Mirror and flip swap the image's own edges before the quarter turn is applied, so they act
    // along the image's axes and not the screen's. The order matters as soon as the rotate bit is
    // set too.
    float left = uL, right = uR, top = vT, bottom = vB;
    if (word & kTileMirror) std::swap(left, right);
    if (word & kTileFlip) std::swap(top, bottom);
    if (word & kTileRotate) {
        // The image turned a quarter turn clockwise.
        u[0] = left, v[0] = bottom;   // top-left
        u[1] = left, v[1] = top;      // top-right
        u[2] = right, v[2] = top;     // bottom-right
        u[3] = right, v[3] = bottom;  // bottom-left
    } else {
        u[0] = left, v[0] = top;
        u[1] = right, v[1] = top;
        u[2] = right, v[2] = bottom;
        u[3] = left, v[3] = bottom;
    }
}

// Two triangles (top-left, top-right, bottom-left) and (bottom-left, top-right, bottom-right).
void WriteTile(Vertex* out, float x0, float y0, float x1, float y1, float z, const float (&u)[4], const float (&v)[4],
               const uint32_t* colours) {
    // A tile is cut along its top-right to bottom-left diagonal: from the bottom-left corner on, the batch's quad
    // triangles (0, 1, 2) and (2, 3, 0) are the tile's (bottom-left, top-left, top-right) and (top-right,
    // bottom-right, bottom-left).
    const float px[4] = {x0, x1, x1, x0}, py[4] = {y0, y0, y1, y1};
    static constexpr int kOrder[4] = {3, 0, 1, 2};
    for (int i = 0; i < 4; ++i) {
        // Texture coordinates and colours are indexed by corner, not by output position, so each
        // colour stays with its corner although the quad starts at the bottom-left.
        const int k = kOrder[i];
        out[i] = Vertex{u[k], v[k], colours[k], px[k], py[k], z};
    }
}

// The slow path's placement of one tile through the general textured-quad drawer.
void DrawTileSlow(const CTileset* t, const TilesetTexture& tex, uint32_t word, uint32_t tileNumber, float cellX,
                  float cellY, const uint32_t (&c)[4], float alpha) {
    const float tw = float(t->tile_width), th = float(t->tile_height);
    const bool mirror = word & kTileMirror, flip = word & kTileFlip, rotate = word & kTileRotate;
    const float xs = mirror ? -1.0f : 1.0f, ys = flip ? -1.0f : 1.0f;
    float x, y, angle = 0;
    if (!rotate) {
        // A negative scale draws backwards from the anchor, so the anchor moves to the opposite
        // edge: a mirrored 16 pixel tile in the cell at 32 is anchored at 48 and covers 32 to 48.
        x = cellX + (mirror ? tw : 0);
        y = cellY + (flip ? th : 0);
    } else {
        // Turned clockwise, the tile's x axis points down the screen and its y axis to the left,
        // so the anchor is the cell's right edge, one tile height across. Flip reverses the y axis
        // and moves the anchor to the left edge; mirror reverses the x axis and moves it to the
        // bottom.
        x = cellX + (flip ? 0 : th);
        y = cellY + (mirror ? tw : 0);
        angle = -90;
    }
    const int32_t cols = t->tile_columns;
    // Tile numbers run row by row: with 8 columns, tile 21 is in column 5 of row 2. The column
    // count is above 0 here because Tileset_GetTextureInfo has refused other grids.
    const float col = float(tileNumber % uint32_t(cols)), row = float(tileNumber / uint32_t(cols));
    const float sx = tex.scaleX, sy = tex.scaleY;
    // Each tile has the separation on both sides. With 16 pixel tiles, a separation of 2 and scale
    // 1, column 5 starts at 5 * 20 + 2 = 102.
    const float left = col * (2 * float(t->tile_horizontal_separator) * sx + tw * sx) +
                       float(t->tile_horizontal_separator) * sx;
    const float top = row * (2 * float(t->tile_vertical_separator) * sy + th * sy) +
                      float(t->tile_vertical_separator) * sy;
    // The source rectangle is measured in page pixels, and the draw scale is divided by the same
    // factor to keep the size on screen: at a page scale of 0.5, 8 source pixels drawn at scale 2
    // cover 16.
    Tileset_DrawPart(t, left, top, tw * sx, th * sy, x, y, xs / sx, ys / sy, angle, c[0], c[1], c[2], c[3], alpha);
}

uint32_t TileOf(const CTileset* t, uint32_t word, uint32_t mask, int32_t frame) {
    const uint32_t d = word & mask;
    const uint32_t index = d & kTileIndexMask;
    // Index 0 is an empty cell and gives 0, which the callers skip. Other indices are mapped to
    // the tile of the given animation frame.
    if (index == 0) return 0;
    return t->TileNumber(index, frame);
}

}  // namespace

// Finds the texture and the texture-coordinate grid of a tileset. False means that nothing can be
// drawn, either for want of a texture or because the grid is unusable; the contents of out are
// then not to be used.
bool Tileset_GetTextureInfo(const CTileset* t, TilesetTexture* out) {
    *out = TilesetTexture{};
    if (!t) return false;
    float texelX, texelY, pageX = 0, pageY = 0;
    // Without a page entry the tileset has a texture of its own that it fills completely, so the
    // page offset stays 0 and a texel is one part of the tileset's width or height.
    if (!t->tpe) {
        if (t->textureId < 0) return false;
        TexturePage* page = GR_Texture_Get(t->textureId, false, false, false, true);
        if (!page || !page->texture) return false;
        out->texture = page->texture;
        out->fast = !page->placeholder;
        texelX = t->width > 0 ? 1.0f / float(t->width) : 0.0f;
        texelY = t->height > 0 ? 1.0f / float(t->height) : 0.0f;
    } else {
        const TPE* e = t->tpe;
        TexturePage* drawWith = GR_Texture_Get(e->texture, false, false, false, true);  // queues the page's load
        TexturePage* own = GR_Texture_Entry(e->texture);
        if (!drawWith || !drawWith->texture) return false;
        out->texture = drawWith->texture;
        // Another page may be handed out in place of the entry's own while that is not ready.
        // Scale and fast then keep the defaults of TilesetTexture.
        const bool ready = own && own->texture && !own->placeholder && drawWith == own;
        if (ready) {
            // A page may hold the image at a reduced size: 256 pixels for a frame 512 wide gives a
            // scale of 0.5. The test for 0 avoids a division by zero.
            out->scaleX = e->frameWidth ? float(e->width) / float(e->frameWidth) : 1.0f;
            out->scaleY = e->frameHeight ? float(e->height) / float(e->frameHeight) : 1.0f;
            out->fast = !Trimmed(e);
        }
        texelX = drawWith->texelWidth;
        texelY = drawWith->texelHeight;
        pageX = float(e->x) * texelX;
        pageY = float(e->y) * texelY;
    }
    // Callers divide by the tile sizes and take remainders by the column count, so a grid with a
    // zero or negative value has to be turned away here.
    if (t->tile_columns <= 0 || t->tile_width <= 0 || t->tile_height <= 0) return false;  // no grid to cut
    const float sx = out->scaleX, sy = out->scaleY;
    // The base is the left edge of tile 0, one separation into the image. With 16 pixel tiles, a
    // separation of 2 and a texel of 1/256 the base is 2/256 and the step 20/256, so tile 3 starts
    // at 62/256.
    out->uBase = pageX + float(t->tile_horizontal_separator) * texelX * sx;
    out->vBase = pageY + float(t->tile_vertical_separator) * texelY * sy;
    out->tileU = float(t->tile_width) * texelX * sx;
    out->tileV = float(t->tile_height) * texelY * sy;
    out->stepU = 2 * float(t->tile_horizontal_separator) * texelX * sx + out->tileU;
    out->stepV = 2 * float(t->tile_vertical_separator) * texelY * sy + out->tileV;
    return true;
}

void Tileset_TileUVs(const CTileset* t, const TilesetTexture& tex, uint32_t n, float* uL, float* vT, float* uR,
                     float* vB) {
    // Layer_DrawTilemap repeats this arithmetic inline for each cell, so a change to the grid
    // formula has to be made in both places.
    const uint32_t cols = uint32_t(std::max(t->tile_columns, 1));
    *uL = float(n % cols) * tex.stepU + tex.uBase;
    *uR = *uL + tex.tileU;
    *vT = float(n / cols) * tex.stepV + tex.vBase;
    *vB = *vT + tex.tileV;
}

void Tileset_DrawPart(const CTileset* t, float left, float top, float width, float height, float x, float y,
                      float xscale, float yscale, float angle, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3,
                      float alpha) {
    if (!t) return;
    const float radians = angle * 3.1415927f / 180.0f;
    // A page entry takes precedence over the tileset's own texture; with neither, nothing is
    // drawn.
    if (t->tpe)
        GR_TPE_DrawGeneral(t->tpe, left, top, width, height, x, y, xscale, yscale, radians, c0, c1, c2, c3, alpha);
    else if (t->textureId >= 0)
        GR_Texture_DrawGeneral(t->textureId, left, top, width, height, x, y, xscale, yscale, radians, c0, c1, c2, c3,
                               alpha);
}

void Layer_DrawTilemap(const LayerCullRect& rectIn, CLayer* layer, CLayerTilemapElement* e, float x, float y,
                       float depth) {
    const CTileset* t = Tileset_Get(e->tileset);
    TilesetTexture tex;
    if (!t || !e->cells || e->width <= 0 || e->height <= 0 || !Tileset_GetTextureInfo(t, &tex)) return;
    float ox = x, oy = y, z = depth;
    // With a layer, the position comes from the layer and the element and the depth from the draw
    // state; x, y and depth count only when no layer is given.
    if (layer) {
        ox = layer->x + e->x;
        oy = layer->y + e->y;
        z = g_DrawState.depth;
    }
    // A bit of the cell's word takes part in choosing the tile only if both the element's own mask
    // and the global one keep it.
    const uint32_t mask = e->mask & g_TilemapGlobalMask;
    // The frame is cut to a whole number and held at the ends, not wrapped: with 8 frames both 7.9
    // and 12 give frame 7. A tileset without frames uses 0.
    const int32_t frame = t->frame_count > 0 ? std::clamp(Whole(e->frame), 0, t->frame_count - 1) : 0;
    const float tw = float(t->tile_width), th = float(t->tile_height);
    if (!tex.fast) {
        const uint32_t white[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
        // This path visits the whole map without culling.
        for (int32_t row = 0; row < e->height; ++row)
            for (int32_t col = 0; col < e->width; ++col) {
                const uint32_t w = e->cells[size_t(row) * size_t(e->width) + size_t(col)];
                const uint32_t n = TileOf(t, w, mask, frame);
                if (n) DrawTileSlow(t, tex, w, n, float(col) * tw + ox, float(row) * th + oy, white, 1.0f);
            }
        return;
    }
    int32_t c0 = 0, c1 = e->width, r0 = 0, r1 = e->height;
    if (!g_DrawState.spriteCullingOff) {
        const LayerCullRect rect = CullRect(rectIn);
        const double oxw = std::trunc(double(ox)), oyw = std::trunc(double(oy));
        // The range is c0 up to but not including c1. For a view from 100 to 200 and 16 pixel
        // tiles at origin 0, 100 / 16 gives 6 and 216 / 16 gives 13, so columns 6 to 12 are drawn;
        // the added tile width brings in the partly visible last column.
        c0 = std::max(0, Whole((double(rect.x0) - oxw) / tw));
        c1 = std::min(e->width, Whole((double(rect.x1) - oxw + tw) / tw));
        r0 = std::max(0, Whole((double(rect.y0) - oyw) / th));
        r1 = std::min(e->height, Whole((double(rect.y1) - oyw + th) / th));
    }
    if (r0 >= r1 || c0 >= c1) return;
    // A tilemap is drawn white at full alpha, so the current draw colour and alpha do not tint it.
    const uint32_t* quad = GR_SetQuadColours(0xFFFFFF, 1.0f);
    const uint32_t colours[4] = {quad[0], quad[1], quad[2], quad[3]};
    // Vertices are reserved at the first drawn cell and whenever a reservation is used up, for the cells of the
    // range not yet visited (at most a run); what is left unfilled is given back at the end.
    const int64_t rangeWidth = c1 - c0, total = int64_t(r1 - r0) * rangeWidth;
    const uint32_t cols = uint32_t(t->tile_columns);
    Vertex* out = nullptr;
    int32_t room = 0;
    for (int32_t row = r0; row < r1; ++row) {
        const uint32_t* line = e->cells + size_t(row) * size_t(e->width);
        const float y0 = float(row) * th + oy;
        for (int32_t col = c0; col < c1; ++col) {
            const uint32_t w = line[col];
            const uint32_t n = TileOf(t, w, mask, frame);
            if (!n) continue;
            if (room == 0) {
                // Cells of the range already passed. In a range 10 cells wide and 10 high, the
                // fifth cell of the third row has 24 before it, so at most 76 tiles can follow and
                // 304 vertices are reserved.
                const int64_t visited = int64_t(row - r0) * rangeWidth + (col - c0);
                const int32_t want = int32_t(std::min<int64_t>(total - visited, kTilesPerRun));
                out = static_cast<Vertex*>(g_QuadSink(kPrimitive_QuadList, tex.texture, kStride, want * 4));
                // The rest of the map is dropped when no vertices are to be had. The previous
                // reservation is used up at this point, so there is nothing to give back.
                if (!out) return;
                room = want;
            }
            const float uL = float(n % cols) * tex.stepU + tex.uBase, vT = float(n / cols) * tex.stepV + tex.vBase;
            float u[4], tv[4];
            CornerUVs(w, uL, vT, uL + tex.tileU, vT + tex.tileV, u, tv);
            const float x0 = float(col) * tw + ox;
            WriteTile(out, x0, y0, x0 + tw, y0 + th, z, u, tv, colours);
            out += 4;
            --room;
        }
    }
    // Empty cells were counted in the reservation but not written. Only the last reservation can
    // have a remainder, because a new one is taken only when the old one is full.
    if (room > 0) g_QuadReturn(room * 4);
}

void Tileset_DrawTile(const CTileset* t, uint32_t tileData, int32_t frame, float x, float y, float depth) {
    TilesetTexture tex;
    if (!t || t->frame_count <= 0 || !Tileset_GetTextureInfo(t, &tex)) return;
    // Here the frame wraps round, unlike in a tilemap: with 8 frames, 9 gives 1 and -1 gives 7.
    // The second step is needed because the remainder of a negative number is negative in C++.
    int32_t f = frame % t->frame_count;
    if (f < 0) f += t->frame_count;
    const uint32_t n = TileOf(t, tileData, g_TilemapGlobalMask, f);
    if (!n) return;
    // A single tile takes the current draw colour and alpha. Only the low 24 bits are colour; the
    // alpha is passed separately as 0 to 1.
    const uint32_t colour = g_DrawState.colour & 0xFFFFFF;
    const float alpha = float(g_DrawState.alpha) / 255.0f;
    if (!tex.fast) {
        const uint32_t c[4] = {colour, colour, colour, colour};
        DrawTileSlow(t, tex, tileData, n, x, y, c, alpha);
        return;
    }
    const uint32_t* quad = GR_SetQuadColours(colour, alpha);
    const uint32_t colours[4] = {quad[0], quad[1], quad[2], quad[3]};
    float uL, vT, uR, vB, u[4], tv[4];
    Tileset_TileUVs(t, tex, n, &uL, &vT, &uR, &vB);
    CornerUVs(tileData, uL, vT, uR, vB, u, tv);
    auto* v = static_cast<Vertex*>(g_QuadSink(kPrimitive_QuadList, tex.texture, kStride, 4));
    if (v) WriteTile(v, x, y, x + float(t->tile_width), y + float(t->tile_height), depth, u, tv, colours);
}

void Layer_DrawBackground(const LayerCullRect& rectIn, CLayer* layer, CLayerElement* element) {
    const BackgroundSettings* s = static_cast<CLayerBackgroundElement*>(element)->settings;
    if (!s || !s->visible) return;
    // A null sprite, whether from a negative index or from a lookup that finds nothing, leads to
    // the plain colour fill further down.
    CSprite* sprite = s->sprite >= 0 ? Sprite_Data(s->sprite) : nullptr;
    const LayerCullRect rect = CullRect(rectIn);
    if (sprite) {
        float xs = s->xscale, ys = s->yscale;
        CRoom* room = Room_Current();
        // Stretching replaces the element's scale: a sprite 320 wide in a room 1280 wide gets a
        // scale of 4. Without a current room, or with an empty sprite, the scale stays as set.
        if (s->stretch && room && sprite->width > 0 && sprite->height > 0) {
            xs = float(room->width) / float(sprite->width);
            ys = float(room->height) / float(sprite->height);
        }
        if (sprite->NineSliceEnabled())
            Error_Raise("Background can't draw sprites that have nine-slice drawing enabled\n");
        // With the origin at 0 the layer's position is the top-left corner of the sprite's image.
        // The origin lives in sprite data that other drawing uses too, so it has to be restored
        // after the call.
        const int32_t oxSaved = sprite->originX, oySaved = sprite->originY;
        sprite->originX = sprite->originY = 0;
        sprite->DrawTiled(std::trunc(s->imageIndex), layer->x, layer->y, xs, ys, s->htiled, s->vtiled, rect.x0,
                          rect.y0, rect.x1, rect.y1, s->blend & 0xFFFFFF, s->alpha);
        sprite->originX = oxSaved;
        sprite->originY = oySaved;
        return;
    }
    // No sprite: the colour over the whole target, as one clip-space quad under identity transforms.
    const float a = std::trunc(s->alpha * 255.0f);
    // The tests also cover values out of range: 0.5 becomes 127, anything above 1 becomes 255, and
    // a negative or NaN alpha fails both comparisons and becomes 0.
    const uint32_t alphaByte = a >= 255.0f ? 255u : (a > 0.0f ? uint32_t(a) : 0u);
    const uint32_t c = (s->blend & 0xFFFFFF) | alphaByte << 24;
    Matrix saved[3], identity;
    for (int i = 0; i < 3; ++i) saved[i] = g_GRState.matrices[i];
    Matrix_Identity(&identity);
    // With all three matrices neutral, corners at -1 and 1 are the edges of the target, wherever
    // the view is.
    for (int i = 0; i < 3; ++i) GR_D3D_SetMatrix(i, &identity);
    RenderStateManager::PushState();
    // Culling is switched off so that the strip shows whichever way it winds, and fog so that it
    // cannot change the colour.
    RenderStateManager::SetRenderState(kRS_CullMode, 0);
    RenderStateManager::SetRenderState(kRS_FogEnable, 0);
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    // With a white texture the fill uses the ordinary textured vertex; without one it uses a 16
    // byte vertex of position and colour.
    if (g_DrawState.whiteTexture) {
        auto* v = static_cast<Vertex*>(GR_Batch_Alloc(kPrimitive_TriangleStrip, g_DrawState.whiteTexture, kStride, 4));
        if (v)
            for (int k = 0; k < 4; ++k)
                v[k] = Vertex{corners[k][0] > 0 ? 1.0f : 0.0f, corners[k][1] > 0 ? 1.0f : 0.0f, c, corners[k][0],
                              corners[k][1], 1.0f};
    } else if (auto* v = static_cast<float*>(GR_Batch_Alloc(kPrimitive_TriangleStrip, nullptr, 16, 4))) {
        for (int k = 0; k < 4; ++k) {
            v[k * 4 + 0] = corners[k][0];
            v[k * 4 + 1] = corners[k][1];
            v[k * 4 + 2] = 1.0f;
            // The colour's bits are copied unchanged into the float slot; an assignment would
            // convert the number and spoil them.
            std::memcpy(&v[k * 4 + 3], &c, 4);
        }
    }
    // The quad has to be drawn while the identity matrices and changed states still hold, so the
    // flush comes before they are put back.
    GR_Batch_Flush();
    for (int i = 0; i < 3; ++i) GR_D3D_SetMatrix(i, &saved[i]);
    RenderStateManager::PopState();
}

namespace {

void DrawSpriteElement(const LayerCullRect&, CLayer* layer, CLayerElement* element) {
    auto* e = static_cast<CLayerSpriteElement*>(element);
    CSprite* s = e->sprite >= 0 ? Sprite_Data(e->sprite) : nullptr;
    if (!s) return;
    const float x = e->x + layer->x, y = e->y + layer->y;
    // When tiled, the sprite is repeated over fillRect and its angle is not used. fillRect holds
    // left, top, width and height, while DrawTiled takes edges: 10, 20, 100, 50 is passed as 10,
    // 20, 110, 70.
    if (e->tileHorizontally || e->tileVertically)
        s->DrawTiled(e->imageIndex, x, y, e->xscale, e->yscale, e->tileHorizontally, e->tileVertically,
                     e->fillRect[0], e->fillRect[1], e->fillRect[0] + e->fillRect[2], e->fillRect[1] + e->fillRect[3],
                     e->blend & 0xFFFFFF, e->alpha);
    else
        s->DrawExt(e->imageIndex, x, y, e->xscale, e->yscale, e->angle, e->blend & 0xFFFFFF, e->alpha);
}

void DrawTileElement(CLayer* layer, CLayerElement* element) {
    auto* e = static_cast<CLayerTileElement*>(element);
    CSprite* s = e->sprite >= 0 ? Sprite_Data(e->sprite) : nullptr;
    if (!s) return;
    // The source rectangle is cut from image 0 and placed relative to the layer.
    s->DrawPart(0, float(e->left), float(e->top), float(e->width), float(e->height), e->x + layer->x,
                e->y + layer->y, e->xscale, e->yscale, e->blend & 0xFFFFFF, e->alpha);
}

void DrawLegacyTile(CLayer* layer, const LegacyTile* t) {
    // The background number is looked up as a sprite index; a tile whose sprite is gone is
    // skipped.
    CSprite* s = t->background >= 0 ? Sprite_Data(t->background) : nullptr;
    if (!s) return;
    s->DrawPart(0, float(t->left), float(t->top), float(t->width), float(t->height), t->x + layer->x, t->y + layer->y,
                t->xscale, t->yscale, t->blend & 0xFFFFFF, t->alpha);
}

void DrawTilemapElement(const LayerCullRect& rect, CLayer* layer, CLayerElement* element) {
    // The zeros for position and depth have no effect as long as a layer is passed.
    Layer_DrawTilemap(rect, layer, static_cast<CLayerTilemapElement*>(element), 0, 0, 0);
}

void GetScissor(int32_t out[4]) {
    const RECT& r = g_GRDisplay.scissor;
    out[0] = r.left;
    out[1] = r.top;
    // The stored edges are turned into a width and height; the wrapping subtraction keeps extreme
    // values from overflowing a signed integer.
    out[2] = Int32_WrapSub(r.right, r.left);
    out[3] = Int32_WrapSub(r.bottom, r.top);
}
// This takes the right and bottom edges, while GetScissor returns width and height, so a rectangle
// read there has to be converted before it is passed here.
void SetScissor(int32_t l, int32_t t, int32_t r, int32_t b) {
    GR_D3D_SetScissor(l, t, Int32_WrapSub(r, l), Int32_WrapSub(b, t));
}
void GetViewport(int32_t out[4]) {
    const GR_Viewport& v = g_GRDisplay.viewport;
    out[0] = v.x, out[1] = v.y, out[2] = v.width, out[3] = v.height;
}

void ApplyShader(int32_t id) {
    // The handle is an index into g_Shaders. A bad one raises an error and leaves the pending
    // shader as it was.
    if (id < 0 || size_t(id) >= g_Shaders.size()) {
        Error_Raise("Illegal shader handle");
        return;
    }
    Shader_SetPending(Shader_Get(id));
}
// The Pre Draw clear: the window colour's low 24 bits, depth 1, stencil 0.
void ClearTarget() { GR_D3D_Clear(g_GameOptions.windowColour & 0xFFFFFF, 1.0f, 0, 7); }

void ResetShader(int32_t) {
    // Vertices already batched are drawn before the shader is dropped.
    GR_Batch_Flush();
    Shader_SetPending(nullptr);
}

}  // namespace

namespace {

// The nine states a text clip saves and sets, in the order they are restored; kLeaveState leaves a slot's state
// as it is.
constexpr uint32_t kLeaveState = 0xCAFEBABEu;
constexpr int32_t kStencilStates[9] = {kRS_StencilRef,       kRS_StencilEnable, kRS_StencilFunc,
                                       kRS_StencilPass,      kRS_ColourWriteMask, kRS_DepthWrite,
                                       kRS_AlphaTest,        kRS_AlphaRef,      kRS_AlphaFunc};
// Slot i belongs to kStencilStates[i]. Text_DrawBlock reads and writes slots by number, so a new
// order of the states has to be carried through there. A fresh object changes nothing when
// applied.
struct StencilState {
    uint32_t v[9] = {kLeaveState, kLeaveState, kLeaveState, kLeaveState, kLeaveState,
                     kLeaveState, kLeaveState, kLeaveState, kLeaveState};
};

// It serves for setting states as well as for restoring them, since slots at kLeaveState are
// skipped.
void StencilState_Restore(const StencilState& s) {
    for (int i = 0; i < 9; ++i)
        if (s.v[i] != kLeaveState) RenderStateManager::SetRenderState(kStencilStates[i], s.v[i]);
}

// The clip in progress (a text block never holds another) and the states saved when it began.
StencilState s_savedStencil;
// The count doubles as the stencil reference, so the outermost clip marks its frame with 1.
int32_t s_clipsInProgress = 0;

// The frame rectangle, untextured white, at the draw depth.
void DrawFrameRect(float w, float h) {
    // The rectangle starts at the local origin and reaches one unit past the frame on the right
    // and bottom: a 100 x 40 frame gives corners up to 101, 41. The world matrix places it.
    const float corners[4][2] = {{0, 0}, {0, h + 1}, {w + 1, 0}, {w + 1, h + 1}};
    const float z = g_DrawState.depth;
    if (g_DrawState.whiteTexture) {
        if (auto* v = static_cast<Vertex*>(GR_Batch_Alloc(kPrimitive_TriangleStrip, g_DrawState.whiteTexture, kStride, 4)))
            for (int k = 0; k < 4; ++k) v[k] = Vertex{0.5f, 0.5f, 0xFFFFFFFFu, corners[k][0], corners[k][1], z};
    } else if (auto* v = static_cast<float*>(GR_Batch_Alloc(kPrimitive_TriangleStrip, nullptr, 16, 4))) {
        const uint32_t white = 0xFFFFFFFFu;
        for (int k = 0; k < 4; ++k) {
            v[k * 4 + 0] = corners[k][0];
            v[k * 4 + 1] = corners[k][1];
            v[k * 4 + 2] = z;
            std::memcpy(&v[k * 4 + 3], &white, 4);
        }
    }
    // The caller changes the stencil states straight afterwards, so the rectangle has to be drawn
    // under the present ones.
    GR_Batch_Flush();
}

}  // namespace

// Lays the text out in its frame, marks the frame in the stencil buffer if wrapped text overflows
// it, draws the lines in one or two passes and puts the text and draw state back. It draws at the
// local origin; a position has to come from the world matrix.
void Text_DrawBlock(const char* text, int32_t font, uint32_t colour, float alpha, float frameWidth, float frameHeight,
                    uint32_t alignment, bool wrap, float charSpacing, float lineSpacing, float paragraphSpacing,
                    const FontEffects* effectSettings, bool fromTrack) {
    (void)fromTrack;
    const int32_t savedFont = g_TextState.font;
    const uint32_t savedColour = g_DrawState.colour;
    const int32_t savedAlpha = g_DrawState.alpha;
    // GR_Text_ResolveFont takes no argument, so the font has to be in the text state before the
    // call.
    g_TextState.font = font;
    CFont* f = GR_Text_ResolveFont();
    // Clamping keeps a NaN, which stores 0.
    const float a = std::trunc(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    const int32_t alphaByte = a > 0.0f ? int32_t(a) : 0;
    g_DrawState.alpha = alphaByte;
    g_DrawState.colour = (colour & 0xFFFFFF) | uint32_t(alphaByte) << 24;
    const float frameW = std::trunc(frameWidth), frameH = std::trunc(frameHeight);
    // Without a frame there is nothing to wrap to.
    const bool wrapping = wrap && frameW >= 0;
    TextLineList lines;
    float laidW = 0, laidH = 0;
    GR_Text_LayoutItem(text, &lines, Whole(frameW), Whole(frameH), int32_t(alignment), wrapping, charSpacing,
                       lineSpacing, paragraphSpacing, &laidW, &laidH);
    // Only wrapped text is clipped, and an overflow of up to 2 is let through: in a frame 200
    // wide, text 202 wide is drawn freely and text 203 wide is clipped.
    const bool clip = wrapping && (laidW > frameW + 2 || laidH > frameH + 2);
    const bool alphaTestWasOff = RenderStateManager::GetRenderState(kRS_AlphaTest) == 0;
    if (clip) {
        // What was batched before the text must not be drawn under the stencil states set below.
        GR_Batch_Flush();
        for (int i = 0; i < 9; ++i) s_savedStencil.v[i] = RenderStateManager::GetRenderState(kStencilStates[i]);
        RenderStateManager::SetRenderState(kRS_StencilEnable, 1);
        ++s_clipsInProgress;
        StencilState frame;
        frame.v[0] = uint32_t(s_clipsInProgress);
        frame.v[2] = 5;  // greater: where the stencil is below the reference
        frame.v[3] = 3;  // replace
        // With colour and depth writes off, the frame rectangle leaves its mark in the stencil
        // buffer alone.
        frame.v[4] = 0;
        frame.v[5] = 0;
        StencilState_Restore(frame);
        if (alphaTestWasOff) {
            RenderStateManager::SetRenderState(kRS_AlphaTest, 1);
            RenderStateManager::SetRenderState(kRS_AlphaRef, 0);
            RenderStateManager::SetRenderState(kRS_AlphaFunc, 5);
        }
        DrawFrameRect(frameW, frameH);
        RenderStateManager::SetRenderState(kRS_StencilPass, 7);  // increment
        RenderStateManager::SetRenderState(kRS_StencilFunc, 4);  // less or equal: where the stencil is 1 or more
        // Colour and depth writes return to the caller's settings, as the text itself has to be
        // visible.
        RenderStateManager::SetRenderState(kRS_ColourWriteMask, s_savedStencil.v[4]);
        RenderStateManager::SetRenderState(kRS_DepthWrite, s_savedStencil.v[5]);
        if (alphaTestWasOff) {
            RenderStateManager::SetRenderState(kRS_AlphaTest, 0);
            RenderStateManager::SetRenderState(kRS_AlphaRef, s_savedStencil.v[7]);
            RenderStateManager::SetRenderState(kRS_AlphaFunc, s_savedStencil.v[8]);
        }
    }
    // Settings passed by the caller replace the font's own as a whole; the two are not merged.
    const FontEffects* effects = effectSettings ? effectSettings : &f->effects;
    // A shadow needs a distance-field font, enabled effects and no shader already committed. It is
    // the first of two passes, so the text comes to lie on top of it.
    const int32_t passes =
        (!g_ShaderState.committed && f->sdf && effects->enabled && effects->dropShadowEnable) ? 2 : 1;
    const uint32_t c = colour & 0xFFFFFF;
    // The alpha is taken back from its byte form, so 0.5 is drawn as 127 / 255, about 0.498.
    const float drawAlpha = float(g_DrawState.alpha) / 255.0f;
    for (int32_t pass = 0; pass < passes; ++pass) {
        const bool shadow = passes == 2 && pass == 0;
        if (f->sdf) Font_BeginDraw(shadow, effects);
        const float ox = shadow ? effects->dropShadowOffsetX : 0.0f, oy = shadow ? effects->dropShadowOffsetY : 0.0f;
        // Empty lines are not drawn; the others carry their own laid-out positions, so the gap
        // remains.
        for (TextLine* l = lines.head; l; l = l->next)
            if (l->text[0])
                Font_DrawLineItem(l->x + ox, l->y + oy, l->text, c, drawAlpha, charSpacing, l->justifySpacing, false);
        if (f->sdf) Font_EndDraw();
    }
    if (clip) {
        // The text has to reach the target while the clip's stencil states are in force, before
        // they are changed to remove the mark.
        GR_Batch_Flush();
        if (alphaTestWasOff) {
            RenderStateManager::SetRenderState(kRS_AlphaTest, 1);
            RenderStateManager::SetRenderState(kRS_AlphaRef, 0);
            RenderStateManager::SetRenderState(kRS_AlphaFunc, 5);
        }
        RenderStateManager::SetRenderState(kRS_StencilPass, 2);  // zero
        RenderStateManager::SetRenderState(kRS_StencilFunc, 3);  // equal: the frame's own pixels
        RenderStateManager::SetRenderState(kRS_ColourWriteMask, 0);
        RenderStateManager::SetRenderState(kRS_DepthWrite, 0);
        DrawFrameRect(frameW, frameH);
        // The saved states return only when no clip is left open.
        if (--s_clipsInProgress == 0) StencilState_Restore(s_savedStencil);
    }
    g_TextState.font = savedFont;
    g_DrawState.colour = savedColour;
    g_DrawState.alpha = savedAlpha;
}

void Layer_DrawText(CLayerElement* element) {
    auto* e = static_cast<CLayerTextElement*>(element);
    if (!e->text) return;
    // T(-origin) S R T(position), each only when not neutral, in front of the world matrix.
    Matrix m, step, tmp;
    Matrix_Identity(&m);
    bool used = false;
    // Each new factor goes on the right, so the steps act in the order of the calls. With origin
    // 8, 8, scale 2, no angle and position 100, 50, the point 18, 8 goes to 10, 0, then 20, 0 and
    // ends at 120, 50.
    auto apply = [&](const Matrix& by) {
        Matrix_Multiply(&tmp, &m, &by);
        m = tmp;
        used = true;
    };
    if (e->xorigin != 0 || e->yorigin != 0) {
        Matrix_Identity(&step);
        step(3, 0) = -e->xorigin;
        step(3, 1) = -e->yorigin;
        apply(step);
    }
    if (e->xscale != 1 || e->yscale != 1) {
        Matrix_Identity(&step);
        step(0, 0) = e->xscale;
        step(1, 1) = e->yscale;
        apply(step);
    }
    if (e->angle != 0) {
        Matrix_RotateZ(&step, e->angle);
        apply(step);
    }
    if (e->x != 0 || e->y != 0) {
        Matrix_Identity(&step);
        step(3, 0) = e->x;
        step(3, 1) = e->y;
        apply(step);
    }
    // This is a copy, not a reference, because setting the matrix below changes the state it is
    // read from.
    const Matrix saved = g_GRState.matrices[kMatrix_World];
    if (used) {
        Matrix_Multiply(&tmp, &m, &saved);
        GR_D3D_SetMatrix(kMatrix_World, &tmp);
    }
    // A null for the effects makes the font's own apply. Paragraph spacing is 0, as the element
    // supplies none here.
    Text_DrawBlock(e->text, e->font, e->blend, e->alpha, std::trunc(e->frameWidth), std::trunc(e->frameHeight),
                   e->alignment, e->wrap != 0, e->charSpacing, e->lineSpacing, 0.0f, nullptr, false);
    // The world matrix was replaced only if some step was not neutral, so only then is it put
    // back.
    if (used) GR_D3D_SetMatrix(kMatrix_World, &saved);
}

void LayerElementDraw_InstallHooks() {
    RoomDrawHooks& h = g_RoomDrawHooks;
    h.drawBackground = Layer_DrawBackground;
    h.drawTilemap = DrawTilemapElement;
    h.drawTilemapAt = Layer_DrawTilemap;
    h.drawSprite = DrawSpriteElement;
    h.drawTile = DrawTileElement;
    h.drawLegacyTile = DrawLegacyTile;
    h.drawText = Layer_DrawText;
    h.setDrawDepth = GR_SetDepth;
    h.flushBatch = GR_Batch_Flush;
    h.getScissor = GetScissor;
    h.setScissor = SetScissor;
    h.getViewport = GetViewport;
    // The matrix is copied out, so a caller can keep it while the state changes.
    h.getViewMatrix = [](Matrix* out) { *out = g_GRState.matrices[kMatrix_View]; };
    h.setViewport = GR_SetViewport;
    h.applyShader = ApplyShader;
    h.resetShader = ResetShader;
    h.clearTarget = ClearTarget;
    // Tileset code gets its texture release and single-tile drawing through a table of its own.
    g_TilesetHooks.releaseTexture = GR_Texture_Release;
    g_TilesetHooks.drawTile = Tileset_DrawTile;
}
