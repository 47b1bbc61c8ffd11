#pragma once
// Instruction words of the bytecode interpreter: opcodes, type codes, field accessors and the
// tables that the loop, the predecoder, the disassembler and the assembler share.

#include <cstdint>

// Opcodes (bits 24-31 of an instruction word). The handler slot is opcode & 31.
enum VMOpcode : uint8_t {
    OP_POPV = 0x05,
    OP_CONV = 0x07,
    OP_MUL = 0x08,
    OP_DIV = 0x09,
    OP_REM = 0x0a,
    OP_MOD = 0x0b,
    OP_ADD = 0x0c,
    OP_SUB = 0x0d,
    OP_AND = 0x0e,
    OP_OR = 0x0f,
    OP_XOR = 0x10,
    OP_NEG = 0x11,
    OP_NOT = 0x12,
    OP_SHL = 0x13,
    OP_SHR = 0x14,
    OP_SET = 0x15,
    OP_POP = 0x45,
    OP_PUSHV = 0x80,
    OP_PUSHI = 0x84,
    OP_DUP = 0x86,
    OP_CALLV = 0x99,
    OP_RET = 0x9c,
    OP_EXIT = 0x9d,
    OP_POPZ = 0x9e,
    OP_B = 0xb6,
    OP_BT = 0xb7,
    OP_BF = 0xb8,
    OP_PUSHENV = 0xba,
    OP_POPENV = 0xbb,
    OP_PUSH = 0xc0,
    OP_PUSHLOC = 0xc1,
    OP_PUSHGLB = 0xc2,
    OP_PUSHBLTN = 0xc3,
    OP_CALL = 0xd9,
    OP_EXTENDED = 0xff,
};

// Type codes (bits 16-19 type 1, bits 20-23 type 2).
enum VMType : uint8_t {
    VT_DOUBLE = 0,
    VT_FLOAT = 1,
    VT_INT32 = 2,
    VT_INT64 = 3,
    VT_BOOL = 4,
    VT_VAR = 5,
    VT_STRING = 6,
    VT_DBGSTRING = 7,
    VT_DELETE = 8,  // ".~": pop's delete form
    VT_NOVALUE = 9, // ".u"
    VT_EMPTY = 15,  // ".e"
};

// Sub-opcodes of the extended instruction (bits 0-15 of an 0xff word).
enum VMExtOp : uint16_t {
    EXT_BREAK = 0x0000,
    EXT_PUSHREF = 0xfff5,
    EXT_ISNULLISH = 0xfff6,
    EXT_RESTOREAREF = 0xfff7,
    EXT_SAVEAREF = 0xfff8,
    EXT_SETSTATIC = 0xfff9,
    EXT_ISSTATICOK = 0xfffa,
    EXT_SETOWNER = 0xfffb,
    EXT_PUSHAC = 0xfffc,
    EXT_POPAF = 0xfffd,
    EXT_PUSHAF = 0xfffe,
    EXT_CHKINDEX = 0xffff,
};

// Comparison kinds of set (bits 8-11).
enum VMCompare : uint8_t { CMP_LT = 1, CMP_LE = 2, CMP_EQ = 3, CMP_NE = 4, CMP_GE = 5, CMP_GT = 6 };

// Variable scopes (bits 0-15 of push/pop, sign-extended).
enum VMScope : int32_t {
    SCOPE_SELF = -1,
    SCOPE_OTHER = -2,
    SCOPE_ALL = -3,
    SCOPE_NOONE = -4,
    SCOPE_GLOBAL = -5,
    SCOPE_BUILTIN = -6,
    SCOPE_LOCAL = -7,
    SCOPE_LOCALSELF = -8,
    SCOPE_STACKTOP = -9,
    SCOPE_ARRAYSTYLE = -10,
    SCOPE_ARGSCOPE = -13,
    SCOPE_UNSET = -14,
    SCOPE_ARGUMENT = -15,
    SCOPE_STATIC = -16,
};

// Variable reference operand bits.
constexpr uint32_t VARREF_ID_MASK = 0x07ffffff;
constexpr uint32_t VARREF_ARRAYWRITE = 1u << 28;
constexpr uint32_t VARREF_SCOPE_IN_WORD = 1u << 29;
constexpr uint32_t VARREF_INSTANCE = 1u << 30;
constexpr uint32_t VARREF_NO_INDEX = 1u << 31;
constexpr int32_t VM_NO_INDEX = (int32_t)0x80000000;

constexpr uint32_t VM_OPERAND_FLAG = 0x40000000;
constexpr uint32_t VM_BREAKPOINT_WORD = 0xffff0000;
constexpr uint32_t VM_CALLRECORD_MARKER = 0xaabbccdd;

// Operand size in bytes by type 1 (only when the operand flag is set).
inline constexpr uint32_t g_VMOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
// Stack slot size in bytes by type code (0 for types that take no slot).
inline constexpr uint32_t g_VMSlotSize[16] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0};

inline uint32_t VMWord_Opcode(uint32_t w) { return w >> 24; }
// Handler slots 30 and 31 both hold the discard (popz): every opcode of those slots but the extended one (0xff)
// runs as popz. The older bytecode layout's popz translates to 0x9f, in slot 31.
inline constexpr bool VMOpcode_IsDiscard(uint32_t op) { return (op & 31) >= 30 && op != OP_EXTENDED; }
inline uint32_t VMWord_Type1(uint32_t w) { return (w >> 16) & 15; }
inline uint32_t VMWord_Type2(uint32_t w) { return (w >> 20) & 15; }
inline int32_t VMWord_Imm(uint32_t w) { return (int16_t)(w & 0xffff); }
// Instruction length by (word >> 16) & 0x400f, the operand flag and type 1 side by side: one load in place of a
// test and a lookup (only the 32 entries those bits can name are read, two cache lines).
struct VMLengthTable {
    uint8_t bytes[0x4010];
    constexpr VMLengthTable() : bytes() {
        for (uint32_t t = 0; t < 16; t++) {
            bytes[t] = 4;
            bytes[0x4000 | t] = (uint8_t)(4 + g_VMOperandSize[t]);
        }
    }
};
inline constexpr VMLengthTable g_VMLengthTable{};
__attribute__((always_inline)) inline uint32_t VMWord_Length(uint32_t w)
{
    static_assert(VM_OPERAND_FLAG >> 16 == 0x4000);
    return g_VMLengthTable.bytes[(w >> 16) & 0x400f];
}
// Branch offset in bytes: bits 0-22 sign-extended, times 4.
inline int32_t VMWord_BranchOffset(uint32_t w) { return ((int32_t)(w << 9) >> 9) * 4; }

inline uint32_t VMWord_Make(uint32_t op, uint32_t t1, uint32_t t2, uint32_t imm)
{
    return (op << 24) | ((t2 & 15) << 20) | ((t1 & 15) << 16) | (imm & 0xffff);
}

// Shapes the predecoder's fused forms look for: set.<t1>.v with a comparison kind, and bt or bf forward.
inline bool VMWord_IsCompare(uint32_t w, uint32_t t1)
{
    uint32_t kind = (w >> 8) & 15;
    return VMWord_Opcode(w) == OP_SET && VMWord_Type1(w) == t1 && VMWord_Type2(w) == VT_VAR && (w & 0xf0ff) == 0 &&
           kind >= CMP_LT && kind <= CMP_GT;
}
inline bool VMWord_IsForwardCondBranch(uint32_t w)
{
    return (VMWord_Opcode(w) == OP_BT || VMWord_Opcode(w) == OP_BF) && !(w & 0x00800000);
}
