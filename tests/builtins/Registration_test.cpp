// The "Game.." and "Misc.." registrars: every listed name in its group's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GameBuiltins.h"
#include "game/MiscBuiltins.h"
#include "script/Function.h"
#include "tests/builtins/RegisteredNames.h"

namespace {

int32_t ArgCount(const char* name) {
    int32_t id = -1;
    return Function_Find(name, &id) ? BuiltinFunctionTable[id].argCount : -100;
}

}  // namespace

TEST(GameRegistrar, InstanceAndRoomEntriesFollowTheMotionEntriesInOrder) {
    std::vector<std::string> names = RegisteredBy(InitGameFunctions);
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "move_random");
    EXPECT_EQ(names[53], "instance_find");
    EXPECT_EQ(names[93], "scheduler_resolution_get");
    EXPECT_EQ(names[94], "point_in_rectangle");
    EXPECT_EQ(names.back(), "rectangle_in_circle");
    EXPECT_EQ(ArgCount("instance_destroy"), -1);
    EXPECT_EQ(ArgCount("instance_place_list"), 5);
    EXPECT_EQ(ArgCount("game_end"), -1);
    EXPECT_EQ(ArgCount("game_change"), 2);
    Function_Shutdown();
}

TEST(MiscRegistrar, AllEntriesInOrderWithSharedFunctions) {
    std::vector<std::string> names = RegisteredBy(InitMiscFunctions);
    // The 66 flexpanel built-ins come first, then the group's own 115.
    ASSERT_EQ(names.size(), 181u);
    EXPECT_EQ(names.front(), "flexpanel_create_node");
    EXPECT_EQ(names[65], "flexpanel_node_style_set_height");
    EXPECT_EQ(names[66], "event_inherited");
    EXPECT_EQ(names[66 + 5], "external_define");
    EXPECT_EQ(names[66 + 107], "game_set_speed");
    EXPECT_EQ(names.back(), "extension_get_option_value");
    int32_t a = -1, b = -1, c = -1;
    ASSERT_TRUE(Function_Find("variable_instance_exists", &a));
    ASSERT_TRUE(Function_Find("variable_struct_exists", &b));
    ASSERT_TRUE(Function_Find("struct_exists", &c));
    EXPECT_EQ(BuiltinFunctionTable[a].function, BuiltinFunctionTable[b].function);
    EXPECT_EQ(BuiltinFunctionTable[a].function, BuiltinFunctionTable[c].function);
    EXPECT_EQ(ArgCount("event_perform_object"), 3);
    EXPECT_EQ(ArgCount("extension_get_option_value"), 2);
    Function_Shutdown();
}
