// The library's operations over the mixer's buses and effects, and the decibel conversions.
#include <cmath>

#include "audio/library/AudioEmitter.h"
#include "audio/library/Audio_State.h"
#include "audio/library/mixer/AudioMixer.h"
#include "audio/library/mixer/FilterEffects.h"

namespace {

ZQAL_Result NullParameter() { return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "A given parameter was nullptr\n"); }
ZQAL_Result NoMixer() { return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "Audio mixer has not been initialised\n"); }
ZQAL_Result NoBus() { return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Handle did not map to an existing audio bus\n"); }
ZQAL_Result NoEffect() {
    return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Handle did not map to an existing audio effect\n");
}

// The mixer and the bus of an id, or the failure code.
ZQAL_Result BusOf(uint32_t id, AudioMixer** mixer, MixerBus** bus) {
    *mixer = AudioMixer::Get();
    // The mixer is tested before the id, so without a mixer every id yields the not-initialised
    // error.
    if (*mixer == nullptr) return NoMixer();
    *bus = (*mixer)->GetBus(id);
    return *bus ? ZQAL_OK : NoBus();
}

}  // namespace

ZQAL_Result ZQAL_BusCreate(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    AudioMixer* m = AudioMixer::Get();
    if (m == nullptr) return NoMixer();
    *out = m->CreateBus();
    return ZQAL_OK;
}

ZQAL_Result ZQAL_BusFree(uint32_t id) {
    // Bus 0 is refused before the mixer is looked up, so the answer is the same with or without
    // one.
    if (id == 0) return ZQAL_SetLastError(ZQAL_INVALID_OPERATION, "Cannot free main audio bus\n");
    AudioMixer* m = AudioMixer::Get();
    // Without a mixer there is no bus left to free, so this counts as success, while creating a
    // bus fails in the same situation.
    if (m == nullptr) return ZQAL_OK;
    MixerBus* bus = m->GetBus(id);
    if (bus == nullptr) return NoBus();
    m->DestroyBus(bus);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_BusGetParameter(uint32_t id, uint32_t parameter, double* out) {
    if (out == nullptr) return NullParameter();
    AudioMixer* m;
    MixerBus* bus;
    // This form relies on ZQAL_OK being zero: any other result is returned at once, and past this
    // line both pointers are set.
    if (ZQAL_Result r = BusOf(id, &m, &bus)) return r;
    if (parameter == 0) *out = bus->IsBypassed() ? 1.0 : 0.0;
    else if (parameter == 1) *out = bus->GetGain();
    else return ZQAL_SetLastError(ZQAL_INVALID_OPERATION, "Attempted to get unknown bus parameter\n");
    return ZQAL_OK;
}

ZQAL_Result ZQAL_BusSetParameter(uint32_t id, uint32_t parameter, double value) {
    AudioMixer* m;
    MixerBus* bus;
    if (ZQAL_Result r = BusOf(id, &m, &bus)) return r;
    // Parameter 0 is the bypass switch, on for any value other than zero, and parameter 1 is the
    // gain. The gain is rounded to float precision first, so 0.1 reaches the bus as about
    // 0.10000000149.
    if (parameter == 0) bus->SetBypass(value != 0.0 ? 1 : 0);
    else if (parameter == 1) bus->SetGain(double(float(value)));
    else return ZQAL_SetLastError(ZQAL_INVALID_OPERATION, "Attempted to set unknown bus parameter\n");
    return ZQAL_OK;
}

ZQAL_Result ZQAL_BusGetEffect(uint32_t id, uint32_t slot, uint32_t* out) {
    if (out == nullptr) return NullParameter();
    AudioMixer* m;
    MixerBus* bus;
    if (ZQAL_Result r = BusOf(id, &m, &bus)) return r;
    // An empty slot is no error: the caller gets 0xFFFFFFFF as the handle, together with ZQAL_OK.
    std::shared_ptr<AudioEffect> e = bus->GetEffect(slot);
    *out = e ? e->GetHandle() : 0xFFFFFFFFu;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_BusSetEffect(uint32_t id, uint32_t slot, uint32_t handle) {
    AudioMixer* m;
    MixerBus* bus;
    if (ZQAL_Result r = BusOf(id, &m, &bus)) return r;
    std::shared_ptr<AudioEffect> e = m->GetEffect(handle);
    // An unknown handle is refused and the slot keeps what it had; emptying a slot is the work of
    // ZQAL_BusClearEffect.
    if (e == nullptr) return NoEffect();
    bus->SetEffect(slot, std::move(e));
    return ZQAL_OK;
}

ZQAL_Result ZQAL_BusClearEffect(uint32_t id, int32_t slot) {
    AudioMixer* m = AudioMixer::Get();
    if (m == nullptr) return NoMixer();
    // Slots run from 0 to 7. The range is tested before the bus, so slot 8 on an unknown bus
    // reports the range error.
    if (slot >= 8) return ZQAL_SetLastError(ZQAL_OUT_OF_RANGE, "Attempted to clear a non-existent effect slot\n");
    MixerBus* bus = m->GetBus(id);
    if (bus == nullptr) return NoBus();
    // Fetched before the slot is cleared, since afterwards nothing would tell an empty slot from
    // one just emptied. The caller gets an error if there was no effect to remove.
    std::shared_ptr<AudioEffect> previous = bus->GetEffect(uint32_t(slot));
    if (slot >= 0) bus->SetEffect(uint32_t(slot), nullptr);
    if (previous == nullptr) return ZQAL_SetLastError(ZQAL_INVALID_OPERATION, "Attempted to clear an empty bus slot\n");
    return ZQAL_OK;
}

ZQAL_Result ZQAL_BusGetEmitterCount(uint32_t id, uint32_t* out) {
    if (out == nullptr) return NullParameter();
    AudioMixer* m;
    MixerBus* bus;
    if (ZQAL_Result r = BusOf(id, &m, &bus)) return r;
    *out = uint32_t(bus->GetEmitters().size());
    return ZQAL_OK;
}

ZQAL_Result ZQAL_BusGetEmitterIds(uint32_t id, uint32_t* out) {
    if (out == nullptr) return NullParameter();
    AudioMixer* m;
    MixerBus* bus;
    if (ZQAL_Result r = BusOf(id, &m, &bus)) return r;
    // Goes through the emitter table in index order and writes only active emitters, packed from
    // the start: if 1 and 4 are on the bus, out[0] is 1 and out[1] is 4. The array must have room
    // for all of them, as no size is passed.
    size_t k = 0;
    for (size_t i = 0; i < g_ZQAL.emitters.size(); ++i)
        if (AudioEmitter* e = Audio_GetEmitter(uint32_t(i)); e && e->GetBus() == bus) out[k++] = uint32_t(i);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_BusClearEmitters(uint32_t id) {
    AudioMixer* m;
    MixerBus* bus;
    if (ZQAL_Result r = BusOf(id, &m, &bus)) return r;
    // Clearing means moving emitters to the main bus, which has no meaning for the main bus
    // itself.
    if (bus == m->GetMainBus())
        return ZQAL_SetLastError(ZQAL_INVALID_OPERATION, "Cannot clear emitters on the main audio bus\n");
    // Walks the global table and not the bus's own list, because each move changes that list.
    // Inactive records are moved too, so none goes on pointing at this bus.
    for (AudioEmitter* e : g_ZQAL.emitters)
        if (e->GetBus() == bus) m->MoveEmitterToMainBus(e);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EffectCreate(uint32_t type, const double* params, uint32_t* out) {
    if (out == nullptr || params == nullptr) return NullParameter();
    AudioMixer* m = AudioMixer::Get();
    if (m == nullptr) return NoMixer();
    *out = m->CreateEffect(type, params);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EffectFree(uint32_t handle) {
    // Succeeds without a mixer, as ZQAL_BusFree does.
    if (AudioMixer* m = AudioMixer::Get()) m->DestroyEffect(handle);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EffectSetParameter(uint32_t handle, uint32_t parameter, double value) {
    AudioMixer* m = AudioMixer::Get();
    if (m == nullptr) return NoMixer();
    // The local shared pointer keeps the effect alive until the update is done, even if the mixer
    // drops it meanwhile.
    std::shared_ptr<AudioEffect> e = m->GetEffect(handle);
    if (e == nullptr) return NoEffect();
    e->UpdateParams(parameter, value);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EffectSetSubEffect(uint32_t eqHandle, uint32_t index, uint32_t handle) {
    AudioMixer* m = AudioMixer::Get();
    if (m == nullptr) return NoMixer();
    std::shared_ptr<AudioEffect> e = m->GetEffect(eqHandle);
    // The cast gives null both for an unknown handle and for an effect of another kind, so one
    // test covers the two.
    auto* eq = dynamic_cast<EQEffect*>(e.get());
    if (eq == nullptr) return NoEffect();
    eq->SetSubEffect(index, m->GetEffect(handle));
    return ZQAL_OK;
}

// Uses the amplitude scale, where 20 dB is a factor of ten: 20 gives 10, 0 gives 1 and -6 gives
// about 0.501.
ZQAL_Result ZQAL_DbToLin(double decibels, double* out) {
    if (out == nullptr) return NullParameter();
    *out = std::pow(10.0, decibels / 20.0);
    return ZQAL_OK;
}

// The inverse of ZQAL_DbToLin: 0.5 gives about -6.02. Zero gives minus infinity and a negative
// input NaN, both returned with ZQAL_OK.
ZQAL_Result ZQAL_LinToDb(double linear, double* out) {
    if (out == nullptr) return NullParameter();
    *out = 20.0 * std::log10(linear);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_EngineGetSampleRate(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    const DeviceFormat f = Audio_GetDeviceFormat();
    // A frequency of zero is how an unopened output device shows itself.
    if (f.frequency == 0)
        return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "Audio output device has not been initialised\n");
    *out = f.frequency;
    return ZQAL_OK;
}
