// Emitters and the listener as a game uses them, run through the player: what a game sets on them reads back, a
// freed emitter refuses every call until its index is taken again with the starting values, the listener masks
// pass from the global mask to new emitters and from an emitter to its sounds, and unknown listeners and falloff
// models are refused with the library's message.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

#include "tests/audio/AudioGameRun.h"
#include "tests/ds/ScriptText.h"

namespace {

class AudioEmitterGameRun : public AudioGameRunTest {};

}  // namespace

TEST_F(AudioEmitterGameRun, AnEmitterKeepsWhatIsSetOnItAndAFreedOneIsRefusedUntilItsIndexIsReused) {
    AudioGame g;
    GameScript& c = g.create;
    c.Call("audio_pause_all", {}, "undef");  // a call that gives undefined
    c.Print("e0={0}", "audio_emitter_create", {});
    c.Call("audio_emitter_create", {}, "e");
    c.Call("show_debug_message", {S("e1={0}"), G("e")});
    c.Print("e2={0}", "audio_emitter_create", {});
    c.Print("fresh gain={0}", "audio_emitter_get_gain", {G("e")});
    c.Print("fresh pitch={0}", "audio_emitter_get_pitch", {G("e")});
    c.Call("audio_emitter_position", {G("e"), N(10), N(-20), N(30.5)});
    c.Print("x={0}", "audio_emitter_get_x", {G("e")});
    c.Print("y={0}", "audio_emitter_get_y", {G("e")});
    c.Print("z={0}", "audio_emitter_get_z", {G("e")});
    c.Call("audio_emitter_velocity", {G("e"), N(1.5), N(0), N(-3)});
    c.Print("vx={0}", "audio_emitter_get_vx", {G("e")});
    c.Print("vy={0}", "audio_emitter_get_vy", {G("e")});
    c.Print("vz={0}", "audio_emitter_get_vz", {G("e")});
    c.Call("audio_emitter_falloff", {G("e"), N(50), N(500), N(2)});
    // Gains: at once, clamped at 0, at once for an undefined or negative time, and a fade that starts from the
    // value in force (it moves only in the ticks that follow).
    c.Call("audio_emitter_gain", {G("e"), N(0.5)});
    c.Print("gain={0}", "audio_emitter_get_gain", {G("e")});
    c.Call("audio_emitter_gain", {G("e"), N(-1)});
    c.Print("negative gain={0}", "audio_emitter_get_gain", {G("e")});
    c.Call("audio_emitter_gain", {G("e"), N(0.75), G("undef")});
    c.Print("undefined time gain={0}", "audio_emitter_get_gain", {G("e")});
    c.Call("audio_emitter_gain", {G("e"), N(0.25), N(-50)});
    c.Print("negative time gain={0}", "audio_emitter_get_gain", {G("e")});
    c.Call("audio_emitter_gain", {G("e"), N(1), N(100000)});
    c.Print("fade begun gain={0}", "audio_emitter_get_gain", {G("e")});
    c.Call("audio_emitter_pitch", {G("e"), N(2)});
    c.Print("pitch={0}", "audio_emitter_get_pitch", {G("e")});
    c.Call("audio_emitter_pitch", {G("e"), N(0)});
    c.Print("zero pitch={0}", "audio_emitter_get_pitch", {G("e")});
    // Listener masks: a new emitter takes the global mask in force; an emitter's mask goes to its sounds.
    c.Print("mask={0}", "audio_emitter_get_listener_mask", {G("e")});
    c.Call("audio_set_listener_mask", {N(6)});
    c.Print("global mask={0}", "audio_get_listener_mask", {});
    c.Call("audio_emitter_create", {}, "e3");
    c.Print("new emitter mask={0}", "audio_emitter_get_listener_mask", {G("e3")});
    c.Print("old emitter mask={0}", "audio_emitter_get_listener_mask", {G("e")});
    c.Call("audio_set_listener_mask", {N(1)});
    c.Call("audio_emitter_set_listener_mask", {G("e"), N(5)});
    c.Print("set mask={0}", "audio_emitter_get_listener_mask", {G("e")});
    c.Call("audio_play_sound_on", {G("e"), N(0), N(1), N(1)}, "id");
    c.Print("sound mask={0}", "audio_sound_get_listener_mask", {G("id")});
    c.Call("audio_emitter_set_listener_mask", {G("e"), N(3)});
    c.Print("sound mask after={0}", "audio_sound_get_listener_mask", {G("id")});
    c.Print("playing={0}", "audio_is_playing", {G("id")});
    // Freed: its sound stops, and every call is refused with the library's message and the refused result.
    c.Call("audio_emitter_free", {G("e")});
    c.Say("freed");
    c.Print("playing after free={0}", "audio_is_playing", {G("id")});
    c.Print("exists={0}", "audio_emitter_exists", {G("e")});
    c.Print("freed gain={0}", "audio_emitter_get_gain", {G("e")});
    c.Print("freed pitch={0}", "audio_emitter_get_pitch", {G("e")});
    c.Print("freed x={0}", "audio_emitter_get_x", {G("e")});
    c.Print("freed vz={0}", "audio_emitter_get_vz", {G("e")});
    c.Print("freed mask={0}", "audio_emitter_get_listener_mask", {G("e")});
    c.Call("audio_emitter_position", {G("e"), N(1), N(2), N(3)});
    c.Say("set on freed");
    c.Print("exists -1={0}", "audio_emitter_exists", {N(-1)});
    // Taken again: the freed index, with the starting values.
    c.Print("reused={0}", "audio_emitter_create", {});
    c.Print("reused gain={0}", "audio_emitter_get_gain", {G("e")});
    c.Print("reused pitch={0}", "audio_emitter_get_pitch", {G("e")});
    c.Print("reused y={0}", "audio_emitter_get_y", {G("e")});
    c.Print("reused vx={0}", "audio_emitter_get_vx", {G("e")});
    c.Print("reused mask={0}", "audio_emitter_get_listener_mask", {G("e")});
    // With errors thrown, the unknown emitter is a run-time error a game can catch.
    c.Call("audio_throw_on_error", {N(1)});
    c.Asm(gamesrc::TryPrintError("thrown", "    push.i 9\n    conv.i.v\n    call.i audio_emitter_get_gain 1\n"
                                           "    popz.v\n"));
    c.Call("audio_throw_on_error", {N(0)});
    c.Print("not thrown={0}", "audio_emitter_get_gain", {N(9)});
    c.Call("game_end", {});
    g.sounds = {{"snd_long", 101, "", 1.0f, 0, 0, 2.0f}};
    g.files = {LongTone()};
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string refused = "Error: Index did not map to an existing audio emitter";
    ExpectInOrder(r.output, {"e0=0", "e1=1", "e2=2", "fresh gain=1", "fresh pitch=1", "x=10", "y=-20", "z=30.50",
                             "vx=1.50", "vy=0", "vz=-3", "gain=0.50", "negative gain=0", "undefined time gain=0.75",
                             "negative time gain=0.25", "fade begun gain=0.25", "pitch=2", "zero pitch=0", "mask=1",
                             "global mask=6", "new emitter mask=6", "old emitter mask=1", "set mask=5",
                             "sound mask=5", "sound mask after=3", "playing=1", "freed", "playing after free=0",
                             "exists=0", refused, "freed gain=0", refused, "freed pitch=1", refused, "freed x=0",
                             refused, "freed vz=0", refused, "freed mask=1", refused, "set on freed", "exists -1=0",
                             "reused=1", "reused gain=1", "reused pitch=1", "reused y=0", "reused vx=0",
                             "reused mask=1", "caught: Index did not map to an existing audio emitter", refused,
                             "not thrown=0"});
    EXPECT_EQ(r.output.find("Prevented call"), std::string::npos) << r.output;
}

TEST_F(AudioEmitterGameRun, TheListenerKeepsWhatIsSetOnItAndOnlyListenerZeroExists) {
    AudioGame g;
    GameScript& c = g.create;
    auto data = [&](const std::string& label, const std::vector<std::string>& keys) {
        c.Call("audio_listener_get_data", {N(0)}, "d");
        for (const std::string& k : keys) {
            c.Call("ds_map_find_value", {G("d"), S(k)}, "v");
            c.Call("show_debug_message", {S(label + " " + k + "={0}"), G("v")});
        }
        c.Call("ds_map_destroy", {G("d")});
    };
    c.Print("listeners={0}", "audio_get_listener_count", {});
    c.Call("audio_get_listener_info", {N(0)}, "m");
    for (const char* k : {"name", "mask", "index"}) {
        c.Call("ds_map_find_value", {G("m"), S(k)}, "v");
        c.Call("show_debug_message", {S(std::string("info ") + k + "={0}"), G("v")});
    }
    c.Print("info 1={0}", "audio_get_listener_info", {N(1)});
    // The library starts the listener at the origin, facing +z with +y up.
    data("start", {"x", "vy", "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z"});
    c.Call("audio_listener_position", {N(1), N(2), N(3.5)});
    data("position", {"x", "y", "z"});
    c.Call("audio_listener_set_position", {N(0), N(-4), N(5), N(6)});
    data("set position", {"x", "y", "z"});
    c.Call("audio_listener_velocity", {N(7), N(8), N(9)});
    data("velocity", {"vx", "vy", "vz"});
    c.Call("audio_listener_set_velocity", {N(0), N(-1), N(-2), N(-3)});
    data("set velocity", {"vx", "vy", "vz"});
    c.Call("audio_listener_orientation", {N(0), N(1), N(0), N(0), N(0), N(-1)});
    data("orientation", {"lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z"});
    c.Call("audio_listener_set_orientation", {N(0), N(1), N(0), N(0), N(0), N(1), N(0)});
    data("set orientation", {"lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z", "x", "vx"});
    // Listener 1 does not exist: its data is refused without a map, and so are its setters.
    c.Print("map before={0}", "ds_map_create", {});
    c.Print("data 1={0}", "audio_listener_get_data", {N(1)});
    c.Print("map after={0}", "ds_map_create", {});
    c.Call("audio_listener_set_position", {N(1), N(9), N(9), N(9)});
    c.Say("set on listener 1");
    data("listener 0 kept", {"x"});
    // The master gain, clamped at 0.
    c.Print("master gain={0}", "audio_get_master_gain", {N(0)});
    c.Call("audio_master_gain", {N(0.5)});
    c.Print("master gain set={0}", "audio_get_master_gain", {N(0)});
    c.Call("audio_set_master_gain", {N(0), N(-0.5)});
    c.Print("negative master gain={0}", "audio_get_master_gain", {N(0)});
    c.Call("audio_set_master_gain", {N(0), N(0.75)});
    c.Print("listener gain={0}", "audio_get_master_gain", {N(0)});
    c.Print("listener 1 gain={0}", "audio_get_master_gain", {N(1)});
    // Falloff models: 0 to 8 are taken, 9 is refused.
    c.Call("audio_falloff_set_model", {N(5)});
    c.Say("model 5 set");
    c.Call("audio_falloff_set_model", {N(9)});
    c.Say("model 9 refused");
    c.Call("audio_falloff_set_model", {N(0)});
    c.Say("model 0 set");
    c.Call("game_end", {});
    g.sounds = {{"snd_a"}};
    g.files = {Wav_Mono16(8000, std::vector<int16_t>(80, 100))};
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string noListener = "Error: Index did not map to an existing audio listener";
    ExpectInOrder(r.output,
                  {"listeners=1", "info name=default", "info mask=1", "info index=0", noListener, "info 1=-1",
                   "start x=0", "start vy=0", "start lookat_x=0", "start lookat_y=0", "start lookat_z=1",
                   "start up_x=0", "start up_y=1", "start up_z=0", "position x=1", "position y=2",
                   "position z=3.50", "set position x=-4", "set position y=5", "set position z=6", "velocity vx=7",
                   "velocity vy=8", "velocity vz=9", "set velocity vx=-1", "set velocity vy=-2",
                   "set velocity vz=-3", "orientation lookat_x=0", "orientation lookat_y=1",
                   "orientation lookat_z=0", "orientation up_x=0", "orientation up_y=0", "orientation up_z=-1",
                   "set orientation lookat_x=1", "set orientation lookat_y=0", "set orientation lookat_z=0",
                   "set orientation up_x=0", "set orientation up_y=1", "set orientation up_z=0",
                   "set orientation x=-4", "set orientation vx=-1", noListener, "data 1=-1", noListener,
                   "set on listener 1", "listener 0 kept x=-4", "master gain=1", "master gain set=0.50",
                   "negative master gain=0", "listener gain=0.75", noListener, "listener 1 gain=0",
                   "model 5 set", "Error: Value does not map to an audio falloff model", "model 9 refused",
                   "model 0 set"});
    // No map was made for the refused data: the two maps made around it have neighbouring ids.
    std::smatch before, after;
    ASSERT_TRUE(std::regex_search(r.output, before, std::regex("map before=ref ds_map ([0-9]+)"))) << r.output;
    ASSERT_TRUE(std::regex_search(r.output, after, std::regex("map after=ref ds_map ([0-9]+)"))) << r.output;
    EXPECT_EQ(std::stoi(after[1]), std::stoi(before[1]) + 1) << r.output;
    // Only the refusals above print errors: models 5 and 0 are taken silently.
    size_t errors = 0;
    for (size_t at = r.output.find("Error:"); at != std::string::npos; at = r.output.find("Error:", at + 1)) ++errors;
    EXPECT_EQ(errors, 5u) << r.output;
    EXPECT_EQ(r.output.find("Prevented call"), std::string::npos) << r.output;
}

TEST_F(AudioEmitterGameRun, TheEmitterAndMasterGainsAndTheFalloffModelReachWhatIsHeard) {
    // One tone after another on a new emitter each, with a stretch of silence between them, into a file through
    // SDL's disk driver (stereo floats): each tone's loudest frame, against the first one's, shows the emitter's
    // gain, the master gain and the distance models with the emitter's falloff values, and its length the emitter's
    // and the asset's pitch and the emitter's velocity. The game sets what the next tone needs while nothing plays.
    const std::filesystem::path output = root / "output.raw";
    std::vector<int16_t> tone(800), gap(400, 0), tail(4000, 0);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    AudioGame g;
    g.sounds = {{"snd_tone", 101, "", 1.0f, 0, 0, 0.1f}, {"snd_gap", 101, "", 1.0f, 0, 1, 0.05f},
                {"snd_tail", 101, "", 1.0f, 0, 2, 0.5f}};
    g.files = {Wav_Mono16(8000, tone), Wav_Mono16(8000, gap), Wav_Mono16(8000, tail)};
    g.audioEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output.string()};
    const char* phases[] = {
        "",                                                          // the reference: 1
        "audio_emitter_gain(e, 0.5)",                                // 0.5
        "audio_emitter_gain(e, 0.5)\naudio_master_gain(0.5)",        // 0.25
        "audio_master_gain(1)\naudio_falloff_set_model(1)\naudio_emitter_position(e, 1000, 0, 0)",  // 100 / 1000
        "audio_falloff_set_model(0)\naudio_emitter_position(e, 1000, 0, 0)",                        // none: 1
        "audio_falloff_set_model(3)\naudio_emitter_position(e, 600, 0, 0)\naudio_emitter_falloff(e, 100, 1100, 1)",
        "audio_falloff_set_model(0)\naudio_emitter_pitch(e, 2)",  // as loud, for half as long
        "audio_sound_pitch(0, 0.5)",                                // as loud, for twice as long
        // Coming at the listener at half the speed of sound: the doppler shift doubles the pitch.
        "audio_sound_pitch(0, 1)\naudio_emitter_position(e, 100, 0, 0)\naudio_emitter_velocity(e, -171.65, 0, 0)",
    };
    constexpr int kTones = 9;
    const double expected[kTones] = {1, 0.5, 0.25, 0.1, 1, 0.5, 1, 1, 1};
    const double lengths[kTones] = {1, 1, 1, 1, 1, 1, 0.5, 2, 0.5};
    g.create.Set("phase", 0);
    g.create.Asm(ScriptText::Body("e = audio_emitter_create()\naudio_play_sound_on(e, 0, false, 1)"));
    g.hasEnded = true;
    g.ended.StoreBuiltin("async_load", "map");
    g.ended.Asm(ScriptText::Body("which = ds_map_find_value(map, \"asset_id\")"));
    g.ended.IfEquals("which", 0);
    g.ended.Call("audio_play_sound", {N(1), N(1), N(0)});
    g.ended.End();
    g.ended.IfEquals("which", 1);
    g.ended.Asm("    push.v global.phase\n    push.i 1\n    add.i.v\n    pop.v.v global.phase\n");
    for (int i = 1; i < kTones; ++i) {
        g.ended.IfEquals("phase", i);
        g.ended.Asm(ScriptText::Body(std::string("audio_emitter_free(e)\ne = audio_emitter_create()\n") + phases[i] +
                                     "\naudio_play_sound_on(e, 0, false, 1)"));
        g.ended.End();
    }
    g.ended.IfEquals("phase", kTones);
    g.ended.Call("audio_play_sound", {N(2), N(1), N(0)});
    g.ended.End();
    g.ended.End();
    g.ended.IfEquals("which", 2);
    g.ended.Call("game_end", {});
    g.ended.End();
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
    const std::vector<HeardTone> tones = HeardTones(output);
    ASSERT_EQ(tones.size(), size_t(kTones));
    EXPECT_NEAR(tones[0].peak, 8000.0 / 32768.0, 0.01);
    const double length0 = double(tones[0].frames);
    EXPECT_NEAR(length0, 4800, 100) << "0.1 s at 48 kHz";
    for (int i = 1; i < kTones; ++i) {
        EXPECT_NEAR(tones[i].peak / tones[0].peak, expected[i], 0.02) << "tone " << i << ": " << phases[i];
        EXPECT_NEAR(double(tones[i].frames) / length0, lengths[i], 0.05) << "tone " << i << ": " << phases[i];
    }
}

TEST_F(AudioEmitterGameRun, APlayingSoundFollowsItsEmitterAndTheListenerAsTheyMove) {
    // A 2 s tone on an emitter at the listener, under the inverse distance model (reference 100): 0.3 s into it the
    // emitter moves 1000 away, which takes the tone to a tenth; 0.3 s of it later the listener follows it, which
    // brings it back, and 0.3 s later the game ends. The game prints where in the tone each move came and where it
    // was once made; the output file of SDL's disk driver, from the tone's first frame, is loud before the first,
    // quiet between them and loud after the second (a mixing block's margin either side).
    const std::filesystem::path output = root / "output.raw";
    AudioGame g = HeardToneGame(2, output);
    g.create.Asm(ScriptText::Body(R"(
audio_falloff_set_model(1)
e = audio_emitter_create()
id = audio_play_sound_on(e, 0, false, 1)
frames = 0
made = 0
)"));
    const std::vector<TrackChange> changes = {{0.3, "audio_emitter_position(e, 1000, 0, 0)"},
                                              {0.3, "audio_listener_position(1000, 0, 0)"},
                                              {0.3, "game_end()"}};
    AddTrackChanges(g, changes);
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<double> at, made;
    ASSERT_TRUE(PrintedTrackPositions(r.output, changes, &at, &made)) << r.output;
    const HeardOutput heard(output);
    const double loud = 8000.0 / 32768.0, margin = 0.05;
    ExpectHeardLevels(heard, changes, at, made, margin, {{loud, 0.01}, {loud / 10, 0.01}, {loud, 0.01}}, r.output);
}

TEST_F(AudioEmitterGameRun, GainsSetWhileASoundPlaysReachIt) {
    // A 2 s tone on an emitter: 0.3 s into it the emitter's gain is halved at once, 0.3 s of it later the master
    // gain too, 0.3 s later the emitter fades out over 0.2 s, and 0.5 s later the game ends. The output file of SDL's
    // disk driver, from the tone's first frame, shows each level between where the game printed one change made
    // and where the next came (a mixing block's margin either side), and silence once the fade is over.
    const std::filesystem::path output = root / "output.raw";
    AudioGame g = HeardToneGame(2, output);
    g.create.Asm(ScriptText::Body(R"(
e = audio_emitter_create()
id = audio_play_sound_on(e, 0, false, 1)
frames = 0
made = 0
)"));
    const std::vector<TrackChange> changes = {{0.3, "audio_emitter_gain(e, 0.5)"},
                                              {0.3, "audio_master_gain(0.5)"},
                                              {0.3, "audio_emitter_gain(e, 0, 200)"},
                                              {0.5, "game_end()"}};
    AddTrackChanges(g, changes);
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<double> at, made;
    ASSERT_TRUE(PrintedTrackPositions(r.output, changes, &at, &made)) << r.output;
    const HeardOutput heard(output);
    const double loud = 8000.0 / 32768.0, margin = 0.05;
    ExpectHeardLevels(heard, changes, at, made, margin, {{loud, 0.01}, {loud / 2, 0.01}, {loud / 4, 0.01}}, r.output);
    const auto [from, to] = HeardStretch(changes, at, made, 3, margin);
    ASSERT_LT(from + 0.2 + 0.1, to) << r.output;
    EXPECT_EQ(heard.Peak(from + 0.2, to), 0) << r.output;
}

TEST_F(AudioEmitterGameRun, AFalloffModelSetWhileASoundPlaysIsLeftToTheSoundsPlayedAfterIt) {
    // A 2 s tone on an emitter 1000 away under no attenuation: 0.3 s into it the inverse distance model is set and
    // the tone plays on as loud until it is stopped 0.3 s of it later; a tone played on the emitter 5 frames after
    // the stop is a tenth as loud as it would be.
    const std::filesystem::path output = root / "output.raw";
    AudioGame g = HeardToneGame(2, output);
    g.create.Asm(ScriptText::Body(R"(
e = audio_emitter_create()
audio_emitter_position(e, 1000, 0, 0)
id = audio_play_sound_on(e, 0, false, 1)
frames = 0
made = 0
stopped_for = 0
)"));
    const std::vector<TrackChange> changes = {{0.3, "audio_falloff_set_model(1)"}, {0.3, "audio_stop_sound(id)"}};
    AddTrackChanges(g, changes);
    g.step.IfEquals("made", 2);
    g.step.Asm("    push.v global.stopped_for\n    push.i 1\n    add.i.v\n    pop.v.v global.stopped_for\n");
    g.step.End();
    g.step.IfEquals("stopped_for", 5);
    g.step.Call("audio_play_sound_on", {G("e"), N(0), N(0), N(1)});
    g.step.End();
    g.step.IfEquals("stopped_for", 20);
    g.step.Call("game_end", {});
    g.step.End();
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<double> at, made;
    ASSERT_TRUE(PrintedTrackPositions(r.output, changes, &at, &made)) << r.output;
    const std::vector<HeardTone> tones = HeardTones(output);
    ASSERT_EQ(tones.size(), 2u);
    const double loud = 8000.0 / 32768.0, margin = 0.05;
    EXPECT_NEAR(tones[0].peak, loud, 0.01);
    EXPECT_NEAR(tones[1].peak, loud / 10, 0.005);
    // The first tone's frames run on past the model's change, at full level, up to its stop.
    EXPECT_GT(double(tones[0].frames) / 48000, at[1] - margin) << r.output;
    const auto [from, to] = HeardStretch(changes, at, made, 1, margin);
    ASSERT_LT(from + 0.1, to) << r.output;
    EXPECT_NEAR(HeardOutput(output).Peak(from, to), loud, 0.01) << "between the model's change and the stop";
}

TEST_F(AudioEmitterGameRun, TheListenersOrientationDecidesWhichSideHearsAnEmitter) {
    // An emitter 1000 along x: with the listener's starting orientation (facing +z, +y up, so +x is on its left)
    // the tone is heard on the left channel; turned to face -z, the next tone is heard on the right.
    const std::filesystem::path output = root / "output.raw";
    std::vector<int16_t> tone(800), gap(800, 0), tail(4000, 0);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    AudioGame g;
    g.sounds = {{"snd_tone", 101, "", 1.0f, 0, 0, 0.1f}, {"snd_gap", 101, "", 1.0f, 0, 1, 0.1f},
                {"snd_tail", 101, "", 1.0f, 0, 2, 0.5f}};
    g.files = {Wav_Mono16(8000, tone), Wav_Mono16(8000, gap), Wav_Mono16(8000, tail)};
    g.audioEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output.string()};
    g.create.Asm(ScriptText::Body(R"(
e = audio_emitter_create()
audio_emitter_position(e, 1000, 0, 0)
audio_play_sound_on(e, 0, false, 1)
turned = 0
)"));
    g.hasEnded = true;
    g.ended.StoreBuiltin("async_load", "map");
    g.ended.Asm(ScriptText::Body("which = ds_map_find_value(map, \"asset_id\")"));
    g.ended.IfEquals("which", 0);
    g.ended.IfEquals("turned", 0);
    g.ended.Asm(ScriptText::Body("audio_listener_orientation(0, 0, -1, 0, 1, 0)\naudio_play_sound(1, 1, false)"));
    g.ended.Set("turned", 1);
    g.ended.Else();
    g.ended.Call("audio_play_sound", {N(2), N(1), N(0)});
    g.ended.End();
    g.ended.End();
    g.ended.IfEquals("which", 1);
    g.ended.Call("audio_play_sound_on", {G("e"), N(0), N(0), N(1)});
    g.ended.End();
    g.ended.IfEquals("which", 2);
    g.ended.Call("game_end", {});
    g.ended.End();
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<float> samples = OutputSamples(output);
    // Each tone's loudest sample on the left and on the right, the tones told apart by the silence between them.
    std::vector<std::pair<double, double>> sides;
    size_t quiet = 1000;
    for (size_t f = 0; f + 1 < samples.size(); f += 2) {
        const double left = std::fabs(samples[f]), right = std::fabs(samples[f + 1]);
        if (left == 0 && right == 0) {
            ++quiet;
            continue;
        }
        if (quiet >= 1000) sides.push_back({0, 0});
        quiet = 0;
        sides.back().first = std::max(sides.back().first, left);
        sides.back().second = std::max(sides.back().second, right);
    }
    ASSERT_EQ(sides.size(), 2u);
    const double loud = 8000.0 / 32768.0;
    EXPECT_NEAR(sides[0].first, loud, 0.01) << "the first tone on the left";
    EXPECT_LT(sides[0].second, loud / 10) << "the first tone on the right";
    EXPECT_LT(sides[1].first, loud / 10) << "the turned tone on the left";
    EXPECT_NEAR(sides[1].second, loud, 0.01) << "the turned tone on the right";
}

TEST_F(AudioEmitterGameRun, FalloffPitchAndListenerMaskSetOnAnEmitterReachItsPlayingSound) {
    // A 4 s tone on an emitter 1000 away under the inverse distance model (reference 100): a tenth as loud. 0.4 s
    // into it the emitter's reference distance becomes 1000 (full level), 0.4 s of it later its pitch doubles (the
    // square wave's half period of 120 output frames becomes 60), 0.8 s later its listener mask names no listener
    // (silence), and 0.8 s later the game ends: 0.4 s of output each. The game prints where in the tone each change
    // came and where it was once made.
    const std::filesystem::path output = root / "output.raw";
    AudioGame g = HeardToneGame(4, output);
    g.create.Asm(ScriptText::Body(R"(
audio_falloff_set_model(1)
e = audio_emitter_create()
audio_emitter_position(e, 1000, 0, 0)
id = audio_play_sound_on(e, 0, false, 1)
frames = 0
made = 0
)"));
    const std::vector<TrackChange> changes = {{0.4, "audio_emitter_falloff(e, 1000, 100000, 1)"},
                                              {0.4, "audio_emitter_pitch(e, 2)", 2},
                                              {0.8, "audio_emitter_set_listener_mask(e, 2)"},
                                              {0.8, "game_end()"}};
    AddTrackChanges(g, changes);
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<double> at, made;
    ASSERT_TRUE(PrintedTrackPositions(r.output, changes, &at, &made)) << r.output;
    const HeardOutput heard(output);
    const double loud = 8000.0 / 32768.0, margin = 0.05;
    ExpectHeardLevels(heard, changes, at, made, margin,
                      {{loud / 10, 0.005, 120, "before the falloff's change"},
                       {loud, 0.01, 120, "after the falloff's change"},
                       {loud, 0.01, 60, "after the pitch's change"},
                       {0, 0, 0, "after the listener mask's change"}},
                      r.output);
}
