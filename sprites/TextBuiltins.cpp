// The text built-ins: font and alignment selection, string measurement and the draw_text family.
#include <cmath>
#include <string>

#include "script/BuiltinAdd.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "sprites/CFont.h"
#include "sprites/FontBuiltins.h"
#include "sprites/TextDraw.h"
#include "sprites/TextLayout.h"

namespace {

// The signature shared by the built-ins here. The two instances are unnamed because none of them
// uses one, and the attributes silence warnings for getters that ignore args and setters that
// leave result alone.
#define TEXT_BUILTIN(name)                                                                                             \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc,                  \
              [[maybe_unused]] RValue* args)

// A real clamped to 32 bits and rounded half away from zero.
int32_t Rounded(RValue* args, int32_t i) {
    double v = Arg_GetReal(args, i);
    // NaN compares unequal to itself and becomes 0; it has no defined conversion to an integer.
    if (!(v == v))
        return 0;
    // Clamping first keeps the cast in range: 2.5 gives 3, -2.5 gives -3 and 1e12 gives
    // 2147483647.
    v = std::fmin(std::fmax(v, -2147483648.0), 2147483647.0);
    return int32_t(std::round(v));
}

TEXT_BUILTIN(F_DrawSetFont) {
    // The casts keep the low 32 bits, the font index, and drop the rest of the reference.
    const int32_t id = int32_t(uint32_t(uint64_t(Arg_GetRef(args, 0, REF_Font, true))));
    if (Font_Exists(id)) {
        g_TextState.font = id;
    } else {
        // An unknown font selects the default one, written as -1, and the default is set up before
        // the state refers to it.
        GR_Text_EnsureDefaultFont();
        g_TextState.font = -1;
    }
}
TEXT_BUILTIN(F_DrawGetFont) {
    // With the default font selected the reference is made with index 0xFFFFFFFF, which
    // draw_set_font reads as -1 again.
    result = RValue_Ref(RefHandle_Make(REF_Font, uint32_t(g_TextState.font)));
}
TEXT_BUILTIN(F_DrawSetHalign) {
    const int32_t a = Arg_GetInt32(args, 0);
    // 0 is left, 1 centre and 2 right, as the drawers test them; other values, such as 3 or -1,
    // become 0.
    g_TextState.halign = a == 1 || a == 2 ? a : 0;
}
TEXT_BUILTIN(F_DrawGetHalign) {
    result = RValue_Real(g_TextState.halign);
}
TEXT_BUILTIN(F_DrawSetValign) {
    const int32_t a = Arg_GetInt32(args, 0);
    // 0 is top, 1 middle and 2 bottom, with the same fallback to 0.
    g_TextState.valign = a == 1 || a == 2 ? a : 0;
}
TEXT_BUILTIN(F_DrawGetValign) {
    result = RValue_Real(g_TextState.valign);
}
TEXT_BUILTIN(F_StringWidth) {
    const std::string copy = Arg_GetString(args, 0);
    result = RValue_Real(GR_Text_Width(copy.c_str(), -1, -1));
}
TEXT_BUILTIN(F_StringHeight) {
    const std::string copy = Arg_GetString(args, 0);
    result = RValue_Real(GR_Text_Height(copy.c_str(), -1, -1));
}
TEXT_BUILTIN(F_StringWidthExt) {
    // Fractions are rounded before measuring, so a separation of 20.5 counts as 21.
    const int32_t sep = Rounded(args, 1), w = Rounded(args, 2);
    result = RValue_Real(GR_Text_Width(Arg_GetString(args, 0), sep, w));
}
TEXT_BUILTIN(F_StringHeightExt) {
    const int32_t sep = Rounded(args, 1), w = Rounded(args, 2);
    result = RValue_Real(GR_Text_Height(Arg_GetString(args, 0), sep, w));
}
TEXT_BUILTIN(F_DrawText) {
    // A negative separation makes the drawer use the font's scaled line height.
    GR_Text_Draw(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2), -1, -1);
}
TEXT_BUILTIN(F_DrawTextExt) {
    GR_Text_Draw(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2), Arg_GetInt32(args, 3),
                 Arg_GetInt32(args, 4));
}
TEXT_BUILTIN(F_DrawTextTransformed) {
    // Arguments 3 and 4 are the scales and 5 is the angle in degrees.
    GR_Text_DrawTransformed(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2), -1, -1,
                            Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
}
TEXT_BUILTIN(F_DrawTextExtTransformed) {
    GR_Text_DrawTransformed(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2),
                            Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetFloat(args, 5),
                            Arg_GetFloat(args, 6), Arg_GetFloat(args, 7));
}
TEXT_BUILTIN(F_DrawTextColour) {
    // The four colours run clockwise: top left, top right, bottom right, bottom left. The alpha
    // given here replaces the draw alpha for this call.
    GR_Text_DrawColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2), -1, -1,
                       Arg_GetUInt32(args, 3), Arg_GetUInt32(args, 4), Arg_GetUInt32(args, 5), Arg_GetUInt32(args, 6),
                       Arg_GetFloat(args, 7));
}
TEXT_BUILTIN(F_DrawTextExtColour) {
    GR_Text_DrawColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2), Arg_GetInt32(args, 3),
                       Arg_GetInt32(args, 4), Arg_GetUInt32(args, 5), Arg_GetUInt32(args, 6), Arg_GetUInt32(args, 7),
                       Arg_GetUInt32(args, 8), Arg_GetFloat(args, 9));
}
TEXT_BUILTIN(F_DrawTextTransformedColour) {
    // Scales and angle come before the colours, which sit at 6 to 9 with the alpha at 10.
    GR_Text_DrawTransformedColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2), -1, -1,
                                  Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                                  Arg_GetUInt32(args, 6), Arg_GetUInt32(args, 7), Arg_GetUInt32(args, 8),
                                  Arg_GetUInt32(args, 9), Arg_GetFloat(args, 10));
}
TEXT_BUILTIN(F_DrawTextExtTransformedColour) {
    GR_Text_DrawTransformedColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2),
                                  Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetFloat(args, 5),
                                  Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetUInt32(args, 8),
                                  Arg_GetUInt32(args, 9), Arg_GetUInt32(args, 10), Arg_GetUInt32(args, 11),
                                  Arg_GetFloat(args, 12));
}

} // namespace

// The number beside each function is its argument count and must cover the highest index the
// function reads, since none of them looks at argc: the longest form reads args[12] and is entered
// with 13.
void InitTextFunctions() {
    Builtin_Add<F_DrawSetFont, 1>("draw_set_font");
    Builtin_Add<F_DrawGetFont, 0>("draw_get_font");
    Builtin_Add<F_DrawSetHalign, 1>("draw_set_halign");
    Builtin_Add<F_DrawGetHalign, 0>("draw_get_halign");
    Builtin_Add<F_DrawSetValign, 1>("draw_set_valign");
    Builtin_Add<F_DrawGetValign, 0>("draw_get_valign");
    Builtin_Add<F_StringWidth, 1>("string_width");
    Builtin_Add<F_StringHeight, 1>("string_height");
    Builtin_Add<F_StringWidthExt, 3>("string_width_ext");
    Builtin_Add<F_StringHeightExt, 3>("string_height_ext");
    Builtin_Add<F_DrawText, 3>("draw_text");
    Builtin_Add<F_DrawTextExt, 5>("draw_text_ext");
    Builtin_Add<F_DrawTextTransformed, 6>("draw_text_transformed");
    Builtin_Add<F_DrawTextExtTransformed, 8>("draw_text_ext_transformed");
    Builtin_Add<F_DrawTextColour, 8>("draw_text_colour");
    // Both spellings lead to the same function.
    Builtin_Add<F_DrawTextColour, 8>("draw_text_color");
    Builtin_Add<F_DrawTextExtColour, 10>("draw_text_ext_colour");
    Builtin_Add<F_DrawTextExtColour, 10>("draw_text_ext_color");
    Builtin_Add<F_DrawTextTransformedColour, 11>("draw_text_transformed_colour");
    Builtin_Add<F_DrawTextTransformedColour, 11>("draw_text_transformed_color");
    Builtin_Add<F_DrawTextExtTransformedColour, 13>("draw_text_ext_transformed_colour");
    Builtin_Add<F_DrawTextExtTransformedColour, 13>("draw_text_ext_transformed_color");
}
