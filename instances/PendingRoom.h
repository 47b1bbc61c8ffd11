#pragma once
// The pending room change: set by room_goto, game_end, game_restart and the errors that end the game, acted on by
// the frame loop at the end of the tick.
#include <cstdint>

// -1 nothing, a room index, or one of the requests below.
extern int32_t g_PendingRoom;

constexpr int32_t kPendingRoom_None = -1;
constexpr int32_t kPendingRoom_EndGame = -100;
constexpr int32_t kPendingRoom_Restart = -200;
constexpr int32_t kPendingRoom_LoadGame = -300;
constexpr int32_t kPendingRoom_ErrorStop = -400;  // stop after an error

// The game has been asked to end (game_end, or an error that ends it): no later request replaces that.
inline bool PendingRoom_GameEnding() {
    return g_PendingRoom == kPendingRoom_EndGame || g_PendingRoom == kPendingRoom_ErrorStop;
}
