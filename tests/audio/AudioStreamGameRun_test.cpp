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
