// The extended instructions: index checks, asset references, nullish tests and multi-dimensional arrays.
#include "VM_Harness.h"

using VMExtendedTest = VMTest;

// The chk entries test both edges of the index range: 31999 passes and comes back as a number,
// while 32000 and -1 stop with an error before popz.i is reached. A null pointer and undefined are
// both nullish, but the number 0 is not.
TEST_F(VMExtendedTest, IndexChecksReferencesAndNullish)
{
    ASSERT_TRUE(Load(R"(
.code chkok
    push.i 31999
    chkindex.e
    conv.i.v
    ret.v
.code chkbig
    push.i 32000
    chkindex.e
    popz.i
    exit
.code chkneg
    push.i -1
    chkindex.e
    popz.i
    exit
.code sprite
    pushref.i 0x01000005
    ret.v
.code instance
    pushref.i 0x0e000007
    ret.v
.code nullptr
    call.i vmtest_ptr 0
    isnullish.e
    conv.b.v
    ret.v
.code undef
    call.i vmtest_undefined 0
    isnullish.e
    conv.b.v
    ret.v
.code number
    push.d 0.0
    conv.d.v
    isnullish.e
    conv.b.v
    ret.v
.code unknown
    .word 0xffffff00
    exit
)"));
    EXPECT_EQ(VMTest_Describe(Run("chkok")), "number 31999");
    EXPECT_EQ(RunError("chkbig"), "Array index must be < 32000");
    EXPECT_EQ(RunError("chkneg"), "Array index must be positive");
    // The operand's low 24 bits, 5, end up in the low word, and the type byte 0x01 gives the upper
    // word 0x01000001.
    EXPECT_EQ(VMTest_Describe(Run("sprite")), "ref 100000100000005");
    // The type byte 0x0e is translated, not copied: the upper word comes out as 0x04000001.
    EXPECT_EQ(VMTest_Describe(Run("instance")), "ref 400000100000007");
    EXPECT_EQ(VMTest_Describe(Run("nullptr")), "bool 1");
    EXPECT_EQ(VMTest_Describe(Run("undef")), "bool 1");
    EXPECT_EQ(VMTest_Describe(Run("number")), "bool 0");
    // The message shows only the low 16 bits of the raw word 0xffffff00.
    EXPECT_EQ(RunError("unknown"), "Unhandled break instruction 0000ff00");
}

// The value is pushed first and waits under the array: pushac.e selects a[2], then popaf.e stores
// 42 in a[2][3]. Reading back takes one pushaf.e per dimension.
TEST_F(VMExtendedTest, TwoDimensionalStoreAndRead)
{
    ASSERT_TRUE(Load(R"(
.code store2d locals=1
    call.i vmtest_array 0
    pop.v.v local.a
    push.d 42.0
    conv.d.v
    push.v local.a
    push.i 2
    pushac.e
    push.i 3
    popaf.e
    push.l.v local.a
    push.i 2
    pushaf.e
    push.i 3
    pushaf.e
    ret.v
.code outofrange locals=1
    call.i vmtest_array 0
    pop.v.v local.a
    push.d 42.0
    conv.d.v
    push.v local.a
    push.i 2
    pushac.e
    push.i 3
    popaf.e
    push.l.v local.a
    push.i 3
    pushaf.e
    ret.v
.code notarray
    push.d 1.0
    conv.d.v
    push.i 0
    pushac.e
    exit
.code foreignptr
    push.d 1.0
    conv.d.v
    call.i vmtest_ptr 0
    push.i 0
    popaf.e
    exit
)"));
    EXPECT_EQ(VMTest_Describe(Run("store2d")), "number 42");
    // a grew to three items by the store into a[2].
    EXPECT_EQ(RunError("outofrange"), "Variable Index [3] out of range [3]");
    // The number fails already at pushac.e, before any store is tried.
    EXPECT_EQ(RunError("notarray"), "variable is not an array");
    // A ptr that no pushac handed out is not written through.
    EXPECT_EQ(RunError("foreignptr"), "Array setup incorrect");
}
