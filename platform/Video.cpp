/*
 * Pulls decoded samples from a Media Foundation source reader, turns video samples into RGBA
 * pixels and passes audio samples to a play queue. Video_Open creates or reuses the one player and
 * its Open finds the streams; after that each Update reads as many samples as the playback clock
 * calls for, and Video_Tick moves that clock on. Drawing and ticking meet in the player's state,
 * clock and frame end time, so both have to run for a video to advance. An ending is marked first
 * and carried out by the next tick, which frees the queue and the reader.
 */
#include "platform/Video.h"

#include <algorithm>
#include <cstring>

#include "audio/Audio.h"
#include "core/ConsoleOutput.h"
#include "core/GameClock.h"
#include "ds/DSMap.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "platform/PlatformHooks.h"
#include "script/Error.h"

namespace {

// Made by the first Video_Open and kept after a video ends, so that the next one reuses it;
// deleted when an open fails.
VideoPlayer* g_Player = nullptr;
// Made when Open finds an audio stream, so it stays null for a silent video; freed by the tick
// that closes the video or by a failed open.
VideoAudioQueue* g_Queue = nullptr;

constexpr uint32_t kInvalidId = 0xFFFFFFFFu;
// Channel layouts of a play queue.
constexpr uint32_t kMono = 0, kStereo = 1;
// Both limits are themselves accepted: 8000 and 48000 pass, 7999 and 48001 raise the error.
constexpr uint32_t kMinQueueRate = 8000, kMaxQueueRate = 48000;
// Time stamps are in 100-ns units; the game clock's delta time in microseconds.
constexpr int64_t kTicksPerMicrosecond = 10;

void PostNotice(const char* type) {
    // Without a hook to take the map no map is created, so none is left without an owner.
    if (!g_PlatformHooks.postEventMap)
        return;
    const int32_t map = DSMap_CreateFromValues(1, "type", 0.0, type);
    if (map >= 0)
        g_PlatformHooks.postEventMap(map, kAsyncKind_Social);
}

// Writes the failing step's message and code.
HRESULT Fail(const char* message, HRESULT hr) {
    g_DebugConsole.Output("%s", message);
    g_DebugConsole.Output(" Error: %.2X.\n", uint32_t(hr));
    return hr;
}

// A negative id means that no sound was started yet, and a failed query counts as not playing.
bool SoundPlaying(int32_t soundId) {
    uint8_t playing = 0;
    return soundId >= 0 && ZQAL_AudioIsPlaying(uint32_t(soundId), &playing) == ZQAL_OK && playing;
}

VideoAudioQueue* AudioQueue_Create() {
    auto* q = new VideoAudioQueue;
    for (int32_t& id : q->bufferIds)
        id = Buffer_Create(VideoAudioQueue::kBufferBytes, kBufferType_Fast, 2);
    return q;
}

void AudioQueue_Free(VideoAudioQueue* q) {
    if (!q)
        return;
    // The sound is stopped and the queue freed before the buffers, because the queue was handed
    // the addresses of their memory.
    if (q->queueId >= 0 && Audio_Guard("Audio_QueueFree")) {
        if (SoundPlaying(q->soundId))
            ZQAL_AudioStop(uint32_t(q->soundId));
        Audio_CheckResult(ZQAL_QueueFree(uint32_t(q->queueId)));
    }
    for (int32_t id : q->bufferIds)
        if (id >= 0) {
            std::lock_guard<std::recursive_mutex> lock(BufferTableLock());
            Buffer_FreeIndex(id);
        }
    delete q;
}

} // namespace

VideoPlayer* Video_Player() {
    return g_Player;
}
bool Video_PlayerExists() {
    return g_Player != nullptr;
}
VideoAudioQueue* Video_AudioQueue() {
    return g_Queue;
}

VideoPlayer::~VideoPlayer() {
    MFSourceReader_Release(reader);
}

// Without a stride from the reader, rows are taken as packed: a width of 1280 gives 5120 bytes. A
// result of 0 leaves rowStride unset, and Update asks again at the next video sample.
bool VideoPlayer::ReadStride() {
    int32_t stride = 0;
    if (FAILED(MFSourceReader_GetDefaultStride(reader, &stride)))
        stride = int32_t(frameWidth) * 4;
    rowStride = uint32_t(stride < 0 ? -stride : stride);
    return rowStride != 0;
}

HRESULT VideoPlayer::Open(const char* path) {
    MFMediaSource* source = nullptr;
    HRESULT hr = MFCreateMediaSourceFromURL(path, &source);
    if (FAILED(hr))
        return Fail("Failed to create media source resolver for file.", hr);
    MFSourceReader_Release(reader);
    // Cleared before the new reader is made: if that fails, Video_Open deletes the player, and the
    // destructor must not release the old reader twice.
    reader = nullptr;
    hr = MFCreateSourceReaderFromMediaSource(source, &reader);
    if (FAILED(hr))
        return Fail("Error creating media source reader.", hr);
    uint32_t w = 0, h = 0;
    hr = MFSourceReader_GetFrameSize(reader, &w, &h);
    if (FAILED(hr))
        return Fail("Error retrieving current media type from first video stream.", hr);
    if (w == 0 || h == 0)
        return Fail("Unable to retrieve frame size from video", MF_E_INVALIDMEDIATYPE);
    frameWidth = w;
    frameHeight = h;
    hr = MFSourceReader_SetVideoOutputRGB32(reader);
    if (FAILED(hr))
        return Fail("Failed to set output media type on source reader.", hr);
    WAVEFORMATEX format{};
    // A file without an audio stream answers MF_E_INVALIDSTREAMNUMBER, which is accepted and plays
    // silently; another failure ends the open.
    hr = MFSourceReader_SetAudioOutputPCM(reader, &format);
    if (SUCCEEDED(hr))
        audioFormat = format;
    else if (hr != MF_E_INVALIDSTREAMNUMBER)
        return Fail("Failed to set output media type on source reader.", hr);

    SetState(kVideoState_Preparing);
    MFSourceReader_GetDuration(reader, &duration);
    DWORD flags = 0;
    characteristics = SUCCEEDED(MFSourceReader_GetCharacteristics(reader, &flags)) ? flags : 0;
    audioStreamIndex = -1;
    rowStride = 0;
    // Walks the streams until the reader reports that the number does not exist, and within each
    // stream its native types until a query fails. Type 0 is read before the inner loop, which
    // therefore starts at 1. With several streams of one kind the last one found is used.
    for (DWORD stream = 0;; ++stream) {
        MFMajorType major = MFMediaType_Unknown;
        hr = MFSourceReader_GetNativeMajorType(reader, stream, 0, &major);
        if (hr == MF_E_INVALIDSTREAMNUMBER)
            break;
        for (DWORD type = 1; SUCCEEDED(hr); ++type) {
            if (major == MFMediaType_Audio) {
                audioStreamIndex = int32_t(stream);
                if (!g_Queue)
                    g_Queue = AudioQueue_Create();
            } else if (major == MFMediaType_Video) {
                videoStreamIndex = int32_t(stream);
            }
            hr = MFSourceReader_GetNativeMajorType(reader, stream, type, &major);
        }
    }
    PostNotice("video_start");
    // A reused player still holds the times of the previous video; left in place, they would hold
    // back or skip the first frames of this one.
    started = 0;
    frameEndTime = 0;
    playbackClock = 0;
    SetState(kVideoState_Playing);
    return S_OK;
}

int32_t VideoPlayer::Update(uint8_t* pixels, uint32_t width, uint32_t height) {
    if (!reader)
        return 0;
    // The current frame is still due while its end lies ahead of the clock. With frames of 400000
    // units (40 ms) and a clock at 166670, the first frame stays; at 500010 the next one is read.
    if (state.load() == kVideoState_Paused || frameEndTime > playbackClock)
        return 2;
    MFSample* kept = nullptr;
    // Reads on until a frame ends after the clock, so late frames are dropped in favour of newer
    // ones. With the clock at 900000, a frame ending at 800000 is replaced by the one ending at
    // 1200000. Audio samples met on the way are queued.
    for (bool more = true; more;) {
        DWORD stream = 0, flags = 0;
        int64_t time = 0;
        MFSample* sample = nullptr;
        if (FAILED(MFSourceReader_ReadSample(reader, MF_SOURCE_READER_ANY_STREAM, &stream, &flags, &time, &sample)))
            break;
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM) {
            if (looping) {
                const HRESULT hr = MFSourceReader_SetCurrentPosition(reader, 0);
                if (FAILED(hr))
                    Fail("Failed to reset source reader position.", hr);
                // Time stamps start from zero again after the rewind, so the clock must too;
                // otherwise the frames of the new round would all count as late.
                frameEndTime = 0;
                playbackClock = 0;
            } else {
                // Only marks the end; Video_Tick releases the reader and the queue. A frame
                // already kept in this call is still delivered.
                SetState(kVideoState_Ending);
                more = false;
            }
        }
        if (flags & MF_SOURCE_READERF_NEWSTREAM)
            g_DebugConsole.Output("New stream detected in VideoPlayer index:%d\n", int32_t(stream));
        if (flags & MF_SOURCE_READERF_NATIVEMEDIATYPECHANGED)
            g_DebugConsole.Output("Native type changed in VideoPlayer index:%d\n", int32_t(stream));
        // The size can change in the middle of a video. F_VideoDraw compares it with its surface
        // at the next draw and remakes the surface then.
        if (flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) {
            g_DebugConsole.Output("Current type changed in VideoPlayer index:%d\n", int32_t(stream));
            uint32_t w = 0, h = 0;
            if (SUCCEEDED(MFSourceReader_GetFrameSize(reader, &w, &h))) {
                frameWidth = w;
                frameHeight = h;
            }
            ReadStride();
        }
        if (!sample)
            break;
        started = 1;
        if (int32_t(stream) == videoStreamIndex) {
            if (rowStride == 0)
                ReadStride();
            if (sample->duration > 0) {
                frameEndTime = sample->time + sample->duration;
                MFSample_Release(kept);
                kept = sample;
                // Ownership has moved to kept, so the release at the end of the loop must not
                // reach this sample.
                sample = nullptr;
                if (frameEndTime > playbackClock)
                    more = false;
            }
        } else if (int32_t(stream) == audioStreamIndex && g_Queue) {
            Video_CreateAudioQueue(sample->data.data(), uint32_t(sample->data.size()), audioFormat);
        }
        MFSample_Release(sample);
    }
    if (!kept)
        return 2;
    int32_t result = 0;
    // The pixels have the size the caller passed, while the loop may just have taken in a new
    // frame size and stride. The data must therefore hold the caller's height in rows, and
    // Video_ConvertFrame checks that the caller's width fits in the stride.
    if (kept->data.size() >= size_t(height) * rowStride &&
        Video_ConvertFrame(pixels, kept->data.data(), width, height, rowStride & ~3u))
        result = 1;
    MFSample_Release(kept);
    return result;
}

bool Video_ConvertFrame(uint8_t* pixels, const uint8_t* source, uint32_t width, uint32_t height, size_t stride) {
    if (stride < size_t(width) * 4)
        return false;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = source + y * stride;
        uint8_t* dst = pixels + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
            // Blue and red change places: source bytes 10, 20, 30 become 30, 20, 10, followed by
            // 255.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = 255;
        }
    }
    return true;
}

void Video_Open(const char* path) {
    // A closed player passes this test and is reused, which is how its looping setting reaches the
    // next video.
    if (g_Player && g_Player->state.load() != kVideoState_Closed) {
        g_DebugConsole.Output("Please close video player before attempting to play a new one\n");
        return;
    }
    if (!g_Player)
        g_Player = new VideoPlayer;
    // Each video starts at full volume, whatever the last one was set to.
    Video_SetVolume(1.0);
    if (FAILED(g_Player->Open(path ? path : ""))) {
        g_DebugConsole.Output("Video player being freed\n");
        delete g_Player;
        g_Player = nullptr;
        AudioQueue_Free(g_Queue);
        g_Queue = nullptr;
    }
}

// The volume is stored in the player and the queue, and a sound already playing is changed at
// once. A sound started later takes the queue's gain. Without a player the call has no effect.
void Video_SetVolume(double volume) {
    if (!g_Player)
        return;
    g_Player->volume = volume;
    if (!g_Queue)
        return;
    g_Queue->gain = volume;
    if (g_Queue->soundId >= 0 && Audio_Guard("Audio_SoundSetGain") && SoundPlaying(g_Queue->soundId))
        Audio_CheckResult(ZQAL_AudioSetGain(uint32_t(g_Queue->soundId), float(volume), 0));
}

void Video_Tick() {
    if (!g_Player)
        return;
    Video_SetVolume(g_Player->volume);
    const uint32_t s = g_Player->state.load();
    // The clock waits for the first sample to be read, so time spent before the first draw does
    // not make frames late. A delta of 16667 microseconds adds 166670 units.
    if (s == kVideoState_Playing && g_Player->started)
        g_Player->playbackClock += g_DeltaTime * kTicksPerMicrosecond;
    // Reached after the stream's end as well as after video_close. The player itself stays, with a
    // null reader, which makes Update return 0.
    if (s == kVideoState_Ending) {
        g_Player->SetState(kVideoState_Closed);
        AudioQueue_Free(g_Queue);
        g_Queue = nullptr;
        MFSourceReader_Release(g_Player->reader);
        g_Player->reader = nullptr;
        PostNotice("video_end");
    }
}

void Video_CreateAudioQueue(const uint8_t* data, uint32_t length, const WAVEFORMATEX& format) {
    VideoAudioQueue* q = g_Queue;
    if (!q || !data)
        return;
    if (q->queueId >= 0 && !g_AudioHooks.noAudio) {
        uint32_t held = 0;
        // The library's count replaces the local one: with 5 buffers still held, 11 are free. With
        // none free the whole sample is dropped.
        if (Audio_Guard("Audio_QueueGetNumBuffers") && ZQAL_QueueGetNumBuffers(uint32_t(q->queueId), &held) == ZQAL_OK)
            q->freeBuffers = VideoAudioQueue::kBuffers - int32_t(std::min<uint32_t>(held, VideoAudioQueue::kBuffers));
        if (q->freeBuffers <= 0)
            return;
    }
    // The queue is made with the first sample, when the format is known. If creation fails,
    // queueId stays negative and the next sample tries again.
    if (q->queueId < 0) {
        if (!Audio_Guard("Audio_QueueCreate"))
            return;
        if (format.nSamplesPerSec < kMinQueueRate || format.nSamplesPerSec > kMaxQueueRate) {
            Error_Raise("audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n");
            return;
        }
        uint32_t id = kInvalidId;
        const uint32_t layout = format.nChannels == 1 ? kMono : kStereo;
        Audio_CheckResult(ZQAL_QueueCreate(2, format.nSamplesPerSec, layout, 0, &id));
        if (id == kInvalidId)
            return;
        q->queueId = int32_t(id);
    }
    // A sample longer than one buffer is spread over as many free buffers as it needs; what finds none is dropped.
    for (uint32_t at = 0; at < length && q->freeBuffers > 0;) {
        const int32_t bufferId = q->bufferIds[q->nextBuffer];
        Buffer* b = Buffer_Get(bufferId);
        if (!b)
            return;
        // A sample of 10000 bytes takes three buffers, with 4096, 4096 and 1808 bytes.
        const int32_t n = int32_t(std::min<uint32_t>(length - at, uint32_t(VideoAudioQueue::kBufferBytes)));
        std::memcpy(b->data, data + at, size_t(n));
        b->usedSize = n;
        uint32_t soundId = kInvalidId;
        if (Audio_Guard("Audio_QueueBuffer"))
            Audio_CheckResult(ZQAL_QueueBuffer(uint32_t(q->queueId), b->data, uint32_t(bufferId), 0, n, &soundId));
        --q->freeBuffers;
        // Buffers are used in a ring, 15 being followed by 0, so the next one is the one queued
        // longest ago.
        q->nextBuffer = (q->nextBuffer + 1) % VideoAudioQueue::kBuffers;
        at += uint32_t(n);
    }
    // Starts the sound once data is queued, and again when it has stopped, for example because a
    // pause left the queue without new samples.
    if (!SoundPlaying(q->soundId) && Audio_Guard("Audio_SoundPlay")) {
        ZQAL_PlayParams p{};
        p.kind = 0;
        p.assetId = uint32_t(q->queueId);
        p.priority = 100;
        p.loop = 0;
        p.gain = q->gain;
        p.offset = -1.0;
        p.pitch = 1.0;
        p.listenerMask = 1;
        p.falloffFactor = 1.0f;
        p.emitterIndex = kInvalidId;
        q->soundId = Audio_SoundPlay(p);
    }
}
