#pragma once
// Video playback: one video file at a time, its frames converted to RGBA and copied into a surface the game draws
// itself, its sound track queued as 16-bit PCM on a play queue of the audio library. The game's video_draw reads
// samples up to the playback clock; the per-frame video tick advances that clock, re-applies the volume and
// finishes a video that has ended. Scripts learn of the start and the end through Social events ("video_start",
// "video_end"). Main thread only.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "os/mfplat/MFSourceReader.h"

// The asynchronous event kind of the video notices.
constexpr int32_t kAsyncKind_Social = 70;

enum VideoState : uint32_t {
    kVideoState_New = 0,
    kVideoState_Preparing = 1,
    kVideoState_Playing = 2,
    kVideoState_Paused = 5,
    kVideoState_Ending = 8,
    kVideoState_Closed = 9,
};

// The sound track's play queue and the 16 buffers that carry its samples to it.
struct VideoAudioQueue {
    static constexpr int32_t kBuffers = 16;
    static constexpr int32_t kBufferBytes = 4096;
    int32_t queueId = -1;
    int32_t soundId = -1;
    double gain = 1.0;
    int32_t bufferIds[kBuffers];
    int32_t nextBuffer = 0;
    int32_t freeBuffers = kBuffers;
};

class VideoPlayer {
  public:
    std::atomic<uint32_t> state{kVideoState_New};
    int64_t duration = 0; // 100-ns units
    bool looping = false; // kept from one video to the next
    double volume = 1.0;
    uint32_t frameHeight = 720, frameWidth = 1280;
    uint32_t rowStride = 0;
    uint32_t characteristics = 0;
    int32_t audioStreamIndex = -1;
    int32_t videoStreamIndex = 0;
    uint32_t started = 0;
    int64_t frameEndTime = 0;  // 100-ns units
    int64_t playbackClock = 0; // 100-ns units
    MFSourceReader* reader = nullptr;
    WAVEFORMATEX audioFormat{};

    // Opens the file; S_OK or the code of the step that failed (its message written to the debug console).
    HRESULT Open(const char* path);
    // Reads samples up to the clock into width x height RGBA pixels: 1 with a new frame written, 2 with nothing
    // new, 0 without a source or when the frame's data is too short.
    int32_t Update(uint8_t* pixels, uint32_t width, uint32_t height);
    void SetState(uint32_t s) { state.exchange(s); }
    ~VideoPlayer();

  private:
    bool ReadStride();
};

// The player, or null before the first open and after a failed one.
VideoPlayer* Video_Player();
// True while a video player exists.
bool Video_PlayerExists();
// The audio queue of the playing video, or null.
VideoAudioQueue* Video_AudioQueue();

// Copies height rows of width RGB32 pixels (blue, green, red, pad), rows stride bytes apart, into RGBA rows lying
// back to back, alpha opaque; false (nothing written) when a row's pixels would not fit in the stride.
bool Video_ConvertFrame(uint8_t* pixels, const uint8_t* source, uint32_t width, uint32_t height, size_t stride);

// Opens a video (UTF-8 path), refused while another is open.
void Video_Open(const char* path);
void Video_SetVolume(double volume);
// The per-frame video tick of the draw phase.
void Video_Tick();
// Queues a decoded audio sample on the video's play queue.
void Video_CreateAudioQueue(const uint8_t* data, uint32_t length, const WAVEFORMATEX& format);

// Built-in registrar of the video_* group.
void InitVideoFunctions();
