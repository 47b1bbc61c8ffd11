// Bounding boxes and collision masks of sprites: the box of each mode and kind, masks of one bit per pixel of the
// box (from frame pixels, shapes, or the game data in place), the mask of a frame and a pixel's bit, and the box of
// a sprite placed at a scale.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "instances/InstanceImage.h"
#include "sprites/CSprite.h"
#include "sprites/CSpriteBitmap.h"
#include "sprites/NineSlice.h"
#include "sprites/SkeletonSprite.h"
#include "sprites/VectorSprite.h"

namespace {

// The most bytes one mask may take: a box that would need more gets no mask (its whole box is solid).
constexpr uint64_t kMaxMaskBytes = uint64_t(1) << 30;

// Truncates toward zero, so -2.7 gives -2. NaN becomes 0 and huge values are clamped first,
// because converting a float that does not fit the integer type is undefined.
int64_t Trunc(float v) {
    if (!(v == v))
        return 0;
    return int64_t(std::clamp(v, -1e12f, 1e12f));
}

// Pixel words (0xAABBGGRR) above a tolerance in the alpha byte.
inline bool Above(uint32_t pixel, uint32_t tolerance) {
    // The alpha is compared in place in the top byte, so the tolerance has to be on that scale: 0
    // accepts any non-zero alpha, 0x7F000000 only alpha 128 and up.
    return (pixel & 0xFF000000u) > tolerance;
}

} // namespace

size_t CSprite::MaskRowBytes() const {
    // Box edges are inclusive, hence the + 1: left 3 to right 12 is 10 pixels, which take 2 bytes
    // with 6 unused bits at the end.
    const int64_t w = Trunc(bboxRight - bboxLeft + 1);
    return w > 0 ? size_t((w + 7) / 8) : 0;
}

// The size of one mask for the current box, and 0 when the box is empty or its mask would be too
// large. It follows the box, so masks have to be rebuilt whenever the box changes.
size_t CSprite::MaskBytes() const {
    const int64_t h = Trunc(bboxBottom - bboxTop + 1);
    if (h <= 0)
        return 0;
    const uint64_t bytes = uint64_t(MaskRowBytes()) * uint64_t(h);
    return bytes <= kMaxMaskBytes ? size_t(bytes) : 0;
}

// Drops only masks marked as built. The game data's masks are not touched, and GetMask falls back
// to them once the vector is empty.
void CSprite::FreeMasks() {
    if (!masksBuilt)
        return;
    masks.clear();
    masksBuilt = 0;
}

// Built masks come before those in the game data. Null tells MaskPoint to treat the sprite as
// solid.
const uint8_t* CSprite::GetMask(int32_t frame) const {
    const size_t need = MaskBytes();
    if (!masks.empty()) {
        const int32_t n = int32_t(masks.size());
        // Frames wrap in both directions: with 4 masks, frame 5 uses mask 1 and frame -1 uses mask
        // 3. A shared mask is the one at index 0.
        int32_t i = perFrameMasks ? frame % n : 0;
        if (i < 0)
            i += n;
        const std::vector<uint8_t>& m = masks[size_t(i)];
        // A mask made for another box is not read (it would be read past its end).
        return !m.empty() && m.size() >= need ? m.data() : nullptr;
    }
    if (dataMasks && dataMaskCount > 0) {
        if (dataMaskSize < need || need == 0)
            return nullptr;
        int32_t i = perFrameMasks ? frame % dataMaskCount : 0;
        if (i < 0)
            i += dataMaskCount;
        // The data's masks lie back to back, each dataMaskSize bytes: with 10 bytes per mask, mask
        // 2 starts at byte 20.
        return dataMasks + size_t(i) * dataMaskSize;
    }
    return nullptr;
}

bool CSprite::MaskPoint(int32_t x, int32_t y, const uint8_t* mask) const {
    // Answered before the box test, so with a null mask even a point outside the box gives true.
    if (mask == nullptr)
        return true;
    const float fx = float(x), fy = float(y);
    // Written as a negated condition so that a NaN edge also ends in false.
    if (!(fx >= bboxLeft && fx <= bboxRight && fy >= bboxTop && fy <= bboxBottom))
        return false;
    const int64_t px = int64_t(x) - Trunc(bboxLeft), py = int64_t(y) - Trunc(bboxTop);
    if (px < 0 || py < 0)
        return false;
    const size_t row = MaskRowBytes();
    const size_t at = size_t(py) * row + size_t(px / 8);
    if (size_t(px / 8) >= row || at >= MaskBytes())
        return false;
    // The leftmost pixel of a byte is its highest bit: px 10 is bit 5 of byte 1. BuildMask writes
    // the same order, and the two have to agree.
    return (mask[at] >> (7 - (px & 7))) & 1;
}

// Fills out with a mask for the current box, so the box must be final before this is called. The
// mask starts as all zeros, and a precise shape without pixels adds nothing to it.
void CSprite::BuildMask(int32_t shape, const CSpriteBitmap* frame, uint32_t tolerance,
                        const std::vector<uint8_t>* orWith, std::vector<uint8_t>* out) const {
    const size_t bytes = MaskBytes(), row = MaskRowBytes();
    out->assign(bytes, 0);
    if (bytes == 0)
        return;
    const int64_t rows = int64_t(bytes / row);
    // Pixels are given relative to the box's top left corner; anything outside the mask's bytes is
    // dropped.
    auto set = [&](int64_t px, int64_t py) {
        if (px < 0 || py < 0)
            return;
        const size_t at = size_t(py) * row + size_t(px / 8);
        if (size_t(px / 8) < row && at < bytes)
            (*out)[at] |= uint8_t(0x80u >> (px & 7));
    };
    const int64_t left = Trunc(bboxLeft), top = Trunc(bboxTop);
    if (shape == kMaskShape_Precise) {
        if (frame && frame->pixels) {
            const int64_t count = int64_t(frame->width) * int64_t(frame->height);
            for (int64_t r = 0; r < rows; ++r)
                for (int64_t b = 0; b < int64_t(row); ++b)
                    for (int64_t k = 0; k < 8; ++k) {
                        // Goes from box to image coordinates with the sprite's width as the
                        // stride: with width 32, left 4, top 2, r 1, b 1 and k 3, this is pixel
                        // (15, 3), index 111. Whole bytes are walked, so bits beyond the right
                        // edge may be set too; MaskPoint's box test keeps them from being read.
                        const int64_t i = (top + r) * int64_t(width) + left + 8 * b + k;
                        if (i >= 0 && i < count && Above(frame->pixels[i], tolerance))
                            set(8 * b + k, r);
                    }
        }
    } else if (shape == kMaskShape_Ellipse || shape == kMaskShape_Diamond) {
        const double cx = (double(bboxLeft) + bboxRight) / 2, cy = (double(bboxTop) + bboxBottom) / 2;
        // The extra half pixel lets the outermost pixels count: a box from 0 to 9 has centre 4.5
        // and radius 5, so column 0 lies at -0.9 and is inside the ellipse near the middle row.
        const double rx = double(bboxRight - bboxLeft) / 2 + 0.5, ry = double(bboxBottom - bboxTop) / 2 + 0.5;
        if (rx > 0 && ry > 0) {
            for (int64_t y = top; y <= Trunc(bboxBottom); ++y)
                for (int64_t x = left; x <= Trunc(bboxRight); ++x) {
                    const double u = (double(x) - cx) / rx, v = (double(y) - cy) / ry;
                    const bool inside =
                        shape == kMaskShape_Ellipse ? u * u + v * v < 1 : std::fabs(u) + std::fabs(v) < 1;
                    if (inside)
                        set(x - left, y - top);
                }
        }
    }
    if (orWith)
        for (size_t i = 0; i < bytes && i < orWith->size(); ++i)
            (*out)[i] |= (*orWith)[i];
}

void CSprite::BuildMasksFromFrames() {
    // Old masks go even when no new ones are made below, since they belong to an earlier box or
    // earlier pixels. Sprites drawn from the game data's entries get none built and keep the
    // data's masks.
    FreeMasks();
    if (collisionKind != kSpriteCollision_Mask || !transparent || kind != kSpriteKind_Bitmap || frameCount <= 0 ||
        frameImages.empty() || (!tpes.empty() && !ownsTPEs))
        return;
    masks.assign(frameImages.size(), {});
    for (size_t f = 0; f < frameImages.size(); ++f)
        BuildMask(kMaskShape_Precise, frameImages[f], 0, nullptr, &masks[f]);
    masksBuilt = 1;
}

void CSprite::ComputeBoundingBox() {
    UpdateBounds();
    if (bboxMode == kBBoxMode_Manual)
        return;
    // Without transparency the whole image counts, whatever the automatic or full mode says. Edges
    // are inclusive, so a 32 by 16 sprite gets 0, 0, 31, 15.
    if (!transparent || bboxMode == kBBoxMode_FullImage) {
        if (kind != kSpriteKind_Skeleton) {
            bboxLeft = bboxTop = 0;
            bboxRight = float(width - 1);
            bboxBottom = float(height - 1);
        } else if (skeleton) {
            float minX, minY, maxX, maxY;
            if (g_SkeletonSpriteHooks.bounds && g_SkeletonSpriteHooks.bounds(skeleton, &minX, &minY, &maxX, &maxY)) {
                bboxLeft = minX;
                bboxTop = -minY;
                bboxRight = maxX;
                bboxBottom = -maxY;
            }
        }
    }
    // Comes after the full-image box on purpose: a sprite without frames ends with a zero box in
    // either mode.
    if (frameCount <= 0) {
        bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
        return;
    }
    if (kind == kSpriteKind_Vector || kind == kSpriteKind_Vector2) {
        if (vector) {
            bboxLeft = vector->left;
            bboxRight = vector->right;
            bboxTop = vector->top;
            bboxBottom = vector->bottom;
        }
        return;
    }
    if (bboxMode != kBBoxMode_Automatic || !transparent)
        return;
    // Remembers whether the images were made just for this measurement; only then are they freed
    // again at the end.
    const bool made = frameImages.empty();
    if (made)
        GenerateFrameImages();
    if (!frameImages.empty()) {
        // Starts from the far edges, so each frame can only widen the box; the result covers all
        // frames together.
        float l = float(width - 1), t = float(height - 1), r = 0, b = 0;
        for (const CSpriteBitmap* img : frameImages) {
            float box[4] = {0, 0, 0, 0};
            if (img)
                img->OpaqueBounds(box);
            l = std::min(l, box[0]);
            t = std::min(t, box[1]);
            r = std::max(r, box[2]);
            b = std::max(b, box[3]);
        }
        bboxLeft = l;
        bboxTop = t;
        bboxRight = r;
        bboxBottom = b;
    }
    if (made)
        FreeFrameImages();
}

void CSprite::SetBoundingBox(float left, float top, float right, float bottom) {
    if (bboxMode != kBBoxMode_Manual)
        return;
    // An unchanged box returns early and saves rebuilding the masks, which goes through every
    // pixel of the box in every frame.
    if (left == bboxLeft && top == bboxTop && right == bboxRight && bottom == bboxBottom)
        return;
    bboxLeft = left;
    bboxTop = top;
    bboxRight = right;
    bboxBottom = bottom;
    BuildMasksFromFrames();
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, const float rect[4], int32_t shape, uint32_t tolerance) {
    if (kind != kSpriteKind_Bitmap)
        return;
    FreeMasks();
    if (!tpes.empty() && !ownsTPEs)
        return; // the game data's box and masks stay
    std::vector<CSpriteBitmap*> temporary;
    const bool ownImages = !frameImages.empty();
    // Pixels are needed only to measure an automatic box or to build a mask, so a rectangle with a
    // given or full box skips generating them.
    if (!ownImages && !(mode != kBBoxMode_Automatic && shape == kMaskShape_Rectangle))
        for (int32_t f = 0; f < frameCount; ++f)
            temporary.push_back(GenerateBitmapDataForFrame(this, f));
    const std::vector<CSpriteBitmap*>& frames = ownImages ? frameImages : temporary;
    bboxMode = mode;
    if (mode == kBBoxMode_Automatic) {
        float l = FLT_MAX, t = FLT_MAX, r = -FLT_MAX, b = -FLT_MAX;
        for (size_t f = 0; f < frames.size(); ++f) {
            const CSpriteBitmap* img = frames[f];
            if (!img || !img->pixels)
                continue;
            // Two boxes are gathered in one pass: the collision box obeys the tolerance, this one
            // takes any non-zero alpha. Raising the tolerance therefore shrinks the collision box
            // without cutting faint pixels from what is drawn.
            int64_t fl = INT64_MAX, ft = INT64_MAX, fr = -1, fb = -1;
            for (uint32_t y = 0; y < img->height; ++y)
                for (uint32_t x = 0; x < img->width; ++x) {
                    const uint32_t p = img->pixels[size_t(y) * img->width + x];
                    if (Above(p, tolerance)) {
                        l = std::min(l, float(x));
                        t = std::min(t, float(y));
                        r = std::max(r, float(x));
                        b = std::max(b, float(y));
                    }
                    if (p & 0xFF000000u) {
                        fl = std::min<int64_t>(fl, x);
                        ft = std::min<int64_t>(ft, y);
                        fr = std::max<int64_t>(fr, x);
                        fb = std::max<int64_t>(fb, y);
                    }
                }
            // Owned entries of the sprite's own frames are trimmed to the frame's pixels of non-zero alpha. The
            // source moves from where the untrimmed frame starts (an earlier trim undone), so that trimming again
            // lands on the same pixels.
            if (ownsTPEs && ownImages && f < ownedTPEs.size()) {
                TPE& e = ownedTPEs[f];
                // With x 110 and offset 10 the untrimmed frame starts at 100; a first opaque
                // column of 12 then gives x 112 and offset 12.
                const int32_t x0 = e.x - e.xOffset, y0 = e.y - e.yOffset;
                // A frame with no visible pixel keeps a 1 by 1 entry at its start, not an empty
                // one.
                if (fr < 0) {
                    e.xOffset = e.yOffset = 0;
                    e.cropWidth = e.cropHeight = 1;
                    e.x = int16_t(x0);
                    e.y = int16_t(y0);
                } else {
                    e.xOffset = int16_t(fl);
                    e.yOffset = int16_t(ft);
                    e.cropWidth = uint16_t(fr - fl + 1);
                    e.cropHeight = uint16_t(fb - ft + 1);
                    e.x = int16_t(x0 + fl);
                    e.y = int16_t(y0 + ft);
                }
                e.width = int16_t(e.cropWidth);
                e.height = int16_t(e.cropHeight);
            }
        }
        // Still inverted means that no pixel passed the tolerance, and the box becomes the single
        // pixel at 0, 0.
        if (r < l)
            l = t = r = b = 0;
        bboxLeft = l;
        bboxTop = t;
        bboxRight = r;
        bboxBottom = b;
    } else if (mode == kBBoxMode_FullImage) {
        bboxLeft = bboxTop = 0;
        bboxRight = float(width - 1);
        bboxBottom = float(height - 1);
    } else if (mode == kBBoxMode_Manual) {
        // Ellipses and diamonds keep the rectangle as given, even past the image, because its
        // centre and size define the curve. Clamping it would change the shape.
        if (shape == kMaskShape_Ellipse || shape == kMaskShape_Diamond) {
            bboxLeft = rect[0];
            bboxTop = rect[1];
            bboxRight = rect[2];
            bboxBottom = rect[3];
        } else {
            // The lower limit of 0 keeps the clamp's range valid for a sprite of zero size.
            const float maxX = float(std::max(width - 1, 0)), maxY = float(std::max(height - 1, 0));
            bboxLeft = std::clamp(rect[0], 0.0f, maxX);
            bboxTop = std::clamp(rect[1], 0.0f, maxY);
            bboxRight = std::clamp(rect[2], 0.0f, maxX);
            bboxBottom = std::clamp(rect[3], 0.0f, maxY);
        }
    }
    if (shape != kMaskShape_Rectangle) {
        const size_t n = size_t(std::max(frameCount, 0));
        masks.assign(n, {});
        for (size_t f = 0; f < n; ++f) {
            const CSpriteBitmap* img = f < frames.size() ? frames[f] : nullptr;
            BuildMask(shape, img, tolerance, (!separate && f > 0) ? &masks[0] : nullptr, &masks[f]);
        }
        masksBuilt = 1;
    }
    // Only bitmaps generated for this call are deleted, and only after the masks have been read
    // from them; the sprite's own frame images stay.
    for (CSpriteBitmap* b : temporary)
        delete b;
}

// The box is relative to the instance's position, as left, top, right, bottom. It is worked out
// with positive scales and mirrored afterwards, so the nine-slice mapping never meets a negative
// size.
void CSprite::GetInstanceBBox(float out[4], float xscale, float yscale) const {
    const bool rounded = Geometry_WholePixel();
    const float ax = std::fabs(xscale), ay = std::fabs(yscale);
    const float ox = float(originX), oy = float(originY);
    if (!NineSliceEnabled()) {
        out[0] = (bboxLeft - ox) * ax;
        out[1] = (bboxTop - oy) * ay;
        // The + 1 turns the inclusive pixel into its outer edge: a box from 0 to 31 with origin 16
        // and scale 2 spans -32 to 32.
        out[2] = (bboxRight + 1 - ox) * ax;
        out[3] = (bboxBottom + 1 - oy) * ay;
    } else {
        const float m = rounded ? 1.0f : 0.0f;
        const float sw = float(width) * ax, sh = float(height) * ay;
        if (bboxLeft == 0 && bboxTop == 0 && Trunc(bboxRight + 1) == Trunc(float(width - 1) + m) &&
            Trunc(bboxBottom + 1) == Trunc(float(height - 1) + m)) {
            out[0] = 0;
            out[1] = 0;
            out[2] = (bboxRight + 1) * ax;
            out[3] = (bboxBottom + 1) * ay;
        } else {
            // An edge inside the near border stays, one inside the far border keeps its distance from the far end,
            // one in the middle is interpolated over the stretched middle span.
            auto map = [](float v, float size, float stretched, float nearB, float farB) {
                // When the stretched size cannot hold both borders, the near one is served first:
                // 10 pixels with borders of 8 and 8 leave 8 and 2.
                const float nearKept = std::min(nearB, stretched);
                const float farKept = std::min(farB, std::max(stretched - nearKept, 0.0f));
                float r;
                if (v <= nearB) {
                    r = v;
                } else if (v >= size - farB) {
                    r = stretched - (size - v);
                } else {
                    const float middle = size - nearB - farB, target = stretched - nearKept - farKept;
                    // With size 32, borders of 8 and a stretched size of 64, v 16 gives 8 + 8 * 48
                    // / 16 = 32. A middle of no width collapses onto the near border and avoids
                    // dividing by zero.
                    r = middle > 0 ? nearKept + (v - nearB) * target / middle : nearKept;
                }
                return std::clamp(r, 0.0f, stretched);
            };
            const NineSlice& n = *nineSlice;
            out[0] = map(bboxLeft, float(width), sw, float(n.left), float(n.right));
            out[2] = map(bboxRight + 1, float(width), sw, float(n.left), float(n.right));
            out[1] = map(bboxTop, float(height), sh, float(n.top), float(n.bottom));
            out[3] = map(bboxBottom + 1, float(height), sh, float(n.top), float(n.bottom));
        }
        // The origin scales evenly, not through the border mapping, and is taken off last because
        // the mapping works from the sprite's own corner.
        out[0] -= ox * ax;
        out[2] -= ox * ax;
        out[1] -= oy * ay;
        out[3] -= oy * ay;
    }
    // Negating leaves the edges in reverse order, which the swaps below put right: -10 to 30
    // becomes 10 to -30, then -30 to 10.
    if (xscale < 0) {
        out[0] = -out[0];
        out[2] = -out[2];
    }
    if (yscale < 0) {
        out[1] = -out[1];
        out[3] = -out[3];
    }
    if (out[2] < out[0])
        std::swap(out[0], out[2]);
    if (out[3] < out[1])
        std::swap(out[1], out[3]);
    // Whole-pixel mode goes back to inclusive edges. This has to follow the mirroring, or the
    // missing pixel would end up on the opposite side.
    if (rounded) {
        out[2] -= 1;
        out[3] -= 1;
    }
}
