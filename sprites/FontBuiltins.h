#pragma once
#include <cstdint>

// Registrars of the text built-ins (draw_text family, string measurement, font and alignment selection) and the
// font built-ins (font information, glyph caching, SDF and effects, fonts made at run time).
void InitTextFunctions();
void InitFontFunctions();

struct RValue;
// The font id of argument i, a font reference; an id outside the table raises the reference error naming the
// built-in and gives -1.
int32_t Font_RefArg(RValue* args, int32_t i, const char* builtin);

class CInstance;
// The built-ins that make fonts at run time (font_add, font_add_sprite, font_add_sprite_ext) and the
// anti-aliasing switch of added fonts; the "Resource.." group registers them.
void F_FontAdd(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FontAddSprite(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FontAddSpriteExt(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FontAddEnableAa(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FontAddGetEnableAa(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
