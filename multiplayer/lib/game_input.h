#pragma once
// One frame of one player's input, and the per-player input queue record of the session library.
#include <cstdint>

constexpr int32_t GAMEINPUT_MAX_BYTES = 30;
constexpr int32_t GAMEINPUT_MAX_PLAYERS = 1;

struct GameInput {
    int32_t frame = -1;
    int32_t second = -1;
    int32_t size = 4;
    uint8_t bits[GAMEINPUT_MAX_BYTES] = {};

    // Empty (frame -1) with the given size (1..30; others stop the program) and zero bits.
    void Init(int32_t newSize);
};

struct InputQueue {
    int32_t playerIndex = -1;
    bool firstFrame = true;
    int32_t frameMarkers[7] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t counters[2] = {0, 0};
    GameInput inputs[128];
    GameInput prediction;

    void Init(int32_t player, int32_t size);
};
