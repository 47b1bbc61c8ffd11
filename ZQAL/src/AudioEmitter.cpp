#include "ZQAL/src/AudioEmitter.h"

// No voice records exist in this library yet, so an emitter has no voices whose sources follow the bus.
void AudioEmitter::SetBus(MixerBus* bus) { m_bus = bus; }
