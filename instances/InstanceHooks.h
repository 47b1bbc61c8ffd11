#pragma once
// What the instances need from the layers above them, filled at start-up (game/GameHooks.h): whether a sprite
// exists and its frame count, and whether the remote debugger has a restart pending. A null entry answers no (0).
#include <cstdint>

struct InstanceHooks {
    bool (*spriteExists)(int32_t sprite);
    bool (*debuggerRestartPending)();  // the game restarts for the debugger: game_end and game_restart wait
    int32_t (*spriteFrameCount)(int32_t sprite);  // 0 when the sprite does not exist
};
extern InstanceHooks g_InstanceHooks;

inline bool Instance_SpriteExists(int32_t sprite) {
    return g_InstanceHooks.spriteExists && g_InstanceHooks.spriteExists(sprite);
}
