#pragma once
// Games with sprites run through the built player: a fixture that writes the game (objects, one room of 64 x 48
// with its instances, an optional Step script that ends the game) and runs it with the frame file asked for; the
// frame is read back with tests/graphics/GameRunFixture.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/graphics/ImageTools.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace sprite_game_run {

namespace fs = std::filesystem;

inline RoomInstanceSpec At(int32_t object, int32_t x, int32_t y, int32_t id) {
    RoomInstanceSpec i;
    i.objectIndex = object;
    i.x = x;
    i.y = y;
    i.id = id;
    i.imageSpeed = 0;
    return i;
}

class SpriteGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = ImageTools_TempDir("tavell_sprites_" +
                                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the game: with a step script, its first object's Step runs it and ends the game; without, the game ends
    // once the frames-th frame has been drawn (the frame file holds the last one), or, without endAfterDraw, when
    // the game's own code ends it. editRoom changes the room before it is written (layers, sequence elements);
    // extraEnv adds "NAME=value" entries to the player's environment.
    EntryRunResult Run(GameDataWriter& w, const std::string& step, std::vector<ObjectSpec> objects,
                       const std::vector<RoomInstanceSpec>& instances, bool endAfterDraw = true, int frames = 2,
                       const std::function<void(RoomSpec&)>& editRoom = nullptr,
                       const std::vector<std::string>& extraEnv = {}) {
        if (!step.empty()) {
            std::string error;
            std::map<std::string, int> code;
            const std::string text = ".code ev_step\n" + ScriptText::Body(step + "\ngame_end()");
            EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
            objects[0].events = {{EVENT_STEP, 0, code["ev_step"]}};
        }
        ObjectChunk_Add(w, objects);
        RoomSpec room;
        room.name = "rm_sprites";
        room.width = 64;
        room.height = 48;
        room.instances = instances;
        for (const RoomInstanceSpec& i : instances)
            room.creationOrder.push_back(i.id);
        if (editRoom)
            editRoom(room);
        RoomChunk_Add(w, {room});
        w.general.roomOrder = {0};
        w.general.lastInstanceId = 100010;
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        const std::string game = (dir_ / "sprites.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        std::vector<std::string> env = {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1"};
        if (endAfterDraw)
            env.push_back("TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames));
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return EntryRun({"-noaudio", "-game", game}, dir_, env);
    }
    // The game ended well and the last frame it drew, 64 pixels wide, has the blocks' colours.
    void ExpectDrawn(const EntryRunResult& r, const std::vector<FrameBlock>& blocks) {
        GameRun_ExpectDrawn(r, dir_, blocks);
    }
    fs::path dir_;
};

} // namespace sprite_game_run
