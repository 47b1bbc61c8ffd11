/*
 * Puts instances on the moved and event-candidate lists when their object type, or for the moved
 * list also their solid flag, makes them matter to collisions.
 */
#include "instances/CollisionLists.h"

#include "instances/CInstance.h"
#include "instances/CObject.h"

CollisionLists g_CollisionLists;

void Collision_MarkEventCandidate(CInstance* inst) {
    if (inst->object == nullptr || !(inst->object->flags & kObjectFlag_CollisionEvents)) return;
    CollisionList_PushHead(g_CollisionLists.eventCandidates, &inst->eventCandidateLink);
}

void Collision_MarkMoved(CInstance* inst) {
    if (inst->object == nullptr) return;
    if (!(inst->instanceFlags & kInstanceFlag_Solid) &&
        !(inst->object->flags & (kObjectFlag_CollisionEvents | kObjectFlag_KeptInTree)))
        return;
    // Pushing unlinks the node first, so repeated marks leave one entry.
    CollisionList_PushHead(g_CollisionLists.moved, &inst->movedLink);
    Collision_MarkEventCandidate(inst);
}
