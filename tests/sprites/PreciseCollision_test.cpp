// Precise collision tests of placed sprite frames: points, rectangles, ellipses and lines in the float and rounded
// modes, the rotation thresholds, the pixel-centre sampling, and tiles against instances, rectangles, ellipses and
// lines.
#include <gtest/gtest.h>

#include <functional>

#include "sprites/CSprite.h"
#include "tests/sprites/MaskSprite.h"

namespace {

// A w x h sprite with one frame whose mask (over the whole box) is solid where solid says.
struct MaskSprite {
    CSprite s;
    MaskSprite(int32_t w, int32_t h, const std::function<bool(int32_t, int32_t)>& solid, int32_t ox = 0,
               int32_t oy = 0) {
        MaskSprite_Fill(&s, w, h, solid, ox, oy);
    }
};

bool Solid(int32_t, int32_t) {
    return true;
}

TEST(PreciseCollision, MissingMasksAndFramesDecideAtOnce) {
    CSprite none;
    none.width = none.height = 4;
    none.bboxRight = none.bboxBottom = 3;
    const float box[4] = {0, 0, 4, 4}, rect[4] = {100, 100, 200, 200};
    EXPECT_FALSE(none.PreciseCollisionRect(0, box, 0, 0, 1, 1, 0, rect)) << "no frames";
    none.frameCount = 1;
    EXPECT_TRUE(none.PreciseCollisionRect(0, box, 0, 0, 1, 1, 0, rect)) << "no mask: the box test was the answer";
    EXPECT_TRUE(none.PreciseCollisionEllipse(0, box, 0, 0, 1, 1, 0, rect));
    EXPECT_TRUE(none.PreciseCollisionLine(0, box, 0, 0, 1, 1, 0, 1, 1, 2, 2));
}

TEST(PreciseCollision, PointsMapThroughPositionScaleAndRotation) {
    MaskSprite a(4, 4, Solid);
    const float box[4] = {10, 20, 14, 24};
    EXPECT_TRUE(a.s.PreciseCollisionPoint(0, box, 10, 20, 1, 1, 0, 10.9f, 20.9f));
    EXPECT_FALSE(a.s.PreciseCollisionPoint(0, box, 10, 20, 1, 1, 0, 9.9f, 20));
    EXPECT_FALSE(a.s.PreciseCollisionPoint(0, box, 10, 20, 1, 1, 0, 14.0f, 21));
    // Only the top-left pixel solid, origin (0, 0): doubled, the pixel covers 2 x 2; turned by 90 degrees
    // (anticlockwise on screen) it lies above the position.
    MaskSprite corner(4, 4, [](int32_t x, int32_t y) { return x == 0 && y == 0; });
    EXPECT_TRUE(corner.s.PreciseCollisionPoint(0, box, 10, 20, 2, 2, 0, 11.5f, 21.5f));
    EXPECT_FALSE(corner.s.PreciseCollisionPoint(0, box, 10, 20, 1, 1, 0, 11.5f, 21.5f));
    EXPECT_TRUE(corner.s.PreciseCollisionPoint(0, box, 10, 20, 1, 1, 90, 10.5f, 19.5f));
    EXPECT_FALSE(corner.s.PreciseCollisionPoint(0, box, 10, 20, 1, 1, 90, 10.5f, 20.5f));
    // The same point as a line whose ends coincide.
    EXPECT_TRUE(corner.s.PreciseCollisionLine(0, box, 10, 20, 1, 1, 90, 10.5f, 19.5f, 10.5f, 19.5f));
}

TEST(PreciseCollision, RectanglesSamplePixelCentresOrWholePixels) {
    // Solid only at pixel (2, 1) of a 4 x 4 sprite at (10, 20).
    MaskSprite p(4, 4, [](int32_t x, int32_t y) { return x == 2 && y == 1; });
    const float box[4] = {10, 20, 14, 24};
    const float hit[4] = {12.2f, 21.2f, 12.8f, 21.8f}, miss[4] = {12.6f, 21.0f, 13.4f, 21.4f};
    EXPECT_TRUE(p.s.PreciseCollisionRect(0, box, 10, 20, 1, 1, 0, hit));
    EXPECT_FALSE(p.s.PreciseCollisionRect(0, box, 10, 20, 1, 1, 0, miss)) << "no pixel centre of (12, 21) inside";
    const float near[4] = {13, 21, 14, 22};
    EXPECT_FALSE(p.s.PreciseCollisionRect(0, box, 10, 20, 1, 1, 0, near));
    // Rounded: whole pixels of the overlap, the position less half a pixel.
    const float whole[4] = {12, 21, 12, 21}, beside[4] = {13, 21, 13, 22};
    EXPECT_TRUE(p.s.PreciseCollisionRectRounded(0, box, 10, 20, 1, 1, 0, whole));
    EXPECT_FALSE(p.s.PreciseCollisionRectRounded(0, box, 10, 20, 1, 1, 0, beside));
    EXPECT_TRUE(p.s.PreciseCollisionRectRounded(0, box, 10, 20, 1.0001f, 1, 0, whole)) << "the scaled mapping";
    // A rounded horizontal line is the one-pixel-high rectangle.
    EXPECT_TRUE(p.s.PreciseCollisionLineRounded(0, box, 10, 20, 1, 1, 0, 0, 21, 30, 21));
    EXPECT_FALSE(p.s.PreciseCollisionLineRounded(0, box, 10, 20, 1, 1, 0, 0, 22, 30, 22));
}

TEST(PreciseCollision, TheRotationThresholdsDifferBetweenTests) {
    // A wide sprite whose only solid pixel column is x = 0 of row 0, far from the origin at (0, 1000): a tiny turn
    // moves row 0 sideways by about 1000 x angle in radians.
    MaskSprite tall(
        1, 1001, [](int32_t, int32_t y) { return y == 0; }, 0, 1000);
    const float box[4] = {-2, -1000, 3, 1};
    // The sample at pixel centre (0.5, -999.5) maps to x 0.5 unturned; turned by 0.05 degrees it moves by 0.87 and
    // leaves the pixel.
    const float rect[4] = {0, -1000, 1, -999};
    EXPECT_TRUE(tall.s.PreciseCollisionRect(0, box, 0, 0, 1, 1, 0.00001f, rect)) << "at the threshold: unturned";
    EXPECT_FALSE(tall.s.PreciseCollisionRect(0, box, 0, 0, 1, 1, 0.05f, rect));
    // 0.00005 degrees counts as turned in the area tests (a shift too small to see here) and as unturned in the
    // point test, whose threshold is 0.0001.
    EXPECT_TRUE(tall.s.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0.00005f, 0.99f, -999.5f));
    EXPECT_TRUE(tall.s.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0.00009f, 0.99f, -999.5f));
    EXPECT_FALSE(tall.s.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0.0002f, 0.99995f, -999.5f));
}

TEST(PreciseCollision, EllipsesIncludeTheirEdgeMidpointsNotTheirCorners) {
    const float box[4] = {0, 0, 11, 11}, ellipse[4] = {0, 0, 10, 10};
    MaskSprite top(11, 11, [](int32_t x, int32_t y) { return x == 5 && y == 0; });
    EXPECT_TRUE(top.s.PreciseCollisionEllipse(0, box, 0, 0, 1, 1, 0, ellipse)) << "(5, 0) is inside";
    MaskSprite corner(11, 11, [](int32_t x, int32_t y) { return x == 0 && y == 0; });
    EXPECT_FALSE(corner.s.PreciseCollisionEllipse(0, box, 0, 0, 1, 1, 0, ellipse)) << "(0, 0) is outside";
    EXPECT_FALSE(corner.s.PreciseCollisionEllipse(0, box, 0, 0, 1.5f, 1, 0, ellipse)) << "the scaled mapping too";
}

TEST(PreciseCollision, LinesStepAlongTheirLongerAxis) {
    // A diagonal of solid pixels (i, i) in a 10 x 10 sprite at (0, 0).
    MaskSprite d(10, 10, [](int32_t x, int32_t y) { return x == y; });
    const float box[4] = {0, 0, 10, 10};
    EXPECT_TRUE(d.s.PreciseCollisionLine(0, box, 0, 0, 1, 1, 0, 0.5f, 8.5f, 8.5f, 0.5f)) << "crosses the diagonal";
    EXPECT_FALSE(d.s.PreciseCollisionLine(0, box, 0, 0, 1, 1, 0, 3.5f, 0.2f, 9.5f, 6.2f)) << "parallel above it";
    EXPECT_TRUE(d.s.PreciseCollisionLine(0, box, 0, 0, 1, 1, 0, 8.5f, 0.5f, 0.5f, 8.5f)) << "ends in either order";
    EXPECT_TRUE(d.s.PreciseCollisionLine(0, box, 0, 0, 1, 1, 0, 2.5f, 0, 2.5f, 9)) << "steep: steps along y";
    EXPECT_TRUE(d.s.PreciseCollisionLineRounded(0, box, 0, 0, 1, 1, 0, 0, 8, 8, 0));
    EXPECT_FALSE(d.s.PreciseCollisionLineRounded(0, box, 0, 0, 1, 1, 0, 3, 0, 9, 5));
}

TEST(PreciseCollision, TilesAgainstInstancesRectanglesEllipsesAndLines) {
    // A 4 x 4 tile at (0, 0) of the world whose mask is the left half of a 4 x 4 tile set sprite.
    MaskSprite set(4, 4, [](int32_t x, int32_t) { return x < 2; });
    const float corners[8] = {0, 0, 4, 0, 4, 4, 0, 4}, points[8] = {0, 0, 4, 0, 4, 4, 0, 4};
    // Mirrored: the mask points of the right-hand corners come first.
    const float mirrored[8] = {4, 0, 0, 0, 0, 4, 4, 4};
    const uint8_t* mask = set.s.GetMask(0);
    const float left[4] = {0, 0, 1.5f, 4}, right[4] = {2.5f, 0, 4, 4};
    EXPECT_TRUE(set.s.PreciseCollisionTileRect(mask, corners, points, left));
    EXPECT_FALSE(set.s.PreciseCollisionTileRect(mask, corners, points, right));
    EXPECT_TRUE(set.s.PreciseCollisionTileRect(mask, corners, mirrored, right));
    EXPECT_TRUE(set.s.PreciseCollisionTileRect(nullptr, corners, points, right)) << "no tile mask: solid";
    const float ellipse[4] = {2.2f, 0, 6, 4};
    EXPECT_FALSE(set.s.PreciseCollisionTileEllipse(mask, corners, points, ellipse));
    EXPECT_TRUE(set.s.PreciseCollisionTileEllipse(mask, corners, mirrored, ellipse));
    EXPECT_TRUE(set.s.PreciseCollisionTileLine(mask, corners, points, 0, 2, 4, 2));
    EXPECT_FALSE(set.s.PreciseCollisionTileLine(mask, corners, points, 3, 0, 3, 4));
    EXPECT_TRUE(set.s.PreciseCollisionTileLine(mask, corners, points, 1, 1, 1, 1)) << "a point";
    // A line against a plain rectangle.
    const float r[4] = {0, 0, 4, 4};
    EXPECT_TRUE(CSprite::PreciseCollisionLineRect(r, -2, 1, 8, 3));
    EXPECT_FALSE(CSprite::PreciseCollisionLineRect(r, -2, 5, 8, 7));
    EXPECT_TRUE(CSprite::PreciseCollisionLineRect(r, 1, 1, 1, 1));
    EXPECT_FALSE(CSprite::PreciseCollisionLineRect(r, 4, 1, 4, 1)) << "a point on the far edge is outside";

    // A 2 x 2 instance sprite solid only at its right column, at (1, 1): it meets the tile's solid half only at
    // world column 2, which is not in the left half.
    MaskSprite inst(2, 2, [](int32_t x, int32_t) { return x == 1; });
    const float ibox[4] = {1, 1, 3, 3};
    EXPECT_FALSE(inst.s.PreciseCollisionSprite(0, ibox, 1, 1, 1, 1, 0, corners, points, mask, &set.s));
    EXPECT_TRUE(inst.s.PreciseCollisionSprite(0, ibox, 0, 1, 1, 1, 0, corners, points, mask, &set.s));
    EXPECT_TRUE(inst.s.PreciseCollisionSprite(0, ibox, 1, 1, 1, 1, 0, corners, points, nullptr, &set.s));
}

} // namespace
