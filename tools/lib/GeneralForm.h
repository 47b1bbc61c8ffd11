// The general compiled form of a program (benchmarks and tests): the same code blocks written with the
// instruction forms a compiler emits besides the short ones the fused handlers were first written for. Every
// local read becomes push.v local.X (the scope in the word) in place of push.l.v local.X, and every int32 stored
// into a plain variable becomes a typed pop (pop.v.i X) in place of conv.i.v then pop.v.v X. Each code block's
// name gets the suffix (by default "_general"). Both forms must give the same result.
#pragma once

#include <sstream>
#include <string>

inline std::string GeneralForm(const std::string& program, const std::string& suffix = "_general")
{
    std::istringstream in(program);
    std::string line, out, held;  // held: a conv.i.v line that may fold into the pop after it
    auto trimmed = [](const std::string& s) {
        size_t a = s.find_first_not_of(' ');
        return a == std::string::npos ? std::string() : s.substr(a);
    };
    while (std::getline(in, line)) {
        std::string t = trimmed(line);
        std::string indent = line.substr(0, line.size() - t.size());
        if (!held.empty()) {
            if (t.rfind("pop.v.v ", 0) == 0 && t.find("[]") == std::string::npos) {
                out += indent + "pop.v.i " + t.substr(8) + "\n";
                held.clear();
                continue;
            }
            out += held;
            held.clear();
        }
        if (t == "conv.i.v") {
            held = line + "\n";
            continue;
        }
        if (t.rfind(".code ", 0) == 0) {
            size_t end = t.find(' ', 6);
            std::string name = t.substr(6, end == std::string::npos ? std::string::npos : end - 6);
            out += indent + ".code " + name + suffix + (end == std::string::npos ? "" : t.substr(end)) + "\n";
            continue;
        }
        if (t.rfind("push.l.v ", 0) == 0) {
            out += indent + "push.v " + t.substr(9) + "\n";
            continue;
        }
        out += line + "\n";
    }
    out += held;
    return out;
}
