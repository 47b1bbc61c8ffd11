#pragma once
// Drawing the current room.
class CInstance;

// What the room drawing asks of the sprite drawing (filled at start-up): an instance's default drawing of its
// sprite, for instances without a Draw event.
struct RoomDrawHooks {
    void (*drawInstanceSprite)(CInstance* instance) = nullptr;
};
extern RoomDrawHooks g_RoomDrawHooks;

// Draws the current room. Until layers and views are drawn, this is the instance walk alone: every drawable
// instance from the highest depth to the lowest runs its Draw event or, without one, draws its sprite.
void Room_Draw();
