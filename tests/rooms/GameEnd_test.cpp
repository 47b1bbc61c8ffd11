// The whole player over a writer-made game whose first instance ends the game in its Create event: the main
// loop stops, Room End and Game End run at shut-down, and the process exits with status 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game/ProgramEntry.h"
#include "instances/CEvent.h"
#include "rooms/RoomGoto.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/Conversions.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace {

void RTest_Mark(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    std::fprintf(stderr, "mark %d\n", argc > 0 ? static_cast<int>(RValue_GetReal(&args[0])) : 0);
    result = RValue_Real(0);
}
void RTest_End(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    Game_End();
    result = RValue_Real(0);
}

std::string Marker(const std::string& name, int marker, bool end = false) {
    std::string code = ".code " + name + "\n    push.i " + std::to_string(marker) +
                       "\n    conv.i.v\n    call.i rtest_mark 1\n    popz.v\n";
    if (end) code += "    call.i rtest_end 0\n    popz.v\n";
    return code;
}

std::string WriteGame() {
    GameDataWriter w;
    std::map<std::string, int> idx;
    std::string err;
    std::string code = Marker("create", 1, true) + Marker("roomstart", 4) + Marker("roomend", 5) + Marker("gameend", 3);
    if (!Assembler_Assemble(code, w, &err, &idx)) return "";
    ObjectSpec a;
    a.name = "A";
    a.events = {{EVENT_CREATE, 0, idx["create"]},
                {EVENT_OTHER, 4, idx["roomstart"]},
                {EVENT_OTHER, 5, idx["roomend"]},
                {EVENT_OTHER, 3, idx["gameend"]}};
    ObjectChunk_Add(w, {a});
    RoomSpec r;
    r.name = "rm_only";
    r.instances = {{0, 0, 0, 100001}};
    r.creationOrder = {100001};
    RoomChunk_Add(w, {r});
    w.general.roomOrder = {0};
    std::filesystem::path dir = std::filesystem::path(TAVELL_BINARY_DIR) / "rooms_gameend_test";
    std::filesystem::create_directories(dir);
    std::string path = (dir / "data.win").string();
    return w.WriteFile(path) ? path : "";
}

TEST(GameEndDeathTest, EndingInsideCreateStopsTheLoopAndExitsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = WriteGame();
    ASSERT_FALSE(path.empty());
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            Function_Add("rtest_mark", RTest_Mark, 1);
            Function_Add("rtest_end", RTest_End, 0);
            const int status = ProgramEntry_Run("tavell -noaudio -game \"" + path + "\"");
#ifdef __SANITIZE_ADDRESS__
            // The leak checker's tracer faults in a forked child that still has the rasterizer's threads; the
            // player's own runs are leak-checked elsewhere.
            std::fflush(nullptr);
            std::_Exit(status);
#else
            std::exit(status);
#endif
        },
        ::testing::ExitedWithCode(0), "mark 1\n(.|\n)*mark 5\n(.|\n)*mark 3\n");
}

}  // namespace
