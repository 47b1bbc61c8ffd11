/*
 * Turns assembly text into code entries of a GameDataWriter. Run takes the text line by line,
 * Tokenize splits a line, and Line records its labels and passes the rest to Directive or
 * Instruction, which fill the open Block. The next .code line or the end of the text calls Finish,
 * which fills in label distances, rewrites words for the older layout and hands the block to the
 * writer. The first error ends the run. Strings, the version and finished blocks reach the writer
 * along the way, so a failed run can leave it partly filled.
 */
#include "tools/lib/Assembler.h"

#include "script/vm/VMDisasm.h"
#include "script/vm/VMOpcodes.h"
#include "tools/lib/GameDataWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The quoted flag keeps a string apart from a bare word with the same characters: push.s insists
// on a quoted operand, and a quoted "x:" is not taken as a label.
struct Token {
    std::string text;
    bool quoted = false;
};

// A use of a label, kept until Finish because the label may be defined further down. The line is
// stored so that an error can name the place of use.
struct Fixup {
    uint32_t at;     // instruction word offset; for an offset operand, the operand's offset
    std::string label;
    int line;
    bool offset = false;  // the operand receives the label's byte offset (push.i @label)
};

// A variable or function used by name. The offset is that of the instruction word, not of the
// operand behind it.
struct NameRef {
    uint32_t at;
    std::string name;
};

// The older layout's form of an instruction word, which the reader translates back: the opcode's low five bits
// take the older code (a comparison carries its kind there), its top three bits stay. False with the reason where
// the older layout has no form for the instruction.
bool OlderWord(uint32_t word, uint32_t* out, std::string* why)
{
    // The out value is written on success alone; a refused instruction leaves it untouched and
    // sets the reason.
    uint32_t op = VMWord_Opcode(word), slot = op & 31, old;
    if (slot == (OP_SET & 31)) {
        uint32_t kind = (word >> 8) & 0xff;
        if (kind < CMP_LT || kind > CMP_GT) {
            *why = "the older layout has no comparison of kind " + std::to_string(kind);
            return false;
        }
        // A comparison of kind 3, for example, becomes 0x13. The kind then lives in the opcode, so
        // its old place in the word is cleared.
        old = 0x10 + kind;
        word &= 0xffff00ffu;  // the reader writes the kind back into bits 8-15
    } else if (slot >= 1 && slot <= 4) {
        *why = VM_InstructionName(word) + " has no opcode in the older layout";
        return false;
    } else if (slot == 0) {
        old = 0;
    } else if (slot <= (OP_SHR & 31)) {
        // Slots 1 to 4 were refused above, so taking 4 away closes that gap and slot 5 becomes 1.
        old = slot - 4;
    } else if (slot <= (OP_EXIT & 31)) {
        old = slot + 1;
    } else {
        old = 31;  // popz and the extended instruction share the older code 31
    }
    // The reader's walk over the older code skips no operand of type 7.
    if ((word & VM_OPERAND_FLAG) && VMWord_Type1(word) == VT_DBGSTRING) {
        *why = "the older layout has no operand of type .ds";
        return false;
    }
    *out = (word & 0xe0ffffffu) | (old << 24);
    return true;
}

// Collects one .code block. The code is passed to the writer in Finish, when all labels are known.
struct Block {
    AssembledCode code;
    // Lets Finish find the words to translate for the older layout. Values from .word are not
    // listed, so they stay as written.
    std::vector<std::pair<uint32_t, int>> starts;  // offset and line of each instruction word
    std::map<std::string, uint32_t> labels;
    std::vector<Fixup> fixups;
    std::vector<NameRef> variables, functions;
    struct ScriptName {
        std::string name;
        bool constructor;
    };
    std::vector<ScriptName> scripts;
    bool global = false;
    // Empty when the block has no .start directive.
    std::string startLabel;
    int startLine = 0;
};

class Asm {
public:
    Asm(GameDataWriter& w, std::map<std::string, int>* index) : w_(w), index_(index) {}

    bool Run(const std::string& text, std::string* error);

private:
    GameDataWriter& w_;
    // May be null, when the caller does not want the map from code name to index.
    std::map<std::string, int>* index_;
    Block block_;
    bool open_ = false;
    // Stays set after a block is closed, unlike open_, so that a later .version is still refused.
    bool anyCode_ = false;
    int line_ = 0;
    std::string err_;

    // Returns false so that callers can fail in one statement. The first message wins: for
    // ".version 300" the range error from Int is kept, not the general one that Directive adds.
    bool Fail(const std::string& msg)
    {
        if (err_.empty()) err_ = "line " + std::to_string(line_) + ": " + msg;
        return false;
    }

    bool Tokenize(const std::string& line, std::vector<Token>* out);
    bool Line(std::vector<Token>& toks);
    bool Directive(std::vector<Token>& toks);
    bool Instruction(std::vector<Token>& toks);
    bool Finish();

    // Writes the low byte first whatever the host's order is.
    void Emit32(uint32_t v)
    {
        for (int i = 0; i < 4; i++) block_.code.bytes.push_back((uint8_t)(v >> (8 * i)));
    }
    void Emit64(uint64_t v)
    {
        Emit32((uint32_t)v);
        Emit32((uint32_t)(v >> 32));
    }
    // The offset counts from the start of the block, which is also how labels and references are
    // measured.
    uint32_t Pos() const { return (uint32_t)block_.code.bytes.size(); }
    // The writer's GEN8 version selects the older layout (below 15): its opcodes and its 8-byte code entries.
    bool Older() const { return w_.general.version < 15; }

    bool Int(const std::string& s, int64_t lo, int64_t hi, int64_t* out);
    bool Real(const std::string& s, double* out);
    bool Var(const std::string& s, uint32_t* imm, uint32_t* ref, std::string* name);
    bool Scope(const std::string& s, int32_t* scope);
};

// Splits at blanks and commas alike, so "call.i f, 2" and "call.i f 2" give the same tokens. A
// semicolon starts a comment except inside quotes. An empty or comment line yields no tokens and
// is no error.
bool Asm::Tokenize(const std::string& line, std::vector<Token>* out)
{
    size_t i = 0, n = line.size();
    while (i < n) {
        char c = line[i];
        if (c == ';') break;
        if (isspace((unsigned char)c) || c == ',') {
            i++;
            continue;
        }
        Token t;
        if (c == '"') {
            t.quoted = true;
            i++;
            while (true) {
                if (i >= n) return Fail("unterminated string");
                char d = line[i++];
                if (d == '"') break;
                if (d != '\\') {
                    t.text += d;
                    continue;
                }
                if (i >= n) return Fail("unterminated string");
                char e = line[i++];
                switch (e) {
                case 'n': t.text += '\n'; break;
                case 'r': t.text += '\r'; break;
                case 't': t.text += '\t'; break;
                case '0': t.text += '\0'; break;
                case '\\': t.text += '\\'; break;
                case '"': t.text += '"'; break;
                case 'x': {
                    // The length is tested before the two characters are read. Exactly two digits
                    // are taken, so \x414 is the letter A followed by the digit 4.
                    if (i + 2 > n || !isxdigit((unsigned char)line[i]) || !isxdigit((unsigned char)line[i + 1]))
                        return Fail("bad \\x escape");
                    t.text += (char)strtol(line.substr(i, 2).c_str(), nullptr, 16);
                    i += 2;
                    break;
                }
                default: return Fail(std::string("unknown escape \\") + e);
                }
            }
        } else {
            // A quote also ends a bare word, so a"b" becomes two tokens.
            while (i < n && !isspace((unsigned char)line[i]) && line[i] != ',' && line[i] != ';' && line[i] != '"')
                t.text += line[i++];
        }
        out->push_back(t);
    }
    return true;
}

// Base 0 lets the prefix choose the base: 0x10 is 16 and 010 is 8. The sign is taken off first so
// that the number can be read as unsigned, over the full 64 bits.
bool Asm::Int(const std::string& s, int64_t lo, int64_t hi, int64_t* out)
{
    if (s.empty()) return Fail("number expected");
    errno = 0;
    char* end;
    const char* p = s.c_str();
    bool neg = *p == '-';
    const char* digits = (neg || *p == '+') ? p + 1 : p;
    // strtoull would itself skip blanks and accept a second sign, so the first character must be a
    // digit: "--5" stops here.
    if (!isdigit((unsigned char)*digits)) return Fail("number expected, not '" + s + "'");
    unsigned long long u = strtoull(digits, &end, 0);
    if (*end || errno == ERANGE) return Fail("bad number '" + s + "'");
    int64_t v;
    if (neg) {
        // The largest magnitude allowed with a minus sign is 2^63, which gives the lowest int64_t.
        if (u > 0x8000000000000000ull) return Fail("number out of range '" + s + "'");
        v = (int64_t)(0 - u);
    } else {
        // Unsigned texts up to 2^64-1 wrap into the signed range (hex words such as 0xffffffff).
        v = (int64_t)u;
        // For signed operands of at most 32 bits, a word above the limit is read as its 32-bit
        // pattern: push.i 0xffffffff means -1. The range check below still applies, so 0xffff
        // stays 65535 and is refused where the limit is 32767.
        if (hi <= INT32_MAX && u > (unsigned long long)hi && u <= 0xffffffffull && lo < 0) v = (int32_t)(uint32_t)u;
    }
    if (v < lo || v > hi) return Fail("number out of range '" + s + "'");
    *out = v;
    return true;
}

bool Asm::Real(const std::string& s, double* out)
{
    if (s == "nan" || s == "NaN") {
        *out = NAN;
        return true;
    }
    if (s == "inf" || s == "+inf") {
        *out = INFINITY;
        return true;
    }
    if (s == "-inf") {
        *out = -INFINITY;
        return true;
    }
    char* end;
    errno = 0;
    *out = strtod(s.c_str(), &end);
    // strtod leaves its end pointer at the terminator for an empty text too, so that case needs
    // its own test.
    if (s.empty() || *end) return Fail("real number expected, not '" + s + "'");
    return true;
}

bool Asm::Scope(const std::string& s, int32_t* scope)
{
    bool ok;
    *scope = VM_ScopeFromName(s, &ok);
    if (ok) return true;
    // The range covers the signed and the unsigned way to write 16 bits: callers mask the value,
    // so -1 and 65535 both end as 0xffff.
    int64_t v;
    if (!Int(s, -32768, 65535, &v)) return false;
    *scope = (int32_t)v;
    return true;
}

// scope.name, scope.#id, with "[]" (index from the stack) and "!" (array write).
bool Asm::Var(const std::string& s, uint32_t* imm, uint32_t* ref, std::string* name)
{
    size_t dot = s.find('.', s[0] == '-' ? 1 : 0);
    if (dot == std::string::npos || dot == 0) return Fail("variable operand needs a scope: '" + s + "'");
    // The split is at the first dot, so any further dots belong to the name.
    std::string scope = s.substr(0, dot), rest = s.substr(dot + 1);
    uint32_t r = 0;
    // The "!" is taken off before "[]" is looked for, so the order in the text is "self.arr[]!".
    if (!rest.empty() && rest.back() == '!') {
        r |= VARREF_ARRAYWRITE;
        rest.pop_back();
    }
    if (rest.size() >= 2 && rest.compare(rest.size() - 2, 2, "[]") == 0)
        rest.resize(rest.size() - 2);
    else
        r |= VARREF_NO_INDEX;
    if (rest.empty()) return Fail("variable name expected in '" + s + "'");
    // For "stack" and "stackinst" the scope bits of the word stay 0; other scopes are stored there
    // and flagged in the reference.
    if (scope == "stack") {
        *imm = 0;
    } else if (scope == "stackinst") {
        *imm = 0;
        r |= VARREF_INSTANCE;
    } else {
        int32_t sc;
        if (!Scope(scope, &sc)) return false;
        *imm = (uint32_t)sc & 0xffff;
        r |= VARREF_SCOPE_IN_WORD;
    }
    name->clear();
    // An id goes straight into the reference and leaves the name empty, so Instruction records no
    // name for it. A name leaves the id bits at 0.
    if (rest[0] == '#') {
        int64_t id;
        if (!Int(rest.substr(1), 0, VARREF_ID_MASK, &id)) return false;
        r |= (uint32_t)id;
    } else {
        *name = rest;
    }
    *ref = r;
    return true;
}

bool Asm::Directive(std::vector<Token>& toks)
{
    const std::string& d = toks[0].text;
    if (d == ".version") {
        // The version decides how code is encoded, so it cannot change once a block has begun.
        if (open_ || anyCode_) return Fail(".version comes before the first .code");
        int64_t v;
        if (toks.size() != 2 || !Int(toks[1].text, 0, 255, &v)) return Fail(".version needs a number from 0 to 255");
        w_.general.version = (uint8_t)v;
        return true;
    }
    if (d == ".code") {
        // A new block closes the previous one first, since Finish still needs the old contents
        // that are replaced below.
        if (open_ && !Finish()) return false;
        if (toks.size() < 2) return Fail(".code needs a name");
        block_ = Block();
        anyCode_ = true;
        block_.code.name = toks[1].text;
        uint32_t args = 0, flags = 0;
        for (size_t i = 2; i < toks.size(); i++) {
            const std::string& t = toks[i].text;
            size_t eq = t.find('=');
            if (eq == std::string::npos) return Fail("unknown .code option '" + t + "'");
            std::string key = t.substr(0, eq);
            // Any option is refused here, because the older layout has no place to store one.
            if (Older()) return Fail("the older layout's code entries have no " + key);
            int64_t v;
            if (key == "args") {
                if (!Int(t.substr(eq + 1), 0, 0x1fff, &v)) return false;
                args = (uint32_t)v;
            } else if (key == "locals") {
                if (!Int(t.substr(eq + 1), 0, 0xffff, &v)) return false;
                block_.code.locals = (uint16_t)v;
            } else if (key == "flags") {
                if (!Int(t.substr(eq + 1), 0, 7, &v)) return false;
                flags = (uint32_t)v;
            } else {
                return Fail("unknown .code option '" + t + "'");
            }
        }
        // The argument count fills bits 0 to 12 and the flags bits 13 to 15: args=2 flags=1 gives
        // 0x2002.
        block_.code.argField = (uint16_t)(args | (flags << 13));
        open_ = true;
        return true;
    }
    if (!open_) return Fail(d + " outside a .code block");
    if (d == ".script") {
        if (toks.size() != 2 && !(toks.size() == 3 && toks[2].text == "constructor"))
            return Fail(".script needs one name, then optionally \"constructor\"");
        block_.scripts.push_back({toks[1].text, toks.size() == 3});
        return true;
    }
    if (d == ".global") {
        block_.global = true;
        return true;
    }
    if (d == ".start") {
        if (Older()) return Fail("the older layout's code entries have no start offset");
        if (toks.size() != 2) return Fail(".start needs a label");
        // Just the name is kept, as the label may follow later in the block.
        block_.startLabel = toks[1].text;
        block_.startLine = line_;
        return true;
    }
    if (d == ".word") {
        if (toks.size() < 2) return Fail(".word needs a value");
        for (size_t i = 1; i < toks.size(); i++) {
            int64_t v;
            if (!Int(toks[i].text, INT32_MIN, UINT32_MAX, &v)) return false;
            Emit32((uint32_t)v);
        }
        return true;
    }
    return Fail("unknown directive " + d);
}

bool Asm::Instruction(std::vector<Token>& toks)
{
    if (!open_) return Fail("instruction outside a .code block");
    block_.starts.push_back({Pos(), line_});
    std::string mnem = toks[0].text;
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t dot = mnem.find('.', start);
        parts.push_back(mnem.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    std::string root = parts[0];
    size_t firstType = 1;
    uint32_t op = 0;
    // Three parts are required because these letters are type suffixes too: "push.i.e" is the
    // short form with type e, while "push.i" is the plain push of type i.
    if (root == "push" && parts.size() >= 3 &&
        (parts[1] == "l" || parts[1] == "g" || parts[1] == "b" || parts[1] == "i")) {
        op = parts[1] == "l" ? OP_PUSHLOC : parts[1] == "g" ? OP_PUSHGLB : parts[1] == "b" ? OP_PUSHBLTN : OP_PUSHI;
        firstType = 2;
    }
    std::vector<int> types;
    for (size_t i = firstType; i < parts.size(); i++) {
        int t = VM_TypeFromSuffix(parts[i]);
        if (t < 0) return Fail("unknown type suffix '." + parts[i] + "' in " + mnem);
        types.push_back(t);
    }
    std::vector<Token> args(toks.begin() + 1, toks.end());
    auto need = [&](size_t nTypes, size_t nArgs) {
        if (types.size() != nTypes)
            return Fail(mnem + " takes " + std::to_string(nTypes) + " type suffix" + (nTypes == 1 ? "" : "es"));
        if (args.size() != nArgs)
            return Fail(mnem + " takes " + std::to_string(nArgs) + " operand" + (nArgs == 1 ? "" : "s"));
        return true;
    };
    // These read the list when called, so a default type added further down is seen; a missing
    // type counts as 0.
    auto t1 = [&] { return types.size() > 0 ? (uint32_t)types[0] : 0u; };
    auto t2 = [&] { return types.size() > 1 ? (uint32_t)types[1] : 0u; };
    uint32_t at = Pos();

    struct Two {
        const char* name;
        uint32_t op;
    };
    static const Two kTwo[] = {{"conv", OP_CONV}, {"mul", OP_MUL}, {"div", OP_DIV}, {"rem", OP_REM},
                               {"mod", OP_MOD},   {"add", OP_ADD}, {"sub", OP_SUB}, {"and", OP_AND},
                               {"or", OP_OR},     {"xor", OP_XOR}, {"shl", OP_SHL}, {"shr", OP_SHR}};
    for (const Two& t : kTwo) {
        if (root != t.name || op) continue;
        if (types.size() != 2) return Fail(mnem + " takes 2 type suffixes");
        if (args.size() > 1) return Fail(mnem + " takes at most one operand");
        int64_t imm = 0;
        if (args.size() == 1 && !Int(args[0].text, 0, 0xffff, &imm)) return false;
        Emit32(VMWord_Make(t.op, t1(), t2(), (uint32_t)imm));
        return true;
    }
    // The comparison may be given by name or as a number from 0 to 15. It lands in bits 8 to 15,
    // so kind 3 is 0x300 in the word.
    if (root == "set") {
        if (!need(2, 1)) return false;
        int kind = VM_CompareFromName(args[0].text);
        if (kind < 0) {
            int64_t k;
            if (!Int(args[0].text, 0, 15, &k)) return false;
            kind = (int)k;
        }
        Emit32(VMWord_Make(OP_SET, t1(), t2(), (uint32_t)kind << 8));
        return true;
    }
    struct One {
        const char* name;
        uint32_t op;
    };
    static const One kOne[] = {{"neg", OP_NEG}, {"not", OP_NOT}, {"ret", OP_RET}, {"exit", OP_EXIT},
                               {"popz", OP_POPZ}, {"callv", OP_CALLV}};
    for (const One& o : kOne) {
        if (root != o.name || op) continue;
        if (types.size() > 1) return Fail(mnem + " takes one type suffix");
        if (types.empty()) types.push_back(o.op == OP_CALLV ? VT_VAR : VT_EMPTY);
        if (args.size() > 1) return Fail(mnem + " takes at most one operand");
        int64_t imm = 0;
        if (args.size() == 1 && !Int(args[0].text, 0, 0xffff, &imm)) return false;
        Emit32(VMWord_Make(o.op, t1(), 0, (uint32_t)imm));
        return true;
    }
    if (op == OP_PUSHI) {
        if (!need(1, 1)) return false;
        int64_t v;
        if (!Int(args[0].text, -32768, 32767, &v)) return false;
        Emit32(VMWord_Make(OP_PUSHI, t1(), 0, (uint32_t)v));
        return true;
    }
    if (root == "dup") {
        if (!need(1, 1)) return false;
        int64_t v;
        if (!Int(args[0].text, 0, 0xffff, &v)) return false;
        Emit32(VMWord_Make(OP_DUP, t1(), 0, (uint32_t)v));
        return true;
    }
    if (root == "b" || root == "bt" || root == "bf" || root == "pushenv" || root == "popenv") {
        if (!types.empty()) return Fail(mnem + " takes no type suffix");
        uint32_t bop = root == "b" ? OP_B : root == "bt" ? OP_BT : root == "bf" ? OP_BF
                     : root == "pushenv" ? OP_PUSHENV : OP_POPENV;
        uint32_t extra = 0;
        // Leaving a with block early has a fixed word of its own and takes no label.
        if (bop == OP_POPENV && args.size() == 1 && args[0].text == "break") {
            Emit32(0xbbf00000u);
            return true;
        }
        // The flag is bit 23, just above the 23 bits that Finish fills with the distance, so the
        // two do not collide.
        if (bop == OP_PUSHENV && args.size() == 2 && args[0].text == "struct") {
            extra = 0x00800000;
            args.erase(args.begin());
        }
        if (args.size() != 1) return Fail(mnem + " takes a label");
        // The distance bits are emitted as 0, because Finish adds the distance with an OR.
        block_.fixups.push_back({at, args[0].text, line_});
        Emit32((bop << 24) | extra);
        return true;
    }
    if (root == "push" && !op) {
        if (types.size() != 1) return Fail("push takes one type suffix");
        uint32_t t = t1();
        if (args.size() != 1) return Fail(mnem + " takes one operand");
        const std::string& a = args[0].text;
        int64_t v;
        double d;
        switch (t) {
        case VT_DOUBLE:
            if (!Real(a, &d)) return false;
            Emit32(VMWord_Make(OP_PUSH, t, 0, 0));
            uint64_t bits;
            // Copying the bits keeps the value exact, including the sign of zero.
            memcpy(&bits, &d, 8);
            Emit64(bits);
            return true;
        case VT_FLOAT: {
            if (!Real(a, &d)) return false;
            float f = (float)d;
            uint32_t fb;
            memcpy(&fb, &f, 4);
            Emit32(VMWord_Make(OP_PUSH, t, 0, 0));
            Emit32(fb);
            return true;
        }
        case VT_INT32: case VT_BOOL:
            if (t == VT_INT32 && !args[0].quoted && a.size() > 1 && a[0] == '@') {
                // The byte offset of a label, as the try positions of "@@try_hook@@" take it.
                Emit32(VMWord_Make(OP_PUSH, t, 0, 0));
                // The position is taken after the instruction word has been emitted, so it points
                // at the operand that Finish overwrites.
                block_.fixups.push_back({Pos(), a.substr(1), line_, true});
                Emit32(0);
                return true;
            }
            if (t == VT_BOOL && (a == "true" || a == "false")) v = a == "true";
            else if (!Int(a, INT32_MIN, INT32_MAX, &v)) return false;
            Emit32(VMWord_Make(OP_PUSH, t, 0, 0));
            Emit32((uint32_t)v);
            return true;
        case VT_INT64:
            if (!Int(a, INT64_MIN, INT64_MAX, &v)) return false;
            Emit32(VMWord_Make(OP_PUSH, t, 0, 0));
            Emit64((uint64_t)v);
            return true;
        case VT_STRING: {
            if (!args[0].quoted) return Fail("push.s takes a quoted string");
            // The string enters the writer's table at once and the operand is its index there.
            uint32_t index = w_.AddString(a);
            Emit32(VMWord_Make(OP_PUSH, t, 0, 0));
            Emit32(index);
            return true;
        }
        case VT_DBGSTRING:
            if (!Int(a, 0, UINT32_MAX, &v)) return false;
            Emit32(VMWord_Make(OP_PUSH, t, 0, 0));
            Emit32((uint32_t)v);
            return true;
        // A variable push leaves the switch and shares the code below with the short push forms
        // and pop.
        case VT_VAR: break;
        case VT_EMPTY:
            // This form carries its value in the instruction word itself and has no operand behind
            // it.
            if (!Int(a, -32768, 32767, &v)) return false;
            Emit32(VMWord_Make(OP_PUSH, t, 0, (uint32_t)v));
            return true;
        default: return Fail("push takes no type ." + std::string(VM_TypeSuffix(t) ? VM_TypeSuffix(t) : "?"));
        }
        op = OP_PUSH;
    }
    if (op == OP_PUSH || op == OP_PUSHLOC || op == OP_PUSHGLB || op == OP_PUSHBLTN || root == "pop") {
        bool isPop = root == "pop";
        if (isPop) op = OP_POP;
        if (types.size() != (isPop ? 2u : 1u)) return Fail(mnem + (isPop ? " takes 2 type suffixes" : " takes one type suffix"));
        if (args.size() != 1) return Fail(mnem + " takes one operand");
        // A pop whose first type is empty names no variable: its number sits in the word and no
        // reference follows.
        if (isPop && t1() == VT_EMPTY) {
            int64_t imm;
            if (!Int(args[0].text, 0, 0xffff, &imm)) return false;
            Emit32(VMWord_Make(OP_POP, t1(), t2(), (uint32_t)imm));
            return true;
        }
        uint32_t imm, ref;
        std::string name;
        if (!Var(args[0].text, &imm, &ref, &name)) return false;
        // The older occurrence link fills bits 0-28 of the operand: only bits 29-31 stay the reference's own.
        if (!name.empty() && (ref & VARREF_ARRAYWRITE) && Older())
            return Fail("the older layout has no array-write references");
        Emit32(VMWord_Make(op, t1(), t2(), imm));
        // The offset was taken before the word was emitted, so it marks the instruction and not
        // the reference behind it.
        if (!name.empty()) block_.variables.push_back({at, name});
        Emit32(ref);
        return true;
    }
    // These two keep the scope in the low 16 bits of the word and have no operand.
    if (root == "popv" || root == "pushv") {
        bool isPop = root == "popv";
        if (!need(isPop ? 2 : 1, 1)) return false;
        int32_t scope;
        if (!Scope(args[0].text, &scope)) return false;
        Emit32(VMWord_Make(isPop ? OP_POPV : OP_PUSHV, t1(), t2(), (uint32_t)scope & 0xffff));
        return true;
    }
    if (root == "call") {
        if (types.empty()) types.push_back(VT_INT32);
        if (!need(1, 2)) return false;
        int64_t argc;
        if (!Int(args[1].text, 0, 0xffff, &argc)) return false;
        Emit32(VMWord_Make(OP_CALL, t1(), 0, (uint32_t)argc));
        const std::string& fn = args[0].text;
        // "#" gives the function's number directly. A name is recorded instead, with 0 holding the
        // operand's place.
        if (!fn.empty() && fn[0] == '#') {
            int64_t id;
            if (!Int(fn.substr(1), INT32_MIN, UINT32_MAX, &id)) return false;
            Emit32((uint32_t)id);
        } else {
            block_.functions.push_back({at, fn});
            Emit32(0);
        }
        return true;
    }
    // Extended instructions: the sub-opcode by name, type 1 = type 2.
    for (uint32_t sub = 0xfff5; sub <= 0x10000; sub++) {
        uint32_t code = sub == 0x10000 ? 0 : sub;
        if (root != VM_ExtOpName(code) || op) continue;
        if (types.size() > 1) return Fail(mnem + " takes one type suffix");
        if (types.empty()) types.push_back(code == EXT_PUSHREF ? VT_INT32 : VT_EMPTY);
        uint32_t t = t1();
        // The type decides whether an operand follows: size 0 means none, 8 means two words,
        // anything else one word.
        uint32_t size = g_VMOperandSize[t];
        if (args.size() != (size ? 1u : 0u))
            return Fail(mnem + (size ? " takes one operand" : " takes no operand"));
        Emit32(VMWord_Make(OP_EXTENDED, t, t, code));
        if (size) {
            int64_t v;
            if (!Int(args[0].text, INT64_MIN, INT64_MAX, &v)) return false;
            if (size == 8) Emit64((uint64_t)v);
            else Emit32((uint32_t)v);
        }
        return true;
    }
    return Fail("unknown instruction " + mnem);
}

bool Asm::Line(std::vector<Token>& toks)
{
    // Several labels may stand before one instruction or alone on a line. A single ":" is too
    // short to be one.
    while (!toks.empty() && !toks[0].quoted && toks[0].text.size() > 1 && toks[0].text.back() == ':') {
        std::string label = toks[0].text.substr(0, toks[0].text.size() - 1);
        if (!open_) return Fail("label outside a .code block");
        if (block_.labels.count(label)) return Fail("label '" + label + "' defined twice");
        // The label means the next byte to be emitted, so one at the end of a block points just
        // past its last word.
        block_.labels[label] = Pos();
        toks.erase(toks.begin());
    }
    if (toks.empty()) return true;
    if (toks[0].quoted) return Fail("instruction expected");
    // A bare token has at least one character, so reading the first is in bounds.
    if (toks[0].text[0] == '.') return Directive(toks);
    return Instruction(toks);
}

bool Asm::Finish()
{
    open_ = false;
    Block& b = block_;
    for (const Fixup& f : b.fixups) {
        auto it = b.labels.find(f.label);
        if (it == b.labels.end()) {
            // Finish runs when line_ has already moved on to the next .code line or the end of the
            // text, so it is set back for the message.
            line_ = f.line;
            return Fail("unknown label '" + f.label + "'");
        }
        if (f.offset) {
            // Here the operand takes the label's plain byte offset within the block, not a
            // distance.
            memcpy(&b.code.bytes[f.at], &it->second, 4);
            continue;
        }
        // The distance is counted in words from the branch itself. From offset 8, a label at 20
        // gives 3 and a label at 0 gives -2, stored as 0x7ffffe.
        int64_t words = ((int64_t)it->second - (int64_t)f.at) / 4;
        // A signed 23-bit field reaches from -4194304 to 4194303 words.
        if (words < -(1 << 22) || words >= (1 << 22)) {
            line_ = f.line;
            return Fail("branch to '" + f.label + "' too far");
        }
        uint32_t w;
        memcpy(&w, &b.code.bytes[f.at], 4);
        w |= (uint32_t)words & 0x7fffff;
        memcpy(&b.code.bytes[f.at], &w, 4);
    }
    if (!b.startLabel.empty()) {
        auto it = b.labels.find(b.startLabel);
        if (it == b.labels.end()) {
            line_ = b.startLine;
            return Fail("unknown label '" + b.startLabel + "'");
        }
        b.code.start = it->second;
    }
    if (Older()) {
        // The instructions were built with the newer opcodes throughout; each recorded word is now
        // replaced in place, so offsets and labels stay valid.
        for (auto [at, line] : b.starts) {
            uint32_t w, old;
            memcpy(&w, &b.code.bytes[at], 4);
            std::string why;
            if (!OlderWord(w, &old, &why)) {
                line_ = line;
                return Fail(why);
            }
            memcpy(&b.code.bytes[at], &old, 4);
        }
    }
    // The entry has to exist first, as the references and scripts below are tied to its index.
    int index = w_.AddCode(b.code.name, b.code.bytes, b.code.locals, b.code.argField, b.code.start);
    for (const NameRef& r : b.variables) w_.AddVariableRef(index, r.at, r.name);
    for (const NameRef& r : b.functions) w_.AddFunctionRef(index, r.at, r.name);
    // A constructor's script entry carries bit 31 of its code index.
    for (const Block::ScriptName& s : b.scripts)
        w_.AddScript(s.name, s.constructor ? static_cast<int>(static_cast<uint32_t>(index) | 0x80000000u) : index);
    if (b.global) w_.AddGlobalScript(index);
    // When two blocks share a name, the map keeps the index of the later one.
    if (index_) (*index_)[b.code.name] = index;
    return true;
}

bool Asm::Run(const std::string& text, std::string* error)
{
    size_t start = 0;
    // With "<=" a text that ends in a newline gives one more, empty line, which does nothing.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        line_++;
        std::vector<Token> toks;
        // Stops at the first line that fails; Fail has stored the message by then.
        if (!Tokenize(line, &toks) || !Line(toks)) break;
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    // No .code line follows the last block, so it is closed here. The result is read from err_
    // below.
    if (err_.empty() && open_) Finish();
    if (!err_.empty()) {
        if (error) *error = err_;
        return false;
    }
    return true;
}

} // namespace

// Adds to whatever the writer already holds. The error text is set on failure alone and may be
// null.
bool Assembler_Assemble(const std::string& text, GameDataWriter& writer, std::string* error,
                        std::map<std::string, int>* codeIndex)
{
    Asm a(writer, codeIndex);
    return a.Run(text, error);
}

// An empty result means that the text did not assemble; the writer is local, so nothing of a
// failed attempt remains.
std::vector<uint8_t> Assembler_BuildFile(const std::string& text, std::string* error)
{
    GameDataWriter w;
    if (!Assembler_Assemble(text, w, error)) return {};
    return w.Build();
}
