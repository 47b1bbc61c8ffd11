#pragma once
// Test tooling: a game data file whose one global script is a few lines of script text (tests/ds/ScriptText.h),
// followed by the assembler text of further code entries (the first .script is function 100000).
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tools/lib/Assembler.h"

// Writes the game to path; false, with a test failure, when the text cannot be read or assembled.
inline bool ScriptGame_Write(const std::string& path, const std::string& script, const std::string& scripts = "") {
    std::string text;
    try {
        text = ScriptText::Global("main", script) + scripts;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return false;
    }
    std::string error;
    const std::vector<uint8_t> bytes = Assembler_BuildFile(text, &error);
    EXPECT_FALSE(bytes.empty()) << error << "\n" << text;
    if (bytes.empty()) return false;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return true;
}
