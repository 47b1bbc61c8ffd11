#pragma once
// Writes the SPRT chunk (sprites) into a game data file made by GameDataWriter, in each of the entry layouts: the
// frame count at byte 56, a zero marker with the count after it, and the extended layout of versions 1 to 3 (kind,
// speed, then the sequence and nine-slice blocks). Frames name entries of a TPAG list written before.
//
//   GameDataWriter w;
//   int page = w.AddTexturePage(64, 64, PNG_EncodeRGBA(pixels, 64, 64));
//   TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 16, 16, page)});
//   SpriteSpec s = SpriteSpec::Bitmap("spr_ball", 16, 16, {0});   // one frame: entry 0 of the list
//   s.masks = {SpriteMask_Solid(s)};
//   SpriteChunk_Add(w, list, {s});
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/SequenceChunkWriter.h"

class GameDataWriter;
struct TexturePageEntries;

// Entry layouts.
enum : int32_t {
    kSpriteLayout_CountAt56 = -1, // the word at 56 is the frame count
    kSpriteLayout_ZeroMarker = 0, // the word at 56 is 0 and the count follows
    // 1, 2, 3: the extended layout of that version
};

struct SpriteAtlasPageSpec {
    int32_t width = 0, height = 0;
    uint32_t third = 0;
};

struct SpriteSpec {
    bool present = true; // false: a zero entry offset (an empty slot)
    std::string name;
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0, collisionKind = 1;
    int32_t originX = 0, originY = 0;
    int32_t layout = 3;
    int32_t kind = 0;
    float speed = 30.0f;
    int32_t speedType = 0;
    // Bitmap frames: indices into the TPAG list, -1 for a frame without image (offset 0).
    std::vector<int32_t> frames;
    // Masks stored after the frames, each (box width + 7) / 8 bytes by box height.
    std::vector<std::vector<uint8_t>> masks;
    // Version 2 and later: a sequence block when this holds a sequence (its record written by the SEQN writer).
    std::vector<SequenceSpec> sequence;
    // Version 3: a nine-slice block.
    bool nineSlice = false;
    int32_t sliceLeft = 0, sliceTop = 0, sliceRight = 0, sliceBottom = 0;
    bool sliceEnabled = false;
    int32_t tileModes[5] = {0, 0, 0, 0, 0};
    // Vector kinds (1, 3): the version word, the TPAG entries of bitmap fills and the vector data as bytes.
    int32_t vectorVersion = 0;
    std::vector<int32_t> vectorTextures;
    std::vector<uint8_t> vectorData;
    // Skeleton kind (2): the atlas pages' TPAG entries, the version, the texts (scrambled as they are written) and
    // the pages (version 1: the single page, then its image bytes).
    std::vector<int32_t> skeletonTextures;
    int32_t skeletonVersion = 2;
    std::string skeletonJson, atlasText;
    std::vector<SpriteAtlasPageSpec> atlasPages;
    std::vector<uint8_t> pageImage;

    // A bitmap sprite of the whole image (box 0, 0, w - 1, h - 1) with frames from the TPAG list.
    static SpriteSpec Bitmap(const std::string& name, int32_t w, int32_t h, std::vector<int32_t> frames);
};

// The sequence of a sequence-based sprite: a frames track whose keyframes show the images in turn, each
// frameLength long, and message keyframes {frame, messages}.
SequenceSpec SpriteSequence_Spec(const std::vector<int32_t>& images, float frameLength, float speed, int32_t speedType,
                                 int32_t loopmode,
                                 const std::vector<std::pair<float, std::vector<std::string>>>& messages = {});

// A mask of the sprite's box with the pixels (x, y in frame pixels) for which solid is true.
std::vector<uint8_t> SpriteMask_Make(const SpriteSpec& s, const std::function<bool(int32_t x, int32_t y)>& solid);
// A mask with every pixel of the box set.
std::vector<uint8_t> SpriteMask_Solid(const SpriteSpec& s);

// Adds the SPRT chunk with these entries (sprite id = position in the list); frames name entries of the list.
void SpriteChunk_Add(GameDataWriter& writer, const TexturePageEntries& list, const std::vector<SpriteSpec>& sprites);

// Small game data files with sprites of every layout and kind: seeds for the sprite reader's fuzzer.
std::vector<std::vector<uint8_t>> SpriteChunk_SeedFiles();
