// Games with sounds in their data file, run through the built player with SDL's dummy audio driver: the built-ins
// play, pause, position and stop a sound and report what the library holds, and each sound's end arrives as an
// Audio Playback Ended event (Other 80) whose map says which sound ended and whether it was stopped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/game/GameRun.h"
#include "tests/game/EntryRun.h"
#include "tests/game/FrameScript.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/io/GameScript.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/SoundChunkWriter.h"

namespace fs = std::filesystem;

namespace {

// Builds a one-object game from scripts, sounds and files, runs it in the player as a separate
// process and hands back its exit status and printed output. A test therefore checks the game by
// the lines it prints, or by the sound file it leaves in root.
class AudioGameRun : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so no test gets as far as starting a
    // player that is not there.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        // mkdtemp writes the directory's real name over the six X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char name[] = "/tmp/tavell-audiogame-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failure instead of throwing, so a failed
        // clean-up does not fail the test. TAVELL_KEEP_GAMES keeps the directory when it is set to
        // anything, even to an empty value.
        std::error_code ec;
        if (!getenv("TAVELL_KEEP_GAMES")) fs::remove_all(root, ec);
    }

    // One object with a Create and an Audio Playback Ended event, one instance in one room, the sounds in the
    // data file (group 0); the game runs until an event calls game_end.
    EntryRunResult Run(const GameScript& create, const GameScript& ended, const std::vector<SoundSpec>& sounds,
                       const std::vector<std::vector<uint8_t>>& files, const std::vector<std::string>& args = {},
                       const GameScript* loaded = nullptr,
                       const std::vector<AudioGroupSpec>& groups = {{"audiogroup_default", ""}},
                       const GameScript* step = nullptr) {
        // The scripts are assembled first, because the object's events refer to the code entries
        // by the numbers that the assembler puts into the map code.
        GameDataWriter w;
        w.general.gameName = "AudioGame";
        std::map<std::string, int> code;
        std::string error;
        // All scripts go into one text and are found again by entry name, so the caller must name
        // them on_create, on_ended, on_loaded and on_step. Looking up a name the map lacks gives
        // 0, which would tie the event to code entry 0 without an error.
        const std::string text =
            create.Text() + ended.Text() + (loaded ? loaded->Text() : "") + (step ? step->Text() : "");
        // EXPECT is used here and not ASSERT because ASSERT returns without a value, which a
        // function with a result cannot do. A failed assembly is recorded and the run still goes
        // on.
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        SoundChunk_Add(w, sounds);
        AudioGroupChunk_Add(w, groups);
        AudioDataChunk_Add(w, files);
        ObjectSpec o;
        o.name = "obj_audio";
        o.events = {{EVENT_CREATE, 0, code["on_create"]}, {EVENT_OTHER, 80, code["on_ended"]}};
        // The Save-Load and Step events are added only when their scripts are given. The ended
        // event is always there, which is why tests that have no use for it still pass an empty
        // script.
        if (loaded) o.events.push_back({EVENT_OTHER, 72, code["on_loaded"]});
        if (step) o.events.push_back({EVENT_STEP, 0, code["on_step"]});
        ObjectChunk_Add(w, {o});
        GameRun_AddOneInstanceRoom(w, "rm_audio", 640, 480);
        const std::string path = (root / "data.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        std::vector<std::string> all = args;
        all.insert(all.end(), {"-game", path});
        // Both home variables point into root, so what the game looks up or saves under them stays
        // in the test's own directory and goes away with it.
        std::vector<std::string> env = {"HOME=" + root.string(), "XDG_DATA_HOME=" + root.string(),
                                        "SDL_VIDEODRIVER=offscreen"};
        // audioEnv is read at this point, so a test that wants another output driver must set it
        // before it calls Run.
        env.insert(env.end(), audioEnv.begin(), audioEnv.end());
        return EntryRun(all, root, env);
    }
    static void ExpectInOrder(const std::string& output, const std::vector<std::string>& lines) {
        // Other output may stand between the lines; only their order counts. Each line not found
        // fails on its own and shows the whole output, so one run tells about all that are
        // missing.
        std::vector<size_t> at = EntryRun_FindInOrder(output, lines);
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(at[i], std::string::npos) << lines[i] << "\n" << output;
    }

    fs::path root;
    std::vector<std::string> audioEnv = {"SDL_AUDIODRIVER=dummy"};  // the output the game plays into
};

}  // namespace

TEST_F(AudioGameRun, SoundsPlayPauseSeekStopAndReportTheirEnds) {
    // 2 s and 0.05 s of a tone at 8 kHz.
    std::vector<int16_t> tone(16000);
    // Twenty samples up and twenty down make a period of 40, which at 8000 samples a second is a
    // 200 Hz square wave.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    const std::vector<uint8_t> longWav = Wav_Mono16(8000, tone);
    const std::vector<uint8_t> shortWav = Wav_Mono16(8000, std::vector<int16_t>(tone.begin(), tone.begin() + 400));

    GameScript create("on_create", false);
    create.Print("available={0}", "audio_system_is_available", {});
    // The arguments are the sound, its priority and whether it loops. The number returned names
    // this one playing instance, while the small number 0 names the asset; the calls below take
    // either, and the two lines about playing check both.
    create.Call("audio_play_sound", {N(0), N(1), N(0)}, "id");
    create.Call("show_debug_message", {S("play={0}"), G("id")});
    create.Print("playing={0}", "audio_is_playing", {G("id")});
    create.Print("asset playing={0}", "audio_is_playing", {N(0)});
    create.Print("length={0}", "audio_sound_length", {N(0)});
    create.Print("name={0}", "audio_get_name", {N(0)});
    create.Print("exists={0}", "audio_exists", {N(1)});
    // The sound is paused before it is moved, so the position read back is the 0.5 that was set
    // and not that plus whatever has played since.
    create.Call("audio_pause_sound", {G("id")});
    create.Print("paused={0}", "audio_is_paused", {G("id")});
    create.Call("audio_sound_set_track_position", {G("id"), N(0.5)});
    create.Print("position={0}", "audio_sound_get_track_position", {G("id")});
    create.Call("audio_sound_gain", {G("id"), N(0.25)});
    create.Print("gain={0}", "audio_sound_get_gain", {G("id")});
    // The stop takes effect at once for audio_is_playing, but its notice comes later: the line for
    // the short sound, printed further down in this same event, is expected before the first ended
    // line.
    create.Call("audio_stop_sound", {G("id")});
    create.Print("after stop={0}", "audio_is_playing", {G("id")});
    create.Call("audio_play_sound", {N(1), N(1), N(0)}, "short");
    create.Call("show_debug_message", {S("short={0}"), G("short")});
    create.Set("phase", 0);

    // This event runs once for each sound that ends. The first run is for the stopped sound 400001
    // and moves phase from 0 to 1; the second is for 400002, which played out its 0.05 s, and it
    // ends the game.
    GameScript ended("on_ended", false);
    ended.StoreBuiltin("async_load", "map");
    ended.Print("ended sound={0}", "ds_map_find_value", {G("map"), S("sound_id")});
    ended.Print("ended asset={0}", "ds_map_find_value", {G("map"), S("asset_id")});
    ended.Print("ended stopped={0}", "ds_map_find_value", {G("map"), S("was_stopped")});
    ended.IfEquals("phase", 0);
    ended.Set("phase", 1);
    ended.Else();
    // By the time its end event runs, the short sound no longer counts as playing, so this prints
    // 0.
    ended.Print("short playing={0}", "audio_is_playing", {G("short")});
    ended.Call("game_end", {});
    ended.End();

    // The last three values of a sound are its group, its place among that group's files and its
    // length in seconds. The long sound is thus file 0 and the short one file 1 of group 0, in the
    // order of the list of files.
    EntryRunResult r = Run(create, ended, {{"snd_long", 101, "", 1.0f, 0, 0, 2.0f}, {"snd_short", 101, "", 1.0f, 0, 1, 0.05f}},
                           {longWav, shortWav});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"available=1", "play=400001", "playing=1", "asset playing=1", "length=2",
                             "name=snd_long", "exists=1", "paused=1", "position=0.50", "gain=0.25", "after stop=0",
                             "short=400002", "ended sound=400001", "ended asset=0", "ended stopped=1",
                             "ended sound=400002", "ended asset=1", "ended stopped=0", "short playing=0"});
    // The ordered search passes over lines it was not asked for, so an unexpected error among them
    // has to be looked for separately.
    EXPECT_EQ(r.output.find("Prevented call"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
}

TEST_F(AudioGameRun, WithoutAudioEveryBuiltInGivesItsRefusedResultSilently) {
    // The refused results differ by kind: the play and the emitter give -1, a bus or an effect
    // gives undefined, and the pitch gives its neutral value 1. The system still reports itself
    // initialised although it is not available.
    GameScript create("on_create", false);
    create.Print("available={0}", "audio_system_is_available", {});
    create.Print("initialised={0}", "audio_system_is_initialised", {});
    create.Print("play={0}", "audio_play_sound", {N(0), N(1), N(0)});
    create.Print("name={0}", "audio_get_name", {N(0)});
    create.Print("pitch={0}", "audio_sound_get_pitch", {N(0)});
    create.Print("emitter={0}", "audio_emitter_create", {});
    create.Print("bus={0}", "audio_bus_create", {});
    create.Print("effect={0}", "audio_effect_create", {N(2)});
    create.Print("emitter bus={0}", "audio_emitter_get_bus", {N(0)});
    // No sound plays here, so no end event would come to end the game; Create has to do it.
    create.Call("game_end", {});
    GameScript ended("on_ended", false);
    const std::vector<uint8_t> wav = Wav_Mono16(8000, std::vector<int16_t>(80, 100));
    EntryRunResult r = Run(create, ended, {{"snd_a"}}, {wav}, {"-noaudio"});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"available=0", "initialised=1", "play=-1", "name=<undefined>", "pitch=1",
                             "emitter=-1", "bus=undefined", "effect=undefined", "emitter bus=undefined"});
    EXPECT_EQ(r.output.find("Prevented call"), std::string::npos) << r.output;
}

TEST_F(AudioGameRun, ABufferSoundAndASyncGroupPlayFromScriptData) {
    constexpr double kFixed = 0, kS16 = 4, kMono = 0;
    GameScript create("on_create", false);
    // The buffer holds 1600 bytes of 16-bit samples, which is 800 samples, or 0.1 s at 8000 a
    // second. That is the length printed as 0.10 below.
    create.Call("buffer_create", {N(1600), N(kFixed), N(1)}, "b");
    create.Call("buffer_fill", {G("b"), N(0), N(kS16), N(3000), N(1600)});
    create.Call("audio_create_buffer_sound", {G("b"), N(kS16), N(8000), N(0), N(1600), N(kMono)}, "snd");
    create.Print("buffer sound length={0}", "audio_sound_length", {G("snd")});
    create.Call("audio_play_sound", {G("snd"), N(1), N(0)}, "id");
    create.Print("buffer sound playing={0}", "audio_is_playing", {G("id")});
    create.Call("audio_create_sync_group", {N(0)}, "sg");
    // Adding a sound to the group gives its track number, counted from 0. The track does not sound
    // until the group is started, which is the next call.
    create.Print("track={0}", "audio_play_in_sync_group", {G("sg"), N(0)});
    create.Call("audio_start_sync_group", {G("sg")});
    create.Print("group playing={0}", "audio_sync_group_is_playing", {G("sg")});
    // The group is stopped in the event that started it, so its 2 s track ends long before it has
    // played out, and ahead of the buffer sound's 0.1 s.
    create.Call("audio_stop_sync_group", {G("sg")});
    create.Set("phase", 0);
    GameScript ended("on_ended", false);
    ended.StoreBuiltin("async_load", "map");
    ended.Print("ended asset={0}", "ds_map_find_value", {G("map"), S("asset_id")});
    // The first end is the track's, asset 0, and only moves phase on. The second is the buffer
    // sound's, asset 100000, so the sound is freed when nothing plays it any more.
    ended.IfEquals("phase", 0);
    ended.Set("phase", 1);
    ended.Else();
    ended.Print("freed={0}", "audio_free_buffer_sound", {G("snd")});
    // The first call has given the id up, so freeing it again finds no sound and gives 0.
    ended.Print("freed again={0}", "audio_free_buffer_sound", {G("snd")});
    ended.Call("game_end", {});
    ended.End();
    const std::vector<uint8_t> wav = Wav_Mono16(8000, std::vector<int16_t>(16000, 500));
    EntryRunResult r = Run(create, ended, {{"snd_bed", 101, "", 1.0f, 0, 0, 2.0f}}, {wav});
    ASSERT_EQ(r.status, 0) << r.output;
    // The sync group's track is stopped first (its notice comes in the first tick); the buffer sound ends after
    // its 0.1 s.
    ExpectInOrder(r.output, {"buffer sound length=0.10", "buffer sound playing=1", "track=0", "group playing=1",
                             "ended asset=0", "ended asset=100000", "freed=1", "freed again=0"});
}

TEST_F(AudioGameRun, AStaleBufferSoundIdThatNowNamesAQueuedBlockEndsTheQueueThatPlaysIt) {
    // The freed buffer sound's id is taken again by the block queued next; freeing it once more, once the queue
    // plays that 8 s block, frees the block under it. The queue then has no data left and ends at once, as a
    // queue that ran dry, and a new queue plays.
    constexpr double kFixed = 0, kS16 = 4, kMono = 0;
    // The buffer sound covers 3200 bytes and is freed before it is played; it serves only to leave
    // an id in snd that the queue's block can take over.
    GameScript create("on_create", false);
    create.Call("buffer_create", {N(128000), N(kFixed), N(1)}, "b");
    create.Call("buffer_fill", {G("b"), N(0), N(kS16), N(3000), N(128000)});
    create.Call("audio_create_buffer_sound", {G("b"), N(kS16), N(8000), N(0), N(3200), N(kMono)}, "snd");
    create.Print("first free={0}", "audio_free_buffer_sound", {G("snd")});
    create.Call("audio_create_play_queue", {N(kS16), N(8000), N(kMono)}, "q");
    // The region is the whole buffer: 128000 bytes are 64000 samples, which last 8 s at 8000 a
    // second. It cannot run out by itself during the few frames of the test.
    create.Call("audio_queue_sound", {G("q"), G("b"), N(0), N(128000)});
    create.Call("audio_play_sound", {G("q"), N(1), N(0)}, "id");
    create.Set("phase", 0);
    create.Set("frames", 0);
    GameScript step("on_step", false);
    step.IfEquals("phase", 0);
    // The position is 0 until the queue's first block has been mixed, and sign turns any position
    // above 0 into 1. The stale id is thus freed only once the queue is really playing, however
    // many frames that takes.
    step.Call("audio_sound_get_track_position", {G("id")}, "at");
    step.Call("sign", {G("at")}, "moved");
    step.IfEquals("moved", 1);
    step.Print("queue playing={0}", "audio_is_playing", {G("id")});
    // This gives 1 although snd was freed in Create, because its number now names the queued
    // block.
    step.Print("stale free={0}", "audio_free_buffer_sound", {G("snd")});
    step.Set("phase", 1);
    step.End();
    step.Else();
    // The counter stands in the Else branch, so it counts steps from the one after the stale free.
    // The third of them looks at the queue again, which leaves the mixer time to notice that the
    // data is gone.
    step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    step.IfEquals("frames", 3);
    step.Print("queue playing later={0}", "audio_is_playing", {G("id")});
    // A second queue on the same buffer shows that audio still works after the first one lost its
    // data. Its region of 3200 bytes lasts 0.2 s, so it is still playing when it is asked on the
    // next line but one.
    step.Call("audio_create_play_queue", {N(kS16), N(8000), N(kMono)}, "q2");
    step.Call("audio_queue_sound", {G("q2"), G("b"), N(0), N(3200)});
    step.Call("audio_play_sound", {G("q2"), N(1), N(0)}, "id2");
    step.Print("new queue playing={0}", "audio_is_playing", {G("id2")});
    step.Call("game_end", {});
    step.End();
    step.End();
    GameScript ended("on_ended", false);
    // The step script is the last parameter, so the ones before it are spelled out with the values
    // they would have by default.
    EntryRunResult r = Run(create, ended, {{"snd_a"}}, {Wav_Mono16(8000, std::vector<int16_t>(80, 100))}, {},
                           nullptr, {{"audiogroup_default", ""}}, &step);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"first free=1", "queue playing=1", "stale free=1", "queue playing later=0",
                             "new queue playing=1"});
}

TEST_F(AudioGameRun, SoundsNoListenerHearsPlayOnAndEndAsHeardOnesDo) {
    // Listener mask 2 names no listener of the output device: such sounds play unheard. One runs to its end; one
    // stopped while it plays fades over one block; each ends with its end event. A step counter gives up after
    // 300 frames.
    GameScript create("on_create", false);
    // The last argument is the listener mask; the ones before it are gain 1, offset 0 and pitch 1.
    // The ids follow the order of these calls, 400001 for unheard, 400002 for heard and 400003 for
    // short, and the ended event relies on that.
    create.Call("audio_play_sound", {N(0), N(1), N(0), N(1), N(0), N(1), N(2)}, "unheard");
    create.Call("audio_play_sound", {N(0), N(1), N(0)}, "heard");
    create.Call("audio_play_sound", {N(1), N(1), N(0), N(1), N(0), N(1), N(2)}, "short");
    create.Set("ends", 0);
    create.Set("frames", 0);
    create.Set("stopped", 0);
    GameScript ended("on_ended", false);
    ended.StoreBuiltin("async_load", "map");
    ended.Call("ds_map_find_value", {G("map"), S("sound_id")}, "which");
    ended.IfEquals("which", 400001);
    ended.Print("unheard ended, stopped={0}", "ds_map_find_value", {G("map"), S("was_stopped")});
    ended.End();
    ended.IfEquals("which", 400003);
    ended.Print("short ended, stopped={0}", "ds_map_find_value", {G("map"), S("was_stopped")});
    ended.End();
    // Every end is counted, including that of the heard sound, which prints nothing. The game ends
    // at the third, so a sound whose end never arrives leaves the step counter to end the run.
    ended.Asm("    push.v global.ends\n    push.i 1\n    add.i.v\n    pop.v.v global.ends\n");
    ended.IfEquals("ends", 3);
    ended.Call("game_end", {});
    ended.End();
    GameScript step("on_step", false);
    // The long ones are stopped once the unheard one has moved on (not while it waits for its first block).
    step.IfEquals("stopped", 0);
    // stopped keeps this from running again after the stop, and moved holds it back while the
    // position is still 0. Without the second test the stop could fall before the first block.
    step.Call("audio_sound_get_track_position", {G("unheard")}, "at");
    step.Call("sign", {G("at")}, "moved");
    step.IfEquals("moved", 1);
    step.Print("unheard playing={0}", "audio_is_playing", {G("unheard")});
    step.Call("audio_stop_sound", {G("unheard")});
    step.Call("audio_stop_sound", {G("heard")});
    step.Set("stopped", 1);
    step.End();
    step.End();
    // This stands outside the condition above, so the frames are counted whether or not the sound
    // has moved.
    step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    step.IfEquals("frames", 300);
    step.Say("gave up waiting");
    step.Call("game_end", {});
    step.End();
    std::vector<int16_t> tone(16000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    const std::vector<uint8_t> longWav = Wav_Mono16(8000, tone);
    const std::vector<uint8_t> shortWav = Wav_Mono16(8000, std::vector<int16_t>(tone.begin(), tone.begin() + 400));
    EntryRunResult r = Run(create, ended,
                           {{"snd_long", 101, "", 1.0f, 0, 0, 2.0f}, {"snd_short", 101, "", 1.0f, 0, 1, 0.05f}},
                           {longWav, shortWav}, {}, nullptr, {{"audiogroup_default", ""}}, &step);
    ASSERT_EQ(r.status, 0) << r.output;
    // Only the unheard sound's own two lines have a fixed order. The short one may end before or
    // after the long one is stopped, so its line is looked for anywhere in the output.
    ExpectInOrder(r.output, {"unheard playing=1", "unheard ended, stopped=1"});
    EXPECT_NE(r.output.find("short ended, stopped=0"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
}

TEST_F(AudioGameRun, AnAudioGroupLoadsFromItsFileAndItsSoundsThenPlay) {
    const std::vector<uint8_t> bed = Wav_Mono16(8000, std::vector<int16_t>(80, 700));
    const std::vector<uint8_t> music = Wav_Mono16(8000, std::vector<int16_t>(400, 900));
    // The music is the first and only entry of the group's own file, so its sound below is given
    // group 1 and place 0, while the files passed to Run hold just the bed of group 0.
    const std::vector<uint8_t> file = AudioGroupFile_Build({music});
    // Both group files are written beside data.win before the game starts. The second has contents
    // that are no group file, to show how the load reports that.
    std::ofstream(root / "audiogroup1.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::ofstream(root / "audiogroup2.dat", std::ios::binary) << "not a group file at all";
    GameScript create("on_create", false);
    create.Print("loaded before={0}", "audio_group_is_loaded", {N(1)});
    // A sound of a group that is not loaded gives -1 and a message. The refused play uses up no
    // id, since the later one still gets 400001, the first.
    create.Print("play before={0}", "audio_play_sound", {N(1), N(1), N(0)});
    // The result says that the load was taken on, not that it worked: it is 1 for the bad file
    // too, and the format error is told by the printed line.
    create.Print("bad file={0}", "audio_group_load", {N(2)});
    create.Print("group 0={0}", "audio_group_load", {N(0)});
    create.Print("load={0}", "audio_group_load", {N(1)});
    // The first request is still under way in this event, so a second one for the same group is
    // turned down with 0 and a message.
    create.Print("again={0}", "audio_group_load", {N(1)});
    GameScript loaded("on_loaded", false);
    // The event's map is kept in a global before it is read. It gives the type of notice and the
    // group, and by then the group counts as loaded and its progress is 100.
    loaded.StoreBuiltin("async_load", "map");
    loaded.Print("event type={0}", "ds_map_find_value", {G("map"), S("type")});
    loaded.Print("event group={0}", "ds_map_find_value", {G("map"), S("group_id")});
    loaded.Print("loaded after={0}", "audio_group_is_loaded", {N(1)});
    loaded.Print("progress={0}", "audio_group_load_progress", {N(1)});
    loaded.Print("name={0}", "audio_group_name", {N(1)});
    loaded.Call("audio_play_sound", {N(1), N(1), N(0)}, "id");
    loaded.Call("show_debug_message", {S("play after={0}"), G("id")});
    GameScript ended("on_ended", false);
    ended.StoreBuiltin("async_load", "map");
    ended.Print("ended asset={0}", "ds_map_find_value", {G("map"), S("asset_id")});
    // The group is unloaded from the end event of its only playing sound, so nothing plays from
    // its data at that moment.
    ended.Print("unload={0}", "audio_group_unload", {N(1)});
    ended.Call("game_end", {});
    EntryRunResult r = Run(create, ended, {{"snd_bed", 101, "", 1.0f, 0, 0, 0.01f}, {"snd_music", 101, "", 1.0f, 1, 0, 0.05f},
                                           {"snd_other", 101, "", 1.0f, 2, 0, 0.05f}},
                           {bed}, {}, &loaded,
                           {{"audiogroup_default", ""}, {"audiogroup_music", "audiogroup1.dat"},
                            {"audiogroup_bad", "audiogroup2.dat"}});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"loaded before=0", "Error: Audio group for snd_music (1) is not loaded", "play before=-1",
                             "Format error loading audiogroup2.dat", "bad file=1", "group 0=0", "load=1",
                             "audio_group_load() -> Group 'audiogroup_music' is currently loading", "again=0",
                             "event type=audiogroup_load", "event group=1", "loaded after=1", "progress=100",
                             "name=audiogroup_music", "play after=400001", "ended asset=1", "unload=1"});
}

namespace {

// Member reads and writes of the structs held in globals, in the assembler's text.
std::string ReadMember(const std::string& global, const std::string& member, const std::string& into) {
    // The struct is pushed first and the member is then read from the struct on top of the stack.
    // The value lands in a global, from which Call can pass it on as an argument.
    return "    push.v global." + global + "\n    push.v stacktop." + member + "\n    pop.v.v global." + into + "\n";
}
// Reading a slot needs two values on the stack, the struct and above it the index; the array form
// of the member takes both.
std::string ReadSlot(const std::string& global, int slot, const std::string& into) {
    return "    push.v global." + global + "\n    push.i " + std::to_string(slot) +
           "\n    push.v stacktop.effects[]\n    pop.v.v global." + into + "\n";
}
// For a write the value goes below the struct. It is a double made into a variant first, because
// the pop takes a variant, so this helper can store numbers but no structs.
std::string WriteMember(const std::string& global, const std::string& member, double value) {
    return "    push.d " + std::to_string(value) + "\n    conv.d.v\n    push.v global." + global +
           "\n    pop.v.v stacktop." + member + "\n";
}
// The order on the stack is value, struct, index. The value comes from a global, so it can be an
// effect struct or, for the refusal test, a plain number.
std::string WriteSlot(const std::string& global, int slot, const std::string& valueGlobal) {
    return "    push.v global." + valueGlobal + "\n    push.v global." + global + "\n    push.i " +
           std::to_string(slot) + "\n    pop.v.v stacktop.effects[]\n";
}

}  // namespace

TEST_F(AudioGameRun, ABusTakesAnEffectWhoseValuesReadBackAndAnEmitterRoutedToIt) {
    constexpr double kLPF2 = 4, kEQ = 10;
    GameScript create("on_create locals=1", false);
    create.Call("audio_bus_create", {}, "bus");
    create.Call("audio_effect_create", {N(kLPF2)}, "fx");
    // The effect gets its values before it is put into the bus. Slot 1 is used so that slot 0
    // stays empty and can show what an empty slot reads as.
    create.Asm(WriteMember("fx", "cutoff", 800) + WriteMember("fx", "q", 2.5) + WriteMember("fx", "bypass", 1) +
               WriteSlot("bus", 1, "fx") + WriteMember("bus", "gain", 0.5));
    create.Asm(ReadMember("fx", "cutoff", "v"));
    create.Call("show_debug_message", {S("cutoff={0}"), G("v")});
    create.Asm(ReadMember("fx", "q", "v"));
    create.Call("show_debug_message", {S("q={0}"), G("v")});
    create.Asm(ReadMember("fx", "bypass", "v"));
    create.Call("show_debug_message", {S("bypass={0}"), G("v")});
    // The effect is read back out of the slot, and its type 4 is the kLPF2 it was created with.
    create.Asm(ReadSlot("bus", 1, "slot") + ReadMember("slot", "type", "v"));
    create.Call("show_debug_message", {S("slot 1 type={0}"), G("v")});
    create.Asm(ReadSlot("bus", 0, "v"));
    create.Call("show_debug_message", {S("slot 0={0}"), G("v")});
    create.Asm(ReadMember("bus", "gain", "v"));
    create.Call("show_debug_message", {S("gain={0}"), G("v")});
    // A cutoff that is too high is brought down to the limit and not refused: 30000 is written and
    // 21600 reads back.
    create.Asm(WriteMember("fx", "cutoff", 30000) + ReadMember("fx", "cutoff", "v"));
    create.Call("show_debug_message", {S("clamped cutoff={0}"), G("v")});
    // An emitter routed to the bus, another left on the main bus.
    create.Call("audio_emitter_create", {}, "em");
    create.Call("audio_emitter_create", {}, "em2");
    // Only em is moved, so the bus lists one emitter and em2 still answers with the main bus.
    create.Call("audio_emitter_bus", {G("em"), G("bus")});
    create.Call("audio_bus_get_emitters", {G("bus")}, "list");
    create.Print("emitters={0}", "array_length", {G("list")});
    // The struct is recognised by its gain: 0.5 was given to the new bus, and 0.75 is given to the
    // main bus further down, so the printed gain tells which of the two an emitter is on.
    create.Call("audio_emitter_get_bus", {G("em")}, "eb");
    create.Asm(ReadMember("eb", "gain", "v"));
    create.Call("show_debug_message", {S("emitter bus gain={0}"), G("v")});
    create.StoreBuiltin("audio_bus_main", "main");
    create.Asm(WriteMember("main", "gain", 0.75));
    create.Call("audio_emitter_get_bus", {G("em2")}, "eb");
    create.Asm(ReadMember("eb", "gain", "v"));
    create.Call("show_debug_message", {S("main bus gain={0}"), G("v")});
    // Clearing does not leave the emitter without a bus: em goes back to the main one, so its gain
    // reads 0.75 afterwards. The list is fetched again before it is counted.
    create.Call("audio_bus_clear_emitters", {G("bus")});
    create.Call("audio_bus_get_emitters", {G("bus")}, "list");
    create.Print("after clear={0}", "array_length", {G("list")});
    create.Call("audio_emitter_get_bus", {G("em")}, "eb");
    create.Asm(ReadMember("eb", "gain", "v"));
    create.Call("show_debug_message", {S("moved to main gain={0}"), G("v")});
    // The EQ's default bands, and the refusals.
    create.Call("audio_effect_create", {N(kEQ)}, "eq");
    // A band is a struct inside the effect's struct, so it takes two reads, the first storing the
    // band in a global for the second.
    create.Asm(ReadMember("eq", "loshelf", "band") + ReadMember("band", "freq", "v"));
    create.Call("show_debug_message", {S("loshelf freq={0}"), G("v")});
    // An unknown type gives undefined and raises no error, unlike the call with no arguments at
    // all below, which does.
    create.Print("type 12={0}", "audio_effect_create", {N(12)});
    create.Set("five", 5);
    // The four refusals are an index past the end (the slots are 0 to 7), a write over the whole
    // array, a value in a slot that is no effect, and a call without its argument. Each is caught
    // and printed, so the script runs on to the next.
    create.Asm(gamesrc::TryPrintError("past", WriteSlot("bus", 8, "fx")) +
               gamesrc::TryPrintError("whole", WriteMember("bus", "effects", 5)) +
               gamesrc::TryPrintError("kind", WriteSlot("bus", 0, "five")) +
               gamesrc::TryPrintError("noargs", "    call.i audio_effect_create 0\n    popz.v\n"));
    create.Call("game_end", {});
    GameScript ended("on_ended", false);
    EntryRunResult r = Run(create, ended, {{"snd_a"}}, {Wav_Mono16(8000, std::vector<int16_t>(80, 100))});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"cutoff=800", "q=2.50", "bypass=1", "slot 1 type=4", "slot 0=undefined", "gain=0.50",
                             "clamped cutoff=21600", "emitters=1", "emitter bus gain=0.50", "main bus gain=0.75",
                             "after clear=0", "moved to main gain=0.75", "loshelf freq=200", "type 12=undefined",
                             "caught: Invalid index 8 for array of size 8.",
                             "caught: Cannot overwrite Struct.AudioBus.effects - access elements by index.",
                             "caught: Elements in AudioBus.effects must be either of type Struct.AudioEffect or "
                             "undefined.",
                             "caught: audio_effect_create requires at least 1 argument"});
    EXPECT_EQ(r.output.find("Prevented call"), std::string::npos) << r.output;
}

TEST_F(AudioGameRun, PlayingAndStoppingSoundsEveryFrameHoldsNoMoreMemory) {
    // Sixteen sounds in flight: each that ends plays and stops the next, in turn a plain, a positioned and an
    // emitter's sound, so that every frame starts and stops several. The memory the player holds after the last
    // of them has not grown over the first ones by a block per play (the figure moves by what the two reports
    // themselves make).
    std::vector<int16_t> tone(16000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    GameScript create("on_create", false);
    create.Call("audio_emitter_create", {}, "em");
    create.Set("n", 0);
    create.Set("k", 0);
    // Each stop here leads to one end event, and each end event plays and stops one more sound, so
    // the number in flight stays at sixteen until the game ends.
    for (int i = 0; i < 16; ++i) {
        create.Call("audio_play_sound", {N(0), N(1), N(0)}, "id");
        create.Call("audio_stop_sound", {G("id")});
    }
    GameScript ended("on_ended", false);
    ended.Asm("    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n");
    // The first report waits for 200 ends, so that what is allocated once and then kept and reused
    // is already in the figure.
    ended.IfEquals("n", 200);
    ended.Call("debug_event", {S("DumpMemory")});
    ended.End();
    // There are 1200 plays between the two reports. Spread over them, the 16384 bytes allowed at
    // the end come to less than 14 bytes a play, so even a small block kept for each would go
    // over.
    ended.IfEquals("n", 1400);
    ended.Call("debug_event", {S("DumpMemory")});
    ended.Call("game_end", {});
    ended.End();
    // k goes 0, 1, 2 and back to 0, one step an event. The nested Else lets one branch run each
    // time, so a k changed in one branch is not looked at again until the next event.
    ended.IfEquals("k", 0);
    ended.Call("audio_play_sound", {N(0), N(1), N(0)}, "id");
    ended.Set("k", 1);
    ended.Else();
    ended.IfEquals("k", 1);
    // The arguments after the sound are its place (10, 0, 0), the falloff's reference distance 50,
    // maximum 300 and factor 1, then no loop and priority 1.
    ended.Call("audio_play_sound_at", {N(0), N(10), N(0), N(0), N(50), N(300), N(1), N(0), N(1)}, "id");
    ended.Set("k", 2);
    ended.Else();
    ended.Call("audio_play_sound_on", {G("em"), N(0), N(0), N(1)}, "id");
    ended.Set("k", 0);
    ended.End();
    ended.End();
    // All three branches store their instance in id, so one stop serves them all, and its notice
    // is what brings the next event.
    ended.Call("audio_stop_sound", {G("id")});
    EntryRunResult r = Run(create, ended, {{"snd_long", 101, "", 1.0f, 0, 0, 2.0f}}, {Wav_Mono16(8000, tone)});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
    const std::vector<long long> used = framescript::TotalMemoryUsed(r.output);
    // There must be one figure for each of the two reports before they are indexed; a run that
    // ended early would give fewer.
    ASSERT_EQ(used.size(), 2u) << r.output;
    EXPECT_LT(used[1] - used[0], 16 * 1024) << r.output;
}

TEST_F(AudioGameRun, ABufferCannotBeDeletedWhileItsSoundsOrQueuedRegionsUseIt) {
    // Two regions queued from one buffer and two buffer sounds made from another each hold their buffer: freeing
    // the queue gives its regions back at once, and freeing each buffer sound gives back its own hold, so only
    // then does buffer_delete succeed.
    constexpr double kFixed = 0, kS16 = 4, kMono = 0;
    // The deletes are written as assembler text because TryPrintError takes the code it is to
    // guard in that form. The single argument is pushed, and the result is dropped from the stack.
    const std::string deleteB = "    push.v global.b\n    call.i buffer_delete 1\n    popz.v\n";
    const std::string deleteB2 = "    push.v global.b2\n    call.i buffer_delete 1\n    popz.v\n";
    GameScript create("on_create locals=1", false);
    create.Call("buffer_create", {N(1600), N(kFixed), N(1)}, "b");
    create.Call("buffer_fill", {G("b"), N(0), N(kS16), N(3000), N(1600)});
    create.Call("audio_create_play_queue", {N(kS16), N(8000), N(kMono)}, "q");
    // The two regions cover bytes 0 to 799 and 800 to 1599 of the same buffer. Each counts as a
    // hold of its own, hence the 2 in the first refusal.
    create.Call("audio_queue_sound", {G("q"), G("b"), N(0), N(800)});
    create.Call("audio_queue_sound", {G("q"), G("b"), N(800), N(800)});
    create.Asm(gamesrc::TryPrintError("queued", deleteB));
    create.Print("queue freed={0}", "audio_free_play_queue", {G("q")});
    // A delete that succeeds prints nothing, so the question whether the buffer exists, on the
    // next line, is what shows that it went through.
    create.Asm(gamesrc::TryPrintError("unqueued", deleteB));
    create.Print("queue buffer left={0}", "buffer_exists", {G("b")});
    create.Call("buffer_create", {N(1600), N(kFixed), N(1)}, "b2");
    create.Call("buffer_fill", {G("b2"), N(0), N(kS16), N(3000), N(1600)});
    create.Call("audio_create_buffer_sound", {G("b2"), N(kS16), N(8000), N(0), N(1600), N(kMono)}, "snd");
    create.Call("audio_create_buffer_sound", {G("b2"), N(kS16), N(8000), N(0), N(1600), N(kMono)}, "snd2");
    // The sound is playing when it is freed, and freeing it stops the instance at once: the line
    // after the free prints 0 for it.
    create.Call("audio_play_sound", {G("snd"), N(1), N(0)}, "id");
    create.Print("first freed={0}", "audio_free_buffer_sound", {G("snd")});
    create.Print("its sound playing={0}", "audio_is_playing", {G("id")});
    create.Asm(gamesrc::TryPrintError("held", deleteB2));
    // The repeated free gives 0 and must not let go of the hold that belongs to snd2. The next
    // delete is therefore refused with the same count of 1 as before.
    create.Print("freed twice={0}", "audio_free_buffer_sound", {G("snd")});
    create.Asm(gamesrc::TryPrintError("stillheld", deleteB2));
    create.Print("second freed={0}", "audio_free_buffer_sound", {G("snd2")});
    create.Asm(gamesrc::TryPrintError("released", deleteB2));
    create.Print("sound buffer left={0}", "buffer_exists", {G("b2")});
    create.Call("game_end", {});
    GameScript ended("on_ended", false);
    EntryRunResult r = Run(create, ended, {{"snd_a"}}, {Wav_Mono16(8000, std::vector<int16_t>(80, 100))});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"caught: Cannot delete buffer, it's in use by 2 others", "queue freed=1",
                             "queue buffer left=0", "first freed=1", "its sound playing=0",
                             "caught: Cannot delete buffer, it's in use by 1 others", "freed twice=0",
                             "caught: Cannot delete buffer, it's in use by 1 others", "second freed=1",
                             "sound buffer left=0"});
    EXPECT_EQ(r.output.find("ref count to less than zero"), std::string::npos) << r.output;
    // The ordered search would not notice a refusal too many. The count does: the refused deletes
    // are the ones labelled queued, held and stillheld, while unqueued and released go through.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '>'), 3) << r.output;  // the three refused deletes
}

TEST_F(AudioGameRun, ASoundOfAnyGainPlaysFiniteSamplesAndTheSoundsAfterItAreHeard) {
    // A short tone played with a gain beyond the floats (1e39) while a quieter one plays on, then a stretch of
    // silence so that the endpoint has written all of it; the output goes to a file through SDL's disk driver
    // (stereo floats). The loud tone reaches the file at full scale, never as infinities or NaN, and the quiet
    // tone is heard at its own level between the loud one's peaks and after it (the loud tone's zero samples
    // times an infinite gain were NaN, which took the quiet tone mixed with them to silence).
    const fs::path output = root / "output.raw";
    // This must be set before Run, which hands it to the player. The driver writes what would be
    // heard into the file instead of playing it.
    audioEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output.string()};
    std::vector<int16_t> loud(800), quiet(3200), silence(4000, 0);
    // The tone rests at 0 for half of its period. Those samples are what tests an infinite gain,
    // since 0 times infinity is NaN, and they are also the gaps in which the quiet tone can be
    // found.
    for (size_t i = 0; i < loud.size(); ++i) {
        const size_t at = i % 40;  // +8000, 0, -8000, 0 for ten samples each
        loud[i] = int16_t(at < 10 ? 8000 : at < 20 ? 0 : at < 30 ? -8000 : 0);
    }
    for (size_t i = 0; i < quiet.size(); ++i) quiet[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    GameScript create("on_create", false);
    // The fourth argument is the gain. The largest float is about 3.4e38, so 1e39 becomes infinite
    // when it is made a float.
    create.Call("audio_play_sound", {N(0), N(1), N(0), N(1e39)}, "loud");
    create.Call("audio_play_sound", {N(1), N(1), N(0)}, "quiet");
    create.Print("loud gain={0}", "audio_sound_get_gain", {G("loud")});
    GameScript ended("on_ended", false);
    ended.StoreBuiltin("async_load", "map");
    ended.Call("ds_map_find_value", {G("map"), S("asset_id")}, "which");
    // The loud tone's end, asset 0, starts nothing. The quiet one, asset 1, lasts longer, 0.4 s
    // against 0.1 s, so the silent tail follows both tones, and its own end finishes the game.
    ended.IfEquals("which", 1);
    ended.Call("audio_play_sound", {N(2), N(1), N(0)}, "tail");
    ended.End();
    ended.IfEquals("which", 2);
    ended.Call("game_end", {});
    ended.End();
    EntryRunResult r = Run(create, ended,
                           {{"snd_loud", 101, "", 1.0f, 0, 0, 0.1f}, {"snd_quiet", 101, "", 1.0f, 0, 1, 0.4f},
                            {"snd_tail", 101, "", 1.0f, 0, 2, 0.5f}},
                           {Wav_Mono16(8000, loud), Wav_Mono16(8000, quiet), Wav_Mono16(8000, silence)});
    ASSERT_EQ(r.status, 0) << r.output;
    // The instance keeps the gain it was given.
    EXPECT_NE(r.output.find("loud gain=inf"), std::string::npos) << r.output;
    std::ifstream in(output, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    ASSERT_GT(samples.size(), 48000u) << "a second of stereo output at least";
    size_t firstLoud = samples.size(), lastLoud = 0, loudCount = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_TRUE(std::isfinite(samples[i])) << "sample " << i << " of " << samples.size();
        // The quiet tone stays near 0.17, so a sample beyond 1 belongs to the loud one. The first
        // and last such samples mark the stretch in which both play.
        if (std::fabs(samples[i]) > 1.0f) firstLoud = std::min(firstLoud, i), lastLoud = i, ++loudCount;
    }
    // 0.1 s of the loud tone is 4800 frames, half of them at its peaks.
    EXPECT_GT(loudCount, 4000u);
    // The quiet tone at the listener: 8000 / 32768 on each channel times 1 / sqrt(2).
    const float level = 8000.0f / 32768.0f / std::sqrt(2.0f);
    // Counts the samples whose size is the quiet tone's level to within 0.0001. The sign is left
    // out because the square wave spends half its time on each side of zero.
    auto heard = [&](size_t from, size_t to) {
        size_t n = 0;
        for (size_t i = from; i < to; ++i) n += std::fabs(std::fabs(samples[i]) - level) < 1e-4f;
        return n;
    };
    // Half of the loud tone's 4800 frames are its zeros, which on two channels gives up to 4800
    // samples where the quiet tone is alone; 3000 leaves room for the edges between the levels.
    EXPECT_GT(heard(firstLoud, lastLoud), 3000u) << "of " << lastLoud - firstLoud << " samples of the loud tone";
    // About 0.3 s of the quiet tone remains after the loud one. That is 14400 frames or 28800
    // samples, so 10000 asks for well under half of them.
    EXPECT_GT(heard(lastLoud, samples.size()), 10000u) << "of " << samples.size() - lastLoud << " after it";
}

TEST_F(AudioGameRun, AGainOfZeroMutesASoundOfInfiniteGain) {
    // A sound whose asset or audio group has a gain of 0 is silent, also when its own gain is beyond the floats
    // (1e39 is infinite), given at the play or set on the playing instance. Their product was NaN, which the source
    // refused with a core error at the play and on every tick, so the sound played at the gain its source had (1
    // for a new play).
    struct Row {
        const char* what;
        const char* mute;  // the built-in that sets the gain to 0, with (asset or group 0, gain 0, 0 ms)
        bool raiseAfterPlay;  // played at gain 1, then given the infinite gain with audio_sound_gain
    } rows[] = {
        {"asset gain 0, infinite at the play", "audio_sound_gain", false},
        {"group gain 0, infinite at the play", "audio_group_set_gain", false},
        {"asset gain 0, infinite after the play", "audio_sound_gain", true},
    };
    std::vector<int16_t> tone(800), silence(4000, 0);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    // Every row is a run of its own, with a fresh game written over the last one's data file in
    // the same directory.
    for (const Row& row : rows) {
        const fs::path output = root / "output.raw";
        audioEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output.string()};
        GameScript create("on_create", false);
        create.Call(row.mute, {N(0), N(0), N(0)});
        // The mute comes before the play, so the gain of 0 is in force from the first block. Its
        // first argument 0 is the asset or the group, depending on the built-in, and the sound
        // belongs to both.
        create.Call("audio_play_sound", {N(0), N(1), N(0), N(row.raiseAfterPlay ? 1 : 1e39)}, "loud");
        // In this row the sound starts with a gain of 1 and gets the infinite one while it plays,
        // which tests the update of a running source and not the start of one.
        if (row.raiseAfterPlay) create.Call("audio_sound_gain", {G("loud"), N(1e39), N(0)});
        GameScript ended("on_ended", false);
        ended.StoreBuiltin("async_load", "map");
        ended.Call("ds_map_find_value", {G("map"), S("asset_id")}, "which");
        ended.IfEquals("which", 0);
        ended.Call("audio_play_sound", {N(1), N(1), N(0)}, "tail");  // plays while the endpoint writes the rest
        ended.End();
        ended.IfEquals("which", 1);
        ended.Call("game_end", {});
        ended.End();
        EntryRunResult r =
            Run(create, ended, {{"snd_loud", 101, "", 1.0f, 0, 0, 0.1f}, {"snd_tail", 101, "", 1.0f, 0, 1, 0.5f}},
                {Wav_Mono16(8000, tone), Wav_Mono16(8000, silence)});
        ASSERT_EQ(r.status, 0) << row.what << "\n" << r.output;
        // A source that refuses its gain reports an error and may still sound right, so the log is
        // checked as well as the samples.
        EXPECT_EQ(r.output.find("OpenAL Error"), std::string::npos) << row.what << "\n" << r.output;
        std::ifstream in(output, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> samples(bytes.size() / 4);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
        // The sound and the tail last 0.6 s together, which is 57600 samples. Half of that is
        // asked for, so that an empty or cut-off file does not pass as silence.
        ASSERT_GT(samples.size(), 28800u) << row.what << ": the sound and the tail, stereo at 48 kHz";
        size_t heard = 0;
        // NaN compares unequal to 0, so this counts it as heard along with any real sound.
        for (float s : samples) heard += s != 0.0f;
        EXPECT_EQ(heard, 0u) << row.what << ": of " << samples.size() << " samples";
        // The file is removed so that the next row cannot read this row's output if its own run
        // writes none.
        fs::remove(output);
    }
}

TEST_F(AudioGameRun, ABufferCannotBeResizedWhileASoundOrAQueuedRegionReadsIt) {
    // A buffer sound playing in a loop and a region queued from a buffer read the buffer's storage in place: a
    // resize, which frees that storage, is refused while they hold the buffer and done once they let it go (it
    // left them reading freed memory).
    constexpr double kFixed = 0, kS16 = 4, kMono = 0;
    // Arguments are pushed last first, so the new size goes on the stack before the buffer. The
    // size is an integer and is made a variant for the call.
    auto resize = [](int size) {
        return "    push.i " + std::to_string(size) +
               "\n    conv.i.v\n    push.v global.b\n    call.i buffer_resize 2\n"
               "    popz.v\n";
    };
    GameScript create("on_create locals=1", false);
    create.Call("buffer_create", {N(1600), N(kFixed), N(1)}, "b");
    create.Call("buffer_fill", {G("b"), N(0), N(kS16), N(3000), N(1600)});
    create.Call("audio_create_buffer_sound", {G("b"), N(kS16), N(8000), N(0), N(1600), N(kMono)}, "snd");
    // The sound lasts 0.1 s and loops, so it cannot have ended by the time the resize is tried.
    create.Call("audio_play_sound", {G("snd"), N(1), N(1)});
    create.Asm(gamesrc::TryPrintError("sound", resize(64)));
    // The size is read after each attempt, since an unchanged 1600 shows that the refused resize
    // did nothing, and a resize that is carried out prints nothing itself.
    create.Print("size with its sound={0}", "buffer_get_size", {G("b")});
    create.Call("audio_free_buffer_sound", {G("snd")});
    create.Asm(gamesrc::TryPrintError("freed", resize(64)));
    create.Print("size after it={0}", "buffer_get_size", {G("b")});
    create.Call("audio_create_play_queue", {N(kS16), N(8000), N(kMono)}, "q");
    // The buffer is 64 bytes long by now, so this region covers all of it, and the resize to 32
    // tried next would cut it in half.
    create.Call("audio_queue_sound", {G("q"), G("b"), N(0), N(64)});
    create.Asm(gamesrc::TryPrintError("queued", resize(32)));
    create.Print("size with its region={0}", "buffer_get_size", {G("b")});
    create.Call("audio_free_play_queue", {G("q")});
    create.Asm(gamesrc::TryPrintError("unqueued", resize(32)));
    create.Print("size after them={0}", "buffer_get_size", {G("b")});
    create.Call("game_end", {});
    GameScript ended("on_ended", false);
    EntryRunResult r = Run(create, ended, {{"snd_a"}}, {Wav_Mono16(8000, std::vector<int16_t>(80, 100))});
    ASSERT_EQ(r.status, 0) << r.output;
    // Traced through, the size stays 1600 under the sound, falls to 64 once that is freed, stays
    // 64 under the region and falls to 32 when the queue is freed.
    ExpectInOrder(r.output, {"caught: Cannot resize buffer, it's in use by 1 others", "size with its sound=1600",
                             "size after it=64", "caught: Cannot resize buffer, it's in use by 1 others",
                             "size with its region=64", "size after them=32"});
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '>'), 2) << r.output;  // the two refused resizes
}
