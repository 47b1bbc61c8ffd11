/*
 * Turns a play request into a configured core source and keeps the voice's pitch, gain and loop
 * settings within limits. A request is built from an asset id or from the caller's parameters,
 * checked with IsInvalid, then copied into a voice by Setup, which ends in ConfigureSource. The
 * effective values combine the voice with its asset and emitter, and the gain also with the audio
 * group, and are worked out afresh at each call. Later loop changes take one of two ways: a
 * streaming voice posts them to its decoder by sound instance id, any other sets them on its
 * source.
 */
#include "audio/library/Audio_Noise.h"

#include <cfloat>

#include "audio/library/AudioEmitter.h"
#include "audio/library/AudioGroup.h"
#include "audio/library/Audio_State.h"
#include "audio/library/CheckALError.h"
#include "audio/library/DecodingManager.h"
#include "audio/library/SoundAsset.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/AudioMixer.h"

namespace {

constexpr const char* kFile = "ZQAL/src/Audio_Noise";
constexpr float kMinPitch = 1.0f / 256.0f;
constexpr float kMaxPitch = 256.0f;
constexpr float kMaxStreamingPitch = 4.0f;  // the decoding workers cannot keep up with more
// Used for plain sounds, which sit on the listener, so it does not act as an audible limit.
constexpr float kPlainMaxDistance = 100000.0f;

void Check(const char* step, const char* function, int32_t line) { CheckALError(step, kFile, function, line); }

}  // namespace

// ---- play requests

PlayRequest::PlayRequest(uint32_t id, double requestPriority, uint8_t requestLoop) {
    Init(id, -1, requestPriority, requestLoop);
}

// Resets gain, offset, pitch and mask to defaults but leaves kind, position and falloff alone. An
// index of -1 means no emitter and reaches the lookup as 0xFFFFFFFF.
void PlayRequest::Init(uint32_t id, int32_t index, double requestPriority, uint8_t requestLoop) {
    asset = Audio_GetAssetById(id);
    assetId = id;
    emitterIndex = index;
    emitter = Audio_GetEmitter(uint32_t(index));
    loop = requestLoop;
    gain = 1.0f;
    startOffset = -1.0f;
    pitch = 1.0f;
    priority = float(requestPriority);
    // Without an emitter only the first listener bit is set.
    listenerMask = emitter ? emitter->listenerMask : 1;
}

PlayRequest PlayRequest::FromPlayParams(const ZQAL_PlayParams& p) {
    PlayRequest r;
    r.kind = int32_t(p.kind);
    // Init must come before the assignments below, since it would reset gain, offset, pitch and
    // mask. The caller's mask thereby replaces the one Init took from the emitter.
    r.Init(p.assetId, int32_t(p.emitterIndex), p.priority, p.loop);
    r.gain = float(p.gain);
    r.startOffset = float(p.offset);
    r.pitch = float(p.pitch);
    r.listenerMask = p.listenerMask;
    r.x = p.x, r.y = p.y, r.z = p.z;
    r.falloffReference = p.falloffReference;
    r.falloffMax = p.falloffMax;
    r.falloffFactor = p.falloffFactor;
    return r;
}

bool PlayRequest::IsInvalid() const {
    // Comes first because the group check reads the asset. A missing emitter matters only for kind
    // 2, so the other kinds pass without one.
    if (asset == nullptr) return true;
    if (!g_AudioGroupManager.IsGroupLoaded(uint32_t(asset->groupId))) {
        const char* name = nullptr;
        ZQAL_AudioGetName(assetId, &name);
        Host_Log(2, "Error: Audio group for %s (%d) is not loaded\n", name ? name : "", int(asset->groupId));
        return true;
    }
    if (kind == 2 && emitter == nullptr) {
        Host_Log(2, "Error: No emitter found for index %d\n", int(emitterIndex));
        return true;
    }
    return false;
}

// ---- voices

AudioNoise::AudioNoise() : listenerMask(g_ZQAL.defaultListenerMask) {}

// Gives 0 when the voice has no source. The sign is tested before the cast, as -1 would otherwise
// turn into a huge index.
uint32_t AudioNoise::Source() const {
    return sourceIndex >= 0 && uint32_t(sourceIndex) < g_ZQAL.sourceCount ? g_ZQAL.sources[sourceIndex] : 0;
}

// The fields are filled before ConfigureSource, which reads them back through the effective gain,
// pitch, offset and bus. The streaming flag is not written here, so the pitch limit follows the
// value the voice already has.
void AudioNoise::Setup(const PlayRequest& r) {
    stopping = 0;
    soundInstanceId = Audio_TakeSoundInstanceId();
    assetId = r.assetId;
    priority = r.priority;
    // A play queue is never looped, whatever the request says: its blocks are played one after
    // another.
    const bool queue = r.asset && r.asset->isPlayQueue;
    looping = queue ? 0 : r.loop;
    gain.Start(r.gain, 0);
    startOffset = r.startOffset;
    pitch = r.pitch;
    listenerMask = r.listenerMask;
    emitter = r.emitter;
    loopStart = r.asset ? r.asset->loopStart : 0.0;
    loopEnd = r.asset ? r.asset->loopEnd : 0.0;
    // Puts the voice on the emitter's list, which is how ZQAL_Tick finds it to pass on later
    // moves.
    if (r.kind == 2 && emitter) emitter->AddVoice(this);
    ConfigureSource(this, r);
}

// Multiplies the gains of voice, asset, emitter and group, leaving out those that do not exist:
// 0.5 * 0.8 * 1.0 * 0.5 gives 0.2.
float AudioNoise::GetEffectiveGain() const {
    float g = gain.GetValue();
    const SoundAsset* a = Audio_GetAssetById(assetId);
    if (a) g *= a->gain.GetValue();
    if (emitter) g *= emitter->gain.GetValue();
    if (a)
        if (AudioGroup* group = g_AudioGroupManager.GetGroup(uint32_t(a->groupId))) g *= group->GetGain();
    // A factor of 0 mutes the sound, also beside an infinite one: their product is NaN, which the source would
    // refuse, keeping the gain it had.
    return g == g ? g : 0.0f;
}

// Multiplies the pitches of asset, voice and emitter, then limits the product. Asset 2 and voice 3
// give 6, which a static sound keeps and a streaming one has cut to 4 with a warning.
float AudioNoise::GetEffectivePitch() const {
    const SoundAsset* a = Audio_GetAssetById(assetId);
    const float p = (a ? a->pitch : 1.0f) * pitch * (emitter ? emitter->pitch : 1.0f);
    const float upper = streaming ? kMaxStreamingPitch : kMaxPitch;
    float r = p > kMinPitch ? p : kMinPitch;  // a NaN takes the lower limit
    if (r > upper) r = upper;
    if (r != p) {
        Host_Log(3, "Warning: Source pitch was clipped to %f\n", double(r));
        if (streaming && r == kMaxStreamingPitch)
            Host_Log(4, "Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n");
    }
    return r;
}

float AudioNoise::GetStartOffset() const {
    // Exactly -1 means that the request set no offset. An explicit 0 is therefore kept and starts
    // the sound at its beginning even if the asset has an offset of its own.
    if (startOffset != -1.0f) return startOffset;
    const SoundAsset* a = Audio_GetAssetById(assetId);
    return a ? a->startOffset : 0.0f;
}

// An emitter's bus takes precedence over the main bus; without emitter and mixer the result is
// null.
MixerBus* AudioNoise::GetBus() const {
    if (emitter) return emitter->GetBus();
    AudioMixer* m = AudioMixer::Get();
    return m ? m->GetMainBus() : nullptr;
}

double AudioNoise::GetLoopStart() const { return IsLive() ? loopStart : 0.0; }
double AudioNoise::GetLoopEnd() const { return IsLive() ? loopEnd : 0.0; }
uint8_t AudioNoise::GetLoop() const { return IsLive() ? looping : 0; }

// A stored loop end of 0 stands for the end of the sound, so the asset's length is returned in its
// place. If the length cannot be read, the result stays 0.
double AudioNoise::GetEffectiveLoopEnd() const {
    if (!IsLive()) return 0.0;
    if (loopEnd > 0.0) return loopEnd;
    float length = 0.0f;
    ZQAL_AudioGetLength(assetId, &length);
    return double(length);
}

// Keeps the start between 0 and the effective loop end. With no loop end set and a sound of 3
// seconds, a request for 5 is stored as 3. A voice that is not live ignores the call.
void AudioNoise::SetLoopStart(double v) {
    if (!IsLive()) return;
    double value = v;
    if (v < 0.0) {
        value = 0.0;
        Host_Log(3, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", 0.0, v);
    } else {
        const double e = GetEffectiveLoopEnd();
        value = e < v ? e : v;
        if (value != v)
            Host_Log(3, "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n",
                     v, value, e);
    }
    loopStart = value;
    // A streaming voice loops in its decoder, so the new point goes there as a message; its source
    // has looping switched off.
    if (streaming) {
        g_DecodingManager->PostMessage(soundInstanceId, {kDecoderLoopStart, value});
    } else {
        zqalSourceLoopPoint(Source(), AL_LOOP_POINT_START, value);
        Check("Setting source loop start", "SetLoopStart", 139);
    }
}

void AudioNoise::SetLoopEnd(double v) {
    if (!IsLive()) return;
    // For 0 or less the loop start is no lower limit, so 0 can still be set to mean the end of the
    // sound, and a negative value becomes 0.
    const double lower = v > 0.0 ? loopStart : 0.0;
    float length = 0.0f;
    const double duration = ZQAL_AudioGetLength(assetId, &length) == ZQAL_OK ? double(length) : 0.0;
    double value;
    // With a loop start of 2 in a 10 second sound, 1 is raised to 2 and 12 is lowered to 10. If
    // the length is unknown, duration is 0 and a value that passes this test ends as 0.
    if (v < lower) {
        value = lower;
        Host_Log(3, "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n", v,
                 lower, lower);
    } else {
        value = duration < v ? duration : v;
        if (value != v)
            Host_Log(3, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", v,
                     value);
    }
    loopEnd = value;
    if (streaming) {
        g_DecodingManager->PostMessage(soundInstanceId, {kDecoderLoopEnd, value});
    } else {
        zqalSourceLoopPoint(Source(), AL_LOOP_POINT_END, value);
        Check("Setting source loop end", "SetLoopEnd", 201);
    }
}

void AudioNoise::SetLoopState(uint8_t loop) {
    if (!IsLive()) return;
    looping = loop;
    if (streaming) {
        // The message carries a double, so the flag travels as 1.0 or 0.0.
        g_DecodingManager->PostMessage(soundInstanceId, {kDecoderLooping, loop ? 1.0 : 0.0});
    } else {
        zqalSourcei(Source(), AL_LOOPING, loop ? 1 : 0);
        Check("Setting source loop state", "SetLoopState", 97);
    }
}

// Model 0 switches attenuation by distance off. Models 1 to 8 are offsets from AL_DISTANCE_MODEL,
// so the core's constants must keep that order; 9 is already refused.
uint32_t Audio_FalloffModelToAL(uint32_t model) {
    if (model == 0) return AL_NONE;
    if (model <= 8) return AL_DISTANCE_MODEL + model;
    Host_Log(2, "Audio falloff is an unknown model\n");
    return 0xFFFFFFFFu;
}

// A voice keeps its source from sound to sound, so settings of an earlier sound remain until they
// are overwritten here. The first part picks the way the samples arrive: from a decoder, from a
// play queue, or from one static buffer.
void ConfigureSource(AudioNoise* voice, const PlayRequest& r) {
    const uint32_t s = voice->Source();
    const SoundAsset* a = r.asset;
    const char* fn = "ConfigureSource";
    if (a && a->NeedsDecoder()) {
        zqalSourcei(s, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
        Check("Setting source type", fn, 247);
        // Looping is off on the source because the decoder does it, and buffer 0 detaches what an
        // earlier static sound left attached.
        zqalSourcei(s, AL_LOOPING, 0);
        Check("Setting source loop state", fn, 249);
        zqalSourcei(s, AL_BUFFER, 0);
        Check("Setting source buffer", fn, 251);
        zqalSourcei(s, AL_SOURCE_REPORT_PROCESSED, 0);
        Check("Setting buffer notifications", fn, 253);
    } else if (a && a->isPlayQueue) {
        zqalSourcei(s, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
        Check("Setting source type", fn, 239);
        // Only play queues ask for reports of processed buffers, as the engine has to learn which
        // of its blocks are done; the other two branches switch them off.
        zqalSourcei(s, AL_SOURCE_REPORT_PROCESSED, 1);
        Check("Setting buffer notifications", fn, 241);
    } else {
        zqalSourcei(s, AL_SOURCE_TYPE, int32_t(AL_STATIC));
        Check("Setting source type", fn, 223);
        // An asset without a core buffer gives buffer 0, so the source has nothing to play instead
        // of the previous sound's samples.
        zqalSourcei(s, AL_BUFFER, a && a->coreBuffer > 0 ? a->coreBuffer : 0);
        Check("Setting source buffer", fn, 225);
        zqalSourcef(s, AL_SEC_OFFSET, voice->GetStartOffset());
        Check("Setting source offset", fn, 227);
        zqalSourcei(s, AL_LOOPING, r.loop ? 1 : 0);
        Check("Setting source loop state", fn, 229);
        zqalSourceLoopPoint(s, AL_LOOP_POINT_START, voice->loopStart);
        Check("Setting source loop start", fn, 231);
        zqalSourceLoopPoint(s, AL_LOOP_POINT_END, voice->loopEnd);
        Check("Setting source loop end", fn, 233);
        zqalSourcei(s, AL_SOURCE_REPORT_PROCESSED, 0);
        Check("Setting buffer notifications", fn, 235);
    }
    zqalSourcef(s, AL_GAIN, voice->GetEffectiveGain());
    Check("Setting source gain", fn, 257);
    zqalSourcef(s, AL_PITCH, voice->GetEffectivePitch());
    Check("Setting source pitch", fn, 259);
    zqalSourcePointer(s, AL_SOURCE_BUS, voice->GetBus());
    Check("Setting source bus", fn, 261);
    // The call names no source, so the mask is set again with each voice that is configured.
    zqalcSetPlayListenerMask(voice->GetListenerMask());
    // A plain sound is placed relative to the listener at distance 0 and moves with it, so it
    // plays without attenuation or direction.
    if (r.kind == 0) {
        zqalSourcef(s, AL_MAX_DISTANCE, kPlainMaxDistance);
        Check("Setting source max distance", fn, 269);
        zqalSourcei(s, AL_SOURCE_RELATIVE, 1);
        Check("Setting source relativity", fn, 271);
        zqalSource3f(s, AL_POSITION, 0, 0, 0);
        Check("Setting source position", fn, 273);
        zqalSource3f(s, AL_VELOCITY, 0, 0, 0);
        Check("Setting source velocity", fn, 275);
    } else if (r.kind == 1 || (r.kind == 2 && voice->emitter)) {
        const AudioEmitter* e = r.kind == 2 ? voice->emitter : nullptr;
        const int32_t base = e ? 295 : 279;
        zqalSourcef(s, AL_MAX_DISTANCE, e ? e->falloffMax : r.falloffMax);
        Check("Setting source max distance", fn, base);
        zqalSourcei(s, AL_SOURCE_RELATIVE, 0);
        Check("Setting source relativity", fn, base + 2);
        if (e)
            zqalSource3f(s, AL_POSITION, e->position[0], e->position[1], e->position[2]);
        else
            zqalSource3f(s, AL_POSITION, r.x, r.y, r.z);
        Check("Setting source position", fn, base + 4);
        if (e)
            zqalSource3f(s, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
        else
            zqalSource3f(s, AL_VELOCITY, 0, 0, 0);
        Check("Setting source velocity", fn, base + 6);
        zqalSourcef(s, AL_REFERENCE_DISTANCE, e ? e->falloffReference : r.falloffReference);
        Check("Setting source reference distance", fn, base + 8);
        zqalSourcef(s, AL_ROLLOFF_FACTOR, e ? e->falloffFactor : r.falloffFactor);
        Check("Setting source rolloff factor", fn, base + 10);
        // The falloff model is one setting for the whole library, read when the voice is
        // configured.
        zqalSourcei(s, AL_DISTANCE_MODEL, int32_t(Audio_FalloffModelToAL(g_ZQAL.falloffModel)));
        Check("Setting source distance model", fn, base + 12);
    }
}
