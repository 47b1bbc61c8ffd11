// Room and game control built-ins: the room argument check, room_previous/next at the ends of the order,
// game_end's exit code, game_restart, the scheduler resolution, and game_change's working directory and relaunch.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "BuiltinsFixture.h"
#include "core/ConsoleOutput.h"
#include "game/GameBuiltins.h"
#include "game/GameChange.h"
#include "datafile/GEN8.h"
#include "game/ProgramEntry.h"
#include "game/SharedTavellBlock.h"
#include "game/TimerResolution.h"
#include "rooms/RoomGoto.h"
#include "os/kernel32/OS_Process.h"

class GameControlTest : public BuiltinsTest {
  protected:
    // Rooms 0..n-1 in the table, the order as given.
    void MakeRooms(int n, std::vector<int32_t> order) {
        RoomList_Resize(&RoomList, n);
        for (int i = 0; i < n; ++i) RoomList.items[i] = Room_New();
        g_RoomOrder = std::move(order);
    }
    void TearDown() override {
        RoomList_Resize(&RoomList, 0);
        g_RoomOrder.clear();
        g_ExitCode = 0;
        g_GameEndRunning = false;
        SetTimerResolution(0);
        BuiltinsTest::TearDown();
    }
    static RValue RoomArg(int32_t i) { return Ref(REF_Room, i); }
};

TEST_F(GameControlTest, PreviousAndNextFollowTheRoomOrder) {
    MakeRooms(4, {2, 0, 3});
    struct Case {
        int32_t room;
        int32_t previous, next;
    } cases[] = {
        {2, -1, 0},  // first of the order
        {0, 2, 3},
        {3, 0, -1},  // last of the order
    };
    for (const Case& c : cases) {
        RValue p = Call(F_RoomPrevious, {RoomArg(c.room)});
        RValue n = Call(F_RoomNext, {Num(c.room)});
        EXPECT_EQ(RValue_GetKind(&p), RVK_Ref);
        EXPECT_EQ(RefHandle_Type(p.bits), REF_Room);
        EXPECT_EQ(RefIndex(p), c.previous) << c.room;
        EXPECT_EQ(RefIndex(n), c.next) << c.room;
    }
    g_RoomOrder = {1};
    EXPECT_EQ(RefIndex(Call(F_RoomPrevious, {Num(1)})), -1);
    EXPECT_EQ(RefIndex(Call(F_RoomNext, {Num(1)})), -1);
}

TEST_F(GameControlTest, RoomGotoChecksTheReferenceAndStillRequests) {
    MakeRooms(2, {0, 1});
    Call(F_RoomGoto, {RoomArg(1)});
    EXPECT_EQ(g_PendingRoom, 1);
    g_PendingRoom = -1;
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("room_goto", &id));
    CurrentBuiltin = &BuiltinFunctionTable[id];  // as the interpreter sets it around the call
    EXPECT_EQ(CallError(F_RoomGoto, {Num(-5)}), "room_goto argument 1 invalid reference to (room) - requested -5 max is 2");
    CurrentBuiltin = nullptr;
    {
        ErrorSuppressScope suppress;
        Call(F_RoomGoto, {Num(-5)});
        EXPECT_TRUE(suppress.Raised());
    }
    EXPECT_EQ(g_PendingRoom, -400);
    EXPECT_NE(CallError(F_RoomNext, {Num(2)}), "");
}

TEST_F(GameControlTest, GameEndSetsTheExitCodeAndRequestsTheEnd) {
    g_ExitCode = 7;
    Call(F_GameEnd, {});
    EXPECT_EQ(g_ExitCode, 7);
    EXPECT_EQ(g_PendingRoom, -100);
    g_PendingRoom = -1;
    Call(F_GameEnd, {Num(3)});
    EXPECT_EQ(g_ExitCode, 3);
    EXPECT_EQ(g_PendingRoom, -100);
    // Inside the game-end scripts only the exit code changes.
    g_PendingRoom = -1;
    g_GameEndRunning = true;
    Call(F_GameEnd, {Num(4)});
    EXPECT_EQ(g_ExitCode, 4);
    EXPECT_EQ(g_PendingRoom, -1);
}

TEST_F(GameControlTest, RestartAndSchedulerResolution) {
    Call(F_GameRestart, {});
    EXPECT_EQ(g_PendingRoom, -200);
    SetTimerResolution(0);
    EXPECT_EQ(Real(Call(F_SchedulerResolutionGet, {})), -1);
    Call(F_SchedulerResolutionSet, {Num(1)});
    EXPECT_EQ(Real(Call(F_SchedulerResolutionGet, {})), 1);
    // No saved-game service exists yet: the calls report nothing and change nothing.
    RValue name = RValue_Undefined();
    RValue_SetString(&name, "save.dat");
    RValue saved = Call(F_GameSave, {name});
    EXPECT_EQ(RValue_GetKind(&saved), RVK_Undefined);
    EXPECT_EQ(g_PendingRoom, -200);
}

TEST(GameChangeDirectory, ResolvedUnderTheCurrentDirectory) {
    struct Case {
        const char* given;
        bool ok;
        const char* resolved;
    } cases[] = {
        {"", true, ""},
        {".", true, ""},
        {"games/second", true, "/games/second"},
        {"games/second/", true, "/games/second"},
        {"games\\second\\", true, "/games/second"},
        {"games/../other", true, "/other"},
        {"/base/dir/games", true, "/games"},
        {"/base/dir/", true, ""},
        {"..", false, ""},
        {"../elsewhere", false, ""},
        {"games/../../up", false, ""},
        {"/etc", false, ""},
        {"/base/dirx", false, ""},
    };
    for (const Case& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(GameChange_ResolveWorkingDirectory(c.given, "/base/dir", &out), c.ok) << c.given;
        if (c.ok) {
            EXPECT_EQ(out, c.resolved) << c.given;
        }
    }
}

// The same check with links in a scratch folder: the real path decides, not the text.
TEST(GameChangeDirectory, LinksAreResolvedBeforeTheCheck) {
    namespace fs = std::filesystem;
    const fs::path top = fs::temp_directory_path() / ("tavell_gcdir_" + std::to_string(getpid()));
    fs::remove_all(top);
    const fs::path base = top / "base";
    fs::create_directories(base / "sub");
    fs::create_directories(top / "outside");
    fs::create_directory_symlink(top / "outside", base / "out");
    fs::create_directory_symlink(base / "sub", base / "in");
    fs::create_directory_symlink(top, base / "sub" / "up");
    struct Case {
        const char* given;
        bool ok;
        const char* resolved;
    } cases[] = {
        {"out", false, ""},          // a link out of the folder
        {"out/deeper", false, ""},   // and below it, not there yet
        {"sub/../out", false, ""},
        {"sub/up/base/sub", true, "/sub"},  // out and back in: the real path lies inside
        {"sub/up", false, ""},
        {"in", true, "/sub"},        // a link to a folder inside: its real path
        {"in/new", true, "/sub/new"},
    };
    for (const Case& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(GameChange_ResolveWorkingDirectory(c.given, base.string(), &out), c.ok) << c.given;
        if (c.ok) {
            EXPECT_EQ(out, c.resolved) << c.given;
        }
    }
    fs::remove_all(top);
}

// The launch parameters a game hands its successor: the files they name stay in the game's folder or its save
// area, links resolved; what names another place is dropped with a console line; other tokens pass.
TEST(GameChangeParameters, FilesTheyNameStayInTheGamesFolders) {
    namespace fs = std::filesystem;
    const fs::path top = fs::temp_directory_path() / ("tavell_gcargs_" + std::to_string(getpid()));
    fs::remove_all(top);
    const fs::path game = top / "game", save = top / "save", outside = top / "outside";
    for (const fs::path& d : {game / "sub", save, outside}) fs::create_directories(d);
    fs::create_directory_symlink(outside, game / "escape");
    fs::create_directory_symlink(game / "sub", game / "alias");
    const std::string g = fs::weakly_canonical(game).string(), sv = fs::weakly_canonical(save).string();
    struct Case {
        std::vector<std::string> in, out;
        bool refused;
    } cases[] = {
        {{"-game", "next.win"}, {"-game", g + "/next.win"}, false},
        {{"-game", "alias/next.win"}, {"-game", g + "/sub/next.win"}, false},
        {{"-game", "escape/next.win"}, {}, true},
        {{"-game", "/etc/passwd"}, {}, true},
        {{"-exit", "../outside/x.win"}, {}, true},
        {{"-output", "..\\outside\\log.txt"}, {}, true},
        {{"-debugoutput", sv + "/debug.txt"}, {"-debugoutput", sv + "/debug.txt"}, false},
        {{"-minidumpdir", outside.string()}, {}, true},
        {{"-record", "input.rec", "-playback", "/dev/zero"}, {"-record", g + "/input.rec"}, true},
        {{"-profiledump", "/tmp/p.dat", "5", "-headless"}, {"-headless"}, true},
        {{"-profiledump", "p.dat", "5"}, {"-profiledump", g + "/p.dat", "5"}, false},
        {{"-dir", "../..", "-zqdebugpath", "sub"}, {"-zqdebugpath", g + "/sub"}, true},
        // Values are taken as the parser takes them: here "-output" is the sleep margin's value, no option.
        {{"-sleepmargin", "-output", "/etc/x"}, {"-sleepmargin", "-output", "/etc/x"}, false},
        {{"-noaudio", "-game"}, {"-noaudio", "-game"}, false},  // a missing value names nothing
        {{"--gtest_filter=X", "plain"}, {"--gtest_filter=X", "plain"}, false},
    };
    for (const Case& c : cases) {
        std::string lines;
        static std::string* sink;
        sink = &lines;
        Console_SetOutputHook([](const char* line) { *sink += line; });
        EXPECT_EQ(GameChange_SafeArguments(c.in, g, {g + "/", sv + "/"}), c.out) << c.in[0];
        Console_SetOutputHook(nullptr);
        EXPECT_EQ(lines.find("game_change() - refusing ") != std::string::npos, c.refused) << c.in[0] << ": " << lines;
    }
    // Without a game folder or save area known, no file may be named at all.
    EXPECT_EQ(GameChange_SafeArguments({"-game", "next.win"}, g, {"", ""}), std::vector<std::string>{});
    fs::remove_all(top);
}

namespace {

const char* kSecondGameDir = "tavell_builtins_second";

bool StartedAsSuccessor() { return std::getenv(kSharedBlockHandleVariable) != nullptr; }

// The second game's file: one object type, "obj_second".
std::vector<uint8_t> SecondGame() {
    GameDataWriter w;
    ObjectSpec o;
    o.name = "obj_second";
    ObjectChunk_Add(w, {o});
    return w.Build();
}

}  // namespace

// Runs in the player that game_change starts: its working directory is the second game's directory, its
// arguments name the game file, and the game there loads. It presents (the old player then ends with 0) only
// when all of that holds.
TEST(GameChangeSuccessorB, RunsTheSecondGame) {
    if (!StartedAsSuccessor()) GTEST_SKIP() << "runs in the successor only";
    SharedTavellBlock_Init();
    const std::vector<std::string> argv = ::testing::internal::GetArgvs();
    bool named = false;
    for (size_t i = 0; i + 1 < argv.size(); ++i)
        // The file is passed as the real path that the first player checked.
        if (argv[i] == "-game" && argv[i + 1] == std::filesystem::current_path() / "second game.win") named = true;
    ASSERT_TRUE(named);
    ASSERT_EQ(std::filesystem::current_path().filename(), kSecondGameDir);
    std::ifstream in("second game.win", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Object_RegisterChunk();
    ASSERT_TRUE(GameData_LoadBuffer(bytes.data(), bytes.size()));
    ASSERT_STREQ(Object_GetName(0), "obj_second");
    SharedTavellBlock_CountPresent();
}

TEST(GameChangeBuiltin, RestartsThePlayerOnTheSecondGame) {
    if (StartedAsSuccessor()) GTEST_SKIP() << "runs in the first player only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsetenv(kSharedBlockHandleVariable);
    SharedTavellBlock_Init();
    ASSERT_TRUE(g_GameChangeAvailable);
    std::filesystem::create_directories(kSecondGameDir);
    // The running game's folder is the current one: the second game's file lies inside it.
    Entry_ResetPaths();
    g_GameDataPath = (std::filesystem::current_path() / "first.win").string();
    {
        const std::vector<uint8_t> file = SecondGame();
        std::ofstream out(std::string(kSecondGameDir) + "/second game.win", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    auto text = [](const char* s) {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, s);
        return v;
    };
    // The parameters become arguments by the player's own rules; nothing reads them as a shell line.
    RValue args[2] = {text("tavell_builtins_second/"),
                      text("--gtest_filter=GameChangeSuccessorB.RunsTheSecondGame -game \"second game.win\"")};
    RValue result = RValue_Undefined();
    EXPECT_EXIT(F_GameChange(result, nullptr, nullptr, 2, args), ::testing::ExitedWithCode(0), "");

    // A directory outside the current one is refused: no successor starts and this player goes on.
    RValue outside[2] = {text("../"), text("--gtest_filter=GameChangeSuccessorB.RunsTheSecondGame")};
    F_GameChange(result, nullptr, nullptr, 2, outside);
    SUCCEED();
    for (RValue& v : args) RValue_Free(&v);
    for (RValue& v : outside) RValue_Free(&v);
    std::filesystem::remove_all(kSecondGameDir);
    g_GameDataPath.clear();
    Entry_ResetPaths();
    SharedTavellBlock_Shutdown();
}
