// A game that makes and drops the library's objects every frame, run through the player: an emitter with a sound,
// a sync group that plays, a positioned sound of the play struct, and the maps and arrays of the listener, recorder
// and group queries. After a collection, a late frame holds no more memory, maps, buffers or emitter slots than an
// early one.
#include <regex>

#include "tests/audio/AudioGameRun.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/FrameScript.h"

namespace {

class AudioChurnGameRun : public AudioGameRunTest {};

}  // namespace

TEST_F(AudioChurnGameRun, AudioObjectsMadeAndDroppedEveryFrameLeaveNothingBehind) {
    std::vector<int16_t> tone(800);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    AudioGame g;
    g.sounds = {{"snd_a", 101, "", 1.0f, 0, 0, 0.1f}};
    g.files = {Wav_Mono16(8000, tone)};
    g.create.Asm(ScriptText::Body(R"(
game_set_speed(100000, 0)
frames = 0
)"));
    g.hasStep = true;
    g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    g.step.Asm(ScriptText::Body(R"(
e = audio_emitter_create()
audio_emitter_position(e, 1, 2, 3)
id = audio_play_sound_on(e, 0, false, 1)
audio_emitter_free(e)
sg = audio_create_sync_group(false)
audio_play_in_sync_group(sg, 0)
audio_start_sync_group(sg)
audio_destroy_sync_group(sg)
id = audio_play_sound_ext(@@NewObject@@("sound", 0, "gain", 0.5, "position", @@NewObject@@("x", 5)))
audio_stop_sound(id)
ds_map_destroy(audio_get_listener_info(0))
ds_map_destroy(audio_listener_get_data(0))
ds_map_destroy(audio_get_recorder_info(0))
list = audio_group_get_assets(0)
)"));
    const std::string count = ScriptText::Body(R"(
debug_event("DumpMemory")
counts = debug_event("ResourceCounts", true)
asm push.v global.counts
asm push.v stacktop.mapCount
asm push.v global.counts
asm push.v stacktop.bufferCount
asm push.v global.counts
asm push.v stacktop.audioEmitterArrayAllocatedSize
asm push.s "counts maps={0} buffers={1} emitter slots={2}"
asm conv.s.v
asm call.i show_debug_message 4
asm popz.v
)");
    for (int frame : {300, 1500}) {
        g.step.IfEquals("frames", frame - 1);
        g.step.Call("gc_collect", {});
        g.step.End();
        g.step.IfEquals("frames", frame);
        g.step.Asm(count);
        if (frame == 1500) g.step.Call("game_end", {});
        g.step.End();
    }
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<long long> used = framescript::TotalMemoryUsed(r.output);
    ASSERT_EQ(used.size(), 2u) << r.output;
    // The two reports themselves make a little; 1200 frames of growth would be far more.
    EXPECT_LT(used[1] - used[0], 16 * 1024) << r.output;
    std::vector<std::string> counts;
    std::regex line("counts maps=[^\n]*");
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it)
        counts.push_back(it->str());
    ASSERT_EQ(counts.size(), 2u) << r.output;
    EXPECT_EQ(counts[1], counts[0]) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
}

// Streams made, played and destroyed every frame at a game speed the decoding workers barely keep up with: each
// destroyed stream's task, stream and queue are given back. The pool of decode queues keeps the most that were ever
// in use at once (32 KB each), and how far the workers fall behind depends on the machine, so two late frames may
// differ by some queues; a stream or task kept per frame would add tens of MB over the same frames.
TEST_F(AudioChurnGameRun, StreamsMadePlayedAndDestroyedEveryFrameLevelOff) {
    ASSERT_TRUE(WriteOgg(root / "music.ogg", 0.25)) << "oggenc (vorbis-tools) is needed";
    AudioGame g;
    g.sounds = {{"snd_a"}};
    g.files = {Wav_Mono16(8000, std::vector<int16_t>(80, 100))};
    g.create.Asm(ScriptText::Body(R"(
game_set_speed(100000, 0)
frames = 0
)"));
    g.hasStep = true;
    g.step.Asm("    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
    g.step.Asm(ScriptText::Body(R"(
s = audio_create_stream("music.ogg")
id = audio_play_sound(s, 1, false)
audio_destroy_stream(s)
)"));
    const std::string count = ScriptText::Body(R"(
debug_event("DumpMemory")
counts = debug_event("ResourceCounts", true)
asm push.v global.counts
asm push.v stacktop.mapCount
asm push.v global.counts
asm push.v stacktop.bufferCount
asm push.s "counts maps={0} buffers={1}"
asm conv.s.v
asm call.i show_debug_message 3
asm popz.v
)");
    const int frames[] = {3000, 9000, 15000};
    for (int frame : frames) {
        g.step.IfEquals("frames", frame - 1);
        g.step.Call("gc_collect", {});
        g.step.End();
        g.step.IfEquals("frames", frame);
        g.step.Asm(count);
        if (frame == frames[2]) g.step.Call("game_end", {});
        g.step.End();
    }
    EntryRunResult r = Run(g);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<long long> used = framescript::TotalMemoryUsed(r.output);
    ASSERT_EQ(used.size(), 3u) << r.output;
    EXPECT_LT(used[2] - used[1], 4 * 1024 * 1024) << used[0] << " " << used[1] << " " << used[2];
    std::vector<std::string> counts;
    std::regex line("counts maps=[^\n]*");
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it)
        counts.push_back(it->str());
    ASSERT_EQ(counts.size(), 3u) << r.output;
    EXPECT_EQ(counts[2], counts[1]) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
}
