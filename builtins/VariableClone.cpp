/*
 * Makes a deep copy of a script value down to a given depth, in two passes. The first copies
 * arrays, structs and methods recursively, noting each copy in a map so that shared and circular
 * references lead to the same copy, and noting old and new owners in a rebind table. The second
 * walks the result and moves methods bound to a copied struct over to its copy. It has to come
 * second, because a method can be copied before the table is complete.
 */
#include "builtins/VariableClone.h"

#include <unordered_map>

#include "core/ConsoleOutput.h"
#include "core/PtrMap.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/VariableAccess.h"

namespace {

// Source array or object to the value holding its copy; one map for the whole system, emptied after each call.
std::unordered_map<const void*, RValue> g_CloneCopies;

// The address that identifies a container in the copy map. Other kinds, and null containers, give
// null and are never looked up or remembered.
const void* Identity(const RValue* v) {
    switch (RValue_GetKind(v)) {
    case RVK_Array:
        return v->arr;
    case RVK_Struct:
        return v->obj;
    default:
        return nullptr;
    }
}

// The copy and the rebinding recurse once per level: a copy deeper than the nesting limit is refused.
void RaiseTooDeep() {
    Error_Raise("variable_clone(): Unable to clone a value nested more than %d levels deep", kValueNestingLimit);
}

void Remember(const RValue* source, const RValue* copy) {
    if (const void* key = Identity(source))
        g_CloneCopies[key] = *copy; // no reference taken: the copy lives in the result while the map does
}

void CopyArray(RValue* result, const RValue* source, int32_t depth, CloneRebindTable* rebind) {
    const ScriptArray* from = source->arr;
    if (from == nullptr) {
        RValue_Assign(result, source);
        return;
    }
    ScriptArray* copy = ScriptArray_Create();
    RValue_SetArray(result, copy);
    if (copy == nullptr)
        return;
    copy->ownerStamp = ArrayOwner_Current;
    // Recorded before the elements are copied, so an array that contains itself finds its copy in
    // the map and the recursion ends there.
    Remember(source, result);
    rebind->Insert(from->owner, copy->owner);
    // Going from the end lets the first store grow the copy to its full length: for 3 elements,
    // index 2 is written first and the rest fall inside it.
    for (int32_t i = from->length; i-- > 0;) {
        RValue element = RValue_Unset();
        VariableClone_Copy(&element, &from->items[i], depth - 1, rebind);
        HeldValue held;
        held.v = element;
        ScriptArray_SetGrow(result, &held.v, nullptr, i);
    }
}

void CopyStruct(RValue* result, const RValue* source, int32_t depth, CloneRebindTable* rebind) {
    ScriptObject* from = source->obj;
    if (from == nullptr) {
        Error_Raise("variable_clone(): Trying to clone variable of object type but object pointer is null");
        return;
    }
    ScriptObject* copy = nullptr;
    switch (from->objectKind) {
    case kObjectKind_Struct: {
        copy = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
        RValue_SetObject(result, copy);
        Struct_Init(result);
        break;
    }
    case kObjectKind_Method: {
        const ScriptMethod* method = static_cast<const ScriptMethod*>(from);
        RValue_NewMethod(result);
        ScriptMethod* m = static_cast<ScriptMethod*>(result->obj);
        m->nativeFunction = method->nativeFunction;
        m->nativeArgCount = method->nativeArgCount;
        m->objectModelFunction = method->objectModelFunction;
        // The copied method is still bound to the original's self at this point; Fixup_Scriptrefs
        // changes it later if that self was copied too.
        RValue_Assign(&m->function, &method->function);
        RValue_Assign(&m->boundSelf, &method->boundSelf);
        // The collector has to be told about each object pointer stored directly in an object,
        // here and for keptObject and the prototype below.
        if (RValue_GetKind(&m->boundSelf) == RVK_Struct)
            GC_WriteBarrier(m, m->boundSelf.obj);
        m->keptObject = method->keptObject;
        GC_WriteBarrier(m, m->keptObject);
        m->hasInstance = method->hasInstance;
        // Only the constructor bit is taken from the source; the other flags stay as
        // RValue_NewMethod set them.
        m->flags = (m->flags & ~kObjectFlag_Constructor) | (method->flags & kObjectFlag_Constructor);
        copy = m;
        break;
    }
    case kObjectKind_Prototype:
        Error_Raise("variable_clone(): Unable to clone a static structure");
        return;
    default:
        g_DebugConsole.Output(
            "variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n");
        RValue_Assign(result, source);
        return;
    }
    copy->className = from->className;
    // The prototype is shared, not copied, so the clone remains an instance of the same
    // constructor.
    copy->prototype = from->prototype;
    GC_WriteBarrier(copy, copy->prototype);
    // Both notes are made before the members are copied: the first ends cycles, the second lets
    // methods found further down be bound to this copy.
    Remember(source, result);
    rebind->Insert(from, copy);
    PropertyMap* properties = from->properties;
    if (properties == nullptr)
        return;
    for (int32_t i = 0; i < properties->capacity; ++i) {
        // The map is read afresh at each step: nothing here runs script code, but a copy of the struct into
        // itself still grows it.
        if (from->properties == nullptr || i >= from->properties->capacity || !from->properties->IsUsed(i))
            continue;
        const auto& entry = from->properties->entries[i];
        // Unset members are left out, because VariableClone_Copy raises an error for an unset
        // value.
        if (entry.value == nullptr || RValue_IsUnset(entry.value))
            continue;
        const int32_t id = int32_t(entry.key);
        HeldValue member;
        member.v = RValue_Unset();
        VariableClone_Copy(&member.v, entry.value, depth - 1, rebind);
        Variable_SetValue(copy, id, kArrayNoIndex, &member.v);
    }
}

} // namespace

void VariableClone_Copy(RValue* result, const RValue* source, int32_t depth, CloneRebindTable* rebind) {
    // The map is consulted before the depth, so a container that was already copied resolves to
    // that copy even where the depth has run out.
    if (const void* key = Identity(source)) {
        auto it = g_CloneCopies.find(key);
        if (it != g_CloneCopies.end()) {
            RValue_Assign(result, &it->second);
            return;
        }
    }
    // Below depth 0 values are shared. With depth 0 the outer array is copied, but an array inside
    // it arrives here with -1 and remains the original.
    if (depth < 0) {
        RValue_Assign(result, source);
        return;
    }
    switch (RValue_GetKind(source)) {
    case RVK_Unset:
        Error_Raise("variable_clone :: argument is unset");
        return;
    case RVK_Number:
    case RVK_String:
    case RVK_Ptr:
    case RVK_Undefined:
    case RVK_Int32:
    case RVK_Int64:
    case RVK_Bool:
    case RVK_Ref:
        RValue_Assign(result, source);
        return;
    case RVK_Array:
    case RVK_Struct: {
        ValueNestingScope level;
        if (level.TooDeep()) {
            RaiseTooDeep();
            return;
        }
        if (RValue_GetKind(source) == RVK_Array)
            CopyArray(result, source, depth, rebind);
        else
            CopyStruct(result, source, depth, rebind);
        return;
    }
    default:
        return; // vec3, vec4, vec44, accessor, null and iterator values are not copied
    }
}

void Fixup_Scriptrefs(RValue* value, int32_t depth, CloneRebindTable* rebind, CloneRebindTable* visited) {
    const uint32_t kind = RValue_GetKind(value);
    // Stops one level earlier than the copy does: at depth 0 the children were shared with the
    // source, and rebinding a method there would change the original.
    if ((kind != RVK_Array && kind != RVK_Struct) || depth <= 0)
        return;
    if (kind == RVK_Array && value->arr == nullptr) {
        Error_Raise("Fixup_Scriptrefs: NULL array pointer");
        return;
    }
    if (kind == RVK_Struct && value->obj == nullptr) {
        Error_Raise("Fixup_Scriptrefs: NULL object pointer");
        return;
    }
    // Only copies are walked: an object that the copy shares instead (an instance, or another kind copied only
    // shallowly) keeps its methods bound as they were.
    if (kind == RVK_Struct && value->obj->objectKind != kObjectKind_Struct &&
        value->obj->objectKind != kObjectKind_Method)
        return;
    // An array is represented by its owner object, because the tables hold object pointers.
    ScriptObject* container = kind == RVK_Array ? value->arr->owner : value->obj;
    if (visited->Find(container) >= 0)
        return;
    ValueNestingScope level;
    if (level.TooDeep()) {
        RaiseTooDeep();
        return;
    }
    // Marked before the children are visited, so a circular structure is walked once.
    visited->Insert(container, container);
    auto visit = [&](RValue* child) {
        if (RValue_GetKind(child) == RVK_Struct && child->obj != nullptr &&
            child->obj->objectKind == kObjectKind_Method) {
            ScriptMethod* m = static_cast<ScriptMethod*>(child->obj);
            visited->Insert(m, m);
            if (RValue_GetKind(&m->boundSelf) == RVK_Struct && m->boundSelf.obj != nullptr) {
                // If struct s holds a method bound to s and was cloned to t, the table maps s to t
                // and the copied method is bound to t. A self that was not copied has no entry,
                // and the binding stays.
                const int32_t at = rebind->Find(m->boundSelf.obj);
                if (at >= 0) {
                    m->boundSelf.obj = rebind->entries[at].value;
                    GC_WriteBarrier(m, m->boundSelf.obj);
                }
            }
            return;
        }
        Fixup_Scriptrefs(child, depth - 1, rebind, visited);
    };
    if (kind == RVK_Array) {
        ScriptArray* array = value->arr;
        for (int32_t i = array->length; i-- > 0;)
            if (i < array->length)
                visit(&array->items[i]);
        return;
    }
    ScriptObject* object = value->obj;
    for (int32_t i = 0; object->properties != nullptr && i < object->properties->capacity; ++i)
        if (object->properties->IsUsed(i) && object->properties->entries[i].value != nullptr)
            visit(object->properties->entries[i].value);
}

void VariableClone(RValue* result, const RValue* source, int32_t depth) {
    struct Tables {
        CloneRebindTable rebind{8};
        CloneRebindTable visited{8};
        // Clears the shared map even if an exception leaves the function; otherwise stale copies
        // would be handed to the next clone.
        ~Tables() { g_CloneCopies.clear(); }
    } tables;
    // Room for depth entries, within reason: the depth is the script's and may be any number.
    g_CloneCopies.reserve(size_t(depth > 0 ? (depth < 1024 ? depth : 1024) : 1));
    VariableClone_Copy(result, source, depth, &tables.rebind);
    // The map holds its copies without references, so it is emptied as soon as copying ends. The
    // second pass needs only the two tables.
    g_CloneCopies.clear();
    Fixup_Scriptrefs(result, depth, &tables.rebind, &tables.visited);
}
