#pragma once
// The per-instance built-in variables (x, speed, sprite_index, alarm[3], phy_rotation ...): getters and setters
// over the fields of CInstance, registered first so that their table indices, their variable ids, run from 0.
//
//   Variable_BuiltIn_InitInstance();      // start-up: the 91 entries in order
//   Variable_BuiltIn_Find("speed");       // 9
#include <cstdint>

// Number of entries Variable_BuiltIn_InitInstance registers.
constexpr int32_t kInstanceVariableCount = 91;

