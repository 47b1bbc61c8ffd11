// The frame fuzzer's harness: its seed games load and run their frames, each error path ends the run through the
// report, and mutants of the seeds run to an end without a fault or an escaping exception.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "script/CodeBlock.h"
#include "tools/lib/FrameFuzz.h"

// A run ends at an uncaught error as the player ends (without the work after it, since the process ends there), and
// malformed code leaves values on the value stack: under the address checker the harness looks for faults only,
// as the fuzz target does.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

class FrameFuzzTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FrameFuzz_Init(); }
    // Runs one input; every code block it made is gone afterwards (one left behind would keep its predecoded
    // bytecode, which a later game loaded at the same place would take for its own).
    static std::string Run(const std::vector<uint8_t>& file) {
        const int32_t blocks = g_CodeBlockCount;
        std::string outcome;
        FrameFuzz_Run(file.data(), file.size(), &outcome);
        EXPECT_EQ(g_CodeBlockCount, blocks) << outcome;
        return outcome;
    }
};

TEST_F(FrameFuzzTest, SeedGamesRunTheirFramesAndEndAsThePlayerEndsThem) {
    const std::vector<std::vector<uint8_t>> seeds = FrameFuzz_SeedFiles();
    const std::vector<std::string> expected = {
        "ended after 8 frames",
        "error after 3 frames: Push :: Execution Error - Variable Get 0.nosuchvar(100001, -2147483648)",
        "error after 2 frames: Unable to find a handler for exception callback boom",
        "error after 1 frames: Unable to find a handler for exception boom",
        "error after 1 frames: Unable to find a handler for exception boom",
        "error after 4 frames: exit code 0",
        "ended after 8 frames",
    };
    ASSERT_EQ(seeds.size(), expected.size());
    for (size_t i = 0; i < seeds.size(); ++i) {
        EXPECT_EQ(Run(seeds[i]), expected[i]) << "seed " << i;
        // A second run of the same game gives the same: nothing of the first is left.
        EXPECT_EQ(Run(seeds[i]), expected[i]) << "seed " << i << ", again";
    }
}

// Mutants of every seed (bytes changed across the whole file, the chunk headers included) are refused or run to an
// end: a fault or an exception escaping the run would end this test.
TEST_F(FrameFuzzTest, MutantsOfTheSeedsRunToAnEnd) {
    uint32_t seed = 2024;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    int ran = 0;
    for (const std::vector<uint8_t>& file : FrameFuzz_SeedFiles()) {
        for (int m = 0; m < 60; ++m) {
            std::vector<uint8_t> mutant = file;
            for (int k = 0; k < 1 + m % 4; ++k) mutant[next() % mutant.size()] = static_cast<uint8_t>(next());
            const std::string outcome = Run(mutant);
            EXPECT_FALSE(outcome.empty());
            if (outcome != "refused") ++ran;
        }
    }
    EXPECT_GT(ran, 0);
}

// Inputs the fuzzer once found faults with run to an end (each file is a whole game data file).
TEST_F(FrameFuzzTest, InputsThatOnceFaultedRunToAnEnd) {
    for (const char* name : {"first-room-names-no-room.win", "exception-stack-past-the-array-cap.win"}) {
        std::ifstream in(std::string(TAVELL_SOURCE_DIR) + "/tests/framefuzz/found/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(Run(file).empty()) << name;
    }
}

}  // namespace
