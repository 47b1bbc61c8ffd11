#pragma once
// Registrars of the text built-ins (draw_text family, string measurement, font and alignment selection) and the
// font built-ins (font information, glyph caching, SDF and effects, fonts made at run time).
void InitTextFunctions();
void InitFontFunctions();
