#pragma once
// Encoders of the images the player decodes, for tests, seeds and benchmarks: the engine's own format (plain
// "fioq" and bzip2-packed "2zoq"), 8-bit RGBA PNG, GIF, JPEG and texture blocks of one colour per block.
//
//   std::vector<uint8_t> plain = Qoif_Encode(pixels, 64, 32);   // pixels: 64 x 32 words, red in the low byte
//   std::vector<uint8_t> packed = Qoif_Pack(plain);
#include <cstdint>
#include <vector>

// The plain form: runs, table indices, channel differences and set-channels codes, as short as the codes allow.
std::vector<uint8_t> Qoif_Encode(const uint32_t* pixels, uint16_t width, uint16_t height);
// The packed form of a plain image: its header with "2zoq" and the unpacked size, then the plain image in bzip2.
std::vector<uint8_t> Qoif_Pack(const std::vector<uint8_t>& plain);
// An 8-bit RGBA PNG of the pixels (4 bytes each, rows from the top).
std::vector<uint8_t> PNG_EncodeRGBA(const void* pixels, uint32_t width, uint32_t height);
// A GIF of palette indices (one byte each) with its colour map (red, green, blue per entry, a power of 2 of
// entries) and a transparent index (-1 none); interlaced when asked.
std::vector<uint8_t> GIF_Encode(const uint8_t* indices, uint16_t width, uint16_t height,
                                const std::vector<uint8_t>& map, int transparent, bool interlaced = false);
// A baseline JPEG of 1, 3 or 4 components per pixel at the quality.
std::vector<uint8_t> JPEG_Encode(const uint8_t* samples, uint32_t width, uint32_t height, int components, int quality);
// A texture block of width x height texels in blocks of blockWidth x blockHeight (depth 1), each block of one
// colour: the block form that holds a single colour for its whole footprint. One colour per block (red in the low
// byte), row by row from the top; the blocks at the right and bottom edges reach past the image.
std::vector<uint8_t> TextureBlock_Encode(const uint32_t* blockColours, uint32_t width, uint32_t height,
                                         uint8_t blockWidth, uint8_t blockHeight);
