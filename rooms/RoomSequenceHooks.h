#pragma once
// What the rooms ask of the sequences above them, filled at start-up (game/GameHooks.h): whether an index names a
// sequence of the game, a new sequence instance for a sequence element, and the running of an instance's event.
// Null entries answer no and -1, and run nothing.
#include <cstdint>

struct RoomSequenceHooks {
    bool (*exists)(int32_t sequence);
    // A new instance playing the sequence from that head (at that speed scale when the sequence exists): its index
    // in the sequence-instance table, or -1.
    int32_t (*createInstance)(int32_t sequence, float headPosition, float speedScale);
    // Runs the sequence's function of that event (0 Create) for the instance.
    void (*runEvent)(int32_t index, int32_t eventType);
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
inline int32_t Room_CreateSequenceInstance(int32_t sequence, float headPosition, float speedScale) {
    return g_RoomSequenceHooks.createInstance ? g_RoomSequenceHooks.createInstance(sequence, headPosition, speedScale)
                                              : -1;
}
inline void Room_RunSequenceEvent(int32_t index, int32_t eventType) {
    if (g_RoomSequenceHooks.runEvent && index >= 0) g_RoomSequenceHooks.runEvent(index, eventType);
}
