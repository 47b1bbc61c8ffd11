// VM_ExecuteEach: one code block run for a source's selves in turn with one frame set-up. Each activation sees
// what VM_Execute's would (its self, a fresh run of the code, exit, a thrown value leaving, a debugger server), and
// the frame chain, the arguments and the value-stack pool are as they were once the selves are done.
#include <string>
#include <vector>

#include "VM_Harness.h"
#include "script/vm/VM.h"

namespace {

// The source's position: the code reads it through eachtest_index.
int32_t g_Index = -1;
void EachIndex(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(g_Index);
}

const std::string kEach = R"(
.code each
    call.i eachtest_index 0
    call.i vmtest_record 1
    popz.v
    call.i eachtest_index 0
    push.i 1
    set.i.v eq
    bf on
    call.i eachtest_mode 0
    push.i 1
    set.i.v eq
    bf throws
    exit.i
throws:
    call.i eachtest_mode 0
    push.i 2
    set.i.v eq
    bf on
    push.s "boom"
    conv.s.v
    call.i @@throw@@ 1
    popz.v
on:
    push.d 100
    call.i eachtest_index 0
    add.v.d
    call.i vmtest_record 1
    popz.v
)";

// What the activation of index 1 does: 1 exit, 2 throw.
int32_t g_Mode = 0;
void EachMode(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(g_Mode);
}

struct Selves {
    std::vector<CInstance*> selves;
    int32_t alone = -1; // the index the source marks to run alone
    std::vector<int32_t> ranAlone;
    std::vector<CInstance*> seenCurrent; // the current frame's self at each step of the source

    static CInstance* Next(void* context, bool* alone) {
        Selves& s = *static_cast<Selves*>(context);
        if (++g_Index >= static_cast<int32_t>(s.selves.size()))
            return nullptr;
        *alone = g_Index == s.alone;
        return s.selves[static_cast<size_t>(g_Index)];
    }
    static void RunAlone(void* context, CInstance*) {
        Selves& s = *static_cast<Selves*>(context);
        s.ranAlone.push_back(g_Index);
        s.seenCurrent.push_back(g_VMCurrentFrame ? g_VMCurrentFrame->self : nullptr);
    }
};

bool ServerExists() {
    return true;
}

struct EachCase {
    const char* name;
    int32_t mode;
    bool debugger;
    int32_t alone;
    std::vector<std::string> recorded;
    std::string raised; // the message that leaves VM_ExecuteEach, "" when none
};

class VMEachTest : public VMTest, public ::testing::WithParamInterface<EachCase> {
  protected:
    void SetUp() override {
        VMTest::SetUp();
        int32_t id;
        if (!Function_Find("eachtest_index", &id)) {
            Function_Add("eachtest_index", EachIndex, 0);
            Function_Add("eachtest_mode", EachMode, 0);
        }
    }
    void TearDown() override {
        g_VMDebug = {};
        g_ExceptionResume = {};
        g_ExceptionPending = false;
        VMTest::TearDown();
    }
};

} // namespace

TEST_P(VMEachTest, EachSelfRunsAsItsOwnActivation) {
    const EachCase& c = GetParam();
    ASSERT_TRUE(Load(kEach));
    if (c.debugger)
        g_VMDebug.serverExists = ServerExists;
    g_Mode = c.mode;
    g_Index = -1;
    Selves s;
    s.alone = c.alone;
    for (int i = 0; i < 3; ++i)
        s.selves.push_back(reinterpret_cast<CInstance*>(NewStruct()));
    RValue arg = RValue_Real(7);
    int64_t inUse0, free0, inUse1, free1;
    VMStack_Counts(&inUse0, &free0);
    std::string raised;
    try {
        VM_ExecuteEach(Code("each"), VMSelfSource{Selves::Next, Selves::RunAlone, &s}, 1, &arg);
    } catch (const ZQBVLException& e) {
        raised = Message(e);
    }
    std::vector<std::string> recorded;
    for (const RValue& v : VMTest_Recorded())
        recorded.push_back(VMTest_Describe(v));
    EXPECT_EQ(recorded, c.recorded);
    EXPECT_NE(raised.find(c.raised), std::string::npos) << "raised: " << raised;
    EXPECT_EQ(raised.empty(), c.raised.empty()) << raised;
    if (c.alone >= 0) {
        EXPECT_EQ(s.ranAlone, std::vector<int32_t>{c.alone});
        EXPECT_EQ(s.seenCurrent, std::vector<CInstance*>{nullptr})
            << "a self run alone finds the frame outside current";
    }
    EXPECT_EQ(g_VMCurrentFrame, nullptr);
    EXPECT_EQ(VM_Args(), nullptr);
    EXPECT_EQ(VM_ArgCount(), 0);
    VMStack_Counts(&inUse1, &free1);
    EXPECT_EQ(inUse1, inUse0) << "the value-stack block went back";
    EXPECT_GE(VMStack_Verify(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VMEachTest,
    ::testing::Values(
        EachCase{"RunsToTheEnd",
                 0,
                 false,
                 -1,
                 {"number 0", "number 100", "number 1", "number 101", "number 2", "number 102"},
                 ""},
        EachCase{"UnderADebuggerServer",
                 0,
                 true,
                 -1,
                 {"number 0", "number 100", "number 1", "number 101", "number 2", "number 102"},
                 ""},
        EachCase{"ExitEndsOneActivation",
                 1,
                 false,
                 -1,
                 {"number 0", "number 100", "number 1", "number 2", "number 102"},
                 ""},
        EachCase{"ExitUnderADebuggerServer",
                 1,
                 true,
                 -1,
                 {"number 0", "number 100", "number 1", "number 2", "number 102"},
                 ""},
        EachCase{"AThrowLeavesWithTheFrameUnlinked", 2, false, -1, {"number 0", "number 100", "number 1"}, "boom"},
        EachCase{
            "ASelfMarkedAloneIsHandedBack", 0, false, 1, {"number 0", "number 100", "number 2", "number 102"}, ""}),
    [](const ::testing::TestParamInfo<EachCase>& info) { return std::string(info.param.name); });
