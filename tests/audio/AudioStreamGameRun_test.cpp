// Sounds streamed from Ogg Vorbis files, run through the player: audio_create_stream finds its file in the save
// area before the game's folder, the stream plays through to its end, a stream destroyed while it plays stops its
// sound and gives its id to the next stream, and a streamed sound of the game data whose file is missing raises its
// error at every play.
#include <algorithm>
#include <regex>

#include "tests/audio/AudioGameRun.h"
#include "tests/ds/ScriptText.h"

namespace {

class AudioStreamGameRun : public AudioGameRunTest {};

}  // namespace

TEST_F(AudioStreamGameRun, StreamsPlayFromTheirFilesAndADestroyedOneStopsItsSoundAndGivesUpItsId) {
    // voice.ogg is in the save area (0.25 s) and in the game's folder (0.5 s): the save area's is the one taken.
    ASSERT_TRUE(WriteOgg(root / "music.ogg", 0.5)) << "oggenc (vorbis-tools) is needed";
    ASSERT_TRUE(WriteOgg(root / "voice.ogg", 0.5));
    ASSERT_TRUE(WriteOgg(root / "AudioGame" / "voice.ogg", 0.25));
    AudioGame g;
    g.sounds = {{"snd_a"}, {"snd_track", 100, "music.ogg", 1.0f, 0, -1, 0.5f}, {"snd_gone", 100, "gone.ogg"}};
    g.files = {Wav_Mono16(8000, std::vector<int16_t>(80, 100))};
    g.create.Asm(ScriptText::Body(R"(
s = audio_create_stream("music.ogg")
show_debug_message("stream type={0} length={1}", audio_get_type(s), audio_sound_length(s))
show_debug_message("stream name={0} exists={1}", audio_get_name(s), audio_exists(s))
v = audio_create_stream("voice.ogg")
show_debug_message("save area stream length={0}", audio_sound_length(v))
id = audio_play_sound(s, 1, false)
show_debug_message("stream playing={0}", audio_is_playing(id))
show_debug_message("its asset length={0}", audio_sound_length(audio_sound_get_asset(id)))
vid = audio_play_sound(v, 1, true)
show_debug_message("destroyed={0}", audio_destroy_stream(v))
show_debug_message("its sound playing={0}", audio_is_playing(vid))
show_debug_message("destroyed again={0}", audio_destroy_stream(v))
show_debug_message("destroyed stream exists={0}", audio_exists(v))
show_debug_message("game data stream type={0}", audio_get_type(1))
tid = audio_play_sound(1, 1, false)
show_debug_message("game data stream playing={0}", audio_is_playing(tid))
)"));
    g.create.Asm(gamesrc::TryPrintError("missing", ScriptText::Body(R"(audio_create_stream("missing.ogg"))")) +
                 gamesrc::TryPrintError("gone", ScriptText::Body("audio_play_sound(2, 1, false)")) +
                 gamesrc::TryPrintError("goneagain", ScriptText::Body("audio_play_sound(2, 1, false)")));
    g.create.Set("ends", 0);
    // The two that play to their ends and the one stopped by its stream's destruction.
    g.hasEnded = true;
    g.ended.StoreBuiltin("async_load", "map");
    g.ended.Asm(ScriptText::Body(R"(
which = ds_map_find_value(map, "sound_id")
asset = ds_map_find_value(map, "asset_id")
show_debug_message("ended {0} asset {1} stopped={2}", which, asset, ds_map_find_value(map, "was_stopped"))
asm push.v global.ends
asm push.i 1
asm add.i.v
asm pop.v.v global.ends
)"));
    g.ended.IfEquals("ends", 3);
    g.ended.Asm(ScriptText::Body(R"(
show_debug_message("free played stream={0}", audio_destroy_stream(s))
again = audio_create_stream("music.ogg")
show_debug_message("id taken again={0}", audio_exists(again))
show_debug_message("first id again={0}", audio_sound_length(s))
game_end()
)"));
    g.ended.End();
    g.hasStep = true;
    g.create.Set("frames", 0);
    g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    g.step.IfEquals("frames", 600);
    g.step.Say("gave up waiting");
    g.step.Call("game_end", {});
    g.step.End();
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output,
                  {"stream type=1 length=0.50", "stream name=<undefined> exists=1", "save area stream length=0.25",
                   "stream playing=1", "its asset length=0.50", "destroyed=1", "its sound playing=0",
                   "Error: Index did not map to an existing audio stream", "destroyed again=-1",
                   "destroyed stream exists=0", "game data stream type=1", "game data stream playing=1",
                   "caught: audio_create_stream: could not find file 'missing.ogg'",
                   "caught: Failed to find streamed sound with path '", "gone.ogg'",
                   "caught: Failed to find streamed sound with path '", "gone.ogg'", "free played stream=1",
                   "id taken again=1", "first id again=0.50"});
    std::vector<std::string> ends;
    std::regex end("ended ([0-9]+) asset ([0-9]+) stopped=([01])");
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), end), e; it != e; ++it)
        ends.push_back((*it)[1].str() + ":" + (*it)[2].str() + ":" + (*it)[3].str());
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::string>{"400001:300000:0", "400002:300001:1", "400003:1:0"})) << r.output;
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
}

TEST_F(AudioStreamGameRun, AStreamLoopsThroughItsDecoderUntilItsLoopIsTurnedOffAndPlaysInASyncGroup) {
    // A 0.1 s stream played looping is still playing at frame 30; with its loop turned off it ends by itself. Its
    // loop points, set while it plays, read back. A sync group with the stream as its track plays it, pauses with
    // it and stops when the stream has ended.
    ASSERT_TRUE(WriteOgg(root / "blip.ogg", 0.1)) << "oggenc (vorbis-tools) is needed";
    AudioGame g;
    g.sounds = {{"snd_a"}};
    g.files = {Wav_Mono16(8000, std::vector<int16_t>(80, 100))};
    g.create.Asm(ScriptText::Body(R"(
s = audio_create_stream("blip.ogg")
id = audio_play_sound(s, 1, true)
show_debug_message("stream loops={0}", audio_sound_get_loop(id))
audio_sound_loop_start(id, 0.02)
audio_sound_loop_end(id, 0.08)
show_debug_message("loop start={0} end={1}", audio_sound_get_loop_start(id), audio_sound_get_loop_end(id))
audio_sound_loop_end(id, 0)
sg = audio_create_sync_group(false)
audio_play_in_sync_group(sg, s)
audio_start_sync_group(sg)
show_debug_message("group playing={0}", audio_sync_group_is_playing(sg))
audio_pause_sync_group(sg)
show_debug_message("group paused={0}", audio_sync_group_is_paused(sg))
audio_resume_sync_group(sg)
frames = 0
loop_ended = 0
group_ended = 0
)"));
    g.hasStep = true;
    g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    g.step.IfEquals("frames", 30);
    g.step.Asm(ScriptText::Body(R"(
show_debug_message("looping stream playing at frame 30={0}", audio_is_playing(id))
audio_sound_loop(id, false)
show_debug_message("loop off={0}", audio_sound_get_loop(id))
)"));
    g.step.End();
    g.step.IfEquals("frames", 600);
    g.step.Say("gave up waiting");
    g.step.Call("game_end", {});
    g.step.End();
    g.hasEnded = true;
    g.ended.StoreBuiltin("async_load", "map");
    g.ended.Asm(ScriptText::Body(R"(
which = ds_map_find_value(map, "sound_id")
show_debug_message("ended {0} at frame {1} stopped={2}", which, frames, ds_map_find_value(map, "was_stopped"))
)"));
    g.ended.IfEquals("which", 400001);
    g.ended.Set("loop_ended", 1);
    g.ended.Else();
    g.ended.Set("group_ended", 1);
    g.ended.End();
    g.ended.Asm("    push.v global.loop_ended\n    push.v global.group_ended\n    add.v.v\n    pop.v.v global.both\n");
    g.ended.IfEquals("both", 2);
    g.ended.Call("game_end", {});
    g.ended.End();
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"stream loops=1", "loop start=0.02 end=0.08", "group playing=1", "group paused=1",
                             "looping stream playing at frame 30=1", "loop off=0"});
    std::smatch looped, grouped;
    ASSERT_TRUE(std::regex_search(r.output, looped, std::regex("ended 400001 at frame ([0-9]+) stopped=([01])")))
        << r.output;
    EXPECT_GE(std::stoi(looped[1]), 30) << "the looping stream ended while it looped\n" << r.output;
    EXPECT_EQ(looped[2], "0") << r.output;
    ASSERT_TRUE(std::regex_search(r.output, grouped, std::regex("ended 400002 at frame ([0-9]+) stopped=([01])")))
        << r.output;
    EXPECT_EQ(grouped[2], "0") << r.output;
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
}

TEST_F(AudioStreamGameRun, ALoopingSoundStaysBetweenItsLoopPointsInMemoryAndThroughTheDecoder) {
    // 2 s sounds, in memory and streamed, loop between points set on the asset before the play or on the sound
    // after it; by frame 60 (a second at least) each has passed its loop end several times, so its position lies
    // between its points.
    ASSERT_TRUE(WriteOgg(root / "long.ogg", 2.0)) << "oggenc (vorbis-tools) is needed";
    AudioGame g;
    g.sounds = {{"snd_long", 101, "", 1.0f, 0, 0, 2.0f}};
    g.files = {LongTone()};
    g.create.Asm(ScriptText::Body(R"(
s = audio_create_stream("long.ogg")
audio_sound_loop_start(0, 0.5)
audio_sound_loop_end(0, 0.6)
a = audio_play_sound(0, 1, true)
b = audio_play_sound(0, 1, true)
audio_sound_loop_start(b, 0.2)
audio_sound_loop_end(b, 0.3)
audio_sound_loop_start(s, 0.5)
audio_sound_loop_end(s, 0.6)
c = audio_play_sound(s, 1, true)
d = audio_play_sound(s, 1, true)
audio_sound_loop_start(d, 0.2)
audio_sound_loop_end(d, 0.3)
frames = 0
)"));
    g.hasStep = true;
    g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    g.step.IfEquals("frames", 60);
    g.step.Asm(ScriptText::Body(R"(
show_debug_message("asset points in memory at {0}", audio_sound_get_track_position(a))
show_debug_message("sound points in memory at {0}", audio_sound_get_track_position(b))
show_debug_message("asset points streamed at {0}", audio_sound_get_track_position(c))
show_debug_message("sound points streamed at {0}", audio_sound_get_track_position(d))
game_end()
)"));
    g.step.End();
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    struct Row {
        const char* what;
        double start, end;
    } rows[] = {{"asset points in memory", 0.5, 0.6},
                {"sound points in memory", 0.2, 0.3},
                {"asset points streamed", 0.5, 0.6},
                {"sound points streamed", 0.2, 0.3}};
    for (const Row& row : rows) {
        std::smatch at;
        ASSERT_TRUE(std::regex_search(r.output, at, std::regex(std::string(row.what) + " at ([0-9.]+)"))) << r.output;
        // The position is read to two places; a block of mixing may lie between the loop end and the reading.
        EXPECT_GE(std::stod(at[1]), row.start - 0.01) << row.what << "\n" << r.output;
        EXPECT_LE(std::stod(at[1]), row.end + 0.03) << row.what << "\n" << r.output;
    }
}

TEST_F(AudioStreamGameRun, AStreamWhoseFileIsNoSoundEndsAsStoppedWithTheDecodersMessage) {
    // The stream's file is found but holds no Ogg Vorbis data: its play ends, as stopped, with the decoder's
    // complaint, and a stream of a good file plays after it.
    ASSERT_TRUE(WriteOgg(root / "good.ogg", 0.1)) << "oggenc (vorbis-tools) is needed";
    std::ofstream(root / "bad.ogg") << "this is no sound file at all, only some words in it";
    AudioGame g;
    g.sounds = {{"snd_a"}};
    g.files = {Wav_Mono16(8000, std::vector<int16_t>(80, 100))};
    g.create.Asm(ScriptText::Body(R"(
bad = audio_create_stream("bad.ogg")
show_debug_message("bad length={0}", audio_sound_length(bad))
id = audio_play_sound(bad, 1, false)
show_debug_message("bad playing={0}", audio_is_playing(id))
ends = 0
)"));
    g.hasEnded = true;
    g.ended.StoreBuiltin("async_load", "map");
    g.ended.Asm(ScriptText::Body(R"(
which = ds_map_find_value(map, "sound_id")
show_debug_message("ended {0} stopped={1}", which, ds_map_find_value(map, "was_stopped"))
)"));
    g.ended.IfEquals("which", 400001);
    g.ended.Asm(ScriptText::Body(R"(
show_debug_message("bad playing after its end={0}", audio_is_playing(id))
good = audio_create_stream("good.ogg")
audio_play_sound(good, 1, false)
)"));
    g.ended.Else();
    g.ended.Call("game_end", {});
    g.ended.End();
    g.hasStep = true;
    g.create.Set("frames", 0);
    g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    g.step.IfEquals("frames", 600);
    g.step.Say("gave up waiting");
    g.step.Call("game_end", {});
    g.step.End();
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"Error: Failed to open file stream: ", "bad length=-1", "bad playing=1",
                             "ended 400001 stopped=1",
                             "bad playing after its end=0", "ended 400002 stopped=0"});
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
}
