#pragma once
// Test tooling: nested built-in calls written as expressions, compiled into the assembler's text of a global
// script that prints "tag=<text of the value>" for each line through show_debug_message.
//
//   CallScript_Global("checks", {{"len", "string_length(\"h\\xC3\\xA9llo\")"},
//                                {"arr", "string([1, \"a\"])"}});
//
// Expressions: integers (push.i), numbers with a point or an exponent (push.d), strings in double quotes (the
// assembler's escapes, passed through), true and false, [a, b] (an array through @@NewBVLArray@@), name(a, b)
// (a call of a built-in or script) and a bare name (a global variable). Arguments are pushed last first, as
// compiled code does, so they are evaluated from the last to the first. A line whose tag begins with '=' stores
// its value in the global of the name after it instead of printing it:
//
//   CallScript_Global("checks", {{"=a", "[3, 1, 2]"}, {"sorted", "array_sort(a, true)"}, {"a", "a"}});
#include <cctype>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class CallScriptCompiler {
  public:
    explicit CallScriptCompiler(const std::string& text) : s_(text) {}

    // The instructions that leave the expression's value (a variable) on the stack.
    std::string Expression() {
        Skip();
        if (p_ >= s_.size())
            throw std::runtime_error("expression expected in: " + s_);
        const char c = s_[p_];
        if (c == '"')
            return String();
        if (c == '[') {
            ++p_;
            std::vector<std::string> items = List(']');
            return Call("@@NewBVLArray@@", items);
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.')
            return Number();
        std::string name;
        while (p_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[p_])) || s_[p_] == '_' || s_[p_] == '@'))
            name += s_[p_++];
        Skip();
        if (name == "true" || name == "false")
            return "    push.b " + name + "\n    conv.b.v\n";
        if (!name.empty() && (p_ >= s_.size() || s_[p_] != '('))
            return "    push.v global." + name + "\n";
        if (name.empty())
            throw std::runtime_error("call expected in: " + s_);
        ++p_;
        return Call(name, List(')'));
    }
    bool AtEnd() {
        Skip();
        return p_ >= s_.size();
    }

  private:
    void Skip() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_])))
            ++p_;
    }
    std::vector<std::string> List(char close) {
        std::vector<std::string> items;
        Skip();
        if (p_ < s_.size() && s_[p_] == close) {
            ++p_;
            return items;
        }
        for (;;) {
            items.push_back(Expression());
            Skip();
            if (p_ < s_.size() && s_[p_] == ',') {
                ++p_;
                continue;
            }
            if (p_ < s_.size() && s_[p_] == close) {
                ++p_;
                return items;
            }
            throw std::runtime_error("',' or closing bracket expected in: " + s_);
        }
    }
    static std::string Call(const std::string& name, const std::vector<std::string>& args) {
        std::string code;
        for (size_t i = args.size(); i-- > 0;)
            code += args[i];
        return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
    }
    std::string String() {
        const size_t start = p_++;
        while (p_ < s_.size() && s_[p_] != '"')
            p_ += s_[p_] == '\\' ? 2 : 1;
        if (p_ >= s_.size())
            throw std::runtime_error("unterminated string in: " + s_);
        ++p_;
        return "    push.s " + s_.substr(start, p_ - start) + "\n    conv.s.v\n";
    }
    std::string Number() {
        const size_t start = p_;
        bool real = false;
        if (s_[p_] == '-')
            ++p_;
        while (p_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[p_])) || s_[p_] == '.')) {
            const char c = s_[p_++];
            if (c == '.' || c == 'e')
                real = true;
            if (c == 'e' && p_ < s_.size() && (s_[p_] == '-' || s_[p_] == '+'))
                ++p_;
        }
        const std::string text = s_.substr(start, p_ - start);
        return real ? "    push.d " + text + "\n    conv.d.v\n" : "    push.i " + text + "\n    conv.i.v\n";
    }

    std::string s_;
    size_t p_ = 0;
};

// A global script that prints each line's tag, "=", and the text form of its expression.
inline std::string CallScript_Global(const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string code = ".code bvl_GlobalScript_" + name + "\n.global\n";
    for (const auto& [tag, expression] : lines) {
        if (!tag.empty() && tag[0] == '=') {
            CallScriptCompiler c(expression);
            code += c.Expression() + "    pop.v.v global." + tag.substr(1) + "\n";
            continue;
        }
        CallScriptCompiler c("string_concat(\"" + tag + "=\", " + expression + ")");
        code += c.Expression();
        if (!c.AtEnd())
            throw std::runtime_error("trailing text in: " + expression);
        code += "    call.i show_debug_message 1\n    popz.v\n";
    }
    return code + "    exit.i\n";
}
