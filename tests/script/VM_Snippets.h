#pragma once
// Pieces of assembly that the interpreter's test programs share: setting a local, counting it up, the test at the
// top of a counted loop, a summing loop, a method call on a new struct, a recursive script, and a program's
// unfused copy.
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
