// The text form: the disassembler prints what the assembler reads, and the assembler reports bad text by line.
#include "VM_Harness.h"
#include "datafile/GEN8.h"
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
        // What the older layout cannot hold.
        {".code a\n.version 14\n", "line 2: .version comes before the first .code"},
        {".version 14\n.code a locals=1\n", "line 2: the older layout's code entries have no locals"},
        {".version 14\n.code a\n.start l\nl:\n", "line 3: the older layout's code entries have no start offset"},
        {".version 14\n.code a\n    exit.e\n    push.i.e 1\n", "line 4: push.i.e has no opcode in the older layout"},
        {".version 14\n.code a\n    push.g.v global.x\n", "line 3: push.g.v has no opcode in the older layout"},
        {".version 14\n.code a\n    set.i.v 0\n", "line 3: the older layout has no comparison of kind 0"},
        {".version 14\n.code a\n    push.ds 1\n", "line 3: the older layout has no operand of type .ds"},
        {".version 14\n.code a\n    push.v self.x[]!\n", "line 3: the older layout has no array-write references"},
    };
    for (const Bad& b : cases) {
        GameDataWriter w;
        std::string err;
        EXPECT_FALSE(Assembler_Assemble(b.text, w, &err)) << b.text;
        EXPECT_EQ(err, b.error) << b.text;
    }
}

namespace {

// Every form the older layout has, each opcode slot and comparison kind once.
const char* kOlderForms = R"(
.code bvl_Script_forms
.script bvl_Script_forms
    push.d 1.5
    push.i -7
    push.l 12345678901
    push.s "text"
    push.e -3
    push.v self.x[]
    push.v stack.y
    push.v global.score
    pushv.v arrayaccess
    pop.v.v self.x
    pop.i.d other.x
    pop.v.~ self.x
    pop.e.v 0x404
    popv.v.v stacktop
    dup.v 0x8801
    conv.i.v
    mul.i.v
    div.d.v
    rem.i.i
    mod.v.v
    add.s.s
    sub.i.v
    and.i.i
    or.i.i
    xor.b.b
    neg.v
    not.b
    shl.i.i
    shr.i.i 0x8000
    set.i.v lt
    set.d.v le
    set.v.v eq
    set.s.v ne
    set.i.i ge
    set.l.v gt
top:
    b top
    bt top
    bf next
next:
    pushenv top
    popenv top
    popenv break
    call.i bvl_Script_forms 2
    call.i vmtest_record 0
    callv.v 3
    chkindex.e
    ret.v
    exit.e
)";

}  // namespace

// The older layout's writer and the reader's translation are inverses: the same text, written in the older
// layout and translated back by the loader, gives the newer layout's instructions word for word.
TEST_F(VMDisasmTest, OlderLayoutTextLoadsAsTheNewerInstructions)
{
    ASSERT_TRUE(Load(kOlderForms));
    CodeEntryInfo newer;
    ASSERT_TRUE(GameData_CodeEntry((uint32_t)index_["bvl_Script_forms"], &newer));
    std::vector<uint8_t> expected(newer.bytecode, newer.bytecode + newer.length);

    ASSERT_TRUE(Load(std::string(".version 14\n") + kOlderForms));
    EXPECT_FALSE(g_GeneralInfo.newerCodeFormat);
    CodeEntryInfo older;
    ASSERT_TRUE(GameData_CodeEntry((uint32_t)index_["bvl_Script_forms"], &older));
    EXPECT_EQ(std::vector<uint8_t>(older.bytecode, older.bytecode + older.length), expected);

    // popz has no newer code of its own in the older table: it stays 0x9f, in the second discard slot.
    ASSERT_TRUE(Load(".version 14\n.code a\n    popz.v\n    popz.d\n"));
    CodeEntryInfo discard;
    ASSERT_TRUE(GameData_CodeEntry((uint32_t)index_["a"], &discard));
    ASSERT_EQ(discard.length, 8u);
    EXPECT_EQ(GameData_U32(discard.bytecode), 0x9f050000u);
    EXPECT_EQ(GameData_U32(discard.bytecode + 4), 0x9f000000u);
}
