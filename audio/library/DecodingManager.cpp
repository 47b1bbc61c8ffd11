/*
 * Feeds playing voices with sound that four background threads decode in advance. A task ties an
 * asset's stream to a buffer queue, and its worker opens the stream, applies waiting messages and
 * refills free blocks on each pass until the stream closes or fails. New tasks and messages enter
 * a worker under its lock and are taken in at the start of its next pass. Done tasks wait in its
 * finished list until CollectFinished hands them out.
 */
#include "audio/library/DecodingManager.h"

#include "audio/library/Audio_Noise.h"
#include "audio/library/CheckALError.h"
#include "audio/library/CompressedAudioStream.h"
#include "audio/library/SoundAsset.h"
#include "audio/library/SyncGroup.h"
#include "audio/library/mixer/AL.h"

DecodingManager* g_DecodingManager = nullptr;

// ---- tasks

DecodingTask::DecodingTask(SoundAsset* asset, AudioNoise* voice) {
    // The global manager must already be set. The reference taken next is the task's own, which
    // Decode relies on when it compares the count with 2.
    m_queue = g_DecodingManager->AcquireBufferQueue();
    m_queue->AddRef();
    m_soundId = voice->soundInstanceId;
    m_queue->SetBufferNames(asset->name.c_str());
    if (!asset->streamed)
        m_stream.reset(new VorbisMemoryStream(asset->compressedData, int64_t(asset->compressedLength)));
    else if (asset->compressed)
        m_stream.reset(new VorbisFileStream(asset->filePath.c_str()));
    else
        m_stream.reset(new WavFileStream(asset->filePath.c_str()));
    zqalSourcePointer(voice->Source(), AL_SOURCE_STREAM_FEEDER, m_queue);
    CheckALError("Setting source stream feeder", "ZQAL/src/DecodingManager", "DecodingTask", __LINE__);
    // These wait until the stream is open. The position goes last, so the seek is applied with the
    // loop settings already in place.
    m_messages.push_back({kDecoderLooping, voice->looping ? 1.0 : 0.0});
    m_messages.push_back({kDecoderLoopStart, voice->loopStart});
    m_messages.push_back({kDecoderLoopEnd, voice->loopEnd});
    // A voice offset of -1 means that the asset's offset counts. A voice offset of 0 overrides an
    // asset offset of 2.5 and queues no seek.
    const float start = voice->startOffset != -1.0f ? voice->startOffset : asset->startOffset;
    if (start > 0.0f) m_messages.push_back({kDecoderPosition, double(start)});
}

DecodingTask::~DecodingTask() {
    if (m_queue) m_queue->Release();
}

const char* DecodingTask::GetErrorText() const { return m_stream ? m_stream->GetErrorText().c_str() : ""; }

void DecodingTask::Start() {
    m_state = kTaskOpening;
    m_stream->Open();
}

void DecodingTask::UpdateState() {
    const StreamState s = m_stream->GetState();
    if (s == kStreamOpen) m_state = kTaskDecoding;
    else if (s == kStreamFailed) m_state = kTaskFailed;
}

void DecodingTask::Decode() {
    // An ended stream still counts as open and takes messages. A stop closes the stream, which
    // ends this loop and leaves later messages unapplied.
    while (!m_messages.empty() && m_stream->IsOpen()) {
        const DecoderMessage m = m_messages.front();
        m_messages.pop_front();
        switch (m.type) {
        case kDecoderLooping: m_stream->SetLooping(m.value != 0.0); break;
        case kDecoderLoopStart: m_stream->SetLoopStart(m.value); break;
        case kDecoderLoopEnd: m_stream->SetLoopEnd(m.value); break;
        case kDecoderPosition: m_stream->Seek(m.value); break;
        case kDecoderStop: m_stream->Close(); break;
        default: break;
        }
    }
    // The voice's source let go of the queue: nobody will play what is decoded.
    if (m_stream->IsOpen() && m_queue->GetRefCount() < 2) m_stream->Close();
    // An ended stream takes the default branch: the task stays in decoding, within reach of
    // messages, until a stop or the source's release closes the stream.
    switch (m_stream->GetState()) {
    case kStreamClosed: m_state = kTaskFinished; return;
    case kStreamFailed: m_state = kTaskFailed; return;
    case kStreamOpen: break;
    default: return;
    }
    while (PcmData* block = m_queue->PopFree()) {
        m_stream->Read(*block);
        const StreamState s = m_stream->GetState();
        if (s == kStreamOpen) {
            m_queue->PushFilled(block);
            continue;
        }
        // The last block may be only partly filled and is still queued; an empty one goes back to
        // the free blocks.
        if (s == kStreamEnded) {
            if (block->GetSize() > 0) m_queue->PushFilled(block);
            else m_queue->PushFree(block);
        } else if (s == kStreamFailed) {
            m_queue->PushFree(block);
            m_state = kTaskFailed;
        }
        break;
    }
}

// ---- workers

void DecodingWorker::Step() {
    {
        // Incoming tasks join before messages are matched, so a message posted right after its
        // task finds it in the same pass. The lock is dropped before decoding, so posting does not
        // wait for a decode.
        HostMutexLock hold(lock);
        active.splice(active.end(), incoming);
        for (auto& [id, message] : messages)
            for (auto& t : active)
                if (t->GetSoundId() == id) {
                    t->PushMessage(message);
                    break;
                }
        messages.clear();
    }
    for (auto it = active.begin(); it != active.end();) {
        DecodingTask& t = **it;
        if (t.GetState() == kTaskNew) t.Start();
        if (t.GetState() == kTaskOpening) t.UpdateState();
        if (t.GetState() == kTaskDecoding) t.Decode();
        if (t.IsDone()) {
            // Other threads look through the active list under this lock, so the move needs it
            // too. The iterator steps on first, because the spliced node then belongs to the
            // finished list.
            HostMutexLock hold(lock);
            auto done = it++;
            finished.splice(finished.end(), active, done);
        } else {
            ++it;
        }
    }
}

DecodingWorkerSet::DecodingWorkerSet() {
    for (int i = 0; i < kWorkers; ++i) {
        m_workers.emplace_back(new DecodingWorker());
        m_workers.back()->set = this;
    }
    for (auto& w : m_workers) {
        HostThread thread(Run, w.get());
        // The new thread may enter Run before its handle arrives here; StopRequested answers false
        // while the handle is null, so it just keeps running.
        w->thread.Swap(thread);
    }
}

DecodingWorkerSet::~DecodingWorkerSet() {
    for (auto& w : m_workers) w->thread.Join();
}

uint32_t DecodingWorkerSet::Run(void* argument) {
    auto* w = static_cast<DecodingWorker*>(argument);
    while (!w->thread.StopRequested()) {
        const int64_t start = SteadyClock_NowNs();
        w->Step();
        // Each pass takes 16 ms from its start unless the step itself took longer; the stop is seen within 1 ms.
        for (int32_t ms = 0; ms < kPassMs && !w->thread.StopRequested(); ++ms) {
            if (SteadyClock_NowNs() - start >= int64_t(kPassMs) * 1000000) break;
            HostThread::Sleep(1);
        }
    }
    return 0;
}

size_t DecodingWorkerSet::Load(int i) {
    DecodingWorker& w = *m_workers[size_t(i)];
    HostMutexLock hold(w.lock);
    return w.active.size() + w.incoming.size();
}

void DecodingWorkerSet::AddTask(std::unique_ptr<DecodingTask> task) {
    int best = 0;
    size_t bestLoad = SIZE_MAX;
    for (int i = 0; i < kWorkers; ++i) {
        const size_t load = Load(i);
        if (load < bestLoad) best = i, bestLoad = load;
    }
    DecodingWorker& w = *m_workers[size_t(best)];
    HostMutexLock hold(w.lock);
    w.incoming.push_back(std::move(task));
}

void DecodingWorkerSet::PostMessage(uint32_t soundId, const DecoderMessage& message) {
    // A task changes lists only under its worker's lock, so checking all three lists within one
    // hold cannot miss it in mid-move.
    for (auto& w : m_workers) {
        HostMutexLock hold(w->lock);
        auto has = [soundId](const std::list<std::unique_ptr<DecodingTask>>& l) {
            for (auto& t : l)
                if (t->GetSoundId() == soundId) return true;
            return false;
        };
        if (has(w->active) || has(w->incoming)) {
            w->messages.push_back({soundId, message});
            return;
        }
        if (has(w->finished)) {
            Host_Log(3,
                     "Warning: Message for sound with id %d was rejected as it has finished and is waiting to "
                     "deinitialise\n",
                     int(soundId));
            return;
        }
    }
    Host_Log(2, "Error: Could not find decoding task for sound with id %d\n", int(soundId));
}

std::vector<std::unique_ptr<DecodingTask>> DecodingWorkerSet::CollectFinished() {
    std::vector<std::unique_ptr<DecodingTask>> out;
    for (auto& w : m_workers) {
        HostMutexLock hold(w->lock);
        // Tasks are moved out, so their destructors, which release the queues, do not run under a
        // worker's lock here.
        for (auto& t : w->finished) out.push_back(std::move(t));
        w->finished.clear();
    }
    return out;
}

// ---- the manager

size_t DecodingManager_PoolSizeFor(uint64_t voices) {
    // 20 voices give 20 queues, 40 give 32 and 128 give 64.
    if (voices < 32) return size_t(voices);
    if (voices < 64) return 32;
    return size_t(voices / 2);
}

DecodingManager::DecodingManager() : m_pool(new BufferQueuePool()), m_workers(new DecodingWorkerSet()) {}

DecodingManager::~DecodingManager() {
    for (SyncGroup* g : m_syncGroups) delete g;
    m_syncGroups.clear();
    // The workers' tasks hold queues from the pool, so they must be gone before the pool is.
    m_workers.reset();
    m_pool.reset();
}

void DecodingManager::SetVoiceCount(uint64_t n) {
    // The old workers end first, along with the tasks they hold, so no worker thread uses a queue
    // during the resize. Those tasks are not carried over to the new workers.
    m_workers.reset();
    m_pool->SetCount(DecodingManager_PoolSizeFor(n));
    m_workers.reset(new DecodingWorkerSet());
    m_voiceCount = n;
}
