/*
 * Registers the built-in functions with the start-up log redirected to a buffer, then checks the
 * announced text, the group list and two functions looked up by name.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ConsoleOutput.h"
#include "game/InitBVLFunctions.h"
#include "script/Function.h"

namespace {

TEST(EntryStartup, BuiltinGroupsAreAnnouncedInOrderThenFini) {
    BufferedOutput log;
    OutputChannel* saved = g_StartupLog;
    g_StartupLog = &log;
    InitBVLFunctions();
    // Put back before the first assertion that can leave the test, since log is a local.
    g_StartupLog = saved;
    // The group names carry no newline; "Fini" ends the line.
    EXPECT_STREQ(log.GetText(),
                 "Game..Math..Graphic..File..Resource..Interaction..3D..Particle..Misc..Time..DS..Sound..Physics.."
                 "Gamepad..Buffers..Networking..Shaders..Nubo..Multiplayer..Fini\n");
    EXPECT_EQ(InitBVLFunctions_GroupCount(), 19);
    EXPECT_STREQ(InitBVLFunctions_GroupName(0), "Game..");
    // Valid indexes run from 0 to 18, so 19 is one past the end.
    EXPECT_EQ(InitBVLFunctions_GroupName(19), nullptr);

    for (const char* name : {"wallpaper_set_config", "wallpaper_set_subscriptions"}) {
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(name, &id)) << name;
        // The id indexes the table below, so a bad one must stop the test here.
        ASSERT_GE(id, 0);
        ASSERT_LT(id, BuiltinFunctionCount);
        EXPECT_EQ(BuiltinFunctionTable[id].argCount, 1) << name;
    }
    Function_Shutdown();
}

}  // namespace
