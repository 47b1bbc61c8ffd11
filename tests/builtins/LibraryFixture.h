#pragma once
// The core library's built-ins called by name over a game with a few scripts the callback built-ins call:
//
//   100000 add(a, b)          a + b
//   100001 is_even(x)         x mod 2 == 0
//   100002 compare(a, b)      a - b
//   100003 compare_raise(a,b) raises "Cannot apply sqrt to negative number."
//   100004 compare_random     a random -1, 0 or 1 (no consistent order)
//   100005 compare_shrink     empties global.sorted, then a - b
//   100006 nothing            returns nothing
//   100007 record(key, value) appends key to global.keys, gives value back
//   100008 twice(x)           x * 2
#include <string>
#include <vector>

#include "script/ConversionScope.h"
#include "script/Script.h"
#include "script/Variable.h"
#include "tests/builtins/CoreLibraryFixture.h"

class LibraryTest : public CoreLibraryTest {
  protected:
    static constexpr int32_t kAdd = 100000, kIsEven = 100001, kCompare = 100002, kCompareRaise = 100003,
                             kCompareRandom = 100004, kCompareShrink = 100005, kNothing = 100006, kRecord = 100007,
                             kTwice = 100008;

    void Customise(std::vector<ObjectSpec>&) override {
        code_ = R"(
.code bvl_Script_add args=3
.script bvl_Script_add
    push.v argscope.#0
    push.v argscope.#1
    add.v.v
    ret.v
.code bvl_Script_is_even args=2
.script bvl_Script_is_even
    push.v argscope.#0
    push.i 2
    mod.i.v
    push.i 0
    set.i.v eq
    conv.b.v
    ret.v
.code bvl_Script_compare args=2
.script bvl_Script_compare
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    ret.v
.code bvl_Script_compare_raise args=2
.script bvl_Script_compare_raise
    push.i -1
    conv.i.v
    call.i sqrt 1
    ret.v
.code bvl_Script_compare_random args=2
.script bvl_Script_compare_random
    push.i 1
    conv.i.v
    push.i -1
    conv.i.v
    call.i irandom_range 2
    ret.v
.code bvl_Script_compare_shrink args=2
.script bvl_Script_compare_shrink
    push.i 0
    conv.i.v
    push.v global.sorted
    call.i array_resize 2
    popz.v
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    ret.v
.code bvl_Script_nothing args=2
.script bvl_Script_nothing
    exit.i
.code bvl_Script_record args=2
.script bvl_Script_record
    push.v argscope.#0
    push.v global.keys
    call.i array_push 2
    popz.v
    push.v argscope.#1
    ret.v
.code bvl_Script_twice args=2
.script bvl_Script_twice
    push.v argscope.#0
    push.i 2
    mul.i.v
    ret.v
)";
    }
    void SetUp() override {
        CoreLibraryTest::SetUp();
        Script_PrepareAll();
    }
    void TearDown() override {
        for (RValue& v : held_)
            RValue_Free(&v);
        held_.clear();
        CoreLibraryTest::TearDown();
    }

    // A value that lives until the test ends (an array the calls change in place, for one).
    RValue& Keep(const Arg& a) {
        held_.push_back(a.Make());
        return held_.back();
    }
    // Sets global.name to a copy of the value.
    void SetGlobal(const char* name, const RValue& value) {
        RValue copy = RValue_Undefined();
        RValue_Copy(&copy, &value);
        Variable_Global_SetIndexed(Variable_GetId(name), kArrayNoIndex, &copy);
        RValue_Free(&copy);
    }
    RValue Global(const char* name) {
        RValue out = RValue_Unset();
        Variable_Global_Get(Variable_GetId(name), kArrayNoIndex, &out, false, false);
        return out;
    }

    std::deque<RValue> held_;
};
