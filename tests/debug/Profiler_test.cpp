// The profiler on a fake clock: the call tree and its times, the overhead it leaves out, the frame figures, the
// debugger's packet and its reset, the flat dump file and its period, and the switches that start and stop it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debug/DebugServer.h"
#include "debug/DebugServerInternal.h"
#include "debug/Profiler.h"
#include "io/FileHooks.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "tests/game/FakeClock.h"

namespace {

namespace fs = std::filesystem;

// The packet read back: the frame figures, the node records and what follows them.
struct Packet {
    int32_t frames = 0;
    float frameMs = 0, stepMs = 0, wallMs = 0;
    int32_t nodeCount = 0;
    struct Record {
        uint32_t key, calls, time;
        int32_t firstChild, nextSibling;
    };
    std::vector<Record> records;
    uint32_t tail = 0xFFFFFFFFu;
    size_t size = 0;
};

template <typename T> T Take(const std::vector<uint8_t>& b, size_t* at) {
    T v{};
    EXPECT_LE(*at + sizeof(T), b.size()) << "packet too short";
    if (*at + sizeof(T) <= b.size())
        memcpy(&v, b.data() + *at, sizeof(T));
    *at += sizeof(T);
    return v;
}

Packet Parse(const std::vector<uint8_t>& bytes) {
    Packet p;
    p.size = bytes.size();
    size_t at = 0;
    p.frames = Take<int32_t>(bytes, &at);
    if (p.frames == 0)
        return p;
    p.frameMs = Take<float>(bytes, &at);
    p.stepMs = Take<float>(bytes, &at);
    p.wallMs = Take<float>(bytes, &at);
    p.nodeCount = Take<int32_t>(bytes, &at);
    if (p.nodeCount >= 2)
        for (int32_t i = 0; i < p.nodeCount; ++i) {
            Packet::Record r;
            r.key = Take<uint32_t>(bytes, &at);
            r.calls = Take<uint32_t>(bytes, &at);
            r.time = Take<uint32_t>(bytes, &at);
            r.firstChild = Take<int32_t>(bytes, &at);
            r.nextSibling = Take<int32_t>(bytes, &at);
            p.records.push_back(r);
        }
    p.tail = Take<uint32_t>(bytes, &at);
    EXPECT_EQ(at, bytes.size()) << "bytes after the packet";
    return p;
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        lines.push_back(line);
    return lines;
}

// A marker of `us` microseconds on the fake clock.
void Mark(FakeClock& clock, int32_t kind, int32_t id, int64_t us) {
    Profiler_Begin(kind, id);
    clock.Advance(us);
    Profiler_End();
}

class Profiler : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tavell_profiler_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        Profiler_Free();
        fs::remove_all(dir);
    }
    // Initialised and requested, as after the debugger's first status request.
    void StartForDebugger() {
        Profiler_Init(nullptr, 0);
        Profiler_SetRequested(true);
    }
    fs::path dir;
};

// The frames of the tree tests: a script (code 7) from the Step and the Alarm pass, and a built-in (index
// `builtin`) from the alarm, on a clock that only the markers' work moves.
void TwoEventFrames(FakeClock& clock, int32_t builtin, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
        Profiler_Begin(kProfileKind_Engine, kProfile_HandleStep);
        Mark(clock, kProfileKind_Code, 7, 100);
        Profiler_End();
        Profiler_Begin(kProfileKind_Engine, kProfile_HandleAlarm);
        Mark(clock, kProfileKind_Code, 7, 30);
        Mark(clock, kProfileKind_Builtin, builtin, 5);
        Profiler_End();
        Profiler_EndFrame();
    }
}

void NoBuiltin(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// A script reached from two events gets a node under each; the packet keeps them apart in table order, with
// kind x 100000 + id keys, each path's counts and times, and the frame figures in milliseconds.
TEST_F(Profiler, OneScriptFromTwoEventsHasTwoNodesInThePacket) {
    FakeClock clock;
    StartForDebugger();
    TwoEventFrames(clock, 3, 2);
    const Packet p = Parse(Profiler_Packet());
    ASSERT_EQ(p.frames, 2);
    EXPECT_FLOAT_EQ(p.frameMs, 0.27f); // 135 µs a frame
    EXPECT_FLOAT_EQ(p.wallMs, 0.135f); // one gap between the two frame starts
    EXPECT_FLOAT_EQ(p.stepMs, 0.0f);
    ASSERT_EQ(p.nodeCount, 6);
    ASSERT_EQ(p.records.size(), 6u);
    struct Want {
        uint32_t key, calls, time;
        int32_t firstChild, nextSibling;
    };
    const Want want[] = {
        {0, 0, 0, 1, -1},          {600000u + kProfile_HandleStep, 2, 200, 2, 3},
        {100007u, 2, 200, -1, -1}, {600000u + kProfile_HandleAlarm, 2, 70, 4, -1},
        {100007u, 2, 60, -1, 5},   {3u, 2, 10, -1, -1},
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("node " + std::to_string(i));
        EXPECT_EQ(p.records[i].key, want[i].key);
        EXPECT_EQ(p.records[i].calls, want[i].calls);
        EXPECT_EQ(p.records[i].time, want[i].time);
        EXPECT_EQ(p.records[i].firstChild, want[i].firstChild);
        EXPECT_EQ(p.records[i].nextSibling, want[i].nextSibling);
    }
    EXPECT_EQ(p.tail, 0u);

    // The packet started a new period: nothing measured since, so only the s32 0.
    const std::vector<uint8_t> empty = Profiler_Packet();
    EXPECT_EQ(empty, std::vector<uint8_t>(4, 0));
    // The next frame builds a fresh tree from a lone root.
    TwoEventFrames(clock, 3, 1);
    const Packet q = Parse(Profiler_Packet());
    EXPECT_EQ(q.frames, 1);
    ASSERT_EQ(q.records.size(), 6u);
    EXPECT_EQ(q.records[2].calls, 1u);
}

// A status request while a frame is in progress (the game paused inside a script) gets the s32 0 alone and the
// collected data waits for the next request.
TEST_F(Profiler, ARequestInsideAFrameKeepsTheData) {
    FakeClock clock;
    StartForDebugger();
    TwoEventFrames(clock, 3, 1);
    ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
    Profiler_Begin(kProfileKind_Engine, kProfile_HandleStep);
    EXPECT_EQ(Profiler_Packet(), std::vector<uint8_t>(4, 0));
    std::vector<uint8_t> reply = {9, 9}; // a reply under construction
    Profiler_AppendPacket(reply);
    EXPECT_EQ(reply, (std::vector<uint8_t>{9, 9, 0, 0, 0, 0}));
    Profiler_End();
    Profiler_EndFrame();
    const Packet p = Parse(Profiler_Packet());
    EXPECT_EQ(p.frames, 2);
    EXPECT_EQ(p.nodeCount, 6);
    EXPECT_EQ(p.records[1].calls, 2u);
}

// With only the root measured, the node count is 1 and no records follow; the frame and step totals come from
// the frame start, the step section and the frame end, less the time the profiler spent in its begin markers.
TEST_F(Profiler, FrameAndStepTotalsLeaveTheProfilersOwnTimeOut) {
    {
        FakeClock clock;
        StartForDebugger();
        ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
        clock.Advance(400);
        Profiler_EndFrame();
        const Packet p = Parse(Profiler_Packet());
        EXPECT_EQ(p.frames, 1);
        EXPECT_FLOAT_EQ(p.frameMs, 0.4f);
        EXPECT_EQ(p.nodeCount, 1);
        EXPECT_TRUE(p.records.empty());
        EXPECT_EQ(p.tail, 0u);
        EXPECT_EQ(p.size, 24u);
        Profiler_Free();
    }
    // Every clock reading costs 10 µs: each begin marker reads twice, and those 10 µs between its readings are
    // the overhead that the frame hands to the next one and that no measurement counts.
    FakeClock clock(1000000, 10);
    StartForDebugger();
    int64_t overhead = -1;
    ASSERT_TRUE(Profiler_FrameStart(false, &overhead));
    EXPECT_EQ(overhead, 0);
    Profiler_StepBegin();
    for (int i = 0; i < 4; ++i)
        Profiler_Begin(kProfileKind_Code, i);
    for (int i = 0; i < 4; ++i)
        Profiler_End();
    Profiler_StepEnd();
    Profiler_EndFrame();
    int32_t count = 0;
    const ProfilerNode* nodes = Profiler_Nodes(&count);
    ASSERT_EQ(count, 6);
    // The innermost marker: started at its begin's last reading, ended by the reading of its end.
    EXPECT_EQ(nodes[5].time, 10u);
    // The step section spans 130 µs of the clock; the 40 µs between the readings of the four inner begins are
    // left out.
    EXPECT_EQ(nodes[1].time, 90u);
    ASSERT_TRUE(Profiler_FrameStart(false, &overhead));
    EXPECT_EQ(overhead, 50); // five begin markers
    Profiler_EndFrame();
}

// A break inside the step stops the frame's measuring: the step's end marker and its time go with the frame, so
// the period's totals and the step's node hold only the frames measured whole.
TEST_F(Profiler, AFrameStoppedInsideItsStepAddsNothingToTheTotals) {
    FakeClock clock;
    StartForDebugger();
    ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
    Profiler_StepBegin();
    Profiler_Begin(kProfileKind_Code, 3); // the script the debugger breaks in
    Profiler_StopFrame();
    clock.Advance(5000000); // held at the breakpoint
    Profiler_StepEnd();
    Profiler_EndFrame();
    ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
    Profiler_StepBegin();
    clock.Advance(200);
    Profiler_StepEnd();
    clock.Advance(100);
    Profiler_EndFrame();
    const Packet p = Parse(Profiler_Packet());
    EXPECT_EQ(p.frames, 1);
    EXPECT_FLOAT_EQ(p.frameMs, 0.3f);
    EXPECT_FLOAT_EQ(p.stepMs, 0.2f);
    ASSERT_EQ(p.records.size(), 3u);
    EXPECT_EQ(p.records[1].key, 600000u + uint32_t(kProfile_DoAStep));
    EXPECT_EQ(p.records[1].calls, 1u);
    EXPECT_EQ(p.records[1].time, 200u);
    EXPECT_EQ(p.records[2].key, 100003u);
    EXPECT_EQ(p.records[2].calls, 0u) << "the script held at the break never ended";
}

// The flat dump: a header, the frame figures, and one line per (kind, id) merged over its paths, largest time
// first, named by section, built-in or "<?>".
TEST_F(Profiler, TheDumpMergesNodesByKindAndId) {
    FakeClock clock;
    Function_Add("profiled_builtin", NoBuiltin, 0);
    const int32_t builtin = BuiltinFunctionCount - 1;
    const fs::path file = dir / "profile.txt";
    Profiler_Init(file.string().c_str(), 0);
    ASSERT_TRUE(Profiler_IsRequested()); // measured from the first frame, without a debugger
    TwoEventFrames(clock, builtin, 2);
    ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
    Mark(clock, 3, 1, 1);                    // a kind without names
    Mark(clock, kProfileKind_Engine, 99, 1); // a section outside the table
    Profiler_EndFrame();
    Profiler_DumpToFile();
    const std::vector<std::string> lines = LinesOf(ReadText(file));
    ASSERT_GE(lines.size(), 8u);
    EXPECT_NE(lines[0].find(" (Win32)"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "");
    char text[256];
    snprintf(text, sizeof text, "%-30s %d", "Frame Count:", 3);
    EXPECT_EQ(lines[2], text);
    snprintf(text, sizeof text, "%-30s %d", "Frame total ms:", 0); // 272 µs
    EXPECT_EQ(lines[3], text);
    snprintf(text, sizeof text, "%-30s %.2f", "Average frame time(ms):", 0.272 / 3);
    EXPECT_EQ(lines[4], text);
    snprintf(text, sizeof text, "%-30s %.2f", "Average step time(ms):", 0.0);
    EXPECT_EQ(lines[5], text);
    EXPECT_EQ(lines[6], "");
    snprintf(text, sizeof text, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    EXPECT_EQ(lines[7], text);
    // Sorted by time: script 7 (260 µs over 4 calls), [HandleStep] 200, [HandleAlarm] 70, the built-in 10, then the
    // two 1 µs entries in either order.
    std::vector<std::string> rows(lines.begin() + 8, lines.end());
    ASSERT_EQ(rows.size(), 6u) << ReadText(file);
    auto row = [](const char* name, double perFrame, double perCall, double callsPerFrame) {
        char text[256];
        snprintf(text, sizeof text, "%-50s %-12.3f %-12.3f %.3f", name, perFrame, perCall, callsPerFrame);
        return std::string(text);
    };
    EXPECT_EQ(rows[0], row("<?>", 260.0 / 3 * 0.001, 0.065, 4.0 / 3));
    EXPECT_EQ(rows[1], row("[HandleStep]", 200.0 / 3 * 0.001, 0.1, 2.0 / 3));
    EXPECT_EQ(rows[2], row("[HandleAlarm]", 70.0 / 3 * 0.001, 0.035, 2.0 / 3));
    EXPECT_EQ(rows[3], row("profiled_builtin", 10.0 / 3 * 0.001, 0.005, 2.0 / 3));
    EXPECT_EQ(rows[4].substr(0, 4), "<?> ");
    EXPECT_EQ(rows[5].substr(0, 4), "<?> ");

    // A dump does not start a new period: the packet still holds all three frames.
    EXPECT_EQ(Parse(Profiler_Packet()).frames, 3);
}

// With "-profiledump" file 10 the file is rewritten once more than 10 s have passed since the first frame end
// (or the last dump), always with the data since start-up; with a period of 0 only the shut-down writes it.
TEST_F(Profiler, ThePeriodicDumpFollowsThePeriod) {
    FakeClock clock;
    const fs::path file = dir / "periodic.txt";
    Profiler_Init(file.string().c_str(), 10);
    std::vector<int> dumpsAt; // the frames (two a second) whose end wrote the file
    for (int frame = 0; frame <= 50; ++frame) {
        ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
        Mark(clock, kProfileKind_Engine, kProfile_HandleStep, 1000);
        clock.Advance(500000 - 1000);
        Profiler_EndFrame();
        if (fs::exists(file)) {
            dumpsAt.push_back(frame);
            const std::vector<std::string> lines = LinesOf(ReadText(file));
            ASSERT_GE(lines.size(), 3u);
            char count[64];
            snprintf(count, sizeof count, "%-30s %d", "Frame Count:", frame + 1);
            EXPECT_EQ(lines[2], count);
            fs::remove(file);
        }
    }
    // The first frame end starts the period; each dump comes at the first frame end more than 10 s after it.
    EXPECT_EQ(dumpsAt, (std::vector<int>{21, 42}));
    Profiler_Free();

    Profiler_Init(file.string().c_str(), 0);
    for (int frame = 0; frame < 100; ++frame) {
        ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
        clock.Advance(500000);
        Profiler_EndFrame();
    }
    EXPECT_FALSE(fs::exists(file));
    Profiler_DumpToFile();
    EXPECT_TRUE(fs::exists(file));
}

// A dump name without a directory lands in the save area; one with a directory is used as it stands; an
// unopenable one is reported and profiling goes on. Without a dump file nothing is written at all.
TEST_F(Profiler, DumpPaths) {
    static std::string saveArea;
    saveArea = (dir / "save").string() + "/";
    fs::create_directories(dir / "save");
    const FileHooks saved = g_FileHooks;
    g_FileHooks.saveArea = []() -> const std::string& { return saveArea; };
    FakeClock clock;

    Profiler_Init("bare.txt", 0);
    Profiler_DumpToFile();
    EXPECT_TRUE(fs::exists(dir / "save" / "bare.txt"));

    const fs::path missing = dir / "no such folder" / "p.txt";
    Profiler_Init(missing.string().c_str(), 0);
    testing::internal::CaptureStdout();
    Profiler_DumpToFile();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Dumping profile data to " + missing.string()), std::string::npos) << out;
    EXPECT_NE(out.find("...FAILED to open file"), std::string::npos) << out;
    EXPECT_TRUE(Profiler_FrameStart(false, nullptr));
    Profiler_EndFrame();

    Profiler_Init(nullptr, 0);
    testing::internal::CaptureStdout();
    Profiler_DumpToFile();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Dumping"), std::string::npos);
    g_FileHooks = saved;
}

// What starts and stops the measuring: nothing before the request, the debugger's suspension and the held game,
// a cleared request or a break that stops the running frame (an unmatched end is harmless), and freeing.
TEST_F(Profiler, RequestSuspensionAndStop) {
    FakeClock clock;
    EXPECT_FALSE(Profiler_FrameStart(false, nullptr)); // not initialised
    Profiler_Init(nullptr, 0);
    EXPECT_FALSE(Profiler_FrameStart(false, nullptr)); // not requested
    EXPECT_FALSE(Profiler_IsEnabled());
    Profiler_SetRequested(true);
    EXPECT_FALSE(Profiler_FrameStart(true, nullptr)); // the game is held
    Profiler_SetSuspended(true);
    EXPECT_FALSE(Profiler_FrameStart(false, nullptr));
    Profiler_SetSuspended(false);
    ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
    EXPECT_TRUE(Profiler_IsEnabled());
    {
        ProfilerScope section(kProfile_HandleOther);
        Profiler_StopFrame(); // a break while the section runs
        EXPECT_FALSE(Profiler_IsEnabled());
        ProfilerScope after(kProfile_HandleStep); // not opened
    }
    Profiler_End(); // nothing open
    Profiler_EndFrame();
    // A stopped frame is not counted.
    EXPECT_EQ(Profiler_Packet(), std::vector<uint8_t>(4, 0));

    ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
    Profiler_SetRequested(false); // the request's bit 0 cleared
    EXPECT_FALSE(Profiler_IsEnabled());
    Profiler_EndFrame();
    EXPECT_FALSE(Profiler_FrameStart(false, nullptr));

    Profiler_SetRequested(true);
    ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
    Profiler_Free();
    EXPECT_FALSE(Profiler_IsEnabled());
    EXPECT_FALSE(Profiler_IsRequested());
    EXPECT_FALSE(Profiler_IsInitialised());
    Profiler_Begin(kProfileKind_Code, 1); // after freeing: ignored
    Profiler_End();
    Profiler_EndFrame();
    EXPECT_EQ(Profiler_Packet(), std::vector<uint8_t>(4, 0));
}

// Pausing the game from the debugger and starting the debugger's service thread (a modal dialog is about to
// block the main thread) stop the running frame's measuring at once, and suspend it until the game resumes.
TEST_F(Profiler, PausingAndTheServiceThreadStopTheRunningFrame) {
    struct Case {
        const char* what;
        void (*stop)();
    } cases[] = {{"pausing", [] { Debug_SetPaused(true); }},
                 {"the service thread", [] {
                      Debug_StartServiceThread();
                      Debug_StopServiceThread();
                  }}};
    FakeClock clock;
    StartForDebugger();
    for (const Case& c : cases) {
        ASSERT_TRUE(Profiler_FrameStart(false, nullptr)) << c.what;
        c.stop();
        EXPECT_FALSE(Profiler_IsEnabled()) << c.what;
        Profiler_EndFrame();
        EXPECT_FALSE(Profiler_FrameStart(false, nullptr)) << c.what << ": suspended";
        Profiler_EndFrame();
        Debug_SetPaused(false);
    }
    EXPECT_EQ(Profiler_Packet(), std::vector<uint8_t>(4, 0)) << "no frame was measured whole";
}

// Hundreds of children of one node and a deep chain grow both tables without losing a link.
TEST_F(Profiler, TablesGrowWithoutLosingLinks) {
    FakeClock clock;
    StartForDebugger();
    ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
    for (int i = 0; i < 300; ++i)
        Mark(clock, kProfileKind_Code, i, 1);
    for (int i = 0; i < 300; ++i)
        Mark(clock, kProfileKind_Code, i, 1); // found again, not made again
    for (int i = 0; i < 45; ++i)
        Profiler_Begin(kProfileKind_Builtin, i);
    for (int i = 0; i < 45; ++i)
        Profiler_End();
    Profiler_EndFrame();
    const Packet p = Parse(Profiler_Packet());
    ASSERT_EQ(p.nodeCount, 1 + 300 + 45);
    int32_t walked = 0;
    for (int32_t i = p.records[0].firstChild; i != -1; i = p.records[static_cast<size_t>(i)].nextSibling) {
        if (walked < 300) {
            EXPECT_EQ(p.records[static_cast<size_t>(i)].key, 100000u + static_cast<uint32_t>(walked));
            EXPECT_EQ(p.records[static_cast<size_t>(i)].calls, 2u);
        }
        ++walked;
    }
    EXPECT_EQ(walked, 301); // the scripts and the chain's head
    int32_t depth = 0;
    for (int32_t i = 301; i != -1; i = p.records[static_cast<size_t>(i)].firstChild)
        ++depth;
    EXPECT_EQ(depth, 45);
    EXPECT_EQ(p.records[345].time, 0u);
    EXPECT_EQ(p.records[345].calls, 1u);
}

} // namespace

// A call path gets its node once: frames that recurse to depths up to 50, profiled through a long period, keep one
// node per depth reached, in the table the deepest frame left. Once profiling is no longer requested no frame is
// measured, so the marker sites mark nothing.
TEST_F(Profiler, RecursionKeepsOneNodePerDepthReachedWhateverTheNumberOfFrames) {
    FakeClock clock;
    StartForDebugger();
    auto frame = [&](int depth) {
        ASSERT_TRUE(Profiler_FrameStart(false, nullptr));
        for (int d = 0; d < depth; ++d)
            Profiler_Begin(kProfileKind_Code, 7);
        clock.Advance(1);
        for (int d = 0; d < depth; ++d)
            Profiler_End();
        Profiler_EndFrame();
    };
    frame(50);
    int32_t count = 0;
    const ProfilerNode* table = Profiler_Nodes(&count);
    EXPECT_EQ(count, 51);
    for (int i = 0; i < 5000; ++i)
        frame(1 + i % 50);
    EXPECT_EQ(Profiler_Nodes(&count), table) << "the table was not grown again";
    EXPECT_EQ(count, 51);
    EXPECT_EQ(table[50].calls, 101u);
    Profiler_SetRequested(false);
    EXPECT_FALSE(Profiler_FrameStart(false, nullptr));
    EXPECT_FALSE(Profiler_IsEnabled());
}
