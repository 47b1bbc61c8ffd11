// The error word, the source state machine, buffers and loop points, formats and WAV images.
#include <cmath>
#include <cstring>
#include <string>

#include "AudioFixture.h"
#include "audio/library/mixer/ALFormat.h"
#include "audio/library/mixer/ALbuffer.h"
#include "audio/library/mixer/ALsource.h"
#include "audio/library/mixer/WavImage.h"

// A refused call stores its code in the error word, and reading that word resets it, so the second
// zqalGetError returns AL_NO_ERROR. The checks below depend on this: each error must be read
// before the next one is provoked.
TEST_F(AudioCoreTest, ErrorWordIsReadOnceAndNamed) {
    zqalDistanceModel(0xD009);
    EXPECT_EQ(zqalGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
    // The refused value was not stored: the model still holds its starting 0 until the valid call
    // below.
    EXPECT_EQ(context->distanceModel, 0u);
    zqalDistanceModel(AL_LINEAR_DISTANCE);
    EXPECT_EQ(context->distanceModel, AL_LINEAR_DISTANCE);
    EXPECT_STREQ(zqalGetErrorString(0xA006), "Unknown error");
    EXPECT_STREQ(zqalGetErrorString(AL_INVALID_NAME), "Invalid name");
    EXPECT_STREQ(zqalcGetString(device.get(), ALC_DEVICE_SPECIFIER), "ZQOpenAL Device");
    EXPECT_EQ(zqalcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
}

// Playing a source that has no data parks it in AL_PENDING instead of failing. The buffer is 8
// bytes of mono 16-bit, so 4 frames, and the two Mix(2) calls use it up exactly.
TEST_F(AudioCoreTest, PendingSourceStartsWhenABufferIsQueued) {
    const int16_t samples[4] = {1000, 2000, 3000, 4000};
    const uint32_t b = NewBuffer(AL_FORMAT_MONO16, samples, sizeof samples, 48000);
    const uint32_t s = NewSource();
    zqalSourcePlay(s);
    EXPECT_EQ(State(s), int32_t(AL_PENDING));
    zqalSourcei(s, AL_BUFFER, int32_t(b));  // refused: the source is pending
    EXPECT_EQ(zqalGetError(), AL_INVALID_VALUE);
    // Queueing is still accepted while the source is pending, unlike AL_BUFFER. The state changes
    // only inside the next Mix, which finds the data and starts the source.
    zqalSourceQueueBuffers(s, 1, &b);
    Mix(2);
    EXPECT_EQ(State(s), int32_t(AL_PLAYING));
    Mix(2);  // four frames played: the static source reaches its end
    EXPECT_EQ(State(s), int32_t(AL_STOPPED));
    ASSERT_FALSE(context->finished.empty());
    // A source that runs out of data is also reported by its id in the context's finished list.
    EXPECT_EQ(context->finished.back(), s);
}

TEST_F(AudioCoreTest, StopFadeAndGetters) {
    std::vector<int16_t> samples(4800, 1000);
    const uint32_t b = NewBuffer(AL_FORMAT_MONO16, samples.data(), int32_t(samples.size() * 2), 48000);
    const uint32_t s = NewSource();
    zqalSourcei(s, AL_BUFFER, int32_t(b));
    zqalSourcef(s, AL_SAMPLE_OFFSET, 100);
    // Starts at -1 so that the 0 checked below must have been written by the getter.
    float f = -1;
    zqalGetSourcef(s, AL_SAMPLE_OFFSET, &f);
    EXPECT_EQ(f, 0.0f);  // not playing: the offset reads 0
    // 1000 s at 48000 Hz would be frame 48,000,000, far beyond the 4800 frames (0.1 s) the buffer
    // holds.
    zqalSourcef(s, AL_SEC_OFFSET, 1000.0f);
    EXPECT_EQ(ALsource_Find(s)->playPosition, 4800u);  // held at the frame count
    zqalSourcePlay(s);
    Mix(16);  // at the end: the first advance stops it
    EXPECT_EQ(State(s), int32_t(AL_STOPPED));

    // Giving the buffer again before each round lets the stopped source play from a position short
    // of the end. The last round needs this, since it must still be playing after 16 of the 4800
    // frames in order to fade.
    zqalSourcei(s, AL_BUFFER, int32_t(b));
    zqalSourcef(s, AL_GAIN, 0.0f);
    zqalSourcePlay(s);
    Mix(16);
    // 9 is neither answer, so the check proves that zqalSourceStopFade wrote its result.
    uint8_t stopped = 9;
    zqalSourceStopFade(s, &stopped);  // current gain 0: stops at once
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(State(s), int32_t(AL_STOPPED));

    zqalSourcei(s, AL_BUFFER, int32_t(b));
    zqalSourcef(s, AL_GAIN, 1.0f);
    zqalSourcePlay(s);
    Mix(16);
    // With gain 1 there is something to fade, so the call answers 0 and leaves the source in
    // AL_FADING; only the next Mix brings it to AL_STOPPED.
    zqalSourceStopFade(s, &stopped);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(State(s), int32_t(AL_FADING));
    Mix(16);  // one faded block, then stopped
    EXPECT_EQ(State(s), int32_t(AL_STOPPED));

    int32_t i = 0;
    zqalGetSourcei(9999, AL_SOURCE_STATE, &i);
    EXPECT_EQ(zqalGetError(), AL_INVALID_NAME);
    zqalGetSourcei(s, 0x1234, &i);
    EXPECT_EQ(zqalGetError(), AL_INVALID_ENUM);
    zqalSourcef(s, AL_PITCH, -1.0f);
    EXPECT_EQ(zqalGetError(), AL_INVALID_VALUE);
    // A source without a leader reads back as -1, which is 0xFFFFFFFF once cast to unsigned.
    zqalGetSourcei(s, AL_SOURCE_SYNC_LEADER, &i);
    EXPECT_EQ(uint32_t(i), 0xFFFFFFFFu);
}

TEST_F(AudioCoreTest, DeletingABufferTakesItOffEverySourceThatHoldsIt) {
    // A source playing the buffer alone stops as at the end of its data; one with more queued goes on with the
    // next buffer; one that only holds it lets it go; none of them reads the freed record again.
    std::vector<float> samples(64, 0.5f), other(64, 0.25f);
    const uint32_t alone = NewSource(), queued = NewSource(), held = NewSource();
    // 64 floats of 4 bytes make 256 bytes, or 64 frames. The Mix(4) before the delete therefore
    // leaves both playing sources well inside this buffer.
    const uint32_t a = NewBuffer(AL_FORMAT_MONO_FLOAT32, samples.data(), 256, 48000);
    const uint32_t b = NewBuffer(AL_FORMAT_MONO_FLOAT32, other.data(), 256, 48000);
    zqalSourcei(alone, AL_BUFFER, int32_t(a));
    zqalSourcei(held, AL_BUFFER, int32_t(a));
    zqalSourcei(queued, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
    const uint32_t both[2] = {a, b};
    zqalSourceQueueBuffers(queued, 2, both);
    zqalSourcePlay(alone);
    zqalSourcePlay(queued);
    Mix(4);
    ASSERT_EQ(State(alone), int32_t(AL_PLAYING));
    ASSERT_EQ(State(queued), int32_t(AL_PLAYING));
    // Emptied so that the size check below counts only the sources finished by the delete.
    context->finished.clear();
    zqalDeleteBuffers(1, &a);
    EXPECT_EQ(zqalGetError(), AL_NO_ERROR);
    struct Case {
        uint32_t source;
        int32_t state, hasBuffer, buffersQueued;
    } cases[] = {
        {alone, int32_t(AL_STOPPED), 0, 0},
        {queued, int32_t(AL_PLAYING), 1, 1},
        {held, int32_t(AL_INITIAL), 0, 0},
    };
    for (const Case& c : cases) {
        // Both start at -1, a value no row expects, so a getter that wrote nothing would show up.
        int32_t has = -1, count = -1;
        zqalGetSourcei(c.source, AL_BUFFER, &has);
        zqalGetSourcei(c.source, AL_BUFFERS_QUEUED, &count);
        EXPECT_EQ(State(c.source), c.state) << c.source;
        EXPECT_EQ(has, c.hasBuffer) << c.source;
        EXPECT_EQ(count, c.buffersQueued) << c.source;
    }
    // Moving on to the next queued buffer is not a finish, and the source that never played is not
    // reported either.
    ASSERT_EQ(context->finished.size(), 1u);
    EXPECT_EQ(context->finished[0], alone);
    // The queued source now plays the next buffer from its start.
    const std::vector<float> out = Mix(4);
    // 0.25 / sqrt(2) is about 0.177. Samples still coming from the deleted buffer would give about
    // 0.354.
    EXPECT_NEAR(out[0], 0.25f / std::sqrt(2.0f), 1e-6);
}

// Freed ids are reused like a stack before new ones are made. If the first three were 1, 2, 3,
// deleting 1 and then 3 makes the next three 3, 1, 4.
TEST_F(AudioCoreTest, DeletedSourceIdsComeBackLastDeletedFirst) {
    uint32_t ids[3];
    zqalGenSources(3, ids);
    zqalDeleteSources(1, &ids[0]);
    zqalDeleteSources(1, &ids[2]);
    uint32_t again[3];
    zqalGenSources(3, again);
    EXPECT_EQ(again[0], ids[2]);
    EXPECT_EQ(again[1], ids[0]);
    EXPECT_EQ(again[2], ids[2] + 1);
}

TEST_F(AudioCoreTest, SyncGroupStartsOnlyWhenEveryMemberHasData) {
    const int16_t samples[64] = {};
    const uint32_t b = NewBuffer(AL_FORMAT_MONO16, samples, sizeof samples, 48000);
    const uint32_t leader = NewSource(), member = NewSource();
    // The link is made before either source plays. The leader then has data but must wait in
    // AL_PENDING for the member, and the Mix after the member's buffer arrives starts both.
    zqalSourcei(member, AL_SOURCE_SYNC_LEADER, int32_t(leader));
    zqalSourcei(leader, AL_BUFFER, int32_t(b));
    zqalSourcePlay(leader);
    zqalSourcePlay(member);
    Mix(4);
    EXPECT_EQ(State(leader), int32_t(AL_PENDING));
    EXPECT_EQ(State(member), int32_t(AL_PENDING));
    zqalSourceQueueBuffers(member, 1, &b);
    Mix(4);
    EXPECT_EQ(State(leader), int32_t(AL_PLAYING));
    EXPECT_EQ(State(member), int32_t(AL_PLAYING));
}

TEST_F(AudioCoreTest, LoopPoints) {
    // 48000 frames at 48000 Hz last one second, so a loop point in seconds times 48000 is its
    // frame: 0.5 becomes 24000.
    std::vector<int16_t> samples(48000);
    const uint32_t b = NewBuffer(AL_FORMAT_MONO16, samples.data(), int32_t(samples.size() * 2), 48000);
    const uint32_t s = NewSource();
    zqalSourcei(s, AL_BUFFER, int32_t(b));
    ALbuffer* buffer = ALsource_Find(s)->currentBuffer;
    auto range = [&](uint32_t source) { return Source_LoopRange(ALsource_Find(source), buffer); };
    zqalSourceLoopPoint(s, AL_LOOP_POINT_START, 0.5);
    EXPECT_EQ(range(s).start, 24000u);
    zqalSourceLoopPoint(s, AL_LOOP_POINT_END, 0.0);  // 0 means the end
    EXPECT_EQ(range(s).end, 48000u);
    // 0.25 s is frame 12000, below the start at 24000. Raising the end to 24001 keeps the loop at
    // least one frame long.
    zqalSourceLoopPoint(s, AL_LOOP_POINT_END, 0.25);  // at or below the start: start + 1
    EXPECT_EQ(range(s).end, 24001u);
    // The points are the source's own: another source of the buffer loops over all of it, and so does the source
    // once it is given the buffer again.
    const uint32_t other = NewSource();
    zqalSourcei(other, AL_BUFFER, int32_t(b));
    EXPECT_EQ(range(other).start, 0u);
    EXPECT_EQ(range(other).end, 48000u);
    zqalSourceLoopPoint(other, AL_LOOP_POINT_START, 0.75);
    EXPECT_EQ(range(other).start, 36000u);
    EXPECT_EQ(range(s).start, 24000u);
    EXPECT_EQ(range(s).end, 24001u);
    zqalSourcei(s, AL_BUFFER, int32_t(b));
    EXPECT_EQ(range(s).start, 0u);
    EXPECT_EQ(range(s).end, 48000u);
    zqalBufferData(b, 0x1204, samples.data(), 4, 48000);
    EXPECT_EQ(zqalGetError(), AL_INVALID_ENUM);
    // A stereo 16-bit frame takes 4 bytes, so 6 bytes are one and a half frames.
    zqalBufferData(b, AL_FORMAT_STEREO16, samples.data(), 6, 48000);  // not whole frames
    EXPECT_EQ(zqalGetError(), AL_INVALID_VALUE);
}

// FormatFromLayout takes channels, then bytes per sample. A layout without a format, such as 3
// channels, gives 0xFFFFFFFF, while the reverse lookups answer 0 for a code they don't know.
TEST(ALFormat, Layouts) {
    EXPECT_EQ(FormatFromLayout(2, 2), AL_FORMAT_STEREO16);
    EXPECT_EQ(FormatFromLayout(3, 2), 0xFFFFFFFFu);
    EXPECT_EQ(FormatFromLayout(6, 4), AL_FORMAT_51CHN32);
    EXPECT_EQ(FormatChannels(0x1207), 0u);
    EXPECT_EQ(FormatBytesPerSample(0x1207), 0u);
    EXPECT_EQ(FormatChannels(AL_FORMAT_71CHN16), 8u);
    EXPECT_EQ(FormatBytesPerSample(AL_FORMAT_STEREO_DOUBLE), 8u);
}

namespace {

// Appends the bytes in the machine's own order, which matches RIFF's little-endian fields on a
// little-endian host.
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

// A RIFF image from chunks given as (id, body).
std::string Riff(const std::vector<std::pair<std::string, std::string>>& chunks) {
    std::string body = "WAVE";
    for (auto& c : chunks) {
        body += c.first;
        Put32(body, uint32_t(c.second.size()));
        body += c.second;
        // RIFF chunks start on even offsets. The pad byte is not counted in the chunk's size:
        // "abc" is written with size 3 but takes 4 bytes.
        if (c.second.size() & 1) body += '\0';
    }
    std::string out = "RIFF";
    // The outer size covers all that follows the 8-byte header, including the "WAVE" id already in
    // body.
    Put32(out, uint32_t(body.size()));
    return out + body;
}

// Builds the 16-byte fmt body, plus extra zero bytes for longer forms. For 2 channels, 44100 Hz
// and 16 bits, the byte rate is 176400 and the frame size 4.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
    std::string f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * channels * bits / 8);
    Put16(f, uint16_t(channels * bits / 8));
    Put16(f, bits);
    f.append(extra, '\0');
    return f;
}

}  // namespace

TEST(WavImage, ParsesAndRefuses) {
    const std::string data(8, '\x10');
    // Only the RIFF form with format tag 1 and a full fmt chunk ahead of the data is accepted. The
    // odd LIST row passes only if the parser steps over the pad byte. The truncated row is cut at
    // byte 40: the header takes 12 bytes and the fmt chunk 24, so the image ends right after the
    // "data" id, before its size.
    struct Case {
        const char* what;
        std::string image;
        bool ok;
    } cases[] = {
        {"plain", Riff({{"fmt ", Fmt(1, 2, 44100, 16)}, {"data", data}}), true},
        {"18-byte fmt", Riff({{"fmt ", Fmt(1, 1, 22050, 8, 2)}, {"data", data}}), true},
        {"odd LIST before data", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"LIST", "abc"}, {"data", data}}), true},
        {"float", Riff({{"fmt ", Fmt(3, 1, 48000, 32)}, {"data", data}}), false},
        {"no fmt before data", Riff({{"data", data}, {"fmt ", Fmt(1, 1, 8000, 16)}}), false},
        {"short fmt", Riff({{"fmt ", Fmt(1, 1, 8000, 16).substr(0, 12)}, {"data", data}}), false},
        {"not RIFF", "RIFX" + Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", data}}).substr(4), false},
        {"truncated data", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", data}}).substr(0, 40), false},
        {"tiny", "RIF", false},
    };
    for (const Case& c : cases) {
        WavImageInfo info{};
        EXPECT_EQ(ParseWavImage(reinterpret_cast<const uint8_t*>(c.image.data()), c.image.size(), &info), c.ok)
            << c.what;
        if (c.ok) {
            EXPECT_EQ(info.size, data.size()) << c.what;
        }
    }
}

// A WAV image of sample rate 0 (or one that truncates to 0) gives no buffer, and leaves none behind: a source
// would play it for ever without moving through its frames.
TEST_F(AudioCoreTest, WavImageOfSampleRateZeroGivesNoBuffer) {
    std::string pcm;
    // The cast keeps the bit pattern of negative samples: -100 is stored as 0xFF9C.
    for (int16_t v : {100, -100}) Put16(pcm, uint16_t(v));
    const std::string rate0 = Riff({{"fmt ", Fmt(1, 1, 0, 16)}, {"data", pcm}});
    EXPECT_EQ(zqalBufferFromWavImage(reinterpret_cast<const uint8_t*>(rate0.data()), uint32_t(rate0.size())), 0u);
    // A rate of 0.5 truncates to 0 and is refused, while 1.0 below is just enough for a buffer.
    EXPECT_EQ(BufferFromPcm(pcm.data(), uint32_t(pcm.size()), 1, 16, 0.5f), 0u);
    const uint32_t id = BufferFromPcm(pcm.data(), uint32_t(pcm.size()), 1, 16, 1.0f);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(ALbuffer_Find(id)->frequency, 1u);
    // The two refused buffers, made just before this one, were deleted.
    EXPECT_EQ(ALbuffer_Find(id - 1), nullptr);
    EXPECT_EQ(ALbuffer_Find(id - 2), nullptr);
}

// The 8 bytes of samples at 4 bytes per stereo frame give 2 frames.
TEST_F(AudioCoreTest, WavImageBecomesABufferOverItsData) {
    std::string pcm;
    for (int16_t v : {100, -100, 200, -200}) Put16(pcm, uint16_t(v));
    const std::string image = Riff({{"fmt ", Fmt(1, 2, 44100, 16)}, {"data", pcm}});
    const uint32_t id = zqalBufferFromWavImage(reinterpret_cast<const uint8_t*>(image.data()), uint32_t(image.size()));
    ASSERT_NE(id, 0u);
    ALbuffer* b = ALbuffer_Find(id);
    EXPECT_EQ(b->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(b->frameCount, 2u);
    EXPECT_EQ(b->frequency, 44100u);
    // The buffer points into the caller's image instead of copying it, so the image must outlive
    // any use of the buffer. The data chunk comes last and needs no padding, which is why its
    // samples start pcm.size() bytes before the end.
    EXPECT_EQ(b->data, reinterpret_cast<const uint8_t*>(image.data()) + image.size() - pcm.size());
    const std::string bits24 = Riff({{"fmt ", Fmt(1, 1, 44100, 24)}, {"data", pcm}});
    EXPECT_EQ(zqalBufferFromWavImage(reinterpret_cast<const uint8_t*>(bits24.data()), uint32_t(bits24.size())), 0u);
}
