/*
 * Turns a TilesetInfo into a script struct and registers the two built-ins that answer questions
 * about a tileset by its number. The info built-in fills a TilesetInfo first and hands it to
 * Tileset_MakeInfoStruct, which depends on nothing but that record. Temporary script values are
 * stored in the struct and then freed locally.
 */
#include "builtins/TilesetFunctions.h"

#include <string>
#include <vector>

#include "rooms/CTileset.h"
#include "script/BuiltinAdd.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"

void Tileset_MakeInfoStruct(const TilesetInfo& info, RValue* out) {
    ScriptObject* s = Struct_NewPlain(out);
    s->SetReal("width", info.width);
    s->SetReal("height", info.height);
    s->SetReal("texture", info.texture);
    s->SetReal("tile_width", info.tileWidth);
    s->SetReal("tile_height", info.tileHeight);
    s->SetReal("tile_horizontal_separator", info.separatorX);
    s->SetReal("tile_vertical_separator", info.separatorY);
    s->SetReal("tile_columns", info.columns);
    s->SetReal("tile_count", info.tileCount);
    s->SetReal("frame_count", info.framesPerTile);
    // Microseconds to milliseconds, keeping the fraction: 33333 becomes 33.333.
    s->SetReal("frame_length_ms", double(info.frameLengthMicros) / 1000.0);
    RValue frames;
    ScriptObject* f = Struct_NewPlain(&frames);
    // A count of zero or less becomes 0, which skips the loop and leaves "frames" an empty struct.
    // The 64-bit type keeps t * per from overflowing.
    const int64_t per = info.framesPerTile > 0 ? info.framesPerTile : 0;
    for (int32_t t = 0; t < info.tileCount && per > 0; ++t) {
        // The tile's entries up to the first 0; a tile that only shows itself is not animated.
        std::vector<double> entries;
        bool animated = false;
        for (int64_t k = 0; k < per; ++k) {
            // The table holds per entries for each tile in a row: with 4 frames per tile, tile 2
            // uses entries 8 to 11. A table that is too short ends the tile's list early.
            const size_t at = size_t(int64_t(t) * per + k);
            if (at >= info.frames.size() || info.frames[at] == 0)
                break;
            entries.push_back(info.frames[at]);
            animated = animated || info.frames[at] != t;
        }
        if (entries.empty() || !animated)
            continue;
        RValue list = RValue_Undefined();
        Array_CreateReals(&list, int32_t(entries.size()), entries.data());
        f->SetValue(std::to_string(t).c_str(), &list, kRValueFlagsDefault);
        RValue_Free(&list);
    }
    s->SetValue("frames", &frames, kRValueFlagsDefault);
    RValue_Free(&frames);
}

namespace {

void F_TilesetGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    RValue_SetString(&result, Tileset_Exists(index) ? Tileset_GetName(index) : "<undefined>");
}

void F_TilesetGetInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    TilesetInfo info;
    // An unknown tileset leaves the result untouched.
    if (Tileset_GetInfo(Arg_GetInt32(args, 0), &info))
        Tileset_MakeInfoStruct(info, &result);
}

} // namespace

void InitTilesetFunctions() {
    Builtin_Add<F_TilesetGetName, 1>("tileset_get_name");
    Builtin_Add<F_TilesetGetInfo, 1>("tileset_get_info");
}
