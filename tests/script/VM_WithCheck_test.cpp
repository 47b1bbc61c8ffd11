// Malformed with blocks are refused before they run: the with frame on the value stack is made and taken only
// by pushenv and popenv, and code inside a block is checked like any other.
#include "VM_Harness.h"

namespace {

class VMWithCheckTest : public VMTest {};

const char* kMalformed = R"(
.code lonepop
lonebody:
    popenv lonebody
    exit.i
.code lonebreak
    popenv break
    exit.i
.code readframe
    push.i -1
    pushenv rend
rbody:
    popz.v
rend:
    popenv rbody
    exit.i
.code dupframe
    push.i -1
    pushenv dend
dbody:
    dup.v 0
    popz.v
    popz.v
dend:
    popenv dbody
    exit.i
.code forgedinside
    push.i -1
    pushenv fend
fbody:
    push.i 3
    call.i @@This@@ 0
    popz.v
    popz.v
fend:
    popenv fbody
    exit.i
.code leftinside
    push.i -1
    pushenv lend
lbody:
    push.i 3
lend:
    popenv lbody
    exit.i
.code stackvalue
    push.i -9
    pushenv send
sbody:
send:
    popenv sbody
    exit.i
.code jumpedinto
    push.i 0
    conv.i.v
    push.i -1
    b jtarget
    push.i -9
jtarget:
    pushenv jend
jbody:
jend:
    popenv jbody
    exit.i
.code framebreakleft
    push.i -1
    pushenv kend
kbody:
    popenv break
    popenv break
kend:
    popenv kbody
    exit.i
.code endsinframe
    push.i -1
    pushenv eend
ebody:
    exit.i
eend:
    popenv ebody
    exit.i
)";

TEST_F(VMWithCheckTest, MalformedWithBlocksAreRefused)
{
    ASSERT_TRUE(Load(kMalformed));
    const std::string prefix = "The bytecode of ";
    struct Case {
        const char* name;
        const char* tail;
    } cases[] = {
        {"lonepop", "lonepop is malformed at offset 0: popenv without a with frame on the stack"},
        {"lonebreak", "lonebreak is malformed at offset 0: popenv without a with frame on the stack"},
        {"readframe", "readframe is malformed at offset 12: a slot is read as another kind than it holds"},
        {"dupframe", "dupframe is malformed at offset 12: a slot is read as another kind than it holds"},
        // The block's own code is checked: a number popped as a value.
        {"forgedinside", "forgedinside is malformed at offset 32: a slot is read as another kind than it holds"},
        // The back branch of popenv and the way in through pushenv must agree.
        {"leftinside", "leftinside is malformed at offset 20: popenv without a with frame on the stack"},
        {"stackvalue", "stackvalue is malformed at offset 8: the stack is empty"},
        // A constant -9 that a branch also reaches could bring a target without the value below it.
        {"jumpedinto", "jumpedinto is malformed at offset 32: a with statement over a value is reached by a branch"},
        {"framebreakleft", "framebreakleft is malformed at offset 16: popenv without a with frame on the stack"},
        {"endsinframe", "endsinframe is malformed at offset 12: the code ends with a raw slot on the stack"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunError(c.name), prefix + c.tail) << c.name;
}

// A computed target runs like a constant one, except that a computed -9 is refused: only a -9 written just
// before the pushenv takes the value below it.
TEST_F(VMWithCheckTest, ComputedTargets)
{
    ASSERT_TRUE(Load(R"(
.code computedself
    push.i -2
    push.i 1
    add.i.i
    pushenv cend
cbody:
    push.i 2
    conv.i.v
    call.i vmtest_record 1
    popz.v
cend:
    popenv cbody
    push.i 5
    conv.i.v
    ret.v
.code computedvalue
    push.i 0
    conv.i.v
    push.i -10
    push.i 1
    add.i.i
    pushenv vend
vbody:
vend:
    popenv vbody
    exit.i
)"));
    VMTest_Recorded().clear();
    EXPECT_EQ(VMTest_Describe(Run("computedself")), "number 5");
    ASSERT_EQ(VMTest_Recorded().size(), 1u);  // the block ran once, for self
    EXPECT_EQ(VMTest_Describe(VMTest_Recorded()[0]), "number 2");
    EXPECT_NE(RunError("computedvalue").find("invalid with reference"), std::string::npos);
}

// Well formed with blocks still run, across loops of several instances and the break form.
TEST_F(VMWithCheckTest, WellFormedBlocksRun)
{
    ASSERT_TRUE(Load(R"(
.code nested
    push.i -1
    pushenv outerend
outerbody:
    push.i 0
    conv.i.v
    push.i.e -9
    pushenv innerend
innerbody:
    popenv break
    b outerbreak
innerend:
    popenv innerbody
outerbreak:
outerend:
    popenv outerbody
    push.i 7
    conv.i.v
    ret.v
)"));
    std::string error;
    RValue r = Run("nested", &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(VMTest_Describe(r), "number 7");
}

} // namespace
