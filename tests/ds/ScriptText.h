#pragma once
// Test tooling: a few lines of call-and-assign script turned into the assembler's text, so that a game's code
// reads as what it does.
//
//   m = ds_map_create()              a global variable takes a call's result
//   ds_map_add(m, "k", 1.5)          a call whose result is dropped
//   print(ds_map_find_value(m, "k")) show_debug_message of a value
//   asm push.v stacktop.x            an instruction of the assembler's text, as it stands
//
// Values: numbers (integers push as int32, others as doubles), "strings" (no escapes), true and false, globals by
// name, and nested calls. Names may hold '@' (the internal built-ins).
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

class ScriptText {
  public:
    // The body of one code block for the script text; throws std::runtime_error on what it cannot read.
    static std::string Body(const std::string& script) {
        std::string out;
        size_t start = 0;
        while (start <= script.size()) {
            size_t end = script.find('\n', start);
            if (end == std::string::npos) end = script.size();
            std::string line = script.substr(start, end - start);
            start = end + 1;
            const size_t hash = line.find('#');
            if (hash != std::string::npos) line.resize(hash);
            ScriptText s(line);
            s.Skip();
            if (s.AtEnd()) continue;
            if (line.compare(s.pos_, 4, "asm ") == 0) {
                out += "    " + line.substr(s.pos_ + 4) + "\n";
                continue;
            }
            s.Statement(out);
        }
        return out;
    }

    // A whole global script.
    static std::string Global(const std::string& name, const std::string& script) {
        return ".code bvl_GlobalScript_" + name + "\n.global\n" + Body(script) + "    exit.i\n";
    }

  private:
    explicit ScriptText(const std::string& line) : text_(line) {}

    void Skip() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error(what + " in: " + text_);
    }
    bool Peek(char c) {
        Skip();
        return pos_ < text_.size() && text_[pos_] == c;
    }
    void Expect(char c) {
        if (!Peek(c)) Fail(std::string("expected '") + c + "'");
        ++pos_;
    }
    std::string Name() {
        Skip();
        size_t s = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_' ||
                                       text_[pos_] == '@' || text_[pos_] == '$'))
            ++pos_;
        if (s == pos_) Fail("expected a name");
        return text_.substr(s, pos_ - s);
    }

    void Statement(std::string& out) {
        const size_t save = pos_;
        std::string name = Name();
        if (Peek('=')) {
            ++pos_;
            Expression(out);
            out += "    pop.v.v global." + name + "\n";
        } else {
            pos_ = save;
            Expression(out);
            out += "    popz.v\n";
        }
        Skip();
        if (!AtEnd()) Fail("unexpected text");
    }

    void Expression(std::string& out) {
        Skip();
        if (AtEnd()) Fail("expected a value");
        const char c = text_[pos_];
        if (c == '"') {
            const size_t close = text_.find('"', pos_ + 1);
            if (close == std::string::npos) Fail("unclosed string");
            out += "    push.s " + text_.substr(pos_, close - pos_ + 1) + "\n    conv.s.v\n";
            pos_ = close + 1;
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
            size_t s = pos_++;
            while (pos_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' || text_[pos_] == '-'))
                ++pos_;
            const std::string number = text_.substr(s, pos_ - s);
            const bool integer = number.find_first_of(".eE") == std::string::npos && number.size() < 10;
            out += integer ? "    push.i " + number + "\n    conv.i.v\n" : "    push.d " + number + "\n    conv.d.v\n";
            return;
        }
        const std::string name = Name();
        if (name == "true" || name == "false") {
            out += "    push.b " + name + "\n    conv.b.v\n";
            return;
        }
        if (!Peek('(')) {
            out += "    push.v global." + name + "\n";
            return;
        }
        ++pos_;
        std::vector<std::string> args;
        while (!Peek(')')) {
            std::string arg;
            Expression(arg);
            args.push_back(arg);
            if (!Peek(',')) break;
            ++pos_;
        }
        Expect(')');
        // The first argument is pushed last.
        for (size_t i = args.size(); i-- > 0;) out += args[i];
        const std::string callee = name == "print" ? "show_debug_message" : name;
        out += "    call.i " + callee + " " + std::to_string(args.size()) + "\n";
    }

    std::string text_;
    size_t pos_ = 0;
};
