// Sync groups as a game uses them, run through the player: tracks are added only while a group is stopped, the
// group is paused, resumed and stopped as a whole (also by the pause and resume of every sound), reports one play
// position, refuses what its state does not allow with the library's message, gives its slot to the next group once
// destroyed, and becomes stopped by itself once its sounds have ended.
#include <algorithm>
#include <regex>

#include "tests/audio/AudioGameRun.h"
#include "tests/ds/ScriptText.h"

namespace {

class AudioSyncGroupGameRun : public AudioGameRunTest {};

}  // namespace

TEST_F(AudioSyncGroupGameRun, AGroupPlaysPausesAndStopsAsAWholeAndEndsWhenItsSoundsHaveEnded) {
    AudioGame g;
    g.sounds = {{"snd_long", 101, "", 1.0f, 0, 0, 2.0f}, {"snd_short", 101, "", 1.0f, 0, 1, 0.05f},
                {"snd_music", 101, "", 1.0f, 1, 0, 0.05f}};
    std::vector<int16_t> shortTone(400);
    for (size_t i = 0; i < shortTone.size(); ++i) shortTone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    g.files = {LongTone(), Wav_Mono16(8000, shortTone)};
    g.groups.push_back({"audiogroup_music", "audiogroup1.dat"});
    g.create.Asm(ScriptText::Body(R"(
sg = audio_create_sync_group(true)
empty = audio_create_sync_group(false)
show_debug_message("ids {0} {1}", sg, empty)
audio_start_sync_group(empty)
show_debug_message("empty playing={0}", audio_sync_group_is_playing(empty))
show_debug_message("track 0={0}", audio_play_in_sync_group(sg, 0))
show_debug_message("track 1={0}", audio_play_in_sync_group(sg, 1))
show_debug_message("unloaded group track={0}", audio_play_in_sync_group(sg, 2))
show_debug_message("unknown sound track={0}", audio_play_in_sync_group(sg, 9))
show_debug_message("unknown group track={0}", audio_play_in_sync_group(7, 0))
audio_pause_sync_group(sg)
show_debug_message("pause refused")
show_debug_message("before start playing={0}", audio_sync_group_is_playing(sg))
show_debug_message("before start paused={0}", audio_sync_group_is_paused(sg))
show_debug_message("before start position={0}", audio_sync_group_get_track_pos(sg))
audio_start_sync_group(sg)
show_debug_message("started playing={0} paused={1}", audio_sync_group_is_playing(sg), audio_sync_group_is_paused(sg))
show_debug_message("added while playing={0}", audio_play_in_sync_group(sg, 0))
audio_start_sync_group(sg)
show_debug_message("start refused")
audio_resume_sync_group(sg)
show_debug_message("resume refused")
audio_pause_sync_group(sg)
show_debug_message("paused playing={0} paused={1}", audio_sync_group_is_playing(sg), audio_sync_group_is_paused(sg))
audio_sync_group_debug(sg)
audio_resume_sync_group(sg)
show_debug_message("resumed playing={0} paused={1}", audio_sync_group_is_playing(sg), audio_sync_group_is_paused(sg))
audio_pause_sync_group(sg)
audio_stop_sync_group(sg)
show_debug_message("stopped while paused playing={0}", audio_sync_group_is_playing(sg))
show_debug_message("stopped while paused position={0}", audio_sync_group_get_track_pos(sg))
audio_stop_sync_group(sg)
show_debug_message("stop refused")
audio_start_sync_group(sg)
audio_pause_all()
show_debug_message("pause all: paused={0}", audio_sync_group_is_paused(sg))
audio_resume_all()
show_debug_message("resume all: paused={0}", audio_sync_group_is_paused(sg))
audio_destroy_sync_group(empty)
short = audio_create_sync_group(false)
show_debug_message("slot taken again={0}", short)
audio_play_in_sync_group(short, 1)
audio_start_sync_group(short)
short_ended = 0
)"));
    // At frame 30 the looping group has moved on and is destroyed; two frames after the short group's sound has
    // ended, the short group is stopped by itself.
    g.hasStep = true;
    g.create.Set("frames", 0);
    g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    g.step.IfEquals("frames", 30);
    g.step.Asm(ScriptText::Body(R"(
show_debug_message("looping group moved={0}", sign(audio_sync_group_get_track_pos(sg)))
show_debug_message("looping group playing={0}", audio_sync_group_is_playing(sg))
audio_destroy_sync_group(sg)
show_debug_message("destroyed playing={0}", audio_sync_group_is_playing(sg))
show_debug_message("destroyed paused={0}", audio_sync_group_is_paused(sg))
show_debug_message("destroyed position={0}", audio_sync_group_get_track_pos(sg))
audio_start_sync_group(sg)
show_debug_message("destroyed start refused")
)"));
    g.step.End();
    // The game ends once both have been seen and the destroyed group's ends have come (by frame 40).
    g.create.Set("short_checked", 0);
    g.create.Set("past_40", 0);
    g.step.IfEquals("frames", 40);
    g.step.Set("past_40", 1);
    g.step.IfEquals("short_checked", 1);
    g.step.Call("game_end", {});
    g.step.End();
    g.step.End();
    g.step.IfEquals("short_ended", 3);
    g.step.Asm(ScriptText::Body(R"(
show_debug_message("short group playing after its sound={0}", audio_sync_group_is_playing(short))
)"));
    g.step.Set("short_ended", 4);
    g.step.Set("short_checked", 1);
    g.step.IfEquals("past_40", 1);
    g.step.Call("game_end", {});
    g.step.End();
    g.step.End();
    g.step.IfEquals("short_ended", 2);
    g.step.Set("short_ended", 3);
    g.step.End();
    g.step.IfEquals("short_ended", 1);
    g.step.Set("short_ended", 2);
    g.step.End();
    g.step.IfEquals("frames", 600);
    g.step.Say("gave up waiting");
    g.step.Call("game_end", {});
    g.step.End();
    g.hasEnded = true;
    g.ended.StoreBuiltin("async_load", "map");
    g.ended.Asm(ScriptText::Body(R"(
which = ds_map_find_value(map, "sound_id")
asset = ds_map_find_value(map, "asset_id")
show_debug_message("ended {0} asset {1} stopped={2}", which, asset, ds_map_find_value(map, "was_stopped"))
)"));
    g.ended.IfEquals("which", 400005);
    g.ended.Set("short_ended", 1);
    g.ended.End();
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(
        r.output,
        {"ids 0 1", "Error: Cannot play a sync group that contains no tracks", "empty playing=0", "track 0=0",
         "track 1=1", "Error: Audio group for asset has not been loaded", "unloaded group track=-1",
         "Error: Index did not map to an existing audio asset", "unknown sound track=-1",
         "Error: Index did not map to an existing audio sync group", "unknown group track=-1",
         "Error: Cannot pause a sync group that isn't playing", "pause refused",
         "before start playing=0", "before start paused=0", "before start position=0", "started playing=1 paused=0",
         "Error: Cannot add assets to a sync group that isn't stopped", "added while playing=1",
         "Error: Cannot play a sync group that isn't stopped", "start refused",
         "Error: Cannot resume a sync group that isn't paused", "resume refused", "paused playing=1 paused=1",
         "resumed playing=1 paused=0", "stopped while paused playing=0", "stopped while paused position=0",
         "Error: Cannot stop a sync group that isn't playing", "stop refused", "pause all: paused=1",
         "resume all: paused=0", "slot taken again=1", "looping group moved=1", "looping group playing=1",
         "Error: Index did not map to an existing audio sync group", "destroyed playing=0",
         "Error: Index did not map to an existing audio sync group", "destroyed paused=0",
         "Error: Index did not map to an existing audio sync group", "destroyed position=0",
         "Error: Index did not map to an existing audio sync group", "destroyed start refused"});
    EXPECT_NE(r.output.find("short group playing after its sound=0"), std::string::npos) << r.output;
    // The tracks stopped while paused, the short one that ended by itself, and the tracks of the destroyed group;
    // the added track was refused, so no sound played more than these five.
    std::vector<std::string> ends;
    std::regex end("ended ([0-9]+) asset ([0-9]+) stopped=([01])");
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), end), e; it != e; ++it)
        ends.push_back((*it)[1].str() + ":" + (*it)[2].str() + ":" + (*it)[3].str());
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::string>{"400001:0:1", "400002:1:1", "400003:0:1", "400004:1:1", "400005:1:0"}))
        << r.output;
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
}

TEST_F(AudioSyncGroupGameRun, TheTracksOfAGroupStartOnTheSameSample) {
    // A tone alone, then a sync group of two tracks of that tone, into a file through SDL's disk driver: the
    // group's tracks add up sample for sample, twice as loud as the tone and no longer than it.
    const std::filesystem::path output = root / "output.raw";
    std::vector<int16_t> tone(800), gap(400, 0), tail(4000, 0);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    AudioGame g;
    g.sounds = {{"snd_tone", 101, "", 1.0f, 0, 0, 0.1f}, {"snd_gap", 101, "", 1.0f, 0, 1, 0.05f},
                {"snd_tail", 101, "", 1.0f, 0, 2, 0.5f}, {"snd_track", 101, "", 1.0f, 0, 3, 0.1f}};
    g.files = {Wav_Mono16(8000, tone), Wav_Mono16(8000, gap), Wav_Mono16(8000, tail), Wav_Mono16(8000, tone)};
    g.audioEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output.string()};
    g.create.Asm(ScriptText::Body(R"(
audio_play_sound(0, 1, false)
tracks_ended = 0
)"));
    g.hasEnded = true;
    g.ended.StoreBuiltin("async_load", "map");
    g.ended.Asm(ScriptText::Body("which = ds_map_find_value(map, \"asset_id\")"));
    g.ended.IfEquals("which", 0);
    g.ended.Call("audio_play_sound", {N(1), N(1), N(0)});
    g.ended.End();
    g.ended.IfEquals("which", 1);
    g.ended.Asm(ScriptText::Body(R"(
sg = audio_create_sync_group(false)
audio_play_in_sync_group(sg, 3)
audio_play_in_sync_group(sg, 3)
audio_start_sync_group(sg)
)"));
    g.ended.End();
    g.ended.IfEquals("which", 3);
    g.ended.Asm("    push.v global.tracks_ended\n    push.i 1\n    add.i.v\n    pop.v.v global.tracks_ended\n");
    g.ended.IfEquals("tracks_ended", 2);
    g.ended.Call("audio_play_sound", {N(2), N(1), N(0)});
    g.ended.End();
    g.ended.End();
    g.ended.IfEquals("which", 2);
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
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
    const std::vector<HeardTone> tones = HeardTones(output);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].peak, 8000.0 / 32768.0, 0.01);
    EXPECT_NEAR(tones[1].peak / tones[0].peak, 2, 0.02);
    EXPECT_NEAR(double(tones[1].frames), double(tones[0].frames), 10);
}

TEST_F(AudioSyncGroupGameRun, AGroupWithATrackThatHasNoSoundDataDoesNotStart) {
    // Sound 1's audio data entry is empty. A plain play of it does not start; a group with it as a track did start
    // and then played nothing for ever, keeping its voice and never ending. It now stays stopped with the library's
    // message, and a group of a sound with data plays and ends after it.
    std::vector<int16_t> tone(400);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    AudioGame g;
    g.sounds = {{"snd_tone", 101, "", 1.0f, 0, 0, 0.05f}, {"snd_empty", 101, "", 1.0f, 0, 1, 0.05f}};
    g.files = {Wav_Mono16(8000, tone), {}};
    g.create.Asm(ScriptText::Body(R"(
show_debug_message("plain play={0}", audio_play_sound(1, 1, false))
empty = audio_create_sync_group(false)
audio_play_in_sync_group(empty, 1)
audio_start_sync_group(empty)
show_debug_message("group without data playing={0}", audio_sync_group_is_playing(empty))
show_debug_message("its sound playing={0}", audio_is_playing(1))
sg = audio_create_sync_group(false)
audio_play_in_sync_group(sg, 0)
audio_start_sync_group(sg)
show_debug_message("group with data playing={0}", audio_sync_group_is_playing(sg))
)"));
    g.hasEnded = true;
    g.ended.StoreBuiltin("async_load", "map");
    g.ended.Asm(ScriptText::Body(R"(
show_debug_message("ended asset {0}", ds_map_find_value(map, "asset_id"))
game_end()
)"));
    g.hasStep = true;
    g.create.Set("frames", 0);
    g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    g.step.IfEquals("frames", 600);
    g.step.Say("gave up waiting");
    g.step.Call("game_end", {});
    g.step.End();
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"plain play=-1", "Error: Failed to play sync group - playback configuration was invalid",
                             "group without data playing=0", "its sound playing=0", "group with data playing=1",
                             "ended asset 0"});
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
}

TEST_F(AudioSyncGroupGameRun, PausedSoundsAndGroupsFallSilentAndGoOnFromWhereTheyWere) {
    // A 0.5 s tone played alone is paused by audio_pause_all and resumed by audio_resume_sound; then a sync group
    // of it is paused by audio_pause_sync_group and resumed by audio_resume_all. In the output file of SDL's disk
    // driver each tone falls silent for its pause and then plays the rest: two runs of sound that add up to the
    // whole tone, not more.
    const std::filesystem::path output = root / "output.raw";
    std::vector<int16_t> tone(4000), tail(4000, 0), gap(800, 0);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    AudioGame g;
    g.sounds = {{"snd_tone", 101, "", 1.0f, 0, 0, 0.5f}, {"snd_tail", 101, "", 1.0f, 0, 1, 0.5f},
                {"snd_gap", 101, "", 1.0f, 0, 2, 0.1f}};
    g.files = {Wav_Mono16(8000, tone), Wav_Mono16(8000, tail), Wav_Mono16(8000, gap)};
    g.audioEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output.string()};
    g.create.Asm(ScriptText::Body(R"(
id = audio_play_sound(0, 1, false)
sg = audio_create_sync_group(false)
audio_play_in_sync_group(sg, 0)
phase = 0
frames = 0
)"));
    g.hasStep = true;
    g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    g.step.IfEquals("phase", 0);
    g.step.IfEquals("frames", 5);
    g.step.Asm(ScriptText::Body("audio_pause_all()\nshow_debug_message(\"paused={0}\", audio_is_paused(id))"));
    g.step.End();
    g.step.IfEquals("frames", 15);
    g.step.Asm(ScriptText::Body("audio_resume_sound(id)\nshow_debug_message(\"resumed={0}\", audio_is_paused(id))"));
    g.step.End();
    g.step.End();
    g.step.IfEquals("phase", 1);
    g.step.IfEquals("frames", 5);
    g.step.Asm(ScriptText::Body(R"(
audio_pause_sync_group(sg)
show_debug_message("group paused={0}", audio_sync_group_is_paused(sg))
)"));
    g.step.End();
    g.step.IfEquals("frames", 15);
    g.step.Asm(ScriptText::Body(R"(
audio_resume_all()
show_debug_message("group resumed={0}", audio_sync_group_is_paused(sg))
)"));
    g.step.End();
    g.step.End();
    g.step.IfEquals("frames", 600);
    g.step.Say("gave up waiting");
    g.step.Call("game_end", {});
    g.step.End();
    g.hasEnded = true;
    g.ended.StoreBuiltin("async_load", "map");
    g.ended.Asm(ScriptText::Body("which = ds_map_find_value(map, \"asset_id\")"));
    g.ended.IfEquals("which", 0);
    g.ended.IfEquals("phase", 1);
    g.ended.Call("audio_play_sound", {N(1), N(1), N(0)});
    g.ended.End();
    g.ended.IfEquals("phase", 0);
    g.ended.Call("audio_play_sound", {N(2), N(1), N(0)});  // silence between the two tones
    g.ended.End();
    g.ended.End();
    g.ended.IfEquals("which", 2);
    g.ended.Set("phase", 1);
    g.ended.Set("frames", 0);
    g.ended.Call("audio_start_sync_group", {G("sg")});
    g.ended.End();
    g.ended.IfEquals("which", 1);
    g.ended.Call("game_end", {});
    g.ended.End();
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"paused=1", "resumed=0", "group paused=1", "group resumed=0"});
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
    const std::vector<HeardTone> tones = HeardTones(output);
    ASSERT_EQ(tones.size(), 4u);
    EXPECT_NEAR(double(tones[0].frames + tones[1].frames), 24000, 500) << "the sound's two runs";
    EXPECT_NEAR(double(tones[2].frames + tones[3].frames), 24000, 500) << "the group's two runs";
    for (const HeardTone& t : tones) EXPECT_NEAR(t.peak, 8000.0 / 32768.0, 0.01);
}
