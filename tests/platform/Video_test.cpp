// The video frame copy: RGB32 rows a stride apart become RGBA rows back to back, alpha opaque.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Video.h"

TEST(VideoConvertFrame, RowsAStrideApartBecomeRgbaRowsBackToBack) {
    const struct {
        uint32_t width, height;
        size_t stride;
        bool written;
    } cases[] = {
        {3, 2, 12, true}, // rows packed
        {3, 2, 20, true}, // padded rows: the padding is skipped
        {1, 1, 4, true},
        {3, 2, 8, false}, // a stride shorter than a row: nothing written
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> src(c.stride * c.height, 0xEE);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width && x * 4 + 3 < c.stride; ++x) {
                uint8_t* p = &src[y * c.stride + x * 4];
                p[0] = uint8_t(10 * y + x); // blue
                p[1] = uint8_t(100 + x);    // green
                p[2] = uint8_t(200 + y);    // red
                p[3] = 7;                   // pad
            }
        std::vector<uint8_t> dst(size_t(c.width) * c.height * 4, 0x11);
        EXPECT_EQ(Video_ConvertFrame(dst.data(), src.data(), c.width, c.height, c.stride), c.written)
            << c.width << " x " << c.height << " stride " << c.stride;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                const uint8_t* d = &dst[(size_t(y) * c.width + x) * 4];
                if (!c.written) {
                    EXPECT_EQ(d[0], 0x11);
                    continue;
                }
                EXPECT_EQ(d[0], 200 + y) << "red at " << x << ", " << y;
                EXPECT_EQ(d[1], 100 + x);
                EXPECT_EQ(d[2], 10 * y + x);
                EXPECT_EQ(d[3], 255);
            }
    }
}
