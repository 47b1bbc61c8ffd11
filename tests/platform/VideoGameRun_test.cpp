// Games that play video files through the built player: files made at test time by the ffmpeg program (lossless
// RGB frames of known colours, a PCM sound track), opened, drawn into the video surface whose pixels the game reads
// back, their duration, position and status reported, and their start and end arriving as Social events
// (Other 70). Missing, damaged and unsuitable files end the open with its messages, never with a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/game/EntryRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/io/GameScript.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace fs = std::filesystem;

namespace {

// Runs a program with its arguments (no shell), its output discarded; true when it exited with 0.
bool RunProgram(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// A 32 x 24 clip of three 0.2 s parts, red, green and blue, at 10 frames a second, losslessly coded as RGB; with
// sound, a 0.6 s tone at 22,050 Hz beside it (stereo unless asked for one channel).
bool MakeClip(const fs::path& path, bool sound, int channels = 2) {
    std::vector<std::string> a = {"ffmpeg", "-v", "error", "-y"};
    for (const char* c : {"red", "lime", "blue"})
        a.insert(a.end(), {"-f", "lavfi", "-i", std::string("color=c=") + c + ":s=32x24:r=10:d=0.2"});
    if (sound)
        a.insert(a.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=0.6"});
    a.insert(a.end(), {"-filter_complex", "[0:v][1:v][2:v]concat=n=3:v=1:a=0[v]", "-map", "[v]"});
    if (sound)
        a.insert(a.end(), {"-map", "3:a", "-c:a", "pcm_s16le", "-ac", std::to_string(channels)});
    a.insert(a.end(), {"-c:v", "ffv1", "-pix_fmt", "bgr0", path.string()});
    return RunProgram(a);
}

class VideoGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        char name[] = "/tmp/tavell-videogame-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        ASSERT_TRUE(MakeClip(root / "clip.mkv", true)) << "the ffmpeg program makes the test clips";
        ASSERT_TRUE(MakeClip(root / "silent.mkv", false));
    }
    void TearDown() override {
        std::error_code ec;
        if (!getenv("TAVELL_KEEP_GAMES"))
            fs::remove_all(root, ec);
    }

    // One object with Create, Step and Social events in a 60-frames-a-second room; the game ends when its code
    // calls game_end, or after the last frame as a bound, and is expected to end well.
    EntryRunResult Run(const GameScript& create, const GameScript& step, const GameScript& social,
                       const std::vector<std::string>& args = {"-noaudio"}, int lastFrame = 1200) {
        GameDataWriter w;
        w.general.gameName = "VideoGame";
        std::map<std::string, int> code;
        std::string error;
        const std::string text = create.Text() + step.Text() + social.Text();
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        ObjectSpec o;
        o.name = "obj_video";
        o.events = {{EVENT_CREATE, 0, code["on_create"]},
                    {EVENT_STEP, 0, code["on_step"]},
                    {EVENT_OTHER, 70, code["on_social"]}};
        ObjectChunk_Add(w, {o});
        GameRun_AddOneInstanceRoom(w, "rm_video", 64, 48);
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        const std::string path = (root / "data.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        std::vector<std::string> all = args;
        all.insert(all.end(), {"-game", path});
        std::vector<std::string> env = {"HOME=" + root.string(), "XDG_DATA_HOME=" + root.string(),
                                        "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                        "TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(lastFrame)};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        EntryRunResult result = EntryRun(all, root, env);
        EXPECT_EQ(result.status, 0) << result.output;
        return result;
    }
    static void ExpectInOrder(const std::string& output, const std::vector<std::string>& lines) {
        std::vector<size_t> at = EntryRun_FindInOrder(output, lines);
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_NE(at[i], std::string::npos) << lines[i] << "\n" << output;
    }
    static size_t Count(const std::string& output, const std::string& needle) {
        size_t n = 0;
        for (size_t p = output.find(needle); p != std::string::npos; p = output.find(needle, p + 1))
            ++n;
        return n;
    }

    // The Social event: prints the notice's type and sets global.ended when it is "video_end".
    static GameScript Social() {
        GameScript s("on_social", false);
        s.StoreBuiltin("async_load", "map");
        s.Call("ds_map_find_value", {G("map"), S("type")}, "type");
        s.Call("show_debug_message", {S("event={0}"), G("type")});
        s.Call("string_count", {S("end"), G("type")}, "is_end");
        s.IfEquals("is_end", 1);
        s.Set("ended", 1);
        s.End();
        return s;
    }
    // global.r = video_draw(); global.st and global.surf its first two items.
    static void Draw(GameScript& s) {
        s.Call("video_draw", {}, "r");
        s.Call("array_get", {G("r"), N(0)}, "st");
        s.Call("array_get", {G("r"), N(1)}, "surf");
    }
    // global.name += 1.
    static void Increment(GameScript& s, const std::string& name) {
        s.Asm("    push.g.v global." + name + "\n    push.i 1\n    add.i.v\n    pop.v.v global." + name + "\n");
    }

    fs::path root;
    std::vector<std::string> extraEnv; // set in the player after the defaults
};

// video_draw's result without a surface.
const std::string kNoSurface = "[ -1,ref surface -1,ref surface -1 ]";

// The colours of the "pixel=" lines in order, one letter per run of one colour: r, g or b where that channel is
// near full and the others near zero (the clip's colours pass through a YUV source), ? for any other.
std::string Colours(const std::string& output) {
    std::string runs;
    for (size_t p = output.find("pixel="); p != std::string::npos; p = output.find("pixel=", p + 1)) {
        const uint32_t c = uint32_t(std::strtoul(output.c_str() + p + 6, nullptr, 10));
        const int ch[3] = {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
        char l = '?';
        for (int i = 0; i < 3; ++i)
            if (ch[i] > 240 && ch[(i + 1) % 3] < 16 && ch[(i + 2) % 3] < 16)
                l = "rgb"[i];
        if (runs.empty() || runs.back() != l)
            runs += l;
    }
    return runs;
}

} // namespace

TEST_F(VideoGameRun, AClipPlaysIntoTheSurfaceReportsItselfAndEnds) {
    GameScript create("on_create", false);
    create.Print("before status={0}", "video_get_status", {});
    create.Call("video_open", {S("clip.mkv")});
    create.Print("status={0}", "video_get_status", {});
    create.Print("duration={0}", "video_get_duration", {});
    create.Print("position={0}", "video_get_position", {});
    create.Print("looping={0}", "video_is_looping", {});
    create.Print("format={0}", "video_get_format", {});
    create.Call("video_open", {S("silent.mkv")});
    create.Set("phase", 0);
    create.Set("ended", 0);

    GameScript step("on_step", false);
    step.IfEquals("phase", 0);
    Draw(step);
    step.Call("show_debug_message", {S("first draw={0}"), G("st")});
    step.Print("pixel={0}", "surface_getpixel", {G("surf"), N(5), N(7)});
    step.Print("size={0}", "surface_get_width", {G("surf")});
    step.Print("height={0}", "surface_get_height", {G("surf")});
    step.Print("playing position={0}", "video_get_position", {});
    step.Call("video_pause", {});
    step.Print("paused status={0}", "video_get_status", {});
    Draw(step);
    step.Call("show_debug_message", {S("paused draw={0}"), G("st")});
    step.Print("paused pixel={0}", "surface_getpixel", {G("surf"), N(5), N(7)});
    step.Call("video_resume", {});
    step.Print("resumed status={0}", "video_get_status", {});
    step.Set("phase", 1);
    step.Else();
    step.IfEquals("ended", 0);
    Draw(step);
    step.IfEquals("st", 0);
    step.Call("surface_getpixel", {G("surf"), N(5), N(7)}, "px");
    step.Call("show_debug_message", {S("pixel={0}"), G("px")});
    step.Else();
    step.Call("show_debug_message", {S("closed draw={0}"), G("r")});
    step.End();
    step.Else();
    step.Print("status after end={0}", "video_get_status", {});
    Draw(step);
    step.Call("show_debug_message", {S("draw after end={0}"), G("r")});
    step.Call("game_end", {});
    step.End();
    step.End();

    const EntryRunResult r = Run(create, step, Social());
    ExpectInOrder(r.output,
                  {"before status=0", "status=2", "duration=600", "position=0", "looping=0", "format=0",
                   "Please close video player before attempting to play a new one", "first draw=0", "size=32",
                   "height=24", "playing position=100", "paused status=3", "paused draw=0", "resumed status=2",
                   "event=video_start", "event=video_end", "status after end=0", "draw after end=" + kNoSurface});
    // The parts' colours follow one another, red, green and blue, none after blue (the clock follows the real
    // frame times: a stall of the machine longer than the green part may skip it).
    const std::string colours = Colours(r.output);
    EXPECT_TRUE(colours == "rgb" || colours == "rb") << r.output;
    EXPECT_EQ(Count(r.output, "event=video_end"), 1u) << r.output;
}

TEST_F(VideoGameRun, ALoopingClipRewindsUntilClosedAndTheLoopSettingStays) {
    GameScript create("on_create", false);
    create.Call("video_enable_loop", {N(1)});
    create.Print("looping without a player={0}", "video_is_looping", {});
    create.Call("video_open", {S("silent.mkv")});
    create.Call("video_enable_loop", {N(1)});
    create.Print("looping={0}", "video_is_looping", {});
    create.Print("volume without sound={0}", "video_get_volume", {});
    create.Set("phase", 0);
    create.Set("ended", 0);
    create.Set("last", 0);

    GameScript step("on_step", false);
    step.IfEquals("phase", 0);
    Draw(step);
    step.Call("video_get_position", {}, "pos");
    // A position below the one before: the clip started again.
    step.Asm("    push.g.v global.pos\n    push.g.v global.last\n    set.v.v lt\n    bf not_rewound\n");
    step.Call("show_debug_message", {S("rewound from {0}"), G("last")});
    step.Call("video_close", {});
    step.Print("closing status={0}", "video_get_status", {});
    step.Set("phase", 1);
    step.Asm("not_rewound:\n");
    step.Call("video_get_position", {}, "last");
    step.Else();
    step.IfEquals("ended", 1);
    step.Print("closed status={0}", "video_get_status", {});
    step.Call("video_open", {S("clip.mkv")});
    step.Print("looping next={0}", "video_is_looping", {});
    step.Call("game_end", {});
    step.End();
    step.End();

    const EntryRunResult r = Run(create, step, Social());
    ExpectInOrder(r.output,
                  {"looping without a player=0", "looping=1", "volume without sound=1", "event=video_start",
                   "rewound from", "closing status=0", "event=video_end", "closed status=0", "looping next=1"});
    // No end while the clip went round; the position before the rewind was near the clip's end (at 600 unless a
    // stall of the machine skipped the last frame's draw).
    EXPECT_EQ(Count(r.output, "event=video_end"), 1u) << r.output;
    EXPECT_LT(r.output.find("rewound from"), r.output.find("event=video_end")) << r.output;
    const size_t at = r.output.find("rewound from ");
    ASSERT_NE(at, std::string::npos);
    const int before = std::atoi(r.output.c_str() + at + 13);
    EXPECT_GE(before, 200) << r.output;
    EXPECT_LE(before, 600) << r.output;
}

TEST_F(VideoGameRun, SeekingMovesTheReaderOnAndTheSoundTrackGoesToAPlayQueue) {
    GameScript create("on_create", false);
    create.Call("video_open", {S("clip.mkv")});
    create.Print("volume before sound={0}", "video_get_volume", {});
    create.Set("phase", 0);
    create.Set("ended", 0);

    GameScript step("on_step", false);
    // Each draw after a seek shows the part at the new position: red first, green at 200 ms, blue at 400 ms.
    for (const int phase : {0, 1}) {
        step.IfEquals("phase", phase);
        Draw(step);
        step.Print("pixel={0}", "surface_getpixel", {G("surf"), N(1), N(1)});
        step.Call("video_seek_to", {N(200 * (phase + 1))});
        step.Set("phase", phase + 1);
        step.Else();
    }
    step.IfEquals("phase", 2);
    Draw(step);
    step.Print("pixel={0}", "surface_getpixel", {G("surf"), N(1), N(1)});
    step.Print("position after seek={0}", "video_get_position", {});
    step.Print("volume={0}", "video_get_volume", {});
    step.Call("video_set_volume", {N(0.5)});
    step.Print("volume set={0}", "video_get_volume", {});
    step.Call("video_seek_to", {N(-5)});
    step.Call("video_close", {});
    step.Set("phase", 3);
    step.Else();
    step.IfEquals("ended", 1);
    step.Call("game_end", {});
    step.End();
    step.End();
    step.End();
    step.End();

    // Audio on (SDL's dummy output): the sound track's samples play through the queue.
    const EntryRunResult r = Run(create, step, Social(), {});
    ExpectInOrder(r.output, {"volume before sound=0", "position after seek=", "volume=1", "volume set=0.5",
                             "Error seeking video Error: 80070057.", "event=video_end"});
    EXPECT_EQ(Colours(r.output), "rgb") << r.output;
    // The frame shown ends at 500 ms (600 when a stall of the machine let the clock pass it).
    const size_t at = r.output.find("position after seek=");
    ASSERT_NE(at, std::string::npos);
    const int position = std::atoi(r.output.c_str() + at + 20);
    EXPECT_TRUE(position == 500 || position == 600) << r.output;
}

TEST_F(VideoGameRun, MissingDamagedAndUnsuitableFilesFreeThePlayerAndAGoodOneOpensAtOnce) {
    {
        std::ofstream junk(root / "junk.mp4", std::ios::binary);
        std::mt19937 random(7);
        for (int i = 0; i < 4096; ++i)
            junk.put(char(random()));
    }
    {
        // The clip cut in half: its frames past the cut are gone.
        std::ifstream in(root / "clip.mkv", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream cut(root / "cut.mkv", std::ios::binary);
        cut.write(bytes.data(), std::streamsize(bytes.size() / 2));
    }
    ASSERT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=22050:duration=0.2", (root / "tone.wav").string()}));
    GameScript create("on_create", false);
    for (const char* name : {"nothing_here.mkv", "junk.mp4", "tone.wav"}) {
        create.Call("show_debug_message", {S(std::string("open ") + name)});
        create.Call("video_open", {S(name)});
        create.Print("status={0}", "video_get_status", {});
        create.Print("duration={0}", "video_get_duration", {});
    }
    create.Call("video_open", {S("cut.mkv")});
    create.Print("cut status={0}", "video_get_status", {});
    create.Set("phase", 0);
    create.Set("ended", 0);
    GameScript step("on_step", false);
    step.IfEquals("ended", 0);
    Draw(step);
    step.Else();
    step.Call("game_end", {});
    step.End();

    const EntryRunResult r = Run(create, step, Social());
    ExpectInOrder(r.output,
                  {"open nothing_here.mkv", "Failed to create media source resolver for file. Error: C00D36C4.",
                   "Video player being freed", "status=0", "duration=0", "open junk.mp4",
                   "Failed to create media source resolver for file. Error: C00D36C4.", "Video player being freed",
                   "status=0", "open tone.wav",
                   "Error retrieving current media type from first video stream. Error: C00D36B3.",
                   "Video player being freed", "status=0", "cut status=2", "event=video_start", "event=video_end"});
    EXPECT_EQ(Count(r.output, "event=video_start"), 1u) << r.output;
}

TEST_F(VideoGameRun, TheSoundTrackIsHeardAtItsPitch) {
    for (const char* clip : {"clip.mkv", "mono.mkv"}) {
        SCOPED_TRACE(clip);
        ASSERT_TRUE(MakeClip(root / "mono.mkv", true, 1));
        GameScript create("on_create", false);
        create.Call("video_open", {S(clip)});
        create.Set("ended", 0);
        create.Set("after", 0);
        GameScript step("on_step", false);
        step.IfEquals("ended", 0);
        Draw(step);
        step.Else();
        // Half a second more for the queued sound to be played out.
        Increment(step, "after");
        step.IfEquals("after", 30);
        step.Call("game_end", {});
        step.End();
        step.End();

        const fs::path heard = root / "heard.raw";
        extraEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + heard.string()};
        const EntryRunResult r = Run(create, step, Social(), {});
        ExpectInOrder(r.output, {"event=video_start", "event=video_end"});

        // The output: 32-bit float stereo frames at 48 kHz. The tone's frames are those not silent; the left channel's
        // sign changes give its pitch (440 Hz: 880 a second), which a wrong channel count or rate would halve or
        // double.
        std::ifstream in(heard, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> left;
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            float l = 0, rr = 0;
            std::memcpy(&l, &bytes[i], 4);
            std::memcpy(&rr, &bytes[i + 4], 4);
            if (l != 0.0f || rr != 0.0f)
                left.push_back(l);
        }
        // At least a third of the 0.6 s tone arrived.
        ASSERT_GT(left.size(), size_t(48000 * 0.2)) << r.output;
        int changes = 0;
        for (size_t i = 1; i < left.size(); ++i)
            changes += (left[i - 1] < 0) != (left[i] < 0);
        const double perSecond = changes * 48000.0 / double(left.size());
        EXPECT_NEAR(perSecond, 880.0, 880.0 * 0.15) << left.size() << " frames heard";
        fs::remove(heard);
    }
}

// A game that opens and closes a clip with sound every frame: each frame's reader, play queue with its buffers and
// notices are given back, so the memory in use does not grow from one count to the next, 200 such frames apart.
// Under load the audio library's own queues may reach a higher mark once, between either pair of counts (about 8 KB
// seen); a share of every frame would show between both.
TEST_F(VideoGameRun, OpeningAndClosingEveryFrameDoesNotGrow) {
    GameScript create("on_create", false);
    create.Set("frame", 0);
    create.Set("ended", 0);
    GameScript step("on_step", false);
    step.Call("video_open", {S("clip.mkv")});
    step.Call("video_close", {});
    Increment(step, "frame");
    // The collector works to a time target each frame, so the garbage left at a frame's end depends on the machine's
    // load: a full collection the frame before each count leaves only what is held.
    for (const int frame : {20, 220, 420}) {
        step.IfEquals("frame", frame - 1);
        step.Call("gc_collect", {});
        step.End();
        step.IfEquals("frame", frame);
        step.Call("debug_event", {S("DumpMemory"), N(1)}, "memory");
        step.Call("variable_struct_get", {G("memory"), S("totalUsed")}, "used");
        step.Call("show_debug_message", {S("used={0}"), G("used")});
        if (frame == 420)
            step.Call("game_end", {});
        step.End();
    }

    GameScript social("on_social", false);
    const EntryRunResult r = Run(create, step, social, {});
    EXPECT_EQ(Count(r.output, "Please close"), 0u) << r.output;
    std::vector<double> used;
    for (size_t at = r.output.find("used="); at != std::string::npos; at = r.output.find("used=", at + 5))
        used.push_back(std::stod(r.output.substr(at + 5)));
    ASSERT_EQ(used.size(), 3u) << r.output;
    EXPECT_LT(std::min(used[1] - used[0], used[2] - used[1]), 4096.0) << r.output;
}

// The game frees the video surface after every draw: each next draw hands it a surface that exists (made again, at
// the frame's size), and making and dropping it with its pixel buffer every frame does not grow.
TEST_F(VideoGameRun, AVideoSurfaceTheGameFreesIsMadeAgainWithoutGrowth) {
    GameScript create("on_create", false);
    create.Call("video_open", {S("silent.mkv")});
    create.Call("video_enable_loop", {N(1)});
    create.Set("frame", 0);
    create.Set("missing", 0);
    create.Set("ended", 0);
    GameScript step("on_step", false);
    Draw(step);
    step.Call("surface_exists", {G("surf")}, "exists");
    step.IfEquals("exists", 0);
    Increment(step, "missing");
    step.Else();
    step.Call("surface_get_width", {G("surf")}, "width");
    step.End();
    step.Call("surface_free", {G("surf")});
    Increment(step, "frame");
    step.IfEquals("frame", 20);
    step.Call("debug_event", {S("DumpMemory"), N(1)}, "before");
    step.Call("variable_struct_get", {G("before"), S("totalUsed")}, "used_before");
    step.End();
    step.IfEquals("frame", 220);
    step.Call("debug_event", {S("DumpMemory"), N(1)}, "after");
    step.Call("variable_struct_get", {G("after"), S("totalUsed")}, "used_after");
    step.Asm("    push.g.v global.used_after\n    push.g.v global.used_before\n    sub.v.v\n    pop.v.v global.grew\n");
    step.Call("show_debug_message", {S("missing={0}"), G("missing")});
    step.Call("show_debug_message", {S("width={0}"), G("width")});
    step.Call("show_debug_message", {S("grew={0}"), G("grew")});
    step.Call("video_close", {});
    step.Call("game_end", {});
    step.End();

    GameScript social("on_social", false);
    const EntryRunResult r = Run(create, step, social);
    ExpectInOrder(r.output, {"missing=0", "width=32"});
    const size_t at = r.output.find("grew=");
    ASSERT_NE(at, std::string::npos) << r.output;
    // A looping clip's decoding moves the figure by some tens of kilobytes either way; a surface's pixel buffer
    // kept every frame would add 3 kilobytes a frame, 600 over the 200 frames.
    EXPECT_LT(std::stod(r.output.substr(at + 5)), 131072.0) << r.output;
}
