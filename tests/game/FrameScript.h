#pragma once
// Test tooling: script text (tests/ds/ScriptText.h) for games that run many frames and check that what they make
// and drop every frame leaves their memory flat.
//
//   step = framescript::kCountFrame + churn + framescript::AtFrame(100, framescript::kShowMemory) + ...
//   EXPECT_TRUE(framescript::MemoryFlat(r.output, 100, 1000));
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace framescript {

// Adds one to global.frame: the first lines of a Step that counts its frames from 1 (global.frame starts at 0).
inline constexpr const char* kCountFrame =
    "asm push.v global.frame\nasm push.i 1\nasm add.i.v\nasm pop.v.v global.frame\n";

// The lines, run only in the frame whose count is frame (each call its own skip label).
inline std::string AtFrame(int frame, const std::string& lines) {
    static int labels = 0;
    const std::string skip = "skip" + std::to_string(++labels);
    return "asm push.v global.frame\nasm push.i " + std::to_string(frame) + "\nasm set.i.v eq\nasm bf " + skip +
           "\n" + lines + "asm " + skip + ":\n";
}

// Prints "> memory " and the bytes the game has in use.
inline constexpr const char* kShowMemory =
    "m = debug_event(\"DumpMemory\", true)\n"
    "show_debug_message(\"> memory {0}\", variable_struct_get(m, \"totalUsed\"))\n";

// The figures kShowMemory printed, in order.
inline std::vector<long long> PrintedMemory(const std::string& output) {
    std::vector<long long> memory;
    for (size_t at = output.find("> memory "); at != std::string::npos; at = output.find("> memory ", at + 1))
        memory.push_back(std::atoll(output.c_str() + at + 9));
    return memory;
}

// The figures of the player's memory reports ("Total memory used = N", as show_debug_info and the memory dump
// print them), in order.
inline std::vector<long long> TotalMemoryUsed(const std::string& output) {
    std::vector<long long> used;
    const std::string label = "Total memory used = ";
    for (size_t at = output.find(label); at != std::string::npos; at = output.find(label, at + 1)) {
        const char* digits = output.c_str() + at + label.size();
        if (*digits >= '0' && *digits <= '9') used.push_back(std::atoll(digits));
    }
    return used;
}

// Success when the output holds two memory figures, printed at the two frames, less than 64 KiB apart.
inline ::testing::AssertionResult MemoryFlat(const std::string& output, int firstFrame, int lastFrame) {
    const std::vector<long long> memory = PrintedMemory(output);
    if (memory.size() != 2)
        return ::testing::AssertionFailure() << memory.size() << " memory figures, not 2, in:\n" << output;
    if (std::llabs(memory[1] - memory[0]) >= 64 * 1024)
        return ::testing::AssertionFailure() << "frame " << firstFrame << ": " << memory[0] << ", frame " << lastFrame
                                             << ": " << memory[1];
    return ::testing::AssertionSuccess();
}

}  // namespace framescript
