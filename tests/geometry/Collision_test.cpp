/*
 * Checks collision tests of instances against points, rectangles, lines, ellipses and one another.
 * The tests move from plain boxes to per-pixel masks and turned rectangles, and then to
 * coordinates where float arithmetic gets coarse or is not finite. The last argument of the
 * instance tests asks for precision: without it a per-pixel sprite is judged by its box alone.
 * Boxes are cached, so after altCollisionEdges changes, an instance must be moved by a setter or
 * marked dirty before the next test.
 */
#include <cmath>

#include "tests/geometry/GeometryFixture.h"

namespace {

// A 4 x 4 per-pixel mask with only the listed pixels set (rows of one byte, most significant bit first).
std::vector<uint8_t> Mask(std::initializer_list<std::pair<int, int>> set) {
    // Pixel (3, 3) sets 0x80 >> 3 = 0x10 in the fourth byte. Only x below 8 and y below 4 fit.
    std::vector<uint8_t> m(4, 0);
    for (auto [x, y] : set) m[static_cast<size_t>(y)] |= static_cast<uint8_t>(0x80 >> x);
    return m;
}

TEST_F(GeometryTest, PointAtTheRightEdge) {
    // The origin (16, 16) puts the box at 84 to 116 on both axes.
    CInstance* i = Make(100, 100, AddSprite(32, 32, 16, 16));
    // Exact float boxes: the right edge is exclusive.
    EXPECT_TRUE(Instance_CollisionPoint(i, 84, 100, false));
    EXPECT_TRUE(Instance_CollisionPoint(i, 115.9f, 100, false));
    EXPECT_FALSE(Instance_CollisionPoint(i, 116, 100, false));
    EXPECT_FALSE(Instance_CollisionPoint(i, 83.9f, 100, false));
    // Whole pixels: right is the last pixel, inclusive.
    g_GameOptions.altCollisionEdges = true;
    // The setter marks the box, so it is computed again under the new option. One pixel down still
    // leaves y = 100 inside.
    Instance_SetPosition(i, 100, 101);
    EXPECT_TRUE(Instance_CollisionPoint(i, 115, 100, false));
    EXPECT_FALSE(Instance_CollisionPoint(i, 116, 100, false));
}

TEST_F(GeometryTest, InstancesOverlappingByLessThanHalfAPixel) {
    const int32_t s = AddSprite(10, 10, 0, 0);
    CInstance* a = Make(0, 0, s);
    // The first box ends at 10 and this one starts at 9.7.
    CInstance* b = Make(9.7f, 0, s);
    EXPECT_FALSE(Collision_Instance(a, b, true)) << "0.3 pixels of overlap";
    Instance_SetPosition(b, 9.4f, 0);
    EXPECT_TRUE(Collision_Instance(a, b, true)) << "0.6 pixels of overlap";
    Instance_SetPosition(b, 10, 0);
    EXPECT_FALSE(Collision_Instance(a, b, true)) << "touching edges";
    g_GameOptions.altCollisionEdges = true;
    // Nothing has moved, so both boxes are marked by hand to pick up the option.
    a->instanceFlags |= kInstanceFlag_BBoxDirty;
    b->instanceFlags |= kInstanceFlag_BBoxDirty;
    EXPECT_FALSE(Collision_Instance(a, b, true)) << "whole pixels: 0..9 and 10..19";
    Instance_SetPosition(b, 9, 0);
    // Boxes 0..9 and 9..18 share pixel 9.
    EXPECT_TRUE(Collision_Instance(a, b, true));
    EXPECT_FALSE(Collision_Instance(a, a, true)) << "an instance never meets itself";
    // The boxes still overlap; the flag alone changes the answer.
    b->instanceFlags |= kInstanceFlag_Destroyed;
    EXPECT_FALSE(Collision_Instance(a, b, true));
}

TEST_F(GeometryTest, PerPixelMasks) {
    const int32_t corner = AddSprite(4, 4, 0, 0, kSpriteCollision_Mask);
    // With the instance at (10, 10), the set pixels cover 10 to 11 and 13 to 14 on both axes. The
    // other sprite gets no mask data and acts as solid.
    Sprite(corner)->masks = {Mask({{0, 0}, {3, 3}})};
    const int32_t full = AddSprite(4, 4, 0, 0, kSpriteCollision_Mask);
    CInstance* a = Make(10, 10, corner);
    EXPECT_TRUE(Instance_CollisionPoint(a, 10.5f, 10.5f, true));
    EXPECT_FALSE(Instance_CollisionPoint(a, 11.5f, 10.5f, true)) << "inside the box, outside the mask";
    EXPECT_TRUE(Instance_CollisionPoint(a, 11.5f, 10.5f, false)) << "not precise: the box decides";
    EXPECT_TRUE(Instance_CollisionPoint(a, 13.5f, 13.5f, true));

    // A 2 x 2 full block over the middle of the corner mask meets nothing; moved onto a corner it meets it.
    Sprite(full)->width = Sprite(full)->height = 2;
    // Box edges name the last pixel, so 1 goes with a size of 2.
    Sprite(full)->bboxRight = Sprite(full)->bboxBottom = 1;
    CInstance* b = Make(11, 11, full);
    // The block covers 11 to 13, which is pixels 1 and 2 of the mask, none of them set.
    EXPECT_FALSE(Collision_Instance(a, b, true));
    Instance_SetPosition(b, 12.5f, 12.5f);
    // The block now spans 12.5 to 14.5 and covers the set pixel (3, 3).
    EXPECT_TRUE(Collision_Instance(a, b, true));
    // The same under whole pixels, with the unscaled fast mapping and with a mirrored instance.
    g_GameOptions.altCollisionEdges = true;
    Instance_SetPosition(b, 11, 11);
    // Only the other instance was moved, so this one needs its mark by hand.
    a->instanceFlags |= kInstanceFlag_BBoxDirty;
    EXPECT_FALSE(Collision_Instance(a, b, true));
    Instance_SetPosition(b, 13, 13);
    EXPECT_TRUE(Collision_Instance(a, b, true));
    EXPECT_TRUE(Instance_CollisionPoint(a, 13, 13, true));
    EXPECT_FALSE(Instance_CollisionPoint(a, 12, 13, true));
    Instance_SetImageXScale(b, 0);
    EXPECT_FALSE(Collision_Instance(a, b, true)) << "a zero scale never meets";
}

TEST_F(GeometryTest, RectangleLineAndEllipseTests) {
    const int32_t s = AddSprite(10, 10, 0, 0);
    CInstance* i = Make(0, 0, s);
    EXPECT_TRUE(Instance_CollisionRectangle(i, 5, 5, 20, 20, false));
    EXPECT_TRUE(Instance_CollisionRectangle(i, 20, 20, 5, 5, false)) << "corners in any order";
    EXPECT_FALSE(Instance_CollisionRectangle(i, 10, 0, 20, 5, false)) << "the right edge is exclusive";
    // The box ends at 10, which leaves 0.2 pixels of overlap.
    EXPECT_FALSE(Instance_CollisionRectangle(i, 9.8f, 0, 20, 5, false)) << "less than half a pixel";
    EXPECT_TRUE(Instance_CollisionLine(i, -5, -5, 15, 15, false));
    EXPECT_FALSE(Instance_CollisionLine(i, 20, 0, 30, 5, false));
    // The ellipse has centre (14, 14) and radius 6. The box corner (10, 10) is 5.66 away, so it is
    // just inside.
    EXPECT_TRUE(Instance_CollisionEllipse(i, 8, 8, 20, 20, false));
    EXPECT_FALSE(Instance_CollisionEllipse(i, 11, 11, 20, 20, false));

    // Per-pixel: only the pixel (0, 0) of a 4 x 4 sprite is set.
    const int32_t p = AddSprite(4, 4, 0, 0, kSpriteCollision_Mask);
    Sprite(p)->masks = {Mask({{0, 0}})};
    CInstance* j = Make(100, 100, p);
    // The rectangle reaches 100.6 and so takes in the centre of the set pixel, at 100.5.
    EXPECT_TRUE(Instance_CollisionRectangle(j, 99, 99, 100.6f, 100.6f, true));
    EXPECT_FALSE(Instance_CollisionRectangle(j, 101, 101, 103, 103, true));
    EXPECT_TRUE(Instance_CollisionLine(j, 98, 100.5f, 110, 100.5f, true));
    // The line runs along row 2 of the mask, which is empty.
    EXPECT_FALSE(Instance_CollisionLine(j, 98, 102.5f, 110, 102.5f, true));
    EXPECT_TRUE(Instance_CollisionEllipse(j, 99, 99, 102, 102, true));
    // The circle around (102.6, 102.6) has radius 1.4 and stays clear of the set pixel, which ends
    // at 101.
    EXPECT_FALSE(Instance_CollisionEllipse(j, 101.2f, 101.2f, 104, 104, true));
}

TEST_F(GeometryTest, RotatedRectangleMasksUseTheOrientedBox) {
    const int32_t s = AddSprite(20, 20, 10, 10, kSpriteCollision_RotatedRect);
    CInstance* i = Make(50, 50, s);
    Instance_SetImageAngle(i, 45);
    // The axis-aligned box reaches about 14.1 pixels out; its corner region lies outside the turned square.
    EXPECT_TRUE(Instance_CollisionPoint(i, 50, 50, false));
    // The turned square holds the points with |dx| + |dy| up to 14.14. Here the sum is 24, though
    // the upright box reaches 64.1; for (63, 50) it is 13.
    EXPECT_FALSE(Instance_CollisionPoint(i, 62, 62, false));
    EXPECT_TRUE(Instance_CollisionPoint(i, 63, 50, false));
    Quad q;
    Instance_GetOrientedBox(i, &q);
    EXPECT_TRUE(Quad_ContainsPoint(q, 50, 40));
    // Four corners as x, y pairs, in order round the shape.
    const Quad far = {{100, 100, 110, 100, 110, 110, 100, 110}};
    EXPECT_FALSE(Quad_OverlapsQuad(q, far));
    EXPECT_TRUE(Quad_OverlapsLine(q, 0, 50, 100, 50));
    // The top corner of the square is at y = 35.9, well below this line.
    EXPECT_FALSE(Quad_OverlapsLine(q, 0, 0, 100, 0));
    // The ellipse's left tip is at 60, inside the square's right corner at 64.1.
    EXPECT_TRUE(Quad_OverlapsEllipse(q, 60, 45, 80, 55));
    EXPECT_FALSE(Quad_OverlapsEllipse(q, 61, 61, 65, 65));
}

TEST_F(GeometryTest, TestsNeedAMaskSpriteWithFrames) {
    CInstance* none = Make(0, 0, -1);
    EXPECT_FALSE(Instance_CollisionPoint(none, 0, 0, false));
    // The last argument gives the sprite no frames, so even a rectangle over its whole area meets
    // nothing.
    CInstance* empty = Make(0, 0, AddSprite(8, 8, 0, 0, 0, 0));
    EXPECT_FALSE(Instance_CollisionRectangle(empty, -10, -10, 10, 10, false));
}

}  // namespace

namespace {

// Pixel centres are found with floor and ceil that hold for any coordinate, far below -32768 too.
TEST_F(GeometryTest, PerPixelScanFarFromTheOrigin) {
    const int32_t p = AddSprite(4, 4, 0, 0, kSpriteCollision_Mask);
    CInstance* a = Make(-40000.5f, -40000.5f, p);
    CInstance* b = Make(-39998, -39998, p);
    // The first box ends at -39996.5 and the second starts at -39998, an overlap of 1.5 pixels.
    // The move below leaves a gap of 0.25.
    EXPECT_TRUE(Collision_Instance(a, b, true));
    Instance_SetPosition(b, -39996.25f, -39998);
    EXPECT_FALSE(Collision_Instance(a, b, true));
    EXPECT_TRUE(Instance_CollisionPoint(a, -39997.5f, -39999.5f, true));
    // This x is exactly the right edge, which is exclusive.
    EXPECT_FALSE(Instance_CollisionPoint(a, -39996.5f, -39999.5f, true));
}

}  // namespace

namespace {

// Beyond 2^24 single precision cannot step by one pixel; the scans still end.
TEST_F(GeometryTest, PerPixelScanBeyondSinglePrecisionSteps) {
    const int32_t p = AddSprite(4, 4, 0, 0, kSpriteCollision_Mask);
    // Near 4.0e7 neighbouring floats are 4 apart, so adding 1 to a coordinate gives the same
    // number back. A scan that counted in floats would never reach its end.
    CInstance* a = Make(4.0e7f, 0, p);
    CInstance* b = Make(4.0e7f, 2, p);
    EXPECT_TRUE(Collision_Instance(a, b, true));
    EXPECT_TRUE(Instance_CollisionRectangle(a, 4.0e7f, 0, 4.0e7f + 8, 8, true));
    g_GameOptions.altCollisionEdges = true;
    a->instanceFlags |= kInstanceFlag_BBoxDirty;
    b->instanceFlags |= kInstanceFlag_BBoxDirty;
    EXPECT_TRUE(Collision_Instance(a, b, true));
    // A mask shorter than the box is not read.
    Sprite(p)->masks = {{0x80}};
    // Four rows need four bytes and the mask has one, so it is refused whole.
    EXPECT_EQ(Sprite(p)->GetMask(0), nullptr);
}

}  // namespace

namespace {

TEST_F(GeometryTest, LongLinesAreClippedToTheBox) {
    const int32_t p = AddSprite(4, 4, 0, 0, kSpriteCollision_Mask);
    Sprite(p)->masks = {Mask({{0, 0}})};
    CInstance* j = Make(100, 100, p);
    // The line is 20 million pixels long, but only the 4 inside the box can matter. Column 0 is
    // set in the mask; column 2, tried next, is not.
    EXPECT_TRUE(Instance_CollisionLine(j, 100.5f, -1.0e7f, 100.5f, 1.0e7f, true));
    EXPECT_FALSE(Instance_CollisionLine(j, 102.5f, -1.0e7f, 102.5f, 1.0e7f, true));
    EXPECT_TRUE(Instance_CollisionLine(j, -1.0e7f, 100.5f, 1.0e7f, 100.5f, true));
    EXPECT_FALSE(Instance_CollisionLine(j, -1.0e7f, 103.5f, 1.0e7f, 103.5f, true));
}

}  // namespace

namespace {

// Positions, scales and angles that are not finite make boxes the tests reject or scan without end or overflow.
TEST_F(GeometryTest, NonFiniteGeometryIsHandled) {
    const int32_t p = AddSprite(4, 4, 0, 0, kSpriteCollision_Mask);
    // The last value is finite but close to the largest float and far beyond 32-bit integers.
    const float odd[] = {NAN, INFINITY, -INFINITY, 3.0e38f};
    for (bool whole : {false, true}) {
        g_GameOptions.altCollisionEdges = whole;
        for (float v : odd) {
            CInstance* a = Make(0, 0, p);
            CInstance* b = Make(1, 1, p);
            // A non-finite box raises an error otherwise, and the exception would end the test.
            ErrorSuppressScope quiet;
            a->x = v;
            // For the large finite value only the position is extreme; angle and scale stay
            // neutral.
            a->image_angle = v == 3.0e38f ? 0 : v;
            a->image_xscale = v == 3.0e38f ? 1 : v;
            a->instanceFlags |= kInstanceFlag_BBoxDirty;
            // Results are ignored, as returning at all is what counts. Both orders are tried so
            // that the odd instance takes each role.
            Collision_Instance(a, b, true);
            Collision_Instance(b, a, true);
            Instance_CollisionPoint(a, 1, 1, true);
            Instance_CollisionRectangle(a, 0, 0, 3, 3, true);
            Instance_CollisionEllipse(a, 0, 0, 3, 3, true);
            Instance_CollisionLine(a, 0, 0, 3, 3, true);
            // A frame number that is not finite must not pick a mask outside the sprite's list.
            a->image_index = v;
            b->image_index = v;
            Collision_Instance(a, b, true);
        }
    }
    SUCCEED();
}

}  // namespace
