/*
 * Turns the optional offset and length of a script call into a bounded start, count and step, and
 * runs a callback while reporting whether the walk may go on. ArrayRange_FromArgs reads the
 * arguments and hands them to ArrayRange_Resolve.
 */
#include "builtins/ArrayRange.h"

#include <algorithm>
#include <cmath>

#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptCallback.h"
#include "script/ZQBVLException.h"

ArrayRange ArrayRange_Resolve(double offset, double length, int64_t n) {
    ArrayRange r;
    if (n <= 0)
        return r;
    if (std::isnan(offset))
        offset = 0;
    if (std::isnan(length))
        length = 0;
    // Clamping is done on doubles, so a huge or infinite value is bounded before its cast to an
    // integer. With n 5, offset -2 becomes 3, and length -10 then gives min(10, 4) = 4 elements,
    // indices 3 down to 0.
    offset = offset >= 0 ? std::min(offset, double(n - 1)) : std::max(offset + double(n), 0.0);
    const int64_t start = int64_t(offset);
    int64_t count;
    if (length >= 0) {
        count = int64_t(std::min(length, double(n - start)));
        r.step = 1;
    } else {
        count = int64_t(std::min(-length, double(start + 1)));
        r.step = -1;
    }
    if (count <= 0)
        return ArrayRange{};
    r.start = int32_t(start);
    r.count = int32_t(count);
    return r;
}

ArrayRange ArrayRange_FromArgs(int32_t argc, RValue* args, int32_t at, const ScriptArray* array) {
    const double offset = argc > at ? Arg_GetReal(args, at) : 0.0;
    const bool lengthGiven = argc > at + 1;
    const double length = lengthGiven ? Arg_GetReal(args, at + 1) : 0.0;
    const int32_t n = array->length;
    return ArrayRange_Resolve(offset, lengthGiven ? length : double(n), n);
}

bool ArrayCallback_Call(ScriptCallback& callback, int32_t argc, RValue* args, RValue* result) {
    callback.Call(result, argc, args);
    return !g_ExceptionPending;
}
