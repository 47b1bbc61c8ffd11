#pragma once
// Game instances (script objects of object kind 1).
#include <cstdint>

class CInstance;

// The instance's id (from 100000 up).
int32_t CInstance_GetId(const CInstance* instance);
