// The sound built-ins a game calls on what it plays, run through the player: pausing, resuming and stopping one
// sound, an asset's sounds or all of them; the voice count; the play struct; loop points and looping; listener
// masks, pitch and the asset, group and type queries; the decibel conversions and the music calls that only
// say they are gone. Each end arrives as an Audio Playback Ended event that says whether the sound was stopped.
#include <algorithm>
#include <regex>

#include "tests/audio/AudioGameRun.h"
#include "tests/ds/ScriptText.h"

namespace {

// The helpers work by appending to the scripts of the AudioGame a test is filling, so the order of
// calls in a test is the order of script code. They keep their counts in the script globals "ends"
// and "frames". The two tones take asset indexes 0 and 1, while playing sounds get ids from 400001
// up, which is how one built-in can be given either an asset or a single sound.
class AudioSoundGameRun : public AudioGameRunTest {
  protected:
    // The sounds of most games here: a 2 s tone (asset 0) and a 0.05 s one (asset 1), both in group 0.
    static void TwoTones(AudioGame& g) {
        // In each row the fifth value is the audio group, the sixth the wave's place in g.files
        // and the last the length in seconds. That length must agree with the samples below,
        // because loop points are clipped to the duration.
        g.sounds = {{"snd_long", 101, "", 1.0f, 0, 0, 2.0f}, {"snd_short", 101, "", 1.0f, 0, 1, 0.05f}};
        const std::vector<uint8_t> tone = LongTone();
        // 400 samples at 8000 Hz make the 0.05 s declared for snd_short.
        std::vector<int16_t> shortTone(400);
        // A period is 40 samples, 20 high and 20 low, so the tone is 200 Hz and the 400 samples
        // hold ten whole periods.
        for (size_t i = 0; i < shortTone.size(); ++i) shortTone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
        // The order must match the sixth value of the sound rows: the long tone is wave 0 and the
        // short one wave 1.
        g.files = {tone, Wav_Mono16(8000, shortTone)};
    }
    // The Audio Playback Ended event prints "ended <sound id> stopped=<0 or 1>" and ends the game at the count'th
    // end; a step counter gives up after 600 frames.
    static void EndAfter(AudioGame& g, int count) {
        // The count is raised before it is compared, so with a count of 2 the second end event
        // ends the game. The id and the flag are printed on two successive lines, a layout that
        // Ends() relies on.
        g.hasEnded = true;
        // The built-in variable is copied to a global of the script because the text below reads
        // its names as globals.
        g.ended.StoreBuiltin("async_load", "async_load_map");
        g.ended.Asm(ScriptText::Body(R"(
which = ds_map_find_value(async_load_map, "sound_id")
show_debug_message("ended {0}", which)
show_debug_message("stopped={0}", ds_map_find_value(async_load_map, "was_stopped"))
asm push.v global.ends
asm push.i 1
asm add.i.v
asm pop.v.v global.ends
)"));
        g.ended.IfEquals("ends", count);
        g.ended.Call("game_end", {});
        g.ended.End();
        // This is appended behind whatever the test has already put into the create script. It is
        // still in time for sounds stopped in that script, since their end events are handled
        // after it and the event code needs "ends" to have a value.
        g.create.Set("ends", 0);
        // If an end never comes, the step counter finishes the run and leaves "gave up waiting" in
        // the output, which the tests using this helper check for.
        GiveUpAfter(g, 600);
    }
    // The counter is raised at the head of the step script, so step code a test appends after this
    // call sees 1 in the first frame. A test that needs the frame number must therefore call this
    // before adding its own step code.
    static void GiveUpAfter(AudioGame& g, int frames) {
        g.hasStep = true;
        // The counter needs its value before the first step, which reads it before writing it.
        g.create.Set("frames", 0);
        g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
        g.step.IfEquals("frames", frames);
        g.step.Say("gave up waiting");
        g.step.Call("game_end", {});
        g.step.End();
    }
    // The sound ids and their was_stopped flags in the order their end events came.
    static std::vector<std::string> Ends(const std::string& output) {
        // Each end becomes one string, so that a test can compare ids and flags together: "ended
        // 400001" followed by "stopped=1" gives "400001:1".
        std::vector<std::string> out;
        // The pattern runs over the line break, so an end is found when its flag stands on the
        // very next line. The regex is a named variable because the iterators keep a pointer to it
        // and it must outlive the loop.
        std::regex end("ended ([0-9]+)\nstopped=([01])");
        // The iterator "e" is default constructed, which is the end of the sequence for any regex
        // search.
        for (std::sregex_iterator it(output.begin(), output.end(), end), e; it != e; ++it)
            out.push_back((*it)[1].str() + ":" + (*it)[2].str());
        return out;
    }
};

}  // namespace

// Everything up to the stop happens inside the create script, so each query shows the state left
// by the call just before it. Both sounds loop, so neither can end by itself and every end seen is
// the work of audio_stop_all.
TEST_F(AudioSoundGameRun, PauseAndResumeActOnOneSoundAnAssetOrAllAndStopAllEndsEverySound) {
    AudioGame g;
    TwoTones(g);
    // Index 0 is the asset and a and b are its sounds. Pausing the asset must show on a, and
    // resuming it must show on b, so the asset calls are checked against its single sounds as well
    // as against the asset's own answer. A paused sound still counts as playing.
    g.create.Asm(ScriptText::Body(R"(
a = audio_play_sound(0, 1, true)
b = audio_play_sound(0, 1, true)
audio_pause_all()
show_debug_message("pause all: a paused={0}", audio_is_paused(a))
show_debug_message("pause all: b paused={0}", audio_is_paused(b))
show_debug_message("paused a playing={0}", audio_is_playing(a))
audio_resume_sound(a)
show_debug_message("resumed a paused={0}", audio_is_paused(a))
show_debug_message("b still paused={0}", audio_is_paused(b))
audio_resume_all()
show_debug_message("resume all: b paused={0}", audio_is_paused(b))
audio_pause_sound(0)
show_debug_message("asset paused={0}", audio_is_paused(0))
show_debug_message("asset paused: a paused={0}", audio_is_paused(a))
audio_resume_sound(0)
show_debug_message("asset resumed={0}", audio_is_paused(0))
show_debug_message("asset resumed: b paused={0}", audio_is_paused(b))
show_debug_message("asset playing={0}", audio_is_playing(0))
audio_stop_all()
show_debug_message("stop all: a={0}", audio_is_playing(a))
show_debug_message("stop all: b={0}", audio_is_playing(b))
show_debug_message("stop all: asset={0}", audio_is_playing(0))
)"));
    // Two sounds are started, so the game ends with the second end event.
    EndAfter(g, 2);
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"pause all: a paused=1", "pause all: b paused=1", "paused a playing=1",
                             "resumed a paused=0", "b still paused=1", "resume all: b paused=0", "asset paused=1",
                             "asset paused: a paused=1", "asset resumed=0", "asset resumed: b paused=0",
                             "asset playing=1", "stop all: a=0", "stop all: b=0", "stop all: asset=0"});
    std::vector<std::string> ends = Ends(r.output);
    // The two ends may come in either order, so they are sorted before the comparison.
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::string>{"400001:1", "400002:1"})) << r.output;
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
    // Asking about a and b after they were stopped must answer 0 without printing an error.
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
}

// The ids show that a refused play uses none up: the third sound of two voices gets -1 and the
// next one that plays is 400004, directly after c's 400003. Likewise the play at a count of 0 is
// refused and the sound after it is 400005.
TEST_F(AudioSoundGameRun, TheVoiceCountStopsWhatPlaysAndBoundsWhatCanPlay) {
    // A new voice count stops every sound at once (each ends as stopped); with two voices a third sound of the
    // same priority gets none while a higher one takes the first voice; with none nothing plays.
    AudioGame g;
    TwoTones(g);
    // Setting 128 leaves a playing because that is the count already in force. The change to 2 is
    // what stops it. Priority decides the rest: a third sound of priority 1 is turned away, while
    // one of priority 2 takes the voice of b, the older of the two.
    g.create.Asm(ScriptText::Body(R"(
a = audio_play_sound(0, 1, true)
audio_channel_num(128)
show_debug_message("same count: a playing={0}", audio_is_playing(a))
audio_channel_num(2)
show_debug_message("new count: a playing={0}", audio_is_playing(a))
b = audio_play_sound(0, 1, true)
c = audio_play_sound(0, 1, true)
show_debug_message("third of two voices={0}", audio_play_sound(0, 1, true))
d = audio_play_sound(0, 2, true)
show_debug_message("higher priority={0}", d)
show_debug_message("b after steal={0}", audio_is_playing(b))
show_debug_message("c after steal={0}", audio_is_playing(c))
audio_channel_num(0)
show_debug_message("no voices={0}", audio_play_sound(0, 9, false))
audio_channel_num(4)
f = audio_play_sound(1, 1, false)
show_debug_message("after four={0}", f)
)"));
    // Five sounds get a voice in all, and the game ends when each has reported its end.
    EndAfter(g, 5);
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"same count: a playing=1", "new count: a playing=0", "third of two voices=-1",
                             "higher priority=400004", "b after steal=0", "c after steal=1", "no voices=-1",
                             "after four=400005"});
    // a at the new count, b when its voice was taken, c and d at the count of 0, each as stopped (in any order
    // within a tick); the last ends by itself.
    std::vector<std::string> ends = Ends(r.output);
    // The size is asserted first because the sort below steps four places from the beginning,
    // which would be out of range for a shorter list.
    ASSERT_EQ(ends.size(), 5u) << r.output;
    // The last place is left unsorted on purpose: 400005 starts after the others have been
    // stopped, so its end has to come last, and with a flag of 0.
    std::sort(ends.begin(), ends.begin() + 4);
    EXPECT_EQ(ends, (std::vector<std::string>{"400001:1", "400002:1", "400003:1", "400004:1", "400005:0"}))
        << r.output;
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
}

// The voice count a game asks for, of any size: below 0 it is none, and beyond the most the player keeps it is that
// most, 1024, rather than a table of sources and a pool of stream buffers for each of billions of voices. For each
// count 1100 short sounds of one priority are played at once; the count of those that got a voice is the number
// of voices there are (each new count stops what played before it).
TEST_F(AudioSoundGameRun, AVoiceCountBelowZeroIsNoneAndOneBeyondReachIsTheMostThereIs) {
    // All cases run one after another in a single create script, so each count is set in a player
    // that still has the voices of the case before in use.
    AudioGame g;
    TwoTones(g);
    // A count that is already in force stops nothing, as the test above shows with 128. So 7
    // stands between 1024 and 5000, and the lowest int between 5000 and the highest one: two cases
    // that both come to 1024 voices are never neighbours, and each starts with free voices.
    const std::vector<std::pair<std::string, int>> cases = {
        {"-5", 0}, {"0", 0}, {"3", 3}, {"1024", 1024}, {"7", 7}, {"5000", 1024}, {"-2147483648", 0},
        {"2147483647", 1024}};
    std::string text;
    // Each round adds a hand-written loop of 1100 plays, more than the 1024 voices there can be,
    // so the limit is reached in every case. A play that returns -1 jumps over the raising of
    // "got" but still raises "tries", or the loop would not finish when there are no voices.
    for (size_t i = 0; i < cases.size(); ++i) {
        // The case number goes into the label names, since all loops share one script and their
        // labels must differ.
        const std::string n = std::to_string(i);
        // All plays have priority 1, so none takes a voice from another. With mixed priorities a
        // stolen voice would be counted twice and "got" would exceed the number of voices.
        text += ScriptText::Body("audio_channel_num(" + cases[i].first + ")\ngot = 0\ntries = 0") + "loop" + n +
                ":\n" + ScriptText::Body("s = audio_play_sound(1, 1, false)") +
                "    push.v global.s\n    push.i -1\n    set.i.v eq\n    bt none" + n + "\n" +
                "    push.v global.got\n    push.i 1\n    add.i.v\n    pop.v.v global.got\nnone" + n + ":\n" +
                "    push.v global.tries\n    push.i 1\n    add.i.v\n    pop.v.v global.tries\n" +
                "    push.v global.tries\n    push.i 1100\n    set.i.v lt\n    bt loop" + n + "\n" +
                ScriptText::Body("show_debug_message(\"voices for " + cases[i].first + "={0}\", got)");
    }
    g.create.Asm(text);
    // Here the counter is the normal way out, as no event ends the game. "gave up waiting" is
    // therefore expected in this output and is not checked for.
    GiveUpAfter(g, 3);
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> lines;
    for (const auto& [count, voices] : cases) lines.push_back("voices for " + count + "=" + std::to_string(voices));
    ExpectInOrder(r.output, lines);
}

// The values are read back from the playing sounds, each by its getter, first for a struct that
// gives them and then for one with nothing but the sound. Later structs mix the two, to show which
// value wins when an emitter or a position is given as well.
TEST_F(AudioSoundGameRun, ThePlayStructGivesEachValueItNamesAndTheStartingValuesForTheRest) {
    AudioGame g;
    TwoTones(g);
    // Script text has no word for the undefined value used here, so it is kept in a global. Passed
    // as the gain of q it gives the starting gain of 1, and the offset of 1.5 behind it still
    // counts.
    g.create.Call("audio_pause_all", {}, "undef");  // a call that gives undefined
    // Track positions are rounded because the sound may have moved on a little before it is asked:
    // an offset of 1.5 reads as 2 and no offset as 0. An emitter lends its mask of 4 unless the
    // struct has its own, here 8. The call with eight arguments, one more than the longest form
    // used elsewhere, plays with a gain and mask of 1 and not the 0.5 and 4 it was given.
    g.create.Asm(ScriptText::Body(R"(
e = audio_emitter_create()
audio_emitter_set_listener_mask(e, 4)
values = @@NewObject@@("sound", 0, "priority", 1, "loop", true, "gain", 0.5, "pitch", 1.5, "listener_mask", 2)
a = audio_play_sound_ext(values)
show_debug_message("gain={0}", audio_sound_get_gain(a))
show_debug_message("pitch={0}", audio_sound_get_pitch(a))
show_debug_message("loop={0}", audio_sound_get_loop(a))
show_debug_message("mask={0}", audio_sound_get_listener_mask(a))
b = audio_play_sound_ext(@@NewObject@@("sound", 0))
show_debug_message("plain gain={0}", audio_sound_get_gain(b))
show_debug_message("plain pitch={0}", audio_sound_get_pitch(b))
show_debug_message("plain loop={0}", audio_sound_get_loop(b))
show_debug_message("plain mask={0}", audio_sound_get_listener_mask(b))
show_debug_message("plain position={0}", round(audio_sound_get_track_position(b)))
c = audio_play_sound_ext(@@NewObject@@("sound", 0, "offset", 1.5))
show_debug_message("offset position={0}", round(audio_sound_get_track_position(c)))
d = audio_play_sound_ext(@@NewObject@@("sound", 0, "emitter", e))
show_debug_message("emitter mask={0}", audio_sound_get_listener_mask(d))
d = audio_play_sound_ext(@@NewObject@@("sound", 0, "emitter", e, "listener_mask", 8))
show_debug_message("given mask={0}", audio_sound_get_listener_mask(d))
d = audio_play_sound_ext(@@NewObject@@("sound", 0, "emitter", e, "position", @@NewObject@@("x", 1)))
show_debug_message("position ignored={0}", audio_sound_get_listener_mask(d))
d = audio_play_sound_ext(@@NewObject@@("sound", 0, "gain", -1))
show_debug_message("negative gain={0}", audio_sound_get_gain(d))
p = audio_play_sound_ext(@@NewObject@@("sound", 0, "position", @@NewObject@@("x", 10, "falloff_max", 300)))
show_debug_message("positioned playing={0}", audio_is_playing(p))
show_debug_message("no sound={0}", audio_play_sound_ext(@@NewObject@@("gain", 1)))
show_debug_message("no emitter={0}", audio_play_sound_ext(@@NewObject@@("sound", 0, "emitter", 99)))
q = audio_play_sound(0, 1, false, undef, 1.5)
show_debug_message("undefined gain={0}", audio_sound_get_gain(q))
show_debug_message("offset after it={0}", round(audio_sound_get_track_position(q)))
d = audio_play_sound(0, 1, false, 0.5, 1.5, 2, 4, 0)
show_debug_message("eight arguments mask={0}", audio_sound_get_listener_mask(d))
show_debug_message("eight arguments gain={0}", audio_sound_get_gain(d))
)"));
    // A number in place of the struct raises an error the script can catch, unlike the missing
    // sound and the unknown emitter above, which return -1. The call is written as instructions,
    // with popz.v dropping its result so that the stack stays balanced.
    g.create.Asm(gamesrc::TryPrintError("notstruct", "    push.i 5\n    conv.i.v\n    call.i audio_play_sound_ext 1\n"
                                                     "    popz.v\n"));
    g.create.Call("game_end", {});
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"gain=0.50", "pitch=1.50", "loop=1", "mask=2", "plain gain=1", "plain pitch=1",
                             "plain loop=0", "plain mask=1", "plain position=0", "offset position=2",
                             "emitter mask=4", "given mask=8", "position ignored=4", "negative gain=0",
                             "positioned playing=1", "no sound=-1", "Error: No emitter found for index 99",
                             "no emitter=-1", "undefined gain=1", "offset after it=2", "eight arguments mask=1",
                             "eight arguments gain=1",
                             "caught: Error: audio_play_sound_ext -> argument must be a struct"});
    EXPECT_EQ(r.output.find("Prevented call"), std::string::npos) << r.output;
}

// The test has two halves. The create script checks the loop points through getters, on the asset
// and on one sound, and leaves a looping short sound behind. The step and ended scripts then
// follow that sound until it ends.
TEST_F(AudioSoundGameRun, LoopPointsAreClippedToTheSoundAndALoopingSoundPlaysOnUntilItsLoopIsTurnedOff) {
    AudioGame g;
    TwoTones(g);
    // The asset is 2 s long. With a start of 0.5, an end of 5 becomes 2 and an end of 0.25 becomes
    // 0.5, but an end of 0 is kept and stands for the end of the sound: a start of 3 is then
    // clipped to 2. A sound takes its asset's points when it starts, so setting its own start to 1
    // leaves the asset at 0.5.
    g.create.Asm(ScriptText::Body(R"(
audio_sound_loop_start(0, 0.5)
show_debug_message("loop start={0}", audio_sound_get_loop_start(0))
audio_sound_loop_end(0, 5)
show_debug_message("loop end past the sound={0}", audio_sound_get_loop_end(0))
audio_sound_loop_end(0, 0.25)
show_debug_message("loop end before the start={0}", audio_sound_get_loop_end(0))
audio_sound_loop_end(0, 0)
show_debug_message("loop end 0={0}", audio_sound_get_loop_end(0))
audio_sound_loop_start(0, -1)
show_debug_message("negative loop start={0}", audio_sound_get_loop_start(0))
audio_sound_loop_start(0, 3)
show_debug_message("loop start past the end={0}", audio_sound_get_loop_start(0))
audio_sound_loop_start(0, 0.5)
audio_sound_loop_end(0, 1.5)
id = audio_play_sound(0, 1, true)
show_debug_message("sound loop start={0}", audio_sound_get_loop_start(id))
show_debug_message("sound loop end={0}", audio_sound_get_loop_end(id))
show_debug_message("sound loops={0}", audio_sound_get_loop(id))
audio_sound_loop_start(id, 1)
show_debug_message("sound loop start set={0}", audio_sound_get_loop_start(id))
show_debug_message("asset loop start kept={0}", audio_sound_get_loop_start(0))
audio_sound_loop_end(id, 0)
show_debug_message("sound loop end 0={0}", audio_sound_get_loop_end(id))
audio_sound_loop(id, false)
show_debug_message("sound loop off={0}", audio_sound_get_loop(id))
show_debug_message("asset loop={0}", audio_sound_get_loop(0))
audio_stop_sound(id)
show_debug_message("stopped loop start={0}", audio_sound_get_loop_start(id))
short = audio_play_sound(1, 1, true)
)"));
    // The 0.05 s sound loops through 30 frames; with its loop turned off it ends by itself.
    GiveUpAfter(g, 600);
    // The counter was raised earlier in the same step, so this runs once, in the thirtieth.
    g.step.IfEquals("frames", 30);
    // The loop is turned off and the sound is not stopped, so it plays to its end and its event
    // must say stopped=0.
    g.step.Asm(ScriptText::Body(R"(
show_debug_message("looping short playing={0}", audio_is_playing(short))
audio_sound_loop(short, false)
)"));
    g.step.End();
    g.hasEnded = true;
    g.ended.StoreBuiltin("async_load", "map");
    g.ended.Asm(ScriptText::Body("which = ds_map_find_value(map, \"sound_id\")\n"));
    // The sound stopped in the create script has an end event too. Its id is compared with that of
    // the short sound and skipped, or the game would end on the wrong event.
    g.ended.Asm("    push.v global.which\n    push.v global.short\n    set.v.v eq\n    bf not_short\n");
    g.ended.Asm(ScriptText::Body(R"(
show_debug_message("short ended at frame {0}", frames)
show_debug_message("short stopped={0}", ds_map_find_value(map, "was_stopped"))
game_end()
)"));
    g.ended.Asm("not_short:\n");
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    // An error or warning is printed while the call runs, and so before the line that prints its
    // result. That is why "Error: Index did not map to an existing sound instance" stands in front
    // of "asset loop=0": looping belongs to a sound, and an asset index is refused.
    ExpectInOrder(r.output,
                  {"loop start=0.50",
                   "Warning: Loop end (5.000000) was clipped to 2.000000 as it cannot be greater than the duration",
                   "loop end past the sound=2",
                   "Warning: Loop end (0.250000) was clipped to 0.500000 as it cannot be less than the loop start "
                   "(0.500000)",
                   "loop end before the start=0.50", "loop end 0=0",
                   "Warning: Loop start was clipped to 0.000000 as it cannot be negative (-1.000000)",
                   "negative loop start=0",
                   "Warning: Loop start (3.000000) was clipped to 2.000000 as it cannot be greater than the loop end "
                   "(2.000000)",
                   "loop start past the end=2", "sound loop start=0.50", "sound loop end=1.50", "sound loops=1",
                   "sound loop start set=1", "asset loop start kept=0.50", "sound loop end 0=0",
                   "sound loop off=0", "Error: Index did not map to an existing sound instance", "asset loop=0",
                   "stopped loop start=0", "looping short playing=1", "short stopped=0"});
    std::smatch at;
    ASSERT_TRUE(std::regex_search(r.output, at, std::regex("short ended at frame ([0-9]+)"))) << r.output;
    // The frame is the game's own count when the end event came. Below 30 it would mean the sound
    // ended before its loop was turned off.
    EXPECT_GE(std::stoi(at[1]), 30) << "it ended while it looped\n" << r.output;
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
}

// Most queries are asked three ways: for an asset, for a sound playing it and for an index that
// does not exist. Some answer for both kinds, such as the group, while the asset query and the
// listener mask take a sound alone.
TEST_F(AudioSoundGameRun, AssetGroupTypeMaskAndPitchQueriesAnswerForAssetsAndTheirSounds) {
    AudioGame g;
    TwoTones(g);
    // This sound is in group 1 and gets asset index 2, so the list of group 1 is just 2.
    g.sounds.push_back({"snd_music", 101, "", 1.0f, 1, 0, 0.05f});
    // The streamed sound names a file and has -1 where the others have the place of their wave. As
    // asset 3 of group 0 it makes that group's list 0, 1, 3, which shows that the list holds asset
    // indexes and skips those of other groups.
    g.sounds.push_back({"snd_stream", 100, "stream.ogg", 1.0f, 0, -1, 3.0f});
    g.groups.push_back({"audiogroup_music", "audiogroup1.dat"});
    // The sound id loops because 0.05 s would be too short for it to be surely playing at the
    // group stop. The fade to 1 is so long that the gain read right after it is still 0.50. Asset
    // and sound keep separate pitches, 2 and 1.5. For the pitch of -1 just the sign is printed, so
    // the test asks that it stays above 0 and not for a certain value.
    g.create.Asm(ScriptText::Body(R"(
show_debug_message("system={0}", audio_system())
show_debug_message("playable={0}", audio_sound_is_playable(0))
show_debug_message("playable unknown={0}", audio_sound_is_playable(9))
show_debug_message("type={0}", audio_get_type(0))
show_debug_message("streamed type={0}", audio_get_type(3))
show_debug_message("unknown type={0}", audio_get_type(9))
id = audio_play_sound(1, 1, true)
show_debug_message("asset of the sound={0}", audio_get_name(audio_sound_get_asset(id)))
show_debug_message("sound playable={0}", audio_sound_is_playable(id))
show_debug_message("asset of an asset={0}", audio_sound_get_asset(1))
show_debug_message("group={0}", audio_sound_get_audio_group(0))
show_debug_message("music group={0}", audio_sound_get_audio_group(2))
show_debug_message("sound group={0}", audio_sound_get_audio_group(id))
show_debug_message("unknown sound group={0}", audio_sound_get_audio_group(9))
list = audio_group_get_assets(0)
show_debug_message("group 0 assets={0}", array_length(list))
show_debug_message("group 0 first={0}", array_get(list, 0))
show_debug_message("group 0 second={0}", array_get(list, 1))
show_debug_message("group 0 third={0}", array_get(list, 2))
show_debug_message("group 1 assets={0}", array_length(audio_group_get_assets(1)))
show_debug_message("group 1 first={0}", array_get(audio_group_get_assets(1), 0))
show_debug_message("group 7 assets={0}", array_length(audio_group_get_assets(7)))
show_debug_message("group gain={0}", audio_group_get_gain(0))
audio_group_set_gain(0, 0.5)
show_debug_message("group gain set={0}", audio_group_get_gain(0))
audio_group_set_gain(0, 1, 100000)
show_debug_message("group fade begun={0}", audio_group_get_gain(0))
show_debug_message("unknown group gain={0}", audio_group_get_gain(7))
show_debug_message("mask={0}", audio_sound_get_listener_mask(id))
audio_sound_set_listener_mask(id, 6)
show_debug_message("mask set={0}", audio_sound_get_listener_mask(id))
show_debug_message("asset mask={0}", audio_sound_get_listener_mask(1))
audio_sound_set_listener_mask(1, 2)
show_debug_message("asset mask refused")
m = audio_play_sound(0, 1, false, 1, 0, 1, 4)
show_debug_message("played mask={0}", audio_sound_get_listener_mask(m))
audio_sound_pitch(m, 1.5)
show_debug_message("pitch={0}", audio_sound_get_pitch(m))
audio_sound_pitch(0, 2)
show_debug_message("asset pitch={0}", audio_sound_get_pitch(0))
show_debug_message("own pitch={0}", audio_sound_get_pitch(m))
audio_sound_pitch(m, -1)
show_debug_message("negative pitch above 0={0}", sign(audio_sound_get_pitch(m)))
audio_group_stop_all(1)
show_debug_message("other group stopped: playing={0}", audio_is_playing(m))
audio_group_stop_all(0)
show_debug_message("group stopped: playing={0}", audio_is_playing(m))
show_debug_message("group stopped: looping playing={0}", audio_is_playing(id))
game_end()
)"));
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    // The two messages tell which kind of index was expected: the first comes from queries about
    // an asset, the second from calls that need a playing sound.
    const std::string noAsset = "Error: Index did not map to an existing audio asset";
    const std::string noInstance = "Error: Index did not map to an existing sound instance";
    // The noInstance after "asset mask=0" belongs to the setter: an error of the getter would have
    // come before that line.
    ExpectInOrder(r.output,
                  {"system=1", "playable=1", "playable unknown=0", "type=0", "streamed type=1", noAsset,
                   "unknown type=-1", "asset of the sound=snd_short", "sound playable=1", noInstance,
                   "asset of an asset=undefined", "group=0", "music group=1", "sound group=0", noAsset,
                   "unknown sound group=-1", "group 0 assets=3", "group 0 first=0", "group 0 second=1",
                   "group 0 third=3", "group 1 assets=1", "group 1 first=2", "group 7 assets=0", "group gain=1",
                   "group gain set=0.50", "group fade begun=0.50", "unknown group gain=0", "mask=1",
                   "mask set=6", "asset mask=0", noInstance, "asset mask refused", "played mask=4", "pitch=1.50",
                   "asset pitch=2", "own pitch=1.50", "negative pitch above 0=1",
                   "other group stopped: playing=1", "group stopped: playing=0",
                   "group stopped: looping playing=0"});
    EXPECT_EQ(r.output.find("Prevented call"), std::string::npos) << r.output;
}

// Values are printed with two decimals unless whole. 20 * log10(0.5) is -6.0206 and prints as
// -6.02, and 10 to the power of -6/20 is 0.5012 and prints as 0.50.
TEST_F(AudioSoundGameRun, TheDecibelConversionsAndTheGoneMusicCalls) {
    // With audio the conversions compute; without it they give their refused results. The music calls print that
    // they are gone either way.
    struct Row {
        // The arguments the player is started with, empty for a run with audio.
        std::vector<std::string> args;
        // The conversion lines alone, since the lines of the music calls are the same for both
        // rows and are added in the loop.
        std::vector<std::string> expected;
    } rows[] = {
        {{}, {"lin 1=0", "lin 0.5=-6.02", "lin 10=20", "lin 0=-inf", "db -6=0.50", "db 20=10", "db 0=1"}},
        {{"-noaudio"}, {"lin 1=-inf", "lin 0.5=-inf", "lin 10=-inf", "lin 0=-inf", "db -6=0", "db 20=0", "db 0=0"}},
    };
    // Each row gets a game and a run of its own, as the argument is read by the player when it
    // starts.
    for (const Row& row : rows) {
        AudioGame g;
        TwoTones(g);
        g.args = row.args;
        g.create.Asm(ScriptText::Body(R"(
show_debug_message("lin 1={0}", lin_to_db(1))
show_debug_message("lin 0.5={0}", lin_to_db(0.5))
show_debug_message("lin 10={0}", lin_to_db(10))
show_debug_message("lin 0={0}", lin_to_db(0))
show_debug_message("db -6={0}", db_to_lin(-6))
show_debug_message("db 20={0}", db_to_lin(20))
show_debug_message("db 0={0}", db_to_lin(0))
audio_play_music(0, true)
audio_stop_music()
audio_pause_music()
audio_resume_music()
audio_music_gain(0.5, 0)
show_debug_message("music playing={0}", audio_music_is_playing())
game_end()
)"));
        EntryRunResult r = Run(g);
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<std::string> expected = row.expected;
        // These follow the order of the calls in the script. The query's message comes before
        // "music playing=0" because the call runs before its result is printed.
        for (const char* line : {"audio_play_music :: deprecated function", "audio_stop_music :: deprecated function",
                                 "audio_pause_music :: deprecated function",
                                 "audio_resume_music :: deprecated function",
                                 "audio_music_gain :: deprecated function",
                                 "audio_music_is_playing :: deprecated function", "music playing=0"})
            expected.push_back(line);
        ExpectInOrder(r.output, expected);
        EXPECT_EQ(r.output.find("Prevented call"), std::string::npos) << r.output;
    }
}

// Setters and queries run in one create script with the setters first. The results thus also show
// that the setters left nothing behind: the emitter pitch is set to 2 and reads 1, and the
// listener mask is set to 3 and reads 0.
TEST_F(AudioSoundGameRun, WithoutAudioTheQueriesGiveTheirRefusedResultsSilently) {
    // Both fields are text. The call is pasted into the script as it stands, and the result is
    // what show_debug_message makes of the value, so references and undefined can be compared like
    // numbers.
    struct Row {
        const char* call;
        const char* result;
    } rows[] = {
        {"audio_system()", "1"},
        {"audio_sound_is_playable(0)", "0"},
        {"audio_get_type(0)", "-1"},
        {"audio_sound_get_asset(400001)", "undefined"},
        {"audio_sound_get_audio_group(0)", "-1"},
        {"audio_sound_get_loop(400001)", "0"},
        {"audio_sound_get_loop_start(0)", "0"},
        {"audio_sound_get_loop_end(0)", "0"},
        {"audio_sound_get_listener_mask(400001)", "0"},
        {"audio_emitter_get_gain(0)", "0"},
        {"audio_emitter_get_pitch(0)", "1"},
        {"audio_emitter_get_x(0)", "0"},
        {"audio_emitter_get_vy(0)", "0"},
        {"audio_emitter_get_listener_mask(0)", "1"},
        {"audio_get_listener_count()", "0"},
        {"audio_get_listener_info(0)", "-1"},
        {"audio_listener_get_data(0)", "-1"},
        {"audio_get_listener_mask()", "0"},
        {"audio_get_master_gain(0)", "0"},
        {"array_length(audio_group_get_assets(0))", "0"},
        {"audio_group_get_gain(0)", "0"},
        {"audio_sync_group_get_track_pos(0)", "0"},
        {"audio_sync_group_is_paused(0)", "0"},
        {"audio_create_stream(\"music.ogg\")", "ref sound -1"},
        {"audio_destroy_stream(300000)", "-1"},
        {"audio_get_recorder_count()", "0"},
        {"audio_get_recorder_info(0)", "ref ds_map -1"},
        {"audio_start_recording(0)", "-1"},
        {"audio_stop_recording(0)", "-1"},
    };
    AudioGame g;
    TwoTones(g);
    // The sounds are set up as in the other tests, so asset 0 exists and answers such as a type of
    // -1 come from the missing audio and not from an unknown index.
    g.args = {"-noaudio"};
    // The setters reach nothing and say nothing.
    g.create.Asm(ScriptText::Body(R"(
audio_emitter_position(0, 1, 2, 3)
audio_emitter_velocity(0, 1, 2, 3)
audio_emitter_falloff(0, 1, 2, 3)
audio_emitter_pitch(0, 2)
audio_emitter_set_listener_mask(0, 2)
audio_emitter_free(0)
audio_listener_position(1, 2, 3)
audio_listener_set_velocity(0, 1, 2, 3)
audio_listener_orientation(0, 0, 1, 0, 1, 0)
audio_set_listener_mask(3)
audio_master_gain(0.5)
audio_set_master_gain(0, 0.5)
audio_falloff_set_model(9)
audio_channel_num(4)
audio_pause_all()
audio_resume_all()
audio_stop_all()
audio_resume_sound(0)
audio_sound_pitch(0, 2)
audio_sound_loop(400001, true)
audio_sound_loop_start(0, 1)
audio_sound_loop_end(0, 1)
audio_sound_set_listener_mask(400001, 2)
audio_group_stop_all(0)
audio_destroy_sync_group(0)
audio_pause_sync_group(0)
audio_resume_sync_group(0)
audio_sync_group_debug(0)
audio_throw_on_error(true)
)"));
    // Each result is printed after its call's text, with ' for ".
    auto label = [](std::string call) {
        // The label sits inside a double-quoted string of the script, which the quotes in
        // audio_create_stream("music.ogg") would end too early.
        std::replace(call.begin(), call.end(), '"', '\'');
        return call;
    };
    for (const Row& row : rows)
        g.create.Asm(ScriptText::Body("show_debug_message(\"" + label(row.call) + "={0}\", " + row.call + ")"));
    g.create.Call("game_end", {});
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> expected;
    // The line break is part of what is expected, so that a result of 0 does not also match a line
    // ending in 0.50.
    for (const Row& row : rows) expected.push_back(label(row.call) + "=" + row.result + "\n");
    ExpectInOrder(r.output, expected);
    EXPECT_EQ(r.output.find("Prevented call"), std::string::npos) << r.output;
    // Several calls name emitters, sounds and groups that were never made. With audio such an
    // index can print an error, here it must not.
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
}

// This test judges the recorded output, not the getters: the loudness shows whether a listener
// heard the sound, and the length of a half period shows its pitch.
TEST_F(AudioSoundGameRun, PitchAndListenerMaskSetOnAPlayingSoundReachWhatIsHeard) {
    // A 4 s square wave of 200 Hz (a half period of 120 output frames at 48 kHz): 0.4 s into it its own pitch
    // doubles it; 0.8 s of it later its asset's pitch halves it back (the two multiply); 0.4 s later its listener
    // mask names no listener, 0.4 s later the first listener again, and 0.4 s later the game ends: 0.4 s of output
    // each. The game prints where in the tone each change came and where it was once made.
    const std::filesystem::path output = root / "output.raw";
    AudioGame g = HeardToneGame(4, output);
    g.create.Asm(ScriptText::Body("id = audio_play_sound(0, 1, false)\nframes = 0\nmade = 0"));
    // The first number of each row is the stretch of the tone that passes before the change, not
    // the time on the clock. At double pitch 0.8 s of tone take 0.4 s, which is why that row
    // differs. The rows add up to 2.4 s, well inside the 4 s tone, so the sound cannot end by
    // itself. It also runs on while no listener hears it, or the change back would not be reached.
    const std::vector<TrackChange> changes = {{0.4, "audio_sound_pitch(id, 2)", 2},
                                              {0.8, "audio_sound_pitch(0, 0.5)", 0.5},
                                              {0.4, "audio_sound_set_listener_mask(id, 2)"},
                                              {0.4, "audio_sound_set_listener_mask(id, 1)"},
                                              {0.4, "game_end()"}};
    AddTrackChanges(g, changes);
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    // The changes are made by the step script and so fall a little after the planned points. The
    // printed positions are used to place the stretches in the output.
    std::vector<double> at, made;
    ASSERT_TRUE(PrintedTrackPositions(r.output, changes, &at, &made)) << r.output;
    const HeardOutput heard(output);
    // The tone swings between 8000 and -8000 in 16-bit samples, which is 0.244 of full scale.
    const double loud = 8000.0 / 32768.0, margin = 0.05;
    // There is one row for the stretch before each change, with its level, the tolerance, the half
    // period in output frames and a name. The half period goes from 120 to 60 at double pitch and
    // back to 120 once 2 * 0.5 gives 1. In the silent stretch there is none to measure, hence 0.
    ExpectHeardLevels(heard, changes, at, made, margin,
                      {{loud, 0.01, 120, "before the changes"},
                       {loud, 0.01, 60, "its own pitch doubled"},
                       {loud, 0.01, 120, "its asset's pitch halved"},
                       {0, 0.01, 0, "heard by no listener"},
                       {loud, 0.01, 120, "heard again"}},
                      r.output);
}
