// The register form against the stack handlers: each program runs once translated and once on the stack handlers
// alone, and both runs give the same result, error text, recorded values and branch count.
#include <cstddef>
#include <string>
#include <vector>

#include "VM_Harness.h"
#include "VM_Snippets.h"
#include "bench/FibScript.h"
#include "script/Conversions.h"
#include "script/GC.h"
#include "script/ProfileHooks.h"
#include "script/Script.h"
#include "script/ScriptHost.h"
#include "script/Variable.h"
#include "script/vm/VMHandlers.h"
#include "script/vm/VMRegister.h"

namespace {

// for (i = 0; i < count; i++) body, over local.i, with the labels top (the test) and done (after the loop).
std::string Loop(const char* top, const char* done, int count, const std::string& body)
{
    std::string t = top, d = done;
    return "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n" + t + ":\n    push.l.v local.i\n    push.i " +
           std::to_string(count) + "\n    set.i.v lt\n    bf " + d + "\n" + body +
           "    push.l.v local.i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b " + t + "\n" + d + ":\n";
}

// r = r + k.
std::string AddToR(int k)
{
    return "    push.l.v local.r\n    push.i " + std::to_string(k) + "\n    add.i.v\n    pop.v.v local.r\n";
}

// g[row, col] read (pushaf twice) and written with the value on the stack (pushac, popaf); each index is the code
// given followed by conv.v.i.
std::string Read2(const std::string& row, const std::string& col)
{
    return "    push.v local.g\n" + row + "    conv.v.i\n    pushaf.e\n" + col + "    conv.v.i\n    pushaf.e\n";
}
std::string Write2(const std::string& row, const std::string& col)
{
    return "    push.v local.g\n" + row + "    conv.v.i\n    pushac.e\n" + col + "    conv.v.i\n    popaf.e\n";
}
// i mod k, the number k and i as values.
std::string IMod(int k) { return "    push.l.v local.i\n    push.i " + std::to_string(k) + "\n    mod.i.v\n"; }
std::string Num(int k) { return "    push.i " + std::to_string(k) + "\n    conv.i.v\n"; }
const std::string kI = "    push.l.v local.i\n";
// A string constant and a local as values; local.X = the value its code leaves; the sum of two values.
std::string Str(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
std::string Local(const std::string& x) { return "    push.l.v local." + x + "\n"; }
std::string Set(const std::string& x, const std::string& value) { return value + "    pop.v.v local." + x + "\n"; }
std::string Add(const std::string& a, const std::string& b) { return a + b + "    add.v.v\n"; }
// if (local.A CMP "text") s = s + k, the constant on the right, with the branch given.
std::string IfConst(const char* a, const char* text, const char* cmp, const char* branch, int k,
                    const std::string& label)
{
    std::string body = Local(a) + Str(text) + "    set.v.v " + cmp + "\n";
    std::string add = "    push.l.v local.s\n    push.i " + std::to_string(k) + "\n    add.i.v\n    pop.v.v local.s\n";
    if (std::string(branch) == "bf") return body + "    bf " + label + "\n" + add + label + ":\n";
    return body + "    bt " + label + "_yes\n    b " + label + "\n" + label + "_yes:\n" + add + label + ":\n";
}

// if (a CMP b) s = s + k, over locals, with the branch given (bf skips when false, bt jumps when true).
std::string IfAdd(const char* a, const char* b, const char* cmp, const char* branch, int k, const std::string& label)
{
    std::string body =
        "    push.l.v local." + std::string(a) + "\n    push.l.v local." + b + "\n    set.v.v " + cmp + "\n";
    std::string add = "    push.l.v local.s\n    push.i " + std::to_string(k) + "\n    add.i.v\n    pop.v.v local.s\n";
    if (std::string(branch) == "bf") return body + "    bf " + label + "\n" + add + label + ":\n";
    return body + "    bt " + label + "_yes\n    b " + label + "\n" + label + "_yes:\n" + add + label + ":\n";
}

// s = a[x], for a double x, and s recorded.
std::string ElementAt(const char* x)
{
    return "    push.d " + std::string(x) + "\n    conv.d.v\n    conv.v.i\n    push.v local.a[]\n    pop.v.v local.s\n" +
           "    push.l.v local.s\n    call.i vmtest_record 1\n    popz.v\n";
}

struct Case {
    const char* name;
    std::string text;
    std::vector<double> args;
    bool structSelf = false;  // runs with a new struct as self
    bool moverSelf = false;   // runs with a Mover as self, its built-in variables registered
    bool withTargets = false;  // with targets: three Movers of ids 100001 to 100003 (see CollectTargets)
};

// A self of the instance kind whose float field x is its built-in variable x (a float field for the register
// form, whose setter counts its stores), and the count as the read-only built-in variable stores: both runs
// must make the same stores.
struct Mover : ScriptObject {
    float x = 0;
    int32_t stores = 0;
    int32_t id = 0;     // as a with target
    bool gone = false;  // destroyed: no with runs for it
};
void MoverStoreX(CInstance* self, float f)
{
    Mover* m = reinterpret_cast<Mover*>(self);
    m->x = f;
    m->stores++;
}
bool MoverGetX(CInstance* self, int32_t, RValue* r)
{
    *r = RValue_Real(reinterpret_cast<Mover*>(self)->x);
    return true;
}
bool MoverSetX(CInstance* self, int32_t, RValue* v)
{
    MoverStoreX(self, (float)RValue_ToReal(v));
    return true;
}
bool MoverGetStores(CInstance* self, int32_t, RValue* r)
{
    *r = RValue_Real(reinterpret_cast<Mover*>(self)->stores);
    return true;
}
void Mover_Register()
{
    Variable_BuiltIn_Add("x", MoverGetX, MoverSetX);
    Variable_BuiltIn_Add("stores", MoverGetStores, nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    Variable_BuiltIn_SetFloatField("x", offsetof(Mover, x), MoverStoreX);
#pragma GCC diagnostic pop
    Variable_BuiltIn_BeginGlobals();
}

// The with targets of a run: an id names its Mover unless that one is gone, object index 7 the first two and -3
// every one left; any other target names none.
Mover* t_targets = nullptr;
constexpr int32_t kTargets = 3;
void CollectTargets(int32_t target, ScriptObject*, ScriptObject*, std::vector<ScriptObject*>* out)
{
    for (int32_t i = 0; i < kTargets; i++) {
        Mover& m = t_targets[i];
        if (!m.gone && (m.id == target || (target == 7 && i < 2) || target == -3)) out->push_back(&m);
    }
}
ScriptObject* WithInstance(int32_t target)
{
    for (int32_t i = 0; i < kTargets; i++)
        if (!t_targets[i].gone && t_targets[i].id == target) return &t_targets[i];
    return nullptr;
}

// with (target) body, the target's code given (an id left by conv.v.i, or a value for the struct form).
std::string With(const std::string& target, const std::string& label, const std::string& body, bool structForm = false)
{
    return target + "    pushenv " + (structForm ? "struct " : "") + label + "_end\n" + label + "_body:\n" + body +
           label + "_end:\n    popenv " + label + "_body\n";
}
std::string Id(const std::string& local) { return "    push.l.v local." + local + "\n    conv.v.i\n"; }
const std::string kIncX = "    push.v self.x\n    push.i.e 1\n    add.i.v\n    pop.v.v self.x\n";
const std::string kRecordX = "    push.v self.x\n    call.i vmtest_record 1\n    popz.v\n";
const std::string kRecordOtherX = "    push.v other.x\n    call.i vmtest_record 1\n    popz.v\n";
// Every target's x recorded, each through a with of its own id.
const std::string kRecordTargets = Set("o", Num(100001)) + With(Id("o"), "r1", kRecordX) +
                                   Set("o", Num(100002)) + With(Id("o"), "r2", kRecordX) +
                                   Set("o", Num(100003)) + With(Id("o"), "r3", kRecordX);

const std::string kSelfFields = R"(
.code selffields locals=1
    push.i.e 1
    conv.i.v
    pop.v.v self.tally
)" + Loop("top", "done", 10, R"(    push.v self.tally
    push.i.e 2
    mul.i.v
    pop.v.v self.tally
)") + R"(    push.v self.tally
    ret.v
)";

const std::string kArgs = R"(
.code args args=2 locals=1
    push.v argscope.#0
    push.v argscope.#1
    mul.v.v
    pop.v.v local.r
    push.l.v local.r
    ret.v
)";

// Calls in a loop: a script's result added to a value under its arguments (the difference of the two, which tells
// their order), a built-in's discarded, a result compared in a branch, a script called through a value, and a
// string result added to a string; the step after them is entered from each return.
const std::string kCalls = R"(
.code bvl_Script_vmsub args=2
.script bvl_Script_vmsub
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    ret.v
.code bvl_Script_vmtext
.script bvl_Script_vmtext
    push.s "t"
    conv.s.v
    ret.v
.code calls locals=5
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i 100000
    conv.i.v
    pop.v.v local.f
    push.s ""
    conv.s.v
    pop.v.v local.w
)" + Loop("top", "done", 6, R"(    push.l.v local.s
    push.l.v local.i
    push.i.e 2
    conv.i.v
    call.i bvl_Script_vmsub 2
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.l.v local.s
    call.i vmtest_record 2
    popz.v
    push.l.v local.i
    push.i.e 1
    conv.i.v
    call.i bvl_Script_vmsub 2
    push.i 2
    set.i.v gt
    bf skip
    push.i.e -1
    conv.i.v
    call.i vmtest_record 1
    popz.v
skip:
    push.l.v local.s
    push.l.v local.i
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 2
    pop.v.v local.t
    push.l.v local.t
    call.i vmtest_record 1
    popz.v
    call.i bvl_Script_vmtext 0
    push.l.v local.w
    add.v.v
    pop.v.v local.w
)") + R"(    push.l.v local.w
    call.i vmtest_record 1
    popz.v
    push.l.v local.s
    ret.v
)";

// Calls inside translated loops and into translated callees: a recursive script whose second call's result is
// added to the first's, scripts called through a value by reference (storing into a local, then into self, leaving
// by exit.i, its result dropped) and by number, an int32 argument that makes the callee's multiplication fail its
// check, and a string argument returned. Self is a struct.
const std::string kScriptCalls = kFibScript + R"(
.code bvl_Script_vmadd args=1 locals=1
.script bvl_Script_vmadd
    push.v argscope.#0
    pop.v.v local.y
    push.v self.n
    push.l.v local.y
    add.v.v
    pop.v.v self.n
    exit.i
.code bvl_Script_vmtwice args=1 locals=1
.script bvl_Script_vmtwice
    push.v argscope.#0
    push.i.e 2
    mul.i.v
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code bvl_Script_vmkeep args=1
.script bvl_Script_vmkeep
    push.v argscope.#0
    ret.v
.code rcalls locals=6
    push.i.e 0
    conv.i.v
    pop.v.v self.n
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    pushref.i 0x050186a1
    pop.v.v local.f
    push.i 100002
    conv.i.v
    pop.v.v local.g
    push.i.e 5
    conv.i.v
    call.i vmtest_i32 1
    pop.v.v local.k
    push.s "x"
    conv.s.v
    pop.v.v local.w
)" + Loop("top", "done", 8, R"(    push.l.v local.s
    push.l.v local.i
    call.i bvl_Script_fib 1
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 1
    popz.v
    push.l.v local.s
    push.l.v local.i
    push.i.e -1
    conv.i.v
    push.l.v local.g
    callv.v 1
    sub.v.v
    pop.v.v local.s
    push.l.v local.s
    push.l.v local.k
    call.i bvl_Script_vmtwice 1
    add.v.v
    pop.v.v local.s
    push.l.v local.w
    call.i bvl_Script_vmkeep 1
    popz.v
    push.l.v local.s
    call.i vmtest_record 1
    popz.v
)") + R"(    push.v self.n
    push.l.v local.s
    add.v.v
    ret.v
)";

// Results of translated callees that the caller's statements cannot take in the register form: an int32 added to
// the result of a first call under it, and undefined from exit.i, dropped.
const std::string kCallResults = R"(
.code bvl_Script_vmkeep args=1
.script bvl_Script_vmkeep
    push.v argscope.#0
    ret.v
.code bvl_Script_vmone
.script bvl_Script_vmone
    push.i.e 1
    conv.i.v
    ret.v
.code bvl_Script_vmnothing
.script bvl_Script_vmnothing
    exit.i
.code rresults locals=3
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 5
    conv.i.v
    call.i vmtest_i32 1
    pop.v.v local.k
)" + Loop("top", "done", 4, R"(    push.l.v local.s
    push.l.v local.i
    call.i bvl_Script_vmone 0
    push.l.v local.k
    call.i bvl_Script_vmkeep 1
    add.v.v
    add.v.v
    add.v.v
    pop.v.v local.s
    call.i bvl_Script_vmnothing 0
    popz.v
)") + R"(    push.l.v local.s
    ret.v
)";

// A translated loop whose caller reads and stores its locals after each call: a throw from a script with a local
// of its own, caught by a try in the loop (the unwinding puts the loop's locals back); a script whose with stores
// into its local; a recursion in which each level stores the result of the next into its local.
const std::string kLocalsAfterCalls = LocalsAfterCallScripts("") + R"(
.code rlocalcalls locals=3
    push.i.e 0
    conv.i.v
    pop.v.v local.s
)" + Loop("top", "done", 6,
                  TryCatch("t", "    push.l.v local.i\n    call.i bvl_Script_throw_kept 1\n    popz.v\n") + R"(
    push.l.v local.s
    push.l.v local.e
    add.v.v
    push.l.v local.i
    call.i bvl_Script_with_kept 1
    add.v.v
    push.l.v local.i
    call.i bvl_Script_sum_down 1
    add.v.v
    pop.v.v local.s
    push.l.v local.s
    call.i vmtest_record 1
    popz.v
)") + R"(    push.l.v local.s
    ret.v
)";

// Loops around calls in other places: one whose test is a script's result; a with over a struct in a loop, its body
// storing a script's result into the struct's field; one that a throw from the called script leaves on its fourth
// pass for the catch around the loop, its step not taken. The counters, the caught value and the sum are recorded.
const std::string kCallLoops = LocalsAfterCallScripts("") + R"(
.code bvl_Script_vmkeep args=1
.script bvl_Script_vmkeep
    push.v argscope.#0
    ret.v
.code rcallloops locals=5
)" + Set("j", Num(0)) + "jtop:\n" + Local("j") +
                               "    call.i bvl_Script_vmkeep 1\n    push.i 5\n    set.i.v lt\n    bf jdone\n" + Inc("j") +
                               "    b jtop\njdone:\n" + Set("o", "    call.i vmtest_struct 0\n") + Set("s", Num(0)) +
                               Loop("wtop", "wdone", 4,
                                    With(Local("o"), "w",
                                         kI + "    call.i bvl_Script_vmkeep 1\n    pop.v.v self.n\n    push.v self.n\n"
                                              "    call.i vmtest_record 1\n    popz.v\n",
                                         true)) +
                               TryCatch("t", Loop("ttop", "tdone", 10,
                                                  Set("s", Add(Local("s"), kI)) + kI +
                                                      "    push.i 3\n    set.i.v eq\n    bf tskip\n" + kI +
                                                      "    call.i bvl_Script_throw_kept 1\n    popz.v\ntskip:\n")) +
                               Local("s") + Local("e") + Local("i") + Local("j") + Local("o") +
                               "    push.v stacktop.n\n    call.i vmtest_record 5\n    popz.v\n" + Local("s") +
                               "    ret.v\n";

// A struct literal of (name, value code) pairs and an array literal of value codes, as compiled code makes them:
// the last pair or value pushed first, so that the first lies on top.
std::string StructLiteral(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string code;
    for (size_t i = members.size(); i-- > 0;) code += members[i].second + Str(members[i].first);
    return code + "    call.i @@NewObject@@ " + std::to_string(2 * members.size()) + "\n";
}
std::string NewArray(const std::vector<std::string>& values)
{
    std::string code;
    for (size_t i = values.size(); i-- > 0;) code += values[i];
    return code + "    call.i @@NewBVLArray@@ " + std::to_string(values.size()) + "\n";
}
// The text of the value its code leaves (string(), which shows a struct's members and an array's items), recorded.
std::string RecordText(const std::string& value)
{
    return value + "    call.i string 1\n    call.i vmtest_record 1\n    popz.v\n";
}
const std::string kUndefined = "    call.i vmtest_undefined 0\n";

// t = x mod k and t = x rem k, recorded, for every x and k of a table: whole k of either sign, also 1 and the
// extremes of 32 bits; x whole (zeros of both signs, multiples of k, the extremes), fractional or beyond 32 bits.
// A zero remainder takes x's sign.
std::string Remainders()
{
    std::string t = ".code remainders locals=1\n";
    for (const char* op : {"mod", "rem"})
        for (const char* k : {"7", "-7", "1", "-1", "3", "1000", "2147483647", "-2147483647"})
            for (const char* x : {"0.0", "-0.0", "6.0", "-6.0", "7.0", "-14.0", "2147483647.0", "-2147483647.0",
                                  "-2147483648.0", "-2147483648.5", "2.5", "-9.5", "4294967303.0", "-1e300", "nan"})
                t += Set("t", std::string("    push.d ") + x + "\n    conv.d.v\n    push.i " + k + "\n    " + op +
                                  ".i.v\n") +
                     Local("t") + "    call.i vmtest_record 1\n    popz.v\n";
    return t + Num(0) + "    ret.v\n";
}

// Loops and statements of the translated forms, and values that make their checks fail (the stack handlers then
// run the statement and report its errors).
const Case kCases[] = {
    {"loop", R"(
.code loop locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 1000
    set.i.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    push.i.e 7
    mod.i.v
    add.v.v
    pop.v.v local.s
    push.l.v local.s
    push.i.e 1
    sub.i.v
    pop.v.v local.s
    push.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)", {}},
    // Temporaries, double constants (0 and -0 kept apart), division, subtraction and a typed store.
    {"forms", R"(
.code forms locals=6
    push.d 0.0
    conv.d.v
    pop.v.v local.z
    push.d -0.0
    conv.d.v
    pop.v.v local.n
    push.l.v local.z
    push.l.v local.n
    call.i vmtest_record 2
    popz.v
    push.i 7
    pop.v.i local.a
    push.i.e 2
    conv.i.v
    pop.v.v local.b
    push.l.v local.a
    push.l.v local.b
    mul.v.v
    push.d 2.5
    div.d.v
    push.l.v local.a
    push.l.v local.b
    sub.v.v
    sub.v.v
    pop.v.v local.t
    push.l.v local.t
    pop.v.v local.u
    push.l.v local.u
    push.l.v local.a
    mod.v.v
    push.l.v local.t
    call.i vmtest_record 2
    popz.v
    push.l.v local.u
    ret.v
)", {}},
    // A string in a local: the copy and the addition go to the stack handlers (a string is no number).
    {"string", R"(
.code string locals=3
    push.s "ab"
    pop.v.s local.s
    push.l.v local.s
    pop.v.v local.t
    push.l.v local.t
    call.i vmtest_record 1
    popz.v
    push.l.v local.s
    push.i.e 1
    add.i.v
    pop.v.v local.u
    push.l.v local.u
    ret.v
)", {}},
    // An unset local read by arithmetic, in both spellings.
    {"unset", R"(
.code unset locals=2
    push.l.v local.a
    push.i.e 1
    add.i.v
    pop.v.v local.b
    push.l.v local.b
    ret.v
)", {}},
    {"unsetgeneral", R"(
.code unsetgeneral locals=2
    push.v local.a
    push.i.e 1
    add.i.v
    pop.v.v local.b
    push.l.v local.b
    ret.v
)", {}},
    // Kinds the quick forms leave alone: an int32 value, undefined, and a remainder by a zero local.
    {"kinds", R"(
.code kinds locals=4
    push.i.e 5
    conv.i.v
    call.i vmtest_i32 1
    pop.v.v local.a
    push.l.v local.a
    push.i.e 3
    add.i.v
    pop.v.v local.b
    push.l.v local.b
    call.i vmtest_record 1
    popz.v
    call.i vmtest_undefined 0
    pop.v.v local.c
    push.l.v local.c
    pop.v.v local.d
    push.l.v local.d
    call.i vmtest_record 1
    popz.v
    push.i.e 0
    conv.i.v
    pop.v.v local.z
    push.l.v local.b
    push.l.v local.z
    mod.v.v
    ret.v
)", {}},
    // Comparisons of a NaN and at the epsilon's edge, with both branch senses.
    {"compare", R"(
.code compare locals=3
    push.i.e 0
    conv.i.v
    pop.v.v local.z
    push.l.v local.z
    push.l.v local.z
    div.v.v
    pop.v.v local.n
    push.i.e 0
    conv.i.v
    pop.v.v local.r
    push.l.v local.n
    push.l.v local.n
    set.v.v ne
    bf a
)" + AddToR(1) + R"(a:
    push.l.v local.n
    push.l.v local.z
    set.v.v lt
    bt b
)" + AddToR(10) + R"(b:
    push.l.v local.z
    push.d 0.0000000000001
    set.d.v eq
    bf c
)" + AddToR(100) + R"(c:
    push.l.v local.r
    ret.v
)", {}},
    // Truth values: two comparisons joined by and, or, xor and not, and conv.v.b of a number, a bool and undefined.
    {"truth", R"(
.code truth locals=4
    push.i.e 0
    conv.i.v
    pop.v.v local.r
)" + Loop("top", "done", 6, R"(    push.l.v local.i
    push.i.e 2
    set.i.v gt
    push.l.v local.i
    push.i.e 5
    set.i.v lt
    and.b.b
    bf a
)" + AddToR(1) + R"(a:
    push.l.v local.i
    push.i.e 1
    set.i.v eq
    push.l.v local.i
    push.i.e 4
    set.i.v eq
    or.b.b
    not.b
    bt b
)" + AddToR(10) + R"(b:
    push.l.v local.i
    push.i.e 3
    set.i.v ge
    push.l.v local.i
    push.i.e 5
    set.i.v ne
    xor.b.b
    bf c
)" + AddToR(100) + R"(c:
    push.l.v local.i
    push.i.e 2
    mod.i.v
    conv.v.b
    bf d
)" + AddToR(1000) + R"(d:
)") + R"(    call.i vmtest_undefined 0
    pop.v.v local.u
    push.l.v local.u
    conv.v.b
    bt e
)" + AddToR(10000) + R"(e:
    push.l.v local.r
    ret.v
)", {}},
    // A jump into the middle of a translated statement, and a statement inside an expression.
    {"middle", R"(
.code middle locals=4
    push.i.e 1
    conv.i.v
    pop.v.v local.a
    push.l.v local.a
    b mid
top:
    push.l.v local.a
mid:
    push.i.e 2
    add.i.v
    pop.v.v local.a
    push.l.v local.a
    push.i.e 20
    set.i.v lt
    bt top
    push.l.v local.a
    push.l.v local.a
    push.i.e 4
    conv.i.v
    pop.v.v local.d
    add.v.v
    push.l.v local.d
    add.v.v
    ret.v
)", {}},
    // Elements of a local array: made by its first store, grown at its length, read back by a truncated index.
    {"elements", R"(
.code elements locals=3
)" + Loop("fill", "filled", 10, R"(    push.l.v local.i
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
)") + R"(    push.d 2.75
    conv.d.v
    pop.v.v local.f
    push.l.v local.a
    push.l.v local.f
    conv.v.i
    push.v local.a[]
    push.l.v local.i
    push.l.v local.f
    mul.v.v
    add.v.v
    pop.v.v local.s
    push.l.v local.s
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    ret.v
)", {}},
    // An index past the end, and an element read of a number.
    {"elementrange", R"(
.code elementrange locals=3
)" + Loop("fill", "filled", 10, R"(    push.l.v local.i
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
)") + R"(    push.l.v local.i
    push.i.e 1
    add.i.v
    conv.v.i
    push.v local.a[]
    pop.v.v local.s
    push.l.v local.s
    ret.v
)", {}},
    // Indices that are not whole, one just past the end (the array grows), and ones out of range: below 0, and
    // beyond 32 bits where the whole part's low bits are in range.
    {"elementindices", R"(
.code elementindices locals=3
)" + Loop("fill", "filled", 10, R"(    push.l.v local.i
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
)") + ElementAt("-0.5") + ElementAt("9.75") + ElementAt("0.999") + R"(    push.i.e 7
    conv.i.v
    push.d 10.5
    conv.d.v
    conv.v.i
    pop.v.v local.a[]
)" + ElementAt("10") + ElementAt("4294967299.0") + ElementAt("-1") + R"(    push.l.v local.i
    ret.v
)", {}},
    {"elementnumber", R"(
.code elementnumber locals=3
)" + Loop("fill", "filled", 10, R"(    push.l.v local.i
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
)") + R"(    push.l.v local.i
    conv.v.i
    push.v local.i[]
    pop.v.v local.s
    push.l.v local.s
    ret.v
)", {}},
    // Fields of a struct in a local: made by the stack handlers, then read and written in a loop; a missing one.
    {"fields", R"(
.code fields locals=3
    call.i vmtest_struct 0
    pop.v.v local.o
    push.i.e 1
    conv.i.v
    push.l.v local.o
    pop.v.v stacktop.x
)" + Loop("top", "done", 10, R"(    push.l.v local.o
    push.v stacktop.x
    push.l.v local.i
    add.v.v
    push.l.v local.o
    pop.v.v stacktop.x
)") + R"(    push.l.v local.o
    push.v stacktop.x
    call.i vmtest_record 1
    popz.v
    push.l.v local.o
    push.v stacktop.y
    ret.v
)", {}},
    // A field of a struct in a field: o.a.b read and written through the inner struct.
    {"nested", R"(
.code nested locals=3
    call.i vmtest_struct 0
    pop.v.v local.p
    push.i.e 1
    conv.i.v
    push.l.v local.p
    pop.v.v stacktop.b
    call.i vmtest_struct 0
    pop.v.v local.o
    push.l.v local.p
    push.l.v local.o
    pop.v.v stacktop.a
)" + Loop("top", "done", 10, R"(    push.l.v local.o
    push.v stacktop.a
    push.v stacktop.b
    push.l.v local.i
    add.v.v
    push.l.v local.o
    push.v stacktop.a
    pop.v.v stacktop.b
)") + R"(    push.l.v local.p
    push.v stacktop.b
    ret.v
)", {}},
    // Fields of self as a struct (self as an instance: tests/game/Entry_RegisterForm_test.cpp).
    {"selffields", kSelfFields, {}, true},
    // A built-in float field of self as an instance read and stored through its setter's store; then a string
    // stored into it, which fails the store's check on every pass (the setter converts it).
    {"floatfield", R"(
.code floatfield locals=2
    push.s "12.5"
    conv.s.v
    pop.v.v local.w
)" + Loop("top", "done", 10, R"(    push.v self.x
    push.l.v local.i
    add.v.v
    pop.v.v self.x
)") + Loop("more", "moredone", 3, R"(    push.l.v local.w
    pop.v.v self.x
    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
)") + R"(    push.v self.stores
    push.i 1000
    mul.i.v
    push.v self.x
    add.v.v
    ret.v
)", {}, false, true},
    // An int32 local: the statement that adds to it fails its checks on every pass.
    {"abandon", R"(
.code abandon locals=3
    push.i.e 5
    conv.i.v
    call.i vmtest_i32 1
    pop.v.v local.a
)" + Loop("top", "done", 100, R"(    push.l.v local.a
    push.l.v local.i
    add.v.v
    pop.v.v local.b
)") + R"(    push.l.v local.b
    ret.v
)", {}},
    // Globals: made by the stack handlers, then read in both spellings and written in a loop; one never set.
    {"globals", R"(
.code globals locals=1
    push.i.e 1
    conv.i.v
    pop.v.v global.g
)" + Loop("top", "done", 10, R"(    push.g.v global.g
    push.v global.g
    add.v.v
    pop.v.v global.g
)") + R"(    push.v global.g
    call.i vmtest_record 1
    popz.v
    push.g.v global.never
    ret.v
)", {}},
    // Arguments, given and missing.
    {"args", kArgs, {3, 4}},
    {"args", kArgs, {3}},
    {"calls", kCalls, {}},
    {"rcalls", kScriptCalls, {}, true},
    {"rresults", kCallResults, {}},
    {"rlocalcalls", kLocalsAfterCalls, {}},
    {"rcallloops", kCallLoops, {}},
    // Statics: made once by the stack handlers, then read and written in a loop; one never set, read in a loop.
    {"statics", R"(
.code statics locals=1
    isstaticok.e
    bt ready
)" + Num(1) + "    pop.v.v static.n\n    setstatic.e\nready:\n" +
                    Loop("top", "done", 10, "    push.v static.n\n" + kI + "    add.v.v\n    pop.v.v static.n\n") +
                    "    push.v static.n\n    call.i vmtest_record 1\n    popz.v\n" +
                    Loop("never", "neverdone", 3, "    push.v static.m\n    pop.v.v local.s\n") + R"(    push.v static.n
    ret.v
)", {}},
    // The length built-ins of an array and of a string of two-byte characters; then of a number, which their
    // stack handlers call.
    {"lengths", R"(
.code lengths locals=4
    push.i.e 3
    conv.i.v
    push.i.e 2
    conv.i.v
    call.i vmtest_array 2
    pop.v.v local.a
    push.s "héllö"
    conv.s.v
    pop.v.v local.t
)" + Num(0) + "    pop.v.v local.s\n" +
                    Loop("top", "done", 10,
                         "    push.l.v local.s\n    push.l.v local.a\n    call.i array_length 1\n    add.v.v\n"
                         "    push.l.v local.t\n    call.i string_length 1\n    add.v.v\n    pop.v.v local.s\n") +
                    Loop("num", "numdone", 3,
                         "    push.l.v local.s\n" + kI + "    call.i array_length 1\n    add.v.v\n" + kI +
                             "    call.i string_length 1\n    add.v.v\n    pop.v.v local.s\n") +
                    R"(    push.l.v local.s
    ret.v
)", {}},
    // Strings copied between locals (over a number, and a number over a string) and compared with each other in
    // every kind, with bf and bt; a string against a number and against undefined, on the stack handlers.
    {"strings", R"(
.code strings locals=7
    call.i vmtest_undefined 0
    pop.v.v local.x
    push.s "abc"
    conv.s.v
    pop.v.v local.t
    push.s "abd"
    conv.s.v
    pop.v.v local.u
    push.s "ab"
    conv.s.v
    push.s "c"
    conv.s.v
    add.v.v
    pop.v.v local.w
)" + Num(0) + "    pop.v.v local.s\n" +
                    Loop("top", "done", 3,
                         "    push.l.v local.t\n    pop.v.v local.v\n" + IfAdd("v", "w", "eq", "bf", 1, "a") +
                             IfAdd("v", "u", "lt", "bf", 10, "b") + IfAdd("u", "v", "le", "bt", 100, "c") +
                             IfAdd("v", "u", "ne", "bt", 1000, "d") + IfAdd("u", "v", "gt", "bf", 10000, "e") +
                             IfAdd("v", "t", "ge", "bf", 100000, "f") + kI + "    pop.v.v local.v\n" +
                             IfAdd("v", "t", "eq", "bf", 1000000, "g") + IfAdd("x", "t", "ne", "bf", 10000000, "h")) +
                    R"(    push.l.v local.v
    call.i vmtest_record 1
    popz.v
    push.l.v local.s
    ret.v
)", {}},
    // 2-D elements. A 3 x 4 grid written out of order (g[i mod 3, i mod 4] = i: the rows made and the grid grown
    // by one in the register form, an element further past the end on the stack handlers), then read back.
    // Counters: the step and test of a loop in one instruction, its b threaded into the test. A counter made a
    // string in the body (the step hands back and raises), a limit in a local made a string (the test hands back
    // after the step), a loop tested at its end counting down, and a step that is not whole.
    {"counterstring", R"(
.code counterstring locals=2
)" + Loop("top", "done", 10, R"(    push.l.v local.i
    push.i.e 5
    set.i.v eq
    bf keep
    push.s "five"
    conv.s.v
    pop.v.v local.i
keep:
)") + R"(    push.l.v local.i
    ret.v
)", {}},
    {"limitstring", R"(
.code limitstring locals=3
    push.i.e 8
    conv.i.v
    pop.v.v local.n
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.l.v local.n
    set.v.v lt
    bf done
    push.l.v local.i
    push.i.e 3
    set.i.v eq
    bf keep
    push.s "limit"
    conv.s.v
    pop.v.v local.n
keep:
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.i
    ret.v
)", {}},
    {"countdown", R"(
.code countdown locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i 300
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.s
    push.l.v local.i
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i.e 1
    sub.i.v
    pop.v.v local.i
    push.l.v local.i
    push.i.e 0
    set.i.v gt
    bt top
    push.l.v local.s
    push.l.v local.i
    add.v.v
    ret.v
)", {}},
    {"halfsteps", R"(
.code halfsteps locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i.e 9
    set.i.v le
    bf done
    push.l.v local.i
    push.d 0.5
    add.d.v
    pop.v.v local.i
    b top
done:
    push.l.v local.i
    ret.v
)", {}},
    {"grid", R"(
.code grid locals=3
    call.i vmtest_array 0
    pop.v.v local.g
)" + Num(0) + "    pop.v.v local.s\n" + Loop("fill", "filled", 12, kI + Write2(IMod(3), IMod(4))) +
                 Loop("top", "done", 12, "    push.l.v local.s\n" + Read2(IMod(3), IMod(4)) + kI +
                                             "    mul.v.v\n    add.v.v\n    pop.v.v local.s\n") +
                 R"(    push.l.v local.s
    call.i vmtest_record 1
    popz.v
    push.v local.g
    push.i 2
    pushaf.e
    push.i 3
    pushaf.e
    ret.v
)", {}},
    // Rows that pushac makes of a number and a string (stored into the grid on the stack handlers), and of the item
    // one past the grid's end, read back; a read of a row that is a number, which raises, and one past the grid's end,
    // which raises too.
    {"gridmade", ".code gridmade locals=3\n    call.i vmtest_array 0\n    pop.v.v local.g\n" + Num(5) + Num(0) +
                     "    conv.v.i\n    pop.v.v local.g[]\n" + Str("s") + Num(1) +
                     "    conv.v.i\n    pop.v.v local.g[]\n" + Set("s", Num(0)) +
                     Loop("top", "done", 3,
                          kI + Write2(Num(0), kI) + kI + Write2(Num(1), kI) + kI + Write2(Num(2), kI) +
                              Set("s", Add(Add(Local("s"), Read2(Num(0), kI)), Read2(Num(2), kI))) + Local("s") +
                              "    call.i vmtest_record 1\n    popz.v\n") +
                     Num(7) + Num(3) + "    conv.v.i\n    pop.v.v local.g[]\n" + Set("s", Read2(Num(3), Num(0))) +
                     Set("s", Read2(Num(9), Num(0))) + Local("s") + "    ret.v\n",
     {}},
    {"gridpast", ".code gridpast locals=3\n    call.i vmtest_array 0\n    pop.v.v local.g\n" + Num(1) +
                     Write2(Num(0), Num(0)) + Set("s", Read2(Num(9), Num(0))) + Local("s") + "    ret.v\n",
     {}},
    // A read past the end of a row.
    {"gridrange", R"(
.code gridrange locals=3
    call.i vmtest_array 0
    pop.v.v local.g
)" + Num(0) + "    pop.v.v local.s\n" + Loop("fill", "filled", 4, kI + Write2(Num(0), kI)) +
                      Loop("top", "done", 10, "    push.l.v local.s\n" + Read2(Num(0), kI) +
                                                  "    add.v.v\n    pop.v.v local.s\n") + R"(    push.l.v local.s
    ret.v
)", {}},
    // A row that is a number: read through, it is an error; written through, it becomes a row. Then a row
    // grown from nothing, and a negative row.
    {"gridrows", R"(
.code gridrows locals=3
    push.i.e 5
    conv.i.v
    call.i vmtest_array 1
    pop.v.v local.g
)" + Num(0) + "    pop.v.v local.s\n" + Loop("fill", "filled", 5, kI + Write2(Num(0), kI)) +
                     Loop("rows", "rowsdone", 3, kI + Write2(Num(1) + kI + "    sub.v.v\n", Num(0))) +
                     R"(    push.l.v local.s
    ret.v
)", {}},
    {"gridrowsafter", R"(
.code gridrowsafter locals=3
    push.i.e 5
    conv.i.v
    call.i vmtest_array 1
    pop.v.v local.g
)" + Num(0) + "    pop.v.v local.s\n" + Loop("fill", "filled", 5, kI + Write2(Num(0), kI)) +
                          Loop("rows", "rowsdone", 2, kI + Write2(Num(1) + kI + "    sub.v.v\n", Num(0))) +
                          Read2(Num(0), Num(4)) + "    call.i vmtest_record 1\n    popz.v\n" + Read2(Num(1), Num(0)) +
                          "    call.i vmtest_record 1\n    popz.v\n" +
                          Loop("top", "done", 3, "    push.l.v local.s\n" + Read2(Num(0), kI) + Read2(Num(0), kI) +
                                                     "    add.v.v\n    add.v.v\n    pop.v.v local.s\n") +
                          R"(    push.i.e 7
    conv.i.v
    call.i vmtest_array 1
    pop.v.v local.g
)" + Loop("bad", "baddone", 3, "    push.l.v local.s\n" + Read2(Num(0), kI) + "    add.v.v\n    pop.v.v local.s\n") +
                          R"(    push.l.v local.s
    ret.v
)", {}},
    // String constants copied into locals (pop.v.v after conv.s.v, and pop.v.s) and added: s = s + "ab" in a
    // loop, a constant on either side and as a raw slot (add.s.v, add.v.s), s = a + b, empty strings on both
    // sides, a local added to itself, and sums stored over a number, undefined and an array (which the stack
    // handlers overwrite). A sum the statement adds to again, or measures, is handed back.
    {"concat", ".code concat locals=9\n" + Set("s", Str("")) + "    push.s \"q\"\n    pop.v.s local.q\n" +
                   Set("n", Num(7)) + Set("u", "    call.i vmtest_undefined 0\n") +
                   Set("a", "    call.i vmtest_array 0\n") +
                   Loop("top", "done", 20,
                        Set("s", Add(Local("s"), Str("ab"))) + Set("s", Add(Local("s"), Str(""))) +
                            Set("t", Add(Str("<"), Local("s"))) + Set("t", Add(Local("t"), Local("q"))) +
                            Set("s", Local("s") + "    push.s \"c\"\n    add.s.v\n") +
                            Set("w", "    push.s \"[\"\n" + Local("q") + "    add.v.s\n") +
                            Set("n", Add(Local("q"), Local("s"))) + Set("u", Add(Local("q"), Local("s"))) +
                            Set("a", Add(Local("q"), Str(""))) + Set("w", Add(Str(""), Str("")))) +
                   Set("u", Add(Local("w"), Local("w"))) + Set("w", Add(Add(Local("s"), Local("q")), Str("-"))) +
                   Set("k", Add(Local("s"), Str("x")) + "    call.i string_length 1\n") + Local("t") + Local("n") +
                   Local("u") + Local("w") + Local("a") + Local("k") +
                   "    call.i vmtest_record 6\n    popz.v\n    push.l.v local.s\n    ret.v\n",
     {}},
    // Strings compared with constants on the right and on the left, equal and unequal, with bf and bt, as the
    // string grows; then a number compared with a string constant, which the stack handlers decide.
    {"strconst", ".code strconst locals=5\n" + Set("v", Str("abc")) + Set("s", Num(0)) + Set("r", Num(0)) +
                     Set("n", Num(5)) +
                     Loop("top", "done", 4,
                          IfConst("v", "abc", "eq", "bf", 1, "a") + IfConst("v", "abc", "eq", "bt", 10, "b") +
                              IfConst("v", "abc", "ne", "bf", 100, "c") + IfConst("v", "abc", "ne", "bt", 1000, "d") +
                              IfConst("v", "abcd", "lt", "bf", 10000, "e") + IfConst("v", "", "gt", "bt", 100000, "f") +
                              Str("abcdd") + Local("v") + "    set.v.v le\n    bf g\n" + AddToR(1) + "g:\n" +
                              Set("v", Add(Local("v"), Str("d")))) +
                     Local("s") + Local("r") + "    call.i vmtest_record 2\n    popz.v\n" +
                     IfConst("n", "abc", "eq", "bf", 1, "h") + IfConst("n", "abc", "lt", "bt", 2, "j") + Local("s") +
                     "    ret.v\n",
     {}},
    // A number and a string that reads as one: the addition of the stack handlers (5 + "3" is 8), in a loop.
    {"numstring", ".code numstring locals=2\n" + Set("n", Num(5)) +
                      Loop("top", "done", 3, Set("n", Add(Local("n"), Str("3")))) + Local("n") + "    ret.v\n",
     {}},
    // A number and a string that does not read as one, and a string and a number (a local, or a constant): the
    // stack handlers' errors.
    {"numplusstr", ".code numplusstr locals=2\n" + Set("s", Str("x")) +
                       Loop("top", "done", 2, Set("s", Add(Num(1), Local("s")))) + Local("s") + "    ret.v\n",
     {}},
    {"strplusnum", ".code strplusnum locals=2\n" + Set("s", Str("x")) +
                       Loop("top", "done", 2, Set("s", Add(Local("s"), kI))) + Local("s") + "    ret.v\n",
     {}},
    {"strplusk", ".code strplusk locals=2\n" + Set("s", Str("x")) +
                     Loop("top", "done", 2, Set("s", Local("s") + "    push.i.e 1\n    add.i.v\n")) + Local("s") +
                     "    ret.v\n",
     {}},
    // The other operators take a string constant on the stack handlers (their statements are not translated):
    // "3" - n reads it as a number, n * "ab" repeats it.
    {"stringops", ".code stringops locals=4\n" + Set("n", Num(2)) + Set("s", Num(0)) +
                      Loop("top", "done", 3,
                           Set("s", Local("s") + Str("3") + Local("n") + "    sub.v.v\n    add.v.v\n") +
                               Set("t", Local("n") + Str("ab") + "    mul.v.v\n")) +
                      Local("t") + Local("s") + "    call.i vmtest_record 2\n    popz.v\n" + Local("s") + "    ret.v\n",
     {}},
    // Typed pops: an int32 constant into a field (pop.v.i stacktop.x) and a sum into a local with the value above
    // the variable (pop.i.v local.t). The local first holds a string, which the sum's store hands back on the
    // first pass; after the loop the constant goes into a field of a number, which the stack handlers refuse.
    // with over one instance by its id: its x counted up in the register form, other the outer self (its x 1000)
    // inside, and self back after each pass.
    {"withone", ".code withone locals=3\n" + Set("o", Num(100001)) +
                    Loop("top", "done", 10, With(Id("o"), "w", kIncX + kRecordOtherX) + kRecordX) + kRecordTargets +
                    Local("i") + "    ret.v\n",
     {}, false, true, true},
    // with over a struct: the first store makes its field (handed back once), then the loop adds to it.
    {"withstruct", ".code withstruct locals=3\n    call.i vmtest_struct 0\n    pop.v.v local.o\n" +
                       With(Local("o"), "s0", Num(5) + "    pop.v.v self.n\n", true) +
                       Loop("top", "done", 10,
                            With(Local("o"), "w", "    push.v self.n\n" + kI + "    add.v.v\n    pop.v.v self.n\n" +
                                                      kRecordOtherX, true)) +
                       Local("o") + "    push.v stacktop.n\n    ret.v\n",
     {}, false, true, true},
    // Several instances: object index 7 (two) hands back each pushenv and the first popenv of each pass; -3 (every
    // instance left) the same once.
    {"withseveral", ".code withseveral locals=3\n" + Loop("top", "done", 4, With("    push.i 7\n", "w", kIncX)) +
                        With("    push.i -3\n", "a", kIncX + kRecordOtherX) + kRecordTargets + Local("i") +
                        "    ret.v\n",
     {}, false, true, true},
    // No instance: an id of none, and noone, hand back each pushenv; the stack handler's jump to the popenv restores
    // in the register form.
    {"withnone", ".code withnone locals=3\n" + Set("o", Num(100009)) +
                     Loop("top", "done", 6, With(Id("o"), "w", kIncX) + kRecordX) +
                     With("    push.i -4\n", "n", kIncX) + kRecordTargets + Local("i") + "    ret.v\n",
     {}, false, true, true},
    // The id of the destroyed third instance: the same as none.
    {"withgone", ".code withgone locals=3\n" + Set("o", Num(100003)) +
                     Loop("top", "done", 5, With(Id("o"), "w", kIncX) + kRecordX) + kRecordTargets + Local("i") +
                     "    ret.v\n",
     {}, false, true, true},
    // A body that raises on its third pass: the error comes from the stack handlers with the with frame in place.
    {"witherror", ".code witherror locals=4\n" + Set("o", Num(100002)) + Set("d", Num(1)) +
                      Loop("top", "done", 5,
                           With(Id("o"), "w",
                                kIncX + "    push.v self.x\n    push.l.v local.d\n    mod.v.v\n    pop.v.v local.t\n") +
                               "    push.l.v local.i\n    push.i 1\n    set.i.v eq\n    bf keep\n" +
                               Set("d", Num(0)) + "keep:\n") +
                      Local("i") + "    ret.v\n",
     {}, false, true, true},
    // A with inside a with, left by a break after its body: other is the outer target inside, and each popenv
    // puts back what its pushenv saved.
    {"withnested", ".code withnested locals=4\n" + Set("o", Num(100001)) + Set("p", Num(100002)) +
                       Loop("top", "done", 5,
                            With(Id("o"), "w",
                                 kIncX + Id("p") + "    pushenv n_end\nn_body:\n" + kIncX + kRecordOtherX +
                                     "    popenv break\n    b n_out\nn_end:\n    popenv n_body\nn_out:\n" + kIncX +
                                     kRecordOtherX) +
                                kRecordX) +
                       kRecordTargets + Local("i") + "    ret.v\n",
     {}, false, true, true},
    {"typedpops", ".code typedpops locals=4\n    call.i vmtest_struct 0\n    pop.v.v local.o\n" + Set("t", Str("x")) +
                      Loop("top", "done", 10,
                           "    push.i 3\n    push.l.v local.o\n    pop.v.i stacktop.x\n" + kI + Local("o") +
                               "    push.v stacktop.x\n    add.v.v\n    pop.i.v local.t\n" + Local("t") +
                               Local("o") + "    push.v stacktop.x\n    call.i vmtest_record 2\n    popz.v\n") +
                      "    push.i -2\n" + kI + "    pop.v.i stacktop.x\n" + Local("t") + "    ret.v\n",
     {}},
    // rem, the truncated quotient of the whole parts: by a constant of negative and positive dividends, and by a
    // local of fractional ones (9.5 rem 2.5 is 4); a string dividend, which the stack handlers read as a number,
    // is handed back on each of the 12 passes.
    {"remnumbers", ".code remnumbers locals=6\n" + Set("s", Num(0)) + Set("d", "    push.d 2.5\n    conv.d.v\n") +
                       Set("b", Str("7")) +
                       Loop("top", "done", 12,
                            Set("s", Local("s") + kI + "    push.i.e 6\n    sub.i.v\n    push.i.e 4\n    rem.i.v\n" +
                                         "    add.v.v\n") +
                                Set("t", kI + "    push.d 1.7\n    mul.d.v\n    push.i.e 9\n    sub.i.v\n" +
                                             Local("d") + "    rem.v.v\n") +
                                Set("u", Local("b") + kI + "    push.i.e 1\n    add.i.v\n    rem.v.v\n") + Local("s") +
                                Local("t") + Local("u") + "    call.i vmtest_record 3\n    popz.v\n") +
                       Local("s") + "    ret.v\n",
     {}},
    // A divisor whose whole part is zero (0.5 on the fourth pass): the stack handlers' divide by zero, after the
    // passes before it.
    {"remzero", ".code remzero locals=3\n" + Set("t", Num(0)) +
                    Loop("top", "done", 6,
                         Set("d", "    push.i.e 2\n    conv.i.v\n" + kI +
                                      "    push.d 0.5\n    mul.d.v\n    sub.v.v\n") +
                             Set("t", Local("t") + "    push.i 100\n    conv.i.v\n" + Local("d") +
                                          "    rem.v.v\n    add.v.v\n") +
                             Local("t") + "    call.i vmtest_record 1\n    popz.v\n") +
                    Local("t") + "    ret.v\n",
     {}},
    // Doubles: conv.v.d of locals, double constants and conv.i.d of one, the .d.d arithmetic and comparisons, and
    // conv.d.v into locals. A string that reads as a number (w) goes to the stack handlers in a product (handed back
    // on each of the 10 passes); added to a string (v) or compared with one, both read as numbers, which the
    // register form leaves to the stack handlers (it would find two strings).
    {"doubles", ".code doubles locals=10\n" + Set("s", Num(0)) + Set("w", Str("4")) + Set("v", Str("4.0")) +
                    Loop("top", "done", 10,
                         Set("h", kI + "    conv.v.d\n    push.d 0.5\n    mul.d.d\n    conv.d.v\n") +
                             Set("g", Local("h") + "    conv.v.d\n" + kI +
                                          "    conv.v.d\n    push.d 4.0\n    div.d.d\n    sub.d.d\n    conv.d.v\n") +
                             Set("m", kI + "    conv.v.d\n    push.d 3.0\n    mod.d.d\n    conv.d.v\n") +
                             Set("q", "    push.i.e 3\n    conv.i.d\n" + kI +
                                          "    conv.v.d\n    mul.d.d\n    push.d 1.0\n    add.d.d\n    conv.d.v\n") +
                             Local("g") + "    conv.v.d\n    push.d 1.0\n    set.d.d lt\n    bf below\n" +
                             Set("s", Local("s") + "    push.i.e 1\n    add.i.v\n") + "below:\n" + Local("w") +
                             "    conv.v.d\n" + Local("v") + "    conv.v.d\n    set.d.d eq\n    bf differ\n" +
                             Set("s", Local("s") + "    push.i 100\n    add.i.v\n") + "differ:\n" +
                             Set("s", Local("s") + Local("w") +
                                          "    conv.v.d\n    push.d 2.0\n    mul.d.d\n    add.d.v\n") +
                             Set("t", Local("w") + "    conv.v.d\n" + Local("v") + "    add.v.d\n") + Local("h") +
                             Local("g") + Local("m") + Local("q") + Local("t") +
                             "    call.i vmtest_record 5\n    popz.v\n") +
                    Local("s") + "    ret.v\n",
     {}},
    // Struct and array literals: empty ones; members of every kind of value (a number, a string constant and a
    // string local, a sum, a struct local, a name no code named before, a name given twice); literals inside
    // literals; an array of mixed values. Each pass records their texts.
    {"litempty", ".code litempty locals=4\n" +
                     Loop("top", "done", 3,
                          Set("o", StructLiteral({})) + Set("a", NewArray({})) + RecordText(Local("o")) +
                              RecordText(Local("a"))) +
                     Local("a") + "    ret.v\n",
     {}},
    {"litmembers", ".code litmembers locals=5\n" + Set("t", Str("text")) +
                       Loop("top", "done", 4,
                            Set("o", StructLiteral({{"a", kI},
                                                {"b", Str("s")},
                                                {"c", kI + "    push.d 0.5\n    mul.d.v\n"},
                                                {"t", Local("t")},
                                                {"litfresh", Num(7)},
                                                {"a", Num(9)}})) +
                                Set("p", StructLiteral({{"inner", Local("o")}, {"n", Num(-1)}})) + RecordText(Local("o")) +
                                RecordText(Local("p")) + Local("p") +
                                "    push.v stacktop.inner\n    push.v stacktop.litfresh\n"
                                "    call.i vmtest_record 1\n    popz.v\n") +
                       Local("o") + "    push.v stacktop.c\n    ret.v\n",
     {}},
    {"litnested", ".code litnested locals=4\n" +
                      Loop("top", "done", 3,
                           Set("o", StructLiteral({{"p", StructLiteral({{"q", kI}})},
                                               {"r", NewArray({kI, NewArray({Num(1), NewArray({})})})},
                                               {"s", Str("z")}})) +
                               RecordText(Local("o"))) +
                      Local("o") + "    push.v stacktop.p\n    push.v stacktop.q\n    ret.v\n",
     {}},
    // An array of mixed values; one that takes an array from a local, whose read the stack handlers make, is handed
    // back on each pass, as is the struct whose member is an unset local, which raises on the last pass.
    {"litmixed", ".code litmixed locals=7\n" + Set("t", Str("str")) + Set("o", StructLiteral({{"m", Num(1)}})) +
                     Set("u", kUndefined) +
                     Loop("top", "done", 3,
                          Set("a", NewArray({kI, Str("x"), "    push.d 1.5\n    conv.d.v\n", Local("o"), Local("t"),
                                             Local("u"), StructLiteral({}), kI + "    push.i.e 2\n    mul.i.v\n"})) +
                              Set("b", NewArray({Local("a"), kI})) + RecordText(Local("a")) + RecordText(Local("b"))) +
                     Set("a", StructLiteral({{"late", Local("never")}})) + Local("a") + "    ret.v\n",
     {}},
    // Literals stored into a global and a field of self (a struct) by the pops' own handlers, and one a local
    // holding a number is overwritten with.
    {"litpops", ".code litpops locals=3\n" + Set("o", Num(5)) +
                    Loop("top", "done", 3,
                         StructLiteral({{"g", kI}}) + "    pop.v.v global.litg\n" + NewArray({kI, kI}) +
                             "    pop.v.v self.f\n" + Set("o", NewArray({Num(3)})) +
                             RecordText("    push.v global.litg\n") + RecordText("    push.v self.f\n") +
                             RecordText(Local("o"))) +
                    "    push.v self.f\n    ret.v\n",
     {},
     true},
    // A literal stored into a built-in variable that cannot be set: the pop's handler raises, both ways.
    {"litreadonly", ".code litreadonly locals=2\n" +
                        Loop("top", "done", 2,
                             RecordText(NewArray({kI})) + NewArray({kI}) + "    pop.v.v self.stores\n") +
                        Num(0) + "    ret.v\n",
     {},
     false,
     true},
    // Shapes the register form leaves to the stack handlers: a name that is not a constant, a struct's odd argument
    // count (its last name without a value, which the built-in ignores).
    {"litshapes", ".code litshapes locals=4\n" + Set("n", Str("dyn")) +
                      Loop("top", "done", 2,
                           Set("o", kI + Local("n") + "    call.i @@NewObject@@ 2\n") +
                               Set("p", Str("odd") + kI + Str("even") + "    call.i @@NewObject@@ 3\n") +
                               RecordText(Local("o")) + RecordText(Local("p"))) +
                      Local("o") + "    ret.v\n",
     {}},
    {"remainders", Remainders(), {}},
};

class VMRegisterTest : public VMTest {
protected:
    // Every statement found is translated, also one alone between instructions that are not.
    void SetUp() override
    {
        VMTest::SetUp();
        g_VMRegisterStraightRuns = true;
    }
    void TearDown() override
    {
        g_VMRegisterStraightRuns = false;
        VMTest::TearDown();
    }
    // Runs the case of that name in the register form and checks the statements it handed back at run time and,
    // unless loopOnStack is -1, how many of its loop's instructions the stack handlers keep.
    void ExpectHandBacks(const char* name, int64_t deopts, int32_t loopOnStack = -1)
    {
        for (const Case& c : kCases)
            if (std::string(c.name) == name) {
                int32_t translated, loop;
                const int64_t before = g_VMRegisterStats.deopts;
                const std::string outcome = Outcome(c, true, &translated);
                EXPECT_EQ(g_VMRegisterStats.deopts - before, deopts) << name << ": " << outcome;
                if (loopOnStack >= 0) {
                    EXPECT_EQ(VM_LoopStackInstructions(Code(name)->bytecode, &loop), loopOnStack) << name;
                }
            }
    }
    // What a run leaves: its result, error text, recorded values and branches.
    std::string Outcome(const Case& c, bool registers, int32_t* translated)
    {
        g_VMRegisterForm = registers;
        for (RValue& v : VMTest_Recorded()) RValue_Free(&v);
        VMTest_Recorded().clear();
        std::string text;
        if (c.moverSelf) {
            EXPECT_EQ(g_BuiltinVariableCount, 0) << "the script tests register no built-in variables";
            Mover_Register();
        }
        Mover targets[kTargets];
        const ScriptHost savedHost = g_ScriptHost;
        if (c.withTargets) {
            for (int32_t i = 0; i < kTargets; i++) {
                targets[i].objectKind = kObjectKind_Instance;
                targets[i].id = 100001 + i;
                targets[i].x = (float)(10 * i);
            }
            targets[2].gone = true;
            t_targets = targets;
            g_ScriptHost.collectWithTargets = CollectTargets;
            g_ScriptHost.withInstance = WithInstance;
        }
        if (Load(c.text)) {
            // The scripts the program calls.
            Script_PrepareAll();
            std::vector<RValue> args;
            for (double a : c.args) args.push_back(RValue_Real(a));
            uint32_t branches = g_VMBranchCount;
            std::string error;
            RValue self = RValue_Undefined();
            if (c.structSelf) VMTest_Struct(self, nullptr, nullptr, 0, nullptr);
            Mover mover;
            mover.objectKind = kObjectKind_Instance;
            if (c.withTargets) mover.x = 1000;
            CInstance* selfArg = c.structSelf  ? reinterpret_cast<CInstance*>(self.obj)
                                 : c.moverSelf ? reinterpret_cast<CInstance*>(&mover)
                                               : nullptr;
            RValue r = Run(c.name, &error, args, selfArg);
            RValue_Free(&self);
            text = VMTest_Describe(r) + " | " + error + " |";
            RValue_Free(&r);
            for (const RValue& v : VMTest_Recorded()) text += " " + VMTest_Describe(v);
            text += " | branches " + std::to_string(g_VMBranchCount - branches);
            *translated = VM_TranslatedStatements(Code(c.name)->bytecode, nullptr, 0);
        }
        if (c.moverSelf) Variable_BuiltIn_Clear();
        g_ScriptHost = savedHost;
        t_targets = nullptr;
        g_VMRegisterForm = true;
        return text;
    }
};

} // namespace

TEST_F(VMRegisterTest, RegisterFormAgreesWithTheStackHandlers)
{
    for (const Case& c : kCases) {
        int32_t onStack = 0, translated = 0;
        std::string stack = Outcome(c, false, &onStack);
        std::string registers = Outcome(c, true, &translated);
        EXPECT_EQ(registers, stack) << c.name;
        EXPECT_EQ(onStack, 0) << c.name;
        EXPECT_GT(translated, 0) << c.name << " has no translated statement";
    }
}

TEST_F(VMRegisterTest, ChecksThatFailHandTheStatementToTheStackHandlers)
{
    // The string program's addition fails its check (its copy of a string between locals does not); the loop's
    // checks never do.
    int32_t translated;
    int64_t before = g_VMRegisterStats.deopts;
    Outcome(kCases[0], true, &translated);
    EXPECT_EQ(g_VMRegisterStats.deopts, before);
    Outcome(kCases[2], true, &translated);
    EXPECT_EQ(g_VMRegisterStats.deopts, before + 1);
    // The globals program: its first store makes the global; the loop then runs in the register form.
    for (const Case& c : kCases)
        if (std::string(c.name) == "globals") {
            before = g_VMRegisterStats.deopts;
            EXPECT_EQ(Outcome(c, true, &translated).substr(0, 6), "unset ");
            EXPECT_EQ(g_VMRegisterStats.deopts, before + 1);
        }
}

TEST_F(VMRegisterTest, ElementsStaticsAndLengthsRunInTheRegisterForm)
{
    // The grid's writes are handed back only where the element lies more than one past its row's end (4 of the
    // 12); its reads never are. A read past a row's end is handed back once and raises there, and so is the read of
    // a row that is a number, the store of a string into the grid and the read past the grid's end. The statics'
    // first store makes the static on the stack handlers, the loop over it runs translated, and the read of the
    // one never set is handed back and raises. The lengths of an array and a string run translated; those of a
    // number are handed back on each of their 3 passes. The strings' copies and comparisons of strings run
    // translated; their comparisons of a number and of undefined with a string are handed back. A counter made a
    // string hands back its step, and a limit made a string the test after the step. Indices that are not whole
    // run translated; beyond 32 bits and below 0 they are handed back (with the first store, which makes the array).
    // The sums of strings into locals run translated, also over a number or undefined; the one over an array is
    // handed back once, and so are the sum that the statement adds to again and the one it measures. Both
    // comparisons of a number with a string constant are handed back (the first raises), and so is each sum of a
    // number and a string, which the stack handlers make or refuse. The typed pops' first store into the field (which
    // makes it) and their sum into a local holding a string are handed back once each, and so is the constant
    // stored into a field of a number.
    const struct {
        const char* name;
        int64_t deopts;
    } kExpected[] = {{"grid", 4},          {"gridrange", 1},      {"gridmade", 2},   {"gridpast", 1},
                     {"statics", 2},       {"lengths", 3},
                     {"strings", 6},       {"counterstring", 1},  {"limitstring", 1}, {"elementindices", 3},
                     {"concat", 3},        {"strconst", 2},       {"numstring", 3},  {"numplusstr", 1},
                     {"strplusk", 1},      {"typedpops", 3},  {"remnumbers", 12}, {"remzero", 1},
                     {"doubles", 10}};
    for (const auto& e : kExpected) ExpectHandBacks(e.name, e.deopts);
}

TEST_F(VMRegisterTest, WithOverOneTargetRunsInTheRegisterForm)
{
    // A with over one instance, a struct, and one inside another runs in the register form (the struct's first
    // store, which makes its field, is handed back); the loops leave only their calls and other's reads to the stack
    // handlers. Any other target hands back its pushenv, on each pass: two instances (object index 7) the first
    // popenv of each pass too, and every instance left (-3) the same once; an id of none, of the destroyed instance
    // and noone only the pushenv, as the popenv that the stack handler jumps to restores in the register form. The
    // targets' records after the loops hand back the with over the destroyed one, once. A body that raises hands
    // back the statement that raises.
    const struct {
        const char* name;
        int64_t deopts;
        int32_t loopOnStack;  // the loop's instructions left to the stack handlers
    } kExpected[] = {{"withone", 1, 6},  {"withstruct", 1, 3}, {"withseveral", 11, 0}, {"withnone", 8, 3},
                     {"withgone", 6, 3}, {"witherror", 1, 0},  {"withnested", 1, 9}};
    for (const auto& e : kExpected) ExpectHandBacks(e.name, e.deopts, e.loopOnStack);
}

TEST_F(VMRegisterTest, ManyAppendsLeaveTheLiveBlocksFlat)
{
    // 5,000 passes that append to a string (started again every 100 passes) and store sums of strings over a
    // string, a number and an array, with a sum that its statement adds to again (handed back until the stack
    // handlers keep it): from one run to the next the memory manager holds no more.
    const std::string every100 = kI + "    push.i 100\n    mod.i.v\n    push.i.e 0\n    set.i.v eq\n    bf keep\n" +
                                 Set("s", Str("")) + Set("n", Num(1)) + Set("a", "    call.i vmtest_array 0\n") +
                                 "keep:\n";
    const Case appends = {"appends",
                          ".code appends locals=6\n" + Set("s", Str("")) +
                              Loop("top", "done", 5000,
                                   every100 + Set("s", Add(Local("s"), Str("ab"))) +
                                       Set("n", Add(Local("s"), Str(""))) + Set("a", Add(Str("x"), Local("s"))) +
                                       Set("t", Add(Add(Local("s"), Str("x")), Str("y")))) +
                              Local("t") + "    ret.v\n",
                          {}};
    int32_t translated;
    // The last pass's sum: the 100 appends since the string was started again, then x and y. Three branches a pass.
    std::string text;
    for (int k = 0; k < 100; k++) text += "ab";
    const std::string expected = "string \"" + text + "xy\" |  | | branches 15001";
    const int64_t deopts = g_VMRegisterStats.deopts;
    EXPECT_EQ(Outcome(appends, true, &translated), expected);
    EXPECT_GT(translated, 0);
    // The sum over the array, once every 100 passes; the sum added to again, 64 times before it is left to the
    // stack handlers.
    EXPECT_EQ(g_VMRegisterStats.deopts - deopts, 50 + 64);
    // The second run still grows the tables that loading a game keeps.
    EXPECT_EQ(Outcome(appends, true, &translated), expected);
    Live before = LiveNow();
    EXPECT_EQ(Outcome(appends, true, &translated), expected);
    EXPECT_LE(LiveNow(), before);
}

TEST_F(VMRegisterTest, LiteralsRunInTheRegisterForm)
{
    // The literals' loops leave only their records to the stack handlers (four or five instructions each). A literal
    // that takes an array from a local hands its statement back on each pass, and so does the one of an unset local,
    // which then raises; the pops into a global, self's field and a built-in variable that cannot be set run by
    // their own handlers after the literal is made. A name that is not a constant and an odd argument count are
    // not translated.
    const struct {
        const char* name;
        int64_t deopts;
        int32_t loopOnStack;
    } kExpected[] = {{"litempty", 0, 8},  {"litmembers", 0, 13}, {"litnested", 0, 4}, {"litmixed", 4, 8},
                     {"litpops", 0, 12},  {"litreadonly", 0, 5},  {"litshapes", 0, 19}};
    for (const auto& e : kExpected) ExpectHandBacks(e.name, e.deopts, e.loopOnStack);
}

TEST_F(VMRegisterTest, LiteralsUnderAProfileThatMarksCallsAreHandedBack)
{
    // The profile marks each built-in call: every literal statement goes to the stack handlers, which call the
    // built-ins inside their markers, and the outcome is the stack handlers' own.
    static int32_t s_opened = 0;
    const ProfileHooks savedHooks = g_ProfileHooks;
    g_ProfileHooks.begin = [](int32_t, int32_t) { s_opened++; };
    g_ProfileHooks.end = [] {};
    for (const Case& c : kCases)
        if (std::string(c.name) == "litnested") {
            int32_t translated;
            g_ProfileActive = true;
            s_opened = 0;
            const std::string stack = Outcome(c, false, &translated);
            const int32_t stackMarkers = s_opened;
            s_opened = 0;
            const int64_t before = g_VMRegisterStats.deopts;
            EXPECT_EQ(Outcome(c, true, &translated), stack);
            g_ProfileActive = false;
            EXPECT_EQ(g_VMRegisterStats.deopts - before, 3);
            EXPECT_EQ(s_opened, stackMarkers);
        }
    g_ProfileHooks = savedHooks;
}

TEST_F(VMRegisterTest, LiteralsInALoopLeaveTheLiveBlocksFlat)
{
    // 3,000 passes that each make a struct holding an array and an array holding that struct and a string: the
    // collector takes them all, so that from one run to the next it keeps no more objects and the memory manager
    // holds no more.
    const Case literals = {"litgarbage",
                           ".code litgarbage locals=5\n" + Set("s", Num(0)) + Set("t", Str("kept")) +
                               Loop("top", "done", 3000,
                                    Set("o", StructLiteral({{"x", kI}, {"y", NewArray({kI, Local("t")})}})) +
                                        Set("a", NewArray({Local("o"), Str("s")})) +
                                        Set("s", Local("s") + Local("o") + "    push.v stacktop.x\n    add.v.v\n")) +
                               Local("s") + "    ret.v\n",
                           {}};
    int32_t translated;
    const std::string expected = "number 4498500 |  | | branches 6001";
    const int64_t deopts = g_VMRegisterStats.deopts;
    EXPECT_EQ(Outcome(literals, true, &translated), expected);
    EXPECT_GT(translated, 0);
    EXPECT_EQ(g_VMRegisterStats.deopts - deopts, 0);
    EXPECT_EQ(Outcome(literals, true, &translated), expected);
    Live before = LiveNow();
    const int32_t objects = g_GCObjectCount;
    EXPECT_EQ(Outcome(literals, true, &translated), expected);
    EXPECT_LE(LiveNow(), before);
    EXPECT_EQ(g_GCObjectCount, objects);
}

TEST_F(VMRegisterTest, StatementsThatKeepFailingGoBackToTheStackHandlers)
{
    // The addition to an int32 fails 64 times, then its statement is left to the stack handlers for the other 36
    // passes of the loop.
    int32_t translated;
    int64_t deopts = g_VMRegisterStats.deopts, abandoned = g_VMRegisterStats.abandoned;
    const Case* abandon = nullptr;
    for (const Case& c : kCases)
        if (std::string(c.name) == "abandon") abandon = &c;
    ASSERT_TRUE(abandon);
    EXPECT_EQ(Outcome(*abandon, true, &translated), "number 104 |  | | branches 201");
    EXPECT_EQ(g_VMRegisterStats.deopts - deopts, 64);
    EXPECT_EQ(g_VMRegisterStats.abandoned - abandoned, 1);
}

TEST_F(VMRegisterTest, StatementsStartWhereTheStackFormHasNothingOfTheirs)
{
    ASSERT_TRUE(Load(R"(
.code map locals=2
    push.i.e 1
    conv.i.v
    pop.v.v local.a
    call.i vmtest_undefined 0
    popz.v
    push.l.v local.a
    pop.v.v local.b
    push.l.v local.b
    ret.v
)"));
    RValue r = Run("map");
    EXPECT_EQ(VMTest_Describe(r), "number 1");
    uint32_t starts[4] = {};
    ASSERT_EQ(VM_TranslatedStatements(Code("map")->bytecode, starts, 4), 2);
    // The store of the constant (bytes 0-15) and the copy after the call and its discard (bytes 28-43).
    EXPECT_EQ(starts[0], 0u);
    EXPECT_EQ(starts[1], 28u);
}

TEST_F(VMRegisterTest, RunsThatDoNotJumpWithinThemselvesStayOnTheStackHandlers)
{
    // A loop around a call: the statements before the loop's test, and the step with its jump back, would each be
    // entered and left on every pass; neither run is translated. The loop without the call is, whole.
    g_VMRegisterStraightRuns = false;
    const Case callLoop = {"callloop", R"(
.code callloop locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.s
)" + Loop("top", "done", 10, R"(    call.i vmtest_undefined 0
    popz.v
)") + R"(    push.l.v local.i
    ret.v
)", {}};
    int32_t translated;
    EXPECT_EQ(Outcome(callLoop, true, &translated), "number 10 |  | | branches 21");
    EXPECT_EQ(translated, 0);
    Outcome(kCases[0], true, &translated);
    EXPECT_EQ(translated, 7);
}

TEST_F(VMRegisterTest, RunsKeptForSelfsVariablesRunOnTheStackHandlersForAStructSelf)
{
    // A run without a jump that reaches only self's own variables is kept for an instance as self, whose variables
    // the stack handlers reach the general way; a struct as self runs it on the stack handlers' quick forms, each
    // statement's entry counted. A run that also reaches a global is entered whatever self is.
    g_VMRegisterStraightRuns = false;
    const Case selfOnly = {"selfonly", R"(
.code selfonly locals=0
    push.i.e 5
    conv.i.v
    pop.v.v self.n
    push.v self.n
    push.i.e 1
    add.i.v
    pop.v.v self.n
    push.v self.n
    ret.v
)", {}, true};
    const Case withGlobal = {"withglobal", R"(
.code withglobal locals=0
    push.i.e 5
    conv.i.v
    pop.v.v self.n
    push.v self.n
    push.i.e 1
    add.i.v
    pop.v.v global.g
    push.v global.g
    ret.v
)", {}, true};
    // The statements of a run kept for self's variables that stand before its first or after its last statement
    // reaching them are left out of it (an argument stored into a local, a local's step).
    const Case selfBetween = {"selfbetween", R"(
.code selfbetween args=1 locals=1
    push.v argscope.#0
    pop.v.v local.y
    push.i.e 2
    conv.i.v
    pop.v.v self.n
    push.v self.n
    push.l.v local.y
    add.v.v
    pop.v.v self.n
    push.l.v local.y
    push.i.e 2
    add.i.v
    pop.v.v local.y
    push.v self.n
    push.l.v local.y
    add.v.v
    ret.v
)", {3}, true};
    struct Expect {
        const Case& c;
        int64_t structSelves;
        int32_t translated;
        const char* result;
    };
    for (const Expect& e : {Expect{selfOnly, 2, 2, "number 6"}, Expect{withGlobal, 0, 2, "number 6"},
                            Expect{selfBetween, 2, 2, "number 10"}}) {
        int32_t translated = 0;
        const int64_t before = g_VMRegisterStats.structSelves;
        const std::string registers = Outcome(e.c, true, &translated);
        EXPECT_EQ(g_VMRegisterStats.structSelves - before, e.structSelves) << e.c.name;
        EXPECT_EQ(translated, e.translated) << e.c.name;
        EXPECT_EQ(registers, Outcome(e.c, false, &translated)) << e.c.name;
        EXPECT_EQ(registers, std::string(e.result) + " |  | | branches 0") << e.c.name;
    }
}

TEST_F(VMRegisterTest, TheLastLoopsInstructionsOnTheStackHandlersAreCounted)
{
    // The call and its discard are the only instructions of the loop around a call left to the stack handlers,
    // unless its runs are not kept (then all 11 are); none of the plain loop's are, all of them on the stack
    // handlers alone, and a program without a backward b has no loop to count.
    const Case callLoop = {"callloop", ".code callloop locals=2\n" + Set("s", Num(0)) +
                                           Loop("top", "done", 10, "    call.i vmtest_undefined 0\n    popz.v\n") +
                                           Local("i") + "    ret.v\n",
                           {}};
    const Case straight = {"straight", ".code straight locals=1\n" + Set("s", Num(4)) + Local("s") + "    ret.v\n", {}};
    const struct {
        const Case* program;
        bool registers, straightRuns;
        int32_t left, loop;
    } kTable[] = {{&callLoop, true, true, 2, 11},   {&callLoop, true, false, 11, 11}, {&kCases[0], true, false, 0, 19},
                  {&kCases[0], false, false, 19, 19}, {&straight, true, true, 0, 0}};
    for (const auto& t : kTable) {
        g_VMRegisterStraightRuns = t.straightRuns;
        int32_t translated, loop = -1;
        Outcome(*t.program, t.registers, &translated);
        EXPECT_EQ(VM_LoopStackInstructions(Code(t.program->name)->bytecode, &loop), t.left) << t.program->name;
        EXPECT_EQ(loop, t.loop) << t.program->name;
    }
}

// Loops over locals, elements of a local array and fields of a struct in a local run wholly in the register form
// under the usual rule for which runs are kept: none of the last loop's instructions is left to the stack handlers,
// no statement is handed back but the first store that makes the array or the field, and each gives what the stack
// handlers alone give.
TEST_F(VMRegisterTest, LocalElementAndFieldLoopsRunWhollyInTheRegisterForm)
{
    const std::string fill = Loop("fill", "filled", 20, kI + kI + "    conv.v.i\n    pop.v.v local.a[]\n");
    const std::string makeStruct = "    call.i vmtest_struct 0\n    pop.v.v local.o\n" + Num(1) +
                                   "    push.l.v local.o\n    pop.v.v stacktop.x\n";
    const std::string oX = "    push.l.v local.o\n    push.v stacktop.x\n";
    const std::string toOX = "    push.l.v local.o\n    pop.v.v stacktop.x\n";
    const struct {
        Case c;
        int64_t deopts;
    } kLoops[] = {
        // s = s + i * 3 and s = s - i / 4: a local with a local combined with a constant.
        {{"accumulate", ".code accumulate locals=2\n" + Set("s", Num(0)) +
                           Loop("top", "done", 50,
                                Set("s", Local("s") + kI + "    push.i.e 3\n    mul.i.v\n    add.v.v\n") +
                                    Set("s", Local("s") + kI + "    push.i.e 4\n    div.i.v\n    sub.v.v\n")) +
                           Local("s") + "    ret.v\n",
          {}},
         0},
        // t = i + s, s = t * i mod 1000: two locals combined, into another local.
        {{"twolocals", ".code twolocals locals=3\n" + Set("s", Num(1)) +
                          Loop("top", "done", 50,
                               Set("t", kI + Local("s") + "    add.v.v\n") +
                                   Set("s", Local("t") + kI + "    mul.v.v\n    push.i 1000\n    mod.i.v\n")) +
                          Local("s") + "    ret.v\n",
          {}},
         0},
        // a[i] = i, then s = s + a[i] and x = a[i].
        {{"elementsum", ".code elementsum locals=4\n" + fill + Set("s", Num(0)) +
                           Loop("top", "done", 20,
                                Set("s", Local("s") + kI + "    conv.v.i\n    push.v local.a[]\n    add.v.v\n") +
                                    Set("x", kI + "    conv.v.i\n    push.v local.a[]\n")) +
                           Add(Local("s"), Local("x")) + "    ret.v\n",
          {}},
         1},
        // o.x = o.x + 2, s = o.x, o.x = s + i.
        {{"fieldstep", ".code fieldstep locals=3\n" + makeStruct +
                          Loop("top", "done", 30,
                               oX + "    push.i.e 2\n    add.i.v\n" + toOX + Set("s", oX) +
                                   Add(Local("s"), kI) + toOX) +
                          oX + "    ret.v\n",
          {}},
         1},
    };
    g_VMRegisterStraightRuns = false;
    for (const auto& [c, deopts] : kLoops) {
        int32_t translated, loop;
        const std::string stack = Outcome(c, false, &translated);
        const int64_t before = g_VMRegisterStats.deopts;
        EXPECT_EQ(Outcome(c, true, &translated), stack) << c.name;
        EXPECT_EQ(g_VMRegisterStats.deopts - before, deopts) << c.name;
        EXPECT_GT(translated, 0) << c.name;
        EXPECT_EQ(VM_LoopStackInstructions(Code(c.name)->bytecode, &loop), 0) << c.name;
        EXPECT_GT(loop, 0) << c.name;
    }
}

TEST_F(VMRegisterTest, PumpRunsWithTheFrameAtTheStackBranch)
{
    // 4,096 branches reach the hook inside a translated loop: it finds the frame at the loop's bf or b, and the
    // loop goes on to its end on the stack handlers. The loop's b and its test run as one instruction, and the
    // hook is reached at either of them: from a count of 0 the 4,096th branch is the b at the end of the 2,048th
    // pass, from a count of 1 the bf of that pass. A count one short of wrapping reaches the hook at once, and
    // again at the bf of pass 2,049 (its last pump).
    static int pumps;
    static uint32_t pumpedAt;
    const struct {
        uint32_t start;
        uint32_t opcode;
        int pumps;
    } kStarts[] = {{0, OP_B, 1}, {1, OP_BF, 1}, {UINT32_MAX, OP_BF, 2}};
    ASSERT_TRUE(Load(std::string(kCases[0].text).replace(kCases[0].text.find("1000"), 4, "3000")));
    for (const auto& start : kStarts) {
        pumps = 0;
        g_VMBranchCount = start.start;
        g_VMPumpHook = [] {
            pumps++;
            const VMFrame* f = g_VMCurrentFrame;
            pumpedAt = f->currentInstruction;
            EXPECT_EQ(f->position, f->currentInstruction + 4);
            EXPECT_EQ(f->handlerIndex, (uint32_t)VMFrame_OffsetMap(f)[f->currentInstruction / 4] + 1);
        };
        RValue r = Run("loop");
        g_VMPumpHook = nullptr;
        EXPECT_EQ(pumps, start.pumps) << start.start;
        const uint8_t* code = Code("loop")->bytecode->code;
        EXPECT_EQ(VMWord_Opcode(VM_Read<uint32_t>(code + pumpedAt)), start.opcode) << start.start;
        EXPECT_EQ(g_VMBranchCount, 6001u + start.start);
        double sum = 0;
        for (int i = 0; i < 3000; i++) sum += i % 7 - 1;
        EXPECT_EQ(VMTest_Describe(r), VMTest_Describe(RValue_Real(sum)));
    }
}

TEST_F(VMRegisterTest, TranslationReadsEachInstructionABoundedNumberOfTimes)
{
    // 3,000 pairs of pushes, then the additions: the stack never comes back to empty until the end, and a search
    // for a statement from each push that read on to the end would make millions of reads. Each stops once the
    // stack is deeper than a statement can be, so the translator's work grows with the code's length.
    const int n = 3000;
    std::string text = ".code pushes locals=2\n    push.i.e 1\n    conv.i.v\n    pop.v.v local.a\n    push.i.e 2\n"
                       "    conv.i.v\n    pop.v.v local.b\n";
    for (int i = 0; i < n; i++) text += "    push.l.v local.a\n    push.l.v local.b\n";
    for (int i = 0; i < 2 * n - 1; i++) text += "    add.v.v\n";
    text += "    ret.v\n";
    const int64_t before = g_VMRegisterStats.examined, instructions = 4 * n + 6;
    ASSERT_TRUE(Load(text));
    RValue r = Run("pushes");
    EXPECT_EQ(VMTest_Describe(r), "number 9000");
    EXPECT_GT(g_VMRegisterStats.examined - before, instructions);
    EXPECT_LE(g_VMRegisterStats.examined - before, 20 * instructions);
}

TEST_F(VMRegisterTest, ALengthBuiltInExchangedAfterTranslationIsCalled)
{
    int32_t id;
    ASSERT_TRUE(Function_Find("array_length", &id));
    const Case* lengths = nullptr;
    for (const Case& c : kCases)
        if (std::string(c.name) == "lengths") lengths = &c;
    ASSERT_TRUE(lengths && Load(lengths->text));
    std::string error;
    RValue r = Run("lengths", &error, {});
    EXPECT_EQ(VMTest_Describe(r), "number 73") << error;
    RValue_Free(&r);
    ASSERT_GT(VM_TranslatedStatements(Code("lengths")->bytecode, nullptr, 0), 0);
    // The table's entry exchanged for another function: the translated calls reach it.
    BuiltinFunction* saved = BuiltinFunctionTable[id].function;
    BuiltinFunctionTable[id].function = [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
        result = RValue_Real(100);
    };
    r = Run("lengths", &error, {});
    BuiltinFunctionTable[id].function = saved;
    // 10 passes of 100 + 5 characters, 3 of 100 + the one digit of i.
    EXPECT_EQ(VMTest_Describe(r), "number 1353") << error;
    RValue_Free(&r);
}
// The loops around calls give what their code says in both forms: the with's four stores, the counter the test's
// call stopped at 5, and the loop the throw left at i = 3 with the caught 4 and the sum of its four passes.
TEST_F(VMRegisterTest, LoopsAroundCallsLeaveWhereTheirCallsTakeThem)
{
    for (const Case& c : kCases)
        if (std::string(c.name) == "rcallloops")
            for (bool registers : {false, true}) {
                int32_t translated;
                EXPECT_EQ(Outcome(c, registers, &translated),
                          "number 6 |  | number 0 number 1 number 2 number 3 number 3 number 5 number 3 number 4 "
                          "number 6 | branches 31")
                    << registers;
            }
}
