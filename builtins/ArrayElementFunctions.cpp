#include "builtins/ArrayElementFunctions.h"

#include "script/BuiltinAdd.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/vm/VMRegister.h"

namespace {

// Argument 0 of the element built-ins: a pointer to a value stands for the value it points at.
RValue* Target(RValue* arg) {
    if (RValue_GetKind(arg) == RVK_Ptr && arg->ptr != nullptr)
        return static_cast<RValue*>(arg->ptr);
    return arg;
}

bool IsArray(const RValue* v) {
    return RValue_GetKind(v) == RVK_Array;
}
bool HasStorage(const RValue* v) {
    return IsArray(v) && v->arr != nullptr;
}

void ClearIndexError() {
    ScriptArray_IndexError.flag = false;
}

// An indexed access through the array layer. The layer takes kArrayNoIndex (the int32 that 2147483648 and
// -2147483648 become) as "the variable itself", the plain access of compiled code; to these built-ins it is an
// index outside the array like any other, refused with the index error.
bool IndexAt(RValue* result, RValue* value, int32_t index, bool write, bool grow) {
    if (index != kArrayNoIndex)
        return ScriptArray_Index(result, value, nullptr, index, write, grow);
    if (ScriptArray_Index(result, value, nullptr, -1, write, grow))
        return true;
    ScriptArray_IndexError.index = index;
    return false;
}

// Runs a row fetch of a two-dimensional access with the outer array's own stamp as the current one, so that the
// fetch neither stamps nor splits the outer array.
struct OwnerStampScope {
    uint64_t saved = ArrayOwner_Current;
    explicit OwnerStampScope(const ScriptArray* outer) { ArrayOwner_Current = outer->ownerStamp; }
    ~OwnerStampScope() { ArrayOwner_Current = saved; }
    OwnerStampScope(const OwnerStampScope&) = delete;
    OwnerStampScope& operator=(const OwnerStampScope&) = delete;
};

// ---- measuring ----

void F_ArrayLength(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(HasStorage(&args[0]) ? double(args[0].arr->length) : 0.0);
}

void F_ArrayLength2D(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t n = Arg_GetInt32(args, 1);
    double length = 0;
    if (HasStorage(&args[0]) && n >= 0 && n < args[0].arr->length) {
        const RValue* row = &args[0].arr->items[n];
        if (HasStorage(row))
            length = row->arr->length;
    }
    result = RValue_Real(length);
}

void F_ArrayHeight2D(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(argc == 1 && HasStorage(&args[0]) ? double(args[0].arr->length) : 0.0);
}

// ---- one-dimensional access ----

void F_ArrayGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue* value = Target(&args[0]);
    if (!IsArray(value)) {
        Error_Raise("array_get :: argument 0 is not an array %d(%08x)", int32_t(value->kind), value->kind);
        return;
    }
    if (value->arr == nullptr) {
        Error_Raise("array_get :: takes 2 arguments");
        return;
    }
    const int32_t index = Arg_GetInt32(args, 1);
    const bool write = argc > 2 && Arg_GetBool(args, 2);
    ClearIndexError();
    if (!IndexAt(&result, value, index, write, false))
        Error_Raise("array_get :: Index [%d] out of range [%d]", ScriptArray_IndexError.index,
                    ScriptArray_IndexError.length);
}

// Stores args[2] at the index of the array that args[0] designates; `name` words the refusals. True when stored.
bool StoreAt(int32_t argc, RValue* args, const char* name) {
    RValue* value = Target(&args[0]);
    if (argc != 3 || !HasStorage(value)) {
        if (IsArray(value))
            Error_Raise("%s :: takes 3 arguments", name);
        else
            Error_Raise("%s :: argument 0 is not an array", name);
        return false;
    }
    const int32_t index = Arg_GetInt32(args, 1);
    ClearIndexError();
    ScriptArray_SetGrow(value, &args[2], nullptr, index);
    if (ScriptArray_IndexError.flag) {
        Error_Raise("%s :: variable Index [%d] out of range [%d]", name, ScriptArray_IndexError.index,
                    ScriptArray_IndexError.length);
        return false;
    }
    return true;
}

void F_ArraySet(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    StoreAt(argc, args, "array_set");
}

void F_ArraySetPre(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (StoreAt(argc, args, "array_set_pre"))
        RValue_Assign(&result, &args[2]);
}

void F_ArraySetPost(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue* value = Target(&args[0]);
    const int32_t index = Arg_GetInt32(args, 1);
    ClearIndexError();
    if (!IndexAt(&result, value, index, false, false)) {
        Error_Raise("array_set_post :: variable Index [%d] out of range [%d]", ScriptArray_IndexError.index,
                    ScriptArray_IndexError.length);
        return;
    }
    ScriptArray_SetGrow(value, &args[2], nullptr, index);
}

// ---- two-dimensional access ----

void F_ArrayGet2D(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue* value = argc > 0 ? Target(&args[0]) : nullptr;
    if (argc != 3 || !HasStorage(value)) {
        if (value == nullptr || IsArray(value))
            Error_Raise("array_get_2D :: takes 3 arguments");
        else
            Error_Raise("array_get_2D :: argument 0 is not an array");
        return;
    }
    const int32_t row = Arg_GetInt32(args, 1);
    const int32_t column = Arg_GetInt32(args, 2);
    HeldValue line;
    {
        OwnerStampScope stamp(value->arr);
        ClearIndexError();
        IndexAt(&line.v, value, row, false, false);
    }
    if (!HasStorage(&line.v)) {
        Error_Raise("array_get_2D :: first referenced entry is not an array");
        return;
    }
    ClearIndexError();
    if (!IndexAt(&result, &line.v, column, false, false))
        Error_Raise("array_get_2d :: variable Index [%d] out of range [%d]", ScriptArray_IndexError.index,
                    ScriptArray_IndexError.length);
}

enum class Set2D { Plain, Pre, Post };

struct Set2DNames {
    const char* lower;   // "array_set_2d..." of the count, kind and index messages
    const char* capital; // "array_set_2D..." of the row message
};

void Set2DValue(RValue& result, int32_t argc, RValue* args, Set2D form) {
    static const Set2DNames kNames[] = {{"array_set_2d", "array_set_2D"},
                                        {"array_set_2d_pre", "array_set_2D_pre"},
                                        {"array_set_2d_post", "array_set_2D_post"}};
    const Set2DNames& names = kNames[int(form)];
    RValue* value = argc > 0 ? Target(&args[0]) : nullptr;
    if (argc != 4) {
        Error_Raise("%s :: takes 4 arguments", names.lower);
        return;
    }
    if (!IsArray(value)) {
        Error_Raise("%s :: argument 0 is not an array", names.lower);
        return;
    }
    if (value->arr == nullptr) {
        if (form != Set2D::Plain)
            Error_Raise("%s :: takes 4 arguments", names.lower);
        return;
    }
    const int32_t row = Arg_GetInt32(args, 1);
    const int32_t column = Arg_GetInt32(args, 2);
    // The row is fetched for writing: the outer array grows to hold it, and a row that is no array becomes one.
    HeldValue slot;
    ClearIndexError();
    {
        OwnerStampScope stamp(value->arr);
        IndexAt(&slot.v, value, row, true, true);
    }
    bool indexError = ScriptArray_IndexError.flag;
    int32_t errorIndex = ScriptArray_IndexError.index, errorLength = ScriptArray_IndexError.length;
    RValue* line = RValue_GetKind(&slot.v) == RVK_Ptr ? static_cast<RValue*>(slot.v.ptr) : nullptr;
    if (line == nullptr || !HasStorage(line)) {
        Error_Raise("%s :: first referenced entry is not an array", names.capital);
        if (indexError)
            Error_Raise("%s :: variable Index [%d] out of range [%d]", names.lower, errorIndex, errorLength);
        return;
    }
    // The slot points into the outer array's items, which nothing below moves; the value stored may be an
    // element of the row itself, so it is copied first.
    HeldValue stored(&args[3]);
    if (form == Set2D::Post) {
        ClearIndexError();
        IndexAt(&result, line, column, false, false);
        indexError = ScriptArray_IndexError.flag;
        errorIndex = ScriptArray_IndexError.index;
        errorLength = ScriptArray_IndexError.length;
    }
    ClearIndexError();
    ScriptArray_SetGrow(line, &stored.v, nullptr, column);
    if (ScriptArray_IndexError.flag && !indexError) {
        indexError = true;
        errorIndex = ScriptArray_IndexError.index;
        errorLength = ScriptArray_IndexError.length;
    }
    if (indexError) {
        Error_Raise("%s :: variable Index [%d] out of range [%d]", names.lower, errorIndex, errorLength);
        return;
    }
    if (form == Set2D::Pre)
        RValue_Assign(&result, &stored.v);
}

void F_ArraySet2D(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Set2DValue(result, argc, args, Set2D::Plain);
}
void F_ArraySet2DPre(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Set2DValue(result, argc, args, Set2D::Pre);
}
void F_ArraySet2DPost(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Set2DValue(result, argc, args, Set2D::Post);
}

void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    ArrayOwner_Current = uint64_t(Arg_GetInt64(args, 0));
}

} // namespace

void ArrayElementFunctions_Register() {
    Builtin_Add<F_ArrayLength, 1>("array_length");
    g_VMLengthBuiltins.arrayLength = Builtin_Padded<F_ArrayLength, 1>;
    Builtin_Add<F_ArrayLength, 1>("array_length_1d");
    Builtin_Add<F_ArrayLength2D, 2>("array_length_2d");
    Builtin_Add<F_ArrayHeight2D, 1>("array_height_2d");
    // array_get reads a third argument when one is passed.
    Builtin_Add<F_ArrayGet, 3>("array_get", 2);
    Builtin_Add<F_ArraySet, 3>("array_set");
    Builtin_Add<F_ArraySetPre, 3>("array_set_pre");
    Builtin_Add<F_ArraySetPost, 3>("array_set_post");
    // The two-dimensional forms are registered with one argument fewer than they require, and check the count
    // of each call themselves.
    Builtin_Add<F_ArrayGet2D, 0>("array_get_2D", 2);
    Builtin_Add<F_ArraySet2D, 0>("array_set_2D", 3);
    Builtin_Add<F_ArraySet2DPre, 0>("array_set_2D_pre", 3);
    Builtin_Add<F_ArraySet2DPost, 0>("array_set_2D_post", 3);
    Builtin_Add<F_ArraySetOwner, 1>("@@array_set_owner@@");
}
