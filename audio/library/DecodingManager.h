// Asynchronous decoding: each play of a streamed or compressed sound gets a decoding task that owns a decoded
// stream and feeds blocks into a buffer queue that the voice's source plays from. Tasks run on four workers, each
// on a thread of its own that wakes every 16 ms; the voice talks to its task only through messages keyed by its
// sound instance id; the tick collects the finished tasks. The manager also keeps the voice count, the pool of
// buffer queues, the sync groups and the debug capture of the mixer output.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "audio/library/BufferQueue.h"

class CompressedAudioStream;
class SoundAsset;
class AudioNoise;
class SyncGroup;

enum DecoderMessageType : uint32_t {
    kDecoderLooping = 0,
    kDecoderLoopStart = 1,
    kDecoderLoopEnd = 2,
    kDecoderPosition = 3,
    kDecoderStop = 4,
};

struct DecoderMessage {
    uint32_t type;
    double value;  // seconds, or 0/1 for the flags
};

enum DecodingTaskState : uint32_t {
    kTaskNew = 0,
    kTaskOpening = 1,
    kTaskDecoding = 2,
    kTaskFinished = 3,
    kTaskFailed = 4,
};

class DecodingTask {
  public:
    // Takes a queue from the pool, makes the stream of the asset and gives the queue to the voice's source; the
    // voice's loop settings and start position are its first messages.
    DecodingTask(SoundAsset* asset, AudioNoise* voice);
    ~DecodingTask();
    DecodingTask(const DecodingTask&) = delete;
    DecodingTask& operator=(const DecodingTask&) = delete;

    void Start();
    void UpdateState();
    void Decode();
    bool IsDone() const { return m_state == kTaskFinished || m_state == kTaskFailed; }
    uint32_t GetState() const { return m_state; }
    uint32_t GetSoundId() const { return m_soundId; }
    const char* GetErrorText() const;
    void PushMessage(const DecoderMessage& m) { m_messages.push_back(m); }
    size_t MessageCount() const { return m_messages.size(); }
    const DecoderMessage& MessageAt(size_t i) const { return m_messages[i]; }

  private:
    std::unique_ptr<CompressedAudioStream> m_stream;
    BufferQueue* m_queue = nullptr;
    uint32_t m_state = kTaskNew;
    std::deque<DecoderMessage> m_messages;
    uint32_t m_soundId = 0;
};

class DecodingWorkerSet;

struct DecodingWorker {
    HostThread thread;
    HostMutex lock;
    std::list<std::unique_ptr<DecodingTask>> active;  // touched by the worker's own thread only
    std::list<std::unique_ptr<DecodingTask>> incoming;
    std::list<std::unique_ptr<DecodingTask>> finished;
    std::deque<std::pair<uint32_t, DecoderMessage>> messages;
    DecodingWorkerSet* set = nullptr;

    // Takes in the incoming tasks and the messages, then steps every active task.
    void Step();
};

class DecodingWorkerSet {
  public:
    static constexpr int kWorkers = 4;
    static constexpr int32_t kPassMs = 16;

    // Threaded: each worker starts its thread at once.
    DecodingWorkerSet();
    // Each thread is joined; tasks and messages are dropped.
    ~DecodingWorkerSet();
    DecodingWorkerSet(const DecodingWorkerSet&) = delete;
    DecodingWorkerSet& operator=(const DecodingWorkerSet&) = delete;

    // To the worker with the fewest active and incoming tasks (the first on ties).
    void AddTask(std::unique_ptr<DecodingTask> task);
    void PostMessage(uint32_t soundId, const DecoderMessage& message);
    std::vector<std::unique_ptr<DecodingTask>> CollectFinished();
    DecodingWorker& Worker(int i) { return *m_workers[size_t(i)]; }
    // Tasks waiting in a worker (active and incoming), read under its lock.
    size_t Load(int i);

  private:
    static uint32_t Run(void* worker);
    std::vector<std::unique_ptr<DecodingWorker>> m_workers;
};

class DecodingManager {
  public:
    static constexpr uint64_t kDefaultVoiceCount = 128;

    DecodingManager();
    ~DecodingManager();
    DecodingManager(const DecodingManager&) = delete;
    DecodingManager& operator=(const DecodingManager&) = delete;

    bool IsStopped() const { return m_running == 0; }
    uint64_t GetVoiceCount() const { return m_voiceCount; }
    // Workers made anew and the queue pool resized: n below 32, 32 below 64, else n / 2.
    void SetVoiceCount(uint64_t n);
    DecodingWorkerSet& GetWorker() { return *m_workers; }
    BufferQueue* AcquireBufferQueue() { return m_pool->Acquire(); }
    BufferQueuePool& Pool() { return *m_pool; }
    void AddTask(std::unique_ptr<DecodingTask> task) { m_workers->AddTask(std::move(task)); }
    void PostMessage(uint32_t soundId, const DecoderMessage& m) { m_workers->PostMessage(soundId, m); }
    std::vector<SyncGroup*>& SyncGroups() { return m_syncGroups; }

    bool IsDebugEnabled() const { return m_debug.load(std::memory_order_relaxed); }
    void SetDebug(bool on) { m_debug.store(on, std::memory_order_relaxed); }
    // Called by the mixing thread with each mixed block while debug mode is on.
    void CaptureOutput(const AudioBuffer& block) { m_capture.Write(block); }
    DoubleAudioBuffer& Capture() { return m_capture; }

  private:
    uint64_t m_voiceCount = kDefaultVoiceCount;
    std::unique_ptr<BufferQueuePool> m_pool;
    std::unique_ptr<DecodingWorkerSet> m_workers;
    std::vector<SyncGroup*> m_syncGroups;
    uint32_t m_running = 1;
    DoubleAudioBuffer m_capture;
    std::atomic<bool> m_debug{false};
};

// The one manager of the library, null while the library is not running.
extern DecodingManager* g_DecodingManager;
// The pool size of a voice count.
size_t DecodingManager_PoolSizeFor(uint64_t voices);
