/*
 * Serves scripts that reach variables by a name or id worked out at run time, on globals,
 * instances and structs, along with statics, cloning and alarms. A call typically turns its name
 * into an id with ResolveName (lookup only) or SetterId (may make one) and its target argument
 * into an object with FirstTarget or AnyTarget. It then goes through Variable_GetValue and
 * Variable_SetValue or works on the object's property map. Unset marks the absence of a value:
 * reads start from it, and a value still unset afterwards counts as missing.
 * VariableFunctions_Register ties the handlers to their script names.
 */
#include "builtins/VariableFunctions.h"

#include <cstring>
#include <unordered_set>

#include "builtins/ArrayFunctions.h"
#include "script/BuiltinAdd.h"
#include "builtins/MethodFunctions.h"
#include "builtins/VariableClone.h"
#include "instances/CInstance.h"
#include "instances/InstanceIterator.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ObjectModelServices.h"
#include "script/RValue.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptCallback.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"
#include "script/VariableAccess.h"
#include "script/ZQBVLException.h"

namespace {

// ---- names and targets ----

constexpr int32_t kUnknownName = -1;

// A built-in variable's index, else the id of a name met before; -1 for a name never met.
int32_t ResolveName(const char* name) {
    return Variable_FindIdMode(name, 0);
}

// Ids are split into ranges: per-instance built-ins first, then global built-ins, then the other
// names. With counts of 100 and 150, id 99 is per-instance, 100 is global and 150 is neither; -1
// falls in no range.
bool IsInstanceBuiltin(int32_t id) {
    return id >= 0 && id < g_BuiltinInstanceVariableCount;
}
bool IsGlobalBuiltin(int32_t id) {
    return id >= g_BuiltinInstanceVariableCount && id < g_BuiltinVariableCount;
}

bool IsInstance(const ScriptObject* o) {
    return o != nullptr && o->objectKind == kObjectKind_Instance;
}

// Only instances carry the flags, so the cast happens after the kind is known; a struct passes
// without further tests.
bool Usable(const ScriptObject* o) {
    return !IsInstance(o) || (static_cast<const CInstance*>(o)->instanceFlags & kInstanceUnusableFlags) == 0;
}

// The object a target argument names: a struct value's object, else the first object of the instance
// target it reads as (-1 self, -2 other, -3 all, -5 global, an instance id or an object index).
ScriptObject* FirstTarget(RValue* args, int32_t index, CInstance* self, CInstance* other) {
    // The struct test comes before the integer read, so an object value is not taken for an
    // instance id. A struct value with a null object gives null, which callers have to expect just
    // as for a target that names nothing.
    if (RValue_GetKind(&args[index]) == RVK_Struct)
        return args[index].obj;
    return ScriptTarget_First(Arg_GetInt32(args, index), self, other);
}

// Calls test for every object a target names (a struct value: that object alone) until it answers true.
template <typename Test> bool AnyTarget(RValue* args, int32_t index, CInstance* self, CInstance* other, Test test) {
    if (RValue_GetKind(&args[index]) == RVK_Struct)
        return args[index].obj != nullptr && test(args[index].obj);
    InstanceIterator it;
    InstanceIterator_Init(&it, Arg_GetInt32(args, index), reinterpret_cast<ScriptObject*>(self),
                          reinterpret_cast<ScriptObject*>(other), false);
    // Instances with one of the unusable flags are passed over, and the walk stops at the first
    // object that passes the test.
    for (ScriptObject* c; (c = InstanceIterator_Next(&it)) != nullptr;)
        if (Usable(c) && test(c))
            return true;
    return false;
}

// Looks in the fixed slot, then the object's own map, then up the prototypes. The own map is asked
// only when there is no fixed slot at all, so a fixed slot holding unset skips it. An own value
// that is unset does not hide a prototype's value: the search goes on up the chain.
bool FoundIn(ScriptObject* o, int32_t id, bool fixedSlots) {
    RValue* own = fixedSlots && o->slots != nullptr ? o->FixedSlot(id) : nullptr;
    if (own == nullptr && o->properties != nullptr)
        own = o->properties->Find(uint32_t(id));
    if (own != nullptr && !RValue_IsUnset(own))
        return true;
    // The walk ends at a hit or at a null prototype, so it relies on chains without loops;
    // F_StaticSet refuses a prototype whose chain leads back to the struct.
    for (ScriptObject* p = o->prototype; p != nullptr; p = p->prototype)
        if (p->properties != nullptr)
            if (RValue* slot = p->properties->Find(uint32_t(id)); slot != nullptr && !RValue_IsUnset(slot))
                return true;
    return false;
}

bool HasId(ScriptObject* o, int32_t id, bool fixedSlots) {
    if (o == nullptr || id < 0)
        return false;
    if (IsInstance(o)) {
        HeldValue v;
        // Starting from unset is what makes the test below work: if the reader stores nothing, the
        // value is still unset and the variable counts as missing.
        v.v = RValue_Unset();
        Variable_GetValue(o, id, kArrayNoIndex, &v.v, false, false);
        return !RValue_IsUnset(&v.v);
    }
    return FoundIn(o, id, fixedSlots);
}

// The names of an object: ids of its own property map whose slots hold a value, in slot order, without the
// "<unknown ...>" placeholders.
template <typename Visit> void ForEachName(const ScriptObject* o, Visit visit) {
    // Prototypes are not visited, so inherited members are not listed. The map is walked in place,
    // which means visit must not add or remove members of the same object; F_StructForeach has its
    // own loop for that case.
    const PropertyMap* map = o->properties;
    if (map == nullptr)
        return;
    for (int32_t i = 0; i < map->capacity; ++i) {
        if (!map->IsUsed(i) || map->entries[i].value == nullptr || RValue_IsUnset(map->entries[i].value))
            continue;
        const char* name = Variable_GetName(int32_t(map->entries[i].key));
        // Just two characters are compared, so every name that begins with "<u" is left out, as is
        // an id that has no name.
        if (name == nullptr || std::strncmp(name, "<u", 2) == 0)
            continue;
        visit(name);
    }
}

// Removes an own property (prototypes and built-in variables are never touched).
bool RemoveOwn(ScriptObject* o, int32_t id) {
    if (o == nullptr || o->properties == nullptr || id < 0)
        return false;
    RValue* slot = o->properties->Find(uint32_t(id));
    if (slot == nullptr)
        return false;
    // The entry leaves the map before its value is released, so the map does not refer to a slot
    // that is being freed. The slot pointer found above stays in use for the two steps that
    // follow: first the value, then the slot's own storage.
    o->properties->Remove(uint32_t(id));
    RValue_Free(slot);
    o->FreePropertySlot(slot);
    return true;
}

// The name checks of the set built-ins; false after the refusal.
bool NameAllowed(const char* name, const char* emptyMessage) {
    // An empty name does not match this prefix and falls through to the next test. Both refusals
    // return false after raising, and the caller must then stop without storing anything.
    if (std::strncmp(name, "@@", 2) == 0) {
        Error_Raise("illegal to use internal names (names that start with @@)");
        return false;
    }
    if (name[0] == '\0') {
        // The message is passed as an argument and not as the format, so a percent sign in it
        // would be printed as it is.
        Error_Raise("%s", emptyMessage);
        return false;
    }
    return true;
}

// Shared by the plain set built-ins and the set_post form, so the text names variable_struct_set
// whichever of them was called.
constexpr const char* kEmptyNames = "variable_struct_set: illegal to use empty names";

// ---- globals ----

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t id = ResolveName(Arg_GetString(args, 0));
    bool found = false;
    // A global built-in has no slot to look at; having a getter is what makes it exist. A
    // per-instance built-in name gives false here, and so does an unknown name, whose id is -1.
    if (IsGlobalBuiltin(id))
        found = g_BuiltinVariables[id].getter != nullptr;
    else if (id >= 0 && !IsInstanceBuiltin(id))
        found = HasId(g_GlobalObject, id, true);
    result = RValue_Bool(found);
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t id = ResolveName(Arg_GetString(args, 0));
    // A per-instance built-in has no meaning without an instance, so result is left as the caller
    // set it up, not made undefined.
    if (IsInstanceBuiltin(id))
        return;
    result = RValue_Unset();
    if (IsGlobalBuiltin(id)) {
        if (g_BuiltinVariables[id].getter)
            g_BuiltinVariables[id].getter(nullptr, kArrayNoIndex, &result);
    } else if (g_GlobalObject != nullptr) {
        Variable_GetValue(g_GlobalObject, id, kArrayNoIndex, &result, false, false);
    }
    // Unset is an internal mark that scripts should not receive, so a global without a value, or a
    // built-in without a getter, reads as undefined.
    if (RValue_IsUnset(&result))
        result = RValue_Undefined();
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    const int32_t id = ResolveName(name);
    // A per-instance built-in name is ignored without an error, unlike the read-only global
    // built-ins below, which raise one.
    if (IsInstanceBuiltin(id))
        return;
    if (IsGlobalBuiltin(id)) {
        const BuiltinVariable& v = g_BuiltinVariables[id];
        // Both conditions are needed: the setter is called directly below, so a variable marked
        // settable but without a setter has to be refused as well.
        if (!v.settable || !v.setter) {
            Error_Raise("unable to set built in variable %s\n", v.name ? v.name : "");
            return;
        }
        v.setter(nullptr, kArrayNoIndex, &args[1]);
        return;
    }
    // The id from ResolveName served only to sort out the built-ins and is -1 for a new name;
    // Variable_GetId makes an id in that case, so the first write creates the global.
    Variable_Global_SetIndexed(Variable_GetId(name), kArrayNoIndex, &args[1]);
}

// ---- members by name ----

void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t id = ResolveName(Arg_GetString(args, 1));
    // An unknown name answers false before any target is looked at. With a target that names
    // several instances, one that has the variable is enough, whereas the get and set built-ins
    // work on the first object only.
    result = RValue_Bool(id != kUnknownName &&
                         AnyTarget(args, 0, self, other, [id](ScriptObject* o) { return HasId(o, id, true); }));
}

// Leaves result untouched for a null target, a negative id or a missing member. The value is read
// into a local first, so that unset is never copied into result.
void GetMember(RValue& result, ScriptObject* target, int32_t id) {
    if (target == nullptr || id < 0)
        return;
    HeldValue v;
    v.v = RValue_Unset();
    Variable_GetValue(target, id, kArrayNoIndex, &v.v, false, false);
    if (!RValue_IsUnset(&v.v))
        RValue_Assign(&result, &v.v);
}

void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    ScriptObject* target = FirstTarget(args, 0, self, other);
    GetMember(result, target, ResolveName(Arg_GetString(args, 1)));
}

// The id the set built-ins store under: a built-in variable's index, else the name's id (a new one for a new
// name).
int32_t SetterId(const char* name) {
    const int32_t builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Variable_GetId(name);
}

void F_VariableInstanceSet(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 1);
    // The name is checked before the target is resolved, so a bad name raises even when the target
    // names nothing; a missing target with a good name is ignored silently.
    if (!NameAllowed(name, kEmptyNames))
        return;
    ScriptObject* target = FirstTarget(args, 0, self, other);
    if (target != nullptr)
        Variable_SetValue(target, SetterId(name), kArrayNoIndex, &args[2]);
}

// set_post and set_pre: the member's previous value (post) or the stored value (pre) into result.
void SetReturning(RValue& result, CInstance* self, CInstance* other, RValue* args, bool post) {
    // With a member that holds 3 and a new value of 5, post gives 3 and pre gives 5. Both forms
    // store the 5 in the same way; only the last step differs.
    const char* name = Arg_GetString(args, 1);
    if (!NameAllowed(name, post ? kEmptyNames : "illegal to use empty names"))
        return;
    ScriptObject* target = FirstTarget(args, 0, self, other);
    if (target == nullptr)
        return;
    const int32_t id = SetterId(name);
    HeldValue previous;
    previous.v = RValue_Unset();
    if (target != g_GlobalObject && id > g_BuiltinInstanceVariableCount) {
        // The member's own slot, made when missing.
        RValue* slot = target->slots != nullptr ? target->FixedSlot(id) : nullptr;
        if (slot == nullptr)
            slot = target->GetOrAddProperty(id);
        if (slot == nullptr)
            return;
        // Has to be noted before the store, because afterwards the slot is no longer unset and a
        // new member could not be told from an old one.
        const bool fresh = RValue_IsUnset(slot);
        // The old value is copied out before RValue_SetIndexed overwrites the slot; post returns
        // this copy.
        RValue_Assign(&previous.v, slot);
        HeldValue stored(&args[2]);
        // Names the target as the container while the slot is written, since the slot is stored to
        // directly here and not through Variable_SetValue.
        GCContainerScope container(target);
        RValue_SetIndexed(slot, &stored.v, target, kArrayNoIndex);
        if (fresh)
            slot->flags = kRValueFlagsDefault;
    } else {
        // The read must stay ahead of the write, or post would return the new value.
        Variable_GetValue(target, id, kArrayNoIndex, &previous.v, false, false);
        Variable_SetValue(target, id, kArrayNoIndex, &args[2]);
    }
    if (!post)
        RValue_Assign(&result, &args[2]);
    else if (!RValue_IsUnset(&previous.v))
        RValue_Assign(&result, &previous.v);
    else
        RValue_SetUndefined(&result); // a member that did not exist gives undefined
}

void F_VariableStructSetPost(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    SetReturning(result, self, other, args, true);
}
void F_VariableStructSetPre(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    SetReturning(result, self, other, args, false);
}

void F_VariableStructRemove(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args) {
    ScriptObject* target = FirstTarget(args, 0, self, other);
    const char* name = Arg_GetString(args, 1);
    const int32_t id = ResolveName(name);
    if (target == nullptr || id < 0)
        return;
    // If the id from ResolveName is not an own property, the one from Variable_FindId is tried.
    // RemoveOwn reports whether it removed something and ignores a negative id, so the second call
    // needs no check.
    if (!RemoveOwn(target, id))
        RemoveOwn(target, Variable_FindId(name));
}

void F_VariableInstanceNamesCount(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    ScriptObject* target = FirstTarget(args, 0, self, other);
    // -1 stands for a target that names no object, which keeps it apart from 0 for an object
    // without names.
    int32_t n = -1;
    if (target != nullptr) {
        n = 0;
        ForEachName(target, [&n](const char*) { ++n; });
    }
    result = RValue_Real(double(n));
}

void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    ScriptObject* target = FirstTarget(args, 0, self, other);
    // The array is made before the target is checked, so a script gets an array back even when the
    // target names nothing.
    ScriptArray* names = Array_NewResult(&result);
    if (names == nullptr || target == nullptr || target->properties == nullptr)
        return;
    // The map's count also includes members that ForEachName skips, so it serves as a first size
    // and the array is cut to the names written. With 5 entries, one of them unset and one a
    // placeholder, the length goes from 5 to 3.
    ScriptArray_Resize(names, target->properties->count);
    int32_t n = 0;
    ForEachName(target, [&](const char* name) {
        if (n < names->length)
            RValue_SetString(&names->items[n++], name);
    });
    ScriptArray_Resize(names, n);
}

// ---- members by id ----

void F_VariableGetHash(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    // The one name that gets -1 is thereby kept from the by-id built-ins, which treat a negative
    // id as not found or do nothing. Other names get an id here even if they were never met
    // before.
    result = RValue_Real(std::strcmp(name, "@@Dispose@@") == 0 ? -1.0 : double(Variable_GetId(name)));
}

void F_StructExistsFromHash(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 1);
    result =
        RValue_Bool(id >= 0 && AnyTarget(args, 0, self, other, [id](ScriptObject* o) { return HasId(o, id, false); }));
}

void F_StructGetFromHash(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    ScriptObject* target = FirstTarget(args, 0, self, other);
    GetMember(result, target, Arg_GetInt32(args, 1));
}

void F_StructSetFromHash(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args) {
    ScriptObject* target = FirstTarget(args, 0, self, other);
    const int32_t id = Arg_GetInt32(args, 1);
    // A negative id, such as the -1 that F_VariableGetHash can give, stores nothing and raises no
    // error.
    if (target != nullptr && id >= 0)
        Variable_SetValue(target, id, kArrayNoIndex, &args[2]);
}

void F_StructRemoveFromHash(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args) {
    ScriptObject* target = FirstTarget(args, 0, self, other);
    RemoveOwn(target, Arg_GetInt32(args, 1));
}

// ---- walking, statics and copies ----

void F_StructForeach(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args) {
    if (args[0].kind != RVK_Struct) {
        Error_Raise("struct_foreach :: argument 0 should be of type struct");
        return;
    }
    RValue* function = Arg_GetMethod(args, 1, self, other);
    ScriptObject* object = args[0].obj;
    if (function == nullptr || object == nullptr)
        return;
    // The method and the struct stay held for the whole walk, because the callback may overwrite
    // the variables they came from.
    HeldValue callee(function), held(&args[0]);
    ScriptCallback callback(reinterpret_cast<ScriptObject*>(self), reinterpret_cast<ScriptObject*>(other), &callee.v);
    // The map is read afresh at each step: the callback may add or remove members; the walk goes on at the
    // next slot index.
    for (int32_t i = 0; object->properties != nullptr && i < object->properties->capacity; ++i) {
        const PropertyMap* map = object->properties;
        if (!map->IsUsed(i) || map->entries[i].value == nullptr)
            continue;
        // The value is taken into a local before the call, since the callback may remove the very
        // member it is being shown. Unset members and placeholder names are not filtered here,
        // unlike in ForEachName.
        HeldValue name, value(map->entries[i].value), answer;
        RValue_SetString(&name.v, Variable_GetName(int32_t(map->entries[i].key)));
        RValue callArgs[2] = {name.v, value.v};
        callback.Call(&answer.v, 2, callArgs);
        // An exception raised by the callback ends the walk at once and stays pending for the
        // caller.
        if (g_ExceptionPending)
            return;
    }
}

void F_StaticGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    ScriptObject* statics = nullptr;
    const RValue* v = &args[0];
    // A method leads to the function object of its script, so script index 7 is looked up as
    // kFunctionIdScriptBase + 7. Another struct gives its prototype. Everything else, instances
    // and null structs included, is read as a function id.
    if (v->kind == RVK_Struct && v->obj != nullptr && !IsInstance(v->obj)) {
        if (v->obj->objectKind == kObjectKind_Method) {
            ScriptRecord* script = Method_GetScript(static_cast<ScriptMethod*>(v->obj));
            const int32_t index = Script_IndexOf(script);
            statics = index >= 0 ? Script_GetFunctionObject(kFunctionIdScriptBase + index) : nullptr;
        } else {
            statics = v->obj->prototype;
        }
    } else {
        statics = Script_GetFunctionObject(Arg_GetInt32(args, 0));
    }
    if (statics != nullptr)
        RValue_SetObject(&result, statics);
}

void F_StaticSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    ScriptObject* object = Arg_GetStruct(args, 0);
    ScriptObject* statics = Arg_GetStruct(args, 1);
    if (object == nullptr)
        return;
    // The new static struct's chain must not lead back to the struct (a chain that already loops ends the walk).
    std::unordered_set<const ScriptObject*> seen;
    // If A already has B as its prototype, setting A as the static of B walks A, then B, meets the
    // object and is refused. Passing the same struct twice is refused at the first step. A null
    // statics skips the walk and clears the prototype.
    for (const ScriptObject* p = statics; p != nullptr && seen.insert(p).second; p = p->prototype)
        if (p == object) {
            Error_Raise("static_set :: infinite loop detected, unable to set");
            return;
        }
    object->prototype = statics;
    // The collector is told of the new reference after it has been stored; a direct write to
    // prototype does not do this by itself.
    GC_WriteBarrier(object, statics);
}

void F_VariableClone(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    int32_t depth = 128;
    if (argc > 1) {
        // Depth 0 still copies the outermost array or struct but shares its children, so 0 and -5
        // both mean a copy of one level. Without the argument 128 levels are followed.
        depth = Arg_GetInt32(args, 1);
        if (depth < 1)
            depth = 0;
    }
    if (argc < 1)
        return;
    HeldValue copy;
    copy.v = RValue_Unset();
    // The copy is built in a local, so result keeps its earlier value if the copy comes back
    // unset.
    VariableClone(&copy.v, &args[0], depth);
    if (!RValue_IsUnset(&copy.v))
        RValue_Assign(&result, &copy.v);
}

// ---- alarms ----

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    const int32_t steps = Arg_GetInt32(args, 1);
    const int32_t index = Arg_GetInt32(args, 0);
    // The unsigned cast checks both ends at once: -1 becomes 4294967295 and fails, so only 0 to 11
    // reach the array. Outside an instance the call does nothing.
    if (IsInstance(reinterpret_cast<ScriptObject*>(self)) && uint32_t(index) <= 11)
        self->alarm[index] = steps;
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const bool alarm = IsInstance(reinterpret_cast<ScriptObject*>(self)) && uint32_t(index) <= 11;
    // An index out of range or a caller that is not an instance gives -1, the same answer as an
    // alarm that holds -1.
    result = RValue_Real(alarm ? double(self->alarm[index]) : -1.0);
}

} // namespace

bool Variable_ObjectHasName(ScriptObject* object, const char* name) {
    return HasId(object, ResolveName(name), true);
}

bool Variable_ObjectHasId(ScriptObject* object, int32_t id) {
    return HasId(object, id, false);
}

// Several names share one handler: F_VariableInstanceExists serves variable_instance_exists,
// variable_struct_exists and struct_exists, so a change to it shows under all three.
void VariableFunctions_Register() {
    Builtin_Add<F_AlarmSet, 2>("alarm_set");
    Builtin_Add<F_AlarmGet, 1>("alarm_get");
    Builtin_Add<F_VariableGlobalExists, 1>("variable_global_exists");
    Builtin_Add<F_VariableGlobalGet, 1>("variable_global_get");
    Builtin_Add<F_VariableGlobalSet, 2>("variable_global_set");
    Builtin_Add<F_VariableInstanceExists, 2>("variable_instance_exists");
    Builtin_Add<F_VariableInstanceGet, 2>("variable_instance_get");
    Builtin_Add<F_VariableInstanceSet, 3>("variable_instance_set");
    Builtin_Add<F_VariableInstanceGetNames, 1>("variable_instance_get_names");
    Builtin_Add<F_VariableInstanceNamesCount, 1>("variable_instance_names_count");
    Builtin_Add<F_VariableInstanceExists, 2>("variable_struct_exists");
    Builtin_Add<F_VariableInstanceGet, 2>("variable_struct_get");
    Builtin_Add<F_VariableInstanceSet, 3>("variable_struct_set");
    Builtin_Add<F_VariableStructSetPre, 3>("variable_struct_set_pre");
    Builtin_Add<F_VariableStructSetPost, 3>("variable_struct_set_post");
    Builtin_Add<F_VariableInstanceGetNames, 1>("variable_struct_get_names");
    Builtin_Add<F_VariableInstanceNamesCount, 1>("variable_struct_names_count");
    Builtin_Add<F_VariableStructRemove, 2>("variable_struct_remove");
    // The handler checks argc itself because the depth may be left out.
    Builtin_Add<F_VariableClone, 2>("variable_clone", -1);
    Builtin_Add<F_VariableGetHash, 1>("variable_get_hash");
    Builtin_Add<F_VariableInstanceExists, 2>("struct_exists");
    Builtin_Add<F_StructExistsFromHash, 2>("struct_exists_from_hash");
    Builtin_Add<F_VariableInstanceGet, 2>("struct_get");
    Builtin_Add<F_StructGetFromHash, 2>("struct_get_from_hash");
    Builtin_Add<F_VariableInstanceSet, 3>("struct_set");
    Builtin_Add<F_StructSetFromHash, 3>("struct_set_from_hash");
    Builtin_Add<F_VariableInstanceGetNames, 1>("struct_get_names");
    Builtin_Add<F_VariableInstanceNamesCount, 1>("struct_names_count");
    Builtin_Add<F_VariableStructRemove, 2>("struct_remove");
    Builtin_Add<F_StructRemoveFromHash, 2>("struct_remove_from_hash");
    Builtin_Add<F_StructForeach, 2>("struct_foreach");
    Builtin_Add<F_StaticGet, 1>("static_get");
    Builtin_Add<F_StaticSet, 2>("static_set");
}
