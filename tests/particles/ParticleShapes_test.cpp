// The built-in shape images: 64 x 64 raw images, white in every pixel, the shape in alpha as the shapes' table
// describes it (sample points inside and outside each shape, and the peak alphas).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "particles/ParticleShapes.h"

namespace {

TEST(ParticleShapes, ImagesAreWhiteRawImagesWithTheirShapeInAlpha) {
    struct Case {
        int32_t shape;
        int32_t insideX, insideY;    // a pixel inside the shape
        int32_t outsideX, outsideY;  // a pixel outside it
        int32_t peak;                // the largest alpha
    } cases[] = {
        {0, 32, 32, 40, 32, 255},  {1, 32, 5, 2, 2, 255},     {2, 3, 60, 2, 61, 255},   {3, 8, 32, 32, 40, 255},
        {4, 32, 12, 12, 12, 222},  {5, 58, 32, 32, 32, 206},  {6, 56, 32, 0, 0, 239}, {7, 32, 32, 0, 0, 240},
        {8, 32, 32, -1, -1, 255},  {9, 32, 32, 20, 5, 255},   {10, 32, 32, 0, 0, 200},  {11, 10, 10, -1, -1, 92},
        {12, 32, 32, 0, 0, 200},   {13, 32, 8, 10, 10, 255},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> image = ParticleShape_MakeImage(c.shape);
        ASSERT_EQ(image.size(), 16u + 64 * 64 * 4);
        EXPECT_EQ(std::memcmp(image.data(), "RAW \x40\0\0\0\x40\0\0\0\0\0\0\0", 16), 0);
        int32_t peak = 0;
        bool white = true;
        for (size_t i = 16; i < image.size(); i += 4) {
            white = white && image[i] == 255 && image[i + 1] == 255 && image[i + 2] == 255;
            peak = std::max<int32_t>(peak, image[i + 3]);
        }
        EXPECT_TRUE(white) << c.shape;
        EXPECT_LE(peak, c.peak) << c.shape;
        EXPECT_GE(peak, c.peak * 3 / 4) << c.shape;
        EXPECT_GT(ParticleShape_Alpha(c.shape, c.insideX, c.insideY), 0) << c.shape;
        if (c.outsideX >= 0) EXPECT_EQ(ParticleShape_Alpha(c.shape, c.outsideX, c.outsideY), 0) << c.shape;
    }
    EXPECT_STREQ(kParticleShapeNames[4], "pt_shape_star");
    EXPECT_STREQ(kParticleShapeNames[13], "pt_shape_snow");
}

} // namespace
