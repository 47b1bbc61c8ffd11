#include "game/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ConsoleOutput.h"
#include "game/ProgramEntry.h"
#include "core/Timing.h"
#include "script/Error.h"

namespace {

std::vector<std::string> Tokens() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < CommandLine_TokenCount(); ++i) out.push_back(CommandLine_Token(i));
    return out;
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_CommandLine = CommandLineSettings();
        g_GameDataPath.clear();
    }
    void TearDown() override {
        g_CommandLine = CommandLineSettings();
        g_GameDataPath.clear();
        g_SleepMargin = 10;
        g_ErrorDisplay = true;
        Console_SetOutputLogFile(nullptr);
        Console_SetDebugLogFile(nullptr);
        Console_SetDebuggerCopy(false);
        Error_SetMessageBoxesQuiet(false);
    }
};

struct TokenCase {
    const char* line;
    std::vector<std::string> tokens;
};

TEST_F(CommandLineTest, TokeniserTable) {
    const TokenCase cases[] = {
        {"tavell -game a.win", {"tavell", "-game", "a.win"}},
        // Quotes keep separators and are dropped; a quote in the middle only switches quoting.
        {"tavell -game \"/My Games/a.win\"", {"tavell", "-game", "/My Games/a.win"}},
        {"x ab\"c d\"e f", {"x", "abc de", "f"}},
        {"x \"\" y", {"x", "", "y"}},
        // Every byte 1-32 separates; runs of separators count once.
        {"a\t\tb\r\nc   d", {"a", "b", "c", "d"}},
        // Trailing separators give no extra token.
        {"a b   ", {"a", "b"}},
        // An unclosed quote runs to the end of the line.
        {"a \"b c", {"a", "b c"}},
        // Bytes above 127 are ordinary token bytes (UTF-8 stays whole).
        {"-game /j\xc3\xa9u/\xe6\x97\xa5.win", {"-game", "/j\xc3\xa9u/\xe6\x97\xa5.win"}},
        {"-game \"/caf\xc3\xa9 x.win\"", {"-game", "/caf\xc3\xa9 x.win"}},
    };
    for (const TokenCase& c : cases) {
        CommandLine_Parse(c.line);
        EXPECT_EQ(Tokens(), c.tokens) << c.line;
    }
}

TEST_F(CommandLineTest, NextTokenPositionsAndEnd) {
    CommandLine_Parse("");  // empties the token list without reading anything
    const char* line = "ab  cd";
    size_t p = CommandLine_NextToken(0, line);
    EXPECT_EQ(p, 2u);  // the separator that ended the token is not consumed
    EXPECT_STREQ(CommandLine_CurrentToken(), "ab");
    p = CommandLine_NextToken(p, line);
    EXPECT_EQ(p, 6u);
    EXPECT_STREQ(CommandLine_CurrentToken(), "cd");
    p = CommandLine_NextToken(p, line);
    EXPECT_EQ(p, 6u);
    EXPECT_STREQ(CommandLine_CurrentToken(), "");
    EXPECT_EQ(CommandLine_NextToken(0, nullptr), 0u);
}

TEST_F(CommandLineTest, TokenCaps) {
    // 150 tokens: all are parsed (an option past the cap still acts), the first 100 are kept.
    std::string line;
    for (int i = 0; i < 148; ++i) line += "t" + std::to_string(i) + " ";
    line += "-game late.win";
    CommandLine_Parse(line.c_str());
    EXPECT_EQ(CommandLine_TokenCount(), 100);
    EXPECT_STREQ(CommandLine_Token(99), "t99");
    EXPECT_EQ(CommandLine_Token(100), nullptr);
    EXPECT_EQ(CommandLine_Token(-1), nullptr);
    EXPECT_EQ(g_GameDataPath, "late.win");

    // A token longer than the 4,096-byte buffer keeps 4,095 bytes; the next token starts where it should.
    std::string longTok(5000, 'x');
    std::string l2 = "-game " + longTok + " -headless";
    CommandLine_Parse(l2.c_str());
    EXPECT_EQ(g_GameDataPath.size(), kCommandLineTokenSize - 1);
    EXPECT_TRUE(g_CommandLine.headless);
    EXPECT_EQ(CommandLine_TokenCount(), 3);
}

TEST_F(CommandLineTest, UnknownOptionsAndCountingTokens) {
    CommandLine_Parse("/usr/bin/tavell -nosuch -game g.win --game other -GAME x");
    EXPECT_EQ(g_GameDataPath, "g.win");  // matching is whole and case-sensitive
    EXPECT_EQ(CommandLine_TokenCount(), 8);
    CommandLine_Parse("/usr/bin/tavell -game f.win");
    EXPECT_EQ(CommandLine_TokenCount(), 3);  // parameter_count counts options and values alike
}

TEST_F(CommandLineTest, ValueOptions) {
    CommandLine_Parse(
        "t -minidumpdir /d -exit next.win -dir D -zqdebugpath Z -record rec -output /dev/null -debugoutput /dev/null "
        "-profiledump prof.txt 5 -sleepmargin 3 -monitor 2");
    const CommandLineSettings& s = g_CommandLine;
    EXPECT_EQ(s.minidumpDir, "/d");
    EXPECT_TRUE(s.hasExitPath);
    EXPECT_EQ(s.exitPath, "next.win");
    EXPECT_EQ(s.dir, "D");
    EXPECT_EQ(s.zqdebugPath, "Z");
    EXPECT_TRUE(s.record);
    EXPECT_EQ(s.recordFile, "rec");
    EXPECT_EQ(s.outputFile, "/dev/null");
    EXPECT_EQ(s.debugOutputFile, "/dev/null");
    EXPECT_TRUE(s.hasProfileDump);
    EXPECT_EQ(s.profileDumpFile, "prof.txt");
    EXPECT_EQ(s.profileDumpSeconds, 5);
    EXPECT_TRUE(s.sleepMarginGiven);
    EXPECT_EQ(s.sleepMargin, 3);
    EXPECT_EQ(s.monitorChoice, kMonitor_Number);
    EXPECT_EQ(s.monitorNumber, 2);
    // "-profiledump" consumed two tokens: nothing was left over as an unknown option.
    EXPECT_EQ(CommandLine_TokenCount(), 22);

    CommandLine_Parse("t -playback play.rec -monitor main");
    EXPECT_FALSE(g_CommandLine.record);  // reset by every parse
    EXPECT_TRUE(g_CommandLine.playback);
    EXPECT_EQ(g_CommandLine.recordFile, "play.rec");
    EXPECT_EQ(g_CommandLine.monitorChoice, kMonitor_Main);
    CommandLine_Parse("t -monitor span");
    EXPECT_EQ(g_CommandLine.monitorChoice, kMonitor_Span);
    // A missing value at the end of the line is empty, and empty reads as number 0.
    CommandLine_Parse("t -monitor");
    EXPECT_EQ(g_CommandLine.monitorChoice, kMonitor_Number);
    EXPECT_EQ(g_CommandLine.monitorNumber, 0);
    CommandLine_Parse("t -game");
    EXPECT_EQ(g_GameDataPath, "");
}

TEST_F(CommandLineTest, SwitchesAndPerParseReset) {
    CommandLine_Parse("t -oldexec -ext -noaudio -inawindow -trace -vmtrace -steam -networkdebug -wallpaper "
                      "-nodirectinput -manualvsync -novb -software -intel -vanillaGFX -compresstextures -runTest");
    CommandLineSettings s = g_CommandLine;
    EXPECT_TRUE(s.oldExec && s.noExtensions && s.noAudio && s.inAWindow && s.trace && s.vmTrace && s.steam &&
                s.networkDebug && s.wallpaper && s.noDirectInput && s.manualVSync && s.vertexBufferGiven);
    // The next pass resets only what every parse resets; the rest keeps its value.
    CommandLine_Parse("t");
    EXPECT_FALSE(g_CommandLine.oldExec || g_CommandLine.noExtensions || g_CommandLine.noAudio ||
                 g_CommandLine.inAWindow);
    EXPECT_TRUE(g_CommandLine.trace && g_CommandLine.steam && g_CommandLine.wallpaper);
    // A null line only resets.
    g_CommandLine.noAudio = true;
    CommandLine_Parse(nullptr);
    EXPECT_FALSE(g_CommandLine.noAudio);
}

TEST_F(CommandLineTest, CrashDumpAndHeadlessSwitches) {
    CommandLine_Parse("t -fullminidump");
    EXPECT_TRUE(g_CommandLine.crashDumps);
    EXPECT_TRUE(g_CommandLine.fullCrashDumps);
    CommandLine_Parse("t -minidump");
    EXPECT_FALSE(g_CommandLine.fullCrashDumps);
    g_CommandLine = CommandLineSettings();
    CommandLine_Parse("t -headless");
    EXPECT_TRUE(g_CommandLine.headless);
    EXPECT_TRUE(g_CommandLine.crashDumps);
}

TEST_F(CommandLineTest, DebugOnlyWithoutAKnownGame) {
    CommandLine_Parse("t -debug");
    EXPECT_EQ(g_CommandLine.debugOverlayFlags[0], 0x40000002u);
    EXPECT_EQ(g_CommandLine.debugOverlayFlags[1], 0x40000002u);
    g_GameDataPath.clear();
    CommandLine_Parse("t -game a.win -debug");
    EXPECT_EQ(g_CommandLine.debugOverlayFlags[0], 0u);
    g_GameDataPath = "/beside/data.win";  // found beside the executable before the parse
    CommandLine_Parse("t -debug");
    EXPECT_EQ(g_CommandLine.debugOverlayFlags[0], 0u);
    g_GameDataPath.clear();
    CommandLine_Parse("t -audiodebug");
    EXPECT_EQ(g_CommandLine.debugOverlayFlags[0], 0x40000010u);
}

TEST_F(CommandLineTest, RandomLinesKeepTheTokenInvariants) {
    // Lines of quotes, separators and ordinary bytes: no token holds a quote, none exceeds the buffer,
    // the list never passes its cap, and a line without quotes splits exactly at its separators.
    const char alphabet[] = {' ', '\t', '"', 'a', 'b', '-', '\xc3', '\xa9', '\x01'};
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 2000; ++round) {
        std::string line;
        size_t len = next() % 300;
        for (size_t i = 0; i < len; ++i) line.push_back(alphabet[next() % sizeof alphabet]);
        CommandLine_Parse(line.c_str());
        ASSERT_LE(CommandLine_TokenCount(), 100);
        std::vector<std::string> got = Tokens();
        for (const std::string& t : got) {
            ASSERT_EQ(t.find('"'), std::string::npos) << line;
            ASSERT_LT(t.size(), kCommandLineTokenSize);
        }
        if (line.find('"') == std::string::npos) {
            std::vector<std::string> want;
            std::string cur;
            bool in = false;
            for (unsigned char c : line) {
                if (c >= 1 && c <= 32) {
                    if (in) want.push_back(cur);
                    cur.clear();
                    in = false;
                } else {
                    cur.push_back(static_cast<char>(c));
                    in = true;
                }
            }
            if (in) want.push_back(cur);
            if (want.size() > 100) want.resize(100);
            ASSERT_EQ(got, want) << line;
        }
    }
}

TEST_F(CommandLineTest, ReadNumber) {
    const std::pair<const char*, int32_t> cases[] = {
        {"5", 5}, {"  42x", 42}, {"-7", -7}, {"+3", 3}, {"", 0}, {"abc", 0}, {"12.9", 12}, {"-", 0},
    };
    for (auto& c : cases) EXPECT_EQ(CommandLine_ReadNumber(c.first), c.second) << c.first;
    EXPECT_EQ(CommandLine_ReadNumber(nullptr), 0);
}

TEST_F(CommandLineTest, ArgumentsAreTokensAsGiven) {
    // Each argument is exactly one token: separators, double quotes and empty arguments included.
    const std::vector<std::string> args = {"/opt/t", "-game", "/a b/c\td \"q\".win", "", "x", "-output",
                                           std::string(5000, 'o')};
    CommandLine_ParseArgs(args);
    std::vector<std::string> expected = args;
    expected.back().resize(4095);  // the token buffer's bound, as for the text
    EXPECT_EQ(Tokens(), expected);
    EXPECT_EQ(g_GameDataPath, "/a b/c\td \"q\".win");
    // A quote cannot start quoting of what follows: the text "-headless" inside an argument is no option.
    CommandLine_ParseArgs({"t", "a\" -headless \"b", "-sleepmargin", "-2147483648"});
    EXPECT_EQ(Tokens(), (std::vector<std::string>{"t", "a\" -headless \"b", "-sleepmargin", "-2147483648"}));
    EXPECT_FALSE(g_CommandLine.headless);
    // A negative sleep margin is clamped as the options file's is.
    EXPECT_EQ(g_CommandLine.sleepMargin, 0);
    g_GameDataPath.clear();
}

}  // namespace
