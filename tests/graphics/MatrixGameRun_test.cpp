// Games run through the built player that build matrices (look-at and the projections), invert them, set and read
// back the transforms, work the matrix stack and switch the lighting, printing what they get; a world matrix a game
// sets moves what it draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/GameRun.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class MatrixGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_matrix");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 64 x 48 game with one object whose Create and Step events run the scripts; the Step (which has one local,
    // for the errors a game catches) ends the game after its drawing, so the frame written last is the one it drew.
    EntryRunResult Run(const std::string& create, const std::string& step) {
        GameDataWriter w;
        w.general.gameName = "MatrixGame";
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        if (!GameRun_AddCreateStepObject(w, "obj_matrix", create, step + "\ngame_end()"))
            return {};
        GameRun_AddOneInstanceRoom(w, "rm_matrix", 64, 48);
        const std::string path = (dir_ / "matrix.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-noaudio", "-game", path}, dir_,
                        {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1"});
    }

    // Runs a step that prints each expression of the cases between the lines "begin" and "end" (a case whose text
    // is empty is only run) and checks the printed lines.
    void ExpectPrinted(const std::vector<std::pair<std::string, std::string>>& cases) {
        std::string step = "print(\"begin\")\n";
        std::vector<std::pair<std::string, std::string>> printed;
        for (const auto& [line, text] : cases) {
            step += (text.empty() ? line : "print(" + line + ")") + "\n";
            if (!text.empty())
                printed.push_back({line, text});
        }
        const EntryRunResult r = Run("", step + "print(\"end\")\n");
        EXPECT_TRUE(GameRun_EndedClean(r));
        const std::vector<std::string> got = GameRun_LinesBetween(r.output);
        ASSERT_EQ(got.size(), printed.size()) << r.output;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], printed[i].second) << printed[i].first;
    }

    fs::path dir_;
};

constexpr const char* kIdentity = "[ 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 ]";

// The builders' matrices: a view looking from (10, 2, 3) to (0, 2, 3) with z up turns the target into a point 10
// ahead; the projections' elements, and the identity for a zero size or near equal to far.
TEST_F(MatrixGameRun, TheBuildersMatricesAreTheirFormulas) {
    ExpectPrinted({
        {"look = matrix_build_lookat(10, 2, 3, 0, 2, 3, 0, 0, 1)", ""},
        {"look", "[ 0,0,-1,0,-1,0,0,0,0,1,0,0,2,-3,10,1 ]"},
        {"matrix_transform_vertex(look, 0, 2, 3)", "[ 0,0,10 ]"},
        {"matrix_transform_vertex(look, 10, 2, 3)", "[ 0,0,0 ]"},
        {"matrix_transform_vertex(look, 0, 5, 3)", "[ -3,0,10 ]"}, // the view's x axis is the world's -y
        {"matrix_build_projection_ortho(4, 8, 1, 3)", "[ 0.50,0,0,0,0,0.25,0,0,0,0,0.50,0,0,0,-0.50,1 ]"},
        {"matrix_build_projection_ortho(0, 100, 1, 10)", kIdentity},
        {"matrix_build_projection_ortho(4, 8, 2, 2)", kIdentity},
        {"matrix_build_projection_perspective(2, 4, 1, 3)", "[ 1,0,0,0,0,0.50,0,0,0,0,1.50,1,0,0,-1.50,0 ]"},
        {"matrix_build_projection_perspective(2, 4, 5, 5)", kIdentity},
        // s = 1 / tan(30 degrees) = 1.732, and s / aspect
        {"matrix_build_projection_perspective_fov(60, 2, 1, 2)", "[ 0.87,0,0,0,0,1.73,0,0,0,0,2,1,0,0,-2,0 ]"},
        {"matrix_build_projection_perspective_fov(60, 2, 4, 4)", kIdentity},
    });
}

// matrix_inverse undoes a translation and scale, gives undefined for a matrix without an inverse, and the inverse
// of the inverse is the matrix.
TEST_F(MatrixGameRun, InverseOfAMatrixAndOfOneWithout) {
    ExpectPrinted({
        {"m = matrix_build(10, 20, 30, 0, 0, 0, 2, 4, 5)", ""},
        {"matrix_inverse(m)", "[ 0.50,0,0,0,0,0.25,0,0,0,0,0.20,0,-5,-5,-6,1 ]"},
        {"matrix_inverse(matrix_inverse(m))", "[ 2,0,0,0,0,4,0,0,0,0,5,0,10,20,30,1 ]"},
        {"matrix_transform_vertex(matrix_inverse(m), 12, 24, 35)", "[ 1,1,1 ]"},
        {"matrix_inverse(matrix_build_identity())", kIdentity},
        {"matrix_inverse(matrix_build(1, 2, 3, 0, 0, 0, 0, 0, 0))", "undefined"},
        {"matrix_inverse(matrix_build(1, 2, 3, 0, 0, 0, 1, 0, 1))", "undefined"},
    });
}

// matrix_set replaces a transform that matrix_get then reads back, as given.
TEST_F(MatrixGameRun, ATransformSetReadsBack) {
    ExpectPrinted({
        {"matrix_set(2, matrix_build(5, 6, 7, 0, 0, 0, 1, 2, 3))", ""},
        {"matrix_get(2)", "[ 1,0,0,0,0,2,0,0,0,0,3,0,5,6,7,1 ]"},
        {"matrix_set(0, matrix_build_lookat(10, 2, 3, 0, 2, 3, 0, 0, 1))", ""},
        {"matrix_get(0)", "[ 0,0,-1,0,-1,0,0,0,0,1,0,0,2,-3,10,1 ]"},
        {"matrix_set(1, matrix_build_projection_ortho(4, 8, 1, 3))", ""},
        {"matrix_get(1)", "[ 0.50,0,0,0,0,0.25,0,0,0,0,0.50,0,0,0,-0.50,1 ]"},
        {"matrix_set(2, matrix_build_identity())", ""},
        {"matrix_get(2)", kIdentity},
    });
}

// A world matrix a game sets moves what it draws: the same rectangle drawn before and after a translation of
// (32, 16) is on the frame in both places, and nowhere else.
TEST_F(MatrixGameRun, AWorldMatrixMovesWhatTheGameDraws) {
    const std::string step = R"(
draw_clear(0)
draw_rectangle_colour(2, 2, 13, 13, 255, 255, 255, 255, false)
matrix_set(2, matrix_build(32, 16, 0, 0, 0, 0, 1, 1, 1))
draw_rectangle_colour(2, 2, 13, 13, 65280, 65280, 65280, 65280, false)
matrix_set(2, matrix_build_identity())
)";
    const EntryRunResult r = Run("", step);
    EXPECT_TRUE(GameRun_EndedClean(r));
    GameRun_ExpectDrawn(r, dir_,
                        {{4, 4, 12, 12, 0x0000FF, "the red rectangle where it was drawn"},
                         {36, 20, 44, 28, 0x00FF00, "the green one moved by the world matrix"},
                         {4, 20, 12, 28, 0, "nothing below the red one"},
                         {36, 4, 44, 12, 0, "nothing where the green one would be unmoved"}});
}

// The stack starts as the identity; pushes build on the top, pops give back the levels in reverse and, below the
// base, leave the identity; a top replaced at the base is reset by the pop below it.
TEST_F(MatrixGameRun, TheMatrixStackPushesAndPops) {
    std::vector<std::pair<std::string, std::string>> cases = {
        {"matrix_stack_top()", kIdentity},
        {"matrix_stack_is_empty()", "1"},
        {"matrix_stack_push(matrix_build(10, 20, 30, 0, 0, 0, 1, 1, 1))", ""},
        {"matrix_stack_push(matrix_build(0, 0, 0, 0, 0, 0, 2, 2, 2))", ""},
        // the scale is applied first, then the translation
        {"matrix_stack_top()", "[ 2,0,0,0,0,2,0,0,0,0,2,0,10,20,30,1 ]"},
        {"matrix_stack_pop()", ""},
        {"matrix_stack_top()", "[ 1,0,0,0,0,1,0,0,0,0,1,0,10,20,30,1 ]"},
        {"matrix_stack_is_empty()", "0"},
        {"matrix_stack_pop()", ""},
        {"matrix_stack_top()", kIdentity},
        {"matrix_stack_is_empty()", "1"},
        {"matrix_stack_pop()", ""},
        {"matrix_stack_top()", kIdentity},
        {"matrix_stack_set(matrix_build(1, 2, 3, 0, 0, 0, 1, 1, 1))", ""},
        {"matrix_stack_top()", "[ 1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1 ]"},
        {"matrix_stack_is_empty()", "1"},
        {"matrix_stack_pop()", ""},
        {"matrix_stack_top()", kIdentity},
    };
    // 50 pushes fill the stack, the first copying a translation from the base; it is empty again after 50 pops.
    cases.push_back({"matrix_stack_set(matrix_build(7, 0, 0, 0, 0, 0, 1, 1, 1))", ""});
    for (int i = 0; i < 50; ++i)
        cases.push_back({"matrix_stack_push()", ""});
    cases.push_back({"matrix_stack_top()", "[ 1,0,0,0,0,1,0,0,0,0,1,0,7,0,0,1 ]"});
    for (int i = 0; i < 49; ++i)
        cases.push_back({"matrix_stack_pop()", ""});
    cases.push_back({"matrix_stack_is_empty()", "0"});
    cases.push_back({"matrix_stack_pop()", ""});
    cases.push_back({"matrix_stack_is_empty()", "1"});
    cases.push_back({"matrix_stack_top()", "[ 1,0,0,0,0,1,0,0,0,0,1,0,7,0,0,1 ]"});
    ExpectPrinted(cases);
}

// The lighting switch reads back what a game sets; draw_flush returns 0.
TEST_F(MatrixGameRun, TheLightingSwitchAndTheFlush) {
    ExpectPrinted({
        {"draw_get_lighting()", "0"},
        {"draw_set_lighting(true)", ""},
        {"draw_get_lighting()", "1"},
        {"draw_flush()", "0"},
        {"draw_set_lighting(0.4)", ""},
        {"draw_get_lighting()", "0"},
        {"draw_set_lighting(2)", ""},
        {"draw_get_lighting()", "1"},
        {"draw_set_lighting(false)", ""},
        {"draw_get_lighting()", "0"},
    });
}

// A white triangle of a format with normals, facing the viewer (normal (0, 0, -1)), drawn into a surface: without
// lighting it stays white; lit by a red light shining along +z it is red; with the light off, or shining the other
// way, only the ambient grey of 64 is left.
TEST_F(MatrixGameRun, LightingShowsInWhatIsDrawn) {
    std::string create = R"(
vertex_format_begin()
vertex_format_add_position_3d()
vertex_format_add_normal()
vertex_format_add_colour()
vertex_format_add_texcoord()
fmt = vertex_format_end()
s = surface_create(40, 8)
)";
    const int corners[3][2] = {{0, 0}, {8, 0}, {0, 8}};
    for (int i = 0; i < 5; ++i) {
        const std::string v = "v" + std::to_string(i);
        create += v + " = vertex_create_buffer()\nvertex_begin(" + v + ", fmt)\n";
        for (const auto& c : corners)
            create += "vertex_position_3d(" + v + ", " + std::to_string(c[0] + 8 * i) + ", " + std::to_string(c[1]) +
                      ", 0)\nvertex_normal(" + v + ", 0, 0, -1)\nvertex_colour(" + v +
                      ", 16777215, 1)\nvertex_texcoord(" + v + ", 0, 0)\n";
        create += "vertex_end(" + v + ")\n";
    }
    const std::string step = R"(
surface_set_target(s)
draw_clear(0)
vertex_submit(v0, 4, -1)
draw_light_define_ambient(0)
draw_light_define_direction(0, 0, 0, 1, 255)
draw_light_enable(0, true)
draw_set_lighting(true)
vertex_submit(v1, 4, -1)
draw_light_define_ambient(4210752)
draw_light_enable(0, false)
vertex_submit(v2, 4, -1)
draw_light_enable(0, true)
draw_light_define_direction(0, 0, 0, -1, 255)
vertex_submit(v3, 4, -1)
draw_set_lighting(false)
vertex_submit(v4, 4, -1)
surface_reset_target()
print("begin")
print(surface_getpixel(s, 2, 2))
print(surface_getpixel(s, 10, 2))
print(surface_getpixel(s, 18, 2))
print(surface_getpixel(s, 26, 2))
print(surface_getpixel(s, 34, 2))
print("end")
)";
    const EntryRunResult r = Run(create, step);
    EXPECT_TRUE(GameRun_EndedClean(r));
    const std::vector<std::string> got = GameRun_LinesBetween(r.output);
    EXPECT_EQ(got, (std::vector<std::string>{"16777215", "255", "4210752", "4210752", "16777215"})) << r.output;
}

// Refused calls raise their message, which the game catches and prints.
TEST_F(MatrixGameRun, RefusedCallsRaiseTheirMessage) {
    const std::string three = "matrix_transform_vertex(matrix_build_identity(), 1, 2, 3)";
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"matrix_set(3, matrix_build_identity())", "Illegal matrix type"},
        {"matrix_set(-1, matrix_build_identity())", "Illegal matrix type"},
        {"matrix_set(2, 5)", "Illegal argument type, expecting matrix"},
        {"matrix_set(2, " + three + ")", "Illegal matrix"},
        {"matrix_inverse(5)", "matrix_inverse: Illegal argument type expected array"},
        {"matrix_inverse(" + three + ")", "matrix_inverse: Illegal matrix expected array with 16 elements"},
        {"matrix_inverse(matrix_build_identity(), 1)", "matrix_inverse: Illegal argument count expected 1 got 2"},
        {"matrix_build_projection_perspective(0, 100, 1, 10)",
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective(100, 0, 1, 10)",
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective_fov(0, 1, 1, 10)",
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_build_projection_perspective_fov(60, 0, 1, 10)",
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_stack_set(5)", "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set(" + three + ")", "matrix_stack_set() - Illegal matrix"},
        {"matrix_stack_push(5)", "matrix_stack_push() - argument must be matrix"},
        {"matrix_stack_push(" + three + ")", "matrix_stack_push() - matrix not valid"},
    };
    std::string step = "print(\"begin\")\n";
    for (size_t i = 0; i < refusals.size(); ++i) {
        const std::string body = ScriptText::Body(refusals[i].first + "\nprint(\"not refused\")");
        const std::string guarded = gamesrc::TryPrintError("r" + std::to_string(i), body);
        for (size_t p = 0; p < guarded.size();) {
            const size_t e = guarded.find('\n', p);
            step += "asm " + guarded.substr(p, e - p) + "\n";
            p = e + 1;
        }
    }
    const EntryRunResult r = Run("", step + "print(\"end\")\n");
    EXPECT_TRUE(GameRun_EndedClean(r));
    const std::vector<std::string> got = GameRun_LinesBetween(r.output);
    ASSERT_EQ(got.size(), refusals.size()) << r.output;
    for (size_t i = 0; i < refusals.size(); ++i)
        EXPECT_EQ(got[i], "> caught: " + refusals[i].second) << refusals[i].first;
}

}  // namespace
