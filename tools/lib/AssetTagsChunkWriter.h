#pragma once
// Writes the TAGS chunk (asset tags) into a game data file made by GameDataWriter: the version, the tag texts,
// and one record per asset with its key (kind << 24 | index) and the offsets of its tag texts. Every text lies
// once in the file's string table, so a record names a tag by the same offset as the tag list.
//
//   AssetTagsSpec t;
//   t.tags = {"enemy", "boss"};
//   t.assets = {{AssetTagsSpec::Key(1, 0), {"enemy"}}};   // sprite 0
//   AssetTagsChunk_Add(w, t);
#include <cstdint>
#include <string>
#include <vector>

class GameDataWriter;

struct AssetTagsSpec {
    struct Asset {
        uint32_t key = 0;
        std::vector<std::string> tags;  // an empty text is written as offset 0
        int32_t countOverride = -1;     // >= 0: written in place of the number of tags (malformed records)
    };
    uint32_t version = 1;
    std::vector<std::string> tags;
    std::vector<Asset> assets;
    int32_t tagCountOverride = -1;  // >= 0: written in place of the number of tag texts
    static uint32_t Key(int32_t kind, int32_t index) { return (uint32_t(kind) << 24) | (uint32_t(index) & 0xFFFFFFu); }
};

void AssetTagsChunk_Add(GameDataWriter& writer, const AssetTagsSpec& spec);
