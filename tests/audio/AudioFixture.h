/*
 * Gives tests a stereo float device with a current context and a mixer, and no thread behind them.
 * SetUp makes the device first, because the context is created from it; tests then make sources
 * and buffers by id. Mix plays the driving thread's part: it mixes one block and then advances the
 * sources, so successive calls give successive stretches of sound.
 */
#pragma once
// A context on a device that no thread drives: the tests mix blocks themselves.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/library/HostServices.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"
#include "audio/library/mixer/ALCdevice.h"
#include "audio/library/mixer/AudioMixer.h"
#include "audio/library/mixer/Spatialise.h"

inline void QuietLog(int32_t, const char*, ...) {}

inline void InstallDefaultHost() {
    ZQAL_SetAllocator(nullptr);
    ZQAL_SetFilesystem(nullptr);
    ZQAL_LoggingCallbacks quiet{QuietLog};
    ZQAL_SetLogging(&quiet);
    ZQAL_SetMutex(nullptr);
    ZQAL_SetThread(nullptr);
}

class AudioCoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallDefaultHost();
        device = std::make_unique<ALCdevice_struct>();
        SetFormat(AL_FORMAT_STEREO_FLOAT32);
        context = zqalcCreateContext(device.get());
        zqalcMakeContextCurrent(context);
        mixer = std::make_unique<AudioMixer>();
        // Reading the error clears it, as in OpenAL, so a test does not see one left by the
        // set-up.
        zqalGetError();
    }
    void TearDown() override {
        // The mixer goes before the context, which is made non-current before it is destroyed; the
        // device outlives both.
        mixer.reset();
        zqalcMakeContextCurrent(nullptr);
        zqalcDestroyContext(context);
    }
    void SetFormat(uint32_t format) {
        device->alFormat = format;
        Device_SetupSpeakers(device.get());
    }
    uint32_t NewSource() {
        uint32_t id = 0;
        zqalGenSources(1, &id);
        return id;
    }
    uint32_t NewBuffer(uint32_t format, const void* data, int32_t bytes, int32_t frequency) {
        uint32_t id = 0;
        zqalGenBuffers(1, &id);
        zqalBufferData(id, format, data, bytes, frequency);
        return id;
    }
    int32_t State(uint32_t source) {
        int32_t s = 0;
        zqalGetSourcei(source, AL_SOURCE_STATE, &s);
        return s;
    }
    // One block of float output.
    std::vector<float> Mix(uint32_t frames) {
        // No normal sample is near -99, so one the mixer leaves unwritten stands out.
        std::vector<float> out(size_t(frames) * device->channelCount, -99.0f);
        Mixer_MixBlock(device.get(), out.data(), frames);
        Mixer_AdvanceSources(device.get(), frames);
        return out;
    }

    std::unique_ptr<ALCdevice_struct> device;
    ALCcontext* context = nullptr;
    std::unique_ptr<AudioMixer> mixer;
};
