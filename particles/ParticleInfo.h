#pragma once
// particle_get_info and part_system_get_info: a snapshot struct of a particle-system asset or a live system, with
// an array of emitter structs each holding a struct of its particle type.
#include <cstdint>

struct RValue;

// Builds the struct into result from args[0]: a live system with `live`, else an asset. An invalid argument
// raises the invalid-reference error and leaves the result undefined.
void ParticleSystem_BuildInfo(RValue& result, RValue* args, bool live);
