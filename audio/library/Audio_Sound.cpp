// The operations on sounds that scripts name by id: an asset id acts on the asset's own setting and on the voices
// that play it, an instance id (400000 and up) on the one voice that plays it.
#include <cfloat>
#include <cstring>

#include "audio/library/Audio_Noise.h"
#include "audio/library/Audio_State.h"
#include "audio/library/CheckALError.h"
#include "audio/library/DecodingManager.h"
#include "audio/library/SoundAsset.h"
#include "audio/library/mixer/AL.h"

namespace {

constexpr const char* kFile = "ZQAL/src/Audio_Main";

ZQAL_Result NullParameter() { return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "A given parameter was nullptr\n"); }
ZQAL_Result NoAsset() {
    return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Index did not map to an existing audio asset\n");
}
ZQAL_Result NoInstance() {
    return ZQAL_SetLastError(ZQAL_INVALID_INSTANCE, "Index did not map to an existing sound instance\n");
}
ZQAL_Result NoVoiceAsset() {
    return ZQAL_SetLastError(ZQAL_FAILED, "Sound instance did not map to a valid audio asset\n");
}

// Resolves an id to either its asset or its instance's voice (and that voice's asset); a failure code otherwise.
struct Target {
    SoundAsset* asset = nullptr;
    // Stays null when the id named an asset. Callers test it to choose between the voice's own
    // setting and the asset's.
    AudioNoise* voice = nullptr;
};
ZQAL_Result Resolve(uint32_t id, Target* t) {
    if (Audio_IsInstanceId(id)) {
        // Finds only voices in use that are not fading out, so an instance counts as gone from the
        // moment its fade begins.
        t->voice = Audio_FindSoundInstance(id);
        if (t->voice == nullptr) return NoInstance();
        t->asset = Audio_GetAssetById(t->voice->assetId);
        // The voice can outlive its asset's table entry, so the asset is checked apart from the
        // voice.
        if (t->asset == nullptr) return NoVoiceAsset();
        return ZQAL_OK;
    }
    t->asset = Audio_GetAssetById(id);
    return t->asset ? ZQAL_OK : NoAsset();
}

// Instance ids only: an asset id gives 6.
ZQAL_Result ResolveInstance(uint32_t id, Target* t) {
    if (!Audio_IsInstanceId(id)) return NoInstance();
    return Resolve(id, t);
}

// The getters of one setting: out checked, the id resolved (instance ids only when instanceOnly), then what read
// takes from the target stored in out.
template <typename T, typename Read>
ZQAL_Result ReadTarget(uint32_t id, T* out, Read read, bool instanceOnly = false) {
    // Tested before the id, so a null out gives the parameter error even when the id is wrong as
    // well.
    if (out == nullptr) return NullParameter();
    Target t;
    // The condition counts any nonzero result as a failure, which relies on ZQAL_OK being 0. On
    // failure out is left unwritten.
    if (ZQAL_Result r = instanceOnly ? ResolveInstance(id, &t) : Resolve(id, &t)) return r;
    *out = read(t);
    return ZQAL_OK;
}

// Pause and resume: on the instance's voice, or on every voice of the asset.
ZQAL_Result ApplyToVoices(uint32_t id, void (*apply)(AudioNoise*)) {
    Target t;
    if (ZQAL_Result r = Resolve(id, &t)) return r;
    if (t.voice) {
        apply(t.voice);
        return ZQAL_OK;
    }
    // An asset that no voice plays is no error: the loop finds nothing and the result is ZQAL_OK.
    for (AudioNoise* v : g_ZQAL.voices)
        if (v->assetId == id) apply(v);
    return ZQAL_OK;
}

int32_t SourceState(uint32_t source, const char* function) {
    // The start value is what the caller sees if the query writes nothing.
    int32_t st = 0;
    zqalGetSourcei(source, AL_SOURCE_STATE, &st);
    CheckALError("Getting source state", kFile, function, __LINE__);
    return st;
}

// Sends the voice's effective gain and not the bare value that a script set, so it must be called
// after the new value is stored.
void SetSourceGain(AudioNoise* v, const char* function) {
    zqalSourcef(v->Source(), AL_GAIN, v->GetEffectiveGain());
    CheckALError("Setting source gain", kFile, function, __LINE__);
}

}  // namespace

// An asset exists while its table slot is filled, an instance only while its voice is playing,
// paused or pending. An unknown id is an answer of 0 here, not an error.
ZQAL_Result ZQAL_AudioExists(uint32_t id, uint8_t* out) {
    if (out == nullptr) return NullParameter();
    if (Audio_IsInstanceId(id))
        *out = Audio_NoiseIsPlaying(Audio_FindSoundInstance(id)) ? 1 : 0;
    else
        *out = Audio_GetAssetById(id) ? 1 : 0;
    return ZQAL_OK;
}

// An instance has no length of its own and gives that of its asset.
ZQAL_Result ZQAL_AudioGetLength(uint32_t id, float* out) {
    return ReadTarget(id, out, [](Target& t) { return float(t.asset->duration); });
}

// Asset and voice each keep a gain. An instance id reads the voice's own one, not the combined
// gain that reaches the source.
ZQAL_Result ZQAL_AudioGetGain(uint32_t id, float* out) {
    return ReadTarget(id, out,
                      [](Target& t) { return t.voice ? t.voice->gain.GetValue() : t.asset->gain.GetValue(); });
}

ZQAL_Result ZQAL_AudioGetPitch(uint32_t id, float* out) {
    return ReadTarget(id, out, [](Target& t) { return t.voice ? t.voice->pitch : t.asset->pitch; });
}

ZQAL_Result ZQAL_AudioGetGroup(uint32_t id, uint32_t* out) {
    return ReadTarget(id, out, [](Target& t) { return uint32_t(t.asset->groupId); });
}

// Limited to instance ids, which guarantees the voice that the reader uses without a test.
ZQAL_Result ZQAL_AudioGetAsset(uint32_t id, uint32_t* out) {
    return ReadTarget(id, out, [](Target& t) { return t.voice->assetId; }, true);
}

// Looks in the name table and not at the asset, so an index without a name gives null together
// with ZQAL_OK. The text belongs to the table; the caller must not free it.
ZQAL_Result ZQAL_AudioGetName(uint32_t id, const char** out) {
    if (out == nullptr) return NullParameter();
    uint32_t index = id;
    if (Audio_IsInstanceId(id)) {
        Target t;
        if (ZQAL_Result r = Resolve(id, &t)) return r;
        // An instance has the name of the asset it plays.
        index = t.voice->assetId;
    }
    *out = nullptr;
    // Null is left in out in two cases: the index lies past the end of the table, or its name is
    // empty.
    if (index < g_ZQAL.assetNames.size() && !g_ZQAL.assetNames[index].empty())
        *out = g_ZQAL.assetNames[index].c_str();
    return ZQAL_OK;
}

// The pointer leads into the asset's own string, so it must not be used after the asset is freed.
// An asset without a path gives null.
ZQAL_Result ZQAL_AudioGetFilePath(uint32_t id, const char** out) {
    return ReadTarget(id, out,
                      [](Target& t) { return t.asset->filePath.empty() ? nullptr : t.asset->filePath.c_str(); });
}

// Gives 1 for a streamed asset and 0 for any other.
ZQAL_Result ZQAL_AudioGetType(uint32_t id, uint32_t* out) {
    return ReadTarget(id, out, [](Target& t) { return uint32_t(t.asset->streamed ? 1 : 0); });
}

ZQAL_Result ZQAL_AudioGetListenerMask(uint32_t id, uint32_t* out) {
    if (out == nullptr) return NullParameter();
    Target t;
    if (ZQAL_Result r = Resolve(id, &t)) return r;
    if (t.voice) *out = t.voice->listenerMask;
    return ZQAL_OK;
}

// A voice keeps loop points of its own, so an instance can differ from its asset.
ZQAL_Result ZQAL_AudioGetLoopStart(uint32_t id, double* out) {
    return ReadTarget(id, out, [](Target& t) { return t.voice ? t.voice->GetLoopStart() : t.asset->loopStart; });
}

ZQAL_Result ZQAL_AudioGetLoopEnd(uint32_t id, double* out) {
    return ReadTarget(id, out, [](Target& t) { return t.voice ? t.voice->GetLoopEnd() : t.asset->loopEnd; });
}

// Looping is read from the voice, so only an instance id can be asked.
ZQAL_Result ZQAL_AudioGetLoop(uint32_t id, uint8_t* out) {
    return ReadTarget(id, out, [](Target& t) { return t.voice->GetLoop(); }, true);
}

// Paused and pending sounds count as playing here, because Audio_NoiseIsPlaying counts them. An
// instance that has ended gives 0 with ZQAL_OK, while an unknown asset id is an error.
ZQAL_Result ZQAL_AudioIsPlaying(uint32_t id, uint8_t* out) {
    if (out == nullptr) return NullParameter();
    *out = 0;
    if (Audio_IsInstanceId(id)) {
        *out = Audio_NoiseIsPlaying(Audio_FindSoundInstance(id)) ? 1 : 0;
        return ZQAL_OK;
    }
    if (Audio_GetAssetById(id) == nullptr) return NoAsset();
    // One voice that plays the asset is enough, so the search ends at the first. Voices that are
    // fading out do not count.
    for (AudioNoise* v : g_ZQAL.voices)
        if (v->assetId == id && !v->stopping && Audio_NoiseIsPlaying(v)) {
            *out = 1;
            break;
        }
    return ZQAL_OK;
}

// Unlike ZQAL_AudioIsPlaying, this resolves the id first, so an instance that has ended is an
// error and not a 0.
ZQAL_Result ZQAL_AudioIsPaused(uint32_t id, uint8_t* out) {
    if (out == nullptr) return NullParameter();
    Target t;
    if (ZQAL_Result r = Resolve(id, &t)) return r;
    *out = 0;
    if (t.voice) {
        *out = Audio_NoiseIsPaused(t.voice) ? 1 : 0;
        return ZQAL_OK;
    }
    for (AudioNoise* v : g_ZQAL.voices)
        if (v->assetId == id && !v->stopping && Audio_NoiseIsPaused(v)) {
            *out = 1;
            break;
        }
    return ZQAL_OK;
}

// Voices that are idle or fading out are skipped inside Audio_PauseSoundNoise, so the loop over an
// asset's voices need not sort them out.
ZQAL_Result ZQAL_AudioPause(uint32_t id) { return ApplyToVoices(id, Audio_PauseSoundNoise); }

ZQAL_Result ZQAL_AudioResume(uint32_t id) { return ApplyToVoices(id, Audio_ResumeSoundNoise); }

// Lets the sound fade out instead of cutting it. Stopping something that has already ended is no
// error: Audio_StopSoundNoise ignores a null voice.
ZQAL_Result ZQAL_AudioStop(uint32_t id) {
    if (Audio_IsInstanceId(id)) {
        Audio_StopSoundNoise(Audio_FindSoundInstance(id), 0);
        return ZQAL_OK;
    }
    for (AudioNoise* v : g_ZQAL.voices)
        if (v->assetId == id) Audio_StopSoundNoise(v, 0);
    return ZQAL_OK;
}

// For an instance the gain of its voice changes, for an asset the asset's own gain, which then
// reaches every voice that plays it. The gain is stored before the sources are updated.
ZQAL_Result ZQAL_AudioSetGain(uint32_t id, float gain, int32_t milliseconds) {
    // Written as a negated test so that NaN, which fails every comparison, becomes 0 just as a
    // negative gain does.
    if (!(gain >= 0.0f)) gain = 0.0f;
    if (milliseconds < 0) milliseconds = 0;  // at once, sources included
    Target t;
    if (ZQAL_Result r = Resolve(id, &t)) return r;
    if (t.voice) {
        t.voice->gain.Start(gain, milliseconds);
        // With a duration above 0 only the fade is started here, and the source keeps its present
        // gain for the moment.
        if (milliseconds == 0 && t.voice->IsLive()) SetSourceGain(t.voice, "setGainForNoiseImmediate");
        return ZQAL_OK;
    }
    t.asset->gain.Start(gain, milliseconds);
    if (milliseconds == 0)
        for (AudioNoise* v : g_ZQAL.voices)
            if (v->assetId == id && v->IsLive()) SetSourceGain(v, "setGainForSoundImmediate");
    return ZQAL_OK;
}

ZQAL_Result ZQAL_AudioSetPitch(uint32_t id, float pitch) {
    // Zero, negative and NaN pitches all become the smallest normal float, so the stored pitch
    // stays above zero.
    if (!(pitch >= FLT_MIN)) pitch = FLT_MIN;
    Target t;
    if (ZQAL_Result r = Resolve(id, &t)) return r;
    auto apply = [](AudioNoise* v) {
        zqalSourcef(v->Source(), AL_PITCH, v->GetEffectivePitch());
        CheckALError("Setting source pitch", kFile, "ZQAL_AudioSetPitch", __LINE__);
    };
    if (t.voice) {
        // Stored before apply runs, so that the effective pitch is worked out from the new value.
        t.voice->pitch = pitch;
        apply(t.voice);
        return ZQAL_OK;
    }
    t.asset->pitch = pitch;
    // Voices that are idle or fading out are passed over; the asset keeps the new pitch for later
    // plays.
    for (AudioNoise* v : g_ZQAL.voices)
        if (v->assetId == id && v->inUse && !v->stopping) apply(v);
    return ZQAL_OK;
}

// The mask goes both to the voice and to its source. Audio_ResumeSoundNoise reads the voice's copy
// again before it plays the source.
ZQAL_Result ZQAL_AudioSetListenerMask(uint32_t id, uint32_t mask) {
    Target t;
    if (ZQAL_Result r = ResolveInstance(id, &t)) return r;
    t.voice->listenerMask = mask;
    zqalSourceListenerMask(t.voice->Source(), mask);
    CheckALError("Setting source listener mask", kFile, "ZQAL_AudioSetListenerMask", __LINE__);
    return ZQAL_OK;
}

// Instances and queues are asked through their voice. Any other asset has no position of its own
// and answers with the offset at which it is set to start.
ZQAL_Result ZQAL_AudioGetPlaybackPosition(uint32_t id, float* out) {
    if (out == nullptr) return NullParameter();
    AudioNoise* voice;
    if (Audio_IsInstanceId(id)) {
        voice = Audio_FindSoundInstance(id);
    } else if (Audio_IsQueueId(id)) {
        // A queue has at most one voice, so its id is enough to find the voice.
        voice = Audio_FindAssetVoice(id);
    } else if (int32_t(id) >= 0) {
        SoundAsset* a = Audio_GetAssetById(id);
        if (a == nullptr) return NoAsset();
        *out = a->startOffset;
        return ZQAL_OK;
    } else {
        return NoInstance();
    }
    if (voice == nullptr) return NoInstance();
    SoundAsset* asset = Audio_GetAssetById(voice->assetId);
    if (asset == nullptr) return NoVoiceAsset();
    const uint32_t s = voice->Source();
    // While the source is still pending, the answer is the position it is due to start from: the
    // voice's own offset, or the asset's when the voice holds -1 for none.
    if (SourceState(s, "ZQAL_AudioGetPlaybackPosition") == int32_t(AL_PENDING)) {
        *out = voice->startOffset != -1.0f ? voice->startOffset : asset->startOffset;
        return ZQAL_OK;
    }
    float seconds = 0.0f;
    zqalGetSourcef(s, AL_SEC_OFFSET, &seconds);
    CheckALError("Getting source offset", kFile, "ZQAL_AudioGetPlaybackPosition", __LINE__);
    *out = seconds;
    return ZQAL_OK;
}

// On an instance this moves the sound that is playing. On an asset it sets where the asset starts,
// and the voices already playing it stay where they are.
ZQAL_Result ZQAL_AudioSetPlaybackPosition(uint32_t id, float seconds) {
    // The negated test turns NaN into 0 along with the negative values.
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    if (Audio_IsInstanceId(id)) {
        Target t;
        if (ZQAL_Result r = Resolve(id, &t)) return r;
        // Kept on the voice so that ZQAL_AudioGetPlaybackPosition gives the new position while the
        // source is pending.
        t.voice->startOffset = seconds;
        if (t.asset->NeedsDecoder()) {
            // The decoded blocks queued so far are dropped and the task seeks its stream.
            zqalSourceRewind(t.voice->Source());
            CheckALError("Invalidating source buffers", kFile, "ZQAL_AudioSetPlaybackPosition", __LINE__);
            g_DecodingManager->PostMessage(t.voice->soundInstanceId, {kDecoderPosition, double(seconds)});
        } else {
            zqalSourcef(t.voice->Source(), AL_SEC_OFFSET, seconds);
            CheckALError("Setting source offset", kFile, "ZQAL_AudioSetPlaybackPosition", __LINE__);
        }
        return ZQAL_OK;
    }
    if (Audio_IsQueueId(id))
        return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Audio queues do not support seek operations\n");
    SoundAsset* a = Audio_GetAssetById(id);
    if (a == nullptr) return NoAsset();
    float length = float(a->duration);
    // The end itself is refused: with a duration of 2 seconds, 1.9 is accepted and 2.0 is out of
    // range. An asset with a duration of 0 accepts no position at all.
    if (length > seconds) {
        a->startOffset = seconds;
        return ZQAL_OK;
    }
    return ZQAL_SetLastError(ZQAL_OUT_OF_RANGE, "Audio playback position cannot be greater than its duration\n");
}

namespace {

// Serves both ends of the loop, with start choosing which one. An instance changes alone; an asset
// changes together with every voice that plays it.
ZQAL_Result SetLoopPoint(uint32_t id, double seconds, bool start) {
    if (Audio_IsInstanceId(id)) {
        Target t;
        if (ZQAL_Result r = Resolve(id, &t)) return r;
        if (t.asset->isPlayQueue)
            return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Audio queues do not support looping operations\n");
        start ? t.voice->SetLoopStart(seconds) : t.voice->SetLoopEnd(seconds);
        return ZQAL_OK;
    }
    SoundAsset* a = Audio_GetAssetById(id);
    if (a == nullptr) return NoAsset();
    if (a->isPlayQueue)
        return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Audio queues do not support looping operations\n");
    if (a->duration <= 0.0) return ZQAL_SetLastError(ZQAL_FAILED, "Audio asset did not have a valid duration\n");
    start ? a->SetLoopStart(seconds) : a->SetLoopEnd(seconds);
    // The voices get the value read back from the asset and not the seconds passed in, so they
    // follow whatever the asset's setter made of it.
    for (AudioNoise* v : g_ZQAL.voices)
        if (v->assetId == id) start ? v->SetLoopStart(a->loopStart) : v->SetLoopEnd(a->loopEnd);
    return ZQAL_OK;
}

}  // namespace

ZQAL_Result ZQAL_AudioSetLoopStart(uint32_t id, double seconds) { return SetLoopPoint(id, seconds, true); }
ZQAL_Result ZQAL_AudioSetLoopEnd(uint32_t id, double seconds) { return SetLoopPoint(id, seconds, false); }

// Looping is switched for each instance alone. Queues are refused because their played blocks are
// freed and cannot come round again.
ZQAL_Result ZQAL_AudioSetLoop(uint32_t id, uint8_t loop) {
    Target t;
    if (ZQAL_Result r = ResolveInstance(id, &t)) return r;
    if (t.asset->isPlayQueue)
        return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Audio queues do not support looping operations\n");
    t.voice->SetLoopState(loop);
    return ZQAL_OK;
}

// Counts the filled slots of the same four tables that ZQAL_AudioGetAssetIds walks, so the result
// is the array size which that call needs.
ZQAL_Result ZQAL_AudioGetAssetCount(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    uint32_t n = 0;
    for (auto* table : {&g_ZQAL.assets, &g_ZQAL.bufferSounds, &g_ZQAL.queues, &g_ZQAL.streams})
        for (SoundAsset* a : *table) n += a ? 1 : 0;
    *out = n;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_AudioGetAssetIds(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    // The order of the tables is part of the id scheme, as the position in this list gives the
    // class of the id. It must not be changed.
    const std::vector<SoundAsset*>* tables[] = {&g_ZQAL.assets, &g_ZQAL.bufferSounds, &g_ZQAL.queues,
                                                &g_ZQAL.streams};
    size_t k = 0;
    for (uint32_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < tables[c]->size(); ++i)
            if ((*tables[c])[i]) out[k++] = c * kAssetClassSize + uint32_t(i);
    return ZQAL_OK;
}

// For a name that was entered more than once the table holds the first index. An unknown name
// leaves out unwritten.
ZQAL_Result ZQAL_AudioGetIndexByName(const char* name, uint32_t* out) {
    if (out == nullptr || name == nullptr) return NullParameter();
    auto it = g_ZQAL.nameToIndex.find(name);
    if (it == g_ZQAL.nameToIndex.end())
        return ZQAL_SetLastError(ZQAL_OUT_OF_RANGE, "Name did not map to an existing audio asset\n");
    *out = it->second;
    return ZQAL_OK;
}
