// Games with filter definitions (FEDS) and a filter shader run through the built player: the FX built-ins make FX
// objects, read and write their parameters and attach them to layers; a layer named after a filter and a layer
// carrying stored effect data draw through the filter's shader (whole-target and single-layer passes, read back
// from the frame the player wrote).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/graphics/ImageTools.h"
#include "tests/sprites/SpriteGameRun.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/EffectChunkWriter.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/ShaderChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu, kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u;

// The tint filter: its colour g_tint (green by default), and parameters of the other kinds for the built-ins.
const char* const kTintDefinition = R"({"name": "_filter_tint", "displayname": "Tint", "type": "filter",
  "parameters": [
    {"name": "g_tint", "type": "float", "elements": 4, "defaults": [0, 1, 0, 1]},
    {"name": "g_count", "type": "int", "elements": 1, "default": 3},
    {"name": "g_on", "type": "bool", "elements": 1, "default": true},
    {"name": "g_tex", "type": "sampler", "elements": 1, "default": "spr_white", "options": "filter|repeat"}]})";

// What a test changes in the game: the tint filter's definition, the texture register its shader samples (another
// than 0 samples the filter's sampler parameter g_tex there instead of the layer's drawing), the room.
struct Variant {
    std::string definition = kTintDefinition;
    uint32_t textureRegister = 0;
    std::function<void(RoomSpec&)> adjust;
};

class FXGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_fx");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 64 x 48 game: the tint filter's definition and shader, a white and a blue 8 x 8 sprite (each on a page of
    // its own), the assembly text of further scripts, one object (whose Step runs the script, ending the game after
    // it unless asked not to) and a room of these layers and instances; without an end in the Step the game ends
    // after its second frame.
    EntryRunResult Run(const std::vector<RoomLayerSpec>& layers, const std::string& step,
                       const std::vector<RoomInstanceSpec>& instances = {}, const std::string& scripts = "",
                       bool endInStep = true, const Variant& variant = Variant()) {
        GameDataWriter w;
        w.general.gameName = "FXGame";
        std::vector<uint32_t> px(8 * 8, kWhite), blue(8 * 8, kBlue);
        const int page = w.AddTexturePage(8, 8, PNG_EncodeRGBA(px.data(), 8, 8));
        const int bluePage = w.AddTexturePage(8, 8, PNG_EncodeRGBA(blue.data(), 8, 8));
        const TexturePageEntries list = TexturePageEntries_Add(
            w, {TPESpec::Rect(0, 0, 8, 8, int16_t(page)), TPESpec::Rect(0, 0, 8, 8, int16_t(bluePage))});
        SpriteChunk_Add(w, list,
                        {SpriteSpec::Bitmap("spr_white", 8, 8, {0}), SpriteSpec::Bitmap("spr_blue", 8, 8, {1})});
        EffectChunk_Add(w, {{"_filter_tint", variant.definition}});
        ShaderSpec tint;
        tint.name = "_filter_tint_shader";
        tint.vertex = ProgramContainer_Build(ShaderFixture_MatrixVS());
        tint.pixel = ProgramContainer_Build(
            variant.textureRegister ? ShaderFixture_TextureTintPS("g_tex", "g_tint", variant.textureRegister)
                                    : ShaderFixture_TextureTintPS());
        ShaderChunk_Add(w, {tint});
        if (!scripts.empty()) {
            std::string error;
            EXPECT_TRUE(Assembler_Assemble(scripts, w, &error)) << error << "\n" << scripts;
        }
        if (!GameRun_AddLayerRoom(w, "rm_fx", layers, step, instances, endInStep, variant.adjust)) return {};
        return GameRun_PlayFrames(w, dir_, "fx.win");
    }
    fs::path dir_;
};

constexpr auto Background = RoomLayerSpec::Background;
constexpr auto Instances = RoomLayerSpec::Instances;

RoomInstanceSpec At(int32_t x, int32_t y, int32_t id) { return sprite_game_run::At(0, x, y, id); }

// The lines the script printed between its marks "<<" and ">>".
std::string Printed(const std::string& output) {
    const size_t at = output.find("<<\n"), end = output.find(">>\n");
    return at == std::string::npos || end == std::string::npos || end < at ? output : output.substr(at + 3, end - at - 3);
}

TEST_F(FXGameRun, TheBuiltinsMakeFXObjectsAndReadAndWriteTheirParameters) {
    const std::string step = R"(
print("<<")
fx = fx_create("_filter_tint")
print(fx_get_name(fx))
print(fx_get_parameter_names(fx))
print(fx_get_parameter(fx, "g_tint"))
print(fx_get_parameter(fx, "g_count"))
print(fx_get_parameter(fx, "g_on"))
print(fx_get_parameter(fx, "g_tex"))
print(fx_get_parameter(fx, "g_missing"))
print(fx_get_single_layer(fx))
fx_set_parameter(fx, "g_tint", 1, 0, 0)
print(fx_get_parameter(fx, "g_tint"))
fx_set_parameter(fx, "g_count", 7)
print(fx_get_parameter(fx, "g_count"))
fx_set_single_layer(fx, true)
print(fx_get_single_layer(fx))
print(fx_create("_filter_missing"))
print(layer_get_fx("Back"))
layer_set_fx("BACK", fx)
print(fx_get_name(layer_get_fx("back")))
print(layer_fx_is_enabled("Back"))
layer_enable_fx("Back", false)
print(layer_fx_is_enabled("Back"))
print(layer_fx_is_enabled("no_such_layer"))
layer_set_fx("no_such_layer", fx)
layer_clear_fx("Back")
print(layer_get_fx("Back"))
print(fx_get_name(layer_get_fx("filter_tint")))
print(fx_get_single_layer(layer_get_fx("filter_tint")))
p = fx_get_parameters(fx)
print(string_length(string(p)))
print(struct_get(p, "g_tint"))
print(struct_get(p, "g_tex"))
other = fx_create("_filter_tint")
fx_set_parameters(other, p)
print(fx_get_parameter(other, "g_tint"))
print(fx_get_parameter(other, "g_count"))
_filter_alias_info = string_replace_all("{'name': '_filter_tint', 'type': 'filter'}", "'", chr(34))
alias = fx_create("_filter_alias")
print(fx_get_name(alias))
_filter_alias_info = "{}"
print(fx_get_name(fx_create("_filter_alias")))
print(">>")
)";
    EntryRunResult r = Run({Background("Back", 1, 300, kWhite), Instances("filter_tint", 2, 200, {}),
                            Instances("Instances", 3, 100, {100001})},
                           step, {At(0, 0, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Info string found for filter/effect \"_filter_alias\":\n"), std::string::npos) << r.output;
    std::string printed = Printed(r.output);
    const size_t info = printed.find("Info string found");
    if (info != std::string::npos) printed.erase(info, printed.find("}\n", info) + 2 - info);
    EXPECT_EQ(printed,
              "_filter_tint\n"
              "[ \"g_tint\",\"g_count\",\"g_on\",\"g_tex\" ]\n"
              "[ 0,1,0,1 ]\n"
              "3\n"
              "1\n"
              "0\n"
              "-1\n"
              "0\n"
              "[ 1,0,0 ]\n"
              "7\n"
              "1\n"
              "-1\n"
              "-1\n"
              "_filter_tint\n"
              "1\n"
              "0\n"
              "1\n"
              "-1\n"
              "_filter_tint\n"
              "0\n"
              "56\n"
              "[ 1,0,0 ]\n"
              "0\n"
              "[ 1,0,0 ]\n"
              "7\n"
              "_filter_tint\n"
              "_filter_tint\n")
        << r.output;
}

TEST_F(FXGameRun, ALayerNamedAfterTheFilterFiltersEverythingDrawnUpToIt) {
    // White background, then the filter layer (tint green by default), then a white instance drawn unfiltered.
    EntryRunResult r = Run({Background("Back", 1, 300, kWhite), Instances("filter_tint", 2, 200, {}),
                            Instances("Instances", 3, 100, {100001})},
                           "", {At(0, 0, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 8, 8, 64, 48, 0xFF00FF00u)) << "the background tinted green";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 8, 8, kWhite)) << "the instance drawn after the filter";
}

// The tint filter with these parameters: its colour, and a sampler of a sprite.
std::string TintDefinition(const std::string& tint, const std::string& sampler) {
    return R"({"name": "_filter_tint", "displayname": "Tint", "type": "filter", "parameters": [)" + tint +
           R"(, {"name": "g_tex", "type": "sampler", "elements": 1, "default": ")" + sampler +
           R"(", "options": "filter|repeat"}]})";
}

TEST_F(FXGameRun, ATimeModulatedColourRampsFromZero) {
    // The green tint's components are time modulated with a period of a million seconds per unit: in the first
    // frames of the game they are all but 0, so the filter layer blacks out the white background.
    Variant v;
    v.definition = TintDefinition(R"({"name": "g_tint", "type": "float", "elements": 4, "defaults": [0, 1, 0, 1],
                                      "convertValueToTimeModulated": 1000000})",
                                  "spr_white");
    EntryRunResult r = Run({Background("Back", 1, 300, kWhite), Instances("filter_tint", 2, 200, {}),
                            Instances("Instances", 3, 100, {100001})},
                           "", {At(0, 0, 100001)}, "", true, v);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    for (uint32_t x : {8u, 32u, 63u}) {
        const uint32_t c = f.At(x, 24);
        EXPECT_LT((c >> 8) & 0xFF, 8u) << std::hex << c << " at " << x;
        EXPECT_EQ(c & 0xFF, 0u) << std::hex << c << " at " << x;
    }
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 8, 8, kWhite)) << "the instance drawn after the filter";
}

TEST_F(FXGameRun, WithViewsEachViewsPassFiltersItsOwnPortOnly) {
    // Two views side by side show the room through a filter that halves red: each view's pass is cut to its port,
    // so the left half is filtered once like the right one (not again by the second view's pass).
    Variant v;
    v.definition = TintDefinition(R"({"name": "g_tint", "type": "float", "elements": 4, "defaults": [0.5, 1, 1, 1]})",
                                  "spr_white");
    v.adjust = [](RoomSpec& room) {
        room.enableViews = true;
        for (int i = 0; i < 2; ++i) {
            RoomViewSpec view;
            view.visible = true;
            view.xview = view.xport = 32 * i;
            view.yview = view.yport = 0;
            view.wview = view.wport = 32;
            view.hview = view.hport = 48;
            room.views.push_back(view);
        }
    };
    EntryRunResult r = Run({Background("Back", 1, 300, kWhite), Instances("filter_tint", 2, 200, {})}, "", {}, "",
                           true, v);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    for (uint32_t x : {4u, 28u, 36u, 60u}) {
        const uint32_t c = f.At(x, 24);
        EXPECT_NEAR(int(c & 0xFF), 128, 3) << std::hex << c << " at " << x;
        EXPECT_EQ((c >> 8) & 0xFF, 0xFFu) << std::hex << c << " at " << x;
        EXPECT_EQ((c >> 16) & 0xFF, 0xFFu) << std::hex << c << " at " << x;
    }
}

TEST_F(FXGameRun, ASamplerParameterBindsItsSpritesTexture) {
    // The filter's shader samples its sampler parameter (the blue sprite) instead of what was drawn: the red
    // background comes out blue.
    Variant v;
    v.definition = TintDefinition(R"({"name": "g_tint", "type": "float", "elements": 4, "defaults": [1, 1, 1, 1]})",
                                  "spr_blue");
    v.textureRegister = 1;
    EntryRunResult r = Run({Background("Back", 1, 300, kRed), Instances("filter_tint", 2, 200, {})}, "", {}, "", true,
                           v);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 64, 48, kBlue));
}

TEST_F(FXGameRun, ALayerWhoseEffectIsDisabledDrawsUnfiltered) {
    // The instance's Step turns the filter off; the frames after that step draw the white background as it is.
    EntryRunResult r = Run({Background("Back", 1, 300, kWhite), Instances("filter_tint", 2, 200, {}),
                            Instances("Instances", 3, 100, {100001})},
                           "layer_enable_fx(\"filter_tint\", false)", {At(0, 0, 100001)}, "", false);
    EXPECT_EQ(r.status, 0) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 64, 48, kWhite));
}

TEST_F(FXGameRun, StoredEffectDataFiltersItsOwnLayerAsPremultipliedColour) {
    // A red background below a half-transparent white one whose stored effect tints it blue, on its layer alone.
    RoomLayerSpec half = Background("Half", 2, 200, 0x80FFFFFFu);
    half.effectType = "_filter_tint";
    RoomEffectParamSpec blue;
    blue.type = 1;
    blue.name = "g_tint";
    blue.value = "#FFFF0000";
    half.params = {blue};
    EntryRunResult r = Run({Background("Back", 1, 300, kRed), half}, "");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    const uint32_t c = f.At(32, 24);
    const int red = int(c & 0xFF), green = int((c >> 8) & 0xFF), blueLevel = int((c >> 16) & 0xFF);
    // Surface: colour 0.5 white with alpha 0.5 (premultiplied); tinted (0, 0, 0.5, 0.5); over red with one and
    // inverse source alpha: (0.5, 0, 0.5).
    EXPECT_NEAR(red, 128, 3) << std::hex << c;
    EXPECT_EQ(green, 0) << std::hex << c;
    EXPECT_NEAR(blueLevel, 128, 3) << std::hex << c;
}

// The constructor script of the effect "_effect_mark": its struct's methods print what the system calls.
std::string MarkEffectScripts() {
    std::string scripts = ".code bvl_Script__effect_mark\n.script bvl_Script__effect_mark constructor\n";
    const char* const methods[4] = {"room_start", "step", "layer_begin", "layer_end"};
    for (int i = 0; i < 4; ++i)
        scripts += "    push.i " + std::to_string(100001 + i) + "\n    conv.i.v\n    push.i -1\n    conv.i.v\n" +
                   "    call.i method 2\n    pop.v.v self." + methods[i] + "\n";
    for (int i = 0; i < 4; ++i) {
        const std::string name = std::string("bvl_Script_mark_") + methods[i];
        scripts += ".code " + name + "\n.script " + name + "\n" +
                   ScriptText::Body(std::string("print(\"effect ") + methods[i] + "\")");
    }
    return scripts;
}

size_t Count(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size()) ++n;
    return n;
}

TEST_F(FXGameRun, AnEffectsStructHearsTheRoomTheStepAndItsLayersDrawing) {
    EntryRunResult r = Run({Background("Back", 1, 300, kWhite), Instances("effect_mark", 2, 200, {})}, "", {},
                           MarkEffectScripts());
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t start = r.output.find("effect room_start\n"), step = r.output.find("effect step\n"),
                 begin = r.output.find("effect layer_begin\n"), end = r.output.find("effect layer_end\n");
    ASSERT_NE(start, std::string::npos) << r.output;
    ASSERT_NE(step, std::string::npos) << r.output;
    ASSERT_NE(begin, std::string::npos) << r.output;
    ASSERT_NE(end, std::string::npos) << r.output;
    EXPECT_LT(start, step) << r.output;
    EXPECT_LT(step, begin) << r.output;
    EXPECT_LT(begin, end) << r.output;
}

// One FX object on two layers is stepped once per frame, and each layer calls its layer methods.
TEST_F(FXGameRun, AnFXObjectSharedByTwoLayersIsSteppedOncePerFrame) {
    // The instance's Step (which does not end the game here) puts the effect on the second layer too.
    RoomLayerSpec second = Instances("Second", 4, 250, {});
    EntryRunResult r = Run({Background("Back", 1, 300, kWhite), second, Instances("effect_mark", 2, 200, {}),
                            Instances("Instances", 3, 100, {100001})},
                           "print(\"frame\")\nlayer_set_fx(\"Second\", layer_get_fx(\"effect_mark\"))",
                           {At(0, 0, 100001)}, MarkEffectScripts(), false);
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t frames = Count(r.output, "frame\n"), steps = Count(r.output, "effect step\n"),
                 begins = Count(r.output, "effect layer_begin\n");
    ASSERT_GE(frames, 2u) << r.output;
    EXPECT_LE(steps, frames) << r.output;
    EXPECT_GE(steps + 1, frames) << r.output;
    EXPECT_GE(begins, 2 * frames - 2) << "both layers draw through it: " << r.output;
}

TEST_F(FXGameRun, AStepThatClearsItsOwnLayersEffectLeavesTheNextLayerStepped) {
    // "_effect_drop" (scripts 100005 and 100006) clears its own layer's effect in its first step. Its layer comes
    // first in the room's list of effect layers, and the effect on the layer after it is still stepped in that
    // same frame.
    const std::string scripts = MarkEffectScripts() +
                                ".code bvl_Script__effect_drop\n.script bvl_Script__effect_drop constructor\n"
                                "    push.i 100006\n    conv.i.v\n    push.i -1\n    conv.i.v\n"
                                "    call.i method 2\n    pop.v.v self.step\n"
                                ".code bvl_Script_drop_step\n.script bvl_Script_drop_step\n" +
                                ScriptText::Body("layer_clear_fx(\"effect_drop\")\nprint(\"drop step\")");
    EntryRunResult r = Run({Background("Back", 1, 300, kWhite), Instances("effect_drop", 2, 150, {}),
                            Instances("effect_mark", 4, 200, {})},
                           "", {}, scripts);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Count(r.output, "drop step\n"), 1u) << r.output;
    EXPECT_NE(r.output.find("drop step\neffect step\n"), std::string::npos) << r.output;
}

TEST_F(FXGameRun, ALayersEffectPassEndsWithTheEffectItBeganWith) {
    // The layer's begin script (script 100005, run inside the layer's effect pass) clears the layer's effect, or
    // destroys the layer: the effect that began the pass still ends it.
    for (const char* drop : {"layer_clear_fx(\"effect_mark\")", "layer_destroy(\"effect_mark\")"}) {
        const std::string scripts = MarkEffectScripts() + ".code bvl_Script_drop\n.script bvl_Script_drop\n" +
                                    ScriptText::Body(std::string(drop) + "\nprint(\"dropped\")");
        EntryRunResult r = Run({Background("Back", 1, 300, kWhite), Instances("effect_mark", 2, 200, {}),
                                Instances("Instances", 3, 100, {100001})},
                               "layer_script_begin(\"effect_mark\", 100005)", {At(0, 0, 100001)}, scripts, false);
        EXPECT_EQ(r.status, 0) << drop << "\n" << r.output;
        EXPECT_EQ(Count(r.output, "effect layer_begin\n"), 1u) << drop << "\n" << r.output;
        EXPECT_NE(r.output.find("effect layer_begin\ndropped\neffect layer_end\n"), std::string::npos)
            << drop << "\n" << r.output;
    }
}

TEST_F(FXGameRun, AParameterWithoutAValueReadsAsUndefined) {
    // g_level has no defaults (a scalar without "elements"): until the game sets it, both readers give undefined.
    Variant v;
    v.definition = R"({"name": "_filter_tint", "type": "filter", "parameters": [
        {"name": "g_tint", "type": "float", "elements": 4, "defaults": [0, 1, 0, 1]},
        {"name": "g_level", "type": "float", "default": 2}]})";
    const std::string step = R"(
print("<<")
fx = fx_create("_filter_tint")
print(fx_get_parameter(fx, "g_level"))
p = fx_get_parameters(fx)
print(struct_get(p, "g_level"))
print(struct_get(p, "g_tint"))
fx_set_parameter(fx, "g_level", 0.5)
print(fx_get_parameter(fx, "g_level"))
print(">>")
)";
    EntryRunResult r = Run({Instances("Instances", 3, 100, {100001})}, step, {At(0, 0, 100001)}, "", true, v);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Printed(r.output), "undefined\nundefined\n[ 0,1,0,1 ]\n0.50\n") << r.output;
}

}  // namespace
