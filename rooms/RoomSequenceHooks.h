#pragma once
// What the rooms ask of the sequences above them, filled at start-up (game/GameHooks.h): whether an index names a
// sequence of the game, and a new sequence instance for a sequence element. Null entries answer no and -1.
#include <cstdint>

struct RoomSequenceHooks {
    bool (*exists)(int32_t sequence);
    int32_t (*createInstance)();  // the index in the sequence-instance table, or -1
    // The element with that instance leaves its room: its clean-up function runs, the instances its tracks made
    // are destroyed, and the slot is given up.
    void (*releaseInstance)(int32_t index);
};
extern RoomSequenceHooks g_RoomSequenceHooks;

inline bool Room_SequenceExists(int32_t sequence) {
    return g_RoomSequenceHooks.exists && g_RoomSequenceHooks.exists(sequence);
}
inline void Room_ReleaseSequenceInstance(int32_t index) {
    if (g_RoomSequenceHooks.releaseInstance && index >= 0) g_RoomSequenceHooks.releaseInstance(index);
}
inline int32_t Room_CreateSequenceInstance() {
    return g_RoomSequenceHooks.createInstance ? g_RoomSequenceHooks.createInstance() : -1;
}
