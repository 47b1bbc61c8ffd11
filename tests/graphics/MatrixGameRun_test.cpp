// Games run through the built player that build matrices (look-at and the projections), invert them, set and read
// back the transforms, work the matrix stack and switch the lighting, printing what they get; a world matrix a game
// sets moves what it draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

    // A 64 x 48 game with one object whose Create and Step events run the scripts; the Step ends the game after
    // its drawing, so the frame written last is the one it drew.
    EntryRunResult Run(const std::string& create, const std::string& step) {
        GameDataWriter w;
        w.general.gameName = "MatrixGame";
        if (!GameRun_AddOneObject(w, create, step))
            return {};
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
        std::vector<std::string> got;
        bool on = false;
        for (size_t p = 0; p < r.output.size();) {
            size_t e = r.output.find('\n', p);
            if (e == std::string::npos)
                e = r.output.size();
            const std::string line = r.output.substr(p, e - p);
            p = e + 1;
            if (line == "end")
                break;
            if (on)
                got.push_back(line);
            on = on || line == "begin";
        }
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

// Refused calls end the game with their message.
TEST_F(MatrixGameRun, RefusedCallsEndTheGameWithTheirMessage) {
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
    for (const auto& [script, message] : refusals) {
        const EntryRunResult r = Run(script, "print(\"stepped\")");
        EXPECT_EQ(r.status, 1) << script << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << script << "\n" << r.output;
        EXPECT_EQ(r.output.find("stepped"), std::string::npos) << script << "\n" << r.output;
    }
}

}  // namespace
