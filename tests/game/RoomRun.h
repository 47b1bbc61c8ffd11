#pragma once
// Test tooling: a game of one object whose events run script texts (tests/ds/ScriptText.h), with instances of it
// in one room, written into a folder and run through the built player until the game ends; and the check that
// the lines a run printed came in order.
#include <gtest/gtest.h>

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

// An event of the object: type, number and its script text.
struct RoomRunEvent {
    int32_t type, number;
    std::string script;
};

// Writes the game (named gameName, one object, `instances` instances from id 100001) as dir/room.win and runs
// it there, with the save area inside dir and the environment entries ("NAME=value") set; with `objects` above 1
// the object types after the first have no events. With TAVELL_KEEP_GAMES
// set the game is written and not run.
inline EntryRunResult RoomRun(const std::filesystem::path& dir, const std::string& gameName,
                              const std::vector<RoomRunEvent>& events, int instances = 1,
                              std::vector<std::string> env = {}, int objects = 1) {
    std::string text;
    try {
        for (size_t i = 0; i < events.size(); ++i)
            text += ".code ev" + std::to_string(i) + "\n" + ScriptText::Body(events[i].script);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
    GameDataWriter w;
    w.general.gameName = gameName;
    std::string error;
    std::map<std::string, int> code;
    EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
    ObjectSpec o;
    o.name = "obj_" + gameName;
    for (size_t i = 0; i < events.size(); ++i)
        o.events.push_back({events[i].type, events[i].number, code["ev" + std::to_string(i)]});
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
