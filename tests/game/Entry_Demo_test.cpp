#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/Startup.h"
#include "script/Conversions.h"
#include "script/Variable.h"

namespace {

// The bundled demo game, as the build made it: its global script leaves the countdown at 0 and the sum at 5050.
TEST(EntryDemo, GlobalScriptOfTheBundledDemoRuns) {
    std::filesystem::path demo = std::filesystem::path(TAVELL_BINARY_DIR) / "demo" / "data.win";
    ASSERT_TRUE(std::filesystem::exists(demo)) << "the demo game is built with the player";
    std::ifstream in(demo, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(GameData_LoadBuffer(bytes.data(), bytes.size())) << GameData_FailText();
    ASSERT_TRUE(Script_Prepare());
    ASSERT_EQ(g_GlobalInitCode.size(), 1u);
    for (auto [name, want] : {std::pair<const char*, double>{"sum", 5050.0}, {"countdown", 0.0}}) {
        RValue* slot = Variable_GlobalSlot(Variable_FindId(name), false);
        ASSERT_NE(slot, nullptr) << name;
        EXPECT_EQ(RValue_ToReal(slot), want) << name;
    }
    Shutdown_FreeGame();
}

}  // namespace
