#pragma once
// The core library's built-ins called by name over a game with the scripts of tests/builtins/LibraryScripts.h.
#include <string>
#include <vector>

#include "script/ConversionScope.h"
#include "script/Script.h"
#include "script/Variable.h"
#include "tests/builtins/CoreLibraryFixture.h"
#include "tests/builtins/LibraryScripts.h"

class LibraryTest : public CoreLibraryTest {
  protected:
    static constexpr int32_t kAdd = 100000, kIsEven = 100001, kCompare = 100002, kCompareRaise = 100003,
                             kCompareRandom = 100004, kCompareShrink = 100005, kNothing = 100006, kRecord = 100007,
                             kTwice = 100008;

    void Customise(std::vector<ObjectSpec>&) override { code_ = kLibraryScripts; }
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
