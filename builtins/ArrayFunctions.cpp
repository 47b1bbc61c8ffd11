#include "builtins/ArrayFunctions.h"

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "builtins/ArrayCompare.h"
#include "builtins/ArrayRange.h"
#include "builtins/ArraySort.h"
#include "script/BuiltinAdd.h"
#include "script/MathEpsilon.h"
#include "core/Random.h"
#include "ds/RValueCompare.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/ScriptCallback.h"
#include "script/ScriptArray.h"
#include "script/ZQBVLException.h"

ScriptArray* Array_NewResult(RValue* result) {
    ScriptArray* array = ScriptArray_Create();
    RValue_SetArray(result, array);
    if (array != nullptr)
        array->ownerStamp = ArrayOwner_Current;
    return array;
}

int32_t ArraySort_CompareAscending(const RValue* a, const RValue* b) {
    return RValue_Compare(a, b, g_VMEpsilon);
}

int32_t ArraySort_CompareDescending(const RValue* a, const RValue* b) {
    return -RValue_Compare(a, b, g_VMEpsilon);
}

int32_t ArraySort_CompareWithFunction(ArraySortContext* context, const RValue* a, const RValue* b) {
    if (context->stopped)
        return 0;
    RValue callArgs[2];
    RValue_Copy(&callArgs[0], a);
    RValue_Copy(&callArgs[1], b);
    HeldValue first, second, answer;
    first.v = callArgs[0];
    second.v = callArgs[1];
    if (!ArrayCallback_Call(*context->function, 2, callArgs, &answer.v)) {
        context->stopped = true;
        return 0;
    }
    return RValue_ToInt32(&answer.v);
}

namespace {

// A copy-on-write stamp set for the stores of one call, so that the array written is not copied on its account.
struct StampScope {
    uint64_t saved = ArrayOwner_Current;
    explicit StampScope(uint64_t stamp) { ArrayOwner_Current = stamp; }
    ~StampScope() { ArrayOwner_Current = saved; }
    StampScope(const StampScope&) = delete;
    StampScope& operator=(const StampScope&) = delete;
};

// A double index as an int32 that the array layer refuses when it is out of int32's range (INT32_MAX is never
// a stored index).
int32_t IndexOf(double d) {
    if (!(d >= -2147483648.0))
        return INT32_MIN;
    if (d >= 2147483647.0)
        return INT32_MAX;
    return int32_t(d);
}

// Removes count items from `from` (releasing them) and closes the gap; the storage shrinks to the new length.
void RemoveItems(ScriptArray* array, int32_t from, int32_t count) {
    if (count <= 0)
        return;
    for (int32_t i = from; i < from + count; ++i)
        RValue_Free(&array->items[i]);
    const int32_t tail = array->length - from - count;
    if (tail > 0)
        std::memmove(array->items + from, array->items + from + count, size_t(tail) * sizeof(RValue));
    // The slots left at the end now hold numbers 0, which the resize drops without releasing anything.
    std::memset(array->items + array->length - count, 0, size_t(count) * sizeof(RValue));
    ScriptArray_Resize(array, array->length - count);
}

// ---- comparing ----

void F_ArrayEquals(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Bool(false);
    if (argc != 2) {
        Error_Raise("array_equals :: takes 2 arguments");
        return;
    }
    bool arrays = true;
    for (int32_t i = 0; i < 2; ++i)
        if (RValue_GetKind(&args[i]) != RVK_Array) {
            Error_Raise("%s :: argument %d is not an array", Function_CurrentName(), i);
            arrays = false;
        }
    if (arrays && args[0].arr != nullptr && args[1].arr != nullptr)
        result = RValue_Bool(ScriptArray_CompareDeep(args[0].arr, args[1].arr) == 0);
}

// ---- creating ----

void F_ArrayCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ScriptArray* array = Array_NewResult(&result);
    if (array == nullptr || argc < 1)
        return;
    const int32_t size = Arg_GetInt32(args, 0);
    if (size < 1)
        return;
    ScriptArray_Resize(array, size);
    if (argc < 2 || array->length != size)
        return;
    // The slots hold numbers 0: copies go in without a release. A string, array or struct is shared.
    for (int32_t i = size; i-- > 0;)
        RValue_Copy(&array->items[i], &args[1]);
    const uint32_t kind = RValue_GetKind(&args[1]);
    if (kind == RVK_Struct)
        GC_WriteBarrier(array->owner, args[1].obj);
    else if (kind == RVK_Array && args[1].arr != nullptr)
        GC_WriteBarrier(array->owner, args[1].arr->owner);
}

void F_ArrayCreateExt(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    ScriptArray* array = Array_NewResult(&result);
    RValue* function = Arg_GetMethod(args, 1, self, other);
    const int32_t size = function != nullptr ? Arg_GetInt32(args, 0) : 0;
    if (array == nullptr || function == nullptr || size < 1)
        return;
    HeldValue callee(function);
    ScriptCallback callback(reinterpret_cast<ScriptObject*>(self), reinterpret_cast<ScriptObject*>(other), &callee.v);
    ScriptArray_Resize(array, size);
    HeldValue answer;
    for (int32_t i = 0; i < size; ++i) {
        RValue index = RValue_Real(double(i));
        if (!ArrayCallback_Call(callback, 1, &index, &answer.v))
            return;
        // The result array is reachable by nothing but this call, so its length is still size.
        if (i < array->length) {
            GCContainerScope container(array->owner);
            RValue_Assign(&array->items[i], &answer.v);
        }
    }
}

// ---- copying ----

void F_ArrayCopy(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc != 5) {
        Error_Raise("array_copy :: takes 5 arguments");
        return;
    }
    ScriptArray* destination = Arg_GetArray(args, 0, true);
    if (RValue_GetKind(&args[2]) != RVK_Array) {
        Error_Raise("%s :: argument %d is not an array", Function_CurrentName(), 2);
        return;
    }
    ScriptArray* source = args[2].arr;
    if (destination == nullptr || source == nullptr || source->length == 0)
        return;
    double at = Arg_GetReal(args, 1);
    // Source index and length are read before the source's length: reading one may run script code that resizes it.
    const double sourceIndex = Arg_GetReal(args, 3), length = Arg_GetReal(args, 4);
    const ArrayRange range = ArrayRange_Resolve(sourceIndex, length, source->length);
    if (range.count <= 0)
        return;
    if (at < 0)
        at = std::fmax(at + double(destination->length), 0.0);
    // The run is taken first: source and destination may be one array, in either direction.
    HeldValues run;
    run.v.reserve(size_t(range.count));
    for (int32_t k = 0; k < range.count; ++k)
        run.Push(&source->items[range.At(k)]);
    // The last store first, so that the destination grows once.
    for (int32_t k = range.count; k-- > 0;)
        ScriptArray_SetGrow(&args[0], &run.v[size_t(k)], nullptr, IndexOf(std::trunc(at + double(k))));
}

// ---- editing ----

void F_ArrayResize(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    ScriptArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr)
        return;
    const int32_t length = Arg_GetInt32(args, 1);
    ScriptArray_Resize(array, length < 0 ? 0 : length);
}

void F_ArrayPush(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1)
        return;
    ScriptArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr || argc < 2)
        return;
    const int64_t at = array->length;
    if (at + (argc - 1) >= INT32_MAX)
        return;
    StampScope stamp(array->ownerStamp);
    for (int32_t i = argc - 1; i >= 1; --i)
        RValue_SetIndexed(&args[0], &args[i], nullptr, int32_t(at + i - 1));
}

void F_ArrayPop(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    ScriptArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr || array->length < 1 || array->items == nullptr)
        return;
    RValue_Assign(&result, &array->items[array->length - 1]);
    RemoveItems(array, array->length - 1, 1);
}

void F_ArrayShift(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    ScriptArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr || array->length < 1 || array->items == nullptr)
        return;
    if (array->ownerStamp == 0)
        array->ownerStamp = ArrayOwner_Current;
    RValue_Assign(&result, &array->items[0]);
    RemoveItems(array, 0, 1);
}

void F_ArrayInsert(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) {
        Error_Raise("array_insert :: takes at least 3 arguments.");
        return;
    }
    ScriptArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr)
        return;
    int64_t index = Arg_GetInt32(args, 1);
    const int64_t length = array->length;
    if (index < -length)
        index = -length;
    if (index < 0)
        index += length;
    const int64_t m = argc - 2;
    const int64_t end = index > length ? index + m : length + m;
    if (end >= INT32_MAX)
        return;
    ScriptArray_Resize(array, int32_t(length + m));
    if (array->length != length + m)
        return;
    if (index < length) {
        std::memmove(array->items + index + m, array->items + index, size_t(length - index) * sizeof(RValue));
        std::memset(array->items + index, 0, size_t(m) * sizeof(RValue));
    }
    StampScope stamp(array->ownerStamp);
    for (int64_t i = m - 1; i >= 0; --i)
        RValue_SetIndexed(&args[0], &args[2 + i], nullptr, int32_t(index + i));
}

void F_ArrayDelete(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) {
        Error_Raise("array_delete :: takes 3 arguments.");
        return;
    }
    ScriptArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr || array->length == 0)
        return;
    // Index and number are read before the length: reading one may run script code that resizes the array.
    const double index = Arg_GetReal(args, 1), number = Arg_GetReal(args, 2);
    const ArrayRange range = ArrayRange_Resolve(index, number, array->length);
    if (range.count > 0)
        RemoveItems(array, range.Lowest(), range.count);
}

// ---- first and last ----

void FirstOrLast(RValue& result, RValue* args, bool last) {
    if (RValue_GetKind(&args[0]) != RVK_Array) {
        Error_Raise("%s :: argument %d is not an array", Function_CurrentName(), 0);
        return;
    }
    const ScriptArray* array = args[0].arr;
    if (array != nullptr && array->length > 0 && array->items != nullptr)
        RValue_Assign(&result, &array->items[last ? array->length - 1 : 0]);
}

void F_ArrayFirst(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    FirstOrLast(result, args, false);
}
void F_ArrayLast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    FirstOrLast(result, args, true);
}

// ---- sorting ----

// The built-in orders of one kind of values: numbers and bools compare by the real rule inline (the common case
// of a numeric array); other values through the value comparison.
bool AllReal(const ScriptArray* array) {
    for (int32_t i = 0; i < array->length; ++i) {
        const uint32_t k = RValue_GetKind(&array->items[i]);
        if (k != RVK_Number && k != RVK_Bool)
            return false;
    }
    return true;
}

// RValue_Compare (a, b, epsilon) < 0 for two numbers: a NaN difference of anything but the same infinity twice
// is unordered, which sorts as "before".
inline bool RealBefore(double a, double b, double epsilon) {
    const double d = a - b;
    if (std::isnan(d))
        return !(std::isinf(a) && std::isinf(b));
    return std::fabs(d) > epsilon && d < 0;
}
// RValue_Compare (a, b, epsilon) > 0 for two numbers.
inline bool RealAfter(double a, double b, double epsilon) {
    const double d = a - b;
    return !std::isnan(d) && std::fabs(d) > epsilon && d > 0;
}

void SortBuiltIn(ScriptArray* array, bool ascending) {
    const size_t n = size_t(array->length);
    if (n < 2 || array->items == nullptr)
        return;
    // The slots are sorted in a bitwise copy and written back whole: a comparison that raises leaves the array
    // as it was. No script code runs here, so the values cannot change meanwhile.
    std::vector<RValue> work(array->items, array->items + n);
    const double e = g_VMEpsilon;
    if (AllReal(array)) {
        if (ascending)
            ArraySort_Merge(work.data(), n,
                            [e](const RValue& a, const RValue& b) { return RealBefore(a.real, b.real, e); });
        else
            ArraySort_Merge(work.data(), n,
                            [e](const RValue& a, const RValue& b) { return RealAfter(a.real, b.real, e); });
    } else if (ascending) {
        ArraySort_Merge(work.data(), n,
                        [](const RValue& a, const RValue& b) { return ArraySort_CompareAscending(&a, &b) < 0; });
    } else {
        ArraySort_Merge(work.data(), n,
                        [](const RValue& a, const RValue& b) { return ArraySort_CompareDescending(&a, &b) < 0; });
    }
    std::memcpy(array->items, work.data(), n * sizeof(RValue));
}

void SortWithFunction(RValue* arrayValue, const RValue* function, CInstance* self, CInstance* other) {
    ScriptArray* array = arrayValue->arr;
    const int32_t n = array->length;
    if (n < 2 || array->items == nullptr)
        return;
    // The compare function may change the array: the sort works on positions into copies of the values (each
    // with its reference), which are written back only when the array still has its length afterwards.
    HeldValues values;
    values.v.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        values.Push(&array->items[i]);
    HeldValue callee(function);
    ScriptCallback callback(reinterpret_cast<ScriptObject*>(self), reinterpret_cast<ScriptObject*>(other), &callee.v);
    ArraySortContext context{&callback, false};
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    ArraySort_Merge(order.data(), order.size(), [&](int32_t a, int32_t b) {
        return ArraySort_CompareWithFunction(&context, &values.v[size_t(a)], &values.v[size_t(b)]) < 0;
    });
    if (context.stopped || arrayValue->arr != array || array->length != n || array->items == nullptr)
        return;
    GCContainerScope container(array->owner);
    for (int32_t i = 0; i < n; ++i)
        RValue_Assign(&array->items[i], &values.v[size_t(order[size_t(i)])]);
}

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args) {
    ScriptArray* array = Arg_GetArray(args, 0, true);
    if (RValue_GetKind(&args[1]) == RVK_Bool) {
        if (array != nullptr)
            SortBuiltIn(array, args[1].real != 0.0);
        return;
    }
    RValue* function = Arg_GetMethod(args, 1, self, other);
    if (array == nullptr || function == nullptr)
        return;
    HeldValue held(&args[0]); // keeps the array while script code runs
    SortWithFunction(&held.v, function, self, other);
}

// ---- shuffling ----

// 8 x count swaps at positions drawn from the shared generator, counted from items[0].
void ShuffleRun(RValue* items, int32_t count) {
    if (count < 1)
        return;
    const uint32_t n = uint32_t(count);
    for (uint64_t s = 0; s < 8ull * n; ++s) {
        const uint32_t r1 = Random_Next();
        const uint32_t r2 = Random_Next();
        RValue t = items[r2 % n];
        items[r2 % n] = items[r1 % n];
        items[r1 % n] = t;
    }
}

void F_ArrayShuffle(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1 || RValue_GetKind(&args[0]) != RVK_Array) {
        Error_Raise("%s :: argument %d is not an array", Function_CurrentName(), 0);
        return;
    }
    ScriptArray* source = args[0].arr;
    if (source == nullptr)
        return;
    const ArrayRange range = ArrayRange_FromArgs(argc, args, 1, source);
    ScriptArray* copy = Array_NewResult(&result);
    if (copy == nullptr || range.count <= 0)
        return;
    ScriptArray_Resize(copy, range.count);
    if (copy->length != range.count)
        return;
    GCContainerScope container(copy->owner);
    for (int32_t k = 0; k < range.count; ++k)
        RValue_Assign(&copy->items[k], &source->items[range.Lowest() + k]);
    ShuffleRun(copy->items, copy->length);
}

void F_ArrayShuffleExt(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1)
        return;
    ScriptArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr)
        return;
    const ArrayRange range = ArrayRange_FromArgs(argc, args, 1, array);
    if (range.count > 0)
        ShuffleRun(array->items + range.Lowest(), range.count);
}

} // namespace

void ArrayFunctions_Register() {
    Function_Add("array_equals", F_ArrayEquals, 2);
    Function_Add("array_create", F_ArrayCreate, -1);
    Builtin_Add<F_ArrayCreateExt, 2>("array_create_ext");
    Function_Add("array_copy", F_ArrayCopy, 5);
    Builtin_Add<F_ArrayResize, 2>("array_resize");
    Function_Add("array_push", F_ArrayPush, -1);
    Builtin_Add<F_ArrayPop, 1>("array_pop");
    Builtin_Add<F_ArrayShift, 1>("array_shift");
    Function_Add("array_insert", F_ArrayInsert, -1);
    Function_Add("array_delete", F_ArrayDelete, 3);
    Builtin_Add<F_ArrayFirst, 1>("array_first");
    Builtin_Add<F_ArrayLast, 1>("array_last");
    Builtin_Add<F_ArraySort, 2>("array_sort");
    Function_Add("array_shuffle", F_ArrayShuffle, -1);
    Function_Add("array_shuffle_ext", F_ArrayShuffleExt, -1);
}
