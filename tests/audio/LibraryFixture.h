#pragma once
// The audio library started on the null output device with a test clock, its mixing thread stopped so that the
// tests mix each block themselves and read the samples back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/library/ZQAL.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"
#include "audio/library/mixer/ALCdevice.h"
#include "audio/library/mixer/AudioMixer.h"
#include "tools/lib/SoundChunkWriter.h"

inline std::string& LibraryLog() {
    static std::string log;
    return log;
}
inline void CaptureLog(int32_t level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LibraryLog() += std::to_string(level) + ":" + text;
}

// The decoding workers read the clock on their threads while a test moves it.
inline std::atomic<int64_t>& TestNow() {
    static std::atomic<int64_t> now{0};
    return now;
}
inline int64_t TestClock() { return TestNow(); }

class AudioLibraryTest : public ::testing::Test {
  protected:
    static constexpr uint32_t kRate = 48000;

    void SetUp() override {
        // No output driver opens, so the library falls back to the null device.
        setenv("SDL_AUDIODRIVER", "tavell-none", 1);
        TestNow() = 1000000000;
        SteadyClock_SetSource(TestClock);
        ZQAL_SetAllocator(nullptr);
        ZQAL_SetFilesystem(nullptr);
        ZQAL_LoggingCallbacks log{CaptureLog};
        ZQAL_SetLogging(&log);
        ZQAL_SetMutex(nullptr);
        ZQAL_SetThread(nullptr);
        LibraryLog().clear();
    }
    void TearDown() override {
        if (started_) ZQAL_Quit();
        SteadyClock_SetSource(nullptr);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // Starts the library (group 0 made first, as the game data reader does) and stops the null device's thread.
    void Start() {
        uint32_t group = 0;
        if (!haveGroup_) ZQAL_GroupCreate("audiogroup_default", "", &group);
        ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
        started_ = true;
        device_ = zqalcGetContextsDevice(zqalcGetCurrentContext());
        ASSERT_NE(device_, nullptr);
        device_->StopMixThread();
        ASSERT_EQ(device_->frequency, kRate);
        ASSERT_EQ(device_->alFormat, AL_FORMAT_STEREO16);
    }

    // A group-0 sound over a WAV image of constant samples at 48 kHz; the images live as long as the test.
    uint32_t AddSound(const std::string& name, uint32_t frames, int16_t value = 16384, int32_t kind = 101) {
        std::vector<uint8_t> wav = Wav_Mono16(kRate, std::vector<int16_t>(frames, value));
        std::vector<uint8_t> image(4);
        const uint32_t n = uint32_t(wav.size());
        std::memcpy(image.data(), &n, 4);
        image.insert(image.end(), wav.begin(), wav.end());
        images_.push_back(std::move(image));
        SoundAssetDesc desc{name.c_str(), nullptr, kind, 1.0f, 0, int32_t(images_.size() - 1),
                            float(frames) / float(kRate)};
        uint32_t id = 0xFFFFFFFFu;
        EXPECT_EQ(ZQAL_AudioAdd(&desc, &id), ZQAL_OK);
        EXPECT_EQ(ZQAL_GroupSetAssetData(0, uint32_t(images_.size() - 1), images_.back().data()), ZQAL_OK);
        return id;
    }

    static ZQAL_PlayParams Params(uint32_t asset, double priority = 1.0) {
        ZQAL_PlayParams p{};
        p.assetId = asset;
        p.priority = priority;
        p.gain = 1.0;
        p.offset = -1.0;
        p.pitch = 1.0;
        p.listenerMask = 1;
        p.falloffFactor = 1.0f;
        p.emitterIndex = 0xFFFFFFFFu;
        return p;
    }
    uint32_t Play(uint32_t asset, double priority = 1.0, double gain = 1.0) {
        ZQAL_PlayParams p = Params(asset, priority);
        p.gain = gain;
        uint32_t id = 0;
        EXPECT_EQ(ZQAL_AudioPlay(&p, &id), ZQAL_OK);
        return id;
    }

    // One block of the device's output (interleaved stereo 16-bit).
    std::vector<int16_t> Mix(uint32_t frames) {
        std::vector<int16_t> out(size_t(frames) * 2, -1);
        Mixer_MixBlock(device_, out.data(), frames);
        Mixer_AdvanceSources(device_, frames);
        return out;
    }
    void Advance(int64_t ms) { TestNow() += ms * 1000000; }

    std::vector<ZQAL_EndOfPlaybackNotice> Notices() {
        std::vector<ZQAL_EndOfPlaybackNotice> out;
        ZQAL_EndOfPlaybackNotice n;
        while (ZQAL_PollEndOfPlayback(&n) == ZQAL_OK) out.push_back(n);
        return out;
    }
    static bool Flag(ZQAL_Result (*op)(uint32_t, uint8_t*), uint32_t id) {
        uint8_t v = 0xEE;
        op(id, &v);
        return v == 1;
    }

    bool started_ = false;
    bool haveGroup_ = false;
    ALCdevice_struct* device_ = nullptr;
    std::vector<std::vector<uint8_t>> images_;
};
