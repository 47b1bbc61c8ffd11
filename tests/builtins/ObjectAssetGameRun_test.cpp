// The object built-ins played through the player: what a game reads of its object types (existence, sprite,
// mask, parent, flags), what the setters change, and the instances created after a change taking it on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

class ObjectAssetRun : public GameRun {};

// Objects: 0 the controller, 1 obj_p (persistent, sprite 0), 2 obj_c (child of obj_p, sprite 1).
constexpr const char* kLayout = R"(
sprite spr_a 8 8 box ffffff
sprite spr_b 4 4 box ff0000
object obj_ctl
  event 3 0 ctl_step
object obj_p persistent sprite=spr_a
object obj_c parent=obj_p sprite=spr_b
room rm 64 64 30
  instance obj_ctl 0 0
)";

// show_debug_message of the variable v of the instance in global i.
std::string InstanceVariable(const std::string& v) {
    return "asm push.v global.i\nasm push.v stacktop." + v +
           "\nasm push.s \"> {0}\"\nasm conv.s.v\nasm call.i show_debug_message 2\nasm popz.v\n";
}

TEST_F(ObjectAssetRun, GettersReadTheObjectTypesAndSettersChangeThemForNewInstances) {
    struct Case {
        const char* call;
        const char* printed;
    };
    const Case cases[] = {
        {"object_exists(1)", "1"},
        {"object_exists(2)", "1"},
        // The player's own internal object type follows the game's.
        {"object_exists(3)", "1"},
        {"object_exists(4)", "0"},
        {"object_exists(-1)", "0"},
        {"object_get_sprite(1)", "ref sprite spr_a"},
        {"object_get_sprite(2)", "ref sprite spr_b"},
        {"object_get_sprite(0)", "ref sprite -1"},
        {"object_get_mask(1)", "ref sprite -1"},
        {"object_get_parent(2)", "ref object obj_p"},
        {"object_get_parent(1)", "ref object -1"},
        {"object_get_persistent(1)", "1"},
        {"object_get_persistent(2)", "0"},
        {"object_get_visible(1)", "1"},
        {"object_get_solid(2)", "0"},
        {"object_get_physics(1)", "0"},
        {"object_is_ancestor(2, 1)", "1"},
        {"object_is_ancestor(1, 2)", "0"},
    };
    std::string script;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        script += "show_debug_message(\"> {0}\", " + std::string(c.call) + ")\n";
        expected.push_back(c.printed);
    }
    // The setters, read back, and an instance of each object made afterwards.
    script += "object_set_mask(2, 0)\nobject_set_persistent(2, true)\nobject_set_persistent(1, false)\n"
              "object_set_solid(2, true)\nobject_set_visible(2, false)\n"
              "show_debug_message(\"> {0} {1} {2} {3} {4}\", object_get_mask(2), object_get_persistent(2), "
              "object_get_persistent(1), object_get_solid(2), object_get_visible(2))\n"
              "i = instance_create_depth(20, 20, 0, 2)\n" +
              InstanceVariable("mask_index") + InstanceVariable("persistent") + InstanceVariable("solid") +
              InstanceVariable("visible") + InstanceVariable("bbox_right") +
              "i = instance_create_depth(20, 20, 0, 1)\n" + InstanceVariable("persistent") +
              InstanceVariable("visible") + "game_end()";
    // The child's mask is the 8 x 8 sprite 0, so its box reaches x = 28 although it shows the 4 x 4 sprite 1.
    expected.insert(expected.end(), {"ref sprite spr_a 1 0 1 0", "ref sprite spr_a", "1", "1", "0", "28", "0", "1"});
    const EntryRunResult r = Play(Game("objects.win", ".code ctl_step\n" + ScriptText::Body(script), kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), expected) << r.output;
}

TEST_F(ObjectAssetRun, AnObjectThatDoesNotExistIsReportedByTheBuiltinThatNamesIt) {
    const char* calls[] = {"object_get_sprite(4)", "object_get_mask(-1)",      "object_get_parent(9)",
                           "object_get_visible(4)", "object_get_persistent(4)", "object_get_physics(4)",
                           "object_set_mask(4, 0)", "object_set_solid(4, true)", "object_set_visible(4, true)",
                           "object_set_persistent(4, true)"};
    // Each call in a try of its own: each ends in its built-in's message.
    std::string step;
    for (size_t k = 0; k < std::size(calls); ++k)
        step += gamesrc::TryPrintError("t" + std::to_string(k),
                                       ScriptText::Body(calls[k]) + gamesrc::Say("not reached"));
    const EntryRunResult r = Play(Game("noobject.win", ".code ctl_step locals=1\n" + step + gamesrc::End(), kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> printed = Marked(r.output);
    ASSERT_EQ(printed.size(), std::size(calls)) << r.output;
    for (size_t k = 0; k < printed.size(); ++k) {
        const std::string name = std::string(calls[k]).substr(0, std::string(calls[k]).find('('));
        EXPECT_EQ(printed[k].rfind("caught: " + name + " argument 1 invalid reference to (object)", 0), 0u)
            << calls[k] << "\n" << r.output;
    }
}

}  // namespace
