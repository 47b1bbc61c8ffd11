// Room and game control built-ins: the room argument check, room_previous/next at the ends of the order,
// game_end's exit code, game_restart, the scheduler resolution, and game_change's working directory and relaunch.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "BuiltinsFixture.h"
#include "game/GameBuiltins.h"
#include "game/GEN8.h"
#include "game/ProgramEntry.h"
#include "game/SharedTavellBlock.h"
#include "game/TimerResolution.h"
#include "instances/RoomGoto.h"
#include "os/OS_Process.h"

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
        if (c.ok) EXPECT_EQ(out, c.resolved) << c.given;
    }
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
        if (argv[i] == "-game" && argv[i + 1] == "second game.win") named = true;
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
    SharedTavellBlock_Shutdown();
}
