// Games that build vertex formats and buffers and submit them, run through the built player: the frame it drew is
// written by the player's frame hook and read back here; refused calls end the game with their message.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace fs = std::filesystem;

namespace {

class DrawGameRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = fs::temp_directory_path() / ("tavell_draw_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 64 x 48 game with one object whose Create and Step events run the scripts; the Step ends the game after
    // its drawing, so the frame written last is the one it drew.
    EntryRunResult Run(const std::string& create, const std::string& step) {
        std::string text;
        try {
            text = ".code ev_create\n" + ScriptText::Body(create) + ".code ev_step\n" +
                   ScriptText::Body(step + "\ngame_end()");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return {};
        }
        GameDataWriter w;
        w.general.gameName = "DrawGame";
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        std::string error;
        std::map<std::string, int> code;
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        ObjectSpec o;
        o.name = "obj_draw";
        o.events = {{EVENT_CREATE, 0, code["ev_create"]}, {EVENT_STEP, 0, code["ev_step"]}};
        ObjectChunk_Add(w, {o});
        RoomSpec room;
        room.name = "rm_draw";
        room.width = 64;
        room.height = 48;
        room.instances = {{0, 0, 0, 100001}};
        room.creationOrder = {100001};
        RoomChunk_Add(w, {room});
        w.general.roomOrder = {0};
        w.general.lastInstanceId = 100001;
        const std::string path = (dir_ / "draw.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-noaudio", "-game", path}, dir_, {"TAVELL_TEST_FRAME=" + FramePath(), "TAVELL_GL_DEBUG=1"});
    }
    std::string FramePath() const { return (dir_ / "frame.ppm").string(); }

    // The frame the player wrote last: width, height and RGB pixels.
    bool ReadFrame(int* width, int* height, std::vector<uint8_t>* rgb) const {
        std::ifstream in(FramePath(), std::ios::binary);
        std::string magic;
        int maximum = 0;
        if (!(in >> magic >> *width >> *height >> maximum) || magic != "P6" || maximum != 255) return false;
        in.get();
        rgb->resize(size_t(*width) * size_t(*height) * 3);
        return bool(in.read(reinterpret_cast<char*>(rgb->data()), std::streamsize(rgb->size())));
    }

    fs::path dir_;
};

// Three vertices of a (position, colour) buffer.
std::string Triangle(const std::string& buffer, int x, int y, int colour) {
    std::string s = "vertex_begin(" + buffer + ", fmt)\n";
    const int corners[3][2] = {{x, y}, {x + 24, y}, {x, y + 24}};
    for (const auto& c : corners)
        s += "vertex_position(" + buffer + ", " + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ")\n" +
             "vertex_colour(" + buffer + ", " + std::to_string(colour) + ", 1)\n";
    return s + "vertex_end(" + buffer + ")\n";
}

constexpr const char* kFormat = R"(
vertex_format_begin()
vertex_format_add_position()
vertex_format_add_colour()
fmt = vertex_format_end()
)";

TEST_F(DrawGameRun, SubmittedBuffersAreOnTheFrame) {
    const std::string create = std::string(kFormat) + "red = vertex_create_buffer()\n" + Triangle("red", 4, 4, 255) +
                               "green = vertex_create_buffer()\n" + Triangle("green", 36, 4, 65280) +
                               "print(vertex_freeze(green))\nprint(vertex_get_number(red))\n";
    const std::string step = "vertex_submit(red, 4, -1)\nvertex_submit(green, 4, -1)";
    EntryRunResult r = Run(create, step);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n0\n3\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("D3D11 error"), std::string::npos) << r.output;
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadFrame(&w, &h, &rgb)) << r.output;
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    };
    EXPECT_EQ(at(8, 8), 0x0000FFu) << "the copied buffer's triangle";
    EXPECT_EQ(at(40, 8), 0x00FF00u) << "the frozen buffer's triangle";
    EXPECT_EQ(at(26, 26), 0u) << "past the red triangle's long edge";
    EXPECT_EQ(at(8, 40), 0u) << "below both";
}

TEST_F(DrawGameRun, ABinaryBufferBecomesVerticesItDraws) {
    // Three vertices written into a buffer as (x, y) floats and a colour word: blue, opaque.
    std::string create = std::string(kFormat) + "b = buffer_create(36, 1, 1)\n";
    const int corners[3][2] = {{4, 4}, {28, 4}, {4, 28}};
    for (const auto& c : corners)
        create += "buffer_write(b, 8, " + std::to_string(c[0]) + ")\nbuffer_write(b, 8, " + std::to_string(c[1]) +
                  ")\nbuffer_write(b, 5, 4294901760)\n";
    create += "v = vertex_create_buffer_from_buffer(b, fmt)\nprint(vertex_get_number(v))\nbuffer_delete(b)\n";
    EntryRunResult r = Run(create, "vertex_submit(v, 4, -1)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n3\n"), std::string::npos) << r.output;
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadFrame(&w, &h, &rgb)) << r.output;
    const uint8_t* inside = &rgb[(size_t(8) * size_t(w) + 8) * 3];
    EXPECT_EQ(inside[0], 0);
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(inside[2], 255);
    const uint8_t* outside = &rgb[(size_t(40) * size_t(w) + 40) * 3];
    EXPECT_EQ(outside[2], 0);
}

TEST_F(DrawGameRun, RefusedCallsEndTheGameWithTheirMessage) {
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"vertex_submit(vertex_create_buffer(), 4, -1)",
         "vertex_submit: Must finish with vertex_end() before submitting."},
        {"b = vertex_create_buffer()\nvertex_delete_buffer(b)\nvertex_submit(b, 4, -1)",
         "vertex_submit: Illegal vertex buffer specified."},
        {"b = vertex_create_buffer()\nvertex_begin(b, fmt)\nvertex_normal(b, 0, 0, 1)",
         "VERTEX BUILDER: Vertex format does not contain selected type."},
        {"b = vertex_create_buffer()\n" + Triangle("b", 0, 0, 255) + "vertex_freeze(b)\nvertex_begin(b, fmt)",
         "Illegal vertex buffer specified"},
        {"vertex_format_begin()\nvertex_format_add_custom(9, 1)", "vertex_format_add_custom(): illegal types"},
    };
    for (const auto& [script, message] : refusals) {
        EntryRunResult r = Run(std::string(kFormat) + script, "print(\"stepped\")");
        EXPECT_EQ(r.status, 1) << script << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << script << "\n" << r.output;
        EXPECT_EQ(r.output.find("stepped"), std::string::npos) << script << "\n" << r.output;
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << script << "\n" << r.output;
    }
}

}  // namespace
