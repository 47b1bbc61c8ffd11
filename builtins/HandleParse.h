#pragma once
// handle_parse: a handle's text ("ref <type> <index or asset name>") back into a ref value, with the existence
// test of each handle family. Registered in the "Math.." group.
#include <cstdint>

// Tables that live in higher subsystems, filled by the game at start-up. A missing entry means the table does
// not exist: no index of it is valid.
struct HandleHooks {
    // Whether the data structure of that kind (2 list, 1 map, 5 grid, 4 queue, 3 stack, 6 priority) exists.
    bool (*dsExists)(int32_t index, int32_t dsKind);
    // The entry count of the table behind a handle type: dbgref, particle system instance, particle type,
    // buffer, vertex buffer, vertex format, surface.
    int32_t (*tableCount)(uint32_t typeCode);
};
extern HandleHooks g_HandleHooks;

// Whether a handle of that type code names something that exists.
bool Ref_IsValid(uint32_t typeCode, int32_t index);

void HandleParse_Register();
