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

// The standard selection as a walk that hands over one instance at a time, with the object index of the list it
// came from. A node's successor is read before its instance is handed over, as the instance's handler may change
// the lists.
class EventPassCursor {
  public:
    EventPassCursor(int32_t type, int32_t number) {
        if (type < 0 || type >= kObjectListTypes || number < 0 || number >= kObjectListNumbers) return;
        stamp_ = g_EventPassCounter++;
        list_ = &g_ObjectEventLists[type][number];
        count_ = &g_ObjectEventCounts[type][number];
    }
    EventPassCursor(const EventPassCursor&) = delete;
    EventPassCursor& operator=(const EventPassCursor&) = delete;

    // The next selected instance, null at the end.
    [[gnu::always_inline]] CInstance* Next(int32_t* objectIndex) {
        for (;;) {
            while (node_) {
                ObjectListNode* n = node_;
                node_ = n->next;
                CInstance* inst = n->instance;
                instances_->nodeTrail.Visit(n);
                instances_->instanceTrail.Visit(&inst->objectKind);
                if (!(inst->instanceFlags & kInstanceFlags_Inactive) && inst->creationStamp <= stamp_) {
                    *objectIndex = objectIndex_;
                    return inst;
                }
            }
            if (instances_) {
                instances_->nodeTrail.End();
                instances_->instanceTrail.End();
                instances_ = nullptr;
            }
            if (count_ == nullptr || ++at_ >= *count_) return nullptr;
            objectIndex_ = static_cast<int32_t>(list_->objects[at_]);
            CObject* object = Object_FindByIndex(objectIndex_);
            if (object == nullptr) continue;
            // The walk waits on memory: the nodes and instances a few steps ahead are fetched while this one's
            // handler runs.
            instances_ = &object->instances;
            instances_->nodeTrail.Begin();
            instances_->instanceTrail.Begin();
            node_ = instances_->head;
        }
    }

  private:
    int64_t stamp_ = 0;
    const ObjectEventList* list_ = nullptr;
    const int32_t* count_ = nullptr;  // the list's count, read at each step
    int32_t at_ = -1;
    int32_t objectIndex_ = -1;
    ObjectList* instances_ = nullptr;
    ObjectListNode* node_ = nullptr;
};

template <typename F>
void EventPass_ForEach(int32_t type, int32_t number, F&& visit) {
    EventPassCursor cursor(type, number);
    int32_t objectIndex = -1;
    while (CInstance* inst = cursor.Next(&objectIndex)) visit(inst, objectIndex);
}

// The standard selection with Event_Perform(inst, inst, type, number) for each selected instance. The handler is
// looked up once per object type of the list; an instance whose object type changed while its move to the new
// type's lists is pending is dispatched by its own type, as Event_Perform does. The instances of a list that its
// object type's handler dispatches run that handler's code through one frame set-up.
inline void EventPass_Perform(int32_t type, int32_t number) {
    VMStackHold hold;  // one value-stack block serves the whole pass
    struct Run {
        EventPassCursor cursor;
        CInstance* inst = nullptr;  // the next instance of the pass, once the run has met it
        int32_t objectIndex = -1;
        int32_t listed = -1;
        CObject* object = nullptr;
        bool first = true;
        Run(int32_t type, int32_t number) : cursor(type, number) {}
        bool Own(const CInstance* i) const {
            return objectIndex == listed && i->object == object && i->object_index == listed;
        }
        // The run's instances: the first, then those after it that its handler dispatches; the pass takes the one
        // it stops at.
        static CInstance* Next(void* context) {
            Run& run = *static_cast<Run*>(context);
            if (run.first) {
                run.first = false;
                return run.inst;
            }
            run.inst = run.cursor.Next(&run.objectIndex);
            return run.inst && run.Own(run.inst) ? run.inst : nullptr;
        }
    } run(type, number);
    CEvent* handler = nullptr;
    run.inst = run.cursor.Next(&run.objectIndex);
    while (run.inst) {
        if (run.objectIndex != run.listed) {
            run.listed = run.objectIndex;
            run.object = Object_FindByIndex(run.objectIndex);
            handler = run.object ? run.object->events.Find(Event_Key(type, number)) : nullptr;
        }
        if (handler && run.Own(run.inst)) {
            run.first = true;
            Event_PerformEach(handler, type, number, EventInstanceSource{Run::Next, &run});
        } else {
            Event_Perform(run.inst, run.inst, type, number);
            run.inst = run.cursor.Next(&run.objectIndex);
        }
    }
}
