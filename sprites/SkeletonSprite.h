#pragma once
// Skeleton sprites: the skeleton block of a sprite entry read into its record (the skeleton and atlas texts,
// unscrambled, and the atlas pages), and the calls into the skeletal-animation kit that poses and draws them.
#include <cstdint>
#include <string>
#include <vector>

class CSprite;
struct TPE;

// The seed of the key that scrambles the skeleton and atlas texts of the game data (the writer uses it too).
constexpr uint8_t kSkeletonTextSeed = 0x5B;

// One atlas page of a skeleton entry: its size, the third page word and, in the oldest layout, its image data.
struct SkeletonAtlasPage {
    int32_t width = 0, height = 0;
    uint32_t third = 0;
    const uint8_t* image = nullptr;
    size_t imageSize = 0;
};

struct SkeletonSpriteData {
    // The kit's objects: the JSON reader, the skeleton data and the atlas, and two the kit sets later.
    void* reader = nullptr;
    void* data = nullptr;
    void* atlas = nullptr;
    void* extra[2] = {nullptr, nullptr};
    uint8_t premultiplied = 0;
    // What the entry holds for the kit.
    int32_t version = 0;
    std::string json, atlasText; // unscrambled copies
    std::vector<SkeletonAtlasPage> pages;
};

// Unscrambles a text in place: each byte less the key, the key then becoming key x (key + 1), modulo 256.
void Skeleton_Unscramble(uint8_t* text, size_t length, uint8_t seed = kSkeletonTextSeed);
// The inverse, for writers of the game data.
void Skeleton_Scramble(uint8_t* text, size_t length, uint8_t seed = kSkeletonTextSeed);

// The kit's last error text.
const char* Skeleton_LastError();
// Builds the kit's atlas, JSON reader and skeleton data from the record's texts; false when the kit cannot.
bool SkeletonSprite_Build(SkeletonSpriteData* data, CSprite* sprite);
// Draws a skeleton sprite's pose.
void SkeletonSprite_Draw(SkeletonSpriteData* data, float imageIndex, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha, CSprite* sprite);
// The bounds of the skeleton posed with its skins in turn; false when no skin gives bounds.
bool SkeletonSprite_Bounds(SkeletonSpriteData* data, float* minX, float* minY, float* maxX, float* maxY);
// Releases the kit's objects and the record.
void SkeletonSprite_Free(SkeletonSpriteData* data);
// Releases a kit object an image request built.
void SkeletonSprite_FreeKit(void* kit);
