// The string built-ins against Lua 5.4's string library in one run: 1,000,000 calls each of string_pos,
// string_copy, string_replace_all, string_upper, string_format, placeholder formatting and concatenation, on
// ASCII and on multi-byte text, each in an interpreter loop against the same loop in Lua (string.find plain,
// string.sub, string.gsub, string.upper, string.format, ..). Also the character-position built-ins on a long
// ASCII text, whose cost must not grow with a scan of the text, and string_byte_at against string.byte as the
// floor of a call in each. Prints our time over Lua's for each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifdef TAVELL_HAVE_LUA54
#include "bench/LuaPeer.h"
#endif
#include "core/MemoryManager.h"
#include "bench/RatioReporter.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/Script.h"
#include "script/TempString.h"
#include "script/vm/VM.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"

namespace {

constexpr int kCalls = 1000000;

const char* kAscii = "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs.";
// Cyrillic and Czech: two-byte characters with a few ASCII ones among them.
const char* kMulti = "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91 "
                     "\xD1\x8D\xD1\x82\xD0\xB8\xD1\x85 \xD0\xBC\xD1\x8F\xD0\xB3\xD0\xBA\xD0\xB8\xD1\x85 "
                     "\xD0\xB1\xD1\x83\xD0\xBB\xD0\xBE\xD0\xBA, \xD0\xB4\xD0\xB0 \xD0\xB2\xD1\x8B\xD0\xBF"
                     "\xD0\xB5\xD0\xB9 \xD1\x87\xD0\xB0\xD1\x8E; P\xC5\x99\xC3\xADli\xC5\xA1 "
                     "\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88";

// An argument: a string or a number.
struct Value {
    bool text;
    std::string s;
    double d = 0;
};
Value S(const std::string& s) {
    return {true, s};
}
Value D(double d) {
    return {false, "", d};
}

struct Case {
    std::string label;
    std::string function; // a built-in, or "+" for the interpreter's string addition
    std::vector<Value> args;
    std::string lua; // the Lua loop's body over locals a1..a4 (the same values)
};

// Escapes a text for the assembler's quoted strings and for Lua's long strings alike: bytes as \xHH.
std::string Escaped(const std::string& s) {
    std::string out;
    char buf[8];
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"ascii", kAscii}, {"multi", kMulti}}) {
        const bool ascii = name == "ascii";
        const std::string needle = ascii ? "jugs" : "\xD1\x87\xD0\xB0\xD1\x8E"; // near the end
        const std::string from = ascii ? "o" : "\xD0\xB5", to = ascii ? "0" : "\xD0\x95";
        cases.push_back({"pos_" + name, "string_pos", {S(needle), S(text)}, "string.find(a2, a1, 1, true)"});
        cases.push_back({"copy_" + name, "string_copy", {S(text), D(10), D(20)}, "string.sub(a1, a2, a2 + a3 - 1)"});
        cases.push_back(
            {"replace_" + name, "string_replace_all", {S(text), S(from), S(to)}, "string.gsub(a1, a2, a3)"});
        cases.push_back({"upper_" + name, "string_upper", {S(text)}, "string.upper(a1)"});
        cases.push_back(
            {"placeholders_" + name, "string", {S("{0}: {1}"), S(text), D(42)}, "string.format(\"%s: %d\", a2, a3)"});
        cases.push_back({"concat_" + name, "string_concat", {S(text), S("!")}, "a1 .. a2"});
        cases.push_back({"plus_" + name, "+", {S(text), S("!")}, "a1 .. a2"});
    }
    cases.push_back({"format", "string_format", {D(3.14159), D(5), D(2)}, "string.format(\"%8.2f\", a1)"});
    // The floor: a call that does next to nothing, in both (what the interpreter's call itself costs).
    cases.push_back({"byte_at", "string_byte_at", {S(kAscii), D(5)}, "string.byte(a1, a2)"});
    // Positions far into a long ASCII text.
    std::string longText;
    while (longText.size() < 4000)
        longText += kAscii;
    cases.push_back({"copy_long", "string_copy", {S(longText), D(3900), D(20)}, "string.sub(a1, a2, a2 + a3 - 1)"});
    cases.push_back({"charat_long", "string_char_at", {S(longText), D(3900)}, "string.sub(a1, a2, a2)"});
    return cases;
}

// One code block per case: the arguments in locals, then kCalls calls in a loop.
std::string Program(const Case& c) {
    std::string code = ".code " + c.label + " locals=" + std::to_string(c.args.size() + 1) + "\n";
    for (size_t i = 0; i < c.args.size(); ++i) {
        const Value& v = c.args[i];
        code += v.text ? "    push.s \"" + Escaped(v.s) + "\"\n    conv.s.v\n"
                       : "    push.d " + std::to_string(v.d) + "\n    conv.d.v\n";
        code += "    pop.v.v local.a" + std::to_string(i) + "\n";
    }
    code += "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n" + c.label + "top:\n";
    code +=
        "    push.l.v local.i\n    push.i " + std::to_string(kCalls) + "\n    set.i.v lt\n    bf " + c.label + "done\n";
    if (c.function == "+") {
        code += "    push.l.v local.a0\n    push.l.v local.a1\n    add.v.v\n";
    } else {
        for (size_t i = c.args.size(); i-- > 0;)
            code += "    push.l.v local.a" + std::to_string(i) + "\n";
        code += "    call.i " + c.function + " " + std::to_string(c.args.size()) + "\n";
    }
    code += "    popz.v\n    push.l.v local.i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b " + c.label +
            "top\n" + c.label + "done:\n    push.i.e 0\n    conv.i.v\n    ret.v\n";
    return code;
}

std::string LuaProgram(const Case& c) {
    std::string lua;
    for (size_t i = 0; i < c.args.size(); ++i) {
        const Value& v = c.args[i];
        lua += "local a" + std::to_string(i + 1) + " = " + (v.text ? "\"" + Escaped(v.s) + "\"" : std::to_string(v.d)) +
               " ";
    }
    return lua + "for i = 1, " + std::to_string(kCalls) + " do local r = " + c.lua + " end return 0";
}

std::map<std::string, CodeBlock*>& Codes() {
    static std::map<std::string, CodeBlock*> codes;
    return codes;
}

void Load(const std::vector<Case>& cases) {
    MemoryManager::EnablePools(); // as start-up does
    if (BuiltinFunctionCount == 0)
        InitBVLFunctions();
    std::string programs;
    for (const Case& c : cases)
        programs += Program(c);
    GameDataWriter w;
    std::string err;
    std::map<std::string, int> index;
    if (!Assembler_Assemble(programs, w, &err, &index)) {
        fprintf(stderr, "assembler: %s\n", err.c_str());
        exit(1);
    }
    std::vector<uint8_t> file = w.Build();
    if (!GameData_LoadBuffer(file.data(), file.size())) {
        fprintf(stderr, "load failed: %s\n", GameData_FailText());
        exit(1);
    }
    Script_PrepareAll();
    for (auto& [name, i] : index)
        Codes()[name] = new CodeBlock((uint32_t)i);
    g_ErrorThrows = true;
}

void BM_Ours(benchmark::State& state, std::string label) {
    for (auto _ : state) {
        RValue r = RValue_Undefined();
        VM_Execute(Codes()[label], nullptr, nullptr, &r, nullptr, 0, nullptr);
        RValue_Free(&r);
        TempString_Reset(); // as each tick does: texts made for non-string arguments
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

#ifdef TAVELL_HAVE_LUA54
void BM_Lua(benchmark::State& state, std::string source) {
    for (auto _ : state)
        benchmark::DoNotOptimize(LuaPeer_Run(source.c_str()));
    state.SetItemsProcessed(state.iterations() * kCalls);
}
#endif

} // namespace

int main(int argc, char** argv) {
    static const std::vector<Case> cases = Cases();
    Load(cases);
    static std::vector<std::string> luaSources;
    luaSources.reserve(cases.size());
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(("BM_Ours_" + c.label).c_str(), BM_Ours, c.label)->Unit(benchmark::kMillisecond);
#ifdef TAVELL_HAVE_LUA54
        luaSources.push_back(LuaProgram(c));
        benchmark::RegisterBenchmark(("BM_Lua_" + c.label).c_str(), BM_Lua, luaSources.back())
            ->Unit(benchmark::kMillisecond);
#endif
    }
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    printf("ours over Lua 5.4 per call (target <= 1.50):\n");
    for (const Case& c : cases)
        reporter.PrintRatio(c.label, "BM_Ours_" + c.label, "BM_Lua_" + c.label);
    benchmark::Shutdown();
    return 0;
}
