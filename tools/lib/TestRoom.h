#pragma once
// Set-up and tear-down shared by tests, benchmarks and fuzzers that run rooms without the whole player.
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "rooms/CRoom.h"
#include "rooms/RoomLifecycle.h"
#include "rooms/layers/LayerBuild.h"

// The room made the only kept room and the current one, as entering it would leave them.
inline void TestRoom_SetCurrent(CRoom* room) {
    RoomList_Resize(&KeptRooms, 1);
    KeptRooms.items[0] = room;
    g_CurrentRoomIndex = 0;
}

// Frees the rooms, the kept UI layers, the instances and the object types a run left. Carried instances outlive
// the object types freed here, so they let go of theirs first.
inline void TestRoom_FreeAll() {
    for (int32_t i = 0; i < CarriedInstances.count; i++)
        if (auto* inst = static_cast<CInstance*>(CarriedInstances.instances.Get(static_cast<uint64_t>(i))))
            inst->object = nullptr;
    Room_ForgetCarried(false);
    Room_FreeAll();
    LayerList_Clear(&KeptUILayers);
    Instance_DeleteAll();
    DeactivatedInstances::Clear();
    Object_FreeAll();
}
