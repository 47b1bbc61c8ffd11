#pragma once
// tileset_get_name and tileset_get_info: the layer built-ins' registrar registers them with the layer, tilemap
// and tile built-ins. Tileset indices are plain numbers and never raise an error.
#include <cstdint>

struct RValue;
class CInstance;
struct TilesetInfo;

void F_TilesetGetName(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilesetGetInfo(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The information struct of a tileset: its sizes, texture, layout and animation, and "frames", one array per
// animated tile under the tile's number.
void Tileset_MakeInfoStruct(const TilesetInfo& info, RValue* out);
