#pragma once
// Asset lookup by name and by index over every asset kind (kind n: handle type code 0x1000000 + n), and the
// asset_get_index, asset_get_type and asset_get_ids built-ins.
//
//   int32_t kind = -1;
//   int32_t index = Asset_FindByName("spr_player", &kind);   // kind 1, the sprite's id
//   Asset_GetName(index, kind);                                // "spr_player"
#include <cstdint>

struct RValue;
class CInstance;

// The asset kinds as scripts number them.
enum AssetKind : int32_t {
    kAsset_None = -1,
    kAsset_Object = 0,
    kAsset_Sprite = 1,
    kAsset_Sound = 2,
    kAsset_Room = 3,
    kAsset_Path = 4,
    kAsset_Script = 5,
    kAsset_Font = 6,
    kAsset_Timeline = 7,
    kAsset_Shader = 8,
    kAsset_Sequence = 9,
    kAsset_AnimCurve = 10,
    kAsset_ParticleSystem = 11,
    kAsset_Tilemap = 12,
    kAsset_Tileset = 13,
};
// Type codes of asset references: the family bit, the kind in the low byte.
constexpr uint32_t kAssetRefFamily = 0x1000000;

// Index of the first asset of that name (objects, sprites, sounds, tile sets, paths, fonts, timelines, scripts,
// built-in functions, rooms, shaders, sequences, animation curves, particle systems, in that order) with its kind
// in *kind; -1 and *kind untouched when no asset has that name.
int32_t Asset_FindByName(const char* name, int32_t* kind);
// For a reference to an asset, its index with the kind in *kind; -1 and *kind untouched for any other value.
int32_t Asset_KindFromRef(const RValue* value, int32_t* kind);
// Name of asset `index` of kind `kind`, or null when there is none (scripts without their internal prefix).
const char* Asset_GetName(int32_t index, int32_t kind);
// The kind's word ("sprite", "tile set", ...); "unknown" for a number that is no kind.
const char* Asset_KindName(int32_t kind);

void F_AssetGetIndex(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AssetGetType(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AssetGetIds(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
