// The tilemap and tile built-ins: tilemap elements found, made and removed, their cells read and written by
// column and row or by room position, resized, cleared and masked, drawn outside the room drawing; and the tile
// data words taken apart and put together.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/MemoryManager.h"
#include "datafile/GameData.h"
#include "instances/CInstance.h"
#include "rooms/CRoom.h"
#include "rooms/CTileset.h"
#include "rooms/builtins/LayerBuiltins.h"
#include "rooms/builtins/LayerFrame.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerDraw.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "rooms/layers/LayerRecords.h"
#include "script/ArgMayRunScript.h"
#include "script/BuiltinAdd.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ScriptObject.h"

namespace {


// The count is widened to 64 bits before it is multiplied by the four bytes of a cell, so the byte
// size of a large map does not wrap: 65536 by 65536 cells ask for 17179869184 bytes. The count has
// to be positive; callers that may have an empty map test for that first.
uint32_t* NewCells(int64_t count) {
    return static_cast<uint32_t*>(
        MemoryManager::AllocChecked(uint64_t(count) * sizeof(uint32_t), __FILE__, __LINE__, true));
}

} // namespace

// Replaces cells that still point into the loaded room data with an unpacked block of the
// element's own. Afterwards the pointer no longer lies in the room data, so a second call returns
// at once and every lookup can afford to make it. The room data itself is neither changed nor
// freed.
void Tilemap_EnsureCells(CLayerTilemapElement* t) {
    if (!t || !t->cells || !RoomData_Contains(t->cells))
        return;
    // The product is taken in 64 bits and has to fit the int32 count that the unpacking takes.
    // 50000 by 50000 gives 2500000000, which is above INT32_MAX, so such a map keeps its packed
    // pointer.
    const int64_t n = int64_t(t->width) * int64_t(t->height);
    if (n <= 0 || n > INT32_MAX)
        return;
    uint32_t* block = NewCells(n);
    // RoomData_End() bounds the reading of the packed stream, whose length is not stored with the
    // element.
    Tilemap_UnpackCells(reinterpret_cast<const uint8_t*>(t->cells), block, int32_t(n), RoomData_End());
    t->cells = block;
}

// Gives the map a new block of the new size and copies over the top left part that both sizes
// share. The cells have to be unpacked already, since they are copied as plain 32-bit words; the
// built-ins see to that by finding the map through TilemapOf.
void Tilemap_Resize(CLayerTilemapElement* t, int32_t width, int32_t height) {
    if (width == t->width && height == t->height)
        return;
    // A changed size is at least 1 by 1. A 0 by 0 map whose width is set to 5 becomes 5 by 1,
    // because the height 0 passed along with it is raised too. Asking for the size the map already
    // has returns above, so 0 by 0 can stay as it is.
    const int32_t w = std::max(width, 1), h = std::max(height, 1);
    uint32_t* block = NewCells(int64_t(w) * h);
    if (t->cells) {
        const int32_t rows = std::min(h, t->height), cols = std::min(w, t->width);
        // Rows are copied one at a time because the row stride changes with the width. Going from
        // 4 by 3 to 6 by 2 copies two rows of four cells, and row 1 moves from offset 4 to offset
        // 6.
        for (int32_t r = 0; r < rows; ++r)
            if (cols > 0)
                memcpy(block + int64_t(r) * w, t->cells + int64_t(r) * t->width, size_t(cols) * 4);
        // A pointer into the room data belongs to the room data and must not go to the allocator;
        // a block from NewCells does.
        if (!RoomData_Contains(t->cells))
            MemoryManager::Free(t->cells);
    }
    t->cells = block;
    t->width = w;
    t->height = h;
}

namespace {

// The tilemap of an element id; onLayer also asks for a layer.
CLayerTilemapElement* TilemapOf(int32_t id, bool onLayer) {
    CRoom* room = Layer_GetTargetRoom();
    if (!room)
        return nullptr;
    CLayerElement* e = Room_FindElement(room, id, nullptr);
    // The kind is tested before the downcast below, as an id may belong to another kind of layer
    // element.
    if (!e || e->kind != kLayerElement_Tilemap || (onLayer && !e->layer))
        return nullptr;
    auto* t = static_cast<CLayerTilemapElement*>(e);
    // Cells of a room asset's tilemap are decoded before any use, whatever road the id came by.
    Tilemap_EnsureCells(t);
    return t;
}

// The tilemap named by argument 0 (its id in *id when asked); onLayer also asks for a layer.
CLayerTilemapElement* Tilemap(RValue* args, bool onLayer = false, int32_t* id = nullptr) {
    const int32_t element = Arg_GetInt32(args, 0);
    if (id)
        *id = element;
    return TilemapOf(element, onLayer);
}

// The tilemap t of element id again once arguments from .. to - 1 are read: reading a struct runs its valueOf,
// which may destroy the tilemap or resize its cells. t when nothing read could run script; null when the tilemap is
// gone or has no cells.
CLayerTilemapElement* TilemapAgain(CLayerTilemapElement* t, RValue* args, int32_t from, int32_t to, int32_t id,
                                   bool onLayer = false) {
    // The range is half open, so 2 and 4 stand for arguments 2 and 3. Callers must use the
    // returned pointer from here on, as the one they passed in may point at a destroyed element.
    if (!Arg_MayRunScript(args, from, to))
        return t;
    t = TilemapOf(id, onLayer);
    return t && t->cells ? t : nullptr;
}

// The tile index as the map's own mask and the global mask leave it. The built-ins use it only to
// test the index against the tileset; the cell receives the whole data word, so changing a mask
// later does not lose any stored bits.
uint32_t EffectiveIndex(const CLayerTilemapElement* t, uint32_t data) {
    return data & t->mask & g_TilemapGlobalMask & kTileIndexMask;
}

RValue TilemapRef(int32_t id) {
    return Layer_Ref(REF_Tilemap, id);
}

// Searches the layer's elements from the tail backwards, so with several tilemaps on one layer the
// one nearest the end of the list is answered. The reference to -1 is stored first and stands on
// every early return.
void F_LayerTilemapGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = TilemapRef(-1);
    CLayer* l = LayerArgs_Layer(argc, args, 1, "layer_tilemap_get_id",
                                "layer_tilemap_get_id() - specified tilemap not found\n");
    if (!l)
        return;
    for (CLayerElement* e = l->elements.tail; e; e = e->prev) {
        if (e->kind != kLayerElement_Tilemap)
            continue;
        Tilemap_EnsureCells(static_cast<CLayerTilemapElement*>(e));
        result = TilemapRef(e->id);
        return;
    }
}

// Looks only among the elements of the given layer, so a tilemap that lies on another layer
// answers 0. The first element with the id decides, and one of another kind answers 0 as well.
void F_LayerTilemapExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    CLayer* l = LayerArgs_Layer(argc, args, 2, "layer_tilemap_exists",
                                "layer_tilemap_exists() - specified tilemap not found\n");
    if (!l)
        return;
    const int32_t id = Arg_GetInt32(args, 1);
    for (CLayerElement* e = l->elements.head; e; e = e->next)
        if (e->id == id) {
            result = RValue_Real(e->kind == kLayerElement_Tilemap ? 1 : 0);
            return;
        }
}

// Builds the element completely, with size, cells and id, before it is put into the layer, so that
// nothing walking the layer meets a half-filled one. The result is a reference to -1 until the
// insertion is done.
void F_LayerTilemapCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = TilemapRef(-1);
    if (!LayerArgs_Count(argc, 6, "layer_tilemap_create"))
        return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* l = LayerArgs_FindOrRaise(args, 0, room, "layer_tilemap_create() - could not find specified layer in current room\n");
    if (!l)
        return;
    CLayerTilemapElement* t = LayerElementPool_AllocTilemap();
    t->tileset = Arg_GetInt32(args, 3);
    t->x = Arg_GetFloat(args, 1);
    t->y = Arg_GetFloat(args, 2);
    int32_t w = Arg_GetInt32(args, 4), h = Arg_GetInt32(args, 5);
    // A negative size makes an empty map: 0 by 0, with no cells.
    if (w < 0 || h < 0)
        w = h = 0;
    t->width = w;
    t->height = h;
    // Either size may be 0: 0 by 5 keeps its height of 5 but gets no cells. Null cells are
    // therefore a normal state, which the cell built-ins test for before they index.
    const int64_t n = int64_t(w) * h;
    t->cells = n > 0 ? NewCells(n) : nullptr;
    t->id = NextElementId++;
    Layer_InsertElement(room, l, t, false);
    // Only the room that is running has its new elements initialised here; the target room may be
    // a different one.
    if (room == Room_Current())
        Layer_InitElement(room, l, t);
    result = TilemapRef(t->id);
}

// The result is -1 whether or not an element was removed, so a script cannot tell the two apart by
// it.
void F_LayerTilemapDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, "layer_tilemap_destroy"))
        return;
    const int32_t id = Arg_GetInt32(args, 0);
    if (CRoom* room = Layer_GetTargetRoom())
        Room_RemoveElement(room, id, true, false);
}

// The enumerators index the names table in F_TilemapSetField, so both have to keep the same order.
enum class TmField { Tileset, X, Y };
template <TmField F> void F_TilemapSetField(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    static const char* const names[] = {"tilemap_tileset", "tilemap_x", "tilemap_y"};
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, names[int(F)]))
        return;
    int32_t id;
    CLayerTilemapElement* t = Tilemap(args, false, &id);
    if (!t)
        return;
    // Only one of these two lines reads argument 1, as a tileset index or as a position. That way
    // a struct argument has its valueOf run once for the one field being set.
    const int32_t tileset = F == TmField::Tileset ? Arg_GetInt32(args, 1) : 0;
    const float at = F == TmField::Tileset ? 0 : Arg_GetFloat(args, 1);
    // The plain lookup is used here instead of TilemapAgain, since these fields do not depend on
    // cells and a 0 by 0 map can still be moved or given another tileset.
    if (Arg_MayRunScript(args, 1, 2) && !(t = TilemapOf(id, false)))
        return;
    if (F == TmField::Tileset)
        t->tileset = tileset;
    else if (F == TmField::X)
        t->x = at;
    else
        t->y = at;
}

// Writes one cell and answers true only when the word was stored. Each reading of arguments is
// followed by a fresh lookup of the map, and the bounds are tested against the map as it is after
// that lookup.
void F_TilemapSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Bool(false);
    if (!LayerArgs_CountText(argc, 4, "tilemap_set() - wrong number of arguments\n"))
        return;
    int32_t id;
    CLayerTilemapElement* t = Tilemap(args, false, &id);
    if (!t) {
        Layer_DebugLine("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    if (!t->cells) {
        Layer_DebugLine("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const int32_t cx = Arg_GetInt32(args, 2), cy = Arg_GetInt32(args, 3);
    if (!(t = TilemapAgain(t, args, 2, 4, id)))
        return;
    if (cx < 0 || cx >= t->width || cy < 0 || cy >= t->height)
        return;
    // The data word is read after the column and row have been tested, so its valueOf may shrink
    // the map once more. The upper bounds are therefore tested again below; the lower ones need no
    // second test, as cx and cy are locals that cannot change.
    const uint32_t data = uint32_t(Arg_GetInt32(args, 1));
    if (!(t = TilemapAgain(t, args, 1, 2, id)) || cx >= t->width || cy >= t->height)
        return;
    // Without a tileset there is no tile count to compare with, and the word is stored untested.
    // With 64 tiles the highest index accepted is 63.
    if (const CTileset* ts = Tileset_Get(t->tileset)) {
        if (int64_t(EffectiveIndex(t, data)) >= ts->tile_count) {
            Layer_DebugLine("tilemap_set() - tile index outside tile set size\n");
            return;
        }
    }
    // Cells lie row by row. In a map 10 wide, column 3 of row 2 is cell 2 * 10 + 3 = 23. The row
    // is widened first so that the product cannot overflow 32 bits.
    t->cells[int64_t(cy) * t->width + cx] = data;
    result = RValue_Bool(true);
}

// The cell under a room position; the kinds of answer of the four position built-ins.
enum class AtPixel { Set, Get, CellX, CellY };

// One body serves the setter and the three getters, and K is a compile-time constant. All four
// share the way from room position to column and row and leave at different points: the cell
// getters first, then the cell reader, and the setter last.
template <AtPixel K> void F_TilemapAtPixel(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    static const char* const names[] = {"tilemap_set_at_pixel", "tilemap_get_at_pixel", "tilemap_get_cell_x_at_pixel",
                                        "tilemap_get_cell_y_at_pixel"};
    const char* name = names[int(K)];
    // A failing setter answers false and a failing getter -1, which is also the answer for a
    // position outside the map.
    const bool set = K == AtPixel::Set;
    result = set ? RValue_Bool(false) : RValue_Real(-1);
    if (!LayerArgs_Count(argc, set ? 4 : 3, name))
        return;
    int32_t id;
    // A map without a layer is refused here, because the layer's offset is part of the position
    // worked out below.
    CLayerTilemapElement* t = Tilemap(args, true, &id);
    if (!t) {
        Layer_DebugLine("%s() - couldn't find specified tilemap\n", name);
        return;
    }
    const char* nl = set ? "\n" : "";
    if (!t->cells) {
        Error_Raise("%s() - tilemap element corrupted%s", name, nl);
        return;
    }
    const CTileset* ts = Tileset_Get(t->tileset);
    if (!ts) {
        Error_Raise("%s() - could not find tileset for this map%s", name, nl);
        return;
    }
    // The setter has its data word at argument 1, so its position starts at argument 2; the
    // getters have theirs at argument 1.
    const int32_t first = set ? 2 : 1;
    const float px = Arg_GetFloat(args, first), py = Arg_GetFloat(args, first + 1);
    // Script run by the position arguments may have removed the map or changed its tileset, so
    // both are fetched again before their fields are used.
    if (Arg_MayRunScript(args, first, first + 2) &&
        (!(t = TilemapAgain(t, args, first, first + 2, id, true)) || !(ts = Tileset_Get(t->tileset))))
        return;
    // The position is made relative to the map's own corner. With the map at x 100 on a layer at x
    // 20, room x 170 becomes 50.
    const float lx = px - (t->x + t->layer->x), ly = py - (t->y + t->layer->y);
    // Written so that a NaN position falls outside the map too; the map's pixel size is taken in 64 bits.
    const float mapWidth = float(int64_t(ts->tile_width) * t->width);
    const float mapHeight = float(int64_t(ts->tile_height) * t->height);
    if (!(lx >= 0 && lx < mapWidth && ly >= 0 && ly < mapHeight))
        return;
    // Keeps a zero or negative tile size away from the divisions below.
    if (ts->tile_width <= 0 || ts->tile_height <= 0)
        return;
    // With tiles 16 wide, a relative x of 50 gives 50 * 0.0625 = 3.125 and so column 3.
    int32_t col = int32_t(std::floor(lx * (1.0f / float(ts->tile_width))));
    int32_t row = int32_t(std::floor(ly * (1.0f / float(ts->tile_height))));
    if (K == AtPixel::CellX) {
        result = RValue_Real(col);
        return;
    }
    if (K == AtPixel::CellY) {
        result = RValue_Real(row);
        return;
    }
    // The multiplication by a rounded reciprocal can carry a position just inside the far edge up
    // to the next whole number. Clamping keeps the index below within the block.
    col = std::clamp(col, 0, t->width - 1);
    row = std::clamp(row, 0, t->height - 1);
    const int64_t cell = int64_t(row) * t->width + col;
    if (K == AtPixel::Get) {
        result = RValue_Real(double(t->cells[cell]));
        return;
    }
    const uint32_t data = uint32_t(Arg_GetInt32(args, 1));
    // The cell index was worked out before the data word was read, so it is tested against the
    // size the map has now, and the tileset is fetched again for its tile count.
    if (Arg_MayRunScript(args, 1, 2) &&
        (!(t = TilemapAgain(t, args, 1, 2, id, true)) || cell >= int64_t(t->width) * t->height ||
         !(ts = Tileset_Get(t->tileset))))
        return;
    if (int64_t(EffectiveIndex(t, data)) >= ts->tile_count) {
        Layer_DebugLine("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    t->cells[cell] = data;
    result = RValue_Bool(true);
}

// The enumerators index the names table in F_TilemapGet, so a new one has to be put at the same
// place in both.
enum class TmGet { Tileset, TileWidth, TileHeight, Width, Height, X, Y };
// Answers one property of a map, and -1 when the id names no tilemap. A map without cells is
// accepted, as none of these values depend on them.
template <TmGet F> void F_TilemapGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    static const char* const names[] = {"tilemap_get_tileset", "tilemap_get_tile_width", "tilemap_get_tile_height",
                                        "tilemap_get_width",   "tilemap_get_height",     "tilemap_get_x",
                                        "tilemap_get_y"};
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, names[int(F)]))
        return;
    CLayerTilemapElement* t = Tilemap(args);
    if (!t)
        return;
    switch (F) {
    case TmGet::Tileset:
        result = RValue_Real(t->tileset);
        break;
    case TmGet::TileWidth:
    case TmGet::TileHeight: {
        // The tile size is held by the tileset and not by the map, so these two are the only cases
        // that need the tileset and raise an error when there is none.
        const CTileset* ts = Tileset_Get(t->tileset);
        if (!ts) {
            Error_Raise("%s() - could not find tileset for this map", names[int(F)]);
            return;
        }
        result = RValue_Real(F == TmGet::TileWidth ? ts->tile_width : ts->tile_height);
        break;
    }
    case TmGet::Width:
        result = RValue_Real(t->width);
        break;
    case TmGet::Height:
        result = RValue_Real(t->height);
        break;
    case TmGet::X:
        result = RValue_Real(t->x);
        break;
    case TmGet::Y:
        result = RValue_Real(t->y);
        break;
    }
}

template <bool Height> void F_TilemapSetSize(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, Height ? "tilemap_set_height" : "tilemap_set_width"))
        return;
    int32_t id;
    CLayerTilemapElement* t = Tilemap(args, false, &id);
    if (!t)
        return;
    const int32_t v = Arg_GetInt32(args, 1);
    // After script has run, the map is found again before its other dimension is read below; the
    // value passed along is then the current one and the resize changes only the side that was
    // asked for.
    if (Arg_MayRunScript(args, 1, 2) && !(t = TilemapOf(id, false)))
        return;
    if (Height)
        Tilemap_Resize(t, t->width, v);
    else
        Tilemap_Resize(t, v, t->height);
}

// A cell outside the map answers -1. That cannot be mistaken for a stored word, because cells are
// unsigned and convert to values from 0 to 4294967295.
void F_TilemapGetCell(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 3, "tilemap_get"))
        return;
    int32_t id;
    CLayerTilemapElement* t = Tilemap(args, false, &id);
    if (!t) {
        Layer_DebugLine("tilemap_get() - couldn't find specified tilemap\n");
        return;
    }
    if (!t->cells) {
        Error_Raise("tilemap_get() - tilemap element corrupted");
        return;
    }
    const int32_t cx = Arg_GetInt32(args, 1), cy = Arg_GetInt32(args, 2);
    if (!(t = TilemapAgain(t, args, 1, 3, id)))
        return;
    if (cx < 0 || cx >= t->width || cy < 0 || cy >= t->height)
        return;
    result = RValue_Real(double(t->cells[int64_t(cy) * t->width + cx]));
}

// Fills every cell with the same word. The index is not compared with the tileset here, unlike in
// tilemap_set.
void F_TilemapClear(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, "tilemap_clear"))
        return;
    int32_t id;
    CLayerTilemapElement* t = Tilemap(args, true, &id);
    if (!t)
        return;
    if (!t->cells) {
        Error_Raise("tilemap_clear() - tilemap element corrupted");
        return;
    }
    const uint32_t data = uint32_t(Arg_GetInt32(args, 1));
    if (!(t = TilemapAgain(t, args, 1, 2, id, true)))
        return;
    std::fill(t->cells, t->cells + int64_t(t->width) * t->height, data);
}

// Limits a draw depth to the range that the default 2D camera can show: Camera_Build2DOrtho puts
// the eye at -16000 and looks 32000 deep, which ends at 16000. A depth of 20000 becomes 16000. A
// NaN fails both comparisons and passes through unchanged.
float ClampDepth(float d) {
    return d < -16000.0f ? -16000.0f : (d > 16000.0f ? 16000.0f : d);
}

// The hook is optional; without it the depth is 0.
float CurrentDrawDepth() {
    return g_LayerBuiltinHooks.currentDrawDepth ? g_LayerBuiltinHooks.currentDrawDepth() : 0;
}

void F_DrawTilemap(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 3, "draw_tilemap"))
        return;
    int32_t id;
    CLayerTilemapElement* t = Tilemap(args, false, &id);
    if (!t) {
        Layer_DebugLine("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    if (!t->cells) {
        Error_Raise("draw_tilemap() - tilemap element corrupted");
        return;
    }
    // The map is drawn at the position given by the script and not at its place on the layer,
    // which is why a map without a layer is accepted above.
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    if (!(t = TilemapAgain(t, args, 1, 3, id)))
        return;
    // A forced depth wins over the depth of whatever is being drawn at the moment.
    const float depth = ClampDepth(g_LayerForcedDepth.forced ? g_LayerForcedDepth.depth : CurrentDrawDepth());
    // The rectangle is far larger than any room, so no tile is culled for lying outside a view.
    const LayerCullRect everything{-1e30f, -1e30f, 1e30f, 1e30f};
    Room_DrawTilemapAt(everything, nullptr, t, x, y, depth);
}

void F_DrawTile(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 5, "draw_tile"))
        return;
    const int32_t index = Arg_GetInt32(args, 0);
    const CTileset* ts = Tileset_Get(index);
    if (!ts) {
        Layer_DebugLine("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t data = uint32_t(Arg_GetInt32(args, 1));
    // No tilemap is involved, so the index is tested without the tilemap masks that EffectiveIndex
    // applies.
    if (int64_t(data & kTileIndexMask) >= ts->tile_count) {
        Layer_DebugLine("draw_tile() - tile index outside tile set count\n");
        return;
    }
    const int32_t frame = Arg_GetInt32(args, 2);
    const float x = Arg_GetFloat(args, 3), y = Arg_GetFloat(args, 4);
    float depth;
    // The depth comes from the first source that applies: a forced depth, the calling instance,
    // and last the current drawing. The object kind is tested because self may be a script object
    // that is not an instance and so has no depth to read.
    if (g_LayerForcedDepth.forced)
        depth = g_LayerForcedDepth.depth;
    else if (self && static_cast<ScriptObject*>(self)->objectKind == kObjectKind_Instance)
        depth = self->depth;
    else
        depth = CurrentDrawDepth();
    Tileset_DrawTile(index, data, frame, x, y, ClampDepth(depth));
}

void F_TilemapSetGlobalMask(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, "tilemap_set_global_mask"))
        return;
    // The mask is shared by all tilemaps and is combined with each map's own in EffectiveIndex, so
    // it counts from the next test on without touching any cell.
    g_TilemapGlobalMask = Arg_GetUInt32(args, 0);
}

void F_TilemapGetGlobalMask(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(double(g_TilemapGlobalMask));
}

void F_TilemapSetMask(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, "tilemap_set_mask"))
        return;
    int32_t id;
    CLayerTilemapElement* t = Tilemap(args, false, &id);
    if (!t) {
        Layer_DebugLine("tilemap_set_mask() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t mask = Arg_GetUInt32(args, 1);
    // The mask can be set on a map without cells, so only the element itself has to still exist
    // after the argument was read.
    if (Arg_MayRunScript(args, 1, 2) && !(t = TilemapOf(id, false)))
        return;
    t->mask = mask;
}

void F_TilemapGetMask(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, "tilemap_get_mask"))
        return;
    CLayerTilemapElement* t = Tilemap(args);
    if (!t) {
        Layer_DebugLine("tilemap_get_mask() - couldn't find specified tilemap\n");
        return;
    }
    result = RValue_Real(double(t->mask));
}

void F_TilemapGetFrame(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, "tilemap_get_frame"))
        return;
    CLayerTilemapElement* t = Tilemap(args);
    if (!t) {
        Layer_DebugLine("tilemap_get_frame() - couldn't find specified tilemap\n");
        return;
    }
    result = RValue_Real(double(t->frame));
}

// ---- tile data words ----

RValue Signed(uint32_t v) {
    return RValue_Real(double(int32_t(v)));
}

void F_TileSetEmpty(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, "tile_set_empty"))
        return;
    // Only the index bits are cleared; the flip, mirror and rotate bits of the word stay as they
    // were.
    result = Signed(uint32_t(Arg_GetInt32(args, 0)) & ~kTileIndexMask);
}

void F_TileSetIndex(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, "tile_set_index"))
        return;
    const uint32_t data = uint32_t(Arg_GetInt32(args, 0));
    const uint32_t index = uint32_t(Arg_GetInt32(args, 1));
    // The old index is cleared before the new one is merged, since the OR alone would mix them: 5
    // over an old 2 would give 7.
    result = Signed((data & ~kTileIndexMask) | index);
}

template <uint32_t Bit> void F_TileSetBit(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* name = Bit == kTileFlip ? "tile_set_flip" : Bit == kTileMirror ? "tile_set_mirror" : "tile_set_rotate";
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 2, name))
        return;
    const uint32_t data = uint32_t(Arg_GetInt32(args, 0));
    const float flag = Arg_GetFloat(args, 1);
    // The flag is on only above one half, so 1 sets the bit while 0, 0.5 and NaN clear it.
    result = Signed(flag > 0.5f ? (data | Bit) : (data & ~Bit));
}

// The enumerators index the names table in F_TileGet and have to stay in the same order.
enum class TileGet { Empty, Index, Flip, Mirror, Rotate };
template <TileGet K> void F_TileGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    static const char* const names[] = {"tilemap_tile_get_empty", "tilemap_tile_get_index", "tilemap_tile_get_flip",
                                        "tilemap_tile_get_mirror", "tilemap_tile_get_rotate"};
    result = RValue_Real(-1);
    if (!LayerArgs_Count(argc, 1, names[int(K)]))
        return;
    const uint32_t data = uint32_t(Arg_GetInt32(args, 0));
    switch (K) {
    case TileGet::Empty:
        // A tile is empty when its index is 0, whatever its flip, mirror and rotate bits say.
        result = RValue_Real((data & kTileIndexMask) == 0 ? 1 : 0);
        break;
    case TileGet::Index:
        result = RValue_Real(data & kTileIndexMask);
        break;
    case TileGet::Flip:
        result = RValue_Real((data & kTileFlip) ? 1 : 0);
        break;
    case TileGet::Mirror:
        result = RValue_Real((data & kTileMirror) ? 1 : 0);
        break;
    case TileGet::Rotate:
        result = RValue_Real((data & kTileRotate) ? 1 : 0);
        break;
    }
}

} // namespace

// The number beside each function is its argument count and has to agree with the count that the
// function checks for itself.
void LayerFunctions_RegisterTilemapsFirst() {
    Builtin_Add<F_LayerTilemapGetId, 1>("layer_tilemap_get_id");
    Builtin_Add<F_LayerTilemapExists, 2>("layer_tilemap_exists");
    Builtin_Add<F_LayerTilemapCreate, 6>("layer_tilemap_create");
    Builtin_Add<F_LayerTilemapDestroy, 1>("layer_tilemap_destroy");
    Builtin_Add<F_TilemapSetField<TmField::Tileset>, 2>("tilemap_tileset");
    Builtin_Add<F_TilemapSetField<TmField::X>, 2>("tilemap_x");
    Builtin_Add<F_TilemapSetField<TmField::Y>, 2>("tilemap_y");
    Builtin_Add<F_TilemapSet, 4>("tilemap_set");
    Builtin_Add<F_TilemapAtPixel<AtPixel::Set>, 4>("tilemap_set_at_pixel");
}

void LayerFunctions_RegisterTilemapsRest() {
    Builtin_Add<F_TilemapGet<TmGet::Tileset>, 1>("tilemap_get_tileset");
    Builtin_Add<F_TilemapGet<TmGet::TileWidth>, 1>("tilemap_get_tile_width");
    Builtin_Add<F_TilemapGet<TmGet::TileHeight>, 1>("tilemap_get_tile_height");
    Builtin_Add<F_TilemapGet<TmGet::Width>, 1>("tilemap_get_width");
    Builtin_Add<F_TilemapGet<TmGet::Height>, 1>("tilemap_get_height");
    // The template argument picks the side: false sets the width and true the height.
    Builtin_Add<F_TilemapSetSize<false>, 2>("tilemap_set_width");
    Builtin_Add<F_TilemapSetSize<true>, 2>("tilemap_set_height");
    Builtin_Add<F_TilemapGet<TmGet::X>, 1>("tilemap_get_x");
    Builtin_Add<F_TilemapGet<TmGet::Y>, 1>("tilemap_get_y");
    Builtin_Add<F_TilemapGetCell, 3>("tilemap_get");
    Builtin_Add<F_TilemapAtPixel<AtPixel::Get>, 3>("tilemap_get_at_pixel");
    Builtin_Add<F_TilemapAtPixel<AtPixel::CellX>, 3>("tilemap_get_cell_x_at_pixel");
    Builtin_Add<F_TilemapAtPixel<AtPixel::CellY>, 3>("tilemap_get_cell_y_at_pixel");
    Builtin_Add<F_TilemapClear, 2>("tilemap_clear");
    Builtin_Add<F_DrawTilemap, 3>("draw_tilemap");
    Builtin_Add<F_DrawTile, 5>("draw_tile");
    Builtin_Add<F_TilemapSetGlobalMask, 1>("tilemap_set_global_mask");
    // This one takes no arguments and, alone among these functions, makes no count check of its
    // own.
    Builtin_Add<F_TilemapGetGlobalMask, 0>("tilemap_get_global_mask");
    Builtin_Add<F_TilemapSetMask, 2>("tilemap_set_mask");
    Builtin_Add<F_TilemapGetMask, 1>("tilemap_get_mask");
    Builtin_Add<F_TilemapGetFrame, 1>("tilemap_get_frame");
    Builtin_Add<F_TileSetEmpty, 1>("tile_set_empty");
    Builtin_Add<F_TileSetIndex, 2>("tile_set_index");
    Builtin_Add<F_TileSetBit<kTileFlip>, 2>("tile_set_flip");
    Builtin_Add<F_TileSetBit<kTileMirror>, 2>("tile_set_mirror");
    Builtin_Add<F_TileSetBit<kTileRotate>, 2>("tile_set_rotate");
    Builtin_Add<F_TileGet<TileGet::Empty>, 1>("tile_get_empty");
    Builtin_Add<F_TileGet<TileGet::Index>, 1>("tile_get_index");
    Builtin_Add<F_TileGet<TileGet::Flip>, 1>("tile_get_flip");
    Builtin_Add<F_TileGet<TileGet::Mirror>, 1>("tile_get_mirror");
    Builtin_Add<F_TileGet<TileGet::Rotate>, 1>("tile_get_rotate");
}
