// The engine's guard of calls into the audio library and its report of the library's results: silent with no
// audio, one warning per operation while the library is not running, the library's last error printed for a
// failure.
#include <gtest/gtest.h>

#include <string>

#include "audio/Audio.h"
#include "tests/audio/AudioFixture.h"

namespace {

class AudioGlue : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallDefaultHost();
        Audio_ResetWarnings();
        saved_ = g_AudioState;
    }
    void TearDown() override {
        g_AudioState = saved_;
        g_AudioHooks.noAudio = false;
        Audio_ResetWarnings();
    }
    int32_t saved_ = 0;
};

}  // namespace

TEST_F(AudioGlue, TheGuardRefusesSilentlyWithoutAudioAndWarnsOnceWhileNotRunning) {
    g_AudioHooks.noAudio = true;
    g_AudioState = kAudioState_None;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Audio_Guard("Audio_SoundStop"));
    EXPECT_EQ(Audio_SoundPlay(ZQAL_PlayParams{}), -1);
    Audio_Quit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    g_AudioHooks.noAudio = false;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Audio_Guard("Audio_SoundStop"));
    EXPECT_FALSE(Audio_Guard("Audio_SoundStop"));
    EXPECT_FALSE(Audio_Guard("Audio_SoundPause"));
    g_AudioState = kAudioState_Quit;
    Audio_Quit();  // after the shut-down: nothing at all
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Warning: Prevented call into an uninitialised zqal from Audio_SoundStop\n"
              "Warning: Prevented call into an uninitialised zqal from Audio_SoundPause\n");
    g_AudioState = kAudioState_Up;
    EXPECT_TRUE(Audio_Guard("Audio_SoundStop"));
}

TEST_F(AudioGlue, FailuresPrintTheLibrarysLastErrorAndPassTheirCodeOn) {
    float out = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Audio_CheckResult(ZQAL_OK), ZQAL_OK);
    EXPECT_EQ(Audio_CheckResult(ZQAL_NOTHING_PENDING), ZQAL_NOTHING_PENDING);
    EXPECT_EQ(Audio_CheckResult(ZQAL_AudioGetGain(12345, &out)), ZQAL_INVALID_HANDLE);
    EXPECT_EQ(Audio_CheckResult(ZQAL_AudioGetGain(400000 + 99999, &out)), ZQAL_INVALID_INSTANCE);
    EXPECT_EQ(Audio_CheckResult(99), 99u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Index did not map to an existing audio asset\n"
              "Error: Index did not map to an existing sound instance\n"
              "Error: Unknown zqal error - please report this as a bug!\n");
}
