// Calls, strings and structs of the interpreter against Lua 5.4 in one run: recursive fib(30), 200,000 string
// appends, 1,000,000 struct field reads and writes (through a local holding the struct, and as self), a function
// called through a value in a 1,000,000-step loop (once without locals, once with one), and a method called on a
// struct through a script reference that adds to the struct's field (once without locals, once storing into a
// local), and a script called with three arguments. The loops run in two compiled forms (the short forms and the
// general ones, tools/lib/GeneralForm.h). Prints our time over Lua's for each; the two loops calling a function
// through a value also against Lua's while loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#ifdef TAVELL_HAVE_LUA54
#include "bench/LuaPeer.h"
#endif
#include "tools/lib/GeneralForm.h"
#include "bench/FibScript.h"
#include "bench/RatioReporter.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/Script.h"
#include "script/ScriptString.h"
#include "script/vm/VM.h"
#include "script/vm/VMRegister.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"

namespace {

const std::string kPrograms = kFibScript + R"(
.code bvl_Script_ident args=1
.script bvl_Script_ident
    push.v argscope.#0
    ret.v
.code bvl_Script_keep args=1 locals=1
.script bvl_Script_keep
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code bvl_Script_addn args=1
.script bvl_Script_addn
    push.v self.n
    push.v argscope.#0
    add.v.v
    pop.v.v self.n
    exit.i
.code bvl_Script_addnlocal args=1 locals=1
.script bvl_Script_addnlocal
    push.v argscope.#0
    pop.v.v local.y
    push.v self.n
    push.l.v local.y
    add.v.v
    pop.v.v self.n
    exit.i
.code bvl_Script_selfloop
.script bvl_Script_selfloop
    push.i.e 0
    pop.v.i self.i
stftop:
    push.v self.i
    push.i 1000000
    set.i.v lt
    bf stfend
    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
    push.v self.i
    push.i.e 1
    add.i.v
    pop.v.v self.i
    b stftop
stfend:
    push.v self.x
    ret.v
.code bvl_Script_addnlocal_general args=1 locals=1
.script bvl_Script_addnlocal_general
    push.v argscope.#0
    pop.v.v local.y
    push.v self.n
    push.v local.y
    add.v.v
    pop.v.v self.n
    exit.i
.code bvl_Script_three args=3
.script bvl_Script_three
    push.v argscope.#0
    push.i.e 2
    mul.i.v
    push.v argscope.#1
    add.v.v
    push.v argscope.#2
    sub.v.v
    ret.v
.code bvl_Script_sum3 args=3
.script bvl_Script_sum3
    push.v argscope.#0
    push.v argscope.#1
    add.v.v
    push.v argscope.#2
    add.v.v
    ret.v
.code bvl_Script_sum3k args=3
.script bvl_Script_sum3k
    push.v argscope.#0
    push.v argscope.#1
    add.v.v
    push.i.e 1
    sub.i.v
    push.v argscope.#2
    add.v.v
    ret.v
.code fib30
    push.i 30
    conv.i.v
    call.i bvl_Script_fib 1
    ret.v
)";

// The programs that run in both forms (the struct-field loop through self is written in the general forms only;
// so is its one instruction that has a short form, the typed pop).
const char* kLoops = R"(
.code appends locals=2
    push.s ""
    conv.s.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 200000
    set.i.v lt
    bf done
    push.l.v local.s
    push.s "x"
    conv.s.v
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
.code fields locals=2
    push.i.e 0
    conv.i.v
    push.s "x"
    conv.s.v
    call.i @@NewObject@@ 2
    pop.v.v local.o
    push.i.e 0
    conv.i.v
    pop.v.v local.i
ftop:
    push.l.v local.i
    push.i 1000000
    set.i.v lt
    bf fdone
    push.l.v local.o
    push.v stacktop.x
    push.i.e 1
    add.i.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b ftop
fdone:
    push.l.v local.o
    push.v stacktop.x
    ret.v
.code selffields locals=1
    push.i.e 0
    conv.i.v
    push.s "x"
    conv.s.v
    call.i @@NewObject@@ 2
    pop.v.v local.o
    push.l.v local.o
    pushref.i 0x050186a5
    callv.v 0
    ret.v
)";

// The loop calling a method on a struct: NAME the code block, SCRIPT the script the reference names (with the
// kind 5 of a script reference in its top byte).
const char* kStructMethodLoop = R"(
.code NAME locals=3
    push.i.e 0
    conv.i.v
    push.s "n"
    conv.s.v
    call.i @@NewObject@@ 2
    pop.v.v local.o
    pushref.i SCRIPT
    pop.v.v local.f
    push.i.e 0
    conv.i.v
    pop.v.v local.i
NAMEtop:
    push.l.v local.i
    push.i 1000000
    set.i.v lt
    bf NAMEdone
    push.l.v local.i
    push.l.v local.o
    push.l.v local.f
    callv.v 1
    popz.v
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b NAMEtop
NAMEdone:
    push.l.v local.o
    push.v stacktop.n
    ret.v
)";

// The loop summing a script of three arguments (1, 3 and the counter) called by name: NAME the code block,
// SCRIPT the script.
const char* kThreeArgLoop = R"(
.code NAME locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
NAMEtop:
    push.l.v local.i
    push.i 1000000
    set.i.v lt
    bf NAMEdone
    push.l.v local.s
    push.i.e 1
    conv.i.v
    push.i.e 3
    conv.i.v
    push.l.v local.i
    call.i SCRIPT 3
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b NAMEtop
NAMEdone:
    push.l.v local.s
    ret.v
)";

// The loop calling a script through a value: NAME the code block, SCRIPT the number of the script it calls.
const char* kMethodLoop = R"(
.code NAME locals=3
    push.i SCRIPT
    conv.i.v
    pop.v.v local.f
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
NAMEtop:
    push.l.v local.i
    push.i 1000000
    set.i.v lt
    bf NAMEdone
    push.l.v local.s
    push.l.v local.i
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 1
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b NAMEtop
NAMEdone:
    push.l.v local.s
    ret.v
)";

std::map<std::string, CodeBlock*>& Codes() {
    static std::map<std::string, CodeBlock*> codes;
    return codes;
}

void Load() {
    if (BuiltinFunctionCount == 0) InitBVLFunctions();
    GameDataWriter w;
    std::string err;
    std::map<std::string, int> index;
    std::string programs = kPrograms, loops = kLoops;
    auto instantiate = [](std::string loop, const char* name, const char* script) {
        for (auto [from, to] : {std::pair{"NAME", name}, std::pair{"SCRIPT", script}})
            for (size_t at = loop.find(from); at != std::string::npos; at = loop.find(from, at + strlen(to)))
                loop.replace(at, strlen(from), to);
        return loop;
    };
    loops += instantiate(kThreeArgLoop, "threeargs", "bvl_Script_three");
    loops += instantiate(kThreeArgLoop, "sumargs", "bvl_Script_sum3");
    loops += instantiate(kThreeArgLoop, "sumconstargs", "bvl_Script_sum3k");
    loops += instantiate(kMethodLoop, "methods", "100001");
    loops += instantiate(kMethodLoop, "localmethods", "100002");
    // Scripts 100003 and 100004 (0x186a3, 0x186a4) as script references (kind 5 in the top byte).
    loops += instantiate(kStructMethodLoop, "structmethods", "0x050186a3");
    programs += loops + GeneralForm(loops) + instantiate(kStructMethodLoop, "structlocalmethods", "0x050186a4");
    // The general form of the method storing into a local calls the general form of that method (script 100006).
    programs += GeneralForm(instantiate(kStructMethodLoop, "structlocalmethods", "0x050186a6"));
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
    for (auto& [name, i] : index) Codes()[name] = new CodeBlock((uint32_t)i);
    g_ErrorThrows = true;
}

// The program's result: a number, or a string's length.
double RunOurs(const char* name) {
    RValue r = RValue_Undefined();
    VM_Execute(Codes()[name], nullptr, nullptr, &r, nullptr, 0, nullptr);
    double v = RValue_GetKind(&r) == RVK_String ? (double)strlen(ScriptString_Text(r.str)) : r.real;
    RValue_Free(&r);
    GC_CollectAll();
    return v;
}

const char* kLuaFib = "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
                      "return fib(30)";
const char* kLuaAppends = "local s = '' for i = 0, 200000 - 1 do s = s .. 'x' end return #s";
const char* kLuaFields = "local o = {x = 0} for i = 0, 1000000 - 1 do o.x = o.x + 1 end return o.x";
const char* kLuaSelfFields = "local o = {x = 0} local i = 0 while i < 1000000 do o.x = o.x + 1 i = i + 1 end "
                             "return o.x";
const char* kLuaStructMethods = "local o = {n = 0} function o:add(x) self.n = self.n + x end "
                                "for i = 0, 1000000 - 1 do o:add(i) end return o.n";
const char* kLuaStructLocalMethods = "local o = {n = 0} function o:add(x) local y = x self.n = self.n + y end "
                                     "for i = 0, 1000000 - 1 do o:add(i) end return o.n";
const char* kLuaMethods = "local function ident(x) return x end local f = ident local s = 0 "
                          "for i = 0, 1000000 - 1 do s = s + f(i) end return s";
const char* kLuaLocalMethods = "local function keep(x) local y = x return y end local f = keep local s = 0 "
                               "for i = 0, 1000000 - 1 do s = s + f(i) end return s";
// The same two in Lua's while loop, the shape of ours (a test and a branch, a step stored into the counter): Lua's
// numeric for steps and tests in one instruction, which no loop of ours compiles to.
const char* kLuaMethodsWhile = "local function ident(x) return x end local f = ident local s = 0 local i = 0 "
                               "while i < 1000000 do s = s + f(i) i = i + 1 end return s";
const char* kLuaLocalMethodsWhile = "local function keep(x) local y = x return y end local f = keep local s = 0 "
                                    "local i = 0 while i < 1000000 do s = s + f(i) i = i + 1 end return s";

const char* kLuaThreeArgs = "local function three(a, b, c) return a * 2 + b - c end local s = 0 "
                            "for i = 0, 1000000 - 1 do s = s + three(i, 3, 1) end return s";

struct Case {
    const char* label;
    const char* ours;
    const char* lua;
    const char* peer = nullptr;  // the peer's benchmark name, where one program of ours has two peers (else ours)
    const char* PeerName() const { return peer ? peer : ours; }
};
const Case kCases[] = {
    {"fib(30)", "fib30", kLuaFib},
    {"appends", "appends", kLuaAppends},
    {"appends gen", "appends_general", kLuaAppends},
    {"fields", "fields", kLuaFields},
    {"fields gen", "fields_general", kLuaFields},
    {"self fields", "selffields", kLuaSelfFields},
    {"self f. gen", "selffields_general", kLuaSelfFields},
    {"method calls", "methods", kLuaMethods},
    {"method gen", "methods_general", kLuaMethods},
    {"with locals", "localmethods", kLuaLocalMethods},
    {"w. locals gen", "localmethods_general", kLuaLocalMethods},
    {"struct method", "structmethods", kLuaStructMethods},
    {"s. method gen", "structmethods_general", kLuaStructMethods},
    {"s.m. local", "structlocalmethods", kLuaStructLocalMethods},
    {"s.m. local gen", "structlocalmethods_general", kLuaStructLocalMethods},
    {"three args", "threeargs", kLuaThreeArgs},
    {"three a. gen", "threeargs_general", kLuaThreeArgs},
    {"methods, while", "methods", kLuaMethodsWhile, "methods_while"},
    {"locals, while", "localmethods", kLuaLocalMethodsWhile, "localmethods_while"},
};

void BM_Ours(benchmark::State& state, const char* name) {
    for (auto _ : state) benchmark::DoNotOptimize(RunOurs(name));
    state.SetItemsProcessed(state.iterations());
}

#ifdef TAVELL_HAVE_LUA54
void BM_Lua(benchmark::State& state, const char* source) {
    for (auto _ : state) benchmark::DoNotOptimize(LuaPeer_Run(source));
    state.SetItemsProcessed(state.iterations());
}
#endif

} // namespace

// The --benchmark_filter pattern of the command line ("" when none): cases it leaves out are neither checked
// nor measured, so that a profile of one case holds only that case.
std::string FilterOf(int argc, char** argv) {
    const char* key = "--benchmark_filter=";
    for (int i = 1; i < argc; i++)
        if (strncmp(argv[i], key, strlen(key)) == 0) return argv[i] + strlen(key);
    return "";
}

bool Selected(const std::string& filter, const Case& c) {
    if (filter.empty() || filter == "all" || filter == ".") return true;
    std::regex re(filter);
    return std::regex_search(std::string("BM_Ours_") + c.ours, re) ||
           std::regex_search(std::string("BM_Lua_") + c.PeerName(), re);
}

int main(int argc, char** argv) {
    // --stack: the programs run on the stack handlers alone (not translated to the register form).
    // --run=NAME: runs our program NAME once and prints its result (for callgrind); --run=lua:NAME its Lua peer.
    std::vector<char*> kept;
    const char* run = nullptr;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--stack") == 0)
            g_VMRegisterForm = false;
        else if (strncmp(argv[i], "--run=", 6) == 0)
            run = argv[i] + 6;
        else
            kept.push_back(argv[i]);
    }
    argc = (int)kept.size();
    argv = kept.data();
    Load();
    if (run) {
#ifdef TAVELL_HAVE_LUA54
        // --run=lua:NAME: the Lua peer of our program NAME, once.
        for (const Case& c : kCases)
            if (strncmp(run, "lua:", 4) == 0 && strcmp(run + 4, c.PeerName()) == 0) {
                printf("result %s %.0f\n", run, LuaPeer_Run(c.lua));
                return 0;
            }
#endif
        if (!Codes().count(run)) {
            fprintf(stderr, "no program %s\n", run);
            return 1;
        }
        printf("result %s %.0f\n", run, RunOurs(run));
        printf("register form: %lld statements handed back\n", (long long)g_VMRegisterStats.deopts);
        return 0;
    }
    std::string filter = FilterOf(argc, argv);
    std::set<std::string> registered;  // our programs measured once, however many peers they have
    for (const Case& c : kCases) {
        if (!Selected(filter, c)) continue;
        double ours = RunOurs(c.ours);
#ifdef TAVELL_HAVE_LUA54
        double lua = LuaPeer_Run(c.lua);
        printf("result %-13s %.0f (Lua %.0f)\n", c.label, ours, lua);
        if (ours != lua) return 1;
#else
        printf("result %-13s %.0f\n", c.label, ours);
#endif
        if (registered.insert(c.ours).second)
            benchmark::RegisterBenchmark((std::string("BM_Ours_") + c.ours).c_str(), BM_Ours, c.ours)
                ->Unit(benchmark::kMillisecond);
#ifdef TAVELL_HAVE_LUA54
        benchmark::RegisterBenchmark((std::string("BM_Lua_") + c.PeerName()).c_str(), BM_Lua, c.lua)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    // Five repetitions of each unless the command line says otherwise; the ratio is taken between the fastest
    // of each side (RatioReporter).
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    bool given = false;
    for (int i = 1; i < argc; i++) given |= strncmp(argv[i], "--benchmark_repetitions=", 24) == 0;
    if (!given) args.push_back(repetitions.data());
    int count = (int)args.size();
    RatioReporter reporter;
    reporter.RunAll(&count, args.data());
    printf("ours over Lua 5.4 (target <= 1.50; the struct method storing into a local <= 2.00):\n");
    for (const Case& c : kCases)
        reporter.PrintRatio(c.label, std::string("BM_Ours_") + c.ours, std::string("BM_Lua_") + c.PeerName());
    printf("register form: %lld statements translated in %lld records, %lld instructions left to the stack "
           "handlers, %lld statements handed back at run time (%lld for good)\n",
           (long long)g_VMRegisterStats.statements, (long long)g_VMRegisterStats.records,
           (long long)g_VMRegisterStats.fallbacks, (long long)g_VMRegisterStats.deopts,
           (long long)g_VMRegisterStats.abandoned);
    benchmark::Shutdown();
    return 0;
}
