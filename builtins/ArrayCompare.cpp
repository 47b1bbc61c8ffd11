/*
 * Compares two arrays in depth with an explicit stack of array pairs, each with the index it will
 * compare next. A nested pair is pushed and finished before its parent goes on, and the first
 * difference ends the whole walk.
 */
#include "builtins/ArrayCompare.h"

#include <set>
#include <utility>
#include <vector>

#include "script/MathEpsilon.h"
#include "ds/RValueCompare.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"

namespace {

int32_t LengthOf(const ScriptArray* a) {
    return a != nullptr ? a->length : 0;
}

struct Frame {
    const ScriptArray* a;
    const ScriptArray* b;
    int32_t next; // the element compared next
};

} // namespace

int32_t ScriptArray_CompareDeep(const ScriptArray* a, const ScriptArray* b) {
    // Lengths decide before any element is read: 2 elements against 3 give 1.
    if (LengthOf(a) != LengthOf(b))
        return LengthOf(b) - LengthOf(a);
    std::vector<Frame> stack{{a, b, 0}};
    // The pairs on the stack: a pair met again closes a cycle and counts as equal.
    std::set<std::pair<const ScriptArray*, const ScriptArray*>> open{{a, b}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        // The length test comes before the items are read, so a null array, whose length is 0, is
        // never dereferenced.
        if (f.a == f.b || f.next >= LengthOf(f.a) || f.a->items == nullptr || f.b->items == nullptr) {
            open.erase({f.a, f.b});
            stack.pop_back();
            continue;
        }
        const RValue* x = &f.a->items[f.next];
        const RValue* y = &f.b->items[f.next];
        // Advance before the push below, which can reallocate the stack and leave f dangling.
        ++f.next;
        if (RValue_GetKind(x) == RVK_Array && RValue_GetKind(y) == RVK_Array) {
            if (LengthOf(x->arr) != LengthOf(y->arr))
                return LengthOf(y->arr) - LengthOf(x->arr);
            if (x->arr != y->arr && LengthOf(x->arr) > 0 && open.insert({x->arr, y->arr}).second)
                stack.push_back({x->arr, y->arr, 0});
            continue;
        }
        const int32_t r = RValue_Compare(y, x, g_VMEpsilon);
        if (r != 0)
            return r;
    }
    return 0;
}
