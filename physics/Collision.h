#pragma once
// The collision system's instance lists: the instances that moved since the spatial trees were updated and
// the instances whose object types have collision events.
#include "core/IntrusiveInstanceList.h"

class CInstance;

struct CollisionLists {
    IntrusiveInstanceList moved;
    IntrusiveInstanceList eventCandidates;
    // Set by the first collision test against all instances, cleared at room start: while set, the solid
    // setter takes no instance out of the collision system.
    bool trackAll = false;
};
extern CollisionLists g_CollisionLists;

// Links the instance at the head of the list (taken off its list first).
void CollisionList_PushHead(IntrusiveInstanceList& list, IntrusiveInstanceNode* node);
// Takes the node off whatever list it is on.
void CollisionList_Unlink(IntrusiveInstanceNode* node);

// Links an instance whose object type has collision events into the event-candidate list.
void Collision_MarkEventCandidate(CInstance* instance);
// After a change of position, sprite, mask or scale.
void Collision_MarkMoved(CInstance* instance);
// Moves the instance's entry in its spatial tree from the old box to its current box, or inserts it.
void Collision_UpdateInstance(CInstance* instance, float oldLeft, float oldTop, float oldRight, float oldBottom);
// Takes the instance out of the spatial tree and both lists.
void Collision_RemoveInstance(CInstance* instance);
