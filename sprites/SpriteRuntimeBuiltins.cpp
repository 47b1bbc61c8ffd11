// Built-ins that make and change sprites while the game runs: from files, "data:" URIs and URLs (sprite_add,
// sprite_replace, sprite_add_ext), from surfaces and from other sprites; and sprite_delete, sprite_duplicate.
#include "sprites/SpriteRuntimeBuiltins.h"

#include <memory>

#include "script/BuiltinAdd.h"
#include "graphics/CBitmap.h"
#include "graphics/ImageDecode.h"
#include "graphics/Surface.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RefHandle.h"
#include "sprites/CSprite.h"
#include "sprites/NineSlice.h"
#include "sprites/SpriteAsync.h"
#include "sprites/SpriteTable.h"

namespace {

void SetSpriteResult(RValue& result, int32_t id) {
    result = id < 0 ? RValue_Real(-1) : RValue_Ref(RefHandle_Make(REF_Sprite, uint32_t(id)));
}

// The area of a surface as a bitmap, or none (the error raised for a surface that does not exist).
CBitmap32* SurfaceArea(RValue* args, int32_t at) {
    const int32_t surface = int32_t(Arg_GetRef(args, at, REF_Surface));
    const int32_t x = Arg_GetInt32(args, at + 1), y = Arg_GetInt32(args, at + 2);
    const int32_t w = Arg_GetInt32(args, at + 3), h = Arg_GetInt32(args, at + 4);
    if (!GR_Surface_Exists(surface)) {
        Error_Raise("Trying to use non-existing surface.");
        return nullptr;
    }
    // No texture can be larger: an area beyond it is refused rather than allocated.
    if (w <= 0 || h <= 0 || w > kImage_MaxSide || h > kImage_MaxSide)
        return nullptr;
    return GR_Surface_Screenshot_Part(surface, x, y, w, h);
}

void F_SpriteAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* source = Arg_GetString(args, 0);
    SetSpriteResult(result, Sprite_Add(source, Arg_GetInt32(args, 1), Arg_GetBool(args, 2), Arg_GetBool(args, 3),
                                       Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}

void F_SpriteReplace(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    if (!Sprite_FromArg(args, 0, &id))
        return;
    result = RValue_Bool(Sprite_Replace(id, Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetBool(args, 3),
                                        Arg_GetBool(args, 4), Arg_GetInt32(args, 5), Arg_GetInt32(args, 6)));
}

void F_SpriteAddExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetSpriteResult(result, Sprite_AddExt(Arg_GetString(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                          Arg_GetInt32(args, 3), Arg_GetBool(args, 4)));
}

void F_SpriteDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Bool(Sprite_Delete(int32_t(Arg_GetRef(args, 0, REF_Sprite))));
}

void F_SpriteDuplicate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetSpriteResult(result, Sprite_Duplicate(int32_t(Arg_GetRef(args, 0, REF_Sprite))));
}

void F_SpriteAssign(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t to = -1, from = -1;
    CSprite* d = Sprite_FromArg(args, 0, &to);
    CSprite* s = Sprite_FromArg(args, 1, &from);
    if (d && s && d != s) {
        d->Assign(s);
        Sprite_RefreshInstanceMasks(to);
    }
}

void F_SpriteCreateFromSurface(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    std::unique_ptr<CBitmap32> area(SurfaceArea(args, 0));
    if (!area)
        return;
    const bool removeBackground = Arg_GetBool(args, 5);
    const int32_t id = Sprite_CreateNew();
    Sprite_Data(id)->CreateFromSurface(area.get(), removeBackground, Arg_GetBool(args, 6), Arg_GetInt32(args, 7),
                                       Arg_GetInt32(args, 8), !removeBackground);
    SetSpriteResult(result, id);
}

void F_SpriteAddFromSurface(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CSprite* s = Sprite_FromArg(args, 0, &id);
    if (!s)
        return;
    if (s->kind != kSpriteKind_Bitmap || (!s->tpes.empty() && !s->ownsTPEs)) {
        Error_Raise("sprite_add_from_surface() requires the sprite to have been either duplicated or loaded "
                    "dynamically");
        return;
    }
    std::unique_ptr<CBitmap32> area(SurfaceArea(args, 1));
    if (!area)
        return;
    const bool removeBackground = Arg_GetBool(args, 6);
    s->AddFromSurface(area.get(), removeBackground, Arg_GetBool(args, 7), !removeBackground);
    Sprite_RefreshInstanceMasks(id);
}

void F_SpriteMerge(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t to = -1, from = -1;
    CSprite* d = Sprite_FromArg(args, 0, &to);
    CSprite* s = Sprite_FromArg(args, 1, &from);
    if (d && s && d != s && d->AddFromSprite(s))
        Sprite_RefreshInstanceMasks(to);
}

void F_SpriteSetAlphaFromSprite(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t to = -1, from = -1;
    CSprite* d = Sprite_FromArg(args, 0, &to);
    CSprite* s = Sprite_FromArg(args, 1, &from);
    if (d && s)
        d->SetAlphaFromSprite(s);
}

void SetNineSliceResult(RValue& result, NineSlice* n) {
    RValue_SetObject(&result, n);
}

void F_SpriteNineSliceCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetNineSliceResult(result, NineSlice_Create());
}

void F_SpriteGetNineSlice(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CSprite* s = Sprite_FromArg(args, 0, &id);
    if (!s)
        return;
    if (!s->nineSlice) {
        s->nineSlice = NineSlice_Create();
        s->nineSlice->ownedBySprite = 1;
        NineSlice_Hold(s->nineSlice);
    }
    SetNineSliceResult(result, s->nineSlice);
}

void F_SpriteSetNineSlice(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CSprite* s = Sprite_FromArg(args, 0, &id);
    if (!s)
        return;
    const RValue& v = args[1];
    NineSlice* n = nullptr;
    if ((v.kind & kRValueKindMask) == RVK_Struct && v.obj && v.obj->objectKind == kObjectKind_NineSlice) {
        n = static_cast<NineSlice*>(v.obj);
    } else if (Arg_GetInt32(args, 1) != -1) {
        Error_Raise("sprite_set_nineslice() - argument 2 should be a nineslice struct or -1");
        return;
    }
    if (n == s->nineSlice)
        return;
    NineSlice_Free(s->nineSlice);
    s->nineSlice = n;
    if (n) {
        n->geometryDirty = 1;
        NineSlice_Hold(n);
    }
}

} // namespace

void InitSpriteRuntimeFunctions() {
    Builtin_Add<F_SpriteNineSliceCreate, 0>("sprite_nineslice_create");
    Builtin_Add<F_SpriteGetNineSlice, 1>("sprite_get_nineslice");
    Builtin_Add<F_SpriteSetNineSlice, 2>("sprite_set_nineslice");
    Builtin_Add<F_SpriteAdd, 6>("sprite_add");
    Builtin_Add<F_SpriteReplace, 7>("sprite_replace");
    Builtin_Add<F_SpriteAddExt, 5>("sprite_add_ext");
    Builtin_Add<F_SpriteDelete, 1>("sprite_delete");
    Builtin_Add<F_SpriteDuplicate, 1>("sprite_duplicate");
    Builtin_Add<F_SpriteAssign, 2>("sprite_assign");
    Builtin_Add<F_SpriteCreateFromSurface, 9>("sprite_create_from_surface");
    Builtin_Add<F_SpriteAddFromSurface, 8>("sprite_add_from_surface");
    Builtin_Add<F_SpriteMerge, 2>("sprite_merge");
    Builtin_Add<F_SpriteSetAlphaFromSprite, 2>("sprite_set_alpha_from_sprite");
}
