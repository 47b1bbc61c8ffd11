// Recording from an audio input, run through the player on SDL's dummy driver, whose one capture device records
// silence: the device is listed and described, a second start of it and a stop of an unknown handle are refused,
// the captured bytes arrive as Audio Recording events whose buffer lives only during the event, and a stopped
// input's handle is given out again. In live-wallpaper mode every recording call but the count is refused.
#include <regex>

#include "tests/audio/AudioGameRun.h"
#include "tests/ds/ScriptText.h"

namespace {

class AudioRecordingGameRun : public AudioGameRunTest {};

constexpr int kAudioRecording = 73;

}  // namespace

TEST_F(AudioRecordingGameRun, AnInputRecordsIntoEventBuffersUntilItIsStoppedAndItsHandleIsReused) {
    AudioGame g;
    g.sounds = {{"snd_a"}};
    g.files = {Wav_Mono16(8000, std::vector<int16_t>(80, 100))};
    g.create.Asm(ScriptText::Body(R"(
show_debug_message("recorders={0}", audio_get_recorder_count())
info = audio_get_recorder_info(0)
show_debug_message("name={0}", ds_map_find_value(info, "name"))
show_debug_message("index={0}", ds_map_find_value(info, "index"))
show_debug_message("format={0}", ds_map_find_value(info, "data_format"))
show_debug_message("rate={0}", ds_map_find_value(info, "sample_rate"))
show_debug_message("channels={0}", ds_map_find_value(info, "channels"))
show_debug_message("unknown device={0}", audio_get_recorder_info(5))
show_debug_message("start unknown={0}", audio_start_recording(5))
h = audio_start_recording(0)
show_debug_message("handle={0}", h)
show_debug_message("second start={0}", audio_start_recording(0))
show_debug_message("stop unknown={0}", audio_stop_recording(7))
events = 0
kept = -1
)"));
    // The first event: its buffer holds what it says and the input is stopped; in the next frame the event's buffer
    // is gone, and the input started again gets the stopped one's handle.
    GameScript recording = AudioGame::Other(kAudioRecording);
    recording.StoreBuiltin("async_load", "map");
    recording.IfEquals("events", 0);
    recording.Asm(ScriptText::Body(R"(
b = ds_map_find_value(map, "buffer_id")
n = ds_map_find_value(map, "data_len")
show_debug_message("channel={0}", ds_map_find_value(map, "channel_index"))
show_debug_message("bytes={0}", n)
show_debug_message("buffer bytes={0}", buffer_get_size(b))
show_debug_message("silence={0}", buffer_peek(b, 0, 4))
kept = b
show_debug_message("stop={0}", audio_stop_recording(h))
show_debug_message("stop again={0}", audio_stop_recording(h))
)"));
    recording.End();
    recording.Asm("    push.v global.events\n    push.i 1\n    add.i.v\n    pop.v.v global.events\n");
    g.others.push_back({kAudioRecording, recording});
    g.hasStep = true;
    g.create.Set("frames", 0);
    g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    g.step.Asm("    push.v global.kept\n    push.i -1\n    set.i.v eq\n    bt wait\n");
    g.step.Asm(ScriptText::Body(R"(
show_debug_message("event buffer after it={0}", buffer_exists(kept))
show_debug_message("handle again={0}", audio_start_recording(0))
game_end()
)"));
    g.step.Asm("wait:\n");
    g.step.IfEquals("frames", 600);
    g.step.Say("gave up waiting");
    g.step.Call("game_end", {});
    g.step.End();
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"recorders=1", "index=0", "format=4", "rate=16000", "channels=0",
                             "Error: Index did not map to an existing audio input device",
                             "unknown device=ref ds_map -1",
                             "Error: Index does not map to an existing audio input device", "start unknown=-1",
                             "handle=0", "Error: Audio input device is already active", "second start=-1",
                             "Error: Audio input device '' is not currently capturing",
                             "Error: Failed to close audio input device", "stop unknown=-1", "channel=0",
                             "silence=0", "stop=0",
                             "Error: Failed to close audio input device", "stop again=-1", "event buffer after it=0",
                             "handle again=0"});
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
    std::smatch name, bytes, held;
    EXPECT_TRUE(std::regex_search(r.output, name, std::regex("\nname=([^\n]+)\n"))) << r.output;
    ASSERT_TRUE(std::regex_search(r.output, bytes, std::regex("\nbytes=([0-9]+)\n"))) << r.output;
    ASSERT_TRUE(std::regex_search(r.output, held, std::regex("\nbuffer bytes=([0-9]+)\n"))) << r.output;
    // 16-bit samples: an even count, all of them in the event's buffer.
    EXPECT_GT(std::stoi(bytes[1]), 0);
    EXPECT_EQ(std::stoi(bytes[1]) % 2, 0);
    EXPECT_EQ(bytes[1], held[1]);
}

TEST_F(AudioRecordingGameRun, InALiveWallpaperTheRecordingCallsAreRefusedAndNoRecorderIsCounted) {
    AudioGame g;
    g.args = {"-wallpaper"};
    g.sounds = {{"snd_a"}};
    g.files = {Wav_Mono16(8000, std::vector<int16_t>(80, 100))};
    g.create.Asm(ScriptText::Body(R"(
show_debug_message("recorders={0}", audio_get_recorder_count())
)"));
    const char* calls[] = {"audio_start_recording(0)", "audio_stop_recording(0)", "audio_get_recorder_info(0)"};
    for (int i = 0; i < 3; ++i)
        g.create.Asm(gamesrc::TryPrintError("l" + std::to_string(i), ScriptText::Body(calls[i])));
    g.create.Call("game_end", {});
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"recorders=0", "caught: Error :: audio_start_recording invalid in a Live Wallpaper",
                             "caught: Error :: audio_stop_recording invalid in a Live Wallpaper",
                             "caught: Error :: audio_get_recorder_info invalid in a Live Wallpaper"});
}

// Two microphones of their own sample values, recorded at once: each recording's data reaches the game under the
// handle audio_start_recording gave it, also once the other is stopped (the handles in use are then 1 alone) and
// after the first microphone is started again under the handle it gave back. The microphones' samples are 0x0101
// and 0x0202 and an event's buffer reads as bytes, so each event notes the byte of its last sample, unless it is
// the silence a capture holds from before its start.
TEST_F(AudioRecordingGameRun, EachOfTwoRecordingsArrivesUnderItsOwnHandleWhenTheOtherIsStopped) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the preloaded library is not built for the sanitizer runtime";
#endif
    AudioGame g;
    g.audioEnv = {"SDL_AUDIODRIVER=dummy", std::string("LD_PRELOAD=") + TAVELL_MIC_SHIM, "TAVELL_TEST_MICS=257;514"};
    g.sounds = {{"snd_a"}};
    g.files = {Wav_Mono16(8000, std::vector<int16_t>(80, 100))};
    g.create.Asm(ScriptText::Body(R"(
show_debug_message("recorders={0}", audio_get_recorder_count())
h0 = audio_start_recording(0)
h1 = audio_start_recording(1)
show_debug_message("handles={0},{1}", h0, h1)
seen = ds_map_create()
)"));
    g.create.Set("phase", 0);
    g.create.Set("frames", 0);
    GameScript recording = AudioGame::Other(kAudioRecording);
    recording.StoreBuiltin("async_load", "map");
    recording.Asm(ScriptText::Body(R"(
ch = ds_map_find_value(map, "channel_index")
last = ds_map_find_value(map, "data_len")
asm push.v global.last
asm push.i 2
asm sub.i.v
asm pop.v.v global.last
v = buffer_peek(ds_map_find_value(map, "buffer_id"), last, 1)
)"));
    recording.IfEquals("v", 0);
    recording.Else();
    recording.Call("ds_map_replace", {G("seen"), G("ch"), G("v")});
    recording.End();
    g.others.push_back({kAudioRecording, recording});
    g.hasStep = true;
    g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    g.step.Asm(ScriptText::Body(R"(
n = ds_map_size(seen)
has1 = ds_map_exists(seen, 1)
)"));
    // The phases in reverse order, so that each begins in the frame after the one that ends the last.
    g.step.IfEquals("phase", 3);
    g.step.IfEquals("n", 2);
    g.step.Asm(ScriptText::Body(R"(
show_debug_message("both again: 0={0} 1={1}", ds_map_find_value(seen, 0), ds_map_find_value(seen, 1))
game_end()
)"));
    g.step.End();
    g.step.End();
    g.step.IfEquals("phase", 2);
    g.step.IfEquals("has1", 1);
    g.step.Asm(ScriptText::Body(R"(
show_debug_message("second alone: 1={0}", ds_map_find_value(seen, 1))
h0 = audio_start_recording(0)
show_debug_message("first again={0}", h0)
ds_map_clear(seen)
)"));
    g.step.Set("phase", 3);
    g.step.End();
    g.step.End();
    // Events posted before the stop may still come in the frame of the stop; they are dropped here.
    g.step.IfEquals("phase", 1);
    g.step.Call("ds_map_clear", {G("seen")});
    g.step.Set("phase", 2);
    g.step.End();
    g.step.IfEquals("phase", 0);
    g.step.IfEquals("n", 2);
    g.step.Asm(ScriptText::Body(R"(
show_debug_message("both: 0={0} 1={1}", ds_map_find_value(seen, 0), ds_map_find_value(seen, 1))
show_debug_message("stop first={0}", audio_stop_recording(h0))
ds_map_clear(seen)
)"));
    g.step.Set("phase", 1);
    g.step.End();
    g.step.End();
    g.step.IfEquals("frames", 600);
    g.step.Say("gave up waiting");
    g.step.Call("game_end", {});
    g.step.End();
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"recorders=2", "handles=0,1", "both: 0=1 1=2", "stop first=0",
                             "second alone: 1=2", "first again=0", "both again: 0=1 1=2"});
    EXPECT_EQ(r.output.find("gave up waiting"), std::string::npos) << r.output;
}
