#include "physics/Collision.h"

#include <cmath>
#include <cstddef>

#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "physics/InstanceGeometry.h"
#include "instances/Object.h"
#include "instances/RollbackFlags.h"
#include "physics/CollisionQuery.h"
#include "physics/SpatialTree.h"
#include "rooms/CRoom.h"
#include "sprites/CSprite.h"

namespace {

constexpr int32_t kTreeCount = 3;
SpatialTree* g_Trees[kTreeCount] = {nullptr, nullptr, nullptr};

// Instance flags that keep an instance out of the bulk insertions; managed instances stay out while a rollback
// session runs (the session walks them itself).
uint32_t InsertionMask() {
    uint32_t mask = kInstanceFlag_Destroyed | kInstanceFlag_Deactivated | kInstanceFlag_InCollisionTree;
    if (g_RollbackGameRunning) mask |= kInstanceFlag_Managed;
    return mask;
}

constexpr uint32_t kTreeObjectFlags = kObjectFlag_CollisionEvents | kObjectFlag_KeptInTree;

void DeleteTrees() {
    for (SpatialTree*& t : g_Trees) {
        delete t;
        t = nullptr;
    }
}

int32_t InstanceKey(const CInstance* inst) { return inst->collisionKey; }

inline float Min(float a, float b) { return (a < b || b != b) ? a : b; }  // std::fmin without the call
inline float Max(float a, float b) { return (a > b || b != b) ? a : b; }  // std::fmax without the call

SpatialBox Orderly(float l, float t, float r, float b) { return {Min(l, r), Min(t, b), Max(l, r), Max(t, b)}; }

void EmptyList(IntrusiveInstanceList& list) {
    while (IntrusiveInstanceNode* n = list.First()) CollisionList_Unlink(n);
}

// Removes the instance's entry, retrying with the root's cover (which reaches every entry) when the box misses.
void RemoveEntry(SpatialTree* tree, const SpatialBox& box, CInstance* inst) {
    if (tree->Remove(box, inst)) tree->Remove(SpatialTree::NodeCover(tree->Root()), inst);
}

// A box with an edge that is not finite (the box computation has reported it) is kept out of the trees: it
// would overlap everything or nothing and spoil the covers of its nodes.
bool FiniteBox(const SpatialBox& b) {
    return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom);
}

// Box brought up to date without a tree update, then inserted.
void InsertNow(CInstance* inst) {
    if (inst->instanceFlags & kInstanceFlag_BBoxDirty) Compute_BoundingBox(inst, false);
    const SpatialBox box = Collision_OrderlyBox(inst);
    if (!FiniteBox(box)) return;
    inst->collisionTree = Instance_CollisionDomain(inst);
    Collision_SelectTree(inst->collisionTree)->Insert(SpatialTreeEntry{box, nullptr, inst}, 0);
    inst->instanceFlags |= kInstanceFlag_InCollisionTree;
}

bool HasCollisionSprite(const CInstance* inst) {
    const CSprite* s = inst->mask_index >= 0 ? Sprite_Data(inst->mask_index) : Sprite_Data(inst->sprite_index);
    return s != nullptr;
}

}  // namespace

bool Collision_TakesPart(const CInstance* inst) { return (inst->instanceFlags & kInstanceFlags_Inactive) == 0; }

SpatialBox Collision_OrderlyBox(const CInstance* inst) {
    return Orderly(inst->bboxLeft, inst->bboxTop, inst->bboxRight, inst->bboxBottom);
}

SpatialTree* Collision_SelectTree(int32_t index) {
    if (index < 0 || index >= kTreeCount) index = 0;
    if (g_Trees[index] == nullptr) g_Trees[index] = new SpatialTree(InstanceKey);
    return g_Trees[index];
}

void Collision_ResetTrees() {
    DeleteTrees();
    for (int32_t i = 0; i < kTreeCount; ++i) Collision_SelectTree(i);
    EmptyList(g_CollisionLists.moved);
    EmptyList(g_CollisionLists.eventCandidates);
}

void Collision_DropTrees() { DeleteTrees(); }

void Collision_RebuildTrees(bool clearTargetMarks) {
    DeleteTrees();
    for (int32_t i = 0; i < kTreeCount; ++i) Collision_SelectTree(i);
    CRoom* room = Room_Current();
    if (room == nullptr) return;
    if (clearTargetMarks)
        for (int32_t i = 0; i < g_ObjectCount; ++i)
            if (CObject* o = Object_FindByIndex(i)) o->flags &= ~kObjectFlag_KeptInTree;
    const uint32_t mask = InsertionMask();
    for (CInstance* inst = room->activeInstances.head; inst; inst = inst->roomNext) {
        inst->instanceFlags &= ~kInstanceFlag_InCollisionTree;
        inst->instanceFlags |= kInstanceFlag_BBoxDirty;
        Collision_MarkMoved(inst);
        if (!(inst->instanceFlags & mask)) Compute_BoundingBox(inst, true);
    }
    for (CInstance* inst = room->deactivatedInstances.head; inst; inst = inst->roomNext)
        inst->instanceFlags &= ~kInstanceFlag_InCollisionTree;
}

void Collision_UpdateInstance(CInstance* inst, float oldLeft, float oldTop, float oldRight, float oldBottom) {
    const bool inTree = inst->instanceFlags & kInstanceFlag_InCollisionTree;
    if ((!inTree && !Collision_TakesPart(inst)) || inst->object == nullptr) return;
    const int32_t index = Instance_CollisionDomain(inst);
    SpatialTree* tree = Collision_SelectTree(index);
    // The entry lives where it was inserted, which differs from the tree of the instance's layer after a move to
    // or from a UI layer.
    SpatialTree* holder = inTree ? Collision_SelectTree(inst->collisionTree) : tree;
    // A search of this tree is running: the entry keeps its old box until the instance moves again.
    if (tree->searching || holder->searching) return;
    if (!g_CollisionLists.trackAll && !(inst->object->flags & kTreeObjectFlags) &&
        !(inst->instanceFlags & kInstanceFlag_Solid))
        return;
    if (g_RollbackGameRunning && (inst->instanceFlags & kInstanceFlag_Managed)) return;
    const SpatialBox box = Collision_OrderlyBox(inst);
    if (inTree) RemoveEntry(holder, Orderly(oldLeft, oldTop, oldRight, oldBottom), inst);
    inst->instanceFlags &= ~kInstanceFlag_InCollisionTree;
    if (!FiniteBox(box)) return;
    inst->collisionTree = index;
    tree->Insert(SpatialTreeEntry{box, nullptr, inst}, 0);
    inst->instanceFlags |= kInstanceFlag_InCollisionTree;
}

void Collision_RemoveInstance(CInstance* inst) {
    if (inst->instanceFlags & kInstanceFlag_InCollisionTree) {
        // Trees dropped for a bulk freeing hold no entry to remove.
        if (SpatialTree* tree = g_Trees[inst->collisionTree]) RemoveEntry(tree, Collision_OrderlyBox(inst), inst);
        inst->instanceFlags &= ~kInstanceFlag_InCollisionTree;
    }
    CollisionList_Unlink(&inst->movedLink);
    CollisionList_Unlink(&inst->eventCandidateLink);
}

void Collision_RefreshMovedBBoxes() {
    while (IntrusiveInstanceNode* n = g_CollisionLists.moved.First()) {
        // The walk waits on memory: the next instance's box fields come in while this one is updated.
        if (IntrusiveInstanceNode* next = g_CollisionLists.moved.Next(n)) {
            const CInstance* ahead = CollisionList_MovedInstance(next);
            __builtin_prefetch(&ahead->instanceFlags);
            __builtin_prefetch(&ahead->bboxLeft);
        }
        CollisionList_Unlink(n);
        CInstance* inst = CollisionList_MovedInstance(n);
        if (Collision_TakesPart(inst)) Compute_BoundingBox(inst, true);
    }
}

int32_t Collision_PrepareTarget(int32_t target, CObject** objectOut) {
    if (objectOut) *objectOut = nullptr;
    const uint32_t mask = InsertionMask();
    if (target >= 100000) return kCollisionTarget_Walk;
    if (target == -3) {
        if (g_CollisionLists.trackAll) return kCollisionTarget_Tree;
        g_CollisionLists.trackAll = true;
        for (int32_t i = 0; i < g_ObjectCount; ++i) {
            CObject* o = Object_FindByIndex(i);
            if (o == nullptr || (o->flags & kTreeObjectFlags)) continue;
            o->flags |= kObjectFlag_KeptInTree;
            if (o->familyInstances.count <= 0 || o->instances.count <= 0) continue;
            for (ObjectListNode* n = o->instances.head; n; n = n->next) {
                CInstance* inst = n->instance;
                if (inst && !(inst->instanceFlags & mask) && HasCollisionSprite(inst)) InsertNow(inst);
            }
        }
        return kCollisionTarget_Tree;
    }
    if (target < 0) return kCollisionTarget_None;
    CObject* o = Object_FindByIndex(target);
    if (objectOut) *objectOut = o;
    if (o == nullptr || o->familyInstances.count <= 0) return kCollisionTarget_None;
    if (g_RollbackGameRunning && (o->flags & kObjectFlag_Managed)) return kCollisionTarget_Walk;
    const int32_t count = o->familyInstances.count;
    if (count < Collision_SelectTree(0)->Root()->level || count < Collision_SelectTree(1)->Root()->level)
        return kCollisionTarget_Walk;
    if ((o->flags & kTreeObjectFlags) || g_CollisionLists.trackAll) return kCollisionTarget_Tree;
    o->MarkKeptInTree();
    for (ObjectListNode* n = o->familyInstances.head; n; n = n->next) {
        CInstance* inst = n->instance;
        if (inst && !(inst->instanceFlags & mask)) InsertNow(inst);
    }
    return kCollisionTarget_Tree;
}
