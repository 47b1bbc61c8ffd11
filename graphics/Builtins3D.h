#pragma once
// The built-ins of the "3D.." group by name: the matrix built-ins, the gpu_* state built-ins, and the lights and
// flushes. Init3DFunctions registers them in the group's own order, looking each name up in these tables.
#include <cstdint>

#include "script/Function.h"

struct Builtin3D {
    const char* name;
    BuiltinFunction* function;
};

// Each table ends with an entry whose name is null.
extern const Builtin3D kMatrixBuiltins[];
extern const Builtin3D kGPUStateBuiltins[];
extern const Builtin3D kLightBuiltins[];

// Entry 0 of the matrix stack becomes the identity (the registrar does it once at start-up).
void MatrixStack_Init();
