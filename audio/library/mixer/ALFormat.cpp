/*
 * Translates between AL format codes and their layout, meaning channel count and bytes per sample.
 * One direction is a switch and the other a map, so a new format has to be entered in both to
 * survive a round trip.
 */
#include "audio/library/mixer/ALFormat.h"

#include <map>
#include <utility>

#include "audio/library/mixer/AL.h"

namespace {

struct Layout {
    uint32_t channels, bytes;
};

// The size of a frame is the product of both fields: 5.1 with 16 bits gives 6 * 2 = 12 bytes.
Layout LayoutOf(uint32_t format) {
    switch (format) {
    case AL_FORMAT_MONO8: return {1, 1};
    case AL_FORMAT_MONO16: return {1, 2};
    case AL_FORMAT_STEREO8: return {2, 1};
    case AL_FORMAT_STEREO16: return {2, 2};
    case AL_FORMAT_QUAD8: return {4, 1};
    case AL_FORMAT_QUAD16: return {4, 2};
    case AL_FORMAT_QUAD32: return {4, 4};
    case AL_FORMAT_51CHN8: return {6, 1};
    case AL_FORMAT_51CHN16: return {6, 2};
    case AL_FORMAT_51CHN32: return {6, 4};
    case AL_FORMAT_61CHN8: return {7, 1};
    case AL_FORMAT_61CHN16: return {7, 2};
    case AL_FORMAT_61CHN32: return {7, 4};
    case AL_FORMAT_71CHN8: return {8, 1};
    case AL_FORMAT_71CHN16: return {8, 2};
    case AL_FORMAT_71CHN32: return {8, 4};
    // These two share their layouts with QUAD8 and QUAD16, so the way back through
    // FormatFromLayout yields the plain quad codes.
    case AL_FORMAT_QUAD8_LOKI: return {4, 1};
    case AL_FORMAT_QUAD16_LOKI: return {4, 2};
    case AL_FORMAT_MONO_FLOAT32: return {1, 4};
    case AL_FORMAT_STEREO_FLOAT32: return {2, 4};
    case AL_FORMAT_MONO_DOUBLE: return {1, 8};
    case AL_FORMAT_STEREO_DOUBLE: return {2, 8};
    // Zeros make the frame size 0, which ALbuffer_SetData tests for before it divides.
    default: return {0, 0};
    }
}

}  // namespace

uint32_t FormatChannels(uint32_t format) { return LayoutOf(format).channels; }
uint32_t FormatBytesPerSample(uint32_t format) { return LayoutOf(format).bytes; }

uint32_t FormatFromLayout(uint32_t channels, uint32_t bytes) {
    // Built once on first use; the decoders may ask from several threads at once.
    static const std::map<std::pair<uint32_t, uint32_t>, uint32_t> table = {
        {{1, 1}, AL_FORMAT_MONO8},        {{1, 2}, AL_FORMAT_MONO16},        {{1, 4}, AL_FORMAT_MONO_FLOAT32},
        {{1, 8}, AL_FORMAT_MONO_DOUBLE},  {{2, 1}, AL_FORMAT_STEREO8},       {{2, 2}, AL_FORMAT_STEREO16},
        {{2, 4}, AL_FORMAT_STEREO_FLOAT32}, {{2, 8}, AL_FORMAT_STEREO_DOUBLE}, {{4, 1}, AL_FORMAT_QUAD8},
        {{4, 2}, AL_FORMAT_QUAD16},       {{4, 4}, AL_FORMAT_QUAD32},        {{6, 1}, AL_FORMAT_51CHN8},
        {{6, 2}, AL_FORMAT_51CHN16},      {{6, 4}, AL_FORMAT_51CHN32},       {{7, 1}, AL_FORMAT_61CHN8},
        {{7, 2}, AL_FORMAT_61CHN16},      {{7, 4}, AL_FORMAT_61CHN32},       {{8, 1}, AL_FORMAT_71CHN8},
        {{8, 2}, AL_FORMAT_71CHN16},      {{8, 4}, AL_FORMAT_71CHN32},
    };
    // Looked up by the exact pair: {2, 4} finds stereo float, while {4, 8} has no entry and gives
    // kFormatNone.
    auto it = table.find({channels, bytes});
    return it == table.end() ? kFormatNone : it->second;
}
