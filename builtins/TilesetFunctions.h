#pragma once
// tileset_get_name and tileset_get_info. Tileset indices are plain numbers and never raise an error.
struct RValue;
struct TilesetInfo;

// Enters tileset_get_name and tileset_get_info (one argument each). The layer built-ins' registrar runs it in
// its place among the tilemap built-ins (LayerBuiltinHooks::registerTilesetBuiltins).
void InitTilesetFunctions();
// The information struct of a tileset: its sizes, texture, layout and animation, and "frames", one array per
// animated tile under the tile's number.
void Tileset_MakeInfoStruct(const TilesetInfo& info, RValue* out);
