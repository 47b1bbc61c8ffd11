#include "game/ActiveLists.h"

#include <cmath>

#include "core/MemoryManager.h"
#include "audio/Audio.h"
#include "audio/AudioTick.h"
#include "core/ConsoleOutput.h"
#include "debug/Profiler.h"
#include "game/CommandLine.h"
#include "core/Timing.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/CollisionLists.h"
#include "particles/ParticleUpdate.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerOperations.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"

namespace {

void ApplyObjectChanges() {
    for (int32_t i = 0; i < g_ObjectChangePendingCount; ++i) {
        CInstance* inst = g_ObjectChangePending[i];
        if (inst == nullptr) continue;
        if (inst->previousObject) inst->previousObject->RemoveInstance(inst);
        inst->previousObject = nullptr;
        // An instance in the deactivated list joins its object type's lists when it is activated.
        if (inst->object && !(inst->instanceFlags & kInstanceFlag_InDeactivatedList)) inst->object->AddInstance(inst);
        inst->instanceFlags &= ~kInstanceFlag_ObjectChangePending;
        // A query since the change may have marked the new type for the trees while the instance was not yet in
        // its lists, so that the query's insertion passed it by: it is marked moved again, to enter them at the
        // next search (nothing happens when its type is not kept there).
        Collision_MarkMoved(inst);
    }
    g_ObjectChangePendingCount = 0;
}

CLayerElement* OnlyElement(CLayer* layer) { return layer->elements.count == 1 ? layer->elements.head : nullptr; }

void ApplyDepthChanges() {
    CRoom* room = Room_Current();
    for (int32_t i = 0; room && i < DepthChangeQueueCount; ++i) {
        CInstance* inst = DepthChangeQueue[i];
        if (inst == nullptr || !(inst->instanceFlags & kInstanceFlag_OnLayer)) continue;
        CLayer* layer = Room_FindLayer(room, inst->layer);
        if (layer == nullptr) continue;
        const int32_t d = Double_Trunc32(inst->depth);
        if (layer->depth == d) continue;
        if (std::fabs(inst->depth - static_cast<float>(layer->depth)) < 20.0f && layer->dynamic && OnlyElement(layer)) {
            // The instance is alone on its dynamic layer: the layer itself moves.
            CLayerElement* e = OnlyElement(layer);
            if (e->kind == kLayerElement_Instance && static_cast<CLayerInstanceElement*>(e)->instance == inst)
                Layer_SetDepth(room, layer, d, true);
            continue;
        }
        Room_RemoveInstanceFromLayer(room, inst);
        inst->layer = -1;
        if (inst->instanceFlags & kInstanceFlag_OnLayer) continue;
        CLayer* target = Room_FindLayerAtDepth(room, d, true);
        if (target == nullptr) target = Room_CreateDynamicLayer(room, d);
        if (target) Layer_AddInstance(room, target, inst, 0);
    }
    DepthChangeQueueCount = 0;
}

}  // namespace

void UpdateActiveLists() {
    ProfilerScope profile(kProfile_UpdateActiveLists);
    if (DeactivatedInstances::Size() != 0) {
        Room_ApplyActivation();
        DeactivatedInstances::Clear();
    }
    ApplyObjectChanges();
    ApplyDepthChanges();
    ParticleSystem_ApplyDepthChanges();
    Audio_SubTick();
}

int64_t DeferredDelete_RunBudget(int64_t budget) {
    const int64_t start = Timing_Microseconds();
    int64_t now = start;
    for (uint32_t kind = 0; kind < kObjectKindCount; ++kind) {
        int32_t deleted = 0;
        ScriptObject* obj = g_ScriptObjectFreeLists[kind];
        while (obj != nullptr) {
            ScriptObject* next = obj->recycleNext;
            obj->Delete(1);
            --g_ScriptObjectFreeListCount;
            obj = next;
            if (++deleted % 8 == 0) {
                now = Timing_Microseconds();
                if (now - start > budget) {
                    g_ScriptObjectFreeLists[kind] = obj;
                    if (obj) obj->recyclePrev = nullptr;
                    return std::max<int64_t>(start + budget - now, 0);
                }
            }
        }
        g_ScriptObjectFreeLists[kind] = nullptr;
    }
    now = Timing_Microseconds();
    return std::max<int64_t>(start + budget - now, 0);
}

void DeferredDelete_All() { ScriptObject_DeleteFreeLists(); }

void InstanceList_Init(InstanceList* list) {
    list->items = static_cast<CInstance**>(MemoryManager::Alloc(sizeof(CInstance*) * 32, __FILE__, __LINE__, true));
    list->count = 0;
    list->capacity = 32;
}
