/*
 * Lets scripts hold an object without keeping it alive and ask later whether it still exists.
 * weak_ref_create wraps a struct or the first instance a target names; the two tests unwrap values
 * with WeakRefOf and decide with Alive. When a test is given something that is not a weak
 * reference, it leaves result alone, so that case differs from false.
 */
#include "builtins/WeakRefFunctions.h"

#include "builtins/MethodFunctions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/WeakRef.h"

namespace {

// The weak reference a value (struct, low bits) holds, or null.
const WeakRef* WeakRefOf(const RValue* v) {
    if (RValue_GetKind(v) != RVK_Struct || !v->obj || v->obj->objectKind != kObjectKind_WeakRef)
        return nullptr;
    return static_cast<const WeakRef*>(v->obj);
}

// A target that the collection in progress found unreachable is gone already, as the "ref" property reads it.
bool Alive(const WeakRef* w) {
    return w->target && !GC_IsDoomed(w->target);
}

void F_WeakRefCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (argc != 1) {
        Error_Raise("incorrect number of arguments to weak_ref_create");
        return;
    }
    ScriptObject* target = RValue_GetKind(&args[0]) == RVK_Struct ? args[0].obj : nullptr;
    // The number path is closed to struct values, so a struct with a null object ends in the error
    // below.
    if (!target && RValue_GetKind(&args[0]) != RVK_Struct)
        target = ScriptTarget_First(Arg_GetInt32(args, 0), self, other);
    if (!target) {
        Error_Raise("invalid argument passed to weak_ref_create");
        return;
    }
    RValue_SetObject(&result, WeakRef_Create(target));
}

void F_WeakRefAlive(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 1) {
        Error_Raise("incorrect number of arguments to weak_ref_alive");
        return;
    }
    if (const WeakRef* w = WeakRefOf(&args[0]))
        result = RValue_Bool(Alive(w));
}

void F_WeakRefAnyAlive(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1 || argc > 3) {
        Error_Raise("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (RValue_GetKind(&args[0]) != RVK_Array) {
        Error_Raise("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const ScriptArray* array = args[0].arr;
    if (!array || !array->items) {
        Error_Raise("array passed to weak_ref_any_alive is invalid");
        return;
    }
    // In 64 bits, the sums of offset and count below cannot overflow.
    const int64_t length = array->length;
    int64_t offset = argc > 1 ? Arg_GetInt32(args, 1) : 0;
    int64_t count = argc > 2 ? Arg_GetInt32(args, 2) : length;
    // A negative offset uses up part of the count: offset -2 with count 4 becomes offset 0 with
    // count 2.
    if (offset < 0) {
        count += offset;
        offset = 0;
    }
    // With length 5, offset 3 and count 4, the count is cut to 2.
    if (offset + count > length)
        count = length - offset;
    if (offset >= length || count < 1)
        return;
    bool any = false, allWeak = true;
    // The loop does not stop at a live target, because a later element that is no weak reference
    // still withholds the answer.
    for (int64_t i = offset; i < offset + count; ++i) {
        const WeakRef* w = WeakRefOf(&array->items[i]);
        if (!w)
            allWeak = false;
        else if (Alive(w))
            any = true;
    }
    if (allWeak)
        result = RValue_Bool(any);
}

} // namespace

void WeakRefFunctions_Register() {
    Function_Add("weak_ref_create", F_WeakRefCreate, 1);
    Function_Add("weak_ref_alive", F_WeakRefAlive, 1);
    Function_Add("weak_ref_any_alive", F_WeakRefAnyAlive, -1);
}
