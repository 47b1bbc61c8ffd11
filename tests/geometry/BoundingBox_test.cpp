/*
 * Checks which box an instance gets from its sprite, mask, scale and angle, and when that box is
 * worked out again. Table rows go through one parameterised test, and single tests cover missing
 * sprites, nine-slice stretching, flags, errors and frame changes. Reading a box through BBox
 * recomputes it only if it is marked dirty and then clears the mark, while Compute_BoundingBox
 * does the work at once. The altCollisionEdges option is read during that work, so it has to be
 * set first.
 */
#include <cmath>

#include "sprites/NineSlice.h"
#include "tests/geometry/GeometryFixture.h"

namespace {

// A row gives the transform and the four expected edges. With the origin at the top left and scale
// 2 x 0.5, right is 100 + 32 * 2 = 164 and bottom 100 + 32 * 0.5 = 116. In whole pixels right
// names the last pixel: 100 + 32 * 1.25 = 140 becomes 139. At 45 degrees the half diagonal is
// 22.63, so the edges 77.37 and 122.63 become 77 and 122.
struct BoxCase {
    const char* what;
    float xscale, yscale, angle;
    int32_t ox, oy;
    bool whole;
    bool maskSprite; // the box comes from a second sprite named by mask_index
    float l, t, r, b;
};

// A 32 x 32 sprite (box 0..31) at (100, 100); the mask sprite is 16 x 8 with origin (0, 0).
const BoxCase kCases[] = {
    {"origin centre", 1, 1, 0, 16, 16, false, false, 84, 84, 116, 116},
    {"origin centre, whole pixels", 1, 1, 0, 16, 16, true, false, 84, 84, 115, 115},
    {"mirrored x: edges swapped", -1, 1, 0, 16, 16, false, false, 84, 84, 116, 116},
    {"mirrored x, whole pixels", -1, 1, 0, 16, 16, true, false, 84, 84, 115, 115},
    {"origin top-left, scale 2 x 0.5", 2, 0.5f, 0, 0, 0, false, false, 100, 100, 164, 116},
    {"fractional scale, whole pixels", 1.25f, 1, 0, 0, 0, true, false, 100, 100, 139, 131},
    {"zero scale: empty width", 0, 1, 0, 16, 16, false, false, 100, 84, 100, 116},
    {"90 degrees about the centre", 1, 1, 90, 16, 16, false, false, 84, 84, 116, 116},
    {"90 degrees, origin top-left", 1, 1, 90, 0, 0, false, false, 100, 68, 132, 100},
    {"45 degrees", 1, 1, 45, 16, 16, false, false, 100 - 16 * std::sqrt(2.0f), 100 - 16 * std::sqrt(2.0f),
     100 + 16 * std::sqrt(2.0f), 100 + 16 * std::sqrt(2.0f)},
    {"45 degrees, whole pixels", 1, 1, 45, 16, 16, true, false, 77, 77, 122, 122},
    {"mask sprite gives the box", 1, 1, 0, 16, 16, false, true, 100, 100, 116, 108},
};

// The second base supplies GetParam, the first the sprite and instance helpers.
class BoundingBoxTable : public GeometryTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoundingBoxTable, Edges) {
    const BoxCase& c = GetParam();
    // Set before the first BBox call, which is where the box is computed.
    g_GameOptions.altCollisionEdges = c.whole;
    const int32_t s = AddSprite(32, 32, c.ox, c.oy);
    // Added in every case but named only by maskSprite rows. Its own size and origin then decide:
    // 100 + 16 = 116 and 100 + 8 = 108.
    const int32_t m = AddSprite(16, 8, 0, 0);
    CInstance* i = Make(100, 100, s);
    i->image_xscale = c.xscale;
    i->image_yscale = c.yscale;
    i->image_angle = c.angle;
    if (c.maskSprite)
        i->mask_index = m;
    // The tolerance absorbs the rounding of the rotated cases.
    EXPECT_NEAR(BBox(i, 0), c.l, 1e-3) << c.what;
    EXPECT_NEAR(BBox(i, 1), c.t, 1e-3) << c.what;
    EXPECT_NEAR(BBox(i, 2), c.r, 1e-3) << c.what;
    EXPECT_NEAR(BBox(i, 3), c.b, 1e-3) << c.what;
    // The reads above computed the box and took the mark off.
    EXPECT_FALSE(i->instanceFlags & kInstanceFlag_BBoxDirty);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundingBoxTable, ::testing::ValuesIn(kCases));

TEST_F(GeometryTest, BoxWithoutSpriteCollapsesToThePosition) {
    CInstance* i = Make(7.5f, -3, -1);
    // Set by hand so that the check below shows the computation clearing it.
    i->instanceFlags |= kInstanceFlag_PreciseMask;
    EXPECT_EQ(BBox(i, 0), 7.5f);
    EXPECT_EQ(BBox(i, 1), -3.0f);
    EXPECT_EQ(BBox(i, 2), 7.5f);
    EXPECT_EQ(BBox(i, 3), -3.0f);
    EXPECT_FALSE(i->instanceFlags & kInstanceFlag_PreciseMask);
    // A mask index past the table names no sprite, with no fall-back to the sprite's own box.
    const int32_t s = AddSprite(10, 10, 0, 0);
    i->sprite_index = s;
    i->mask_index = 40;
    // Called directly because the field writes above do not mark the box. A fall-back to the 10
    // pixel sprite would put the right edge at 17.5.
    Compute_BoundingBox(i, false);
    EXPECT_EQ(BBox(i, 2), 7.5f);
}

TEST_F(GeometryTest, NineSliceSpritesStretchTheirMiddleAndKeepTheirBorders) {
    const int32_t s = AddSprite(32, 16, 16, 8);
    NineSlice* n = NineSlice_Create();
    n->left = n->right = 4;
    n->top = n->bottom = 2;
    n->enabled = true;
    Sprite(s)->nineSlice = n;
    CInstance* i = Make(100, 100, s);
    i->image_xscale = 2;
    // The whole image stretched: 64 by 16 about the scaled origin; whole pixels move right and bottom in by one.
    for (bool whole : {false, true}) {
        g_GameOptions.altCollisionEdges = whole;
        // Changing the option does not mark the box, so each pass does.
        i->instanceFlags |= kInstanceFlag_BBoxDirty;
        // The origin scales with the image: 16 * 2 = 32, so left is 100 - 32 = 68 and right 68 +
        // 64 = 132. The height is unscaled: 92 to 108.
        EXPECT_EQ(BBox(i, 0), 68.0f);
        EXPECT_EQ(BBox(i, 1), 92.0f);
        EXPECT_EQ(BBox(i, 2), whole ? 131.0f : 132.0f);
        EXPECT_EQ(BBox(i, 3), whole ? 107.0f : 108.0f);
    }
    g_GameOptions.altCollisionEdges = false;
    // An edge inside the left border keeps its place; one in the middle span is stretched with it.
    Sprite(s)->bboxLeft = 2;
    i->instanceFlags |= kInstanceFlag_BBoxDirty;
    EXPECT_EQ(BBox(i, 0), 100.0f - 32 + 2);
    Sprite(s)->bboxLeft = 10;
    i->instanceFlags |= kInstanceFlag_BBoxDirty;
    // The middle span is 32 - 4 - 4 = 24 pixels, stretched to 64 - 8 = 56. Edge 10 lies 6 into it,
    // which becomes 6 * 56 / 24 = 14, so the result is 68 + 4 + 14 = 86.
    EXPECT_EQ(BBox(i, 0), 100.0f - 32 + 4 + 6 * 56 / 24.0f);
}

TEST_F(GeometryTest, PreciseFlagFollowsTheMaskKind) {
    CInstance* i = Make(0, 0, AddSprite(4, 4, 0, 0, kSpriteCollision_Mask));
    Compute_BoundingBox(i, false);
    EXPECT_TRUE(i->instanceFlags & kInstanceFlag_PreciseMask);
    Instance_SetSpriteIndex(i, AddSprite(4, 4, 0, 0, kSpriteCollision_RotatedRect));
    Compute_BoundingBox(i, false);
    EXPECT_FALSE(i->instanceFlags & kInstanceFlag_PreciseMask);
}

TEST_F(GeometryTest, BoxIsRecomputedOnlyWhenMarked) {
    CInstance* i = Make(100, 100, AddSprite(32, 32, 16, 16));
    EXPECT_EQ(BBox(i, 0), 84.0f);
    // A field written behind the setters' back is not seen until something marks the box.
    i->x = 200;
    EXPECT_EQ(BBox(i, 0), 84.0f);
    Instance_SetPosition(i, 300, 100);
    EXPECT_TRUE(i->instanceFlags & kInstanceFlag_BBoxDirty);
    EXPECT_EQ(BBox(i, 0), 284.0f);
    Instance_SetImageXScale(i, 2);
    EXPECT_TRUE(i->instanceFlags & kInstanceFlag_BBoxDirty);
    // The origin offset doubles to 32: 300 - 32 = 268.
    EXPECT_EQ(BBox(i, 0), 268.0f);
}

TEST_F(GeometryTest, NonFiniteBoxRaisesTheInvalidBoundMessage) {
    CInstance* i = Make(INFINITY, 0, AddSprite(8, 8, 0, 0));
    // Make leaves -1 here; the message is to show 4. The id 100000 is that of the first instance a
    // test makes.
    i->object_index = 4;
    try {
        Compute_BoundingBox(i, true);
        FAIL() << "no error";
    } catch (const ZQBVLException& e) {
        const std::string m = Message(e);
        EXPECT_EQ(
            m.rfind("Attempting to set Instance id 100000 with Object Index 4 with invalid bound top 0.000000", 0), 0u)
            << m;
    }
}

TEST_F(GeometryTest, NaNImageAngleIsRefused) {
    CInstance* i = Make(0, 0);
    try {
        Instance_SetImageAngle(i, NAN);
        FAIL() << "no error";
    } catch (const ZQBVLException& e) {
        EXPECT_EQ(Message(e), "Attempting to set image angle to NaN");
    }
    EXPECT_EQ(i->image_angle, 0.0f);
    // Holds to the end of the test, so the same call now stores the NaN instead of raising.
    ErrorSuppressScope quiet;
    Instance_SetImageAngle(i, NAN);
    EXPECT_TRUE(std::isnan(i->image_angle)) << "stored when errors are suppressed";
}

TEST_F(GeometryTest, SimpleDrawFlagNeedsTheNeutralState) {
    CInstance* i = Make(0, 0);
    Instance_UpdateSimpleDrawFlag(i);
    EXPECT_TRUE(i->instanceFlags & kInstanceFlag_SimpleDraw);
    Instance_SetImageYScale(i, -1);
    EXPECT_FALSE(i->instanceFlags & kInstanceFlag_SimpleDraw);
    Instance_SetImageYScale(i, 1);
    EXPECT_TRUE(i->instanceFlags & kInstanceFlag_SimpleDraw);
    i->image_alpha = 0.5f;
    // A direct field write leaves the flag as it was, so it is refreshed by hand; the scale setter
    // above did that itself.
    Instance_UpdateSimpleDrawFlag(i);
    EXPECT_FALSE(i->instanceFlags & kInstanceFlag_SimpleDraw);
}

TEST_F(GeometryTest, SpriteChangeKeepsOrResetsTheFrame) {
    const int32_t many = AddSprite(8, 8, 0, 0, 0, 10);
    const int32_t few = AddSprite(8, 8, 0, 0, 0, 3);
    CInstance* i = Make(0, 0, -1);
    i->image_index = 5.5f;
    Instance_SetSpriteIndex(i, many);
    // Frame 5.5 exists among 10 frames and is kept; among 3 it does not, so the next change resets
    // it to 0.
    EXPECT_EQ(i->image_index, 5.5f);
    Instance_SetSpriteIndex(i, few);
    EXPECT_EQ(i->image_index, 0.0f);
    EXPECT_EQ(Instance_GetImageNumber(i), 3.0f);
    EXPECT_EQ(i->lastImageNumber, -1.0f);
}

} // namespace
