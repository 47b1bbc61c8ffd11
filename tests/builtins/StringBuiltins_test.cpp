// The string built-ins: searches, character access, editing, case, trimming, splitting, joining and iteration,
// over ASCII, multi-byte and malformed text, with their refusals.
#include <gtest/gtest.h>

#include <random>

#include "builtins/String.h"
#include "core/UTF8.h"
#include "script/GC.h"
#include "script/ScriptObject.h"
#include "tests/builtins/CoreLibraryFixture.h"

namespace {

using StringBuiltins = CoreLibraryTest;

const char* kHello = "h\xC3\xA9llo"; // h, é, l, l, o: 5 characters in 6 bytes

TEST_F(StringBuiltins, SearchesCountCharactersAndMatchOnlyWhereACharacterStarts) {
    ExpectAll({
        {"string_pos", {"", "abc"}, "#1"},
        {"string_pos", {"", ""}, "#1"},
        {"string_pos", {"b", "abcb"}, "#2"},
        {"string_last_pos", {"b", "abcb"}, "#4"},
        {"string_pos_ext", {"b", "abcb", 3}, "#4"},
        {"string_last_pos_ext", {"b", "abcb", 3}, "#2"},
        {"string_last_pos_ext", {"b", "abcb", 4}, "#4"},
        {"string_last_pos_ext", {"b", "abcb", 10}, "#4"},
        {"string_pos_ext", {"b", "abcb", -1}, "#0"},
        {"string_last_pos_ext", {"b", "abcb", -1}, "#0"},
        {"string_last_pos_ext", {"a", "abc", 0}, "#1"},
        {"string_last_pos", {"", "abc"}, "#3"},
        {"string_last_pos", {"", ""}, "#0"},
        {"string_pos_ext", {"", "abc", 2}, "#2"},
        {"string_pos_ext", {"", "abc", 9}, "#4"},
        {"string_pos", {"abcd", "abc"}, "#0"},
        {"string_last_pos", {"abcd", "abc"}, "#0"},
        {"string_pos_ext", {"abcd", "abc", 1}, "#0"},
        {"string_last_pos_ext", {"abcd", "abc", 3}, "#0"},
        // Positions count characters; a byte match inside a character is no occurrence.
        {"string_pos", {"l", kHello}, "#3"},
        {"string_last_pos", {"l", kHello}, "#4"},
        {"string_pos_ext", {"l", kHello, 4}, "#4"},
        {"string_pos", {"\xA9", kHello}, "#0"},
        {"string_count", {"\xA9", kHello}, "#0"},
        // A stray continuation byte begins a character that takes the next byte with it: no b begins there.
        {"string_pos",
         {"b", "a\x80"
               "b"},
         "#0"},
        {"string_pos", {"b", "\x80xb"}, "#2"},
        {"string_count", {"", "\x80\x80"
                              "a"},
         "#2"}, // two characters, of which one byte is not a continuation byte
        // From the end the steps stop at every byte that is not a continuation byte.
        {"string_last_pos", {"b", "a\x80"
                                  "b"},
         "#2"},
        {"string_count", {"aa", "aaaa"}, "#3"},
        {"string_count", {"", "abc"}, "#3"},
        {"string_count", {"a", ""}, "#0"},
        {"string_count", {"\xC3\xA9", "\xC3\xA9\xC3\xA9x\xC3\xA9"}, "#3"},
    });
}

TEST_F(StringBuiltins, CharacterAccessByPositionAndByByte) {
    ExpectAll({
        {"string_length", {kHello}, "#5"},
        {"string_byte_length", {kHello}, "#6"},
        {"string_length", {123}, "#3"},
        {"string_length", {1.5}, "#4"}, // its text is 1.50
        // The length counts the bytes that are not continuation bytes; the first byte alone decides a character.
        {"string_length",
         {"a\x80"
          "b\xE2\x82"},
         "#3"},
        {"string_length", {"a\x80"
                           "b"},
         "#2"},
        {"string_ord_at", {"a\x80"
                           "b",
                           2},
         "#34"}, // 0x80 read as a 2-byte first byte with the b's low six bits
        {"string_char_at", {"a\x80"
                            "b",
                            2},
         "\x80"
         "b"},
        {"ord", {"\xFF"
                 "ab"},
         "#63586"}, // 0xFF read as a 3-byte first byte
        {"ord", {"\xC3\xA9"}, "#233"},
        {"chr", {0x20AC}, "\xE2\x82\xAC"},
        {"chr", {0}, ""},
        {"chr", {-1}, "\xF7\xBF\xBF\xBF"},
        {"ansi_char", {0}, ""},
        {"ansi_char", {0x1E9}, "\xE9"},
        {"ord", {""}, "#0"},
        {"ord", {"\xE2\x82\xAC!"}, "#8364"},
        {"ord", {"\x80"}, "#0"},          // cut short by the end: the missing byte reads as 0
        {"ord", {"\xE2\x82"}, "#8320"}, // 0x2080
        {"string_copy", {"hello", 0, 2}, "he"},
        {"string_copy", {"hello", -5, 2}, "he"},
        {"string_copy", {"hello", 4, 10}, "lo"},
        {"string_copy", {"hello", 6, 1}, ""},
        {"string_copy", {"hello", 2, -1}, ""},
        {"string_copy", {kHello, 2, 3}, "\xC3\xA9ll"},
        {"string_char_at", {"abc", 0}, "a"},
        {"string_char_at", {"abc", 3}, "c"},
        {"string_char_at", {"abc", 4}, ""},
        {"string_char_at", {kHello, 2}, "\xC3\xA9"},
        {"string_ord_at", {"abc", 4}, "#0"},
        {"string_ord_at", {"abc", 5}, "#-1"},
        {"string_ord_at", {kHello, 2}, "#233"},
        {"string_byte_at", {"\xC3\xA9", 1}, "#195"},
        {"string_byte_at", {"\xC3\xA9", 2}, "#169"},
        {"string_byte_at", {"\xC3\xA9", 9}, "#169"},
        {"string_byte_at", {"", 1}, "#0"},
        {"string_set_byte_at", {"abc", 2, 0}, "a"},
        {"string_set_byte_at", {"abc", 3, 0x178}, "abx"},
    });
    EXPECT_EQ(ErrorNamed("string_set_byte_at", {"abc", 0, 65}), "string_set_byte_at : index beyond end of string");
    EXPECT_EQ(ErrorNamed("string_set_byte_at", {"abc", 4, 65}), "string_set_byte_at : index beyond end of string");
}

TEST_F(StringBuiltins, EditingCaseAndFilters) {
    ExpectAll({
        {"string_delete", {"abcde", 3, -2}, "ade"},
        {"string_delete", {"abcde", 10, 1}, "abcd"},
        {"string_delete", {"abcde", -1, 1}, "abcd"},
        {"string_delete", {"abcde", 0, 1}, "bcde"},
        {"string_delete", {"abcde", 2, 0}, "abcde"},
        {"string_delete", {"", 1, 1}, ""},
        {"string_delete", {kHello, 2, 1}, "hllo"},
        {"string_insert", {"X", "abc", 0}, "Xabc"},
        {"string_insert", {"X", "abc", 2}, "aXbc"},
        {"string_insert", {"X", "abc", 99}, "abcX"},
        {"string_insert", {"X", kHello, 3}, "h\xC3\xA9Xllo"},
        {"string_upper",
         {"stra\xC3\x9F"
          "e"},
         "STRA\xC3\x9F"
         "E"},                                      // no one-to-two mappings
        {"string_lower", {"\xD0\x96"}, "\xD0\xB6"}, // Cyrillic capital Zhe
        {"string_upper", {"p\xC5\x99\xC3\xADli\xC5\xA1 \xD0\xB6"}, "P\xC5\x98\xC3\x8DLI\xC5\xA0 \xD0\x96"},
        {"string_lower", {"\xC4\xB0\xE2\x84\xAA"}, "ik"}, // two- and three-byte capitals with ASCII small forms
        {"string_upper", {"\xF0\x90\x90\xA8"}, "\xF0\x90\x90\xA8"}, // above U+FFFF: unchanged
        {"string_upper", {"abcdefghijklmnopqrstuvwxyz @[`{"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ @[`{"},
        {"string_lower", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ @[`{"}, "abcdefghijklmnopqrstuvwxyz @[`{"},
        {"string_upper",
         {"a\x80"
          "b\xC3"},
         "A\x80"
         "b\xC3"}, // the b belongs to the character 0x80 begins; characters that map to themselves keep their bytes
        {"string_lower", {"\xC3"
                          "A"},
         "\xC3\xA1"}, // C3 with the A's low bits reads as U+00C1, whose small letter is written anew
        {"string_upper", {true}, "1"},
        {"string_letters", {"a1b2\xC3\xA9"}, "ab"},
        {"string_digits", {"a1b2\xC3\xA9"}, "12"},
        {"string_lettersdigits", {"a1b2\xC3\xA9"}, "a1b2"},
        {"string_replace_all", {"aaa", "aa", "b"}, "ba"},
        {"string_replace", {"abcabc", "bc", "X"}, "aXabc"},
        {"string_replace_all", {"abc", "", "X"}, "abc"},
        {"string_replace_all", {kHello, "l", "L"}, "h\xC3\xA9LLo"},
        {"string_replace_all", {kHello, "\xA9", "!"}, kHello},
        {"string_hash_to_newline", {"a#b"}, "a\r\nb"},
        {"string_hash_to_newline", {"a\\#b"}, "a#b"},
        // The bytes that a first byte takes with it belong to its character, ASCII ones included.
        {"string_letters", {"a\x80"
                            "bc"},
         "ac"},
        {"string_digits", {"\xE2"
                           "12"
                           "3"},
         "3"},
        {"string_lettersdigits", {"\xF0"
                                  "abc1d"},
         "1d"},
        {"string_hash_to_newline", {"\xC3#a#"}, "\xC3#a\r\n"},
        {"string_hash_to_newline", {"\\\xC3#"}, "\\\xC3#"},
        {"string_repeat", {"ab", 3}, "ababab"},
        {"string_repeat", {"ab", 0}, ""},
        {"string_repeat", {"ab", -2}, ""},
    });
}

TEST_F(StringBuiltins, TrimsWhiteSpaceOrTheStringsOfAnArray) {
    ExpectAll({
        {"string_trim", {" \t\xC2\xA0\xE3\x80\x80\xE2\x80\x8B "}, ""},
        {"string_trim", {"  x y  "}, "x y"},
        {"string_trim_start", {"  x "}, "x "},
        {"string_trim_end", {"  x "}, "  x"},
        {"string_trim_end", {"x\xC2\xA0"}, "x"},
        // 0x80 takes the blank after it: the character they make is U+0020, and the trim ends at the a.
        {"string_trim_end", {"a\x80 "}, "a"},
        {"string_trim", {" a\x80 \x80 "}, "a"},
        {"string_trim_start", {"ababax", Arg::Array({"ab", "a"})}, "x"},
        {"string_trim_end", {"xbaab", Arg::Array({"ab", "a"})}, "xb"},
        {"string_trim", {"aXa", Arg::Array({"", "a"})}, "X"}, // an empty string never matches
        {"string_trim", {"aaa", Arg::Array({"aa", "a"})}, ""},
    });
    EXPECT_EQ(ErrorNamed("string_trim", {"a", Arg::Array({}), 1}),
              "string_trim :: function expects either 1 or 2 arguments");
    EXPECT_EQ(ErrorNamed("string_trim_start", {}), "string_trim_start:: function expects either 1 or 2 arguments");
    EXPECT_EQ(ErrorNamed("string_trim_end", {"a", 5}), "string_trim_end :: argument 1 is not an array");
    EXPECT_EQ(ErrorNamed("string_trim", {"a", Arg::Array({"a", 5})}),
              "string_trim :: argument1 should be an array of strings");
}

TEST_F(StringBuiltins, SplitsJoinsAndConcatenations) {
    ExpectAll({
        {"string_starts_with", {"abc", ""}, "?1"},
        {"string_ends_with", {"abc", ""}, "?1"},
        {"string_starts_with", {"ab", "abc"}, "?0"},
        {"string_ends_with", {"abc", "bc"}, "?1"},
        {"string_split", {"a,,b", ","}, "['a','','b']"},
        {"string_split", {"a,,b", ",", true}, "['a','b']"},
        {"string_split", {"a,,b", ",", false, 1}, "['a',',b']"},
        {"string_split", {",a,", ",", true, 1}, "['a,']"}, // a dropped empty part still counts as a split
        {"string_split", {"", ","}, "['']"},
        {"string_split", {"", ",", true}, "[]"},
        {"string_split", {5, ""}, "[#5]"}, // the first argument as it was passed
        {"string_split", {"a b", " ", false, 0}, "['a b']"},
        {"string_split", {"h\xC3\xA9\xC3\xA9o", "\xC3\xA9"}, "['h','','o']"},
        {"string_split_ext", {"a-b_c", Arg::Array({"-", "_"})}, "['a','b','c']"},
        {"string_split_ext", {"a-b", Arg::Array({})}, "['a-b']"},
        {"string_split_ext", {"a--b", Arg::Array({"", "--", "-"})}, "['a','b']"},
        {"string_split_ext", {"1020", Arg::Array({0})}, "['1','2','']"}, // delimiters read as text
        {"string_join", {","}, ""},
        {"string_join", {",", 5}, "5"},
        {"string_join", {"-", "a", 2, true}, "a-2-1"},
        {"string_join_ext", {",", Arg::Array({"a", "b", "c"}), -1, -2}, "c,b"},
        {"string_join_ext", {",", Arg::Array({"a", "b", "c"})}, "a,b,c"},
        {"string_join_ext", {",", Arg::Array({"a", "b", "c"}), 1.9, 1.5}, "b"},
        {"string_join_ext", {",", Arg::Array({})}, ""},
        {"string_concat", {1, "a", true}, "1a1"},
        {"string_concat_ext", {Arg::Array({"x", "y", "z"}), 1}, "yz"},
        {"string_concat_ext", {Arg::Array({"x", "y", "z"}), 0, -1}, "x"},
    });
    EXPECT_EQ(ErrorNamed("string_split_ext", {"x", 5}), "string_split_ext :: argument 1 is not an array");
    EXPECT_EQ(ErrorNamed("string_join_ext", {",", 5}), "string_join_ext :: argument 1 is not an array");
    EXPECT_EQ(ErrorNamed("string_concat", {}), "string_concat :: needs at least 1 argument to operate on");
    EXPECT_EQ(ErrorNamed("string_concat_ext", {5}), "string_concat_ext :: argument 0 is not an array");
}

// Records each call's arguments as "text@position".
std::vector<std::string>& Visits() {
    static std::vector<std::string> v;
    return v;
}
void RecordVisit(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Visits().push_back(argc == 2 ? Show(args[0]) + "@" + Show(args[1]) : "bad call");
    result = RValue_Real(0);
}

TEST_F(StringBuiltins, ForeachCallsOncePerSelectedCharacter) {
    int32_t id;
    if (!Function_Find("coretest_visit", &id))
        Function_Add("coretest_visit", RecordVisit, 2);
    const int32_t visit = IndexOf("coretest_visit");
    const std::vector<std::pair<std::vector<Arg>, std::vector<std::string>>> cases = {
        {{"abc", visit, -1, -3}, {"c@#3", "b@#2", "a@#1"}},
        {{"abc", visit, 2}, {"b@#2", "c@#3"}},
        {{"abc", visit}, {"a@#1", "b@#2", "c@#3"}},
        {{kHello, visit, 2, 2}, {"\xC3\xA9@#2", "l@#3"}},
        {{"", visit}, {}},
    };
    for (const auto& [args, visits] : cases) {
        Visits().clear();
        CallNamed("string_foreach", args);
        EXPECT_EQ(Visits(), visits);
    }
    EXPECT_EQ(ErrorNamed("string_foreach", {"abc", "not a function"}),
              "string_foreach :: argument 1 is neither a method or a function");
}

// The array whose texts are being made; ChangeArray, called as its first element's toString, frees the string
// of its second element and moves its elements to a new block, whose old one is taken again by another array.
RValue g_Changing = RValue_Undefined();
RValue g_Taker = RValue_Undefined();
void ChangeArray(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    ScriptArray* array = g_Changing.arr;
    const RValue number = RValue_Real(7);
    RValue_Assign(&array->items[1], &number);
    ScriptArray_Resize(array, 4096);
    RValue_Free(&g_Taker);
    g_Taker = Arg::Array({"zzz", 8}).Make();
    RValue_SetString(&result, "T");
}

TEST_F(StringBuiltins, ElementsAreReadAsTheCallFoundThemWhenAToStringChangesTheArray) {
    int32_t id;
    if (!Function_Find("coretest_change", &id))
        Function_Add("coretest_change", ChangeArray, 0);
    RValue method = CallNamed("method", {Arg(RValue_Undefined()), IndexOf("coretest_change")});
    struct Case {
        const char* name;
        std::vector<Arg> before; // arguments before the array
        std::vector<Arg> after;  // and after it
        std::string shown;
    } calls[] = {
        {"string_join_ext", {","}, {}, "T,abc"},
        {"string_concat_ext", {}, {0, 2}, "Tabc"},
        {"string_ext", {"{1}{0}"}, {}, "abcT"},
        {"string_split_ext", {"xabcTy"}, {}, "['x','','y']"},
    };
    for (const Case& c : calls) {
        RValue s = RValue_Undefined();
        RValue_SetObject(&s, ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct));
        Struct_Init(&s);
        {
            GCContainerScope container(s.obj);
            s.obj->SetValue("toString", &method, kRValueFlagsDefault);
        }
        // The second element's string is held by the array alone.
        RValue_Free(&g_Changing);
        g_Changing = Arg::Array({Arg(s), "abc"}).Make();
        RValue_Free(&s);
        std::vector<Arg> args = c.before;
        args.push_back(Arg(g_Changing));
        args.insert(args.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(ShowNamed(c.name, args), c.shown) << c.name;
        EXPECT_EQ(g_Changing.arr->length, 4096) << c.name;
    }
    RValue_Free(&g_Changing);
    RValue_Free(&g_Taker);
}

TEST_F(StringBuiltins, RefusesWrongKindsShortCallsAndLengthsPastTheLimit) {
    RValue vec = RValue_Undefined();
    vec.kind = RVK_Vec3;
    EXPECT_EQ(ErrorNamed("string_length", {Arg(vec)}),
              "string_length argument 1 incorrect type (vec3) expecting a String (ZQGS)");
    // Bytecode that passes fewer arguments than the built-in reads: the rest read as undefined.
    EXPECT_EQ(ErrorNamed("string_copy", {"abc"}),
              "string_copy argument 2 incorrect type (undefined) expecting a Number (ZQGI32)");
    EXPECT_EQ(ErrorNamed("string_repeat", {"ab", 2000000000})
                  .rfind("Memory allocation failed: Attempting to allocate 4000000001 bytes", 0),
              0u);
    const uint32_t saved = String_MaxLength;
    String_MaxLength = 16;
    EXPECT_NE(ErrorNamed("string_repeat", {"abc", 6}).find("Memory allocation failed"), std::string::npos);
    EXPECT_EQ(ShowNamed("string_repeat", {"abc", 5}), "abcabcabcabcabc");
    EXPECT_EQ(ShowNamed("string_upper", {"abcdefghijkl"}), "ABCDEFGHIJKL");
    EXPECT_EQ(ShowNamed("string_upper", {"abcdefghijklmnop"}), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(ShowNamed("string_lower", {"\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0"}), "iiiiii");
    EXPECT_NE(ErrorNamed("string_replace_all", {"aaaa", "a", "xxxxx"}).find("Memory allocation failed"),
              std::string::npos);
    EXPECT_NE(ErrorNamed("string_format", {1, 40, 0}).find("Memory allocation failed"), std::string::npos);
    String_MaxLength = saved;
}

TEST_F(StringBuiltins, LongTextsWithKeptCountsAnswerAsAWalkDoes) {
    std::mt19937 rng(102);
    const std::vector<std::string> pieces = {
        "a", "b", " ", "\xC3\xA9", "\xD0\x96", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xC3", "\xFF"};
    for (int round = 0; round < 60; ++round) {
        // ASCII only, well-formed multi-byte, or with bad bytes among them.
        const size_t kinds = round % 3 == 0 ? 3 : round % 3 == 1 ? 7 : pieces.size();
        std::string text;
        while (text.size() < 64 + rng() % 200)
            text += pieces[rng() % kinds];
        const TextView plain{text.c_str(), uint32_t(text.size())};
        const int32_t length = int32_t(UTF8_LengthN(text.c_str(), text.size()));
        // One string for every call, so that its counts are kept after the first.
        RValue held = Arg(text).Make();
        const Arg one(held);
        EXPECT_EQ(ShowNamed("string_length", {one}), "#" + std::to_string(length));
        for (int k = 0; k < 16; ++k) {
            const int32_t index = int32_t(rng() % (length + 3)), count = int32_t(rng() % 12);
            size_t b, e;
            const std::string copy = String_CharRange(plain, index, count, &b, &e) ? text.substr(b, e - b) : "";
            EXPECT_EQ(ShowNamed("string_copy", {one, index, count}), copy) << index << " " << count;
            String_DeleteRange(plain, index, count, &b, &e);
            EXPECT_EQ(ShowNamed("string_delete", {one, index, count}), text.substr(0, b) + text.substr(e));
            const std::string sub = pieces[rng() % kinds] + pieces[rng() % kinds];
            const TextView s{sub.c_str(), uint32_t(sub.size())};
            EXPECT_EQ(ShowNamed("string_pos_ext", {sub, one, index}),
                      "#" + std::to_string(String_PosExt(s, plain, index)));
            EXPECT_EQ(ShowNamed("string_last_pos_ext", {sub, one, index}),
                      "#" + std::to_string(String_LastPosExt(s, plain, index)));
            EXPECT_EQ(ShowNamed("string_count", {sub, one}), "#" + std::to_string(String_Count(s, plain)));
        }
        RValue_Free(&held);
    }
}

} // namespace
