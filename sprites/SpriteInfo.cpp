// sprite_get_info: a fresh plain struct describing a sprite (its members added in a fixed order), and the convex
// hull of a frame's opaque pixels (sprite_get_convex_hull).
#include "sprites/SpriteInfo.h"

#include <algorithm>
#include <cmath>

#include "script/BuiltinAdd.h"
#include "graphics/TPE.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "sprites/CSprite.h"
#include "sprites/CSpriteBitmap.h"
#include "sprites/NineSlice.h"
#include "sprites/SkeletonSprite.h"
#include "sprites/SpriteTable.h"

// Turns a sprite into the two things scripts can ask of it: a plain struct of its properties and a
// flat list of hull corners. The struct is filled from the sprite's own fields, with the skeleton
// and sequence hooks adding to it where they are installed. The hull goes through one frame's
// alpha, a sort by angle, a stack walk and an optional merge of close corners. The script entry
// points resolve arguments and pack results, and can be called by name once
// InitSpriteInfoFunctions has registered them.
void SpriteInfo_SetArray(ScriptObject* s, const char* name, ScriptArray* a) {
    RValue v = RValue_Undefined();
    RValue_SetArray(&v, a);
    s->SetValue(name, &v, kRValueFlagsDefault);
    // Only the local value's hold ends here; Sprite_GetInfo goes on filling the array through the
    // reference the struct keeps.
    RValue_Free(&v);
}

void SpriteInfo_SetUndefined(ScriptObject* s, const char* name) {
    RValue v = RValue_Undefined();
    s->SetValue(name, &v, kRValueFlagsDefault);
}

namespace {

// The frame struct: the entry's rectangle on its page and its trim, all whole numbers.
void FrameStruct(RValue* out, const TPE* t) {
    ScriptObject* f = Struct_NewPlain(out);
    f->SetReal("x", t->x);
    f->SetReal("y", t->y);
    f->SetReal("w", t->width);
    f->SetReal("h", t->height);
    f->SetReal("x_offset", t->xOffset);
    f->SetReal("y_offset", t->yOffset);
    f->SetReal("crop_width", t->cropWidth);
    f->SetReal("crop_height", t->cropHeight);
    f->SetReal("original_width", t->frameWidth);
    f->SetReal("original_height", t->frameHeight);
    f->SetReal("texture", t->texture);
}

} // namespace

void Sprite_GetInfo(const CSprite* s, RValue* result) {
    ScriptObject* info = Struct_NewPlain(result);
    info->SetReal("width", s->width);
    info->SetReal("height", s->height);
    info->SetReal("xoffset", s->originX);
    info->SetReal("yoffset", s->originY);
    info->SetBool("transparent", s->transparent != 0);
    info->SetBool("smooth", s->smooth != 0);
    info->SetBool("preload", s->preload != 0);
    info->SetReal("type", s->kind);
    info->SetReal("bbox_left", s->bboxLeft);
    info->SetReal("bbox_top", s->bboxTop);
    info->SetReal("bbox_right", s->bboxRight);
    info->SetReal("bbox_bottom", s->bboxBottom);
    info->SetString("name", s->name ? s->name : "");
    const bool bitmap = s->kind == kSpriteKind_Bitmap;
    // A bitmap sprite without an entry for frame 0 is reported with no frames at all, so
    // num_subimages is 0 and the frames array stays empty. Other kinds report the stored count.
    int32_t frames = s->frameCount;
    if (bitmap && frames > 0 && !s->FrameTPE(0))
        frames = 0;
    info->SetReal("num_subimages", frames);
    // Both start as the sprite's own values, so whatever the playback hook does not overwrite is
    // still meaningful.
    float speed = s->speed;
    int32_t speedType = s->speedType;
    if (s->sequence && g_SpriteSequenceHooks.playback)
        g_SpriteSequenceHooks.playback(s->sequence, &speed, &speedType);
    info->SetReal("frame_speed", speed);
    info->SetReal("frame_type", speedType);
    info->SetBool("use_mask", s->collisionKind == kSpriteCollision_Mask);
    info->SetBool("rotated_bounds", s->collisionKind == kSpriteCollision_RotatedRect);
    // Masks held by the sprite take precedence over the count from the game data; once masksBuilt
    // is set, even an empty vector counts.
    const int32_t maskCount = s->masksBuilt || !s->masks.empty() ? int32_t(s->masks.size()) : s->dataMaskCount;
    info->SetReal("num_masks", maskCount);
    if (bitmap) {
        const int32_t n = std::max(frames, 0);
        ScriptArray* a = ScriptArray_CreateLength(n);
        SpriteInfo_SetArray(info, "frames", a);
        GCContainerScope container(a->owner);
        // From the last element to the first, so that the array is sized once.
        for (int32_t f = n; f-- > 0;) {
            const TPE* t = s->FrameTPE(f);
            // The element is skipped, not closed up, so an index in the array stays equal to the
            // frame number.
            if (!t)
                continue;
            RValue frame;
            FrameStruct(&frame, t);
            RValue_Assign(&a->items[f], &frame);
            RValue_Free(&frame);
        }
    }
    // Without the hook a skeleton sprite lacks these members entirely, whereas the nine-slice and
    // sequence names below are then set to undefined.
    if (s->kind == kSpriteKind_Skeleton && s->skeleton && g_SkeletonSpriteHooks.addInfo)
        g_SkeletonSpriteHooks.addInfo(s->skeleton, info);
    if (s->nineSlice) {
        RValue v = RValue_Undefined();
        RValue_SetObject(&v, s->nineSlice);
        info->SetValue("nineslice", &v, kRValueFlagsDefault);
        RValue_Free(&v);
    } else {
        SpriteInfo_SetUndefined(info, "nineslice");
    }
    if (s->sequence && g_SpriteSequenceHooks.addInfo) {
        g_SpriteSequenceHooks.addInfo(s->sequence, info);
    } else {
        SpriteInfo_SetUndefined(info, "frame_info");
        SpriteInfo_SetUndefined(info, "messages");
    }
}

// Takes at most two pixels per row, sorts them by angle around the first one, drops what is not a
// corner, then merges close corners down to maxPoints. A maxPoints below 1 means no limit, and
// every early return gives an empty list.
std::vector<HullPoint> Sprite_ConvexHull(int32_t id, int32_t maxPoints, int32_t frame) {
    std::vector<HullPoint> hull;
    CSprite* s = Sprite_Data(id);
    if (!s || s->kind != kSpriteKind_Bitmap)
        return hull;
    if (s->frameImages.empty() && !s->ReadBackFrames())
        return hull;
    // Tested after the read back, which may be what fills frameImages.
    if (frame < 0 || size_t(frame) >= s->frameImages.size())
        return hull;
    const CSpriteBitmap* b = s->frameImages[size_t(frame)];
    if (!b || !b->pixels || b->kind != CSpriteBitmap::kPixels)
        return hull;
    // Candidates: per row from the bottom of the box upwards, the rightmost then the leftmost opaque pixel.
    std::vector<HullPoint> points;
    const int32_t w = int32_t(b->width), h = int32_t(b->height);
    // The top edge rounds up while the other edges truncate: a top of 2.5 starts at row 3, a left
    // of 2.5 at column 2.
    const int32_t top = std::max(0, int32_t(std::ceil(s->bboxTop)));
    for (int32_t y = std::min(int32_t(s->bboxBottom), h - 1); y >= top; --y) {
        int32_t left = -1, right = -1;
        for (int32_t x = std::max(0, int32_t(s->bboxLeft)); x <= int32_t(s->bboxRight) && x < w; ++x)
            if (b->pixels[size_t(y) * size_t(w) + size_t(x)] >> 24) {
                // Set once per row, while right moves on with each hit: opaque pixels at 3, 5 and
                // 9 give left 3 and right 9.
                if (left < 0)
                    left = x;
                right = x;
            }
        if (left < 0)
            continue;
        // A row with a single opaque pixel adds one point, so no point occurs twice.
        if (right != left)
            points.push_back({float(right), float(y), 0});
        points.push_back({float(left), float(y), 0});
    }
    if (points.empty())
        return hull;
    const HullPoint p0 = points[0];
    // Larger than any angle atan2 can return, so the pivot sorts first. The other point of its row
    // gets -2 pi, below every angle, and sorts last; atan2 would give it +pi and put it straight
    // after the pivot.
    points[0].key = 8.0f;
    for (size_t i = 1; i < points.size(); ++i)
        points[i].key = points[i].y == p0.y ? -6.2831855f : std::atan2(points[i].y - p0.y, points[i].x - p0.x);
    // Stability matters for equal angles: such points keep their bottom-up order, so the walk
    // meets the nearer one first and can drop it as lying on a line.
    std::stable_sort(points.begin(), points.end(),
                     [](const HullPoint& a, const HullPoint& b) { return a.key > b.key; });
    for (const HullPoint& p : points) {
        while (hull.size() >= 2) {
            const HullPoint& last = hull[hull.size() - 1];
            const HullPoint& prev = hull[hull.size() - 2];
            // Negative means a turn in the hull's direction. From (9,9) over (9,4) to (0,4) gives
            // -45 and keeps the middle point; (9,9), (9,6), (9,4) gives 0 and drops it.
            const float cross = (last.x - prev.x) * (p.y - last.y) - (last.y - prev.y) * (p.x - last.x);
            if (cross < 0)
                break;
            hull.pop_back();
        }
        hull.push_back(p);
    }
    if (maxPoints >= 1 && int32_t(hull.size()) > maxPoints) {
        auto d2 = [](const HullPoint& a, const HullPoint& b) {
            return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
        };
        // edges[i] is the squared length from corner i to the next, wrapping at the end; squares
        // are enough to find the shortest.
        std::vector<float> edges(hull.size());
        for (size_t i = 0; i < hull.size(); ++i)
            edges[i] = d2(hull[i], hull[(i + 1) % hull.size()]);
        // Each pass replaces the shortest edge by its midpoint and so loses one corner. Merged
        // corners may have fractional coordinates and need not lie on an opaque pixel.
        while (int32_t(hull.size()) > maxPoints) {
            const size_t n = hull.size();
            const size_t e = size_t(std::min_element(edges.begin(), edges.end()) - edges.begin());
            size_t mid;
            if (e == n - 1) {
                // The closing edge: the last point becomes the midpoint, the first goes. The lengths stay indexed
                // by their first point, so the first point's edge goes with it; the closing edge's slot is
                // recomputed below for the edge from the midpoint to the new first point.
                hull[n - 1].x = (hull[n - 1].x + hull[0].x) * 0.5f;
                hull[n - 1].y = (hull[n - 1].y + hull[0].y) * 0.5f;
                hull.erase(hull.begin());
                edges.erase(edges.begin());
                mid = hull.size() - 1;
            } else {
                hull[e].x = (hull[e].x + hull[e + 1].x) * 0.5f;
                hull[e].y = (hull[e].y + hull[e + 1].y) * 0.5f;
                hull.erase(hull.begin() + long(e) + 1);
                edges.erase(edges.begin() + long(e));
                mid = e;
            }
            const size_t m = hull.size();
            // Reached only with a maxPoints of 1: a single corner has no edge left to measure.
            if (m < 2)
                break;
            // Only the two edges touching the moved corner change length. The index wraps: with 4
            // corners, the one before corner 0 is 3.
            const size_t before = (mid + m - 1) % m;
            edges[before] = d2(hull[before], hull[mid]);
            edges[mid] = d2(hull[mid], hull[(mid + 1) % m]);
        }
    }
    return hull;
}

namespace {

void F_SpriteGetInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    if (CSprite* s = Sprite_FromArg(args, 0, &id))
        Sprite_GetInfo(s, &result);
}

void F_SpriteGetConvexHull(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1 || argc > 3) {
        Error_Raise("sprite_get_convex_hull takes 1,2 or 3 parameters, called with %d\n", argc);
        return;
    }
    const int32_t id = int32_t(Arg_GetRef(args, 0, REF_Sprite));
    // An explicit undefined counts as left out, so a script can choose a frame and still have no
    // corner limit.
    auto given = [&](int32_t i) { return argc > i && (args[i].kind & kRValueKindMask) != RVK_Undefined; };
    const int32_t maxPoints = given(1) ? Arg_GetInt32(args, 1) : -1;
    const int32_t frame = given(2) ? Arg_GetInt32(args, 2) : 0;
    const std::vector<HullPoint> hull = Sprite_ConvexHull(id, maxPoints, frame);
    std::vector<double> values;
    values.reserve(hull.size() * 2);
    for (const HullPoint& p : hull) {
        values.push_back(p.x);
        values.push_back(p.y);
    }
    Array_CreateReals(&result, int32_t(values.size()), values.data());
}

} // namespace

void InitSpriteInfoFunctions() {
    Builtin_Add<F_SpriteGetInfo, 1>("sprite_get_info");
    // Registered with -1 in place of a fixed count, as the function checks for 1 to 3 arguments
    // itself.
    Function_Add("sprite_get_convex_hull", F_SpriteGetConvexHull, -1);
}
