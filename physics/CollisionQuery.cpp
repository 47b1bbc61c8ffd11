/*
 * Finds the instances that a shape or a displaced instance meets, and builds object counts,
 * snapping and bouncing beside or on top of that. Rectangle, line and instance-place queries let
 * Collision_PrepareTarget choose the road: nothing, Walk, or a tree search. A tree search
 * refreshes the boxes, fills g_Query through BeginQuery, lets a callback filter and test each
 * candidate, and collects the answer with EndQuery. Point, ellipse and position queries go
 * straight to Walk. Placement tests really move self and put it back before returning, so boxes
 * must be refreshed before that move.
 */
#include "physics/CollisionQuery.h"

#include <cmath>

#include "ds/DSList.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Instance.h"
#include "physics/InstanceGeometry.h"
#include "instances/InstanceIterator.h"
#include "instances/Object.h"
#include "physics/TilemapPlace.h"
#include "instances/RollbackFlags.h"
#include "physics/Collision.h"
#include "physics/SpatialTree.h"
#include "rooms/CRoom.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"

// A query either searches the spatial trees (after Collision_PrepareTarget has put the target's instances in
// them) or walks the target's instances; both apply the same shape test, so they find the same instances.

namespace {

constexpr uint32_t kDomainFlag1 = 1u << 25;
constexpr uint32_t kDomainFlag2 = 1u << 26;
// Domains are 0, 1 and 2, so -1 can stand for no restriction.
constexpr int32_t kAllTrees = -1;

// Accepts null, so callers can check an unknown self and its kind in one step.
bool IsInstance(const ScriptObject* o) { return o != nullptr && o->objectKind == kObjectKind_Instance; }

bool Finite(float v) { return std::isfinite(v); }
bool Finite(float a, float b) { return Finite(a) && Finite(b); }
// One NaN or infinite value rejects the whole shape before any comparison sees it.
bool Finite(float a, float b, float c, float d) { return Finite(a, b) && Finite(c, d); }

bool InTree(const CInstance* inst, int32_t treeIndex) {
    return treeIndex == kAllTrees || Instance_CollisionDomain(inst) == treeIndex;
}

// The entry is a pointer value, not an id or a ref.
void Append(DSList* list, CInstance* inst) {
    RValue v = RValue_Ptr(inst);
    list->Add(&v);
}

// The instances of the target in list order, self skipped with notme, those that do not take part or (with a tree
// index) lie in another tree skipped; the first that passes the test, or every one into the list.
template <typename Test>
CInstance* Walk(CInstance* self, int32_t target, bool notme, int32_t treeIndex, DSList* list, Test test) {
    CRoom* room = Room_Current();
    if (room == nullptr) return nullptr;
    auto visit = [&](CInstance* inst) {
        // The null check must come first, as an id may name no instance. The cheap filters run
        // before the shape test.
        if (inst == nullptr || (notme && inst == self) || !Collision_TakesPart(inst) || !InTree(inst, treeIndex))
            return false;
        if (!test(inst)) return false;
        // True ends the walk with this instance; with a list the hit is stored and false keeps the
        // walk going, so Walk finally returns null.
        if (list == nullptr) return true;
        Append(list, inst);
        return false;
    };
    if (target == -3) {
        for (CInstance* inst = room->activeInstances.head; inst; inst = inst->roomNext)
            if (visit(inst)) return inst;
        return nullptr;
    }
    if (target >= 100000) {
        // An id that names self cannot give a hit under notme, so the lookup is spared.
        if (notme && self != nullptr && self->id == target) return nullptr;
        CInstance* inst = Instance_FindById(target);
        return visit(inst) ? inst : nullptr;
    }
    // Negative targets other than -3 find no object here and so match nothing.
    CObject* o = target >= 0 ? Object_FindByIndex(target) : nullptr;
    if (o == nullptr) return nullptr;
    for (ObjectListNode* n = o->familyInstances.head; n; n = n->next)
        if (visit(n->instance)) return n->instance;
    return nullptr;
}

// A tree holds instances of any object, so each candidate has to be held against the target, which
// Walk gets from the list it chooses.
bool TargetAccepts(const CInstance* inst, int32_t target) {
    if (target == -3) return true;
    if (target >= 100000) return inst->id == target;
    // The exact index is tried first; only other objects need the climb through their ancestors.
    return inst->object_index == target || (inst->object != nullptr && inst->object->IsDescendantOf(target));
}

// The state one tree query shares with its callbacks; queries never nest.
struct QueryState {
    CInstance* self;
    int32_t target;
    bool precise, notme;
    // Null asks for the first hit only. The list belongs to the caller.
    DSList* list;
    // Set only when there is no list, so a list query ends with null.
    CInstance* first;
    // The corners or line ends as the caller gave them, unsorted; placement queries leave them 0
    // and use self's own shape.
    float x1, y1, x2, y2;
    bool hit;  // place_empty / place_free: something was met
};
QueryState g_Query;

bool Accept(CInstance* inst) {
    // The kind is checked before anything that reads the candidate as an instance.
    if (!IsInstance(inst) || !Collision_TakesPart(inst) || !TargetAccepts(inst, g_Query.target)) return false;
    return !(g_Query.notme && inst == g_Query.self);
}

// Records a hit: without a list the search stops at the first.
bool Record(CInstance* inst) {
    if (g_Query.list == nullptr) {
        g_Query.first = inst;
        return false;
    }
    Append(g_Query.list, inst);
    return true;
}

// A callback returns true to go on, so a rejected candidate must give true as well. The tree only
// proposes candidates by box; the shape test here decides.
bool QueryRectCallback(CInstance* inst, void*) {
    if (!Accept(inst)) return true;
    if (!Instance_CollisionRectangle(inst, g_Query.x1, g_Query.y1, g_Query.x2, g_Query.y2, g_Query.precise)) return true;
    return Record(inst);
}

bool QueryLineCallback(CInstance* inst, void*) {
    if (!Accept(inst)) return true;
    if (!Instance_CollisionLine(inst, g_Query.x1, g_Query.y1, g_Query.x2, g_Query.y2, g_Query.precise)) return true;
    return Record(inst);
}

bool PlaceCallback(CInstance* inst, void*) {
    // Self is left out here whatever notme says, because PlaceCore passes notme as false.
    if (inst == g_Query.self || !Accept(inst)) return true;
    // Self already stands at the tested position while the search runs, so this compares the
    // candidate with the displaced self.
    if (!Collision_Instance(inst, g_Query.self, false)) return true;
    return Record(inst);
}

// No target is checked, since any instance can make a place not empty. Self is recognised by its
// id.
bool PlaceEmptyCallback(CInstance* inst, void*) {
    if (!IsInstance(inst) || !Collision_TakesPart(inst) || inst->id == g_Query.self->id) return true;
    if (!Collision_Instance(inst, g_Query.self, false)) return true;
    g_Query.hit = true;
    // One meeting settles the answer, so the search stops.
    return false;
}

bool PlaceFreeCallback(CInstance* inst, void*) {
    // An instance without the solid flag cannot block place_free; the others are judged as for
    // place_empty.
    if (!(inst->instanceFlags & kInstanceFlag_Solid)) return true;
    return PlaceEmptyCallback(inst, nullptr);
}

// The caller has brought the boxes up to date first (a refresh after self was placed would move self's entry).
void BeginQuery(CInstance* self, int32_t target, bool precise, bool notme, DSList* list) {
    // The whole state is replaced, so no hit of an earlier query survives. The four coordinates
    // start at 0 and must be set after this call.
    g_Query = QueryState{self, target, precise, notme, list, nullptr, 0, 0, 0, 0, false};
}

CInstance* EndQuery() {
    CInstance* first = g_Query.first;
    // The list may be a local of the caller, so the pointer is dropped as soon as the query ends.
    g_Query.list = nullptr;
    return first;
}

// The search box needs its smaller values first: (32, 0) to (0, 16) becomes 0, 0, 32, 16.
SpatialBox Orderly(float x1, float y1, float x2, float y2) {
    return {std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2)};
}

CInstance* PlaceCore(CInstance* self, float x, float y, int32_t target, DSList* list) {
    // Checked before self, so without a room the answer is null and no error is raised.
    if (Room_Current() == nullptr) return nullptr;
    if (!IsInstance(self)) {
        Error_Raise("current self is not an instance");
        return nullptr;
    }
    if (!Finite(x, y)) return nullptr;
    // Has to come before the search, as it puts the target's instances into the trees.
    const int32_t road = Collision_PrepareTarget(target, nullptr);
    if (road == kCollisionTarget_None) return nullptr;
    // Only instances in self's own collision domain can be met.
    const int32_t tree = Instance_CollisionDomain(self);
    const float oldX = self->x, oldY = self->y;
    if (road == kCollisionTarget_Walk) {
        Instance_SetPosition(self, x, y);
        // notme is false, so the test itself has to leave self out.
        CInstance* hit = Walk(self, target, false, tree, list, [&](CInstance* inst) {
            return inst != self && Collision_Instance(inst, self, true);
        });
        // The walk is over by now, so every test saw self at the new place; callers get it back at
        // the old one.
        Instance_SetPosition(self, oldX, oldY);
        return hit;
    }
    Collision_RefreshMovedBBoxes();
    float l, t, r, b;
    // The box is saved before the move, so that it can be put back below without computing it
    // again.
    Instance_GetBBox(self, &l, &t, &r, &b);
    Instance_SetPosition(self, x, y);
    // The search below uses self's box, which must fit the new position first.
    if (self->instanceFlags & kInstanceFlag_BBoxDirty) Compute_BoundingBox(self, false);
    BeginQuery(self, target, true, false, list);
    Collision_SelectTree(tree)->Search(Collision_OrderlyBox(self), PlaceCallback, nullptr);
    CInstance* hit = EndQuery();
    Instance_SetPosition(self, oldX, oldY);
    self->bboxLeft = l;
    self->bboxTop = t;
    self->bboxRight = r;
    self->bboxBottom = b;
    // Cleared after the position and the box are both back: the saved box fits the old position,
    // and a flag left by the moves would ask for a needless recomputation.
    self->instanceFlags &= ~kInstanceFlag_BBoxDirty;
    return hit;
}

// place_empty and place_free after their own preparations.
bool PlaceTest(CInstance* self, float x, float y, bool solidOnly) {
    const float oldX = self->x, oldY = self->y;
    if (solidOnly && g_RollbackGameRunning) {
        // Managed instances are out of the trees during a session: walk the room.
        Instance_SetPosition(self, x, y);
        bool free = true;
        const int32_t tree = Instance_CollisionDomain(self);
        // The loop stops at the first solid instance met, as the free flag is part of its
        // condition.
        for (CInstance* inst = Room_Current()->activeInstances.head; inst && free; inst = inst->roomNext)
            if (inst != self && Collision_TakesPart(inst) && Instance_CollisionDomain(inst) == tree &&
                (inst->instanceFlags & kInstanceFlag_Solid) && Collision_Instance(inst, self, true))
                free = false;
        Instance_SetPosition(self, oldX, oldY);
        return free;
    }
    // Must precede the move, or self would be entered in the tree at the position that is only
    // being tried.
    Collision_RefreshMovedBBoxes();
    Instance_SetPosition(self, x, y);
    if (self->instanceFlags & kInstanceFlag_BBoxDirty) Compute_BoundingBox(self, true);
    BeginQuery(self, -3, true, false, nullptr);
    Collision_SelectTree(Instance_CollisionDomain(self))
        ->Search(Collision_OrderlyBox(self), solidOnly ? PlaceFreeCallback : PlaceEmptyCallback, nullptr);
    const bool free = !g_Query.hit;
    EndQuery();
    Instance_SetPosition(self, oldX, oldY);
    return free;
}

// The kind comes first, since the bits are a handle only in a ref value.
bool IsTilemapRef(const RValue* v) { return RValue_GetKind(v) == RVK_Ref && RefHandle_Type(v->bits) == REF_Tilemap; }

uint64_t PlaceOne(CInstance* self, float x, float y, const RValue* v) {
    // A tilemap that is met answers with its own ref; any other value is turned into a target
    // number for the instance query.
    if (IsTilemapRef(v)) return Tilemap_InstancePlace(self, x, y, v->bits, nullptr) ? v->bits : Collision_NoInstanceRef();
    CInstance* hit = Collision_InstancePlace(self, x, y, RValue_ToInt32(v), nullptr);
    return hit ? RefHandle_Make(REF_Instance, static_cast<uint32_t>(hit->id)) : Collision_NoInstanceRef();
}

// Round to the nearest whole number, halves to even.
double RoundEven(double v) { return std::nearbyint(v); }

}  // namespace

int32_t Instance_CollisionDomain(const CInstance* instance) {
    // A null caller thus belongs with the instances that have neither domain flag.
    if (instance == nullptr) return 0;
    // Tested first, so an instance with both flags is in domain 2.
    if (instance->instanceFlags & kDomainFlag2) return 2;
    if (instance->instanceFlags & kDomainFlag1) return 1;
    return 0;
}

// As an unsigned index -4 becomes 4294967292; callers compare the whole ref with this one to
// detect a miss.
uint64_t Collision_NoInstanceRef() { return RefHandle_Make(REF_Instance, static_cast<uint32_t>(-4)); }

CInstance* Collision_Point(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                           DSList* list) {
    if (!Finite(x, y)) return nullptr;
    // No trees are prepared or searched for a point, and no domain is left out.
    return Walk(self, target, notme, kAllTrees, list,
                [&](CInstance* inst) { return Instance_CollisionPoint(inst, x, y, precise); });
}

CInstance* Collision_Ellipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                             bool notme, DSList* list) {
    if (!Finite(x1, y1, x2, y2)) return nullptr;
    // Handled like a point: a walk over the target in all domains, with only the shape test
    // differing.
    return Walk(self, target, notme, kAllTrees, list,
                [&](CInstance* inst) { return Instance_CollisionEllipse(inst, x1, y1, x2, y2, precise); });
}

CInstance* Collision_Rectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t treeIndex,
                               int32_t target, bool precise, bool notme, DSList* list) {
    if (!Finite(x1, y1, x2, y2)) return nullptr;
    const int32_t road = Collision_PrepareTarget(target, nullptr);
    if (road == kCollisionTarget_None) return nullptr;
    if (road == kCollisionTarget_Walk)
        return Walk(self, target, notme, treeIndex, list,
                    [&](CInstance* inst) { return Instance_CollisionRectangle(inst, x1, y1, x2, y2, precise); });
    // The trees must hold current boxes, or an instance that has moved could be missed.
    Collision_RefreshMovedBBoxes();
    BeginQuery(self, target, precise, notme, list);
    // Follows BeginQuery, which zeroes these. The shape test gets the corners as given; only the
    // search box is sorted.
    g_Query.x1 = x1, g_Query.y1 = y1, g_Query.x2 = x2, g_Query.y2 = y2;
    Collision_SelectTree(treeIndex)->Search(Orderly(x1, y1, x2, y2), QueryRectCallback, nullptr);
    return EndQuery();
}

CInstance* Collision_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t treeIndex, int32_t target,
                          bool precise, bool notme, DSList* list) {
    if (!Finite(x1, y1, x2, y2)) return nullptr;
    const int32_t road = Collision_PrepareTarget(target, nullptr);
    if (road == kCollisionTarget_None) return nullptr;
    if (road == kCollisionTarget_Walk)
        return Walk(self, target, notme, treeIndex, list,
                    [&](CInstance* inst) { return Instance_CollisionLine(inst, x1, y1, x2, y2, precise); });
    Collision_RefreshMovedBBoxes();
    BeginQuery(self, target, precise, notme, list);
    // The ends are kept as given for the shape test, while the search may start from the other
    // end: (30, 10) to (10, 20) is searched from (10, 20) with extents 20 and -10.
    g_Query.x1 = x1, g_Query.y1 = y1, g_Query.x2 = x2, g_Query.y2 = y2;
    // The line runs with x growing from its origin.
    if (x2 > x1)
        Collision_SelectTree(treeIndex)->SearchLine(x1, y1, x2 - x1, y2 - y1, QueryLineCallback, nullptr);
    else
        Collision_SelectTree(treeIndex)->SearchLine(x2, y2, x1 - x2, y1 - y2, QueryLineCallback, nullptr);
    return EndQuery();
}

CInstance* Collision_InstancePosition(float x, float y, int32_t domain, int32_t target, DSList* collection) {
    if (!Finite(x, y)) return nullptr;
    // There is no self to leave out, so the null and the false go together; the caller names the
    // domain.
    return Walk(nullptr, target, false, domain, collection,
                [&](CInstance* inst) { return Instance_CollisionPoint(inst, x, y, true); });
}

CInstance* Collision_InstancePlace(CInstance* self, float x, float y, int32_t target, DSList* collection) {
    return PlaceCore(self, x, y, target, collection);
}

bool Collision_PlaceEmpty(CInstance* self, float x, float y) {
    // Every case that cannot be tested answers true, as if the place were empty; Motion_Bounce
    // then sees it as free.
    if (Room_Current() == nullptr) return true;
    if (!IsInstance(self)) {
        Error_Raise("current self is not an instance");
        return true;
    }
    if (!Finite(x, y)) return true;
    // Any instance may fill the place, so the whole room is prepared and not one object.
    Collision_PrepareTarget(-3, nullptr);
    return PlaceTest(self, x, y, false);
}

bool Collision_PlaceFree(CInstance* self, float x, float y) {
    if (Room_Current() == nullptr) return true;
    if (!IsInstance(self)) {
        Error_Raise("current self is not an instance");
        return true;
    }
    if (!Finite(x, y)) return true;
    return PlaceTest(self, x, y, true);
}

uint64_t Collision_PlaceTarget(CInstance* self, float x, float y, const RValue* target) {
    // A caller that is not an instance gets the ref for nothing met and no error, unlike in the
    // placement tests above.
    if (!IsInstance(self)) return Collision_NoInstanceRef();
    if (RValue_GetKind(target) == RVK_Array) {
        const ScriptArray* a = target->arr;
        // Entries are tried in array order and the first that is met wins, even if a later one is
        // nearer. An empty array gives the ref for nothing met.
        for (int32_t i = 0; a && a->items && i < a->length; ++i) {
            const uint64_t hit = PlaceOne(self, x, y, &a->items[i]);
            if (hit != Collision_NoInstanceRef()) return hit;
        }
        return Collision_NoInstanceRef();
    }
    if (RValue_GetKind(target) == RVK_Ref && !IsTilemapRef(target)) {
        const uint32_t type = RefHandle_Type(target->bits);
        if (type != REF_Instance && type != REF_Object)
            Error_Raise("Collision test being called with handle that isn't a tilemap, instance or object %d\n",
                        static_cast<int32_t>(type));
    }
    return PlaceOne(self, x, y, target);
}

int32_t Instance_CountObject(int32_t target) {
    int32_t count = 0;
    InstanceIterator it;
    InstanceIterator_Init(&it, target, nullptr, nullptr, false);
    // The advance sits in the loop header, so each continue below still moves on.
    for (ScriptObject* c; (c = InstanceIterator_Current(&it)) != nullptr; InstanceIterator_Advance(&it)) {
        if (!IsInstance(c) || !Collision_TakesPart(static_cast<CInstance*>(c))) continue;
        // An instance waiting for an object change is still in its old type's lists: it counts for its new type
        // only (the walk yields it once, from those lists or from the pending changes).
        if (it.phase == kIteratorPhase_Family &&
            (static_cast<CInstance*>(c)->instanceFlags & kInstanceFlag_ObjectChangePending) &&
            !Instance_MatchesObject(static_cast<CInstance*>(c), target))
            continue;
        ++count;
    }
    return count;
}

void Motion_Snap(CInstance* self, int32_t hsnap, int32_t vsnap) {
    if (!IsInstance(self)) {
        Error_Raise("current self is not an instance");
        return;
    }
    float x = self->x, y = self->y;
    // The division is done in doubles to keep the fraction. With hsnap 16, x = 24 gives 1.5,
    // rounds to 2 and lands on 32; x = 40 gives 2.5 and also lands on 32. A snap of 0 or less
    // leaves the axis alone.
    if (hsnap > 0) x = static_cast<float>(RoundEven(double(x) / hsnap) * hsnap);
    if (vsnap > 0) y = static_cast<float>(RoundEven(double(y) / vsnap) * vsnap);
    Instance_SetPosition(self, x, y);
}

void Motion_Bounce(CInstance* self, bool advanced, bool againstAll) {
    if (!IsInstance(self)) {
        Error_Raise("current self is not an instance");
        return;
    }
    auto free = [&](float x, float y) {
        return againstAll ? Collision_PlaceEmpty(self, x, y) : Collision_PlaceFree(self, x, y);
    };
    // Remembers whether any tested position was refused; only the advanced form reads it.
    bool blocked = false;
    if (!free(self->x, self->y)) {
        // Self already touches something, so the bounce is worked out from its previous position.
        Instance_SetPosition(self, self->xprevious, self->yprevious);
        blocked = true;
    }
    // Read after the possible step back, as all probes below start from here.
    const float x = self->x, y = self->y;
    if (!advanced) {
        // Each axis is probed alone: at (100, 100) with speeds 4 and 3 the places are (104, 100)
        // and (100, 103).
        const bool a = !free(x + self->hspeed, y), b = !free(x, y + self->vspeed);
        // If neither axis is blocked but the combined step is, self is meeting a corner and both
        // speeds turn round.
        bool negH = false, negV = false;
        if (a && b) negH = negV = true;
        else if (a) negH = true;
        else if (b) negV = true;
        else if (!free(x + self->hspeed, y + self->vspeed)) negH = negV = true;
        if (negH && self->hspeed != 0) {
            self->hspeed = -self->hspeed;
            // Direction and speed are derived from the two components, so they must follow each
            // change.
            Instance_ComputeDirectionSpeed(self);
        }
        if (negV && self->vspeed != 0) {
            self->vspeed = -self->vspeed;
            Instance_ComputeDirectionSpeed(self);
        }
        return;
    }
    constexpr double kDegrees = 3.14159265358979323846 / 180.0;
    // The sweep works in steps of 10 degrees: a direction of 47 starts from 50, and 45 starts from
    // 40, as 4.5 rounds to 4.
    const double d0 = RoundEven(self->direction / 10.0) * 10.0;
    const double speed = self->speed;
    auto freeAt = [&](double d) {
        // Script y grows downward while angles grow anticlockwise, hence the minus for the sine.
        return free(static_cast<float>(x + std::cos(d * kDegrees) * speed),
                    static_cast<float>(y - std::sin(d * kDegrees) * speed));
    };
    // These stand if a sweep finds nothing free. With both in place their sum is 2 * d0, and the
    // formula below turns self straight back.
    double d1 = d0 - 350, d2 = d0 + 350;
    // Looks for the nearest free direction on one side; the next loop does the other. d0 itself is
    // not probed.
    for (int32_t i = 1; i <= 35; ++i) {
        const double d = d0 - 10.0 * i;
        if (freeAt(d)) {
            d1 = d;
            break;
        }
        blocked = true;
    }
    for (int32_t i = 1; i <= 35; ++i) {
        const double d = d0 + 10.0 * i;
        if (freeAt(d)) {
            d2 = d;
            // Reached with blocked unset only when the first probe on both sides was free and self
            // touched nothing at the start, so the direction stays.
            if (!blocked) return;
            break;
        }
        blocked = true;
    }
    // Mirrors the heading about the middle of the two free directions: d0 = 40 with free
    // directions at -90 and 90 gives -90 + 90 + 180 - 40 = 140, as off an upright wall.
    double dir = std::fmod(d1 + d2 + 180 - d0, 360.0);
    // fmod keeps the sign of its first argument, so -50 has to become 310.
    if (dir < 0) dir += 360;
    self->direction = static_cast<float>(dir);
    // Only the direction was changed; hspeed and vspeed are brought into line with it here.
    Instance_ComputeHVSpeed(self);
}
