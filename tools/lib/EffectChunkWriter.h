#pragma once
// Writes the FEDS chunk (filter and effect definitions: a name and its definition JSON per entry) into a game data
// file made by GameDataWriter.
//
//   GameDataWriter w;
//   EffectChunk_Add(w, {{"_filter_tint", R"({"name": "_filter_tint", "type": "filter"})"}});
#include <string>
#include <vector>

class GameDataWriter;

struct EffectDefinitionSpec {
    std::string name;  // empty: name offset 0
    std::string json;  // empty: text offset 0
    bool present = true;  // false: a zero entry offset
};

void EffectChunk_Add(GameDataWriter& writer, const std::vector<EffectDefinitionSpec>& definitions);

// Small game data files with definition chunks: seeds for the definition fuzzer.
std::vector<std::vector<uint8_t>> EffectChunk_SeedFiles();
