// The font built-ins: font_get_info, font_cache_glyph, the SDF and effect switches, and the fonts made at run time
// (font_add, font_add_sprite, font_add_sprite_ext, font_add_enable_aa).
#include <string>

#include "graphics/backend/VertexBuilder.h"
#include "script/BuiltinAdd.h"
#include "core/ConsoleOutput.h"
#include "core/UTF8.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/VariableAccess.h"
#include "sprites/CFont.h"
#include "sprites/CSprite.h"
#include "sprites/FontBuiltins.h"

int32_t Font_RefArg(RValue* args, int32_t i, const char* builtin) {
    // Keeps the low 32 bits of the reference as the font id.
    const int32_t id = int32_t(uint32_t(uint64_t(Arg_GetRef(args, i, REF_Font))));
    const int32_t count = int32_t(g_FontTable.fonts.size());
    // This checks the table's bounds and nothing more. An id in range may still have no font
    // behind it, so callers also test what Font_Get returns.
    if (id < 0 || id >= count) {
        // The message counts arguments from 1, while i counts from 0.
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", builtin, i + 1, "font", id,
                    count);
        return -1;
    }
    return id;
}

namespace {

#define FONT_BUILTIN(name)                                                                                             \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc,                  \
              [[maybe_unused]] RValue* args)

constexpr int32_t kMinSpread = 2, kMaxSpread = 32;

int32_t FontArg(RValue* args, int32_t i, const char* builtin) {
    return Font_RefArg(args, i, builtin);
}

// Takes over v: the local value is freed once the struct has been given it, so callers can pass a
// temporary and forget it. The target must already hold a struct, since obj is used without a
// check.
void Set(RValue* s, const char* key, RValue v) {
    Variable_SetByName(s->obj, key, &v);
    RValue_Free(&v);
}
// Struct_Init works on the value, so the new object has to be placed in r first.
void NewStruct(RValue* r) {
    RValue_SetObject(r, ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct));
    Struct_Init(r);
}

// Builds a struct of the font's own fields, then adds two nested structs: "effectParams" and
// "glyphs". The glyph struct has one entry per glyph, keyed by the character itself.
FONT_BUILTIN(F_FontGetInfo) {
    const int32_t id = FontArg(args, 0, "font_get_info");
    CFont* f = Font_Get(id);
    // Adds no error of its own: an id outside the table was already reported by FontArg, and an
    // empty slot leaves the result as it came in.
    if (!f)
        return;
    NewStruct(&result);
    Set(&result, "ascenderOffset", RValue_Real(f->ascenderOffset));
    Set(&result, "ascender", RValue_Real(f->ascender));
    Set(&result, "size", RValue_Real(f->size));
    Set(&result, "spriteIndex", RValue_Ref(RefHandle_Make(REF_Sprite, uint32_t(f->spriteIndex))));
    // A font placed on a texture page reports that page's texture; otherwise it reports its own.
    // Font_BeginDraw makes the same choice.
    Set(&result, "texture", RValue_Real(f->tpe ? f->tpe->texture : f->textureId));
    RValue name;
    RValue_InitString(&name, f->name ? f->name : "");
    Variable_SetByName(result.obj, "name", &name);
    RValue_Free(&name);
    Set(&result, "bold", RValue_Bool(f->bold));
    Set(&result, "italic", RValue_Bool(f->italic));
    Set(&result, "freetype", RValue_Bool(f->cache.face != nullptr));
    Set(&result, "sdfSpread", RValue_Real(f->sdfSpread));
    Set(&result, "sdfEnabled", RValue_Bool(f->sdf));
    Set(&result, "effectsEnabled", RValue_Bool(f->effects.enabled));
    RValue params = RValue_Undefined();
    Font_GetEffectParams(f->effects, &params);
    Variable_SetByName(result.obj, "effectParams", &params);
    RValue_Free(&params);
    RValue glyphs = RValue_Undefined();
    NewStruct(&glyphs);
    // Glyph positions are stored relative to the font's area on its texture page. Adding the
    // area's origin gives positions on the whole page: a glyph at x 5 in an area starting at 100
    // is reported at 105.
    const float ox = f->tpe ? float(f->tpe->x) : 0.0f, oy = f->tpe ? float(f->tpe->y) : 0.0f;
    for (int32_t i = 0; i < f->glyphCount; ++i) {
        const FontGlyph* g = f->glyphs[i];
        RValue gs = RValue_Undefined();
        NewStruct(&gs);
        // A glyph of a sprite font gets a single field, taken from its width; position, size and
        // spacing are given for other fonts.
        if (f->spriteIndex >= 0) {
            Set(&gs, "char", RValue_Real(g->width));
        } else {
            Set(&gs, "char", RValue_Real(g->character));
            Set(&gs, "x", RValue_Real(float(g->x) + ox));
            Set(&gs, "y", RValue_Real(float(g->y) + oy));
            Set(&gs, "w", RValue_Real(g->width));
            Set(&gs, "h", RValue_Real(g->height));
            Set(&gs, "shift", RValue_Real(g->shift));
            Set(&gs, "offset", RValue_Real(g->offset));
            Set(&gs, "yoffset", RValue_Real(g->yOffset));
            if (g->kerningCount > 0) {
                // Pairs are flattened into one array, the preceding character followed by its
                // amount. Two pairs give length 4, with the second pair at indices 2 and 3. A
                // glyph without kerning has no "kerning" key, so scripts must test for it.
                ScriptArray* a = ScriptArray_CreateLength(2 * g->kerningCount);
                for (int32_t k = 0; k < g->kerningCount; ++k) {
                    a->items[2 * k] = RValue_Real(g->Pairs()[k].preceding);
                    a->items[2 * k + 1] = RValue_Real(g->Pairs()[k].amount);
                }
                RValue arr = RValue_Undefined();
                RValue_SetArray(&arr, a);
                Variable_SetByName(gs.obj, "kerning", &arr);
                RValue_Free(&arr);
            }
        }
        // The zero fill supplies the terminator: a UTF-8 character takes at most four bytes, which
        // leaves room in the eight. Character 65 gives the key "A".
        char key[8] = {};
        UTF8_Encode(key, g->character);
        Variable_SetByName(glyphs.obj, key, &gs);
        RValue_Free(&gs);
    }
    Variable_SetByName(result.obj, "glyphs", &glyphs);
    RValue_Free(&glyphs);
}

FONT_BUILTIN(F_FontCacheGlyph) {
    const int32_t id = FontArg(args, 0, "font_cache_glyph");
    CFont* f = Font_Get(id);
    if (!f) {
        Error_Raise("trying to get texture from non-existing font");
        return;
    }
    // Converting this argument can run script code, so the font pointer fetched before it cannot
    // be relied on afterwards.
    const uint32_t character = Arg_GetUInt32(args, 1);
    // A struct's valueOf may have deleted the font.
    if (!(f = Font_Get(id))) {
        Error_Raise("trying to get texture from non-existing font");
        return;
    }
    const FontGlyph* g = f->GetGlyph(character, true);
    // A character without a glyph is not an error; the result is left as it came in.
    if (!g)
        return;
    // Same shift to whole-page positions as in font_get_info.
    const float ox = f->tpe ? float(f->tpe->x) : 0.0f, oy = f->tpe ? float(f->tpe->y) : 0.0f;
    NewStruct(&result);
    Set(&result, "x", RValue_Real(float(g->x) + ox));
    Set(&result, "y", RValue_Real(float(g->y) + oy));
}

FONT_BUILTIN(F_FontEnableSdf) {
    const int32_t id = FontArg(args, 0, "font_enable_sdf");
    CFont* f = Font_Get(id);
    if (!f) {
        Error_Raise("font_enable_sdf() - font not found");
        return;
    }
    // Switching modes means rendering the glyphs again, which needs the open font face. Fonts
    // without one are refused before anything is changed.
    if (!f->cache.face) {
        Error_Raise("font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype "
                    "fonts added using font_add()");
        return;
    }
    const bool on = Arg_GetBool(args, 1);
    f->sdf = on;
    // f->sdf is the font's setting and cache.sdf the mode of its cached glyphs. Comparing with the
    // cache means that repeating the current setting throws no glyphs away.
    if (f->cache.sdf != uint8_t(on)) {
        f->cache.sdf = on;
        // Text already batched may still refer to the cached glyphs, so it is drawn before the
        // cache is reset.
        GR_Batch_Flush();
        f->cache.Reset();
    }
}

FONT_BUILTIN(F_FontGetSdfEnabled) {
    CFont* f = Font_Get(FontArg(args, 0, "font_get_sdf_enabled"));
    if (!f) {
        Error_Raise("font_get_sdf_enabled() - font not found");
        return;
    }
    result = RValue_Real(f->sdf ? 1 : 0);
}

FONT_BUILTIN(F_FontSdfSpread) {
    CFont* f = Font_Get(FontArg(args, 0, "font_sdf_spread"));
    if (!f) {
        Error_Raise("font_sdf_spread() - font not found");
        return;
    }
    if (!f->cache.face) {
        Error_Raise("font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using "
                    "font_add()");
        return;
    }
    const int32_t spread = Arg_GetInt32(args, 1);
    // Both limits are accepted: 2 and 32 pass, 1 and 33 do not. An unsuitable value is reported on
    // the debug console and the old spread stays; no script error is raised.
    if (spread < kMinSpread || spread > kMaxSpread) {
        g_DebugConsole.Output("font_sdf_spread() - specified spread value %d out of range (must be between %d and "
                              "%d)\n",
                              spread, kMinSpread, kMaxSpread);
        return;
    }
    f->sdfSpread = spread;
    if (f->cache.spread != spread) {
        f->cache.spread = spread;
        // Plain glyphs do not depend on the spread, so they stay cached. The new value is still
        // recorded, and a later switch to SDF resets the cache anyway.
        if (f->cache.sdf)
            f->cache.Reset();
    }
}

FONT_BUILTIN(F_FontGetSdfSpread) {
    CFont* f = Font_Get(FontArg(args, 0, "font_get_sdf_spread"));
    if (!f) {
        Error_Raise("font_get_sdf_spread() - font not found");
        return;
    }
    result = RValue_Real(f->sdfSpread);
}

// Registered without a fixed argument count, so argc is tested before each argument is read. The
// font is read as a plain integer instead of through FontArg.
void F_FontEnableEffects(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    CFont* f = argc >= 1 ? Font_Get(Arg_GetInt32(args, 0)) : nullptr;
    if (!f) {
        Error_Raise("font_enable_effects() - font not found");
        return;
    }
    RValue* params = nullptr;
    // A third argument that is not a struct is ignored, and the on/off switch still takes effect.
    if (argc >= 3 && (args[2].kind & kRValueKindMask) == RVK_Struct)
        params = &args[2];
    // With the font as the sole argument, effects are turned off.
    f->effects.enabled = argc >= 2 && Arg_GetBool(args, 1);
    // Keys missing from the struct keep their earlier values, so a script can change one setting
    // at a time.
    if (params)
        Font_SetEffects(&f->effects, params);
}

} // namespace

// Kept outside the unnamed namespace, like the other font-making functions below, because
// FontBuiltins.h declares it for registration by another group.
FONT_BUILTIN(F_FontAdd) {
    const int32_t id = Font_Add(Arg_GetString(args, 0), Arg_GetFloat(args, 1), Arg_GetBool(args, 2),
                                Arg_GetBool(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
    result = RValue_Ref(RefHandle_Make(REF_Font, uint32_t(id)));
}

namespace {
// The sprite of font_add_sprite and its form: a plain integer.
int32_t SpriteArg(RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    // Checked before the font is made. On failure the error is raised here and -1 tells the caller
    // to return without making a font or setting a result.
    if (!Sprite_Data(id)) {
        Error_Raise("Trying to create font from non-existing sprite.");
        return -1;
    }
    return id;
}
} // namespace

FONT_BUILTIN(F_FontAddSprite) {
    const int32_t s = SpriteArg(args);
    if (s < 0)
        return;
    // Argument 1 is an integer here and a string in F_FontAddSpriteExt; the remaining arguments
    // are read alike.
    const int32_t id = Font_AddSprite(s, Arg_GetInt32(args, 1), Arg_GetBool(args, 2), Arg_GetInt32(args, 3));
    result = RValue_Ref(RefHandle_Make(REF_Font, uint32_t(id)));
}

FONT_BUILTIN(F_FontAddSpriteExt) {
    const int32_t s = SpriteArg(args);
    if (s < 0)
        return;
    const int32_t id = Font_AddSpriteExt(s, Arg_GetString(args, 1), Arg_GetBool(args, 2), Arg_GetInt32(args, 3));
    result = RValue_Ref(RefHandle_Make(REF_Font, uint32_t(id)));
}

FONT_BUILTIN(F_FontAddEnableAa) {
    // One switch shared by the whole program, not a property of a font.
    g_FontAddAntialias = Arg_GetBool(args, 0);
}
FONT_BUILTIN(F_FontAddGetEnableAa) {
    result = RValue_Real(g_FontAddAntialias ? 1 : 0);
}

void InitFontFunctions() {
    Builtin_Add<F_FontGetInfo, 1>("font_get_info");
    Builtin_Add<F_FontCacheGlyph, 2>("font_cache_glyph");
    Builtin_Add<F_FontEnableSdf, 2>("font_enable_sdf");
    Builtin_Add<F_FontGetSdfEnabled, 1>("font_get_sdf_enabled");
    Builtin_Add<F_FontSdfSpread, 2>("font_sdf_spread");
    Builtin_Add<F_FontGetSdfSpread, 1>("font_get_sdf_spread");
    // The -1 goes with a function that checks argc itself; the entries above state the exact count
    // their bodies read.
    Function_Add("font_enable_effects", F_FontEnableEffects, -1);
}
