// Built-ins that make and change sprites while the game runs: from files, "data:" URIs and URLs (sprite_add,
// sprite_replace, sprite_add_ext), from surfaces and from other sprites; and sprite_delete, sprite_duplicate.
#include "sprites/SpriteRuntimeBuiltins.h"

#include <memory>

#include "core/ConsoleOutput.h"
#include "graphics/CBitmap.h"
#include "graphics/ImageDecode.h"
#include "graphics/Surface.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RefHandle.h"
#include "sprites/CSprite.h"
#include "sprites/NineSlice.h"
#include "sprites/SpriteAsync.h"
#include "sprites/SpriteStructHolder.h"
#include "sprites/SpriteTable.h"

namespace {

// A negative id becomes the plain number -1, not a reference; id 12 becomes a sprite reference
// with index 12. The built-ins below that begin with a reference to uint32_t(-1) report failure in
// that other form.
void SetSpriteResult(RValue& result, int32_t id) {
    result = id < 0 ? RValue_Real(-1) : RValue_Ref(RefHandle_Make(REF_Sprite, uint32_t(id)));
}

// The area of a surface as a bitmap, or none (a surface that does not exist gives none, as does an empty area).
CBitmap32* SurfaceArea(RValue* args, int32_t at) {
    // Five consecutive arguments are read from position at: surface, x, y, width, height. With at
    // = 1 they are arguments 1 to 5, so the caller's own options start at 6.
    const int32_t surface = int32_t(Arg_GetRef(args, at, REF_Surface));
    const int32_t x = Arg_GetInt32(args, at + 1), y = Arg_GetInt32(args, at + 2);
    const int32_t w = Arg_GetInt32(args, at + 3), h = Arg_GetInt32(args, at + 4);
    // No texture can be larger: an area beyond it is refused rather than allocated.
    if (!GR_Surface_Exists(surface) || w <= 0 || h <= 0 || w > kImage_MaxSide || h > kImage_MaxSide)
        return nullptr;
    // The bitmap passes to the caller, which has to free it.
    return GR_Surface_Screenshot_Part(surface, x, y, w, h);
}

} // namespace

void F_SpriteAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* source = Arg_GetString(args, 0);
    SetSpriteResult(result, Sprite_Add(source, Arg_GetInt32(args, 1), Arg_GetBool(args, 2), Arg_GetBool(args, 3),
                                       Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}

void F_SpriteReplace(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Three outcomes share this reference type: index 0xFFFFFFFF when argument 0 gives no sprite,
    // then 0 or 1 as set at the end. The index is never the id of the replaced sprite.
    result = RValue_Ref(RefHandle_Make(REF_Sprite, uint32_t(-1)));
    int32_t id = -1;
    if (!Sprite_FromArg(args, 0, &id))
        return;
    // The index of the reference says whether the sprite was replaced (1) or not (0).
    const bool replaced = Sprite_Replace(id, Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetBool(args, 3),
                                         Arg_GetBool(args, 4), Arg_GetInt32(args, 5), Arg_GetInt32(args, 6));
    result = RValue_Ref(RefHandle_Make(REF_Sprite, replaced ? 1u : 0u));
}

void F_SpriteAddExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetSpriteResult(result, Sprite_AddExt(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                          Arg_GetInt32(args, 3), Arg_GetBool(args, 4)));
}

void F_SpriteDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Stays -1 when the argument gives no sprite; otherwise the result is 1 or 0 as Sprite_Delete
    // reports.
    result = RValue_Real(-1);
    int32_t id = -1;
    if (!Sprite_FromArg(args, 0, &id))
        return;
    result = RValue_Real(Sprite_Delete(id) ? 1 : 0);
}

void F_SpriteDuplicate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Ref(RefHandle_Make(REF_Sprite, uint32_t(-1)));
    int32_t id = -1;
    const CSprite* s = Sprite_FromArg(args, 0, &id);
    if (!s)
        return;
    // The refusals for vector and skeleton sprites leave the result at the reference with index -1
    // set above.
    if (s->kind == kSpriteKind_Vector || s->kind == kSpriteKind_Vector2) {
        Error_Raise("sprite_duplicate: not supported for vector sprites");
        return;
    }
    if (s->kind == kSpriteKind_Skeleton) {
        Error_Raise("sprite_duplicate: not supported for skeleton based sprites");
        return;
    }
    result = RValue_Ref(RefHandle_Make(REF_Sprite, uint32_t(Sprite_Duplicate(id))));
}

// The checks of sprite_assign and sprite_merge, in their order, with the built-in's own words; false after the
// error.
bool CopyAllowed(const CSprite* d, const CSprite* s, const char* builtin, const char* missing) {
    // This test has to come first, since the ones below read the kind through both pointers.
    if (!d || !s) {
        // The text goes through "%s" so that a percent sign in it would not be read as a format.
        Error_Raise("%s", missing);
        return false;
    }
    auto vector = [](const CSprite* x) { return x->kind == kSpriteKind_Vector || x->kind == kSpriteKind_Vector2; };
    // Vector kinds are tested on both sides before skeletons, and the destination before the
    // source, so one error is raised per call: a skeleton destination with a vector source reports
    // the vector source.
    if (vector(d)) {
        Error_Raise("%s: not supported for vector sprites - destination sprite is a vector sprite", builtin);
        return false;
    }
    if (vector(s)) {
        Error_Raise("%s: not supported for vector sprites - source sprite is a vector sprite", builtin);
        return false;
    }
    if (d->kind == kSpriteKind_Skeleton) {
        Error_Raise("%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite", builtin);
        return false;
    }
    if (s->kind == kSpriteKind_Skeleton) {
        Error_Raise("%s: not supported for skeleton based sprites - source sprite is a skeleton sprite", builtin);
        return false;
    }
    return true;
}

void F_SpriteAssign(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t to = -1, from = -1;
    CSprite* d = Sprite_FromArg(args, 0, &to);
    CSprite* s = Sprite_FromArg(args, 1, &from);
    if (!CopyAllowed(d, s, "sprite_assign", "Cannot assign to or from non-existing sprite"))
        return;
    // Assigning a sprite to itself passes the checks and does nothing, without an error. Otherwise
    // the refresh follows the copy and concerns the destination alone, the source being unchanged.
    if (d != s) {
        d->Assign(s);
        Sprite_RefreshInstanceMasks(to);
    }
}

void F_SpriteCreateFromSurface(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Ref(RefHandle_Make(REF_Sprite, uint32_t(-1)));
    const int32_t surface = int32_t(Arg_GetRef(args, 0, REF_Surface));
    const int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
    const int32_t w = Arg_GetInt32(args, 3), h = Arg_GetInt32(args, 4);
    // Tested before a sprite is made, so a width of 0 adds nothing to the sprite table and the
    // result keeps index -1. A width above kImage_MaxSide is caught only later and yields a new,
    // empty sprite.
    if (w < 1 || h < 1)
        return;
    // The new sprite is the result even when no image comes back: it then stays empty.
    const int32_t id = Sprite_CreateNew();
    result = RValue_Ref(RefHandle_Make(REF_Sprite, uint32_t(id)));
    // No texture can be larger: an area beyond it is refused rather than allocated.
    if (!GR_Surface_Exists(surface) || w > kImage_MaxSide || h > kImage_MaxSide)
        return;
    // Owned here and freed on return, whether or not the sprite could be made from it.
    std::unique_ptr<CBitmap32> area(GR_Surface_Screenshot_Part(surface, x, y, w, h));
    if (!area)
        return;
    // Removing the background and keeping the surface's alpha exclude each other, so one argument
    // decides both. When alpha is kept, FrameImageOf passes false for smoothing, and the smooth
    // argument is then only recorded in the sprite.
    const bool removeBackground = Arg_GetBool(args, 5);
    Sprite_Data(id)->CreateFromSurface(area.get(), removeBackground, Arg_GetBool(args, 6), Arg_GetInt32(args, 7),
                                       Arg_GetInt32(args, 8), !removeBackground);
}

void F_SpriteAddFromSurface(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CSprite* s = Sprite_FromArg(args, 0, &id);
    if (!s)
        return;
    // Every kind but bitmap is refused, skeleton sprites included, because AddFromSurface works on
    // frame images and textures.
    if (s->kind != kSpriteKind_Bitmap) {
        Error_Raise("sprite_add_from_surface: not supported with vector sprites");
        return;
    }
    // A sprite of the game data draws from shared texture pages and has no frames of its own to add to.
    if (!s->tpes.empty() && !s->ownsTPEs) {
        Error_Raise("sprite_add_from_surface() requires the destination sprite to have been duplicated");
        return;
    }
    // The area takes arguments 1 to 5; a null result leaves the sprite unchanged.
    std::unique_ptr<CBitmap32> area(SurfaceArea(args, 1));
    if (!area)
        return;
    const bool removeBackground = Arg_GetBool(args, 6);
    // A sprite without frames takes its size from this area; later areas are resized to the
    // sprite, so a 64x32 area added to a 32x32 sprite becomes a 32x32 frame.
    s->AddFromSurface(area.get(), removeBackground, Arg_GetBool(args, 7), !removeBackground);
    Sprite_RefreshInstanceMasks(id);
}

void F_SpriteMerge(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t to = -1, from = -1;
    CSprite* d = Sprite_FromArg(args, 0, &to);
    CSprite* s = Sprite_FromArg(args, 1, &from);
    if (!CopyAllowed(d, s, "sprite_merge", "Cannot merge to or from non-existing sprite"))
        return;
    // The self test is needed: AddFromSprite walks the source's textures while appending to its
    // own, which would be the same vector. It returns false after raising its error for a
    // destination from the game data, and then no masks are refreshed.
    if (d != s && d->AddFromSprite(s))
        Sprite_RefreshInstanceMasks(to);
}

void F_SpriteSetAlphaFromSprite(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t to = -1, from = -1;
    CSprite* d = Sprite_FromArg(args, 0, &to);
    CSprite* s = Sprite_FromArg(args, 1, &from);
    // A missing sprite ends the call with no error raised here, unlike in sprite_assign and
    // sprite_merge.
    if (!d || !s)
        return;
    // A skeleton sprite has no frame images to change or to read: SetAlphaFromSprite leaves it as it is.
    const auto vector = [](const CSprite* x) {
        return x->kind == kSpriteKind_Vector || x->kind == kSpriteKind_Vector2;
    };
    if (vector(d)) {
        Error_Raise("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector "
                    "sprite");
        return;
    }
    if (vector(s)) {
        Error_Raise("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                    "transparency from is a vector sprite");
        return;
    }
    // Each alpha becomes the smaller of itself and the source pixel's mean colour: a source of 90,
    // 120, 150 gives 120, so alpha 255 drops to 120 and alpha 50 stays. The returned false can be
    // ignored, as it comes only after an error was raised. The method does not rebuild the box or
    // the masks, so no mask refresh follows.
    d->SetAlphaFromSprite(s);
}

namespace {
void SetNineSliceResult(RValue& result, NineSlice* n) {
    RValue_SetObject(&result, n);
}
} // namespace

void F_SpriteNineSliceCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetNineSliceResult(result, NineSlice_Create());
}

void F_SpriteGetNineSlice(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // A wrong count returns before the result is written, so it keeps whatever the caller put
    // there.
    if (argc != 1) {
        Error_Raise("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
        return;
    }
    result = RValue_Real(-1);
    int32_t id = -1;
    CSprite* s = Sprite_FromArg(args, 0, &id);
    if (!s)
        return;
    // Asking for the nine-slice of a sprite that has none attaches a new one, so the script gets
    // the object the sprite itself holds, and later calls return the same one until it is
    // replaced.
    if (!s->nineSlice) {
        NineSlice* made = NineSlice_Create();
        // Marks a struct made here for the sprite, as opposed to one from sprite_nineslice_create,
        // which is handed out without this mark being set.
        made->ownedBySprite = 1;
        Sprite_SetNineSliceStruct(s, made);
    }
    SetNineSliceResult(result, s->nineSlice);
}

void F_SpriteSetNineSlice(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 2) {
        Error_Raise("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
        return;
    }
    // Past the count check the result is -1 on every path, success included, so it does not tell
    // whether the struct was set.
    result = RValue_Real(-1);
    int32_t id = -1;
    CSprite* s = Sprite_FromArg(args, 0, &id);
    if (!s)
        return;
    const RValue& v = args[1];
    NineSlice* n = nullptr;
    // A nine-slice struct is taken; the number -1 leaves n null, which clears the sprite's struct;
    // other structs and numbers, 5 for instance, only write a console message. Structs are tested
    // first, so Arg_GetInt32 is reached only for values that are not structs.
    if ((v.kind & kRValueKindMask) == RVK_Struct && v.obj && v.obj->objectKind == kObjectKind_NineSlice) {
        n = static_cast<NineSlice*>(v.obj);
    } else if ((v.kind & kRValueKindMask) == RVK_Struct || Arg_GetInt32(args, 1) != -1) {
        Console_Output(&g_DebugConsole,
                       "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
        return;
    }
    // Covers setting the struct already attached and clearing a sprite that has none; neither
    // marks the geometry dirty.
    if (n == s->nineSlice)
        return;
    // Flagged before it is attached, so that geometry worked out earlier does not pass as current
    // for this sprite.
    if (n) n->geometryDirty = 1;
    Sprite_SetNineSliceStruct(s, n);
}

