// The FX built-ins called as the interpreter calls them, over the layer built-ins' game (which has no shaders
// and no scripts, so no FX object can be made): argument counts and kinds with their texts, and the layer
// built-ins' answers for layers that are missing or carry no FX object, and the room's list of effect layers as
// layers with FX objects come and go.
#include <string>
#include <vector>

#include "particles/EffectsManager.h"
#include "particles/FXFunctions.h"
#include "particles/FilterHost.h"
#include "rooms/builtins/LayerBuiltins.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerDraw.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/ScriptMethod.h"
#include "script/WeakRef.h"
#include "tests/rooms/LayerBuiltinsFixture.h"

namespace {

class FXBuiltinsTest : public LayerBuiltinsTest {
  protected:
    void SetUp() override {
        LayerBuiltinsTest::SetUp();
        // Another fixture of this program may have filled the table with its own group only.
        int32_t id;
        if (!Function_Find("fx_create", &id)) FX_RegisterBuiltins();
        if (!Function_Find("layer_create", &id)) LayerFunctions_RegisterGeneral();
    }
};

TEST_F(FXBuiltinsTest, WrongCountsAndArgumentsReportTheirTexts) {
    struct Case {
        const char* name;
        int32_t argc;
        const char* expected;
    };
    const Case cases[] = {
        {"fx_create", 0, "fx_create() - wrong number of arguments"},
        {"fx_get_name", 2, "fx_get_name() - wrong number of arguments"},
        {"fx_get_name", 1, "fx_get_name() - parameter should be an FX object"},
        {"fx_get_parameter_names", 1, "fx_get_parameter_names() - parameter should be an FX object"},
        {"fx_get_parameter", 2, "fx_get_parameter() - first parameter should be an FX object"},
        {"fx_get_parameters", 1, "fx_get_parameters() - parameter should be an FX object"},
        {"fx_get_single_layer", 1, "fx_get_single_layer() - parameter should be an FX object"},
        {"fx_set_parameter", 2, "fx_set_parameter() - wrong number of arguments"},
        {"fx_set_parameter", 4, "fx_set_parameter() - first parameter should be an FX object"},
        {"fx_set_parameters", 2, "fx_set_parameters() - first parameter should be an FX object"},
        {"fx_set_single_layer", 2, "fx_set_single_layer() - first parameter should be an FX object"},
        {"layer_set_fx", 1, "layer_set_fx() - wrong number of arguments"},
        {"layer_set_fx", 2, "layer_set_fx() - second parameter should be an FX object"},
        {"layer_get_fx", 0, "layer_get_fx() - wrong number of arguments"},
        {"layer_clear_fx", 2, "layer_clear_fx() - wrong number of arguments"},
        {"layer_enable_fx", 1, "layer_enable_fx() - wrong number of arguments"},
        {"layer_fx_is_enabled", 0, "layer_fx_is_enabled() - wrong number of arguments"},
    };
    for (const Case& c : cases) {
        RValue r = CallN(c.name, c.argc, {}, true);
        const std::string initial = std::string(c.name) == "fx_get_single_layer" ? "number:0"
                                    : std::string(c.name) == "layer_fx_is_enabled" ? "number:1"
                                                                                     : "number:-1";
        EXPECT_EQ(Describe(r), initial) << c.name;
        RValue_Free(&r);
        EXPECT_EQ(Err(), c.expected) << c.name << " with " << c.argc;
    }
}

TEST_F(FXBuiltinsTest, LayersWithoutFXObjects) {
    EXPECT_EQ(Show("fx_create", {Str("_filter_missing")}), "number:-1") << "no shader of that name";
    EXPECT_EQ(Err(), "");
    // A layer name written in capitals finds the layer; a missing one answers enabled.
    EXPECT_EQ(Show("layer_fx_is_enabled", {Str("INSTANCES")}), "number:1");
    Do("layer_enable_fx", {Str("Instances"), RValue_Bool(false)});
    EXPECT_EQ(Show("layer_fx_is_enabled", {Str("instances")}), "number:0");
    EXPECT_EQ(LayerById(10)->effectEnabledRequested, 0);
    EXPECT_EQ(LayerById(10)->effectEnabled, 1) << "drawing takes the flag at the next step";
    EXPECT_EQ(Show("layer_fx_is_enabled", {Str("no_such_layer")}), "number:1");
    // A layer whose effect value is a struct that is not an FX object has no FX object.
    RValue plain = RValue_Undefined();
    Object_InitStruct(&plain);
    Layer_SetEffect(LayerById(11), plain);
    RValue_Free(&plain);
    EXPECT_EQ(Show("layer_get_fx", {Str("Background")}), "number:-1");
    EXPECT_EQ(Show("layer_get_fx", {Ref(REF_Layer, 11)}), "number:-1");
    Do("layer_clear_fx", {Num(11)});
    EXPECT_EQ(RValue_GetKind(&LayerById(11)->effect), RVK_Undefined);
    EXPECT_EQ(Show("layer_clear_fx", {Str("no_such_layer")}), "number:-1");
    EXPECT_EQ(Err(), "");
}

TEST_F(FXBuiltinsTest, LayersGivenEffectsAndDestroyedLeaveTheEffectLayers) {
    static EffectInfo info;
    info.name = "_filter_test";
    info.type = kFXKind_Filter;
    auto* fx = new FXStruct();
    fx->info = &info;
    fx->SetHost(new FilterHost(-1, &info));
    RValue held = RValue_Undefined();
    RValue_SetObject(&held, fx);
    auto fxArg = [&] {
        RValue v = RValue_Undefined();
        RValue_Copy(&v, &held);
        return v;
    };
    Do("layer_set_fx", {Str("Instances"), fxArg()});
    const int32_t listed = Current()->effectLayerIds.count;
    // A game that makes a layer with an effect and destroys it every frame.
    for (int32_t frame = 0; frame < 40; ++frame) {
        RValue layer = Call("layer_create", {Num(500 + frame)});
        Do("layer_set_fx", {layer, fxArg()});
        Do("layer_destroy", {layer});
        EffectsManager::Step();
    }
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(Current()->effectLayerIds.count, listed) << "the destroyed layers' ids stay listed";
    ASSERT_GE(listed, 1);
    EXPECT_EQ(Current()->effectLayerIds.items[listed - 1], 10) << "the live layer keeps its place";
    const int32_t stepped = fx->lastSteppedFrame;
    EffectsManager::Step();
    EXPECT_EQ(fx->lastSteppedFrame, stepped + 1) << "the live layer's FX object is still stepped";
    Do("layer_clear_fx", {Str("Instances")});
    RValue_Free(&held);
}

TEST_F(FXBuiltinsTest, ARoomsLayerKeepsTheObjectsItTookFromTheRoomData) {
    // A room built from the room data takes the FX object and the script methods of its layer; the room data's
    // layer then lets them go (layer_clear_fx or layer_script_begin with the room data as the target room). The
    // built room's layer still holds them, so the collector keeps them.
    CRoom* data = RoomList.At(0);
    ASSERT_NE(data, nullptr);
    CLayer* source = Room_FindLayer(data, 10);
    ASSERT_NE(source, nullptr);
    static EffectInfo info;
    info.name = "_filter_test";
    info.type = kFXKind_Filter;
    struct Case {
        const char* what;
        void (*set)(CLayer*, const RValue&);
        RValue CLayer::*field;
    };
    const Case cases[] = {{"effect", Layer_SetEffect, &CLayer::effect},
                          {"begin script", Layer_SetBeginScript, &CLayer::beginScript},
                          {"end script", Layer_SetEndScript, &CLayer::endScript}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RValue held = RValue_Undefined();
        if (c.field == &CLayer::effect) {
            auto* fx = new FXStruct();
            fx->info = &info;
            fx->SetHost(new FilterHost(-1, &info));
            RValue_SetObject(&held, fx);
        } else {
            RValue_NewMethod(&held);
        }
        ScriptObject* object = held.obj;
        c.set(source, held);
        RValue_Free(&held);
        WeakRef* watch = WeakRef_Create(object);
        GCRoots_Add(watch);
        CRoom built;
        Room_BuildLayers(&built, data);
        c.set(source, RValue_Real(-1));
        GC_CollectAll();
        EXPECT_EQ(watch->target, object) << "collected while a layer held it";
        CLayer* copy = Room_FindLayer(&built, 10);
        ASSERT_NE(copy, nullptr);
        if (watch->target) EXPECT_EQ((copy->*c.field).obj, object);
        Room_ClearLayers(&built);
        GCRoots_Remove(watch);
    }
}

}  // namespace
