// Bounding boxes and masks of sprites whose frames are in main memory: the box of each mode, masks from pixels above
// a tolerance, ellipse and diamond shapes, frames ORed with frame 0, owned entries trimmed to their pixels, and the
// box of a sprite placed at a scale, with nine-slice borders and negative scales.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "datafile/OPTN.h"
#include "graphics/TPE.h"
#include "sprites/CSprite.h"
#include "sprites/CSpriteBitmap.h"

namespace {

// A run-time-like sprite of w x h with one frame image per list, each pixel listed opaque (alpha given), the others
// clear.
struct PixelSpec {
    int32_t x, y;
    uint32_t alpha = 255;
};
CSprite* MakeSprite(int32_t w, int32_t h, std::initializer_list<std::initializer_list<PixelSpec>> frames) {
    auto* s = new CSprite;
    s->width = w;
    s->height = h;
    for (const auto& pixels : frames) {
        auto* img = new CSpriteBitmap(w, h);
        for (uint32_t i = 0; i < img->width * img->height; ++i)
            img->pixels[i] = 0;
        for (const PixelSpec& p : pixels)
            img->pixels[p.y * w + p.x] = (p.alpha << 24) | 0x00FFFFFFu;
        s->frameImages.push_back(img);
    }
    s->frameCount = int32_t(s->frameImages.size());
    return s;
}

const float kNoRect[4] = {0, 0, 0, 0};

TEST(SpriteMasks, TheBoxOfEachModeAndKind) {
    CSprite* s = MakeSprite(16, 16, {{{3, 4}, {10, 12}, {6, 6}}});
    s->ComputeBoundingBox();
    EXPECT_EQ(s->bboxLeft, 3);
    EXPECT_EQ(s->bboxTop, 4);
    EXPECT_EQ(s->bboxRight, 10);
    EXPECT_EQ(s->bboxBottom, 12);
    EXPECT_EQ(s->cullRadius, 23) << "from the origin (0, 0) to the corner (16, 16), rounded up";
    s->bboxMode = kBBoxMode_FullImage;
    s->ComputeBoundingBox();
    EXPECT_EQ(s->bboxRight, 15);
    EXPECT_EQ(s->bboxBottom, 15);
    // Manual: the box stays; a new box is taken only in manual mode.
    s->bboxMode = kBBoxMode_Manual;
    s->SetBoundingBox(1, 2, 3, 4);
    s->ComputeBoundingBox();
    EXPECT_EQ(s->bboxLeft, 1);
    EXPECT_EQ(s->bboxBottom, 4);
    s->bboxMode = kBBoxMode_Automatic;
    s->SetBoundingBox(5, 5, 6, 6);
    EXPECT_EQ(s->bboxLeft, 1) << "ignored outside manual mode";
    // Not transparent: the whole image, whatever the pixels.
    s->transparent = 0;
    s->ComputeBoundingBox();
    EXPECT_EQ(s->bboxLeft, 0);
    EXPECT_EQ(s->bboxRight, 15);
    delete s;

    CSprite* empty = MakeSprite(16, 16, {{}});
    empty->ComputeBoundingBox();
    EXPECT_EQ(empty->bboxLeft, 0);
    EXPECT_EQ(empty->bboxTop, 0);
    EXPECT_EQ(empty->bboxRight, 0);
    EXPECT_EQ(empty->bboxBottom, 0) << "no opaque pixel in the only frame";
    delete empty;
}

TEST(SpriteMasks, MasksFromPixelsAboveTheToleranceAndFromShapes) {
    CSprite* s = MakeSprite(10, 10, {{{2, 3, 100}, {4, 4, 200}, {9, 9, 255}}});
    s->SetCollisionMask(true, kBBoxMode_Automatic, kNoRect, kMaskShape_Precise, 128u << 24);
    EXPECT_EQ(s->bboxLeft, 4) << "only pixels above the tolerance widen the box";
    EXPECT_EQ(s->bboxRight, 9);
    const uint8_t* m = s->GetMask(0);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(s->MaskPoint(4, 4, m));
    EXPECT_FALSE(s->MaskPoint(5, 5, m));
    EXPECT_FALSE(s->MaskPoint(2, 3, m)) << "outside the box";
    s->SetCollisionMask(true, kBBoxMode_FullImage, kNoRect, kMaskShape_Precise, 0);
    EXPECT_TRUE(s->MaskPoint(2, 3, s->GetMask(0))) << "alpha 100 is above tolerance 0";

    // Ellipse and diamond over the full 10 x 10 box: centre (4.5, 4.5), radii 5.
    s->SetCollisionMask(true, kBBoxMode_FullImage, kNoRect, kMaskShape_Ellipse, 0);
    EXPECT_FALSE(s->MaskPoint(0, 0, s->GetMask(0)));
    EXPECT_TRUE(s->MaskPoint(4, 0, s->GetMask(0)));
    EXPECT_TRUE(s->MaskPoint(5, 5, s->GetMask(0)));
    s->SetCollisionMask(true, kBBoxMode_FullImage, kNoRect, kMaskShape_Diamond, 0);
    EXPECT_FALSE(s->MaskPoint(4, 0, s->GetMask(0))) << "on the diamond's edge";
    EXPECT_TRUE(s->MaskPoint(4, 1, s->GetMask(0)));
    EXPECT_FALSE(s->MaskPoint(1, 1, s->GetMask(0)));
    // A rectangle builds no mask: the box is solid.
    s->SetCollisionMask(true, kBBoxMode_FullImage, kNoRect, kMaskShape_Rectangle, 0);
    EXPECT_EQ(s->GetMask(0), nullptr);
    delete s;
}

TEST(SpriteMasks, ManualBoxesAreClampedExceptForShapes) {
    CSprite* s = MakeSprite(32, 32, {{{1, 1}}});
    const float rect[4] = {-5, -5, 100, 100};
    s->SetCollisionMask(true, kBBoxMode_Manual, rect, kMaskShape_Precise, 0);
    EXPECT_EQ(s->bboxLeft, 0);
    EXPECT_EQ(s->bboxTop, 0);
    EXPECT_EQ(s->bboxRight, 31);
    EXPECT_EQ(s->bboxBottom, 31);
    s->SetCollisionMask(true, kBBoxMode_Manual, rect, kMaskShape_Ellipse, 0);
    EXPECT_EQ(s->bboxLeft, -5);
    EXPECT_EQ(s->bboxRight, 100);
    EXPECT_EQ(s->MaskBytes(), 14u * 106u) << "masks cover the whole box";
    delete s;
}

TEST(SpriteMasks, FramesWithoutSeparateMasksTakeFrameZerosPixelsToo) {
    CSprite* s = MakeSprite(8, 8, {{{0, 0}}, {{1, 1}}, {{2, 2}}});
    s->SetCollisionMask(false, kBBoxMode_FullImage, kNoRect, kMaskShape_Precise, 0);
    EXPECT_TRUE(s->MaskPoint(2, 2, s->GetMask(2)));
    EXPECT_TRUE(s->MaskPoint(0, 0, s->GetMask(2)));
    EXPECT_FALSE(s->MaskPoint(1, 1, s->GetMask(2)));
    EXPECT_EQ(s->GetMask(-1), s->GetMask(2));
    s->SetCollisionMask(true, kBBoxMode_FullImage, kNoRect, kMaskShape_Precise, 0);
    EXPECT_FALSE(s->MaskPoint(0, 0, s->GetMask(2)));
    // The run-time masks of a sprite with frames of its own, from pixels of alpha 1 or more.
    s->collisionKind = kSpriteCollision_Mask;
    s->BuildMasksFromFrames();
    EXPECT_TRUE(s->masksBuilt);
    EXPECT_TRUE(s->MaskPoint(1, 1, s->GetMask(1)));
    EXPECT_FALSE(s->MaskPoint(0, 0, s->GetMask(1)));
    s->collisionKind = kSpriteCollision_Box;
    s->BuildMasksFromFrames();
    EXPECT_EQ(s->GetMask(0), nullptr);
    delete s;
}

TEST(SpriteMasks, OwnedEntriesAreTrimmedToTheirPixelsAndSharedOnesLeftAlone) {
    CSprite* s = MakeSprite(8, 8, {{{2, 3}, {5, 6}}, {}});
    s->RebuildOwnedTPEs();
    ASSERT_TRUE(s->ownsTPEs);
    s->SetCollisionMask(true, kBBoxMode_Automatic, kNoRect, kMaskShape_Precise, 0);
    const TPE& a = s->ownedTPEs[0];
    EXPECT_EQ(a.xOffset, 2);
    EXPECT_EQ(a.yOffset, 3);
    EXPECT_EQ(a.cropWidth, 4);
    EXPECT_EQ(a.cropHeight, 4);
    EXPECT_EQ(a.x, 2) << "the source moves with the trim";
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(s->ownedTPEs[1].cropWidth, 1) << "a frame without pixels keeps one";
    delete s;

    // Entries shared with the game data: the box and masks of the file stay.
    TPE shared{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0};
    CSprite* d = MakeSprite(8, 8, {{{1, 1}}});
    d->tpes = {&shared};
    d->bboxRight = d->bboxBottom = 7;
    d->SetCollisionMask(true, kBBoxMode_Automatic, kNoRect, kMaskShape_Precise, 0);
    EXPECT_EQ(d->bboxLeft, 0);
    EXPECT_EQ(d->GetMask(0), nullptr);
    d->tpes.clear();
    delete d;
}

TEST(SpriteMasks, ThePlacedBoxWithScalesAndNineSlices) {
    struct Case {
        const char* what;
        float xscale, yscale;
        bool whole;
        float l, t, r, b;
    };
    // A 10 x 4 box (0..9, 0..3) with origin (0, 2).
    const Case cases[] = {
        {"unscaled", 1, 1, false, 0, -2, 10, 2},
        {"x scale -2", -2, 1, false, -20, -2, 0, 2},
        {"y scale -1", 1, -1, false, 0, -2, 10, 2},
        {"whole pixels move right and bottom in", 1, 1, true, 0, -2, 9, 1},
    };
    CSprite s;
    s.width = 10;
    s.height = 4;
    s.bboxRight = 9;
    s.bboxBottom = 3;
    s.originY = 2;
    for (const Case& c : cases) {
        g_GameOptions.altCollisionEdges = c.whole;
        float out[4];
        s.GetInstanceBBox(out, c.xscale, c.yscale);
        EXPECT_EQ(out[0], c.l) << c.what;
        EXPECT_EQ(out[1], c.t) << c.what;
        EXPECT_EQ(out[2], c.r) << c.what;
        EXPECT_EQ(out[3], c.b) << c.what;
    }
    g_GameOptions.altCollisionEdges = false;
}

} // namespace
