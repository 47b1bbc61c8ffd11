// A game that destroys every obj_b instance and makes new ones in each End Step, played through the player: the
// instances get their ids in creation order and step in that order however often their memory was taken again,
// and the memory the player holds stays where it was after the first frames, with a few hundred instances a frame
// and with enough that their pool takes its memory from large-page extents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using gamesrc::End;

class InstanceChurn : public GameRun, public ::testing::WithParamInterface<int> {};
const std::vector<int> kMemoryFrames = {20, 60, 100};  // the last ends the game
const std::vector<int> kStepFrames = {3, 80};

constexpr const char* kLayout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
  event 3 2 ctl_end_step
object obj_b
  event 3 0 b_step
room rm 64 64 1000
  instance obj_ctl 0 0
)";

// Jumps to label unless global.frame is frame.
std::string UnlessFrame(int frame, const std::string& label) {
    return "    push.v global.frame\n    push.i " + std::to_string(frame) + "\n    set.i.v eq\n    bf " + label + "\n";
}

std::string Source(int perFrame) {
    std::string s = ".code ctl_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.frame\n"
                    ".code ctl_step\n    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n";
    for (int frame : kMemoryFrames) {
        const std::string skip = "m" + std::to_string(frame);
        s += UnlessFrame(frame, skip) +
             "    push.i 1\n    conv.i.v\n    push.s \"DumpMemory\"\n    conv.s.v\n    call.i debug_event 2\n"
             "    push.v stacktop.totalUsed\n    push.s \"> memory {0}\"\n    conv.s.v\n"
             "    call.i show_debug_message 2\n    popz.v\n" +
             (frame == kMemoryFrames.back() ? End() : "") + skip + ":\n";
    }
    // instance_destroy(obj_b), then kPerFrame of instance_create_depth(i, 0, 0, obj_b).
    s += ".code ctl_end_step locals=1\n"
         "    push.i 1\n    conv.i.v\n    call.i instance_destroy 1\n    popz.v\n"
         "    push.i 0\n    pop.v.i local.i\nloop:\n"
         "    push.i 1\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
         "    push.l.v local.i\n    call.i instance_create_depth 4\n    popz.v\n"
         "    push.l.v local.i\n    push.i 1\n    add.i.v\n    pop.v.v local.i\n"
         "    push.l.v local.i\n    push.i " + std::to_string(perFrame) + "\n    set.i.v lt\n    bt loop\n";
    // obj_b's Step prints "> b <frame> <id>" in the frames of kStepFrames.
    s += ".code b_step\n";
    for (int frame : kStepFrames) {
        const std::string skip = "s" + std::to_string(frame);
        s += UnlessFrame(frame, skip) +
             "    push.v self.id\n    push.v global.frame\n    push.s \"> b {0} {1}\"\n    conv.s.v\n"
             "    call.i show_debug_message 3\n    popz.v\n" + skip + ":\n";
    }
    return s;
}

TEST_P(InstanceChurn, IdsAndStepOrderFollowCreationAndMemoryStaysFlat) {
    const int kPerFrame = GetParam();
    const EntryRunResult r = Play(Game("churn.win", Source(kPerFrame), kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<long long> memory;
    std::vector<std::vector<long long>> ids(kStepFrames.size());
    for (const std::string& line : Marked(r.output)) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "memory") {
            long long used = 0;
            in >> used;
            memory.push_back(used);
            continue;
        }
        // "<frame> ref instance <id>"
        int frame = 0;
        long long id = 0;
        std::string word;
        in >> frame;
        while (in >> word) id = std::atoll(word.c_str());
        for (size_t k = 0; k < kStepFrames.size(); ++k)
            if (kStepFrames[k] == frame) ids[k].push_back(id);
    }
    // Each reported frame's Step ran over the instances of the frame before, in the order they were made, and
    // the ids went on from one frame to the next without a gap.
    for (size_t k = 0; k < ids.size(); ++k) {
        ASSERT_EQ(ids[k].size(), static_cast<size_t>(kPerFrame)) << r.output;
        for (size_t i = 1; i < ids[k].size(); ++i) EXPECT_EQ(ids[k][i], ids[k][i - 1] + 1) << "frame " << kStepFrames[k];
    }
    EXPECT_EQ(ids[1][0] - ids[0][0], static_cast<long long>(kStepFrames[1] - kStepFrames[0]) * kPerFrame);
    // Without the freed instances' memory taken again the player would hold a frame's instances more each frame.
    ASSERT_EQ(memory.size(), kMemoryFrames.size()) << r.output;
    for (size_t k = 1; k < memory.size(); ++k) EXPECT_LT(memory[k] - memory[0], 1 << 20) << r.output;
}

// 8,000 instances a frame (5 MB of slots) pass the 2 MB the instance pool takes from the heap, and are more than
// the collector meets while its time target alone would pace it.
INSTANTIATE_TEST_SUITE_P(PerFrame, InstanceChurn, ::testing::Values(200, 8000));

}  // namespace
