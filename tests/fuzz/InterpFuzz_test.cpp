// The interpreter fuzzer's harness: programs resolved against its base game run as written (the names and
// scripts mean the same in the seed program and the target), runs stay bounded, and built-ins with effects
// outside the script values do nothing.
#include <gtest/gtest.h>

#include <string>

#include "tools/lib/GeneralForm.h"
#include "tools/lib/InterpFuzz.h"
#include "script/GC.h"
#include "script/vm/VMRegister.h"

namespace {

class InterpFuzzTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InterpFuzz_Init(); }

    static std::string RunText(const std::string& text, uint8_t mode) {
        std::string error;
        std::vector<uint8_t> input = InterpFuzz_InputFromText(text, mode, &error);
        EXPECT_FALSE(input.empty()) << error;
        std::string outcome;
        InterpFuzz_Run(input.data(), input.size(), &outcome);
        return outcome;
    }
};

// Every seed program loads and runs; those whose result does not depend on the mode give it in both (a loop over locals,
// a nested array, a throw caught across a script call, 64-bit and mixed arithmetic with duplication, string built-ins,
// typed pops into a field and a local, integer quotients and doubles, struct and array literals inside literals).
TEST_F(InterpFuzzTest, SeedProgramsRunWithTheBaseGamesNamesStringsAndScripts) {
    const struct {
        size_t seed;
        const char* outcome;
    } known[] = {{0, "number 5050"}, {2, "number 42"}, {5, "string thrown"}, {7, "number -3.5"},
                 {10, "string BBBB2"}, {11, "number 44850"}, {12, "number 89700"},
                 {13, "number 600"}, {14, "number 20"}, {15, "number 383"}, {16, "number 49"}};
    const std::vector<const char*>& seeds = InterpFuzz_SeedTexts();
    for (size_t i = 0; i < seeds.size(); ++i)
        for (uint8_t mode : {0, 3}) {
            std::string outcome = RunText(seeds[i], mode);
            EXPECT_TRUE(outcome != "refused" && !outcome.empty()) << "seed " << i << ": " << outcome;
            for (const auto& k : known)
                if (k.seed == i) {
                    EXPECT_EQ(outcome, k.outcome) << "seed " << i << ", mode " << int(mode);
                }
            // The general compiled form gives the same value (an unset local is worded by its spelling).
            std::string general = RunText(GeneralForm(seeds[i], ""), mode);
            if (outcome.rfind("raised: ", 0) == 0)
                EXPECT_EQ(general.rfind("raised: ", 0), 0u) << "seed " << i << ": " << general;
            else
                EXPECT_EQ(general, outcome) << "seed " << i << ", mode " << int(mode);
        }
    // The arguments of the run.
    EXPECT_EQ(RunText(".code bvl_Script_fuzz\n    push.v argscope.#1\n    ret.v\n", 0), "string fuzz");
}

// The seed corpus gives the same outcome translated to the register form and on the stack handlers alone.
TEST_F(InterpFuzzTest, SeedsAgreeOnTheRegisterFormAndTheStackHandlers) {
    const std::vector<std::vector<uint8_t>> seeds = InterpFuzz_SeedFiles();
    int64_t translated = g_VMRegisterStats.statements;
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string stack, registers;
        InterpFuzz_RunBothForms(seeds[i].data(), seeds[i].size(), &stack, &registers);
        EXPECT_EQ(registers, stack) << "seed file " << i;
    }
    EXPECT_GT(g_VMRegisterStats.statements, translated);
}

// A game keeps one array rule for its run, while the fuzzer's inputs switch between copy on write and shared arrays:
// garbage of nested array literals made under one rule is swept under it, whatever the next input brings, and none
// is left behind.
TEST_F(InterpFuzzTest, GarbageIsSweptUnderTheArrayRuleItWasMadeUnder) {
    const char* nested = InterpFuzz_SeedTexts()[16];
    const char* plain = ".code bvl_Script_fuzz\n    push.v argscope.#1\n    ret.v\n";
    // What the first literals make once and keep is made before the count is taken.
    RunText(nested, 0);
    RunText(plain, 0);
    GC_CollectAll();
    const int32_t before = g_GCObjectCount;
    for (uint8_t mode : {0, 2, 0, 3, 1, 2}) EXPECT_EQ(RunText(nested, mode), "number 49") << int(mode);
    RunText(plain, 0);
    GC_CollectAll();
    EXPECT_EQ(g_GCObjectCount, before);
}

// Loops without end, also one whose catch starts the try again, stop at the branch budget in both modes.
TEST_F(InterpFuzzTest, EndlessLoopsStopAtTheBranchBudget) {
    const char* loops[] = {R"(
.code bvl_Script_fuzz
top:
    b top
)", R"(
.code bvl_Script_fuzz
top:
    push.i -1
    conv.i.v
    push.i 56
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
inner:
    b inner
caught:
    call.i @@finish_catch@@ 0
    popz.v
    b top
)"};
    for (const char* text : loops)
        for (uint8_t mode : {0, 1})
            EXPECT_NE(RunText(text, mode).find("fuzz: branch budget spent"), std::string::npos) << text;
}

// An index far past the array limit leaves the array as it was; a built-in with outside effects does nothing.
TEST_F(InterpFuzzTest, HugeIndexIsRefusedAndOutsideBuiltinsAreInert) {
    // The store past the fuzzer's array limit is refused and reported as an index out of range.
    EXPECT_NE(RunText(R"(
.code bvl_Script_fuzz locals=1
    call.i fuzz_array 0
    pop.v.v local.a
    push.d 42.5
    conv.d.v
    push.d 2000000000.0
    conv.d.v
    conv.v.i
    pop.v.v local.a[]
    push.i 0
    push.v local.a[]
    ret.v
)", 0).find("Variable Index [2000000000] out of range [0]"), std::string::npos);
    EXPECT_EQ(RunText(R"(
.code bvl_Script_fuzz
    push.i 1000
    conv.i.v
    call.i sleep 1
    call.i game_end 0
    ret.v
)", 0), "kind 5");
}

}  // namespace
