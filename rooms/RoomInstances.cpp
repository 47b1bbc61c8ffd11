#include "rooms/RoomInstances.h"

#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "rooms/CRoom.h"
#include "rooms/layers/CLayer.h"
#include "script/GC.h"

// Placing instances on layers comes with the room instances; until then a new instance joins the room's
// active list, its object's lists and the id table, and is kept by the collector's root set.
static CInstance* CreateInRoom(float x, float y, float depth, int32_t objectIndex) {
    CRoom* room = Room_Current();
    if (room == nullptr) return nullptr;
    auto* inst = new CInstance(x, y, ++g_LastInstanceId, objectIndex, true);
    inst->depth = depth;
    Instance_IdHashAdd(inst);
    RoomInstanceList_Append(&room->activeInstances, inst);
    GCRoots_Add(inst);
    return inst;
}

CInstance* Room_CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex) {
    return CreateInRoom(x, y, static_cast<float>(depth), objectIndex);
}

CInstance* Room_CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex) {
    return CreateInRoom(x, y, layer ? static_cast<float>(layer->depth) : 0.0f, objectIndex);
}
