#pragma once
// Games that draw, built in a test and run through the built player: a game of one object whose Create and Step
// events run script texts, a folder of the test's own, and the frame files the player writes for tests (binary
// PPM) read back as colour words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/graphics/ImageTools.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

// A frame the player wrote: colour words without alpha, red in the low byte.
struct PlayerFrame {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// Reads "P6", width, height, 255, then red, green and blue per pixel; an empty frame when the file is not one.
inline PlayerFrame PlayerFrame_Read(const std::filesystem::path& p) {
    const std::vector<uint8_t> bytes = ImageTools_Read(p);
    PlayerFrame f;
    int w = 0, h = 0, maxval = 0, used = 0;
    const std::string head(bytes.begin(), bytes.begin() + long(std::min<size_t>(bytes.size(), 32)));
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255 || w <= 0 ||
        h <= 0)
        return f;
    const size_t at = size_t(used) + 1;
    if (bytes.size() != at + size_t(w) * size_t(h) * 3)
        return f;
    f.width = uint32_t(w);
    f.height = uint32_t(h);
    f.pixels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < f.pixels.size(); ++i)
        f.pixels[i] = bytes[at + i * 3] | bytes[at + i * 3 + 1] << 8 | bytes[at + i * 3 + 2] << 16;
    return f;
}

// Every pixel of the block [x0, x1) x [y0, y1) has the colour (its alpha byte ignored).
inline ::testing::AssertionResult PlayerFrame_Block(const PlayerFrame& f, uint32_t x0, uint32_t y0, uint32_t x1,
                                                    uint32_t y1, uint32_t colour) {
    if (x1 > f.width || y1 > f.height)
        return ::testing::AssertionFailure() << "the block ends outside the " << f.width << " x " << f.height
                                             << " frame";
    for (uint32_t j = y0; j < y1; ++j)
        for (uint32_t i = x0; i < x1; ++i)
            if (f.At(i, j) != (colour & 0xFFFFFFu))
                return ::testing::AssertionFailure()
                       << "pixel (" << i << ", " << j << ") is " << std::hex << f.At(i, j) << ", not " << colour;
    return ::testing::AssertionSuccess();
}

// A block [x0, x1) x [y0, y1) of a frame, the colour every pixel of it has, and what it shows.
struct FrameBlock {
    uint32_t x0, y0, x1, y1, colour;
    const char* what = "";
};

// The game ended with status 0 and the last frame it wrote (frame.ppm in its folder), 64 pixels wide, has the
// blocks' colours.
inline void GameRun_ExpectDrawn(const EntryRunResult& r, const std::filesystem::path& dir,
                                const std::vector<FrameBlock>& blocks) {
    EXPECT_EQ(r.status, 0) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    for (const FrameBlock& b : blocks)
        EXPECT_TRUE(PlayerFrame_Block(f, b.x0, b.y0, b.x1, b.y1, b.colour))
            << "block (" << b.x0 << ", " << b.y0 << ") to (" << b.x1 << ", " << b.y1 << "): " << b.what;
}

// The game ended with status 0 and the GL driver reported no error.
inline ::testing::AssertionResult GameRun_EndedClean(const EntryRunResult& r) {
    if (r.status != 0)
        return ::testing::AssertionFailure() << "the game ended with status " << r.status << "\n" << r.output;
    if (r.output.find("GL error") != std::string::npos)
        return ::testing::AssertionFailure() << "the GL driver reported an error\n" << r.output;
    return ::testing::AssertionSuccess();
}

// Assembles the scripts (code entry name -> script text) into w: their code indices by name, the failure added when
// they do not assemble.
inline std::map<std::string, int> GameRun_Assemble(GameDataWriter& w,
                                                   const std::map<std::string, std::string>& scripts) {
    std::string text, error;
    for (const auto& [name, script] : scripts)
        text += ".code " + name + "\n" + ScriptText::Body(script);
    std::map<std::string, int> code;
    EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
    return code;
}

// An object of this name and these events, showing the sprite (none by default).
inline ObjectSpec GameRun_Object(const std::string& name, std::vector<ObjectEventSpec> events = {},
                                 uint32_t spriteWord = 0xFFFFFFFFu) {
    ObjectSpec o;
    o.name = name;
    o.spriteWord = spriteWord;
    o.events = std::move(events);
    return o;
}

// A fresh folder under the temporary folder named by the prefix, this process and the running test.
inline std::filesystem::path GameRun_TestDir(const std::string& prefix) {
    return ImageTools_TempDir(prefix + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Adds to w a 16 x 8 texture page of two 8 x 8 squares in these colours (0xAABBGGRR), left and right, and its two
// entries (the left square first).
inline TexturePageEntries GameRun_AddTwoSquares(GameDataWriter& w, uint32_t left, uint32_t right) {
    std::vector<uint32_t> px(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) px[size_t(y) * 16 + size_t(x)] = x < 8 ? left : right;
    const int16_t page = int16_t(w.AddTexturePage(16, 8, PNG_EncodeRGBA(px.data(), 16, 8)));
    return TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, page), TPESpec::Rect(8, 0, 8, 8, page)});
}

// Adds to w the game's one room: width x height, named name, holding one instance (id 100001) of object 0.
inline void GameRun_AddOneInstanceRoom(GameDataWriter& w, const std::string& name, int32_t width, int32_t height) {
    RoomSpec room;
    room.name = name;
    room.width = width;
    room.height = height;
    room.instances = {{0, 0, 0, 100001}};
    room.creationOrder = {100001};
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    w.general.lastInstanceId = 100001;
}

// Adds to w one object of this name whose Create and Step events run the scripts (the Step with one local, for
// the errors a game catches). False, with the failure added, when a script does not read or assemble.
inline bool GameRun_AddCreateStepObject(GameDataWriter& w, const std::string& name, const std::string& create,
                                        const std::string& step) {
    std::string text, error;
    try {
        text = ".code ev_create\n" + ScriptText::Body(create) + ".code ev_step locals=1\n" + ScriptText::Body(step);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return false;
    }
    std::map<std::string, int> code;
    if (!Assembler_Assemble(text, w, &error, &code)) {
        ADD_FAILURE() << error << "\n" << text;
        return false;
    }
    ObjectChunk_Add(w,
                    {GameRun_Object(name, {{EVENT_CREATE, 0, code["ev_create"]}, {EVENT_STEP, 0, code["ev_step"]}})});
    return true;
}

// The lines of the output between the line "begin" and the line "end".
inline std::vector<std::string> GameRun_LinesBetween(const std::string& output) {
    std::vector<std::string> lines;
    bool on = false;
    for (size_t p = 0; p < output.size();) {
        size_t e = output.find('\n', p);
        if (e == std::string::npos)
            e = output.size();
        const std::string line = output.substr(p, e - p);
        p = e + 1;
        if (line == "end")
            break;
        if (on)
            lines.push_back(line);
        on = on || line == "begin";
    }
    return lines;
}

// Makes w a game of a width x height window and room holding one instance (id 100001) of one object whose Create
// and Step events run the scripts; with endInStep the Step ends the game after its script, so that
// the frame written last is the one it drew. With inDrawEvent the second script is the Draw event instead (what a
// game runs over several frames draws there: the room's drawing covers the window with the application surface
// after the Step). scripts is the assembler text of further code entries (the first .script is function 100000).
// False, with the failure added, when the scripts do not assemble.
inline bool GameRun_AddOneObject(GameDataWriter& w, const std::string& create, const std::string& step,
                                 bool endInStep = true, uint32_t width = 64, uint32_t height = 48,
                                 bool inDrawEvent = false, const std::string& scripts = "") {
    std::string text;
    try {
        text = ".code ev_create\n" + ScriptText::Body(create) + ".code ev_step\n" +
               ScriptText::Body(endInStep ? step + "\ngame_end()" : step) + scripts;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return false;
    }
    w.general.windowWidth = width;
    w.general.windowHeight = height;
    std::string error;
    std::map<std::string, int> code;
    if (!Assembler_Assemble(text, w, &error, &code)) {
        ADD_FAILURE() << error << "\n" << text;
        return false;
    }
    ObjectSpec o;
    o.name = "obj_draw";
    o.events = {{EVENT_CREATE, 0, code["ev_create"]}, {inDrawEvent ? EVENT_DRAW : EVENT_STEP, 0, code["ev_step"]}};
    ObjectChunk_Add(w, {o});
    RoomSpec room;
    room.name = "rm_draw";
    room.width = int32_t(width);
    room.height = int32_t(height);
    room.instances = {{0, 0, 0, 100001}};
    room.creationOrder = {100001};
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    w.general.lastInstanceId = 100001;
    return true;
}

// Makes w a game of a 64 x 48 window and room (named roomName) of these layers and instances, the instances of one
// object, obj_white, showing sprite 0, whose Step runs the script when one is given (ending the game after it with
// endInStep); adjust may change the room before it is written. False, with the failure added, when the script
// does not assemble.
inline bool GameRun_AddLayerRoom(GameDataWriter& w, const std::string& roomName,
                                 const std::vector<RoomLayerSpec>& layers, const std::string& step,
                                 const std::vector<RoomInstanceSpec>& instances, bool endInStep = true,
                                 const std::function<void(RoomSpec&)>& adjust = {}) {
    ObjectSpec o;
    o.name = "obj_white";
    o.spriteWord = 0;
    if (!step.empty()) {
        std::string error, text;
        std::map<std::string, int> code;
        try {
            text = ".code ev_step\n" + ScriptText::Body(endInStep ? step + "\ngame_end()" : step);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return false;
        }
        if (!Assembler_Assemble(text, w, &error, &code)) {
            ADD_FAILURE() << error << "\n" << text;
            return false;
        }
        o.events = {{EVENT_STEP, 0, code["ev_step"]}};
    }
    ObjectChunk_Add(w, {o});
    RoomSpec room;
    room.name = roomName;
    room.width = 64;
    room.height = 48;
    room.instances = instances;
    for (const RoomInstanceSpec& i : instances) room.creationOrder.push_back(i.id);
    room.layers = layers;
    if (adjust) adjust(room);
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    w.general.lastInstanceId = 100010;
    w.general.windowWidth = 64;
    w.general.windowHeight = 48;
    return true;
}

// Writes w as dir/file and plays it with the GL driver's debug output on, until its second frame is drawn (or its
// script ends it); the last frame drawn is in dir/frame.ppm.
inline EntryRunResult GameRun_PlayFrames(GameDataWriter& w, const std::filesystem::path& dir, const std::string& file) {
    const std::string game = (dir / file).string();
    EXPECT_TRUE(w.WriteFile(game));
    return EntryRun({"-noaudio", "-game", game}, dir,
                    {"TAVELL_TEST_FRAME=" + (dir / "frame.ppm").string(), "TAVELL_GL_DEBUG=1",
                     "TAVELL_TEST_END_WHEN_LOADED=2"});
}

// A test that runs 64 x 48 games of one object from a scratch folder of its own: Run's Create runs the script and
// its first Step runs step, then ends the game. A fixture derives with the names of its folder and of its game (the
// game's name decides its save area).
class OneObjectGameRun : public ::testing::Test {
  protected:
    OneObjectGameRun(std::string name, std::string gameName) : name_(std::move(name)), gameName_(std::move(gameName)) {}
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_" + name_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    EntryRunResult Run(const std::string& create, const std::string& step = "") {
        GameDataWriter w;
        w.general.gameName = gameName_;
        if (!GameRun_AddOneObject(w, create, step, true)) return {};
        const std::string path = (dir_ / (name_ + ".win")).string();
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-noaudio", "-game", path}, dir_);
    }

    // The game ended cleanly and printed each of the lines.
    static void ExpectLines(const EntryRunResult& r, const std::vector<std::string>& lines) {
        EXPECT_EQ(r.status, 0) << r.output;
        for (const std::string& l : lines)
            EXPECT_NE(r.output.find(l + "\n"), std::string::npos) << l << "\n" << r.output;
    }

    std::string name_, gameName_;
    std::filesystem::path dir_;
};
