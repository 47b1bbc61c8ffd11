// Hostile game code meets bounds, run through the built player: values nested 100,000 deep convert to text,
// deep recursion ends in its error (script calls and native activations), refused array stores are reported,
// and running out of memory ends the game with its report. Never a signal or the crash handler's report.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/game/EntryRun.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace fs = std::filesystem;

namespace {

// A main-thread stack that the start-up fits in (it needs less than 64 KiB) and 512 nested constructor
// activations do not (they need more than 512 KiB).
constexpr rlim_t kSmallStack = 256u << 10;

// local.a = 0, then 100,000 times local.a = what `make` leaves on the stack (it finds local.a pushed), then
// show_debug_message(local.a); the loop's label is `label`.
std::string NestAndPrint(const std::string& label, const std::string& make) {
    return "    push.i 0\n    conv.i.v\n    pop.v.v local.a\n    push.i 0\n    pop.v.i local.i\n" + label +
           ":\n    push.l.v local.a\n" + make +
           "    pop.v.v local.a\n    push.l.v local.i\n    push.i 1\n    add.i.v\n    pop.v.v local.i\n"
           "    push.l.v local.i\n    push.i 100000\n    set.i.v lt\n    bt " +
           label + "\n    push.l.v local.a\n    call.i show_debug_message 1\n    popz.v\n";
}

// Script 0: counts its argument down by recursion and returns 0. Script 1: a constructor that constructs itself.
const std::string kCode = R"(
.code bvl_Script_down args=1
.script bvl_Script_down
    push.v builtin.argument0
    push.i 0
    set.i.v le
    bf more
    push.i 0
    conv.i.v
    ret.v
more:
    push.v builtin.argument0
    push.i 1
    sub.i.v
    call.i bvl_Script_down 1
    ret.v
.code bvl_Script_Node
.script bvl_Script_Node constructor
    push.i 100001
    conv.i.v
    call.i @@NewBVLObject@@ 1
    pop.v.v self.child
.code recurse_200000
    push.i 200000
    conv.i.v
    call.i bvl_Script_down 1
    call.i show_debug_message 1
    popz.v
    push.s "returned"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
.code recurse_forever
    push.i 2147483647
    conv.i.v
    call.i bvl_Script_down 1
    popz.v
.code construct_forever
    push.i 100001
    conv.i.v
    call.i @@NewBVLObject@@ 1
    popz.v
.code nest_and_print locals=2
)" + NestAndPrint("arrays", "    call.i @@NewBVLArray@@ 1\n") +
                          NestAndPrint("structs", "    push.s \"child\"\n    conv.s.v\n    call.i @@NewObject@@ 2\n") +
                          R"(
    push.s "printed both"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
.code allocate_forever locals=1
    push.s "ready"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.i 2000
    conv.i.v
    call.i sleep 1
    popz.v
    push.i 0
    conv.i.v
    pop.v.v local.a
more_memory:
    push.l.v local.a
    push.s "child"
    conv.s.v
    call.i @@NewObject@@ 2
    pop.v.v local.a
    b more_memory
)";

class Bounds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir = fs::temp_directory_path() / ("tavell_bounds_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs a game whose one instance runs `create` in its Create event (extra: more assembler text).
    EntryRunResult RunCreate(const std::string& create, const std::string& extra = "") {
        std::string error;
        const fs::path game = dir / "game.win";
        EXPECT_TRUE(EntryRun_WriteGame(game, std::string(kCode) + extra,
                                       "object o\n event 0 0 " + create + "\nroom r 64 64 30\n instance o 0 0\n",
                                       &error))
            << error;
        EntryRunResult r = EntryRun({"-noaudio", "-headless", "-game", game.string()}, dir);
        for (const char* crash : {"terminate called", "Exception detected", "Exception happened"})
            EXPECT_EQ(r.output.find(crash), std::string::npos) << r.output;
        return r;
    }
    static void ExpectReport(const EntryRunResult& r, const std::string& message) {
        EXPECT_EQ(r.status, 1) << r.output;
        std::vector<size_t> at =
            EntryRun_FindInOrder(r.output, {"ERROR!!! :: " + std::string(92, '#'), "of Create Event for object o:",
                                            message});
        for (size_t p : at) EXPECT_NE(p, std::string::npos) << r.output;
    }
    fs::path dir;
};

TEST_F(Bounds, ValuesNestedDeeplyConvertToTextWithAWarning) {
    EntryRunResult r = RunCreate("nest_and_print");
    EXPECT_EQ(r.status, 0) << r.output;
    // The array text fits the console line: its innermost shown level is the warning.
    EXPECT_NE(r.output.find("[ \"Warning: array nested too deeply\" ]"), std::string::npos) << r.output.substr(0, 4000);
    EXPECT_NE(r.output.find("printed both"), std::string::npos);
}

TEST_F(Bounds, RecursionRunsDeepAndEndsInItsErrorPastTheLimit) {
    EntryRunResult deep = RunCreate("recurse_200000");
    EXPECT_EQ(deep.status, 0) << deep.output;
    EXPECT_NE(deep.output.find("0\nreturned\n"), std::string::npos) << deep.output;

    ExpectReport(RunCreate("recurse_forever"), "Script recursion depth failure - more than 250000 calls");
    // A constructor that constructs itself nests native activations, not script calls.
    ExpectReport(RunCreate("construct_forever"), "Script recursion depth failure - more than 250000 calls or 512 "
                                                 "activations nested (calling bvl_Script_Node)");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// On a small native stack the constructors run out of it before their activation limit: the interpreter's guard
// prints its message and the error naming the code, and the process ends with status 1, not by the signal.
TEST_F(Bounds, RunningOutOfNativeStackEndsWithTheGuardsMessage) {
    std::string error;
    const fs::path game = dir / "game.win";
    ASSERT_TRUE(EntryRun_WriteGame(game, kCode,
                                   "object o\n event 0 0 construct_forever\nroom r 64 64 30\n instance o 0 0\n", &error))
        << error;
    EntryRunResult r = EntryRun({"-noaudio", "-headless", "-game", game.string()}, dir, {}, kSmallStack);
    EXPECT_EQ(r.status, 1) << r.output;
    const std::vector<size_t> at = EntryRun_FindInOrder(
        r.output, {"Stack Overflow detected!!! exiting...\n", "Stack overflow detected - bvl_Script_Node\n"});
    for (size_t p : at) EXPECT_NE(p, std::string::npos) << r.output;
    for (const char* other : {"Exception detected", "Script recursion depth failure"})
        EXPECT_EQ(r.output.find(other), std::string::npos) << r.output;
}
#endif

TEST_F(Bounds, ArrayStoresWithARefusedIndexAreReported) {
    struct Case {
        const char* variable;
        const char* index;
        const char* message;
    } cases[] = {
        {"local.a", "-1", "Variable Index [-1] out of range [0] - -7.a"},
        {"local.a", "2147483647", "Variable Index [2147483647] out of range [0] - -7.a"},
        {"self.a", "-1", "Variable Index [-1] out of range [0] - -1.a"},
        {"global.a", "2147483647", "Variable Index [2147483647] out of range [0] - -5.a"},
    };
    for (const Case& c : cases) {
        const std::string code = std::string(".code store locals=1\n    call.i @@NewBVLArray@@ 0\n    pop.v.v ") +
                                 c.variable + "\n    push.i 7\n    conv.i.v\n    push.i " + c.index +
                                 "\n    conv.i.v\n    conv.v.i\n    pop.v.v " + c.variable +
                                 "[]\n    push.s \"stored\"\n    conv.s.v\n    call.i show_debug_message 1\n"
                                 "    popz.v\n";
        EntryRunResult r = RunCreate("store", code);
        ExpectReport(r, std::string("Pop :: Execution Error - ") + c.message);
        EXPECT_EQ(r.output.find("stored"), std::string::npos) << c.variable << "[" << c.index << "]";
    }
}

// The room order comes from the file: a first room that names no room of the game ends the game with the error
// room_goto gives, instead of sizing the room copies by the index (a memory bomb for 0x7fffffff).
TEST_F(Bounds, AFirstRoomThatNamesNoRoomIsRefused) {
    for (int32_t first : {1, 0x7fffffff, -5}) {
        GameDataWriter w;
        w.general.gameName = "EntryRun";
        std::map<std::string, int> code;
        std::string error;
        ASSERT_TRUE(Assembler_Assemble(kCode, w, &error, &code)) << error;
        ASSERT_TRUE(GameLayout_Add("object o\n event 0 0 recurse_200000\nroom r 64 64 30\n instance o 0 0\n", code, w,
                                   &error))
            << error;
        w.general.roomOrder = {first};
        const fs::path game = dir / "game.win";
        ASSERT_TRUE(w.WriteFile(game.string()));
        EntryRunResult r = EntryRun({"-noaudio", "-game", game.string()}, dir);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("Unexisting room number: " + std::to_string(first)), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("returned"), std::string::npos);
        for (const char* crash : {"terminate called", "Exception detected", "Exception happened"})
            EXPECT_EQ(r.output.find(crash), std::string::npos) << r.output;
    }
}

// Parent chains come from the file and may loop (a's parent b, b's and c's each other): making an instance of a
// walks the chain once over, instead of for ever.
TEST_F(Bounds, ALoopingParentChainIsWalkedOnce) {
    GameDataWriter w;
    w.general.gameName = "EntryRun";
    std::map<std::string, int> code;
    std::string error;
    ASSERT_TRUE(Assembler_Assemble(std::string(kCode) + R"(
.code make_a
    push.i 1
    conv.i.v
    push.i 0
    conv.i.v
    push.i 0
    conv.i.v
    push.i 0
    conv.i.v
    call.i instance_create_depth 4
    popz.v
    push.s "made"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
)",
                                   w, &error, &code))
        << error;
    std::vector<ObjectSpec> objects(4);
    objects[0].name = "maker";
    objects[0].events.push_back({0, 0, code["make_a"]});
    objects[1].name = "a";
    objects[1].parent = 2;
    objects[2].name = "b";
    objects[2].parent = 3;
    objects[3].name = "c";
    objects[3].parent = 2;
    ObjectChunk_Add(w, objects);
    RoomSpec room;
    room.instances.push_back({0, 0, 0, 100001});
    room.creationOrder.push_back(100001);
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    w.general.lastInstanceId = 100001;
    const fs::path game = dir / "game.win";
    ASSERT_TRUE(w.WriteFile(game.string()));
    EntryRunResult r = EntryRun({"-noaudio", "-headless", "-game", game.string()}, dir);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("made\n"), std::string::npos) << r.output;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Many small allocations exhaust the address space: the game's report of the failed allocation, exit 1. The bound
// is set once the game runs (its Create event says so, then waits), 512 MB above what the start-up mapped, so that
// it meets the game's allocations and not those of the start-up.
TEST_F(Bounds, RunningOutOfMemoryEndsTheGameWithItsReport) {
    std::string error;
    const fs::path game = dir / "game.win";
    ASSERT_TRUE(EntryRun_WriteGame(game, kCode, "object o\n event 0 0 allocate_forever\nroom r 64 64 30\n instance o 0 0\n",
                                   &error))
        << error;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const std::string exe = EntryRun_PlayerPath();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        alarm(120);
        execl(exe.c_str(), exe.c_str(), "-noaudio", "-headless", "-game", game.c_str(), nullptr);
        _exit(127);
    }
    close(fds[1]);
    EntryRunResult r;
    char buf[4096];
    for (ssize_t n; r.output.find("ready\n") == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0;)
        r.output.append(buf, static_cast<size_t>(n));
    uint64_t mappedKb = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) mappedKb = std::stoull(line.substr(7));
    ASSERT_GT(mappedKb, 0u);
    const struct rlimit limit = {(mappedKb << 10) + (512ull << 20), (mappedKb << 10) + (512ull << 20)};
    ASSERT_EQ(prlimit(pid, RLIMIT_AS, &limit, nullptr), 0);
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    for (const char* crash : {"terminate called", "Exception detected", "Exception happened"})
        EXPECT_EQ(r.output.find(crash), std::string::npos) << r.output;
    ExpectReport(r, "Memory allocation failed: Attempting to allocate");
}
#endif

}  // namespace
