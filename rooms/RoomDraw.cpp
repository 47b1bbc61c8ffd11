#include "rooms/RoomDraw.h"

#include <algorithm>
#include <vector>

#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerDraw.h"

RoomDrawHooks g_RoomDrawHooks;

namespace {

// Visible, alive, active, not left to a sequence, and of an object type.
bool Drawable(const CInstance* inst) {
    const uint32_t f = inst->instanceFlags;
    if (!(f & kInstanceFlag_Visible))
        return false;
    if (f & (kInstanceFlag_Destroyed | kInstanceFlag_Deactivated | kInstanceFlag_DeferredDestroy))
        return false;
    if ((f & kInstanceFlag_OwnerMark2) && (f & kInstanceFlag_DrawnBySequence))
        return false;
    return inst->object != nullptr;
}

} // namespace

void Layer_DrawElements(const LayerCullRect&, uint32_t) {
    CRoom* room = Room_Current();
    if (!room)
        return;
    struct Item {
        float depth;
        CInstance* instance;
        CLayerParticleSystemElement* particles;
    };
    std::vector<Item> order;
    for (CInstance* i = room->activeInstances.head; i; i = i->roomNext)
        if (Drawable(i))
            order.push_back({i->depth, i, nullptr});
    if (g_RoomDrawHooks.drawParticleSystem)
        for (CLayer* layer = room->layers.head; layer; layer = layer->next) {
            if (!layer->visible)
                continue;
            for (CLayerElement* e = layer->elements.head; e; e = e->next)
                if (e->kind == kLayerElement_ParticleSystem)
                    order.push_back({float(layer->depth), nullptr, static_cast<CLayerParticleSystemElement*>(e)});
        }
    std::stable_sort(order.begin(), order.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
    for (const Item& item : order) {
        if (item.particles) {
            g_RoomDrawHooks.drawParticleSystem(item.particles);
            continue;
        }
        CInstance* inst = item.instance;
        if (!Drawable(inst))
            continue; // an earlier Draw event may have destroyed it
        if (inst->object->HasEvent(EVENT_DRAW, 0))
            Event_Perform(inst, inst, EVENT_DRAW, 0);
        else if (g_RoomDrawHooks.drawInstanceSprite)
            g_RoomDrawHooks.drawInstanceSprite(inst);
    }
}

// Instance elements only, by depth: each drawable instance with a handler for the event runs it.
void Room_DrawLayersForEvent(const LayerCullRect&, int32_t eventNumber, uint32_t) {
    CRoom* room = Room_Current();
    if (!room)
        return;
    std::vector<CInstance*> order;
    for (CInstance* i = room->activeInstances.head; i; i = i->roomNext)
        if (Drawable(i) && i->object->HasEvent(EVENT_DRAW, eventNumber))
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [](const CInstance* a, const CInstance* b) { return a->depth > b->depth; });
    for (CInstance* inst : order)
        if (Drawable(inst))
            Event_Perform(inst, inst, EVENT_DRAW, eventNumber);
}

bool Room_DrawPreDraw(const LayerCullRect& rect, bool) {
    Room_DrawLayersForEvent(rect, 76, ~0u);
    return false;
}

// Tilemaps draw once tilesets have textures (the BGND chunk): until then nothing is drawn.
void Layer_DrawTilemap(const LayerCullRect&, CLayer*, CLayerTilemapElement*, float, float, float) {}
