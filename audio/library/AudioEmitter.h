// An emitter: a movable record with position, velocity, falloff, gain, pitch, listener mask and the bus its voices
// are mixed into. The emitter table never shrinks while the library runs: a freed emitter is only inactive, and the
// next creation resets and reuses it.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/library/GainFade.h"

class AudioNoise;
class MixerBus;

class AudioEmitter {
  public:
    AudioEmitter();
    // Leaves the emitter list of its bus: the mixer must not keep a record that is gone.
    ~AudioEmitter();
    AudioEmitter(const AudioEmitter&) = delete;
    AudioEmitter& operator=(const AudioEmitter&) = delete;

    MixerBus* GetBus() const { return m_bus; }
    // Stores the bus (the mixer keeps the bus's emitter list under its lock).
    void SetBus(MixerBus* bus) { m_bus = bus; }
    // The first slot holding no voice or a voice not in use, else a new slot.
    void AddVoice(AudioNoise* voice);
    // Clears the voice's slot (the array keeps its length) and the voice's emitter.
    void RemoveVoice(AudioNoise* voice);
    // Back to the values of a new record (inactive) with the current default listener mask, on the main bus.
    void Reset();

    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    uint8_t active = 0;
    float falloffReference = 100.0f;
    float falloffMax = 100000.0f;
    float falloffFactor = 1.0f;
    GainFade gain{1.0f};
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    std::vector<AudioNoise*> voices;

  private:
    MixerBus* m_bus = nullptr;
};

// The active emitter at the index, or null (-1, out of range, inactive).
AudioEmitter* Audio_GetEmitter(uint32_t index);
// Destroys every emitter record.
void Audio_FreeEmitters();
