// Arithmetic, bitwise and shift instructions with their fixed rules per operand-type pair.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/MemoryManager.h"
#include "script/Error.h"
#include "script/ScriptString.h"
#include "script/TextParse.h"
#include "script/vm/VMHandlers.h"

namespace {

// Runs the two-operand and one-operand arithmetic, bitwise and shift instructions on a byte stack
// whose top is the lowest address, with the right operand at sp and the left one above it. A
// handler enters Binary, which looks up the operand-type pair in a table built on first use, reads
// both slots into tagged operands, hands them to Arith, RemMod, Bitwise or Shift, and writes the
// result so that it ends where the left operand ended. Unary does neg and not, mostly in place.
// Forms for plain numbers try a short path first and fall back to Binary with the stack untouched.
enum Op { O_MUL, O_DIV, O_REM, O_MOD, O_ADD, O_SUB, O_AND, O_OR, O_XOR, O_SHL, O_SHR, O_COUNT };
const char* const kOpName[O_COUNT] = {"DoMul", "DoDiv", "DoRem", "DoMod", "DoAdd", "DoSub",
                                      "DoAnd", "DoOr",  "DoXor", "DoShl", "DoShr"};

// Resolved operand types.
enum R { R_D, R_F, R_I, R_L, R_B, R_S, R_BAD };

// The tag t says which member holds the value: d for R_D, l for the integer and bool tags, s for
// R_S. A string operand carries the reference taken from the stack slot, so each path has to
// release it exactly once.
struct Operand {
    R t;
    double d;
    int64_t l;  // int32 values sign-extended, bool slot values
    ScriptString* s;
};

// Encoded pair letters of the placement table.
char Letter(uint32_t type)
{
    switch (type) {
    case VT_DOUBLE: return 'd';
    case VT_INT32: return 'i';
    case VT_INT64: return 'l';
    case VT_BOOL: return 'b';
    case VT_STRING: return 's';
    case VT_VAR: return 'v';
    // No list contains '?', so a pair with a type that has no letter here, such as float, gets
    // placement 0 and is refused by Binary.
    default: return '?';
    }
}

// Encoded pairs (left/right) that have a result position: a 16-byte value or a raw slot.
const char* const kWide[O_COUNT] = {
    "d/v i/v l/v v/d v/i v/l v/v v/s s/v",                  // mul
    "d/v i/v l/v v/d v/i v/l v/v",                          // div
    "d/v i/v l/v v/d v/i v/l v/v",                          // rem
    "d/v i/v l/v v/d v/i v/l v/v",                          // mod
    "d/v i/v l/v v/d v/i v/l v/v v/s s/v",                  // add
    "d/v i/v l/v v/d v/i v/l v/v v/s s/v",                  // sub
    "d/v i/v l/v v/d v/i v/l v/v b/v v/b",                  // and
    "d/v i/v l/v v/d v/i v/l v/v b/v v/b",                  // or
    "d/v i/v l/v v/d v/i v/l v/v",                          // xor
    "d/v i/v v/d v/i v/v",                                  // shl
    "d/v i/v v/d v/i v/v",                                  // shr
};
const char* const kSubRaw = "d/d d/i d/l i/d i/i i/l l/d l/i l/l";
// Pairs of two raw slots, written left/right: "d/s" under add is a double on the left and a string
// on the right. None of them contains a v, while each kWide pair does, so the two tables never
// claim the same pair.
const char* const kRaw[O_COUNT] = {
    "d/d d/i d/l i/d i/i i/l l/d l/i l/l s/s",
    "d/d d/i d/l i/d i/i i/l l/d l/i l/l",
    "d/d d/i d/l i/d i/i i/l l/d l/i l/l",
    "d/d d/i d/l i/d i/i i/l l/d l/i l/l",
    "d/d d/i d/l d/s i/d i/i i/l i/s l/d l/i l/l l/s s/s",
    "d/d d/i d/l i/d i/i i/l l/d l/i l/l",
    "d/d d/i d/l i/d i/i i/l l/d l/i l/l b/b",
    "d/d d/i d/l i/d i/i i/l l/d l/i l/l b/b",
    "d/d d/i d/l i/d i/i i/l l/d l/i l/l b/b",
    "d/d d/i d/l i/d i/i i/l l/d l/i l/l b/b",
    "d/d d/i d/l i/d i/i i/l l/d l/i l/l b/b",
};

// Entries are three characters plus a separator, hence the step of four. p[0] is the left letter
// and p[2] the right one.
bool InList(const char* list, char left, char right)
{
    for (const char* p = list; p[0] && p[1] && p[2]; p += 4) {
        if (p[0] == left && p[2] == right) return true;
        // The last entry is followed by the terminator instead of a blank. Stopping here keeps the
        // step of four from moving p past the end of the string.
        if (!p[3]) break;
    }
    return false;
}

// 0: no result position, 1: raw slot, 2: a 16-byte value. Built once per operator and pair byte.
struct Placement {
    // The second index holds the left type in the high four bits and the right type in the low
    // four. Add with a variable on the left and an int32 on the right is 0x52, found as "v/i" in
    // kWide, so the entry is 2.
    uint8_t table[O_COUNT][256];
    Placement()
    {
        (void)kSubRaw;
        for (int o = 0; o < O_COUNT; o++)
            for (int pair = 0; pair < 256; pair++) {
                char l = Letter((uint32_t)pair >> 4), r = Letter((uint32_t)pair & 15);
                table[o][pair] = InList(kWide[o], l, r) ? 2 : InList(kRaw[o], l, r) ? 1 : 0;
            }
    }
};
const Placement& Places()
{
    // A function-local static is built on the first call, and the language guarantees that this
    // happens once even when threads race for it.
    static const Placement p;
    return p;
}

void ExecError(VMFrame* f, Op op)
{
    // The text for sub has no blank before the colons, unlike that of the other operators, so it
    // cannot come from the shared format.
    if (op == O_SUB)
        VM_Error(f, "DoSub:: Execution Error");
    else
        VM_Error(f, "%s :: Execution Error", kOpName[op]);
}

// The message of a variable operand that holds a kind without arithmetic (pos 1 right, 2 left).
void KindError(VMFrame* f, Op op, int pos, uint32_t kind)
{
    const char* what = kind == RVK_Array ? "illegal array use"
                     : kind == RVK_Ptr ? "illegal pointer use"
                     : kind == RVK_Undefined ? "undefined value"
                                             : "Malformed variable";
    // Mul has wording of its own: no operator name or position, and an array on the left reads as
    // a malformed variable, while one on the right is still reported as illegal array use.
    if (op == O_MUL) {
        if (kind == RVK_Array && pos == 2) what = "Variable is malformed";
        if (!strcmp(what, "Malformed variable")) what = "Variable is malformed";
        VM_Error(f, "%s", what);
        return;
    }
    // A bad shift count of shl is reported without the position number. A bad left operand of shl
    // uses the common format below.
    if (op == O_SHL && pos == 1) {
        VM_Error(f, "DoShl :: %s", what);
        return;
    }
    VM_Error(f, "%s :%d: %s", kOpName[op], pos, what);
}

// Reads one operand by its encoded type at p; returns its slot size. A variable of a kind without arithmetic
// leaves the operand R_BAD and sets *badKind (and *bad), so the caller can release the other operand first.
uint32_t ReadOperand(uint32_t type, const uint8_t* p, Operand* o, bool* bad, uint32_t* badKind)
{
    *bad = false;
    o->s = nullptr;
    o->t = R_BAD;
    switch (type) {
    case VT_DOUBLE: o->t = R_D; o->d = VM_Read<double>(p); return 8;
    case VT_FLOAT: o->t = R_F; o->d = VM_Read<float>(p); return 4;
    case VT_INT32: o->t = R_I; o->l = VM_Read<int32_t>(p); return 4;
    case VT_INT64: o->t = R_L; o->l = VM_Read<int64_t>(p); return 8;
    case VT_BOOL: o->t = R_B; o->l = VM_Read<int32_t>(p); return 4;
    case VT_STRING: o->t = R_S; o->s = VM_Read<ScriptString*>(p); return 8;
    case VT_VAR: {
        const RValue* v = reinterpret_cast<const RValue*>(p);
        switch (v->kind) {
        // A bool inside a variable is stored in real and so becomes R_D. R_B therefore comes only
        // from a raw bool slot, which decides the path taken in Bitwise.
        case RVK_Number: case RVK_Bool: o->t = R_D; o->d = v->real; break;
        case RVK_Int32: o->t = R_I; o->l = v->i32; break;
        case RVK_Int64: o->t = R_L; o->l = v->i64; break;
        case RVK_String: o->t = R_S; o->s = v->str; break;
        // The operand stays R_BAD and the slot size is still returned, so the caller can locate
        // the left operand and report both kinds.
        default: *bad = true; *badKind = v->kind & kRValueKindMask; break;
        }
        return 16;
    }
    default: return 0;
    }
}

void Release(Operand* o)
{
    if (o->t == R_S && o->s) ScriptString_Release(o->s);
    o->s = nullptr;
}

// A string operand as a number (every operator but add and mul); drops the operand's string reference. On failure
// the other operand, still unconverted, is released too (and left R_BAD) before the error is raised.
void StringToNumber(VMFrame* f, Op op, int pos, bool wasVariable, Operand* o, Operand* other)
{
    const char* text = ScriptString_Text(o->s);
    double d = 0;
    bool ok = Text_ParseNumber(text, &d);
    if (!ok) {
        // The text belongs to the string that is released next, so the message needs its own copy.
        std::string copy = text;
        Release(o);
        // Marking the other operand R_BAD also stops Binary from trying to convert a string that
        // has already been released.
        if (other->t == R_S) {
            Release(other);
            other->t = R_BAD;
        }
        Error_Raise("unable to convert string \"%s\" to float", copy.c_str());
        if ((op == O_DIV || op == O_REM) && pos == 1 && wasVariable)
            VM_Error(f, "%s :1: Execution Engine - Cannot operate on string type", kOpName[op]);
        else
            VM_Error(f, "%s :: Execution Engine - Cannot operate on string type", kOpName[op]);
        // R_BAD makes the type check in the operator functions fail, so no result is computed from
        // the unparsed text.
        o->t = R_BAD;
    } else {
        o->t = R_D;
        o->d = d;
    }
    // On the failure path Release has already set s to null, so the reference is dropped here only
    // after a successful parse.
    if (o->s) ScriptString_Release(o->s);
    o->s = nullptr;
}

// A computed result.
struct Result {
    R t;  // R_D, R_I, R_L, R_B, R_S; R_BAD: nothing written
    double d;
    int64_t l;
    ScriptString* s;
};

inline bool IsInt(R t) { return t == R_I || t == R_L; }

ScriptString* NewString(const std::string& text) { return ScriptString_Create(text.data(), (uint32_t)text.size()); }

// Integer division and remainder that never trap (INT_MIN / -1 wraps, its remainder is 0).
inline int64_t Div64(int64_t a, int64_t b) { return (b == -1) ? (int64_t)(0 - (uint64_t)a) : a / b; }
// The divisor -1 is handled apart because the smallest integer divided by -1 does not fit, which
// is undefined in C++ and traps on some processors. A zero divisor is not checked in these four
// helpers, so callers have to exclude it first.
inline int64_t Rem64(int64_t a, int64_t b) { return (b == -1) ? 0 : a % b; }
inline int32_t Div32(int32_t a, int32_t b) { return (b == -1) ? (int32_t)(0 - (uint32_t)a) : a / b; }
inline int32_t Rem32(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }

// Tries the type combinations in order: two numbers, string plus string, number plus string, and
// number times string. What is left, such as a string plus a number, ends in the execution error
// at the bottom. String operands are released on each path that accepts or refuses them.
Result Arith(VMFrame* f, Op op, Operand& L, Operand& Rt)
{
    Result r{R_BAD, 0, 0, nullptr};
    bool ld = L.t == R_D, rd = Rt.t == R_D;
    if ((ld || IsInt(L.t)) && (rd || IsInt(Rt.t))) {
        // One double makes the whole operation double, so an int64 operand beyond 2^53 may be
        // rounded. Division by 0.0 follows floating-point rules here and gives an infinity or NaN,
        // not an error.
        if (ld || rd) {
            double a = ld ? L.d : (double)L.l, b = rd ? Rt.d : (double)Rt.l;
            r.t = R_D;
            switch (op) {
            case O_ADD: r.d = a + b; break;
            case O_SUB: r.d = a - b; break;
            case O_MUL: r.d = a * b; break;
            default: r.d = a / b; break;
            }
            return r;
        }
        bool wide = L.t == R_L || Rt.t == R_L;
        // Only integer division reaches this test, and it has to come before Div64 and Div32,
        // which do not check for zero.
        if (op == O_DIV && Rt.l == 0) {
            VM_Error(f, "DoDiv :: Divide by zero");
            return r;
        }
        // The sums are done unsigned because signed overflow is undefined in C++, while unsigned
        // arithmetic wraps.
        uint64_t a = (uint64_t)L.l, b = (uint64_t)Rt.l;
        int64_t v;
        switch (op) {
        case O_ADD: v = (int64_t)(a + b); break;
        case O_SUB: v = (int64_t)(a - b); break;
        case O_MUL: v = (int64_t)(a * b); break;
        // Two integers give an integer quotient rounded toward zero: 7 / 2 is 3 and -7 / 2 is -3.
        default: v = wide ? Div64(L.l, Rt.l) : Div32((int32_t)L.l, (int32_t)Rt.l); break;
        }
        if (wide) {
            r.t = R_L;
            r.l = v;
        } else {
            r.t = R_I;
            // Two int32 operands stay int32 by keeping the low 32 bits: 2147483647 + 1 is
            // 2147483648 in 64 bits and is stored as -2147483648.
            r.l = (int32_t)(uint32_t)(uint64_t)v;
        }
        return r;
    }
    if (op == O_ADD && L.t == R_S && Rt.t == R_S) {
        r.t = R_S;
        // The new string is built from both texts, so the operands can be released only after this
        // call.
        r.s = VM_ConcatStrings(L.s, Rt.s);
        Release(&L);
        Release(&Rt);
        return r;
    }
    if (op == O_ADD && Rt.t == R_S && (L.t == R_D || IsInt(L.t))) {
        // The text is copied and the operand released before parsing, so a failed parse holds no reference.
        std::string text = ScriptString_Text(Rt.s);
        Release(&Rt);
        if (L.t == R_D) {
            double d = 0;
            if (!Text_ParseNumber(text.c_str(), &d))
                Error_Raise("unable to convert string \"%s\" to float", text.c_str());
            r.t = R_D;
            // The parsed number goes through a 32-bit integer before it is added, so its fraction
            // is lost while that of the left operand is kept: 1.5 + "2.7" gives 3.5.
            r.d = L.d + (double)Double_Trunc32(d);
        } else {
            int64_t v = 0;
            if (!Text_ParseInt64(text.c_str(), &v))
                Error_Raise("unable to convert string \"%s\" to int64", text.c_str());
            if (L.t == R_I) {
                r.t = R_I;
                // The text is parsed as 64 bits but only its low 32 bits are added: 1 +
                // "4294967297" gives 2, because 4294967297 is 2^32 + 1.
                r.l = (int32_t)((uint32_t)L.l + (uint32_t)v);
            } else {
                r.t = R_L;
                r.l = (int64_t)((uint64_t)L.l + (uint64_t)v);
            }
        }
        return r;
    }
    // The count is the left operand and the text the right one: 3 * "ab" gives "ababab", and a
    // zero or negative count gives an empty string. An int64 count is not accepted and falls
    // through to the execution error.
    if (op == O_MUL && Rt.t == R_S && (L.t == R_D || L.t == R_I)) {
        int32_t n = L.t == R_D ? Double_Trunc32(L.d) : (int32_t)L.l;
        const char* text = ScriptString_Text(Rt.s);
        uint64_t len = strlen(text);
        // The product is taken in 64 bits so that it can be compared with the limit before memory
        // is reserved. A text of 1000 bytes repeated 3000000 times is 3000000000 bytes and is
        // refused.
        if (n > 0 && len * (uint64_t)n > 0x7fffffffull) {
            Release(&Rt);
            VM_Error(f, "DoMul :: string repetition of %llu bytes is too long",
                     (unsigned long long)(len * (uint64_t)n));
            return r;
        }
        std::string out;
        // An empty text repeats to the empty text whatever the count: a count of two billion would append nothing
        // two billion times.
        if (n > 0 && len > 0) {
            out.reserve(len * (uint64_t)n);
            for (int32_t i = 0; i < n; i++) out.append(text, len);
        }
        r.t = R_S;
        r.s = NewString(out);
        Release(&Rt);
        return r;
    }
    Release(&L);
    Release(&Rt);
    ExecError(f, op);
    return r;
}

// Strings have been converted by now, so a non-numeric operand here is one marked R_BAD, and
// nothing is left to release. O_MOD yields the remainder and O_REM the truncated quotient.
Result RemMod(VMFrame* f, Op op, Operand& L, Operand& Rt)
{
    Result r{R_BAD, 0, 0, nullptr};
    bool ok = (L.t == R_D || IsInt(L.t)) && (Rt.t == R_D || IsInt(Rt.t));
    if (!ok) {
        ExecError(f, op);
        return r;
    }
    // The zero test depends on the operator. With a double divisor, rem looks at the integer part,
    // so 0.5 counts as zero, while mod accepts 0.5 and refuses only magnitudes below 1e-10.
    // Integer divisors are compared exactly.
    bool zero = Rt.t == R_D ? (op == O_REM ? Double_Trunc32(fabs(Rt.d)) == 0 : fabs(Rt.d) < 1e-10) : Rt.l == 0;
    if (zero) {
        VM_Error(f, "%s :: Divide by zero", kOpName[op]);
        return r;
    }
    if (op == O_MOD) {
        if (L.t == R_D || Rt.t == R_D) {
            r.t = R_D;
            // The remainder takes the sign of the left operand, as Rem32 and Rem64 do: -7 mod 3 is
            // -1 in each of the three branches.
            r.d = fmod(L.t == R_D ? L.d : (double)L.l, Rt.t == R_D ? Rt.d : (double)Rt.l);
        } else if (L.t == R_I && Rt.t == R_I) {
            r.t = R_I;
            r.l = Rem32((int32_t)L.l, (int32_t)Rt.l);
        } else {
            r.t = R_L;
            r.l = Rem64(L.l, Rt.l);
        }
        return r;
    }
    // Truncated quotient.
    switch (L.t * 8 + Rt.t) {
    // The return value can be ignored because the zero test above has already refused the divisors
    // for which VM_RemNumbers returns false. With 7.9 and 2.5 the result is 7 / 2 = 3.
    case R_D * 8 + R_D: r.t = R_D; VM_RemNumbers(L.d, Rt.d, &r.d); break;
    // A double divided by an int32 gives a double, but by an int64 it gives an int64, as the next
    // case shows. Both compute the same 64-bit quotient and differ only in the result type.
    case R_D * 8 + R_I: r.t = R_D; r.d = (double)Div64(Double_Trunc64(L.d), Rt.l); break;
    case R_D * 8 + R_L: r.t = R_L; r.l = Div64(Double_Trunc64(L.d), Rt.l); break;
    case R_I * 8 + R_D: {
        int32_t b = Double_Trunc32(Rt.d);
        r.t = R_D;
        r.d = b == 0 ? NAN : (double)Div32((int32_t)L.l, b);
        break;
    }
    case R_I * 8 + R_I: r.t = R_I; r.l = Div32((int32_t)L.l, (int32_t)Rt.l); break;
    case R_L * 8 + R_D: {
        int64_t b = Double_Trunc64(Rt.d);
        r.t = R_D;
        r.d = b == 0 ? NAN : (double)Div64(L.l, b);
        break;
    }
    default: r.t = R_L; r.l = Div64(L.l, Rt.l); break;  // int32/int64, int64/int32, int64/int64
    }
    return r;
}

// Works on 64-bit integers and then picks the result type from the operand pair. A raw bool
// combines only with another raw bool or, for and and or, with a double; a bool beside an integer
// is an execution error.
Result Bitwise(VMFrame* f, Op op, Operand& L, Operand& Rt)
{
    Result r{R_BAD, 0, 0, nullptr};
    auto apply = [op](int64_t a, int64_t b) -> int64_t {
        return op == O_AND ? (a & b) : op == O_OR ? (a | b) : (a ^ b);
    };
    if (L.t == R_B && Rt.t == R_B) {
        // A nonzero slot counts as true, so the result slot holds exactly 0 or 1 whatever the
        // operands held.
        bool a = L.l != 0, b = Rt.l != 0;
        r.t = R_B;
        r.l = op == O_AND ? (a && b) : op == O_OR ? (a || b) : (a != b);
        return r;
    }
    if ((L.t == R_B && Rt.t == R_D) || (L.t == R_D && Rt.t == R_B)) {
        // And and or give the same result either way round, so the pair can be sorted into bool
        // and double without keeping left and right.
        const Operand& b = L.t == R_B ? L : Rt;
        const Operand& d = L.t == R_B ? Rt : L;
        if (op == O_XOR) {
            ExecError(f, op);
            return r;
        }
        // And uses the bits of the bool slot, so true & 6.0 is 1 & 6 = 0. Or takes the bool as 1
        // only when the slot is exactly 1, so true | 6.0 is 7.
        r.t = R_D;
        if (op == O_AND)
            r.d = (double)(Double_Trunc64(d.d) & (int64_t)(int32_t)b.l);
        else
            r.d = (double)(((int32_t)b.l == 1 ? 1 : 0) | Double_Trunc64(d.d));
        return r;
    }
    bool ok = (L.t == R_D || IsInt(L.t)) && (Rt.t == R_D || IsInt(Rt.t));
    if (!ok) {
        ExecError(f, op);
        return r;
    }
    int64_t a = L.t == R_D ? Double_Trunc64(L.d) : L.l;
    int64_t b = Rt.t == R_D ? Double_Trunc64(Rt.d) : Rt.l;
    int64_t v = apply(a, b);
    // A double with a double or an int32 gives a double, and an int64 on either side gives an
    // int64 even beside a double: 5.0 & 3 is 1.0 when the 3 is an int32 and the integer 1 when it
    // is an int64.
    if (L.t == R_D && Rt.t == R_D) {
        r.t = R_D;
        r.d = (double)v;
    } else if ((L.t == R_D && Rt.t == R_I) || (L.t == R_I && Rt.t == R_D)) {
        r.t = R_D;
        r.d = (double)v;
    } else if (L.t == R_I && Rt.t == R_I) {
        r.t = R_I;
        r.l = (int32_t)v;
    } else {
        r.t = R_L;
        r.l = v;
    }
    return r;
}

// Two choices are separate here: the width the shift is done in and the type of the result. An
// int32 shifted by a double count is computed in 32 bits but returned as a double.
Result Shift(VMFrame* f, Op op, uint32_t word, Operand& L, Operand& Rt)
{
    Result r{R_BAD, 0, 0, nullptr};
    bool ok = (L.t == R_D || IsInt(L.t)) && (Rt.t == R_D || IsInt(Rt.t));
    if (!ok) {
        ExecError(f, op);
        return r;
    }
    int64_t count = Rt.t == R_D ? Double_Trunc64(Rt.d) : Rt.l;
    // Only an int32 on the left with a count that is not int64 is shifted in 32 bits. A double on
    // the left always takes the 64-bit path.
    bool wide = !(L.t == R_I && Rt.t != R_L);
    R resultType = (L.t == R_D || Rt.t == R_D) ? R_D : wide ? R_L : R_I;
    if (L.t == R_I && Rt.t == R_D) wide = false;
    int64_t value;
    if (wide) {
        int64_t x = L.t == R_D ? Double_Trunc64(L.d) : L.l;
        // Masking keeps the count in range, since a shift by the full width or more is undefined
        // in C++. A count of 64 thus shifts by 0, and -1 shifts by 63.
        uint32_t n = (uint32_t)count & 63;
        if (op == O_SHL)
            value = (int64_t)((uint64_t)x << n);
        else {
            // The shift copies the sign bit downward. Bit 15 of the instruction word then asks for
            // the top bit to be cleared; the other copied bits stay.
            value = x >> n;
            if (word & 0x8000) value &= 0x7fffffffffffffffll;
        }
    } else {
        int32_t x = (int32_t)L.l;
        // With 32 bits the count wraps at 32, so the int32 1 shifted left by 33 gives 2, while an
        // int64 1 gives 8589934592.
        uint32_t n = (uint32_t)count & 31;
        int32_t v;
        if (op == O_SHL)
            v = (int32_t)((uint32_t)x << n);
        else {
            v = x >> n;
            // For x = -8 and n = 1, v is -4, or 0xfffffffc, and with the flag set the result is
            // 0x7ffffffc, which is 2147483644.
            if (word & 0x8000) v &= 0x7fffffff;
        }
        value = v;
    }
    r.t = resultType;
    if (resultType == R_D)
        r.d = (double)value;
    else
        r.l = value;
    return r;
}

// Releases the string an operand slot of that type holds and clears the slot; returns the slot size.
uint32_t DropString(uint32_t type, uint8_t* p)
{
    if (type == VT_STRING) {
        ScriptString* s = VM_Read<ScriptString*>(p);
        // The slot is cleared before the release, so the stack never holds a pointer to a string
        // that may be gone.
        VM_Write<ScriptString*>(p, nullptr);
        if (s) ScriptString_Release(s);
        return 8;
    }
    if (type == VT_VAR) {
        RValue* v = reinterpret_cast<RValue*>(p);
        if (v->kind == RVK_String) {
            ScriptString* s = v->str;
            v->str = nullptr;
            v->kind = RVK_Undefined;
            if (s) ScriptString_Release(s);
        }
        return 16;
    }
    return g_VMSlotSize[type];
}

// Follows the type of the result, not of the operands. A string result is a pointer and takes 8
// bytes.
uint32_t ResultWidth(R t) { return (t == R_I || t == R_B) ? 4 : 8; }

// Returns the new stack pointer. The low type code belongs to the right operand at sp and the high
// one to the left operand above it. Both are read into locals before the result is written,
// because the result may overlap either slot.
uint8_t* Binary(Op op, uint32_t word, uint8_t* sp, VMFrame* f)
{
    uint32_t t1 = VMWord_Type1(word), t2 = VMWord_Type2(word);
    if (t1 > 6 || t2 > 6) {
        ExecError(f, op);
        return sp;
    }
    // A pair without a result position is refused without interpreting its operands; their strings are
    // released (and the slots cleared) before the error is raised.
    uint8_t place = Places().table[op][(t2 << 4) | t1];
    if (!place) {
        // The left slot starts only after the right one, so the size returned for the right
        // operand is needed to find it.
        uint32_t rs = DropString(t1, sp);
        DropString(t2, sp + rs);
        ExecError(f, op);
        return sp;
    }
    Operand Rt, L;
    bool rBad, lBad;
    uint32_t rKind = 0, lKind = 0;
    uint32_t rs = ReadOperand(t1, sp, &Rt, &rBad, &rKind);
    uint32_t ls = ReadOperand(t2, sp + rs, &L, &lBad, &lKind);
    // The first byte above both operands. The result is placed to end here: with an int32 on the
    // right and a variable on the left this is sp + 20, and the 16-byte result starts at sp + 4,
    // exactly the left slot.
    uint8_t* after = sp + rs + ls;
    if (rBad || lBad) {
        // Both operands are released before a kind error is raised; the instruction then fails.
        Release(&Rt);
        Release(&L);
        Rt.t = L.t = R_BAD;
        if (rBad) KindError(f, op, 1, rKind);
        if (lBad) KindError(f, op, 2, lKind);
    }
    // Add and mul keep their strings because Arith joins, parses or repeats them. The other
    // operators see only numbers, with the right operand converted first.
    if (op != O_ADD && op != O_MUL) {
        if (Rt.t == R_S) StringToNumber(f, op, 1, t1 == VT_VAR, &Rt, &L);
        if (L.t == R_S) StringToNumber(f, op, 2, t2 == VT_VAR, &L, &Rt);
    }
    Result res;
    switch (op) {
    case O_ADD: case O_SUB: case O_MUL: case O_DIV: res = Arith(f, op, L, Rt); break;
    case O_REM: case O_MOD: res = RemMod(f, op, L, Rt); break;
    case O_AND: case O_OR: case O_XOR: res = Bitwise(f, op, L, Rt); break;
    default: res = Shift(f, op, word, L, Rt); break;
    }
    if (res.t == R_BAD) return place == 2 ? after - 16 : after - 8;
    // A pair with a variable yields a 16-byte value with its kind, and two raw slots yield a raw
    // slot without one.
    if (place == 2) {
        RValue* out = reinterpret_cast<RValue*>(after - 16);
        switch (res.t) {
        case R_D: out->real = res.d; out->kind = RVK_Number; break;
        case R_I: out->i64 = 0; out->i32 = (int32_t)res.l; out->kind = RVK_Int32; break;
        case R_L: out->i64 = res.l; out->kind = RVK_Int64; break;
        case R_B: out->real = res.l ? 1.0 : 0.0; out->kind = RVK_Bool; break;
        case R_S: out->str = res.s; out->kind = RVK_String; break;
        default: break;
        }
        return after - 16;
    }
    // Two int32 slots end at sp + 8, so their int32 sum goes to sp + 4. A double and an int32 end
    // at sp + 12, and their double result also starts at sp + 4.
    uint8_t* out = after - ResultWidth(res.t);
    switch (res.t) {
    case R_D: VM_Write<double>(out, res.d); break;
    case R_I: case R_B: VM_Write<int32_t>(out, (int32_t)res.l); break;
    case R_L: VM_Write<int64_t>(out, res.l); break;
    case R_S: VM_Write<ScriptString*>(out, res.s); break;
    default: break;
    }
    return out;
}

} // namespace

// Truncates both numbers and divides them as integers: -7.5 by 2.9 is -7 / 2 = -3. When the
// divisor has no integer part it returns false and leaves *out alone, so the caller has to test
// the result or rule that case out first.
bool VM_RemNumbers(double a, double b, double* out)
{
    if (Double_Trunc32(fabs(b)) == 0) return false;
    const int64_t d = Double_Trunc64(b);
    *out = d == 0 ? NAN : (double)Div64(Double_Trunc64(a), d);
    return true;
}

// Reads both operands without releasing them, so the caller keeps its references and also owns the
// new string. Lengths come from strlen, so a text counts up to its first zero byte.
ScriptString* VM_ConcatStrings(const ScriptString* left, const ScriptString* right)
{
    const char* a = ScriptString_Text(left);
    const char* b = ScriptString_Text(right);
    // Each text measured once; a sum longer than a string's length can record (31 bits) is cut there.
    const size_t lengthA = strlen(a), n = std::min<size_t>(lengthA + strlen(b), INT32_MAX);
    // When the sum is over the limit, the left text keeps its place and the right text loses its
    // tail.
    const size_t la = std::min(lengthA, n);
    // The record first, then its text filled in place (a null record, or one without text, as a failed
    // allocation leaves it).
    ScriptString* s = ScriptString_Create(nullptr, 0);
    if (!s) return s;
    ScriptString_Alloc(s, (uint32_t)n);
    if (char* text = const_cast<char*>(s->text)) {
        memcpy(text, a, la);
        memcpy(text + la, b, n - la);
    }
    return s;
}

// Gives other code the placement Binary will use: 0 for a refused pair, 1 for a raw slot, 2 for a
// 16-byte value. The pair byte has the left type in its high four bits.
int VM_OperatorPlacement(uint32_t opcode, uint32_t pair)
{
    if (opcode < OP_MUL || opcode > OP_SHR || opcode == OP_NEG || opcode == OP_NOT) return 0;
    // Indexed by opcode minus OP_MUL, so the order has to follow the opcode values. The two
    // O_COUNT entries fill the places of neg and not; shl is 0x13 - 0x08 = 11, the entry right
    // after them.
    static const Op kByOpcode[] = {O_MUL, O_DIV, O_REM, O_MOD, O_ADD, O_SUB, O_AND, O_OR, O_XOR, O_COUNT, O_COUNT,
                                   O_SHL, O_SHR};
    Op op = kByOpcode[opcode - OP_MUL];
    return op == O_COUNT ? 0 : Places().table[op][pair & 0xff];
}

// Each handler differs only in the operator it passes on. These instructions carry no operand, and
// the cast to void keeps the compiler from warning about the unused parameter.
#define VM_BINARY(Name, op)                                                                                           \
    VM_HANDLER(Name)                                                                                                  \
    {                                                                                                                 \
        (void)operand;                                                                                                \
        return Binary(op, word, sp, frame);                                                                           \
    }
VM_BINARY(DoMul, O_MUL)
VM_BINARY(DoDiv, O_DIV)
VM_BINARY(DoRem, O_REM)
VM_BINARY(DoMod, O_MOD)
VM_BINARY(DoAdd, O_ADD)
VM_BINARY(DoSub, O_SUB)
VM_BINARY(DoAnd, O_AND)
VM_BINARY(DoOr, O_OR)
VM_BINARY(DoXor, O_XOR)
VM_BINARY(DoShl, O_SHL)
VM_BINARY(DoShr, O_SHR)

// ---- Unary operators ----

namespace {

// Flips only the sign bit, so 0.0 becomes -0.0, where subtracting from zero would give 0.0.
double NegD(double d)
{
    uint64_t b;
    memcpy(&b, &d, 8);
    b ^= 0x8000000000000000ull;
    memcpy(&d, &b, 8);
    return d;
}

// A string operand of neg/not as a number; false when it does not parse (after the error).
bool UnaryString(VMFrame* f, const char* name, ScriptString* s, double* out)
{
    const char* text = ScriptString_Text(s);
    *out = 0;
    bool ok = Text_ParseNumber(text, out);
    if (!ok) {
        // The string is released before the error is raised; the message uses a copy of its text.
        std::string copy = text;
        // The function takes over the caller's reference and drops it on both paths, so callers
        // must not release the string again.
        if (s) ScriptString_Release(s);
        Error_Raise("unable to convert string \"%s\" to float", copy.c_str());
        VM_Error(f, "%s :: Execution Engine - Cannot operate on string type", name);
        return ok;
    }
    if (s) ScriptString_Release(s);
    return ok;
}

// Works in place and returns sp unchanged, except for a raw string, whose result is a wider
// variable. Not on a floating value truncates it and inverts the bits: 5.7 becomes ~5, which is
// -6.
uint8_t* Unary(bool neg, uint32_t word, uint8_t* sp, VMFrame* f)
{
    const char* name = neg ? "DoNeg" : "DoNot";
    switch (VMWord_Type1(word)) {
    case VT_DOUBLE: {
        double d = VM_Read<double>(sp);
        VM_Write<double>(sp, neg ? NegD(d) : (double)~Double_Trunc64(d));
        return sp;
    }
    case VT_FLOAT: {
        float x = VM_Read<float>(sp);
        if (neg) {
            uint32_t b;
            memcpy(&b, &x, 4);
            b ^= 0x80000000u;
            memcpy(&x, &b, 4);
        } else {
            x = (float)~Double_Trunc32(x);
        }
        VM_Write<float>(sp, x);
        return sp;
    }
    case VT_INT32: {
        int32_t v = VM_Read<int32_t>(sp);
        // Negating through unsigned makes the smallest int32 wrap to itself instead of
        // overflowing.
        VM_Write<int32_t>(sp, neg ? (int32_t)(0 - (uint32_t)v) : ~v);
        return sp;
    }
    case VT_BOOL: {
        int32_t v = VM_Read<int32_t>(sp);
        // Not on a raw bool is logical and gives 0 or 1, while neg treats the slot as an integer,
        // so true becomes -1.
        VM_Write<int32_t>(sp, neg ? (int32_t)(0 - (uint32_t)v) : (v == 0 ? 1 : 0));
        return sp;
    }
    case VT_INT64: {
        int64_t v = VM_Read<int64_t>(sp);
        VM_Write<int64_t>(sp, neg ? (int64_t)(0 - (uint64_t)v) : ~v);
        return sp;
    }
    case VT_VAR: {
        RValue* v = VM_Slot(sp);
        switch (v->kind) {
        // A bool in a variable is handled as a number and keeps its kind: not on 1.0 gives ~1,
        // stored as -2.0, unlike the logical form for a raw bool slot.
        case RVK_Number: case RVK_Bool:
            v->real = neg ? NegD(v->real) : (double)~Double_Trunc64(v->real);
            return sp;
        case RVK_Int32: v->i32 = neg ? (int32_t)(0 - (uint32_t)v->i32) : ~v->i32; return sp;
        case RVK_Int64: v->i64 = neg ? (int64_t)(0 - (uint64_t)v->i64) : ~v->i64; return sp;
        case RVK_String: {
            double d;
            ScriptString* s = v->str;
            // The variable becomes the number 0 before the conversion, because UnaryString
            // releases the string and may raise an error. The slot then holds a valid value
            // instead of a released pointer.
            v->str = nullptr;
            v->kind = RVK_Number;
            v->real = 0;
            if (UnaryString(f, name, s, &d)) v->real = neg ? NegD(d) : (double)~Double_Trunc64(d);
            return sp;
        }
        default: {
            uint32_t k = v->kind & kRValueKindMask;
            if (neg) {
                const char* what = k == RVK_Array ? "illegal array use" : k == RVK_Ptr ? "illegal pointer use"
                                 : k == RVK_Undefined ? "undefined value" : k == RVK_Ref ? "illegal reference use"
                                                                                        : "Malformed variable";
                VM_Error(f, "DoNeg :1: %s", what);
            } else {
                VM_Error(f, "DoNot :: %s", k == RVK_Array ? "illegal array use" : "Malformed variable");
            }
            return sp;
        }
        }
    }
    case VT_STRING: {
        ScriptString* s = VM_Read<ScriptString*>(sp);
        double d;
        bool ok = UnaryString(f, name, s, &d);
        // The 8-byte string slot is replaced by a 16-byte variable that ends at the same address,
        // so the stack grows by 8 bytes. The flags are set because the variable's fields start out
        // with whatever those bytes held.
        sp -= 8;
        RValue* v = VM_Slot(sp);
        v->flags = 0;
        v->kind = RVK_Number;
        v->real = ok ? (neg ? NegD(d) : (double)~Double_Trunc64(d)) : 0.0;
        return sp;
    }
    default: return sp;
    }
}

} // namespace

VM_HANDLER(DoNeg)
{
    (void)operand;
    return Unary(true, word, sp, frame);
}

VM_HANDLER(DoNot)
{
    (void)operand;
    return Unary(false, word, sp, frame);
}

// ---- Specialised forms for number operands (the common case of compiled code) ----

namespace {

// The operator is a template argument, so each instance reduces to one case. A false return means
// that nothing was written and the general path has to handle the operands.
template <Op op> inline bool FastNumber(double a, double b, double* out)
{
    switch (op) {
    case O_ADD: *out = a + b; return true;
    case O_SUB: *out = a - b; return true;
    case O_MUL: *out = a * b; return true;
    case O_DIV: *out = a / b; return true;
    case O_MOD:
        // Uses the same limit as RemMod, so a divisor refused there is sent on to Binary, which
        // raises the error.
        if (fabs(b) < 1e-10) return false;
        *out = VM_ModNumbers(a, b);
        return true;
    default: return false;
    }
}

// left variable / right variable
template <Op op> VM_HANDLER(FastVV)
{
    RValue* r = VM_Slot(sp);
    RValue* l = VM_Slot(sp + 16);
    double out;
    // Both kinds are tested before anything is written, so the fallback finds the operands as they
    // were. Bools, integers and strings take that path.
    if (r->kind == RVK_Number && l->kind == RVK_Number && FastNumber<op>(l->real, r->real, &out)) {
        // The left slot already has the number kind, so only its value changes. Dropping the right
        // 16 bytes leaves the same stack pointer as Binary would.
        l->real = out;
        return sp + 16;
    }
    return Binary(op, word, sp, frame);
    (void)operand;
}

// left variable / right constant of type T (int32 or double)
template <Op op, typename T> VM_HANDLER(FastVK)
{
    // The constant lies on top with no padding, so the variable starts 4 bytes above sp for an
    // int32 and 8 for a double.
    RValue* l = VM_Slot(sp + sizeof(T));
    double out;
    if (l->kind == RVK_Number && FastNumber<op>(l->real, (double)VM_Read<T>(sp), &out)) {
        l->real = out;
        return sp + sizeof(T);
    }
    return Binary(op, word, sp, frame);
    (void)operand;
}

// Covers only a variable on the left with a variable, an int32 or a double on the right. Other
// pairs give a null pointer.
template <Op op> VMHandler Pick(uint32_t pair)
{
    switch (pair) {
    case (VT_VAR << 4) | VT_VAR: return FastVV<op>;
    case (VT_VAR << 4) | VT_INT32: return FastVK<op, int32_t>;
    case (VT_VAR << 4) | VT_DOUBLE: return FastVK<op, double>;
    default: return nullptr;
    }
}

} // namespace

// Returns a handler that can stand in for the general one, since its fallback is the same Binary
// call, or null when the opcode or type pair has no special form. Rem, the bitwise operators and
// the shifts have none.
VMHandler VM_SpecialisedOperator(uint32_t word)
{
    uint32_t pair = (VMWord_Type2(word) << 4) | VMWord_Type1(word);
    switch (VMWord_Opcode(word)) {
    case OP_ADD: return Pick<O_ADD>(pair);
    case OP_SUB: return Pick<O_SUB>(pair);
    case OP_MUL: return Pick<O_MUL>(pair);
    case OP_DIV: return Pick<O_DIV>(pair);
    case OP_MOD: return Pick<O_MOD>(pair);
    default: return nullptr;
    }
}
