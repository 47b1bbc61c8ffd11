/*
 * Starts the built player as a separate process on small games made on the spot, and judges the
 * start-up by its exit status, its output and the log files it was asked to write. Every run is
 * headless, so a game that loads is prepared, its global scripts run, and the player ends without
 * entering the main loop. The fixture gives each test a scratch folder and two ways to make a
 * game: the data file writer for general settings, and assembler text for code. Where the sequence
 * of the start matters, the messages are checked for their order and not just their presence.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/DebuggerPorts.h"
#include "tests/game/EntryRun.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/TimelineChunkWriter.h"

namespace fs = std::filesystem;

namespace {

class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir = fs::temp_directory_path() / ("tavell_entry_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes a data file with only general fields set. The default debug byte 1 keeps the debug
    // server off in ordinary runs; 0 switches it on, at debuggerPort.
    std::string Game(const std::string& file, const std::string& name, uint8_t debugByte = 1,
                     uint32_t debuggerPort = 6502) {
        GameDataWriter w;
        w.general.gameName = name;
        w.general.debug = debugByte;
        w.general.debuggerPort = debuggerPort;
        std::string path = (dir / file).string();
        EXPECT_TRUE(w.WriteFile(path));
        return path;
    }

    std::string AsmGame(const std::string& file, const std::string& text) {
        std::string error;
        std::vector<uint8_t> bytes = Assembler_BuildFile(text, &error);
        EXPECT_FALSE(bytes.empty()) << error;
        std::string path = (dir / file).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a player opens it. Binary mode and the explicit length carry zero bytes
        // through unchanged.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static void ExpectInOrder(const std::string& text, const std::vector<std::string>& needles) {
        // Gives one position for each needle, with npos for one that is missing or out of order,
        // so the loop can name the exact step that failed.
        std::vector<size_t> at = EntryRun_FindInOrder(text, needles);
        for (size_t i = 0; i < needles.size(); ++i)
            EXPECT_NE(at[i], std::string::npos) << "missing or out of order: \"" << needles[i] << "\"\n" << text;
    }

    fs::path dir;
};

TEST_F(HeadlessRun, AnnouncesTheStartUpStepsInOrderOnTheirChannels) {
    std::string game = Game("first.win", "First");
    std::string log = (dir / "debug.log").string();
    std::string out = (dir / "output.log").string();
    EntryRunResult r = EntryRun({"-headless", "-game", game, "-debugoutput", log, "-output", out}, dir);
    EXPECT_EQ(r.status, 0) << r.output;
    std::string text = EntryRun_ReadFile(log);
    // "-output" copies the output console into its file.
    ExpectInOrder(EntryRun_ReadFile(out), {"PrepareGame()\n", "Run_Start\n", "Entering main loop.\n"});
    // The last two needles leave a gap between them, so the number of objects in that line may be
    // anything.
    ExpectInOrder(text, {"Create Error Form\n", "Nubo Games Tavell v1.0(0)[r1]", "TavellLoadGame: " + game,
                         "Get Resolution\n", "Game..", "Math..", "Graphic..", "File..", "Resource..",
                         "Interaction..", "3D..", "Particle..", "Misc..", "Time..", "DS..", "Sound..", "Physics..",
                         "Gamepad..", "Buffers..", "Networking..", "Shaders..", "Nubo..", "Multiplayer..", "Fini\n",
                         "Create Window\n", "Init Graphics\n", "GR_D3D_Init()\n", "Tileset_InitTextures()\n",
                         "Sprite_InitTextures()\n", "IO Init\n", "Process Messages\n", "Splash!\n", "Start Frame\n",
                         "VM Init\n", "Create Load Form\n", "Do The Work\n", "LoadGameData()\n",
                         "Preparing ", " objects:\n"});
    // The preparation steps are on the output console (standard output), not in the debug log.
    ExpectInOrder(r.output, {"Variable_Global_Init()\n", "PrepareGame()\n", "Audio_Init()\n", "Game_Prepare()\n",
                             "Script_Prepare() \n", "TimeLine_Prepare() \n", "Object_Prepare() \n",
                             "Room_Prepare() \n", "Finished PrepareGame() \n", "Run_Start\n",
                             "**********************************.\nEntering main loop.\n"
                             "**********************************.\n",
                             "Script_Free called with"});
    // The channels must stay apart: a step just found on standard output may not turn up in the
    // debug log.
    EXPECT_EQ(text.find("PrepareGame()"), std::string::npos);
    EXPECT_EQ(text.find("MainLoop_Tick"), std::string::npos);  // headless: the main loop is not entered
}

TEST_F(HeadlessRun, WithoutDebugOutputTheStartUpLogIsSilent) {
    std::string game = Game("quiet.win", "Quiet");
    EntryRunResult r = EntryRun({"-headless", "-game", game}, dir);
    EXPECT_EQ(r.status, 0) << r.output;
    // Create Window belongs to the debug log, which was not asked for here. The next check shows
    // that the start got through, so the silence is not that of a run that failed early.
    EXPECT_EQ(r.output.find("Create Window"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Entering main loop."), std::string::npos) << r.output;
}

TEST_F(HeadlessRun, OnlyADebugByteOfZeroStartsTheDebugServer) {
    // The debugger's port and the four after it are taken here, so the start reports its failure after five
    // attempts and the game runs without waiting for a debugger.
    DebuggerPorts ports;
    const uint16_t first = ports.first;
    // 0 means that no five ports in a row could be held; the run would then not meet the failure
    // that this test needs.
    ASSERT_NE(first, 0) << "five consecutive ports to hold";
    EntryRunResult r = EntryRun({"-headless", "-game", Game("dbg.win", "Dbg", 0, first)}, dir);
    // Released only after the player has ended, as a free port would let the server start and the
    // game wait for a debugger.
    ports.Release();
    EXPECT_EQ(r.status, 0) << r.output;
    // With 7000 as the first port the attempts go from 7000 to 7004. The first and the fifth are
    // looked for, and after the failure the game still starts.
    ExpectInOrder(r.output, {"Start debug server2\n", "Creating Debugger server port:" + std::to_string(first) + "\n",
                             "Creating Debugger server port:" + std::to_string(first + 4) + "\n",
                             "[DbgServer]Failed\n", "Entering main loop.\n"});
    EXPECT_EQ(r.output.find("Waiting for debugger"), std::string::npos) << r.output;

    r = EntryRun({"-headless", "-game", Game("nodbg.win", "NoDbg", 1)}, dir);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Start debug server2"), std::string::npos) << r.output;
}

TEST_F(HeadlessRun, AudioStartsAndShutsDownWithoutWarnings) {
    std::string game = Game("a.win", "A");
    // The audio library starts with the game (on the null device when no output opens) and shuts down with it;
    // "-noaudio" keeps it out altogether. Neither run warns of a call into a library that is not running.
    EntryRunResult r = EntryRun({"-headless", "-game", game}, dir, {"SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(r.status, 0) << r.output;
    // Shows that the audio step was reached; without it, the missing warning below would prove
    // little.
    EXPECT_NE(r.output.find("Audio_Init()\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("uninitialised zqal"), std::string::npos) << r.output;
    r = EntryRun({"-headless", "-noaudio", "-game", game}, dir);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("uninitialised zqal"), std::string::npos) << r.output;
}

TEST_F(HeadlessRun, NoGameFileEndsWithStatus1) {
    // The working folder is the fresh scratch folder, so it holds no data file that a start
    // without -game could pick up.
    EntryRunResult r = EntryRun({"-headless"}, dir);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Unable to find game"), std::string::npos) << r.output;

    r = EntryRun({"-headless", "-game", (dir / "missing.win").string()}, dir);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Unable to find game"), std::string::npos) << r.output;
}

TEST_F(HeadlessRun, AMalformedFileDoesNotStartAndEndsWithStatus1) {
    std::ofstream(dir / "bad.win") << "FORM\x10\x00\x00\x00short";
    EntryRunResult r = EntryRun({"-headless", "-game", (dir / "bad.win").string()}, dir);
    EXPECT_EQ(r.status, 1) << r.output;
    // The file exists, so it must fail while loading. The message differs from that for a missing
    // file, although the status is the same.
    EXPECT_NE(r.output.find("Failed to load the game"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Entering main loop."), std::string::npos) << r.output;
}

TEST_F(HeadlessRun, ExitPathRunsASecondPass) {
    std::string first = Game("first.win", "First");
    // The space in the name makes the restart line depend on its quotes: without them the path
    // would end at "other".
    std::string other = Game("other game.win", "Other");
    std::string log = (dir / "debug.log").string();
    EntryRunResult r = EntryRun({"-headless", "-game", first, "-exit", other, "-debugoutput", log}, dir);
    EXPECT_EQ(r.status, 0) << r.output;
    // One log holds both passes. The search for a third begins one character past the start of the
    // second one's line; if there was no second, npos + 1 wraps to 0, the first pass is found and
    // the check fails as well.
    std::string text = EntryRun_ReadFile(log);
    // The second pass computes its save area afresh, from the other game's name.
    ExpectInOrder(text, {"TavellLoadGame: " + first, "Fini\n", "SavePrePend = ", "/First/\n",
                         "TavellLoadGame: " + other, "Fini\n", "SavePrePend = ", "/Other/\n"});
    // Two passes, and no third: the restart line carries only "-game".
    EXPECT_EQ(text.find("TavellLoadGame:", text.find("TavellLoadGame: " + other) + 1), std::string::npos) << text;
}

TEST_F(HeadlessRun, AnExitPathCannotAddOptionsToTheRestartLine) {
    std::string first = Game("first.win", "First");
    std::string log = (dir / "debug.log").string();
    // The argument keeps its quotes; a quote would close the restart line's quoting and let the rest of the
    // path add options, so that path is refused and no second pass runs.
    std::string evil = (dir / "x\" -debugoutput \"").string() + "stolen.log";
    // Between the quotes of the restart line, this path would read as -game with a path ending in
    // x, followed by -debugoutput with stolen.log. Status 0 is still expected, because the first
    // game itself ran normally.
    EntryRunResult r = EntryRun({"-headless", "-game", first, "-exit", evil, "-debugoutput", log}, dir);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Refusing the exit path " + evil + ": it cannot be passed safely"), std::string::npos)
        << r.output;
    EXPECT_EQ(EntryRun_ReadFile(log).find("TavellLoadGame: " + (dir / "x").string()), std::string::npos);
    // stolen.log has no folder part, so it would appear in the working folder, which is dir.
    EXPECT_FALSE(fs::exists(dir / "stolen.log"));
}

TEST_F(HeadlessRun, AtFilesInTheGamesFolderAreMovedAtEntry) {
    std::string game = Game("g.win", "G");
    std::ofstream(dir / "saves@slot1.txt") << "1";
    EntryRunResult r = EntryRun({"-headless", "-game", game}, fs::temp_directory_path());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::is_regular_file(dir / "saves" / "slot1.txt"));
}

// The global script bvl_GlobalScript_<name>: calls the built-in with the text (assembler string syntax).
std::string GlobalScript(const std::string& name, const std::string& builtin, const std::string& text) {
    // The text is pasted between the quotes unchanged, so a line end must come as the assembler's
    // own escape, written with a doubled backslash in C++. conv.s.v turns the string into the
    // value that the call takes, and popz.v drops the result.
    return ".code bvl_GlobalScript_" + name + "\n.global\n    push.s \"" + text + "\"\n    conv.s.v\n    call.i " +
           builtin + " 1\n    popz.v\n    exit.i\n";
}

// Two global scripts: each prints through "$PRINT"; the second runs after the first.
const std::string kPrintingGame = GlobalScript("first", "$PRINT", "first global script\\n") +
                                  GlobalScript("second", "$PRINT", "second global script\\n");

TEST_F(HeadlessRun, GlobalScriptsPrintDuringScriptPrepare) {
    std::string game = AsmGame("print.win", kPrintingGame);
    EntryRunResult r = EntryRun({"-headless", "-game", game}, dir);
    // Comes before the status check, so that a build without this built-in skips the test and does
    // not fail it.
    if (r.output.find("Unable to find function $PRINT") != std::string::npos)
        GTEST_SKIP() << "the internal built-in $PRINT is not registered by this build";
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"Script_Prepare() \n", "first global script\n", "second global script\n",
                             "TimeLine_Prepare() \n", "Entering main loop.\n"});
}

// A global script that fails: the report ends the process with status 1 before the game starts.
const std::string kFailingGame =
    GlobalScript("fails", "$FAIL", "the demo failed on purpose") + GlobalScript("after", "$PRINT", "not reached\\n");

TEST_F(HeadlessRun, AFailingGlobalScriptEndsWithStatus1AndTheReport) {
    std::string game = AsmGame("fail.win", kFailingGame);
    EntryRunResult r = EntryRun({"-headless", "-game", game}, dir);
    if (r.output.find("Unable to find function $FAIL") != std::string::npos)
        GTEST_SKIP() << "the internal built-in $FAIL is not registered by this build";
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("the demo failed on purpose"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ERROR!!! :: "), std::string::npos) << r.output;
    // The second script in the file must not run once the first has failed.
    EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Entering main loop."), std::string::npos) << r.output;
}

TEST_F(HeadlessRun, ObjectRoomAndTimelineChunksAreReadAtStartUp) {
    GameDataWriter w;
    w.general.gameName = "Chunks";
    ObjectSpec o;
    o.name = "obj_a";
    ObjectChunk_Add(w, {o});
    TimelineSpec tl;
    tl.name = "tl_a";
    tl.moments = {{0, -1}};
    TimelineChunk_Add(w, {tl});
    RoomSpec room;
    room.name = "rm_a";
    RoomChunk_Add(w, {room});
    std::string game = (dir / "chunks.win").string();
    ASSERT_TRUE(w.WriteFile(game));
    EntryRunResult r = EntryRun({"-headless", "-game", game}, dir);
    EXPECT_EQ(r.status, 0) << r.output;
    // The status alone would not tell whether a chunk was passed over, so the report of an unknown
    // one is looked for too.
    EXPECT_EQ(r.output.find("unknown Chunk"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Failed to load the game"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Entering main loop."), std::string::npos) << r.output;
}

// A run-time error of an instruction in a global script: the error report and status 1, not a direct exit.
constexpr const char* kDividingGame = R"(
.code bvl_GlobalScript_div
.global
    push.i 1
    push.i 0
    div.i.i
    popz.i
    exit.i
)";

TEST_F(HeadlessRun, AnInstructionErrorEndsWithStatus1AndTheReport) {
    std::string game = AsmGame("div.win", kDividingGame);
    EntryRunResult r = EntryRun({"-headless", "-game", game}, dir);
    EXPECT_EQ(r.status, 1) << r.output;
    // 1 is pushed first and 0 second, so div.i.i works out 1 / 0 and the report comes from the
    // division itself.
    ExpectInOrder(r.output, {"ERROR!!! :: ", "ERROR in action number 1", "DoDiv :: Divide by zero"});
    EXPECT_EQ(r.output.find("Entering main loop."), std::string::npos) << r.output;
}

}  // namespace
