#pragma once
// The per-instance built-in variables (x, speed, sprite_index, alarm[3], phy_rotation ...): getters and setters
// over the fields of CInstance, registered first so that their table indices, their variable ids, run from 0.
//
//   Variable_BuiltIn_InitInstance();      // start-up: the 91 entries in order
//   Variable_BuiltIn_Find("speed");       // 9
#include <cstdint>

// Number of entries Variable_BuiltIn_InitInstance registers.
constexpr int32_t kInstanceVariableCount = 91;

// The map of the broadcast or sequence event being delivered (event_data); -1 outside such an event. Set by the
// broadcast delivery of the sequences.
extern int32_t g_EventDataMap;
// The map of the asynchronous event being delivered (async_load); -1 outside deliveries. Set by the delivery of the
// asynchronous events.
extern int32_t g_AsyncLoad;
