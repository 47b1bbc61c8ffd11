#pragma once
// Test tooling: the two sprites the UI layer games draw, in colours a frame read back tells apart.
#include <cstdint>

#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/SpriteChunkWriter.h"

namespace ui_layer_sprites {

constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u;

// Sprite 0: 8 x 8 red; sprite 1: 8 x 8 blue.
inline void AddSprites(GameDataWriter& w) {
    const TexturePageEntries list = GameRun_AddTwoSquares(w, kRed, kBlue);
    SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_red", 8, 8, {0}), SpriteSpec::Bitmap("spr_blue", 8, 8, {1})});
}

}  // namespace ui_layer_sprites
