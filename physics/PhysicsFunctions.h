#pragma once
// Built-in registrar of the "Physics.." group.

void InitPhysicsFunctions();
// The physics_particle_* entries, registered in their place among the physics built-ins.
void InitPhysicsParticleFunctions();
