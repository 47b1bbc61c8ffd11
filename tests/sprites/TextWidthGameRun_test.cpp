// A game that measures text with string_width_ext the way a game sizes a speech bubble: without a wrap, wrapped at
// the width of its first word, at a width that rounds, and with a negative width, through the built player. The
// widths are compared with string_width of the lines, so the font's own metrics need not be known here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/ScriptRun.h"

namespace {

using TextWidthGameRun = ScriptRun;

TEST_F(TextWidthGameRun, WrappedWidthsAreTheWidestLine) {
    // dot_product(w, 1, 1, d) is w + d, so the script can shift a width by a fraction.
    EntryRunResult r = RunScript(R"(
wa = string_width("abcd")
show(wa)
show(string_width("ef"))
show(string_width("abcd ef"))
show(string_width_ext("abcd ef", -1, -1))
show(string_width_ext("abcd ef", 0, wa))
show(string_width_ext("abcd ef", 30, dot_product(wa, 1, 1, -0.5)))
show(string_width_ext("abcd ef", -1, -5))
show(string_width_ext("abcd ef", -1, 100000))
show(string_width_ext("", -1, 10))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> shown = Shown(r);
    ASSERT_EQ(shown.size(), 9u) << r.output;
    const double first = std::stod(shown[0]), second = std::stod(shown[1]), whole = std::stod(shown[2]);
    ASSERT_GT(first, second) << "the first word is the wider line";
    ASSERT_GT(whole, first);
    EXPECT_EQ(shown[3], shown[2]) << "no wrap width: the whole line";
    EXPECT_EQ(shown[4], shown[0]) << "wrapped after the first word: its width";
    EXPECT_EQ(shown[5], shown[0]) << "a width half a pixel short rounds up to the first word's";
    EXPECT_EQ(shown[6], shown[2]) << "a negative width never wraps";
    EXPECT_EQ(shown[7], shown[2]);
    EXPECT_EQ(shown[8], "0");
}

}  // namespace
