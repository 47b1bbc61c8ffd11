/*
 * Turns a WAV image in memory into an AL buffer in two steps: a walk over the RIFF chunks finds
 * the format and the sample data, then the layout is mapped to an AL format and given to a new
 * buffer. The parser copies no samples, so its result points into the image and is valid only as
 * long as the image is.
 */
#include "audio/library/mixer/WavImage.h"

#include <cstring>

#include "audio/library/mixer/AL.h"

namespace {

// Assembled bytewise, so neither alignment nor host byte order matters: 44 AC 00 00 gives 44100.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

// Writes to out only on success.
bool ParseWavImage(const uint8_t* image, uint64_t length, WavImageInfo* out) {
    if (image == nullptr || length < 12) return false;
    if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return false;
    uint64_t at = 12;
    bool haveFormat = false;
    uint16_t tag = 0, channels = 0, bits = 0;
    uint32_t frequency = 0;
    for (;;) {
        // at never exceeds length, so this unsigned subtraction can't wrap; each advance below is
        // checked against the remainder first.
        if (length - at < 8) return false;
        const uint8_t* id = image + at;
        const uint32_t size = U32(image + at + 4);
        at += 8;
        if (uint64_t(size) > length - at) return false;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            // The fields read below end at byte 16 of the chunk.
            if (size < 16) return false;
            tag = U16(image + at);
            channels = U16(image + at + 2);
            frequency = U32(image + at + 4);
            bits = U16(image + at + 14);
            if (tag != 1) return false;
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat) return false;
            *out = {image + at, size, channels, bits, frequency};
            return true;
        }
        at += size;
        // RIFF pads odd chunks to an even length: a size of 5 occupies 6 bytes.
        if (size & 1) {
            if (at >= length) return false;
            at += 1;
        }
    }
}

uint32_t BufferFromPcm(const void* data, uint32_t size, uint32_t channels, uint32_t bits, float frequency) {
    uint32_t id = 0;
    zqalGenBuffers(1, &id);
    if (zqalGetError() != AL_NO_ERROR || id == 0) return 0;
    uint32_t format;
    if (channels == 1 && bits == 8)
        format = AL_FORMAT_MONO8;
    else if (channels == 1 && bits == 16)
        format = AL_FORMAT_MONO16;
    else if (channels == 2 && bits == 8)
        format = AL_FORMAT_STEREO8;
    else if (channels == 2 && bits == 16)
        format = AL_FORMAT_STEREO16;
    else {
        zqalDeleteBuffers(1, &id);  // a refused layout leaves no buffer behind
        return 0;
    }
    // The float limit rounds to 2^31, so whatever passes below it fits an int32_t. Negative rates,
    // NaN and fractions below 1 all become 0 and are refused.
    const int32_t hz = frequency >= 2147483647.0f ? 2147483647 : frequency > 0 ? int32_t(frequency) : 0;
    if (hz == 0) {
        // At no frames a second a source would play the buffer for ever without moving through it.
        zqalDeleteBuffers(1, &id);
        return 0;
    }
    zqalBufferData(id, format, data, int32_t(size), hz);
    if (zqalGetError() != AL_NO_ERROR) {
        zqalDeleteBuffers(1, &id);
        return 0;
    }
    return id;
}

uint32_t zqalBufferFromWavImage(const uint8_t* bytes, uint32_t length) {
    WavImageInfo info;
    if (!ParseWavImage(bytes, length, &info)) return 0;
    return BufferFromPcm(info.data, info.size, info.channels, info.bitsPerSample, float(info.frequency));
}
