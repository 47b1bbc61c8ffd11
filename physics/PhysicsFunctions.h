#pragma once
// Built-in registrar of the "Physics.." group.

void InitPhysicsFunctions();
