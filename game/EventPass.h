#pragma once
// The standard instance selection of an event pass: one stamp; for each object of the object event list of
// (type, number), each instance of that object's own list that is not destroyed, deactivated or pending
// destruction and was not created during the pass.
//
//   EventPass_ForEach(EVENT_STEP, 0, [](CInstance* inst, int32_t objectIndex) { ... });
//   EventPass_Perform(EVENT_STEP, 0);   // the event itself to each selected instance
#include <cstdint>

#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "instances/Object.h"
#include "instances/ObjectLists.h"
#include "script/vm/VM.h"

template <typename F>
void EventPass_ForEach(int32_t type, int32_t number, F&& visit) {
    if (type < 0 || type >= kObjectListTypes || number < 0 || number >= kObjectListNumbers) return;
    const int64_t stamp = g_EventPassCounter++;
    const ObjectEventList& list = g_ObjectEventLists[type][number];
    for (int32_t i = 0; i < g_ObjectEventCounts[type][number]; ++i) {
        const int32_t objectIndex = static_cast<int32_t>(list.objects[i]);
        CObject* object = Object_FindByIndex(objectIndex);
        if (object == nullptr) continue;
        ObjectList& instances = object->instances;
        // The walk waits on memory: the nodes and instances a few steps ahead are fetched while this one's
        // handler runs.
        instances.nodeTrail.Begin();
        instances.instanceTrail.Begin();
        for (ObjectListNode* n = instances.head; n;) {
            ObjectListNode* next = n->next;
            CInstance* inst = n->instance;
            instances.nodeTrail.Visit(n);
            instances.instanceTrail.Visit(&inst->objectKind);
            if (!(inst->instanceFlags & kInstanceFlags_Inactive) && inst->creationStamp <= stamp) visit(inst, objectIndex);
            n = next;
        }
        instances.nodeTrail.End();
        instances.instanceTrail.End();
    }
}

// The standard selection with Event_Perform(inst, inst, type, number) for each selected instance. The handler is
// looked up once per object type of the list; an instance whose object type changed while its move to the new
// type's lists is pending is dispatched by its own type, as Event_Perform does.
inline void EventPass_Perform(int32_t type, int32_t number) {
    VMStackHold hold;  // one value-stack block serves the whole pass
    VMBatch batch;     // and one frame set-up for each handler's code
    int32_t listed = -1;
    CObject* object = nullptr;
    CEvent* handler = nullptr;
    EventPass_ForEach(type, number, [&](CInstance* inst, int32_t objectIndex) {
        if (objectIndex != listed) {
            listed = objectIndex;
            object = Object_FindByIndex(objectIndex);
            handler = object ? object->events.Find(Event_Key(type, number)) : nullptr;
        }
        if (handler && inst->object == object && inst->object_index == objectIndex)
            Event_PerformHandler(inst, handler, type, number, &batch);
        else
            Event_Perform(inst, inst, type, number);
    });
}
