// The sprite asset built-ins: queries of a sprite's size, origin and box, its collision mask, origin and box
// setters, PNG files of a frame or of every frame side by side, and the playback speed.
#include <cstring>
#include <vector>

#include "builtins/AssetArg.h"
#include "builtins/AssetBuiltins.h"
#include "core/ConsoleOutput.h"
#include "graphics/WritePNG.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "sequences/SequenceModel.h"
#include "sequences/SpriteSequence.h"
#include "sprites/CSprite.h"
#include "sprites/CSpriteBitmap.h"
#include "sprites/SpriteAsync.h"
#include "sprites/SpriteTable.h"

namespace {

int32_t SpriteCount() {
    return int32_t(g_SpriteTable.items.size());
}

// The sprite of argument i, or null after the invalid-reference error.
CSprite* SpriteArg(RValue* args, int32_t i, int32_t* id = nullptr) {
    // The table size and the existence check are taken at the moment of the call, so a repeated
    // lookup after script code has run is judged by the table as it is then.
    const int32_t index = AssetArg_Index(args, i, REF_Sprite, SpriteCount(), Sprite_Exists, true);
    // The index is handed out even when it is negative, so a caller may use it only once the
    // returned sprite has proved non-null.
    if (id)
        *id = index;
    return index < 0 ? nullptr : Sprite_Data(index);
}

// The sprite of argument 0 again once arguments from .. to - 1 are read: reading a struct runs its valueOf, which may
// delete the sprite or grow the table. s when nothing read could run script, else null after the invalid-reference
// error.
CSprite* SpriteAgain(CSprite* s, RValue* args, int32_t from, int32_t to) {
    // The index is not handed out again: callers that need one for Sprite_RefreshInstanceMasks
    // keep that of their first lookup. The upper end is exclusive, so 1 and 3 cover arguments 1
    // and 2.
    return Arg_MayRunScript(args, from, to) ? SpriteArg(args, 0) : s;
}

// The sprite of argument 0 without any error (the getters that answer -1 for a bad handle).
CSprite* SpriteQuiet(RValue* args) {
    return Sprite_Data(int32_t(Arg_GetRef(args, 0, REF_Sprite, true)));
}

bool IsVector(const CSprite* s) {
    return s->kind == kSpriteKind_Vector || s->kind == kSpriteKind_Vector2;
}

// SpriteArg for the speed built-ins, which also say on the debug console when (with errors suppressed) the call
// goes on without a sprite.
CSprite* SpeedSpriteArg(RValue* args) {
    CSprite* s = SpriteArg(args, 0);
    if (!s)
        Console_Output(&g_DebugConsole, "Sprite id %d not found\n", int32_t(Arg_GetRef(args, 0, REF_Sprite, true)));
    return s;
}

// The masks and the box rebuilt for the sprite's current mode (a manual box stays as it is).
void RebuildMasks(CSprite* s) {
    // No mode is passed in, so a caller that changes bboxMode must store the new value before
    // calling this.
    s->ComputeBoundingBox();
    s->BuildMasksFromFrames();
}

// Shared body of the getters that raise on a bad handle. The answer is set to -1 before the
// lookup, so the result is defined even when the error is suppressed and the call goes on; get
// then runs only with a non-null sprite.
template <typename Get> void Query(RValue& result, RValue* args, Get get) {
    result = RValue_Real(-1);
    if (CSprite* s = SpriteArg(args, 0))
        result = RValue_Real(get(s));
}

} // namespace

void F_SpriteExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(Sprite_Exists(AssetArg_ExistsIndex(&args[0], REF_Sprite)) ? 1 : 0);
}

void F_SpriteGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetString(&result, Sprite_GetName(AssetArg_Plain(args, 0, REF_Sprite)));
}

void F_SpriteGetNumber(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // A sprite without frames answers 0, which keeps it distinct from the -1 of a bad handle.
    const CSprite* s = SpriteQuiet(args);
    result = RValue_Real(s ? s->frameCount : -1);
}

void F_SpriteGetWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const CSprite* s = SpriteQuiet(args);
    result = RValue_Real(s ? s->width : -1);
}

// Unlike the width, the height goes through Query, so a bad handle raises the invalid-reference
// error here.
void F_SpriteGetHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, [](CSprite* s) { return double(s->height); });
}
void F_SpriteGetXOffset(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, [](CSprite* s) { return double(s->originX); });
}
void F_SpriteGetYOffset(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, [](CSprite* s) { return double(s->originY); });
}
void F_SpriteGetBBoxMode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, [](CSprite* s) { return double(s->bboxMode); });
}
void F_SpriteGetBBoxLeft(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, [](CSprite* s) { return double(s->bboxLeft); });
}
void F_SpriteGetBBoxRight(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, [](CSprite* s) { return double(s->bboxRight); });
}
void F_SpriteGetBBoxTop(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, [](CSprite* s) { return double(s->bboxTop); });
}
void F_SpriteGetBBoxBottom(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, [](CSprite* s) { return double(s->bboxBottom); });
}

// Sets the box mode, rectangle and collision shape in one call. Arguments 1 to 8 are read before
// the sprite is tested, so their conversions run even for a bad handle. Skeleton sprites take only
// the mode, rectangle and shape; bitmap sprites also use the separate flag and the tolerance.
void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CSprite* s = SpriteArg(args, 0, &id);
    const bool separate = Arg_GetInt32(args, 1) > 0;
    const int32_t mode = Arg_GetInt32(args, 2);
    // The order is left, top, right, bottom. A braced list is evaluated left to right, so the
    // arguments are read in that order too.
    float rect[4] = {Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6)};
    const int32_t shape = Arg_GetInt32(args, 7);
    const int32_t tolerance = Arg_GetInt32(args, 8);
    // Skipped for a sprite that was not found, as a second lookup would report the same bad handle
    // twice.
    if (s)
        s = SpriteAgain(s, args, 1, 9);
    // Edges may come in either order: a top of 40 with a bottom of 10 becomes 10 and 40.
    if (rect[1] > rect[3])
        std::swap(rect[1], rect[3]);
    if (rect[0] > rect[2])
        std::swap(rect[0], rect[2]);
    if (!s || s->frameCount < 1)
        return;
    if (s->kind == kSpriteKind_Skeleton) {
        if (mode != kBBoxMode_FullImage && mode != kBBoxMode_Manual) {
            Error_Raise("sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine "
                        "sprites");
            return;
        }
        if (shape != 1 && shape != 4) {
            Error_Raise("sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites");
            return;
        }
        // The mode goes in before the rectangle, because the rebuild computes a box of its own
        // unless the mode is manual. The rebuild after SetBoundingBox then leaves a manual
        // rectangle alone and brings the masks up to date with it.
        if (mode != s->bboxMode) {
            s->bboxMode = mode;
            RebuildMasks(s);
        }
        s->SetBoundingBox(rect[0], rect[1], rect[2], rect[3]);
        RebuildMasks(s);
        s->collisionKind = shape == 1 ? kSpriteCollision_Box : kSpriteCollision_Skeleton;
    } else if (IsVector(s)) {
        Error_Raise("sprite_collision_mask: not supported for this sprite type");
        return;
    } else {
        // With errors suppressed a skeleton shape on a bitmap sprite goes on as a per-pixel mask.
        if (shape == 4)
            Error_Raise("sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites");
        s->collisionKind = shape == 1 ? kSpriteCollision_Box : kSpriteCollision_Mask;
        // The tolerance moves into the top byte: 128 becomes 0x80000000. The cast to unsigned
        // comes first because that value does not fit a signed 32-bit integer. Bits above the low
        // eight are lost, so 256 gives 0.
        s->SetCollisionMask(separate, mode, rect, shape == 4 ? kMaskShape_Precise : shape, uint32_t(tolerance) << 24);
    }
    Sprite_RefreshInstanceMasks(id);
}

void F_SpriteSetCacheSize(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(0);
}

void F_SpriteGetTPE(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The answer is 0 on every path; the arguments are only checked.
    result = RValue_Real(0);
    if (!SpriteArg(args, 0))
        return;
    if (RValue_GetKind(&args[1]) != RVK_Number)
        Error_Raise("%s argument %d should be a Real!", Function_CurrentName(), 1);
}

void F_SpriteSetOffset(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CSprite* s = SpriteArg(args, 0, &id);
    if (!s)
        return;
    // Both values go into locals before the second lookup, so no script can run between finding
    // the sprite and writing to it.
    const int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
    if (!(s = SpriteAgain(s, args, 1, 3)))
        return;
    s->originX = x;
    s->originY = y;
    // Runs after both origin fields are stored; between the two writes it would see the new x with
    // the old y.
    s->UpdateBounds();
    Sprite_RefreshInstanceMasks(id);
}

void F_SpriteSetBBoxMode(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CSprite* s = SpriteArg(args, 0, &id);
    if (!s)
        return;
    const int32_t mode = Arg_GetInt32(args, 1);
    if (!(s = SpriteAgain(s, args, 1, 2)))
        return;
    if (s->kind == kSpriteKind_Skeleton && mode == kBBoxMode_Automatic) {
        Error_Raise("sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)");
        return;
    }
    // The range test relies on automatic being the lowest mode and manual the highest. A mode
    // outside it, or equal to the current one, leaves the sprite as it is, yet the instances are
    // still refreshed below.
    if (mode >= kBBoxMode_Automatic && mode <= kBBoxMode_Manual && mode != s->bboxMode) {
        s->bboxMode = mode;
        RebuildMasks(s);
    }
    Sprite_RefreshInstanceMasks(id);
}

void F_SpriteSetBBox(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CSprite* s = SpriteArg(args, 0, &id);
    if (!s)
        return;
    const float left = Arg_GetFloat(args, 1), top = Arg_GetFloat(args, 2), right = Arg_GetFloat(args, 3),
                bottom = Arg_GetFloat(args, 4);
    if (!(s = SpriteAgain(s, args, 1, 5)))
        return;
    // The edges are passed on as given, without the swap done in F_SpriteCollisionMask, and
    // bboxMode is not touched here.
    s->SetBoundingBox(left, top, right, bottom);
    Sprite_RefreshInstanceMasks(id);
}

void F_SpriteSave(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CSprite* s = SpriteArg(args, 0);
    if (!s)
        return;
    if (s->kind != kSpriteKind_Bitmap) {
        Error_Raise("sprite_save: not supported for vector sprites");
        return;
    }
    const int32_t frame = Arg_GetInt32(args, 1);
    const char* name = Arg_GetString(args, 2);
    if (!(s = SpriteAgain(s, args, 1, 3)))
        return;
    // The frame must lie within both frameCount and the image list, which can be shorter: with 4
    // frames and 2 images, frame 3 gives null and ends in the message below.
    const CSpriteBitmap* image =
        frame >= 0 && frame < s->frameCount && size_t(frame) < s->frameImages.size() ? s->frameImages[frame] : nullptr;
    if (!image || !image->pixels) {
        Console_Output(&g_DebugConsole, "sprite_save() failed - no bitmap data available\n");
        return;
    }
    write_png_file(name, image->pixels, int32_t(image->width), int32_t(image->height));
}

void F_SpriteSaveStrip(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CSprite* s = SpriteArg(args, 0);
    if (!s)
        return;
    const char* name = Arg_GetString(args, 1);
    if (!name || !(s = SpriteAgain(s, args, 1, 2)))
        return;
    // Tested after the second lookup, so the check applies to the very sprite whose frames are
    // copied.
    if (s->kind != kSpriteKind_Bitmap) {
        Error_Raise("sprite_save_strip: not supported for vector sprites");
        return;
    }
    if (s->frameCount < 1)
        return;
    // Three frames of 16 by 8 make a strip 48 wide and 384 pixels in all. The zero fill is what
    // remains wherever an image is smaller than the sprite.
    const size_t w = size_t(s->width), h = size_t(s->height), stripWidth = w * size_t(s->frameCount);
    std::vector<uint32_t> strip(stripWidth * h, 0);
    for (int32_t f = 0; f < s->frameCount; ++f) {
        const CSpriteBitmap* image = size_t(f) < s->frameImages.size() ? s->frameImages[f] : nullptr;
        // One missing image abandons the whole strip; the file is written only after the loop, so
        // no partial file results.
        if (!image || !image->pixels) {
            Console_Output(&g_DebugConsole, "sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        // Cut to the sprite's size, since a wider image would run into the next frame's columns
        // and a taller one past the end of the strip.
        const size_t cw = std::min<size_t>(w, image->width), ch = std::min<size_t>(h, image->height);
        // Copied row by row because image and strip have different row lengths. With the sizes
        // above, row 3 of frame 2 starts at 3 * 48 + 2 * 16 = 176.
        for (size_t y = 0; y < ch; ++y)
            std::memcpy(&strip[y * stripWidth + size_t(f) * w], image->pixels + y * image->width, cw * 4);
    }
    write_png_file(name, strip.data(), int32_t(stripWidth), int32_t(h));
}

void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CSprite* s = SpeedSpriteArg(args);
    // The speed passes through a float, so 0.1 is stored as roughly 0.100000001.
    const float speed = Arg_GetFloat(args, 1);
    const int32_t type = Arg_GetInt32(args, 2);
    if (!s || !(s = SpriteAgain(s, args, 1, 3)))
        return;
    s->speed = speed;
    s->speedType = type;
    // A sequence-based sprite plays at its sequence's speed: both are kept in step.
    if (Sequence* q = Sprite_GetSequence(s)) {
        q->playbackSpeed = speed;
        q->playbackSpeedType = type;
    }
}

void F_SpriteGetSpeedType(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (CSprite* s = SpeedSpriteArg(args)) {
        // A sequence's own value takes precedence; the sprite's field answers only when there is
        // no sequence. F_SpriteGetSpeed chooses in the same way.
        const Sequence* q = Sprite_GetSequence(s);
        result = RValue_Real(q ? q->playbackSpeedType : s->speedType);
    }
}

void F_SpriteGetSpeed(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (CSprite* s = SpeedSpriteArg(args)) {
        const Sequence* q = Sprite_GetSequence(s);
        result = RValue_Real(q ? q->playbackSpeed : s->speed);
    }
}
