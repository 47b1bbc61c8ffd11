#pragma once
// The standard instance selection of an event pass: one stamp; for each object of the object event list of
// (type, number), each instance of that object's own list that is not destroyed, deactivated or pending
// destruction and was not created during the pass.
//
//   EventPass_ForEach(EVENT_STEP, 0, [](CInstance* inst, int32_t objectIndex) { ... });
#include <cstdint>

#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Object.h"
#include "instances/ObjectLists.h"

template <typename F>
void EventPass_ForEach(int32_t type, int32_t number, F&& visit) {
    if (type < 0 || type >= kObjectListTypes || number < 0 || number >= kObjectListNumbers) return;
    const int64_t stamp = g_EventPassCounter++;
    const ObjectEventList& list = g_ObjectEventLists[type][number];
    for (int32_t i = 0; i < g_ObjectEventCounts[type][number]; ++i) {
        const int32_t objectIndex = static_cast<int32_t>(list.objects[i]);
        CObject* object = Object_FindByIndex(objectIndex);
        if (object == nullptr) continue;
        for (ObjectListNode* n = object->instances.head; n;) {
            ObjectListNode* next = n->next;
            CInstance* inst = n->instance;
            if (!(inst->instanceFlags & kInstanceFlags_Inactive) && inst->creationStamp <= stamp) visit(inst, objectIndex);
            n = next;
        }
    }
}
