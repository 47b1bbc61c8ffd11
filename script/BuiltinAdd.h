#pragma once
// Registration of built-ins that read a fixed number of arguments. Compiled code always passes the registered
// count, but a method value, a callback or bytecode of a malformed game data file need not. Every call pads to
// the registered count (Function_Call); a built-in that reads more than it is registered with (angle_difference
// below) is registered through a thunk that pads, the same way, to the count it reads.
//
//   Builtin_Add<F_Clamp, 3>("clamp");             // registered with 3 arguments, reads 3
//   Builtin_Add<F_AngleDifference, 2>("angle_difference", 1);   // registered with 1, reads 2
#include <cstdint>

#include "script/Function.h"
#include "script/RValue.h"

template <BuiltinFunction* F, int32_t N>
void Builtin_Padded(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    Function_Call(F, N, result, self, other, argc, args);
}

// Registers F under name with `registered` arguments (default N), reading N.
template <BuiltinFunction* F, int32_t N> void Builtin_Add(const char* name, int32_t registered = N) {
    if constexpr (N > 0)
        Function_Add(name, Builtin_Padded<F, N>, registered);
    else
        Function_Add(name, F, registered);
}
