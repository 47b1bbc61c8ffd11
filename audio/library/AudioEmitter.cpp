// Emitters and their operations, the listener and the library-wide falloff model and default listener mask.
#include "audio/library/AudioEmitter.h"

#include <cfloat>

#include "audio/library/Audio_Listener.h"
#include "audio/library/Audio_Noise.h"
#include "audio/library/Audio_State.h"
#include "audio/library/CheckALError.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/AudioMixer.h"

namespace {

// Source name given to CheckALError by the emitter and engine functions; the listener's methods
// pass their own.
constexpr const char* kFile = "ZQAL/src/Audio_Main";

ZQAL_Result NullParameter() { return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "A given parameter was nullptr\n"); }
ZQAL_Result NoEmitter() {
    return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Index did not map to an existing audio emitter\n");
}
ZQAL_Result NoBus() { return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Handle did not map to an existing audio bus\n"); }

// Skips the empty slots that RemoveVoice leaves as well as voices that are not live. The setters
// below use it to push a changed value to sounds already playing.
template <typename F> void ForLiveVoices(AudioEmitter* e, F f) {
    for (AudioNoise* v : e->voices)
        if (v && v->IsLive()) f(v);
}

}  // namespace

// The default mask is copied here, so a later ZQAL_EngineSetListenerMask does not alter an emitter
// that exists.
AudioEmitter::AudioEmitter() : listenerMask(g_ZQAL.defaultListenerMask) {
    if (AudioMixer* m = AudioMixer::Get()) m->MoveEmitterToMainBus(this);
}

AudioEmitter::~AudioEmitter() {
    AudioMixer* m = AudioMixer::Get();
    // HasBus is asked before m_bus is dereferenced, so a bus the mixer no longer knows is not
    // touched.
    if (m == nullptr || m_bus == nullptr || !m->HasBus(m_bus)) return;
    HostMutexLock hold(m->GetLock());
    auto& list = m_bus->GetEmitters();
    // The index advances only when nothing was erased, because erasing moves the next entry into
    // the current place. For the list A, this, this, B both middle entries go and A, B remain.
    for (size_t i = 0; i < list.size();)
        if (list[i] == this) list.erase(list.begin() + long(i));
        else ++i;
}

// Reuses the first slot that is empty or whose voice is out of use, and grows the list only when
// there is none. Since inUse is read through the old pointer, a voice object must outlive its
// slot. The voice's own emitter pointer is not set here.
void AudioEmitter::AddVoice(AudioNoise* voice) {
    for (AudioNoise*& slot : voices)
        if (slot == nullptr || !slot->inUse) {
            slot = voice;
            return;
        }
    voices.push_back(voice);
}

// Empties the slot instead of erasing it, so a loop over voices stays valid if a voice is removed
// meanwhile. The voice must not be null, as a null would match an empty slot and then be
// dereferenced.
void AudioEmitter::RemoveVoice(AudioNoise* voice) {
    for (AudioNoise*& slot : voices)
        if (slot == voice) {
            slot = nullptr;
            voice->emitter = nullptr;
            return;
        }
}

// Gives a reused emitter its starting values, so nothing of its former use shows through. It
// leaves the emitter inactive; ZQAL_EmitterCreate sets active afterwards.
void AudioEmitter::Reset() {
    for (float& p : position) p = 0;
    for (float& v : velocity) v = 0;
    active = 0;
    falloffReference = 100.0f;
    falloffMax = 100000.0f;
    falloffFactor = 1.0f;
    gain.Start(1.0f, 0);
    pitch = 1.0f;
    // Reads the default mask again, so a reused emitter follows the current default and not the
    // one from when it was first made.
    listenerMask = g_ZQAL.defaultListenerMask;
    voices.clear();
    if (AudioMixer* m = AudioMixer::Get()) m->MoveEmitterToMainBus(this);
}

// Lookup shared by the emitter functions. A freed emitter stays in the table with active 0, and is
// reported as null just like an index past the end.
AudioEmitter* Audio_GetEmitter(uint32_t index) {
    if (index >= g_ZQAL.emitters.size()) return nullptr;
    AudioEmitter* e = g_ZQAL.emitters[index];
    return e && e->active ? e : nullptr;
}

// Each destructor takes its emitter off its bus list, which it can only do while the mixer still
// exists. All indices handed out before are void afterwards.
void Audio_FreeEmitters() {
    for (AudioEmitter* e : g_ZQAL.emitters) delete e;
    g_ZQAL.emitters.clear();
}

// The handle is the index in g_ZQAL.emitters. The first inactive emitter is used again before the
// table grows: with 0, 1 and 2 in the table and 1 freed, the next call returns 1.
ZQAL_Result ZQAL_EmitterCreate(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    for (size_t i = 0; i < g_ZQAL.emitters.size(); ++i)
        if (!g_ZQAL.emitters[i]->active) {
            g_ZQAL.emitters[i]->Reset();
            g_ZQAL.emitters[i]->active = 1;
            *out = uint32_t(i);
            return ZQAL_OK;
        }
    auto* e = new AudioEmitter();
    e->active = 1;
    g_ZQAL.emitters.push_back(e);
    *out = uint32_t(g_ZQAL.emitters.size() - 1);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EmitterExists(uint32_t index, uint8_t* out) {
    if (out == nullptr) return NullParameter();
    *out = Audio_GetEmitter(index) ? 1 : 0;
    return ZQAL_OK;
}

// Stops the live voices, returns the emitter to the main bus and marks it inactive. The object is
// neither deleted nor removed from the table, so the indices of the other emitters do not shift.
ZQAL_Result ZQAL_EmitterFree(uint32_t index) {
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    ForLiveVoices(e, [](AudioNoise* v) { ZQAL_AudioStop(v->soundInstanceId); });
    if (AudioMixer* m = AudioMixer::Get()) m->MoveEmitterToMainBus(e);
    e->active = 0;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EmitterSetPosition(uint32_t index, double x, double y, double z) {
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    e->position[0] = float(x), e->position[1] = float(y), e->position[2] = float(z);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EmitterSetVelocity(uint32_t index, double x, double y, double z) {
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    e->velocity[0] = float(x), e->velocity[1] = float(y), e->velocity[2] = float(z);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EmitterGetPosition(uint32_t index, float* out) {
    if (out == nullptr) return NullParameter();
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    for (int i = 0; i < 3; ++i) out[i] = e->position[i];
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EmitterGetVelocity(uint32_t index, float* out) {
    if (out == nullptr) return NullParameter();
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    for (int i = 0; i < 3; ++i) out[i] = e->velocity[i];
    return ZQAL_OK;
}

// The three values are stored without a range check and then set on the source of each live voice.
ZQAL_Result ZQAL_EmitterSetFalloff(uint32_t index, double reference, double maximum, double factor) {
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    e->falloffReference = float(reference);
    e->falloffMax = float(maximum);
    e->falloffFactor = float(factor);
    ForLiveVoices(e, [e](AudioNoise* v) {
        const uint32_t s = v->Source();
        zqalSourcef(s, AL_REFERENCE_DISTANCE, e->falloffReference);
        CheckALError("Setting source reference distance", kFile, "ZQAL_EmitterSetFalloff", __LINE__);
        zqalSourcef(s, AL_MAX_DISTANCE, e->falloffMax);
        CheckALError("Setting source max distance", kFile, "ZQAL_EmitterSetFalloff", __LINE__);
        zqalSourcef(s, AL_ROLLOFF_FACTOR, e->falloffFactor);
        CheckALError("Setting source rolloff factor", kFile, "ZQAL_EmitterSetFalloff", __LINE__);
    });
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EmitterSetGain(uint32_t index, double gain, int32_t milliseconds) {
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    // Written as a negated test so that NaN becomes 0 too; gain < 0.0 would let it through.
    if (!(gain >= 0.0)) gain = 0.0;
    if (milliseconds < 0) milliseconds = 0;
    // The new gain is started before the voices are asked for their effective gain, so that value
    // can take it into account.
    e->gain.Start(float(gain), milliseconds);
    ForLiveVoices(e, [](AudioNoise* v) {
        zqalSourcef(v->Source(), AL_GAIN, v->GetEffectiveGain());
        CheckALError("Setting source gain", kFile, "ZQAL_EmitterSetGain", __LINE__);
    });
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EmitterGetGain(uint32_t index, float* out) {
    if (out == nullptr) return NullParameter();
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    *out = e->gain.GetValue();
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EmitterSetPitch(uint32_t index, double pitch) {
    AudioEmitter* e = Audio_GetEmitter(index);
    // NaN fails the comparison and is handled like a pitch of 0.
    if (e == nullptr) return NoEmitter();
    // Any pitch at or below 0 ends up 0.0 as a float; the voices clip it to their minimum.
    e->pitch = float(pitch > DBL_MIN ? pitch : DBL_MIN);
    ForLiveVoices(e, [](AudioNoise* v) {
        zqalSourcef(v->Source(), AL_PITCH, v->GetEffectivePitch());
        CheckALError("Setting source pitch", kFile, "ZQAL_EmitterSetPitch", __LINE__);
    });
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EmitterGetPitch(uint32_t index, float* out) {
    if (out == nullptr) return NullParameter();
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    *out = e->pitch;
    return ZQAL_OK;
}

// The mask is kept in three places: the emitter, each live voice and that voice's source. Bit 0
// stands for listener 0, as ZQAL_ListenerGetInfo reports it.
ZQAL_Result ZQAL_EmitterSetListenerMask(uint32_t index, uint32_t mask) {
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    e->listenerMask = mask;
    ForLiveVoices(e, [mask](AudioNoise* v) {
        v->listenerMask = mask;
        zqalSourceListenerMask(v->Source(), mask);
        CheckALError("Setting source listener mask", kFile, "ZQAL_EmitterSetListenerMask", __LINE__);
    });
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EmitterGetListenerMask(uint32_t index, uint32_t* out) {
    if (out == nullptr) return NullParameter();
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    *out = e->listenerMask;
    return ZQAL_OK;
}

// The bus is looked up before the emitter, so when both handles are wrong the error is about the
// bus.
ZQAL_Result ZQAL_EmitterSetBus(uint32_t index, uint32_t busId) {
    AudioMixer* m = AudioMixer::Get();
    if (m == nullptr) return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "Audio mixer has not been initialised\n");
    MixerBus* bus = m->GetBus(busId);
    if (bus == nullptr) return NoBus();
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    m->SetEmitterBus(e, bus);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EmitterGetBus(uint32_t index, uint32_t* out) {
    if (out == nullptr) return NullParameter();
    AudioEmitter* e = Audio_GetEmitter(index);
    if (e == nullptr) return NoEmitter();
    // An emitter can be without a bus, for example when no mixer existed to place it; this is an
    // error and leaves the output unwritten.
    if (e->GetBus() == nullptr) return NoBus();
    *out = e->GetBus()->GetId();
    return ZQAL_OK;
}

// ---- the listener

void AudioListener::SetGain(float gain) {
    m_gain = gain;
    zqalListenerf(AL_GAIN, gain);
    CheckALError("Setting listener gain", "ZQAL/src/Audio_Listener", "SetGain", 37);
}

// Only stores the values and raises the flag; no library call is made until Update runs.
void AudioListener::SetPosition(float x, float y, float z) {
    position[0] = x, position[1] = y, position[2] = z;
    changed = 1;
}

void AudioListener::SetVelocity(float x, float y, float z) {
    velocity[0] = x, velocity[1] = y, velocity[2] = z;
    changed = 1;
}

void AudioListener::SetOrientation(float ax, float ay, float az, float ux, float uy, float uz) {
    at[0] = ax, at[1] = ay, at[2] = az;
    up[0] = ux, up[1] = uy, up[2] = uz;
    changed = 1;
}

// Sends position, velocity and orientation together, whichever of them changed. Without a current
// context it returns early and leaves changed set, so the new values are not lost.
void AudioListener::Update() {
    if (zqalcGetCurrentContext() == nullptr) return;
    const char* file = "ZQAL/src/Audio_Listener";
    zqalListener3f(AL_POSITION, position[0], position[1], position[2]);
    CheckALError("Setting listener position", file, "Update", 102);
    zqalListener3f(AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
    CheckALError("Setting listener velocity", file, "Update", 105);
    // OpenAL takes the orientation as one array of six floats, the "at" vector first and then
    // "up".
    const float orientation[6] = {at[0], at[1], at[2], up[0], up[1], up[2]};
    zqalListenerfv(AL_ORIENTATION, orientation);
    CheckALError("Setting listener orientation", file, "Update", 108);
    changed = 0;
}

namespace {

// The listener of an index: 2 without a listener, 5 for any index but 0.
ZQAL_Result ListenerAt(int32_t index, AudioListener** out) {
    if (g_ZQAL.listener == nullptr)
        return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "Audio listener has not been initialised\n");
    if (index != 0)
        return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Index did not map to an existing audio listener\n");
    *out = g_ZQAL.listener;
    return ZQAL_OK;
}

}  // namespace

ZQAL_Result ZQAL_ListenerGetCount(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    *out = 1;
    return ZQAL_OK;
}

// Needs no listener object, so it answers for index 0 even before one is created. The mask is 1u
// << 0, which is 1.
ZQAL_Result ZQAL_ListenerGetInfo(int32_t index, ZQAL_ListenerInfo* out) {
    if (out == nullptr) return NullParameter();
    if (index != 0)
        return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Index did not map to an existing audio listener\n");
    *out = {"default", 1u << index, uint32_t(index)};
    return ZQAL_OK;
}

// Fills 12 floats: position in 0 to 2, velocity in 3 to 5, "at" in 6 to 8 and "up" in 9 to 11. The
// caller's array must hold them all.
ZQAL_Result ZQAL_ListenerGetData(int32_t index, float* out) {
    if (out == nullptr) return NullParameter();
    AudioListener* l = nullptr;
    // Relies on ZQAL_OK being 0: any other result is true in the condition and is returned as it
    // is.
    if (ZQAL_Result r = ListenerAt(index, &l)) return r;
    for (int i = 0; i < 3; ++i) {
        out[i] = l->position[i];
        out[3 + i] = l->velocity[i];
        out[6 + i] = l->at[i];
        out[9 + i] = l->up[i];
    }
    return ZQAL_OK;
}

ZQAL_Result ZQAL_ListenerSetPosition(int32_t index, double x, double y, double z) {
    AudioListener* l = nullptr;
    if (ZQAL_Result r = ListenerAt(index, &l)) return r;
    l->SetPosition(float(x), float(y), float(z));
    return ZQAL_OK;
}

ZQAL_Result ZQAL_ListenerSetVelocity(int32_t index, double x, double y, double z) {
    AudioListener* l = nullptr;
    if (ZQAL_Result r = ListenerAt(index, &l)) return r;
    l->SetVelocity(float(x), float(y), float(z));
    return ZQAL_OK;
}

ZQAL_Result ZQAL_ListenerSetOrientation(int32_t index, double ax, double ay, double az, double ux, double uy,
                                        double uz) {
    AudioListener* l = nullptr;
    if (ZQAL_Result r = ListenerAt(index, &l)) return r;
    l->SetOrientation(float(ax), float(ay), float(az), float(ux), float(uy), float(uz));
    return ZQAL_OK;
}

ZQAL_Result ZQAL_ListenerGetGain(int32_t index, float* out) {
    if (out == nullptr) return NullParameter();
    AudioListener* l = nullptr;
    if (ZQAL_Result r = ListenerAt(index, &l)) return r;
    *out = l->GetGain();
    return ZQAL_OK;
}

ZQAL_Result ZQAL_ListenerSetGain(int32_t index, float gain) {
    AudioListener* l = nullptr;
    if (ZQAL_Result r = ListenerAt(index, &l)) return r;
    // A negative gain or NaN becomes 0, since neither passes the comparison.
    l->SetGain(gain >= 0.0f ? gain : 0.0f);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EngineGetListenerMask(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    *out = g_ZQAL.defaultListenerMask;
    return ZQAL_OK;
}

// Affects emitters that are created or reset from now on. Existing ones keep their mask until
// ZQAL_EmitterSetListenerMask changes it.
ZQAL_Result ZQAL_EngineSetListenerMask(uint32_t mask) {
    g_ZQAL.defaultListenerMask = mask;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EngineSetFalloffModel(uint32_t model) {
    if (model > 8) return ZQAL_SetLastError(ZQAL_OUT_OF_RANGE, "Value does not map to an audio falloff model\n");
    // The OpenAL model constants follow directly after AL_DISTANCE_MODEL (0xD000), so model 1
    // gives 0xD001, AL_INVERSE_DISTANCE. Model 0 must be passed as plain 0, which is AL_NONE.
    zqalDistanceModel(model == 0 ? 0 : AL_DISTANCE_MODEL + model);
    CheckALError("Setting distance model", kFile, "ZQAL_EngineSetFalloffModel", __LINE__);
    g_ZQAL.falloffModel = model;
    return ZQAL_OK;
}
