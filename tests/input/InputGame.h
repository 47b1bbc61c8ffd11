#pragma once
// Games for the player made at test time: one object type whose events are given as assembler text, one
// instance of it in one room, written into a scratch folder and run through build/bin/tavell.
//
//   InputGame g;
//   g.On(3, 0, "    push.v builtin.keyboard_string\n ...");      // the Step event
//   EntryRunResult r = g.Run({"-noaudio"});
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

class InputGame {
  public:
    InputGame() {
        char name[] = "/tmp/tavell-inputgame-XXXXXX";
        if (mkdtemp(name)) root = name;
        std::filesystem::create_directories(root / "home");
        std::filesystem::create_directories(root / "xdg");
    }
    ~InputGame() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // An event of the object type (type, number) running the assembler lines.
    void On(int32_t type, int32_t number, const std::string& body) { events.push_back({type, number, body}); }
    // A global script.
    void Global(const std::string& body) { globals += body; }

    std::string Text() const {
        std::string text;
        if (!globals.empty()) text += ".code bvl_GlobalScript_input\n.global\n" + globals + "    exit.i\n";
        for (size_t i = 0; i < events.size(); ++i) text += ".code event" + std::to_string(i) + "\n" + events[i].body;
        return text;
    }

    // Writes the game as data.win in the game folder and runs it from there.
    EntryRunResult Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        GameDataWriter w;
        w.general.gameName = "InputGame";
        w.general.displayName = displayName;
        w.general.gameSpeed = static_cast<float>(speed);
        std::string error;
        std::map<std::string, int> code;
        EXPECT_TRUE(Assembler_Assemble(Text(), w, &error, &code)) << error << "\n" << Text();
        ObjectSpec o;
        o.name = "obj_probe";
        for (size_t i = 0; i < events.size(); ++i)
            o.events.push_back({events[i].type, events[i].number, code["event" + std::to_string(i)]});
        ObjectChunk_Add(w, {o});
        RoomSpec room;
        room.name = "rm_input";
        room.speed = speed;
        room.enableViews = !views.empty();
        room.views = views;
        room.instances.push_back({0, 0, 0, 100001});
        room.creationOrder.push_back(100001);
        RoomChunk_Add(w, {room});
        w.general.roomOrder = {0};
        w.general.lastInstanceId = 100001;
        const std::string path = (Game() / "data.win").string();
        std::filesystem::create_directories(Game());
        EXPECT_TRUE(w.WriteFile(path));
        args.push_back("-game");
        args.push_back(path);
        env.push_back("HOME=" + (root / "home").string());
        env.push_back("XDG_DATA_HOME=" + (root / "xdg").string());
        return EntryRun(args, Game(), env);
    }
    std::filesystem::path Game() const { return root / "game"; }
    std::filesystem::path SaveArea() const { return root / "xdg" / "InputGame"; }

    std::filesystem::path root;
    std::string displayName = "Input Test";
    int32_t speed = 60;
    // The room's views (views on when there are any).
    std::vector<RoomViewSpec> views;

  private:
    struct Event {
        int32_t type, number;
        std::string body;
    };
    std::vector<Event> events;
    std::string globals;
};

// Assembler lines: fn(args) with its result dropped or stored in global.store; args are pushed texts.
inline std::string Asm_Call(const std::string& fn, const std::vector<std::string>& pushes,
                            const std::string& store = "") {
    std::string s;
    for (size_t i = pushes.size(); i-- > 0;) s += pushes[i];
    s += "    call.i " + fn + " " + std::to_string(pushes.size()) + "\n";
    s += store.empty() ? "    popz.v\n" : "    pop.v.v global." + store + "\n";
    return s;
}
inline std::string Asm_Num(double d) {
    char n[64];
    std::snprintf(n, sizeof n, "%.17g", d);
    std::string t = n;
    if (t.find_first_of(".en") == std::string::npos) t += ".0";
    return "    push.d " + t + "\n    conv.d.v\n";
}
inline std::string Asm_Str(const std::string& s) { return "    push.s \"" + s + "\"\n    conv.s.v\n"; }
inline std::string Asm_Global(const std::string& name) { return "    push.v global." + name + "\n"; }
inline std::string Asm_Builtin(const std::string& name) { return "    push.v builtin." + name + "\n"; }
// show_debug_message(format, values...).
inline std::string Asm_Print(const std::string& format, const std::vector<std::string>& values = {}) {
    std::vector<std::string> pushes = {Asm_Str(format)};
    pushes.insert(pushes.end(), values.begin(), values.end());
    return Asm_Call("show_debug_message", pushes);
}
// global.name += 1.
inline std::string Asm_Count(const std::string& name) {
    return "    push.v global." + name + "\n    push.i 1\n    add.i.v\n    pop.v.v global." + name + "\n";
}
// At frame 2 (counted in global.name) the file "ready.txt" appears in the save area: the game's frames run, so
// input sent from now on reaches them (what comes before the first frame's latch is dropped).
inline std::string Asm_ReadyAt2(const std::string& name) {
    return "    push.v global." + name + "\n    push.i 2\n    set.i.v eq\n    bf not_ready\n" +
           Asm_Call("file_text_open_write", {"    push.s \"ready.txt\"\n    conv.s.v\n"}, "ready_file") +
           Asm_Call("file_text_close", {"    push.v global.ready_file\n"}) + "not_ready:\n";
}
// Waits until the game's "ready.txt" exists (false when it does not appear in time).
inline bool InputGame_WaitReady(const InputGame& g, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (std::filesystem::exists(g.SaveArea() / "ready.txt")) return true;
        usleep(20000);
    }
    return false;
}
// Ends the game once global.name reaches the count.
inline std::string Asm_EndAt(const std::string& name, int count, const std::string& label) {
    return "    push.v global." + name + "\n    push.i " + std::to_string(count) + "\n    set.i.v ge\n    bf " + label +
           "\n" + Asm_Call("game_end", {}) + label + ":\n";
}
// Where global.counter is one of the counts prints "memory <bytes the player holds>", followed by the texts of the
// expressions in more ("memory {0} {1}" with more = {"tcp"}).
inline std::string Asm_ReportMemoryWhen(const std::string& counter, const std::vector<int>& counts,
                                        const std::vector<std::string>& more = {}) {
    std::string format = "memory {0}", args;
    for (size_t k = 0; k < more.size(); ++k) format += " {" + std::to_string(k + 1) + "}", args += ", " + more[k];
    std::string out;
    for (int count : counts) {
        const std::string label = "not_" + std::to_string(count);
        out += "    push.v global." + counter + "\n    push.i " + std::to_string(count) + "\n    set.i.v eq\n    bf " +
               label + "\n" +
               ScriptText::Body("m = debug_event(\"DumpMemory\", true)\nprint(\"" + format +
                                "\", variable_struct_get(m, \"totalUsed\")" + args + ")") +
               label + ":\n";
    }
    return out;
}
// In each of the frames (counted in global.frames) prints the memory line of Asm_ReportMemoryWhen.
inline std::string Asm_ReportMemoryAt(const std::vector<int>& frames, const std::vector<std::string>& more = {}) {
    return Asm_ReportMemoryWhen("frames", frames, more);
}
// The bytes of every line the game began with "memory ", in order.
inline std::vector<long long> InputGame_MemoryReports(const std::string& output) {
    std::vector<long long> memory;
    for (size_t at = output.find("memory "); at != std::string::npos; at = output.find("memory ", at + 1))
        if (at == 0 || output[at - 1] == '\n') memory.push_back(std::atoll(output.c_str() + at + 7));
    return memory;
}
