// The whole registration: every name of every group's table is entered once, inside its group, and no group
// enters anything else; the "Game.." and "Misc.." registrars: every listed name in its group's order.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/ConsoleOutput.h"
#include "game/GameBuiltins.h"
#include "game/InitBVLFunctions.h"
#include "game/MiscBuiltins.h"
#include "rooms/CameraFunctions.h"
#include "script/Function.h"
#include "tests/builtins/BuiltinGroupNames.h"
#include "tests/builtins/RegisteredNames.h"

namespace {

// The start-up log as the master registration writes it: each line it logs, with the table's entry count then.
struct GroupMarks : OutputChannel {
    std::vector<std::pair<std::string, int32_t>> marks;
    void Output(const char* format, ...) override {
        char text[64];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::string line = text;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        marks.push_back({line, BuiltinFunctionCount});
    }
};

std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

TEST(Registration, EveryGroupEntersExactlyTheNamesOfItsTable) {
    // Start-up's order: the camera built-ins, then the groups.
    Function_Shutdown();
    InitCameraFunctions();
    GroupMarks log;
    OutputChannel* saved = g_StartupLog;
    g_StartupLog = &log;
    InitBVLFunctions();
    g_StartupLog = saved;

    // Each group's entries run from its logged name to the next line logged; the two entries added after the
    // groups close the last group's run, right before "Fini".
    std::map<std::string, std::pair<int32_t, int32_t>> ranges;
    int32_t begin = 0;
    std::string group;
    for (const auto& [line, count] : log.marks) {
        ranges[group] = {begin, count};
        group = line;
        begin = count;
    }
    ASSERT_EQ(group, "Fini");
    ASSERT_EQ(begin, BuiltinFunctionCount);
    std::vector<std::string> after;
    for (const BuiltinGroupNames& g : kBuiltinGroupNames)
        if (std::string(g.group) == "Fini")
            after = Words(g.names);
    ranges["Fini"] = {BuiltinFunctionCount - int32_t(after.size()), BuiltinFunctionCount};
    ranges["Multiplayer.."].second -= int32_t(after.size());

    std::map<std::string, int> seen;
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
        ++seen[BuiltinFunctionTable[i].name];
    size_t listed = 0;
    for (const BuiltinGroupNames& g : kBuiltinGroupNames) {
        ASSERT_TRUE(ranges.count(g.group)) << g.group;
        const auto [first, end] = ranges[g.group];
        const std::vector<std::string> names = Words(g.names);
        listed += names.size();
        EXPECT_EQ(end - first, int32_t(names.size())) << "entries of group \"" << g.group << "\"";
        for (const std::string& name : names) {
            int32_t id = -1;
            if (!Function_Find(name.c_str(), &id)) {
                ADD_FAILURE() << name << " is not registered";
                continue;
            }
            EXPECT_EQ(seen[name], 1) << name << " is registered more than once";
            EXPECT_TRUE(id >= first && id < end) << name << " is entered outside group \"" << g.group << "\"";
        }
    }
    EXPECT_EQ(listed, size_t(BuiltinFunctionCount));
    Function_Shutdown();
}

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
