// A game that asks the geometry questions a game asks of its mouse and its hit boxes (points in rectangles and
// circles, rectangles in circles and triangles), and the angle, vector and date arithmetic beside them, through the
// built player; each answer is shown and read back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/game/ScriptRun.h"

namespace {

using GeometryGameRun = ScriptRun;

TEST_F(GeometryGameRun, PointsAndRectanglesInShapesCountTheirEdgesAsTheTestsSay) {
    // Each case: a call and its answer (0 apart, 1 inside, 2 overlapping for the rectangles).
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"point_in_rectangle(10, 5, 0, 0, 10, 10)", "1"}, // on the right edge
        {"point_in_rectangle(0, 10, 0, 0, 10, 10)", "1"}, // a corner
        {"point_in_rectangle(10.5, 5, 0, 0, 10, 10)", "0"},
        {"point_in_rectangle(5, 5, 10, 0, 0, 10)", "0"}, // x1 > x2 holds no point
        {"point_in_rectangle(5, 5, 0, 10, 10, 0)", "0"},
        {"point_in_circle(3, 4, 0, 0, 5)", "1"}, // exactly at the radius
        {"point_in_circle(3, 4, 0, 0, 4.99)", "0"},
        {"point_in_circle(7, 7, 7, 7, 0)", "1"},
        {"point_in_circle(0, 0, 0, 0, -1)", "0"},
        {"rectangle_in_circle(0, 0, 1, 1, 0, 0, 2)", "1"},
        {"rectangle_in_circle(1, 1, 0, 0, 0, 0, 2)", "1"},
        {"rectangle_in_circle(-10, -10, 10, 10, 0, 0, 5)", "2"}, // holds the centre, corners outside
        {"rectangle_in_circle(5, 0, 6, 1, 0, 0, 5)", "2"},       // touching counts
        {"rectangle_in_circle(10, 10, 12, 12, 0, 0, 5)", "0"},
        {"rectangle_in_triangle(1, 1, 2, 2, 0, 0, 10, 0, 0, 10)", "1"},
        {"rectangle_in_triangle(-1, -1, 1, 1, 0, 0, 10, 0, 0, 10)", "2"},
        {"rectangle_in_triangle(-1, 4, 20, 5, 0, 0, 10, 0, 0, 10)", "2"}, // crosses with no corner inside
        {"rectangle_in_triangle(5, 5, 7, 7, 0, 0, 10, 0, 0, 10)", "0"},   // touches the long edge from outside
        {"rectangle_in_triangle(20, 20, 30, 30, 0, 0, 10, 0, 0, 10)", "0"},
        {"rectangle_in_triangle(1, 1, 2, 2, 0, 0, 5, 5, 10, 10)", "2"}, // no area, but its edge crosses
    };
    std::string script;
    std::vector<std::string> answers;
    for (const auto& [call, answer] : cases) {
        script += "show(" + call + ")\n";
        answers.push_back(answer);
    }
    EntryRunResult r = RunScript(script);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), answers);
}

TEST_F(GeometryGameRun, AnglesNormalisedProductsAndYearSpans) {
    EntryRunResult r = RunScript(R"(
show(darctan2(1, 1))
show(darctan2(1, 0))
show(darctan2(0, -1))
show(darctan2(-1, 0))
show(darctan2(-1, -1))
show(darctan2(0, 0))
show(dot_product_3d_normalized(1, 0, 0, 0, 1, 0))
show(dot_product_3d_normalized(3, 0, 4, 3, 0, 4))
show(dot_product_3d_normalized(1, 0, 0, -2, 0, 0))
show(dot_product_3d_normalized(1, 1, 0, 1, 0, 0))
show(dot_product_3d_normalized(0, 0, 2, 0, 3, 3))
show(date_year_span(0, 365.25))
show(date_year_span(730.5, 0))
show(date_year_span(40000, 40036.525))
show(date_year_span(5, 5))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"45", "90", "180", "-90", "-135", "0", "0", "1", "-1", "0.71", "0.71",
                                                  "1", "2", "0.10", "0"}));
}

} // namespace
