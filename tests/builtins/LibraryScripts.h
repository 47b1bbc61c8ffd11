#pragma once
// Scripts that the callback built-ins of the core library's tests call, numbered as a game's scripts are:
//
//   100000 add(a, b)          a + b
//   100001 is_even(x)         x mod 2 == 0
//   100002 compare(a, b)      a - b
//   100003 compare_raise(a,b) raises "Cannot apply sqrt to negative number."
//   100004 compare_random     a random -1, 0 or 1 (no consistent order)
//   100005 compare_shrink     empties global.sorted, then a - b
//   100006 nothing            returns nothing
//   100007 record(key, value) appends key to global.keys, gives value back
//   100008 twice(x)           x * 2
//   100009 shrink             empties global.a, gives 1

inline constexpr const char* kLibraryScripts = R"(
.code bvl_Script_add args=3
.script bvl_Script_add
    push.v argscope.#0
    push.v argscope.#1
    add.v.v
    ret.v
.code bvl_Script_is_even args=2
.script bvl_Script_is_even
    push.v argscope.#0
    push.i 2
    mod.i.v
    push.i 0
    set.i.v eq
    conv.b.v
    ret.v
.code bvl_Script_compare args=2
.script bvl_Script_compare
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    ret.v
.code bvl_Script_compare_raise args=2
.script bvl_Script_compare_raise
    push.i -1
    conv.i.v
    call.i sqrt 1
    ret.v
.code bvl_Script_compare_random args=2
.script bvl_Script_compare_random
    push.i 1
    conv.i.v
    push.i -1
    conv.i.v
    call.i irandom_range 2
    ret.v
.code bvl_Script_compare_shrink args=2
.script bvl_Script_compare_shrink
    push.i 0
    conv.i.v
    push.v global.sorted
    call.i array_resize 2
    popz.v
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    ret.v
.code bvl_Script_nothing args=2
.script bvl_Script_nothing
    exit.i
.code bvl_Script_record args=2
.script bvl_Script_record
    push.v argscope.#0
    push.v global.keys
    call.i array_push 2
    popz.v
    push.v argscope.#1
    ret.v
.code bvl_Script_twice args=2
.script bvl_Script_twice
    push.v argscope.#0
    push.i 2
    mul.i.v
    ret.v
.code bvl_Script_shrink args=0
.script bvl_Script_shrink
    push.i 0
    conv.i.v
    push.v global.a
    call.i array_resize 2
    popz.v
    push.i 1
    conv.i.v
    ret.v
)";
