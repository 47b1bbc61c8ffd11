// The part of an emitter record that the mixer's routing uses: the bus its voices play into.
#pragma once

class MixerBus;

class AudioEmitter {
  public:
    MixerBus* GetBus() const { return m_bus; }
    // Stores the bus; the voices that play on the emitter follow it (the voice records are the library's).
    void SetBus(MixerBus* bus);

  private:
    MixerBus* m_bus = nullptr;
};
