// The register form of the bytecode.
//
// Each bytecode record is translated once, when the predecoder has made its handler array, from the stack
// bytecode into register instructions. The unit of translation is the statement: a run of stack instructions
// that starts with nothing of its own on the stack and ends with nothing left, after a store or a branch
// (`push a; push b; add; pop t` is one ADD t, a, b; `push.v local a; pop.v.v local t` one MOVE; a comparison and
// its bt or bf one conditional jump; `push i; push.i 1; add; pop i` one INC). Statements are found wherever they
// stand in the code; a run of adjacent ones is kept when it jumps within itself (a loop or a condition) or reaches
// a variable that the stack handlers reach only the general way (self, a built-in variable, a global, a static, a
// field on the stack, a 2-D element), a with block or a literal, since any other run entered and left again on
// every pass of a loop around it costs more than it saves. Every instruction outside a kept statement runs on its
// stack handler, as before (each counted in g_VMRegisterStats.fallbacks). A b whose target is a lone jump becomes a
// copy of that jump, and an INC followed by a comparison's jump on the same local is one instruction.
//
// What is translated: reads of locals (both spellings), arguments and constants (int32, double, conv.i.v, conv.i.d or
// conv.d.v of a constant, and strings); add, sub, mul, div, mod and rem of numbers, also as doubles (conv.v.d of a
// value, which the operator checks for a number, and conv.d.v of a number, both folded into their users, and the
// .d.d forms); the six comparisons with bt or bf, also of doubles; b; stores into
// locals (pop.v.v, pop.v.i); elements of a local array by a register index (conv.v.i), read and written; own fields of
// a plain struct in a register (stacktop) and of self (a plain struct, or an instance's own variables), read and
// written; statics of the running code, read and written; globals, read (push.v global, push.g) and written; 2-D
// elements of an array in any register by register indices, read (pushaf) and written (pushac and popaf), a row's
// read and the read of its element, and the row pushac makes and the store into it, each in one instruction that
// holds the row in registers (not in a temporary the next instruction reads back); struct and array literals
// (@@NewObject@@, @@NewBVLArray@@) of values in registers and names that are string constants, made by the
// built-ins' own steps and stored by their statement's pop, while the built-in table holds them; array_length
// and string_length of an array or a string while the built-in table holds them; strings and string constants (push.s:
// a string the pool makes once and holds) copied into locals (the local takes a reference of its own) and compared with
// each other by the comparisons' jumps; two strings added into a local, as the statement's last instruction (the local
// takes the new string and releases what it held); built-in variables of self as an instance through their getters, and
// stores into them by the pop's own stack handler, except those whose entry marks a float field (x, y and the plain
// float fields): those are read from the field, and a number is stored as the setter stores it (through the entry's
// store, which makes the setter's side effects); pushenv of one instance by its id or of a struct, and popenv of a
// with frame with no instance left, which switch self and other as the stack handlers do (any other target, or a
// frame with instances still to run, is handed back). A literal may take literals; after a statement's first
// literal only literals and the pop of the outermost one follow, and that first literal checks what they all take
// before any is made, so that no literal made is handed back.
//
// Registers. An operand is a base and a byte offset: a local (its slot in the record's local layout: the frame's
// held slots or the slot array of its Locals object), an argument (above the call record), a constant of the
// record's pool, or a temporary (a stack value of the statement that an instruction of the same statement consumes;
// temporaries live in the native frame of the register loop). A local's value is read where the instruction that uses
// it runs: inside a statement nothing but the last instruction writes, so that is the value the push would have
// copied. A temporary holds plain values, or a struct read from a field or an element, or an array read from an
// element, without its reference (only a field or element access reads through it, and nothing inside a statement
// releases it), so that values move between registers without reference-count traffic.
//
// The frame. The register loop runs on the stack machine's frame: the first instruction of every translated
// statement gets the entry handler VM_RegisterEntry in the handler array (the stack handler it replaces is kept),
// so that the loop, a jump or a return reaching a statement's start enters the register form there, and any
// other instruction index (a jump into the middle of a statement, a catch, the return point of a call) runs its
// stack handler. The entry finds the statement's register index by its byte offset and runs register instructions
// (threaded dispatch) until one leaves: a jump to a statement that is not translated, or the end of a statement
// followed by one that is not, sets the frame's position and handler index and returns to the stack loop. Between
// statements the value stack is what the stack machine would have there, since a statement's net effect on it is
// nothing. No call is made from inside the register form; calls stay on the stack handlers.
//
// Fallback. Every register instruction checks what the stack handlers' quick forms check (numbers for arithmetic and
// comparisons, plain values or strings for copies, a plain, unset or string slot for a store, a plain struct and an
// own field, an array writable in place). When a check fails, the statement is handed back whole: the frame is put
// at the statement's first instruction and its stack handler runs, and the loop goes on with the stack handlers from
// there. Only the last instruction of a statement has an effect that can be seen (a store, a branch and its count),
// and it checks before it acts, so the stack handlers redo the statement from its start and give its errors in their
// own words, in their order. The one effect made earlier is pushac's row (an item made an array, the array grown by
// one to hold it), which the stack handlers' redo finds made and goes on from as it would have. A statement whose
// checks fail 64 times within 1,024 branches goes back to the stack handlers for good. Frames whose locals are laid
// out otherwise (a Locals object of another layout) and calls with fewer arguments than the code reads run the
// statement's stack handler directly.
//
// Branches count towards the pump hook as the stack handlers count them; when the hook is due, the frame is put
// at the branch, the hook runs and the loop goes on with the stack handlers at the branch's destination.
//
// The debugger. Its loop runs the stack handlers by instruction word alone and never enters the register form, so
// breakpoints and stepping stop at stack instruction offsets as before; each register instruction keeps the
// offset of its statement's first stack instruction (and a branch the offset of the stack branch) as its map back.
#include "script/vm/VMRegister.h"

#include <emmintrin.h>

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "datafile/GameData.h"
#include "script/CodeBlock.h"
#include "script/InternalBuiltins.h"
#include "script/Property.h"
#include "script/ProfileHooks.h"
#include "script/ScriptArray.h"
#include "script/ScriptHost.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "script/VariableAccess.h"
#include "script/ZQBVLException.h"
#include "script/vm/VM.h"
#include "script/vm/VMHandlers.h"

VMRegisterStats g_VMRegisterStats = {};
VMLengthBuiltins g_VMLengthBuiltins = {};
bool g_VMRegisterForm = true;
bool g_VMRegisterStraightRuns = false;

namespace {

enum RBase : uint8_t { B_LOCAL, B_ARG, B_CONST, B_TEMP };
// The base of the arguments is the running code's call record, which they stand right above: argument k is the
// value k + kArgIndexBias from it.
constexpr uint32_t kArgIndexBias = kVMCallRecordSize / sizeof(RValue);
static_assert(kVMCallRecordSize % sizeof(RValue) == 0, "the arguments stand a whole number of values above the record");

// Operations; each arithmetic one in four forms: a register or a constant on the right (RK: the number k), and
// a temporary or a local as the destination (L: the slot is checked first).
enum ROp : uint8_t {
    R_MOVE,  // c = a: a plain value into a plain or unset slot
    // c = a OP b: numbers (c takes a's flags)
    R_ADD, R_ADD_L, R_ADD_K, R_ADD_KL,
    R_SUB, R_SUB_L, R_SUB_K, R_SUB_KL,
    R_MUL, R_MUL_L, R_MUL_K, R_MUL_KL,
    R_DIV, R_DIV_L, R_DIV_K, R_DIV_KL,
    R_MOD, R_MOD_L, R_MOD_K, R_MOD_KL,
    // Jump when (a CMP b) == sense, numbers: one pair per comparison kind (lt le eq ne ge gt) that the jump takes
    // (cmp for a bt, its opposite for a bf), the second with the number k on the right.
    R_JCMP, R_JCMP_K, R_JLE, R_JLE_K, R_JEQ, R_JEQ_K, R_JNE, R_JNE_K, R_JGE, R_JGE_K, R_JGT, R_JGT_K,
    R_JTRUE,  // jump when (a > 0.5) == sense: a number or bool (conv.v.b and its bt or bf, or a truth value)
    R_JMP,
    R_EXIT,     // the stack handlers go on at `at`
    R_INC,      // c += k: a local that holds a number, adding (or subtracting) a constant to itself
    R_GETELEM,  // c = b[a]: a number index into the array in register b, a plain, struct or array element in range
    R_SETELEM,  // c[b] = a: a plain value into a plain or unset item of the array of local c, or of the row c
                // that R_SETROW made (writable in place), at most one past its end
    R_GETFIELD,  // c = a.id: a plain (or struct) own field of the plain struct a
    R_GETSELF,   // c = self.id: the same of self (a struct, or an instance's variable)
    R_SETFIELD,  // b.id = a: a plain value into a writable plain own field of the plain struct b
    R_SETSELF,   // self.id = a: the same of self
    R_GETGLOBAL,  // c = global.id: a global that holds a plain value
    R_SETGLOBAL,  // global.id = a: a plain value into a global that holds one
    // Truth values (1 or 0 in a temporary, what set, and, or, xor, not and conv.v.b leave on the stack as bools):
    R_TRUTHCMP,  // c = a CMP b: numbers
    R_AND,    // c = a && b
    R_OR,     // c = a || b
    R_XOR,    // c = a != b
    R_NOT,    // c = !a
    R_TRUTH,  // c = a > 0.5: a number or bool
    R_GETBUILTIN,  // c = self.id: a built-in variable of self as an instance, through its getter (a plain value)
    R_STACKPOP,    // the statement's pop at `at` run by its stack handler, with the plain value a on the stack
    // c = self.id, self.id = a: a built-in variable of self as an instance that its entry marks as a float field,
    // read from the field, and a number stored as its setter stores it
    R_GETFLOAT,
    R_SETFLOAT,
    // 2-D elements (pushaf, pushac and popaf): pushaf is an R_GETELEM of the array in any register, popaf an
    // R_SETELEM into the row c.
    R_SETROW,  // c = the row b[a] that pushac hands out: made an array, b grown by one to hold it
    R_GETSTATIC,  // c = static.id: a plain (or struct) own field of the running code's statics
    R_SETSTATIC,  // static.id = a: a plain value into a writable plain own field of them
    // c = array_length(a), string_length(a) of an array or a string, while the table's entry ki holds the built-in
    R_ARRAYLEN,
    R_STRINGLEN,
    // An R_INC and the comparison's jump right after it on the same local, in one: the same twelve forms.
    R_INCJCMP, R_INCJCMP_K, R_INCJLE, R_INCJLE_K, R_INCJEQ, R_INCJEQ_K, R_INCJNE, R_INCJNE_K, R_INCJGE, R_INCJGE_K,
    R_INCJGT, R_INCJGT_K,
    // with over one target: pushenv of the instance whose id a holds (cmp 0), or of the struct a (cmp 1), with
    // the with frame written as the stack handler writes it; popenv of a with frame that has no instance left.
    R_PUSHENV,
    R_POPENV,
    // c = a rem b: numbers, the truncated quotient of their whole parts (the four forms of the arithmetic above)
    R_REM, R_REM_L, R_REM_K, R_REM_KL,
    // Struct and array literals (the built-in at ki): c = a new struct of the `next` members, or a new array of the
    // `next` values, listed from `via` in the program's literal items. The temporary holds its reference until an
    // enclosing literal or the statement's pop takes it. The statement's first literal (`whole` 1) checks what all
    // of its literals take before any is made, and nothing after it checks anything.
    R_NEWSTRUCT,
    R_NEWARRAY,
    // The statement's pop at `at` of the new struct or array a: into the local c when `whole` is 1 and it holds no
    // property object, else by the pop's own stack handler.
    R_POPNEW,
    // A 2-D element's two accesses in one, the row held in registers rather than a temporary: c = b[a][k], the
    // R_GETELEM of a row and the R_GETELEM of it (k at `dest` of base `sense`); c[k][b] = a, the R_SETROW of the
    // row c[k] and the R_SETELEM into it. The second instruction stays in place after it, skipped.
    R_GETELEM2,
    R_SETELEM2,
    R_COUNT
};
inline bool IsJump(uint8_t op) { return (op >= R_JCMP && op <= R_JMP) || (op >= R_INCJCMP && op <= R_INCJGT_K); }
inline bool IsArith(uint8_t op) { return (op >= R_ADD && op < R_JCMP) || (op >= R_REM && op <= R_REM_KL); }
constexpr uint8_t kFormConst = 2, kFormLocal = 1;
// The magnitude of an int32, also of the lowest.
inline uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - (uint32_t)v : (uint32_t)v; }

struct RIns {
    uint8_t op;
    uint8_t ab, bb, cb;  // bases of the operands a, b and the destination c
    uint8_t cmp;         // comparisons: the comparison kind; literals: 1 when one of their items is an inner one
    uint8_t sense;       // comparisons: 1 for bt, 0 for bf
    uint8_t branches;    // jumps: the stack branches it stands for (two for a jump threaded through a b)
    uint8_t whole;       // R_MOD_K, R_REM_K: k is a whole int32, not 0 (the operation takes the integer path);
                         // R_NEWSTRUCT, R_NEWARRAY: the statement's first literal; R_POPNEW: a local's pop
    uint32_t a, b, c;
    uint32_t stmt;    // byte offset of the statement's first stack instruction
    uint32_t at;      // R_JMP, R_JCMP: offset of the stack branch; R_EXIT: where the stack handlers go on;
                      // R_GETBUILTIN, R_STACKPOP: offset of the push or pop
    uint32_t dest;    // R_JMP, R_JCMP: byte offset of the branch's target
    uint32_t target;  // R_JMP, R_JCMP: byte distance of the target from the first register instruction (an
                      // R_EXIT when it is not translated), so that a jump adds it without scaling an index
    uint32_t next;    // R_JCMP, R_JTRUE: the same of the instruction run when the jump is not taken; literals: the
                      // count of their items
    uint32_t via;     // a jump threaded through a b: the offset of that b (its target is the jump's statement);
                      // literals: the index of their first item
    int32_t ki;       // R_MOD_K: |k| as a uint32 when whole; R_REM_K: k when whole; fields: the field's variable id
    double k;         // the constant on the right of the K forms
    uint64_t magic;   // R_MOD_K when whole: the ceiling of 2^64 / |k| (see RemainderByMagic)
};

// Temporaries a statement may hold at once.
constexpr uint32_t kMaxTemps = 16;

// The strings of a program's string constants, one reference each: a copy of the program takes references of
// its own.
struct HeldStrings {
    std::vector<ScriptString*> strings;
    HeldStrings() = default;
    HeldStrings(const HeldStrings& o) : strings(o.strings)
    {
        for (ScriptString* s : strings) ScriptString_AddRef(s);
    }
    HeldStrings& operator=(const HeldStrings&) = delete;
    ~HeldStrings()
    {
        for (ScriptString* s : strings) ScriptString_Release(s);
    }
};

// A value that a literal takes, and of a struct the member it goes into.
struct RLiteralItem {
    uint8_t base;
    bool owned;       // a struct or array an inner literal made, whose reference the literal releases
    bool known;       // a constant or a number the statement computed: a value the push copies, unchecked
    uint32_t offset;  // the value's byte offset from its base
    uint32_t name;    // a member: the pool index of its name's string
    int32_t id;       // a member: its variable id, kUnresolved until its name is first looked up
};
constexpr int32_t kUnresolved = INT32_MIN;

struct RProgram {
    std::vector<RIns> code;
    std::vector<RLiteralItem> items;
    std::vector<RValue> consts;  // numbers, and the strings that `held` holds
    HeldStrings held;
    std::vector<int32_t> entry;    // register index by (byte offset / 4); -1 where no statement starts
    std::vector<VMHandler> stack;  // the stack handler of each instruction index
    std::vector<uint32_t> starts;  // byte offsets of the translated statements, in code order
    std::vector<uint32_t> ends;    // the byte offset after each of them
    // By (byte offset / 4) of a statement's start: 1 where its run was kept only for self's own variables, which
    // the stack handlers reach quickly when self is a struct: such a run is entered only with an instance as self.
    std::vector<uint8_t> instanceOnly;
    // By register index of a statement's first instruction: its checks that failed lately, and the branch count
    // when the first of them failed.
    struct Misses {
        uint32_t since;
        uint32_t count;
    };
    std::vector<Misses> misses;
    const LocalsLayout* layout = nullptr;
    uint32_t argsNeeded = 0;  // 1 + the highest argument number read
    uint32_t temps = 0;
};

constexpr uint32_t kPlainKinds =
    (1u << RVK_Number) | (1u << RVK_Int32) | (1u << RVK_Int64) | (1u << RVK_Bool) | (1u << RVK_Undefined);
// A number, the common kind, is tested first (one comparison).
__attribute__((always_inline)) inline bool Plain(uint32_t kind)
{
    return kind == RVK_Number || (kind < 32 && ((kPlainKinds >> kind) & 1));
}
// The float field's offset of built-in instance variable id (0 when its entry marks none).
__attribute__((always_inline)) inline uint32_t FloatField(int32_t id)
{
    return (uint32_t)id < (uint32_t)g_BuiltinInstanceVariableCount ? g_BuiltinVariables[id].floatOffset : 0;
}

// Writes a number with the given flags in two 8-byte stores, its bits and then its flags and kind together: the
// reads that follow (of the kind, of the flags and kind, of the bits) each find their bytes in one store. Three
// stores of the parts made such reads wait; one 16-byte store built in a vector register lengthened the chain of a
// value read, changed and stored back (x += 1 on a built-in variable) by its shuffle and its forwarding.
__attribute__((always_inline)) inline void StoreNumber(RValue* c, double v, uint32_t flags)
{
    static_assert(RVK_Number == 0 && offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12 &&
                      sizeof(RValue) == 16,
                  "a number is its bits, then its flags, then kind 0");
    uint64_t bits;
    memcpy(&bits, &v, 8);
    const uint64_t tail = flags;  // kind 0 (RVK_Number) in the upper half
    memcpy(reinterpret_cast<char*>(c), &bits, 8);
    memcpy(reinterpret_cast<char*>(c) + 8, &tail, 8);
}

// The whole part of a number as an item index: -1 (as unsigned, above every limit) when it lies below 0 or beyond
// the 64-bit range, or is not a number, so that one unsigned comparison with the array's length checks it.
__attribute__((always_inline)) inline uint64_t ItemIndex(double x)
{
    return (uint64_t)_mm_cvttsd_si64(_mm_set_sd(x));
}

// What a temporary may take from an element or a field: a plain value, or a struct, held without a reference for
// the field or element access that reads through it (every other instruction takes numbers or plain values only,
// and nothing inside a statement releases the struct); an element may also be an array, for pushaf.
__attribute__((always_inline)) inline bool Borrowable(uint32_t kind) { return Plain(kind) || kind == RVK_Struct; }
// What an element read may hold in a temporary: that, or an array, for the pushaf that reads through it.
__attribute__((always_inline)) inline bool Element(uint32_t kind)
{
    constexpr uint32_t kinds = kPlainKinds | (1u << RVK_Struct) | (1u << RVK_Array);
    return kind < 32 && ((kinds >> kind) & 1);
}
// A slot that the stack's store of a plain value into a local overwrites directly.
__attribute__((always_inline)) inline bool Storable(uint32_t kind) { return Plain(kind) || kind == RVK_Unset; }

// ---- Translation ----

// The flags of a variable reference that tell its form, and whether a reference names one whole variable of the
// scope in the instruction word (no index, not through an instance, no array write).
constexpr uint32_t kRefFlags = VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD | VARREF_INSTANCE | VARREF_ARRAYWRITE;
inline bool Named(uint32_t ref) { return (ref & kRefFlags) == (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD); }

// A number converted by conv.v.i, which only an element access takes (as its index).
constexpr uint8_t kStackIndex = 0x10;
// The row that pushac hands out (a ptr on the stack, the row array itself in a temporary), which only a popaf or
// another pushac takes.
constexpr uint8_t kStackRow = 0x11;
// A struct or array that a literal made (its reference in a temporary), which only an enclosing literal or the
// statement's pop takes.
constexpr uint8_t kStackNew = 0x12;

struct VEntry {
    uint8_t stype;  // the stack slot type the stack machine would hold (VT_VAR, VT_INT32, VT_DOUBLE, kStackIndex)
    uint8_t base;
    uint32_t index;
    // A number whatever the register form runs: an arithmetic result (made only of numbers), or a number constant.
    // A VT_DOUBLE that is not (conv.v.d of a local) is a value the stack machine would convert, which only an
    // operator that checks it for a number may take.
    bool number = false;
};

struct Translator {
    const uint8_t* code;
    uint32_t length;
    const int32_t* map;
    const LocalsLayout* layout;
    RProgram* p;
    // The pool index of each number constant by its bits, and of each string constant by its string table index.
    std::unordered_map<uint64_t, uint32_t> constIndex = {};
    std::unordered_map<uint32_t, uint32_t> stringIndex = {};

    uint32_t Word(uint32_t pos) const { return VM_Read<uint32_t>(code + pos); }

    // The slot of a whole-slot local access whose id has its own bucket of the layout.
    // element: an access of the element the stack gives the index of (no array write).
    bool LocalOf(uint32_t ref, uint32_t* slot, bool element = false) const
    {
        uint32_t want = element ? VARREF_SCOPE_IN_WORD : VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD;
        if ((ref & kRefFlags) != want || !layout) return false;
        int32_t id = (int32_t)(ref & VARREF_ID_MASK);
        const LocalsLayout::Bucket& b = layout->buckets[(uint32_t)id & layout->mask];
        if (b.offset == LocalsLayout::kEmpty || b.id != id) return false;
        *slot = b.offset / (uint32_t)sizeof(RValue);
        return true;
    }

    uint32_t Const(double d)
    {
        RValue v = RValue_Real(d);
        auto [it, added] = constIndex.try_emplace(v.bits, (uint32_t)p->consts.size());
        if (added) p->consts.push_back(v);
        return it->second;
    }

    // The pool index of the string that push.s of string table entry `index` makes: a string of the entry's text,
    // made once, whose copies into locals take references of their own. False for an entry outside the table
    // (whose push raises).
    bool StringConst(uint32_t index, uint32_t* out)
    {
        auto it = stringIndex.find(index);
        if (it != stringIndex.end()) return *out = it->second, true;
        uint32_t length = 0;
        const char* text = GameData_String(index, &length);
        ScriptString* str = text ? ScriptString_Create(text, length) : nullptr;
        if (!str) return false;
        p->held.strings.push_back(str);
        RValue v;
        v.str = str;
        v.flags = 0;
        v.kind = RVK_String;
        *out = stringIndex[index] = (uint32_t)p->consts.size();
        p->consts.push_back(v);
        return true;
    }
    bool StringConstEntry(const VEntry& e) const { return e.base == B_CONST && p->consts[e.index].kind == RVK_String; }
    bool Number(const VEntry& e) const
    {
        return e.number || (e.base == B_CONST && p->consts[e.index].kind == RVK_Number);
    }
    // Two operands of an operator that also takes two strings (an addition, a comparison), one of them a value
    // conv.v.d made a double of: the register form could find two strings where the stack machine converts one.
    bool MayTakeStrings(const VEntry& a, const VEntry& b) const
    {
        return (a.stype == VT_DOUBLE && !Number(a) && !Number(b)) || (b.stype == VT_DOUBLE && !Number(b) && !Number(a));
    }

    // The byte offset a branch word at `at` jumps to, when it is an instruction (or the end).
    bool BranchTarget(uint32_t at, uint32_t word, uint32_t* dest) const
    {
        int64_t t = (int64_t)at + VMWord_BranchOffset(word);
        if (t < 0 || t > (int64_t)length || (t & 3) || map[t >> 2] < 0) return false;
        *dest = (uint32_t)t;
        return true;
    }

    // Parses the statement at pos into out; its end offset, or 0 when none starts there. After a literal, only
    // literals and the pop that takes the outermost one may follow: none of them checks anything, so that the
    // first literal, which checks what they all take, is the statement's first effect.
    uint32_t Statement(uint32_t pos, std::vector<RIns>* out)
    {
        const size_t items = p->items.size();
        uint32_t end = Parse(pos, out);
        size_t first = out->size();
        for (size_t i = 0; i < out->size() && end; i++) {
            const uint8_t op = (*out)[i].op;
            const bool literal = op == R_NEWSTRUCT || op == R_NEWARRAY;
            if (first == out->size())
                first = literal ? i : first;
            else if (!literal && op != R_POPNEW)
                end = 0;
        }
        if (!end) {
            p->items.resize(items);
            return 0;
        }
        if (first < out->size()) (*out)[first].whole = 1;
        return end;
    }

    // A call of a literal's built-in fn: its arguments (arg i the i-th value from the top) become the literal's
    // items, a struct's names string constants. False for another shape (a name that is not a constant, a
    // struct's odd argument count), which the stack handlers run.
    bool Literal(std::vector<VEntry>& vs, uint32_t argc, int32_t number, bool isStruct, RIns* r)
    {
        const uint32_t depth = (uint32_t)vs.size();
        if (argc > depth || (isStruct && (argc & 1)) || depth - argc >= kMaxTemps) return false;
        const auto value = [&](const VEntry& e) {
            if (e.stype != VT_VAR && e.stype != kStackNew) return false;
            p->items.push_back({e.base, e.stype == kStackNew, e.base == B_CONST || e.number,
                                e.index * (uint32_t)sizeof(RValue), 0, isStruct ? kUnresolved : 0});
            return true;
        };
        r->via = (uint32_t)p->items.size();
        r->next = isStruct ? argc / 2 : argc;
        r->ki = number;
        for (uint32_t i = 0; i < argc; i += isStruct ? 2 : 1) {
            const VEntry& e = vs[depth - 1 - i];
            if (!isStruct) {
                if (!value(e)) return false;
                continue;
            }
            if (e.stype != VT_VAR || !StringConstEntry(e) || !value(vs[depth - 2 - i])) return false;
            RLiteralItem& item = p->items.back();
            item.name = e.index;
            const ScriptString* text = p->consts[e.index].str;
            // A name the table knows keeps its id; one it does not is added where the built-in would add it.
            const int32_t id = Variable_FindId(text && text->text ? text->text : "");
            if (id >= 0) item.id = id;
        }
        for (uint32_t k = r->via; k < p->items.size(); k++) r->cmp |= p->items[k].owned;
        const uint32_t dest = depth - argc;
        r->cb = B_TEMP, r->c = dest;
        if (dest + 1 > p->temps) p->temps = dest + 1;
        vs.resize(dest);
        vs.push_back({kStackNew, B_TEMP, dest});
        return true;
    }

    uint32_t Parse(uint32_t pos, std::vector<RIns>* out)
    {
        const uint32_t start = pos;
        std::vector<VEntry> vs;
        out->clear();
        auto ins = [&](uint8_t op) {
            RIns r = {};
            r.op = op;
            r.stmt = start;
            out->push_back(r);
            return &out->back();
        };
        while (pos + 4 <= length) {
            // Deeper than the temporaries, the statement could not come back to an empty stack. Stopping there
            // keeps the search linear: a search goes on only while its stack holds one to 17 values, so at most
            // 17 searches from different starts read any one instruction.
            if (vs.size() > kMaxTemps + 1) return 0;
            g_VMRegisterStats.examined++;
            uint32_t word = Word(pos), len = VMWord_Length(word);
            if (pos + len > length) return 0;
            uint32_t op = VMWord_Opcode(word), t1 = VMWord_Type1(word), t2 = VMWord_Type2(word);
            const uint32_t depth = (uint32_t)vs.size();
            switch (op) {
            case OP_PUSHLOC:
            case OP_PUSHGLB:
            case OP_PUSH: {
                if (op == OP_PUSH && t1 == VT_INT32 && len == 8) {
                    vs.push_back({VT_INT32, B_CONST, Const(VM_Read<int32_t>(code + pos + 4))});
                    break;
                }
                if (op == OP_PUSH && t1 == VT_DOUBLE && len == 12) {
                    vs.push_back({VT_DOUBLE, B_CONST, Const(VM_Read<double>(code + pos + 4))});
                    break;
                }
                if (op == OP_PUSH && t1 == VT_STRING && len == 8) {
                    // push.s: the string constant (a raw string slot on the stack).
                    uint32_t k;
                    if (!StringConst(VM_Read<uint32_t>(code + pos + 4), &k)) return 0;
                    vs.push_back({VT_STRING, B_CONST, k});
                    break;
                }
                if (t1 != VT_VAR || t2 != 0 || len != 8) return 0;
                uint32_t ref = VM_Read<uint32_t>(code + pos + 4);
                int32_t scope = op == OP_PUSHLOC ? SCOPE_LOCAL : op == OP_PUSHGLB ? SCOPE_GLOBAL : VMWord_Imm(word);
                uint32_t slot;
                const bool named = Named(ref);
                const int32_t id = (int32_t)(ref & VARREF_ID_MASK);
                if (op == OP_PUSH && scope == SCOPE_STACKTOP && named) {
                    // push.v stacktop.F: the field of the struct on top.
                    if (depth < 1 || vs.back().stype != VT_VAR || depth - 1 >= kMaxTemps) return 0;
                    RIns* r = ins(R_GETFIELD);
                    r->ab = vs.back().base, r->a = vs.back().index;
                    r->cb = B_TEMP, r->c = depth - 1;
                    r->ki = id;
                    if (depth > p->temps) p->temps = depth;
                    vs.back() = {VT_VAR, B_TEMP, depth - 1};
                } else if ((op == OP_PUSH && scope == SCOPE_GLOBAL && named) || op == OP_PUSHGLB) {
                    // push.v global.X, push.g X: the global's value.
                    if (op == OP_PUSHGLB && !named) return 0;
                    if (depth >= kMaxTemps) return 0;
                    RIns* r = ins(R_GETGLOBAL);
                    r->cb = B_TEMP, r->c = depth;
                    r->ki = id;
                    if (depth + 1 > p->temps) p->temps = depth + 1;
                    vs.push_back({VT_VAR, B_TEMP, depth});
                } else if (op == OP_PUSH && scope == SCOPE_SELF && named && id >= 0 && id < kBuiltinVariableIdLimit) {
                    // push.v self.X of a built-in variable: its getter's value when self is an instance.
                    if (depth >= kMaxTemps) return 0;
                    RIns* r = ins(FloatField(id) ? R_GETFLOAT : R_GETBUILTIN);
                    r->cb = B_TEMP, r->c = depth;
                    r->ki = id;
                    r->at = pos;
                    if (depth + 1 > p->temps) p->temps = depth + 1;
                    vs.push_back({VT_VAR, B_TEMP, depth});
                } else if (op == OP_PUSH && (scope == SCOPE_SELF || scope == SCOPE_STATIC) && named &&
                           id >= kVariableIdBase) {
                    if (depth >= kMaxTemps) return 0;
                    RIns* r = ins(scope == SCOPE_SELF ? R_GETSELF : R_GETSTATIC);
                    r->cb = B_TEMP, r->c = depth;
                    r->ki = id;
                    if (depth + 1 > p->temps) p->temps = depth + 1;
                    vs.push_back({VT_VAR, B_TEMP, depth});
                } else if (op == OP_PUSH && scope == SCOPE_LOCAL && LocalOf(ref, &slot, true)) {
                    // push.v local.A[]: the element at the index on top.
                    if (depth < 1 || vs.back().stype != kStackIndex || depth - 1 >= kMaxTemps) return 0;
                    RIns* r = ins(R_GETELEM);
                    r->ab = vs.back().base, r->a = vs.back().index;
                    r->bb = B_LOCAL, r->b = slot;
                    r->cb = B_TEMP, r->c = depth - 1;
                    if (depth > p->temps) p->temps = depth;
                    vs.back() = {VT_VAR, B_TEMP, depth - 1};
                } else if (scope == SCOPE_LOCAL && LocalOf(ref, &slot)) {
                    vs.push_back({VT_VAR, B_LOCAL, slot});
                } else if (op == OP_PUSH && scope == SCOPE_ARGSCOPE && named && ((ref & VARREF_ID_MASK) >> 8) == 0) {
                    uint32_t k = ref & 0xff;
                    if (k + 1 > p->argsNeeded) p->argsNeeded = k + 1;
                    vs.push_back({VT_VAR, B_ARG, k + kArgIndexBias});
                } else {
                    return 0;
                }
                break;
            }
            case OP_PUSHI:
                if (len != 4) return 0;
                vs.push_back({VT_INT32, B_CONST, Const(VMWord_Imm(word))});
                break;
            case OP_CONV:
                if (word == VMWord_Make(OP_CONV, VT_VAR, VT_BOOL, 0) && depth >= 1 && vs.back().stype == VT_VAR) {
                    // conv.v.b: the truth of a number or bool.
                    if (depth - 1 >= kMaxTemps) return 0;
                    RIns* r = ins(R_TRUTH);
                    r->ab = vs.back().base, r->a = vs.back().index;
                    r->cb = B_TEMP, r->c = depth - 1;
                    if (depth > p->temps) p->temps = depth;
                    vs.back() = {VT_BOOL, B_TEMP, depth - 1};
                    break;
                }
                if (word == VMWord_Make(OP_CONV, VT_VAR, VT_INT32, 0) && depth >= 1 && vs.back().stype == VT_VAR) {
                    // conv.v.i of a value an element access takes as its index.
                    vs.back().stype = kStackIndex;
                    break;
                }
                if (word == VMWord_Make(OP_CONV, VT_VAR, VT_DOUBLE, 0) && depth >= 1 && vs.back().stype == VT_VAR) {
                    // conv.v.d: the value's bits, when it is a number (checked by the operator that takes it).
                    if (StringConstEntry(vs.back())) return 0;
                    vs.back().stype = VT_DOUBLE;
                    break;
                }
                if (word == VMWord_Make(OP_CONV, VT_DOUBLE, VT_VAR, 0) && depth >= 1 && vs.back().stype == VT_DOUBLE &&
                    Number(vs.back())) {
                    // conv.d.v of a number: the same number as a value.
                    vs.back().stype = VT_VAR;
                    break;
                }
                if (word == VMWord_Make(OP_CONV, VT_INT32, VT_DOUBLE, 0) && depth >= 1 && vs.back().stype == VT_INT32 &&
                    vs.back().base == B_CONST) {
                    // conv.i.d of a constant: the same number as a double.
                    vs.back().stype = VT_DOUBLE;
                    break;
                }
                // conv.i.v, conv.d.v, conv.s.v of a constant: the same number or string as a variable.
                if ((word & 0xffff) != 0 || (t1 != VT_INT32 && t1 != VT_DOUBLE && t1 != VT_STRING) || t2 != VT_VAR ||
                    depth < 1)
                    return 0;
                if (vs.back().stype != t1 || vs.back().base != B_CONST) return 0;
                vs.back().stype = VT_VAR;
                break;
            case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: case OP_REM: {
                // Values or doubles, or a number constant on the right; an addition may also take a string
                // constant as its raw slot on either side of a value (add.s.v, add.v.s), which leaves a value. Two
                // doubles, or a double and a constant, leave a double; any other pair a value.
                const bool rawString = op == OP_ADD && (t1 == VT_VAR || t2 == VT_VAR) &&
                                       (t1 == VT_STRING || t2 == VT_STRING);
                if ((word & 0xffff) != 0 || (!rawString && ((t2 != VT_VAR && t2 != VT_DOUBLE) ||
                                                            (t1 != VT_VAR && t1 != VT_INT32 && t1 != VT_DOUBLE))))
                    return 0;
                if (depth < 2 || vs[depth - 1].stype != t1 || vs[depth - 2].stype != t2) return 0;
                if (depth - 2 >= kMaxTemps) return 0;
                const uint32_t place = (uint32_t)VM_OperatorPlacement(op, (t2 << 4) | t1);
                if (place != 1 && place != 2) return 0;
                // A string constant is an operand of an addition only: the other operators parse it as a number
                // (or repeat it) on the stack handlers.
                if (op != OP_ADD && (StringConstEntry(vs[depth - 1]) || StringConstEntry(vs[depth - 2]))) return 0;
                if (op == OP_ADD && MayTakeStrings(vs[depth - 2], vs[depth - 1])) return 0;
                static const uint8_t kOps[] = {R_MUL, R_DIV, R_REM, R_MOD, R_ADD, R_SUB};
                const VEntry& right = vs[depth - 1];
                if (op == OP_MOD && right.base == B_CONST && fabs(p->consts[right.index].real) < 1e-10) return 0;
                double q;
                if (op == OP_REM && right.base == B_CONST && !VM_RemNumbers(0, p->consts[right.index].real, &q))
                    return 0;
                RIns* r = ins(kOps[op - OP_MUL]);
                r->ab = vs[depth - 2].base, r->a = vs[depth - 2].index;
                r->bb = vs[depth - 1].base, r->b = vs[depth - 1].index;
                r->cb = B_TEMP, r->c = depth - 2;
                if (depth - 1 > p->temps) p->temps = depth - 1;
                vs.pop_back();
                vs.back() = {place == 2 ? (uint8_t)VT_VAR : (uint8_t)VT_DOUBLE, B_TEMP, depth - 2, true};
                break;
            }
            case OP_SET: {
                // A comparison: with the bt or bf right after it, the statement's jump; else a truth value that an
                // and, or, not or branch of the statement takes.
                if ((t1 != VT_VAR && t1 != VT_INT32 && t1 != VT_DOUBLE) || (t2 != VT_VAR && t2 != VT_DOUBLE)) return 0;
                // The comparison's word as if its left side were a value (set.x.d compares as set.x.v does).
                const uint32_t asValue = (word & ~(15u << 20)) | (VT_VAR << 20);
                if (!VMWord_IsCompare(asValue, t1) || depth < 2 || vs[depth - 1].stype != t1 ||
                    vs[depth - 2].stype != t2 || MayTakeStrings(vs[depth - 2], vs[depth - 1]))
                    return 0;
                uint32_t at = pos + 4, dest;
                uint32_t branch = at + 4 <= length ? Word(at) : 0, bop = VMWord_Opcode(branch);
                if (depth == 2 && (bop == OP_BT || bop == OP_BF) && BranchTarget(at, branch, &dest)) {
                    RIns* r = ins(R_JCMP);
                    r->cmp = (uint8_t)((word >> 8) & 15);
                    r->sense = bop == OP_BT;
                    r->ab = vs[0].base, r->a = vs[0].index;
                    r->bb = vs[1].base, r->b = vs[1].index;
                    r->at = at;
                    r->dest = dest;
                    return at + 4;
                }
                if (depth - 2 >= kMaxTemps) return 0;
                RIns* r = ins(R_TRUTHCMP);
                r->cmp = (uint8_t)((word >> 8) & 15);
                r->ab = vs[depth - 2].base, r->a = vs[depth - 2].index;
                r->bb = vs[depth - 1].base, r->b = vs[depth - 1].index;
                r->cb = B_TEMP, r->c = depth - 2;
                if (depth - 1 > p->temps) p->temps = depth - 1;
                vs.pop_back();
                vs.back() = {VT_BOOL, B_TEMP, depth - 2};
                break;
            }
            case OP_AND: case OP_OR: case OP_XOR: {
                // Of two truth values: a bool on the stack (the operator's raw result for two bools).
                if ((word & 0xffff) != 0 || t1 != VT_BOOL || t2 != VT_BOOL || depth < 2 ||
                    vs[depth - 1].stype != VT_BOOL || vs[depth - 2].stype != VT_BOOL ||
                    VM_OperatorPlacement(op, (VT_BOOL << 4) | VT_BOOL) != 1)
                    return 0;
                RIns* r = ins(op == OP_AND ? R_AND : op == OP_OR ? R_OR : R_XOR);
                r->ab = vs[depth - 2].base, r->a = vs[depth - 2].index;
                r->bb = vs[depth - 1].base, r->b = vs[depth - 1].index;
                r->cb = B_TEMP, r->c = depth - 2;
                vs.pop_back();
                vs.back() = {VT_BOOL, B_TEMP, depth - 2};
                break;
            }
            case OP_NOT: {
                if ((word & 0xffff) != 0 || t1 != VT_BOOL || t2 != 0 || depth < 1 || vs.back().stype != VT_BOOL)
                    return 0;
                RIns* r = ins(R_NOT);
                r->ab = vs.back().base, r->a = vs.back().index;
                r->cb = B_TEMP, r->c = depth - 1;
                vs.back() = {VT_BOOL, B_TEMP, depth - 1};
                break;
            }
            case OP_BT: case OP_BF: {
                // The jump on a truth value, which ends the statement; conv.v.b right before it folds into it.
                uint32_t dest;
                if (depth != 1 || vs[0].stype != VT_BOOL || !BranchTarget(pos, word, &dest)) return 0;
                RIns* r;
                if (!out->empty() && out->back().op == R_TRUTH && out->back().c == vs[0].index) {
                    r = &out->back();
                    r->op = R_JTRUE;
                    r->cb = 0, r->c = 0;
                } else {
                    r = ins(R_JTRUE);
                    r->ab = vs[0].base, r->a = vs[0].index;
                }
                r->sense = op == OP_BT;
                r->at = pos;
                r->dest = dest;
                return pos + 4;
            }
            case OP_POP: {
                // pop.v.v local.X, pop.v.i local.X, pop.i.v local.X: the statement's value into a local.
                uint32_t slot;
                if (depth == 1 && vs[0].stype == kStackNew) {
                    // A new struct or array stored by the pop's own stack handler into a variable the word names.
                    const uint32_t ref = len == 8 ? VM_Read<uint32_t>(code + pos + 4) : 0;
                    const int32_t scope = VMWord_Imm(word);
                    if (t1 != VT_VAR || t2 != VT_VAR || len != 8 || !Named(ref) || scope == SCOPE_STACKTOP ||
                        scope == SCOPE_ARRAYSTYLE)
                        return 0;
                    RIns* r = ins(R_POPNEW);
                    r->ab = vs[0].base, r->a = vs[0].index;
                    r->at = pos;
                    // Into a local of the layout: stored where it stands.
                    if (scope == SCOPE_LOCAL && LocalOf(ref, &slot)) r->whole = 1, r->cb = B_LOCAL, r->c = slot;
                    return pos + len;
                }
                if (t1 == VT_VAR && (t2 == VT_VAR || t2 == VT_INT32) && len == 8) {
                    // pop.v.v stacktop.F (the struct on top, the value under it), pop.v.v self.F; pop.v.i
                    // stacktop.F of an int32 constant, which the stack handler stores as the same number.
                    uint32_t ref = VM_Read<uint32_t>(code + pos + 4);
                    const bool named = Named(ref);
                    const int32_t scope = VMWord_Imm(word), id = (int32_t)(ref & VARREF_ID_MASK);
                    if (named && scope == SCOPE_STACKTOP) {
                        if (depth != 2 || vs[0].stype != t2 || vs[1].stype != VT_VAR) return 0;
                        RIns* r = ins(R_SETFIELD);
                        r->ab = vs[0].base, r->a = vs[0].index;
                        r->bb = vs[1].base, r->b = vs[1].index;
                        r->ki = id;
                        return pos + len;
                    }
                    if (named && scope == SCOPE_SELF && id >= 0 && id < kBuiltinVariableIdLimit) {
                        // pop.v.v self.X of a built-in variable: the store its stack handler makes (the setter,
                        // and the errors of a variable that cannot be set), as the statement's last instruction.
                        if (depth != 1 || vs[0].stype != VT_VAR) return 0;
                        RIns* r = ins(FloatField(id) ? R_SETFLOAT : R_STACKPOP);
                        r->ab = vs[0].base, r->a = vs[0].index;
                        r->ki = id;
                        r->at = pos;
                        return pos + len;
                    }
                    if (named && scope == SCOPE_GLOBAL) {
                        if (depth != 1 || vs[0].stype != VT_VAR) return 0;
                        RIns* r = ins(R_SETGLOBAL);
                        r->ab = vs[0].base, r->a = vs[0].index;
                        r->ki = id;
                        return pos + len;
                    }
                    if (named && (scope == SCOPE_SELF || scope == SCOPE_STATIC) && id >= kVariableIdBase) {
                        if (depth != 1 || vs[0].stype != VT_VAR) return 0;
                        RIns* r = ins(scope == SCOPE_SELF ? R_SETSELF : R_SETSTATIC);
                        r->ab = vs[0].base, r->a = vs[0].index;
                        r->ki = id;
                        return pos + len;
                    }
                }
                if (t1 == VT_VAR && t2 == VT_VAR && (word & 0xffff) == 0xfff9 && len == 8 &&
                    LocalOf(VM_Read<uint32_t>(code + pos + 4), &slot, true)) {
                    // pop.v.v local.A[]: the value under the index into the element.
                    if (depth != 2 || vs[1].stype != kStackIndex || vs[0].stype != VT_VAR) return 0;
                    RIns* r = ins(R_SETELEM);
                    r->ab = vs[0].base, r->a = vs[0].index;
                    r->bb = vs[1].base, r->b = vs[1].index;
                    r->cb = B_LOCAL, r->c = slot;
                    return pos + len;
                }
                // pop.v.s local.X takes a string constant's raw slot; pop.i.v local.X (the value above the
                // variable's operands, of which a local has none) stores as pop.v.v local.X does.
                const bool valueOnTop = t1 == VT_INT32 && t2 == VT_VAR;
                if ((t1 != VT_VAR && !valueOnTop) || (t2 != VT_VAR && t2 != VT_INT32 && t2 != VT_STRING) ||
                    (word & 0xffff) != 0xfff9 || len != 8)
                    return 0;
                if (depth != 1 || vs[0].stype != t2 || !LocalOf(VM_Read<uint32_t>(code + pos + 4), &slot)) return 0;
                const RIns* last = out->empty() ? nullptr : &out->back();
                if (vs[0].base == B_TEMP && last && IsArith(last->op) && last->cb == B_TEMP &&
                    last->c == vs[0].index) {
                    // The arithmetic that made the value stores it.
                    out->back().cb = B_LOCAL, out->back().c = slot;
                } else {
                    RIns* r = ins(R_MOVE);
                    r->ab = vs[0].base, r->a = vs[0].index;
                    r->cb = B_LOCAL, r->c = slot;
                }
                return pos + len;
            }
            case OP_EXTENDED: {
                // 2-D elements: pushaf and pushac take an index (conv.v.i, or an int32 constant) and the array
                // under it; popaf the index, the row under it and the value under that.
                const uint32_t sub = word & 0xffff;
                if (len != 4 || (sub != EXT_PUSHAF && sub != EXT_PUSHAC && sub != EXT_POPAF) || depth < 2) return 0;
                const VEntry& index = vs[depth - 1];
                const VEntry& array = vs[depth - 2];
                if (index.stype != kStackIndex && !(index.stype == VT_INT32 && index.base == B_CONST)) return 0;
                if (sub == EXT_POPAF) {
                    if (depth != 3 || array.stype != kStackRow || vs[0].stype != VT_VAR) return 0;
                    RIns* r = ins(R_SETELEM);
                    r->ab = vs[0].base, r->a = vs[0].index;
                    r->bb = index.base, r->b = index.index;
                    r->cb = array.base, r->c = array.index;
                    return pos + len;
                }
                if ((array.stype != VT_VAR && array.stype != kStackRow) || depth - 2 >= kMaxTemps) return 0;
                RIns* r = ins(sub == EXT_PUSHAF ? R_GETELEM : R_SETROW);
                r->ab = index.base, r->a = index.index;
                r->bb = array.base, r->b = array.index;
                r->cb = B_TEMP, r->c = depth - 2;
                if (depth - 1 > p->temps) p->temps = depth - 1;
                vs.pop_back();
                vs.back() = {sub == EXT_PUSHAF ? (uint8_t)VT_VAR : kStackRow, B_TEMP, depth - 2};
                break;
            }
            case OP_CALL: {
                // A struct or array literal; array_length or string_length of one value, when the table holds the
                // built-in.
                if (t1 != VT_INT32 || len != 8) return 0;
                const int32_t number = VM_Read<int32_t>(code + pos + 4);
                if (number < 0 || number >= BuiltinFunctionCount) return 0;
                BuiltinFunction* fn = BuiltinFunctionTable[number].function;
                if (fn && (fn == F_NewObject || fn == F_NewArray)) {
                    if (!Literal(vs, word & 0xffff, number, fn == F_NewObject, ins(fn == F_NewObject ? R_NEWSTRUCT
                                                                                                    : R_NEWARRAY)))
                        return 0;
                    break;
                }
                if ((word & 0xffff) != 1 || depth < 1 || vs.back().stype != VT_VAR) return 0;
                uint8_t rop;
                if (fn && fn == g_VMLengthBuiltins.arrayLength) rop = R_ARRAYLEN;
                else if (fn && fn == g_VMLengthBuiltins.stringLength && g_VMLengthBuiltins.stringCount)
                    rop = R_STRINGLEN;
                else
                    return 0;
                if (depth - 1 >= kMaxTemps) return 0;
                RIns* r = ins(rop);
                r->ab = vs.back().base, r->a = vs.back().index;
                r->cb = B_TEMP, r->c = depth - 1;
                r->ki = number;
                if (depth > p->temps) p->temps = depth;
                vs.back() = {VT_VAR, B_TEMP, depth - 1};
                break;
            }
            case OP_PUSHENV: {
                // pushenv of an instance id (conv.v.i of a value, or an int32 constant) or of a struct value
                // (pushenv struct), which ends the statement: the with frame stays on the stack for the body.
                const bool structForm = (word & 0x00800000u) != 0;
                if (len != 4 || depth != 1) return 0;
                const VEntry& target = vs[0];
                if (structForm ? target.stype != VT_VAR
                               : target.stype != kStackIndex && !(target.stype == VT_INT32 && target.base == B_CONST))
                    return 0;
                RIns* r = ins(R_PUSHENV);
                r->ab = target.base, r->a = target.index;
                r->cmp = structForm;
                r->at = pos;
                return pos + len;
            }
            case OP_POPENV: {
                if (len != 4 || depth != 0) return 0;
                RIns* r = ins(R_POPENV);
                r->at = pos;
                return pos + len;
            }
            case OP_B: {
                uint32_t dest;
                if (depth != 0 || !BranchTarget(pos, word, &dest)) return 0;
                RIns* r = ins(R_JMP);
                r->at = pos;
                r->dest = dest;
                return pos + 4;
            }
            default: return 0;
            }
            pos += len;
        }
        return 0;
    }
};

// The form of each operation: a constant on the right is taken into the instruction, a local destination
// is checked before the store.
void ChooseForms(std::vector<RIns>* code, const std::vector<RValue>& consts)
{
    for (RIns& r : *code) {
        if (r.op < R_JMP || r.op >= R_GETELEM)
            r.a *= sizeof(RValue), r.b *= sizeof(RValue), r.c *= sizeof(RValue);
        bool arith = IsArith(r.op);
        if (!arith && r.op != R_JCMP) continue;
        uint8_t form = 0;
        if (r.bb == B_CONST && consts[r.b / sizeof(RValue)].kind == RVK_Number) {
            form |= kFormConst;
            r.k = consts[r.b / sizeof(RValue)].real;
            const bool whole = fabs(r.k) < 2147483648.0 && r.k == (double)(int32_t)r.k;
            if (r.op == R_MOD && whole) {
                // Never 0 (a remainder by a k near zero is not translated).
                r.whole = 1;
                r.ki = (int32_t)Magnitude((int32_t)r.k);
                r.magic = UINT64_MAX / (uint32_t)r.ki + 1;
            } else if (r.op == R_REM && whole && r.k != 0) {
                r.whole = 1;
                r.ki = (int32_t)r.k;
            }
        }
        if (!arith) {
            // The jump is taken when the comparison gives sense: a bf takes the opposite comparison, which is the
            // comparison's negation for every difference that is a number (one that is not takes the full rule
            // with cmp and sense).
            static const uint8_t kOpposite[] = {0, CMP_GE, CMP_GT, CMP_NE, CMP_EQ, CMP_LT, CMP_LE};
            uint8_t kind = r.sense ? r.cmp : kOpposite[r.cmp];
            r.op = (uint8_t)(R_JCMP + 2 * (kind - CMP_LT) + (form ? 1 : 0));
            continue;
        }
        if (r.cb == B_LOCAL) form |= kFormLocal;
        if (form == (kFormConst | kFormLocal) && (r.op == R_ADD || r.op == R_SUB) && r.ab == B_LOCAL && r.a == r.c) {
            // x = x + k, x = x - k (the difference as the sum of -k, the same number): the slot keeps its flags.
            if (r.op == R_SUB) r.k = -r.k;
            r.op = R_INC;
            continue;
        }
        r.op = (uint8_t)(r.op + form);
    }
}

// Whether the instruction reads or writes one of self's own variables: the stack handlers reach them the general
// way when self is an instance, and quickly when it is a struct.
bool SelfVariable(const RIns& r) { return r.op == R_GETSELF || r.op == R_SETSELF; }

// Whether the stack handlers run the instruction's variable access only the general way (through the variable
// lookup and its getter or setter), whatever self is: built-in variables, globals, statics, fields of a struct on
// the stack, and 2-D elements (an element of an array that no local holds).
bool GeneralOnStack(const RIns& r)
{
    switch (r.op) {
    case R_GETFIELD: case R_SETFIELD: case R_GETGLOBAL: case R_SETGLOBAL:
    case R_GETBUILTIN: case R_GETFLOAT: case R_SETFLOAT: case R_SETROW: case R_GETSTATIC: case R_SETSTATIC:
    case R_PUSHENV: case R_POPENV: case R_NEWSTRUCT: case R_NEWARRAY:
        return true;
    case R_GETELEM: return r.bb != B_LOCAL;
    case R_SETELEM: return r.cb != B_LOCAL;
    default: return false;
    }
}

RIns Exit(uint32_t at)
{
    RIns r = {};
    r.op = R_EXIT;
    r.at = at;
    r.stmt = at;
    return r;
}

}  // namespace

VM_HANDLER(VM_RegisterEntry);

namespace {

// The entry of a statement kept only for an instance's variables: with another self (a struct method's) its stack
// handler runs from here, without the register loop's frame.
VM_HANDLER(RegisterEntryForInstance)
{
    const ScriptObject* self = VM_SelfObject(frame);
    if (self && self->objectKind == kObjectKind_Instance) return VM_RegisterEntry(word, sp, operand, frame);
    g_VMRegisterStats.structSelves++;
    const RProgram* p = static_cast<const RProgram*>(VMFrame_Bytecode(frame)->registerProgram);
    // A handler runs with the frame's handler index one past its own (the loop and every hand-on leave it so).
    const uint32_t index = frame->handlerIndex - 1;
    assert(index == (uint32_t)VMFrame_OffsetMap(frame)[frame->currentInstruction >> 2]);
    return p->stack[index](word, sp, operand, frame);
}

}  // namespace

void VM_Translate(BytecodeRecord* record)
{
    if (!record || !record->handlers || record->registerProgram || !g_VMRegisterForm || g_VMGenericHandlersOnly)
        return;
    const uint32_t length = record->length & ~3u;
    VMHandler* handlers = static_cast<VMHandler*>(record->handlers);
    RProgram* p = new RProgram;
    p->layout = record->localLayout;
    Translator t{record->code, length, record->offsetMap, record->localLayout, p};
    struct Found {
        uint32_t start, end;
        int64_t instructions;
        std::vector<RIns> code;
        bool instanceOnly = false;
    };
    std::vector<Found> found;
    std::vector<RIns> body;
    int64_t fallbacks = 0, inside = 0;
    for (uint32_t pos = 0; pos + 4 <= length;) {
        uint32_t end = t.Statement(pos, &body);
        if (end) {
            ChooseForms(&body, p->consts);
            int64_t n = 0;
            for (uint32_t q = pos; q < end; q += VMWord_Length(t.Word(q))) n++;
            found.push_back({pos, end, n, body});
            pos = end;
        } else {
            fallbacks++;
            pos += VMWord_Length(t.Word(pos));
        }
    }
    // A run of adjacent statements is kept when it jumps within itself (a loop, or a condition over statements of
    // the run), or when it reaches a variable that the stack handlers only reach the general way (a built-in
    // variable, a global, a static, a field of a struct on the stack, a 2-D element, or self's own variables while
    // self is an instance). Any other run, entered and left again on every pass of a loop around it, costs more than
    // it saves next to the stack handlers' quick forms. A run kept only for self's variables spans from its first
    // statement that reaches them to its last: a statement before or after those gains nothing in the register
    // form, and with a struct as self its entry would test self once more on the way to its stack handler.
    std::vector<Found> kept;
    for (size_t i = 0; i < found.size();) {
        size_t j = i + 1;
        while (j < found.size() && found[j].start == found[j - 1].end) j++;
        bool loop = false, general = false;
        size_t firstSelf = j, lastSelf = i;
        for (size_t k = i; k < j && !loop; k++)
            for (const RIns& r : found[k].code) {
                if (IsJump(r.op) && r.dest >= found[i].start && r.dest < found[j - 1].end) loop = true;
                general |= GeneralOnStack(r);
                if (SelfVariable(r)) {
                    if (firstSelf == j) firstSelf = k;
                    lastSelf = k;
                }
            }
        const bool self = firstSelf < j;
        const bool instanceOnly = !loop && !general && !g_VMRegisterStraightRuns;
        for (size_t k = i; k < j; k++) {
            if (loop || general || g_VMRegisterStraightRuns || (self && k >= firstSelf && k <= lastSelf)) {
                inside += found[k].instructions;
                found[k].instanceOnly = instanceOnly;
                kept.push_back(std::move(found[k]));
            } else {
                fallbacks += found[k].instructions;
            }
        }
        i = j;
    }
    found = std::move(kept);
    g_VMRegisterStats.fallbacks += fallbacks;
    if (found.empty()) {
        delete p;
        return;
    }
    p->entry.assign(length / 4 + 1, -1);
    p->instanceOnly.assign(length / 4 + 1, 0);
    for (size_t i = 0; i < found.size(); i++) {
        const Found& f = found[i];
        p->entry[f.start >> 2] = (int32_t)p->code.size();
        p->instanceOnly[f.start >> 2] = f.instanceOnly;
        p->starts.push_back(f.start);
        p->ends.push_back(f.end);
        p->code.insert(p->code.end(), f.code.begin(), f.code.end());
        bool jumps = f.code.back().op == R_JMP;
        bool next = i + 1 < found.size() && found[i + 1].start == f.end;
        if (!jumps && !next) p->code.push_back(Exit(f.end));
    }
    // Branch targets: a translated statement, or an exit to the stack handlers there (one per target).
    for (size_t i = 0, n = p->code.size(); i < n; i++) {
        RIns& r = p->code[i];
        if (!IsJump(r.op)) continue;
        int32_t e = p->entry[r.dest >> 2];
        if (e < 0) {
            for (size_t k = n; k < p->code.size(); k++)
                if (p->code[k].at == r.dest) e = (int32_t)k;
            if (e < 0) {
                e = (int32_t)p->code.size();
                p->code.push_back(Exit(r.dest));
            }
        }
        p->code[i].target = (uint32_t)e * (uint32_t)sizeof(RIns);
        p->code[i].next = (uint32_t)(i + 1) * (uint32_t)sizeof(RIns);
        p->code[i].branches = 1;
    }
    // Jump threading: a b whose target statement is a single jump (the test at the top of a loop, reached by the
    // b at its end) becomes a copy of that jump, which counts the b's branch too and goes on where that jump
    // would, so that each pass of the loop runs one jump, not two.
    for (RIns& r : p->code) {
        if (r.op != R_JMP || r.branches != 1) continue;
        const RIns& to = *reinterpret_cast<const RIns*>(reinterpret_cast<const char*>(p->code.data()) + r.target);
        if (!IsJump(to.op) || to.branches != 1 || to.stmt != r.dest) continue;
        const uint32_t via = r.at;
        r = to;
        r.branches = 2;
        r.via = via;
    }
    // An increment by a whole constant and a comparison of the same local right after it (the end of a counting
    // loop, once its b is threaded) are one instruction. The jump stays where it was, for the code that enters there.
    for (size_t i = 0; i + 1 < p->code.size(); i++) {
        RIns& inc = p->code[i];
        const RIns& jump = p->code[i + 1];
        if (inc.op != R_INC || jump.op < R_JCMP || jump.op > R_JGT_K || jump.ab != B_LOCAL || jump.a != inc.c ||
            !(fabs(inc.k) < 2147483648.0 && inc.k == (double)(int32_t)inc.k))
            continue;
        const int32_t step = (int32_t)inc.k;
        const uint32_t stmt = inc.stmt;
        inc = jump;
        inc.op = (uint8_t)(jump.op - R_JCMP + R_INCJCMP);
        inc.ki = step;
        inc.c = stmt;
    }
    // The two accesses of a 2-D element in one instruction: the element read of a row that the element read before
    // it left in a temporary it then overwrites (pushaf, pushaf), and the store into the row that pushac made
    // (pushac, popaf). Neither is a statement's first instruction, nor is the row read anywhere else.
    for (size_t i = 0; i + 1 < p->code.size(); i++) {
        RIns& row = p->code[i];
        const RIns& next = p->code[i + 1];
        const auto readsRow = [&](uint8_t base, uint32_t offset) { return base == B_TEMP && offset == row.c; };
        if (row.cb != B_TEMP || next.stmt != row.stmt || readsRow(next.ab, next.a)) continue;
        if (row.op == R_GETELEM && next.op == R_GETELEM && readsRow(next.bb, next.b) && readsRow(next.cb, next.c)) {
            row.op = R_GETELEM2;
            row.sense = next.ab, row.dest = next.a;
        } else if (row.op == R_SETROW && next.op == R_SETELEM && readsRow(next.cb, next.c) &&
                   !readsRow(next.bb, next.b)) {
            const RIns made = row;
            row.op = R_SETELEM2;
            row.ab = next.ab, row.a = next.a;
            row.bb = next.bb, row.b = next.b;
            row.cb = made.bb, row.c = made.b;
            row.sense = made.ab, row.dest = made.a;
        }
    }
    // A register code too long for its jumps' byte distances is left to the stack handlers.
    if (p->code.size() > UINT32_MAX / sizeof(RIns)) {
        delete p;
        return;
    }
    // The string constants that only statements left to the stack handlers pushed are let go.
    std::vector<bool> used(p->consts.size(), false);
    for (const RIns& r : p->code) {
        if (r.ab == B_CONST) used[r.a / sizeof(RValue)] = true;
        if (r.bb == B_CONST) used[r.b / sizeof(RValue)] = true;
    }
    for (const RLiteralItem& item : p->items) {
        if (item.base == B_CONST) used[item.offset / sizeof(RValue)] = true;
        if (item.id == kUnresolved) used[item.name] = true;
    }
    std::vector<ScriptString*> held;
    for (size_t i = 0; i < p->consts.size(); i++) {
        if (p->consts[i].kind != RVK_String) continue;
        if (used[i]) {
            held.push_back(p->consts[i].str);
        } else {
            ScriptString_Release(p->consts[i].str);
            p->consts[i] = RValue_Undefined();
        }
    }
    p->held.strings = std::move(held);
    p->misses.assign(p->code.size(), RProgram::Misses{0, 0});
    uint32_t count = (uint32_t)record->offsetMap[length / 4] + 1;
    p->stack.assign(handlers, handlers + count);
    for (uint32_t s : p->starts)
        handlers[record->offsetMap[s >> 2]] = p->instanceOnly[s >> 2] ? RegisterEntryForInstance : VM_RegisterEntry;
    record->registerProgram = p;
    g_VMRegisterStats.records++;
    g_VMRegisterStats.statements += (int64_t)found.size();
    g_VMRegisterStats.instructions += inside;
}

void VM_TranslateCopy(BytecodeRecord* record, const BytecodeRecord* owner)
{
    if (!record || record->registerProgram || !owner || !owner->registerProgram) return;
    record->registerProgram = new RProgram(*static_cast<const RProgram*>(owner->registerProgram));
}

void VM_TranslateFree(BytecodeRecord* record)
{
    if (!record) return;
    delete static_cast<RProgram*>(record->registerProgram);
    record->registerProgram = nullptr;
}

int32_t VM_TranslatedStatements(const BytecodeRecord* record, uint32_t* starts, int32_t capacity)
{
    const RProgram* p = record ? static_cast<const RProgram*>(record->registerProgram) : nullptr;
    if (!p) return 0;
    for (int32_t i = 0; i < capacity && i < (int32_t)p->starts.size(); i++) starts[i] = p->starts[i];
    return (int32_t)p->starts.size();
}

int32_t VM_LoopStackInstructions(const BytecodeRecord* record, int32_t* loopInstructions)
{
    *loopInstructions = 0;
    if (!record || !record->code) return 0;
    const uint32_t length = record->length & ~3u;
    uint32_t from = 0, to = 0;
    bool found = false;
    for (uint32_t pos = 0; pos + 4 <= length; pos += VMWord_Length(VM_Read<uint32_t>(record->code + pos))) {
        const uint32_t word = VM_Read<uint32_t>(record->code + pos);
        const int64_t target = (int64_t)pos + VMWord_BranchOffset(word);
        if (VMWord_Opcode(word) == OP_B && target >= 0 && target < pos) from = (uint32_t)target, to = pos, found = true;
    }
    if (!found) return 0;
    const RProgram* p = static_cast<const RProgram*>(record->registerProgram);
    int32_t left = 0;
    size_t s = 0;
    for (uint32_t pos = from; pos <= to; pos += VMWord_Length(VM_Read<uint32_t>(record->code + pos))) {
        (*loopInstructions)++;
        while (p && s < p->starts.size() && p->ends[s] <= pos) s++;
        if (!p || s == p->starts.size() || p->starts[s] > pos) left++;
    }
    return left;
}

// ---- The register loop ----

namespace {

// Leaves for the stack handlers at a byte offset (an instruction or the end).
__attribute__((always_inline)) inline void GoTo(VMFrame* f, uint32_t pos)
{
    f->position = pos;
    f->handlerIndex = (uint32_t)VMFrame_OffsetMap(f)[pos >> 2];
}

// A statement whose checks fail this many times within kMissWindow branches is left to the stack handlers for good.
constexpr uint32_t kMaxMisses = 64;
constexpr uint32_t kMissWindow = 1024;

// Runs the stack handler of the statement at stmt, as the loop would have run it there. A statement whose checks
// keep failing (its values are of other kinds, its self an instance) goes back to the stack handlers: its entry
// gets its stack handler again, and a jump to it from the register form leaves for them. One that fails now and
// then (the first pass of a loop that makes the array it fills) stays.
__attribute__((noinline)) uint8_t* ToStack(RProgram* p, uint32_t stmt, uint8_t* sp, VMFrame* f)
{
    uint32_t index = (uint32_t)VMFrame_OffsetMap(f)[stmt >> 2];
    g_VMRegisterStats.deopts++;
    int32_t first = p->entry[stmt >> 2];
    RProgram::Misses& m = p->misses[first];
    if (g_VMBranchCount - m.since > kMissWindow) m = {g_VMBranchCount, 0};
    if (++m.count == kMaxMisses) {
        VMFrame_Handlers(f)[index] = p->stack[index];
        p->code[first] = Exit(stmt);
        g_VMRegisterStats.abandoned++;
    }
    uint32_t word = VM_Read<uint32_t>(VMFrame_CodeBytes(f) + stmt);
    f->currentInstruction = stmt;
    f->position = stmt + VMWord_Length(word);
    f->handlerIndex = index + 1;
    return p->stack[index](word, sp, VMFrame_CodeBytes(f) + stmt + 4, f);
}

// The hook reached at the b that a threaded jump stands for: it runs there, and the stack handlers go on at the b's
// target, the jump's statement.
__attribute__((noinline)) uint8_t* PumpVia(const RIns* r, uint8_t* sp, VMFrame* f, uint32_t branches)
{
    g_VMBranchCount = branches;
    f->currentInstruction = r->via;
    GoTo(f, r->via + 4);
    g_VMPumpHook();
    GoTo(f, r->stmt);
    return sp;
}

// A branch of the register form reached the pump hook's count: the hook runs with the frame at the stack branch,
// and the stack handlers go on at its destination.
__attribute__((noinline)) uint8_t* Pump(const RIns* r, bool taken, uint8_t* sp, VMFrame* f, uint32_t branches)
{
    if (r->branches == 2 && ((branches - 1) & 0xfff) == 0) return PumpVia(r, sp, f, branches - 1);
    g_VMBranchCount = branches;
    f->currentInstruction = r->at;
    GoTo(f, r->at + 4);
    g_VMPumpHook();
    GoTo(f, taken ? r->dest : r->at + 4);
    return sp;
}

// The register instruction a jump goes to.
__attribute__((always_inline)) inline const RIns* JumpTarget(const RIns* code, uint32_t distance)
{
    return reinterpret_cast<const RIns*>(reinterpret_cast<const char*>(code) + distance);
}

// A truth value into a temporary.
__attribute__((always_inline)) inline void Truth(RValue* c, bool v)
{
    c->real = v ? 1.0 : 0.0;
    c->kind = RVK_Number;
}

// Operands are kept as byte offsets from their base.
__attribute__((always_inline)) inline RValue* Operand(RValue* const* bases, uint8_t base, uint32_t offset)
{
    return reinterpret_cast<RValue*>(reinterpret_cast<char*>(bases[base]) + offset);
}

// The object whose own fields self.F reads and writes: self as a plain struct, or self as an instance without
// hooks of its own whose variables live in its map (a write, not while managed objects guard their writes).
__attribute__((always_inline)) inline ScriptObject* SelfFields(VMFrame* f, bool write)
{
    ScriptObject* o = VM_SelfObject(f);
    if (!o || o->objectKind != kObjectKind_Instance) return VM_PlainStructObject(o);
    if ((o->flags & kObjectFlag_NameSlots) || o->getOwnProperty || o->defineOwnProperty) return nullptr;
    return write && g_ManagedObjects.active ? nullptr : o;
}

// The object whose own fields static.F reads and writes: the running code's statics, once the stack handlers
// have made them, as a plain struct.
__attribute__((always_inline)) inline ScriptObject* StaticFields(VMFrame* f)
{
    CodeBlock* code = VMFrame_Code(f);
    return VM_PlainStructObject(code ? code->functionObject : nullptr);
}

// Whether entry id of the built-in table still holds fn, and no profile marks the call.
__attribute__((always_inline)) inline bool Builtin(int32_t id, BuiltinFunction* fn)
{
    return (uint32_t)id < (uint32_t)BuiltinFunctionCount && BuiltinFunctionTable[id].function == fn &&
           !g_ProfileActive;
}

// The remainder of n by d (d at least 1) by two multiplications rather than a division, with magic the ceiling
// of 2^64 / d (0 for d = 1): magic * n keeps the fraction of n / d scaled by 2^64, and that fraction times d is the
// remainder, in the high word. Exact for every 32-bit n and d.
__attribute__((always_inline)) inline uint32_t RemainderByMagic(uint32_t n, uint32_t d, uint64_t magic)
{
    return (uint32_t)(((unsigned __int128)(magic * n) * d) >> 64);
}

template <int op> __attribute__((always_inline)) inline bool Arith(double a, double b, double* out)
{
    switch (op) {
    case R_ADD: *out = a + b; return true;
    case R_SUB: *out = a - b; return true;
    case R_MUL: *out = a * b; return true;
    case R_DIV: *out = a / b; return true;
    case R_REM: return VM_RemNumbers(a, b, out);
    default:
        if (fabs(b) < 1e-10) return false;
        *out = VM_ModNumbers(a, b);
        return true;
    }
}

// The comparison of a kind for a difference d that is a number, with an epsilon e of at least zero and its
// negation ne (taken once, as e is).
template <int kind> __attribute__((always_inline)) inline bool Compare(double d, double e, double ne)
{
    switch (kind) {
    case CMP_LT: return d < ne;
    case CMP_LE: return d <= e;
    case CMP_EQ: return ne <= d && d <= e;
    case CMP_NE: return !(ne <= d && d <= e);
    case CMP_GE: return d >= ne;
    default: return d > e;
    }
}

// One arithmetic instruction in its form; false (nothing stored) when the stack handlers must run the statement.
template <int op, uint8_t form>
__attribute__((always_inline)) inline bool Step(const RIns* r, RValue* const* bases)
{
    const RValue* a = Operand(bases, r->ab, r->a);
    double v;
    if constexpr (form & kFormConst) {
        if (a->kind != RVK_Number) [[unlikely]]
            return false;
        if constexpr (op == R_MOD) {
            // k is never near zero (such a statement is not translated); a whole number by a whole k takes the
            // 32-bit remainder of the magnitudes, with the sign of x (the truncated remainder's, also of a zero).
            double x = a->real;
            const int32_t xi = _mm_cvttsd_si32(_mm_set_sd(x));  // the lowest int32 for any x out of range
            if (r->whole && x == (double)xi) [[likely]] {
                v = copysign((double)RemainderByMagic(Magnitude(xi), (uint32_t)r->ki, r->magic), x);
            } else {
                v = VM_ModNumbers(x, r->k);
            }
        } else if constexpr (op == R_REM) {
            // The whole part of x as an int32 other than the lowest, by a whole k: the 32-bit quotient, in line.
            const double x = a->real;
            const int32_t xi = _mm_cvttsd_si32(_mm_set_sd(x));
            if (r->whole && xi != INT32_MIN) [[likely]] {
                v = (double)(xi / r->ki);
            } else if (!VM_RemNumbers(x, r->k, &v)) [[unlikely]] {
                return false;
            }
        } else if (!Arith<op>(a->real, r->k, &v)) [[unlikely]] {
            return false;
        }
    } else {
        const RValue* b = Operand(bases, r->bb, r->b);
        if ((a->kind | b->kind) != RVK_Number || !Arith<op>(a->real, b->real, &v)) [[unlikely]]
            return false;
    }
    // The destination is found once the number is made (the 32-bit remainder takes two registers of its own).
    RValue* c = Operand(bases, r->cb, r->c);
    if constexpr (form & kFormLocal) {
        if (!Storable(c->kind)) [[unlikely]]
            return false;
    }
    StoreNumber(c, v, a->flags);
    return true;
}

// The element an element read (pushaf, or push.v local.A[]) copies: index a number, slot an array, the element
// in range and of a kind a temporary may hold (an array element is held without its reference too, for the element
// access that reads through it); null when the stack handlers must run the statement. The array is stamped as its
// read stamps it.
__attribute__((always_inline)) inline const RValue* ReadElement(const RValue* index, const RValue* slot)
{
    if (index->kind != RVK_Number || slot->kind != RVK_Array || !slot->arr) [[unlikely]]
        return nullptr;
    ScriptArray* array = slot->arr;
    if (array->ownerStamp == 0) array->ownerStamp = ArrayOwner_Current;
    const uint64_t i = ItemIndex(index->real);
    if (i >= (uint64_t)array->length) [[unlikely]]
        return nullptr;
    const RValue* e = &array->items[i];
    return Element(e->kind) ? e : nullptr;
}

// The item that the store of the plain value v into the array in slot at index overwrites: the array writable in
// place, the index at most one past its end (the array grown by one for it), the item plain or nothing yet (as
// growing leaves it); null when the stack handlers must run the statement.
__attribute__((always_inline)) inline RValue* StorableElement(const RValue* v, const RValue* index, const RValue* slot)
{
    if (!Plain(v->kind) || index->kind != RVK_Number || slot->kind != RVK_Array || !slot->arr) [[unlikely]]
        return nullptr;
    ScriptArray* array = slot->arr;
    // Written in place: not immutable, and not to be copied first.
    if ((array->flags & kArrayFlag_Immutable) ||
        (g_ArrayCopyOnWrite && array->ownerStamp != ArrayOwner_Current && array->refCount != 1)) [[unlikely]]
        return nullptr;
    if (array->ownerStamp == 0) array->ownerStamp = ArrayOwner_Current;
    const uint64_t at = ItemIndex(index->real);
    if (at > (uint64_t)array->length || at == INT32_MAX) [[unlikely]]
        return nullptr;
    const int32_t i = (int32_t)at;
    if (i == array->length) {
        ScriptArray_GrowByOne(array);
        if (i >= array->length) return nullptr;
    }
    RValue* e = &array->items[i];
    return Storable(e->kind) ? e : nullptr;
}

// The row that pushac hands out of the array in slot at index: an item that is not an array made one, the array
// grown by one to hold it; null when the stack handlers must run the statement. The popaf that takes the row
// clears the set-up as it ends.
__attribute__((always_inline)) inline RValue* MadeRow(const RValue* index, const RValue* slot)
{
    if (index->kind != RVK_Number || slot->kind != RVK_Array || !slot->arr) [[unlikely]]
        return nullptr;
    ScriptArray* array = slot->arr;
    const uint64_t at = ItemIndex(index->real);
    if (at > (uint64_t)array->length || at == INT32_MAX) [[unlikely]]
        return nullptr;
    const int32_t i = (int32_t)at;
    if (array->ownerStamp == 0) array->ownerStamp = ArrayOwner_Current;
    RValue* e = i < array->length ? &array->items[i] : nullptr;
    if (!e || e->kind != RVK_Array) [[unlikely]] {
        e = VM_ArrayRow(array, i);
        if (!e) return nullptr;
    }
    if (g_VMSetupElement) [[unlikely]]
        g_VMSetupArray = nullptr, g_VMSetupElement = nullptr;
    return e;
}

// A value that a literal takes as the stack handlers would push it: a constant, a plain value, a string, a ref or a
// ptr of a local, a plain value of an argument or a temporary, or a struct of a local or a temporary while no
// collector container is current (the push's copy then runs no write barrier). Anything else (an array, whose read
// marks its owner, a property object, whose read runs its getter, an unset local, which raises) is handed back.
__attribute__((always_inline)) inline bool LiteralValue(uint8_t base, const RValue* v)
{
    if (base == B_CONST || VM_FieldPlain(v->kind)) return true;
    if (base == B_LOCAL && VM_LocalReadCopies(v)) return true;
    return base != B_ARG && VM_LocalReadStruct(v) && !GC_CurrentContainer();
}

// Whether the literals from r on (the statement's, up to its pop) may be made in the register form: the built-in
// table still holds each one's built-in, no profile marks calls, no debugger server exists, and every value they
// take from a register is one the push would copy.
__attribute__((always_inline)) inline bool LiteralsReady(const RIns* r, const RLiteralItem* items, RValue* const* bases)
{
    if (g_VMDebug.serverExists && g_VMDebug.serverExists()) return false;
    for (; r->op == R_NEWSTRUCT || r->op == R_NEWARRAY; r++) {
        if (!Builtin(r->ki, r->op == R_NEWSTRUCT ? F_NewObject : F_NewArray)) return false;
        for (uint32_t k = r->via; k < r->via + r->next; k++)
            if (!items[k].owned && !items[k].known &&
                !LiteralValue(items[k].base, Operand(bases, items[k].base, items[k].offset)))
                return false;
    }
    return true;
}

// Makes the literal r as the built-in makes it, then releases the inner literals it took, as the call releases its
// arguments, and puts it into its temporary (where its last value may have stood).
__attribute__((noinline)) void MakeLiteral(const RIns* r, RProgram* p, RValue* const* bases)
{
    RLiteralItem* items = p->items.data() + r->via;
    RValue made = RValue_Undefined();
    RValue* c = &made;
    if (r->op == R_NEWSTRUCT) {
        ScriptObject* o = Literal_BeginStruct(c);
        for (uint32_t k = 0; k < r->next; k++) {
            RLiteralItem& item = items[k];
            if (item.id == kUnresolved) {
                const ScriptString* name = p->consts[item.name].str;
                item.id = Variable_FindOrAddName(name && name->text ? name->text : "");
            }
            Literal_SetMember(o, item.id, Operand(bases, item.base, item.offset));
        }
        Literal_EndStruct();
    } else {
        uint64_t stamp;
        if (ScriptArray* a = Literal_BeginArray(c, (int32_t)r->next, &stamp)) {
            for (uint32_t k = r->next; k-- > 0;)
                RValue_Assign(&a->items[k], Operand(bases, items[k].base, items[k].offset));
            Literal_EndArray(a, stamp);
        }
    }
    if (r->cmp)
        for (uint32_t k = 0; k < r->next; k++)
            if (items[k].owned) RValue_Free(Operand(bases, items[k].base, items[k].offset));
    *Operand(bases, B_TEMP, r->c) = made;
}

// The store of pop.v.v local.X of a new struct or array v into the local's slot, as the pop's handler makes it
// there (inside the frame's Locals as the container, the value assigned, the stack's copy released); false for a
// slot that holds a property object, whose setter the handler runs.
__attribute__((noinline)) bool StoreNew(RValue* slot, RValue* v, VMFrame* f)
{
    if (Property_IsObject(slot)) return false;
    // The assignment's copy and the release of the stack's copy in one: the value moves into the slot, through the
    // copy's barrier and its stamping of an array in copy-on-write mode, and the slot's old value is released.
    RValue old = *slot;
    *slot = *v;
    if (v->kind == RVK_Array) {
        if (ScriptArray* a = v->arr) {
            if (g_ArrayCopyOnWrite && a->ownerStamp == 0) a->ownerStamp = ArrayOwner_Current;
            GC_WriteBarrier(f->locals, a->owner);
        }
    } else if (v->obj) {
        GC_WriteBarrier(f->locals, v->obj);
    }
    if (RValue_KindIsRef(old.kind)) RValue_FreeSlow(&old);
    return true;
}

}  // namespace

VM_HANDLER(VM_RegisterEntry)
{
    RProgram* p = static_cast<RProgram*>(VMFrame_Bytecode(frame)->registerProgram);
    const uint32_t at = frame->currentInstruction;
    const ScriptObject* self = VM_SelfObject(frame);
    if (p->instanceOnly[at >> 2] && !(self && self->objectKind == kObjectKind_Instance)) {
        g_VMRegisterStats.structSelves++;
        return p->stack[frame->handlerIndex - 1](word, sp, operand, frame);
    }
    RValue* locals = nullptr;
    if (p->layout) {
        if (frame->viewLayout == p->layout)
            locals = frame->viewSlots;
        else
            return p->stack[frame->handlerIndex - 1](word, sp, operand, frame);
    }
    // The comparisons take the epsilon once (nothing the register form runs changes it); a negative one, where
    // below and above may overlap, is left to the stack handlers.
    const double epsilon = g_VMEpsilon, negEpsilon = -epsilon;
    const VMCallRecord* record = frame->callRecord;
    if (p->argsNeeded > (uint32_t)record->argCount || !(epsilon >= 0)) [[unlikely]]
        return p->stack[frame->handlerIndex - 1](word, sp, operand, frame);
    RValue temps[kMaxTemps];
    for (uint32_t i = 0; i < p->temps; i++) temps[i].kind = RVK_Number;
    RValue* const bases[4] = {locals, reinterpret_cast<RValue*>(const_cast<VMCallRecord*>(record)),
                              const_cast<RValue*>(p->consts.data()), temps};
    const RIns* const code = p->code.data();
    const RIns* r = code + p->entry[at >> 2];
    // The branch count, kept here while the register form runs (nothing it runs reads it) as the branches left
    // before it reaches mark, the next multiple of 4,096 (where the hook runs): the count is mark - left, and a
    // jump only takes its branches from left.
    uint32_t mark = (g_VMBranchCount | 0xfff) + 1;
    int32_t left = (int32_t)(mark - g_VMBranchCount);
#define REG_BRANCHES (mark - (uint32_t)left)
    // Threaded dispatch: each operation jumps to the next one's label.
#define REG_FORMS(NAME) &&L_##NAME, &&L_##NAME##_L, &&L_##NAME##_K, &&L_##NAME##_KL
#define REG_PAIR(NAME) &&L_##NAME, &&L_##NAME##_K
#define REG_INCPAIR(NAME) &&L_INC##NAME, &&L_INC##NAME##_K
    static const void* const kLabels[] = {
        &&L_MOVE,       REG_FORMS(ADD), REG_FORMS(SUB), REG_FORMS(MUL), REG_FORMS(DIV), REG_FORMS(MOD),
        REG_PAIR(JCMP), REG_PAIR(JLE),  REG_PAIR(JEQ),  REG_PAIR(JNE),  REG_PAIR(JGE),  REG_PAIR(JGT),
        &&L_JTRUE,      &&L_JMP,        &&L_EXIT,       &&L_INC,        &&L_GETELEM,    &&L_SETELEM,
        &&L_GETFIELD,   &&L_GETSELF,    &&L_SETFIELD,   &&L_SETSELF,    &&L_GETGLOBAL,  &&L_SETGLOBAL,
        &&L_TRUTHCMP,   &&L_AND,        &&L_OR,         &&L_XOR,        &&L_NOT,        &&L_TRUTH,
        &&L_GETBUILTIN, &&L_STACKPOP,   &&L_GETFLOAT,   &&L_SETFLOAT,   &&L_SETROW,     &&L_GETSTATIC,  &&L_SETSTATIC,
        &&L_ARRAYLEN,   &&L_STRINGLEN,  REG_INCPAIR(JCMP), REG_INCPAIR(JLE), REG_INCPAIR(JEQ), REG_INCPAIR(JNE),
        REG_INCPAIR(JGE), REG_INCPAIR(JGT), &&L_PUSHENV,     &&L_POPENV,     REG_FORMS(REM),
        &&L_NEWSTRUCT,  &&L_NEWARRAY,   &&L_POPNEW,     &&L_GETELEM2,   &&L_SETELEM2};
#undef REG_INCPAIR
#undef REG_PAIR
    static_assert(sizeof kLabels / sizeof *kLabels == R_COUNT, "a label for every operation");
#undef REG_FORMS
#define REG_NEXT goto* kLabels[r->op]
#define REG_STEP(LABEL, OP, FORM)                                                                               \
    LABEL:                                                                                                      \
    if (!Step<OP, FORM>(r, bases)) [[unlikely]]                                                                 \
        goto fallback;                                                                                          \
    r++;                                                                                                        \
    REG_NEXT;
// The branches a jump stands for counted (the hook run when the count reaches a multiple of 4,096 on one of them),
// and the jump made.
#define REG_GO(TAKEN)                                                                                           \
    left -= r->branches;                                                                                        \
    if (left <= 0) [[unlikely]] {                                                                               \
        if (g_VMPumpHook) return Pump(r, TAKEN, sp, frame, REG_BRANCHES);                                       \
        mark += 4096, left += 4096;                                                                             \
    }                                                                                                           \
    if (TAKEN) {                                                                                                \
        r = JumpTarget(code, r->target);                                                                        \
        REG_NEXT;                                                                                               \
    }                                                                                                           \
    r = JumpTarget(code, r->next);                                                                              \
    REG_NEXT;
// A comparison and its jump: a difference that is not a number takes the full rule.
#define REG_JUMP(KIND, RIGHT)                                                                                   \
    {                                                                                                           \
        const double x = a->real, y = (RIGHT), d = x - y;                                                       \
        REG_GO(d == d ? Compare<KIND>(d, epsilon, negEpsilon)                                                   \
                      : VM_CompareNumbers(r->cmp, x, y) == (r->sense != 0));                                    \
    }
// The local a of an R_INCJ increased by ki; when it holds no number, the stack handlers run the increment's
// statement (at c).
#define REG_INCREMENT                                                                                           \
    RValue* a = Operand(bases, r->ab, r->a);                                                                    \
    if (a->kind != RVK_Number) [[unlikely]] {                                                                   \
        g_VMBranchCount = REG_BRANCHES;                                                                         \
        return ToStack(p, r->c, sp, frame);                                                                     \
    }                                                                                                           \
    a->real += r->ki;
#define REG_COMPARE_BODY(KIND)                                                                                  \
    const RValue* b = Operand(bases, r->bb, r->b);                                                              \
    if ((a->kind | b->kind) != RVK_Number) [[unlikely]]                                                         \
        goto compare_other;                                                                                     \
    REG_JUMP(KIND, b->real)
#define REG_COMPARE_BODY_K(KIND)                                                                                \
    if (a->kind != RVK_Number) [[unlikely]]                                                                     \
        goto fallback;                                                                                          \
    REG_JUMP(KIND, r->k)
#define REG_COMPARE(NAME, KIND)                                                                                 \
    L_##NAME: {                                                                                                 \
        const RValue* a = Operand(bases, r->ab, r->a);                                                          \
        REG_COMPARE_BODY(KIND)                                                                                  \
    }                                                                                                           \
    L_##NAME##_K: {                                                                                             \
        const RValue* a = Operand(bases, r->ab, r->a);                                                          \
        REG_COMPARE_BODY_K(KIND)                                                                                \
    }                                                                                                           \
    L_INC##NAME: {                                                                                              \
        REG_INCREMENT                                                                                           \
        REG_COMPARE_BODY(KIND)                                                                                  \
    }                                                                                                           \
    L_INC##NAME##_K: {                                                                                          \
        REG_INCREMENT                                                                                           \
        REG_COMPARE_BODY_K(KIND)                                                                                \
    }
#define REG_ARITH(NAME)                                                                                         \
    REG_STEP(L_##NAME, R_##NAME, 0)                                                                             \
    REG_STEP(L_##NAME##_L, R_##NAME, kFormLocal)                                                                \
    REG_STEP(L_##NAME##_K, R_##NAME, kFormConst)                                                                \
    REG_STEP(L_##NAME##_KL, R_##NAME, kFormConst | kFormLocal)
    REG_NEXT;
L_MOVE: {
    const RValue* a = Operand(bases, r->ab, r->a);
    RValue* c = Operand(bases, r->cb, r->c);
    if (!Plain(a->kind) || !Storable(c->kind)) [[unlikely]] {
        // A string copied, or a local that holds one overwritten: the local takes its own reference and drops
        // the one it held, as the push and the pop of the stack handlers would.
        if (!(a->kind == RVK_String || Plain(a->kind)) || !(Storable(c->kind) || c->kind == RVK_String))
            goto fallback;
        RValue old = *c;
        RValue_Copy(c, a);
        RValue_Free(&old);
    }
    else {
        *c = *a;
    }
    r++;
    REG_NEXT;
}
    // An addition into a local that is not of numbers may be of two strings.
    REG_STEP(L_ADD, R_ADD, 0)
L_ADD_L:
    if (!Step<R_ADD, kFormLocal>(r, bases)) [[unlikely]]
        goto concat;
    r++;
    REG_NEXT;
    REG_STEP(L_ADD_K, R_ADD, kFormConst)
    REG_STEP(L_ADD_KL, R_ADD, kFormConst | kFormLocal)
concat: {
    // Two strings added into a local, the statement's last instruction: the local takes the new string (made as
    // the stack handlers' addition makes it, its one reference) and releases what it held, as the pop would. A
    // string added to anything else, or a local that holds what a pop stores otherwise, goes to the stack
    // handlers, which convert or raise.
    const RValue* a = Operand(bases, r->ab, r->a);
    const RValue* b = Operand(bases, r->bb, r->b);
    RValue* c = Operand(bases, r->cb, r->c);
    if (a->kind != RVK_String || b->kind != RVK_String || !(Storable(c->kind) || c->kind == RVK_String))
        goto fallback;
    RValue old = *c;
    c->str = VM_ConcatStrings(a->str, b->str);
    c->flags = a->flags;
    c->kind = RVK_String;
    RValue_Free(&old);
    r++;
    REG_NEXT;
}
    REG_ARITH(SUB)
    REG_ARITH(MUL)
    REG_ARITH(DIV)
    REG_ARITH(MOD)
    REG_ARITH(REM)
    REG_COMPARE(JCMP, CMP_LT)
    REG_COMPARE(JLE, CMP_LE)
    REG_COMPARE(JEQ, CMP_EQ)
    REG_COMPARE(JNE, CMP_NE)
    REG_COMPARE(JGE, CMP_GE)
    REG_COMPARE(JGT, CMP_GT)
compare_other: {
    // Two strings, compared where they stand (no reference taken): the jump on the comparison of the stack
    // machine's kind and sense.
    const RValue* a = Operand(bases, r->ab, r->a);
    const RValue* b = Operand(bases, r->bb, r->b);
    if (a->kind != RVK_String || b->kind != RVK_String) goto fallback;
    bool taken = VM_CompareStrings(r->cmp, a->str, b->str) == (r->sense != 0);
    REG_GO(taken);
}
L_JTRUE: {
    const RValue* a = Operand(bases, r->ab, r->a);
    if (a->kind != RVK_Number && a->kind != RVK_Bool) [[unlikely]]
        goto fallback;
    bool taken = (a->real > 0.5) == (r->sense != 0);
    REG_GO(taken);
}
L_JMP:
    REG_GO(true);
L_INC: {
    RValue* c = Operand(bases, r->cb, r->c);
    if (c->kind != RVK_Number) [[unlikely]]
        goto fallback;
    c->real += r->k;
    r++;
    REG_NEXT;
}
L_GETELEM: {
    const RValue* e = ReadElement(Operand(bases, r->ab, r->a), Operand(bases, r->bb, r->b));
    if (!e) [[unlikely]]
        goto fallback;
    *Operand(bases, r->cb, r->c) = *e;
    r++;
    REG_NEXT;
}
L_GETELEM2: {
    // The row's read, then the element's read of the row, which stays in registers.
    const RValue* e = ReadElement(Operand(bases, r->ab, r->a), Operand(bases, r->bb, r->b));
    if (!e) [[unlikely]]
        goto fallback;
    const RValue row = *e;
    e = ReadElement(Operand(bases, r->sense, r->dest), &row);
    if (!e) [[unlikely]]
        goto fallback;
    *Operand(bases, r->cb, r->c) = *e;
    r += 2;
    REG_NEXT;
}
L_SETELEM: {
    const RValue* v = Operand(bases, r->ab, r->a);
    RValue* e = StorableElement(v, Operand(bases, r->bb, r->b), Operand(bases, r->cb, r->c));
    if (!e) [[unlikely]]
        goto fallback;
    *e = *v;
    r++;
    REG_NEXT;
}
L_SETELEM2: {
    // The row made, then the store into it, the row staying in registers.
    const RValue* e = MadeRow(Operand(bases, r->sense, r->dest), Operand(bases, r->cb, r->c));
    if (!e) [[unlikely]]
        goto fallback;
    const RValue row = *e;
    const RValue* v = Operand(bases, r->ab, r->a);
    RValue* item = StorableElement(v, Operand(bases, r->bb, r->b), &row);
    if (!item) [[unlikely]]
        goto fallback;
    *item = *v;
    r += 2;
    REG_NEXT;
}
L_GETFIELD: {
    const RValue* field = VM_ReadableField(VM_PlainStruct(Operand(bases, r->ab, r->a)), r->ki);
    if (!field || !(VM_FieldPlain(field->kind) || field->kind == RVK_Struct)) [[unlikely]]
        goto fallback;
    *Operand(bases, r->cb, r->c) = *field;
    r++;
    REG_NEXT;
}
L_GETSELF: {
    const RValue* field = VM_ReadableField(SelfFields(frame, false), r->ki);
    if (!field || !(VM_FieldPlain(field->kind) || field->kind == RVK_Struct)) [[unlikely]]
        goto fallback;
    *Operand(bases, r->cb, r->c) = *field;
    r++;
    REG_NEXT;
}
L_SETFIELD: {
    const RValue* v = Operand(bases, r->ab, r->a);
    RValue* field = VM_FieldPlain(v->kind) ? VM_WritableField(VM_PlainStruct(Operand(bases, r->bb, r->b)), r->ki)
                                           : nullptr;
    if (!field) [[unlikely]]
        goto fallback;
    VM_StoreField(field, v);
    r++;
    REG_NEXT;
}
L_SETSELF: {
    const RValue* v = Operand(bases, r->ab, r->a);
    RValue* field = VM_FieldPlain(v->kind) ? VM_WritableField(SelfFields(frame, true), r->ki) : nullptr;
    if (!field) [[unlikely]]
        goto fallback;
    VM_StoreField(field, v);
    r++;
    REG_NEXT;
}
L_GETSTATIC: {
    const RValue* field = VM_ReadableField(StaticFields(frame), r->ki);
    if (!field || !(VM_FieldPlain(field->kind) || field->kind == RVK_Struct)) [[unlikely]]
        goto fallback;
    *Operand(bases, r->cb, r->c) = *field;
    r++;
    REG_NEXT;
}
L_SETSTATIC: {
    const RValue* v = Operand(bases, r->ab, r->a);
    RValue* field = VM_FieldPlain(v->kind) ? VM_WritableField(StaticFields(frame), r->ki) : nullptr;
    if (!field) [[unlikely]]
        goto fallback;
    VM_StoreField(field, v);
    r++;
    REG_NEXT;
}
L_ARRAYLEN: {
    const RValue* v = Operand(bases, r->ab, r->a);
    if (v->kind != RVK_Array || !v->arr || !Builtin(r->ki, g_VMLengthBuiltins.arrayLength)) [[unlikely]]
        goto fallback;
    StoreNumber(Operand(bases, r->cb, r->c), (double)v->arr->length, 0);
    r++;
    REG_NEXT;
}
L_STRINGLEN: {
    RValue* v = Operand(bases, r->ab, r->a);
    if (v->kind != RVK_String || !Builtin(r->ki, g_VMLengthBuiltins.stringLength)) [[unlikely]]
        goto fallback;
    StoreNumber(Operand(bases, r->cb, r->c), g_VMLengthBuiltins.stringCount(v), 0);
    r++;
    REG_NEXT;
}
L_GETGLOBAL: {
    const RValue* slot = Variable_GlobalSlot(r->ki, false);
    if (!slot || !Plain(slot->kind)) [[unlikely]]
        goto fallback;
    *Operand(bases, r->cb, r->c) = *slot;
    r++;
    REG_NEXT;
}
L_SETGLOBAL: {
    const RValue* v = Operand(bases, r->ab, r->a);
    RValue* slot = Variable_GlobalSlot(r->ki, false);
    if (!Plain(v->kind) || !slot || !Plain(slot->kind)) [[unlikely]]
        goto fallback;
    // The value and its kind; the global keeps its attributes.
    VM_StoreField(slot, v);
    r++;
    REG_NEXT;
}
L_TRUTHCMP: {
    const RValue* a = Operand(bases, r->ab, r->a);
    const RValue* b = Operand(bases, r->bb, r->b);
    if ((a->kind | b->kind) != RVK_Number) [[unlikely]]
        goto fallback;
    Truth(Operand(bases, r->cb, r->c), VM_CompareNumbers(r->cmp, a->real, b->real));
    r++;
    REG_NEXT;
}
L_AND:
    Truth(Operand(bases, r->cb, r->c),
          Operand(bases, r->ab, r->a)->real != 0 && Operand(bases, r->bb, r->b)->real != 0);
    r++;
    REG_NEXT;
L_OR:
    Truth(Operand(bases, r->cb, r->c),
          Operand(bases, r->ab, r->a)->real != 0 || Operand(bases, r->bb, r->b)->real != 0);
    r++;
    REG_NEXT;
L_XOR:
    Truth(Operand(bases, r->cb, r->c),
          (Operand(bases, r->ab, r->a)->real != 0) != (Operand(bases, r->bb, r->b)->real != 0));
    r++;
    REG_NEXT;
L_NOT:
    Truth(Operand(bases, r->cb, r->c), Operand(bases, r->ab, r->a)->real == 0);
    r++;
    REG_NEXT;
L_TRUTH: {
    const RValue* a = Operand(bases, r->ab, r->a);
    if (a->kind != RVK_Number && a->kind != RVK_Bool) [[unlikely]]
        goto fallback;
    Truth(Operand(bases, r->cb, r->c), a->real > 0.5);
    r++;
    REG_NEXT;
}
L_GETBUILTIN: {
    ScriptObject* o = VM_SelfObject(frame);
    const int32_t id = r->ki;
    BuiltinVariableGetter getter = nullptr;
    if (o && o->objectKind == kObjectKind_Instance && id < g_BuiltinInstanceVariableCount)
        getter = g_BuiltinVariables[id].getter;
    RValue v = RValue_Undefined();
    // A getter that raises an error finds the frame at its push, as on the stack handlers.
    frame->currentInstruction = r->at;
    if (!getter || !getter(reinterpret_cast<CInstance*>(o), kArrayNoIndex, &v) || !Plain(v.kind)) [[unlikely]] {
        RValue_Free(&v);
        goto fallback;
    }
    *Operand(bases, r->cb, r->c) = v;
    r++;
    REG_NEXT;
}
L_NEWSTRUCT:
L_NEWARRAY:
    if (r->whole && !LiteralsReady(r, p->items.data(), bases)) [[unlikely]]
        goto fallback;
    MakeLiteral(r, p, bases);
    r++;
    REG_NEXT;
L_POPNEW:
    if (r->whole && StoreNew(Operand(bases, B_LOCAL, r->c), Operand(bases, r->ab, r->a), frame)) [[likely]] {
        r++;
        REG_NEXT;
    }
    goto stack_pop;
L_STACKPOP:
    if (!Plain(Operand(bases, r->ab, r->a)->kind)) [[unlikely]]
        goto fallback;
stack_pop: {
    // The value where the stack machine would hold it (a new struct or array with its reference, which the pop
    // takes), and the pop's own handler run on it; the register form goes on after it unless it went elsewhere
    // (an error that ends the activation, a catch).
    const RValue* v = Operand(bases, r->ab, r->a);
    uint8_t* below = sp - sizeof(RValue);
    memcpy(below, v, sizeof(RValue));
    const uint32_t at = r->at, index = (uint32_t)VMFrame_OffsetMap(frame)[at >> 2];
    const uint8_t* popAt = VMFrame_CodeBytes(frame) + at;
    const uint32_t popWord = VM_Read<uint32_t>(popAt), next = at + VMWord_Length(popWord);
    frame->currentInstruction = at;
    frame->position = next;
    frame->handlerIndex = index + 1;
    g_VMBranchCount = REG_BRANCHES;
    uint8_t* after = p->stack[index](popWord, below, popAt + 4, frame);
    if (after != sp || frame->position != next || g_ExceptionResume.resume) [[unlikely]]
        return after;
    mark = (g_VMBranchCount | 0xfff) + 1;
    left = (int32_t)(mark - g_VMBranchCount);
    r++;
    REG_NEXT;
}
L_GETFLOAT: {
    ScriptObject* o = VM_SelfObject(frame);
    const uint32_t offset = FloatField(r->ki);
    if (!o || o->objectKind != kObjectKind_Instance || !offset) [[unlikely]]
        goto fallback;
    const float value = *reinterpret_cast<const float*>(reinterpret_cast<char*>(o) + offset);
    StoreNumber(Operand(bases, r->cb, r->c), value, 0);
    r++;
    REG_NEXT;
}
L_SETFLOAT: {
    // What the pop's handler does for a number: the setter's conversion and store, where no managed object may
    // refuse the write.
    ScriptObject* o = VM_SelfObject(frame);
    const RValue* v = Operand(bases, r->ab, r->a);
    const uint32_t offset = FloatField(r->ki);
    if (!o || o->objectKind != kObjectKind_Instance || !offset || v->kind != RVK_Number || g_ManagedObjects.active)
        [[unlikely]]
        goto fallback;
    frame->currentInstruction = r->at;
    const float f = (float)v->real;
    if (auto store = g_BuiltinVariables[r->ki].storeFloat)
        store(reinterpret_cast<CInstance*>(o), f);
    else
        *reinterpret_cast<float*>(reinterpret_cast<char*>(o) + offset) = f;
    r++;
    REG_NEXT;
}
L_SETROW: {
    // What pushac does, up to the ptr it leaves: the row made and the array grown by one are what the stack
    // handlers would make again if the statement is handed back, so they may come before its last instruction.
    const RValue* e = MadeRow(Operand(bases, r->ab, r->a), Operand(bases, r->bb, r->b));
    if (!e) [[unlikely]]
        goto fallback;
    *Operand(bases, r->cb, r->c) = *e;
    r++;
    REG_NEXT;
}
L_PUSHENV: {
    // The one instance of an id (a whole number, as conv.v.i leaves it) or a struct made self, the frame's self
    // its other, in the with frame of one target that the stack handler writes: the next instance (none), two
    // zero words, the saved other, the saved self. Any other target (several instances, an object index, none,
    // a keyword, a value of another kind), a stack without room for the frame, or a debugger server present
    // hands the statement back.
    const RValue* a = Operand(bases, r->ab, r->a);
    ScriptObject* obj = nullptr;
    if (r->cmp) {
        if (a->kind == RVK_Struct) obj = a->obj;
    } else if (g_ScriptHost.withInstance) {
        // The id as conv.v.i makes it: the low word of a reference or an int32, or a whole number.
        int32_t id = -1;
        if (a->kind == RVK_Ref || a->kind == RVK_Int32) id = (int32_t)(uint32_t)a->bits;
        else if (a->kind == RVK_Number && a->real >= 0 && a->real < 2147483648.0 && a->real == (int32_t)a->real)
            id = (int32_t)a->real;
        if (id >= 0) obj = g_ScriptHost.withInstance(id);
    }
    const bool room = (uint64_t)(sp - frame->stack) >= kVMWithFrameBytes + 8 + kVMStackMargin;
    if (!obj || !room || (g_VMDebug.serverExists && g_VMDebug.serverExists())) [[unlikely]]
        goto fallback;
    sp -= kVMWithFrameBytes;
    VM_Write<uint64_t>(sp + 32, (uint64_t)(uintptr_t)frame->self);
    VM_Write<uint64_t>(sp + 24, (uint64_t)(uintptr_t)frame->other);
    memset(sp, 0, 24);
    frame->other = frame->self;
    frame->self = reinterpret_cast<CInstance*>(obj);
    r++;
    REG_NEXT;
}
L_POPENV:
    // A with frame of one target with no instance left (both the loop's popenv and a break's) puts self and other
    // back; any other frame goes to the stack handler.
    if ((uint64_t)((uint8_t*)frame->callRecord - sp) < kVMWithFrameBytes || VM_Read<uint64_t>(sp) != 0) [[unlikely]]
        goto fallback;
    frame->other = reinterpret_cast<CInstance*>(VM_Read<uint64_t>(sp + 24));
    frame->self = reinterpret_cast<CInstance*>(VM_Read<uint64_t>(sp + 32));
    sp += kVMWithFrameBytes;
    r++;
    REG_NEXT;
L_EXIT:
    g_VMBranchCount = REG_BRANCHES;
    GoTo(frame, r->at);
    return sp;
#undef REG_ARITH
#undef REG_COMPARE
#undef REG_COMPARE_BODY
#undef REG_COMPARE_BODY_K
#undef REG_INCREMENT
#undef REG_JUMP
#undef REG_STEP
#undef REG_GO
#undef REG_NEXT
fallback:
    // A jump threaded through a b has made that b's branch: it is counted, and the stack handlers go on at its
    // target, the jump's statement (through the hook when the count reaches it there).
    if (IsJump(r->op) && r->branches == 2 && --left == 0 && g_VMPumpHook) return PumpVia(r, sp, frame, mark);
    g_VMBranchCount = REG_BRANCHES;
#undef REG_BRANCHES
    return ToStack(p, r->stmt, sp, frame);
}
