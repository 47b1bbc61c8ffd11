/*
 * Resets input records and fills a player's queue with empty ones of one size, ending the program
 * on a size of zero or above 30 * 1 bytes.
 */
#include "multiplayer/lib/game_input.h"

#include <cstring>

#include "multiplayer/lib/sync.h"

void GameInput::Init(int32_t newSize) {
    if (!newSize) Rollback_Assert("new_size", "multiplayer/lib/game_input", 15);
    if (newSize > GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS)
        Rollback_Assert("new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS", "multiplayer/lib/game_input", 16);
    frame = -1;
    second = -1;
    size = newSize;
    // All 30 bytes are cleared, whatever the size.
    std::memset(bits, 0, sizeof bits);
}

void InputQueue::Init(int32_t player, int32_t size) {
    playerIndex = player;
    prediction.Init(size);
    for (GameInput& input : inputs) input.Init(size);
}
