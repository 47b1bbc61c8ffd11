#pragma once
// Pieces of assembly that the interpreter's test programs share: setting a local, counting it up, the test at the
// top of a counted loop, a summing loop, a method call on a new struct, a try and its catch, scripts whose callers
// read their own locals after them, a recursive script, and a program's unfused copy.
#include <sstream>
#include <string>

// local.name = value (a small integer).
inline std::string SetLocal(const std::string& name, int value) {
    return "    push.i.e " + std::to_string(value) + "\n    conv.i.v\n    pop.v.v local." + name + "\n";
}

// local.name = local.name + by (a small integer).
inline std::string Inc(const std::string& name, int by = 1) {
    const std::string local = "local." + name;
    return "    push.l.v " + local + "\n    push.i.e " + std::to_string(by) + "\n    add.i.v\n    pop.v.v " + local +
           "\n";
}

// Leaves for done unless local.name < limit.
inline std::string WhileBelow(const std::string& name, int limit, const std::string& done) {
    return "    push.l.v local." + name + "\n    push.i " + std::to_string(limit) + "\n    set.i.v lt\n    bf " + done +
           "\n";
}

// Returns local.s, the sum of the values term pushes (reading local.i) for local.i from 0 to limit - 1.
inline std::string SumLoop(int limit, const std::string& term) {
    return SetLocal("s", 0) + SetLocal("i", 0) + "top:\n" + WhileBelow("i", limit, "done") + "    push.l.v local.s\n" +
           term + "    add.v.v\n    pop.v.v local.s\n" + Inc("i") +
           "    b top\ndone:\n    push.l.v local.s\n    ret.v\n";
}

// local.o = maker(); then calls the method numbered ref on it with no arguments, leaving the result pushed.
inline std::string CallMethod(const std::string& maker, const std::string& ref) {
    return "    call.i " + maker + " 0\n    pop.v.v local.o\n    push.l.v local.o\n    pushref.i " + ref +
           "\n    callv.v 0\n";
}

// try { body } catch (e) {} as compiled code opens and closes it: the caught value goes into local.e. The body
// leaves the stack as it found it; label names the try's labels.
inline std::string TryCatch(const std::string& label, const std::string& body) {
    return "    push.i -1\n    conv.i.v\n    push.i @" + label + "_caught\n    conv.i.v\n    call.i @@try_hook@@ 2\n"
           "    popz.v\n" + body + "    call.i @@try_unhook@@ 0\n    popz.v\n    b " + label + "_next\n" + label +
           "_caught:\n    pop.v.v local.e\n    call.i @@try_unhook@@ 0\n    popz.v\n    call.i @@finish_catch@@ 0\n"
           "    popz.v\n" + label + "_next:\n";
}

// Scripts of one argument that each keep it in a local of their own, their names ending in suffix:
// bvl_Script_throw_kept throws it plus one; bvl_Script_with_kept adds one to it inside a with over a new struct and
// returns it; bvl_Script_sum_down(n) is 0 for n <= 0, else n + bvl_Script_sum_down(n - 1) stored into its local
// before it returns it.
inline std::string LocalsAfterCallScripts(const std::string& suffix) {
    std::string text = R"(
.code bvl_Script_throw_kept~ args=1 locals=1
.script bvl_Script_throw_kept~
    push.v argscope.#0
    pop.v.v local.t
    push.l.v local.t
    push.i.e 1
    add.i.v
    call.i @@throw@@ 1
    ret.v
.code bvl_Script_with_kept~ args=1 locals=1
.script bvl_Script_with_kept~
    push.v argscope.#0
    pop.v.v local.y
    call.i @@NewObject@@ 0
    pushenv struct wend
wbody:
    push.l.v local.y
    push.i.e 1
    add.i.v
    pop.v.v local.y
wend:
    popenv wbody
    push.l.v local.y
    ret.v
.code bvl_Script_sum_down~ args=1 locals=1
.script bvl_Script_sum_down~
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.y
    push.i 0
    set.i.v le
    bf more
    push.i.e 0
    conv.i.v
    ret.v
more:
    push.l.v local.y
    push.i.e 1
    sub.i.v
    call.i bvl_Script_sum_down~ 1
    push.l.v local.y
    add.v.v
    pop.v.v local.y
    push.l.v local.y
    ret.v
)";
    for (size_t at = 0; (at = text.find('~', at)) != std::string::npos; at += suffix.size())
        text.replace(at, 1, suffix);
    return text;
}

// After every instruction line, a branch to the line after it: no two instructions stand next to each other.
inline std::string Unfused(const std::string& program) {
    std::istringstream in(program);
    std::ostringstream out;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        out << line << "\n";
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '.' || line.back() == ':')
            continue;
        out << "    b nf" << n << "\nnf" << n << ":\n";
        n++;
    }
    return out.str();
}

// bvl_Script_deep(n): 0 for n <= 0, else n + bvl_Script_deep(n - 1), through a local of its own at every level.
inline const std::string kDeepScript = R"(.code bvl_Script_deep args=1 locals=1
.script bvl_Script_deep
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.y
    push.i 0
    set.i.v le
    bf deeper
    push.i.e 0
    conv.i.v
    ret.v
deeper:
    push.l.v local.y
    push.l.v local.y
    push.i.e 1
    sub.i.v
    call.i bvl_Script_deep 1
    add.v.v
    ret.v
)";
