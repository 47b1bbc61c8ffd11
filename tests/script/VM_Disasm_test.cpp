// The text form: the disassembler prints what the assembler reads, and the assembler reports bad text by line.
#include "VM_Harness.h"
#include "script/vm/VMDisasm.h"

using VMDisasmTest = VMTest;

namespace {

const char* kForms = R"(
.code forms locals=2 args=1
    push.d 1.5
    push.f 0.25
    push.i -7
    push.l 12345678901
    push.b 1
    push.s "tab\there \"q\""
    push.e -3
    push.i.e 100
    push.v self.x[]
    push.v stack.y
    push.v stackinst.z[]!
    push.v 12.w
    push.l.v local.total
    push.g.v global.score
    pushv.v arrayaccess
    pop.v.v local.total
    pop.i.d other.x
    pop.v.~ local.total
    pop.e.v 0x404
    popv.v.v stacktop
    conv.i.v
    add.i.v
    shr.i.i 0x8000
    set.d.v ge
    neg.v
    not.b
    dup.v 0x8801
    call.i vmtest_record 2
    callv.v 3
    popz.v
top:
    b top
    bt top
    bf next
next:
    pushenv top
    pushenv struct next
    popenv top
    popenv break
    chkindex.e
    pushref.i 0x1000005
    isnullish.e
    pushac.e
    break.e
    .word 0x01020304
    ret.v
    exit.e
)";

} // namespace

TEST_F(VMDisasmTest, ListingAssemblesToTheSameBytes)
{
    ASSERT_TRUE(Load(kForms));
    CodeEntryInfo first;
    ASSERT_TRUE(GameData_CodeEntry((uint32_t)index_["forms"], &first));
    std::vector<uint8_t> bytes(first.bytecode, first.bytecode + first.length);
    std::string listing = VM_Disassemble(first.bytecode, first.length, VM_EngineNames());
    EXPECT_EQ(listing.find(".word"), listing.rfind(".word")) << listing;  // only the raw word stays raw
    EXPECT_NE(listing.find("push.v stackinst.z[]!"), std::string::npos) << listing;
    EXPECT_NE(listing.find("push.s \"tab\\there \\\"q\\\"\""), std::string::npos) << listing;

    ASSERT_TRUE(Load(".code forms locals=2 args=1\n" + listing));
    CodeEntryInfo second;
    ASSERT_TRUE(GameData_CodeEntry((uint32_t)index_["forms"], &second));
    std::vector<uint8_t> again(second.bytecode, second.bytecode + second.length);
    EXPECT_EQ(bytes, again);
    EXPECT_EQ(VM_Disassemble(second.bytecode, second.length, VM_EngineNames()), listing);
}

TEST_F(VMDisasmTest, InstructionNames)
{
    EXPECT_STREQ(VM_OpcodeName(0x00), "unknown");
    EXPECT_STREQ(VM_OpcodeName(0x0d), "sub");
    EXPECT_STREQ(VM_OpcodeName(0x99), "callv");
    EXPECT_EQ(VM_InstructionName(0x4555fff9u), "pop.v.v");
    EXPECT_EQ(VM_InstructionName(0x07520000u), "conv.i.v");
    EXPECT_EQ(VM_InstructionName(0xc1050000u), "push.l.v");
    EXPECT_EQ(VM_InstructionName(0xffff0000u), "break.e");
    EXPECT_EQ(VM_InstructionName(0xfffffff5u), "pushref.e");
}

TEST_F(VMDisasmTest, AssemblerErrorsNameTheLine)
{
    struct Bad {
        const char* text;
        const char* error;
    } cases[] = {
        {".code a\n    frob.i\n", "line 2: unknown instruction frob.i"},
        {".code a\n    b nowhere\n", "line 2: unknown label 'nowhere'"},
        {".code a\n    push.i.e 40000\n", "line 2: number out of range '40000'"},
        {".code a\n    add.i\n", "line 2: add.i takes 2 type suffixes"},
        {".code a\n    push.s \"open\n", "line 2: unterminated string"},
        {"    exit\n", "line 1: instruction outside a .code block"},
        {".code a\n    push.v x\n", "line 2: variable operand needs a scope: 'x'"},
        {".code a\nl:\nl:\n", "line 3: label 'l' defined twice"},
        {".code a\n    add.q.i\n", "line 2: unknown type suffix '.q' in add.q.i"},
    };
    for (const Bad& b : cases) {
        GameDataWriter w;
        std::string err;
        EXPECT_FALSE(Assembler_Assemble(b.text, w, &err)) << b.text;
        EXPECT_EQ(err, b.error) << b.text;
    }
}
