#include "instances/CollisionLists.h"

#include <cstddef>

#include "instances/CInstance.h"
#include "instances/CObject.h"

CollisionLists g_CollisionLists;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
CInstance* CollisionList_MovedInstance(IntrusiveInstanceNode* node) {
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(node) - offsetof(CInstance, movedLink));
}
CInstance* CollisionList_CandidateInstance(IntrusiveInstanceNode* node) {
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(node) - offsetof(CInstance, eventCandidateLink));
}
#pragma GCC diagnostic pop

void CollisionList_Unlink(IntrusiveInstanceNode* node) {
    if (node->list == nullptr) return;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node->prev = node;
    node->list = nullptr;
}

void CollisionList_PushHead(IntrusiveInstanceList& list, IntrusiveInstanceNode* node) {
    CollisionList_Unlink(node);
    IntrusiveInstanceNode* first = list.head.next;
    node->next = first;
    node->prev = &list.head;
    first->prev = node;
    list.head.next = node;
    node->list = &list;
}

void Collision_MarkEventCandidate(CInstance* inst) {
    if (inst->object == nullptr || !(inst->object->flags & kObjectFlag_CollisionEvents)) return;
    CollisionList_PushHead(g_CollisionLists.eventCandidates, &inst->eventCandidateLink);
}

void Collision_MarkMoved(CInstance* inst) {
    if (inst->object == nullptr) return;
    if (!(inst->instanceFlags & kInstanceFlag_Solid) &&
        !(inst->object->flags & (kObjectFlag_CollisionEvents | kObjectFlag_KeptInTree)))
        return;
    CollisionList_PushHead(g_CollisionLists.moved, &inst->movedLink);
    Collision_MarkEventCandidate(inst);
}
