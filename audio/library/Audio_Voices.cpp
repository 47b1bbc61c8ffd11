// The voice pool: its sources, the choice of a voice for a new sound (free, new, or the lowest-priority one stolen),
// starting, stopping, pausing and resuming a voice, and the play operation that ties them together.
#include <cfloat>

#include "audio/library/AudioEmitter.h"
#include "audio/library/Audio_Noise.h"
#include "audio/library/Audio_State.h"
#include "audio/library/CheckALError.h"
#include "audio/library/DecodingManager.h"
#include "audio/library/PlaybackEventQueue.h"
#include "audio/library/SoundAsset.h"
#include "audio/library/SyncGroup.h"
#include "audio/library/mixer/AL.h"

namespace {

constexpr const char* kFile = "ZQAL/src/Audio_Main";
// A fading voice takes the lowest priority there is, so that it is stolen first.
constexpr float kFadingPriority = -FLT_MAX;
// The most voices a game can ask for. Each voice has a source, and every two a stream buffer pool entry of 32 KB;
// a count in the billions would ask for more memory than there is and take hours to make and free.
constexpr int32_t kMaxVoices = 1024;

uint32_t s_nextSoundInstanceId = kFirstSoundInstanceId + 1;

// The initial value is what the caller gets if the query writes nothing, so each caller passes the
// one that suits its own test.
int32_t SourceInt(uint32_t source, uint32_t param, int32_t initial, const char* step, const char* function) {
    int32_t v = initial;
    zqalGetSourcei(source, param, &v);
    CheckALError(step, kFile, function, __LINE__);
    return v;
}

// A queue's voice can hold blocks before it is played, when inUse is still 0. Giving such a voice
// to another sound would lose those blocks, so it is free only once its source has none.
bool IsFree(const AudioNoise* v) {
    if (v->inUse || v->stopping) return false;
    if (Audio_IsQueueId(v->assetId) &&
        SourceInt(v->Source(), AL_BUFFERS_QUEUED, -1, "Getting buffers queued", "Audio_GetSoundSourceToPlay") > 0)
        return false;
    return true;
}

}  // namespace

uint32_t Audio_TakeSoundInstanceId() { return s_nextSoundInstanceId++; }

void Audio_CreateSources(uint32_t count) {
    // At least one entry is allocated, so the pointer is never null after this call, even with a
    // count of 0. Audio_DeleteSources takes null to mean that there is nothing to delete.
    g_ZQAL.sources = new uint32_t[count > 0 ? count : 1]();
    g_ZQAL.sourceCount = count;
    if (count > 0) zqalGenSources(int32_t(count), g_ZQAL.sources);
    CheckALError("Generating sources", kFile, "Audio_CreateSources", __LINE__);
}

// Pointer and count are reset at the end, so a second call returns at once.
void Audio_DeleteSources(const char* function) {
    if (g_ZQAL.sources == nullptr) return;
    if (g_ZQAL.sourceCount > 0) zqalDeleteSources(int32_t(g_ZQAL.sourceCount), g_ZQAL.sources);
    CheckALError("Deleting sources", kFile, function, __LINE__);
    delete[] g_ZQAL.sources;
    g_ZQAL.sources = nullptr;
    g_ZQAL.sourceCount = 0;
}

void Audio_DestroyVoices() {
    // Nothing may keep a voice past this point: queues and emitters forget theirs.
    for (SoundAsset* q : g_ZQAL.queues)
        if (q) q->queueVoice = nullptr;
    for (AudioEmitter* e : g_ZQAL.emitters) e->voices.clear();
    if (g_DecodingManager)
        for (SyncGroup* g : g_DecodingManager->SyncGroups())
            if (g) g->ForgetVoices();
    for (AudioNoise* v : g_ZQAL.voices) delete v;  // each voice's fade leaves the list with it
    // A new voice takes the list's size as its source index, so the list must be empty for the
    // indices to start again at 0.
    g_ZQAL.voices.clear();
}

AudioNoise* Audio_FindSoundInstance(uint32_t id) {
    // A released voice keeps its old instance id until it is set up again, so the id alone would
    // also match a sound that has ended.
    for (AudioNoise* v : g_ZQAL.voices)
        if (v->inUse && !v->stopping && v->soundInstanceId == id) return v;
    return nullptr;
}

// Does not ask for inUse, so that a queue with waiting blocks finds its voice before it is played.
AudioNoise* Audio_FindAssetVoice(uint32_t assetId) {
    for (AudioNoise* v : g_ZQAL.voices)
        if (v->assetId == assetId && !v->stopping) return v;
    return nullptr;
}

// Tries in order the queue's own voice, a free voice, a new voice, and last a stolen one. Null
// means that no voice can be had. The caller must run Setup on the result before starting it.
AudioNoise* Audio_GetSoundSourceToPlay(uint32_t assetId, float priority) {
    SoundAsset* asset = Audio_GetAssetById(assetId);
    if (asset == nullptr) return nullptr;
    const bool wantsDecoder = asset->NeedsDecoder();
    if (Audio_IsQueueId(assetId)) {
        if (AudioNoise* v = Audio_FindAssetVoice(assetId)) {
            // A queue that is not playing gets its voice back, because the blocks queued so far
            // sit on that voice's source.
            if (Audio_NoiseIsPlaying(v)) {
                Host_Log(2, "Error: Can only play one instance of each audio queue\n");
                return nullptr;
            }
            return v;
        }
    }
    for (AudioNoise* v : g_ZQAL.voices)
        if (IsFree(v)) return v;
    const uint64_t count = g_DecodingManager ? g_DecodingManager->GetVoiceCount() : 0;
    // Voice i plays on source i, so there can never be more voices than sources. Without a
    // decoding manager the count is 0 and no voice is added.
    if (g_ZQAL.voices.size() < count && g_ZQAL.voices.size() < g_ZQAL.sourceCount) {
        auto* v = new AudioNoise();
        v->sourceIndex = int32_t(g_ZQAL.voices.size());
        g_ZQAL.voices.push_back(v);
        return v;
    }
    AudioNoise* best = nullptr;
    for (AudioNoise* v : g_ZQAL.voices) {
        // Only a voice of strictly lower priority can be stolen; an equal one goes on playing.
        if (!(v->priority < priority)) continue;
        // A streaming voice is given up only to a sound that needs a decoder too.
        if (v->streaming && !wantsDecoder) continue;
        // Among equals the oldest voice wins. With priorities 3, 1, 1 and a request of 2, the
        // first is too high, the second is taken and the third does not beat it.
        if (best == nullptr || v->priority < best->priority) best = v;
    }
    // Cut off at once, since a fade would leave the voice still stopping when the caller sets it
    // up for the new sound.
    if (best) Audio_StopSoundNoise(best, 1);
    return best;
}

// Starts the source in one of three ways: a queue plays the blocks already on it, a decoded sound
// gets a task that supplies its data, and any other sound plays its core buffer. If none applies,
// it returns false and the voice stays out of use.
bool Audio_StartSoundNoise(SoundAsset* asset, AudioNoise* voice) {
    const uint32_t s = voice->Source();
    bool started = false;
    if (asset->isPlayQueue) {
        const int32_t queued = SourceInt(s, AL_BUFFERS_QUEUED, 0, "Getting buffers queued", "Audio_StartSoundNoise");
        const int32_t processed =
            SourceInt(s, AL_BUFFERS_PROCESSED, 0, "Getting buffers processed", "Audio_StartSoundNoise");
        // Blocks already played do not count. With 3 queued and 1 processed, 2 are left and the
        // queue starts; with 3 and 3 there is nothing to play.
        if (queued - processed > 0) {
            zqalcSetPlayListenerMask(voice->listenerMask);
            zqalSourcePlay(s);
            CheckALError("Playing source", kFile, "Audio_StartSoundNoise", __LINE__);
            started = true;
        } else {
            Host_Log(2, "Error: Audio queue has no queued buffers\n");
        }
    } else if (asset->NeedsDecoder()) {
        g_DecodingManager->AddTask(std::make_unique<DecodingTask>(asset, voice));
        zqalSourcePlay(s);
        CheckALError("Playing source", kFile, "Audio_StartSoundNoise", __LINE__);
        started = true;
    } else if (asset->coreBuffer > 0) {
        zqalBufferSetName(uint32_t(asset->coreBuffer), asset->name.c_str());
        CheckALError("Setting source buffer name", kFile, "Audio_StartSoundNoise", __LINE__);
        zqalSourcePlay(s);
        CheckALError("Playing source", kFile, "Audio_StartSoundNoise", __LINE__);
        started = true;
    }
    if (started) {
        // Audio_StopSoundNoise reads this flag to tell whether a decoding task must be told to
        // stop.
        voice->streaming = asset->NeedsDecoder();
        voice->inUse = 1;
    } else if (voice->emitter) {
        // The voice will not play, so its emitter must not go on holding it.
        voice->emitter->RemoveVoice(voice);
    }
    return started;
}

// Makes the voice free for the next sound. The asset and instance ids stay as they were, so
// lookups have to check inUse where that matters.
void Audio_ReleaseNoise(AudioNoise* voice) {
    voice->inUse = 0;
    voice->stopping = 0;
    if (voice->emitter) voice->emitter->RemoveVoice(voice);
    voice->emitter = nullptr;
}

// Tells the event queue and the decoder, then either cuts the source or begins a fade. After a cut
// the voice is free on return; during a fade it stays in use.
void Audio_StopSoundNoise(AudioNoise* voice, uint8_t immediate) {
    if (voice == nullptr) return;
    const bool queue = Audio_IsQueueId(voice->assetId);
    // A queue's voice passes even when it is not in use, because it may hold blocks that were
    // never played.
    if (!voice->inUse && !queue) return;
    // A second request to fade changes nothing, but an immediate stop still cuts a fade short.
    if (!immediate && voice->stopping) return;
    // Skipped for a voice that is already fading: event queue and decoder were told when the fade
    // began.
    if (!voice->stopping) {
        if (!queue && g_PlaybackEventQueue) g_PlaybackEventQueue->MarkStopped(voice->sourceIndex);
        if (voice->streaming && g_DecodingManager)
            g_DecodingManager->PostMessage(voice->soundInstanceId, {kDecoderStop, 1.0});
    }
    const uint32_t s = voice->Source();
    if (immediate) {
        zqalSourceStop(s);
        CheckALError("Stopping source", kFile, "Audio_StopSoundNoise", __LINE__);
        Audio_ReleaseNoise(voice);
        return;
    }
    uint8_t stoppedAtOnce = 0;
    zqalSourceStopFade(s, &stoppedAtOnce);
    CheckALError("Fading source", kFile, "Audio_StopSoundNoise", __LINE__);
    // The source may have nothing to fade and stop on the spot. Otherwise the voice is only marked
    // here, and its release has to follow once the fade is over.
    if (stoppedAtOnce) {
        Audio_ReleaseNoise(voice);
    } else {
        voice->stopping = 1;
        voice->priority = kFadingPriority;
    }
}

void Audio_PauseSoundNoise(AudioNoise* voice) {
    // A voice that is fading out is left alone, so a pause cannot hold up its stop.
    if (voice == nullptr || !voice->inUse || voice->stopping) return;
    zqalSourcePause(voice->Source());
    CheckALError("Pausing source", kFile, "Audio_PauseSoundNoise", __LINE__);
}

void Audio_ResumeSoundNoise(AudioNoise* voice) {
    if (voice == nullptr || !voice->inUse || voice->stopping) return;
    zqalcSetPlayListenerMask(voice->listenerMask);
    // By the OpenAL rules, playing a paused source goes on from where it was paused.
    zqalSourcePlay(voice->Source());
    CheckALError("Getting source state", kFile, "Audio_ResumeSoundNoise", __LINE__);
}

// Paused and pending count as playing, because the sound still occupies its voice and can go on.
// Use Audio_NoiseIsPaused to tell a paused one apart.
bool Audio_NoiseIsPlaying(const AudioNoise* voice) {
    if (voice == nullptr || !voice->inUse) return false;
    const int32_t st = SourceInt(voice->Source(), AL_SOURCE_STATE, 0, "Getting source state", "Audio_NoiseIsPlaying");
    return st == int32_t(AL_PLAYING) || st == int32_t(AL_PAUSED) || st == int32_t(AL_PENDING);
}

bool Audio_NoiseIsPaused(const AudioNoise* voice) {
    if (voice == nullptr || !voice->inUse) return false;
    const int32_t st = SourceInt(voice->Source(), AL_SOURCE_STATE, 0, "Getting source state", "Audio_NoiseIsPaused");
    if (st == int32_t(AL_PAUSED)) return true;
    if (st != int32_t(AL_PENDING)) return false;
    // A pending source has yet to take on its new state, so the state it is heading for decides.
    return SourceInt(voice->Source(), AL_PENDING_STATE, 0, "Getting source pending state", "Audio_NoiseIsPaused") ==
           int32_t(AL_PAUSED);
}

// Finds a voice, sets it up and starts it. An invalid request, no voice to be had and a failed
// start all give 0xFFFFFFFF in place of an instance id.
uint32_t Audio_PlaySound(const PlayRequest& request) {
    if (request.IsInvalid()) return 0xFFFFFFFFu;
    AudioNoise* voice = Audio_GetSoundSourceToPlay(request.assetId, request.priority);
    if (voice == nullptr) return 0xFFFFFFFFu;
    voice->Setup(request);
    if (!Audio_StartSoundNoise(request.asset, voice)) return 0xFFFFFFFFu;
    // Registered only after a successful start, and never for queues; Audio_StopSoundNoise leaves
    // queues out in the same way.
    if (!Audio_IsQueueId(request.assetId) && g_PlaybackEventQueue)
        g_PlaybackEventQueue->Register(voice->sourceIndex, voice->soundInstanceId, request.assetId);
    return voice->soundInstanceId;
}

// The result is ZQAL_OK even when nothing could be played. The caller has to compare the id with
// 0xFFFFFFFF to find out.
ZQAL_Result ZQAL_AudioPlay(const ZQAL_PlayParams* params, uint32_t* outId) {
    if (params == nullptr || outId == nullptr)
        return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "A given parameter was nullptr\n");
    *outId = Audio_PlaySound(PlayRequest::FromPlayParams(*params));
    return ZQAL_OK;
}

ZQAL_Result ZQAL_AudioStopAll(uint8_t immediate) {
    for (AudioNoise* v : g_ZQAL.voices) Audio_StopSoundNoise(v, immediate);
    return ZQAL_OK;
}

// Sync groups are paused through their own state first, and then each voice in use.
ZQAL_Result ZQAL_AudioPauseAll() {
    if (g_DecodingManager)
        for (SyncGroup* g : g_DecodingManager->SyncGroups())
            if (g && g->GetState() == kSyncPlaying) g->Pause();
    for (AudioNoise* v : g_ZQAL.voices)
        if (v->inUse) Audio_PauseSoundNoise(v);
    return ZQAL_OK;
}

// Resumes every group found paused, including one that was paused on its own before
// ZQAL_AudioPauseAll.
ZQAL_Result ZQAL_AudioResumeAll() {
    if (g_DecodingManager)
        for (SyncGroup* g : g_DecodingManager->SyncGroups())
            if (g && g->GetState() == kSyncPaused) g->Resume();
    for (AudioNoise* v : g_ZQAL.voices)
        if (v->inUse) Audio_ResumeSoundNoise(v);
    return ZQAL_OK;
}

// Cuts off all sounds and builds the sources anew. The voices are not made here;
// Audio_GetSoundSourceToPlay adds them one by one as sounds need them.
ZQAL_Result ZQAL_EngineSetNumVoices(int32_t count) {
    // Brings the count into range: -5 becomes 0 and 5000 becomes 1024.
    count = count < 0 ? 0 : count > kMaxVoices ? kMaxVoices : count;
    // Asking for the present count changes nothing, so the sounds that are playing go on.
    if (g_DecodingManager == nullptr || uint64_t(count) == g_DecodingManager->GetVoiceCount()) return ZQAL_OK;
    Host_Log(4, "Setting audio channel count to %d\n", int(count));
    // Must come while the sources still exist, because stopping a voice calls the mixer with its
    // source.
    ZQAL_AudioStopAll(1);
    g_DecodingManager->SetVoiceCount(uint64_t(count));
    Audio_DeleteSources("ZQAL_EngineSetNumVoices");
    Audio_DestroyVoices();
    // Sounds are registered by source index and those indices start over, so entries of the old
    // voices must not remain.
    if (g_PlaybackEventQueue) g_PlaybackEventQueue->Reset();
    Audio_CreateSources(uint32_t(count));
    return ZQAL_OK;
}
