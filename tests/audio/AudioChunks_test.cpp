// The sound, audio-group and audio-data chunks read through the loader into the audio library's tables: every
// field of a sound record, placeholders for empty records, group ids by position, the data of group 0 attached by
// audio file index, and records or entries that do not fit, which fail the load with what was wrong.
#include "audio/library/AudioGroup.h"
#include "audio/library/Audio_State.h"
#include "audio/library/SoundAsset.h"
#include "audio/Audio.h"
#include "audio/AudioTick.h"
#include "tests/audio/AudioFixture.h"
#include "tests/game/GameDataTest.h"
#include "tools/lib/SoundChunkWriter.h"

namespace {

class AudioChunks : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        InstallDefaultHost();
        Audio_RegisterChunks();
    }
    void TearDown() override {
        Audio_FreeAllAssets();
        g_AudioGroupManager.Clear();
        g_NextAudioGroupId = 0;
        GameDataTest::TearDown();
    }
};

}  // namespace

TEST_F(AudioChunks, RecordsBecomeAssetsAndGroupsInFileOrder) {
    const std::vector<uint8_t> a = Wav_Mono16(8000, std::vector<int16_t>(8, 1)), b = Wav_Mono16(8000, {2, 3});
    GameDataWriter w;
    SoundSpec streamed{"snd_music", 100, "music/track.ogg", 0.5f, 0, -1, 93.5f};
    SoundSpec hole;
    hole.empty = true;
    SoundChunk_Add(w, {{"snd_a", 101, "", 0.75f, 0, 1, 0.001f}, hole, streamed, {"snd_b", 102, "", 1.0f, 1, 0}});
    AudioGroupChunk_Add(w, {{"audiogroup_default", ""}, {"", "", true}, {"audiogroup_music", "audiogroup2.dat"}});
    AudioDataChunk_Add(w, {b, a});  // entry 0 names no sound of group 0: reported, and the load goes on
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    ASSERT_EQ(g_ZQAL.assets.size(), 4u);
    const SoundAsset* s0 = Audio_GetAssetById(0);
    EXPECT_EQ(s0->name, "snd_a");
    EXPECT_EQ(s0->gain.GetValue(), 0.75f);
    EXPECT_FLOAT_EQ(float(s0->duration), 0.001f);
    EXPECT_EQ(s0->audioFileIndex, 1);
    ASSERT_NE(s0->fileImage, nullptr);  // AUDO entry 1
    EXPECT_EQ(GameData_U32(s0->fileImage), uint32_t(a.size()));
    EXPECT_EQ(std::memcmp(s0->fileImage + 4, a.data(), a.size()), 0);
    const SoundAsset* s1 = Audio_GetAssetById(1);
    EXPECT_EQ(s1->name, "unused");  // an empty record still takes its id
    EXPECT_EQ(s1->groupId, -1);
    EXPECT_TRUE(s1->compressed);
    const SoundAsset* s2 = Audio_GetAssetById(2);
    EXPECT_TRUE(s2->streamed && s2->compressed);
    const SoundAsset* s3 = Audio_GetAssetById(3);
    EXPECT_EQ(s3->groupId, 1);
    EXPECT_EQ(s3->fileImage, nullptr);  // its group's data is not in the game data file
    ASSERT_EQ(g_AudioGroupManager.GetCount(), 3u);
    EXPECT_STREQ(g_AudioGroupManager.GetGroupName(1), "unused");
    EXPECT_STREQ(g_AudioGroupManager.GetGroupFileName(1), "unused.dat");
    EXPECT_STREQ(g_AudioGroupManager.GetGroupFileName(2), "audiogroup2.dat");
    EXPECT_EQ(g_AudioGroupManager.GetGroup(1)->assets.size(), 1u);  // snd_b
}

TEST_F(AudioChunks, RecordsThatDoNotFitFailTheLoad) {
    {
        GameDataWriter w;
        SoundChunk_Add(w, {{"snd_a"}});
        std::vector<uint8_t> f = w.Build();
        const uint32_t chunk = w.ChunkOffset("SOND");
        PutU32(f, chunk + 12, uint32_t(f.size()) - 8);  // the record runs past the end
        EXPECT_FALSE(Load(f));
        EXPECT_NE(std::string(GameData_FailText()).find("SOND: sound 0"), std::string::npos) << GameData_FailText();
    }
    Audio_FreeAllAssets();
    {
        GameDataWriter w;
        SoundChunk_Add(w, {{"snd_a"}});
        AudioDataChunk_Add(w, {Wav_Mono16(8000, {1, 2, 3})});
        std::vector<uint8_t> f = w.Build();
        const uint32_t entry = GetU32(f, w.ChunkOffset("AUDO") + 12);
        PutU32(f, entry, 0x7FFFFFF0u);  // an image length beyond the file
        EXPECT_FALSE(Load(f));
        EXPECT_NE(std::string(GameData_FailText()).find("AUDO: audio file 0"), std::string::npos);
    }
}

// The reset between two loads frees the first game's sounds and groups: the second numbers its own from 0, and no
// sound keeps an image in the first game's freed data.
TEST_F(AudioChunks, ALoadAfterAResetHoldsOnlyItsOwnSoundsAndGroups) {
    const std::vector<uint8_t> wav = Wav_Mono16(8000, {4, 5, 6});
    GameDataWriter first;
    SoundChunk_Add(first, {{"snd_first_a"}, {"snd_first_b"}});
    AudioGroupChunk_Add(first, {{"audiogroup_default", ""}, {"audiogroup_first", "audiogroup1.dat"}});
    AudioDataChunk_Add(first, {wav});
    ASSERT_TRUE(Load(first)) << GameData_FailText();
    ASSERT_EQ(g_ZQAL.assets.size(), 2u);
    GameDataWriter second;
    SoundChunk_Add(second, {{"snd_second"}});
    AudioGroupChunk_Add(second, {{"audiogroup_default", ""}});
    ASSERT_TRUE(Load(second)) << GameData_FailText();
    ASSERT_EQ(g_ZQAL.assets.size(), 1u);
    const SoundAsset* s = Audio_GetAssetById(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "snd_second");
    EXPECT_EQ(s->fileImage, nullptr) << "the second file has no audio data";
    EXPECT_EQ(g_AudioGroupManager.GetCount(), 1u);
    EXPECT_EQ(g_AudioGroupManager.GetGroup(0)->assets.size(), 1u);
}

TEST(AudioGroupFile, EntriesOutsideTheFileAreDroppedAndBadHeadersRefused) {
    const std::vector<uint8_t> wav = Wav_Mono16(8000, {5, 6});
    std::vector<uint8_t> file = AudioGroupFile_Build({wav, {}, wav});
    std::vector<const uint8_t*> entries;
    uint32_t tag = 0, size = 0;
    ASSERT_TRUE(Audio_GroupFileEntries(file.data(), uint32_t(file.size()), &entries, &tag, &size));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_NE(entries[0], nullptr);
    EXPECT_EQ(entries[1], nullptr);
    EXPECT_EQ(GameData_U32(entries[2]), uint32_t(wav.size()));
    // The last entry cut short: it is dropped, the others stay.
    ASSERT_TRUE(Audio_GroupFileEntries(file.data(), uint32_t(file.size()) - 1, &entries, &tag, &size));
    EXPECT_EQ(entries[2], nullptr);
    EXPECT_NE(entries[0], nullptr);
    std::vector<uint8_t> bad = file;
    bad[8] = 'X';
    EXPECT_FALSE(Audio_GroupFileEntries(bad.data(), uint32_t(bad.size()), &entries, &tag, &size));
    bad = file;
    std::memset(&bad[12], 0, 4);  // size 0
    EXPECT_FALSE(Audio_GroupFileEntries(bad.data(), uint32_t(bad.size()), &entries, &tag, &size));
    bad = file;
    bad[16] = 0xFF;  // more entries than the file holds offsets for
    EXPECT_FALSE(Audio_GroupFileEntries(bad.data(), uint32_t(bad.size()), &entries, &tag, &size));
    EXPECT_FALSE(Audio_GroupFileEntries(file.data(), 19, &entries, &tag, &size));
}
