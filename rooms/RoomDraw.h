#pragma once
// Drawing the current room.
class CInstance;
struct CLayerParticleSystemElement;

// What the room drawing asks of the sprite drawing (filled at start-up): an instance's default drawing of its
// sprite, for instances without a Draw event.
struct RoomDrawHooks {
    void (*drawInstanceSprite)(CInstance* instance) = nullptr;
    // A particle-system element of a visible layer, drawn at its layer's depth.
    void (*drawParticleSystem)(CLayerParticleSystemElement* element) = nullptr;
};
extern RoomDrawHooks g_RoomDrawHooks;

// Draws the current room. Until layers and views are drawn, this is one Draw event pass (Layer_DrawElements): the walk of instances and particle systems:
// from the highest depth to the lowest, every drawable instance runs its Draw event or, without one, draws its
// sprite, and the particle-system elements of visible layers draw their systems (after the instances of the same
// depth, as a layer's element list holds them).
void Room_Draw();
