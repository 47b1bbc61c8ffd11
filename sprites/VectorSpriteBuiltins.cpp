// The anti-aliasing switches and levels of vector sprites: draw_enable_swf_aa and draw_set_swf_aa_level for the
// first layout, draw_enable_svg_aa and draw_set_svg_aa_level for the second, with their getters.
#include "script/Function.h"
#include "script/RValue.h"
#include "sprites/SpriteBuiltins.h"
#include "sprites/VectorSprite.h"

namespace {

// Clamps to 0..1 while still a double, so a huge script number such as 1e300 becomes 1 without a
// narrowing conversion that float cannot hold; -0.2 gives 0.
float Level(double v) {
    return v < 0 ? 0.0f : v > 1 ? 1.0f : float(v);
}

} // namespace

// Changes only the switch; the level is kept, so turning it off and on again restores the same
// strength.
void F_DrawEnableSwfAA(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    g_VectorAA.swfOn = Arg_GetBool(args, 0);
}
void F_DrawSetSwfAALevel(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    g_VectorAA.swfLevel = Level(Arg_GetReal(args, 0));
}
// Returns the clamped, float-rounded level: after setting 1.5 it reads 1, and before any set it
// reads the initial 1.
void F_DrawGetSwfAALevel(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(g_VectorAA.swfLevel);
}
void F_DrawEnableSvgAA(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    g_VectorAA.svgOn = Arg_GetBool(args, 0);
}
void F_DrawSetSvgAALevel(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    g_VectorAA.svgLevel = Level(Arg_GetReal(args, 0));
}
void F_DrawGetSvgAALevel(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(g_VectorAA.svgLevel);
}

// The final number matches what each handler reads: setters use argument 0 without checking the
// count themselves, getters use none.
void Vector_RegisterBuiltins() {
    Function_Add("draw_enable_swf_aa", F_DrawEnableSwfAA, 1);
    Function_Add("draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1);
    Function_Add("draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0);
    Function_Add("draw_enable_svg_aa", F_DrawEnableSvgAA, 1);
    Function_Add("draw_set_svg_aa_level", F_DrawSetSvgAALevel, 1);
    Function_Add("draw_get_svg_aa_level", F_DrawGetSvgAALevel, 0);
}
