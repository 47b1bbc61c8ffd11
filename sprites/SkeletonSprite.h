#pragma once
// Skeleton sprites: the skeleton block of a sprite entry read into its record (the skeleton and atlas texts,
// unscrambled, and the atlas pages), and the hooks through which the sprites reach the skeleton runtime above them
// (skeleton/SkeletonSprite.h) to build, load, measure and draw them.
#include <cstdint>
#include <string>
#include <vector>

class CSprite;
class ImageLoadRequest;

// The seed of the key that scrambles the skeleton and atlas texts of the game data (the writer uses it too).
constexpr uint8_t kSkeletonTextSeed = 0x5B;

// One atlas page of a skeleton entry: its size, the third page word and, in the oldest layout, its image data.
struct SkeletonAtlasPage {
    int32_t width = 0, height = 0;
    uint32_t third = 0;
    const uint8_t* image = nullptr;
    size_t imageSize = 0;
};

namespace skel {
struct SkeletonData;
struct Atlas;
struct SkeletonClipping;
} // namespace skel
class ScriptObject;

struct SkeletonSpriteData {
    // The runtime's objects: the skeleton data (shared read-only by every instance), the atlas, and the clipper
    // (made on first use by drawing).
    skel::SkeletonData* data = nullptr;
    skel::Atlas* atlas = nullptr;
    skel::SkeletonClipping* clipper = nullptr;
    uint8_t premultiplied = 0;
    // What the entry holds for the runtime.
    int32_t version = 0;
    std::string json, atlasText; // unscrambled copies
    std::vector<SkeletonAtlasPage> pages;
    // The reader's error text when the data could not be built.
    std::string error;
};

// Unscrambles a text in place: each byte less the key, the key then becoming key x (key + 1), modulo 256.
void Skeleton_Unscramble(uint8_t* text, size_t length, uint8_t seed = kSkeletonTextSeed);
// The inverse, for writers of the game data.
void Skeleton_Scramble(uint8_t* text, size_t length, uint8_t seed = kSkeletonTextSeed);

// Whether a name of five characters or more ends in ".json" (letters in any case): a skeleton sprite's file.
bool SkeletonSprite_IsJsonName(const char* name);

// What the sprites ask of the skeleton runtime, filled at start-up (SkeletonHooks_Fill). A null entry does nothing
// and answers false; a null error text reads as "".
struct SkeletonSpriteHooks {
    const char* (*lastError)();
    bool (*build)(SkeletonSpriteData* data, CSprite* sprite);
    bool (*load)(SkeletonSpriteData* data, const char* path);
    bool (*loadAsync)(ImageLoadRequest* request, const char* name);
    bool (*createTextures)(ImageLoadRequest* request);
    void (*draw)(SkeletonSpriteData* data, float imageIndex, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha, CSprite* sprite);
    bool (*bounds)(SkeletonSpriteData* data, float* minX, float* minY, float* maxX, float* maxY);
    // Releases the runtime's objects of the record and clears their fields.
    void (*clear)(SkeletonSpriteData* data);
    void (*addInfo)(const SkeletonSpriteData* data, ScriptObject* info);
    // Registers the skeleton built-ins (in the "Graphic.." group, after the surfaces).
    void (*registerBuiltins)();
};
extern SkeletonSpriteHooks g_SkeletonSpriteHooks;

// Releases the runtime's objects of the record, then the record.
void SkeletonSprite_Release(SkeletonSpriteData* data);
