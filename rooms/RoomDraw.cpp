#include "rooms/RoomDraw.h"

#include <algorithm>
#include <vector>

#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"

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

void Room_Draw() {
    CRoom* room = Room_Current();
    if (!room)
        return;
    std::vector<CInstance*> order;
    for (CInstance* i = room->activeInstances.head; i; i = i->roomNext)
        if (Drawable(i))
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [](const CInstance* a, const CInstance* b) { return a->depth > b->depth; });
    for (CInstance* inst : order) {
        if (!Drawable(inst))
            continue; // an earlier Draw event may have destroyed it
        if (inst->object->HasEvent(EVENT_DRAW, 0))
            Event_Perform(inst, inst, EVENT_DRAW, 0);
        else if (g_RoomDrawHooks.drawInstanceSprite)
            g_RoomDrawHooks.drawInstanceSprite(inst);
    }
}
