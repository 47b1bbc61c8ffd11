// The "3D.." group called as the interpreter calls it: its registration order and counts, wrong counts refused
// with messages, the gpu_* state round trips and edge cases, the matrix built-ins against numpy as the oracle, and
// the lights. Surfaces on the device: grabs, the target stacks, depth-less surfaces and refused resizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "graphics/backend/Textures.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "graphics/AppSurfaceState.h"
#include "graphics/CBitmap.h"
#include "graphics/GraphicsFunctions.h"
#include "graphics/Lights.h"
#include "graphics/Surface.h"
#include "script/VariableAccess.h"
#include "tests/graphics/DrawFixture.h"

namespace fs = std::filesystem;

namespace {

// Built-ins that take any count by their own rule (no count check).
const std::vector<std::string> kUnchecked = {
    "matrix_build_identity", "draw_texture_flush",     "draw_flush",        "matrix_stack_push",
    "matrix_stack_pop",      "matrix_stack_clear",     "matrix_stack_top",  "matrix_stack_is_empty",
    "gpu_get_fog",           "gpu_push_state",         "gpu_pop_state",     "gpu_get_state",
    "gpu_get_scissor",       "draw_light_get_ambient", "draw_get_lighting",
};

// Lights, surfaces and the matrix stack live in globals that outlast a test, so the fixture puts
// each back to a known start. The tests reach the built-ins by name, and read the globals directly
// only to see what a call left behind.
class Builtins3DTest : public DrawTest {
  protected:
    void SetUp() override {
        DrawTest::SetUp();
        int32_t id;
        // One known name stands for its whole group: if it is found, the group is already in the
        // function table and is not registered a second time.
        if (!Function_Find("matrix_get", &id))
            Init3DFunctions();
        if (!Function_Find("surface_create", &id))
            InitSurfaceFunctions();
        // The surfaces are freed before their record is overwritten. In the other order the record
        // would be blank by the time the freeing starts.
        g_LightState = LightState{};
        GR_Surface_FreeAll();
        g_Surfaces = GR_SurfaceState{};
        Do("matrix_stack_clear", {});
    }
    void TearDown() override {
        // A failed ASSERT leaves a test body at once, perhaps with targets still set. They are
        // popped before the surfaces are freed, so that no surface goes while it is being drawn
        // to.
        while (g_Surfaces.stackCount > 0)
            GR_Surface_ResetTarget();
        GR_Surface_FreeAll();
        g_Surfaces = GR_SurfaceState{};
        DrawTest::TearDown();
    }

    // Any length is accepted, so the tests can also build arrays that are too short to be a
    // matrix, such as the three numbers given to matrix_set.
    static RValue Array(std::initializer_list<double> values) {
        RValue v = RValue_Undefined();
        Array_CreateReals(&v, int32_t(values.size()), values.begin());
        return v;
    }
    static RValue Array(const double* values, int32_t n) {
        RValue v = RValue_Undefined();
        Array_CreateReals(&v, n, values);
        return v;
    }
    // The numbers of an array result (empty for another kind).
    std::vector<double> Numbers(const char* name, std::initializer_list<RValue> arguments) {
        // A built-in that refuses its arguments gives an empty vector here rather than a crash.
        // Tests that index the result therefore assert its size first.
        RValue r = Call(name, arguments);
        std::vector<double> out;
        if (RValue_GetKind(&r) == RVK_Array && r.arr)
            for (int32_t i = 0; i < r.arr->length; ++i)
                out.push_back(RValue_GetReal(&r.arr->items[i]));
        // The numbers have been copied out as doubles by now, so nothing returned refers to the
        // freed array.
        RValue_Free(&r);
        return out;
    }
    // Returns the bare id, which S() wraps again as a surface reference for the calls that take
    // one. Format 6 is reported as supported further down, so the default can be relied on.
    int32_t Surface(int32_t w, int32_t h, int32_t format = 6) {
        RValue s = Call("surface_create", {Num(w), Num(h), Num(format)});
        return Index(s);
    }
    RValue S(int32_t id) { return Handle(REF_Surface, id); }
    // The object is attached to the value first and then initialised through it. The struct has no
    // members until the caller sets them by name.
    static RValue NewStruct() {
        RValue v = RValue_Undefined();
        RValue_SetObject(&v, ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct));
        Struct_Init(&v);
        return v;
    }
};

TEST_F(Builtins3DTest, TheGroupIsRegisteredInOrderWithItsCounts) {
    // The product's own table drives registration; a few entries are pinned here so that an edit to it shows.
    EXPECT_STREQ(k3DOrder[0].name, "matrix_get");
    EXPECT_STREQ(k3DOrder[8].name, "matrix_multiply");
    // A count of -1 marks a built-in that takes a varying number of arguments and checks them
    // itself; this one accepts two or three.
    EXPECT_EQ(k3DOrder[8].argCount, -1);
    EXPECT_STREQ(k3DOrder[k3DOrderCount - 1].name, "draw_get_lighting");
    int32_t previous = -1;
    for (const Entry3D& e : k3DOrder) {
        const char* name = e.name;
        const int32_t count = e.argCount;
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(name, &id)) << name;
        EXPECT_EQ(BuiltinFunctionTable[id].argCount, count) << name;
        // The first entry has no predecessor and may have any id. From then on each id must be
        // exactly one higher: if the first is 500, the next is 501. An entry added, dropped or
        // moved on one side only breaks the run.
        if (previous >= 0) {
            EXPECT_EQ(id, previous + 1) << name << " follows its predecessor";
        }
        previous = id;
    }
    // Aliases share one built-in.
    for (const auto& [a, b] :
         std::vector<std::pair<const char*, const char*>>{{"gpu_set_colorwriteenable", "gpu_set_colourwriteenable"},
                                                          {"gpu_get_colorwriteenable", "gpu_get_colourwriteenable"},
                                                          {"gpu_set_texfilter", "gpu_set_tex_filter"},
                                                          {"gpu_set_texrepeat_ext", "gpu_set_tex_repeat_ext"},
                                                          {"gpu_get_texfilter_ext", "gpu_get_tex_filter_ext"},
                                                          {"gpu_get_texrepeat", "gpu_get_tex_repeat"}}) {
        int32_t ia = -1, ib = -1;
        ASSERT_TRUE(Function_Find(a, &ia) && Function_Find(b, &ib));
        // The functions behind the two ids are compared, not the ids, since each spelling is
        // looked up as a name of its own.
        EXPECT_EQ(BuiltinFunctionTable[ia].function, BuiltinFunctionTable[ib].function) << a;
    }
    // Registration leaves the identity on the matrix stack.
    EXPECT_EQ(Numbers("matrix_stack_top", {}), (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST_F(Builtins3DTest, WrongCountsAreRefusedWithTheBuiltinsMessages) {
    // Every entry that checks its count refuses one argument too many (seven for the varying ones).
    for (const Entry3D& e : k3DOrder) {
        const std::string name = e.name;
        const int32_t count = e.argCount;
        // These entries would accept the surplus argument without a word, so the check for a
        // message below would fail on them.
        if (std::find(kUnchecked.begin(), kUnchecked.end(), name) != kUnchecked.end())
            continue;
        // An entry with a count of 2 gets three arguments, one with a count of 0 gets one, and one
        // with -1 gets seven.
        std::vector<RValue> args(size_t(count < 0 ? 7 : count + 1), RValue_Real(1));
        // Drops whatever error is still pending, so that the text taken after the call can only
        // come from this call.
        TakeError();
        RValue r = Call(name.c_str(), args);
        RValue_Free(&r);
        // Only the presence of a message is checked here, as the wording differs from one built-in
        // to the next. The table below pins a selection of the texts.
        EXPECT_NE(TakeError(), "") << name;
    }
    struct Case {
        const char* name;
        int32_t argc;
        const char* message;
    };
    // The texts are pinned word for word, and the name inside one need not be the name called:
    // gpu_get_tex_mip_bias speaks of gpu_get_texmipbias. They cannot be derived from the first
    // column.
    const Case cases[] = {
        {"gpu_set_stencil_func", 0, "gpu_set_stencil_func() - should be given a single parameter"},
        {"gpu_get_stencil_func", 1, "gpu_get_stencil_func() - shouldn't take any arguments"},
        {"gpu_set_blendenable", 2,
         "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)"},
        {"gpu_set_blendmode_ext", 3, "gpu_set_blendmode_ext() - should be passed two parameters"},
        {"gpu_set_blendmode_ext", 1, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_blendmode_ext_sepalpha", 2, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters"},
        {"gpu_set_blendequation_sepalpha", 1, "gpu_set_blendequation() - should be passed two parameters"},
        {"gpu_set_colourwriteenable", 3, "gpu_set_colourwriteenable() - should be passed four parameters"},
        {"gpu_set_fog", 2, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
        {"gpu_get_colourwriteenable", 1, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_get_tex_mip_bias", 1, "gpu_get_texmipbias() - shouldn't take any parameters"},
        {"gpu_get_texfilter_ext", 0, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
        {"gpu_get_tex_min_mip_ext", 2,
         "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
        {"gpu_get_tex_max_aniso_ext", 0, "gpu_get_texmaxaniso_ext() - should take stage index"},
        {"gpu_set_tex_mip_bias_ext", 1,
         "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
        {"gpu_set_texrepeat", 0, "gpu_set_texrepeat() - should be passed a single parameter"},
        {"gpu_set_state", 0, "gpu_set_state() - wrong number of arguments - should take ds_map"},
        {"gpu_set_depth", 2, "gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)"},
        {"gpu_set_sprite_cull", 0, "gpu_set_sprite_cull() - should be given a single parameter"},
        {"matrix_build", 8, "Illegal argument count or type"},
        {"matrix_multiply", 1, "Illegal argument count expected 2 or 3 got 1"},
        {"matrix_inverse", 2, "matrix_inverse: Illegal argument count expected 1 got 2"},
        {"matrix_stack_set", 0, "matrix_stack_set() - expects matrix"},
        {"draw_light_get", 0, "draw_light_get() - wrong number of arguments - should take light index"},
    };
    for (const Case& c : cases) {
        // Each argument is the number 1. That is why gpu_set_blendmode_ext with one argument
        // complains of an invalid array: a single argument selects its array form, and a number is
        // not an array.
        std::vector<RValue> args(size_t(c.argc), RValue_Real(1));
        TakeError();
        RValue r = Call(c.name, args);
        RValue_Free(&r);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The error may carry more text after the message.
        EXPECT_EQ(TakeError().rfind(c.message, 0), 0u) << c.name << " with " << c.argc;
    }
    // Wrong types: the accessor's own error, nothing set.
    const uint32_t before = RenderStateManager::GetRenderState(kRS_StencilRef);
    EXPECT_NE(Raised("gpu_set_stencil_ref", {RValue_Undefined()}), "");
    // Read from the render state itself rather than through the getter, which shows that the
    // refusal came before any write.
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_StencilRef), before);
    EXPECT_EQ(Raised("matrix_set", {Num(0), Num(5)}), "Illegal argument type, expecting matrix");
    EXPECT_EQ(Raised("matrix_set", {Num(0), Array({1, 2, 3})}), "Illegal matrix");
    // Both arguments are unusable, the first a number and the second too short. The message is
    // about the kind, so the kind is checked before the length.
    EXPECT_EQ(Raised("matrix_multiply", {Num(1), Array({1})}), "Illegal argument type expected array");
    EXPECT_EQ(Raised("matrix_multiply", {Array({1}), Array({1})}), "Illegal matrix expected array with 16 elements");
}

TEST_F(Builtins3DTest, GpuStateSettersGettersAndTheirEdges) {
    using RSM = RenderStateManager;
    Do("gpu_set_texfilter", {Num(0.4)}); // boolean: 0.4 is false
    EXPECT_EQ(Real("gpu_get_texfilter", {}), 0);
    Do("gpu_set_colourwriteenable", {Num(0.7), Num(1), Num(1), Num(1)}); // integer: 0.7 is 0
    EXPECT_EQ(Numbers("gpu_get_colourwriteenable", {}), (std::vector<double>{0, 1, 1, 1}));
    // The getter does not echo the number that was set: 7 reads back as 0, 5 as 1 and 4 as -1. For
    // 5 and 4 the blend equation changes as well, to 2 and 4, so the mode read back does not tell
    // the whole state.
    Do("gpu_set_blendmode", {Num(7)});
    EXPECT_EQ(Real("gpu_get_blendmode", {}), 0);
    Do("gpu_set_blendmode", {Num(5)});
    EXPECT_EQ(Real("gpu_get_blendmode", {}), 1);
    EXPECT_EQ(RSM::GetRenderState(kRS_BlendEquation), 2u);
    Do("gpu_set_blendmode", {Num(4)});
    EXPECT_EQ(Real("gpu_get_blendmode", {}), -1);
    EXPECT_EQ(Real("gpu_get_blendequation", {}), 4);
    // The array form uses the first two values and passes over the rest, here the 99. With no
    // alpha factors given, the colour pair serves for alpha too, hence 5, 6, 5, 6.
    Do("gpu_set_blendmode_ext", {Array({5, 6, 99})});
    EXPECT_EQ(Numbers("gpu_get_blendmode_ext_sepalpha", {}), (std::vector<double>{5, 6, 5, 6}));
    Do("gpu_set_blendmode_ext_sepalpha", {Num(1), Num(2), Num(4), Num(5)});
    EXPECT_EQ(Real("gpu_get_blendmode", {}), -1) << "colour and alpha factors differ";
    // Alpha factors of 4 and 5 against colour factors of 1 and 2 need separate alpha blending, and
    // the setter switches it on by itself.
    EXPECT_EQ(RSM::GetRenderState(kRS_SeparateAlpha), 1u);
    Do("gpu_set_blendequation_sepalpha", {Num(3), Num(2)});
    EXPECT_EQ(Numbers("gpu_get_blendequation_sepalpha", {}), (std::vector<double>{3, 2}));
    EXPECT_EQ(Raised("gpu_set_fog", {Array({1, 0, 0})}), "gpu_set_fog() - invalid array (must be 4 values)");
    // The colour is given without alpha and stored with full alpha, so 0x123456 reads back as
    // 0xFF123456. The getter returns it as an unsigned number, not a negative one.
    Do("gpu_set_fog", {Num(1), Num(0x123456), Num(10), Num(20)});
    EXPECT_EQ(Numbers("gpu_get_fog", {}), (std::vector<double>{1, double(0xFF123456u), 10, 20}));
    // Switching fog off changes only the enable value. The colour 255 and the range 30 to 40 are
    // dropped, and the values of the last enabling call stay.
    Do("gpu_set_fog", {Num(0), Num(255), Num(30), Num(40)});
    EXPECT_EQ(Numbers("gpu_get_fog", {}), (std::vector<double>{0, double(0xFF123456u), 10, 20}));
    // Stages outside 0 to 7: nothing set, nothing said; the getters keep their presets.
    Do("gpu_set_texfilter_ext", {Num(9), RValue_Bool(true)});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Real("gpu_get_texfilter_ext", {Num(9)}), 0);
    // The preset depends on the getter: 0 for the filter, but -1 for the mip bias.
    EXPECT_EQ(Real("gpu_get_tex_mip_bias_ext", {Num(9)}), -1);
    Do("gpu_set_texfilter_ext", {Num(2), RValue_Bool(true)});
    EXPECT_EQ(Real("gpu_get_texfilter_ext", {Num(2)}), 1);
    // The neighbouring stage is read to show that the _ext form reaches only the stage it names.
    EXPECT_EQ(Real("gpu_get_texfilter_ext", {Num(1)}), 0);
    Do("gpu_set_tex_mip_bias_ext", {Num(3), Num(-0.5)});
    EXPECT_EQ(Real("gpu_get_tex_mip_bias_ext", {Num(3)}), -0.5);
    // Kept for comparison after the two refused calls below.
    const uint32_t aniso = RSM::GetSamplerState(0, kSS_MaxAniso);
    g_DrawConsole.clear();
    Do("gpu_set_tex_max_aniso", {Num(17)});
    // Both the stage and the value are out of range here. The console line is about the value, so
    // that is checked first, while a bad stage alone would pass in silence.
    Do("gpu_set_tex_max_aniso_ext", {Num(9), Num(17)});
    EXPECT_EQ(g_DrawConsole, "gpu_set_tex_max_aniso() - value must be between 1 and 16\n"
                             "gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
    // The refusal goes to the console only. No script error is raised, so a script would carry on.
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(RSM::GetSamplerState(0, kSS_MaxAniso), aniso);
    Do("gpu_set_tex_max_aniso", {Num(8)});
    // Without a stage argument the setter writes all eight stages, not just stage 0.
    for (int32_t stage = 0; stage < 8; ++stage)
        EXPECT_EQ(RSM::GetSamplerState(stage, kSS_MaxAniso), 8u);
    for (double bad : {0.0, 9.0})
        EXPECT_EQ(Raised("gpu_set_stencil_func", {Num(bad)}),
                  "Invalid argument cmp_func - should be one of the cmpfunc_* constants");
    EXPECT_EQ(Raised("gpu_set_stencil_pass", {Num(0)}),
              "Invalid argument stencil_op - should be one of the stencilop_* constants");
    // Unlike the stencil setters above, this one does not check its constant: the 9 that
    // gpu_set_stencil_func refuses is stored here and read back.
    Do("gpu_set_zfunc", {Num(9)});
    EXPECT_EQ(Real("gpu_get_zfunc", {}), 9);
    // The mask has not been set in this test. All 32 bits on must read as 4294967295; taken
    // through a signed integer it would come out as -1.
    EXPECT_EQ(Real("gpu_get_stencil_read_mask", {}), 4294967295.0);
    Do("gpu_set_depth", {Num(20000)});
    EXPECT_EQ(Real("gpu_get_depth", {}), 20000);
    Do("gpu_set_sprite_cull", {RValue_Bool(false)});
    EXPECT_EQ(Real("gpu_get_sprite_cull", {}), 0);
    // The flag is stored the other way round from the argument: culling false sets
    // spriteCullingOff to 1.
    EXPECT_EQ(g_DrawState.spriteCullingOff, 1);
    Do("gpu_set_sprite_cull", {RValue_Bool(true)});
    EXPECT_EQ(Real("gpu_get_sprite_cull", {}), 1);
    Do("draw_set_lighting", {RValue_Bool(true)});
    EXPECT_EQ(Real("draw_get_lighting", {}), 1);
    EXPECT_EQ(RSM::GetRenderState(kRS_Lighting), 1u);
}

TEST_F(Builtins3DTest, TheStateMapRoundTripsAndSingleKeysSetOneState) {
    using RSM = RenderStateManager;
    // Four different values, so that two factors swapped on the way into or out of the map would
    // show.
    Do("gpu_set_blendmode_ext_sepalpha", {Num(1), Num(2), Num(4), Num(5)});
    Do("gpu_set_fog", {Num(1), Num(255), Num(1.5), Num(99.25)});
    Do("gpu_set_tex_mip_bias_ext", {Num(6), Num(0.75)});
    Do("gpu_set_blendequation", {Num(3)});
    // The largest 32-bit value does not fit a signed integer, so it shows whether the map carries
    // masks without loss.
    Do("gpu_set_stencil_write_mask", {Num(4294967295.0)});
    RSM::SetRenderState(kRS_FillMode, 7);
    // A copy of the whole state, taken before the map is made, is what the restored state is
    // compared with.
    const RenderStateManager::Data saved = RSM::s_data;
    const int32_t map = int32_t(Real("gpu_get_state", {}));
    {
        // Pointers into the map are used only while the lock is held. The block ends before
        // gpu_set_state is called, so the test does not hold the lock during that call.
        DSLockGuard lock(DS_Lock());
        ASSERT_NE(DSMap_Get(map), nullptr);
        // The total is pinned, so a key added to the map or dropped from it shows here even if its
        // value is never looked at.
        EXPECT_EQ(DSMap_Get(map)->Count(), 26 + 80);
        ASSERT_NE(DSMap_Get(map)->Find("mipbias6"), nullptr);
        EXPECT_EQ(RValue_GetReal(&DSMap_Get(map)->Find("mipbias6")->value), 0.75);
        EXPECT_EQ(RValue_GetReal(&DSMap_Get(map)->Find("fogend")->value), 99.25);
    }
    // Everything keyed changes; fill mode and the blend equations are not in the map.
    RSM::s_data = RenderStateManager::Data{};
    // Both values differ from those in force when the map was made: fill mode 3 against 7, blend
    // equation 4 against 3. If the map carried either one, the checks after the loops would find
    // the old number.
    RSM::SetRenderState(kRS_FillMode, 3);
    RSM::SetRenderState(kRS_BlendEquation, 4);
    Do("gpu_set_state", {Num(map)});
    EXPECT_EQ(TakeError(), "");
    for (int32_t i = 0; i < kRenderStateCount; ++i) {
        // These four are not expected to come back from the map. Fill mode and the blend equation
        // are checked on their own below.
        if (i == kRS_FillMode || i == kRS_BlendEquation || i == kRS_AlphaBlendEquation || i == kRS_Lighting)
            continue;
        EXPECT_EQ(RSM::GetRenderState(i), saved.render[i]) << "render state " << i;
    }
    // Sampler values lie in one flat row, stage after stage: dividing by the states per stage
    // gives the stage, and the remainder gives the state. The index used for magfilter3 further
    // down is the same sum in reverse.
    for (int32_t k = 0; k < kSamplerValueCount; ++k)
        EXPECT_EQ(RSM::GetSamplerState(k / kSamplerStateCount, k % kSamplerStateCount), saved.sampler[k]) << k;
    EXPECT_EQ(RSM::GetRenderState(kRS_FillMode), 3u);
    EXPECT_EQ(RSM::GetRenderState(kRS_BlendEquation), 4u);
    DSMap_Destroy(map);
    // A map holding only magfilter3 = 0: stage 3's magnification and nothing else.
    Do("gpu_set_texfilter", {RValue_Bool(true)});
    // Taken after the filter is switched on, so the 0 found at stage 3 afterwards must have come
    // from the map.
    const RenderStateManager::Data before = RSM::s_data;
    // Each entry is a name, a number and a null string. "bogus" and "mipbias 9" match no state and
    // must be passed over without disturbing anything; the loop below would notice.
    int32_t only =
        DSMap_CreateFromValues(3, "magfilter3", 0.0, nullptr, "bogus", 1.0, nullptr, "mipbias 9", 2.0, nullptr);
    Do("gpu_set_state", {Num(only)});
    EXPECT_EQ(RSM::GetSamplerState(3, kSS_MagFilter), 0u);
    for (int32_t k = 0; k < kSamplerValueCount; ++k)
        if (k != 3 * kSamplerStateCount + kSS_MagFilter) {
            EXPECT_EQ(RSM::s_data.sampler[k], before.sampler[k]) << k;
        }
    // The id is kept after the map is gone, to show that a stale id is refused with a message.
    DSMap_Destroy(only);
    EXPECT_EQ(Raised("gpu_set_state", {Num(only)}), "gpu_set_state() - ds_map index is invalid");
}

TEST_F(Builtins3DTest, ScissorFromAStructOrFourNumbers) {
    Do("gpu_set_scissor", {Num(1), Num(2), Num(30), Num(40)});
    RValue got = Call("gpu_get_scissor", {});
    ASSERT_EQ(RValue_GetKind(&got), uint32_t(RVK_Struct));
    RValue v = RValue_Undefined();
    for (auto [name, expected] :
         std::vector<std::pair<const char*, double>>{{"x", 1}, {"y", 2}, {"w", 30}, {"h", 40}}) {
        ASSERT_TRUE(Variable_GetByName(got.obj, name, &v)) << name;
        EXPECT_EQ(RValue_GetReal(&v), expected) << name;
        RValue_Free(&v);
    }
    RValue_Free(&got);
    // Spans that carry the right or bottom edge past the 32-bit range read back as they were set, and draw.
    const int32_t drawn = Surface(4, 4);
    // The first right edge would be 10 + 2147483647 = 2147483657, just above the largest 32-bit
    // integer. The second would be -2000000000 - 2000000000 = -4000000000, below the smallest.
    for (const std::array<double, 4>& r : std::vector<std::array<double, 4>>{
             {10, 20, 2147483647, 2147483647}, {-2000000000, -5, -2000000000, 2147483647}}) {
        Do("gpu_set_scissor", {Num(r[0]), Num(r[1]), Num(r[2]), Num(r[3])});
        got = Call("gpu_get_scissor", {});
        ASSERT_EQ(RValue_GetKind(&got), uint32_t(RVK_Struct));
        int32_t i = 0;
        for (const char* name : {"x", "y", "w", "h"}) {
            ASSERT_TRUE(Variable_GetByName(got.obj, name, &v)) << name;
            // i steps through the four numbers in the same order as the names, so x is compared
            // with r[0] and h with r[3].
            EXPECT_EQ(RValue_GetReal(&v), r[size_t(i++)]) << name;
            RValue_Free(&v);
        }
        RValue_Free(&got);
        // Setting the scissor is not enough to prove it usable. Something is drawn and flushed
        // under it, so that the extreme rectangle is in force during a real draw.
        Do("draw_surface", {S(drawn), Num(0), Num(0)});
        Do("draw_flush", {});
        EXPECT_EQ(TakeError(), "");
    }
    // Puts back ordinary values, so that the check for an unchanged scissor below has known
    // numbers to find.
    Do("gpu_set_scissor", {Num(1), Num(2), Num(30), Num(40)});
    // A struct without h sets nothing.
    RValue partial = NewStruct();
    for (const char* name : {"x", "y", "w"}) {
        RValue n = RValue_Real(9);
        Variable_SetByName(partial.obj, name, &n);
    }
    // The three members present are all 9, so a scissor set in part would show a left edge of 9
    // instead of 1.
    Do("gpu_set_scissor", {partial});
    EXPECT_EQ(g_GRDisplay.scissor.left, 1);
    // The scissor is held as edges, not as a size: bottom is y + h, here 2 + 40 = 42.
    EXPECT_EQ(g_GRDisplay.scissor.bottom, 42);
    RValue whole = NewStruct();
    for (const char* name : {"x", "y", "w", "h"}) {
        RValue n = RValue_Real(5);
        Variable_SetByName(whole.obj, name, &n);
    }
    Do("gpu_set_scissor", {whole});
    EXPECT_EQ(g_GRDisplay.scissor.left, 5);
    // Again an edge: x 5 plus w 5.
    EXPECT_EQ(g_GRDisplay.scissor.right, 10);
}

TEST_F(Builtins3DTest, MatricesAgreeWithNumpy) {
    // Fixed pseudo-random matrices; the products, inverses and vertex transforms are checked by numpy.
    uint32_t seed = 12345;
    // The multiplication wraps in unsigned arithmetic, which is well defined, so each run gets the
    // same numbers. The result is a step of 0.01 between -10 and 10. The first seed is 3554416254;
    // shifted right by 8 it is 13884438, the remainder by 2001 is 1500, and (1500 - 1000) / 100
    // gives 5. With two decimals at most, the values survive being written as text.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double(int32_t((seed >> 8) % 2001) - 1000) / 100.0;
    };
    // The process id keeps test runs that go on at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("tavell_matrix_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream in(dir / "cases.txt");
    std::vector<std::vector<double>> products, inverses, vertices;
    for (int c = 0; c < 20; ++c) {
        double a[16], b[16];
        for (double& x : a)
            x = next();
        for (double& x : b)
            x = next();
        products.push_back(Numbers("matrix_multiply", {Array(a, 16), Array(b, 16)}));
        inverses.push_back(Numbers("matrix_inverse", {Array(a, 16)}));
        // With a fourth coordinate given, here 0.5, the result has four numbers. Without one it
        // has three.
        vertices.push_back(Numbers("matrix_transform_vertex", {Array(a, 16), Num(1.5), Num(-2), Num(3), Num(0.5)}));
        for (double x : a)
            in << x << ' ';
        for (double x : b)
            in << x << ' ';
        in << '\n';
    }
    // The stream is buffered, so it must be closed before Python opens the file, or the last cases
    // could be missing.
    in.close();
    // The vertex is multiplied from the left, as a row vector, and the arrays are read row by row.
    // Each output line holds 16 numbers of the product, 16 of the inverse and 4 of the vertex, 36
    // in all.
    const std::string script = "import numpy as np, sys\n"
                               "for line in open(sys.argv[1]):\n"
                               "    v = [float(x) for x in line.split()]\n"
                               "    a = np.array(v[:16]).reshape(4, 4); b = np.array(v[16:]).reshape(4, 4)\n"
                               "    p = a @ b; i = np.linalg.inv(a); t = np.array([1.5, -2, 3, 0.5]) @ a\n"
                               "    print(' '.join('%.9g' % x for x in list(p.flat) + list(i.flat) + list(t)))\n";
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the command runs.
    std::ofstream(dir / "oracle.py") << script;
    const std::string command = "/usr/bin/python3 " + (dir / "oracle.py").string() + " " + (dir / "cases.txt").string();
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char chunk[4096];
    // The output is read to its end before pclose, so Python never waits on a full pipe.
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, p)) > 0;)
        out.append(chunk, n);
    // A status other than 0 means that the script itself failed, for example because numpy is not
    // installed.
    ASSERT_EQ(pclose(p), 0) << out;
    // Reached only when the script has run. After a failure above, the cases and the script stay
    // in the temporary directory and can be run by hand.
    fs::remove_all(dir);
    std::istringstream lines(out);
    for (int c = 0; c < 20; ++c) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << out;
        std::istringstream values(line);
        // The extra parentheses round the first argument keep this from being read as the
        // declaration of a function.
        std::vector<double> expected((std::istream_iterator<double>(values)), std::istream_iterator<double>());
        ASSERT_EQ(expected.size(), 36u);
        // The built-in results are indexed below, and a refused or undefined one would be an empty
        // vector.
        ASSERT_EQ(products[c].size(), 16u);
        ASSERT_EQ(inverses[c].size(), 16u);
        ASSERT_EQ(vertices[c].size(), 4u);
        for (int i = 0; i < 16; ++i) {
            // The tolerance grows with the value and does not vanish near zero: 0.001 for an
            // expected 0, 0.101 for an expected 100.
            EXPECT_NEAR(products[c][i], expected[i], 1e-3 * (1 + std::fabs(expected[i]))) << c << " product " << i;
            EXPECT_NEAR(inverses[c][i], expected[16 + i], 1e-3 * (1 + std::fabs(expected[16 + i])))
                << c << " inverse " << i;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(vertices[c][i], expected[32 + i], 1e-3 * (1 + std::fabs(expected[32 + i]))) << c;
    }
}

TEST_F(Builtins3DTest, MatrixBuildersStackAndTransforms) {
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Position, then rotation, then scale, three numbers each. The position ends up in elements 12
    // to 14, the last row, which goes with vertices being row vectors.
    std::vector<double> t =
        Numbers("matrix_build", {Num(10), Num(20), Num(30), Num(0), Num(0), Num(0), Num(1), Num(1), Num(1)});
    std::vector<double> expected = identity;
    expected[12] = 10;
    expected[13] = 20;
    expected[14] = 30;
    EXPECT_EQ(t, expected);
    std::vector<double> r =
        Numbers("matrix_build", {Num(0), Num(0), Num(0), Num(0), Num(0), Num(90), Num(1), Num(1), Num(1)});
    ASSERT_EQ(r.size(), 16u);
    // The angle is in degrees. With row vectors these two elements turn (1, 0, 0) into (0, -1, 0),
    // which the stack check at the end of this test relies on. cos and sin of 90 degrees are not
    // exact, hence the tolerance.
    EXPECT_NEAR(r[1], -1, 1e-6);
    EXPECT_NEAR(r[4], 1, 1e-6);
    EXPECT_EQ(Raised("matrix_build_projection_perspective", {Num(0), Num(100), Num(1), Num(10)}),
              "matrix_build_projection_perspective() - can't have width or height of zero");
    // A width of zero is an error for the perspective matrix, but here it quietly gives the
    // identity.
    EXPECT_EQ(Numbers("matrix_build_projection_ortho", {Num(0), Num(100), Num(1), Num(10)}), identity);
    EXPECT_EQ(Raised("matrix_build_projection_perspective_fov", {Num(60), Num(0), Num(1), Num(10)}),
              "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    // Without a fourth argument the translation applies in full: 1 + 10, 2 + 20, 3 + 30.
    EXPECT_EQ(Numbers("matrix_transform_vertex", {Array(expected.data(), 16), Num(1), Num(2), Num(3)}),
              (std::vector<double>{11, 22, 33}));
    // A fourth coordinate of 0 cancels the last row, so the translation has no effect, and the
    // result has four numbers.
    EXPECT_EQ(Numbers("matrix_transform_vertex", {Array(expected.data(), 16), Num(1), Num(2), Num(3), Num(0)}),
              (std::vector<double>{1, 2, 3, 0}));
    // The inverse of nothing invertible is undefined; of the identity the identity.
    RValue none = Call("matrix_inverse", {Array(std::vector<double>(16, 0).data(), 16)});
    // The kind is checked directly, since Numbers would give the same empty vector for anything
    // that is not an array.
    EXPECT_EQ(RValue_GetKind(&none), uint32_t(RVK_Undefined));
    EXPECT_EQ(Numbers("matrix_inverse", {Array(identity.data(), 16)}), identity);
    // A result array of the wrong length (writing into one is shown by the game runs).
    EXPECT_EQ(Raised("matrix_multiply", {Array(identity.data(), 16), Array(identity.data(), 16),
                                         Array(std::vector<double>(15, 0).data(), 15)}),
              "matrix_multiply::Illegal result matrix, expecting an array with 16 elements");
    EXPECT_EQ(Raised("matrix_get", {Num(3)}), "Illegal matrix type");
    EXPECT_EQ(Raised("matrix_get", {Num(-1)}), "Illegal matrix type");
    // matrix_set then matrix_get gives the matrix back.
    Do("matrix_set", {Num(2), Array(expected.data(), 16)});
    EXPECT_EQ(Numbers("matrix_get", {Num(2)}), expected);
    // Set back to the identity, because the matrix is shared state that the later calls would
    // otherwise still find.
    Do("matrix_set", {Num(2), Array(identity.data(), 16)});

    // The stack: 50 pushes, then full; empty again after 50 pops; a 51st pop resets entry 0.
    EXPECT_EQ(Real("matrix_stack_is_empty", {}), 1);
    for (int i = 0; i < 50; ++i)
        Do("matrix_stack_push", {});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Raised("matrix_stack_push", {}), "matrix_stack_push() - stack is full");
    // 49 pops leave one of the 50 pushed entries, so the stack must not yet report itself empty.
    // The next pop makes it empty.
    for (int i = 0; i < 49; ++i)
        Do("matrix_stack_pop", {});
    EXPECT_EQ(Real("matrix_stack_is_empty", {}), 0);
    Do("matrix_stack_pop", {});
    EXPECT_EQ(Real("matrix_stack_is_empty", {}), 1);
    // On an empty stack this overwrites entry 0. Without the reset by the pop that follows, the
    // top would still be the translation.
    Do("matrix_stack_set", {Array(expected.data(), 16)});
    Do("matrix_stack_pop", {});
    EXPECT_EQ(Numbers("matrix_stack_top", {}), identity);
    // push(T) then push(R) leaves R x T: rotated first, then translated.
    Do("matrix_stack_push", {Array(t.data(), 16)});
    Do("matrix_stack_push", {Array(r.data(), 16)});
    std::vector<double> top = Numbers("matrix_stack_top", {});
    // (1, 0, 0) is rotated to (0, -1, 0) and then moved by (10, 20, 30), giving (10, 19, 30).
    // Multiplied the other way round, it would be moved first to (11, 20, 30) and then rotated to
    // (20, -11, 30).
    std::vector<double> v = Numbers("matrix_transform_vertex", {Array(top.data(), 16), Num(1), Num(0), Num(0)});
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], 10, 1e-5);
    EXPECT_NEAR(v[1], 19, 1e-5);
    EXPECT_NEAR(v[2], 30, 1e-5);
    // A wrong kind and a wrong length have messages of their own, as this call and the next show.
    EXPECT_EQ(Raised("matrix_stack_push", {Num(3)}), "matrix_stack_push() - argument must be matrix");
    EXPECT_EQ(Raised("matrix_stack_push", {Array({1, 2})}), "matrix_stack_push() - matrix not valid");
    EXPECT_EQ(Numbers("matrix_stack_top", {}), top) << "a refused matrix leaves the stack as it was";
    EXPECT_EQ(Raised("matrix_stack_set", {Array({1, 2})}), "matrix_stack_set() - Illegal matrix");
}

TEST_F(Builtins3DTest, LightsReadBackAsDefined) {
    Do("draw_light_define_direction", {Num(0), Num(0), Num(0), Num(-2), Num(0xFFFFFF)});
    // The direction (0, 0, -2) is stored at length 1 and pointing the opposite way, so z becomes
    // 1. Reading it back turns the sign again but not the length, so draw_light_get reports -1,
    // not -2.
    EXPECT_EQ(g_LightState.lights[0].direction[2], 1.0f);
    EXPECT_EQ(g_LightState.lights[0].direction[3], 1.0f);
    EXPECT_EQ(Numbers("draw_light_get", {Num(0)}), (std::vector<double>{0, 0, 0, 0, -1, 1, 4294967295.0}));
    Do("draw_light_enable", {Num(0), RValue_Bool(true)});
    // Only the first number changes, so it is the enabled value. The second is 0 for this
    // directional light and 1 for the point light below.
    EXPECT_EQ(Numbers("draw_light_get", {Num(0)}), (std::vector<double>{1, 0, 0, 0, -1, 1, 4294967295.0}));
    EXPECT_EQ(g_GRState.lights.lights[0].enabled, 1);
    // The graphics side holds the direction with the sign the script gave it, opposite to the one
    // in g_LightState.
    EXPECT_EQ(g_GRState.lights.lights[0].vector[2], -1.0f);
    Do("draw_light_define_point", {Num(3), Num(10), Num(20), Num(30), Num(100), Num(0x0000FF)});
    // Position and range come back unchanged. The colour gains full alpha: 0x0000FF becomes
    // 0xFF0000FF, which is 4278190335.
    EXPECT_EQ(Numbers("draw_light_get", {Num(3)}), (std::vector<double>{0, 1, 10, 20, 30, 100, 4278190335.0}));
    Do("draw_light_define_ambient", {Num(0x123456)});
    // Unlike a light's colour, the ambient colour reads back without alpha: 1193046 is 0x123456.
    EXPECT_EQ(Real("draw_light_get_ambient", {}), 1193046);
    EXPECT_EQ(g_GRState.lights.ambient[3], 1.0f);
    // 8 is the first index past the end, and -1 further down is the last one before the start. The
    // setters share one message, while draw_light_get has its own.
    EXPECT_EQ(Raised("draw_light_enable", {Num(8), RValue_Bool(true)}),
              "Light index out of range - must be between 0 and 7 (inclusive)");
    EXPECT_EQ(Raised("draw_light_define_point", {Num(-1), Num(0), Num(0), Num(0), Num(1), Num(0)}),
              "Light index out of range - must be between 0 and 7 (inclusive)");
    EXPECT_EQ(Raised("draw_light_get", {Num(-1)}), "draw_light_get() - light index out of range");
    EXPECT_EQ(Real("draw_flush", {}), 0);
    EXPECT_EQ(Real("draw_texture_flush", {}), 0);
}

TEST_F(Builtins3DTest, TextureFlushTakesOffWhatCanBeMadeAgainAndKeepsSurfaces) {
    // Four pixels of four bytes, each a different colour, so that rows, columns or channels in the
    // wrong order would show when the texture is read back.
    const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    D3DTexture* t = GR_Texture_CreateFromPixels(pixels, sizeof pixels, 2, 2, kTexFormat_RGBA8);
    ASSERT_NE(t, nullptr);
    // Brought onto the device on purpose. Otherwise the flush might have nothing to take off, and
    // the check after it would prove nothing.
    GR_Texture_MakeResident(t);
    ASSERT_TRUE(t->flags & kTexFlag_Resident);
    const int32_t s = Surface(4, 4);
    // Clearing acts on the current target, so the surface must be the target while its colour is
    // laid down.
    ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
    GR_ClearColour(0xFF336699u);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(Real("draw_texture_flush", {}), 0);
    EXPECT_FALSE(t->flags & kTexFlag_Resident) << "off the device";
    // A surface holds what was drawn into it and nothing to make it again from: it stays.
    EXPECT_EQ(Real("surface_getpixel", {S(s), Num(1), Num(1)}), 0x336699);
    // Used again, the texture is made again from its pixels.
    GR_Texture_SetStage(0, t, false);
    // Binding the texture to a stage was enough to bring it back; the test does not ask for it to
    // be made resident a second time.
    EXPECT_TRUE(t->flags & kTexFlag_Resident);
    uint8_t* back = GR_Texture_ReadPixels(t, 0, 0, 2, 2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back, pixels, sizeof pixels), 0);
    // The pixels come back in an array that the caller owns.
    delete[] back;
    // The stage is emptied first, so that it does not go on pointing at a texture that has been
    // freed.
    GR_Texture_SetStage(0, nullptr, true);
    GR_Texture_Free(t);
}

TEST_F(Builtins3DTest, SurfaceTargetsGrabsAndRefusals) {
    const int32_t s = Surface(8, 8);
    // 0 is a valid id, so only a negative one means failure.
    ASSERT_GE(s, 0);
    // A grab partly outside: zeros where it lies outside.
    ASSERT_TRUE(GR_Surface_SetTarget(0, s, -1));
    GR_ClearColour(0xFF336699u);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // The grab starts two pixels left of and above the surface. Its pixel (2, 2) is therefore
    // surface pixel (0, 0), and only its last two rows and columns hold the clear colour.
    CBitmap32* grab = GR_Surface_Screenshot_Part(s, -2, -2, 4, 4);
    ASSERT_NE(grab, nullptr);
    for (uint32_t y = 0; y < 4; ++y) {
        uint8_t* row = nullptr;
        uint32_t stride = 0;
        // Lock is asked for row y itself, so row already points at the first pixel of that row and
        // the stride is not needed. Each row is unlocked before the next is locked.
        ASSERT_TRUE(grab->Lock(y, &row, &stride));
        for (uint32_t x = 0; x < 4; ++x) {
            uint32_t px;
            // Copied byte by byte into an integer, which avoids reading the byte buffer through a
            // pointer of another type.
            std::memcpy(&px, row + 4 * x, 4);
            EXPECT_EQ(px, x < 2 || y < 2 ? 0u : 0xFF336699u) << x << ", " << y;
        }
        grab->Unlock();
    }
    delete grab;
    // The surface already the target: an entry is pushed, the back end is not touched.
    EXPECT_EQ(Real("surface_set_target", {S(s)}), 1);
    // Taken after the first call has made the surface the target, so that it shows whether the
    // second call adds a level in the back end.
    const int32_t level = GR_Target_TopIndex();
    EXPECT_EQ(Real("surface_set_target", {S(s)}), 1);
    EXPECT_EQ(GR_Target_TopIndex(), level);
    // The two stacks differ now: the script's has two entries for the one surface, the back end's
    // only one level. Each reset must take off just one script entry, so the surface is still the
    // target after the first.
    EXPECT_EQ(g_Surfaces.stackCount, 2);
    EXPECT_EQ(Real("surface_reset_target", {}), 1);
    EXPECT_EQ(GR_Target_TopIndex(), level);
    EXPECT_EQ(Real("surface_get_target", {}), s);
    // In use: neither resized nor freed.
    EXPECT_EQ(Raised("surface_resize", {S(s), Num(16), Num(16)}),
              "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
              "surface stack.");
    EXPECT_EQ(Real("surface_get_width", {S(s)}), 8);
    // The refusal must also leave the surface in place, which the next line checks.
    EXPECT_NE(Raised("surface_free", {S(s)}), "");
    EXPECT_EQ(Real("surface_exists", {S(s)}), 1);
    EXPECT_EQ(Real("surface_reset_target", {}), 1);
    // Both entries are gone now, so no surface is the target and the resize below is allowed.
    EXPECT_EQ(Real("surface_get_target", {}), -1);
    // Stage 4: the console message, nothing changed.
    g_DrawConsole.clear();
    // A stage out of range is answered with 0 and a console line, not with a script error.
    EXPECT_EQ(Real("surface_set_target_ext", {Num(4), S(s)}), 0);
    EXPECT_EQ(g_DrawConsole, "surface_set_target failing as stage not valid 4 0\n");
    EXPECT_EQ(Real("surface_get_target_ext", {Num(4)}), -1);
    EXPECT_EQ(Real("surface_get_target_ext", {Num(-1)}), -1);
    // Resized when free: same id, new size.
    EXPECT_EQ(Real("surface_resize", {S(s), Num(16), Num(4)}), 1);
    EXPECT_EQ(Real("surface_get_width", {S(s)}), 16);
    EXPECT_EQ(Real("surface_get_height", {S(s)}), 4);
    EXPECT_EQ(Raised("surface_resize", {S(s), Num(8193), Num(4)}), "Invalid surface dimensions");
    // Depth buffers disabled: surfaces made afterwards have none.
    EXPECT_EQ(Real("surface_has_depth", {S(s)}), 1);
    // The setting is looked at when a surface is made. The surface s, made earlier, has depth,
    // while flat, made next, has none.
    Do("surface_depth_disable", {RValue_Bool(true)});
    EXPECT_EQ(Real("surface_get_depth_disable", {}), 1);
    const int32_t flat = Surface(4, 4);
    EXPECT_EQ(Real("surface_get_texture_depth", {S(flat)}), -1);
    EXPECT_EQ(Real("surface_has_depth", {S(flat)}), 0);
    Do("surface_depth_disable", {RValue_Bool(false)});
    // Freed and missing ids are refused; -1 and undefined do nothing.
    Do("surface_free", {S(flat)});
    EXPECT_EQ(Real("surface_exists", {S(flat)}), 0);
    EXPECT_EQ(Raised("surface_getpixel", {S(flat), Num(0), Num(0)}), "Trying to use non-existing surface.");
    // The id was valid until a moment ago. Each built-in words its refusal of a missing surface in
    // its own way.
    EXPECT_EQ(Raised("surface_has_depth", {S(flat)}), "surface_has_depth() - surface does not exist!");
    EXPECT_EQ(Raised("surface_free", {Num(-1)}), "");
    EXPECT_EQ(Raised("surface_free", {RValue_Undefined()}), "");
    EXPECT_EQ(Raised("surface_create_ext", {Num(1), Num(1), Num(1)}), "surface_create_ext() not supported");
    // This agrees with surface_format_is_supported, which answers 0 for format 7 at the end of the
    // test. The line break belongs to the message.
    EXPECT_EQ(Raised("surface_create", {Num(4), Num(4), Num(7)}), "Surface can't be created with format 7\n");
    // The 4-bit format: made when the device supports it, else the platform message.
    const bool four = Real("surface_format_is_supported", {Num(11)}) == 1;
    // The outcome depends on the device, but creation and query must agree: if the query says 1,
    // no error may be raised.
    EXPECT_EQ(Raised("surface_create", {Num(4), Num(4), Num(11)}),
              four ? "" : "Platform doesn't support surface created with format 11\n");
    EXPECT_EQ(Real("surface_format_is_supported", {Num(6)}), 1);
    EXPECT_EQ(Real("surface_format_is_supported", {Num(7)}), 0);
}

// Rectangles whose far edge passes the 32-bit range lie outside every surface: nothing is read, written or copied.
TEST_F(Builtins3DTest, RectanglesReachingPastThe32BitRangeTouchNothing) {
    const int32_t source = Surface(8, 8), target = Surface(8, 8);
    // Two different colours, so that a stray copy from source to target would change the pixel
    // read below from 0x112233 to 0x336699.
    for (auto [surface, colour] : {std::pair{source, 0xFF336699u}, std::pair{target, 0xFF112233u}}) {
        ASSERT_TRUE(GR_Surface_SetTarget(0, surface, -1));
        GR_ClearColour(colour);
        ASSERT_TRUE(GR_Surface_ResetTarget());
    }
    const fs::path file = fs::temp_directory_path() / ("tavell_b3d_edges_" + std::to_string(getpid()) + ".png");
    RValue name = RValue_Undefined();
    RValue_SetString(&name, file.string().c_str());
    struct Rect {
        double x, y, w, h;
    };
    // The far edges are 1000 + 2147483520 = 2147484520 and -2000000000 - 2000000000 = -4000000000,
    // both outside the 32-bit range. Wrapped to 32 bits, the second would become 294967296, and
    // the rectangle would seem to cover the whole surface.
    for (const Rect& r : {Rect{1000, 0, 2147483520, 1}, Rect{0, 1000, 1, 2147483520},
                          Rect{-2000000000, 0, -2000000000, 1}, Rect{0, -2000000000, 1, -2000000000}}) {
        RValue n = RValue_Undefined();
        // Each round hands over its own copy of the path, so name itself stays usable for the next
        // round and is freed once after the loop.
        RValue_Copy(&n, &name);
        // An empty rectangle is not an error: the call raises nothing, and no file is written.
        EXPECT_EQ(Raised("surface_save_part", {S(source), n, Num(r.x), Num(r.y), Num(r.w), Num(r.h)}), "");
        EXPECT_FALSE(fs::exists(file)) << r.x << ", " << r.y;
        // Source and destination use the same far-off position, so neither side of the copy
        // touches a surface.
        EXPECT_EQ(Raised("surface_copy_part",
                         {S(target), Num(r.x), Num(r.y), S(source), Num(r.x), Num(r.y), Num(r.w), Num(r.h)}),
                  "");
        EXPECT_EQ(Real("surface_getpixel", {S(target), Num(1), Num(1)}), 0x112233) << r.x << ", " << r.y;
    }
    RValue_Free(&name);
    // Normally there is nothing to remove, which is not an error. If a check above failed, this
    // takes away the file that was written.
    fs::remove(file);
}

} // namespace
