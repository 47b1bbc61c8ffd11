#pragma once
// Writes the assembler text of a global script made of built-in calls, for game data files that the tests run
// through the player: arguments are string and number constants or globals, results go to globals or are
// dropped, and show_debug_message prints what the test then looks for.
//
//   GameScript s;
//   s.Call("file_text_open_write", {S("out.txt")}, "f");
//   s.Call("file_text_write_string", {G("f"), S("hello")});
//   s.Print("closed={0}", "file_text_close", {G("f")});
#include <cstdio>
#include <string>
#include <vector>

struct ScriptArg {
    enum Kind { String, Number, Global } kind;
    std::string text;
    double number = 0;
};
inline ScriptArg S(const std::string& s) { return {ScriptArg::String, s, 0}; }
inline ScriptArg N(double d) { return {ScriptArg::Number, "", d}; }
inline ScriptArg G(const std::string& name) { return {ScriptArg::Global, name, 0}; }

class GameScript {
  public:
    // A global script by default; with global clear the code of an event or script of that name.
    explicit GameScript(const std::string& name = "bvl_GlobalScript_files", bool global = true) {
        text_ = ".code " + name + "\n" + (global ? ".global\n" : "");
    }

    // fn(args...), its result stored in global.store or dropped.
    void Call(const std::string& fn, const std::vector<ScriptArg>& args, const std::string& store = "") {
        for (size_t i = args.size(); i-- > 0;) Push(args[i]);
        text_ += "    call.i " + fn + " " + std::to_string(args.size()) + "\n";
        text_ += store.empty() ? "    popz.v\n" : "    pop.v.v global." + store + "\n";
    }
    // show_debug_message(format, fn(args...)).
    void Print(const std::string& format, const std::string& fn, const std::vector<ScriptArg>& args) {
        Call(fn, args, "printed_value");
        Call("show_debug_message", {S(format), G("printed_value")});
    }
    void Say(const std::string& text) { Call("show_debug_message", {S(text)}); }
    // Prints format with global.name while fn(args) gives a value other than stop ("" for strings).
    void PrintUntilEmpty(const std::string& format, const std::string& first, const std::vector<ScriptArg>& firstArgs,
                         const std::string& next) {
        std::string loop = Label(), done = Label();
        Call(first, firstArgs, "found");
        text_ += loop + ":\n    push.g.v global.found\n    push.s \"\"\n    set.s.v eq\n    bt " + done + "\n";
        Call("show_debug_message", {S(format), G("found")});
        Call(next, {}, "found");
        text_ += "    b " + loop + "\n" + done + ":\n";
    }
    // Reads the text file open as global.file line by line, printing each line with format.
    void PrintLines(const std::string& format, const std::string& file) {
        std::string loop = Label(), done = Label();
        text_ += loop + ":\n";
        Call("file_text_eof", {G(file)}, "at_end");
        text_ += "    push.g.v global.at_end\n    conv.v.b\n    bt " + done + "\n";
        Call("file_text_read_string", {G(file)}, "line");
        Call("show_debug_message", {S(format), G("line")});
        Call("file_text_readln", {G(file)});
        text_ += "    b " + loop + "\n" + done + ":\n";
    }
    // global.name = the value of a built-in variable.
    void StoreBuiltin(const std::string& variable, const std::string& name) {
        text_ += "    push.v builtin." + variable + "\n    pop.v.v global." + name + "\n";
    }
    // self.variable (a built-in or own variable of the running instance) = the argument.
    void SetSelf(const std::string& variable, const ScriptArg& value) {
        Push(value);
        text_ += "    pop.v.v self." + variable + "\n";
    }
    // global.name = number.
    void Set(const std::string& name, double number) {
        Push(N(number));
        text_ += "    pop.v.v global." + name + "\n";
    }
    // The lines up to Else or End run only while global.name equals number.
    void IfEquals(const std::string& name, double number) {
        std::string skip = Label();
        blocks_.push_back(skip);
        text_ += "    push.g.v global." + name + "\n";
        Push(N(number));
        text_ += "    set.v.v eq\n    bf " + skip + "\n";
    }
    void Else() {
        std::string end = Label();
        text_ += "    b " + end + "\n" + blocks_.back() + ":\n";
        blocks_.back() = end;
    }
    void End() {
        text_ += blocks_.back() + ":\n";
        blocks_.pop_back();
    }
    // Instructions of the assembler's text, as they stand.
    void Asm(const std::string& text) { text_ += text; }
    std::string Text() const { return text_ + "    exit.i\n"; }

  private:
    void Push(const ScriptArg& a) {
        switch (a.kind) {
            case ScriptArg::String: text_ += "    push.s \"" + Escape(a.text) + "\"\n    conv.s.v\n"; break;
            case ScriptArg::Number: {
                char n[64];
                std::snprintf(n, sizeof n, "%.17g", a.number);
                std::string t = n;
                if (t.find_first_of(".en") == std::string::npos) t += ".0";
                text_ += "    push.d " + t + "\n    conv.d.v\n";
                break;
            }
            case ScriptArg::Global: text_ += "    push.g.v global." + a.text + "\n"; break;
        }
    }
    static std::string Escape(const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '"' || c == '\\') out += '\\';
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out += c;
        }
        return out;
    }
    std::string Label() { return "l" + std::to_string(labels_++); }

    std::string text_;
    int labels_ = 0;
    std::vector<std::string> blocks_;
};
