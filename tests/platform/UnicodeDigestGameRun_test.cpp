// A game that digests texts as 16-bit units, the way a game signs its save data, through the built player: ASCII,
// letters beyond ASCII and a code point above U+FFFF, whose units are its low 16 bits and then the rest (not a
// surrogate pair). The digests were worked out beforehand from those units as little-endian bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/ScriptRun.h"

namespace {

using UnicodeDigestGameRun = ScriptRun;

TEST_F(UnicodeDigestGameRun, DigestsOfTheSixteenBitUnits) {
    EntryRunResult r = RunScript(R"(
show(sha1_string_unicode(""))
show(sha1_string_unicode("abc"))
show(sha1_string_unicode("h\xc3\xa9llo"))
show(sha1_string_unicode("\xe2\x82\xac"))
show(sha1_string_unicode("a\xf0\x9f\x98\x80b"))
show(md5_string_unicode("a\xf0\x9f\x98\x80b"))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{
                            "da39a3ee5e6b4b0d3255bfef95601890afd80709",  // no units
                            "9f04f41a848514162050e3d68c1a7abb441dc2b5",  // 61 00 62 00 63 00
                            "2981924ae89d39f77207fef872ea1e151bc8d6fb",  // U+00E9 as E9 00
                            "cb73f8a8dc63786596be419db0c652c9b70c9421",  // U+20AC as AC 20
                            "d751dcc060ea4f97b85045f66aed648dbd0c384b",  // U+1F600 as 00 F6 01 00
                            "facb8c0eaa879c615ce9d4e4dee334e4"}));
}

}  // namespace
