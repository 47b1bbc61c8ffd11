#pragma once
// What the instances need from the layers above them, filled at start-up (game/GameHooks.h): whether a sprite
// exists and its frame count, whether the remote debugger has a restart pending, skeleton poses, and the current
// room. A null entry answers no (0).
#include <cstdint>

class CInstance;
class CRoom;
class CSkeletonInstance;
struct CLayer;

struct InstanceHooks {
    bool (*spriteExists)(int32_t sprite);
    bool (*debuggerRestartPending)();  // the game restarts for the debugger: game_end and game_restart wait
    int32_t (*spriteFrameCount)(int32_t sprite);  // 0 when the sprite does not exist
    // Skeleton poses: the sprite's kind (-1 when it does not exist), its collision kind, its skeleton data (null
    // when it has none); a new pose over skeleton data, freeing one, copying one and the data one was made from.
    int32_t (*spriteKind)(int32_t sprite);
    int32_t (*spriteCollisionKind)(int32_t sprite);
    void* (*spriteSkeletonData)(int32_t sprite);
    CSkeletonInstance* (*skeletonCreate)(void* data);
    void (*skeletonFree)(CSkeletonInstance* skeleton);
    CSkeletonInstance* (*skeletonCopy)(const CSkeletonInstance* skeleton);
    const void* (*skeletonDataOf)(const CSkeletonInstance* skeleton);
    // The pose's animation length in frames at the sprite's speed (0 without an animation); scaling the frame the
    // pose last applied.
    float (*skeletonImageNumber)(CSkeletonInstance* skeleton, int32_t sprite);
    void (*skeletonScaleFrame)(CSkeletonInstance* skeleton, float factor);
    // The rooms (Room_FillInstanceHooks fills these together; without them there is no current room): the current
    // room, the head of its active or deactivated instance list and whether it persists; placing a new instance in
    // it at a depth, with an id already issued, or on one of its layers (found by id); and taking an instance out of
    // the layers' queue of depth changes.
    CRoom* (*currentRoom)();
    CInstance* (*roomFirstInstance)(CRoom* room, bool deactivated);
    bool (*roomPersistent)(const CRoom* room);
    CInstance* (*createAtDepth)(float x, float y, int32_t depth, int32_t objectIndex);
    CInstance* (*createWithId)(float x, float y, int32_t id, int32_t objectIndex);
    CLayer* (*findLayer)(CRoom* room, int32_t layerId);
    CInstance* (*createOnLayer)(float x, float y, CLayer* layer, int32_t objectIndex);
    void (*leaveDepthChangeQueue)(CInstance* instance);
};
extern InstanceHooks g_InstanceHooks;

// The current room; null between rooms.
inline CRoom* Instance_CurrentRoom() {
    return g_InstanceHooks.currentRoom ? g_InstanceHooks.currentRoom() : nullptr;
}

inline bool Instance_SpriteExists(int32_t sprite) {
    return g_InstanceHooks.spriteExists && g_InstanceHooks.spriteExists(sprite);
}

// Keeps image_index of a skeleton sprite in step with its animation's frame count: when the count changed since
// the last read, image_index and the pose's frame are scaled by new / old.
void Instance_RescaleSkeletonFrame(CInstance* instance);
// Frees both skeleton poses of an instance; gives dst copies of src's (its own are freed first).
void Instance_FreeSkeletons(CInstance* instance);
void Instance_CopySkeletons(CInstance* dst, const CInstance* src);
