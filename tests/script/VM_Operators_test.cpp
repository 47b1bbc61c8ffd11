// The operator and conversion tables: each case is one assembled code block that pushes its operands, runs
// the instruction, widens a raw result to a value and checks that the stack below it is untouched.
#include "VM_Harness.h"

namespace {

// Assembler text that pushes one operand: "d:1.5", "i:7", "l:7", "b:1", "s:ab", "f:1.5", or a variable:
// "v:d:1.5", "v:b:1", "v:l:7", "v:s:ab", "v:i32:7", "v:undef", "v:array", "v:struct", "v:ptr", "v:ref".
std::string Push(const std::string& spec)
{
    std::string kind = spec.substr(0, spec.find(':'));
    // Only the first colon splits the spec, so "v:d:1.5" leaves "d:1.5" here, and the same split
    // below yields the inner kind d and the value 1.5. A spec with no second part, such as
    // "v:ptr", gets an empty val.
    std::string rest = spec.find(':') == std::string::npos ? "" : spec.substr(spec.find(':') + 1);
    // The text goes between the quotes as it stands, with no escaping, so an operand must not
    // contain a quote itself.
    if (kind == "s") return "    push.s \"" + rest + "\"\n";
    if (kind != "v") return "    push." + kind + " " + rest + "\n";
    std::string vk = rest.substr(0, rest.find(':'));
    std::string val = rest.find(':') == std::string::npos ? "" : rest.substr(rest.find(':') + 1);
    if (vk == "undef") return "    call.i vmtest_undefined 0\n";
    // The array helper takes one argument, which must be a value, hence the conversion before the
    // call.
    if (vk == "array") return "    push.d 1.0\n    conv.d.v\n    call.i vmtest_array 1\n";
    if (vk == "struct") return "    call.i vmtest_struct 0\n";
    if (vk == "ptr") return "    call.i vmtest_ptr 0\n";
    if (vk == "ref") return "    call.i vmtest_ref 0\n";
    // An int32 value needs the helper because conv.i.v turns a raw int into a number, as the
    // Conversions table expects ("i:7" becomes "number 7").
    if (vk == "i32") return "    push.d " + val + "\n    conv.d.v\n    call.i vmtest_i32 1\n";
    if (vk == "s") return "    push.s \"" + val + "\"\n    conv.s.v\n";
    // The remaining kinds share their letter between push and conv: "v:b:1" becomes push.b 1
    // followed by conv.b.v.
    return "    push." + vk + " " + val + "\n    conv." + vk + ".v\n";
}

// Widens a raw result of type letter r to a value.
std::string Widen(char r)
{
    switch (r) {
    case 'd': return "    conv.d.v\n";
    case 'f': return "    conv.f.v\n";
    // Going through l keeps the result an integer, since conv.i.v would make it a number. This is
    // why raw int results are expected as "int64 3" and not "int32 3".
    case 'i': return "    conv.i.l\n    conv.l.v\n";
    case 'l': return "    conv.l.v\n";
    case 'b': return "    conv.b.v\n";
    case 's': return "    conv.s.v\n";
    // A 'v' result is already a value, so nothing is emitted.
    default: return "";
    }
}

// A block: sentinel, operands, instruction, widened result into local r, sentinel test, result.
std::string Block(const std::string& name, const std::vector<std::string>& operands, const std::string& instr,
                  char raw)
{
    // The sentinel 77 is stored as a value beneath the operands, so an instruction that pops too
    // much or leaves something extra disturbs what the later comparison finds.
    std::string t = ".code " + name + " locals=1\n    push.i.e 77\n    conv.i.v\n";
    // Operands are pushed left first, so the right one ends on top. The first type letter of an
    // instruction names that top operand: {"d:7.0", "i:2"} pairs with div.i.d and computes 7.0 /
    // 2.
    for (const std::string& o : operands) t += Push(o);
    t += "    " + instr + "\n" + Widen(raw);
    // The result must move to the local first, because the sentinel lies under it. A fresh 77 is
    // then compared with the old one, and a mismatch returns the string "stack shape", which fails
    // the row's expectation. The check itself relies on conv.i.v and set.v.v eq, so breaking
    // either can fail rows in all the tables.
    t += "    pop.v.v local.r\n    push.i.e 77\n    conv.i.v\n    set.v.v eq\n    bf bad\n    push.l.v local.r\n"
         "    ret.v\nbad:\n    push.s \"stack shape\"\n    conv.s.v\n    ret.v\n";
    return t;
}

struct Case {
    std::vector<std::string> operands;  // left first
    std::string instr;
    // It must match what the instruction leaves on the stack, because it selects the conversion in
    // Widen. Rows that expect an error need it too, as Block assembles the widening step for them
    // as well.
    char raw;             // type of the raw result, 'v' for a 16-byte value
    std::string expect;   // VMTest_Describe of the result, or "error: <message>"
};

class VMTableTest : public VMTest {
protected:
    // Assembles the whole table into one text with blocks c0, c1 and so on, loads it once, then
    // runs each block by the same index. One row that fails to assemble therefore stops the table
    // before any row has run.
    void RunTable(const std::vector<Case>& cases)
    {
        std::string text;
        for (size_t i = 0; i < cases.size(); i++)
            text += Block("c" + std::to_string(i), cases[i].operands, cases[i].instr, cases[i].raw);
        ASSERT_TRUE(Load(text));
        for (size_t i = 0; i < cases.size(); i++) {
            const Case& c = cases[i];
            // Declared inside the loop so that a message from one row cannot be taken for the
            // outcome of the next.
            std::string err;
            RValue r = Run("c" + std::to_string(i), &err);
            std::string got = err.empty() ? VMTest_Describe(r) : "error: " + err;
            std::string ops;
            for (const std::string& o : c.operands) ops += o + " ";
            // A mismatch does not stop the loop, and the operands and instruction are printed to
            // identify the row.
            EXPECT_EQ(got, c.expect) << ops << c.instr;
            // The result is freed only after it has been described, and only when the run gave no
            // error.
            if (err.empty()) RValue_Free(&r);
        }
    }
};

} // namespace

// Integer division truncates (7 / 2 is 3) and raises on zero, while doubles give inf or nan.
// Integer overflow wraps: 2147483647 + 1 is -2147483648, and dividing -2147483648 by -1 gives it
// back unchanged. Value operands keep their integer kind where they can: int32 7 minus 2 stays
// int32, and int64 times int32 is int64. Error texts are compared exactly, down to the missing
// space in "DoSub::".
TEST_F(VMTableTest, ArithmeticOfNumbers)
{
    RunTable({
        {{"i:7", "i:2"}, "div.i.i", 'i', "int64 3"},
        {{"d:7.0", "i:2"}, "div.i.d", 'd', "number 3.5"},
        {{"i:1", "i:0"}, "div.i.i", 'i', "error: DoDiv :: Divide by zero"},
        {{"d:1.0", "d:0.0"}, "div.d.d", 'd', "number inf"},
        {{"d:-1.0", "d:0.0"}, "div.d.d", 'd', "number -inf"},
        {{"d:0.0", "d:0.0"}, "div.d.d", 'd', "number nan"},
        {{"i:2147483647", "i:1"}, "add.i.i", 'i', "int64 -2147483648"},
        {{"l:9223372036854775807", "l:1"}, "add.l.l", 'l', "int64 -9223372036854775808"},
        {{"i:-2147483648", "i:-1"}, "div.i.i", 'i', "int64 -2147483648"},
        {{"l:-9223372036854775808", "l:-1"}, "rem.l.l", 'l', "int64 -9223372036854775808"},
        {{"i:5", "l:3"}, "mul.l.i", 'l', "int64 15"},
        {{"l:5", "d:0.5"}, "mul.d.l", 'd', "number 2.5"},
        {{"v:d:1.5", "i:2"}, "sub.i.v", 'v', "number -0.5"},
        {{"v:i32:7", "i:2"}, "sub.i.v", 'v', "int32 5"},
        {{"v:l:7", "v:i32:2"}, "mul.v.v", 'v', "int64 14"},
        {{"v:b:1", "d:2.0"}, "add.d.v", 'v', "number 3"},
        {{"d:inf", "d:inf"}, "sub.d.d", 'd', "number nan"},
        {{"b:1", "b:1"}, "add.b.b", 'd', "error: DoAdd :: Execution Error"},
        {{"f:1.5", "d:1.0"}, "add.d.f", 'd', "error: DoAdd :: Execution Error"},
        {{"d:1.0", "d:2.0"}, "sub.d.d", 'd', "number -1"},
        {{"l:1", "v:d:2"}, "shl.v.l", 'v', "error: DoShl :: Execution Error"},
        {{"s:1", "i:2"}, "sub.i.s", 'd', "error: DoSub:: Execution Error"},
    });
}

TEST_F(VMTableTest, QuotientAndRemainder)
{
    RunTable({
        {{"d:7.0", "d:0.5"}, "rem.d.d", 'd', "error: DoRem :: Divide by zero"},
        {{"i:-7", "i:2"}, "rem.i.i", 'i', "int64 -3"},
        {{"d:7.9", "d:2.0"}, "rem.d.d", 'd', "number 3"},
        {{"i:7", "d:2.5"}, "rem.d.i", 'd', "number 3"},
        {{"d:7.0", "l:2"}, "rem.l.d", 'l', "int64 3"},
        {{"i:-7", "i:3"}, "mod.i.i", 'i', "int64 -1"},
        {{"d:-7.5", "i:2"}, "mod.i.d", 'd', "number -1.5"},
        {{"d:5.0", "d:1e-11"}, "mod.d.d", 'd', "error: DoMod :: Divide by zero"},
        {{"l:5", "l:0"}, "mod.l.l", 'l', "error: DoMod :: Divide by zero"},
        {{"i:5", "i:0"}, "mod.i.i", 'i', "error: DoMod :: Divide by zero"},
        {{"v:d:-7", "i:7"}, "mod.i.v", 'v', "number -0"},
        {{"v:d:10.5", "v:d:4"}, "mod.v.v", 'v', "number 2.5"},
        {{"l:-7", "i:2"}, "mod.i.l", 'l', "int64 -1"},
    });
}

// A raw string on the right of a number is read as an integer, so 1.5 + "2.7" is 3.5; with the
// string on the left the add raises. Repetition wants the count as a value on the left, and a zero
// or negative count yields an empty string. The length limit applies to the product: 1073741824
// copies of two bytes is 2147483648, one past the largest int32.
TEST_F(VMTableTest, Strings)
{
    RunTable({
        {{"s:ab", "s:cd"}, "add.s.s", 's', "string \"abcd\""},
        {{"d:1.5", "s:2.7"}, "add.s.d", 'd', "number 3.5"},
        {{"i:1", "s:41"}, "add.s.i", 'i', "int64 42"},
        {{"s:2", "d:1.0"}, "add.d.s", 'd', "error: DoAdd :: Execution Error"},
        {{"v:s:ab", "v:s:c"}, "add.v.v", 'v', "string \"abc\""},
        {{"v:d:3", "s:ab"}, "mul.s.v", 'v', "string \"ababab\""},
        {{"v:d:0", "s:ab"}, "mul.s.v", 'v', "string \"\""},
        {{"v:d:-2", "s:ab"}, "mul.s.v", 'v', "string \"\""},
        {{"v:d:2147483647", "s:"}, "mul.s.v", 'v', "string \"\""},
        {{"v:d:1073741824", "s:ab"}, "mul.s.v", 'v',
         "error: DoMul :: string repetition of 2147483648 bytes is too long"},
        {{"s:ab", "v:d:3"}, "mul.v.s", 'v', "error: DoMul :: Execution Error"},
        {{"i:3", "s:ab"}, "mul.s.i", 's', "error: DoMul :: Execution Error"},
        {{"v:s:10", "i:4"}, "sub.i.v", 'v', "number 6"},
        {{"v:s:x", "i:1"}, "sub.i.v", 'v', "error: unable to convert string \"x\" to float"},
        {{"v:s:0x10", "v:d:2"}, "div.v.v", 'v', "number 8"},
    });
}

// Doubles are truncated first, so 6.9 and 3 gives 2. Shift counts wrap at the operand width: 33
// acts as 1 and -1 as 31 for an int, and 64 acts as 0 for a long. Right shifts copy the sign,
// except in the 0x8000 form, where -8 becomes 2147483644. With a raw bool on the left and a value
// on the right, or and and work but xor raises.
TEST_F(VMTableTest, BitwiseAndShifts)
{
    RunTable({
        {{"b:1", "b:1"}, "and.b.b", 'b', "bool 1"},
        {{"b:1", "b:0"}, "or.b.b", 'b', "bool 1"},
        {{"b:1", "b:1"}, "xor.b.b", 'b', "bool 0"},
        {{"b:1", "d:1.0"}, "xor.d.b", 'd', "error: DoXor :: Execution Error"},
        {{"b:1", "v:d:6"}, "or.v.b", 'v', "number 7"},
        {{"b:1", "v:d:7"}, "and.v.b", 'v', "number 1"},
        {{"b:1", "v:d:7"}, "xor.v.b", 'v', "error: DoXor :: Execution Error"},
        {{"v:b:1", "d:1.0"}, "xor.d.v", 'v', "number 0"},
        {{"d:6.9", "i:3"}, "and.i.d", 'd', "number 2"},
        {{"i:4", "l:1"}, "or.l.i", 'l', "int64 5"},
        {{"d:12.0", "l:10"}, "xor.l.d", 'l', "int64 6"},
        {{"i:1", "i:33"}, "shl.i.i", 'i', "int64 2"},
        {{"l:1", "i:64"}, "shl.i.l", 'l', "int64 1"},
        {{"i:-8", "i:1"}, "shr.i.i", 'i', "int64 -4"},
        {{"d:-8.0", "i:1"}, "shr.i.d", 'd', "number -4"},
        {{"l:-8", "l:1"}, "shr.l.l", 'l', "int64 -4"},
        {{"i:-8", "i:1"}, "shr.i.i 0x8000", 'i', "int64 2147483644"},
        {{"i:1", "i:-1"}, "shl.i.i", 'i', "int64 -2147483648"},
        {{"b:1", "b:1"}, "shl.b.b", 'b', "error: DoShl :: Execution Error"},
    });
}

// The digit in a message counts from the top of the stack, so a bad right operand reports 1 and a
// bad left one 2. Multiplication and the right operand of a shift word their errors differently,
// so these rows cannot share one text.
TEST_F(VMTableTest, OperandKindErrors)
{
    RunTable({
        {{"v:array", "i:1"}, "sub.i.v", 'v', "error: DoSub :2: illegal array use"},
        {{"i:1", "v:array"}, "sub.v.i", 'v', "error: DoSub :1: illegal array use"},
        {{"i:1", "v:ptr"}, "sub.v.i", 'v', "error: DoSub :1: illegal pointer use"},
        {{"i:1", "v:undef"}, "add.v.i", 'v', "error: DoAdd :1: undefined value"},
        {{"i:1", "v:struct"}, "sub.v.i", 'v', "error: DoSub :1: Malformed variable"},
        {{"v:ref", "i:1"}, "sub.i.v", 'v', "error: DoSub :2: Malformed variable"},
        {{"v:array", "i:1"}, "mul.i.v", 'v', "error: Variable is malformed"},
        {{"i:1", "v:array"}, "mul.v.i", 'v', "error: illegal array use"},
        {{"i:1", "v:array"}, "shl.v.i", 'v', "error: DoShl :: illegal array use"},
        {{"v:array", "i:1"}, "shl.i.v", 'v', "error: DoShl :2: illegal array use"},
    });
}

TEST_F(VMTableTest, UnaryOperators)
{
    RunTable({
        {{"v:b:1"}, "neg.v", 'v', "bool -1"},
        {{"i:5"}, "not.i", 'i', "int64 -6"},
        {{"b:0"}, "not.b", 'b', "bool 1"},
        {{"d:0.0"}, "neg.d", 'd', "number -0"},
        {{"l:5"}, "neg.l", 'l', "int64 -5"},
        {{"s:3"}, "neg.s", 'v', "number -3"},
        {{"v:s:7"}, "not.v", 'v', "number -8"},
        {{"v:ref"}, "neg.v", 'v', "error: DoNeg :1: illegal reference use"},
        {{"v:undef"}, "not.v", 'v', "error: DoNot :: Malformed variable"},
        {{"v:array"}, "not.v", 'v', "error: DoNot :: illegal array use"},
        {{"s:q"}, "neg.s", 'v', "error: unable to convert string \"q\" to float"},
    });
}

// Double to int truncates toward zero, and 3e10, being out of range, gives -2147483648. Long to
// int keeps the low 32 bits, so 4294967297 becomes 1. Doubles print with six significant digits. A
// float loses its fraction on the way to d but keeps it on the way to v. Undefined converts to
// false but raises when a number is wanted.
TEST_F(VMTableTest, Conversions)
{
    RunTable({
        {{"d:3.75"}, "conv.d.i", 'i', "int64 3"},
        {{"d:-3.75"}, "conv.d.i", 'i', "int64 -3"},
        {{"d:3e10"}, "conv.d.i", 'i', "int64 -2147483648"},
        {{"d:1234567.0"}, "conv.d.s", 's', "string \"1.23457e+06\""},
        {{"i:-5"}, "conv.i.s", 's', "string \"-5\""},
        {{"b:1"}, "conv.b.s", 's', "string \"true\""},
        {{"v:undef"}, "conv.v.b", 'b', "bool 0"},
        {{"v:undef"}, "conv.v.d", 'd', "error: DoConv :1: illegal undefined/null use"},
        {{"v:ref"}, "conv.v.d", 'd', "number 9"},
        {{"i:7"}, "conv.i.v", 'v', "number 7"},
        {{"f:1.5"}, "conv.f.d", 'd', "number 1"},
        {{"f:1.5"}, "conv.f.v", 'v', "number 1.5"},
        {{"l:4294967297"}, "conv.l.i", 'i', "int64 1"},
        {{"l:3"}, "conv.l.v", 'v', "int64 3"},
        {{"b:1"}, "conv.b.v", 'v', "bool 1"},
        {{"s:12"}, "conv.s.d", 'd', "number 12"},
        {{"s:12"}, "conv.s.i", 'i', "int64 12"},
        {{"s:TRUE"}, "conv.s.b", 'b', "bool 1"},
        {{"s:maybe"}, "conv.s.b", 'b', "error: unable to convert string \"maybe\" to bool"},
        {{"s:zz"}, "conv.s.d", 'd', "error: unable to convert string \"zz\" to float"},
        {{"v:array"}, "conv.v.d", 'd', "error: DoConv :1: illegal array use"},
        {{"v:struct"}, "conv.v.b", 'b', "bool 1"},
        {{"v:s:x"}, "conv.v.v", 'v', "string \"x\""},
    });
}

// Numbers compare with a tolerance: 1.0 and 1.000001 are equal, and neither gt nor eq may disagree
// on that. Two infinities must still be equal although their difference is nan. For operands that
// cannot be compared as numbers, eq and ne give an answer while lt raises, as the rows with "x"
// and the array show.
TEST_F(VMTableTest, Comparisons)
{
    RunTable({
        {{"d:1.0", "d:1.000001"}, "set.d.d eq", 'b', "bool 1"},
        {{"d:1.0", "d:1.000001"}, "set.d.d gt", 'b', "bool 0"},
        {{"v:undef", "v:undef"}, "set.v.v eq", 'b', "bool 1"},
        {{"v:undef", "d:0.0"}, "set.d.v eq", 'b', "bool 0"},
        {{"d:inf", "d:inf"}, "set.d.d eq", 'b', "bool 1"},
        {{"d:nan", "d:nan"}, "set.d.d eq", 'b', "bool 0"},
        {{"d:nan", "d:1.0"}, "set.d.d ne", 'b', "bool 1"},
        {{"i:2", "l:3"}, "set.l.i lt", 'b', "bool 1"},
        {{"s:abc", "s:abd"}, "set.s.s lt", 'b', "bool 1"},
        {{"s:abc", "s:abc"}, "set.s.s eq", 'b', "bool 1"},
        {{"v:s:10", "d:10.0"}, "set.d.v eq", 'b', "bool 1"},
        {{"v:s:x", "d:10.0"}, "set.d.v ne", 'b', "bool 1"},
        {{"v:s:x", "d:10.0"}, "set.d.v lt", 'b', "error: unable to convert string \"x\" to float"},
        {{"v:array", "v:array"}, "set.v.v eq", 'b', "bool 0"},
        {{"v:array", "d:1.0"}, "set.d.v lt", 'b', "error: illegal array use"},
        {{"v:struct", "d:1.0"}, "set.d.v eq", 'b', "bool 0"},
        {{"v:b:1", "i:1"}, "set.i.v ge", 'b', "bool 1"},
    });
}
