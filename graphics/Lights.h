#pragma once
// The lighting model scripts drive: an ambient colour, eight lights (directional or point, switched on one by
// one) and the lighting switch (render state 21 mirrors it). The records are what user shaders' lighting uniforms
// are filled from; the back end keeps its own copy for the built-in lit shader.
#include <cstdint>

struct LightRecord {
    float enabled = 0;                 // 1 or 0
    int32_t type = 0;                  // 0 directional, 1 point
    float direction[4] = {0, 0, 0, 0}; // directional: the normalised direction negated, and 1
    float position[4] = {0, 0, 0, 0};  // point: x, y, z and the range
    float colour[4] = {0, 0, 0, 0};    // bytes / 255, red first; alpha 1 once defined
};

struct LightState {
    LightRecord lights[8];
    uint32_t ambient = 0xFF000000u; // as the script gave it, red in the low byte
    uint8_t lighting = 0;
};
extern LightState g_LightState;
