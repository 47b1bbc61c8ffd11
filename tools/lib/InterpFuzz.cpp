#include "tools/lib/InterpFuzz.h"

#include <cstring>
#include <map>

#include "builtins/String.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/vm/VM.h"
#include "script/vm/VMOpcodes.h"
#include "script/vm/VMRegister.h"
#include "script/ZQBVLException.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/FuzzBudget.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/GeneralForm.h"

namespace {

// The base game: scripts the fuzzed code may call by script id, and one code entry (never run) that gives the
// names the fuzzed code may use their variable ids (global.g0 g1, self.x y arr, local.a b c d) and the strings
// it may push their string-table indexes. fib recurses only for arguments up to 24: deep recursion moves the
// value stack to a larger block every few calls, which takes quadratic time.
const char* kBase = R"(
.code bvl_Script_add args=2
.script bvl_Script_add
    push.v argscope.#0
    push.v argscope.#1
    add.v.v
    ret.v
.code bvl_Script_thrower args=1
.script bvl_Script_thrower
    push.v argscope.#0
    call.i @@throw@@ 1
    ret.v
.code bvl_Script_fib args=1
.script bvl_Script_fib
    push.v argscope.#0
    push.i 2
    set.i.v lt
    bt base
    push.v argscope.#0
    push.i 24
    set.i.v le
    bt rec
base:
    push.v argscope.#0
    ret.v
rec:
    push.v argscope.#0
    push.i 1
    sub.i.v
    call.i bvl_Script_fib 1
    push.v argscope.#0
    push.i 2
    sub.i.v
    call.i bvl_Script_fib 1
    add.v.v
    ret.v
.code bvl_Script_ctor args=1
.script bvl_Script_ctor
    push.v argscope.#0
    pop.v.v self.x
    exit.i
.code bvl_Script_keep args=1 locals=1
.script bvl_Script_keep
    push.v argscope.#0
    pop.v.v local.a
    push.l.v local.a
    ret.v
.code bvl_Script_addx args=1
.script bvl_Script_addx
    push.v self.x
    push.v argscope.#0
    add.v.v
    pop.v.v self.x
    exit.i
.code bvl_Script_names locals=4
    push.v global.g0
    push.v global.g1
    push.v self.x
    push.v self.y
    push.v self.arr
    push.l.v local.a
    push.l.v local.b
    push.l.v local.c
    push.l.v local.d
    push.s "a"
    push.s "b"
    push.s "x"
    push.s "ab"
    push.s "abab"
    push.s "thrown"
    push.s "dropped"
    exit.i
)";

// Seed programs: loops, arrays (with an index far past the length limit), nested arrays, strings, structs,
// exceptions, script calls and constructors, globals, duplication, conversions, with blocks and string
// built-ins, loops whose bodies call, typed pops into a field and a local, with blocks inside a loop, integer
// quotients and doubles, and struct and array literals inside literals, stored into a local and a global.
const std::vector<const char*> kSeeds = {
    R"(
.code bvl_Script_fuzz locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.a
    push.i.e 1
    conv.i.v
    pop.v.v local.b
loop:
    push.l.v local.b
    push.i.e 100
    set.i.v le
    bf done
    push.l.v local.a
    push.l.v local.b
    add.v.v
    pop.v.v local.a
    push.l.v local.b
    push.i.e 1
    add.i.v
    pop.v.v local.b
    b loop
done:
    push.l.v local.a
    ret.v
)",
    R"(
.code bvl_Script_fuzz locals=2
    call.i fuzz_array 0
    pop.v.v local.a
    push.s "x"
    conv.s.v
    push.i 3
    conv.i.v
    conv.v.i
    pop.v.v local.a[]
    push.d 42.5
    conv.d.v
    push.d 4000000000.0
    conv.d.v
    conv.v.i
    pop.v.v local.a[]
    push.i 3
    push.v local.a[]
    ret.v
)",
    R"(
.code bvl_Script_fuzz locals=1
    call.i fuzz_array 0
    pop.v.v local.a
    push.d 42.0
    conv.d.v
    push.v local.a
    push.i 2
    pushac.e
    push.i 3
    popaf.e
    push.l.v local.a
    push.i 2
    pushaf.e
    push.i 3
    pushaf.e
    ret.v
)",
    R"(
.code bvl_Script_fuzz locals=2
    push.s "ab"
    conv.s.v
    pop.v.v local.a
    push.l.v local.a
    push.l.v local.a
    add.v.v
    pop.v.v local.b
    push.l.v local.b
    push.s "abab"
    conv.s.v
    set.v.v eq
    bt same
    push.i.e 0
    conv.i.v
    ret.v
same:
    push.l.v local.b
    push.i 7
    conv.i.v
    add.v.v
    ret.v
)",
    R"(
.code bvl_Script_fuzz
    push.i 2
    conv.i.v
    push.s "a"
    conv.s.v
    push.i 1
    conv.i.v
    push.s "b"
    conv.s.v
    call.i @@NewObject@@ 4
    call.i @@typeof@@ 1
    popz.v
    push.i 9
    conv.i.v
    pop.v.v self.x
    call.i fuzz_struct 0
    pop.v.v global.g0
    push.g.v global.g0
    ret.v
)",
    R"(
.code bvl_Script_fuzz
    push.i -1
    conv.i.v
    push.i 76
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
    push.s "thrown"
    conv.s.v
    call.i bvl_Script_thrower 1
    popz.v
    push.i 1
    conv.i.v
    ret.v
caught:
    call.i @@finish_catch@@ 0
    popz.v
    ret.v
)",
    R"(
.code bvl_Script_fuzz
    push.i 12
    conv.i.v
    call.i bvl_Script_fib 1
    push.d 0.5
    conv.d.v
    call.i bvl_Script_add 2
    pop.v.v global.g1
    push.i 11
    conv.i.v
    push.i 100003
    conv.i.v
    call.i @@NewBVLObject@@ 2
    pop.v.v global.g0
    push.g.v global.g1
    ret.v
)",
    R"(
.code bvl_Script_fuzz locals=1
    push.l 12345678901
    conv.l.v
    pop.v.v local.a
    push.l.v local.a
    dup.v 0
    mul.v.v
    push.i 3
    conv.i.v
    mod.v.v
    push.d 1.5
    conv.d.v
    dup.v 1
    popz.v
    add.v.v
    push.b 1
    conv.b.v
    add.v.v
    neg.v
    push.s "dropped"
    popz.s
    ret.v
)",
    R"(
.code bvl_Script_fuzz locals=2
    call.i fuzz_array 0
    pop.v.v local.a
    push.i.e 0
    conv.i.v
    pop.v.v local.b
grow:
    push.l.v local.b
    push.l.v local.b
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.b
    push.i.e 1
    add.i.v
    pop.v.v local.b
    push.l.v local.b
    push.i 2000
    set.i.v lt
    bt grow
    push.l.v local.a
    call.i @@typeof@@ 1
    ret.v
)",
    R"(
.code bvl_Script_fuzz locals=1
    call.i fuzz_struct 0
    pop.v.v local.a
    push.l.v local.a
    pushenv struct send
sbody:
    push.i -1
    pushenv iend
ibody:
    push.l.v local.a
    push.i.e -9
    pushenv kend
kbody:
    popenv break
    b kout
kend:
    popenv kbody
kout:
iend:
    popenv ibody
send:
    popenv sbody
    push.i -3
    pushenv aend
abody:
    call.i @@This@@ 0
    pop.v.v local.a
aend:
    popenv abody
    push.l.v local.a
    ret.v
)",
    R"(
.code bvl_Script_fuzz locals=1
    push.s "b"
    conv.s.v
    push.s "a"
    conv.s.v
    push.s "abab"
    conv.s.v
    call.i string_replace_all 3
    call.i string_upper 1
    pop.v.v local.a
    push.i 2
    conv.i.v
    push.s "ab"
    conv.s.v
    call.i string_repeat 2
    push.s "ab"
    conv.s.v
    call.i string_count 2
    push.l.v local.a
    call.i string_concat 2
    ret.v
)",
    // A loop whose body calls, for more passes than its step runs before it looks at its body again.
    R"(
.code bvl_Script_fuzz locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.a
    push.i.e 0
    conv.i.v
    pop.v.v local.b
loop:
    push.l.v local.b
    push.i 300
    set.i.v lt
    bf done
    push.l.v local.a
    push.l.v local.b
    call.i bvl_Script_add 2
    pop.v.v local.a
    push.l.v local.b
    push.i.e 1
    add.i.v
    pop.v.v local.b
    b loop
done:
    push.l.v local.a
    ret.v
)",
    // A loop calling, by callv, a script number and a struct method held in locals: a script that returns its local,
    // and a method whose self-field run ends it.
    R"(
.code bvl_Script_fuzz locals=4
    push.i 100004
    conv.i.v
    pop.v.v local.c
    pushref.i 0x050186a5
    pop.v.v local.d
    push.i.e 0
    conv.i.v
    push.s "x"
    conv.s.v
    call.i @@NewObject@@ 2
    pop.v.v global.g0
    push.i.e 0
    conv.i.v
    pop.v.v local.a
    push.i.e 0
    conv.i.v
    pop.v.v local.b
loop:
    push.l.v local.b
    push.i 300
    set.i.v lt
    bf done
    push.l.v local.a
    push.l.v local.b
    push.i.e -1
    conv.i.v
    push.l.v local.c
    callv.v 1
    add.v.v
    pop.v.v local.a
    push.l.v local.b
    push.v global.g0
    push.l.v local.d
    callv.v 1
    popz.v
    push.l.v local.b
    push.i.e 1
    add.i.v
    pop.v.v local.b
    b loop
done:
    push.l.v local.a
    push.v global.g0
    push.v stacktop.x
    add.v.v
    ret.v
)",
    R"(
.code bvl_Script_fuzz locals=4
    push.i.e 0
    conv.i.v
    push.s "x"
    conv.s.v
    call.i @@NewObject@@ 2
    pop.v.v local.c
    push.i.e 0
    conv.i.v
    pop.v.v local.a
    push.i.e 0
    conv.i.v
    pop.v.v local.b
loop:
    push.l.v local.b
    push.i 200
    set.i.v lt
    bf done
    push.i 3
    push.l.v local.c
    pop.v.i stacktop.x
    push.l.v local.a
    push.l.v local.c
    push.v stacktop.x
    add.v.v
    pop.i.v local.a
    push.l.v local.b
    push.i.e 1
    add.i.v
    pop.v.v local.b
    b loop
done:
    push.l.v local.a
    ret.v
)",
    R"(
.code bvl_Script_fuzz locals=3
    call.i fuzz_struct 0
    pop.v.v local.a
    push.i.e 0
    conv.i.v
    pop.v.v local.b
loop:
    push.l.v local.b
    push.i.e 20
    set.i.v lt
    bf done
    push.l.v local.a
    pushenv struct wend
wbody:
    push.l.v local.b
    pop.v.v self.x
    push.l.v local.b
    conv.v.i
    pushenv iend
ibody:
    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
iend:
    popenv ibody
    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
wend:
    popenv wbody
    push.l.v local.b
    push.i.e 1
    add.i.v
    pop.v.v local.b
    b loop
done:
    push.l.v local.a
    push.v stacktop.x
    ret.v
)",
    R"(
.code bvl_Script_fuzz locals=4
    push.i.e 0
    conv.i.v
    pop.v.v local.a
    push.i.e 0
    conv.i.v
    pop.v.v local.b
    push.d 0.0
    conv.d.v
    pop.v.v local.c
    push.s "ab"
    conv.s.v
    pop.v.v local.d
loop:
    push.l.v local.b
    push.i 100
    set.i.v lt
    bf done
    push.l.v local.a
    push.l.v local.b
    push.i 50
    sub.i.v
    push.i.e 7
    rem.i.v
    add.v.v
    pop.v.v local.a
    push.l.v local.c
    conv.v.d
    push.l.v local.b
    conv.v.d
    push.d 0.5
    mul.d.d
    add.d.d
    conv.d.v
    pop.v.v local.c
    push.l.v local.c
    conv.v.d
    push.d 1000.0
    set.d.d gt
    bf next
    push.l.v local.a
    push.i.e 1
    add.i.v
    pop.v.v local.a
next:
    push.l.v local.b
    push.i.e 1
    add.i.v
    pop.v.v local.b
    b loop
done:
    push.l.v local.a
    push.l.v local.c
    push.d 7.0
    rem.d.v
    add.v.v
    ret.v
)",
    R"(
.code bvl_Script_fuzz locals=4
    push.s "ab"
    conv.s.v
    pop.v.v local.c
    push.i.e 0
    conv.i.v
    pop.v.v local.b
loop:
    push.l.v local.b
    push.i 50
    set.i.v lt
    bf done
    call.i @@NewBVLArray@@ 0
    push.l.v local.c
    push.l.v local.b
    push.i.e 2
    mul.i.v
    call.i @@NewBVLArray@@ 3
    push.s "a"
    conv.s.v
    push.l.v local.b
    push.s "x"
    conv.s.v
    call.i @@NewObject@@ 2
    push.s "b"
    conv.s.v
    call.i @@NewObject@@ 4
    pop.v.v local.a
    push.l.v local.a
    push.l.v local.b
    push.s "x"
    conv.s.v
    call.i @@NewObject@@ 0
    call.i @@NewBVLArray@@ 4
    pop.v.v global.g0
    push.l.v local.a
    push.v stacktop.b
    push.v stacktop.x
    push.i.e 1
    add.i.v
    pop.v.v local.b
    b loop
done:
    push.l.v local.a
    push.v stacktop.b
    push.v stacktop.x
    ret.v
)",
};

int g_PumpCalls = 0;
constexpr int kPumpBudget = 16;  // pump calls of one run: 16 x 4,096 branches
constexpr int32_t kManyObjects = 100000;  // objects one run may register before its garbage is collected at once

void BudgetPump() { FuzzBudget_Pump(g_PumpCalls, kPumpBudget); }

void FuzzArray(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ScriptArray* a = ScriptArray_Create();
    for (int32_t i = 0; i < argc; i++) Array_PushValue(a, &args[i]);
    result.arr = a;
    result.flags = 0;
    result.kind = RVK_Array;
}

void FuzzStruct(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    ScriptObject* o = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    result.obj = o;
    result.flags = 0;
    result.kind = RVK_Struct;
    Struct_Init(&result);
}

void Inert(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Undefined(); }

// A try once the budget is spent would let a catch loop on, and a catch or finally position before the try
// loops without a branch: once the branch budget or a budget of tries is spent, @@try_hook@@ sets up nothing.
BuiltinFunction* g_TryHook = nullptr;
int g_TryHooks = 0;
constexpr int kTryBudget = 2000;
void BudgetedTryHook(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (g_PumpCalls >= kPumpBudget || ++g_TryHooks > kTryBudget) {
        result = RValue_Undefined();
        return;
    }
    g_TryHook(result, self, other, argc, args);
}

// Built-ins that do their work: those of compiled code ("@@...@@") and these families, which only compute
// and touch script values.
bool Allowed(const char* name) {
    static const char* const kPrefixes[] = {"@@", "variable_struct_", "struct_", "static_", "is_", "typeof",
                                            "instanceof", "method", "array_", "string", "real", "int64", "bool",
                                            "ord", "chr", "abs", "floor", "sqrt", "min", "max", "variable_clone",
                                            "variable_get_hash", "show_debug_message", "fuzz_"};
    for (const char* p : kPrefixes)
        if (std::strncmp(name, p, std::strlen(p)) == 0) return true;
    return false;
}

GameDataWriter& BaseWriter() {
    static GameDataWriter* base = [] {
        auto* w = new GameDataWriter();
        std::string error;
        if (!Assembler_Assemble(kBase, *w, &error)) {
            std::fprintf(stderr, "interp fuzz: base game: %s\n", error.c_str());
            std::abort();
        }
        return w;
    }();
    return *base;
}

// Loads the base game with one more code entry; its code index, or -1 when the loader refuses the file.
int LoadWith(GameDataWriter& w, int code) {
    std::vector<uint8_t> file = w.Build();
    if (!GameData_LoadBuffer(file.data(), file.size())) return -1;
    Script_PrepareAll();
    return code;
}

std::string Describe(const RValue& v) {
    switch (v.kind & kRValueKindMask) {
    case RVK_Number: {
        char text[64];
        std::snprintf(text, sizeof text, "number %.17g", v.real);
        return text;
    }
    case RVK_String: return std::string("string ") + (v.str ? Value_GetStringOrEmpty(&v) : "");
    case RVK_Struct:
        // An error's struct: its message.
        if (v.obj != nullptr)
            if (RValue* m = v.obj->FindProperty("message"); m && (m->kind & kRValueKindMask) == RVK_String)
                return Value_GetStringOrEmpty(m);
        [[fallthrough]];
    default: return "kind " + std::to_string(v.kind & kRValueKindMask);
    }
}

}  // namespace

void InterpFuzz_Init() {
    if (BuiltinFunctionCount == 0) InitBVLFunctions();
    int32_t id;
    if (!Function_Find("fuzz_array", &id)) {
        Function_Add("fuzz_array", FuzzArray, -1);
        Function_Add("fuzz_struct", FuzzStruct, 0);
    }
    for (int32_t i = 0; i < BuiltinFunctionCount; i++) {
        BuiltinFunctionEntry& e = BuiltinFunctionTable[i];
        if (e.name == nullptr || !Allowed(e.name)) {
            e.function = Inert;
        } else if (std::strcmp(e.name, "@@try_hook@@") == 0 && e.function != BudgetedTryHook) {
            g_TryHook = e.function;
            e.function = BudgetedTryHook;
        }
    }
    g_ScriptArrayMaxLength = kInterpFuzzMaxArrayLength;
    String_MaxLength = kInterpFuzzMaxStringLength;
    g_ErrorThrows = true;
    BaseWriter();
}

void InterpFuzz_Run(const uint8_t* data, size_t size, std::string* outcome) {
    if (size < kInterpFuzzHeaderSize) return;
    const int32_t objectsBefore = g_GCObjectCount;
    const uint8_t mode = data[0];
    // A game keeps one array rule (copy on write or not) for its whole run, and the collector sweeps an array by
    // the rule it was made under, while loading a game sets the rule of its options: the earlier inputs' garbage
    // goes under its own rule before an input brings another, and every sweep here runs under the input's rule.
    static bool madeUnder = g_ArrayCopyOnWrite;
    const bool copyOnWrite = (mode & 2) != 0;
    if (copyOnWrite != madeUnder) {
        g_ArrayCopyOnWrite = madeUnder;
        GC_CollectAll();
        madeUnder = copyOnWrite;
    }
    GameDataWriter w = BaseWriter();
    std::vector<uint8_t> bytes(data + kInterpFuzzHeaderSize, data + kInterpFuzzHeaderSize +
                                                             ((size - kInterpFuzzHeaderSize) & ~size_t(3)));
    int code = LoadWith(w, w.AddCode("bvl_Script_fuzz", std::move(bytes), data[1], data[2]));
    if (code >= 0) {
        g_ArrayCopyOnWrite = copyOnWrite;
        g_ErrorThrows = true;
        g_ErrorSuppress = (mode & 1) != 0;
        g_ErrorWhileSuppressed = false;
        g_PumpCalls = 0;
        g_TryHooks = 0;
        g_VMBranchCount = 0;
        g_VMPumpHook = BudgetPump;
        CodeBlock* block = new CodeBlock(uint32_t(code));
        RValue args[2] = {RValue_Real(3), RValue_Undefined()};
        RValue_InitString(&args[1], "fuzz");
        RValue result = RValue_Unset();
        try {
            VM_Execute(block, nullptr, nullptr, &result, nullptr, 2, args);
            if (outcome) *outcome = Describe(result);
        } catch (const ZQBVLException& e) {
            if (outcome) *outcome = "raised: " + Describe(e.Value());
        }
        RValue_Free(&result);
        RValue_Free(&args[1]);
        delete block;
        g_VMPumpHook = nullptr;
        g_ErrorSuppress = true;
    }
    else if (outcome) {
        *outcome = "refused";
    }
    GameData_Reset();
    // Garbage is collected every 256 runs, and at once after a run that registered many objects, so that such an
    // input's two runs (and the runs after it) do not pile their garbage up past the fuzzer's memory limit.
    g_ArrayCopyOnWrite = copyOnWrite;
    static uint32_t runs = 0;
    if (++runs % 256 == 0 || g_GCObjectCount - objectsBefore > kManyObjects) GC_Step(4);
}

void InterpFuzz_RunBothForms(const uint8_t* data, size_t size, std::string* stack, std::string* registers) {
    const bool form = g_VMRegisterForm, straight = g_VMRegisterStraightRuns;
    g_VMRegisterForm = false;
    InterpFuzz_Run(data, size, stack);
    g_VMRegisterForm = true;
    g_VMRegisterStraightRuns = true;
    InterpFuzz_Run(data, size, registers);
    g_VMRegisterForm = form;
    g_VMRegisterStraightRuns = straight;
}

std::vector<uint8_t> InterpFuzz_InputFromText(const std::string& text, uint8_t mode, std::string* error) {
    GameDataWriter w = BaseWriter();
    std::map<std::string, int> index;
    if (!Assembler_Assemble(text, w, error, &index)) return {};
    auto it = index.find("bvl_Script_fuzz");
    if (it == index.end()) {
        *error = "no code bvl_Script_fuzz";
        return {};
    }
    std::vector<uint8_t> input;
    CodeEntryInfo info;
    if (LoadWith(w, it->second) >= 0 && GameData_CodeEntry(uint32_t(it->second), &info)) {
        input = {mode, uint8_t(info.locals), uint8_t(info.argField), 0};
        input.insert(input.end(), info.bytecode, info.bytecode + info.length);
    } else {
        *error = std::string("load: ") + GameData_FailText();
    }
    GameData_Reset();
    return input;
}

const std::vector<const char*>& InterpFuzz_SeedTexts() { return kSeeds; }

std::vector<std::vector<uint8_t>> InterpFuzz_SeedFiles() {
    InterpFuzz_Init();
    std::vector<std::vector<uint8_t>> files;
    // Each seed also in its general compiled form (push.v local reads, typed pops), for the handlers the
    // predecoder picks for those forms.
    std::vector<std::string> texts;
    for (const char* text : kSeeds) {
        texts.push_back(text);
        texts.push_back(GeneralForm(text, ""));
    }
    for (const std::string& text : texts)
        for (uint8_t mode : {0, 3}) {
            std::string error;
            std::vector<uint8_t> input = InterpFuzz_InputFromText(text, mode, &error);
            if (input.empty()) {
                std::fprintf(stderr, "interp seed: %s\n", error.c_str());
                continue;
            }
            files.push_back(std::move(input));
        }
    return files;
}
