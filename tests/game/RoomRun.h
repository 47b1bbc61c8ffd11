#pragma once
// Test tooling: a game of one object whose events run script texts (tests/ds/ScriptText.h), with instances of it
// in one room, written into a folder and run through the built player until the game ends; and the check that
// the lines a run printed came in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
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

// An event of the object: type, number and its script text.
struct RoomRunEvent {
    int32_t type, number;
    std::string script;
};

// Assembles the events' script texts into the writer as code entries ev0, ev1, ..., followed by scripts (assembler
// text of further code entries), and adds the object events that run them; false, with a test failure, where a
// text does not convert or does not assemble.
inline bool RoomRun_AddEvents(GameDataWriter& w, const std::vector<RoomRunEvent>& events,
                              std::vector<ObjectEventSpec>* objectEvents, const std::string& scripts = "") {
    std::string text;
    try {
        for (size_t i = 0; i < events.size(); ++i)
            text += ".code ev" + std::to_string(i) + "\n" + ScriptText::Body(events[i].script);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return false;
    }
    text += scripts;
    std::string error;
    std::map<std::string, int> code;
    const bool assembled = Assembler_Assemble(text, w, &error, &code);
    EXPECT_TRUE(assembled) << error << "\n" << text;
    for (size_t i = 0; i < events.size(); ++i)
        objectEvents->push_back({events[i].type, events[i].number, code["ev" + std::to_string(i)]});
    return assembled;
}

// Adds object 0, obj_controller, persistent, whose events run the script texts, and object 1, obj_plain, without
// events; false as RoomRun_AddEvents.
inline bool RoomRun_AddControllerAndPlain(GameDataWriter& w, const std::vector<RoomRunEvent>& events) {
    ObjectSpec controller, plain;
    controller.name = "obj_controller";
    controller.persistent = true;
    if (!RoomRun_AddEvents(w, events, &controller.events)) return false;
    plain.name = "obj_plain";
    ObjectChunk_Add(w, {controller, plain});
    return true;
}

// Adds the rooms in room order 0, 1, ..., and as the last instance id the highest id they place (100000 at least).
inline void RoomRun_AddRooms(GameDataWriter& w, const std::vector<RoomSpec>& rooms) {
    int32_t lastId = 100000;
    for (size_t i = 0; i < rooms.size(); ++i) {
        w.general.roomOrder.push_back(int32_t(i));
        for (const RoomInstanceSpec& inst : rooms[i].instances) lastId = std::max(lastId, inst.id);
    }
    w.general.lastInstanceId = uint32_t(lastId);
    RoomChunk_Add(w, rooms);
}

// Writes the game (named gameName, one object, `instances` instances from id 100001) as dir/room.win and runs
// it there, with the save area inside dir and the environment entries ("NAME=value") set; with `objects` above 1
// the object types after the first have no events. With TAVELL_KEEP_GAMES
// set the game is written and not run.
inline EntryRunResult RoomRun(const std::filesystem::path& dir, const std::string& gameName,
                              const std::vector<RoomRunEvent>& events, int instances = 1,
                              std::vector<std::string> env = {}, int objects = 1) {
    GameDataWriter w;
    w.general.gameName = gameName;
    ObjectSpec o;
    o.name = "obj_" + gameName;
    if (!RoomRun_AddEvents(w, events, &o.events)) return {};
    std::vector<ObjectSpec> types = {o};
    // Object types after the first have no events (instances can change into them).
    for (int i = 1; i < objects; ++i) {
        ObjectSpec more;
        more.name = "obj_" + gameName + std::to_string(i);
        types.push_back(more);
    }
    ObjectChunk_Add(w, types);
    RoomSpec room;
    room.name = "rm_" + gameName;
    for (int i = 0; i < instances; ++i) {
        room.instances.push_back({10 * i, 10 * i, 0, 100001 + i});
        room.creationOrder.push_back(100001 + i);
    }
    w.general.roomOrder.push_back(0);
    w.general.lastInstanceId = uint32_t(100000 + instances);
    RoomChunk_Add(w, {room});
    const std::string path = (dir / "room.win").string();
    EXPECT_TRUE(w.WriteFile(path));
    if (std::getenv("TAVELL_KEEP_GAMES")) return {};
    std::filesystem::create_directories(dir / "xdg");
    env.push_back("XDG_DATA_HOME=" + (dir / "xdg").string());
    return EntryRun({"-noaudio", "-game", path}, dir, env);
}

// The printed lines in order, each expected whole on its own line.
inline void RoomRun_ExpectLines(const EntryRunResult& r, const std::vector<std::string>& lines) {
    const std::string text = "\n" + r.output;
    size_t from = 0;
    for (const std::string& l : lines) {
        const size_t at = text.find("\n" + l + "\n", from);
        EXPECT_NE(at, std::string::npos) << "missing or out of order: \"" << l << "\"\n" << r.output;
        if (at == std::string::npos) return;
        from = at + l.size() + 1;  // the line's own end starts the next search
    }
}

// The printed lines as one block: each expected whole on its own line, one right after the other.
inline void RoomRun_ExpectBlock(const EntryRunResult& r, const std::vector<std::string>& lines) {
    std::string block = "\n";
    for (const std::string& l : lines) block += l + "\n";
    EXPECT_NE(("\n" + r.output).find(block), std::string::npos) << "missing as one block:" << block << "in:\n"
                                                                 << r.output;
}
