// The sample formats of the audio core: channel count and sample width of each AL format, and back.
#pragma once

#include <cstdint>

// 0 for a format not in the table.
uint32_t FormatChannels(uint32_t format);
uint32_t FormatBytesPerSample(uint32_t format);
// The format of a layout; 0xFFFFFFFF when there is none.
uint32_t FormatFromLayout(uint32_t channels, uint32_t bytesPerSample);
constexpr uint32_t kFormatNone = 0xFFFFFFFFu;
