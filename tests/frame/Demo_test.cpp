// The bundled demo game runs its main loop: a report each second, the rooms in order, the game end after six
// seconds with exit status 0.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/game/EntryRun.h"

TEST(Demo, ReportsEachSecondChangesRoomsAndEnds) {
    const std::filesystem::path demo = std::filesystem::path(TAVELL_BINARY_DIR) / "demo";
    ASSERT_TRUE(std::filesystem::exists(demo / "data.win"));
    EntryRunResult r = EntryRun({"-noaudio", "-game", (demo / "data.win").string()}, demo);
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> needles = {"entering", "second 1:", "second 2:", "entering", "second 3:", "second 4:",
                                        "entering", "second 5:", "second 6:", "the demo ends", "###game_end###0"};
    std::vector<size_t> at = EntryRun_FindInOrder(r.output, needles);
    for (size_t i = 0; i < needles.size(); ++i) EXPECT_NE(at[i], std::string::npos) << needles[i] << "\n" << r.output;
    // The balls bounced: the count of the last report is not 0.
    EXPECT_EQ(r.output.find(", 0 bounces so far", r.output.find("second 6:")), std::string::npos) << r.output;
}
