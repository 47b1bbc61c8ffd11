/*
 * Scrolls the layers of the current room by their speeds and advances the image positions of their
 * background, sprite and tilemap elements. Rates given per second are divided by the game speed to
 * get the amount for one step, and the positions are then wrapped to the number of frames. The
 * remaining functions record ids in the room's lists.
 */
#include "rooms/LayerUpdate.h"

#include <cmath>

#include "core/GameClock.h"
#include "instances/CInstance.h"
#include "rooms/CRoom.h"
#include "rooms/CTileset.h"
#include "rooms/RoomHooks.h"

namespace {

// The sprite's animation; false (no frames) when it does not exist.
bool Animation(int32_t spriteIndex, SpriteAnimation* out) {
    *out = SpriteAnimation{};
    return g_RoomHooks.spriteAnimation && g_RoomHooks.spriteAnimation(spriteIndex, out);
}

// Corrects by one frame count: with 4 frames, 4.25 becomes 0.25 and -0.5 becomes 3.5. With no
// frames the index stays as it is.
void WrapFrame(float* index, int32_t spriteIndex) {
    SpriteAnimation a;
    Animation(spriteIndex, &a);
    float n = static_cast<float>(a.frameCount);
    if (*index >= n) *index -= n;
    else if (*index < 0) *index += n;
}

}  // namespace

void Room_UpdateLayers() {
    CRoom* room = Room_Current();
    if (!room || !room->layers.head) return;
    for (CLayer* layer = room->layers.head; layer; layer = layer->next) {
        // Zero is possible, so it is tested before each division below.
        float g = static_cast<float>(GameSpeed_Get());
        layer->x += layer->hspeed;
        layer->y += layer->vspeed;
        // Instance and other elements do not animate here: a layer without the animated kinds is not walked.
        if (layer->elements.animatedCount == 0) continue;
        for (CLayerElement* e = layer->elements.head; e; e = e->next) {
            switch (e->kind) {
                case kLayerElement_Background: {
                    BackgroundSettings* s = static_cast<CLayerBackgroundElement*>(e)->settings;
                    if (!s) break;
                    // Type 1 counts frames per step, the others per second: a speed of 30 at game
                    // speed 60 adds 0.5.
                    if (s->speedType == 1) s->imageIndex += s->imageSpeed;
                    else if (g != 0) s->imageIndex += s->imageSpeed / g;
                    WrapFrame(&s->imageIndex, s->sprite);
                    break;
                }
                case kLayerElement_Sprite: {
                    auto* s = static_cast<CLayerSpriteElement*>(e);
                    // A true result means the hook has advanced this sprite, so the frame code
                    // below must not do it again.
                    if (g_RoomHooks.advanceSpriteSequence && g_RoomHooks.advanceSpriteSequence(s, g)) break;
                    SpriteAnimation sprite;
                    if (g == 0 || !Animation(s->sprite, &sprite)) break;
                    // A sprite speed of 15 per second at game speed 60 with an image speed of 1
                    // adds 0.25.
                    s->imageIndex += sprite.speed / (sprite.speedPerFrame ? 1.0f : g) * s->imageSpeed;
                    WrapFrame(&s->imageIndex, s->sprite);
                    break;
                }
                case kLayerElement_Tilemap: {
                    auto* t = static_cast<CLayerTilemapElement*>(e);
                    float frameLength;
                    int32_t framesPerTile;
                    if (!Tileset_GetAnimation(t->tileset, &frameLength, &framesPerTile)) break;
                    // A frame length of 100000 means 10 frames a second, so 0.2 of a frame per
                    // step at game speed 50.
                    if (frameLength != 0 && g != 0) t->frame += 1000000.0f / frameLength / g;
                    // The test for zero matters: fmod by zero would turn the stored frame into
                    // NaN.
                    if (framesPerTile != 0) t->frame = std::fmod(t->frame, static_cast<float>(framesPerTile));
                    break;
                }
                case kLayerElement_Instance: {
                    CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
                    // Deactivated instances' elements come last on room layers: nothing after them animates.
                    if (inst && (inst->instanceFlags & kInstanceFlag_Deactivated) && layer->type == kLayerType_Room)
                        goto nextLayer;
                    break;
                }
                default: break;
            }
        }
    // Reached by goto because a break inside the switch would leave only the switch, not the
    // element loop.
    nextLayer:;
    }
}

void Room_AddSequenceElementId(CRoom* room, int32_t elementId) {
    // Repeats are not looked for here, unlike in Room_AddEffectLayer.
    if (room) RoomIdArray_Append(&room->sequenceElementIds, elementId);
}

void Room_AddEffectLayer(CRoom* room, int32_t layerId) {
    if (!room) return;
    for (int32_t i = 0; i < room->effectLayerIds.count; i++)
        if (room->effectLayerIds.items[i] == layerId) return;
    RoomIdArray_Append(&room->effectLayerIds, layerId);
}
