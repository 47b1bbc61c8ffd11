#include "physics/CollisionQuery.h"

#include "ds/DSList.h"
#include "instances/CInstance.h"
#include "instances/InstanceGeometry.h"
#include "instances/InstanceIterator.h"
#include "instances/TilemapPlace.h"
#include "script/Conversions.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"

// The queries walk the target's instances and test each shape; the spatial trees narrow the same walk.

namespace {

constexpr uint32_t kDomainFlag1 = 1u << 25;
constexpr uint32_t kDomainFlag2 = 1u << 26;

CInstance* AsActiveInstance(ScriptObject* candidate) {
    if (candidate == nullptr || candidate->objectKind != kObjectKind_Instance) return nullptr;
    auto* inst = static_cast<CInstance*>(candidate);
    return (inst->instanceFlags & kInstanceFlags_Inactive) == 0 ? inst : nullptr;
}

// Moves self to (x, y) for the tests of the scope and back again afterwards.
struct PlacedAt {
    CInstance* self;
    float oldX, oldY;
    PlacedAt(CInstance* s, float x, float y) : self(s), oldX(s->x), oldY(s->y) { Instance_SetPosition(s, x, y); }
    ~PlacedAt() { Instance_SetPosition(self, oldX, oldY); }
};

CInstance* PlaceWalk(CInstance* self, int32_t target, DSList* collection) {
    const int32_t domain = Instance_CollisionDomain(self);
    CInstance* first = nullptr;
    InstanceIterator it;
    InstanceIterator_Init(&it, target, self, nullptr, false);
    for (ScriptObject* c; (c = InstanceIterator_Next(&it)) != nullptr;) {
        CInstance* inst = AsActiveInstance(c);
        if (inst == nullptr || inst == self || Instance_CollisionDomain(inst) != domain) continue;
        if (!Collision_Instance(self, inst, true)) continue;
        if (first == nullptr) first = inst;
        if (collection == nullptr) break;
        RValue v = RValue_Ptr(inst);
        collection->Add(&v);
    }
    return first;
}

uint64_t NoInstance() { return RefHandle_Make(REF_Instance, static_cast<uint32_t>(-4)); }

uint64_t PlaceOne(CInstance* self, float x, float y, const RValue* v) {
    if (RValue_GetKind(v) == RVK_Ref && RefHandle_Type(v->bits) == REF_Tilemap)
        return Tilemap_InstancePlace(self, x, y, v->bits, nullptr) ? v->bits : NoInstance();
    CInstance* hit = Collision_InstancePlace(self, x, y, RValue_ToInt32(v), nullptr);
    return hit ? RefHandle_Make(REF_Instance, static_cast<uint32_t>(hit->id)) : NoInstance();
}

}  // namespace

int32_t Instance_CollisionDomain(const CInstance* instance) {
    if (instance == nullptr) return 0;
    if (instance->instanceFlags & kDomainFlag2) return 2;
    if (instance->instanceFlags & kDomainFlag1) return 1;
    return 0;
}

CInstance* Collision_InstancePosition(float x, float y, int32_t domain, int32_t target, DSList* collection) {
    CInstance* first = nullptr;
    InstanceIterator it;
    InstanceIterator_Init(&it, target, nullptr, nullptr, false);
    for (ScriptObject* c; (c = InstanceIterator_Next(&it)) != nullptr;) {
        CInstance* inst = AsActiveInstance(c);
        if (inst == nullptr || Instance_CollisionDomain(inst) != domain) continue;
        if (!Instance_CollisionPoint(inst, x, y, true)) continue;
        if (first == nullptr) first = inst;
        if (collection == nullptr) break;
        RValue v = RValue_Ptr(inst);
        collection->Add(&v);
    }
    return first;
}

CInstance* Collision_InstancePlace(CInstance* self, float x, float y, int32_t target, DSList* collection) {
    if (self == nullptr) return nullptr;
    PlacedAt placed(self, x, y);
    return PlaceWalk(self, target, collection);
}

uint64_t Collision_PlaceTarget(CInstance* self, float x, float y, const RValue* target) {
    if (self == nullptr || reinterpret_cast<ScriptObject*>(self)->objectKind != kObjectKind_Instance)
        return NoInstance();
    if (RValue_GetKind(target) != RVK_Array) return PlaceOne(self, x, y, target);
    const ScriptArray* a = target->arr;
    for (int32_t i = 0; a && a->items && i < a->length; ++i) {
        const uint64_t hit = PlaceOne(self, x, y, &a->items[i]);
        if (hit != NoInstance()) return hit;
    }
    return NoInstance();
}

int32_t Instance_CountObject(int32_t target) {
    int32_t count = 0;
    InstanceIterator it;
    InstanceIterator_Init(&it, target, nullptr, nullptr, false);
    for (ScriptObject* c; (c = InstanceIterator_Next(&it)) != nullptr;)
        if (AsActiveInstance(c)) ++count;
    return count;
}
