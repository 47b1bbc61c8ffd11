// The gpu_* built-ins: one setter and one getter per render or sampler state (or group of them), the texture
// sampling setters for every stage and per stage, saving and restoring the whole state, the state as a ds_map, and
// the draw depth, sprite culling and scissor neighbours. Setters only record values in the render-state manager;
// they reach the device when the batch is next flushed.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/backend/Display.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "graphics/Builtins3D.h"
#include "graphics/GR_Draw.h"
#include "graphics/RenderStateManager.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/ObjectModel.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/VariableAccess.h"
#include "core/WrappingInt.h"

namespace {

// Gives each built-in the same signature so all of them fit the name table at the end. The two
// instance parameters are unnamed because no body here uses them, and maybe_unused lets a body
// ignore the rest. It also works after a template header, as the table-driven setters and getters
// below do.
#define GPU_BUILTIN(name)                                                                                              \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc,                  \
              [[maybe_unused]] RValue* args)

using RSM = RenderStateManager;

// The elements of a one-array form: the array's values when args[0] is an array of an accepted length, else null.
RValue* ArrayForm(RValue* args, int32_t minimum, int32_t maximum) {
    // Reads args[0] without looking at a count, so callers come here only once they know that argc
    // is 1.
    if (RValue_GetKind(&args[0]) != RVK_Array || !args[0].arr)
        return nullptr;
    const ScriptArray* a = args[0].arr;
    // Both bounds are inclusive: 4 and 4 accept exactly four elements, 2 and INT32_MAX accept two
    // or more.
    if (a->length < minimum || a->length > maximum || !a->items)
        return nullptr;
    // The elements are borrowed from the array, not copied. They have the layout of an argument
    // list, so the Arg_ readers work on them unchanged.
    return a->items;
}

// ---- single render-state setters and getters ----------------------------------------------------------------

enum ReadAs { kRead_Int, kRead_Bool };
// Both checks accept 1 to 8; they differ only in the message that a value outside that range
// raises.
enum Check { kCheck_None, kCheck_CmpFunc, kCheck_StencilOp };

// One row describes one single-value setter. The row is a template argument of F_SetRenderState,
// so each row yields its own function with the plain built-in signature and no lookup at run time.
struct RenderSetter {
    int32_t state;
    ReadAs read;
    Check check;
    const char* countMessage;
};

// Checks the count, converts the argument as the row says, range-checks it if asked, then records
// it. The script gets -1 whether or not the call succeeds.
template <const RenderSetter& S> GPU_BUILTIN(F_SetRenderState) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("%s", S.countMessage);
        return;
    }
    // A boolean read stores exactly 0 or 1, while an integer read stores the number's bits, so -1
    // becomes 0xFFFFFFFF.
    const uint32_t v = S.read == kRead_Bool ? uint32_t(Arg_GetBool(args, 0)) : uint32_t(Arg_GetInt32(args, 0));
    // Compared as signed, so a negative argument is refused as below 1 instead of passing for a
    // huge unsigned number.
    if (S.check != kCheck_None && (int32_t(v) < 1 || int32_t(v) > 8)) {
        Error_Raise("%s", S.check == kCheck_CmpFunc
                              ? "Invalid argument cmp_func - should be one of the cmpfunc_* constants"
                              : "Invalid argument stencil_op - should be one of the stencilop_* constants");
        return;
    }
    // Reached only with an accepted value; a refused call leaves the recorded state as it was.
    RSM::SetRenderState(S.state, v);
}

// Read as an integer, so the number itself is recorded: passing 2 stores 2, and the on/off getter
// still answers 1.
constexpr RenderSetter kSetBlendEnable{
    kRS_BlendEnable, kRead_Int, kCheck_None,
    "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)"};
constexpr RenderSetter kSetZTestEnable{
    kRS_DepthTest, kRead_Int, kCheck_None,
    "gpu_set_ztestenable() - wrong number of parameters (takes a single true/false parameter)"};
constexpr RenderSetter kSetZFunc{kRS_DepthFunc, kRead_Int, kCheck_None,
                                 "gpu_set_zfunc() - should be passed a single parameter"};
// Read as a boolean, so the recorded state is 0 or 1 whatever number was passed.
constexpr RenderSetter kSetZWriteEnable{
    kRS_DepthWrite, kRead_Bool, kCheck_None,
    "gpu_set_zwriteenable() - wrong number of parameters (takes a single true/false parameter)"};
constexpr RenderSetter kSetCullMode{kRS_CullMode, kRead_Int, kCheck_None,
                                    "gpu_set_cullmode() - should be passed a single parameter"};
constexpr RenderSetter kSetAlphaTestEnable{
    kRS_AlphaTest, kRead_Bool, kCheck_None,
    "gpu_set_alphatestenable() - wrong number of parameters (takes a single true/false parameter)"};
constexpr RenderSetter kSetAlphaTestRef{
    kRS_AlphaRef, kRead_Int, kCheck_None,
    "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"};
constexpr RenderSetter kSetStencilEnable{kRS_StencilEnable, kRead_Bool, kCheck_None,
                                         "gpu_set_stencil_enable() - should be passed a single parameter"};
// Carries the comparison check: 0 or 9 raises the cmp_func message and nothing is recorded.
constexpr RenderSetter kSetStencilFunc{kRS_StencilFunc, kRead_Int, kCheck_CmpFunc,
                                       "gpu_set_stencil_func() - should be given a single parameter"};
constexpr RenderSetter kSetStencilRef{kRS_StencilRef, kRead_Int, kCheck_None,
                                      "gpu_set_stencil_ref() - should be given a single parameter"};
constexpr RenderSetter kSetStencilReadMask{kRS_StencilReadMask, kRead_Int, kCheck_None,
                                           "gpu_set_stencil_read_mask() - should be given a single parameter"};
constexpr RenderSetter kSetStencilWriteMask{kRS_StencilWriteMask, kRead_Int, kCheck_None,
                                            "gpu_set_stencil_write_mask() - should be given a single parameter"};
// The three stencil outcomes (fail, depth fail, pass) share the operation check, so each takes 1
// to 8.
constexpr RenderSetter kSetStencilFail{kRS_StencilFail, kRead_Int, kCheck_StencilOp,
                                       "gpu_set_stencil_fail() - should be passed a single parameter"};
constexpr RenderSetter kSetStencilDepthFail{kRS_StencilDepthFail, kRead_Int, kCheck_StencilOp,
                                            "gpu_set_stencil_depth_fail() - should be passed a single parameter"};
constexpr RenderSetter kSetStencilPass{kRS_StencilPass, kRead_Int, kCheck_StencilOp,
                                       "gpu_set_stencil_pass() - should be passed a single parameter"};

// The reading counterpart of RenderSetter. It holds the bare function name because the getters'
// one message differs in nothing else.
struct RenderGetter {
    int32_t state;
    // True reduces the state to 0 or 1; false returns the recorded number.
    bool onOff;
    const char* name;
};

// Answers from the render-state manager's record, which may be ahead of the device until the next
// flush. With any argument it raises the error and leaves 0.
template <const RenderGetter& G> GPU_BUILTIN(F_GetRenderState) {
    result = RValue_Real(0);
    if (argc != 0) {
        Error_Raise("%s() - shouldn't take any arguments", G.name);
        return;
    }
    const uint32_t v = RSM::GetRenderState(G.state);
    // The conversion goes from unsigned to double, which holds each 32-bit value exactly, so a
    // mask of 0xFFFFFFFF reads as 4294967295 and not as -1.
    result = RValue_Real(G.onOff ? (v ? 1 : 0) : double(v));
}

// On/off rows: any nonzero state reads as 1, which evens out setters that store the script's
// integer as it came.
constexpr RenderGetter kGetBlendEnable{kRS_BlendEnable, true, "gpu_get_blendenable"};
constexpr RenderGetter kGetZTestEnable{kRS_DepthTest, true, "gpu_get_ztestenable"};
constexpr RenderGetter kGetZWriteEnable{kRS_DepthWrite, true, "gpu_get_zwriteenable"};
constexpr RenderGetter kGetAlphaTestEnable{kRS_AlphaTest, true, "gpu_get_alphatestenable"};
constexpr RenderGetter kGetStencilEnable{kRS_StencilEnable, true, "gpu_get_stencil_enable"};
// Number rows: the state comes back in the same numbering in which the setter stored it.
constexpr RenderGetter kGetZFunc{kRS_DepthFunc, false, "gpu_get_zfunc"};
constexpr RenderGetter kGetCullMode{kRS_CullMode, false, "gpu_get_cullmode"};
constexpr RenderGetter kGetAlphaTestRef{kRS_AlphaRef, false, "gpu_get_alphatestref"};
constexpr RenderGetter kGetStencilFunc{kRS_StencilFunc, false, "gpu_get_stencil_func"};
constexpr RenderGetter kGetStencilRef{kRS_StencilRef, false, "gpu_get_stencil_ref"};
constexpr RenderGetter kGetStencilReadMask{kRS_StencilReadMask, false, "gpu_get_stencil_read_mask"};
constexpr RenderGetter kGetStencilWriteMask{kRS_StencilWriteMask, false, "gpu_get_stencil_write_mask"};
constexpr RenderGetter kGetStencilFail{kRS_StencilFail, false, "gpu_get_stencil_fail"};
constexpr RenderGetter kGetStencilDepthFail{kRS_StencilDepthFail, false, "gpu_get_stencil_depth_fail"};
constexpr RenderGetter kGetStencilPass{kRS_StencilPass, false, "gpu_get_stencil_pass"};
// The four blend factors one at a time, as the manager's codes: after gpu_set_blendmode(1) the
// source reads 5 and the destination 2.
constexpr RenderGetter kGetBlendSrc{kRS_SrcBlend, false, "gpu_get_blendmode_src"};
constexpr RenderGetter kGetBlendDest{kRS_DestBlend, false, "gpu_get_blendmode_dest"};
constexpr RenderGetter kGetBlendSrcAlpha{kRS_SrcBlendAlpha, false, "gpu_get_blendmode_srcalpha"};
constexpr RenderGetter kGetBlendDestAlpha{kRS_DestBlendAlpha, false, "gpu_get_blendmode_destalpha"};

// ---- blending -----------------------------------------------------------------------------------------------

// Blend factor codes and equation values of the render-state manager.
enum : uint32_t {
    // gpu_set_blendmode_ext stores a script's factor numbers without translating them, so these
    // codes are also the numbers scripts use and cannot be renumbered on their own.
    kBlend_Zero = 1,
    kBlend_One = 2,
    kBlend_InvSrcColour = 4,
    kBlend_SrcAlpha = 5,
    kBlend_InvSrcAlpha = 6,
    // Unlike the factors, the equations are numbered differently from the script's codes, so they
    // must pass through the two functions below in either direction.
    kEquation_Add = 0,
    kEquation_RevSubtract = 1,
    kEquation_Subtract = 2,
    kEquation_Min = 3,
    kEquation_Max = 4,
};

// A script's blend-equation code as the equation value it stands for, and back.
uint32_t EquationOfCode(int32_t code) {
    // Code 1 has no case of its own: it shares the default with unknown codes, and both mean add.
    switch (code) {
    case 2:
        return kEquation_Max;
    case 3:
        return kEquation_RevSubtract;
    case 4:
        return kEquation_Min;
    case 5:
        return kEquation_Subtract;
    default:
        return kEquation_Add;
    }
}
// Inverse of EquationOfCode for codes 1 to 5: code 4 is stored as 3 (min) and read back as 4. An
// unknown code such as 9 is stored as add and therefore reads back as 1.
int32_t CodeOfEquation(uint32_t equation) {
    switch (equation) {
    case kEquation_RevSubtract:
        return 3;
    case kEquation_Subtract:
        return 5;
    case kEquation_Min:
        return 4;
    case kEquation_Max:
        return 2;
    default:
        return 1;
    }
}

// Writes the colour factors, the alpha factors and the separate flag together, so no caller can
// leave the flag out of step with the factors. The blend equations are not touched and stay as
// last set.
void SetFactors(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate) {
    RSM::SetRenderState(kRS_SrcBlend, src);
    RSM::SetRenderState(kRS_DestBlend, dest);
    RSM::SetRenderState(kRS_SrcBlendAlpha, srcAlpha);
    RSM::SetRenderState(kRS_DestBlendAlpha, destAlpha);
    RSM::SetRenderState(kRS_SeparateAlpha, separate);
}

// Translates a mode number into factors and an equation. Zero and unknown numbers keep the
// starting values, which are normal alpha blending; an unknown mode raises no error.
GPU_BUILTIN(F_GpuSetBlendMode) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("gpu_set_blendmode() - should be passed a single parameter");
        return;
    }
    uint32_t src = kBlend_SrcAlpha, dest = kBlend_InvSrcAlpha, equation = kEquation_Add;
    switch (Arg_GetInt32(args, 0)) {
    // Additive: the source is still scaled by its alpha, and the destination is kept whole.
    case 1:
        dest = kBlend_One;
        break;
    case 2:
        dest = kBlend_InvSrcColour;
        break;
    // Mode 3 drops the source term altogether, so the result is the destination scaled by the
    // inverse source colour.
    case 3:
        src = kBlend_Zero;
        dest = kBlend_InvSrcColour;
        break;
    case 4:
        // Modes 4 and 5 are the ones that leave the add equation: minimum here, subtract below.
        src = dest = kBlend_One;
        equation = kEquation_Min;
        break;
    case 5:
        dest = kBlend_One;
        equation = kEquation_Subtract;
        break;
    default:
        break;
    }
    // All seven blend states are written, for colour and alpha alike, so nothing from an earlier
    // extended, equation or separate-alpha call survives a mode change.
    RSM::SetRenderState(kRS_SrcBlend, src);
    RSM::SetRenderState(kRS_DestBlend, dest);
    RSM::SetRenderState(kRS_BlendEquation, equation);
    RSM::SetRenderState(kRS_SrcBlendAlpha, src);
    RSM::SetRenderState(kRS_DestBlendAlpha, dest);
    RSM::SetRenderState(kRS_AlphaBlendEquation, equation);
    RSM::SetRenderState(kRS_SeparateAlpha, 0);
}

// Takes the two factors either as two arguments or as one array.
GPU_BUILTIN(F_GpuSetBlendModeExt) {
    result = RValue_Real(-1);
    // Points at the arguments or at the array's elements, so the conversion below is the same for
    // both forms.
    RValue* v = args;
    if (argc == 1) {
        // Elements after the second are accepted and ignored.
        if (!(v = ArrayForm(args, 2, INT32_MAX))) {
            Error_Raise("gpu_set_blendmode_ext() - invalid array (must be 2 values)");
            return;
        }
    } else if (argc != 2) {
        Error_Raise("gpu_set_blendmode_ext() - should be passed two parameters");
        return;
    }
    const uint32_t src = uint32_t(Arg_GetInt32(v, 0)), dest = uint32_t(Arg_GetInt32(v, 1));
    // Alpha gets the colour factors too, which is what lets gpu_get_blendmode recognise the pair
    // afterwards.
    SetFactors(src, dest, src, dest, 0);
}

// Four factors in the order colour source, colour destination, alpha source, alpha destination, as
// four arguments or one array of exactly four.
GPU_BUILTIN(F_GpuSetBlendModeExtSepAlpha) {
    result = RValue_Real(-1);
    RValue* v = args;
    if (argc == 1) {
        if (!(v = ArrayForm(args, 4, 4))) {
            Error_Raise("gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
            return;
        }
    } else if (argc != 4) {
        Error_Raise("gpu_set_blendmode_ext_sepalpha() - should be passed four parameters");
        return;
    }
    // All four are converted before the first state is written.
    uint32_t f[4];
    for (int32_t i = 0; i < 4; ++i)
        f[i] = uint32_t(Arg_GetInt32(v, i));
    // The final 1 turns separate alpha on, even when the alpha factors happen to equal the colour
    // ones.
    SetFactors(f[0], f[1], f[2], f[3], 1);
}

GPU_BUILTIN(F_GpuSetBlendEquation) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("gpu_set_blendequation() - should be passed a single parameter");
        return;
    }
    // Converted once and used for colour and alpha. A script code of 2 becomes 4 (max) in both
    // states.
    const uint32_t e = EquationOfCode(Arg_GetInt32(args, 0));
    RSM::SetRenderState(kRS_BlendEquation, e);
    RSM::SetRenderState(kRS_AlphaBlendEquation, e);
    // The factor setters write this same flag, so the latest blend call of either sort decides it.
    RSM::SetRenderState(kRS_SeparateAlpha, 0);
}

// Sets the colour and alpha equations independently. Unlike the separate-alpha factor setter it
// has no array form.
GPU_BUILTIN(F_GpuSetBlendEquationSepAlpha) {
    result = RValue_Real(-1);
    if (argc != 2) {
        Error_Raise("gpu_set_blendequation() - should be passed two parameters");
        return;
    }
    const uint32_t colour = EquationOfCode(Arg_GetInt32(args, 0)), alpha = EquationOfCode(Arg_GetInt32(args, 1));
    RSM::SetRenderState(kRS_BlendEquation, colour);
    RSM::SetRenderState(kRS_AlphaBlendEquation, alpha);
    RSM::SetRenderState(kRS_SeparateAlpha, 1);
}

// Works the mode back out of the recorded factors, since the mode number itself is not stored
// anywhere.
GPU_BUILTIN(F_GpuGetBlendMode) {
    result = RValue_Real(-1);
    if (argc != 0) {
        Error_Raise("gpu_get_blendmode() - shouldn't take any arguments");
        return;
    }
    const uint32_t src = RSM::GetRenderState(kRS_SrcBlend), dest = RSM::GetRenderState(kRS_DestBlend);
    // Every mode gives alpha the same factors as colour, so a difference means that no mode
    // applies and the -1 set above stands.
    if (src != RSM::GetRenderState(kRS_SrcBlendAlpha) || dest != RSM::GetRenderState(kRS_DestBlendAlpha))
        return;
    // Only the four factor pairs below have a mode number; any other pair answers -1. The equation
    // plays no part in the comparison.
    int32_t mode = -1;
    if (src == kBlend_Zero && dest == kBlend_InvSrcColour)
        mode = 3;
    else if (src == kBlend_SrcAlpha && dest == kBlend_One)
        mode = 1;
    else if (src == kBlend_SrcAlpha && dest == kBlend_InvSrcColour)
        mode = 2;
    else if (src == kBlend_SrcAlpha && dest == kBlend_InvSrcAlpha)
        mode = 0;
    result = RValue_Real(mode);
}

// An array of the values of render states as numbers, after the no-argument check.
void StatesArray(RValue& result, int32_t argc, const char* name, std::initializer_list<double> values) {
    // The caller has already read the states and set a fallback result; with a wrong count that
    // fallback is what the script receives.
    if (argc != 0) {
        Error_Raise("%s() - shouldn't take any arguments", name);
        return;
    }
    // Releases the fallback value before the array takes its place in the result.
    RValue_Free(&result);
    // The element count comes from the list, so a caller changes the array's length just by adding
    // or removing a value.
    Array_CreateReals(&result, int32_t(values.size()), values.begin());
}

// The two-element array has the order that gpu_set_blendmode_ext accepts, so a script can save it
// and hand it straight back.
GPU_BUILTIN(F_GpuGetBlendModeExt) {
    result = RValue_Real(-1);
    StatesArray(result, argc, "gpu_get_blendmode_ext",
                {double(RSM::GetRenderState(kRS_SrcBlend)), double(RSM::GetRenderState(kRS_DestBlend))});
}

// Matches the setter's order of four in the same way, so the returned array is itself a valid
// argument for gpu_set_blendmode_ext_sepalpha.
GPU_BUILTIN(F_GpuGetBlendModeExtSepAlpha) {
    result = RValue_Real(-1);
    StatesArray(result, argc, "gpu_get_blendmode_ext_sepalpha",
                {double(RSM::GetRenderState(kRS_SrcBlend)), double(RSM::GetRenderState(kRS_DestBlend)),
                 double(RSM::GetRenderState(kRS_SrcBlendAlpha)), double(RSM::GetRenderState(kRS_DestBlendAlpha))});
}

// Reports the colour equation; the alpha one is available through the separate-alpha getter.
GPU_BUILTIN(F_GpuGetBlendEquation) {
    result = RValue_Real(0);
    if (argc != 0) {
        Error_Raise("gpu_get_blendequation() - shouldn't take any arguments");
        return;
    }
    result = RValue_Real(CodeOfEquation(RSM::GetRenderState(kRS_BlendEquation)));
}

// Both equations are translated back to script codes, colour first: stored values 0 and 4 come out
// as 1 and 2.
GPU_BUILTIN(F_GpuGetBlendEquationSepAlpha) {
    result = RValue_Real(-1);
    StatesArray(result, argc, "gpu_get_blendequation_sepalpha",
                {double(CodeOfEquation(RSM::GetRenderState(kRS_BlendEquation))),
                 double(CodeOfEquation(RSM::GetRenderState(kRS_AlphaBlendEquation)))});
}

// Takes four flags, as arguments or as one array of exactly four, and packs them into a single
// mask state.
GPU_BUILTIN(F_GpuSetColourWriteEnable) {
    result = RValue_Real(-1);
    RValue* v = args;
    if (argc == 1) {
        if (!(v = ArrayForm(args, 4, 4))) {
            Error_Raise("gpu_set_colourwriteenable() - invalid array (must be 4 values)");
            return;
        }
    } else if (argc != 4) {
        Error_Raise("gpu_set_colourwriteenable() - should be passed four parameters");
        return;
    }
    // Argument i sets bit i, and any nonzero integer counts as on: (1, 0, 1, 0) gives binary 0101,
    // which is 5.
    uint32_t mask = 0;
    for (int32_t i = 0; i < 4; ++i)
        if (Arg_GetInt32(v, i) != 0)
            mask |= 1u << i;
    RSM::SetRenderState(kRS_ColourWriteMask, mask);
}

GPU_BUILTIN(F_GpuGetColourWriteEnable) {
    result = RValue_Real(0);
    // Unpacks the mask in the order the setter packed it, so 5 becomes [1, 0, 1, 0], which the
    // setter accepts as its array form.
    const uint32_t m = RSM::GetRenderState(kRS_ColourWriteMask);
    StatesArray(result, argc, "gpu_get_colorwriteenable_r",
                {double(m & 1), double((m >> 1) & 1), double((m >> 2) & 1), double((m >> 3) & 1)});
}

// ---- fog, depth, culling, scissor ---------------------------------------------------------------------------

GPU_BUILTIN(F_GpuSetFog) {
    // Takes enable, colour, start and end, as four arguments or as one array of exactly four.
    result = RValue_Real(-1);
    RValue* v = args;
    if (argc == 1) {
        if (!(v = ArrayForm(args, 4, 4))) {
            Error_Raise("gpu_set_fog() - invalid array (must be 4 values)");
            return;
        }
    } else if (argc != 4) {
        Error_Raise("gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))");
        return;
    }
    const int32_t enable = Arg_GetInt32(v, 0);
    const uint32_t colour = uint32_t(Arg_GetInt32(v, 1));
    // All four values are converted even when fog is being switched off and the last three go
    // unused.
    const float start = Arg_GetFloat(v, 2), end = Arg_GetFloat(v, 3);
    RSM::SetRenderState(kRS_FogEnable, uint32_t(enable));
    // Switching fog off leaves the recorded colour and distances alone, so gpu_get_fog still
    // reports the previous ones.
    if (!enable)
        return;
    // Forces the top byte to 255, so a script colour of 255 is recorded as 0xFF0000FF.
    RSM::SetRenderState(kRS_FogColour, colour | 0xFF000000u);
    // States are 32-bit integers, so a distance travels as its float bit pattern: 1.0 is stored as
    // 0x3F800000. A numeric cast would store 1 and read back as a tiny fraction.
    RSM::SetRenderState(kRS_FogStart, std::bit_cast<uint32_t>(start));
    RSM::SetRenderState(kRS_FogEnd, std::bit_cast<uint32_t>(end));
}

// Returns four elements in the setter's order. The distances are turned from bit patterns back
// into floats, and the colour includes the top byte that the setter forced: 255 comes back as
// 4278190335.
GPU_BUILTIN(F_GpuGetFog) {
    RValue_Free(&result);
    const double values[4] = {
        RSM::GetRenderState(kRS_FogEnable) ? 1.0 : 0.0, double(RSM::GetRenderState(kRS_FogColour)),
        double(std::bit_cast<float>(RSM::GetRenderState(kRS_FogStart))), double(std::bit_cast<float>(RSM::GetRenderState(kRS_FogEnd)))};
    // Array_CreateReals takes the count separately from the values, so the 4 must match the size
    // of the table above.
    Array_CreateReals(&result, 4, values);
}

// The depth lives in the shared draw state, not in the render-state manager, so it has no key in
// the map that gpu_get_state builds.
GPU_BUILTIN(F_GpuSetDepth) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)");
        return;
    }
    // Narrowed to float, so a value such as 0.1 reads back slightly different from what was set.
    g_DrawState.depth = float(Arg_GetReal(args, 0));
}

GPU_BUILTIN(F_GpuGetDepth) {
    result = RValue_Real(0);
    if (argc != 0) {
        Error_Raise("gpu_get_depth() - shouldn't take any arguments");
        return;
    }
    result = RValue_Real(double(g_DrawState.depth));
}

// The draw state keeps the opposite sense, a flag that says culling is off, so true stores 0 and
// false stores 1.
GPU_BUILTIN(F_GpuSetSpriteCull) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("gpu_set_sprite_cull() - should be given a single parameter");
        return;
    }
    g_DrawState.spriteCullingOff = Arg_GetBool(args, 0) ? 0 : 1;
}

GPU_BUILTIN(F_GpuGetSpriteCull) {
    result = RValue_Real(0);
    if (argc != 0) {
        Error_Raise("gpu_get_sprite_cull() - shouldn't take any arguments");
        return;
    }
    // Inverts the flag again so that the script sees the sense it passed in.
    result = RValue_Real(g_DrawState.spriteCullingOff ? 0 : 1);
}

// Takes the rectangle as a struct with x, y, w and h or as four arguments. All four numbers are
// gathered first and applied together at the end.
GPU_BUILTIN(F_GpuSetScissor) {
    int32_t r[4];
    if (argc == 1 && RValue_GetKind(&args[0]) == RVK_Struct && args[0].obj) {
        // Drawing already batched belongs to the old rectangle, so it must be flushed before the
        // new one is set.
        GR_Batch_Flush();
        static const char* const kNames[4] = {"x", "y", "w", "h"};
        for (int32_t i = 0; i < 4; ++i) {
            const RValue* p = args[0].obj->FindProperty(kNames[i]);
            // A missing, undefined or unset member abandons the call without an error. Since
            // nothing is applied until all four are read, the old scissor stays whole.
            if (!p || RValue_GetKind(p) == RVK_Undefined || RValue_IsUnset(p))
                return;
            // Held while it converts: a struct's valueOf runs script, which may change the rectangle's struct.
            const HeldValue value(p);
            r[i] = RValue_ToInt32(&value.v);
        }
    } else if (argc == 4) {
        GR_Batch_Flush();
        for (int32_t i = 0; i < 4; ++i)
            r[i] = Arg_GetInt32(args, i);
    } else {
        // Other counts would read arguments that were not passed.
        Error_Raise("gpu_set_scissor() - should be passed a struct or four parameters (x, y, w, h)");
        return;
    }
    // Passes position and size; the display keeps edges instead, which is why the getter has to
    // subtract.
    GR_D3D_SetScissor(r[0], r[1], r[2], r[3]);
}

// Builds a new struct with the member names that the setter reads, so the result can be passed
// back to gpu_set_scissor.
GPU_BUILTIN(F_GpuGetScissor) {
    const RECT& s = g_GRDisplay.scissor;
    RValue_SetObject(&result, ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct));
    Struct_Init(&result);
    // Turns edges into sizes: left 10, top 20, right 110, bottom 70 gives x 10, y 20, w 100, h 50.
    // The wrapping subtraction avoids signed overflow, which C++ leaves undefined, when the edges
    // are extreme.
    const int32_t values[4] = {s.left, s.top, Int32_WrapSub(s.right, s.left), Int32_WrapSub(s.bottom, s.top)};
    static const char* const kNames[4] = {"x", "y", "w", "h"};
    for (int32_t i = 0; i < 4; ++i) {
        RValue v = RValue_Real(values[i]);
        // Set one by one on the struct already held in the result.
        Variable_SetByName(result.obj, kNames[i], &v);
    }
}

// Push and pop hand over to the manager's own stack and take no notice of their arguments or of
// the result.
GPU_BUILTIN(F_GpuPushState) {
    RSM::PushState();
}
GPU_BUILTIN(F_GpuPopState) {
    RSM::PopState(false);
}

// ---- texture sampling ---------------------------------------------------------------------------------------

enum SamplerKind { kSampler_Filter, kSampler_Repeat, kSampler_Int, kSampler_Float, kSampler_Aniso };

// One row serves both the all-stages setter and the per-stage one, which is why it carries two
// messages. The filter and repeat kinds write a fixed pair of states and ignore the state field,
// so their rows give 0.
struct SamplerSetter {
    int32_t state;
    SamplerKind kind;
    const char* plainMessage;
    const char* extMessage;
};

// Converts the value by its kind and records it for one stage. A stage of -1 means convert but
// store nothing, so a bad stage still has the argument read, with whatever the conversion brings
// about.
void SetSampler(const SamplerSetter& s, int32_t stage, RValue* value) {
    switch (s.kind) {
    case kSampler_Filter: {
        const uint32_t linear = Arg_GetBool(value, 0) ? 1 : 0;
        if (stage < 0)
            return;
        // Magnification and minification are switched together; the filter between mip levels has
        // a setter of its own.
        RSM::SetSamplerState(stage, kSS_MagFilter, linear);
        RSM::SetSamplerState(stage, kSS_MinFilter, linear);
        return;
    }
    case kSampler_Repeat: {
        // The sense is inverted: address mode 0 is repeat, so true stores 0 and false stores 1.
        // Both axes get the same mode.
        const uint32_t address = Arg_GetBool(value, 0) ? 0 : 1;
        if (stage < 0)
            return;
        RSM::SetSamplerState(stage, kSS_AddressU, address);
        RSM::SetSamplerState(stage, kSS_AddressV, address);
        return;
    }
    case kSampler_Int: {
        const uint32_t v = uint32_t(Arg_GetInt32(value, 0));
        if (stage >= 0)
            RSM::SetSamplerState(stage, s.state, v);
        return;
    }
    case kSampler_Float: {
        // Kept as the float's bits, like the fog distances; SamplerValue reverses this.
        const uint32_t v = std::bit_cast<uint32_t>(Arg_GetFloat(value, 0));
        if (stage >= 0)
            RSM::SetSamplerState(stage, s.state, v);
        return;
    }
    case kSampler_Aniso: {
        const int32_t v = Arg_GetInt32(value, 0);
        // The range is tested before the stage, so an invalid value is reported even for a stage
        // that is ignored. It goes to the debug console and raises no script error.
        if (v < 1 || v > 16) {
            g_DebugConsole.Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
            return;
        }
        if (stage >= 0)
            RSM::SetSamplerState(stage, s.state, uint32_t(v));
        return;
    }
    }
}

// Gives one value to every sampler stage by calling SetSampler for each in turn.
template <const SamplerSetter& S> GPU_BUILTIN(F_SetSamplerAll) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("%s", S.plainMessage);
        return;
    }
    // The value is read (and checked) once; every stage then gets it.
    RValue v = args[0];
    for (int32_t stage = 0; stage < kStateStages; ++stage) {
        SetSampler(S, stage, &v);
        // A refused anisotropy has already been reported for stage 0; leaving here keeps the same
        // message from being printed again for each remaining stage.
        if (S.kind == kSampler_Aniso) {
            const int32_t a = Arg_GetInt32(&v, 0);
            if (a < 1 || a > 16)
                return;
        }
    }
}

// The per-stage form: the stage comes first, then the value.
template <const SamplerSetter& S> GPU_BUILTIN(F_SetSamplerExt) {
    result = RValue_Real(-1);
    if (argc != 2) {
        Error_Raise("%s", S.extMessage);
        return;
    }
    const int32_t stage = Arg_GetInt32(args, 0);
    // A stage outside 0 to 7 is ignored after both arguments were read.
    SetSampler(S, stage >= 0 && stage < kStateStages ? stage : -1, &args[1]);
}

// The filter and repeat rows are each registered under two spellings, with and without the second
// underscore (texfilter and tex_filter).
constexpr SamplerSetter kTexFilter{
    0, kSampler_Filter, "gpu_set_texfilter() - should be passed a single parameter",
    "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"};
constexpr SamplerSetter kTexRepeat{
    0, kSampler_Repeat, "gpu_set_texrepeat() - should be passed a single parameter",
    "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"};
// From here on each row names the one sampler state it writes; the kind decides whether the number
// is stored as an integer or as float bits.
constexpr SamplerSetter kTexMipFilter{
    kSS_MipFilter, kSampler_Int, "gpu_set_texmipfilter() - should be passed a single parameter",
    "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"};
constexpr SamplerSetter kTexMipBias{
    kSS_MipBias, kSampler_Float, "gpu_set_texmipbias() - should be passed a single parameter",
    "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"};
constexpr SamplerSetter kTexMinMip{
    kSS_MinMip, kSampler_Float, "gpu_set_texminmip() - should be passed a single parameter",
    "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"};
constexpr SamplerSetter kTexMaxMip{
    kSS_MaxMip, kSampler_Float, "gpu_set_texmaxmip() - should be passed a single parameter",
    "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"};
// The only row with a range check, 1 to 16 inclusive.
constexpr SamplerSetter kTexMaxAniso{
    kSS_MaxAniso, kSampler_Aniso, "gpu_set_texmaxaniso() - should be passed a single parameter",
    "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"};
constexpr SamplerSetter kTexMipEnable{
    kSS_MipEnable, kSampler_Int, "gpu_set_texmipenable() - should be passed a single parameter",
    "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"};

// Says how a recorded state becomes the script's number. The first two undo the on/off setters:
// filter stored 1 for true, repeat stored 0 for true.
enum SamplerRead { kReadSampler_IsOne, kReadSampler_IsZero, kReadSampler_Int, kReadSampler_Float };

struct SamplerGetter {
    int32_t state;
    SamplerRead read;
    // What the script gets when the count is wrong or the stage is out of range: 0 for the two
    // on/off getters, -1 for the others.
    double preset;
    const char* plainMessage;
    const char* extMessage;
};

// The caller guarantees a valid stage; it is not tested here.
double SamplerValue(const SamplerGetter& g, int32_t stage) {
    const uint32_t v = RSM::GetSamplerState(stage, g.state);
    switch (g.read) {
    case kReadSampler_IsOne:
        // Any filter value other than 1 counts as off, including values that gpu_set_state may
        // have stored.
        return v == 1 ? 1 : 0;
    case kReadSampler_IsZero:
        return v == 0 ? 1 : 0;
    case kReadSampler_Int:
        return double(v);
    case kReadSampler_Float:
        return double(std::bit_cast<float>(v));
    }
    // The four cases above all return; this line satisfies the compiler for an enum value outside
    // them.
    return 0;
}

// Answers for stage 0. The plain setter writes all stages alike, so one stands for them all until
// a per-stage setter or a state map makes them differ.
template <const SamplerGetter& G> GPU_BUILTIN(F_GetSampler) {
    result = RValue_Real(G.preset);
    if (argc != 0) {
        Error_Raise("%s", G.plainMessage);
        return;
    }
    result = RValue_Real(SamplerValue(G, 0));
}

template <const SamplerGetter& G> GPU_BUILTIN(F_GetSamplerExt) {
    result = RValue_Real(G.preset);
    if (argc != 1) {
        Error_Raise("%s", G.extMessage);
        return;
    }
    const int32_t stage = Arg_GetInt32(args, 0);
    // An out-of-range stage raises no error and answers the preset, much as the per-stage setters
    // ignore such a stage silently.
    if (stage < 0 || stage >= kStateStages)
        return;
    result = RValue_Real(SamplerValue(G, stage));
}

// Reads the magnification filter alone, because the filter setter writes both filters with the
// same value.
constexpr SamplerGetter kGetTexFilter{kSS_MagFilter, kReadSampler_IsOne, 0,
                                      "gpu_get_texfilter() - shouldn't take any arguments",
                                      "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"};
// Reads the horizontal address mode alone for the same reason, and reports 1 when it is 0.
constexpr SamplerGetter kGetTexRepeat{kSS_AddressU, kReadSampler_IsZero, 0,
                                      "gpu_get_texrepeat() - shouldn't take any arguments",
                                      "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"};
constexpr SamplerGetter kGetTexMipFilter{
    kSS_MipFilter, kReadSampler_Int, -1, "gpu_get_texmipfilter() - shouldn't take any arguments",
    "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kGetTexMipBias{
    kSS_MipBias, kReadSampler_Float, -1, "gpu_get_texmipbias() - shouldn't take any parameters",
    "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kGetTexMinMip{
    kSS_MinMip, kReadSampler_Float, -1, "gpu_get_texminmip() - shouldn't take any parameters",
    "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kGetTexMaxMip{kSS_MaxMip, kReadSampler_Float, -1,
                                      "gpu_get_texmaxmip() - shouldn't take any parameters",
                                      "gpu_get_texmaxmip_ext() - should take stage index"};
constexpr SamplerGetter kGetTexMaxAniso{kSS_MaxAniso, kReadSampler_Int, -1,
                                        "gpu_get_texmaxaniso() - shouldn't take any parameters",
                                        "gpu_get_texmaxaniso_ext() - should take stage index"};
constexpr SamplerGetter kGetTexMipEnable{kSS_MipEnable, kReadSampler_Int, -1,
                                         "gpu_get_texmipenable() - shouldn't take any parameters",
                                         "gpu_get_texmipenable_ext() - should take stage index"};

// ---- the state as a map -------------------------------------------------------------------------------------

struct StateKey {
    // For a sampler state this is just the front part of the map key; the stage number is appended
    // to it.
    const char* key;
    int32_t state;
    // Tells both directions to go through the float's bit pattern instead of converting the
    // integer.
    bool isFloat;
};

// Shared by gpu_get_state and gpu_set_state, so adding a row makes a state both saved and
// restored. The names are seen by scripts, and a map saved under an old name no longer matches
// once it is changed.
constexpr StateKey kRenderKeys[] = {
    {"blendenable", kRS_BlendEnable, false},
    {"ztestenable", kRS_DepthTest, false},
    {"zfunc", kRS_DepthFunc, false},
    {"zwriteenable", kRS_DepthWrite, false},
    {"fogenable", kRS_FogEnable, false},
    {"fogcolor", kRS_FogColour, false},
    {"fogstart", kRS_FogStart, true},
    {"fogend", kRS_FogEnd, true},
    {"cullmode", kRS_CullMode, false},
    {"srcblend", kRS_SrcBlend, false},
    {"destblend", kRS_DestBlend, false},
    {"srcblendalpha", kRS_SrcBlendAlpha, false},
    {"destblendalpha", kRS_DestBlendAlpha, false},
    {"sepalphaenable", kRS_SeparateAlpha, false},
    {"colorwriteenable", kRS_ColourWriteMask, false},
    {"alphatestenable", kRS_AlphaTest, false},
    {"alphatestref", kRS_AlphaRef, false},
    {"alphatestfunc", kRS_AlphaFunc, false},
    {"stencilenable", kRS_StencilEnable, false},
    {"stencilfunc", kRS_StencilFunc, false},
    {"stencilref", kRS_StencilRef, false},
    {"stencilreadmask", kRS_StencilReadMask, false},
    {"stencilwritemask", kRS_StencilWriteMask, false},
    {"stencilfail", kRS_StencilFail, false},
    {"stencilzfail", kRS_StencilDepthFail, false},
    {"stencilpass", kRS_StencilPass, false},
};

// Matched as prefixes when a map is applied, so no name here may be the beginning of another;
// otherwise the earlier row would take the later one's keys.
constexpr StateKey kSamplerKeys[] = {
    {"magfilter", kSS_MagFilter, false}, {"minfilter", kSS_MinFilter, false}, {"mipfilter", kSS_MipFilter, false},
    {"addressu", kSS_AddressU, false},   {"addressv", kSS_AddressV, false},   {"mipmip", kSS_MinMip, true},
    {"maxmip", kSS_MaxMip, true},        {"mipbias", kSS_MipBias, true},      {"maxaniso", kSS_MaxAniso, false},
    {"mipenable", kSS_MipEnable, false},
};

// Float states appear in the map as readable numbers: the bits 0x3F800000 become 1.
double StateNumber(uint32_t v, bool isFloat) {
    return isFloat ? double(std::bit_cast<float>(v)) : double(v);
}

// Builds a new ds_map holding each listed render state once and each listed sampler state once per
// stage, and returns its index. The map belongs to the script from then on; nothing here destroys
// it.
GPU_BUILTIN(F_GpuGetState) {
    // Held to the end of the function, so picking the index, storing the map and filling it happen
    // under one lock.
    DSLockGuard lock(DS_Lock());
    const int32_t id = DSMap_AllocIndex();
    DSMap_Store(id, new DSMap());
    for (const StateKey& k : kRenderKeys)
        DSMap_AddReal(id, k.key, StateNumber(RSM::GetRenderState(k.state), k.isFloat));
    for (const StateKey& k : kSamplerKeys)
        for (int32_t stage = 0; stage < kStateStages; ++stage) {
            char key[32];
            // Keys look like magfilter0. The longest name has 9 characters, so with a one-digit
            // stage and the terminator it fits easily in 32 bytes.
            std::snprintf(key, sizeof key, "%s%d", k.key, stage);
            DSMap_AddReal(id, key, StateNumber(RSM::GetSamplerState(stage, k.state), k.isFloat));
        }
    result = RValue_Real(id);
}

// The inverse of StateNumber: float states are stored as bits, the rest as integers.
uint32_t StateValue(RValue* value, bool isFloat) {
    return isFloat ? std::bit_cast<uint32_t>(Arg_GetFloat(value, 0)) : uint32_t(Arg_GetInt32(value, 0));
}

// Applies one pair of the map. Render names must match exactly and are tried first; then come
// sampler names followed by a stage. A key that matches neither is ignored, so a map may hold
// other entries.
void ApplyStateEntry(const char* key, RValue* value) {
    for (const StateKey& k : kRenderKeys)
        if (std::strcmp(key, k.key) == 0) {
            RSM::SetRenderState(k.state, StateValue(value, k.isFloat));
            return;
        }
    for (const StateKey& k : kSamplerKeys) {
        const size_t n = std::strlen(k.key);
        if (std::strncmp(key, k.key, n) != 0)
            continue;
        // The stage is the decimal number after the name (blanks and a sign allowed; no digits is stage 0).
        const long stage = std::strtol(key + n, nullptr, 10);
        // Converted before the stage is tested, so the value of an out-of-range stage is still
        // read.
        const uint32_t v = StateValue(value, k.isFloat);
        // Tested as a long before narrowing, so a huge number in the key cannot wrap round into a
        // valid stage. The key magfilter3 sets stage 3, while magfilter12 sets nothing.
        if (stage >= 0 && stage < kStateStages)
            RSM::SetSamplerState(int32_t(stage), k.state, v);
        return;
    }
}

// Applies a map such as gpu_get_state returns. States without a key in the map keep their present
// values, so a partial map changes just what it names.
GPU_BUILTIN(F_GpuSetState) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("gpu_set_state() - wrong number of arguments - should take ds_map");
        return;
    }
    DSLockGuard lock(DS_Lock());
    const DSMap* map = DSMap_Get(Arg_GetInt32(args, 0));
    if (!map) {
        Error_Raise("gpu_set_state() - ds_map index is invalid");
        return;
    }
    // A struct value's valueOf runs script, which may change or destroy the map: its pairs are held first, key
    // then value, and applied from there.
    HeldValues held;
    // Room for a key and a value per pair, so the list need not grow while the map is being
    // walked.
    held.v.reserve(2 * size_t(map->Count()));
    // Steps by looking up what follows the current key, which relies on the map staying unchanged;
    // that holds here because nothing is converted inside this loop. Pairs whose key is not a
    // string are skipped.
    for (DSMapPair* p = map->First(); p; p = map->FindNext(&p->key))
        if (RValue_GetKind(&p->key) == RVK_String) {
            held.Push(&p->key);
            held.Push(&p->value);
        }
    // Walks the flat list two at a time, key at i and value at i + 1.
    for (size_t i = 0; i + 1 < held.v.size(); i += 2)
        ApplyStateEntry(Value_GetStringOrEmpty(&held.v[i]), &held.v[i + 1]);
}

} // namespace

// Links script names to functions, ending with a null pair in place of a count, so new rows go
// before it. Several names share a function: the color and colour spellings, and texfilter with
// tex_filter. For the table-driven entries the template argument chooses the state, so a wrong row
// there still compiles but acts on another state.
const Builtin3D kGPUStateBuiltins[] = {
    {"gpu_set_sprite_cull", F_GpuSetSpriteCull},
    {"gpu_set_stencil_enable", F_SetRenderState<kSetStencilEnable>},
    {"gpu_set_stencil_func", F_SetRenderState<kSetStencilFunc>},
    {"gpu_set_stencil_ref", F_SetRenderState<kSetStencilRef>},
    {"gpu_set_stencil_read_mask", F_SetRenderState<kSetStencilReadMask>},
    {"gpu_set_stencil_write_mask", F_SetRenderState<kSetStencilWriteMask>},
    {"gpu_set_stencil_fail", F_SetRenderState<kSetStencilFail>},
    {"gpu_set_stencil_depth_fail", F_SetRenderState<kSetStencilDepthFail>},
    {"gpu_set_stencil_pass", F_SetRenderState<kSetStencilPass>},
    {"gpu_set_blendenable", F_SetRenderState<kSetBlendEnable>},
    {"gpu_set_depth", F_GpuSetDepth},
    {"gpu_set_ztestenable", F_SetRenderState<kSetZTestEnable>},
    {"gpu_set_zfunc", F_SetRenderState<kSetZFunc>},
    {"gpu_set_zwriteenable", F_SetRenderState<kSetZWriteEnable>},
    {"gpu_set_fog", F_GpuSetFog},
    {"gpu_set_cullmode", F_SetRenderState<kSetCullMode>},
    {"gpu_set_blendmode", F_GpuSetBlendMode},
    {"gpu_set_blendmode_ext", F_GpuSetBlendModeExt},
    {"gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendModeExtSepAlpha},
    {"gpu_set_blendequation", F_GpuSetBlendEquation},
    {"gpu_set_blendequation_sepalpha", F_GpuSetBlendEquationSepAlpha},
    {"gpu_set_colorwriteenable", F_GpuSetColourWriteEnable},
    {"gpu_set_colourwriteenable", F_GpuSetColourWriteEnable},
    {"gpu_set_alphatestenable", F_SetRenderState<kSetAlphaTestEnable>},
    {"gpu_set_alphatestref", F_SetRenderState<kSetAlphaTestRef>},
    {"gpu_set_texfilter", F_SetSamplerAll<kTexFilter>},
    {"gpu_set_texfilter_ext", F_SetSamplerExt<kTexFilter>},
    {"gpu_set_texrepeat", F_SetSamplerAll<kTexRepeat>},
    {"gpu_set_texrepeat_ext", F_SetSamplerExt<kTexRepeat>},
    {"gpu_set_tex_filter", F_SetSamplerAll<kTexFilter>},
    {"gpu_set_tex_filter_ext", F_SetSamplerExt<kTexFilter>},
    {"gpu_set_tex_repeat", F_SetSamplerAll<kTexRepeat>},
    {"gpu_set_tex_repeat_ext", F_SetSamplerExt<kTexRepeat>},
    {"gpu_set_tex_mip_filter", F_SetSamplerAll<kTexMipFilter>},
    {"gpu_set_tex_mip_filter_ext", F_SetSamplerExt<kTexMipFilter>},
    {"gpu_set_tex_mip_bias", F_SetSamplerAll<kTexMipBias>},
    {"gpu_set_tex_mip_bias_ext", F_SetSamplerExt<kTexMipBias>},
    {"gpu_set_tex_min_mip", F_SetSamplerAll<kTexMinMip>},
    {"gpu_set_tex_min_mip_ext", F_SetSamplerExt<kTexMinMip>},
    {"gpu_set_tex_max_mip", F_SetSamplerAll<kTexMaxMip>},
    {"gpu_set_tex_max_mip_ext", F_SetSamplerExt<kTexMaxMip>},
    {"gpu_set_tex_max_aniso", F_SetSamplerAll<kTexMaxAniso>},
    {"gpu_set_tex_max_aniso_ext", F_SetSamplerExt<kTexMaxAniso>},
    {"gpu_set_tex_mip_enable", F_SetSamplerAll<kTexMipEnable>},
    {"gpu_set_tex_mip_enable_ext", F_SetSamplerExt<kTexMipEnable>},
    {"gpu_get_sprite_cull", F_GpuGetSpriteCull},
    {"gpu_get_stencil_enable", F_GetRenderState<kGetStencilEnable>},
    {"gpu_get_stencil_func", F_GetRenderState<kGetStencilFunc>},
    {"gpu_get_stencil_ref", F_GetRenderState<kGetStencilRef>},
    {"gpu_get_stencil_read_mask", F_GetRenderState<kGetStencilReadMask>},
    {"gpu_get_stencil_write_mask", F_GetRenderState<kGetStencilWriteMask>},
    {"gpu_get_stencil_fail", F_GetRenderState<kGetStencilFail>},
    {"gpu_get_stencil_depth_fail", F_GetRenderState<kGetStencilDepthFail>},
    {"gpu_get_stencil_pass", F_GetRenderState<kGetStencilPass>},
    {"gpu_get_blendenable", F_GetRenderState<kGetBlendEnable>},
    {"gpu_get_depth", F_GpuGetDepth},
    {"gpu_get_ztestenable", F_GetRenderState<kGetZTestEnable>},
    {"gpu_get_zfunc", F_GetRenderState<kGetZFunc>},
    {"gpu_get_zwriteenable", F_GetRenderState<kGetZWriteEnable>},
    {"gpu_get_fog", F_GpuGetFog},
    {"gpu_get_cullmode", F_GetRenderState<kGetCullMode>},
    {"gpu_get_blendmode", F_GpuGetBlendMode},
    {"gpu_get_blendmode_ext", F_GpuGetBlendModeExt},
    {"gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendModeExtSepAlpha},
    {"gpu_get_blendmode_src", F_GetRenderState<kGetBlendSrc>},
    {"gpu_get_blendmode_dest", F_GetRenderState<kGetBlendDest>},
    {"gpu_get_blendmode_srcalpha", F_GetRenderState<kGetBlendSrcAlpha>},
    {"gpu_get_blendmode_destalpha", F_GetRenderState<kGetBlendDestAlpha>},
    {"gpu_get_blendequation", F_GpuGetBlendEquation},
    {"gpu_get_blendequation_sepalpha", F_GpuGetBlendEquationSepAlpha},
    {"gpu_get_colorwriteenable", F_GpuGetColourWriteEnable},
    {"gpu_get_colourwriteenable", F_GpuGetColourWriteEnable},
    {"gpu_get_alphatestenable", F_GetRenderState<kGetAlphaTestEnable>},
    {"gpu_get_alphatestref", F_GetRenderState<kGetAlphaTestRef>},
    {"gpu_get_texfilter", F_GetSampler<kGetTexFilter>},
    {"gpu_get_texfilter_ext", F_GetSamplerExt<kGetTexFilter>},
    {"gpu_get_texrepeat", F_GetSampler<kGetTexRepeat>},
    {"gpu_get_texrepeat_ext", F_GetSamplerExt<kGetTexRepeat>},
    {"gpu_get_tex_filter", F_GetSampler<kGetTexFilter>},
    {"gpu_get_tex_filter_ext", F_GetSamplerExt<kGetTexFilter>},
    {"gpu_get_tex_repeat", F_GetSampler<kGetTexRepeat>},
    {"gpu_get_tex_repeat_ext", F_GetSamplerExt<kGetTexRepeat>},
    {"gpu_get_tex_mip_filter", F_GetSampler<kGetTexMipFilter>},
    {"gpu_get_tex_mip_filter_ext", F_GetSamplerExt<kGetTexMipFilter>},
    {"gpu_get_tex_mip_bias", F_GetSampler<kGetTexMipBias>},
    {"gpu_get_tex_mip_bias_ext", F_GetSamplerExt<kGetTexMipBias>},
    {"gpu_get_tex_min_mip", F_GetSampler<kGetTexMinMip>},
    {"gpu_get_tex_min_mip_ext", F_GetSamplerExt<kGetTexMinMip>},
    {"gpu_get_tex_max_mip", F_GetSampler<kGetTexMaxMip>},
    {"gpu_get_tex_max_mip_ext", F_GetSamplerExt<kGetTexMaxMip>},
    {"gpu_get_tex_max_aniso", F_GetSampler<kGetTexMaxAniso>},
    {"gpu_get_tex_max_aniso_ext", F_GetSamplerExt<kGetTexMaxAniso>},
    {"gpu_get_tex_mip_enable", F_GetSampler<kGetTexMipEnable>},
    {"gpu_get_tex_mip_enable_ext", F_GetSamplerExt<kGetTexMipEnable>},
    {"gpu_push_state", F_GpuPushState},
    {"gpu_pop_state", F_GpuPopState},
    {"gpu_get_state", F_GpuGetState},
    {"gpu_set_state", F_GpuSetState},
    {"gpu_set_scissor", F_GpuSetScissor},
    {"gpu_get_scissor", F_GpuGetScissor},
    {nullptr, nullptr},
};
