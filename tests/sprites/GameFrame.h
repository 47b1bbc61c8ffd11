#pragma once
// The frame a game run through the player wrote (TAVELL_TEST_FRAME, binary PPM) read back as RGB words (red in the
// low byte), and a check that a block of it has one colour.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/graphics/ImageTools.h"

struct Frame {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

inline Frame ReadFrame(const std::filesystem::path& p) {
    const std::vector<uint8_t> bytes = ImageTools_Read(p);
    Frame f;
    int w = 0, h = 0, maxval = 0, used = 0;
    const std::string head(bytes.begin(), bytes.begin() + long(std::min<size_t>(bytes.size(), 32)));
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3)
        return f;
    const size_t at = size_t(used) + 1;
    if (bytes.size() != at + size_t(w) * h * 3)
        return f;
    f.width = uint32_t(w);
    f.height = uint32_t(h);
    f.pixels.resize(size_t(w) * h);
    for (size_t i = 0; i < f.pixels.size(); ++i)
        f.pixels[i] = bytes[at + i * 3] | bytes[at + i * 3 + 1] << 8 | bytes[at + i * 3 + 2] << 16;
    return f;
}

// Every pixel of the block [x0, x1) x [y0, y1) has the colour.
inline ::testing::AssertionResult Block(const Frame& f, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t colour) {
    for (uint32_t j = y0; j < y1; ++j)
        for (uint32_t i = x0; i < x1; ++i)
            if (f.At(i, j) != (colour & 0xFFFFFFu))
                return ::testing::AssertionFailure()
                       << "pixel (" << i << ", " << j << ") is " << std::hex << f.At(i, j) << ", not " << colour;
    return ::testing::AssertionSuccess();
}

