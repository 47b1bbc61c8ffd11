// Decoded streams: Ogg Vorbis made at test time by the encoder, decoded from a file and from memory, seeked and
// looped; WAV file streams with their header checks; buffer queues between the decoding and playing sides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../core/WaitFor.h"
#include "AudioFixture.h"
#include "audio/library/BufferQueue.h"
#include "audio/library/CompressedAudioStream.h"
#include "os/kernel32/OS_Process.h"

namespace {

std::string TempPath(const std::string& name) { return std::string(TAVELL_BINARY_DIR) + "/" + name; }

void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

std::string WavFile(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                    const std::string& after = "") {
    std::string f = "WAVEfmt ";
    Put32(f, 16);
    Put16(f, 1);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * channels * bits / 8);
    Put16(f, uint16_t(channels * bits / 8));
    Put16(f, bits);
    f += "data";
    Put32(f, uint32_t(data.size()));
    f += data + after;
    std::string out = "RIFF";
    Put32(out, uint32_t(f.size()));
    return out + f;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// One second of a 440 Hz sine at 48 kHz, 16-bit on every channel, encoded by oggenc; empty when the encoder is
// missing.
std::string MakeOgg(std::vector<int16_t>* pcm, uint16_t channels = 1) {
    std::string data;
    for (int i = 0; i < 48000; ++i) {
        const int16_t v = int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * i / 48000.0)));
        pcm->push_back(v);
        for (uint16_t c = 0; c < channels; ++c) Put16(data, uint16_t(v));
    }
    const std::string name = "stream_sine" + std::to_string(channels);
    const std::string wav = TempPath(name + ".wav"), ogg = TempPath(name + ".ogg");
    // The encoder reads a WAV of any channel count (the player's own WAV streams take only 1 or 2).
    WriteFile(wav, WavFile(channels, 48000, 16, data));
    std::remove(ogg.c_str());
    int pid = 0;
    if (OS_Process_Spawn("/usr/bin/oggenc", {"oggenc", "-Q", "-q", "6", "-o", ogg, wav}, nullptr, {}, &pid) != 0)
        return "";
    int status = -1;
    WaitFor([&] { return !OS_Process_IsRunning(pid, &status); }, 60000);
    return status == 0 ? ogg : "";
}

class StreamsTest : public ::testing::Test {
  protected:
    void SetUp() override { InstallDefaultHost(); }
};

}  // namespace

TEST_F(StreamsTest, VorbisFileDecodesSeeksAndLoops) {
    std::vector<int16_t> pcm;
    const std::string ogg = MakeOgg(&pcm);
    ASSERT_FALSE(ogg.empty()) << "oggenc (vorbis-tools) is needed";
    StreamInfo info;
    ASSERT_TRUE(VorbisFileStream_ProbeFile(ogg.c_str(), info));
    EXPECT_EQ(info.frequency, 48000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_DOUBLE_EQ(info.duration, 1.0);

    VorbisFileStream stream(ogg.c_str());
    stream.Open();
    ASSERT_EQ(stream.GetState(), kStreamOpen);
    EXPECT_EQ(stream.TotalFrames(), 48000);
    std::vector<uint8_t> memory(200000);
    PcmData block(memory.data(), memory.size(), 7);
    stream.Read(block);
    EXPECT_EQ(stream.GetState(), kStreamEnded);
    ASSERT_EQ(block.GetSize(), 96000u);
    EXPECT_EQ(block.GetFormat(), AL_FORMAT_MONO16);
    // Lossy, but close to the sine it was made from.
    double error = 0, energy = 0;
    const auto* decoded = reinterpret_cast<const int16_t*>(block.GetData());
    for (size_t i = 0; i < pcm.size(); ++i) {
        error += std::pow(double(decoded[i]) - pcm[i], 2);
        energy += std::pow(double(pcm[i]), 2);
    }
    EXPECT_LT(error / energy, 0.01);

    stream.Seek(0.5);
    EXPECT_EQ(stream.PlayPosition(), 24000);
    EXPECT_EQ(stream.GetState(), kStreamOpen);  // a seek back reopens an ended stream
    // Loop from 0.25 s to 0.5 s, the position at 0.45 s: the read stops at 0.5 s exactly and jumps back.
    stream.SetLooping(true);
    stream.SetLoopStart(0.25);
    stream.SetLoopEnd(0.5);
    stream.Seek(0.45);
    std::vector<uint8_t> loopMemory(8000);
    PcmData looped(loopMemory.data(), loopMemory.size(), 7);
    stream.Read(looped);
    ASSERT_GE(looped.GetMarks().size(), 2u);
    EXPECT_EQ(looped.GetMarks()[0], std::make_pair(int64_t(0), int64_t(21600)));
    EXPECT_EQ(looped.GetMarks()[1], std::make_pair(int64_t(2400), int64_t(12000)));
    stream.SetLoopEnd(0);
    EXPECT_EQ(stream.LoopEnd(), 48000);
    stream.Close();
    EXPECT_EQ(stream.GetState(), kStreamClosed);

    // The same bytes from memory, decoded whole.
    std::ifstream in(ogg, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PcmData* whole = nullptr;
    DecodeVorbisMemory(whole, bytes.data(), int64_t(bytes.size()));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetSize(), 96000u);
    EXPECT_EQ(std::memcmp(whole->GetData(), block.GetData(), 96000), 0);
    Host_Free(whole->GetData());
    delete whole;
    // A stream dropped while open gives its decoder's state back (the sanitizer build's leak check sees it).
    {
        VorbisMemoryStream open(bytes.data(), int64_t(bytes.size()));
        open.Open();
        EXPECT_EQ(open.GetState(), kStreamOpen);
    }
    PcmData* none = nullptr;
    DecodeVorbisMemory(none, bytes.data(), 100);  // cut short
    EXPECT_EQ(none, nullptr);
    VorbisMemoryStream junk("not an ogg file at all", 22);
    junk.Open();
    EXPECT_EQ(junk.GetState(), kStreamFailed);
    EXPECT_FALSE(junk.GetErrorText().empty());
}

// The decoding side fills the queue's 16384-byte blocks one after another: with 6 or 7 channels a full block
// leaves 4 bytes, less than a frame, which must end that block and not the stream.
TEST_F(StreamsTest, AStreamOfManyChannelsFillsBlockAfterBlockToItsEnd) {
    for (uint16_t channels : {2, 6, 7}) {
        std::vector<int16_t> pcm;
        const std::string ogg = MakeOgg(&pcm, channels);
        ASSERT_FALSE(ogg.empty()) << "oggenc (vorbis-tools) is needed";
        VorbisFileStream stream(ogg.c_str());
        stream.Open();
        ASSERT_EQ(stream.GetState(), kStreamOpen) << channels;
        ASSERT_EQ(stream.Info().channels, channels);
        std::vector<uint8_t> memory(BufferQueue::kBlockBytes);
        int64_t frames = 0;
        int blocks = 0;
        while (stream.GetState() == kStreamOpen && blocks < 1000) {
            PcmData block(memory.data(), memory.size(), 7);
            stream.Read(block);
            ASSERT_EQ(block.GetSize() % (2u * channels), 0u) << channels;
            frames += int64_t(block.GetSize() / (2u * channels));
            ++blocks;
            EXPECT_EQ(stream.PlayPosition(), frames) << channels << " block " << blocks;
        }
        EXPECT_EQ(stream.GetState(), kStreamEnded) << channels;
        EXPECT_EQ(frames, 48000) << channels;
        stream.Close();
    }
}

TEST_F(StreamsTest, WavFileStreamsAndTheirRefusals) {
    const std::string good = TempPath("stream_good.wav");
    WriteFile(good, WavFile(2, 44100, 16, std::string(1000, '\x01'), "LIST\x04\0\0\0abcd"));
    StreamInfo info;
    ASSERT_TRUE(WavFileStream_ProbeFile(good.c_str(), info));
    EXPECT_DOUBLE_EQ(info.duration, 250.0 / 44100.0);
    WavFileStream stream(good.c_str());
    stream.Open();
    ASSERT_EQ(stream.GetState(), kStreamOpen);
    EXPECT_EQ(stream.TotalFrames(), 250);
    std::vector<uint8_t> memory(4096);
    PcmData block(memory.data(), memory.size(), 3);
    stream.Read(block);
    EXPECT_EQ(block.GetSize(), 1000u);  // stops at the end of the data chunk
    EXPECT_EQ(stream.GetState(), kStreamEnded);
    stream.Close();

    struct Case {
        const char* what;
        std::string file;
        const char* error;
    } cases[] = {
        {"24-bit", WavFile(1, 44100, 24, std::string(30, 0)), "Invalid 'fmt' subchunk: Bit depth is not supported\n"},
        {"96 kHz", WavFile(1, 96000, 16, std::string(30, 0)), "Invalid 'fmt' subchunk: Sample rate is not supported\n"},
        {"not RIFF", "RIFX" + WavFile(1, 44100, 16, "ab").substr(4), "File is not of RIFF format\n"},
        {"short", "RIFF", "Failed to read RIFF header\n"},
        {"no data", WavFile(1, 44100, 16, "").substr(0, 36), "Failed to find 'data' subchunk\n"},
    };
    for (const Case& c : cases) {
        const std::string path = TempPath("stream_bad.wav");
        WriteFile(path, c.file);
        WavFileStream bad(path.c_str());
        bad.Open();
        EXPECT_EQ(bad.GetState(), kStreamFailed) << c.what;
        EXPECT_EQ(bad.GetErrorText(), c.error) << c.what;
    }
    WavFileStream missing(TempPath("no_such_file.wav").c_str());
    missing.Open();
    EXPECT_EQ(missing.GetErrorText(), "Failed to open file stream\n");
}

TEST_F(StreamsTest, LoopPointsAndSeeksOfNaNOrHugeSecondsStayInsideTheStream) {
    const std::string path = TempPath("stream_extreme.wav");
    WriteFile(path, WavFile(2, 44100, 16, std::string(1000, '\x01'), ""));
    WavFileStream stream(path.c_str());
    stream.Open();
    ASSERT_EQ(stream.GetState(), kStreamOpen);
    stream.SetLooping(true);
    // A NaN loop end means the end of the sound, as 0 does (it made a loop of one frame); a NaN start is 0.
    stream.SetLoopEnd(std::nan(""));
    EXPECT_EQ(stream.LoopEnd(), 250);
    stream.SetLoopStart(std::nan(""));
    EXPECT_EQ(stream.LoopStart(), 0);
    stream.SetLoopEnd(1e300);
    EXPECT_EQ(stream.LoopEnd(), 250);
    stream.SetLoopStart(1e300);
    EXPECT_EQ(stream.LoopStart(), 249);
    // A seek far beyond the end does not wrap round to the start of the data.
    stream.Seek(125.0 / 44100.0);
    ASSERT_EQ(stream.PlayPosition(), 125);
    stream.Seek(1e30);
    EXPECT_GE(stream.PlayPosition(), 125);
    stream.Close();
}

TEST_F(StreamsTest, BufferQueueHandsBlocksBetweenItsSides) {
    ALCcontext* context = zqalcCreateContext(nullptr);
    zqalcMakeContextCurrent(context);
    {
        BufferQueuePool pool;
        EXPECT_EQ(pool.Count(), 64u);
        std::vector<BufferQueue*> held;
        for (int i = 0; i < 65; ++i) held.push_back(pool.Acquire());
        EXPECT_EQ(pool.Count(), 65u);
        BufferQueue* q = held[0];
        EXPECT_EQ(q->GetRefCount(), 0u);
        EXPECT_EQ(q->FreeCount(), 2u);
        q->AddRef();
        EXPECT_EQ(q->PopFree(), nullptr);  // one holder: nothing is decoded
        q->AddRef();
        PcmData* a = q->PopFree();
        ASSERT_EQ(a, q->Block(0));  // the block at offset 0 first
        a->Advance(10);
        q->PushFilled(a);
        EXPECT_EQ(q->PopFilled(), a);
        q->ReturnBuffer(a->GetBufferId());
        EXPECT_EQ(q->FreeCount(), 2u);
        EXPECT_EQ(a->GetSize(), 0u);
        q->Release();  // 2 -> 1: lists stay
        PcmData* b = q->Block(1);
        q->PushFilled(b);  // count 1: emptied and freed instead
        EXPECT_EQ(q->FilledCount(), 0u);
        q->Release();  // 1 -> 0: back to the pool
        EXPECT_EQ(pool.FreeCount(), 1u);
        for (size_t i = 1; i < held.size(); ++i) {
            held[i]->AddRef();
            held[i]->Release();
        }
        pool.SetCount(32);
        EXPECT_EQ(pool.Count(), 32u);
        EXPECT_EQ(pool.FreeCount(), 32u);

        DoubleAudioBuffer capture;
        AudioBuffer block;
        block.Resize(1, 4);
        block.SetSample(0, 0, 1.0f);
        capture.Write(block);
        const AudioBuffer& seen = capture.BeginRead();
        EXPECT_EQ(seen.GetSample(0, 0), 1.0f);
        block.SetSample(0, 0, 2.0f);
        capture.Write(block);  // while read: the same write slot again
        capture.Write(block);
        EXPECT_EQ(seen.GetSample(0, 0), 1.0f);
        capture.EndRead();
        capture.Write(block);
        EXPECT_EQ(capture.BeginRead().GetSample(0, 0), 2.0f);
        capture.EndRead();
    }
    zqalcMakeContextCurrent(nullptr);
    zqalcDestroyContext(context);
}
