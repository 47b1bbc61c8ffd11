// The colour and draw-state built-ins: the draw colour and alpha, colours from red, green and blue or from hue,
// saturation and value, their channels, blends, and one pixel of the render target.
#include <algorithm>
#include <cmath>

#include "script/BuiltinAdd.h"
#include "graphics/GR_Draw.h"
#include "rooms/MouseRoomPosition.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "sprites/Colour.h"
#include "sprites/DrawFunctions.h"

namespace {

// The bodies cannot see the argument count and read args by fixed position, so the counts given in
// Colour_RegisterBuiltins must cover the highest index read.
#define COLOUR_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)

// Read as a signed integer first, so -1 becomes 0xFFFFFFFF rather than 0.
uint32_t ColourArg(RValue* args, int32_t i) { return uint32_t(Arg_GetInt32(args, i)); }

COLOUR_BUILTIN(F_DrawSetColour) {
    (void)result;
    g_DrawState.colour = GR_WithDrawAlpha(ColourArg(args, 0));
}

COLOUR_BUILTIN(F_DrawGetColour) {
    (void)args;
    // The stored word also carries the draw alpha, so it is masked to give scripts a plain
    // 0xBBGGRR number.
    result = RValue_Real(double(g_DrawState.colour & 0xFFFFFFu));
}

COLOUR_BUILTIN(F_DrawSetAlpha) {
    (void)result;
    // NaN, which clamps to no number in 0..1, stores 0.
    const float a = std::clamp(Arg_GetFloat(args, 0), 0.0f, 1.0f);
    // Alpha is kept as a truncated integer: 0.5 is stored as 127, and F_DrawGetAlpha then reports
    // about 0.498. The a > 0 test is false for NaN, which keeps it away from the integer cast.
    g_DrawState.alpha = a > 0 ? int32_t(a * 255.0f) : 0;
    // Comes after the new alpha is stored, because the colour word has to be rebuilt with it.
    // Without this step the colour would keep the old alpha until a script next set a colour.
    g_DrawState.colour = GR_WithDrawAlpha(g_DrawState.colour);
}

COLOUR_BUILTIN(F_DrawGetAlpha) {
    (void)args;
    result = RValue_Real(double(float(g_DrawState.alpha) / 255.0f));
}

COLOUR_BUILTIN(F_MakeColourRGB) {
    // 32-bit wrapping arithmetic: nothing is masked or clamped.
    const uint32_t r = ColourArg(args, 0), g = ColourArg(args, 1), b = ColourArg(args, 2);
    // An oversized channel carries into the next one: red 256 with no green or blue gives
    // 0x000100, the same as green 1. The sum is read as signed, so blue 32768 gives -2147483648.
    result = RValue_Real(double(int32_t(r + (g << 8) + (b << 16))));
}

COLOUR_BUILTIN(F_MakeColourHSV) {
    // Clamped here, unlike F_MakeColourRGB, so the conversion gets components within the range it
    // expects.
    auto channel = [args](int32_t i) { return std::clamp(Arg_GetFloat(args, i), 0.0f, 255.0f); };
    const float h = channel(0), s = channel(1), v = channel(2);
    result = RValue_Real(double(Colour_FromHSV(h, s, v)));
}

COLOUR_BUILTIN(F_ColourGetRed) { result = RValue_Real(double(ColourArg(args, 0) & 255)); }
COLOUR_BUILTIN(F_ColourGetGreen) { result = RValue_Real(double((ColourArg(args, 0) >> 8) & 255)); }
COLOUR_BUILTIN(F_ColourGetBlue) { result = RValue_Real(double((ColourArg(args, 0) >> 16) & 255)); }
// Hue, saturation and value go back to the script with their fractions, so building a colour from
// them again loses little to rounding.
COLOUR_BUILTIN(F_ColourGetHue) { result = RValue_Real(double(Colour_ToHSV(ColourArg(args, 0)).hue)); }
COLOUR_BUILTIN(F_ColourGetSaturation) {
    result = RValue_Real(double(Colour_ToHSV(ColourArg(args, 0)).saturation));
}
COLOUR_BUILTIN(F_ColourGetValue) { result = RValue_Real(double(Colour_ToHSV(ColourArg(args, 0)).value)); }

COLOUR_BUILTIN(F_MergeColour) {
    const uint32_t c1 = ColourArg(args, 0), c2 = ColourArg(args, 1);
    // The amount is passed on unclamped, so scripts see the wrapping described at Colour_Merge.
    result = RValue_Real(double(Colour_Merge(c1, c2, Arg_GetFloat(args, 2))));
}

// The pixel under a room position as the render target's format gives it; 0 when none can be read.
void GetPixel(RValue& result, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    int32_t wx = 0, wy = 0;
    View_RoomToWindow(x, y, &wx, &wy);
    if (!GR_GetPixel(wx, wy, &result)) {
        // Releases whatever the result holds before the number overwrites it.
        RValue_Free(&result);
        result = RValue_Real(0);
    }
}

COLOUR_BUILTIN(F_DrawGetPixelExt) { GetPixel(result, args); }

COLOUR_BUILTIN(F_DrawGetPixel) {
    GetPixel(result, args);
    // The render target's format decides what arrives here. An array is cut to its first three
    // entries, and a shorter one stays as it is; a number is reduced to its low 24 bits.
    if (RValue_GetKind(&result) == RVK_Array) {
        if (result.arr && result.arr->length > 3)
            ScriptArray_Resize(result.arr, 3);
    } else if (const uint32_t k = RValue_GetKind(&result); k == RVK_Number || k == RVK_Int32 || k == RVK_Int64) {
        const double d = std::trunc(RValue_GetReal(&result));
        // Casting NaN, infinity or a value beyond 64 bits to an integer is undefined in C++, so
        // these give 0 instead. An ordinary value loses its top byte: 0xFF0000FF becomes 255.
        const int64_t whole = std::isfinite(d) && std::fabs(d) < 0x1p62 ? int64_t(d) : 0;
        result = RValue_Real(double(whole & 0xFFFFFF));
    }
}

} // namespace

// Names containing the word colour are registered in both spellings, with both bound to one
// function.
void Colour_RegisterBuiltins() {
    Builtin_Add<F_DrawGetPixel, 2>("draw_getpixel");
    Builtin_Add<F_DrawGetPixelExt, 2>("draw_getpixel_ext");
    Builtin_Add<F_DrawSetColour, 1>("draw_set_color");
    Builtin_Add<F_DrawSetColour, 1>("draw_set_colour");
    Builtin_Add<F_DrawSetAlpha, 1>("draw_set_alpha");
    Builtin_Add<F_DrawGetColour, 0>("draw_get_color");
    Builtin_Add<F_DrawGetColour, 0>("draw_get_colour");
    Builtin_Add<F_DrawGetAlpha, 0>("draw_get_alpha");
    Builtin_Add<F_MakeColourRGB, 3>("make_color_rgb");
    Builtin_Add<F_MakeColourRGB, 3>("make_colour_rgb");
    Builtin_Add<F_MakeColourHSV, 3>("make_color_hsv");
    Builtin_Add<F_MakeColourHSV, 3>("make_colour_hsv");
    Builtin_Add<F_ColourGetRed, 1>("color_get_red");
    Builtin_Add<F_ColourGetRed, 1>("colour_get_red");
    Builtin_Add<F_ColourGetGreen, 1>("color_get_green");
    Builtin_Add<F_ColourGetGreen, 1>("colour_get_green");
    Builtin_Add<F_ColourGetBlue, 1>("color_get_blue");
    Builtin_Add<F_ColourGetBlue, 1>("colour_get_blue");
    Builtin_Add<F_ColourGetHue, 1>("color_get_hue");
    Builtin_Add<F_ColourGetHue, 1>("colour_get_hue");
    Builtin_Add<F_ColourGetSaturation, 1>("color_get_saturation");
    Builtin_Add<F_ColourGetSaturation, 1>("colour_get_saturation");
    Builtin_Add<F_ColourGetValue, 1>("color_get_value");
    Builtin_Add<F_ColourGetValue, 1>("colour_get_value");
    Builtin_Add<F_MergeColour, 3>("merge_color");
    Builtin_Add<F_MergeColour, 3>("merge_colour");
}
