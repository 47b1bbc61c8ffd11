/*
 * Drives the library's life cycle: ZQAL_Init builds the shared objects, ZQAL_Tick advances them
 * and ZQAL_Quit takes them down. The tick carries state from the library's voices, emitters and
 * listener into the core's sources; what it reads back is which sources have stopped, and it
 * releases their voices. Voices, emitters, queues and the listener live in g_ZQAL, while decoding
 * manager, event queue and mixer have pointers of their own that are tested for null. Failing
 * calls return a code and leave a text in one shared buffer. The debug queries at the end read the
 * core's own source list under the context's lock.
 */
#include "audio/library/Audio_Main.h"

#include <cstdarg>
#include <cstdio>

#include "audio/library/AudioEmitter.h"
#include "audio/library/AudioGroup.h"
#include "audio/library/Audio_Listener.h"
#include "audio/library/Audio_Noise.h"
#include "audio/library/Audio_State.h"
#include "audio/library/CheckALError.h"
#include "audio/library/DecodingManager.h"
#include "audio/library/PlaybackEventQueue.h"
#include "audio/library/SoundAsset.h"
#include "audio/library/SyncGroup.h"
#include "audio/library/ZQAL.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"
#include "audio/library/mixer/ALbuffer.h"
#include "audio/library/mixer/ALsource.h"
#include "audio/library/mixer/AudioMixer.h"

ZQAL_Clock g_ZQALClock;
ZQAL_State g_ZQAL;

namespace {

constexpr const char* kFile = "ZQAL/src/Audio_Main";
char s_lastError[1024];
// ZQAL_Quit leaves this set, so after a restart the clock keeps its first origin.
bool s_clockStarted = false;
// Holds the mixer only if ZQAL_Init created it, so that ZQAL_Quit can delete it; other code
// reaches the mixer through AudioMixer::Get.
AudioMixer* s_mixer = nullptr;

ZQAL_Result NullParameter() { return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "A given parameter was nullptr\n"); }

}  // namespace

// The pointer leads to the one static buffer: the next failure overwrites a text the caller still
// holds. Before the first failure the text is empty.
const char* ZQAL_GetLastError() { return s_lastError; }

// Success does not clear the text, so it means something only right after a call that returned a
// failure code.
ZQAL_Result ZQAL_SetLastError(ZQAL_Result code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_lastError, sizeof s_lastError, format, args);
    va_end(args);
    return code;
}

int64_t ZQAL_CurrentTimeNs() { return g_ZQALClock.latestTickNs; }

void ZQAL_ClockTick() {
    const int64_t now = SteadyClock_NowNs();
    if (!s_clockStarted) {
        s_clockStarted = true;
        g_ZQALClock.originNs = now;
    }
    g_ZQALClock.latestTickNs = now;
}

ZQAL_Result ZQAL_Init() {
    // The output device's mixing thread hands finished sources to the event queue from its first block on, so the
    // queue exists before the device opens (and goes only after the device is closed in ZQAL_Quit).
    if (g_PlaybackEventQueue == nullptr) g_PlaybackEventQueue = new PlaybackEventQueue();
    ALCdevice_struct* device = zqalcOpenDevice();
    ALCcontext* context = zqalcCreateContext(device);
    zqalcMakeContextCurrent(context);
    if (g_DecodingManager == nullptr) g_DecodingManager = new DecodingManager();
    // An existing mixer is kept; s_mixer then stays as it was, and ZQAL_Quit deletes only what
    // s_mixer holds.
    if (AudioMixer::Get() == nullptr) s_mixer = new AudioMixer();
    if (g_ZQAL.listener == nullptr) g_ZQAL.listener = new AudioListener();
    // Needs both the current context and the decoding manager from above, as the manager's voice
    // count decides how many sources are made.
    Audio_CreateSources(uint32_t(g_DecodingManager->GetVoiceCount()));
    zqalDistanceModel(AL_INVERSE_DISTANCE);
    CheckALError("Setting distance model", kFile, "ZQAL_Init", __LINE__);
    ZQAL_ListenerSetPosition(0, 0, 0, 0);
    ZQAL_ListenerSetOrientation(0, 0, 0, 1, 0, 1, 0);
    // The context has the start pose at once: the mixing thread may mix a sound the first room plays before the
    // first tick passes the listener on.
    g_ZQAL.listener->Update();
    // Group 0 counts as loaded from the start, without a load request: its assets are prepared
    // here, and the state lets PlayRequest::IsInvalid accept them.
    if (AudioGroup* group0 = g_AudioGroupManager.GetGroup(0)) {
        for (SoundAsset* a : group0->assets) Prepare(a);
        group0->state = kGroupLoaded;
    }
    return ZQAL_OK;
}

ZQAL_Result ZQAL_Tick() {
    // Before ZQAL_Init and after ZQAL_Quit the manager is null, so a tick is then a successful
    // no-op.
    if (g_DecodingManager == nullptr || g_DecodingManager->IsStopped()) return ZQAL_OK;
    ALCcontext* context = zqalcGetCurrentContext();
    // The change is consumed first in the condition, so the call is made even when there is no
    // context or device to reopen.
    if (DeviceChange_Consume() && context && zqalcGetContextsDevice(context)) {
        zqalcCloseDevice(zqalcGetContextsDevice(context));
        // Clears the pointer between closing and opening, so the context does not refer to the
        // closed device while the new one opens.
        zqalcSetContextsDevice(context, nullptr);
        zqalcSetContextsDevice(context, zqalcOpenDevice());
        if (AudioMixer* m = AudioMixer::Get()) m->OnDeviceChanged(Audio_GetDeviceFormat());
    }
    if (g_PlaybackEventQueue) g_PlaybackEventQueue->Update();
    for (AudioNoise* v : g_ZQAL.voices) {
        if (!v->inUse) continue;
        // Starts at 0, which is not AL_STOPPED, so a query that writes nothing does not release
        // the voice.
        int32_t state = 0;
        zqalGetSourcei(v->Source(), AL_SOURCE_STATE, &state);
        CheckALError("Getting source state", kFile, "ZQAL_Tick", __LINE__);
        if (state == int32_t(AL_STOPPED)) Audio_ReleaseNoise(v);
    }
    SyncGroup_UpdateAll();
    // Code that runs earlier in this tick still gets the previous tick's time from
    // ZQAL_CurrentTimeNs; from here on it gets the new one.
    ZQAL_ClockTick();
    g_AudioGroupManager.Update();
    if (g_ZQAL.listener) g_ZQAL.listener->Update();
    for (std::unique_ptr<DecodingTask>& task : g_DecodingManager->GetWorker().CollectFinished()) {
        if (task->GetState() != kTaskFailed) continue;
        Host_Log(2, "Error: %s", task->GetErrorText());
        // The task knows its sound only by instance id. If that voice has gone or is already
        // stopping, the error is logged and nothing is stopped.
        for (AudioNoise* v : g_ZQAL.voices) {
            if (!v->inUse || v->stopping || v->soundInstanceId != task->GetSoundId()) continue;
            if (g_PlaybackEventQueue) g_PlaybackEventQueue->MarkStopped(v->sourceIndex);
            zqalSourceStop(v->Source());
            CheckALError("Stopping source", kFile, "HandleFailedDecodingTask", __LINE__);
            Audio_ReleaseNoise(v);
            break;
        }
    }
    // Fades advance before the gains are computed, so the sources get this tick's fade values and
    // not those of the tick before. Stopping voices are left out and get no new gain here.
    GainFade_UpdateAll();
    for (AudioNoise* v : g_ZQAL.voices) {
        if (!v->inUse || v->stopping) continue;
        zqalSourcef(v->Source(), AL_GAIN, v->GetEffectiveGain());
        CheckALError("Setting source gain", kFile, "ZQAL_Tick", __LINE__);
    }
    // An emitter's new position or velocity reaches its playing voices only here, so a move is
    // heard from the next tick on. Voice slots may be null.
    for (AudioEmitter* e : g_ZQAL.emitters) {
        if (!e->active) continue;
        for (AudioNoise* v : e->voices) {
            if (v == nullptr) continue;
            zqalSource3f(v->Source(), AL_POSITION, e->position[0], e->position[1], e->position[2]);
            CheckALError("Setting source position", kFile, "ZQAL_Tick", __LINE__);
            zqalSource3f(v->Source(), AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
            CheckALError("Setting source velocity", kFile, "ZQAL_Tick", __LINE__);
        }
    }
    for (size_t i = 0; i < g_ZQAL.queues.size(); ++i) {
        if (g_ZQAL.queues[i] == nullptr) continue;
        // A queue's id is kQueueIdBase plus its slot, so slot 2 gives kQueueIdBase + 2. Empty
        // slots are skipped and not closed up, which keeps the ids of later queues valid.
        const uint32_t id = kQueueIdBase + uint32_t(i);
        if (AudioNoise* v = Audio_FindAssetVoice(id)) Audio_ProcessQueueBuffers(v, id, 0);
    }
    return ZQAL_OK;
}

// The decoding workers run on threads of their own, so there is nothing to step on the caller's thread.
ZQAL_Result ZQAL_SubTick() { return ZQAL_OK; }

ZQAL_Result ZQAL_Quit() {
    ZQAL_AudioStopAll(1);
    Audio_InputQuit();
    ALCcontext* context = zqalcGetCurrentContext();
    // The device closes before sources, assets and voices go, because its mixing thread works on
    // them until then.
    if (context && zqalcGetContextsDevice(context)) {
        zqalcCloseDevice(zqalcGetContextsDevice(context));
        zqalcSetContextsDevice(context, nullptr);
    }
    Audio_DeleteSources("Audio_DeleteSources");
    // The global is cleared before the delete, so code that tests it during the destructor finds
    // null and not a half-destroyed manager.
    DecodingManager* decoding = g_DecodingManager;
    g_DecodingManager = nullptr;
    delete decoding;
    if (context) {
        zqalcMakeContextCurrent(nullptr);
        zqalcDestroyContext(context);
    }
    delete g_ZQAL.listener;
    g_ZQAL.listener = nullptr;
    g_AudioGroupManager.Clear();
    // A restart reads the groups of the game data again; they take the same ids.
    g_NextAudioGroupId = 0;
    Audio_FreeEmitters();
    Audio_FreeAllAssets();
    Audio_DestroyVoices();
    g_ZQAL.finishedQueueBuffers.clear();
    delete s_mixer;
    s_mixer = nullptr;
    delete g_PlaybackEventQueue;
    g_PlaybackEventQueue = nullptr;
    GainFade_Clear();
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EngineIsAvailable(uint8_t* out) {
    if (out == nullptr) return NullParameter();
    *out = 1;
    return ZQAL_OK;
}

// Hands out one notice per call; a caller repeats it until it gets ZQAL_NOTHING_PENDING, which
// also comes back when there is no queue and sets no error text.
ZQAL_Result ZQAL_PollEndOfPlayback(ZQAL_EndOfPlaybackNotice* out) {
    if (out == nullptr) return NullParameter();
    if (g_PlaybackEventQueue == nullptr || !g_PlaybackEventQueue->Pop(out)) return ZQAL_NOTHING_PENDING;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EngineSetDebug(uint8_t on) {
    if (g_DecodingManager) g_DecodingManager->SetDebug(on != 0);
    return ZQAL_OK;
}

// The result points into the capture buffer and copies no samples. The caller ends the read with
// ZQAL_DebugReleaseOutputBuffer while debug mode is still on, and does not use the pointer
// afterwards.
ZQAL_Result ZQAL_DebugGetOutputBuffer(ZQAL_DebugOutputBuffer* out) {
    if (out == nullptr) return NullParameter();
    if (g_DecodingManager == nullptr || !g_DecodingManager->IsDebugEnabled())
        return ZQAL_SetLastError(ZQAL_INVALID_OPERATION, "Debug mode is not enabled\n");
    const AudioBuffer& b = g_DecodingManager->Capture().BeginRead();
    *out = {b.GetData(), b.GetFrames(), b.GetChannels()};
    return ZQAL_OK;
}

ZQAL_Result ZQAL_DebugReleaseOutputBuffer() {
    if (g_DecodingManager == nullptr || !g_DecodingManager->IsDebugEnabled())
        return ZQAL_SetLastError(ZQAL_INVALID_OPERATION, "Debug mode is not enabled\n");
    g_DecodingManager->Capture().EndRead();
    return ZQAL_OK;
}

ZQAL_Result ZQAL_DebugGetSourceCount(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "Audio context has not been initialised\n");
    HostMutexLock hold(c->lock);
    *out = uint32_t(c->sources.size());
    return ZQAL_OK;
}

// Writes one row for each source in the context, so out must have room for at least the count that
// ZQAL_DebugGetSourceCount gives.
ZQAL_Result ZQAL_DebugGetSourceInfo(ZQAL_DebugSourceRow* out) {
    if (out == nullptr) return NullParameter();
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr)
        return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "The audio context has not been initialised\n");
    HostMutexLock hold(c->lock);
    for (size_t i = 0; i < c->sources.size(); ++i) {
        const ALsource* s = c->sources[i];
        // A source without a current buffer is described by the head of its queue; with neither,
        // the row has id -1, the name "none" and 0 seconds.
        const ALbuffer* b = s->currentBuffer ? s->currentBuffer : s->queueHead;
        ZQAL_DebugSourceRow& row = out[i];
        row.sourceId = s->id;
        row.bufferId = b ? int32_t(b->id) : -1;
        // Points at the buffer's own string, so the name is valid only as long as the buffer and
        // its name are unchanged.
        row.bufferName = b && !b->name.empty() ? b->name.c_str() : "none";
        row.syncedWith = s->syncLeader ? int32_t(s->syncLeader->id) : -1;
        row.queuedBuffers = s->buffersQueued;
        // Scales gain 1.0 to 65535 and cuts the fraction: 0.5 gives 32767.
        row.gain = int32_t(s->currentGain * 65535.0f);
        row.positionFrames = s->playPosition;
        // Frame 22050 of a 44100 Hz buffer gives 0.5 seconds; a frequency of 0 gives 0 and avoids
        // the division.
        row.positionSeconds = b && b->frequency ? float(s->playPosition) / float(b->frequency) : 0.0f;
        switch (s->state) {
        case AL_INITIAL: row.state = 0; break;
        case AL_PENDING: row.state = 1; break;
        case AL_PLAYING: row.state = 2; break;
        case AL_PAUSED: row.state = 3; break;
        case AL_FADING: row.state = 4; break;
        default: row.state = 5; break;
        }
    }
    return ZQAL_OK;
}

// With three emitters of which one is active, the results are 2, 3 and 1. With none, highest is
// -1.
ZQAL_Result ZQAL_DebugGetEmitterInfo(int32_t* highest, uint32_t* slots, uint32_t* active) {
    if (highest == nullptr || slots == nullptr || active == nullptr) return NullParameter();
    *highest = int32_t(g_ZQAL.emitters.size()) - 1;
    *slots = uint32_t(g_ZQAL.emitters.size());
    uint32_t n = 0;
    for (AudioEmitter* e : g_ZQAL.emitters) n += e->active ? 1 : 0;
    *active = n;
    return ZQAL_OK;
}
