#pragma once
// Asset tags: the TAGS chunk of the game data file, the interned tag texts, each asset's tag list, and the tag
// built-ins (tag_get_asset_ids, tag_get_assets, asset_get_tags, asset_add_tags, asset_remove_tags,
// asset_has_tags, asset_has_any_tag, asset_clear_tags).
//
// An asset key names one asset: its kind in bits 24-31, its index in bits 0-23.
//
//   AssetTags_RegisterChunk();                    // the loader hands TAGS to AssetTags_Load
//   AssetTags_Find(AssetTags_Key(1, 3));          // the tag list of sprite 3, or null
#include <cstdint>
#include <vector>

struct ChunkView;
struct RValue;
class CInstance;

constexpr uint32_t kTagsVersion = 1;

inline uint32_t AssetTags_Key(int32_t index, int32_t kind) {
    return (uint32_t(index) & 0xFFFFFFu) | (uint32_t(kind) << 24);
}

// One asset's tags: interned texts in the order they were added (a removal moves the last one into its place).
struct AssetTagList {
    std::vector<const char*> tags;
};

// Registers the TAGS reader with the game data loader.
void AssetTags_RegisterChunk();
// The TAGS reader: both maps made anew; an unknown version leaves them empty (reported on the output console)
// and the load goes on. False, reported, when a count, offset or text does not fit the file.
bool AssetTags_Load(const ChunkView& chunk);
// Empties both maps (the texts of a loaded file are not freed: they lie in its image).
void AssetTags_Clear();
// The asset's tag list, or null when it never had an entry.
const AssetTagList* AssetTags_Find(uint32_t key);
// Adds the texts (interned, copied when new; empty texts dropped) to the asset's list, making its entry when
// missing; true when the list grew. A negative index does nothing.
bool AssetTags_Add(int32_t index, int32_t kind, const std::vector<const char*>& texts);
// Every asset (of that kind; -1 any) whose list holds one of the texts, in map order: (index, kind) pairs.
std::vector<std::pair<int32_t, int32_t>> AssetTags_GetAssetIds(const std::vector<const char*>& texts, int32_t kind);

void F_TagGetAssetIds(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TagGetAssets(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AssetGetTags(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AssetAddTags(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AssetRemoveTags(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AssetHasTags(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AssetHasAnyTag(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AssetClearTags(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
