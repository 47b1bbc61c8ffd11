// Argument reads, compare-and-branch, argument arithmetic before a call and returns that run as one handler
// must give what the instructions give one by one; the checks a code block passed on its first call are
// made again when its start or bytecode changes; callv of a method bound to an environment struct links the
// callee's Locals to it, which argument scope -13 follows.
#include <cctype>
#include <cstring>
#include <utility>

#include "VM_Harness.h"
#include "VM_Snippets.h"

#include "script/Arguments.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ProfileHooks.h"
#include "script/RefHandle.h"
#include "script/Script.h"
#include "script/ScriptMethod.h"
#include "script/vm/VMCall.h"
#include "script/vm/VMCallInline.h"
#include "script/vm/VMHandlers.h"
#include "script/vm/VMOpcodes.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"

namespace {

// The body of the script that stores its second argument into local #7003 and its first into #7002, and returns
// #7003: run with locals of its own layout and with a caller's.
const std::string kKeepSecondBody = R"(    push.v argscope.#1
    pop.v.v local.#7003
    push.v argscope.#0
    pop.v.v local.#7002
    push.l.v local.#7003
    ret.v)";

const std::string kFused = R"(
.code bvl_Script_ret_arg args=1
.script bvl_Script_ret_arg
    push.v argscope.#0
    ret.v
.code bvl_Script_ret_argument0
.script bvl_Script_ret_argument0
    push.v argument.#ARGUMENT0
    ret.v
.code bvl_Script_ret_argument1 args=1
.script bvl_Script_ret_argument1
    push.v argument.#ARGUMENT1
    ret.v
.code bvl_Script_lt2_named args=1
.script bvl_Script_lt2_named
    push.v argument.#ARGUMENT0
    push.i 2
    set.i.v lt
    bf no_named
    push.i 1
    conv.i.v
    ret.v
no_named:
    push.i 0
    conv.i.v
    ret.v
.code bvl_Script_minus_one_named args=1
.script bvl_Script_minus_one_named
    push.v argument.#ARGUMENT0
    push.i.e 1
    sub.i.v
    call.i bvl_Script_ret_arg 1
    ret.v
.code bvl_Script_arg_to_local_named args=1 locals=1
.script bvl_Script_arg_to_local_named
    push.v argument.#ARGUMENT0
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code bvl_Script_lt2 args=1
.script bvl_Script_lt2
    push.v argscope.#0
    push.i 2
    set.i.v lt
    bf no
    push.i 1
    conv.i.v
    ret.v
no:
    push.i 0
    conv.i.v
    ret.v
.code arg_bad_branch args=1
    push.v argscope.#0
    push.i 2
    set.i.v lt
    .word 0xb8000100
    push.i 7
    conv.i.v
    ret.v
.code bvl_Script_eq_one args=1
.script bvl_Script_eq_one
    push.v argscope.#0
    push.d 1
    set.d.v eq
    bt yes
    push.i 0
    conv.i.v
    ret.v
yes:
    push.i 1
    conv.i.v
    ret.v
.code bvl_Script_minus_one_to args=1
.script bvl_Script_minus_one_to
    push.v argscope.#0
    push.i.e 1
    sub.i.v
    call.i bvl_Script_ret_arg 1
    ret.v
.code bvl_Script_times_three args=1
.script bvl_Script_times_three
    push.v argscope.#0
    push.i 3
    mul.i.v
    ret.v
.code bvl_Script_sum args=2
.script bvl_Script_sum
    push.v argscope.#0
    push.v argscope.#1
    add.v.v
    ret.v
.code bvl_Script_into_middle args=1
.script bvl_Script_into_middle
    push.v argscope.#0
    push.i 0
    set.i.v gt
    bt pos
    push.i 100
    conv.i.v
    b mid
pos:
    push.v argscope.#0
mid:
    push.i.e 5
    add.i.v
    ret.v
.code bvl_Script_enclosing
.script bvl_Script_enclosing
    push.v argscope.#257
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v argscope.#256
    push.v argscope.#256
    ret.v
.code bvl_Script_plus_then_minus args=1
.script bvl_Script_plus_then_minus
    push.v argscope.#0
    push.i.e 1
    add.i.v
    call.i bvl_Script_minus_one_to 1
    ret.v
.code bvl_Script_chain args=3
.script bvl_Script_chain
    push.v argscope.#0
    push.i.e 2
    mul.i.v
    push.v argscope.#1
    add.v.v
    push.v argscope.#2
    sub.v.v
    ret.v
.code bvl_Script_chain_named args=2
.script bvl_Script_chain_named
    push.v argument.#ARGUMENT0
    push.d 0.5
    sub.d.v
    push.v argument.#ARGUMENT1
    mul.v.v
    ret.v
.code bvl_Script_chain_long args=4 locals=1
.script bvl_Script_chain_long
    push.v argscope.#0
    push.i 3
    sub.i.v
    push.v argscope.#1
    mul.v.v
    push.v argscope.#2
    add.v.v
    push.v argscope.#3
    sub.v.v
    push.v argscope.#1
    add.v.v
    pop.v.v local.r
    push.l.v local.r
    ret.v
.code bvl_Script_chain_mixed args=2
.script bvl_Script_chain_mixed
    push.v argscope.#0
    push.i.e 1
    add.i.v
    push.v argument.#ARGUMENT1
    sub.v.v
    ret.v
.code bvl_Script_chain_two args=3
.script bvl_Script_chain_two
    push.v argscope.#0
    push.v argscope.#1
    add.v.v
    push.v argscope.#2
    mul.v.v
    ret.v
.code bvl_Script_chain_consts args=3 locals=1
.script bvl_Script_chain_consts
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    push.i 3
    mul.i.v
    push.v argscope.#2
    add.v.v
    push.d 0.5
    sub.d.v
    pop.v.v local.r
    push.l.v local.r
    ret.v
.code bvl_Script_chain_const_steps args=2
.script bvl_Script_chain_const_steps
    push.v argscope.#0
    push.i.e 2
    mul.i.v
    push.i.e 1
    add.i.v
    push.v argscope.#1
    sub.v.v
    push.i 4
    mul.i.v
    ret.v
.code bvl_Script_chain_two_long args=4
.script bvl_Script_chain_two_long
    push.v argscope.#0
    push.v argscope.#1
    add.v.v
    push.v argscope.#2
    mul.v.v
    push.i.e 1
    sub.i.v
    push.d 0.5
    add.d.v
    push.v argscope.#3
    sub.v.v
    push.i.e 3
    mul.i.v
    ret.v
.code bvl_Script_ctor
.script bvl_Script_ctor
    exit.i
.code bvl_Script_ctor_first args=1
.script bvl_Script_ctor_first
    call.i bvl_Script_ctor 0
    ret.v
.code bvl_Script_to_ctor_first args=1
.script bvl_Script_to_ctor_first
    push.v argscope.#0
    push.i.e 0
    add.i.v
    call.i bvl_Script_ctor_first 1
    ret.v
.code bvl_Script_arg_count
.script bvl_Script_arg_count
    call.i fusedtest_argcount 0
    ret.v
.code bvl_Script_count_around args=2
.script bvl_Script_count_around
    push.i.e 7
    conv.i.v
    push.i.e 8
    conv.i.v
    push.i.e 9
    conv.i.v
    call.i bvl_Script_arg_count 3
    push.i.e 10
    conv.i.v
    mul.v.v
    call.i fusedtest_argcount 0
    add.v.v
    ret.v
.code bvl_Script_perform_around args=2
.script bvl_Script_perform_around
    call.i fusedtest_perform 0
    ret.v
.code bvl_Script_raises
.script bvl_Script_raises
    call.i fusedtest_raise 0
    ret.v
.code bvl_Script_perform_caught_around args=2
.script bvl_Script_perform_caught_around
    call.i fusedtest_perform_caught 0
    ret.v
.code bvl_Script_callv_env
    push.i 0
    conv.i.v
    call.i vmtest_undefined 0
    call.i fusedtest_method 0
    callv.v 1
    ret.v
.code bvl_Script_arg_to_local args=2 locals=1
.script bvl_Script_arg_to_local
    push.v argscope.#1
    pop.v.v local.y
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code bvl_Script_arg_to_local_then_branch args=1 locals=1
.script bvl_Script_arg_to_local_then_branch
    push.v argscope.#0
    pop.v.v local.y
    b atl_on
atl_on:
    push.l.v local.y
    ret.v
.code bvl_Script_arg_to_local_then_double args=1 locals=1
.script bvl_Script_arg_to_local_then_double
    push.v argscope.#0
    pop.v.v local.y
    push.d 0.5
    conv.d.v
    push.l.v local.y
    add.v.v
    ret.v
.code bvl_Script_arg_to_local_at_end args=1 locals=1
.script bvl_Script_arg_to_local_at_end
    push.v argscope.#0
    pop.v.v local.y
.code arg_in_loop args=1 locals=2
)" + SetLocal("i", 0) + R"(ail_top:
)" + WhileBelow("i", 100000, "ail_done") + R"(    push.v argscope.#0
    pop.v.v local.y
)" + Inc("i") + R"(    b ail_top
ail_done:
    push.l.v local.y
    push.l.v local.i
    add.v.v
    ret.v
.code arg_in_loop_sum args=1 locals=3
)" + SetLocal("s", 0) + SetLocal("i", 0) + R"(ais_top:
)" + WhileBelow("i", 100000, "ais_done") + R"(    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.s
    push.l.v local.y
    add.v.v
    pop.v.v local.s
)" + Inc("i") + R"(    b ais_top
ais_done:
    push.l.v local.s
    ret.v
.code bvl_Script_add_self args=1
.script bvl_Script_add_self
    push.v argscope.#0
    push.i.e 1
    add.i.v
    pop.v.v self.n
    push.v self.n
    ret.v
.code bvl_Script_inc args=1
.script bvl_Script_inc
    push.v argscope.#0
    push.i.e 1
    add.i.v
    ret.v
.code bvl_Script_shared_keep args=2 flags=4
.script bvl_Script_shared_keep
    push.v argscope.#0
    pop.v.v local.z
    push.i.e 41
    conv.i.v
    push.i.e -1
    conv.i.v
    push.l.v local.z
    callv.v 1
    push.i.e -1
    conv.i.v
    push.v argscope.#1
    pop.v.v local.g
    push.l.v local.g
    callv.v 1
    pop.v.v local.z
    push.l.v local.z
    push.l.v local.g
    popz.v
    push.l.v local.z
    add.v.v
    pop.v.v local.z
    push.l.v local.z
    ret.v
.code shares_locals args=3 locals=1
    push.v argscope.#2
    pop.v.v local.w
    push.i.e 0
    conv.i.v
    push.v argscope.#1
    push.v argscope.#0
    call.i bvl_Script_shared_keep 2
    push.l.v local.w
    add.v.v
    ret.v
.code bvl_Script_keep args=1 locals=1
.script bvl_Script_keep
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code bvl_Script_keep_general args=1 locals=1
.script bvl_Script_keep_general
    push.v argscope.#0
    pop.v.v local.y
    push.v local.y
    ret.v
.code bvl_Script_keep_unset args=1 locals=1
.script bvl_Script_keep_unset
    push.l.v local.never
    ret.v
.code keep_twice args=1
    push.v argscope.#0
    call.i bvl_Script_keep 1
    call.i bvl_Script_keep 1
    ret.v
.code bvl_Script_keep_first args=2 locals=1
.script bvl_Script_keep_first
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code keep_first_of args=2
    push.v argscope.#1
    push.v argscope.#0
    call.i bvl_Script_keep_first 2
    ret.v
.code bvl_Script_keep_after_sum args=1 locals=2
.script bvl_Script_keep_after_sum
    push.s "a"
    conv.s.v
    push.s "b"
    conv.s.v
    add.v.v
    pop.v.v local.s
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code keep_after_sum_of args=1
    push.v argscope.#0
    call.i bvl_Script_keep_after_sum 1
    ret.v
.code bvl_Script_keep_other args=1 locals=2
.script bvl_Script_keep_other
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.z
    ret.v
.code keep_other_of args=1
    push.v argscope.#0
    call.i bvl_Script_keep_other 1
    ret.v
.code bvl_Script_shared_store args=1 flags=4
.script bvl_Script_shared_store
    push.v argscope.#0
    pop.v.v local.w
    push.l.v local.w
    ret.v
.code shared_store_of args=1 locals=1
    push.i.e 5
    conv.i.v
    pop.v.v local.w
    push.v argscope.#0
    call.i bvl_Script_shared_store 1
    push.l.v local.w
    add.v.v
    ret.v
; Locals by explicit ids, so that a local's slot in each layout is known (the ids in order): the store and return of
; local #7001 in code whose own layout holds it alone (at slot 0) and that shares a caller's Locals laid out with #7000
; and #7001 (there at slot 1).
.code bvl_Script_shared_second args=1 flags=4
.script bvl_Script_shared_second
    push.v argscope.#0
    pop.v.v local.#7001
    push.l.v local.#7001
    ret.v
.code shared_second_of args=1 locals=2
    push.i.e 5
    conv.i.v
    pop.v.v local.#7000
    push.i.e 9
    conv.i.v
    pop.v.v local.#7001
    push.v argscope.#0
    call.i bvl_Script_shared_second 1
    push.l.v local.#7000
    add.v.v
    push.l.v local.#7001
    add.v.v
    ret.v
; Two locals of the code's own: the second argument into its slot 1, the first into its slot 0, slot 1 returned.
.code bvl_Script_keep_second args=2 locals=2
.script bvl_Script_keep_second
)" + kKeepSecondBody + R"(
.code keep_second_of args=2
    push.v argscope.#1
    push.v argscope.#0
    call.i bvl_Script_keep_second 2
    ret.v
; The same callee run for a Locals object of the caller's (its own layout has #7003 at slot 1; the caller's, of #7003
; and #7004, at slot 0): the callee's stores land in the caller's locals.
.code bvl_Script_keep_second_shared args=2 flags=4
.script bvl_Script_keep_second_shared
)" + kKeepSecondBody + R"(
.code keep_second_shared_of args=2 locals=2
    push.i.e 1
    conv.i.v
    pop.v.v local.#7004
    push.v argscope.#1
    push.v argscope.#0
    call.i bvl_Script_keep_second_shared 2
    push.l.v local.#7003
    add.v.v
    push.l.v local.#7004
    add.v.v
    ret.v
; The script a local names called: from code sharing its caller's Locals (its own layout holds #7006 alone, at slot
; 0; the caller's, of #7005 and #7006, at slot 1), from code whose own slot 1 it is, and after a pair of local pushes
; (slot 1 of #7005, #7006 and #7007), or from slot 3 of four. Slot 0 names another script, called first, as the last
; script such a call found.
.code bvl_Script_seven
.script bvl_Script_seven
    push.i.e 7
    conv.i.v
    ret.v
.code bvl_Script_forty_one
.script bvl_Script_forty_one
    push.i.e 41
    conv.i.v
    ret.v
.code bvl_Script_calls_shared flags=4
.script bvl_Script_calls_shared
    push.i.e -1
    conv.i.v
    push.l.v local.#7006
    callv.v 0
    ret.v
.code calls_shared_of args=2 locals=2
    push.v argscope.#0
    pop.v.v local.#7006
    push.v argscope.#1
    pop.v.v local.#7005
    push.i.e -1
    conv.i.v
    push.l.v local.#7005
    callv.v 0
    call.i bvl_Script_calls_shared 0
    add.v.v
    ret.v
.code calls_second_of args=2 locals=2
    push.v argscope.#1
    pop.v.v local.#7005
    push.v argscope.#0
    pop.v.v local.#7006
    push.i.e -1
    conv.i.v
    push.l.v local.#7005
    callv.v 0
    push.i.e -1
    conv.i.v
    push.l.v local.#7006
    callv.v 0
    add.v.v
    ret.v
.code calls_fourth_of args=2 locals=4
    push.v argscope.#1
    pop.v.v local.#7005
    push.v argscope.#1
    pop.v.v local.#7006
    push.v argscope.#1
    pop.v.v local.#7007
    push.v argscope.#0
    pop.v.v local.#7008
    push.i.e -1
    conv.i.v
    push.l.v local.#7005
    callv.v 0
    push.i.e -1
    conv.i.v
    push.l.v local.#7008
    callv.v 0
    add.v.v
    ret.v
.code calls_after_pair_of args=2 locals=3
    push.v argscope.#0
    pop.v.v local.#7006
    push.v argscope.#1
    pop.v.v local.#7005
    push.i.e 2
    conv.i.v
    pop.v.v local.#7007
    push.l.v local.#7005
    push.l.v local.#7007
    push.i.e -1
    conv.i.v
    push.l.v local.#7006
    callv.v 2
    ret.v
; Two locals pushed as a pair (slots 1 and 0 of the code's own layout) and their difference stored into the first
; (slot 1), read back and returned: in code of its own held locals, and in code sharing its caller's Locals, whose
; layout holds #7009, #7010 and #7011 (so that the code's slots 0 and 1 there hold other locals).
.code bvl_Script_pair_own args=2 locals=2
.script bvl_Script_pair_own
    push.v argscope.#0
    pop.v.v local.#7010
    push.v argscope.#1
    pop.v.v local.#7011
    push.l.v local.#7011
    push.l.v local.#7010
    sub.v.v
    pop.v.v local.#7011
    push.l.v local.#7011
    ret.v
.code pair_own_of args=2
    push.v argscope.#1
    push.v argscope.#0
    call.i bvl_Script_pair_own 2
    ret.v
.code bvl_Script_pair_shared flags=4
.script bvl_Script_pair_shared
    push.l.v local.#7011
    push.l.v local.#7010
    sub.v.v
    pop.v.v local.#7011
    push.l.v local.#7011
    ret.v
.code pair_shared_of args=2 locals=3
    push.i.e 100
    conv.i.v
    pop.v.v local.#7009
    push.v argscope.#0
    pop.v.v local.#7010
    push.v argscope.#1
    pop.v.v local.#7011
    call.i bvl_Script_pair_shared 0
    push.l.v local.#7009
    add.v.v
    push.l.v local.#7011
    add.v.v
    ret.v
.code bvl_Script_add_to_n args=1
.script bvl_Script_add_to_n
    push.v self.n
    push.v argscope.#0
    add.v.v
    pop.v.v self.n
    exit.i
.code bvl_Script_add_to_n_named args=1
.script bvl_Script_add_to_n_named
    push.v self.n
    push.v argument.#ARGUMENT0
    add.v.v
    pop.v.v self.n
    exit.i
.code method_then_value args=3
    push.v argscope.#0
    push.v argscope.#1
    push.v argscope.#2
    callv.v 1
    ret.v
.code call_local_callable args=2 locals=1
    push.v argscope.#1
    pop.v.v local.f
    push.i.e 41
    conv.i.v
    push.v argscope.#0
    push.l.v local.f
    callv.v 1
    ret.v
.code call_local_value args=1 locals=3
    push.v argscope.#0
    pop.v.v local.f
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 41
    conv.i.v
    pop.v.v local.a
    push.l.v local.s
    push.l.v local.a
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 1
    add.v.v
    ret.v
.code call_local_method args=2 locals=3
    push.v argscope.#1
    pop.v.v local.f
    push.v argscope.#0
    pop.v.v local.o
    push.i.e 41
    conv.i.v
    pop.v.v local.a
    push.l.v local.a
    push.l.v local.o
    push.l.v local.f
    callv.v 1
    ret.v
.code call_local_callable_general args=2 locals=1
    push.v argscope.#1
    pop.v.v local.f
    push.i.e 41
    conv.i.v
    push.v argscope.#0
    push.v local.f
    callv.v 1
    ret.v
)";

// Copies of the named blocks of a program with a branch after every instruction (no two instructions run as one
// handler), each named with "_unfused"; a copy's calls of another named block call that one's copy.
std::string UnfusedCopies(const std::string& program, const std::vector<std::string>& names)
{
    auto renamed = [&](std::string text) {
        for (const std::string& name : names)
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + name.size())) {
                const size_t end = at + name.size();
                if (end < text.size() && (isalnum((unsigned char)text[end]) || text[end] == '_')) continue;
                if (at > 0 && (isalnum((unsigned char)text[at - 1]) || text[at - 1] == '_')) continue;
                text.insert(end, "_unfused");
            }
        return text;
    };
    std::string copies;
    for (const std::string& name : names) {
        const size_t start = program.find(".code " + name + " ");
        const size_t end = program.find("\n.code ", start);
        copies += Unfused(renamed(program.substr(start, end == std::string::npos ? end : end + 1 - start)));
    }
    return copies;
}

// The blocks whose fused runs the tests compare with their unfused copies.
const std::vector<std::string> kCompared = {"bvl_Script_shared_keep",    "shares_locals",       "bvl_Script_keep",
                                            "bvl_Script_keep_unset",     "bvl_Script_add_to_n", "call_local_callable",
                                            "bvl_Script_keep_other",     "keep_other_of",       "shared_second_of",
                                            "bvl_Script_shared_second",  "bvl_Script_keep_second", "keep_second_of",
                                            "bvl_Script_keep_second_shared", "keep_second_shared_of",
                                            "bvl_Script_calls_shared",   "calls_shared_of",     "calls_second_of",
                                            "calls_after_pair_of",       "calls_fourth_of",
                                            "bvl_Script_pair_own",       "pair_own_of",
                                            "bvl_Script_pair_shared",    "pair_shared_of"};
const std::string kProgram = kFused + UnfusedCopies(kFused, kCompared);

RValue g_EnvMethod = RValue_Undefined();

void EnvMethod(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { RValue_Copy(&result, &g_EnvMethod); }
// The argument count of the running script.
void ArgCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(VM_ArgCount()); }
// Runs the script that reads its argument count with four arguments of its own: that count times 100, plus the
// running script's count after it.
void PerformCount(RValue& result, CInstance* self, CInstance* other, int32_t, RValue*) {
    RValue args[4] = {RValue_Real(1), RValue_Real(2), RValue_Real(3), RValue_Real(4)};
    RValue inner = RValue_Undefined();
    Script_Perform(100000 + Script_Find("bvl_Script_arg_count"), self, other, 4, &inner, args);
    result = RValue_Real(RValue_ToReal(&inner) * 100 + VM_ArgCount());
}

void Raise(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Error_Raise("fusedtest_raise: raised"); }
// Runs a script that raises with one argument of its own and catches what it throws, as native code that catches
// does: then the running script's argument count.
void PerformCaught(RValue& result, CInstance* self, CInstance* other, int32_t, RValue*) {
    RValue args[1] = {RValue_Real(1)};
    RValue inner = RValue_Undefined();
    try {
        Script_Perform(100000 + Script_Find("bvl_Script_raises"), self, other, 1, &inner, args);
    } catch (const ZQBVLException&) {
    }
    RValue_Free(&inner);
    result = RValue_Real(VM_ArgCount());
}

}  // namespace

class CallsFusedTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        int32_t id;
        if (!Function_Find("fusedtest_method", &id)) Function_Add("fusedtest_method", EnvMethod, 0);
        if (!Function_Find("fusedtest_argcount", &id)) Function_Add("fusedtest_argcount", ArgCount, 0);
        if (!Function_Find("fusedtest_perform", &id)) Function_Add("fusedtest_perform", PerformCount, 0);
        if (!Function_Find("fusedtest_raise", &id)) Function_Add("fusedtest_raise", Raise, 0);
        if (!Function_Find("fusedtest_perform_caught", &id))
            Function_Add("fusedtest_perform_caught", PerformCaught, 0);
        // "argument0" is the built-in variable two after the first global one.
        std::string text = kProgram;
        for (int k = 0; k < 2; k++) {
            const std::string name = "ARGUMENT" + std::to_string(k);
            for (size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, name.size(), std::to_string(g_BuiltinInstanceVariableCount + 2 + k));
        }
        ASSERT_TRUE(VMTest::Load(text));
        Script_PrepareAll();
    }
    void TearDown() override {
        RValue_Free(&g_EnvMethod);
        g_EnvMethod = RValue_Undefined();
        VMTest::TearDown();
    }
    int32_t ScriptNumber(const char* name) { return 100000 + Script_Find(name); }
};

TEST_F(CallsFusedTest, FusedRunsGiveWhatTheInstructionsGive) {
    ScriptString* s = ScriptString_Create("ab", 2);
    RValue text;
    text.str = s;
    text.flags = 0;
    text.kind = RVK_String;
    struct Case {
        const char* script;
        std::vector<RValue> args;
        const char* expected;
    } cases[] = {
        // An argument returned as it is, whatever its kind; a missing one is undefined.
        {"bvl_Script_ret_arg", {RValue_Real(2.5)}, "number 2.5"},
        {"bvl_Script_ret_arg", {RValue_Int32(-4)}, "int32 -4"},
        {"bvl_Script_ret_arg", {text}, "string \"ab\""},
        {"bvl_Script_ret_arg", {}, "undefined"},
        {"bvl_Script_ret_argument0", {RValue_Real(8)}, "number 8"},
        {"bvl_Script_ret_argument0", {text}, "string \"ab\""},
        {"bvl_Script_ret_argument1", {RValue_Real(8), RValue_Real(9)}, "number 9"},
        {"bvl_Script_ret_argument1", {RValue_Real(8)}, "undefined"},
        // Compare with a constant: numbers by the epsilon rule, other kinds through the full comparison.
        {"bvl_Script_lt2", {RValue_Real(1)}, "number 1"},
        {"bvl_Script_lt2", {RValue_Real(2)}, "number 0"},
        {"bvl_Script_lt2", {RValue_Real(NAN)}, "number 0"},
        {"bvl_Script_lt2", {RValue_Int32(1)}, "number 1"},
        {"bvl_Script_lt2", {RValue_Undefined()}, "number 0"},
        {"bvl_Script_lt2_named", {RValue_Real(1)}, "number 1"},
        {"bvl_Script_lt2_named", {RValue_Real(3)}, "number 0"},
        {"bvl_Script_lt2_named", {RValue_Undefined()}, "number 0"},
        {"bvl_Script_eq_one", {RValue_Real(1.000001)}, "number 1"},
        {"bvl_Script_eq_one", {RValue_Real(1.1)}, "number 0"},
        // Arithmetic on an argument, then a call with the result.
        {"bvl_Script_minus_one_to", {RValue_Real(10)}, "number 9"},
        {"bvl_Script_minus_one_to", {RValue_Int32(10)}, "int32 9"},
        {"bvl_Script_times_three", {RValue_Real(-1.5)}, "number -4.5"},
        {"bvl_Script_minus_one_named", {RValue_Real(10)}, "number 9"},
        {"bvl_Script_minus_one_named", {RValue_Int32(10)}, "int32 9"},
        // Arithmetic on arguments carried from one operator to the next, returned or stored: at the first
        // argument that is not a number (the first, or one of a later step) the operators go on one by one.
        {"bvl_Script_chain", {RValue_Real(5), RValue_Real(3), RValue_Real(1)}, "number 12"},
        {"bvl_Script_chain", {RValue_Real(5), RValue_Real(0.5), RValue_Real(-0.25)}, "number 10.75"},
        {"bvl_Script_chain", {RValue_Int32(5), RValue_Real(3), RValue_Real(1)}, "number 12"},
        {"bvl_Script_chain", {RValue_Real(5), RValue_Int32(3), RValue_Real(1)}, "number 12"},
        {"bvl_Script_chain", {RValue_Real(5), RValue_Real(3), RValue_Int64(1)}, "number 12"},
        {"bvl_Script_chain", {RValue_Real(5), text, RValue_Real(1)}, "error: unable to convert string \"ab\" to float"},
        {"bvl_Script_chain", {RValue_Real(5), RValue_Real(3)}, "error: DoSub :1: undefined value"},
        {"bvl_Script_chain_named", {RValue_Real(4.5), RValue_Real(3)}, "number 12"},
        {"bvl_Script_chain_named", {RValue_Real(4.5), RValue_Bool(true)}, "number 4"},
        {"bvl_Script_chain_named", {RValue_Real(4.5)}, "error: undefined value"},
        {"bvl_Script_chain_long", {RValue_Real(5), RValue_Real(3), RValue_Real(1), RValue_Real(4)}, "number 6"},
        {"bvl_Script_chain_long", {RValue_Real(5), RValue_Real(3), RValue_Int32(1), RValue_Real(4)}, "number 6"},
        {"bvl_Script_chain_long", {RValue_Real(5), RValue_Real(3), RValue_Real(1), RValue_Int32(4)}, "number 6"},
        {"bvl_Script_chain_mixed", {RValue_Real(5), RValue_Real(3)}, "number 3"},
        // Chains that start from two arguments, with constant steps (of each kind) in the middle and at the end,
        // returned or stored; a non-number at the first argument, the second, a later argument step (after a
        // constant step too) and past the chain's bound, where the handlers of the steps after it take over.
        {"bvl_Script_chain_two", {RValue_Real(5), RValue_Real(3), RValue_Real(2)}, "number 16"},
        {"bvl_Script_chain_two", {RValue_Int32(5), RValue_Real(3), RValue_Real(2)}, "number 16"},
        {"bvl_Script_chain_two", {RValue_Real(5), RValue_Int32(3), RValue_Real(2)}, "number 16"},
        {"bvl_Script_chain_two", {RValue_Real(5), RValue_Real(3), RValue_Int64(2)}, "number 16"},
        {"bvl_Script_chain_two", {text, RValue_Real(3), RValue_Real(2)}, "error: DoAdd :: Execution Error"},
        {"bvl_Script_chain_two", {RValue_Real(5), text, RValue_Real(2)}, "error: unable to convert string \"ab\" to float"},
        {"bvl_Script_chain_two", {text, text, RValue_Real(2)}, "error: DoMul :: Execution Error"},
        {"bvl_Script_chain_two", {RValue_Real(5), RValue_Real(3), text}, "string \"abababababababab\""},
        {"bvl_Script_chain_two", {RValue_Real(5), RValue_Real(3)}, "error: undefined value"},
        {"bvl_Script_chain_consts", {RValue_Real(5), RValue_Real(3), RValue_Real(1)}, "number 6.5"},
        {"bvl_Script_chain_consts", {RValue_Real(5), RValue_Real(3), RValue_Bool(true)}, "number 6.5"},
        {"bvl_Script_chain_consts", {RValue_Real(5), RValue_Int32(3), RValue_Real(1)}, "number 6.5"},
        {"bvl_Script_chain_consts", {RValue_Real(5), RValue_Real(3)}, "error: DoAdd :1: undefined value"},
        {"bvl_Script_chain_const_steps", {RValue_Real(5), RValue_Real(3)}, "number 32"},
        {"bvl_Script_chain_const_steps", {RValue_Int32(5), RValue_Real(3)}, "number 32"},
        {"bvl_Script_chain_const_steps", {RValue_Real(5), RValue_Int32(3)}, "number 32"},
        {"bvl_Script_chain_const_steps", {RValue_Real(5), text}, "error: unable to convert string \"ab\" to float"},
        {"bvl_Script_chain_two_long", {RValue_Real(5), RValue_Real(3), RValue_Real(2), RValue_Real(4)}, "number 34.5"},
        {"bvl_Script_chain_two_long", {RValue_Real(5), RValue_Real(3), RValue_Real(2), RValue_Int32(4)}, "number 34.5"},
        {"bvl_Script_chain_two_long", {RValue_Real(5), RValue_Real(3), RValue_Int32(2), RValue_Real(4)}, "number 34.5"},
        {"bvl_Script_chain_two_long", {RValue_Real(5), RValue_Real(3), RValue_Real(2), text},
         "error: unable to convert string \"ab\" to float"},
        // An operator result returned: numbers directly, strings concatenated by the full operator.
        {"bvl_Script_sum", {RValue_Real(2), RValue_Real(0.25)}, "number 2.25"},
        {"bvl_Script_sum", {text, text}, "string \"abab\""},
        // An argument stored into a local: plain values copied, a string (or a local holding one) the full way.
        {"bvl_Script_arg_to_local", {RValue_Real(1), RValue_Real(2)}, "number 1"},
        {"bvl_Script_arg_to_local", {RValue_Int32(-3), RValue_Undefined()}, "int32 -3"},
        {"bvl_Script_arg_to_local", {RValue_Int64(1ll << 40), RValue_Real(2)}, "int64 1099511627776"},
        {"bvl_Script_arg_to_local", {RValue_Bool(true), RValue_Real(2)}, "bool 1"},
        {"bvl_Script_arg_to_local", {RValue_Undefined(), RValue_Real(2)}, "undefined"},
        {"bvl_Script_arg_to_local", {text, RValue_Real(2)}, "string \"ab\""},
        {"bvl_Script_arg_to_local", {RValue_Real(1), text}, "number 1"},
        {"bvl_Script_arg_to_local", {}, "undefined"},
        {"bvl_Script_arg_to_local_named", {RValue_Real(1.5)}, "number 1.5"},
        {"bvl_Script_arg_to_local_named", {text}, "string \"ab\""},
        {"bvl_Script_arg_to_local", {RValue_NullValue(), RValue_Real(2)}, "kind 12"},
        // The store followed by an instruction of each length, and as the code's last instruction.
        {"bvl_Script_arg_to_local_then_branch", {RValue_Real(4)}, "number 4"},
        {"bvl_Script_arg_to_local_then_branch", {RValue_Int32(4)}, "int32 4"},
        {"bvl_Script_arg_to_local_then_double", {RValue_Real(4)}, "number 4.5"},
        {"bvl_Script_arg_to_local_at_end", {RValue_Real(4)}, "unset"},
        // The same store as a loop's body, with and without more of the body after it, over many passes.
        {"arg_in_loop", {RValue_Real(2.5)}, "number 100002.5"},
        {"arg_in_loop_sum", {RValue_Real(2)}, "number 200000"},
        {"arg_in_loop_sum", {RValue_Int32(3)}, "number 300000"},
        // A branch into the middle of a run finds its instructions.
        {"bvl_Script_into_middle", {RValue_Real(1)}, "number 6"},
        {"bvl_Script_into_middle", {RValue_Real(-1)}, "number 105"},
    };
    for (const Case& c : cases) {
        std::string args;
        for (const RValue& a : c.args) args += VMTest_Describe(a) + " ";
        EXPECT_EQ(Call(c.script, c.args), c.expected) << c.script << " (" << args << ")";
    }
    // The string argument was copied with a reference each time; only ours is left.
    EXPECT_EQ(s->refCount, 1);
    ScriptString_Release(s);
}

// An argument's compare-and-branch counts its branch (the pump hook runs when the count comes due, and the run
// goes on as before) and raises the error of a branch to where no instruction starts.
int g_fusedPumps = 0;
void CountFusedPump() { g_fusedPumps++; }
TEST_F(CallsFusedTest, AnArgumentsCompareAndBranchCountsItsBranchAndChecksItsTarget) {
    for (double arg : {1.0, 5.0}) {
        g_fusedPumps = 0;
        g_VMBranchCount = 4095;
        g_VMPumpHook = CountFusedPump;
        const std::string result = Call("bvl_Script_lt2", {RValue_Real(arg)});
        g_VMPumpHook = nullptr;
        EXPECT_EQ(result, arg < 2 ? "number 1" : "number 0");
        EXPECT_EQ(g_fusedPumps, 1) << arg;
    }
    // The branch word stands at offset 20: its target, 1,024 bytes on, lies past the code's end.
    EXPECT_EQ(Call("arg_bad_branch", {RValue_Real(1)}), "number 7");
    EXPECT_EQ(Call("arg_bad_branch", {RValue_Real(5)}), "error: Branch to offset 1044 is not an instruction");
}

// A local returned as one handler gives what the read and the return give apart, in either spelling of the read,
// for every kind the read may find (a struct and an array through push.v take the generic read), an unset local
// included; a return into a call that returns at once goes on in the same way.
TEST_F(CallsFusedTest, ALocalReturnedGivesWhatThePushAndTheReturnGive) {
    RValue text = RValue_Undefined(), strct = RValue_Undefined(), arr = RValue_Undefined();
    text.str = ScriptString_Create("ab", 2);
    text.kind = RVK_String;
    VMTest_Struct(strct, nullptr, nullptr, 0, nullptr);
    VMTest_Array(arr, nullptr, nullptr, 0, nullptr);
    for (const RValue& v : {RValue_Real(2.5), RValue_Int32(-4), RValue_Undefined(), RValue_NullValue(), text, strct, arr}) {
        const std::string expected = Call("bvl_Script_keep_unfused", {v});
        EXPECT_EQ(Call("bvl_Script_keep", {v}), expected);
        EXPECT_EQ(Call("bvl_Script_keep_general", {v}), expected);
        EXPECT_EQ(Call("keep_twice", {v}), expected);
    }
    EXPECT_EQ(Call("keep_twice", {RValue_Real(7)}), "number 7");
    const std::string unset = Call("bvl_Script_keep_unset_unfused", {});
    EXPECT_EQ(unset.rfind("error: local variable never", 0), 0u) << unset;
    EXPECT_EQ(Call("bvl_Script_keep_unset", {}), unset);
    // Only the caller's references are left.
    EXPECT_EQ(text.str->refCount, 1);
    RValue_Free(&text);
    RValue_Free(&strct);
    RValue_Free(&arr);
}

// The store of an argument into a local, the return of a local, the call of the script a local names, two locals
// pushed and an operator's result stored into a local, whose handlers the predecoder chose for the local's slot in the
// code's own layout, find the local in whatever locals the code runs with: its own held slots, a Locals object of its
// layout while a debugger server exists, or a caller's Locals object laid out otherwise (where the slot of the code's
// layout holds another local), as the instructions one by one find it.
bool FusedTestServerExists() { return true; }
TEST_F(CallsFusedTest, ALocalsStoreAndReturnFindItInTheLocalsTheCodeRunsWith) {
    auto Script = [&](const char* name) { return RValue_Real(ScriptNumber(name)); };
    struct Case {
        const char* script;
        std::vector<RValue> args;
        std::string expected;
    };
    const Case cases[] = {
        // 100 + the caller's other local (5) + the shared local (100); 9 would show the other local overwritten.
        {"shared_second_of", {RValue_Real(100)}, "number 205"},
        {"keep_second_of", {RValue_Real(1), RValue_Real(2)}, "number 2"},
        {"keep_second_of", {RValue_Int32(3), RValue_Real(4)}, "number 4"},
        {"keep_second_of", {RValue_Real(5), RValue_Int32(6)}, "int32 6"},
        // 20 + the stored second argument (20) + the caller's own local (1).
        {"keep_second_shared_of", {RValue_Real(10), RValue_Real(20)}, "number 41"},
        // The other local's script (7) and the script the local names (41, where 7 would be the other local's);
        // after the pair, the other local's number and 2 summed.
        {"calls_shared_of", {Script("bvl_Script_forty_one"), Script("bvl_Script_seven")}, "number 48"},
        {"calls_second_of", {Script("bvl_Script_forty_one"), Script("bvl_Script_seven")}, "number 48"},
        {"calls_fourth_of", {Script("bvl_Script_forty_one"), Script("bvl_Script_seven")}, "number 48"},
        {"calls_after_pair_of", {Script("bvl_Script_sum"), Script("bvl_Script_seven")},
         "number " + std::to_string(ScriptNumber("bvl_Script_seven") + 2)},
        // The second argument less the first, stored and returned; then the same on the caller's locals (7) with
        // the caller's other local (100) and the stored difference (7) added: -97 would show the pair read from the
        // caller's slots 1 and 0, another sum the store into its slot 1.
        {"pair_own_of", {RValue_Real(3), RValue_Real(10)}, "number 7"},
        {"pair_own_of", {RValue_Int32(3), RValue_Real(10)}, "number 7"},
        {"pair_shared_of", {RValue_Real(3), RValue_Real(10)}, "number 114"},
        {"pair_shared_of", {RValue_Real(3), RValue_Int32(10)}, "number 114"},
    };
    for (bool server : {false, true}) {
        for (const Case& c : cases) {
            g_VMDebug.serverExists = server ? FusedTestServerExists : nullptr;
            const std::string fused = Call(c.script, c.args);
            const std::string unfused = Call(std::string(c.script) + "_unfused", c.args);
            g_VMDebug = {};
            EXPECT_EQ(fused, c.expected) << c.script << (server ? " under a debugger server" : "");
            EXPECT_EQ(unfused, c.expected) << c.script << "_unfused" << (server ? " under a debugger server" : "");
        }
    }
}

// An argument stored into a local that is read back and returned at once (the store's and the return's fused
// handlers one after the other) leaves the call the short way only when nothing is left to release and no profiler
// is counting: a string among the arguments or in another held local is released, the profiler sees the call end,
// and a store into the caller's Locals stays. A read of another local returns that local.
TEST_F(CallsFusedTest, AnArgumentStoredIntoALocalAndReturnedLeavesAsTheInstructionsDo) {
    RValue text = RValue_Undefined();
    text.str = ScriptString_Create("ab", 2);
    text.kind = RVK_String;
    EXPECT_EQ(Call("keep_first_of", {RValue_Real(1.5), RValue_Real(2)}), "number 1.5");
    EXPECT_EQ(Call("keep_first_of", {RValue_Real(1.5), text}), "number 1.5");
    EXPECT_EQ(Call("keep_first_of", {text, RValue_Real(2)}), "string \"ab\"");
    EXPECT_EQ(text.str->refCount, 1);
    RValue_Free(&text);

    // The local holding the sum's string is released on the full way out, every call.
    EXPECT_EQ(Call("keep_after_sum_of", {RValue_Real(3)}), "number 3");
    const Live before = LiveNow();
    for (int i = 0; i < 1000; i++) ASSERT_EQ(Call("keep_after_sum_of", {RValue_Real(i)}), "number " + std::to_string(i));
    const Live after = LiveNow();
    EXPECT_TRUE(after <= before) << after << " against " << before;

    // The profiler sees the callee end as it saw it begin.
    const ProfileHooks saved = g_ProfileHooks;
    static int begins, ends;
    begins = ends = 0;
    g_ProfileHooks.begin = [](int32_t, int32_t) { begins++; };
    g_ProfileHooks.end = [] { ends++; };
    g_ProfileActive = true;
    const std::string profiled = Call("keep_first_of", {RValue_Real(4), RValue_Real(2)});
    g_ProfileActive = false;
    g_ProfileHooks = saved;
    EXPECT_EQ(profiled, "number 4");
    EXPECT_GE(begins, 1);
    EXPECT_EQ(ends, begins);

    // The store into the caller's Locals is kept: the caller adds what the callee stored.
    EXPECT_EQ(Call("shared_store_of", {RValue_Real(20)}), "number 40");
    // Another local read after the store is unset.
    const std::string other = Call("keep_other_of_unfused", {RValue_Real(1)});
    EXPECT_EQ(other.rfind("error: local variable z", 0), 0u) << other;
    EXPECT_EQ(Call("keep_other_of", {RValue_Real(1)}), other);
}

// A script without Locals of its own works on its caller's, whose layout lacks the script's locals: its fused runs
// on them (an argument stored, a callv of the script a local names, two locals pushed, an operator's result
// stored, a local returned) find them the slower way and give what the instructions give apart.
TEST_F(CallsFusedTest, FusedRunsOnLocalsTheCallersLayoutLacks) {
    const RValue inc = RValue_Real(ScriptNumber("bvl_Script_inc"));
    const RValue ident = RValue_Ref(RefHandle_Make(REF_Script, (uint32_t)ScriptNumber("bvl_Script_ret_arg")));
    for (const RValue& second : {inc, ident}) {
        const std::string expected = Call("shares_locals_unfused", {inc, second, RValue_Real(100)});
        // inc(41) is 42, then inc gives 43 and the identity 42, doubled; the caller adds its own local's 100.
        EXPECT_EQ(expected, second.kind == RVK_Number ? "number 186" : "number 184");
        EXPECT_EQ(Call("shares_locals", {inc, second, RValue_Real(100)}), expected);
    }
}

// callv of a callable held in a local, the self value below it: the script runs for the same self with the same
// result and error whether the read and the callv run as one handler (either spelling of the read) or apart.
TEST_F(CallsFusedTest, CallvOfACallableInALocalGivesWhatTheTwoInstructionsGive) {
    const int32_t script = ScriptNumber("bvl_Script_add_self"), inc = ScriptNumber("bvl_Script_inc");
    const RValue number = RValue_Real(script);
    const RValue reference = RValue_Ref(RefHandle_Make(REF_Script, (uint32_t)script));
    RValue target = RValue_Undefined();
    VMTest_Struct(target, nullptr, nullptr, 0, nullptr);
    const int32_t n = Variable_GetId("n");
    struct Case {
        const char* what;
        RValue self, callable;
        const char* expected;
        bool onStruct;  // the call stores into the struct
    } cases[] = {
        {"a script reference for a struct", target, reference, "number 42", true},
        {"a script number for a struct (the general path)", target, number, "number 42", true},
        {"a script reference for a number", RValue_Real(-1), RValue_Ref(RefHandle_Make(REF_Script, (uint32_t)inc)),
         "number 42", false},
        {"a script number for a number", RValue_Real(-1), RValue_Real(inc), "number 42", false},
        {"a script that stores into self for a number (no self here)", RValue_Real(-1), reference,
         "error: Pop :: Execution Error - Variable set failed n - read only variable?", false},
        {"an undefined callable", RValue_Real(-1), RValue_Undefined(), "error: Invalid callv target #2", false},
        {"a struct that is no method", RValue_Real(-1), target, "error: Invalid callv target #2", false},
    };
    for (const Case& c : cases) {
        std::string results[3];
        const char* codes[3] = {"call_local_callable", "call_local_callable_general", "call_local_callable_unfused"};
        for (int k = 0; k < 3; k++) {
            target.obj->SetRealById(n, 0);
            results[k] = Call(codes[k], {c.self, c.callable});
            if (c.onStruct) {
                const RValue* field = target.obj->FindOwnById(n);
                ASSERT_NE(field, nullptr) << c.what;
                EXPECT_EQ(VMTest_Describe(*field), "number 42") << c.what << " " << codes[k];
            }
        }
        EXPECT_EQ(results[0], c.expected) << c.what;
        EXPECT_EQ(results[1], c.expected) << c.what;
        EXPECT_EQ(results[2], c.expected) << c.what;
    }
    RValue_Free(&target);
}

// A call through a local runs the script the local's callable names at that call, in the table as it stands:
// after a call of another callable, of the same payload as another kind, in another table, and in a table made
// again in the same place (its records in other slots), whichever handler the read and the callv run in.
TEST_F(CallsFusedTest, ACallThroughALocalRunsTheScriptItsCallableNamesNow) {
    const int32_t inc = ScriptNumber("bvl_Script_inc"), ident = ScriptNumber("bvl_Script_ret_arg");
    auto reference = [](int32_t script) { return RValue_Ref(RefHandle_Make(REF_Script, (uint32_t)script)); };
    // A number with a reference's payload.
    RValue numberOfRef = reference(inc);
    numberOfRef.kind = RVK_Number;
    numberOfRef.flags = 0;
    // The two handlers that read a local's callable and call it: the self value a number pushed with it, and
    // one pushed before it.
    for (const char* code : {"call_local_value", "call_local_method"}) {
        const bool self = strcmp(code, "call_local_method") == 0;
        auto call = [&](const RValue& callable) {
            return self ? Call(code, {RValue_Real(-1), callable}) : Call(code, {callable});
        };
        // The number names no script (what it gives, first, while no call has found the reference).
        const std::string numberOfRefGives = call(numberOfRef);
        EXPECT_EQ(numberOfRefGives.find("number"), std::string::npos) << code << ": " << numberOfRefGives;
        // inc gives 42, the identity 41.
        EXPECT_EQ(call(RValue_Real(inc)), "number 42") << code;
        EXPECT_EQ(call(RValue_Real(ident)), "number 41") << code;
        EXPECT_EQ(call(reference(inc)), "number 42") << code;
        EXPECT_EQ(call(reference(ident)), "number 41") << code;
        EXPECT_EQ(call(reference(inc)), "number 42") << code;
        EXPECT_EQ(call(numberOfRef), numberOfRefGives) << code;
        // Another table with the two scripts in each other's slots.
        const int32_t a = inc - 100000, b = ident - 100000;
        std::vector<ScriptRecord*> other(g_Scripts, g_Scripts + g_ScriptCount);
        std::swap(other[a], other[b]);
        EXPECT_EQ(call(RValue_Real(inc)), "number 42") << code;
        ScriptRecord** table = g_Scripts;
        g_Scripts = other.data();
        EXPECT_EQ(call(RValue_Real(inc)), "number 41") << code << " in another table";
        g_Scripts = table;
        EXPECT_EQ(call(RValue_Real(inc)), "number 42") << code;
        // The table made again where it stood (a new epoch), the two in each other's slots, then as it was.
        std::swap(g_Scripts[a], g_Scripts[b]);
        g_ScriptTableEpoch++;
        EXPECT_EQ(call(RValue_Real(inc)), "number 41") << code << " in the table made again";
        std::swap(g_Scripts[a], g_Scripts[b]);
        g_ScriptTableEpoch++;
        EXPECT_EQ(call(RValue_Real(inc)), "number 42") << code;
    }
}

// A struct method whose field run ends the script: the exit after the run goes on as the exit alone does, for a
// field the run takes and for one that it leaves to the generic instructions (the call's result is undefined).
TEST_F(CallsFusedTest, AMethodEndingInAFieldRunExitsAsTheInstructionsDo) {
    const int32_t n = Variable_GetId("n");
    // The fused run with the argument spelled argscope.#0 and "argument0", and the instructions one by one.
    const int32_t scripts[3] = {ScriptNumber("bvl_Script_add_to_n"), ScriptNumber("bvl_Script_add_to_n_named"),
                                ScriptNumber("bvl_Script_add_to_n_unfused")};
    // A plain struct; one with so many fields that "n" stands away from its home place in the field map; one whose
    // class name the plain-struct test compares with "Array" and "Arguments".
    for (int shape = 0; shape < 3; shape++) {
    RValue target = RValue_Undefined();
    VMTest_Struct(target, nullptr, nullptr, 0, nullptr);
    // Fields before "n" until one of them holds its home place.
    for (int count = 1; shape == 1 && count < 256; count++) {
        RValue_Free(&target);
        VMTest_Struct(target, nullptr, nullptr, 0, nullptr);
        for (int i = 0; i < count; i++) target.obj->SetRealById(Variable_GetId(("pad" + std::to_string(i)).c_str()), i);
        target.obj->SetRealById(n, 0);
        if (!VM_FindFieldFirst(target.obj->properties, n)) break;
    }
    target.obj->SetRealById(n, 0);
    if (shape == 1) {
        ASSERT_EQ(VM_FindFieldFirst(target.obj->properties, n), nullptr);
    }
    if (shape == 2) target.obj->className = "Alpha";
    for (const RValue& start : {RValue_Real(40), RValue_Int32(40)}) {
        std::string fields[3], results[3];
        for (int k = 0; k < 3; k++) {
            // A field as a script's store leaves it: writable.
            RValue first = start;
            target.obj->SetValueById(n, &first)->flags |= kRValueFlagWritable;
            const RValue callable = RValue_Ref(RefHandle_Make(REF_Script, (uint32_t)scripts[k]));
            results[k] = Call("method_then_value", {RValue_Real(2), target, callable});
            fields[k] = VMTest_Describe(*target.obj->FindOwnById(n));
        }
        EXPECT_EQ(results[0], "undefined") << shape;
        for (int k = 1; k < 3; k++) {
            EXPECT_EQ(results[k], results[0]) << shape << " " << k;
            EXPECT_EQ(fields[k], fields[0]) << shape << " " << k;
        }
        if (start.kind == RVK_Number) {
            EXPECT_EQ(fields[0], "number 42") << shape;
        }
    }
    RValue_Free(&target);
    }
}

// A struct whose prototype chain holds an internal method of its own (an arguments object) is left to the generic
// instructions, whose result the run gives; with the defaults back in its chain it is plain again.
TEST_F(CallsFusedTest, AStructWithAnInternalMethodInItsChainIsNotPlain) {
    const int32_t n = Variable_GetId("n");
    RValue target = RValue_Undefined();
    VMTest_Struct(target, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(VM_PlainStructObject(target.obj), target.obj);
    // The flag stays set while an object with its own internal method lives; this test frees its one again.
    const bool hooksBefore = g_ObjectHooksInUse;
    RValue arguments = RValue_Undefined();
    Arguments_Create(&arguments, nullptr, 0, nullptr);
    EXPECT_TRUE(g_ObjectHooksInUse);
    ScriptObject* defaults = target.obj->prototype;
    target.obj->prototype = arguments.obj;
    GC_WriteBarrier(target.obj, arguments.obj);
    EXPECT_EQ(VM_PlainStructObject(target.obj), nullptr);
    for (const char* script : {"bvl_Script_add_to_n", "bvl_Script_add_to_n_unfused"}) {
        RValue start = RValue_Real(40);
        target.obj->SetValueById(n, &start)->flags |= kRValueFlagWritable;
        const RValue callable = RValue_Ref(RefHandle_Make(REF_Script, (uint32_t)ScriptNumber(script)));
        EXPECT_EQ(Call("method_then_value", {RValue_Real(2), target, callable}), "undefined") << script;
        EXPECT_EQ(VMTest_Describe(*target.obj->FindOwnById(n)), "number 42") << script;
    }
    target.obj->prototype = defaults;
    EXPECT_EQ(VM_PlainStructObject(target.obj), target.obj);
    RValue_Free(&arguments);
    RValue_Free(&target);
    g_ObjectHooksInUse = hooksBefore;
}

TEST_F(CallsFusedTest, ACalleeWhoseFirstInstructionCallsOrRaises) {
    // The callee starts with a call of its own, whose callee starts with a call again.
    EXPECT_EQ(Call("bvl_Script_plus_then_minus", {RValue_Real(7)}), "number 7");
    // A callee whose first instruction raises: the error is the callee's, and later calls run as before.
    ScriptRecord* ctor = g_Scripts[Script_Find("bvl_Script_ctor")];
    ASSERT_NE(ctor->code, nullptr);
    ctor->code->flags |= kCodeFlag_Constructor;
    EXPECT_EQ(Call("bvl_Script_to_ctor_first", {RValue_Real(1)}),
              "error: calling a constructor directly - constructors should only be called using new");
    EXPECT_EQ(Call("bvl_Script_plus_then_minus", {RValue_Real(-2)}), "number -2");
}

TEST_F(CallsFusedTest, ArithmeticOnANonNumberArgumentRaisesAsTheOperatorDoes) {
    RValue arr = RValue_Undefined();
    VMTest_Array(arr, nullptr, nullptr, 0, nullptr);
    std::string err;
    RValue r = Run("bvl_Script_minus_one_to", &err, {arr});
    RValue_Free(&r);
    EXPECT_FALSE(err.empty());
    RValue_Free(&arr);
}

TEST_F(CallsFusedTest, ACodeBlockIsCheckedAgainWhenItsStartOrBytecodeChanges) {
    ScriptRecord* rec = g_Scripts[Script_Find("bvl_Script_ret_arg")];
    ASSERT_NE(rec->code, nullptr);
    EXPECT_EQ(Call("bvl_Script_minus_one_to", {RValue_Real(3)}), "number 2");
    // A start inside an operand is refused on the next call.
    rec->code->SetStart(4);
    EXPECT_EQ(Call("bvl_Script_minus_one_to", {RValue_Real(3)}),
              "error: Execution starts at offset 4, which is not an instruction");
    rec->code->SetStart(0);
    EXPECT_EQ(Call("bvl_Script_minus_one_to", {RValue_Real(3)}), "number 2");
    // A new record for the same block is checked as new: malformed bytes are found.
    // A pop into a local with nothing on the stack.
    uint32_t bad[2] = {VMWord_Make(OP_POP, VT_VAR, VT_VAR, 0xfff9), VARREF_NO_INDEX | VARREF_SCOPE_IN_WORD};
    BytecodeRecord* old = rec->code->bytecode;
    rec->code->SetBytecode(new BytecodeRecord(8, 0, 1, reinterpret_cast<uint8_t*>(bad)));
    std::string text = Call("bvl_Script_minus_one_to", {RValue_Real(3)});
    EXPECT_EQ(text.rfind("error: The bytecode of bvl_Script_ret_arg is malformed", 0), 0u) << text;
    delete rec->code->bytecode;
    rec->code->SetBytecode(old);
    EXPECT_EQ(Call("bvl_Script_minus_one_to", {RValue_Real(3)}), "number 2");
}

TEST_F(CallsFusedTest, CallvOfAMethodWithAnEnvironmentLinksItsLocals) {
    // The environment: slot 0 holds an object whose slot 1 holds the enclosing call's arguments.
    ScriptObject* holderOwner = ScriptObject_Alloc(0, RVK_Undefined, kObjectKind_Struct);
    holderOwner->AllocSlots(2);
    RValue args = RValue_Undefined();
    VMTest_Array(args, nullptr, nullptr, 0, nullptr);
    RValue ten = RValue_Real(10), twenty = RValue_Real(20);
    Array_PushValue(args.arr, &ten);
    Array_PushValue(args.arr, &twenty);
    holderOwner->slots[1] = args;
    ScriptObject* env = ScriptObject_Alloc(0, RVK_Undefined, kObjectKind_Struct);
    *env->SlotForId(0) = VMTest_StructValue(holderOwner);

    RValue_NewMethod(&g_EnvMethod);
    ScriptMethod* m = static_cast<ScriptMethod*>(g_EnvMethod.obj);
    m->function = RValue_Real(ScriptNumber("bvl_Script_enclosing"));
    m->boundSelf = VMTest_StructValue(env);
    // The callee reads enclosing argument 1 (20), stores it plus one into enclosing argument 0 and returns it.
    EXPECT_EQ(Call("bvl_Script_callv_env", {}), "number 21");
    EXPECT_EQ(VMTest_Describe(args.arr->items[0]), "number 21");
    EXPECT_EQ(VMTest_Describe(args.arr->items[1]), "number 20");

    // Without the holder, or without an environment, the link is missing.
    holderOwner->slots[1] = RValue_Undefined();
    EXPECT_EQ(Call("bvl_Script_callv_env", {}), "error: Unable to find any instance for argument scope '1 / 1'");
    m->boundSelf = RValue_Unset();
    EXPECT_EQ(Call("bvl_Script_callv_env", {}), "error: Unable to find any instance for argument scope '1 / 1'");
    RValue_Free(&args);
}

TEST_F(CallsFusedTest, CallvPadsTheArgumentsUpToTheMethodsLength) {
    RValue_NewMethod(&g_EnvMethod);
    ScriptMethod* m = static_cast<ScriptMethod*>(g_EnvMethod.obj);
    m->function = RValue_Real(ScriptNumber("bvl_Script_arg_count"));
    EXPECT_EQ(Call("bvl_Script_callv_env", {}), "number 1");  // the one stacked argument
    int32_t length = Variable_GetId("length");
    struct Case {
        RValue length;
        const char* count;
    } cases[] = {
        {RValue_Real(3), "number 3"}, {RValue_Int32(4), "number 4"}, {RValue_Real(0), "number 1"},
        {RValue_Real(2.5), "number 2"}, {RValue_NullValue(), "number 1"},
    };
    for (const Case& c : cases) {
        RValue v = c.length;
        m->SetValueById(length, &v);
        EXPECT_EQ(Call("bvl_Script_callv_env", {}), c.count) << VMTest_Describe(c.length);
    }
}

// A built-in reads the arguments of the code that runs it: the callee's inside a call, the caller's again after
// the return, and those that native code hands to a script it runs, with the caller's back afterwards.
TEST_F(CallsFusedTest, ABuiltInSeesTheArgumentsOfTheRunningCode) {
    EXPECT_EQ(Call("bvl_Script_count_around", {RValue_Real(1), RValue_Real(2)}), "number 32");
    EXPECT_EQ(Call("bvl_Script_perform_around", {RValue_Real(1), RValue_Real(2)}), "number 402");
    EXPECT_EQ(VM_ArgCount(), 0);
    // An exception out of the performed script puts the running code's arguments back as a return does.
    EXPECT_EQ(Call("bvl_Script_perform_caught_around", {RValue_Real(1), RValue_Real(2)}), "number 2");
    EXPECT_EQ(VM_ArgCount(), 0);
}

TEST(LocalsOuterLink, IsKeptInTheLocalsObject) {
    ScriptObject* locals = Locals_Create(2);
    ScriptObject* env = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    EXPECT_EQ(Locals_Outer(locals), nullptr);
    Locals_SetOuter(locals, env);
    EXPECT_EQ(Locals_Outer(locals), env);
    EXPECT_EQ(Locals_Outer(nullptr), nullptr);
    GC_FreeObject(locals, false);
}
