#pragma once
// Built-in registrar of the "Particle.." group.

void InitParticleFunctions();
