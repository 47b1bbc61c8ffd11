#include "script/vm/VMDisasm.h"

#include "datafile/GameData.h"
#include "script/Function.h"
#include "script/Script.h"
#include "script/vm/VMOpcodes.h"
#include "script/Variable.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

struct ScopeName {
    int32_t scope;
    const char* name;
};
const ScopeName kScopes[] = {
    {SCOPE_SELF, "self"},         {SCOPE_OTHER, "other"},          {SCOPE_ALL, "all"},
    {SCOPE_NOONE, "noone"},       {SCOPE_GLOBAL, "global"},        {SCOPE_BUILTIN, "builtin"},
    {SCOPE_LOCAL, "local"},       {SCOPE_LOCALSELF, "localself"},  {SCOPE_STACKTOP, "stacktop"},
    {SCOPE_ARRAYSTYLE, "arrayaccess"}, {SCOPE_ARGSCOPE, "argscope"}, {SCOPE_UNSET, "unset"},
    {SCOPE_ARGUMENT, "argument"}, {SCOPE_STATIC, "static"},
};

const char* const kTypeSuffix[16] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u",
                                     nullptr, nullptr, nullptr, nullptr, nullptr, "e"};
const char* const kCompare[7] = {nullptr, "lt", "le", "eq", "ne", "ge", "gt"};

enum Form { F_UNKNOWN, F_TWO, F_SET, F_ONE, F_PUSHI, F_DUP, F_BRANCH, F_PUSHENV, F_POPENV, F_PUSH, F_PUSHVAR,
            F_POP, F_POPV, F_PUSHV, F_CALL, F_EXT };

Form FormOf(uint32_t op)
{
    switch (op) {
    case OP_CONV: case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB:
    case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR:
        return F_TWO;
    case OP_SET: return F_SET;
    case OP_NEG: case OP_NOT: case OP_RET: case OP_EXIT: case OP_POPZ: case OP_CALLV: return F_ONE;
    case OP_PUSHI: return F_PUSHI;
    case OP_DUP: return F_DUP;
    case OP_B: case OP_BT: case OP_BF: return F_BRANCH;
    case OP_PUSHENV: return F_PUSHENV;
    case OP_POPENV: return F_POPENV;
    case OP_PUSH: return F_PUSH;
    case OP_PUSHLOC: case OP_PUSHGLB: case OP_PUSHBLTN: return F_PUSHVAR;
    case OP_POP: return F_POP;
    case OP_POPV: return F_POPV;
    case OP_PUSHV: return F_PUSHV;
    case OP_CALL: return F_CALL;
    case OP_EXTENDED: return F_EXT;
    default: return F_UNKNOWN;
    }
}

uint32_t Read32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint64_t Read64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

std::string Hex(uint64_t v)
{
    char b[32];
    snprintf(b, sizeof b, "0x%llx", (unsigned long long)v);
    return b;
}

std::string Num(int64_t v) { return std::to_string(v); }

std::string Label(uint32_t offset) { return "L" + std::to_string(offset); }

std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char b[8];
                snprintf(b, sizeof b, "\\x%02x", c);
                out += b;
            } else {
                out += (char)c;
            }
        }
    }
    return out + "\"";
}

std::string ScopeText(int32_t scope)
{
    const char* n = VM_ScopeName(scope);
    return n ? std::string(n) : Num(scope);
}

std::string DoubleText(double d)
{
    char b[64];
    snprintf(b, sizeof b, "%.17g", d);
    // Keep a marker of a real number so that the text reads back as a double.
    if (!strpbrk(b, ".eEn")) strcat(b, ".0");
    return b;
}

// The text of a variable reference operand, or "" when the word and operand have a shape the
// text form cannot express (the caller then prints raw words).
std::string VarText(uint32_t word, uint32_t ref, const VMDisasmNames& names)
{
    std::string scope;
    if (ref & VARREF_SCOPE_IN_WORD) {
        if (ref & VARREF_INSTANCE) return "";
        scope = ScopeText(VMWord_Imm(word));
    } else {
        if (word & 0xffff) return "";
        scope = (ref & VARREF_INSTANCE) ? "stackinst" : "stack";
    }
    if (ref & (1u << 27)) return "";
    int32_t id = (int32_t)(ref & VARREF_ID_MASK);
    std::string name = names.variableName ? names.variableName(id) : std::string();
    std::string text = scope + "." + (name.empty() ? "#" + Num(id) : name);
    if (!(ref & VARREF_NO_INDEX)) text += "[]";
    if (ref & VARREF_ARRAYWRITE) text += "!";
    return text;
}

std::string Raw(const uint8_t* code, uint32_t offset, uint32_t len)
{
    std::string s;
    for (uint32_t i = 0; i < len; i += 4) {
        if (i) s += "\n";
        s += ".word " + Hex(Read32(code + offset + i));
    }
    return s;
}

bool BranchTarget(uint32_t word, uint32_t offset, uint32_t length, uint32_t* target)
{
    int64_t t = (int64_t)offset + VMWord_BranchOffset(word);
    if (t < 0 || t > (int64_t)length) return false;
    *target = (uint32_t)t;
    return true;
}

} // namespace

const char* VM_OpcodeName(uint32_t opcode)
{
    switch (opcode & 0xff) {
    case OP_POPV: return "popv";
    case OP_CONV: return "conv";
    case OP_MUL: return "mul";
    case OP_DIV: return "div";
    case OP_REM: return "rem";
    case OP_MOD: return "mod";
    case OP_ADD: return "add";
    case OP_SUB: return "sub";
    case OP_AND: return "and";
    case OP_OR: return "or";
    case OP_XOR: return "xor";
    case OP_NEG: return "neg";
    case OP_NOT: return "not";
    case OP_SHL: return "shl";
    case OP_SHR: return "shr";
    case OP_SET: return "set";
    case OP_POP: return "pop";
    case OP_PUSHV: return "pushv";
    case OP_PUSHI: return "push.i";
    case OP_DUP: return "dup";
    case OP_CALLV: return "callv";
    case OP_RET: return "ret";
    case OP_EXIT: return "exit";
    case OP_POPZ: return "popz";
    case OP_B: return "b";
    case OP_BT: return "bt";
    case OP_BF: return "bf";
    case OP_PUSHENV: return "pushenv";
    case OP_POPENV: return "popenv";
    case OP_PUSH: return "push";
    case OP_PUSHLOC: return "push.l";
    case OP_PUSHGLB: return "push.g";
    case OP_PUSHBLTN: return "push.b";
    case OP_CALL: return "call";
    case OP_EXTENDED: return "break";
    default: return "unknown";
    }
}

const char* VM_ExtOpName(uint32_t sub)
{
    switch (sub & 0xffff) {
    case EXT_BREAK: return "break";
    case EXT_PUSHREF: return "pushref";
    case EXT_ISNULLISH: return "isnullish";
    case EXT_RESTOREAREF: return "restorearef";
    case EXT_SAVEAREF: return "savearef";
    case EXT_SETSTATIC: return "setstatic";
    case EXT_ISSTATICOK: return "isstaticok";
    case EXT_SETOWNER: return "setowner";
    case EXT_PUSHAC: return "pushac";
    case EXT_POPAF: return "popaf";
    case EXT_PUSHAF: return "pushaf";
    case EXT_CHKINDEX: return "chkindex";
    default: return nullptr;
    }
}

const char* VM_TypeSuffix(uint32_t type) { return kTypeSuffix[type & 15]; }

int VM_TypeFromSuffix(const std::string& s)
{
    for (int t = 0; t < 16; t++)
        if (kTypeSuffix[t] && s == kTypeSuffix[t]) return t;
    return -1;
}

const char* VM_ScopeName(int32_t scope)
{
    for (const ScopeName& s : kScopes)
        if (s.scope == scope) return s.name;
    return nullptr;
}

int32_t VM_ScopeFromName(const std::string& name, bool* ok)
{
    for (const ScopeName& s : kScopes)
        if (name == s.name) {
            *ok = true;
            return s.scope;
        }
    *ok = false;
    return 0;
}

const char* VM_CompareName(uint32_t kind) { return kind >= 1 && kind <= 6 ? kCompare[kind] : nullptr; }

int VM_CompareFromName(const std::string& name)
{
    for (int k = 1; k <= 6; k++)
        if (name == kCompare[k]) return k;
    return -1;
}

std::string VM_InstructionName(uint32_t word)
{
    uint32_t op = VMWord_Opcode(word);
    auto suffix = [](uint32_t t) {
        const char* s = VM_TypeSuffix(t);
        return std::string(".") + (s ? s : "?");
    };
    uint32_t t1 = VMWord_Type1(word), t2 = VMWord_Type2(word);
    switch (FormOf(op)) {
    case F_TWO: case F_SET: case F_POP: case F_POPV:
        return std::string(VM_OpcodeName(op)) + suffix(t1) + suffix(t2);
    case F_ONE: case F_PUSHI: case F_DUP: case F_PUSH: case F_PUSHVAR: case F_PUSHV: case F_CALL:
        return std::string(VM_OpcodeName(op)) + suffix(t1);
    case F_EXT: {
        const char* n = VM_ExtOpName(word & 0xffff);
        return std::string(n ? n : "break?") + suffix(t1);
    }
    default:
        return VM_OpcodeName(op);
    }
}

std::string VM_DisassembleOne(const uint8_t* code, uint32_t length, uint32_t offset, const VMDisasmNames& names,
                              uint32_t* next)
{
    if (offset + 4 > length) {
        *next = length;
        return "";
    }
    uint32_t word = Read32(code + offset);
    uint32_t len = VMWord_Length(word);
    if (offset + len > length) len = (length - offset) & ~3u;
    *next = offset + len;
    const uint8_t* operand = code + offset + 4;
    bool hasOperand = (word & VM_OPERAND_FLAG) && g_VMOperandSize[VMWord_Type1(word)] != 0;
    if (hasOperand && len < 4 + g_VMOperandSize[VMWord_Type1(word)]) return Raw(code, offset, len);

    uint32_t op = VMWord_Opcode(word), t1 = VMWord_Type1(word), t2 = VMWord_Type2(word);
    uint32_t imm = word & 0xffff;
    std::string name = VM_InstructionName(word);
    auto raw = [&] { return Raw(code, offset, len); };
    if ((t1 >= 10 && t1 <= 14) || (t2 >= 10 && t2 <= 14)) {
        // Types without a suffix have no text form.
        if (FormOf(op) != F_BRANCH && FormOf(op) != F_PUSHENV && FormOf(op) != F_POPENV) return raw();
    }

    switch (FormOf(op)) {
    case F_TWO:
        return imm ? name + " " + Hex(imm) : name;
    case F_SET: {
        if (imm & 0xf0ff) return raw();
        uint32_t kind = (imm >> 8) & 15;
        const char* k = VM_CompareName(kind);
        return name + " " + (k ? std::string(k) : Num(kind));
    }
    case F_ONE:
        if (t2) return raw();
        if (op == OP_CALLV) return name + " " + Num(imm);
        return imm ? name + " " + Hex(imm) : name;
    case F_PUSHI:
        if (t2) return raw();
        return name + " " + Num(VMWord_Imm(word));
    case F_DUP:
        if (t2) return raw();
        return name + " " + Hex(imm);
    case F_BRANCH: {
        uint32_t target;
        if ((word & 0x00800000) || !BranchTarget(word, offset, length, &target) || (target & 3)) return raw();
        return std::string(VM_OpcodeName(op)) + " " + Label(target);
    }
    case F_PUSHENV: {
        uint32_t target;
        if (!BranchTarget(word, offset, length, &target) || (target & 3)) return raw();
        return std::string("pushenv ") + ((word & 0x00800000) ? "struct " : "") + Label(target);
    }
    case F_POPENV: {
        if (((word >> 16) & 0xff) == 0xf0) return imm ? raw() : std::string("popenv break");
        uint32_t target;
        if ((word & 0x00800000) || !BranchTarget(word, offset, length, &target) || (target & 3)) return raw();
        return std::string("popenv ") + Label(target);
    }
    case F_PUSH: {
        if (t2) return raw();
        switch (t1) {
        case VT_DOUBLE: {
            double d;
            memcpy(&d, operand, 8);
            return imm ? raw() : name + " " + DoubleText(d);
        }
        case VT_FLOAT: {
            float f;
            memcpy(&f, operand, 4);
            return imm ? raw() : name + " " + DoubleText(f);
        }
        case VT_INT32: case VT_BOOL:
            return imm ? raw() : name + " " + Num((int32_t)Read32(operand));
        case VT_INT64:
            return imm ? raw() : name + " " + Num((int64_t)Read64(operand));
        case VT_VAR: {
            std::string v = VarText(word, Read32(operand), names);
            return v.empty() ? raw() : name + " " + v;
        }
        case VT_STRING: {
            if (imm) return raw();
            uint32_t index = Read32(operand);
            std::string text = names.stringText ? names.stringText(index) : std::string();
            if (!names.stringText) return name + " #" + Num(index);
            return name + " " + Quote(text);
        }
        case VT_DBGSTRING:
            return imm ? raw() : name + " " + Num(Read32(operand));
        case VT_EMPTY:
            return name + " " + Num(VMWord_Imm(word));
        default:
            return raw();
        }
    }
    case F_PUSHVAR: case F_POP: {
        if (op == OP_POP && t1 == VT_EMPTY) return name + " " + Hex(imm);
        if (!hasOperand) return raw();
        std::string v = VarText(word, Read32(operand), names);
        if (v.empty() || (op != OP_POP && t2)) return raw();
        return name + " " + v;
    }
    case F_POPV:
        return name + " " + ScopeText(VMWord_Imm(word));
    case F_PUSHV:
        if (t2) return raw();
        return name + " " + ScopeText(VMWord_Imm(word));
    case F_CALL: {
        if (!hasOperand || t2) return raw();
        int32_t id = (int32_t)Read32(operand);
        std::string fn = names.functionName ? names.functionName(id) : std::string();
        return name + " " + (fn.empty() ? "#" + Num(id) : fn) + " " + Num(imm);
    }
    case F_EXT: {
        if (!VM_ExtOpName(imm) || t1 != t2) return raw();
        if (!hasOperand) return name;
        uint64_t v = g_VMOperandSize[t1] == 8 ? Read64(operand) : Read32(operand);
        return name + " " + Hex(v);
    }
    default:
        return raw();
    }
}

std::string VM_Disassemble(const uint8_t* code, uint32_t length, const VMDisasmNames& names)
{
    length &= ~3u;
    std::set<uint32_t> targets, starts, badBranches;
    for (uint32_t pos = 0; pos + 4 <= length;) {
        starts.insert(pos);
        uint32_t word = Read32(code + pos);
        uint32_t op = VMWord_Opcode(word);
        Form f = FormOf(op);
        uint32_t target;
        bool isBreakForm = op == OP_POPENV && ((word >> 16) & 0xff) == 0xf0;
        if ((f == F_BRANCH || f == F_PUSHENV || f == F_POPENV) && !isBreakForm && BranchTarget(word, pos, length, &target))
            targets.insert(target);
        pos += VMWord_Length(word);
    }
    starts.insert(length);
    // A branch into the middle of an instruction has no label to name: print it as raw words.
    for (uint32_t pos = 0; pos + 4 <= length;) {
        uint32_t word = Read32(code + pos);
        uint32_t target;
        Form f = FormOf(VMWord_Opcode(word));
        if ((f == F_BRANCH || f == F_PUSHENV || f == F_POPENV) && BranchTarget(word, pos, length, &target) &&
            !starts.count(target)) {
            badBranches.insert(pos);
            targets.erase(target);
        }
        pos += VMWord_Length(word);
    }
    std::string out;
    uint32_t pos = 0;
    while (pos + 4 <= length) {
        if (targets.count(pos)) out += Label(pos) + ":\n";
        uint32_t next;
        std::string line = VM_DisassembleOne(code, length, pos, names, &next);
        if (badBranches.count(pos)) line = Raw(code, pos, 4);
        // Operands may hold several lines of raw words; indent each.
        size_t start = 0;
        while (start <= line.size()) {
            size_t nl = line.find('\n', start);
            out += "    " + line.substr(start, nl == std::string::npos ? std::string::npos : nl - start) + "\n";
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        if (next <= pos) break;
        pos = next;
    }
    if (targets.count(pos)) out += Label(pos) + ":\n";
    return out;
}

VMDisasmNames VM_EngineNames()
{
    VMDisasmNames n;
    n.stringText = [](uint32_t index) {
        const char* t = GameData_String(index);
        return std::string(t ? t : "");
    };
    n.variableName = [](int32_t id) {
        const char* t = Variable_GetName(id);
        // Unknown ids and names that the text form cannot carry print as numbers.
        if (!t || !*t || t[0] == '<') return std::string();
        for (const char* p = t; *p; p++)
            if (!(isalnum((unsigned char)*p) || *p == '_')) return std::string();
        return std::string(t);
    };
    n.functionName = [](int32_t id) {
        if (id >= 0 && id < BuiltinFunctionCount && BuiltinFunctionTable[id].name) return std::string(BuiltinFunctionTable[id].name);
        if (id >= 100000 && id - 100000 < g_ScriptCount && g_Scripts && g_Scripts[id - 100000] &&
            g_Scripts[id - 100000]->name)
            return std::string(g_Scripts[id - 100000]->name);
        return std::string();
    };
    return n;
}
