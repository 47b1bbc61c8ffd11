#include "physics/HandleCollision.h"

#include <vector>

#include "script/ProfileHooks.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "physics/InstanceGeometry.h"
#include "instances/Object.h"
#include "instances/ObjectLists.h"
#include "instances/RollbackFlags.h"
#include "physics/Collision.h"
#include "physics/CollisionQuery.h"
#include "physics/SpatialTree.h"
#include "sprites/CSprite.h"

namespace {

constexpr int32_t kEventCollision = 4;

struct CollisionPair {
    CInstance* first;
    CInstance* second;
};

struct CollisionPassState {
    std::vector<CollisionPair> pairs;  // storage kept from pass to pass
    std::vector<CInstance*> keep;      // candidates that search again next pass
    std::vector<CInstance*> met;       // the instances one search meets
    uint32_t pass = 0;
};
CollisionPassState g_Pass;

bool HasCollisionHandler(const CInstance* self, const CInstance* other) {
    return self->object != nullptr && self->object->HasEvent(kEventCollision, other->object_index);
}

// Back at the previous position, the path position with it.
void PutBack(CInstance* inst) {
    Instance_SetPosition(inst, inst->xprevious, inst->yprevious);
    if (inst->pathRecord) inst->pathRecord->pathPosition = inst->pathRecord->pathPositionPrevious;
}

// The managed pass writes the position itself (flag 8 and the moved mark only on a change).
void PutBackManaged(CInstance* inst, float x, float y) {
    if (x != inst->x || y != inst->y || inst->skeleton) {
        inst->x = x;
        inst->y = y;
        inst->instanceFlags |= kInstanceFlag_BBoxDirty;
        Collision_MarkMoved(inst);
        Instance_PositionStored(inst);
    }
}

bool IsSolid(const CInstance* inst) { return inst->instanceFlags & kInstanceFlag_Solid; }

// With the pixel-edge option, a solid pair moves on by the speeds the events left; still overlapping, both go back.
void PixelEdgeFollowUp(CInstance* a, CInstance* b, bool updateBoxes) {
    if (!Geometry_WholePixel() || !(IsSolid(a) || IsSolid(b))) return;
    Instance_PathMotion(a);
    Instance_PathMotion(b);
    Instance_SetPosition(a, a->x + a->hspeed, a->y + a->vspeed);
    Instance_SetPosition(b, b->x + b->hspeed, b->y + b->vspeed);
    if (Collision_Instance(a, b, updateBoxes)) {
        PutBack(a);
        PutBack(b);
    }
}

void ManagedPass() {
    if (!g_RollbackGameRunning || g_CollisionPairs.empty()) return;
    for (uint64_t key : g_CollisionPairs) {
        CObject* A = Object_FindByIndex(static_cast<int32_t>(key & 0xFFFFFFFFu));
        CObject* B = Object_FindByIndex(static_cast<int32_t>(key >> 32));
        if (A == nullptr || B == nullptr || !((A->flags | B->flags) & kObjectFlag_Managed)) continue;
        for (ObjectListNode* na = A->instances.head; na; na = na->next) {
            CInstance* a = na->instance;
            if (a == nullptr || !Collision_TakesPart(a)) continue;
            for (ObjectListNode* nb = B->instances.head; nb; nb = nb->next) {
                CInstance* b = nb->instance;
                if (b == nullptr || b == a || !Collision_TakesPart(b) || !Collision_TakesPart(a)) continue;
                if (!Collision_Instance(a, b, true)) continue;
                if (IsSolid(a) || IsSolid(b)) {
                    for (CInstance* i : {a, b}) {
                        PutBackManaged(i, i->xprevious, i->yprevious);
                        if (i->pathRecord) i->pathRecord->pathPosition = i->pathRecord->pathPositionPrevious;
                    }
                }
                Event_Perform(a, b, kEventCollision, b->object_index);
                Event_Perform(b, a, kEventCollision, a->object_index);
                PixelEdgeFollowUp(a, b, true);
            }
        }
    }
}

}  // namespace

namespace {

// The search callback's work, inlined into the collision pass's search.
inline bool RecordPair(CInstance* other, CInstance* self) {
    if (other == self || static_cast<uint32_t>(other->collisionStamp) == g_Pass.pass) return true;
    if (HasCollisionHandler(self, other) || HasCollisionHandler(other, self)) g_Pass.pairs.push_back({self, other});
    return true;
}

}  // namespace

bool Collision_PairCallback(CInstance* other, void* context) {
    return RecordPair(other, static_cast<CInstance*>(context));
}

void Collision_HandlePair(CInstance* first, CInstance* second) {
    if (!Collision_Instance(first, second, false)) return;
    if ((first->instanceFlags | second->instanceFlags) & kInstanceFlag_Deactivated) return;
    // The partner searches again next pass, so that a pair that keeps overlapping keeps raising its events.
    Collision_MarkEventCandidate(second);
    if (IsSolid(first) || IsSolid(second)) {
        PutBack(first);
        PutBack(second);
    }
    Event_Perform(first, second, kEventCollision, second->object_index);
    Event_Perform(second, first, kEventCollision, first->object_index);
    PixelEdgeFollowUp(first, second, false);
}

void HandleCollision() {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_HandleCollision);
    g_Pass.pairs.clear();
    Collision_RefreshMovedBBoxes();

    IntrusiveInstanceList& candidates = g_CollisionLists.eventCandidates;
    std::vector<CInstance*>& keep = g_Pass.keep;
    keep.clear();
    while (IntrusiveInstanceNode* n = candidates.First()) {
        if (IntrusiveInstanceNode* next = candidates.Next(n)) {
            const CInstance* ahead = CollisionList_CandidateInstance(next);
            __builtin_prefetch(&ahead->instanceFlags);
            __builtin_prefetch(&ahead->bboxLeft);
        }
        CInstance* self = CollisionList_CandidateInstance(n);
        CollisionList_Unlink(n);
        if (!Collision_TakesPart(self)) continue;
        // The instances met are gathered first, their fields fetched while the walk goes on, then taken in the
        // order met (recording a pair touches no tree).
        std::vector<CInstance*>& met = g_Pass.met;
        met.clear();
        Collision_SelectTree(Instance_CollisionDomain(self))
            ->ForEachOverlap(Collision_OrderlyBox(self), [self, &met](CInstance* other) {
                if (other != self) {
                    __builtin_prefetch(&other->collisionStamp);
                    __builtin_prefetch(&other->object_index);
                    met.push_back(other);
                }
                return true;
            });
        for (CInstance* other : met) RecordPair(other, self);
        // A precise mask of several frames can change without the instance moving.
        if (self->instanceFlags & kInstanceFlag_PreciseMask) {
            const CSprite* s = self->mask_index >= 0 ? Sprite_Data(self->mask_index) : Sprite_Data(self->sprite_index);
            if (s != nullptr && s->frameCount >= 2) keep.push_back(self);
        }
        self->collisionStamp = static_cast<int32_t>(g_Pass.pass);
    }
    ++g_Pass.pass;
    // Kept instances go back in the order kept: each is pushed at the head, so push the last first.
    for (auto it = keep.rbegin(); it != keep.rend(); ++it)
        CollisionList_PushHead(candidates, &(*it)->eventCandidateLink);

    // Events may add pairs' partners to the candidates; the recorded pairs are not revisited.
    for (size_t i = 0; i < g_Pass.pairs.size(); ++i) {
        const CollisionPair p = g_Pass.pairs[i];
        Collision_HandlePair(p.first, p.second);
    }
    ManagedPass();
}
