// Buffer sounds (one block of raw PCM in one core buffer) and play queues (a stream of such blocks on one voice,
// each block's buffer sound freed and reported once played).
#include "audio/library/Audio_Noise.h"
#include "audio/library/Audio_State.h"
#include "audio/library/CheckALError.h"
#include "audio/library/SoundAsset.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"

namespace {

constexpr const char* kFile = "ZQAL/src/Audio_Main";

ZQAL_Result NullParameter() { return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "A given parameter was nullptr\n"); }
ZQAL_Result NoQueue() { return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Index did not map to an existing audio queue\n"); }

// The range test comes first, so the id of a plain asset or a buffer sound gives null here and is
// never handled as a queue.
SoundAsset* QueueAt(uint32_t id) { return Audio_IsQueueId(id) ? Audio_GetAssetById(id) : nullptr; }

// The queue's voice, while it still serves the queue: a queue that ran dry gives its voice back, and another sound
// may take it meanwhile.
AudioNoise* OwnVoice(const SoundAsset* q, uint32_t queueId) {
    AudioNoise* v = q->queueVoice;
    return v && v->assetId == queueId ? v : nullptr;
}

// The slot is set to null and kept in the table. An id is its slot plus the base of its class, so
// erasing the entry would shift the ids of all the sounds after it.
void EmptySlot(std::vector<SoundAsset*>& table, uint32_t slot) {
    delete table[slot];
    table[slot] = nullptr;
}

}  // namespace

// The asset gets its slot first, as the slot gives the id. If making or filling the core buffer
// fails, the slot is emptied again and outId is left unwritten.
ZQAL_Result ZQAL_BufferSoundCreate(const uint8_t* data, uint32_t engineBufferId, uint32_t bytesPerSample,
                                   uint32_t sampleRate, int32_t offset, int32_t length, uint32_t channelLayout,
                                   uint32_t* outId) {
    if (outId == nullptr || data == nullptr) return NullParameter();
    auto* asset = new SoundAsset();
    const uint32_t id = Audio_TakeBufferSoundSlot(asset);
    // Ids of this class start at 100000, so id 100003 is slot 3.
    const uint32_t slot = id - kBufferSoundIdBase;
    uint32_t buffer = 0;
    zqalGenBuffers(1, &buffer);
    if (CheckALError("Generating buffer", kFile, "ZQAL_BufferSoundCreate", __LINE__) != AL_NO_ERROR) {
        EmptySlot(g_ZQAL.bufferSounds, slot);
        return ZQAL_SetLastError(ZQAL_FAILED, "Failed to generate an audio buffer for a buffer sound\n");
    }
    // Audio_ProcessQueueBuffers later finds the block by this number when the mixer reports the
    // buffer as played.
    asset->coreBuffer = int32_t(buffer);
    // Channel layout 1 is stereo and every other value is mono. In the same way 1 byte per sample
    // means 8-bit and every other value 16-bit.
    const bool stereo = channelLayout == 1;
    const uint32_t format = bytesPerSample == 1 ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                                                : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
    zqalBufferData(buffer, format, data + offset, length, int32_t(sampleRate));
    if (CheckALError("Buffering data", kFile, "ZQAL_BufferSoundCreate", __LINE__) != AL_NO_ERROR) {
        EmptySlot(g_ZQAL.bufferSounds, slot);
        return ZQAL_SetLastError(ZQAL_FAILED, "Failed to buffer the given data\n");
    }
    asset->channelCount = stereo ? 2 : 1;
    // Follows the same rule as the format above, so that the duration agrees with what the mixer
    // was told.
    const uint32_t width = bytesPerSample == 1 ? 1 : 2;
    // 176400 bytes of 16-bit stereo are 176400 / (2 * 2) = 44100 frames, which last one second at
    // a sample rate of 44100.
    const uint32_t frames = uint32_t(length) / (width * asset->channelCount);
    asset->duration = double(float(frames) / float(sampleRate));
    // Kept only to be handed back by ZQAL_BufferSoundFree, so that the caller learns which of its
    // own buffers is no longer needed.
    asset->engineBufferId = engineBufferId;
    asset->name = "buffer sound: " + std::to_string(id);
    *outId = id;
    return ZQAL_OK;
}

// Stops the voices that play the sound, hands back the caller's own buffer id and deletes the
// asset. Played queue blocks are freed through here as well.
ZQAL_Result ZQAL_BufferSoundFree(uint32_t id, uint32_t* outEngineBufferId) {
    if (outEngineBufferId == nullptr) return NullParameter();
    const uint32_t slot = id - kBufferSoundIdBase;
    // For an id below the base the unsigned subtraction wraps to a huge slot number, so the id
    // itself is tested before the slot is used as an index.
    if (id < kBufferSoundIdBase || slot >= g_ZQAL.bufferSounds.size() || g_ZQAL.bufferSounds[slot] == nullptr)
        return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Index did not map to an existing buffer sound\n");
    // The voices are stopped at once and not faded, because a fade would go on after the asset is
    // gone.
    for (AudioNoise* v : g_ZQAL.voices)
        if (v->assetId == id) Audio_StopSoundNoise(v, 1);
    *outEngineBufferId = g_ZQAL.bufferSounds[slot]->engineBufferId;
    EmptySlot(g_ZQAL.bufferSounds, slot);
    return ZQAL_OK;
}

// Makes only the record of the queue. It takes no voice until ZQAL_QueueBuffer brings the first
// block.
ZQAL_Result ZQAL_QueueCreate(uint32_t bytesPerSample, uint32_t sampleRate, uint32_t channelLayout,
                             uint8_t reportFinished, uint32_t* outId) {
    if (outId == nullptr) return NullParameter();
    auto* q = new SoundAsset();
    const uint32_t id = Audio_TakeQueueSlot(q);
    // A queue has no core buffer of its own; each block brings one.
    q->coreBuffer = -1;
    q->channelCount = 1;
    q->sampleRate = sampleRate;
    q->bytesPerSample = bytesPerSample;
    q->channelLayout = channelLayout;
    q->reportsFinishedBuffers = reportFinished;
    q->isPlayQueue = 1;
    Host_Log(5, "create queue %d\n", int(id));
    *outId = id;
    return ZQAL_OK;
}

// Wraps the bytes in a buffer sound, makes sure the queue has a voice and appends the block to
// that voice's source. It does not start playback; blocks may be queued before the queue is
// played.
ZQAL_Result ZQAL_QueueBuffer(uint32_t queueId, const uint8_t* data, uint32_t engineBufferId, int32_t offset,
                             int32_t length, uint32_t* outSoundId) {
    if (outSoundId == nullptr || data == nullptr) return NullParameter();
    SoundAsset* q = QueueAt(queueId);
    if (q == nullptr) return NoQueue();
    uint32_t soundId = 0;
    // Sample width, rate and layout come from the queue and not from the caller, so all blocks on
    // one source share one format.
    if (ZQAL_BufferSoundCreate(data, engineBufferId, q->bytesPerSample, q->sampleRate, offset, length,
                               q->channelLayout, &soundId) != ZQAL_OK)
        return ZQAL_SetLastError(ZQAL_FAILED, "Failed to create a buffer sound from a given buffer\n");
    const SoundAsset* block = Audio_GetAssetById(soundId);
    // A new voice is needed when the queue has none, when its old one now serves another sound, or
    // when the old one is fading out and would take the block down with it.
    if (OwnVoice(q, queueId) == nullptr || q->queueVoice->stopping) {
        const PlayRequest request(queueId, 10.0, 0);
        AudioNoise* voice = Audio_GetSoundSourceToPlay(queueId, request.priority);
        if (voice == nullptr) {
            // The block is not queued and the caller keeps no hold on its bytes: nothing would ever free it.
            uint32_t unused = 0;
            ZQAL_BufferSoundFree(soundId, &unused);
            return ZQAL_SetLastError(ZQAL_FAILED, "Failed to reserve a voice for an audio queue\n");
        }
        voice->Setup(request);
        // From here on OwnVoice accepts this voice for as long as its assetId stays the id of this
        // queue.
        q->queueVoice = voice;
    }
    const uint32_t buffer = uint32_t(block->coreBuffer);
    zqalSourceQueueBuffers(q->queueVoice->Source(), 1, &buffer);
    CheckALError("Queueing source buffer", kFile, "ZQAL_QueueBuffer", __LINE__);
    // By the OpenAL rules the buffers of a looping source do not count as processed, so with
    // looping on the blocks would never be freed or reported.
    zqalSourcei(q->queueVoice->Source(), AL_LOOPING, 0);
    CheckALError("Setting source loop state", kFile, "ZQAL_QueueBuffer", __LINE__);
    *outSoundId = q->queueVoice->soundInstanceId;
    return ZQAL_OK;
}

// Takes the buffers that the voice's source has finished, frees the buffer sound behind each one
// and, if the queue asked for it, records a report for the caller to collect.
void Audio_ProcessQueueBuffers(AudioNoise* voice, uint32_t queueId, uint8_t shutdown) {
    if (voice == nullptr) return;
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    // The report flag is read from the queue that the voice serves, so the queue must still be in
    // its table when this runs.
    const SoundAsset* owner = Audio_GetAssetById(voice->assetId);
    const bool report = Audio_IsQueueId(voice->assetId) && owner && owner->reportsFinishedBuffers;
    // Held until the function returns, so the frees and the reports below run under the context's
    // lock too.
    HostMutexLock hold(c->lock);
    std::vector<uint32_t> played;
    c->processedBuffers.Take(voice->Source(), &played);
    for (uint32_t buffer : played) {
        // Stays -1 when no buffer sound owns the buffer or the free fails. The report is still
        // made, one for each played buffer.
        int32_t engineBuffer = -1;
        for (size_t i = 0; i < g_ZQAL.bufferSounds.size(); ++i) {
            SoundAsset* b = g_ZQAL.bufferSounds[i];
            if (b && b->coreBuffer == int32_t(buffer)) {
                uint32_t id = 0;
                // Freed by id and not by deleting the slot, so that a voice playing the same block
                // as a sound of its own is stopped first.
                if (ZQAL_BufferSoundFree(kBufferSoundIdBase + uint32_t(i), &id) == ZQAL_OK) engineBuffer = int32_t(id);
                break;
            }
        }
        if (report) g_ZQAL.finishedQueueBuffers.push_back({queueId, engineBuffer, shutdown});
    }
}

// The order matters: the source gives up its blocks, the blocks are freed and reported, the voice
// is released, and only then does the queue's record go. A queue without a voice of its own just
// loses its record.
ZQAL_Result ZQAL_QueueFree(uint32_t queueId) {
    SoundAsset* q = QueueAt(queueId);
    if (q == nullptr) return NoQueue();
    if (AudioNoise* v = OwnVoice(q, queueId)) {
        // A queue that ran dry left its source without a type, and the stop of such a source keeps its queue: as a
        // streaming source again, every block queued since counts as processed and is given back.
        zqalSourcei(v->Source(), AL_SOURCE_TYPE, int32_t(AL_STREAMING));
        CheckALError("Setting source type", kFile, "ZQAL_QueueFree", __LINE__);
        zqalSourcePlay(v->Source());
        CheckALError("Playing source", kFile, "ZQAL_QueueFree", __LINE__);
        zqalSourceStop(v->Source());
        CheckALError("Stopping source", kFile, "ZQAL_QueueFree", __LINE__);
        // Shutdown is 1 here, which marks these reports as coming from the end of the queue.
        Audio_ProcessQueueBuffers(v, queueId, 1);
        // Works for a queue that is not playing too: Audio_StopSoundNoise lets queue ids through
        // even when the voice is not in use.
        Audio_StopSoundNoise(v, 1);
    }
    EmptySlot(g_ZQAL.queues, queueId - kQueueIdBase);
    return ZQAL_OK;
}

// By the OpenAL rules the count includes blocks that have been played but not yet taken off the
// source.
ZQAL_Result ZQAL_QueueGetNumBuffers(uint32_t queueId, uint32_t* out) {
    if (out == nullptr) return NullParameter();
    SoundAsset* q = QueueAt(queueId);
    if (q == nullptr) return NoQueue();
    int32_t n = 0;
    // Without this test a queue that lost its voice would report the buffers of whichever sound
    // has it now.
    if (OwnVoice(q, queueId)) {
        zqalGetSourcei(q->queueVoice->Source(), AL_BUFFERS_QUEUED, &n);
        CheckALError("Getting source buffers queued", kFile, "ZQAL_QueueGetNumBuffers", __LINE__);
    }
    *out = uint32_t(n > 0 ? n : 0);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_QueueGetFinishedCount(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    *out = uint32_t(g_ZQAL.finishedQueueBuffers.size());
    return ZQAL_OK;
}

// The caller's array must have room for the count from ZQAL_QueueGetFinishedCount. The list is
// emptied afterwards, so each report is handed out once.
ZQAL_Result ZQAL_QueueGetFinishedBuffers(ZQAL_QueueFinishedBuffer* out) {
    if (out == nullptr) return NullParameter();
    for (size_t i = 0; i < g_ZQAL.finishedQueueBuffers.size(); ++i) out[i] = g_ZQAL.finishedQueueBuffers[i];
    g_ZQAL.finishedQueueBuffers.clear();
    return ZQAL_OK;
}
