#pragma once
// Registration of built-ins that read a fixed number of arguments. Compiled code always passes the registered
// count, but bytecode of a malformed game data file need not: Builtin_Add registers a thunk that hands such a
// call a copy of its arguments padded with undefined to the count the built-in reads, so that no built-in
// reads past the values it was given.
//
//   Builtin_Add<F_Clamp, 3>("clamp");             // registered with 3 arguments, reads 3
//   Builtin_Add<F_AngleDifference, 2>("angle_difference", 1);   // registered with 1, reads 2
#include <cstdint>

#include "script/Function.h"
#include "script/RValue.h"

template <BuiltinFunction* F, int32_t N>
void Builtin_Padded(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (argc >= N) {
        F(result, self, other, argc, args);
        return;
    }
    // Bit copies: the caller keeps its values, and the built-in releases none of its arguments.
    RValue padded[N];
    for (int32_t i = 0; i < N; ++i)
        padded[i] = i < argc && args ? args[i] : RValue_Undefined();
    F(result, self, other, argc < 0 ? 0 : argc, padded);
}

// Registers F under name with `registered` arguments (default N), reading N.
template <BuiltinFunction* F, int32_t N> void Builtin_Add(const char* name, int32_t registered = N) {
    if constexpr (N > 0)
        Function_Add(name, Builtin_Padded<F, N>, registered);
    else
        Function_Add(name, F, registered);
}
