#pragma once
// The recursive fib script the call benchmarks share, in the assembler's text: bvl_Script_fib(n) returns fib(n).
#include <string>

inline const std::string kFibScript = R"(
.code bvl_Script_fib args=1
.script bvl_Script_fib
    push.v argscope.#0
    push.i 2
    set.i.v lt
    bf rec
    push.v argscope.#0
    ret.v
rec:
    push.v argscope.#0
    push.i.e 1
    sub.i.v
    call.i bvl_Script_fib 1
    push.v argscope.#0
    push.i.e 2
    sub.i.v
    call.i bvl_Script_fib 1
    add.v.v
    ret.v
)";
