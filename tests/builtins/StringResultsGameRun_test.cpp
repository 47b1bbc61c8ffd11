// Games whose global script makes new strings with the string built-ins and prints them: joins of many values
// and of a few, placeholder texts whose values are used more than once, not at all or are long, text forms that
// outgrow their first room, character ranges at and past the ends of ASCII, multi-byte and malformed text, and
// case mapping across the ASCII words and into longer encodings; run by the built player.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/builtins/CallScript.h"
#include "tests/game/GameRun.h"

namespace {

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

class StringResultsGameRun : public GameRun {
  protected:
    struct Line {
        std::string tag, expression, printed;
    };

    // Runs a game whose global script prints "tag=<value>" for each line, and checks every printed line.
    void Expect(const std::vector<Line>& lines) {
        std::vector<std::pair<std::string, std::string>> program;
        for (const Line& l : lines)
            program.push_back({l.tag, l.expression});
        EntryRunResult r = Play(Game("game.win", CallScript_Global("checks", program)), {"-headless"});
        ASSERT_EQ(r.status, 0) << r.output;
        for (const Line& l : lines)
            EXPECT_NE(r.output.find("\n" + l.tag + "=" + l.printed + "\n"), std::string::npos)
                << l.tag << "=" << l.printed << " missing from:\n"
                << r.output;
    }
};

TEST_F(StringResultsGameRun, JoinsAndPlaceholderTextsHoldEveryValueAsOften) {
    Expect({
        // more values than a join keeps beside it, of every kind
        {"many", R"(string_concat("a", 1, "b", 2.5, "", "\xC3\xA9", "c", "d", "e", "f"))", "a1b2.50\xC3\xA9" "cdef"},
        {"manylen", R"(string_length(string_concat("a", 1, "b", 2.5, "", "\xC3\xA9", "c", "d", "e", "f")))", "12"},
        {"empty", R"(string_length(string_concat("", "")))", "0"},
        {"one", "string_concat(7)", "7"},
        {"array", R"(string_concat("<", [1, "x"], ">"))", "<[ 1,\"x\" ]>"},
        {"joined", R"(string_join("\xD0\x96", "a", 2, "", "b"))", "a\xD0\x96" "2\xD0\x96\xD0\x96" "b"},
        // a value used again and again outgrows the room made for each value once
        {"thrice", R"(string("{0}{0}{0}", "abc"))", "abcabcabc"},
        {"again", R"(string_length(string("{0}|{0}|{0}", string_repeat("\xC3\xA9", 3000))))", "9002"},
        // a long value that is never used
        {"unused", R"(string("{1}", string_repeat("x", 5000), "y"))", "y"},
        // more values than are kept on the stack; an index past the last stays as it is
        {"ten", R"(string("{9}{0}{10}", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9))", "90{10}"},
        {"past", R"(string("{2}", 1))", "{2}"},
        {"noformat", R"(string_length(string("", 5)))", "0"},
        {"numbers", R"(string("{0}/{1}", 42, -0.5))", "42/-0.50"},
        {"ext", R"(string_ext("{1}{0}{1}", ["\xD0\x96", "ab"]))", "ab\xD0\x96" "ab"},
        // text forms longer than their first room
        {"number", "string(42)", "42"},
        {"longarray", "string_length(string(array_create(200, 12345)))", "1203"},
        {"longcount", R"(string_count("12345", string(array_create(200, 12345))))", "200"},
        {"longends", R"(string_copy(string(array_create(200, 12345)), 1196, 10))", ",12345 ]"},
    });
}

TEST_F(StringResultsGameRun, CopiesAndCaseMappingsAtTheEdgesOfTheirText) {
    Expect({
        // h, é, l, l, o: ranges at, before and past the ends
        {"first", R"(string_copy("h\xC3\xA9llo", 0, 2))", "h\xC3\xA9"},
        {"negative", R"(string_copy("h\xC3\xA9llo", -3, 2))", "h\xC3\xA9"},
        {"rest", R"(string_copy("h\xC3\xA9llo", 2, 100))", "\xC3\xA9llo"},
        {"last", R"(string_copy("h\xC3\xA9llo", 5, 1))", "o"},
        {"end", R"(string_length(string_copy("h\xC3\xA9llo", 6, 1)))", "0"},
        {"beyond", R"(string_length(string_copy("abc", 9, 1)))", "0"},
        {"none", R"(string_length(string_copy("abc", 2, 0)))", "0"},
        {"backwards", R"(string_length(string_copy("abc", 2, -1)))", "0"},
        {"emptytext", R"(string_length(string_copy("", 1, 1)))", "0"},
        // a stray continuation byte begins a character that takes the byte after it
        {"stray", R"(string_copy("a\x80zb", 2, 1))", "\x80z"},
        {"strayrest", R"(string_copy("a\x80zb", 3, 1))", "b"},
        // long texts, whose counts are kept with the string
        {"longmulti", R"(string_copy(string_repeat("\xD0\x96", 40), 39, 5))", "\xD0\x96\xD0\x96"},
        {"longascii", R"(string_copy(string_repeat("ab", 40), 80, 3))", "b"},
        {"longpast", R"(string_length(string_copy(string_repeat("ab", 40), 81, 3)))", "0"},
        {"charat", R"(string_char_at(string_repeat(string_concat("\xD0\x96", "a"), 40), 80))", "a"},
        // case across the eight-byte ASCII steps, at the end of the text and into longer encodings
        {"cross", R"(string_upper("abcdefg\xC3\xA9hij"))", "ABCDEFG\xC3\x89HIJ"},
        {"word", R"(string_upper("abcdefgh\xD0\xB6"))", "ABCDEFGH\xD0\x96"},
        {"lower", R"(string_lower("\xC3\x89T\xC3\x89 XYZ"))", "\xC3\xA9t\xC3\xA9 xyz"},
        {"cut", R"(string_upper("ab\xC3"))", "AB\xC3"},
        {"longer", R"(string_byte_length(string_upper(string_repeat("\xC9\x90", 40))))", "120"},
        {"longerat", R"(string_copy(string_upper(string_concat("a", string_repeat("\xC9\x90", 40))), 40, 2))",
         "\xE2\xB1\xAF\xE2\xB1\xAF"},
        // characters that grow use up the room that the two-byte ones after them are written into
        {"grownroom",
         R"(string_upper(string_concat(string_repeat("\xC9\x90", 20),
                                       string_repeat(string_concat("\xD0\xB6", "a"), 20), "b")))",
         Repeated("\xE2\xB1\xAF", 20) + Repeated("\xD0\x96" "A", 20) + "B"},
        {"emptycase", R"(string_length(string_upper("")))", "0"},
        // a 0 written into a new string ends its text there
        {"cutshort", R"(string_length(string_set_byte_at("abcdef", 3, 0)))", "2"},
        {"cutjoin", R"(string_concat(string_set_byte_at("abcdef", 3, 0), "!"))", "ab!"},
    });
}

} // namespace
