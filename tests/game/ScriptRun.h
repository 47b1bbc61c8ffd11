#pragma once
// Test tooling: a game whose one global script is a few lines of script text (tests/ds/ScriptText.h), run headless
// through the built player in a scratch folder, and the values it showed read back:
//
//   show(ds_list_size(l))    prints "> " and the value, a line that Shown() returns without the marker
//
// and the text form of data-structure values, built here independently of the player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/ds/DSText.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/game/ScriptGame.h"
#include "tools/lib/GameLayout.h"

class ScriptRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("tavell_script_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the script (show(...) lines included) as the game's global script, from the scratch folder where the
    // game is, with HOME and XDG_DATA_HOME (so the save area) inside it and the further environment entries
    // ("NAME=value"); scripts as ScriptGame_Write takes.
    EntryRunResult RunScript(const std::string& script, const std::string& scripts = "",
                             std::vector<std::string> env = {}) {
        const std::string path = (dir_ / "data.win").string();
        if (!ScriptGame_Write(path, WithShow(script), scripts))
            return {};
        return Play(path, std::move(env));
    }

    // Runs the game at path headless from the scratch folder, with HOME and XDG_DATA_HOME inside it.
    EntryRunResult Play(const std::string& path, std::vector<std::string> env) {
        std::filesystem::create_directories(dir_ / "home");
        std::filesystem::create_directories(dir_ / "xdg");
        env.push_back("HOME=" + (dir_ / "home").string());
        env.push_back("XDG_DATA_HOME=" + (dir_ / "xdg").string());
        return EntryRun({"-headless", "-game", path}, dir_, env);
    }

    // Runs the script (show(...) lines included) as the Create event of the layout's controller, whose Create
    // event names the code block ctl_create (as in gamesrc::kControllerRoom), then ends the game; scripts holds
    // further code entries of the assembler's text. Run as RunScript runs.
    EntryRunResult RunInRoom(const std::string& script, const std::string& layout, const std::string& scripts = "") {
        std::string text;
        try {
            text = ".code ctl_create\n" + ScriptText::Body(WithShow(script) + "\ngame_end()\n") + scripts;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return {};
        }
        std::string error;
        const std::vector<uint8_t> bytes = GameLayout_BuildFile("TavellRun", text, layout, &error);
        EXPECT_FALSE(bytes.empty()) << error << "\n" << text;
        if (bytes.empty())
            return {};
        const std::string path = (dir_ / "data.win").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Play(path, {});
    }

    // The script text with each show(...) turned into the print with the marker (for scripts run otherwise, such
    // as the events of tests/game/RoomRun.h).
    static std::string WithShow(const std::string& script) {
        std::string text;
        size_t at = 0;
        for (size_t found; (found = script.find("show(", at)) != std::string::npos; at = found + 5)
            text += script.substr(at, found - at) + "print(\"> {0}\", ";
        return text + script.substr(at);
    }

    // The values the game showed, in order.
    static std::vector<std::string> Shown(const EntryRunResult& r) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < r.output.size()) {
            size_t end = r.output.find('\n', at);
            if (end == std::string::npos)
                end = r.output.size();
            if (r.output.compare(at, 2, "> ") == 0)
                out.push_back(r.output.substr(at + 2, end - at - 2));
            at = end + 1;
        }
        return out;
    }

    // Each line whole in the output, in this order (for what the player prints itself, such as warnings).
    static void ExpectLinesInOrder(const EntryRunResult& r, const std::vector<std::string>& lines) {
        const std::string text = "\n" + r.output;
        size_t from = 0;
        for (const std::string& l : lines) {
            const size_t at = text.find("\n" + l + "\n", from);
            EXPECT_NE(at, std::string::npos) << "missing or out of order: \"" << l << "\"\n" << r.output;
            if (at == std::string::npos)
                return;
            from = at + l.size() + 1;
        }
    }

    // Runs each script and expects it to end the game with the message, before the line after it runs.
    void ExpectErrors(const std::string& made, const std::vector<std::pair<std::string, std::string>>& cases) {
        for (const auto& [call, message] : cases) {
            EntryRunResult r = RunScript(made + call + "\nshow(\"not reached\")\n");
            EXPECT_EQ(r.status, 1) << call << "\n" << r.output;
            EXPECT_NE(r.output.find(message), std::string::npos) << call << "\n" << r.output;
            EXPECT_EQ(r.output.find("not reached"), std::string::npos) << call << "\n" << r.output;
        }
    }

    // Text form: little-endian words and value records in upper-case hex (tests/ds/DSText.h).
    static std::string Hex32(uint32_t v) { return ds_text::Hex32(v); }
    static std::string Number(double d) { return ds_text::Hex32(0) + ds_text::Double(d); }
    static std::string String(const std::string& s) { return ds_text::String(s); }
    static std::string Undefined() { return ds_text::Hex32(5); }

    std::filesystem::path dir_;
};
