/*
 * Implements the script array built-ins that call a function per element, look values up, drop
 * duplicates, reverse and combine arrays. The callback built-ins fill a Walk through BeginWalk,
 * which checks the arguments and resolves the range, and then take one index at a time, rechecking
 * the array because script code may have changed it. Lookups compare with the g_VMEpsilon
 * tolerance, while the duplicate and set operations compare hash keys through KeyedValue, so the
 * two groups apply different rules of equality. New arrays are sized first, filled by StoreAt and,
 * where fewer values turn up than expected, trimmed at the end.
 */
#include "builtins/ArraySearchFunctions.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "builtins/ArrayFunctions.h"
#include "builtins/ArrayRange.h"
#include "script/BuiltinAdd.h"
#include "script/MathEpsilon.h"
#include "ds/RValueCompare.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptCallback.h"
#include "script/ScriptString.h"

namespace {

bool IsArray(const RValue* v) {
    return RValue_GetKind(v) == RVK_Array;
}

void RaiseNotArray(int32_t index) {
    Error_Raise("%s :: argument %d is not an array", Function_CurrentName(), index);
}

// Stores a copy of value into slot i of an array made by this call (inside its length).
void StoreAt(ScriptArray* array, int32_t i, const RValue* value) {
    // The scope names the array's owner as the container while the assignment runs, so it has to
    // be open before RValue_Assign. The index is not tested here; callers check it. The in-place
    // built-ins also pass the argument array itself.
    GCContainerScope container(array->owner);
    RValue_Assign(&array->items[i], value);
}

// A new result array of n slots (numbers 0).
ScriptArray* NewResultOf(RValue* result, int32_t n) {
    // When the resize falls short, null comes back although result already refers to the new
    // array, so a caller that just returns still answers with an array. With n 0 the resize is
    // skipped and an empty array is the normal outcome.
    ScriptArray* array = Array_NewResult(result);
    if (array != nullptr && n > 0)
        ScriptArray_Resize(array, n);
    return array != nullptr && array->length == std::max(n, 0) ? array : nullptr;
}

// ---- value keys ----

// A value under its value key (RValue_Hash). Two values are the same when their keys are equal, except that a
// string is the same only as a string of equal text: the key of a string is a 32-bit CRC, and texts that
// collide are still different values.
struct KeyedValue {
    // The value is borrowed, not referenced: it points at a slot of an argument array, so a set or
    // map of these entries is usable only while those slots stay where they are.
    uint64_t key;
    const RValue* value;
};
struct KeyedHash {
    // Hashing the key alone agrees with KeyedEqual, which never calls two values equal when their
    // keys differ. Strings with colliding keys share a bucket and are told apart there by their
    // text.
    size_t operator()(const KeyedValue& k) const { return std::hash<uint64_t>{}(k.key); }
};
struct KeyedEqual {
    bool operator()(const KeyedValue& a, const KeyedValue& b) const {
        if (a.key != b.key)
            return false;
        // A string and a non-string whose keys coincide stay different values. Two non-strings are
        // settled by the key alone.
        const bool sa = RValue_GetKind(a.value) == RVK_String, sb = RValue_GetKind(b.value) == RVK_String;
        if (sa != sb)
            return false;
        // One shared string object needs no look at its characters; only separate objects with the
        // same key reach strcmp.
        if (!sa || a.value->str == b.value->str)
            return true;
        return std::strcmp(ScriptString_Text(a.value->str), ScriptString_Text(b.value->str)) == 0;
    }
};
using KeySet = std::unordered_set<KeyedValue, KeyedHash, KeyedEqual>;
template <typename T> using KeyMap = std::unordered_map<KeyedValue, T, KeyedHash, KeyedEqual>;

// The hash is computed once here and kept with the pointer, so later probes of the set or map do
// not hash the value again.
KeyedValue Keyed(const RValue* v) {
    return KeyedValue{RValue_Hash(v), v};
}

// ---- the callback walks ----

// The array and range of a callback built-in after the common checks (argument 0, the function, storage).
struct Walk {
    ScriptArray* array = nullptr;
    // Holds a reference of its own for the whole walk, so script code that drops the original
    // function value does not release it. Being declared before callback, it is also destroyed
    // after it.
    HeldValue function;
    std::optional<ScriptCallback> callback; // of function, made once it is read
    ArrayRange range;
};

// Only array_reduce tells Stop from Empty, because there an empty range without an initial value
// is an error. The other walks return on both.
enum class Begin {
    Stop,  // argument 0 or the function was refused, or the array has no storage: the preset result stands
    Empty, // the range selects nothing
    Go,
};

// rangeAt is the position of the offset argument, with the length right after it: 2 for the other
// walks, 3 for array_reduce, whose argument 2 is the initial value. With inPlace set, the array is
// fetched through the accessor that also raises the error, so RaiseNotArray is called only in the
// read-only case.
Begin BeginWalk(int32_t argc, RValue* args, CInstance* self, CInstance* other, bool inPlace, int32_t rangeAt, Walk* w) {
    bool isArray = IsArray(&args[0]);
    if (inPlace) {
        // Also refuses an immutable array.
        w->array = Arg_GetArray(args, 0, true);
        isArray = isArray && (args[0].arr == nullptr || w->array != nullptr);
    } else if (!isArray) {
        RaiseNotArray(0);
    } else {
        w->array = args[0].arr;
    }
    // Read also when argument 0 was refused, so that a bad function raises its own error as well.
    RValue* function = Arg_GetMethod(args, 1, self, other);
    if (!isArray || function == nullptr || w->array == nullptr)
        return Begin::Stop;
    // The callback is built from the address of w->function.v, so the copy must be in place first.
    RValue_Copy(&w->function.v, function);
    w->callback.emplace(reinterpret_cast<ScriptObject*>(self), reinterpret_cast<ScriptObject*>(other), &w->function.v);
    // The range is measured once, before the first call of the function. A callback that appends
    // elements therefore does not lengthen the walk, and one that shortens the array is caught by
    // the length test at each visit.
    w->range = ArrayRange_FromArgs(argc, args, rangeAt, w->array);
    return w->range.count > 0 ? Begin::Go : Begin::Empty;
}

// Calls the function for the element at index (a copy of what the array holds now) and its index; false when
// the index has left the array (a callback shortened it) or a script exception is pending.
bool Visit(Walk& w, int32_t index, RValue* element, RValue* answer) {
    if (index < 0 || index >= w.array->length || w.array->items == nullptr)
        return false;
    // RValue_Copy writes without releasing, so the element left from the previous visit has to be
    // cleared first. The fresh copy keeps the value alive during the call even if the callback
    // overwrites its slot.
    RValue_Clear(element);
    RValue_Copy(element, &w.array->items[index]);
    // The argument slot shares the reference held by element instead of taking another, so nothing
    // is released here after the call.
    RValue callArgs[2] = {*element, RValue_Real(double(index))};
    return ArrayCallback_Call(*w.callback, 2, callArgs, answer);
}

// Answers with the array index, not the position in the walk. For six elements with offset -1 and
// length -3 the walk visits 5, 4 and 3, so a match on the second visit gives 4. A walk that ends
// early through an exception or a shortened array leaves -1.
void F_ArrayFindIndex(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    Walk w;
    if (BeginWalk(argc, args, self, other, false, 2, &w) != Begin::Go)
        return;
    HeldValue element, answer;
    for (int32_t k = 0; k < w.range.count; ++k) {
        const int32_t i = w.range.At(k);
        if (!Visit(w, i, &element.v, &answer.v))
            return;
        if (RValue_ToBool(&answer.v)) {
            result = RValue_Real(double(i));
            return;
        }
    }
}

// One loop serves both questions: the result is preset to all, and the first answer that differs
// from all flips it and ends the walk. An empty range therefore gives true for array_all and false
// for array_any, and so does a walk cut short before a deciding answer.
void AnyOrAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args, bool all) {
    result = RValue_Bool(all);
    Walk w;
    if (BeginWalk(argc, args, self, other, false, 2, &w) != Begin::Go)
        return;
    HeldValue element, answer;
    for (int32_t k = 0; k < w.range.count; ++k) {
        if (!Visit(w, w.range.At(k), &element.v, &answer.v))
            return;
        // For array_any (all false) the first true answer decides; for array_all (all true) the
        // first false one does. The remaining elements are not visited.
        if (RValue_ToBool(&answer.v) != all) {
            result = RValue_Bool(!all);
            return;
        }
    }
}

void F_ArrayAny(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    AnyOrAll(result, self, other, argc, args, false);
}
void F_ArrayAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    AnyOrAll(result, self, other, argc, args, true);
}

// The callback's answer is ignored, so returning false does not end the walk; a pending exception
// or an index outside the array does.
void F_ArrayForeach(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    Walk w;
    if (BeginWalk(argc, args, self, other, false, 2, &w) != Begin::Go)
        return;
    HeldValue element, answer;
    for (int32_t k = 0; k < w.range.count; ++k)
        if (!Visit(w, w.range.At(k), &element.v, &answer.v))
            return;
}

void F_ArrayReduce(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    Walk w;
    // Presence is judged by the argument count and not by the value, so an undefined passed
    // explicitly still counts as the initial value.
    const bool initial = argc >= 3;
    const Begin begin = BeginWalk(argc, args, self, other, false, 3, &w);
    if (begin == Begin::Stop)
        return;
    if (begin == Begin::Empty) {
        if (initial)
            RValue_Assign(&result, &args[2]);
        else
            Error_Raise("array_reduce :: called with both empty array and no initial value");
        return;
    }
    HeldValue accumulator, answer;
    int32_t k = 0;
    if (initial) {
        // Without an initial value the first element visited seeds the accumulator and the calls
        // begin with the second. Summing [5, 6, 7] calls the function with (5, 6, 1) and (11, 7,
        // 2) and gives 18; a range of one element is returned without any call.
        RValue_Copy(&accumulator.v, &args[2]);
    } else {
        RValue_Copy(&accumulator.v, &w.array->items[w.range.At(0)]);
        k = 1;
    }
    for (; k < w.range.count; ++k) {
        const int32_t i = w.range.At(k);
        // A callback may have shortened the array. The walk then ends, but the value accumulated
        // so far is still returned, unlike after an exception, where result is not assigned.
        if (i >= w.array->length || w.array->items == nullptr)
            break;
        HeldValue element(&w.array->items[i]);
        // The accumulator and the element are lent to the call; their HeldValue owners keep the
        // references until it returns.
        RValue callArgs[3] = {accumulator.v, element.v, RValue_Real(double(i))};
        if (!ArrayCallback_Call(*w.callback, 3, callArgs, &answer.v))
            return;
        RValue_Assign(&accumulator.v, &answer.v);
    }
    RValue_Assign(&result, &accumulator.v);
}

void F_ArrayFilter(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    ScriptArray* out = NewResultOf(&result, 0);
    Walk w;
    if (out == nullptr || BeginWalk(argc, args, self, other, false, 2, &w) != Begin::Go)
        return;
    // Sized for the case that every element is kept, then cut to the number really kept after the
    // loop. The loop is left with break rather than return so that this cut also happens when the
    // walk stops early.
    ScriptArray_Resize(out, w.range.count);
    HeldValue element, answer;
    int32_t kept = 0;
    for (int32_t k = 0; k < w.range.count; ++k) {
        if (!Visit(w, w.range.At(k), &element.v, &answer.v))
            break;
        if (RValue_ToBool(&answer.v) && kept < out->length)
            StoreAt(out, kept++, &element.v);
    }
    ScriptArray_Resize(out, kept);
}

// Packs the accepted elements into the front of the range, in walk order, and answers with their
// number. The array keeps its length and the slots behind the packed ones keep their old values:
// keeping the even numbers of [1, 2, 3, 4] leaves [2, 4, 3, 4] and returns 2.
void F_ArrayFilterExt(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    Walk w;
    if (BeginWalk(argc, args, self, other, true, 2, &w) != Begin::Go)
        return;
    HeldValue element, answer;
    int32_t kept = 0;
    for (int32_t k = 0; k < w.range.count; ++k) {
        if (!Visit(w, w.range.At(k), &element.v, &answer.v))
            break;
        if (!RValue_ToBool(&answer.v))
            continue;
        // kept never runs ahead of k, so the slot written has already been visited and no unread
        // element is lost. In a backward walk packing starts at the high end: the same even filter
        // from offset 3 with length -4 leaves [1, 2, 2, 4].
        const int32_t at = w.range.At(kept++);
        // The length is tested again because the callback ran after Visit made its own test.
        if (at < w.array->length && w.array->items != nullptr)
            StoreAt(w.array, at, &element.v);
    }
    result = RValue_Real(double(kept));
}

void F_ArrayMap(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    ScriptArray* out = NewResultOf(&result, 0);
    if (argc < 2) {
        Error_Raise("array_map : requires at least 2 arguments");
        return;
    }
    Walk w;
    if (out == nullptr || BeginWalk(argc, args, self, other, false, 2, &w) != Begin::Go)
        return;
    ScriptArray_Resize(out, w.range.count);
    HeldValue element, answer;
    // Answers are stored by walk position, so a backward walk yields them in reverse array order.
    // If the walk stops early the result is not trimmed: it keeps the full range count, and the
    // slots not reached stay at 0.
    for (int32_t k = 0; k < w.range.count && k < out->length; ++k) {
        if (!Visit(w, w.range.At(k), &element.v, &answer.v))
            return;
        StoreAt(out, k, &answer.v);
    }
}

void F_ArrayMapExt(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    Walk w;
    if (BeginWalk(argc, args, self, other, true, 2, &w) != Begin::Go)
        return;
    HeldValue element, answer;
    // The count replaced: the range's count, unless a callback shortened the array and the walk stopped early.
    int32_t replaced = 0;
    for (int32_t k = 0; k < w.range.count; ++k) {
        const int32_t i = w.range.At(k);
        if (!Visit(w, i, &element.v, &answer.v))
            break;
        // The callback may have removed this very slot. Its answer is then neither stored nor
        // counted, and the next Visit decides whether the walk can continue; a backward walk can
        // still reach lower indices.
        if (i < w.array->length && w.array->items != nullptr) {
            StoreAt(w.array, i, &answer.v);
            ++replaced;
        }
    }
    result = RValue_Real(double(replaced));
}

// Copies the leading run of accepted elements and stops at the first refusal, where array_filter
// would go on: with an even test, [2, 4, 5, 6] gives [2, 4].
void F_ArrayCopyWhile(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    ScriptArray* out = NewResultOf(&result, 0);
    Walk w;
    if (out == nullptr || BeginWalk(argc, args, self, other, false, 2, &w) != Begin::Go)
        return;
    ScriptArray_Resize(out, w.range.count);
    HeldValue element, answer;
    int32_t copied = 0;
    for (int32_t k = 0; k < w.range.count; ++k) {
        // The answer is looked at only after Visit succeeded. A refusal, an exception and a
        // shortened array all end at the trim below, so what was copied until then is kept.
        if (!Visit(w, w.range.At(k), &element.v, &answer.v) || !RValue_ToBool(&answer.v))
            break;
        if (copied < out->length)
            StoreAt(out, copied++, &element.v);
    }
    ScriptArray_Resize(out, copied);
}

// ---- searches ----

// The index of the first element in walk order equal to value, or -1; false when argument 0 is no array.
bool FindEqual(int32_t argc, RValue* args, int32_t* found) {
    *found = -1;
    if (!IsArray(&args[0])) {
        RaiseNotArray(0);
        return false;
    }
    const ScriptArray* array = args[0].arr;
    if (array == nullptr)
        return true;
    // The range arguments come after the value searched for, hence position 2. Reading them may
    // run script code, so no element is touched before this line.
    const ArrayRange range = ArrayRange_FromArgs(argc, args, 2, array);
    for (int32_t k = 0; k < range.count; ++k) {
        const int32_t i = range.At(k);
        // Numbers that differ by no more than g_VMEpsilon count as equal here, so a hit need not
        // be bitwise identical to the value searched for.
        if (RValue_Compare(&array->items[i], &args[1], g_VMEpsilon) == 0) {
            *found = i;
            return true;
        }
    }
    return true;
}

void F_ArrayGetIndex(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    int32_t found;
    if (FindEqual(argc, args, &found))
        result = RValue_Real(double(found));
}

void F_ArrayContains(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Bool(false);
    int32_t found;
    if (FindEqual(argc, args, &found))
        result = RValue_Bool(found >= 0);
}

// Both arguments are checked before returning, so two wrong ones raise two errors, for index 0 and
// index 1. Argument 2 chooses between one match being enough and the counting mode, which moves
// the range arguments to 3 and 4.
void F_ArrayContainsExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Bool(false);
    bool arrays = true;
    for (int32_t i = 0; i < 2; ++i)
        if (!IsArray(&args[i])) {
            RaiseNotArray(i);
            arrays = false;
        }
    if (!arrays || args[0].arr == nullptr || args[1].arr == nullptr)
        return;
    const ScriptArray* array = args[0].arr;
    const ScriptArray* values = args[1].arr;
    // An empty list of values is contained in every array, even an empty one. This is decided
    // before the mode and the range are read.
    if (values->length == 0) {
        result = RValue_Bool(true);
        return;
    }
    const bool all = argc >= 3 && Arg_GetBool(args, 2);
    const ArrayRange range = ArrayRange_FromArgs(argc, args, 3, array);
    int32_t matched = 0;
    for (int32_t k = 0; k < range.count; ++k) {
        const RValue* element = &array->items[range.At(k)];
        for (int32_t j = 0; j < values->length; ++j) {
            if (RValue_Compare(element, &values->items[j], g_VMEpsilon) != 0)
                continue;
            // In the default mode a single equal pair settles the answer and ends both loops.
            if (!all) {
                result = RValue_Bool(true);
                return;
            }
            ++matched;
            break;
        }
    }
    result = RValue_Bool(all && matched == values->length);
}

// ---- without duplicates ----

// The distinct values of the range in walk order (first occurrence kept).
bool DistinctOfRange(int32_t argc, RValue* args, bool inPlace, ScriptArray** array, ArrayRange* range,
                     std::vector<const RValue*>* distinct) {
    *array = nullptr;
    // The in-place caller needs an array it may write to, which Arg_GetArray checks; the copying
    // caller takes the argument as it is.
    if (inPlace) {
        *array = Arg_GetArray(args, 0, true);
    } else if (!IsArray(&args[0])) {
        RaiseNotArray(0);
    } else {
        *array = args[0].arr;
    }
    if (*array == nullptr)
        return false;
    *range = ArrayRange_FromArgs(argc, args, 1, *array);
    KeySet seen;
    seen.reserve(size_t(std::max(range->count, 0)));
    // The collected pointers refer to slots of the array itself. They stay usable only until it is
    // resized or those slots are overwritten, so callers copy the values out before that can
    // happen.
    for (int32_t k = 0; k < range->count; ++k) {
        const RValue* v = &(*array)->items[range->At(k)];
        // insert reports true only for a key not yet in the set, which keeps the first occurrence
        // in walk order and drops later ones.
        if (seen.insert(Keyed(v)).second)
            distinct->push_back(v);
    }
    return true;
}

void F_ArrayUnique(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ScriptArray* array;
    ArrayRange range;
    std::vector<const RValue*> distinct;
    if (!DistinctOfRange(argc, args, false, &array, &range, &distinct))
        return;
    // No result has more values than the range, so this size is enough for the stores below, and
    // the last resize cuts it to the distinct count.
    ScriptArray* out = NewResultOf(&result, range.count + 1);
    if (out == nullptr)
        return;
    for (size_t i = 0; i < distinct.size(); ++i)
        StoreAt(out, int32_t(i), distinct[i]);
    ScriptArray_Resize(out, int32_t(distinct.size()));
}

// Shortens nothing: the distinct values go to the first positions of the range, the rest of the
// array stays, and the returned count tells how many are valid. [3, 3, 5, 3] becomes [3, 5, 5, 3]
// with result 2.
void F_ArrayUniqueExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    ScriptArray* array;
    ArrayRange range;
    std::vector<const RValue*> distinct;
    if (!DistinctOfRange(argc, args, true, &array, &range, &distinct))
        return;
    // The distinct values are copied out before any slot of the range is written.
    std::vector<HeldValue> values(distinct.size());
    for (size_t i = 0; i < distinct.size(); ++i)
        RValue_Copy(&values[i].v, distinct[i]);
    // Positions go through At, so for a backward range the distinct values are laid down from its
    // high end towards index 0.
    for (size_t i = 0; i < values.size(); ++i)
        StoreAt(array, range.At(int32_t(i)), &values[i].v);
    result = RValue_Real(double(values.size()));
}

// ---- reversing ----

void F_ArrayReverse(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (!IsArray(&args[0])) {
        RaiseNotArray(0);
        return;
    }
    const ScriptArray* array = args[0].arr;
    if (array == nullptr)
        return;
    const ArrayRange range = ArrayRange_FromArgs(argc, args, 1, array);
    ScriptArray* out = NewResultOf(&result, range.count);
    if (out == nullptr)
        return;
    // The walk order is reversed, not the array order. For a backward range the two reversals
    // cancel out: [a, b, c] with offset 2 and length -3 is visited as c, b, a and comes out as [a,
    // b, c].
    for (int32_t k = 0; k < range.count; ++k)
        StoreAt(out, range.count - 1 - k, &array->items[range.At(k)]);
}

void F_ArrayReverseExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    ScriptArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr)
        return;
    const ArrayRange range = ArrayRange_FromArgs(argc, args, 1, array);
    // Whole 16-byte slots change places: no value is copied and no reference count moves.
    for (int32_t k = 0; k < range.count / 2; ++k)
        std::swap(array->items[range.At(k)], array->items[range.At(range.count - 1 - k)]);
    // The count covers the whole range, including the middle element of an odd one, which stays in
    // place: with 5 elements two pairs are swapped and the result is 5.
    result = RValue_Real(double(range.count));
}

// ---- combining ----

bool NeedsTwo(int32_t argc, const char* name) {
    // Runs before a result array is made, so a call with too few arguments leaves result
    // untouched. It also guarantees that argument 1 exists.
    if (argc >= 2)
        return true;
    Error_Raise("%s :: needs at least 2 arguments to operate on", name);
    return false;
}

void F_ArrayConcat(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (!NeedsTwo(argc, "array_concat"))
        return;
    ScriptArray* out = NewResultOf(&result, 0);
    if (out == nullptr)
        return;
    // The total is summed in 64 bits, since several int32 lengths can exceed int32 together.
    // Everything is checked before the output grows, so a refused argument or an oversized total
    // leaves an empty array.
    int64_t total = 0;
    for (int32_t i = 0; i < argc; ++i) {
        if (!IsArray(&args[i])) {
            RaiseNotArray(i);
            return;
        }
        if (args[i].arr == nullptr)
            return;
        total += args[i].arr->length;
    }
    if (total >= INT32_MAX)
        return;
    ScriptArray_Resize(out, int32_t(total));
    if (out->length != total)
        return;
    // From the very last element to the very first.
    int64_t at = total;
    // For lengths 2 and 3, at starts at 5: the second array fills slots 4 to 2, then the first
    // fills 1 and 0.
    for (int32_t i = argc; i-- > 0;) {
        const ScriptArray* a = args[i].arr;
        for (int32_t k = a->length; k-- > 0;)
            StoreAt(out, int32_t(--at), &a->items[k]);
    }
}

void F_ArrayUnion(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (!NeedsTwo(argc, "array_union"))
        return;
    ScriptArray* out = NewResultOf(&result, 0);
    if (out == nullptr)
        return;
    // One set spans all arguments, so a value is taken from the first array that has it: [1, 2]
    // and [2, 3] give [1, 2, 3]. Both containers point into the argument arrays, which the stores
    // into the new array do not disturb.
    KeySet seen;
    std::vector<const RValue*> values;
    for (int32_t i = 0; i < argc; ++i) {
        if (!IsArray(&args[i])) {
            RaiseNotArray(i);
            return;
        }
        const ScriptArray* a = args[i].arr;
        if (a == nullptr)
            return;
        for (int32_t k = 0; k < a->length; ++k)
            if (seen.insert(Keyed(&a->items[k])).second)
                values.push_back(&a->items[k]);
    }
    ScriptArray_Resize(out, int32_t(values.size()));
    if (size_t(out->length) != values.size())
        return;
    for (size_t i = values.size(); i-- > 0;)
        StoreAt(out, int32_t(i), values[i]);
}

// Keeps the order of argument 0 and stores each common value once. For [1, 2, 2, 3], [2, 3] and
// [2, 4], argument 1 counts 2 and 3 as 1, argument 2 raises only 2 to 2, and since argc - 1 is 2
// the result is [2].
void F_ArrayIntersection(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (!NeedsTwo(argc, "array_intersection"))
        return;
    ScriptArray* out = NewResultOf(&result, 0);
    if (out == nullptr)
        return;
    // For each value key, the last argument in which it was counted: counted in argument j only when it was
    // counted in every argument before (1 .. j - 1).
    KeyMap<int32_t> counted;
    int32_t shortest = INT32_MAX;
    for (int32_t j = 1; j < argc; ++j) {
        if (!IsArray(&args[j])) {
            RaiseNotArray(j);
            return;
        }
        const ScriptArray* a = args[j].arr;
        if (a == nullptr)
            return;
        shortest = std::min(shortest, a->length);
        for (int32_t k = 0; k < a->length; ++k) {
            const KeyedValue key = Keyed(&a->items[k]);
            if (j == 1) {
                // Argument 1 opens the entries; later arguments can only raise existing ones, so a
                // value missing here is out for good.
                counted[key] = 1;
                continue;
            }
            auto it = counted.find(key);
            // A repeat within the same argument finds j instead of j - 1 and changes nothing, so
            // duplicates cannot make up for an argument that lacks the value.
            if (it != counted.end() && it->second == j - 1)
                it->second = j;
        }
    }
    // Argument 0 is checked last, so a wrong later argument raises its error first and argument 0
    // is then not reported.
    if (!IsArray(&args[0])) {
        RaiseNotArray(0);
        return;
    }
    const ScriptArray* first = args[0].arr;
    if (first == nullptr)
        return;
    // The values stored are distinct and occur in every argument, so they cannot outnumber the
    // shortest array.
    ScriptArray_Resize(out, std::min(shortest, first->length) + 1);
    int32_t stored = 0;
    for (int32_t k = 0; k < first->length; ++k) {
        auto it = counted.find(Keyed(&first->items[k]));
        if (it == counted.end() || it->second != argc - 1)
            continue;
        it->second = -1; // its repeats are not stored again
        if (stored < out->length)
            StoreAt(out, stored++, &first->items[k]);
    }
    ScriptArray_Resize(out, stored);
}

} // namespace

// The template number has to cover the highest argument a function reads, such as 5 for
// array_reduce with array, function, initial value, offset and length. The last three are added
// unpadded because they read exactly the arguments passed.
void ArraySearchFunctions_Register() {
    // Registered for any count; the calls see their arguments padded with undefined to the most they read.
    Builtin_Add<F_ArrayFindIndex, 4>("array_find_index", -1);
    Builtin_Add<F_ArrayGetIndex, 4>("array_get_index", -1);
    Builtin_Add<F_ArrayContains, 4>("array_contains", -1);
    Builtin_Add<F_ArrayContainsExt, 5>("array_contains_ext", -1);
    Builtin_Add<F_ArrayAny, 4>("array_any", -1);
    Builtin_Add<F_ArrayAll, 4>("array_all", -1);
    Builtin_Add<F_ArrayForeach, 4>("array_foreach", -1);
    Builtin_Add<F_ArrayReduce, 5>("array_reduce", -1);
    Builtin_Add<F_ArrayFilter, 4>("array_filter", -1);
    Builtin_Add<F_ArrayFilterExt, 4>("array_filter_ext", -1);
    Builtin_Add<F_ArrayMap, 4>("array_map", -1);
    Builtin_Add<F_ArrayMapExt, 4>("array_map_ext", -1);
    Builtin_Add<F_ArrayCopyWhile, 4>("array_copy_while", -1);
    Builtin_Add<F_ArrayUnique, 3>("array_unique", -1);
    Builtin_Add<F_ArrayUniqueExt, 3>("array_unique_ext", -1);
    Builtin_Add<F_ArrayReverse, 3>("array_reverse", -1);
    Builtin_Add<F_ArrayReverseExt, 3>("array_reverse_ext", -1);
    Function_Add("array_concat", F_ArrayConcat, -1);
    Function_Add("array_union", F_ArrayUnion, -1);
    Function_Add("array_intersection", F_ArrayIntersection, -1);
}
