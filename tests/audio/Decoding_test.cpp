// Compressed sounds played through the decoding workers, sounds decoded whole when prepared, a decode that fails,
// and sync groups, on the null device with the test clock: the test mixes each block and reads the samples back,
// waiting (with a generous limit) for the workers' blocks to arrive.
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "../core/WaitFor.h"
#include "audio/library/Audio_Noise.h"
#include "audio/library/Audio_State.h"
#include "audio/library/DecodingManager.h"
#include "audio/library/SoundAsset.h"
#include "audio/library/SyncGroup.h"
#include "os/kernel32/OS_Process.h"
#include "tests/audio/LibraryFixture.h"

namespace {

int Peak(const std::vector<int16_t>& block) {
    int peak = 0;
    for (int16_t s : block) peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// Half a second of a 440 Hz sine at 48 kHz as Ogg Vorbis (by oggenc); empty when the encoder is missing.
std::vector<uint8_t> SineOgg() {
    std::vector<int16_t> pcm(24000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * i / 48000.0)));
    const std::string wav = std::string(TAVELL_BINARY_DIR) + "/decoding_sine.wav";
    const std::string ogg = std::string(TAVELL_BINARY_DIR) + "/decoding_sine.ogg";
    const std::vector<uint8_t> bytes = Wav_Mono16(48000, pcm);
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::remove(ogg.c_str());
    int pid = 0;
    if (OS_Process_Spawn("/usr/bin/oggenc", {"oggenc", "-Q", "-q", "4", "-o", ogg, wav}, nullptr, {}, &pid) != 0)
        return {};
    int status = -1;
    WaitFor([&] { return !OS_Process_IsRunning(pid, &status); }, 60000);
    std::ifstream in(ogg, std::ios::binary);
    return status == 0 ? std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}) : std::vector<uint8_t>{};
}

class DecodingTest : public AudioLibraryTest {
  protected:
    // A group-0 sound of the given kind over an image of the bytes.
    uint32_t AddImage(const std::string& name, const std::vector<uint8_t>& bytes, int32_t kind, float duration) {
        std::vector<uint8_t> image(4);
        const uint32_t n = uint32_t(bytes.size());
        std::memcpy(image.data(), &n, 4);
        image.insert(image.end(), bytes.begin(), bytes.end());
        images_.push_back(std::move(image));
        SoundAssetDesc desc{name.c_str(), nullptr, kind, 1.0f, 0, int32_t(images_.size() - 1), duration};
        uint32_t id = 0;
        EXPECT_EQ(ZQAL_AudioAdd(&desc, &id), ZQAL_OK);
        ZQAL_GroupSetAssetData(0, uint32_t(images_.size() - 1), images_.back().data());
        return id;
    }
    // Mixes blocks until one is heard (the workers decode on their own threads); its peak, 0 when none came.
    int MixUntilHeard() {
        for (int i = 0; i < 500; ++i) {
            const int p = Peak(Mix(480));
            if (p > 0) return p;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }
};

}  // namespace

TEST_F(DecodingTest, ACompressedSoundIsDecodedByTheWorkersWhileItPlays) {
    const std::vector<uint8_t> ogg = SineOgg();
    ASSERT_FALSE(ogg.empty()) << "oggenc (vorbis-tools) is needed";
    const uint32_t snd = AddImage("snd_ogg", ogg, 102, 0.5f);
    const uint32_t whole = AddImage("snd_whole", ogg, 103, 0.5f);
    Start();
    EXPECT_GT(Audio_GetAssetById(whole)->coreBuffer, 0);  // decoded when prepared
    EXPECT_EQ(Audio_GetAssetById(snd)->coreBuffer, 0);
    EXPECT_EQ(Audio_GetAssetById(snd)->compressedLength, ogg.size());
    const uint32_t id = Play(snd);
    ASSERT_NE(id, 0xFFFFFFFFu);
    AudioNoise* voice = Audio_FindSoundInstance(id);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->streaming);
    EXPECT_GT(MixUntilHeard(), 2000);
    // Played out to its end: the task finishes, the voice is released and the notice says it ran out.
    for (int i = 0; i < 400 && Audio_FindSoundInstance(id); ++i) {
        Mix(1600);
        ZQAL_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Audio_FindSoundInstance(id), nullptr);
    std::vector<ZQAL_EndOfPlaybackNotice> n = Notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].wasStopped, 0);
    // The sound decoded whole plays from its buffer like any other.
    const uint32_t w = Play(whole);
    EXPECT_FALSE(Audio_FindSoundInstance(w)->streaming);
    EXPECT_GT(Peak(Mix(1600)), 2000);
}

TEST_F(DecodingTest, AStreamThatCannotBeDecodedStopsItsSound) {
    const uint32_t snd = AddImage("snd_bad", std::vector<uint8_t>(200, 0x5A), 102, 1.0f);
    Start();
    const uint32_t id = Play(snd);
    ASSERT_NE(id, 0xFFFFFFFFu);
    std::vector<ZQAL_EndOfPlaybackNotice> n;
    for (int i = 0; i < 500 && n.empty(); ++i) {
        ZQAL_Tick();
        n = Notices();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].soundInstanceId, id);
    EXPECT_EQ(n[0].wasStopped, 1);
    EXPECT_NE(LibraryLog().find("2:Error: "), std::string::npos) << LibraryLog();
    EXPECT_EQ(Audio_FindSoundInstance(id), nullptr);
}

TEST(DecodingManager, PoolSizeFollowsTheVoiceCount) {
    const struct { uint64_t voices; size_t pool; } cases[] = {{20, 20}, {40, 32}, {64, 32}, {200, 100}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(DecodingManager_PoolSizeFor(c.voices), c.pool) << c.voices;
}

TEST_F(DecodingTest, SyncGroupsStartPauseAndStopTheirTracksTogether) {
    const uint32_t a = AddSound("snd_a", kRate, 8000), b = AddSound("snd_b", kRate, 4000);
    Start();
    uint32_t g = 9, track = 9;
    ASSERT_EQ(ZQAL_SyncGroupCreate(0, &g), ZQAL_OK);
    LibraryLog().clear();
    ASSERT_EQ(ZQAL_SyncGroupPlay(g), ZQAL_OK);
    EXPECT_NE(LibraryLog().find("Error: Cannot play a sync group that contains no tracks\n"), std::string::npos);
    ASSERT_EQ(ZQAL_SyncGroupPlayAudio(g, a, &track), ZQAL_OK);
    EXPECT_EQ(track, 0u);
    ASSERT_EQ(ZQAL_SyncGroupPlayAudio(g, b, &track), ZQAL_OK);
    EXPECT_EQ(track, 1u);
    EXPECT_EQ(ZQAL_SyncGroupPlayAudio(g, 77, &track), ZQAL_INVALID_HANDLE);
    ASSERT_EQ(ZQAL_SyncGroupPlay(g), ZQAL_OK);
    uint8_t flag = 0;
    ZQAL_SyncGroupIsPlaying(g, &flag);
    EXPECT_EQ(flag, 1);
    LibraryLog().clear();
    ZQAL_SyncGroupPlayAudio(g, a, &track);  // not while it plays
    EXPECT_NE(LibraryLog().find("Error: Cannot add assets to a sync group that isn't stopped\n"), std::string::npos);
    const int both = Peak(Mix(1600));
    EXPECT_GT(both, 0);
    ZQAL_Tick();
    ASSERT_EQ(ZQAL_SyncGroupPause(g), ZQAL_OK);
    ZQAL_SyncGroupIsPaused(g, &flag);
    EXPECT_EQ(flag, 1);
    ZQAL_SyncGroupIsPlaying(g, &flag);
    EXPECT_EQ(flag, 1);
    float pos = 0;
    ZQAL_SyncGroupGetPlaybackPosition(g, &pos);
    EXPECT_NEAR(pos, 1600.0f / kRate, 1e-4);
    EXPECT_EQ(Peak(Mix(1600)), 0);
    ASSERT_EQ(ZQAL_SyncGroupStop(g), ZQAL_OK);  // paused sources stop at once
    ZQAL_SyncGroupIsPlaying(g, &flag);
    EXPECT_EQ(flag, 0);
    ZQAL_SyncGroupGetPlaybackPosition(g, &pos);
    EXPECT_EQ(pos, 0.0f);
    ZQAL_Tick();
    std::vector<ZQAL_EndOfPlaybackNotice> n = Notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_TRUE(n[0].wasStopped && n[1].wasStopped);
    // Played again, its sounds end by themselves and the group is stopped at the tick after.
    ASSERT_EQ(ZQAL_SyncGroupPlay(g), ZQAL_OK);
    for (int i = 0; i < 40; ++i) Mix(1600);
    ZQAL_Tick();
    ZQAL_SyncGroupIsPlaying(g, &flag);
    EXPECT_EQ(flag, 0);
    // A new voice count while the group plays: the group lets go of the voices that are destroyed.
    ASSERT_EQ(ZQAL_SyncGroupPlay(g), ZQAL_OK);
    ASSERT_EQ(ZQAL_EngineSetNumVoices(16), ZQAL_OK);
    ZQAL_Tick();
    ZQAL_SyncGroupIsPlaying(g, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(ZQAL_SyncGroupFree(g), ZQAL_OK);
    EXPECT_EQ(ZQAL_SyncGroupFree(g), ZQAL_INVALID_HANDLE);
    EXPECT_EQ(ZQAL_SyncGroupIsPlaying(uint32_t(-1), &flag), ZQAL_INVALID_HANDLE);
}

// A play that fails on a later track starts nothing and keeps none of the voices it took, so a game that retries
// it every frame still has voices for its other sounds.
TEST_F(DecodingTest, ASyncGroupPlayThatFailsPartWayGivesBackItsVoices) {
    const uint32_t a = AddSound("snd_a", kRate, 8000);
    Start();
    ASSERT_EQ(ZQAL_EngineSetNumVoices(2), ZQAL_OK);
    std::vector<uint8_t> pcm(3200, 0);
    uint32_t g = 9, track = 9, gone = 0, engine = 0;
    ASSERT_EQ(ZQAL_BufferSoundCreate(pcm.data(), 7, 2, kRate, 0, 3200, 0, &gone), ZQAL_OK);
    ASSERT_EQ(ZQAL_SyncGroupCreate(0, &g), ZQAL_OK);
    ASSERT_EQ(ZQAL_SyncGroupPlayAudio(g, a, &track), ZQAL_OK);
    ASSERT_EQ(ZQAL_SyncGroupPlayAudio(g, gone, &track), ZQAL_OK);
    ASSERT_EQ(ZQAL_BufferSoundFree(gone, &engine), ZQAL_OK);  // its track can no longer be played
    for (int frame = 0; frame < 3; ++frame) {
        LibraryLog().clear();
        ASSERT_EQ(ZQAL_SyncGroupPlay(g), ZQAL_OK);
        EXPECT_NE(LibraryLog().find("Error: Failed to play sync group - playback configuration was invalid\n"),
                  std::string::npos);
        ZQAL_Tick();
    }
    uint8_t flag = 1;
    ZQAL_SyncGroupIsPlaying(g, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(Peak(Mix(1600)), 0);
    uint32_t taken = 0;
    for (const AudioNoise* v : g_ZQAL.voices) taken += v->inUse ? 1 : 0;
    EXPECT_EQ(taken, 0u);
    EXPECT_NE(Play(a), 0xFFFFFFFFu);
    EXPECT_NE(Play(a), 0xFFFFFFFFu);
    EXPECT_EQ(ZQAL_SyncGroupFree(g), ZQAL_OK);
}

TEST_F(DecodingTest, ASyncGroupLeavesAloneTheSoundThatTookTheVoiceOfItsEndedTrack) {
    // Two voices: a group of a one-block track and a silent second-long one, then, once the short track ended and
    // gave its voice back, another sound on that voice. Pausing, stopping or freeing the group acts on its own
    // track only: the other sound plays on and is not reported ended, and the group's position is its own (the
    // ended track's source now plays the other sound, which the group paused, faded out or stopped and marked
    // stopped, and whose position it reported).
    const uint32_t shortTrack = AddSound("snd_short", 1600), quietTrack = AddSound("snd_quiet", kRate, 0);
    const uint32_t other = AddSound("snd_other", kRate, 12000);
    Start();
    ASSERT_EQ(ZQAL_EngineSetNumVoices(2), ZQAL_OK);
    struct Row {
        const char* what;
        ZQAL_Result (*op)(uint32_t);
    } rows[] = {{"pause", ZQAL_SyncGroupPause}, {"stop", ZQAL_SyncGroupStop}, {"free", ZQAL_SyncGroupFree}};
    for (const Row& row : rows) {
        uint32_t g = 9, track = 9;
        ASSERT_EQ(ZQAL_SyncGroupCreate(0, &g), ZQAL_OK);
        ASSERT_EQ(ZQAL_SyncGroupPlayAudio(g, shortTrack, &track), ZQAL_OK);
        ASSERT_EQ(ZQAL_SyncGroupPlayAudio(g, quietTrack, &track), ZQAL_OK);
        ASSERT_EQ(ZQAL_SyncGroupPlay(g), ZQAL_OK);
        Mix(1600);  // the short track ends
        ZQAL_Tick();
        Notices();
        const uint32_t id = Play(other);
        ASSERT_NE(id, 0xFFFFFFFFu) << row.what;
        const int alone = Peak(Mix(1600));
        ASSERT_GT(alone, 0) << row.what;
        if (row.op == ZQAL_SyncGroupPause) {
            ASSERT_EQ(row.op(g), ZQAL_OK);
            float pos = 0;
            ZQAL_SyncGroupGetPlaybackPosition(g, &pos);
            EXPECT_NEAR(pos, 3200.0f / kRate, 1e-4) << "the quiet track's two blocks";
        } else {
            ASSERT_EQ(row.op(g), ZQAL_OK) << row.what;
        }
        for (int block = 0; block < 2; ++block) EXPECT_EQ(Peak(Mix(1600)), alone) << row.what << " block " << block;
        ZQAL_Tick();
        EXPECT_TRUE(Flag(ZQAL_AudioIsPlaying, id)) << row.what;
        for (const ZQAL_EndOfPlaybackNotice& n : Notices()) EXPECT_NE(n.soundInstanceId, id) << row.what;
        ZQAL_SyncGroupFree(g);
        ZQAL_AudioStop(id);
        for (int block = 0; block < 2; ++block) Mix(1600);
        ZQAL_Tick();
        Notices();
    }
}

TEST_F(DecodingTest, AStreamPlaysItsWavFileThroughTheWorkers) {
    const std::string path = std::string(TAVELL_BINARY_DIR) + "/decoding_stream.wav";
    const std::vector<uint8_t> wav = Wav_Mono16(kRate, std::vector<int16_t>(kRate / 4, 6000));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    Start();
    uint32_t stream = 0;
    ASSERT_EQ(ZQAL_StreamCreate(path.c_str(), 0, &stream), ZQAL_OK);
    float length = 0;
    ZQAL_AudioGetLength(stream, &length);
    EXPECT_NEAR(length, 0.25f, 1e-4);  // probed from the file
    uint32_t type = 9;
    ZQAL_AudioGetType(stream, &type);
    EXPECT_EQ(type, 1u);
    const uint32_t id = Play(stream);
    ASSERT_NE(id, 0xFFFFFFFFu);
    EXPECT_GT(MixUntilHeard(), 2000);
    // Freeing the stream stops its sound at once.
    ASSERT_EQ(ZQAL_StreamFree(stream), ZQAL_OK);
    EXPECT_EQ(Audio_FindSoundInstance(id), nullptr);
    ZQAL_Tick();
    std::vector<ZQAL_EndOfPlaybackNotice> n = Notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].wasStopped, 1);
}
