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
#include "Files/Animation/SkeletonRuntime.h"
#include "sprites/SpriteTable.h"

namespace {

ScriptObject* NewStruct(RValue* holder) {
    ScriptObject* s = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    *holder = RValue_Undefined();
    RValue_SetObject(holder, s);
    Struct_Init(holder);
    return s;
}

void SetArray(ScriptObject* s, const char* name, ScriptArray* a) {
    RValue v = RValue_Undefined();
    RValue_SetArray(&v, a);
    s->SetValue(name, &v, kRValueFlagsDefault);
    RValue_Free(&v);
}

void SetUndefined(ScriptObject* s, const char* name) {
    RValue v = RValue_Undefined();
    s->SetValue(name, &v, kRValueFlagsDefault);
}

// The frame struct: the entry's rectangle on its page and its trim, all whole numbers.
void FrameStruct(RValue* out, const TPE* t) {
    ScriptObject* f = NewStruct(out);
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
    ScriptObject* info = NewStruct(result);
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
    int32_t frames = s->frameCount;
    if (bitmap && frames > 0 && !s->FrameTPE(0))
        frames = 0;
    info->SetReal("num_subimages", frames);
    // The sprite's frame sequence is not built into an object here: its own playback values stand.
    info->SetReal("frame_speed", s->speed);
    info->SetReal("frame_type", s->speedType);
    info->SetBool("use_mask", s->collisionKind == kSpriteCollision_Mask);
    info->SetBool("rotated_bounds", s->collisionKind == kSpriteCollision_RotatedRect);
    const int32_t maskCount = s->masksBuilt || !s->masks.empty() ? int32_t(s->masks.size()) : s->dataMaskCount;
    info->SetReal("num_masks", maskCount);
    if (bitmap) {
        const int32_t n = std::max(frames, 0);
        ScriptArray* a = ScriptArray_CreateLength(n);
        SetArray(info, "frames", a);
        GCContainerScope container(a->owner);
        // From the last element to the first, so that the array is sized once.
        for (int32_t f = n; f-- > 0;) {
            const TPE* t = s->FrameTPE(f);
            if (!t)
                continue;
            RValue frame;
            FrameStruct(&frame, t);
            RValue_Assign(&a->items[f], &frame);
            RValue_Free(&frame);
        }
    }
    if (s->kind == kSpriteKind_Skeleton && s->skeleton) {
        const SkeletonSpriteData* k = s->skeleton;
        const skel::Atlas* atlas = k->atlas;
        const int32_t pages = atlas ? int32_t(atlas->pages.size()) : int32_t(k->pages.size());
        info->SetReal("num_atlas", pages);
        ScriptArray* a = ScriptArray_CreateLength(pages);
        // A page's texture: the texture page of its page entry, else its own texture, else -1.
        for (int32_t i = pages; i-- > 0;) {
            const auto* rec = atlas ? static_cast<const AtlasPageTexture*>(atlas->pages[size_t(i)].rendererObject)
                                    : nullptr;
            a->items[i] = RValue_Real(!rec ? -1 : rec->entry ? rec->entry->texture : rec->texture);
        }
        SetArray(info, "atlas_textures", a);
        info->SetBool("premultiplied", k->premultiplied != 0);
        if (const skel::SkeletonData* d = k->data) {
            ScriptArray* names = ScriptArray_CreateLength(int32_t(d->animations.size()));
            for (size_t i = d->animations.size(); i-- > 0;)
                RValue_SetString(&names->items[i], d->animations[i]->name.c_str());
            SetArray(info, "animation_names", names);
            ScriptArray* skins = ScriptArray_CreateLength(int32_t(d->skins.size()));
            for (size_t i = d->skins.size(); i-- > 0;)
                RValue_SetString(&skins->items[i], d->skins[i]->name.c_str());
            SetArray(info, "skin_names", skins);
            ScriptArray* bones = ScriptArray_CreateLength(int32_t(d->bones.size()));
            for (size_t i = d->bones.size(); i-- > 0;) {
                const skel::BoneData& b = *d->bones[i];
                RValue v;
                ScriptObject* o = NewStruct(&v);
                if (b.parent)
                    o->SetString("parent", b.parent->name.c_str());
                else
                    SetUndefined(o, "parent");
                o->SetString("name", b.name.c_str());
                o->SetReal("index", b.index);
                o->SetReal("length", b.length);
                o->SetReal("x", b.x);
                o->SetReal("y", b.y);
                o->SetReal("rotation", b.rotation);
                o->SetReal("scale_x", b.scaleX);
                o->SetReal("scale_y", b.scaleY);
                o->SetReal("shear_x", b.shearX);
                o->SetReal("shear_y", b.shearY);
                o->SetReal("transform_mode", 0);
                RValue_Assign(&bones->items[i], &v);
                RValue_Free(&v);
            }
            SetArray(info, "bones", bones);
            ScriptArray* slots = ScriptArray_CreateLength(int32_t(d->slots.size()));
            for (size_t i = d->slots.size(); i-- > 0;) {
                const skel::SlotData& sl = *d->slots[i];
                RValue v;
                ScriptObject* o = NewStruct(&v);
                o->SetString("name", sl.name.c_str());
                o->SetReal("index", sl.index);
                o->SetString("bone", sl.bone ? sl.bone->name.c_str() : "(none)");
                o->SetString("attachment", sl.attachmentName.c_str());
                o->SetReal("red", sl.colour.r);
                o->SetReal("green", sl.colour.g);
                o->SetReal("blue", sl.colour.b);
                o->SetReal("alpha", sl.colour.a);
                o->SetReal("blend_mode", sl.blendMode);
                if (sl.hasDark) {
                    o->SetReal("dark_red", sl.dark.r);
                    o->SetReal("dark_green", sl.dark.g);
                    o->SetReal("dark_blue", sl.dark.b);
                    o->SetReal("dark_alpha", sl.dark.a);
                }
                const std::vector<std::string> names = SkeletonSprite_GetInfo(k, sl.name.c_str());
                ScriptArray* list = ScriptArray_CreateLength(int32_t(names.size()));
                for (size_t j = names.size(); j-- > 0;)
                    RValue_SetString(&list->items[j], names[j].c_str());
                SetArray(o, "attachments", list);
                RValue_Assign(&slots->items[i], &v);
                RValue_Free(&v);
            }
            SetArray(info, "slots", slots);
        }
    }
    if (s->nineSlice) {
        RValue v = RValue_Undefined();
        RValue_SetObject(&v, s->nineSlice);
        info->SetValue("nineslice", &v, kRValueFlagsDefault);
        RValue_Free(&v);
    } else {
        SetUndefined(info, "nineslice");
    }
    if (s->HasSequence()) {
        SetUndefined(info, "messages");
        SetUndefined(info, "frame_info");
    } else {
        SetUndefined(info, "frame_info");
        SetUndefined(info, "messages");
    }
}

std::vector<HullPoint> Sprite_ConvexHull(int32_t id, int32_t maxPoints, int32_t frame) {
    std::vector<HullPoint> hull;
    CSprite* s = Sprite_Data(id);
    if (!s || s->kind != kSpriteKind_Bitmap)
        return hull;
    if (s->frameImages.empty() && !s->ReadBackFrames())
        return hull;
    if (frame < 0 || size_t(frame) >= s->frameImages.size())
        return hull;
    const CSpriteBitmap* b = s->frameImages[size_t(frame)];
    if (!b || !b->pixels || b->kind != CSpriteBitmap::kPixels)
        return hull;
    // Candidates: per row from the bottom of the box upwards, the rightmost then the leftmost opaque pixel.
    std::vector<HullPoint> points;
    const int32_t w = int32_t(b->width), h = int32_t(b->height);
    const int32_t top = std::max(0, int32_t(std::ceil(s->bboxTop)));
    for (int32_t y = std::min(int32_t(s->bboxBottom), h - 1); y >= top; --y) {
        int32_t left = -1, right = -1;
        for (int32_t x = std::max(0, int32_t(s->bboxLeft)); x <= int32_t(s->bboxRight) && x < w; ++x)
            if (b->pixels[size_t(y) * size_t(w) + size_t(x)] >> 24) {
                if (left < 0)
                    left = x;
                right = x;
            }
        if (left < 0)
            continue;
        if (right != left)
            points.push_back({float(right), float(y), 0});
        points.push_back({float(left), float(y), 0});
    }
    if (points.empty())
        return hull;
    const HullPoint p0 = points[0];
    points[0].key = 8.0f;
    for (size_t i = 1; i < points.size(); ++i)
        points[i].key = points[i].y == p0.y ? -6.2831855f : std::atan2(points[i].y - p0.y, points[i].x - p0.x);
    std::stable_sort(points.begin(), points.end(),
                     [](const HullPoint& a, const HullPoint& b) { return a.key > b.key; });
    for (const HullPoint& p : points) {
        while (hull.size() >= 2) {
            const HullPoint& last = hull[hull.size() - 1];
            const HullPoint& prev = hull[hull.size() - 2];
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
        std::vector<float> edges(hull.size());
        for (size_t i = 0; i < hull.size(); ++i)
            edges[i] = d2(hull[i], hull[(i + 1) % hull.size()]);
        while (int32_t(hull.size()) > maxPoints) {
            const size_t n = hull.size();
            const size_t e = size_t(std::min_element(edges.begin(), edges.end()) - edges.begin());
            size_t mid;
            if (e == n - 1) {
                // The closing edge: the last point becomes the midpoint, the first goes.
                hull[n - 1].x = (hull[n - 1].x + hull[0].x) * 0.5f;
                hull[n - 1].y = (hull[n - 1].y + hull[0].y) * 0.5f;
                hull.erase(hull.begin());
                edges.erase(edges.begin() + long(e));
                mid = hull.size() - 1;
            } else {
                hull[e].x = (hull[e].x + hull[e + 1].x) * 0.5f;
                hull[e].y = (hull[e].y + hull[e + 1].y) * 0.5f;
                hull.erase(hull.begin() + long(e) + 1);
                edges.erase(edges.begin() + long(e));
                mid = e;
            }
            const size_t m = hull.size();
            if (m < 2)
                break;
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
    Function_Add("sprite_get_convex_hull", F_SpriteGetConvexHull, -1);
}
