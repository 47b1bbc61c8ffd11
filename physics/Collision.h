#pragma once
// The collision system's instance bookkeeping: the three spatial trees (room layers, and the two kinds of UI
// layer), the moved list (instances whose box must be recomputed before the trees are searched) and the
// event-candidate list (instances that look for partners in the next collision pass). The lists are kept on the
// instances (instances/CollisionLists.h); the world reaches the trees through instances/CollisionHooks.h.
// Membership of the trees is lazy: an instance is kept in its tree when its object type takes part in a collision
// event, has been the target of a query, when it is solid, or once a query has asked for all instances.
//
//   Collision_RefreshMovedBBoxes();                    // boxes and tree entries up to date
//   Collision_SelectTree(Instance_CollisionDomain(self))->Search(box, callback, context);
#include <cstdint>

#include "core/IntrusiveInstanceList.h"
#include "instances/CollisionLists.h"

class CInstance;
class CObject;
class SpatialTree;
struct SpatialBox;

// None of destroyed, deactivated and destroyed-but-kept-for-rollback.
bool Collision_TakesPart(const CInstance* instance);
// The instance's box with left <= right and top <= bottom.
SpatialBox Collision_OrderlyBox(const CInstance* instance);

// Tree 0, 1 or 2, made when missing.
SpatialTree* Collision_SelectTree(int32_t index);
// Three empty trees, both lists emptied (room end, game end).
void Collision_ResetTrees();
// Deletes the trees without touching the lists or the instances' flags: the bulk freeing of destroyed
// instances rebuilds them afterwards.
void Collision_DropTrees();
// New empty trees filled with the current room's qualifying instances; with clearTargetMarks, the query-target
// mark is first taken off every object type.
void Collision_RebuildTrees(bool clearTargetMarks);

// Moves the instance's entry in its spatial tree from the old box to its current box, or inserts it, when the
// instance qualifies for the trees.
void Collision_UpdateInstance(CInstance* instance, float oldLeft, float oldTop, float oldRight, float oldBottom);
// Takes the instance out of the spatial tree and both lists.
void Collision_RemoveInstance(CInstance* instance);
// Recomputes the box (with the tree update) of every instance on the moved list and empties it.
void Collision_RefreshMovedBBoxes();

enum : int32_t {
    kCollisionTarget_None = -1,   // nothing can match
    kCollisionTarget_Tree = 1,    // search the trees
    kCollisionTarget_Walk = 2,    // walk the target's instances
};
// Makes sure the target's instances are in the trees before a search; which road the query takes.
int32_t Collision_PrepareTarget(int32_t target, CObject** objectOut);
