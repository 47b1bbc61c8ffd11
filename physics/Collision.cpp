#include "physics/Collision.h"

#include "instances/CInstance.h"
#include "instances/CObject.h"

CollisionLists g_CollisionLists;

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

void Collision_MarkEventCandidate(CInstance* instance) {
    CollisionList_PushHead(g_CollisionLists.eventCandidates, &instance->eventCandidateLink);
}

void Collision_MarkMoved(CInstance* instance) {
    const uint32_t objectFlags = instance->object ? instance->object->flags : 0;
    if (!(instance->instanceFlags & kInstanceFlag_Solid) &&
        !(objectFlags & (kObjectFlag_KeptInTree | kObjectFlag_CollisionEvents)))
        return;
    CollisionList_PushHead(g_CollisionLists.moved, &instance->movedLink);
    if (objectFlags & kObjectFlag_CollisionEvents) Collision_MarkEventCandidate(instance);
}

// There are no spatial trees yet: leaving the system is leaving its lists.
void Collision_RemoveInstance(CInstance* instance) {
    instance->instanceFlags &= ~kInstanceFlag_InCollisionTree;
    CollisionList_Unlink(&instance->movedLink);
    CollisionList_Unlink(&instance->eventCandidateLink);
}

// There are no spatial trees yet: there is no entry to move.
void Collision_UpdateInstance(CInstance*, float, float, float, float) {}
