#pragma once
// What the rooms need from the layers above them, filled at start-up (game/GameHooks.h): the queued list changes
// between event passes and the input at the start of the game (the particle systems fill rooms/RoomParticles.h).
// A null entry does nothing.
#include <cstdint>

struct RoomHooks {
    void (*updateActiveLists)();   // applies the changes queued during an event pass
    void (*clearInput)();          // the game starts: no key or button is held
};
extern RoomHooks g_RoomHooks;
