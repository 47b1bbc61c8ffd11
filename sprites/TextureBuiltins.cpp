// Texture handles and texture coordinates for scripts that draw with their own primitives: the texture behind a
// sprite frame, the place of an entry on its page, a texture's size in texture coordinates, preloading and the
// global down-scaling of texture pages.
//
// A handle is a pointer value holding a texture page entry or a plain texture id: a value above the texture
// table's count that is neither 0 nor -1 is an entry, anything else an id.
#include "sprites/TextureBuiltins.h"

#include "rooms/CTileset.h"

#include <algorithm>
#include <cmath>

#include "script/BuiltinAdd.h"
#include "datafile/GameData.h"
#include "graphics/ImageDecode.h"
#include "graphics/TPE.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"
#include "instances/InstanceImage.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ScriptArray.h"
#include "script/TextParse.h"
#include "sprites/CFont.h"
#include "sprites/CSprite.h"
#include "sprites/FontBuiltins.h"
#include "sprites/SpriteTable.h"

namespace {

bool IsEntry(int64_t handle) {
    return handle != 0 && handle != -1 && handle > int64_t(g_TexturePages.size());
}

// An entry handle is used only when it is an entry the player knows: one inside the game data's image, or one of
// a sprite's frames. Any other value (a number a script made up, an entry freed since) reads nothing.
const TPE* KnownEntry(int64_t handle) {
    if (!IsEntry(handle))
        return nullptr;
    const auto* p = reinterpret_cast<const uint8_t*>(uintptr_t(handle));
    if (g_GameFile.base && p >= g_GameFile.base && g_GameFile.end && p + sizeof(TPE) <= g_GameFile.end)
        return reinterpret_cast<const TPE*>(p);
    for (const CSprite* s : g_SpriteTable.items)
        if (s)
            for (const TPE* t : s->tpes)
                if (reinterpret_cast<const uint8_t*>(t) == p)
                    return t;
    for (const CFont* f : g_FontTable.fonts)
        if (f && reinterpret_cast<const uint8_t*>(f->tpe) == p)
            return f->tpe;
    return nullptr;
}

const double kDefaultUVs[8] = {0, 0, 1, 1, 0, 0, 1, 1};

} // namespace

void Texture_GetUVs(const TPE* e, double out[8]) {
    const TexturePage* page = e ? GR_Texture_Entry(uint16_t(e->texture)) : nullptr;
    if (!page) {
        std::copy(kDefaultUVs, kDefaultUVs + 8, out);
        return;
    }
    const float tw = page->texelWidth, th = page->texelHeight;
    out[0] = float(e->x) * tw;
    out[1] = float(e->y) * th;
    out[2] = float(e->x + e->width) * tw;
    out[3] = float(e->y + e->height) * th;
    out[4] = e->xOffset;
    out[5] = e->yOffset;
    out[6] = e->frameWidth ? double(e->cropWidth) / double(e->frameWidth) : 1.0;
    out[7] = e->frameHeight ? double(e->cropHeight) / double(e->frameHeight) : 1.0;
}

namespace {

void SetUVs(RValue& result, const TPE* e) {
    double uvs[8];
    Texture_GetUVs(e, uvs);
    Array_CreateReals(&result, 8, uvs);
}

void F_SpriteGetTexture(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    int32_t id = -1;
    CSprite* s = Sprite_FromArg(args, 0, &id);
    const int32_t frame = Arg_GetInt32(args, 1);
    // A struct's valueOf may have deleted the sprite.
    if (s && Arg_MayRunScript(args, 1, 2))
        s = Sprite_FromArg(args, 0, &id);
    if (!s) {
        Error_Raise("Trying to get texture from non-existing sprite.");
        return;
    }
    if (s->kind == kSpriteKind_Vector || s->kind == kSpriteKind_Vector2) {
        Error_Raise("sprite_get_texture: not supported for vector sprites");
        return;
    }
    if (s->kind == kSpriteKind_Skeleton) {
        Error_Raise("sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    result = RValue_Ptr(reinterpret_cast<void*>(s->GetTexture(frame)));
}

void F_SpriteGetUVs(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CSprite* s = Sprite_FromArg(args, 0, &id);
    int32_t frame = Arg_GetInt32(args, 1);
    // A struct's valueOf may have deleted the sprite.
    if (s && Arg_MayRunScript(args, 1, 2))
        s = Sprite_FromArg(args, 0, &id);
    if (frame < 0 && self)
        frame = Double_Trunc32(std::floor(Instance_GetImageIndex(self)));
    if (!s) {
        Error_Raise("Trying to get texture from non-existing sprite.");
        return;
    }
    if (s->kind != kSpriteKind_Bitmap) {
        Error_Raise("sprite_get_uvs: not supported for vector sprites");
        return;
    }
    if (s->frameCount <= 0 || s->tpes.empty()) {
        SetUVs(result, nullptr);
        return;
    }
    frame %= s->frameCount;
    if (frame < 0)
        frame += s->frameCount;
    SetUVs(result, s->FrameTPE(frame));
}

// The font's handle is its glyph sheet's entry, or its texture id when it has none.
CFont* FontOfArg(RValue* args, const char* builtin) {
    const int32_t id = Font_RefArg(args, 0, builtin);
    if (id < 0)
        return nullptr;
    CFont* f = Font_Get(id);
    if (!f)
        Error_Raise("trying to get texture from non-existing font");
    return f;
}

void F_FontGetTexture(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const CFont* f = FontOfArg(args, "font_get_texture");
    if (!f)
        return;
    result = f->tpe ? RValue_Ptr(const_cast<TPE*>(f->tpe))
                    : RValue_Ptr(reinterpret_cast<void*>(intptr_t(f->textureId)));
}

void F_FontGetUVs(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const CFont* f = FontOfArg(args, "font_get_uvs");
    if (!f)
        return;
    double uvs[8];
    Texture_GetUVs(f->tpe, uvs);
    Array_CreateReals(&result, 4, uvs);
}

// The tileset of an id read as a whole number; none (the error raised) for an id that names no tileset.
const CTileset* TilesetOfArg(RValue* args) {
    const CTileset* t = Tileset_Get(Arg_GetInt32(args, 0));
    if (!t)
        Error_Raise("Trying to get texture from non-existing tileset.");
    return t;
}

// The tileset's handle is its page entry, or its own texture id when it has none.
void F_TilesetGetTexture(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const CTileset* t = TilesetOfArg(args);
    if (!t)
        return;
    result = t->tpe ? RValue_Ptr(t->tpe) : RValue_Ptr(reinterpret_cast<void*>(intptr_t(t->textureId)));
}

void F_TilesetGetUVs(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const CTileset* t = TilesetOfArg(args);
    if (!t)
        return;
    SetUVs(result, t->tpe);
}

void F_TextureGetUVs(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetUVs(result, KnownEntry(Arg_GetPtrOrNumber(args, 0)));
}

double TextureExtent(int64_t h, bool height) {
    if (h == -1)
        return 1;
    const bool entry = IsEntry(h);
    const TPE* known = KnownEntry(h);
    if (entry && !known)
        return 1;
    const int32_t id = entry ? uint16_t(known->texture) : int32_t(h);
    if (!TextureLoadManager::RequestTexture(id, true, false, false, true) && !entry)
        return 1;
    const TexturePage* page = GR_Texture_Get(id, true, false, false, true);
    if (!page)
        return 1;
    return height ? float(int16_t(page->height)) * page->texelHeight : float(int16_t(page->width)) * page->texelWidth;
}

void F_TextureGetWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(TextureExtent(Arg_GetPtrOrNumber(args, 0), false));
}

void F_TextureGetHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(TextureExtent(Arg_GetPtrOrNumber(args, 0), true));
}

void F_TexturePreload(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // Only the low 32 bits name a texture id (an entry's address does not).
    const int32_t id = int32_t(Arg_GetPtrOrNumber(args, 0));
    if (!TextureLoadManager::RequestTexture(id, false, false, false, true))
        GR_Texture_Get(id, false, false, false, true);
}

void F_TextureSetPriority(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t id = int32_t(Arg_GetPtrOrNumber(args, 0));
    (void)Arg_GetReal(args, 1);
    GR_Texture_Get(id, false, false, false, true);
}

void F_TextureGlobalScale(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t scale = Arg_GetInt32(args, 0);
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        Error_Raise("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    g_TextureGlobalScale = scale;
}

} // namespace

void InitTextureFunctions() {
    Builtin_Add<F_SpriteGetTexture, 2>("sprite_get_texture");
    Builtin_Add<F_SpriteGetUVs, 2>("sprite_get_uvs");
    Builtin_Add<F_FontGetTexture, 1>("font_get_texture");
    Builtin_Add<F_FontGetUVs, 1>("font_get_uvs");
    Builtin_Add<F_TextureGetUVs, 1>("texture_get_uvs");
    Builtin_Add<F_TextureGetWidth, 1>("texture_get_width");
    Builtin_Add<F_TextureGetHeight, 1>("texture_get_height");
    Builtin_Add<F_TexturePreload, 1>("texture_preload");
    Builtin_Add<F_TextureSetPriority, 2>("texture_set_priority");
    Builtin_Add<F_TextureGlobalScale, 1>("texture_global_scale");
}

void InitTilesetTextureFunctions() {
    Builtin_Add<F_TilesetGetTexture, 1>("tileset_get_texture");
    Builtin_Add<F_TilesetGetUVs, 1>("tileset_get_uvs");
}
