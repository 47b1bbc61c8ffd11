#pragma once
// Sums and differences of 32-bit integers that wrap around as the 32-bit words they are stored in do: a rectangle's
// far edge from its corner and size, or its size from its two edges, with no signed overflow whatever a game gives.
//
//   Int32_WrapAdd(10, 2147483647);   // -2147483639, and Int32_WrapSub of that and 10 gives 2147483647 back
#include <cstdint>

inline int32_t Int32_WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Int32_WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
