// Games run through the built player whose vertex-buffer calls take a struct argument: reading it runs its valueOf,
// which may delete the vertex buffer, the binary buffer or the vertex format the call has already looked up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/EntryRun.h"
#include "tests/game/ScriptGame.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class VertexBufferGame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_vertexgame");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A headless game whose one global script is the script text; scripts is assembler text of further code
    // entries (the first .script is function 100000).
    EntryRunResult RunScript(const std::string& script, const std::string& scripts) {
        const std::string path = (dir_ / "data.win").string();
        if (!ScriptGame_Write(path, script, scripts)) return {};
        return EntryRun({"-headless", "-game", path}, dir_);
    }

    // Functions 100000 .. 100003: each frees one thing (the vertex buffer vb, the binary buffer b, the format
    // fmt, the vertex buffer src) and returns 1; function 100004 frees nothing and returns 3.
    static std::string Scripts() {
        std::string text;
        const char* frees[] = {"vertex_delete_buffer(vb)", "buffer_delete(b)", "vertex_format_delete(fmt)",
                               "vertex_delete_buffer(src)", ""};
        int i = 0;
        for (const char* f : frees) {
            const std::string name = "bvl_Script_arg" + std::to_string(i++);
            text += ".code " + name + "\n.script " + name + "\n" +
                    ScriptText::Body(std::string(f) + "\nasm push.i " + (*f ? "1" : "3") +
                                     "\nasm conv.i.v\nasm ret.v\n");
        }
        return text;
    }

    // A format of one 2-D position, the vertex buffers vb and src of three vertices each, the 4096-byte buffer b
    // (out of the small-block pools, where the address sanitizer would not see a read of it once freed) and the
    // structs whose valueOf runs functions 100000 .. 100004.
    static std::string Made() {
        return R"(
vertex_format_begin()
vertex_format_add_position()
fmt = vertex_format_end()
vb = vertex_create_buffer()
vertex_begin(vb, fmt)
vertex_position(vb, 1, 2)
vertex_position(vb, 3, 4)
vertex_position(vb, 5, 6)
vertex_end(vb)
src = vertex_create_buffer()
vertex_begin(src, fmt)
vertex_position(src, 7, 8)
vertex_position(src, 9, 10)
vertex_position(src, 11, 12)
vertex_end(src)
b = buffer_create(4096, 1, 1)
buffer_fill(b, 0, 1, 7, 4096)
V = @@NewObject@@("valueOf", method(-1, 100000))
B = @@NewObject@@("valueOf", method(-1, 100001))
F = @@NewObject@@("valueOf", method(-1, 100002))
S = @@NewObject@@("valueOf", method(-1, 100003))
N = @@NewObject@@("valueOf", method(-1, 100004))
)";
    }

    fs::path dir_;
};

// The call goes on with nothing freed in its hands: it refuses a vertex buffer, buffer or format that the valueOf
// deleted with the error it gives for one that does not exist, and the game ends there. (Before, the call went on
// reading or writing the freed memory.)
TEST_F(VertexBufferGame, AConversionThatFreesWhatTheCallLookedUpIsRefusedAsMissing) {
    struct Case {
        const char* call;
        const char* error;
    };
    const Case cases[] = {
        {"buffer_create_from_vertex_buffer(vb, V, 1)",
         "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer_ext(vb, 1, 1, 0, V)",
         "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist."},
        {"buffer_copy_from_vertex_buffer(vb, 0, V, b, 0)",
         "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"buffer_copy_from_vertex_buffer(vb, 0, 3, b, V)",
         "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"vertex_begin(vb, fmt)\nvertex_position(vb, V, 2)", "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_begin(vb, fmt)\nvertex_position(vb, 1, V)", "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_submit(vb, V, -1)", "vertex_submit: Illegal vertex buffer specified."},
        {"vertex_update_buffer_from_buffer(vb, V, b)",
         "vertex_update_buffer_from_buffer: Vertex Buffer index is out of range"},
        {"vertex_update_buffer_from_buffer(vb, 0, b, B)",
         "vertex_update_buffer_from_buffer: specified buffer doesn't exists"},
        {"vertex_update_buffer_from_buffer(vb, 0, b, 0, B)",
         "vertex_update_buffer_from_buffer: specified buffer doesn't exists"},
        {"vertex_update_buffer_from_buffer(vb, 0, b, 0, F)",
         "vertex_update_buffer_from_buffer: unknown vertex buffer format"},
        {"vertex_update_buffer_from_vertex(vb, V, src)",
         "vertex_update_buffer_from_vertex: destination vertex buffer index is out of range"},
        {"vertex_update_buffer_from_vertex(vb, 0, src, S)",
         "vertex_update_buffer_from_vertex: source vertex buffer index is out of range"},
        {"vertex_update_buffer_from_vertex(vb, 0, src, 0, F)",
         "vertex_update_buffer_from_vertex: unknown source vertex buffer format"},
        {"vertex_create_buffer_from_buffer_ext(b, fmt, 0, B)",
         "vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists"},
        {"vertex_create_buffer_from_buffer_ext(b, fmt, F, 2)",
         "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist"},
    };
    const std::string scripts = Scripts();
    for (const Case& c : cases) {
        const EntryRunResult r = RunScript(Made() + c.call + "\nprint(\"not reached\")\n", scripts);
        EXPECT_EQ(r.status, 1) << c.call << "\n" << r.output;
        EXPECT_NE(r.output.find(c.error), std::string::npos) << c.call << "\n" << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << c.call << "\n" << r.output;
    }
}

// A struct that frees nothing gives what its number gives; the fast writers (release mode) drop a write to a vertex
// buffer deleted under them, as they drop one to a buffer that does not exist.
TEST_F(VertexBufferGame, AStructArgumentGivesItsNumberAndAFastWriteToADeletedBufferIsDropped) {
    const EntryRunResult r = RunScript(Made() + R"(
nb = buffer_create_from_vertex_buffer_ext(vb, 1, 1, 0, N)
print(buffer_get_size(nb))
cb = buffer_create(0, 1, 1)
buffer_copy_from_vertex_buffer(vb, 1, N, cb, N)
print(buffer_get_size(cb))
vertex_update_buffer_from_vertex(src, N, vb, 0, N)
print(vertex_get_number(src))
vertex_begin(vb, fmt)
vertex_position(vb, N, 2)
print(vertex_get_number(vb))
vertex_end(vb)
bvl_release_mode(1)
vertex_begin(vb, fmt)
vertex_position(vb, V, 2)
vertex_begin(src, fmt)
vertex_position(src, 1, S)
print("done")
)",
                                       Scripts());
    ASSERT_EQ(r.status, 0) << r.output;
    // Three vertices of 8 bytes; the two from vertex 1 written at offset 3; three more after the three of src; the
    // one written.
    const std::vector<std::string> lines = {"24\n", "19\n", "6\n", "1\n", "done"};
    const std::vector<size_t> at = EntryRun_FindInOrder(r.output, lines);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(at[i], std::string::npos) << lines[i] << "\n" << r.output;
}

}  // namespace
