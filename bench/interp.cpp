// The interpreter against Lua 5.4 on the same programs, in one run: a 30-million-iteration loop summing i mod 7
// into a local, and a loop filling and then summing a 1,000,000-element array, each in two compiled forms (the
// short forms and the general ones, tools/lib/GeneralForm.h); rows of one family of forms each; and two whole
// programs, a walk over a 2-D grid and an instance's Step over its own x and y. Prints our time over Lua's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tools/lib/GeneralForm.h"
#include "bench/BenchGame.h"
#include "bench/LuaPeer.h"
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/vm/VM.h"
#include "script/vm/VMRegister.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"

namespace {

// Compiled form of: var s = 0; for (var i = 0; i < 30000000; i++) s += i mod 7; return s;
const char* kLoop = R"(
.code loop locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 30000000
    set.i.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    push.i.e 7
    mod.i.v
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
)";

// var a; for (i = 0; i < 1000000; i++) a[i] = i; var s = 0; for (i = 0; i < 1000000; i++) s += a[i]; return s;
const char* kArray = R"(
.code arrays locals=3
    push.i.e 0
    conv.i.v
    pop.v.v local.i
fill:
    push.l.v local.i
    push.i 1000000
    set.i.v lt
    bf filled
    push.l.v local.i
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b fill
filled:
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
sum:
    push.l.v local.i
    push.i 1000000
    set.i.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b sum
done:
    push.l.v local.s
    ret.v
)";

// Form rows: each loop runs one family of forms, the same loop on both sides (its marginal cost against Lua's):
//   forms    t = i * a + b; s = t (three-operand statements and a copy between locals)
//   globals  global.g = global.g + i
//   nested   o.a.b = o.a.b + 1 (a field of a struct held in a field)
//   elements b[k] = b[k] + 1 with k = i mod 100 (an element store of a computed value at a computed index)
//   truth    if (i mod 10 > 3 and i mod 10 < 8) s = s + 1 (comparisons as truth values, and, a branch on it)
//   statics  static.n = static.n + i (a static of the running code)
//   lengths  s = s + array_length(a) + string_length(t) (the length built-ins)
//   strings  v = t; if (v == t) s = s + 1; if (v < u) s = s + 1 (a string copied between locals, compared twice)
//   appends  s = s + "ab"; t = s + u; every 64th pass n = n + string_length(t), s = "" (a string constant appended,
//            two strings added, a constant copied)
//   grid     (whole program) a 100 x 100 2-D array filled, then walked 100 times by two nested loops that read
//            and write each element
//   stepxy   (whole program) an instance's Step over its own x and y: x = x + 1; y = y + 2 (self an instance)
//   convs    if (i mod 4) s = s + 1.5; s = s + 100000; h = real(i) * 0.5 (conv.v.b before a branch, push.d, a
//            32-bit push.i, the conv forms between a value and a double)
//   pops     o.f = 3 (pop.v.i stacktop.f of a 32-bit constant); t = i + o.f (pop.i.v local.t); s = s + t
//   fields   o.f = i; w = o.f; s = s + w (a local stored into a field, a field read into a local)
//   grow     a[array_length(a)] = i (an array grown at its length, to 1,000,000 elements)
//   literals o = {x: i, y: 2}; a = [i, 1, 2]; s = s + o.x + a[2] (struct and array literals)
//   rem      s = s + i rem 7 (the integer quotient)
//   with     with (o) x = x + 1 for o the instance (self an instance, its id in a local)
struct FormRow {
    const char* name;
    const char* text;
    const char* lua;
    bool whole = false;     // a whole program (target 1.2) rather than one family of forms (target 1.5)
    bool instance = false;  // run with the benchmark's instance as self
};
const FormRow kFormRows[] = {
    {"forms", R"(
.code forms locals=5
    push.i.e 3
    conv.i.v
    pop.v.v local.a
    push.i.e 5
    conv.i.v
    pop.v.v local.b
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.l.v local.i
    push.l.v local.a
    mul.v.v
    push.l.v local.b
    add.v.v
    pop.v.v local.t
    push.l.v local.t
    pop.v.v local.s
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)",
     "local a, b, t, s = 3, 5, 0, 0 local i = 0 while i < 10000000 do t = i * a + b s = t i = i + 1 end return s"},
    {"globals", R"(
.code globals locals=1
    push.i.e 0
    conv.i.v
    pop.v.v global.g
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.v global.g
    push.l.v local.i
    add.v.v
    pop.v.v global.g
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.v global.g
    ret.v
)",
     "g = 0 local i = 0 while i < 10000000 do g = g + i i = i + 1 end return g"},
    {"nested", R"(
.code nested locals=3
    push.i.e 0
    conv.i.v
    push.s "b"
    conv.s.v
    call.i @@NewObject@@ 2
    push.s "a"
    conv.s.v
    call.i @@NewObject@@ 2
    pop.v.v local.o
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.l.v local.o
    push.v stacktop.a
    push.v stacktop.b
    push.i.e 1
    add.i.v
    push.l.v local.o
    push.v stacktop.a
    pop.v.v stacktop.b
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.o
    push.v stacktop.a
    push.v stacktop.b
    ret.v
)",
     "local o = {a = {b = 0}} local i = 0 while i < 10000000 do o.a.b = o.a.b + 1 i = i + 1 end return o.a.b"},
    {"elements", R"(
.code elements locals=3
    push.i.e 0
    conv.i.v
    pop.v.v local.i
fill:
    push.l.v local.i
    push.i 100
    set.i.v lt
    bf filled
    push.i.e 0
    conv.i.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.b[]
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b fill
filled:
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.l.v local.i
    push.i 100
    mod.i.v
    pop.v.v local.k
    push.l.v local.k
    conv.v.i
    push.v local.b[]
    push.i.e 1
    add.i.v
    push.l.v local.k
    conv.v.i
    pop.v.v local.b[]
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.i 57
    conv.i.v
    conv.v.i
    push.v local.b[]
    ret.v
)",
     "local b = {} for i = 0, 99 do b[i] = 0 end local i = 0 "
     "while i < 10000000 do local k = i % 100 b[k] = b[k] + 1 i = i + 1 end return b[57]"},
    {"truth", R"(
.code truth locals=3
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.l.v local.i
    push.i 10
    mod.i.v
    pop.v.v local.m
    push.l.v local.m
    push.i.e 3
    set.i.v gt
    push.l.v local.m
    push.i.e 8
    set.i.v lt
    and.b.b
    bf next
    push.l.v local.s
    push.i.e 1
    add.i.v
    pop.v.v local.s
next:
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)",
     "local s = 0 local i = 0 while i < 10000000 do local m = i % 10 "
     "if m > 3 and m < 8 then s = s + 1 end i = i + 1 end return s"},
    {"statics", R"(
.code statics locals=1
    isstaticok.e
    bt ready
    push.i.e 0
    conv.i.v
    pop.v.v static.n
    setstatic.e
ready:
    push.i.e 0
    conv.i.v
    pop.v.v static.n
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.v static.n
    push.l.v local.i
    add.v.v
    pop.v.v static.n
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.v static.n
    ret.v
)",
     "local st = {n = 0} local i = 0 while i < 10000000 do st.n = st.n + i i = i + 1 end return st.n"},
    {"lengths", R"(
.code lengths locals=4
    push.i.e 10
    conv.i.v
    call.i array_create 1
    pop.v.v local.a
    push.s "hello world"
    conv.s.v
    pop.v.v local.t
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.l.v local.s
    push.l.v local.a
    call.i array_length 1
    add.v.v
    push.l.v local.t
    call.i string_length 1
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
)",
     "local a = {} for k = 1, 10 do a[k] = 0 end local t = 'hello world' local s = 0 local i = 0 "
     "while i < 10000000 do s = s + #a + #t i = i + 1 end return s"},
    {"strings", R"(
.code strings locals=5
    push.s "abc"
    conv.s.v
    pop.v.v local.t
    push.s "abd"
    conv.s.v
    pop.v.v local.u
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.l.v local.t
    pop.v.v local.v
    push.l.v local.v
    push.l.v local.t
    set.v.v eq
    bf ne
    push.l.v local.s
    push.i.e 1
    add.i.v
    pop.v.v local.s
ne:
    push.l.v local.v
    push.l.v local.u
    set.v.v lt
    bf next
    push.l.v local.s
    push.i.e 1
    add.i.v
    pop.v.v local.s
next:
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)",
     "local t, u = 'abc', 'abd' local s = 0 local v local i = 0 while i < 10000000 do v = t "
     "if v == t then s = s + 1 end if v < u then s = s + 1 end i = i + 1 end return s"},
    {"appends", R"(
.code appends locals=6
    push.s ""
    conv.s.v
    pop.v.v local.s
    push.s "xy"
    conv.s.v
    pop.v.v local.u
    push.i.e 0
    conv.i.v
    pop.v.v local.n
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 1000000
    set.i.v lt
    bf done
    push.l.v local.s
    push.s "ab"
    conv.s.v
    add.v.v
    pop.v.v local.s
    push.l.v local.s
    push.l.v local.u
    add.v.v
    pop.v.v local.t
    push.l.v local.i
    push.i 64
    mod.i.v
    push.i 63
    set.i.v eq
    bf next
    push.l.v local.n
    push.l.v local.t
    call.i string_length 1
    add.v.v
    pop.v.v local.n
    push.s ""
    conv.s.v
    pop.v.v local.s
next:
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.n
    ret.v
)",
     "local s, u = '', 'xy' local n = 0 local t local i = 0 while i < 1000000 do s = s .. 'ab' t = s .. u "
     "if i % 64 == 63 then n = n + #t s = '' end i = i + 1 end return n"},
    {"grid", R"(
.code grid locals=4
    push.i.e 0
    conv.i.v
    call.i array_create 1
    pop.v.v local.g
    push.i.e 0
    conv.i.v
    pop.v.v local.i
fi:
    push.l.v local.i
    push.i 100
    set.i.v lt
    bf filled
    push.i.e 0
    conv.i.v
    pop.v.v local.j
fj:
    push.l.v local.j
    push.i 100
    set.i.v lt
    bf fnext
    push.l.v local.i
    push.l.v local.j
    add.v.v
    push.v local.g
    push.l.v local.i
    conv.v.i
    pushac.e
    push.l.v local.j
    conv.v.i
    popaf.e
    push.l.v local.j
    push.i.e 1
    add.i.v
    pop.v.v local.j
    b fj
fnext:
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b fi
filled:
    push.i.e 0
    conv.i.v
    pop.v.v local.p
pp:
    push.l.v local.p
    push.i 100
    set.i.v lt
    bf done
    push.i.e 0
    conv.i.v
    pop.v.v local.i
pi:
    push.l.v local.i
    push.i 100
    set.i.v lt
    bf pnext
    push.i.e 0
    conv.i.v
    pop.v.v local.j
pj:
    push.l.v local.j
    push.i 100
    set.i.v lt
    bf inext
    push.v local.g
    push.l.v local.i
    conv.v.i
    pushaf.e
    push.l.v local.j
    conv.v.i
    pushaf.e
    push.i.e 1
    add.i.v
    push.v local.g
    push.l.v local.i
    conv.v.i
    pushac.e
    push.l.v local.j
    conv.v.i
    popaf.e
    push.l.v local.j
    push.i.e 1
    add.i.v
    pop.v.v local.j
    b pj
inext:
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b pi
pnext:
    push.l.v local.p
    push.i.e 1
    add.i.v
    pop.v.v local.p
    b pp
done:
    push.v local.g
    push.i 57
    pushaf.e
    push.i 42
    pushaf.e
    ret.v
)",
     "local g = {} for i = 0, 99 do local r = {} g[i] = r for j = 0, 99 do r[j] = i + j end end "
     "for p = 1, 100 do for i = 0, 99 do for j = 0, 99 do g[i][j] = g[i][j] + 1 end end end return g[57][42]",
     true},
    {"stepxy", R"(
.code stepxy locals=1
    push.i.e 0
    conv.i.v
    pop.v.v self.x
    push.i.e 0
    conv.i.v
    pop.v.v self.y
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 2000000
    set.i.v lt
    bf done
    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
    push.v self.y
    push.i.e 2
    add.i.v
    pop.v.v self.y
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.v self.x
    push.v self.y
    add.v.v
    ret.v
)",
     "local o = {x = 0, y = 0} for i = 1, 2000000 do o.x = o.x + 1 o.y = o.y + 2 end return o.x + o.y", true, true},
    {"convs", R"(
.code convs locals=3
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.h
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.l.v local.i
    push.i.e 4
    mod.i.v
    conv.v.b
    bf whole
    push.l.v local.s
    push.d 1.5
    add.d.v
    pop.v.v local.s
whole:
    push.l.v local.s
    push.i 100000
    add.i.v
    pop.v.v local.s
    push.l.v local.i
    conv.v.d
    push.d 0.5
    mul.d.d
    conv.d.v
    pop.v.v local.h
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    push.l.v local.h
    add.v.v
    ret.v
)",
     "local s, h = 0, 0 local i = 0 while i < 10000000 do if i % 4 ~= 0 then s = s + 1.5 end s = s + 100000 "
     "h = i * 0.5 i = i + 1 end return s + h"},
    {"pops", R"(
.code pops locals=4
    push.i.e 0
    conv.i.v
    push.s "f"
    conv.s.v
    call.i @@NewObject@@ 2
    pop.v.v local.o
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.i 3
    push.l.v local.o
    pop.v.i stacktop.f
    push.l.v local.i
    push.l.v local.o
    push.v stacktop.f
    add.v.v
    pop.i.v local.t
    push.l.v local.s
    push.l.v local.t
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
)",
     "local o = {f = 0} local s, t = 0, 0 local i = 0 while i < 10000000 do o.f = 3 t = i + o.f s = s + t "
     "i = i + 1 end return s"},
    {"fields", R"(
.code fields locals=4
    push.i.e 0
    conv.i.v
    push.s "f"
    conv.s.v
    call.i @@NewObject@@ 2
    pop.v.v local.o
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.l.v local.i
    push.l.v local.o
    pop.v.v stacktop.f
    push.l.v local.o
    push.v stacktop.f
    pop.v.v local.w
    push.l.v local.s
    push.l.v local.w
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
)",
     "local o = {f = 0} local s, w = 0, 0 local i = 0 while i < 10000000 do o.f = i w = o.f s = s + w "
     "i = i + 1 end return s"},
    {"grow", R"(
.code grow locals=2
    push.i.e 0
    conv.i.v
    call.i array_create 1
    pop.v.v local.a
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 1000000
    set.i.v lt
    bf done
    push.l.v local.i
    push.l.v local.a
    call.i array_length 1
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.l.v local.a
    call.i array_length 1
    push.i 500000
    conv.i.v
    conv.v.i
    push.v local.a[]
    add.v.v
    ret.v
)",
     "local a = {} local i = 0 while i < 1000000 do a[#a + 1] = i i = i + 1 end return #a + a[500001]"},
    {"literals", R"(
.code literals locals=4
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 1000000
    set.i.v lt
    bf done
    push.i.e 2
    conv.i.v
    push.s "y"
    conv.s.v
    push.l.v local.i
    push.s "x"
    conv.s.v
    call.i @@NewObject@@ 4
    pop.v.v local.o
    push.i.e 2
    conv.i.v
    push.i.e 1
    conv.i.v
    push.l.v local.i
    call.i @@NewBVLArray@@ 3
    pop.v.v local.a
    push.l.v local.s
    push.l.v local.o
    push.v stacktop.x
    add.v.v
    push.i.e 2
    conv.i.v
    conv.v.i
    push.v local.a[]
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
)",
     "local s = 0 local i = 0 while i < 1000000 do local o = {x = i, y = 2} local a = {i, 1, 2} "
     "s = s + o.x + a[3] i = i + 1 end return s"},
    {"rem", R"(
.code rem locals=2
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 10000000
    set.i.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    push.i.e 7
    rem.i.v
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
)",
     "local s = 0 local i = 0 while i < 10000000 do s = s + i // 7 i = i + 1 end return s"},
    {"with", R"(
.code with locals=2
    push.v self.id
    pop.v.v local.o
    push.i.e 0
    conv.i.v
    pop.v.v self.x
    push.i.e 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.i 1000000
    set.i.v lt
    bf done
    push.l.v local.o
    conv.v.i
    pushenv wend
wbody:
    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
wend:
    popenv wbody
    push.l.v local.i
    push.i.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.v self.x
    ret.v
)",
     "local o = {x = 0} local i = 0 while i < 1000000 do local w = o w.x = w.x + 1 i = i + 1 end return o.x", false,
     true},
};

const char* kLuaLoop = "local s = 0 for i = 0, 30000000 - 1 do s = s + i % 7 end return s";
const char* kLuaLoopWhile = "local s = 0 local i = 0 while i < 30000000 do s = s + i % 7 i = i + 1 end return s";
const char* kLuaArray = "local a = {} for i = 0, 1000000 - 1 do a[i] = i end "
                        "local s = 0 for i = 0, 1000000 - 1 do s = s + a[i] end return s";

// The program with "_stack" after each code block's name.
std::string StackCopy(const std::string& program)
{
    return std::regex_replace(program, std::regex("(\\.code [a-z_]+)"), "$1_stack");
}

struct Program {
    std::map<std::string, int> index;
    std::map<std::string, CodeBlock*> codes;
    CInstance* instance = nullptr;  // self of the rows that run on an instance
};

Program& Loaded()
{
    static Program p;
    static bool done = false;
    if (done) return p;
    done = true;
    std::string text = std::string(kLoop) + kArray + GeneralForm(kLoop) + GeneralForm(kArray);
    // The same programs once more, run on the stack handlers alone (not translated to the register form).
    text += StackCopy(kLoop) + StackCopy(kArray) + StackCopy(GeneralForm(kLoop)) + StackCopy(GeneralForm(kArray));
    for (const FormRow& row : kFormRows) text += std::string(row.text) + StackCopy(row.text);
    // One object type whose events do nothing, for the instance the instance rows run on.
    text += ".code bench_event\n    exit.i\n";
    BenchGame_LoadObjects(text.c_str(), {{"obj_bench", "bench_event", "bench_event"}}, &p.index);
    for (auto& [name, i] : p.index) p.codes[name] = new CodeBlock((uint32_t)i);
    p.instance = Instance_CreateDepth(0, 0, 0, 0, nullptr, nullptr);
    return p;
}

double RunOurs(const std::string& name, bool instance = false)
{
    RValue r = RValue_Undefined();
    CInstance* self = instance ? Loaded().instance : nullptr;
    // A "_stack" block is predecoded on its first run without the register form.
    bool stack = name.size() > 6 && name.compare(name.size() - 6, 6, "_stack") == 0;
    bool saved = g_VMRegisterForm;
    if (stack) g_VMRegisterForm = false;
    VM_Execute(Loaded().codes[name], self, self, &r, nullptr, 0, nullptr);
    g_VMRegisterForm = saved;
    double v = r.real;
    RValue_Free(&r);
    GC_CollectAll();
    return v;
}


void BM_Ours_LoopMod7(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(RunOurs("loop"));
}
void BM_Ours_LoopMod7_General(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(RunOurs("loop_general"));
}
void BM_Ours_LoopMod7_Stack(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(RunOurs("loop_stack"));
}
void BM_Ours_LoopMod7_General_Stack(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(RunOurs("loop_general_stack"));
}
void BM_Lua_LoopMod7(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(LuaPeer_Run(kLuaLoop));
}
void BM_Lua_LoopMod7_While(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(LuaPeer_Run(kLuaLoopWhile));
}
void BM_Ours_ArrayFillSum(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(RunOurs("arrays"));
}
void BM_Ours_ArrayFillSum_General(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(RunOurs("arrays_general"));
}
void BM_Ours_ArrayFillSum_Stack(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(RunOurs("arrays_stack"));
}
void BM_Ours_ArrayFillSum_General_Stack(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(RunOurs("arrays_general_stack"));
}
void BM_OursProgram(benchmark::State& state, std::string name, bool instance)
{
    for (auto _ : state) benchmark::DoNotOptimize(RunOurs(name, instance));
}
void BM_LuaProgram(benchmark::State& state, const char* source)
{
    for (auto _ : state) benchmark::DoNotOptimize(LuaPeer_Run(source));
}
void BM_Lua_ArrayFillSum(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(LuaPeer_Run(kLuaArray));
}

// Three repetitions each: on a loaded machine the fastest of them is the figure least disturbed by other work,
// for our programs and Lua's alike.
BENCHMARK(BM_Ours_LoopMod7)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Ours_LoopMod7_General)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Ours_LoopMod7_Stack)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Ours_LoopMod7_General_Stack)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Lua_LoopMod7)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Lua_LoopMod7_While)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Ours_ArrayFillSum)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Ours_ArrayFillSum_General)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Ours_ArrayFillSum_Stack)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Ours_ArrayFillSum_General_Stack)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
BENCHMARK(BM_Lua_ArrayFillSum)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);

// Keeps each benchmark's fastest time per iteration (over its repetitions) for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) {
                std::string name = r.benchmark_name();
                std::string key = name.substr(0, name.find('/'));
                double t = r.GetAdjustedRealTime();
                if (!times.count(key) || t < times[key]) times[key] = t;
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

// What the register form made of one program: whether its timed loop (its last) runs translated or falls back to
// the stack handlers, its statements translated, the instructions it left to the stack handlers (the setup and the
// return among them) and the statements that failed checks handed back at run time.
void PrintRowStats(const std::string& name, const VMRegisterStats& before, const VMRegisterStats& after)
{
    int32_t loop = 0;
    const int32_t left = VM_LoopStackInstructions(Loaded().codes[name]->bytecode, &loop);
    if (left) printf("  %s falls back: %d of its loop's %d instructions run on the stack handlers; ", name.c_str(),
                     left, loop);
    else printf("  %s: its loop runs translated; ", name.c_str());
    printf("%lld statements translated, %lld instructions left to the stack handlers, %lld statements handed back "
           "at run time\n",
           (long long)(after.statements - before.statements), (long long)(after.fallbacks - before.fallbacks),
           (long long)(after.deopts - before.deopts));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Loaded();
    // --run=NAME runs one program once (ours by its code block's name, Lua's as lua:loop, lua:arrays or lua: and a
    // form row's name) and prints its result: a single run for an instruction count (valgrind --tool=callgrind).
    if (argc == 2 && strncmp(argv[1], "--run=", 6) == 0) {
        std::string name = argv[1] + 6;
        std::map<std::string, const char*> lua = {{"lua:loop", kLuaLoop}, {"lua:arrays", kLuaArray}};
        for (const FormRow& row : kFormRows) lua[std::string("lua:") + row.name] = row.lua;
        if (lua.count(name)) printf("%.0f\n", LuaPeer_Run(lua.at(name)));
        else if (Loaded().codes.count(name)) {
            bool instance = false;
            for (const FormRow& row : kFormRows)
                if (row.instance && name.rfind(row.name, 0) == 0) instance = true;
            const VMRegisterStats before = g_VMRegisterStats;
            printf("%.0f\n", RunOurs(name, instance));
            PrintRowStats(name, before, g_VMRegisterStats);
        }
        else return 1;
        return 0;
    }
    // The programs must agree before their times mean anything. With a --benchmark_filter only the programs it
    // selects are checked, so that a profile of one program (with --benchmark_list_tests) holds only its run.
    const std::string filter = benchmark::GetBenchmarkFilter();
    auto selected = [&](const char* name) {
        return filter.empty() || filter == "all" || filter == "." || std::regex_search(name, std::regex(filter));
    };
    if (filter.empty() || filter == "all" || filter == ".") {
        double ours = RunOurs("loop"), lua = LuaPeer_Run(kLuaLoop);
        double oursA = RunOurs("arrays"), luaA = LuaPeer_Run(kLuaArray);
        double oursG = RunOurs("loop_general"), oursAG = RunOurs("arrays_general");
        printf("results: loop %.0f, general form %.0f (Lua %.0f); array %.0f, general form %.0f (Lua %.0f)\n", ours,
               oursG, lua, oursA, oursAG, luaA);
        if (ours != lua || oursA != luaA || oursG != lua || oursAG != luaA) return 1;
    } else {
        const struct { const char* bench; const char* ours; const char* lua; } kChecks[] = {
            {"BM_Ours_LoopMod7", "loop", kLuaLoop},
            {"BM_Ours_LoopMod7_General", "loop_general", kLuaLoop},
            {"BM_Ours_ArrayFillSum", "arrays", kLuaArray},
            {"BM_Ours_ArrayFillSum_General", "arrays_general", kLuaArray},
        };
        for (const auto& c : kChecks) {
            if (!selected(c.bench)) continue;
            double ours = RunOurs(c.ours), lua = LuaPeer_Run(c.lua);
            printf("result %s %.0f (Lua %.0f)\n", c.ours, ours, lua);
            if (ours != lua) return 1;
        }
    }
    // The form rows, each on the register form, on the stack handlers alone and in Lua; checked first.
    for (const FormRow& row : kFormRows) {
        std::string ours = std::string("BM_Ours_Form_") + row.name, stack = ours + "_Stack";
        if (!selected(ours.c_str()) && !selected(stack.c_str())) continue;
        // The row's first run translates its code: the statistics it adds are the row's own.
        const VMRegisterStats before = g_VMRegisterStats;
        double r = RunOurs(row.name, row.instance);
        const VMRegisterStats after = g_VMRegisterStats;
        double rs = RunOurs(std::string(row.name) + "_stack", row.instance);
        double l = LuaPeer_Run(row.lua);
        printf("result %s %.0f, on the stack handlers %.0f (Lua %.0f)\n", row.name, r, rs, l);
        PrintRowStats(row.name, before, after);
        if (r != l || rs != l) return 1;
        for (const std::string& b : {ours, stack})
            benchmark::RegisterBenchmark(b.c_str(), BM_OursProgram,
                                         b == ours ? row.name : std::string(row.name) + "_stack", row.instance)
                ->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
        benchmark::RegisterBenchmark((std::string("BM_Lua_Form_") + row.name).c_str(), BM_LuaProgram, row.lua)
            ->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b, double target = 1.5) {
        if (!reporter.times.count(a) || !reporter.times.count(b)) return;
        printf("%-30s %8.1f ms   %-24s %8.1f ms   ratio %.2f (target <= %.2f)\n", a, reporter.times[a], b,
               reporter.times[b], reporter.times[a] / reporter.times[b], target);
    };
    // The loop and the array fill and sum are whole programs.
    ratio("BM_Ours_LoopMod7", "BM_Lua_LoopMod7", 1.2);
    ratio("BM_Ours_LoopMod7", "BM_Lua_LoopMod7_While", 1.2);
    ratio("BM_Ours_LoopMod7_General", "BM_Lua_LoopMod7", 1.2);
    ratio("BM_Ours_ArrayFillSum", "BM_Lua_ArrayFillSum", 1.2);
    ratio("BM_Ours_ArrayFillSum_General", "BM_Lua_ArrayFillSum", 1.2);
    for (const FormRow& row : kFormRows) {
        std::string ours = std::string("BM_Ours_Form_") + row.name, lua = std::string("BM_Lua_Form_") + row.name;
        ratio(ours.c_str(), lua.c_str(), row.whole ? 1.2 : 1.5);
        ratio((ours + "_Stack").c_str(), lua.c_str(), row.whole ? 1.2 : 1.5);
    }
    // The stack handlers alone, for the register form's gain.
    ratio("BM_Ours_LoopMod7_Stack", "BM_Lua_LoopMod7");
    ratio("BM_Ours_LoopMod7_General_Stack", "BM_Lua_LoopMod7");
    ratio("BM_Ours_ArrayFillSum_Stack", "BM_Lua_ArrayFillSum");
    ratio("BM_Ours_ArrayFillSum_General_Stack", "BM_Lua_ArrayFillSum");
    printf("register form: %lld statements translated in %lld records, %lld instructions left to the stack "
           "handlers, %lld statements handed back at run time\n",
           (long long)g_VMRegisterStats.statements, (long long)g_VMRegisterStats.records,
           (long long)g_VMRegisterStats.fallbacks, (long long)g_VMRegisterStats.deopts);
    benchmark::Shutdown();
    // The room and its instance go before the tables they are listed in are destroyed at exit.
    TestRoom_FreeAll();
    return 0;
}
