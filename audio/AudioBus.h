#pragma once
// The script-visible mixer buses and effects. A bus struct stands for one mixer bus and holds up to eight effect
// structs in its "effects" slots; an effect struct holds the parameter values of one effect type and keeps every
// mixer effect made from it (one per bus slot it fills) in step with them.
//
//   AudioBusStruct* bus = Audio_BusCreate();                 // a new mixer bus, or null
//   AudioEffectStruct* fx = Audio_EffectStructCreate(4, nullptr);   // a low-pass filter with its defaults
//   AudioBusStruct::SetEffect(bus, 0, fx);                   // a new mixer effect in slot 0
//   fx->SetParameter(1, 800);                                 // stored and forwarded to that mixer effect
//
// The structs are collected script objects: a bus marks its slot effects, an EQ its eight sub-effects, and a
// struct the collector lets go frees what it made in the mixer (on the game thread, when the collector detaches
// it). The main bus struct is a root for the whole run; the bus map does not keep a struct alive.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "script/ScriptObject.h"

struct EffectParamDesc;

constexpr uint32_t kObjectKind_AudioBus = 26;
constexpr uint32_t kObjectKind_AudioEffect = 27;
constexpr int32_t kAudioBusSlotCount = 8;
constexpr int32_t kAudioEffectTypeCount = 12;

class AudioEffectStruct;

class AudioBusStruct : public ScriptObject {
  public:
    uint32_t busId;
    double params[2] = {0.0, 1.0};  // bypass, gain as last written (reads go to the library)
    AudioEffectStruct* slots[kAudioBusSlotCount] = {};

    explicit AudioBusStruct(uint32_t id);
    ~AudioBusStruct() override;
    bool Mark(bool forced) override;
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;
    // Called by the collector on the game thread when it lets the struct go: the mixer bus is freed here.
    void ClearWeakRefs() override;

    // Replaces the effect of a slot (0..7; other slots are ignored): the slot's mixer effect is freed, and a new
    // one is made from effect's current values (null empties the slot).
    static void SetEffect(AudioBusStruct* bus, int32_t slot, AudioEffectStruct* effect);

  private:
    bool released_ = false;
    void Release();
};

class AudioEffectStruct : public ScriptObject {
  public:
    uint32_t type;
    std::vector<double> values;     // one per descriptor, index 0 = bypass
    std::vector<uint32_t> handles;  // the mixer effects made from this struct and not yet freed

    // A new effect struct of the type (EQ for 10) from the members of params (null: every default); null for a
    // type outside 0..11.
    static AudioEffectStruct* Create(int32_t type, ScriptObject* params);
    // The member name of params as a single-precision number, or def when params is null or has no such member.
    static float ReadParam(ScriptObject* params, const char* name, float def);

    ~AudioEffectStruct() override;
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;
    void ClearWeakRefs() override;

    // Makes a mixer effect from the current values and records its handle; -1 when the library refuses.
    virtual uint32_t CreateMixerEffect();
    // Frees one mixer effect made from this struct (a slot it filled is emptied or its bus is gone) and forgets
    // its handle; an EQ frees the band effects made with it too.
    virtual void FreeMixerEffect(uint32_t handle);
    // The live struct that made a mixer effect, or null once that struct is freed (its effects go with it).
    static AudioEffectStruct* OwnerOf(uint32_t handle);
    // Clamps value to the index's descriptor (the filter frequencies to 0.45 times the output rate), stores it
    // and forwards it to every mixer effect made from this struct.
    void SetParameter(uint32_t index, double value);
    const EffectParamDesc* GetParamDescs(uint32_t* count) const;

  protected:
    explicit AudioEffectStruct(uint32_t effectType);

  private:
    bool released_ = false;
    void Release();
};

class EQEffectStruct : public AudioEffectStruct {
  public:
    // locut, loshelf, eq1, eq2, eq3, eq4, hishelf, hicut
    AudioEffectStruct* subs[8] = {};

    explicit EQEffectStruct(ScriptObject* params);
    bool Mark(bool forced) override;
    uint32_t CreateMixerEffect() override;
    void FreeMixerEffect(uint32_t handle) override;

  private:
    // The band effects made with each mixer effect of this EQ, by its handle.
    std::unordered_map<uint32_t, std::array<uint32_t, 8>> bandHandles_;
};

// The main bus struct, or null while the audio engine has none.
ScriptObject* AudioBus_GetMain();
// Made by Audio_Init for the library's main bus; released by Audio_Quit.
void AudioBus_MakeMain();
void AudioBus_ReleaseAll();

// Guarded operations of the engine glue.
AudioBusStruct* Audio_BusCreate();
void Audio_BusDestroy(AudioBusStruct* bus);
std::vector<uint32_t> Audio_BusGetEmitterIds(AudioBusStruct* bus);
AudioBusStruct* Audio_EmitterGetBus(int32_t emitter);
void Audio_BusSetParameter(AudioBusStruct* bus, uint32_t index, double value);
double Audio_BusGetParameter(AudioBusStruct* bus, uint32_t index);
AudioEffectStruct* Audio_EffectStructCreate(int32_t type, ScriptObject* params);
double Audio_DbToLin(double decibels);
// The struct of a bus id in the bus map, or null.
AudioBusStruct* AudioBus_Find(uint32_t busId);

// audio_bus_create, audio_effect_create, audio_emitter_bus, audio_emitter_get_bus, audio_bus_get_emitters and
// audio_bus_clear_emitters.
void Audio_RegisterBusBuiltins();
