/*
 * Exposes audio buses and effects to scripts as garbage-collected structs that mirror objects
 * inside the ZQAL mixer. A bus has numbered effect slots; filling one makes the effect struct
 * create a separate mixer effect for that slot, so one struct can serve several slots and forward
 * each parameter change to all its handles. Script properties and the audio_* built-ins go through
 * the same bus and effect functions. Two maps link mixer ids back to live structs, and both must
 * lose their entries when a struct is released, because the collector may free buses and effects
 * in either order.
 */
#include "audio/AudioBus.h"

#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "audio/library/mixer/AudioEffect.h"
#include "audio/Audio.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/ScriptArray.h"
#include "script/TextParse.h"
#include "script/Variable.h"

namespace {

constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
// As a signed 64-bit value this is +2147483648, not a negative number. Callers must therefore test
// for it before their upper bound check, or an access without an index would be reported as out of
// range.
constexpr int64_t kNoIndex = int64_t(0x80000000u);

AudioBusStruct* s_mainBus = nullptr;
std::unordered_map<uint32_t, AudioBusStruct*> s_busMap;
// Each mixer effect an effect struct made, to that struct, while the struct lives: a bus being freed reaches
// the structs of its slots only through here, as the collector may have freed them first.
std::unordered_map<uint32_t, AudioEffectStruct*> s_effectOwners;

// The position here is the parameter index used by Audio_BusSetParameter and the mixer: 0 is
// bypass, 1 is gain. Gain has no practical upper limit, but a negative one becomes 0.
const EffectParamDesc kBusDescs[2] = {{"bypass", 0, 1, 0, true}, {"gain", 0, DBL_MAX, 1.0, false}};

// v above max gives max, then not above min (NaN too) gives min; integer parameters are floored.
double ClampToDesc(const EffectParamDesc& d, double v) {
    if (v > d.max) v = d.max;
    if (!(v > d.min)) v = d.min;
    // Flooring comes after the limits: with a range of 0 to 1, an input of 3 is first cut to 1,
    // while 0.5 passes both limits and ends as 0.
    if (d.integer) v = std::floor(v);
    return v;
}

// Types 3, 4, 7, 8 and 9 are the filters in kClassNames whose parameter 1 is a frequency.
// SetParameter limits it by the engine's sample rate instead of the descriptor table.
bool IsFilterFrequency(uint32_t type, uint32_t index) {
    return index == 1 && (type == 3 || type == 4 || type == 7 || type == 8 || type == 9);
}

// The accessor's array index: kNoIndex when the access had none.
int64_t IndexOf(RValue* arg) {
    if (arg == nullptr) return kNoIndex;
    switch (RValue_GetKind(arg)) {
    case RVK_Int64: return arg->i64;
    case RVK_Int32: return arg->i32;
    default: return Double_Trunc64(RValue_ToReal(arg));
    }
}

double NumberOf(const RValue* v) { return RValue_GetKind(v) == RVK_Number ? v->real : RValue_ToReal(v); }

// Gives null for anything but an effect struct. The objectKind test is what makes the static_cast
// valid, since an RVK_Struct value can hold any script object.
AudioEffectStruct* EffectOf(const RValue* v) {
    if (RValue_GetKind(v) != RVK_Struct || v->obj == nullptr || v->obj->objectKind != kObjectKind_AudioEffect)
        return nullptr;
    return static_cast<AudioEffectStruct*>(v->obj);
}

AudioBusStruct* BusOf(const RValue* v) {
    if (RValue_GetKind(v) != RVK_Struct || v->obj == nullptr || v->obj->objectKind != kObjectKind_AudioBus)
        return nullptr;
    return static_cast<AudioBusStruct*>(v->obj);
}

void SetObjectOrUndefined(RValue* result, ScriptObject* obj) {
    if (obj == nullptr) {
        // The old content of result is released before it is overwritten, as the plain assignment
        // below does not do so.
        RValue_Free(result);
        *result = RValue_Undefined();
    } else {
        RValue_SetObject(result, obj);
    }
}

// ---- "AudioBus" properties

void BusGetBypass(ScriptObject* self, ScriptObject*, RValue* result, int32_t, RValue**) {
    // Reads go to the mixer, not to the params copy in the struct.
    RValue_SetBool(result, Audio_BusGetParameter(static_cast<AudioBusStruct*>(self), 0) != 0.0);
}
void BusSetBypass(ScriptObject* self, ScriptObject*, RValue*, int32_t, RValue** args) {
    Audio_BusSetParameter(static_cast<AudioBusStruct*>(self), 0, RValue_ToBool(args[0]) ? 1.0 : 0.0);
}
void BusGetGain(ScriptObject* self, ScriptObject*, RValue* result, int32_t, RValue**) {
    RValue_SetReal(result, Audio_BusGetParameter(static_cast<AudioBusStruct*>(self), 1));
}
void BusSetGain(ScriptObject* self, ScriptObject*, RValue*, int32_t, RValue** args) {
    Audio_BusSetParameter(static_cast<AudioBusStruct*>(self), 1, NumberOf(args[0]));
}

// Without an index the result is an array of all slots; with one it is that slot's struct or
// undefined.
void BusGetEffects(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    AudioBusStruct* bus = static_cast<AudioBusStruct*>(self);
    const int64_t index = IndexOf(argc >= 1 ? args[0] : nullptr);
    if (index == kNoIndex) {
        // A copy: writing into it changes no slot.
        ScriptArray* array = ScriptArray_Create();
        for (AudioEffectStruct* fx : bus->slots) {
            // An empty slot is pushed as undefined instead of being skipped, so that a position in
            // the array equals the slot number.
            RValue v = RValue_Undefined();
            if (fx != nullptr) {
                v.obj = fx;
                v.kind = RVK_Struct;
            }
            Array_PushValue(array, &v);
        }
        RValue_SetArray(result, array);
        return;
    }
    if (index >= kAudioBusSlotCount) {
        Error_Raise("Invalid index %d for array of size %d.", int32_t(index), kAudioBusSlotCount);
        return;
    }
    // A negative index passes the bound check above and reads as undefined; it must not reach the
    // slots array.
    SetObjectOrUndefined(result, index < 0 ? nullptr : bus->slots[index]);
}

// args[0] is the assigned value and args[1] the index. The whole array cannot be replaced, since
// each slot change has to go through SetEffect to keep the mixer in step. A negative index raises
// no error here: SetEffect ignores it.
void BusSetEffects(ScriptObject* self, ScriptObject*, RValue*, int32_t, RValue** args) {
    AudioBusStruct* bus = static_cast<AudioBusStruct*>(self);
    const int64_t index = IndexOf(args[1]);
    if (index == kNoIndex) {
        Error_Raise("Cannot overwrite Struct.AudioBus.effects - access elements by index.");
        return;
    }
    if (index >= kAudioBusSlotCount) {
        Error_Raise("Invalid index %d for array of size %d.", int32_t(index), kAudioBusSlotCount);
        return;
    }
    if (AudioEffectStruct* fx = EffectOf(args[0])) {
        AudioBusStruct::SetEffect(bus, int32_t(index), fx);
    } else if (RValue_GetKind(args[0]) == RVK_Undefined) {
        AudioBusStruct::SetEffect(bus, int32_t(index), nullptr);
    } else {
        Error_Raise("Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
    }
}

const ScriptObject::ClassProperty kBusProperties[] = {
    {"bypass", BusGetBypass, BusSetBypass},
    {"gain", BusGetGain, BusSetGain},
    {"effects", BusGetEffects, BusSetEffects},
};
ScriptObject* s_busPrototype = nullptr;

// ---- effect properties

void EffectGetType(ScriptObject* self, ScriptObject*, RValue* result, int32_t, RValue**) {
    RValue_Free(result);
    *result = RValue_Int32(int32_t(static_cast<AudioEffectStruct*>(self)->type));
}
void EffectGetBypass(ScriptObject* self, ScriptObject*, RValue* result, int32_t, RValue**) {
    RValue_SetBool(result, static_cast<AudioEffectStruct*>(self)->values[0] != 0.0);
}
void EffectSetBypass(ScriptObject* self, ScriptObject*, RValue*, int32_t, RValue** args) {
    static_cast<AudioEffectStruct*>(self)->SetParameter(0, RValue_ToBool(args[0]) ? 1.0 : 0.0);
}
// N is the parameter's index in values, fixed at compile time because an accessor receives no
// parameter number. Index 0 is bypass and has its own accessors.
template <uint32_t N> void EffectGetParam(ScriptObject* self, ScriptObject*, RValue* result, int32_t, RValue**) {
    AudioEffectStruct* fx = static_cast<AudioEffectStruct*>(self);
    RValue_SetReal(result, N < fx->values.size() ? fx->values[N] : 0.0);
}
template <uint32_t N> void EffectSetParam(ScriptObject* self, ScriptObject*, RValue*, int32_t, RValue** args) {
    // Rounding to float gives the same precision as values read by ReadParam at creation.
    // Assigning 0.1 therefore stores about 0.100000001490116, which is also what the getter
    // returns.
    static_cast<AudioEffectStruct*>(self)->SetParameter(N, double(float(NumberOf(args[0]))));
}
// The cast relies on type 10 alone getting these getters, and on Create building type 10 as an
// EQEffectStruct.
template <int K> void EQGetSub(ScriptObject* self, ScriptObject*, RValue* result, int32_t, RValue**) {
    SetObjectOrUndefined(result, static_cast<EQEffectStruct*>(self)->subs[K]);
}

constexpr PropertyAccessorFn kParamGetters[] = {nullptr,           EffectGetParam<1>, EffectGetParam<2>,
                                                EffectGetParam<3>, EffectGetParam<4>, EffectGetParam<5>,
                                                EffectGetParam<6>};
constexpr PropertyAccessorFn kParamSetters[] = {nullptr,           EffectSetParam<1>, EffectSetParam<2>,
                                                EffectSetParam<3>, EffectSetParam<4>, EffectSetParam<5>,
                                                EffectSetParam<6>};

// Indexed by effect type, as are kPrototypeNames and s_effectPrototypes, so the order must match
// the type numbers used elsewhere: 3 is HPF2Effect, 10 is EQEffect.
const char* const kClassNames[kAudioEffectTypeCount] = {
    "BitcrusherEffect", "DelayEffect",   "GainEffect",    "HPF2Effect", "LPF2Effect", "Reverb1Effect",
    "TremoloEffect",    "PeakEQEffect",  "HiShelfEffect", "LoShelfEffect", "EQEffect", "CompressorEffect"};
const char* const kPrototypeNames[kAudioEffectTypeCount] = {
    "BitcrusherEffectPrototype", "DelayEffectPrototype",   "GainEffectPrototype",    "HPF2EffectPrototype",
    "LPF2EffectPrototype",       "Reverb1EffectPrototype", "TremoloEffectPrototype", "PeakEQEffectPrototype",
    "HiShelfEffectPrototype",    "LoShelfEffectPrototype", "EQEffectPrototype",      "CompressorEffectPrototype"};
// The order fixes the band number k everywhere in the EQ: in subs, in kTypes of the constructor
// and in the index given to ZQAL_EffectSetSubEffect.
const char* const kSubNames[8] = {"locut", "loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf", "hicut"};
ScriptObject* s_effectPrototypes[kAudioEffectTypeCount] = {};

// The class of an effect type: "type", "bypass", then one property per parameter (or the EQ's sub-effects).
void InitEffectClass(AudioEffectStruct* fx) {
    // Twelve entries are enough: the EQ uses 2 + 8 = 10, and other types at most 2 + 6 = 8,
    // because the parameter loop stops before index 7, where the accessor tables end.
    ScriptObject::ClassProperty table[12];
    int32_t n = 0;
    table[n++] = {"type", EffectGetType, nullptr};
    table[n++] = {"bypass", EffectGetBypass, EffectSetBypass};
    if (fx->type == 10) {
        static constexpr PropertyAccessorFn kSubGetters[8] = {EQGetSub<0>, EQGetSub<1>, EQGetSub<2>, EQGetSub<3>,
                                                              EQGetSub<4>, EQGetSub<5>, EQGetSub<6>, EQGetSub<7>};
        for (int k = 0; k < 8; ++k) table[n++] = {kSubNames[k], kSubGetters[k], nullptr};
    } else {
        uint32_t count = 0;
        const EffectParamDesc* descs = fx->GetParamDescs(&count);
        for (uint32_t i = 1; i < count && i < 7; ++i) table[n++] = {descs[i].name, kParamGetters[i], kParamSetters[i]};
    }
    fx->InitClass(&s_effectPrototypes[fx->type], kClassNames[fx->type], kPrototypeNames[fx->type], table, n);
}

}  // namespace

// ---- buses

AudioBusStruct::AudioBusStruct(uint32_t id) : busId(id) {
    // BusOf recognises a bus by this tag.
    objectKind = kObjectKind_AudioBus;
    defaultKind = RVK_Unset;
    ScriptObject_Register(this);
    InitClass(&s_busPrototype, "AudioBus", "AudioBusPrototype", kBusProperties,
              int32_t(sizeof(kBusProperties) / sizeof(kBusProperties[0])));
}

// Off the main thread nothing is released here, so the mixer and the maps are only touched from
// the main thread by this path. Release must then already have been run by ClearWeakRefs.
AudioBusStruct::~AudioBusStruct() {
    if (GC_OnMainThread()) Release();
}

// Runs its work once, however many of ClearWeakRefs, Free and the destructor reach it.
// Audio_BusDestroy comes before s_mainBus is cleared because it compares the bus with that
// pointer.
void AudioBusStruct::Release() {
    if (released_) return;
    released_ = true;
    Audio_BusDestroy(this);
    // The map never keeps a freed struct, whatever state the audio engine is in.
    auto it = s_busMap.find(busId);
    // The pointer is compared as well as the id, so that an entry belonging to another struct
    // under the same id is left alone.
    if (it != s_busMap.end() && it->second == this) s_busMap.erase(it);
    if (s_mainBus == this) s_mainBus = nullptr;
}

void AudioBusStruct::ClearWeakRefs() {
    ScriptObject::ClearWeakRefs();
    Release();
}

// An effect referenced only from a bus slot stays alive through this marking. When the base call
// returns false, the slots are not visited.
bool AudioBusStruct::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    for (AudioEffectStruct* fx : slots)
        if (fx != nullptr) GC_MarkGray(fx, false);
    return true;
}

void AudioBusStruct::Free(bool keepSmallMaps) {
    ClearWeakRefs();
    FreeProperties(keepSmallMaps, nullptr);
    Delete(1);
}

// Unlike Free, this does not call ClearWeakRefs; a mixer release that must not wait for the
// destructor has to happen before this call.
void AudioBusStruct::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    Delete(1);
}

// Replaces the content of one slot in the mixer and in the struct; a null effect just empties it.
// Assigning the struct that is already there frees its mixer effect for this slot and makes a new
// one from its current values.
void AudioBusStruct::SetEffect(AudioBusStruct* bus, int32_t slot, AudioEffectStruct* effect) {
    if (bus == nullptr || slot < 0 || slot >= kAudioBusSlotCount) return;
    uint32_t held = kNoHandle;
    Audio_CheckResult(ZQAL_BusGetEffect(bus->busId, uint32_t(slot), &held));
    if (held != kNoHandle) {
        // The slot is cleared before its effect is freed, so the bus does not go on holding a
        // freed handle. The old struct must be read from slots before the assignment below; only
        // this one handle is freed, and its effects in other slots remain.
        Audio_CheckResult(ZQAL_BusClearEffect(bus->busId, slot));
        if (AudioEffectStruct* old = bus->slots[slot]) old->FreeMixerEffect(held);
    }
    bus->slots[slot] = effect;
    if (effect == nullptr) return;
    // Tells the collector about the new reference from bus to effect, which was stored directly
    // and not through a script property.
    GC_WriteBarrier(bus, effect);
    const uint32_t handle = effect->CreateMixerEffect();
    ZQAL_BusSetEffect(bus->busId, uint32_t(slot), handle);
}

ScriptObject* AudioBus_GetMain() { return s_mainBus; }

// Does nothing when a main bus exists. The struct stands for mixer bus 0, is kept alive as a
// collector root and is not entered in s_busMap.
void AudioBus_MakeMain() {
    if (s_mainBus != nullptr) return;
    GCRoots_Init();
    s_mainBus = new AudioBusStruct(0);
    GCRoots_Add(s_mainBus);
}

// Only drops the root and the pointer; the struct itself is left to the collector. When it is
// destroyed later, s_mainBus no longer matches it, and the id 0 test in Audio_BusDestroy is what
// keeps the mixer's main bus from being freed.
void AudioBus_ReleaseAll() {
    if (s_mainBus != nullptr) {
        ScriptObject_Unroot(s_mainBus);
        s_mainBus = nullptr;
    }
}

AudioBusStruct* AudioBus_Find(uint32_t busId) {
    auto it = s_busMap.find(busId);
    return it == s_busMap.end() ? nullptr : it->second;
}

// The mixer bus is made first because its id is the struct's identity. Null, when audio is
// unavailable or the mixer refuses, reaches the script as undefined.
AudioBusStruct* Audio_BusCreate() {
    if (!Audio_Guard("Audio_BusCreate")) return nullptr;
    uint32_t id = kNoHandle;
    if (ZQAL_BusCreate(&id) != ZQAL_OK) return nullptr;
    AudioBusStruct* bus = new AudioBusStruct(id);
    s_busMap[id] = bus;
    return bus;
}

void Audio_BusDestroy(AudioBusStruct* bus) {
    if (g_AudioHooks.noAudio || g_AudioState == kAudioState_Quit) return;
    if (g_AudioState == kAudioState_None) {
        Audio_WarnUninitialised("Audio_BusDestroy");
        return;
    }
    // The main bus (id 0) outlives its struct. Another bus takes its slots' mixer effects with it: the structs
    // that made them, when they live on, no longer fill those slots.
    if (bus != s_mainBus && bus->busId != 0) {
        for (uint32_t slot = 0; slot < uint32_t(kAudioBusSlotCount); ++slot) {
            uint32_t held = kNoHandle;
            if (ZQAL_BusGetEffect(bus->busId, slot, &held) != ZQAL_OK || held == kNoHandle) continue;
            // The virtual FreeMixerEffect lets an EQ free its band effects too. OwnerOf gives null
            // for a struct already released, whose effects went with it.
            if (AudioEffectStruct* owner = AudioEffectStruct::OwnerOf(held)) owner->FreeMixerEffect(held);
        }
        Audio_CheckResult(ZQAL_BusFree(bus->busId));
    }
    auto it = s_busMap.find(bus->busId);
    if (it != s_busMap.end() && it->second == bus) s_busMap.erase(it);
}

// Asks for the count first to size the buffer the mixer then fills. A null bus, unavailable audio,
// no emitters or a failed query all give an empty list.
std::vector<uint32_t> Audio_BusGetEmitterIds(AudioBusStruct* bus) {
    if (bus == nullptr || !Audio_Guard("Audio_BusGetEmitterIds")) return {};
    uint32_t n = 0;
    Audio_CheckResult(ZQAL_BusGetEmitterCount(bus->busId, &n));
    if (n == 0) return {};
    std::vector<uint32_t> ids(n, 0);
    if (Audio_CheckResult(ZQAL_BusGetEmitterIds(bus->busId, ids.data())) != ZQAL_OK) return {};
    return ids;
}

AudioBusStruct* Audio_EmitterGetBus(int32_t emitter) {
    if (!Audio_Guard("Audio_EmitterGetBus")) return nullptr;
    uint32_t id = kNoHandle;
    if (Audio_CheckResult(ZQAL_EmitterGetBus(uint32_t(emitter), &id)) != ZQAL_OK) return nullptr;
    // The main bus has to be tested separately, since AudioBus_Find searches only the map of
    // created buses.
    if (s_mainBus != nullptr && s_mainBus->busId == id) return s_mainBus;
    return AudioBus_Find(id);
}

void Audio_BusSetParameter(AudioBusStruct* bus, uint32_t index, double value) {
    if (bus == nullptr || index > 1) return;
    value = ClampToDesc(kBusDescs[index], value);
    // The clamped value is kept in the struct even when the mixer cannot be given it.
    bus->params[index] = value;
    if (g_AudioHooks.noAudio) return;
    if (g_AudioState == kAudioState_Up)
        Audio_CheckResult(ZQAL_BusSetParameter(bus->busId, index, value));
    else
        Audio_WarnUninitialised("Audio_BusSetParameter");
}

double Audio_BusGetParameter(AudioBusStruct* bus, uint32_t index) {
    if (bus == nullptr || !Audio_Guard("Audio_BusGetParameter")) return 0.0;
    double out = 0.0;
    Audio_CheckResult(ZQAL_BusGetParameter(bus->busId, index, &out));
    return out;
}

double Audio_DbToLin(double decibels) {
    if (!Audio_Guard("Audio_DbToLin")) return 0.0;
    double out = 0.0;
    Audio_CheckResult(ZQAL_DbToLin(decibels, &out));
    return out;
}

AudioEffectStruct* Audio_EffectStructCreate(int32_t type, ScriptObject* params) {
    if (!Audio_Guard("Audio_EffectStructCreate")) return nullptr;
    return AudioEffectStruct::Create(type, params);
}

// ---- effects

AudioEffectStruct::AudioEffectStruct(uint32_t effectType) : type(effectType) {
    objectKind = kObjectKind_AudioEffect;
    defaultKind = RVK_Unset;
    ScriptObject_Register(this);
    uint32_t count = 0;
    GetParamDescs(&count);
    // All values are 0 until the creator sets them; the size also bounds the indices SetParameter
    // accepts. This must precede any SetParameter call.
    values.assign(count, 0.0);
    InitEffectClass(this);
}

AudioEffectStruct::~AudioEffectStruct() {
    if (GC_OnMainThread()) Release();
}

// Frees every mixer effect this struct made, whichever slot it was for, and removes each from
// s_effectOwners so that OwnerOf cannot return a dead struct.
void AudioEffectStruct::Release() {
    if (released_) return;
    released_ = true;
    for (uint32_t h : handles) {
        ZQAL_EffectFree(h);
        s_effectOwners.erase(h);
    }
    handles.clear();
}

AudioEffectStruct* AudioEffectStruct::OwnerOf(uint32_t handle) {
    auto it = s_effectOwners.find(handle);
    return it == s_effectOwners.end() ? nullptr : it->second;
}

// Frees one effect and forgets it in both the list and the owner map. A handle this struct does
// not hold is ignored, so it cannot be freed twice through here.
void AudioEffectStruct::FreeMixerEffect(uint32_t handle) {
    for (size_t i = 0; i < handles.size(); ++i) {
        if (handles[i] != handle) continue;
        ZQAL_EffectFree(handle);
        s_effectOwners.erase(handle);
        handles.erase(handles.begin() + ptrdiff_t(i));
        return;
    }
}

void AudioEffectStruct::ClearWeakRefs() {
    ScriptObject::ClearWeakRefs();
    Release();
}

void AudioEffectStruct::Free(bool keepSmallMaps) {
    ClearWeakRefs();
    FreeProperties(keepSmallMaps, nullptr);
    Delete(1);
}

void AudioEffectStruct::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    Delete(1);
}

const EffectParamDesc* AudioEffectStruct::GetParamDescs(uint32_t* count) const {
    return Effect_ParamTable(type, count);
}

// Gives null for a type out of range, which also protects the tables indexed by type. Each
// parameter, bypass included, comes from the property of the same name in params or else from its
// default, and passes through SetParameter so that it is limited like a later assignment.
AudioEffectStruct* AudioEffectStruct::Create(int32_t effectType, ScriptObject* params) {
    if (effectType < 0 || effectType >= kAudioEffectTypeCount) return nullptr;
    if (effectType == 10) return new EQEffectStruct(params);
    AudioEffectStruct* fx = new AudioEffectStruct(uint32_t(effectType));
    uint32_t count = 0;
    const EffectParamDesc* descs = fx->GetParamDescs(&count);
    for (uint32_t i = 0; i < count; ++i)
        fx->SetParameter(i, ReadParam(params, descs[i].name, float(descs[i].def)));
    return fx;
}

// The default applies when params is null, the name is unknown or the property is missing. A
// property that is present is converted to a number whatever its kind.
float AudioEffectStruct::ReadParam(ScriptObject* params, const char* name, float def) {
    if (params == nullptr) return def;
    const int32_t id = Variable_FindId(name);
    if (id < 0 || !Object_HasProperty(params, id)) return def;
    RValue v = RValue_Unset();
    Object_GetOwnPropertyChain(params, &v, id);
    const double d = NumberOf(&v);
    RValue_Free(&v);
    return float(d);
}

// Stores the limited value and sends it to every mixer effect made by this struct, so all slots
// using it change together. During creation handles is empty and only values changes.
void AudioEffectStruct::SetParameter(uint32_t index, double value) {
    if (index >= values.size()) return;
    if (IsFilterFrequency(type, index)) {
        uint32_t rate = 48000;
        if (Audio_CheckResult(ZQAL_EngineGetSampleRate(&rate)) != ZQAL_OK) rate = 48000;
        // The ceiling follows the output rate: 0.45 * 48000 = 21600, while 44100 gives 19845. The
        // negated test below turns NaN into 10 as well as anything lower.
        const double top = 0.45 * double(rate);
        if (value > top) value = top;
        if (!(value > 10.0)) value = 10.0;
    } else {
        uint32_t count = 0;
        const EffectParamDesc* descs = GetParamDescs(&count);
        value = ClampToDesc(descs[index], value);
    }
    values[index] = value;
    for (uint32_t h : handles) ZQAL_EffectSetParameter(h, index, value);
}

// Makes one more mixer effect, starting from the current values, for one bus slot or EQ band. On
// failure kNoHandle is returned and nothing is recorded.
uint32_t AudioEffectStruct::CreateMixerEffect() {
    uint32_t handle = kNoHandle;
    if (Audio_CheckResult(ZQAL_EffectCreate(type, values.data(), &handle)) != ZQAL_OK) return kNoHandle;
    handles.push_back(handle);
    s_effectOwners[handle] = this;
    return handle;
}

// ---- the EQ

EQEffectStruct::EQEffectStruct(ScriptObject* params) : AudioEffectStruct(10) {
    SetParameter(0, ReadParam(params, "bypass", 0.0f));
    ScriptObject* members[8] = {};
    if (params != nullptr) {
        for (int k = 0; k < 8; ++k) {
            const int32_t id = Variable_FindId(kSubNames[k]);
            if (id < 0 || !Object_HasProperty(params, id)) continue;
            RValue v = RValue_Unset();
            Object_GetOwnPropertyChain(params, &v, id);
            if (RValue_GetKind(&v) == RVK_Struct) members[k] = v.obj;
            RValue_Free(&v);
        }
    }
    static constexpr int32_t kTypes[8] = {3, 9, 7, 7, 7, 7, 8, 4};
    // The types are all within range, so Create returns no null here and the calls below can use
    // subs directly. A null member makes Create use the table defaults, which are then partly
    // replaced.
    for (int k = 0; k < 8; ++k) subs[k] = AudioEffectStruct::Create(kTypes[k], members[k]);
    const bool none = params == nullptr;
    // Frequency is index 1, q index 2, gain index 3; gains are given in decibels.
    auto shelf = [&](int k, double freq, double db) {
        if (members[k] != nullptr) return;
        subs[k]->SetParameter(1, freq);
        subs[k]->SetParameter(3, Audio_DbToLin(db));
    };
    if (members[0] == nullptr) {
        subs[0]->SetParameter(1, 10);
        subs[0]->SetParameter(2, 1.0);
    }
    shelf(1, 200, none ? 12 : 0);
    shelf(2, 500, none ? -24 : 0);
    shelf(3, 1000, 0);
    shelf(4, 2000, 0);
    shelf(5, 3000, 0);
    shelf(6, 5000, none ? 18 : 0);
    if (members[7] == nullptr) {
        uint32_t count = 0;
        const EffectParamDesc* lpf = Effect_ParamTable(4, &count);
        // The table's maximum is still subject to the sample rate limit in SetParameter, so at
        // 48000 the result is at most 21600.
        subs[7]->SetParameter(1, lpf[1].max);
        subs[7]->SetParameter(2, 1.0);
    }
    for (AudioEffectStruct* sub : subs) GC_WriteBarrier(this, sub);
}

bool EQEffectStruct::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    for (AudioEffectStruct* sub : subs)
        if (sub != nullptr) GC_MarkGray(sub, false);
    return true;
}

// Each call builds a complete set: one EQ effect plus one effect from each sub-effect struct. An
// EQ in two slots thus has 2 * 8 = 16 bands, and every sub-effect struct holds two handles, so
// changing a band's property reaches both slots. The set is stored under the EQ's handle for
// FreeMixerEffect.
uint32_t EQEffectStruct::CreateMixerEffect() {
    const uint32_t eq = AudioEffectStruct::CreateMixerEffect();
    if (eq == kNoHandle) return eq;
    std::array<uint32_t, 8>& bands = bandHandles_[eq];
    for (uint32_t k = 0; k < 8; ++k) {
        bands[k] = subs[k] != nullptr ? subs[k]->CreateMixerEffect() : kNoHandle;
        ZQAL_EffectSetSubEffect(eq, k, bands[k]);
    }
    return eq;
}

// Undoes one CreateMixerEffect call: the bands recorded for this handle go first, then the EQ
// effect itself. Bands belonging to other slots are untouched.
void EQEffectStruct::FreeMixerEffect(uint32_t handle) {
    auto it = bandHandles_.find(handle);
    if (it != bandHandles_.end()) {
        // The bands are reached through their owners: one freed before this EQ took its effects with it.
        for (uint32_t band : it->second)
            if (AudioEffectStruct* owner = band != kNoHandle ? OwnerOf(band) : nullptr) owner->FreeMixerEffect(band);
        bandHandles_.erase(it);
    }
    AudioEffectStruct::FreeMixerEffect(handle);
}

// ---- built-ins

namespace {

void F_AudioBusCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    SetObjectOrUndefined(&result, Audio_BusCreate());
}

void F_AudioEffectCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) {
        Error_Raise("audio_effect_create requires at least 1 argument");
        return;
    }
    const int32_t type = Arg_GetInt32(args, 0);
    // A second argument that is not a struct counts as none.
    ScriptObject* params = argc >= 2 && RValue_GetKind(&args[1]) == RVK_Struct ? args[1].obj : nullptr;
    SetObjectOrUndefined(&result, Audio_EffectStructCreate(type, params));
}

void F_AudioEmitterBus(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t emitter = Arg_GetInt32(args, 0);
    AudioBusStruct* bus = BusOf(&args[1]);
    if (bus == nullptr) return;  // not a bus struct: nothing to route to
    if (Audio_Guard("Audio_EmitterSetBus")) Audio_CheckResult(ZQAL_EmitterSetBus(uint32_t(emitter), bus->busId));
}

void F_AudioEmitterGetBus(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetObjectOrUndefined(&result, Audio_EmitterGetBus(Arg_GetInt32(args, 0)));
}

void F_AudioBusGetEmitters(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // A value that is not a bus becomes null in BusOf and yields an empty array, not an error.
    const std::vector<uint32_t> ids = Audio_BusGetEmitterIds(BusOf(&args[0]));
    ScriptArray* array = ScriptArray_Create();
    for (uint32_t id : ids) {
        RValue v = RValue_Real(double(id));
        Array_PushValue(array, &v);
    }
    RValue_SetArray(&result, array);
}

void F_AudioBusClearEmitters(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    AudioBusStruct* bus = BusOf(&args[0]);
    if (bus == nullptr) return;
    if (Audio_Guard("Audio_BusClearEmitters")) Audio_CheckResult(ZQAL_BusClearEmitters(bus->busId));
}

}  // namespace

// The last number matches the arguments a handler reads without testing argc. Only
// audio_effect_create, whose second argument is optional, is added with -1 and checks argc itself.
void Audio_RegisterBusBuiltins() {
    Function_Add("audio_bus_create", F_AudioBusCreate, 0);
    Function_Add("audio_effect_create", F_AudioEffectCreate, -1);
    Function_Add("audio_emitter_bus", F_AudioEmitterBus, 2);
    Function_Add("audio_emitter_get_bus", F_AudioEmitterGetBus, 1);
    Function_Add("audio_bus_get_emitters", F_AudioBusGetEmitters, 1);
    Function_Add("audio_bus_clear_emitters", F_AudioBusClearEmitters, 1);
}
