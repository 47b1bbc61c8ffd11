// Room changes, restarts, game ends and saved games asked for from inside the events that a room change, a restart
// or a game end runs (Room End, Clean Up, Destroy, Game End), from Draw and from asynchronous events, in games run
// through the built player; and the memory of a game that changes room or restarts every frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "instances/CEvent.h"
#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

// An object type of a test game: persistent or not, with events running script texts.
struct FlowObject {
    bool persistent = false;
    std::vector<RoomRunEvent> events;
};

class RoomFlowReentryGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_room_reentry");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes and runs a game of these object types and rooms (room order 0, 1, ...), the save area inside dir_.
    EntryRunResult Run(const std::vector<FlowObject>& objects, const std::vector<RoomSpec>& rooms) {
        const std::string path = Write(objects, rooms, "reentry");
        fs::create_directories(dir_ / "xdg");
        return EntryRun({"-noaudio", "-game", path}, dir_, {"XDG_DATA_HOME=" + (dir_ / "xdg").string()});
    }
    // Writes the game as dir_/<name>.win, named name; returns its path.
    std::string Write(const std::vector<FlowObject>& objects, const std::vector<RoomSpec>& rooms,
                      const std::string& name) {
        std::string text;
        GameDataWriter w;
        w.general.gameName = name;
        std::vector<ObjectSpec> specs;
        std::vector<std::vector<std::string>> labels(objects.size());
        for (size_t o = 0; o < objects.size(); ++o)
            for (size_t e = 0; e < objects[o].events.size(); ++e) {
                labels[o].push_back("o" + std::to_string(o) + "e" + std::to_string(e));
                text += ".code " + labels[o].back() + "\n" + ScriptText::Body(objects[o].events[e].script);
            }
        std::string error;
        std::map<std::string, int> code;
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        for (size_t o = 0; o < objects.size(); ++o) {
            ObjectSpec s;
            s.name = "obj" + std::to_string(o);
            s.persistent = objects[o].persistent;
            for (size_t e = 0; e < objects[o].events.size(); ++e)
                s.events.push_back({objects[o].events[e].type, objects[o].events[e].number, code[labels[o][e]]});
            specs.push_back(s);
        }
        ObjectChunk_Add(w, specs);
        RoomRun_AddRooms(w, rooms);
        const std::string path = (dir_ / (name + ".win")).string();
        EXPECT_TRUE(w.WriteFile(path));
        return path;
    }
    fs::path dir_;
};

// Script text that runs `body` once in the whole run (games restart; globals stay): `tag` names its flag and label.
std::string Once(const std::string& tag, const std::string& body) {
    return tag + "_seen = variable_global_exists(\"" + tag + "_did\")\nasm push.v global." + tag +
           "_seen\nasm conv.v.b\nasm bt " + tag + "_skip\n" + tag + "_did = 1\n" + body + "\nasm " + tag + "_skip:\n";
}

// Script text of a Step event that counts the frames of the run in global t, runs `at` in frame `when` and ends
// the game in frame `last`, printing "end"; before that, each frame runs `rest` last.
std::string FrameCounter(int when, const std::string& at, int last, const std::string& rest = "") {
    return R"(
game_set_speed(1000, 0)
t_known = variable_global_exists("t")
asm push.v global.t_known
asm conv.v.b
asm bt t_has
t = 0
asm t_has:
asm push.v global.t
asm push.i 1
asm add.i.v
asm pop.v.v global.t
asm push.v global.t
asm push.i )" + std::to_string(when) + R"(
asm set.i.v eq
asm bf t_notnow
)" + at + R"(
asm t_notnow:
asm push.v global.t
asm push.i )" + std::to_string(last) + R"(
asm set.i.v lt
asm bt t_go
print("end")
game_end()
asm b t_out
asm t_go:
)" + rest + "\nasm t_out:\n";
}

RoomSpec Room(const std::string& name, bool persistent, const std::vector<RoomInstanceSpec>& instances) {
    RoomSpec r;
    r.name = name;
    r.persistent = persistent;
    r.instances = instances;
    for (const RoomInstanceSpec& i : instances) r.creationOrder.push_back(i.id);
    return r;
}

// What the events ask for from inside the flow.
const std::vector<std::pair<const char*, std::string>> kRequests = {
    {"room_goto", "room_goto(1)"},
    {"room_goto of the room itself", "room_goto(0)"},
    {"game_restart", "game_restart()"},
    {"game_end", "print(\"asked to end\")\ngame_end()"},
    {"save and load", "game_save(\"slot.sav\")\ngame_load(\"slot.sav\")"},
};

// A plain instance (object 1) in room 0 asks for each request from the event given, once in the run; the
// persistent controller (object 0) makes the event come in frame 3 and ends the game in frame 12.
TEST_F(RoomFlowReentryGameRun, ARequestFromInsideTheRoomFlowLeavesAGameThatRuns) {
    struct Source {
        const char* name;
        int32_t type, number;
        std::string trigger;  // what the controller does in frame 3
    };
    const Source sources[] = {
        {"Room End", EVENT_OTHER, 5, "room_goto(1)"},
        {"Clean Up at room end", EVENT_CLEANUP, 0, "room_goto(1)"},
        {"Destroy", EVENT_DESTROY, 0, "instance_destroy(1)"},
        {"Clean Up of a destroyed instance", EVENT_CLEANUP, 0, "instance_destroy(1)"},
        {"Draw", EVENT_DRAW, 0, ""},
        {"an asynchronous event", EVENT_OTHER, 75, "event_perform_async(75, ds_map_create())"},
        {"Room End at restart", EVENT_OTHER, 5, "game_restart()"},
        {"Game End at restart", EVENT_OTHER, 3, "game_restart()"},
        {"Clean Up at restart", EVENT_CLEANUP, 0, "game_restart()"},
    };
    for (const Source& s : sources)
        for (const auto& [requestName, request] : kRequests) {
            SCOPED_TRACE(std::string(s.name) + ": " + requestName);
            FlowObject controller, plain;
            controller.persistent = true;
            controller.events = {{EVENT_STEP, 0, FrameCounter(3, s.trigger, 12)}};
            std::string body = Once("req", "print(\"asking\")\n" + request);
            plain.events = {{s.type, s.number, body}};
            const EntryRunResult r =
                Run({controller, plain}, {Room("rm_a", false, {{0, 0, 0, 100001}, {20, 0, 1, 100002}}),
                                          Room("rm_b", false, {{0, 0, 0, 100003}, {20, 0, 1, 100004}})});
            EXPECT_EQ(r.status, 0) << r.output;
            RoomRun_ExpectLines(r, {"asking"});
            fs::remove_all(dir_ / "xdg");
        }
}

// A game asked to end and to restart in the same frame ends, in either order: the end ran its game-end scripts and
// was told, and a restart after it started the game again from its first room.
TEST_F(RoomFlowReentryGameRun, AGameAskedToEndAndToRestartInOneFrameEnds) {
    for (const char* requests : {"game_end()\ngame_restart()", "game_restart()\ngame_end()"}) {
        SCOPED_TRACE(requests);
        FlowObject controller;
        controller.events = {{EVENT_CREATE, 0, "print(\"created\")"},
                             {EVENT_OTHER, 3, "print(\"game end\")"},
                             {EVENT_STEP, 0, FrameCounter(3, std::string("print(\"asking\")\n") + requests, 12)}};
        const EntryRunResult r = Run({controller}, {Room("rm_a", false, {{0, 0, 0, 100001}})});
        EXPECT_EQ(r.status, 0) << r.output;
        RoomRun_ExpectLines(r, {"created", "asking", "game end"});
        EXPECT_EQ(r.output.find("\ncreated\n", r.output.find("\ncreated\n") + 1), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("\nend\n"), std::string::npos) << r.output;
    }
}

// A game_end called by the events that end a room on a room change (Room End, and the Clean Up of a room that is
// not kept) ends the game at the end of that tick, where the room change went on as if it had not been asked. The
// persistent controller changes room in frame 3 and would end the game in frame 12; it gets its Game End once.
TEST_F(RoomFlowReentryGameRun, AGameEndAskedForAsTheRoomEndsEndsTheGame) {
    const std::pair<const char*, int32_t> sources[] = {{"Room End", EVENT_OTHER}, {"Clean Up", EVENT_CLEANUP}};
    for (const auto& [name, type] : sources) {
        SCOPED_TRACE(name);
        FlowObject controller, plain;
        controller.persistent = true;
        controller.events = {{EVENT_OTHER, 3, "print(\"game end\")"},
                             {EVENT_STEP, 0, FrameCounter(3, "room_goto(1)", 12)}};
        plain.events = {{type, type == EVENT_OTHER ? 5 : 0, "print(\"asking\")\ngame_end()"}};
        const EntryRunResult r =
            Run({controller, plain}, {Room("rm_a", false, {{0, 0, 0, 100001}, {20, 0, 1, 100002}}),
                                      Room("rm_b", false, {{20, 0, 1, 100003}})});
        EXPECT_EQ(r.status, 0) << r.output;
        RoomRun_ExpectLines(r, {"asking", "game end"});
        EXPECT_EQ(r.output.find("\nend\n"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("\ngame end\n", r.output.find("\ngame end\n") + 1), std::string::npos) << r.output;
    }
}

// A game_end called by the events that end the run on a game_restart (Room End, Game End, Clean Up) ends the
// game, where the restart went on and the game started again from its first room. The controller restarts in
// frame 3 and would end the game in frame 12; the run ends once, with one Game End.
TEST_F(RoomFlowReentryGameRun, AGameEndAskedForAsARestartEndsTheRunEndsTheGame) {
    const std::tuple<const char*, int32_t, int32_t> sources[] = {
        {"Room End", EVENT_OTHER, 5}, {"Game End", EVENT_OTHER, 3}, {"Clean Up", EVENT_CLEANUP, 0}};
    for (const auto& [name, type, number] : sources) {
        SCOPED_TRACE(name);
        FlowObject controller, plain;
        controller.events = {{EVENT_CREATE, 0, "print(\"created\")"},
                             {EVENT_STEP, 0, FrameCounter(3, "game_restart()", 12)}};
        plain.events = {{EVENT_OTHER, 3, "print(\"game end\")"}};
        if (type == EVENT_OTHER && number == 3) plain.events[0].script += "\ngame_end()";
        else plain.events.push_back({type, number, "print(\"asking\")\ngame_end()"});
        const EntryRunResult r =
            Run({controller, plain}, {Room("rm_a", false, {{0, 0, 0, 100001}, {20, 0, 1, 100002}})});
        EXPECT_EQ(r.status, 0) << r.output;
        RoomRun_ExpectLines(r, {"created", "game end"});
        EXPECT_EQ(r.output.find("\ncreated\n", r.output.find("\ncreated\n") + 1), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("\ngame end\n", r.output.find("\ngame end\n") + 1), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("\nend\n"), std::string::npos) << r.output;
        if (number != 3) EXPECT_NE(r.output.find("\nasking\n"), std::string::npos) << r.output;
    }
}

// The memory manager's bytes in use and the collector's live objects, read at two frames far apart (each after
// the collection asked for in the frame before), in a game that changes room or restarts every third frame, or
// changes room every frame: what each change makes, it frees.
TEST_F(RoomFlowReentryGameRun, ChangingRoomOrRestartingOverAndOverKeepsMemoryFlat) {
    std::string measure;
    for (const int frame : {150, 450}) {
        const std::string tag = "m" + std::to_string(frame);
        measure += "asm push.v global.t\nasm push.i " + std::to_string(frame - 1) + "\nasm set.i.v eq\nasm bf " + tag +
                   "c\ngc_collect()\nasm " + tag + "c:\n";
        measure += "asm push.v global.t\nasm push.i " + std::to_string(frame) + "\nasm set.i.v eq\nasm bf " + tag +
                   "\nmem = debug_event(\"DumpMemory\", 1)\nprint(variable_struct_get(mem, \"totalUsed\"))\n"
                   "live = variable_struct_get(gc_get_stats(), \"num_objects_in_generation\")\n"
                   "asm push.i 0\nasm push.v global.live[]\nasm call.i show_debug_message 1\nasm popz.v\nasm " +
                   tag + ":\n";
    }
    const auto every = [](int period, const std::string& change) {
        return "asm push.v global.t\nasm push.i " + std::to_string(period) +
               "\nasm mod.i.v\nasm push.i 0\nasm set.i.v eq\nasm bf ch_skip\n" + change + "\nasm ch_skip:\n";
    };
    // Every other change enters the kept room, the others the discarded one.
    const std::string roomGoto = "asm push.v global.t\nasm push.i 2\nasm mod.i.v\nasm call.i room_goto 1\nasm popz.v";
    // Each change every third frame, and the room changes also every frame, whose frames then all end in a change.
    const std::tuple<const char*, int, std::string> changes[] = {
        {"room_goto between a kept and a discarded room", 3, roomGoto},
        {"room_restart", 3, "room_restart()"},
        {"game_restart", 3, "game_restart()"},
        {"room_goto every frame", 1, roomGoto},
        {"room_restart every frame", 1, "room_restart()"},
    };
    RoomSpec a = Room("rm_a", false, {{0, 0, 0, 100001}, {20, 0, 1, 100002}, {40, 0, 1, 100003}});
    RoomSpec b = Room("rm_b", true, {{20, 0, 1, 100004}});
    for (RoomSpec* r : {&a, &b}) {
        r->enableViews = true;
        RoomViewSpec view;
        view.visible = true;
        r->views = {view, view};
    }
    for (const auto& [name, period, change] : changes) {
        SCOPED_TRACE(name);
        FlowObject controller, plain;
        controller.persistent = true;
        controller.events = {{EVENT_STEP, 0, FrameCounter(0, "", 452, measure + every(period, change))}};
        plain.events = {{EVENT_CREATE, 0, "m = ds_map_create()\nds_map_destroy(m)\nl = layer_create(5, \"made\")"}};
        const EntryRunResult r = Run({controller, plain}, {a, b});
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<double> figures;
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);) {
            char* end = nullptr;
            const double v = std::strtod(line.c_str(), &end);
            if (!line.empty() && end == line.c_str() + line.size()) figures.push_back(v);
        }
        ASSERT_EQ(figures.size(), 4u) << r.output;
        // A hundred changes apart: the pools' rounding at most, not a share of every change.
        EXPECT_LE(figures[2] - figures[0], 4096) << r.output;
        EXPECT_LE(figures[3] - figures[1], 8) << r.output;
    }
}

// An instance made by a handler of the events that start and end a room and the game does not receive the same
// event from that pass: a handler that makes an instance of its own object would otherwise keep the pass going.
TEST_F(RoomFlowReentryGameRun, AnInstanceMadeInARoomOrGameEventMissesThatEvent) {
    const std::pair<const char*, int32_t> events[] = {
        {"Game Start", 2}, {"Room Start", 4}, {"Room End", 5}, {"Game End", 3}};
    for (const auto& [name, number] : events) {
        SCOPED_TRACE(name);
        FlowObject controller, made;
        controller.persistent = true;
        controller.events = {{EVENT_OTHER, number, "print(\"controller\")\ninstance_create_depth(0, 0, 0, 1)"},
                             {EVENT_STEP, 0, FrameCounter(1000, "", 2)}};
        made.events = {{EVENT_OTHER, number, "print(\"made\")"}};
        // An instance without events follows the controller, so that the pass goes on past the controller.
        const EntryRunResult r =
            Run({controller, made, FlowObject{}}, {Room("rm_a", false, {{0, 0, 0, 100001}, {0, 0, 2, 100002}})});
        EXPECT_EQ(r.status, 0) << r.output;
        RoomRun_ExpectLines(r, {"controller"});
        EXPECT_EQ(r.output.find("\nmade\n"), std::string::npos) << r.output;
    }
}

// A persistent instance that destroys itself in its Game End event has its Clean Up run by the destruction, and
// not a second time by the game end's Clean Up of the persistent instances, which would free its resources twice.
TEST_F(RoomFlowReentryGameRun, APersistentInstanceDestroyedInItsGameEndIsCleanedUpOnce) {
    FlowObject controller;
    controller.persistent = true;
    controller.events = {{EVENT_OTHER, 3, "instance_destroy(100001)"},
                         {EVENT_CLEANUP, 0, "print(\"clean up\")"},
                         {EVENT_STEP, 0, FrameCounter(1000, "", 2)}};
    const EntryRunResult r = Run({controller}, {Room("rm_a", false, {{0, 0, 0, 100001}})});
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"end", "clean up"});
    const size_t first = r.output.find("\nclean up\n");
    EXPECT_EQ(r.output.find("\nclean up\n", first + 1), std::string::npos) << r.output;
}

// An instance that makes another of its object in its Clean Up event (one that puts itself back whenever it goes)
// lets the room end: the instance made while the room's instances are cleaned up goes with the room and receives
// no Clean Up from that pass, which would otherwise go on making instances for ever.
TEST_F(RoomFlowReentryGameRun, ACleanUpThatMakesAnInstanceOfItsObjectLetsTheRoomEnd) {
    FlowObject controller, respawning;
    controller.persistent = true;
    controller.events = {{EVENT_STEP, 0, FrameCounter(3, "room_goto(1)", 10)}};
    respawning.events = {{EVENT_CLEANUP, 0, "print(\"clean up\")\ninstance_create_depth(0, 0, 0, 1)"}};
    // An instance without events follows, so that the pass goes on past the one cleaned up.
    const EntryRunResult r = Run(
        {controller, respawning, FlowObject{}},
        {Room("rm_a", false, {{0, 0, 0, 100001}, {20, 0, 1, 100002}, {0, 0, 2, 100003}}), Room("rm_b", false, {})});
    EXPECT_EQ(r.status, 0) << r.output.substr(0, 4000);
    RoomRun_ExpectLines(r, {"clean up", "end"});
    const size_t first = r.output.find("\nclean up\n");
    EXPECT_EQ(r.output.find("\nclean up\n", first + 1), std::string::npos) << r.output.substr(0, 4000);
}

// A game saved by a Clean Up event of the room being left holds that room as its current room, with the persistent
// instances on their way to the next room: the load brings it back and the room change saved with it takes them
// on, where the save left the room out and the load lost them.
TEST_F(RoomFlowReentryGameRun, ASaveMadeAsTheRoomEndsKeepsTheInstancesItCarries) {
    FlowObject controller, plain, reporter;
    controller.persistent = true;
    controller.events = {{EVENT_CREATE, 0, "asm push.i 77\nasm conv.i.v\nasm pop.v.v self.x"},
                         {EVENT_STEP, 0, FrameCounter(3, "room_goto(1)", 40)}};
    plain.events = {{EVENT_CLEANUP, 0, Once("save", "game_save(\"slot.sav\")\ngame_load(\"slot.sav\")")}};
    // The reporter of the second room prints, in its third step, what came with the room change.
    reporter.events = {{EVENT_CREATE, 0, "steps = 0"},
                       {EVENT_STEP, 0, R"(
asm push.v global.steps
asm push.i 1
asm add.i.v
asm pop.v.v global.steps
asm push.v global.steps
asm push.i 3
asm set.i.v eq
asm bf later
print(instance_exists(100001))
print(variable_instance_get(instance_find(0, 0), "x"))
game_end()
asm later:
)"}};
    const EntryRunResult r =
        Run({controller, plain, reporter}, {Room("rm_a", false, {{0, 0, 0, 100001}, {20, 0, 1, 100002}}),
                                            Room("rm_b", false, {{0, 0, 2, 100003}})});
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"1", "77"});
}

// A load asked for in the last frame of a game is forgotten with that game: the game that the player runs next
// (-exit) starts as it is, where its first frame loaded the buffer the first game left queued.
TEST_F(RoomFlowReentryGameRun, ALoadLeftQueuedByAGameThatEndedIsNotAppliedToTheNextGame) {
    for (const char* load : {"game_load(\"slot.sav\")", "b = buffer_create(16, 1, 1)\ngame_save_buffer(b)\n"
                                                       "buffer_seek(b, 0, 0)\ngame_load_buffer(b)"}) {
        SCOPED_TRACE(load);
        FlowObject first, second;
        first.events = {{EVENT_CREATE, 0, "asm push.i 1\nasm conv.i.v\nasm push.i 0\nasm pop.v.v self.alarm[]"},
                        {EVENT_ALARM, 0, "game_save(\"slot.sav\")\n" + std::string(load) + "\ngame_end()"}};
        second.events = {{EVENT_CREATE, 0, "asm push.i 2\nasm conv.i.v\nasm push.i 0\nasm pop.v.v self.alarm[]"},
                         {EVENT_ALARM, 0, "print(\"second alive\")\ngame_end()"},
                         {EVENT_STEP, 0, FrameCounter(0, "", 30)}};
        const std::string one = Write({first}, {Room("rm_one", false, {{0, 0, 0, 100001}})}, "one");
        const std::string two = Write({second}, {Room("rm_two", false, {{0, 0, 0, 100001}})}, "two");
        fs::create_directories(dir_ / "xdg");
        const EntryRunResult r =
            EntryRun({"-noaudio", "-game", one, "-exit", two}, dir_, {"XDG_DATA_HOME=" + (dir_ / "xdg").string()});
        EXPECT_EQ(r.status, 0) << r.output;
        RoomRun_ExpectLines(r, {"second alive"});
        fs::remove_all(dir_ / "xdg");
    }
}

}  // namespace
