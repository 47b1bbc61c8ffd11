// The null device on a fake clock, the fallback when no output opens, and the WASAPI-shaped output and capture
// devices through SDL's disk driver: a known signal rendered into a file and read back, and a file captured.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "../core/WaitFor.h"
#include "AudioFixture.h"
#include "audio/library/ZQAL.h"
#include "audio/library/mixer/CaptureDevice.h"
#include "audio/library/mixer/NullDevice.h"
#include "audio/library/mixer/WasapiDevice.h"
#include "os/kernel32/OS_Process.h"

namespace {

// A steady clock that moves only when the test steps it; the device's 1 ms sleeps wait for each step, so after a
// step returns the mixing thread has done everything due at the new time and sleeps again.
struct FakeClock {
    std::mutex m;
    std::condition_variable cv;
    int64_t now = 1000000000;
    int tickets = 0;
    bool sleeping = false;
    bool released = false;

    static FakeClock* s_clock;
    static int64_t Now() {
        std::lock_guard<std::mutex> hold(s_clock->m);
        return s_clock->now;
    }
    static void Sleep(int32_t) {
        FakeClock& c = *s_clock;
        std::unique_lock<std::mutex> hold(c.m);
        c.sleeping = true;
        c.cv.notify_all();
        c.cv.wait(hold, [&] { return c.tickets > 0 || c.released; });
        if (c.tickets > 0) c.tickets--;
        c.sleeping = false;
        c.cv.notify_all();
    }
    void Step(int64_t ns) {
        std::unique_lock<std::mutex> hold(m);
        cv.wait(hold, [&] { return sleeping || released; });
        now += ns;
        tickets = 1;
        cv.notify_all();
        cv.wait(hold, [&] { return (tickets == 0 && sleeping) || released; });
    }
    void Release() {
        std::lock_guard<std::mutex> hold(m);
        released = true;
        cv.notify_all();
    }
};
FakeClock* FakeClock::s_clock = nullptr;

std::vector<std::string> s_logLines;
std::mutex s_logLock;
void RecordLog(int32_t, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(s_logLock);
    s_logLines.push_back(text);
}

std::string TempPath(const char* name) { return std::string(TAVELL_BINARY_DIR) + "/" + name; }

}  // namespace

TEST(NullDevice, SoundEndsOnTimeOnAFakeClock) {
    InstallDefaultHost();
    FakeClock clock;
    FakeClock::s_clock = &clock;
    SteadyClock_SetSource(FakeClock::Now);
    ZQAL_ThreadCallbacks threads{DefaultThreadCreate, DefaultThreadJoin, FakeClock::Sleep, DefaultThreadStopRequested};
    ZQAL_SetThread(&threads);
    {
        ALCcontext* context = zqalcCreateContext(nullptr);
        zqalcMakeContextCurrent(context);
        AudioMixer mixer;
        std::vector<int16_t> samples(4800, 1000);  // 0.1 s
        uint32_t b = 0, s = 0;
        zqalGenBuffers(1, &b);
        zqalBufferData(b, AL_FORMAT_MONO16, samples.data(), int32_t(samples.size() * 2), 48000);
        zqalGenSources(1, &s);
        zqalSourcei(s, AL_BUFFER, int32_t(b));
        zqalSourcePlay(s);
        auto* device = new ALCdevice_null();
        Device_SetupSpeakers(device);
        zqalcSetContextsDevice(context, device);
        device->StartMixThread();
        auto state = [s] {
            int32_t v = 0;
            zqalGetSourcei(s, AL_SOURCE_STATE, &v);
            return uint32_t(v);
        };
        // Blocks of 1600 frames (33.3 ms): the third one, due at 100 ms, plays the last frames and ends the sound.
        int stoppedAt = -1;
        for (int ms = 1; ms <= 120 && stoppedAt < 0; ++ms) {
            clock.Step(1000000);
            if (state() == AL_STOPPED) stoppedAt = ms;
        }
        EXPECT_EQ(stoppedAt, 100);
        clock.Release();
        zqalcCloseDevice(device);
        zqalcMakeContextCurrent(nullptr);
        zqalcDestroyContext(context);
    }
    SteadyClock_SetSource(nullptr);
    ZQAL_SetThread(nullptr);
}

TEST(OutputDevice, FallsBackToTheNullDeviceWithoutAnEndpoint) {
    InstallDefaultHost();
    ZQAL_LoggingCallbacks log{RecordLog};
    ZQAL_SetLogging(&log);
    s_logLines.clear();
    OS_SetEnvironmentVariable("SDL_AUDIODRIVER", "no-such-driver");
    ALCdevice_struct* device = zqalcOpenDevice();
    OS_SetEnvironmentVariable("SDL_AUDIODRIVER", "dummy");
    ASSERT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
    {
        std::lock_guard<std::mutex> hold(s_logLock);
        ASSERT_EQ(s_logLines.size(), 2u);
        EXPECT_EQ(s_logLines[0], "Warning: Could not initialize audio output device. Falling back to dummy device.\n");
        EXPECT_EQ(s_logLines[1], "Note: No audio will be heard.\n");
    }
    EXPECT_EQ(device->channelCount, 2u);
    zqalcCloseDevice(device);
    InstallDefaultHost();
}

TEST(OutputDevice, RendersAKnownSignalThroughTheDiskDriver) {
    InstallDefaultHost();
    const std::string path = TempPath("audio_disk_out.raw");
    std::remove(path.c_str());
    OS_SetEnvironmentVariable("SDL_AUDIODRIVER", "disk");
    OS_SetEnvironmentVariable("SDL_DISKAUDIOFILE", path.c_str());
    ALCcontext* context = zqalcCreateContext(nullptr);
    zqalcMakeContextCurrent(context);
    auto mixer = std::make_unique<AudioMixer>();
    ALCdevice_struct* device = zqalcOpenDevice();
    ASSERT_EQ(dynamic_cast<ALCdevice_null*>(device), nullptr) << "the disk driver gives an output endpoint";
    EXPECT_EQ(device->alFormat, AL_FORMAT_STEREO_FLOAT32);
    EXPECT_EQ(device->frequency, 48000u);
    zqalcSetContextsDevice(context, device);
    // A ramp whose every frame differs: left (k + 1) / 10000, right the negative.
    const uint32_t frames = 4800;
    std::vector<float> ramp(frames * 2);
    for (uint32_t k = 0; k < frames; ++k) ramp[k * 2] = float(k + 1) / 10000.0f, ramp[k * 2 + 1] = -ramp[k * 2];
    uint32_t b = 0, s = 0;
    zqalGenBuffers(1, &b);
    zqalBufferData(b, AL_FORMAT_STEREO_FLOAT32, ramp.data(), int32_t(ramp.size() * 4), 48000);
    zqalGenSources(1, &s);
    zqalSourcei(s, AL_BUFFER, int32_t(b));
    zqalSourcei(s, AL_SOURCE_NON_SPATIAL, 1);
    zqalSourcePlay(s);
    EXPECT_TRUE(WaitFor(
        [s] {
            int32_t v = 0;
            zqalGetSourcei(s, AL_SOURCE_STATE, &v);
            return uint32_t(v) == AL_STOPPED;
        },
        20000));
    // The endpoint buffer still holds the end of the sound: let the driver write a few periods more.
    EXPECT_TRUE(WaitFor(
        [&] {
            std::ifstream f(path, std::ios::binary | std::ios::ate);
            return f && uint64_t(f.tellg()) >= uint64_t(frames + 4 * 960) * 8;
        },
        20000));
    zqalcCloseDevice(device);
    zqalcSetContextsDevice(context, nullptr);
    mixer.reset();
    zqalcMakeContextCurrent(nullptr);
    zqalcDestroyContext(context);
    OS_SetEnvironmentVariable("SDL_AUDIODRIVER", "dummy");

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> written(bytes.size() / 4);
    std::memcpy(written.data(), bytes.data(), written.size() * 4);
    // Silence may come before, between (an underrun) and after; the sound itself arrives whole and in order, less
    // its last frame (the step that leaves the data ends the render).
    std::vector<float> heard;
    for (size_t i = 0; i + 1 < written.size(); i += 2)
        if (written[i] != 0.0f || written[i + 1] != 0.0f) heard.insert(heard.end(), {written[i], written[i + 1]});
    ASSERT_EQ(heard.size(), size_t(frames - 1) * 2);
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], ramp[i]) << i;
}

// An endpoint of 3 or 5 channels (2.1, 4.1) has no speaker layout of its own and is mixed as mono, but takes
// frames of its own width: each channel of each frame carries the mono mix. (The mono block written as it was
// filled only the first third or fifth of the endpoint's buffer, the frames spread across the channels.)
TEST_F(AudioCoreTest, AnEndpointOfThreeOrFiveChannelsHearsTheMonoMixOnEveryChannel) {
    const uint32_t frames = 64;
    std::vector<float> ramp(frames);
    for (uint32_t k = 0; k < frames; ++k) ramp[k] = float(k + 1) / 128.0f;
    const uint32_t b = NewBuffer(AL_FORMAT_MONO_FLOAT32, ramp.data(), int32_t(ramp.size() * 4), 48000);
    for (uint16_t channels : {uint16_t(1), uint16_t(3), uint16_t(5)}) {
        WAVEFORMATEX mix{};
        mix.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        mix.nChannels = channels;
        mix.wBitsPerSample = 32;
        ALCdevice_wasapi endpoint;
        endpoint.alFormat = WasapiDevice_FormatFromMixFormat(&mix);
        EXPECT_EQ(endpoint.alFormat, AL_FORMAT_MONO_FLOAT32);
        endpoint.channelCount = endpoint.endpointChannels = channels;
        Device_SetupSpeakers(&endpoint);
        const uint32_t s = NewSource();
        zqalSourcei(s, AL_BUFFER, int32_t(b));
        zqalSourcei(s, AL_SOURCE_NON_SPATIAL, 1);
        zqalSourcePlay(s);
        std::vector<float> out(size_t(frames) * channels, -99.0f);
        endpoint.RenderBlock(reinterpret_cast<uint8_t*>(out.data()), frames);
        zqalSourceStop(s);
        // The last frame is the one the step that leaves the data renders, which is not counted.
        for (uint32_t f = 0; f + 1 < frames; ++f)
            for (uint32_t c = 0; c < channels; ++c)
                ASSERT_EQ(out[size_t(f) * channels + c], ramp[f]) << channels << " channels, frame " << f << ", " << c;
    }
}

namespace {

// Points SDL's disk driver at a file of the signal (mono floats) as its capture input and returns the capture
// device names (null when there are none).
const char* UseDiskCapture(const std::string& path, const std::vector<float>& signal) {
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(signal.data()), std::streamsize(signal.size() * 4));
    }
    OS_SetEnvironmentVariable("SDL_AUDIODRIVER", "disk");
    OS_SetEnvironmentVariable("SDL_DISKAUDIOFILEIN", path.c_str());
    OS_SetEnvironmentVariable("SDL_DISKAUDIOFILE", TempPath("audio_disk_unused.raw").c_str());
    return zqalcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
}

}  // namespace

TEST(CaptureDevice, CapturesTheDiskDriversInputFile) {
    InstallDefaultHost();
    const std::string path = TempPath("audio_disk_in.raw");
    // 0.2 s of silence, then one second of distinct values, as 16 kHz mono floats.
    std::vector<float> signal(3200, 0.0f);
    for (int i = 0; i < 16000; ++i) signal.push_back(float(i + 1) / 20000.0f);
    const char* names = UseDiskCapture(path, signal);
    ASSERT_NE(names, nullptr);
    ASSERT_NE(names[0], '\0');
    EXPECT_EQ(zqalcCaptureOpenDevice("no such microphone", 16000, AL_FORMAT_MONO16, 32000), nullptr);
    ALCdevice_struct* device = zqalcCaptureOpenDevice(names, 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(device, nullptr);
    zqalcCaptureStart(device);
    std::vector<int16_t> got;
    WaitFor(
        [&] {
            int32_t n = 0;
            zqalcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &n);
            std::vector<int16_t> chunk(static_cast<size_t>(n));
            const uint32_t bytes = zqalcCaptureSamples(device, chunk.data(), uint32_t(n));
            got.insert(got.end(), chunk.begin(), chunk.begin() + bytes / 2);
            return got.size() > 3200 + 16000;
        },
        30000);
    zqalcCaptureStop(device);
    zqalcCaptureCloseDevice(device);
    OS_SetEnvironmentVariable("SDL_AUDIODRIVER", "dummy");
    // Find where the signal starts (the packets before recording began are stored as silence).
    size_t first = 0;
    while (first < got.size() && got[first] == 0) ++first;
    ASSERT_LT(first, got.size());
    int index = -1;
    for (int i = 0; i < 16000 && index < 0; ++i)
        if (int16_t(float(i + 1) / 20000.0f * 32767.0f) == got[first]) index = i;
    ASSERT_GE(index, 0);
    const size_t run = std::min<size_t>(4000, size_t(16000 - index));
    ASSERT_GE(got.size() - first, run);
    for (size_t k = 0; k < run; ++k)
        ASSERT_EQ(got[first + k], int16_t(float(index + k + 1) / 20000.0f * 32767.0f)) << k;
}

// A recording that nobody reads for longer than its ring holds: the ring fills, the newest samples are dropped,
// and the samples captured once it is read again are whole ones, not halves of two.
TEST(CaptureDevice, AFullRingDropsWholeSamplesAndReadsOnAligned) {
    InstallDefaultHost();
    const std::string path = TempPath("audio_disk_in_full.raw");
    // Six seconds of one value whose two bytes differ (0x1234), as 16 kHz mono floats.
    const int16_t value = 0x1234;
    const std::vector<float> signal(16000 * 6, (float(value) + 0.5f) / 32767.0f);
    const char* names = UseDiskCapture(path, signal);
    ASSERT_NE(names, nullptr);
    ALCdevice_struct* device = zqalcCaptureOpenDevice(names, 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(device, nullptr);
    zqalcCaptureStart(device);
    // The ring of 64000 bytes holds 31999 whole samples at most.
    auto waiting = [device] {
        int32_t n = 0;
        zqalcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &n);
        return n;
    };
    EXPECT_TRUE(WaitFor([&] { return waiting() >= 31999; }, 30000));
    std::vector<int16_t> got(32000);
    zqalcCaptureSamples(device, got.data(), uint32_t(waiting()));
    std::vector<int16_t> later;
    WaitFor(
        [&] {
            std::vector<int16_t> chunk(static_cast<size_t>(waiting()));
            const uint32_t bytes = zqalcCaptureSamples(device, chunk.data(), uint32_t(chunk.size()));
            later.insert(later.end(), chunk.begin(), chunk.begin() + bytes / 2);
            return later.size() >= 1600;
        },
        30000);
    zqalcCaptureStop(device);
    zqalcCaptureCloseDevice(device);
    OS_SetEnvironmentVariable("SDL_AUDIODRIVER", "dummy");
    std::remove(path.c_str());
    ASSERT_GE(later.size(), 1600u);
    for (size_t i = 0; i < later.size(); ++i) ASSERT_EQ(later[i], value) << i;
}

namespace {

// Host allocations not yet given back, counted by an allocator over calloc.
std::atomic<int64_t> s_liveAllocations{0};
void* CountedAlloc(size_t size) {
    ++s_liveAllocations;
    return std::calloc(1, size ? size : 1);
}
void* CountedAllocAligned(size_t alignment, size_t size) {
    ++s_liveAllocations;
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
void CountedFree(void* p) {
    if (p != nullptr) --s_liveAllocations;
    std::free(p);
}

}  // namespace

// A recording started and stopped again and again (a game's microphone switch) gives back its device each time.
TEST(CaptureDevice, AnInputStoppedGivesBackItsDevice) {
    InstallDefaultHost();
    const std::string path = TempPath("audio_disk_in_switch.raw");
    {
        std::vector<float> silence(1600, 0.0f);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(silence.data()), std::streamsize(silence.size() * 4));
    }
    OS_SetEnvironmentVariable("SDL_AUDIODRIVER", "disk");
    OS_SetEnvironmentVariable("SDL_DISKAUDIOFILEIN", path.c_str());
    OS_SetEnvironmentVariable("SDL_DISKAUDIOFILE", TempPath("audio_disk_unused.raw").c_str());
    ZQAL_AllocatorCallbacks counted{CountedAlloc, CountedAllocAligned, CountedFree};
    ZQAL_SetAllocator(&counted);
    int64_t afterFirst = 0;
    for (int round = 0; round < 4; ++round) {
        uint32_t handle = 99;
        ASSERT_EQ(ZQAL_InputStart(0, &handle), ZQAL_OK) << ZQAL_GetLastError();
        EXPECT_EQ(ZQAL_InputStop(handle), ZQAL_OK);
        if (round == 0) afterFirst = s_liveAllocations;
        EXPECT_EQ(s_liveAllocations, afterFirst) << "round " << round;
    }
    uint32_t active = 9;
    ZQAL_InputGetActiveCount(&active);
    EXPECT_EQ(active, 0u);
    InstallDefaultHost();
    OS_SetEnvironmentVariable("SDL_AUDIODRIVER", "dummy");
}

TEST(CaptureDevice, ConversionAndRing) {
    InstallDefaultHost();
    // 48 kHz stereo float: one output per three frames, the average of left and right.
    std::vector<float> packet(12 * 2);
    for (int i = 0; i < 12; ++i) packet[size_t(i) * 2] = 0.5f, packet[size_t(i) * 2 + 1] = float(i) / 12.0f;
    int16_t out[2048];
    const int32_t n = CaptureDevice_ConvertPacket(reinterpret_cast<const uint8_t*>(packet.data()), 12, 2, 32, 48000, out);
    ASSERT_EQ(n, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(out[k], int16_t((0.5f * 32767.0f + float(k * 3) / 12.0f * 32767.0f) * 0.5f)) << k;
    const int16_t mono[3] = {5, -6, 7};
    ASSERT_EQ(CaptureDevice_ConvertPacket(reinterpret_cast<const uint8_t*>(mono), 3, 1, 16, 16000, out), 3);
    EXPECT_EQ(out[1], -6);
    EXPECT_EQ(CaptureDevice_ConvertPacket(reinterpret_cast<const uint8_t*>(mono), 3, 3, 16, 16000, out), -1);
    RingBuffer ring(8);
    EXPECT_EQ(ring.Write("abcdefghij", 10), 7u);  // one byte always stays free
    char back[16] = {};
    EXPECT_EQ(ring.Read(back, 16), 7u);
    EXPECT_STREQ(back, "abcdefg");
    EXPECT_EQ(ring.Available(), 0u);
    // A ring whose size is no power of two, once its writer has wrapped round behind the reader.
    RingBuffer odd(10);
    struct Step {
        uint32_t write, read, written, readBack, available;
    } steps[] = {
        {7, 7, 7, 7, 0},
        {5, 0, 5, 0, 5},   // the write index wraps to 2, the read index stays at 7
        {6, 0, 4, 0, 9},   // only the free bytes are taken
        {0, 16, 0, 9, 0},  // a read takes what waits and no more
    };
    const char* text = "0123456789abcdefghij";
    for (const Step& st : steps) {
        EXPECT_EQ(odd.Write(text, st.write), st.written) << st.write;
        char got[16];
        EXPECT_EQ(odd.Read(got, st.read), st.readBack) << st.read;
        EXPECT_EQ(odd.Available(), st.available) << st.write << " " << st.read;
    }
}
