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
