#pragma once
// Built-in registrar of the "Particle.." group.
#include <cstdint>

struct RValue;
struct CLayer;

void InitParticleFunctions();
// A layer argument (a name, compared without case, or a layer id) in the layer built-ins' target room; null
// after "... layer name (...) does not exist" or "... layer ID (...) does not exist".
CLayer* Particle_GetLayerArgument(RValue* args, int32_t index);
