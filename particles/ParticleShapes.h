#pragma once
// The fourteen particle shapes: their texture names, the built-in 64 x 64 images (raw "RAW " images: white,
// the shape in alpha) and the textures drawn with them.
#include <cstdint>
#include <vector>

struct D3DTexture;
struct TPE;

constexpr int32_t kParticleShapeCount = 14;
constexpr int32_t kParticleShapeSize = 64;
extern const char* const kParticleShapeNames[kParticleShapeCount];

struct ParticleShapeTables {
    std::vector<uint8_t> images[kParticleShapeCount];  // the built-in images the textures are made from
    D3DTexture* builtin[kParticleShapeCount] = {};
    TPE* game[kParticleShapeCount] = {};  // the game's embedded replacements, or null
};
extern ParticleShapeTables g_ParticleShapes;

// The built-in image of a shape as a raw image: "RAW ", width, height, format 0, then RGBA rows from the top.
std::vector<uint8_t> ParticleShape_MakeImage(int32_t shape);
// The texture of a built-in shape (0 to kParticleShapeCount - 1), made on first use; null without a device.
D3DTexture* Particle_ShapeTexture(int32_t shape);
// The alpha of the built-in image of a shape at a pixel.
uint8_t ParticleShape_Alpha(int32_t shape, int32_t x, int32_t y);
