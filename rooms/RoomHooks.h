#pragma once
// What the rooms need from the layers above them, filled at start-up (game/GameHooks.h): the queued list changes
// between event passes, the input at the start of the game, the collision trees and the animation of sprites on
// layers (the particle systems fill rooms/RoomParticles.h). A null entry does nothing.
#include <cstdint>

class CInstance;
struct CLayerSpriteElement;

// A sprite's animation as the layers play it.
struct SpriteAnimation {
    int32_t frameCount = 0;
    float speed = 0;             // frames per second, or per game frame
    bool speedPerFrame = false;  // speed counts per game frame
};

struct RoomHooks {
    void (*updateActiveLists)();   // applies the changes queued during an event pass
    void (*clearInput)();          // the game starts: no key or button is held
    void (*clearVirtualKeys)();    // the room ends: the on-screen virtual keys are freed
    // A room's layers were cleared: the collision lists stop tracking every instance and the trees are made again.
    void (*collisionsCleared)();
    // A sprite's animation for the sprite and background elements; false when the sprite does not exist.
    bool (*spriteAnimation)(int32_t sprite, SpriteAnimation* out);
    // A sprite element whose sprite's frames are a sequence advances its head through it at that game speed (and
    // queues the messages passed); false, changing nothing, for any other sprite element.
    bool (*advanceSpriteSequence)(CLayerSpriteElement* element, float gameSpeed);
    // Brings an instance's bounding box up to date (a camera follows it), updating its collision tree entry.
    void (*computeBoundingBox)(CInstance* instance);
    // A room has started and its layers are in place: the first call of the run gives the UI layers their room
    // layers and lays them out.
    void (*uiRoomStart)();
};
extern RoomHooks g_RoomHooks;
