#pragma once
// What the range-taking built-ins share: the rule that turns an optional offset and length into the elements to
// visit, and the call of a script function value for each element.
//
//   ArrayRange r = ArrayRange_Resolve(offset, length, array->length);
//   for (int32_t k = 0; k < r.count; ++k) visit(r.start + k * r.step);
//
// The offset is clamped into the array (past the end: the last element; before the start: the first), a
// negative offset counts from the end, and a negative length walks back towards index 0 from the offset,
// inclusive. A NaN offset reads as 0 and a NaN length selects nothing.
#include <cstdint>

struct RValue;
class CInstance;
struct ScriptArray;
class ScriptCallback;

struct ArrayRange {
    int32_t start = 0;
    int32_t count = 0; // 0: nothing is visited
    int32_t step = 1;  // +1 or -1

    int32_t At(int32_t k) const { return start + k * step; }
    // The lowest index of the range (start for a forward walk, the last one visited for a backward walk).
    int32_t Lowest() const { return step > 0 ? start : start - count + 1; }
};

// The range over n elements; count 0 when nothing is selected.
ArrayRange ArrayRange_Resolve(double offset, double length, int64_t n);
// The range of an array built-in whose offset is argument `at` and length argument `at` + 1, each read with
// Arg_GetReal only when the call passes it (the defaults: 0 and the whole length). Reading them may run script
// code (a struct's valueOf) that resizes the array, so its length is read after them.
ArrayRange ArrayRange_FromArgs(int32_t argc, RValue* args, int32_t at, const ScriptArray* array);

// Calls the function value of a callback (read with Arg_GetMethod; see script/ScriptCallback.h): a method with a
// bound struct runs with it as self and the caller's self as other, any other method with the caller's self and
// other; a value that is no method object is not called and its result stays undefined. The result is written
// into `result`, which holds nothing or is released first. False when a script exception is pending afterwards:
// the caller then stops its walk.
bool ArrayCallback_Call(ScriptCallback& callback, int32_t argc, RValue* args, RValue* result);
