// Checks, before a code block first runs, that every path through its bytecode reads the value stack as the
// kinds of slots it wrote: the stack's typed slots carry no kind, so code that pushed a number and then read a
// 16-byte value (or a string reference) would read a forged value. The walk follows every instruction reachable
// from the start offset with the classes of the slots on the stack; where two paths meet, the stacks must agree.
// Instructions that always fail at run time end their path. A with frame is one opaque item: only the with
// instructions make and take it, and its target is a constant written just before its pushenv.
#include <string>
#include <unordered_map>
#include <vector>

#include "script/Error.h"
#include "script/Function.h"
#include "script/vm/VMHandlers.h"
#include "script/vm/VMVerify.h"

namespace {

enum Slot : uint8_t { W4 = kVMSlotW4, W8 = kVMSlotW8, STR = kVMSlotString, VAL = kVMSlotValue, WITH = kVMSlotWith };

constexpr size_t kMaxDepth = 65536;

uint8_t ClassOf(uint32_t type)
{
    switch (type) {
    case VT_DOUBLE: case VT_INT64: return W8;
    case VT_FLOAT: case VT_INT32: case VT_BOOL: return W4;
    case VT_VAR: return VAL;
    case VT_STRING: case VT_DBGSTRING: return STR;
    default: return 0;
    }
}

uint32_t SizeOf(uint8_t c) { return VM_SlotBytes(c); }

bool IsBreakForm(uint32_t word) { return ((word >> 16) & 0xff) == 0xf0; }

struct Walk {
    const uint8_t* code;
    uint32_t length;
    std::vector<uint8_t> st;
    std::string why;
    const std::vector<uint8_t>* isStart;   // per 4-byte word: an instruction starts here
    const std::vector<uint8_t>* isTarget;  // per 4-byte word: a branch or the walk's start may arrive here
    bool dropAfterBranch = false;          // the branch keeps the top item, the next instruction does not
    size_t low = 0;                        // the fewest items the instruction left untouched below its own

    void Touch(size_t from)
    {
        if (from < low) low = from;
    }
    void Drop()
    {
        st.pop_back();
        Touch(st.size());
    }
    bool Fail(const std::string& w)
    {
        if (why.empty()) why = w;
        return false;
    }
    bool Pop(uint8_t c)
    {
        if (st.empty()) return Fail("the stack is empty");
        if (st.back() != c) return Fail("a slot is read as another kind than it holds");
        Drop();
        return true;
    }
    // The top item, which the instruction may change in place.
    bool Top(uint8_t c)
    {
        if (st.empty() || st.back() != c) return Fail("a slot is read as another kind than it holds");
        Touch(st.size() - 1);
        return true;
    }
    bool Push(uint8_t c)
    {
        if (st.size() >= kMaxDepth) return Fail("the stack grows without bound");
        st.push_back(c);
        return true;
    }
    // The items a variable reference takes from the stack: index, scope, and the targets of -9 and -10.
    bool RefItems(uint32_t word, uint32_t ref, bool isPush)
    {
        if (!(ref & VARREF_NO_INDEX) || (isPush && (ref & VARREF_ARRAYWRITE)))
            if (!Pop(W4)) return false;
        if (!(ref & VARREF_SCOPE_IN_WORD)) return Pop(W4);
        int32_t scope = VMWord_Imm(word);
        if (scope == SCOPE_STACKTOP) return Pop(VAL);
        if (scope == SCOPE_ARRAYSTYLE) return Pop(VAL) && Pop(VAL);
        return true;
    }
    // The constant the instruction just before pos pushes (whether or not pos is also reached by a branch).
    bool ConstantBefore(uint32_t pos, int32_t* value)
    {
        for (uint32_t p = pos; p >= 4;) {
            p -= 4;
            if ((*isStart)[p / 4]) return VM_PushedConstant(code, p, pos, value);
        }
        return false;
    }
    bool IsBranchTarget(uint32_t pos) const { return (*isTarget)[pos / 4] != 0; }
    // Where the code ends with what is on the stack, its top becomes the result: it must be a value.
    bool EndsClean()
    {
        if (st.empty() || st.back() == VAL) return true;
        return Fail("the code ends with a raw slot on the stack");
    }
    // Moves the top `top` items of class c below the next `next` items.
    bool Rotate(uint8_t c, uint32_t top, uint32_t next)
    {
        if (st.size() < (size_t)top + next) return Fail("the stack holds fewer items than the swap moves");
        Touch(st.size() - top - next);
        for (size_t i = st.size() - top - next; i < st.size(); i++)
            if (st[i] != c) return Fail("a slot is read as another kind than it holds");
        return true;  // all items are of one class: the order of classes does not change
    }
};

// The raw result class of a binary operator on an encoded pair without variables.
uint8_t RawResult(uint32_t op, uint32_t t2, uint32_t t1)
{
    if (op == OP_ADD && t2 == VT_STRING && t1 == VT_STRING) return STR;
    bool narrow2 = ClassOf(t2) == W4, narrow1 = ClassOf(t1) == W4;
    if (narrow2 && narrow1) return W4;
    if (op == OP_ADD && t2 == VT_INT32 && t1 == VT_STRING) return W4;
    return W8;
}

// Applies one instruction. *ends: the path stops here; *branch: the instruction may go to its target.
bool Step(Walk& w, uint32_t pos, uint32_t word, bool* ends, bool* branch)
{
    *ends = false;
    *branch = false;
    uint32_t op = VMWord_Opcode(word), t1 = VMWord_Type1(word), t2 = VMWord_Type2(word), imm = word & 0xffff;
    const uint8_t* operand = w.code + pos + 4;
    if (VMOpcode_IsDiscard(op)) op = OP_POPZ;
    switch (op) {
    case OP_PUSH:
        if (t1 == VT_VAR) return w.RefItems(word, VM_Read<uint32_t>(operand), true) && w.Push(VAL);
        if (t1 == VT_EMPTY) return w.Push(W4);
        return ClassOf(t1) ? w.Push(ClassOf(t1)) : true;
    case OP_PUSHV:
        if (t1 != VT_VAR) return *ends = true, true;
        return w.RefItems(word, VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD, true) && w.Push(VAL);
    case OP_PUSHLOC: case OP_PUSHGLB: case OP_PUSHBLTN:
        if (g_VMOperandSize[t1] != 4) return *ends = true, true;
        return w.Push(VAL);
    case OP_PUSHI: return w.Push(W4);
    case OP_POP: case OP_POPV: {
        if (op == OP_POP && t1 != VT_EMPTY && g_VMOperandSize[t1] != 4) return *ends = true, true;
        uint32_t ref = op == OP_POPV ? (VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD) : VM_Read<uint32_t>(operand);
        int32_t scope = (ref & VARREF_SCOPE_IN_WORD) ? VMWord_Imm(word) : 0;
        if (t1 == VT_EMPTY) {
            uint8_t c = ClassOf(t2);
            int32_t d = (int8_t)(imm & 0xff) * 4, move = (int8_t)(imm >> 8) * 4;
            if (!c || d < 0 || move < 0) return *ends = true, true;
            // The top item moves below d bytes of items; then `move` bytes are popped.
            if (!w.Pop(c)) return false;
            std::vector<uint8_t> above;
            int32_t bytes = 0;
            while (bytes < d) {
                if (w.st.empty()) return w.Fail("the stack holds fewer items than the swap moves");
                if (w.st.back() == WITH) return w.Fail("a swap moves a with frame");
                above.push_back(w.st.back());
                bytes += (int32_t)SizeOf(w.st.back());
                w.Drop();
            }
            if (bytes != d) return w.Fail("a swap splits a slot");
            w.st.push_back(c);
            for (size_t i = above.size(); i-- > 0;) w.st.push_back(above[i]);
            for (bytes = 0; bytes < move;) {
                if (w.st.empty()) return w.Fail("the stack is empty");
                if (w.st.back() == WITH) return w.Fail("a pop removes a with frame");
                bytes += (int32_t)SizeOf(w.st.back());
                w.Drop();
            }
            return bytes == move ? true : w.Fail("a pop splits a slot");
        }
        if (t1 == VT_INT32) {
            if (!ClassOf(t2) || t2 == VT_DBGSTRING) return *ends = true, true;
            return w.Pop(ClassOf(t2)) && w.RefItems(word, ref, false);
        }
        if (t1 != VT_VAR) return *ends = true, true;
        if (t2 == VT_DELETE) {
            if (!(ref & VARREF_NO_INDEX) && !w.Pop(W4)) return false;
            if (!(ref & VARREF_SCOPE_IN_WORD)) return w.Pop(W4);
            if (scope == SCOPE_LOCAL || scope == SCOPE_ARGSCOPE) return w.Push(VAL);
            if (scope == SCOPE_ARRAYSTYLE) return w.Pop(VAL) && w.Pop(VAL) && w.Push(VAL);
            return true;
        }
        if (!w.RefItems(word, ref, false)) return false;
        if (t2 == VT_NOVALUE) return true;
        if (!ClassOf(t2) || t2 == VT_DBGSTRING) return *ends = true, true;
        return w.Pop(ClassOf(t2));
    }
    case OP_CONV:
        if (t1 > 6 || t2 > 6) return *ends = true, true;
        return w.Pop(ClassOf(t1)) && w.Push(ClassOf(t2));
    case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB: case OP_AND: case OP_OR:
    case OP_XOR: case OP_SHL: case OP_SHR: {
        if (t1 > 6 || t2 > 6) return *ends = true, true;
        // A pair without a result position fails, but only after it has released the strings its operand slots
        // hold: the slots must hold what the types say in either case.
        int place = VM_OperatorPlacement(op, (t2 << 4) | t1);
        if (!w.Pop(ClassOf(t1)) || !w.Pop(ClassOf(t2))) return false;
        if (!place) return *ends = true, true;
        if (op == OP_MUL && t1 == VT_STRING && t2 == VT_STRING) return *ends = true, true;
        return w.Push(place == 2 ? (uint8_t)VAL : RawResult(op, t2, t1));
    }
    case OP_NEG: case OP_NOT:
        if (t1 == VT_STRING) return w.Pop(STR) && w.Push(VAL);
        return t1 <= 5 ? w.Top(ClassOf(t1)) : true;
    case OP_SET: {
        if (t1 <= 6 && !w.Pop(ClassOf(t1))) return false;
        if (t2 <= 6 && !w.Pop(ClassOf(t2))) return false;
        return w.Push(W4);
    }
    case OP_DUP: {
        if (t2 != 0 || t1 > 6) return true;
        uint8_t c = ClassOf(t1);
        if (imm & 0x8000) {
            if (t1 != VT_INT32 && t1 != VT_VAR) return *ends = true, true;
            return w.Rotate(c, imm & 0x7ff, (imm >> 11) & 0xf);
        }
        uint32_t n = (imm & 0x7fff) + 1;
        if (w.st.size() < n) return w.Fail("the stack holds fewer items than it duplicates");
        for (size_t i = w.st.size() - n; i < w.st.size(); i++)
            if (w.st[i] != c) return w.Fail("a slot is read as another kind than it holds");
        for (uint32_t i = 0; i < n; i++)
            if (!w.Push(c)) return false;
        return true;
    }
    case OP_CALL: case OP_CALLV: {
        if (op == OP_CALLV && t1 != VT_VAR) return *ends = true, true;
        // callv, and a call of a variable (call.v, which runs as callv): the callable and the self value first.
        if (t1 == VT_VAR && (!w.Pop(VAL) || !w.Pop(VAL))) return false;
        for (uint32_t i = 0; i < imm; i++)
            if (!w.Pop(VAL)) return false;
        return w.Push(VAL);
    }
    case OP_RET:
        *ends = true;
        if (t1 == VT_EMPTY) return true;
        return ClassOf(t1) ? w.Top(ClassOf(t1)) : true;
    case OP_EXIT: *ends = true; return w.EndsClean();
    case OP_POPZ: return t1 <= 6 && t1 != VT_DBGSTRING ? w.Pop(ClassOf(t1)) : true;
    case OP_B: *ends = true; *branch = true; return true;
    case OP_BT: case OP_BF: *branch = true; return w.Pop(W4);
    case OP_PUSHENV: {
        // With no instance to run, pushenv goes to its popenv with the frame pushed.
        *branch = true;
        if (word & 0x00800000u) return w.Pop(VAL) && w.Push(WITH);
        // A target of -9 also takes the value below it. Only a constant -9 written just before a pushenv that no
        // branch reaches is taken so; the handler refuses -9 from anywhere else (a computed target), so the
        // stack shape here holds for every computed target too.
        int32_t target = 0;
        bool constant = w.ConstantBefore(pos, &target);
        if (constant && target == -9 && w.IsBranchTarget(pos))
            return w.Fail("a with statement over a value is reached by a branch");
        constant = constant && !w.IsBranchTarget(pos);
        if (!w.Pop(W4)) return false;
        if (constant && target == -9 && !w.Pop(VAL)) return false;
        if (constant && (target == -5 || target == -7)) return *branch = false, *ends = true, true;
        return w.Push(WITH);
    }
    case OP_POPENV:
        if (w.st.empty() || w.st.back() != WITH) return w.Fail("popenv without a with frame on the stack");
        w.Touch(w.st.size() - 1);
        if (IsBreakForm(word)) return w.Pop(WITH);
        // Back to the block with the frame while instances remain; past it without.
        *branch = true;
        w.dropAfterBranch = true;
        return true;
    case OP_EXTENDED:
        switch (imm) {
        case EXT_CHKINDEX: return w.Top(W4);
        case EXT_PUSHAF: return w.Pop(W4) && w.Pop(VAL) && w.Push(VAL);
        case EXT_POPAF: return w.Pop(W4) && w.Pop(VAL) && w.Pop(VAL);
        case EXT_PUSHAC: return w.Pop(W4) && w.Pop(VAL) && w.Push(VAL);
        case EXT_SETOWNER: return w.Pop(W4);
        case EXT_ISSTATICOK: return w.Push(W4);
        case EXT_SETSTATIC: case EXT_SAVEAREF: case EXT_RESTOREAREF: case EXT_BREAK: return true;
        case EXT_ISNULLISH: return w.Top(VAL) && w.Push(W4);
        case EXT_PUSHREF:
            if (g_VMOperandSize[t1] != 4) return *ends = true, true;
            return w.Push(VAL);
        default: *ends = true; return true;
        }
    default: *ends = true; return true;
    }
}

} // namespace

bool VM_PushedConstant(const uint8_t* code, uint32_t p, uint32_t pos, int32_t* value)
{
    uint32_t word = VM_Read<uint32_t>(code + p);
    if (p + VMWord_Length(word) != pos) return false;
    if (VMWord_Opcode(word) == OP_PUSHI) return *value = VMWord_Imm(word), true;
    if (VMWord_Opcode(word) == OP_PUSH && VMWord_Type1(word) == VT_INT32 && VMWord_Length(word) == 8)
        return *value = VM_Read<int32_t>(code + p + 4), true;
    return false;
}

bool VM_VerifyCode(const uint8_t* code, uint32_t length, uint32_t start, std::string* why, uint32_t* where)
{
    return VM_VerifyCodeFrom(code, length, start, false, why, where);
}

namespace {

using Shapes = std::unordered_map<uint32_t, std::vector<uint8_t>>;

// Instruction starts and the places branches may arrive at, per 4-byte word of the code.
struct CodeMap {
    std::vector<uint8_t> isStart, isTarget;
    CodeMap(const uint8_t* code, uint32_t length) : isStart(length / 4 + 1, 0), isTarget(length / 4 + 1, 0)
    {
        for (uint32_t pos = 0; pos + 4 <= length; pos += VMWord_Length(VM_Read<uint32_t>(code + pos))) {
            isStart[pos / 4] = 1;
            uint32_t word = VM_Read<uint32_t>(code + pos), op = VMWord_Opcode(word);
            if (op == OP_B || op == OP_BT || op == OP_BF || op == OP_PUSHENV ||
                (op == OP_POPENV && !IsBreakForm(word))) {
                int64_t target = (int64_t)pos + VMWord_BranchOffset(word);
                if (target >= 0 && target < (int64_t)length && !(target & 3)) isTarget[target >> 2] = 1;
            }
        }
        isStart[length / 4] = 1;
    }
    bool Starts(int64_t pos, uint32_t length) const
    {
        return pos >= 0 && pos < (int64_t)length && !(pos & 3) && isStart[pos >> 2];
    }
};

// The catch and finally positions of a try statement as compiled code opens it at pos: two constants, each
// widened to a value, then a call of "@@try_hook@@" with both (the catch position on top).
bool TryHookPositions(Walk& w, uint32_t pos, uint32_t word, int32_t* catchAt, int32_t* finallyAt)
{
    if (VMWord_Opcode(word) != OP_CALL || VMWord_Type1(word) != VT_INT32 || (word & 0xffff) != 2 ||
        VMWord_Length(word) != 8)
        return false;
    int32_t number = VM_Read<int32_t>(w.code + pos + 4);
    if (number < 0 || number >= BuiltinFunctionCount || BuiltinFunctionTable[number].function != F_TryHook)
        return false;
    auto widened = [&](uint32_t at, int32_t* value) {
        if (at < 4 || !(*w.isStart)[at / 4 - 1]) return false;
        uint32_t conv = VM_Read<uint32_t>(w.code + at - 4);
        if (VMWord_Opcode(conv) != OP_CONV || VMWord_Type1(conv) != VT_INT32 || VMWord_Type2(conv) != VT_VAR)
            return false;
        return w.ConstantBefore(at - 4, value);
    };
    if (!widened(pos, catchAt)) return false;
    uint32_t p = pos - 4;
    do p -= 4;
    while (!(*w.isStart)[p / 4]);  // the constant's own start (ConstantBefore found one)
    return widened(p, finallyAt);
}

// Walks every path from start (with the thrown value on the stack when caught), keeping the stack at each
// instruction in *seen. intoCatches: the catch and finally blocks that try statements name are walked too, entered
// with the stack of the try plus the thrown value, so that their stacks are told from the bottom of the code's.
bool WalkCode(const uint8_t* code, uint32_t length, const CodeMap& map, uint32_t start, bool caught, bool intoCatches,
              Shapes* seen, std::string* why, uint32_t* where)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> work;
    work.push_back({start, caught ? std::vector<uint8_t>{VAL} : std::vector<uint8_t>{}});
    Walk w{code, length, {}, {}, &map.isStart, &map.isTarget};
    while (!work.empty()) {
        uint32_t pos = work.back().first;
        w.st = std::move(work.back().second);
        work.pop_back();
        for (;;) {
            auto it = seen->find(pos);
            if (it != seen->end()) {
                if (it->second != w.st) {
                    if (why) *why = "the stack differs between the paths that meet here";
                    if (where) *where = pos;
                    return false;
                }
                break;
            }
            seen->emplace(pos, w.st);
            uint32_t word = VM_Read<uint32_t>(code + pos);
            uint32_t len = VMWord_Length(word);
            if (pos + len > length) break;  // a truncated instruction fails when it runs
            bool ends, branch;
            w.dropAfterBranch = false;
            if (!Step(w, pos, word, &ends, &branch)) {
                if (why) *why = w.why;
                if (where) *where = pos;
                return false;
            }
            int32_t catchAt, finallyAt;
            if (intoCatches && TryHookPositions(w, pos, word, &catchAt, &finallyAt)) {
                // The resume puts the thrown value where the hook's result stands.
                for (int32_t at : {catchAt, finallyAt})
                    if (map.Starts(at, length)) work.push_back({(uint32_t)at, w.st});
            }
            if (branch) {
                int64_t target = (int64_t)pos + VMWord_BranchOffset(word);
                if (map.Starts(target, length)) {
                    work.push_back({(uint32_t)target, w.st});
                } else if (target == (int64_t)length && !w.EndsClean()) {
                    if (why) *why = w.why;
                    if (where) *where = pos;
                    return false;
                }
            }
            if (w.dropAfterBranch) w.st.pop_back();
            if (ends) break;
            pos += len;
            if (pos >= length) {
                if (!w.EndsClean()) {
                    if (why) *why = w.why;
                    if (where) *where = pos;
                    return false;
                }
                break;
            }
        }
    }
    return true;
}

} // namespace

uint32_t VM_SlotBytes(uint8_t slotClass)
{
    switch (slotClass) {
    case kVMSlotW4: return 4;
    case kVMSlotValue: return 16;
    case kVMSlotWith: return 40;
    default: return 8;
    }
}

bool VM_VerifyCodeFrom(const uint8_t* code, uint32_t length, uint32_t start, bool caught, std::string* why,
                       uint32_t* where)
{
    length &= ~3u;
    CodeMap map(code, length);
    if (start >= length) return true;
    if ((start & 3) || !map.isStart[start / 4]) return true;  // the loop reports a bad start itself
    map.isTarget[start / 4] = 1;
    Shapes seen;
    return WalkCode(code, length, map, start, caught, false, &seen, why, where);
}

bool VM_StackShapeAt(const uint8_t* code, uint32_t length, uint32_t start, uint32_t at, VMStackShape* out)
{
    length &= ~3u;
    if (!code || start >= length || at >= length) return false;
    CodeMap map(code, length);
    if (!map.Starts(start, length) || !map.Starts(at, length)) return false;
    map.isTarget[start / 4] = 1;
    Shapes seen;
    if (!WalkCode(code, length, map, start, false, true, &seen, nullptr, nullptr)) return false;
    auto it = seen.find(at);
    if (it == seen.end()) return false;
    out->slots = it->second;
    // The instruction once more, for what it leaves untouched and what it leaves.
    Walk w{code, length, it->second, {}, &map.isStart, &map.isTarget};
    w.low = w.st.size();
    uint32_t word = VM_Read<uint32_t>(code + at);
    bool ends, branch;
    if (at + VMWord_Length(word) > length || !Step(w, at, word, &ends, &branch)) return false;
    out->kept = w.low;
    out->afterBytes = 0;
    for (uint8_t c : w.st) out->afterBytes += VM_SlotBytes(c);
    return true;
}
