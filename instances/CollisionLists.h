#pragma once
// The two lists of instances that the collision system keeps on the instances themselves: the moved list
// (instances whose box must be recomputed before the trees are searched) and the event-candidate list (instances
// that look for partners in the next collision pass). The spatial trees are the collision system's
// (physics/Collision.h); the lists live with the instances, which link themselves as they move and change type.
#include <cstddef>
#include <cstdint>

#include "core/IntrusiveInstanceList.h"
#include "instances/CInstance.h"

struct CollisionLists {
    IntrusiveInstanceList moved;
    IntrusiveInstanceList eventCandidates;
    // Set by the first collision test against all instances, cleared when a room record is reset: while set,
    // every instance that takes part is kept in its tree.
    bool trackAll = false;
};
extern CollisionLists g_CollisionLists;

// The instance that holds a node of the moved or the event-candidate list.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline CInstance* CollisionList_MovedInstance(IntrusiveInstanceNode* node) {
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(node) - offsetof(CInstance, movedLink));
}
inline CInstance* CollisionList_CandidateInstance(IntrusiveInstanceNode* node) {
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(node) - offsetof(CInstance, eventCandidateLink));
}
#pragma GCC diagnostic pop

// Takes the node off whatever list it is on. (Inline, as the lookups above: the collision pass walks and unlinks
// every moved instance.)
inline void CollisionList_Unlink(IntrusiveInstanceNode* node) {
    if (node->list == nullptr) return;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node->prev = node;
    node->list = nullptr;
}

// Links the instance at the head of the list (taken off its list first).
inline void CollisionList_PushHead(IntrusiveInstanceList& list, IntrusiveInstanceNode* node) {
    CollisionList_Unlink(node);
    IntrusiveInstanceNode* first = list.head.next;
    node->next = first;
    node->prev = &list.head;
    first->prev = node;
    list.head.next = node;
    node->list = &list;
}

// Links an instance whose object type has collision events into the event-candidate list.
void Collision_MarkEventCandidate(CInstance* instance);
// After a change of position, sprite, mask, image, scale, angle, solid flag or activation.
void Collision_MarkMoved(CInstance* instance);
