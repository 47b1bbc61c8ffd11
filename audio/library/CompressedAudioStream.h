// Decoded audio streams: Ogg Vorbis from memory or from a file, and uncompressed WAV files, decoded a block at a
// time into PcmData, with a play position in frames, a loop region and seeking. One thread uses a stream at a time.
#pragma once

#include <cstdint>
#include <string>

#include "audio/library/mixer/PcmData.h"

enum StreamState : uint32_t {
    kStreamClosed = 0,
    kStreamOpening = 1,
    kStreamOpen = 2,
    kStreamEnded = 3,
    kStreamFailed = 4,
};

struct StreamInfo {
    double duration = -1.0;
    int32_t frequency = 0;
    int32_t channels = 0;
};

class CompressedAudioStream {
  public:
    virtual ~CompressedAudioStream() = default;
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Releases the decoder or file, then the state becomes failed with the text.
    virtual void SetError(const char* text) = 0;
    // Appends decoded samples from the block's used size on, until it is full, the data ends or a failure.
    virtual void Read(PcmData& block) = 0;
    virtual void Seek(double seconds) = 0;

    void SetLooping(bool looping) { m_looping = looping; }
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    bool IsInLoopRegion() const { return m_loopStart <= m_playPosition && m_playPosition < m_loopEnd; }
    void UpdateLoopState();
    StreamState GetState() const { return StreamState(m_state); }
    bool IsOpen() const { return m_state == kStreamOpen || m_state == kStreamEnded; }
    const std::string& GetErrorText() const { return m_errorText; }

    int64_t TotalFrames() const { return m_totalFrames; }
    int64_t PlayPosition() const { return m_playPosition; }
    int64_t LoopStart() const { return m_loopStart; }
    int64_t LoopEnd() const { return m_loopEnd; }
    const StreamInfo& Info() const { return m_info; }

  protected:
    void* m_data = nullptr;  // memory: the encoded bytes; file: the host's file handle
    int64_t m_dataSize = 0;
    int64_t m_totalFrames = 0;
    int64_t m_readOffset = 0;
    int64_t m_playPosition = 0;
    int64_t m_loopStart = 0;
    int64_t m_loopEnd = 0;
    bool m_looping = false;
    StreamInfo m_info;  // duration, frequency and channel count
    uint32_t m_state = kStreamClosed;
    std::string m_errorText;

    friend struct StreamCallbacks;
};

// The decoder state of one Vorbis stream (the decoder library's own record).
struct VorbisDecoder;

class VorbisStream : public CompressedAudioStream {
  public:
    ~VorbisStream() override;
    void Close() override;
    void SetError(const char* text) override;
    void Read(PcmData& block) override;
    void Seek(double seconds) override;

  protected:
    VorbisStream();
    void ReadInfoAfterOpen();
    VorbisDecoder* m_decoder;
    bool m_decoderOpen = false;
};

class VorbisMemoryStream : public VorbisStream {
  public:
    VorbisMemoryStream(const void* data, int64_t size);
    void Open() override;
};

class VorbisFileStream : public VorbisStream {
  public:
    explicit VorbisFileStream(const char* path);
    void Open() override;

  private:
    std::string m_path;
};

struct WavHeader {
    char riffId[4];
    uint32_t riffSize;
    char waveId[4];
    uint16_t formatTag;
    uint16_t channels;
    uint32_t frequency;
    uint32_t byteRate;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint32_t dataSize;
    uint32_t dataOffset;
    void* file;
    std::string errorText;
};

// Walks the RIFF chunks of an open file; false with the header's error text set (and its file forgotten).
bool WavHeader_Parse(WavHeader& header, void* file);

class WavFileStream : public CompressedAudioStream {
  public:
    explicit WavFileStream(const char* path);
    void Open() override;
    void Close() override;
    void SetError(const char* text) override;
    void Read(PcmData& block) override;
    void Seek(double seconds) override;

  private:
    std::string m_path;
    WavHeader m_header{};
};

// The decoder's text of a result code.
const char* VorbisStream_ErrorText(int32_t code);

bool VorbisMemoryStream_Probe(const void* data, int64_t size, StreamInfo& out);
bool VorbisFileStream_ProbeFile(const char* path, StreamInfo& out);
bool WavFileStream_ProbeFile(const char* path, StreamInfo& out);
// Decodes a whole in-memory Vorbis sound into a new block (buffer id 0xFFFFFFFF) whose sample memory the caller
// owns (Host_Free); null on failure.
void DecodeVorbisMemory(PcmData*& out, const void* data, int64_t size);
