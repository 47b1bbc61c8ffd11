#pragma once
// The walk of a collision target value shared by the query built-ins: every element of an array (tilemap refs and
// targets), a tilemap ref, or a target; the caller's collision domain; the _list forms' list argument and the
// moving of collected hits into it, in order or sorted by distance.
//
//   WalkTargets(&args[2], "collision_point", tilemapTest, targetTest);   // a test that answers true ends the walk
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ds/DSList.h"
#include "instances/CInstance.h"
#include "physics/CollisionQuery.h"
#include "physics/TilemapPlace.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/vm/VMFrame.h"

#include "instances/InstanceRef.h"

namespace collision_targets {

inline bool IsInstanceObject(const ScriptObject* o) { return o != nullptr && o->objectKind == kObjectKind_Instance; }

inline bool IsTilemapRef(const RValue* v) { return RValue_GetKind(v) == RVK_Ref && RefHandle_Type(v->bits) == REF_Tilemap; }

// A ref of a handle type that names neither an instance nor an object.
inline bool IsForeignRef(const RValue* v) {
    if (RValue_GetKind(v) != RVK_Ref) return false;
    const uint32_t type = RefHandle_Type(v->bits);
    return type != REF_Instance && type != REF_Object;
}

// The caller's collision domain: self's when it is an instance, else that of the instance whose code is running,
// else 0.
inline int32_t CallerDomain(CInstance* self) {
    if (IsInstanceObject(self)) return Instance_CollisionDomain(self);
    CInstance* running = g_VMCurrentFrame ? g_VMCurrentFrame->self : nullptr;
    return IsInstanceObject(running) ? Instance_CollisionDomain(running) : 0;
}

// Reads the list argument: the ds_list it names, or null after raising the error.
inline DSList* ListArgument(RValue* args, int32_t index) {
    DSList* list = DSList_Get(Arg_GetInt32(args, index));
    if (list == nullptr) Error_Raise("Data structure with index does not exist.");
    return list;
}

// Moves the collected items into the list: unordered in collection order, ordered by squared distance from
// (x, y). Instances go in as their refs, refs unchanged. Returns the number of items.
inline int32_t FillList(DSList* list, const DSList& collected, float x, float y, bool ordered) {
    struct Item {
        RValue value;
        float distance;
    };
    std::vector<Item> items;
    items.reserve(static_cast<size_t>(collected.Count()));
    for (int32_t i = 0; i < collected.Count(); ++i) {
        const RValue* v = collected.At(i);
        Item item{*v, 0.0f};
        float px = x, py = y;  // a tilemap whose element cannot be found keeps the key 0
        if (RValue_GetKind(v) == RVK_Ptr) {
            auto* inst = static_cast<CInstance*>(v->ptr);
            item.value = Instance_MakeRef(inst);
            px = inst->x;
            py = inst->y;
        } else if (ordered) {
            Tilemap_ElementPosition(v->bits, &px, &py);
        }
        const float dx = px - x, dy = py - y;
        item.distance = dx * dx + dy * dy;
        items.push_back(item);
    }
    if (ordered)
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.distance < b.distance; });
    for (const Item& item : items) list->Add(&item.value);
    return static_cast<int32_t>(items.size());
}

// The walk of a target value shared by the point and placement built-ins: every element of an array (tilemap refs
// and targets), a tilemap ref, or a target; a ref of another handle type than instance or object raises the
// built-in's message and is then read as a number. A test that answers true ends the walk.
template <typename TilemapTest, typename TargetTest>
void WalkTargets(RValue* target, const char* name, TilemapTest tilemapTest, TargetTest targetTest) {
    if (RValue_GetKind(target) == RVK_Array) {
        const ScriptArray* a = target->arr;
        for (int32_t i = 0; a && a->items && i < a->length; ++i) {
            RValue* e = &a->items[i];
            if (IsTilemapRef(e) ? tilemapTest(e->bits) : targetTest(Arg_GetInt32(e, 0))) return;
        }
        return;
    }
    if (IsTilemapRef(target)) {
        tilemapTest(target->bits);
        return;
    }
    if (IsForeignRef(target))
        Error_Raise("%s being called with handle that isn't a tilemap, instance or object %d\n", name,
                    static_cast<int32_t>(RefHandle_Type(target->bits)));
    targetTest(Arg_GetInt32(target, 0));
}

}  // namespace collision_targets

using collision_targets::CallerDomain;
using collision_targets::FillList;
using collision_targets::IsForeignRef;
using collision_targets::IsTilemapRef;
using collision_targets::ListArgument;
using collision_targets::WalkTargets;
