// WAV file images held in memory: the RIFF/WAVE PCM reader that points an AL buffer at the image's data chunk.
#pragma once

#include <cstdint>

// Where the sample data of a PCM WAV image lies and its layout.
struct WavImageInfo {
    const uint8_t* data;
    uint32_t size;
    uint32_t channels;
    uint32_t bitsPerSample;
    uint32_t frequency;
};

// False for an image that is not RIFF/WAVE PCM, has no "fmt " chunk before "data", or whose chunks run past its end.
bool ParseWavImage(const uint8_t* image, uint64_t length, WavImageInfo* out);
// A new buffer pointing at PCM data (mono or stereo, 8 or 16 bits); 0 on failure.
uint32_t BufferFromPcm(const void* data, uint32_t size, uint32_t channels, uint32_t bits, float frequency);
