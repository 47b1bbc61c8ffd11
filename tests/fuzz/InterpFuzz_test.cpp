// The interpreter fuzzer's harness: programs resolved against its base game run as written (the names and
// scripts mean the same in the seed program and the target), runs stay bounded, and built-ins with effects
// outside the script values do nothing.
#include <gtest/gtest.h>

#include <string>

#include "tools/lib/InterpFuzz.h"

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

TEST_F(InterpFuzzTest, ProgramsRunWithTheBaseGamesNamesAndScripts) {
    struct Case {
        const char* what;
        const char* text;
        const char* outcome;
    } cases[] = {
        {"locals and a loop", R"(
.code bvl_Script_fuzz locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.a
    push.i.e 1
    conv.i.v
    pop.v.v local.b
loop:
    push.l.v local.b
    push.i.e 100
    set.i.v le
    bf done
    push.l.v local.a
    push.l.v local.b
    add.v.v
    pop.v.v local.a
    push.l.v local.b
    push.i.e 1
    add.i.v
    pop.v.v local.b
    b loop
done:
    push.l.v local.a
    ret.v
)", "number 5050"},
        {"script calls and globals", R"(
.code bvl_Script_fuzz
    push.i 12
    conv.i.v
    call.i bvl_Script_fib 1
    push.d 0.5
    conv.d.v
    call.i bvl_Script_add 2
    pop.v.v global.g1
    push.g.v global.g1
    ret.v
)", "number 144.5"},
        {"a throw caught across a script call", R"(
.code bvl_Script_fuzz
    push.i -1
    conv.i.v
    push.i 76
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
    push.s "thrown"
    conv.s.v
    call.i bvl_Script_thrower 1
    popz.v
    push.i 1
    conv.i.v
    ret.v
caught:
    call.i @@finish_catch@@ 0
    popz.v
    ret.v
)", "string thrown"},
        {"the arguments", R"(
.code bvl_Script_fuzz
    push.v argscope.#1
    ret.v
)", "string fuzz"},
    };
    for (const Case& c : cases)
        for (uint8_t mode : {0, 3}) EXPECT_EQ(RunText(c.text, mode), c.outcome) << c.what << ", mode " << int(mode);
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
    // The refused store leaves the array empty: reading item 0 fails.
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
)", 0).find("Variable Index [0] out of range [0]"), std::string::npos);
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
