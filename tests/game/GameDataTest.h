#pragma once
// Shared set-up of the game data loader tests: a clean loader, no error dialogs, and helpers that load
// writer-made files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/CommandLine.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "script/Error.h"
#include "tools/lib/GameDataWriter.h"

// Instruction words used by the tests.
constexpr uint32_t kPopGlobal = 0x4555FFFBu;  // pop.v.v global, a variable operand follows
constexpr uint32_t kCallI = 0xD9020000u;      // call.i, the function operand follows
constexpr uint32_t kPushI = 0x84020000u;      // push.i (immediate in the low half)
constexpr uint32_t kExit = 0x9D000000u;

class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameData_Reset();
        g_CommandLine.headless = true;
        g_ErrorGameEnding = false;
        g_ErrorThrows = false;
    }
    void TearDown() override {
        GameData_Reset();
        g_ErrorGameEnding = false;
    }

    bool Load(const std::vector<uint8_t>& file) {
        bool ok = GameData_LoadBuffer(file.data(), file.size());
        g_ErrorGameEnding = false;
        return ok;
    }
    bool Load(GameDataWriter& w) {
        file = w.Build();
        return Load(file);
    }
    // Loads a file that must fail, with the console lines kept out of the test output; the failure text.
    std::string LoadFailure(GameDataWriter& w) {
        testing::internal::CaptureStdout();
        bool ok = Load(w);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        return GameData_FailText();
    }
    // The u32 at a file offset of the loaded image.
    static uint32_t ImageU32(uint32_t offset) { return GameData_U32(g_GameFile.base + offset); }
    static void PutU32(std::vector<uint8_t>& f, uint32_t at, uint32_t v) { GameData_PutU32(f.data() + at, v); }
    static uint32_t GetU32(const std::vector<uint8_t>& f, uint32_t at) { return GameData_U32(f.data() + at); }

    std::vector<uint8_t> file;
};
