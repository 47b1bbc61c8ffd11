// JSON text back into values and data structures: the scalar and marker rules of both readers, the 128-level
// nesting limit, strict and lax trailing text, json_decode's "default" member, "@ref" markers, the order in which
// both filters are called, and python3's json module reading what json_stringify writes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtins/JSON.h"
#include "builtins/JSONRead.h"
#include "ds/DS.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "script/RefHandle.h"
#include "script/ScriptObject.h"
#include "tests/builtins/LibraryFixture.h"
#include "tests/builtins/Python.h"

namespace {

using A = std::vector<Arg>;
// Takes the items by value and moves them on, so nested literals such as Arr({1, Arr({}), "x"})
// can be written in place.
Arg Arr(A items) {
    return Arg::Array(std::move(items));
}

// Runs the JSON functions by name, as a script would, and compares values in the text form of
// Show: # marks a real, ? a bool and i64: a 64-bit integer.
class JSONRead : public LibraryTest {
  protected:
    // The strictness switch is a global that one test turns off, and decoded maps are left alive
    // by the helpers. Both are put right here, so a test need not do so even when it stops early.
    void TearDown() override {
        g_JSONStrict = 1;
        DS_DestroyAll();
        LibraryTest::TearDown();
    }
    // The further arguments of json_parse go in more: first the filter, then the flag that keeps
    // markers as text.
    std::string Parse(const std::string& text, std::vector<Arg> more = {}) {
        A args = {text};
        args.insert(args.end(), more.begin(), more.end());
        return Show(CallNamed("json_parse", args));
    }
    // The text form of what the text parses to.
    std::string Text(const std::string& text) {
        return Show(CallNamed("string", {Arg(CallNamed("json_parse", {text}))}));
    }
    std::string Kind(const std::string& text) { return RValue_KindName(&CallNamed("json_parse", {text})); }
    // json_encode of what json_decode makes of an argument (maps print in bucket order: one member at most).
    std::string Decoded(const Arg& a) {
        const RValue& ref = CallNamed("json_decode", {a});
        return Show(CallNamed("json_encode", {Arg(ref)}));
    }
    // Builds arrays inside one another with nothing in them: Nested(3) is [[[]]].
    std::string Nested(int levels) { return std::string(size_t(levels), '[') + std::string(size_t(levels), ']'); }
    // Makes a callable value out of a script number. The readers and the writer call a filter only
    // in this form; the bare number is ignored.
    const RValue& Method(int32_t script) { return CallNamed("method", {Arg(RValue_Undefined()), script}); }
};

TEST_F(JSONRead, ScalarsMarkersAndIntegers) {
    // Whole numbers stay reals up to 2147483647 either way and become 64-bit integers beyond, so
    // -2147483648 is already one. Hex 20000000000001 is 2^53 + 1, which a real cannot hold
    // exactly; the marker carries it through unharmed. A marker without its closing $i64$ stays
    // plain text, and so does a complete marker when the third argument is 1.
    ExpectAll({
        {"json_parse", {"null"}, "undefined"},
        {"json_parse", {"[true]"}, "[?1]"},
        {"json_parse", {" 5 "}, "#5"},
        // A comment to the end of the text: the tokener reads the terminating NUL as well.
        {"json_parse", {"[1] // note"}, "[#1]"},
        {"json_parse", {"-0.5e1"}, "#-5"},
        {"json_parse", {"[2147483647, -2147483647]"}, "[#2147483647,#-2147483647]"},
        {"json_parse", {"3000000000"}, "i64:3000000000"},
        {"json_parse", {"-2147483648"}, "i64:-2147483648"},
        {"json_parse", {"[\"@@nan$$\", \"@@infinity$$\", \"@@-infinity$$\"]"}, "[#nan,#inf,#-inf]"},
        {"json_parse", {"\"@i64@20000000000001$i64$\""}, "i64:9007199254740993"},
        {"json_parse", {"\"@i64@ffffffffffffffff$i64$\""}, "i64:-1"},
        {"json_parse", {"\"@i64@ff\""}, "@i64@ff"},
        {"json_parse", {"\"@i64@1234567890\""}, "@i64@1234567890"},
        {"json_parse", {"\"@@nan$$\"", Arg(RValue_Undefined()), 1}, "@@nan$$"},
        {"json_parse", {"\"\\u00e9\\ud83d\\ude00\""}, "\xC3\xA9\xF0\x9F\x98\x80"},
        {"json_stringify", {Arg(RValue_Int64(2147483647))}, "2147483647.0"},
        {"json_stringify", {Arg(RValue_Int64((1ll << 53) + 1))}, "\"@i64@20000000000001$i64$\""},
    });
    EXPECT_EQ(Kind("{\"a\":1}"), "struct");
    // The length is the test here, since reading the text as a C string would stop after the a.
    EXPECT_EQ(CallNamed("json_parse", {"\"a\\u0000b\""}).str->length, 3); // a NUL inside a text is kept
    EXPECT_EQ(std::string(CallNamed("json_parse", {"{}"}).obj->className), "___struct___");
    // Markers come back through both readers, the map reader recognising them always.
    EXPECT_EQ(Parse(Show(CallNamed("json_stringify",
                                   {Arr({Arg(RValue_Int64((1ll << 53) + 1)), std::nan(""), INFINITY, -INFINITY})}))),
              "[i64:9007199254740993,#nan,#inf,#-inf]");
    // json_decode uses the map reader, which differs from json_parse in one point shown here: true
    // becomes the number 1. The 64-bit marker and null come out the same in both.
    const RValue& map = CallNamed("json_decode", {"{\"k\":\"@i64@20000000000001$i64$\", \"t\":true, \"n\":null}"});
    EXPECT_EQ(Show(CallNamed("ds_map_find_value", {Arg(map), "k"})), "i64:9007199254740993");
    EXPECT_EQ(Show(CallNamed("ds_map_find_value", {Arg(map), "t"})), "#1"); // a number, not a bool
    EXPECT_EQ(Show(CallNamed("ds_map_find_value", {Arg(map), "n"})), "undefined");
}

TEST_F(JSONRead, NestingStrictnessAndFailures) {
    // The limit counts open brackets: 128 levels are read and the 129th is refused.
    EXPECT_EQ(Kind(Nested(128)), "array");
    EXPECT_EQ(ErrorNamed("json_parse", {Nested(129)}), "JSON parse error : nesting too deep");
    // The same depth raises nothing in json_decode, which treats the text as one it cannot read
    // and keeps all of it as a string under "default".
    EXPECT_EQ(Decoded(Nested(129)), "{\"default\":\"" + Nested(129) + "\"}");
    EXPECT_EQ(ErrorNamed("json_parse", {"{\"a\":1} x"}), "JSON parse error : extra characters at the end of JSON");
    // White space after the value is no extra text, so the strict reader takes this too.
    EXPECT_EQ(Text("{\"a\":1} \n "), "{ a : 1 }");
    // In lax mode the value read so far is kept and the trailing x ignored. The switch is set back
    // at once, because the failures below are meant for the strict reader.
    g_JSONStrict = 0;
    EXPECT_EQ(Text("{\"a\":1} x"), "{ a : 1 }");
    g_JSONStrict = 1;
    EXPECT_EQ(Decoded("{\"a\":1} x"), "{\"a\":1.0}"); // json_decode ignores trailing text either way
    // Each entry stops the reader at a different step: no value at all, a word cut short, no comma
    // between elements, a bare member name, no colon after the name, and a character that begins
    // no value.
    struct {
        const char* text;
        const char* error;
    } failures[] = {
        {"", "unexpected end of data"},
        {"tru", "unexpected end of data"},
        {"[1 2]", "array value separator ',' expected"},
        {"{1:2}", "quoted object property name expected"},
        {"{\"a\" 1}", "object property name separator ':' expected"},
        {"x", "unexpected character"},
    };
    for (const auto& f : failures)
        EXPECT_EQ(ErrorNamed("json_parse", {f.text}), std::string("JSON parse error : ") + f.error) << f.text;
    // The number 5 is refused as an argument and not turned into the text "5", which would have
    // parsed.
    EXPECT_EQ(ErrorNamed("json_parse", {5}), "json_parse : expects a string argument");
    EXPECT_EQ(ErrorNamed("json_stringify", {}), "json_stringify expects a parameter");
    // The last failure's text stays for the machine-bound map load, which reads the same way.
    EXPECT_EQ(JSON_DecodeToMap("[1]"), -1);
    // The answer is -1 both for text that ends too early and for the sound array above: this
    // function wants an object and makes no "default" member for anything else.
    EXPECT_EQ(JSON_DecodeToMap("{"), -1);
    // A null text pointer counts as success and gives undefined, unlike the empty text above,
    // which is an error.
    RValue v = RValue_Undefined();
    EXPECT_TRUE(JSON_ParseText(&v, nullptr));
    EXPECT_EQ(RValue_GetKind(&v), uint32_t(RVK_Undefined));
}

TEST_F(JSONRead, DecodeKeepsWhatIsNoObjectUnderDefault) {
    EXPECT_EQ(Decoded("{\"a\":true}"), "{\"a\":1.0}");
    EXPECT_EQ(Decoded("[1,2]"), "{\"default\":[1.0,2.0]}");
    EXPECT_EQ(Decoded("hello"), "{\"default\":\"hello\"}");
    EXPECT_EQ(Decoded("null"), "{\"default\":null}");
    EXPECT_EQ(Decoded(2.5), "{\"default\":2.5}");
    // The array is no object, so it is put under "default" and the answer is still a map
    // reference, not a list.
    const RValue& ref = CallNamed("json_decode", {"[1,[2]]"});
    EXPECT_EQ(RefHandle_Type(ref.bits), uint32_t(REF_DsMap));
    // The nested list is a marked value: ds_map_is_list knows it, and destroying the map destroys it.
    EXPECT_EQ(Show(CallNamed("ds_map_is_list", {Arg(ref), "default"})), "?1");
    // A text or a number is accepted, as 2.5 above shows, but undefined raises an error and is not
    // stored under "default".
    EXPECT_EQ(ErrorNamed("json_decode", {Arg(RValue_Undefined())}),
              "json_decode argument 1 incorrect type (undefined) expecting a Number (ZQGR)");
    // 12345 names no map here, and the answer is an empty text and not an error.
    EXPECT_EQ(Show(CallNamed("json_encode", {12345})), "");
    // Map keys 1 and "1" are one member.
    const RValue& m = CallNamed("ds_map_create", {});
    CallNamed("ds_map_add", {Arg(m), 1, "number"});
    CallNamed("ds_map_add", {Arg(m), "1", "text"});
    EXPECT_EQ(Show(CallNamed("json_encode", {Arg(m)})), "{\"1\":\"text\"}");
    EXPECT_EQ(Show(CallNamed("json_encode", {Arg(m), 1})), "{\n  \"1\":\"text\"\n}");
}

TEST_F(JSONRead, RefMarkersComeBackAsTheirHandles) {
    const RValue& m = CallNamed("ds_map_create", {});
    // The map's index is taken out of its handle because the marker text carries only the number.
    const int32_t id = RefHandle_Index(m.bits);
    // A known type always gives a reference, even when the thing it names does not exist; an
    // unknown type or a marker without parentheses gives undefined.
    ExpectAll({
        {"json_parse", {"\"@ref sprite(no_such_sprite)\""}, "ref"},
        {"json_parse", {"\"@ref nosuchtype(1)\""}, "undefined"},
        {"json_parse", {"\"@ref sprite\""}, "undefined"},
        {"json_parse", {"\"@ref instance(123456)\""}, "ref"},
    });
    // The handle for something not found keeps its type, and its index depends on the type: -1 for
    // a sprite or a map, -4 for an instance.
    EXPECT_EQ(CallNamed("json_parse", {"\"@ref sprite(no_such_sprite)\""}).bits,
              RefHandle_Make(REF_Sprite, uint32_t(-1)));
    EXPECT_EQ(CallNamed("json_parse", {"\"@ref instance(123456)\""}).bits, RefHandle_Make(REF_Instance, uint32_t(-4)));
    EXPECT_EQ(CallNamed("json_parse", {"\"@ref ds_map(" + std::to_string(id) + ")\""}).bits,
              RefHandle_Make(REF_DsMap, uint32_t(id)));
    // The id 50 above the map just made is not in use, so the number in the marker is checked
    // against the living maps and not simply copied.
    EXPECT_EQ(CallNamed("json_parse", {"\"@ref ds_map(" + std::to_string(id + 50) + ")\""}).bits,
              RefHandle_Make(REF_DsMap, uint32_t(-1)));
    EXPECT_EQ(Show(CallNamed("json_stringify", {Arg(m)})), "\"@ref ds_map(" + std::to_string(id) + ")\"");
}

TEST_F(JSONRead, FiltersSeeLeavesFirstOnReadAndParentsFirstOnWrite) {
    // The kRecord script adds the key of each call to this global and hands the value back, so the
    // order of calls can be read afterwards. The array is emptied before each run.
    SetGlobal("keys", Keep(Arr({})));
    EXPECT_EQ(Parse("[1,2,3]", {Arg(Method(kRecord))}), "[#1,#2,#3]");
    // On reading, the elements of an array come last to first and the whole value last, under an
    // empty key.
    EXPECT_EQ(Show(Global("keys")), "['2','1','0','']");
    SetGlobal("keys", Keep(Arr({})));
    Parse("{\"a\":{\"b\":1},\"c\":2}", {Arg(Method(kRecord))});
    // Members of an object come in their own order, each after what it contains: b lies inside a
    // and is seen before it, then c, then the whole.
    EXPECT_EQ(Show(Global("keys")), "['b','a','c','']");
    SetGlobal("keys", Keep(Arr({})));
    EXPECT_EQ(Show(CallNamed("json_stringify", {Arr({5, Arr({6})}), 0, Arg(Method(kRecord))})), "[5.0,[6.0]]");
    // On writing the order turns round: the whole value first, then element 0, then element 1, and
    // only then the 6 inside it, which has key 0 in its own array.
    EXPECT_EQ(Show(Global("keys")), "['','0','1','0']");
    // The filter's answer replaces the value: one that answers nothing leaves undefined.
    EXPECT_EQ(Parse("[1,[2]]", {Arg(Method(kNothing))}), "undefined");
    // On writing, the filter sees the whole array first; its undefined answer takes the array's
    // place and is written as null.
    EXPECT_EQ(Show(CallNamed("json_stringify", {Arr({1}), 0, Arg(Method(kNothing))})), "null");
    // A bare function number is not called, and the slots are empty again afterwards.
    EXPECT_EQ(Parse("[1]", {kTwice}), "[#1]");
    // The filters and the marker flag are globals for the time of one call. If they were left set,
    // the next call without a filter would run the old one.
    EXPECT_EQ(g_JSONReadFilter, nullptr);
    EXPECT_EQ(g_JSONWriteFilter, nullptr);
    EXPECT_EQ(g_JSONKeepMarkers, 0);
    // A filter that raises hands the slots back too.
    EXPECT_EQ(ErrorNamed("json_parse", {"[1]", Arg(Method(kCompareRaise))}), "Cannot apply sqrt to negative number.");
    EXPECT_EQ(ErrorNamed("json_stringify", {Arr({1}), 0, Arg(Method(kCompareRaise))}),
              "Cannot apply sqrt to negative number.");
    // The error leaves the call half way, so the slots have to be emptied on that path too. The
    // data structure lock must also be free again; it is taken and given back at once to see that.
    EXPECT_EQ(g_JSONReadFilter, nullptr);
    EXPECT_EQ(g_JSONWriteFilter, nullptr);
    EXPECT_TRUE(DS_Lock().try_lock());
    DS_Lock().unlock();
}

TEST_F(JSONRead, Python3ReadsWhatStringifyWritesAsTheSameValues) {
    // Holds the characters that need care in a JSON string: the quote and backslash, the control
    // characters with a short escape and two without, and two- and four-byte UTF-8.
    const std::string strange = "quote\" back\\ slash/ tab\t nl\n cr\r bs\b ff\f \x01\x1f \xC3\xA9 \xF0\x9F\x98\x80";
    // The arguments are names and values in turn. The numbers are picked for their form: a
    // fraction, a whole real, negative zero, a large power of ten, the smallest positive double,
    // and two 64-bit integers.
    const RValue& s = CallNamed("@@NewObject@@", {"number", 0.1,
                                                  "five",   5,
                                                  "neg",    -0.0,
                                                  "big",    1e21,
                                                  "tiny",   5e-324,
                                                  "text",   strange,
                                                  "yes",    Arg(RValue_Bool(true)),
                                                  "list",   Arr({1, Arr({}), "x"}),
                                                  "small",  Arg(RValue_Int64(7)),
                                                  "wide",   Arg(RValue_Int64(1ll << 40))});
    // Both the compact and the indented form have to read back as the same values.
    for (int pretty : {0, 1}) {
        const std::string text = Show(CallNamed("json_stringify", {Arg(s), pretty}));
        // In Python 5 equals 5.0 and -0.0 equals 0.0, so the comparison of the whole would miss a
        // lost sign or a changed number type; the asserts after it test those. A 64-bit 7 is to be
        // read as an int and the real 5 as a float.
        const std::string program = "import json, math\n"
                                    "v = json.loads(" +
                                    PyBytes(text) +
                                    ")\n"
                                    "want = {'number': 0.1, 'five': 5.0, 'neg': -0.0, 'big': 1e21, 'tiny': 5e-324,\n"
                                    "  'text': " +
                                    PyBytes(strange) +
                                    ", 'yes': True, 'list': [1.0, [], 'x'],\n"
                                    "  'small': 7, 'wide': 1099511627776.0}\n"
                                    "assert v == want, (v, want)\n"
                                    "assert math.copysign(1, v['neg']) < 0\n"
                                    "assert type(v['small']) is int and type(v['five']) is float\n"
                                    "print('same')\n";
        // The word is printed only after the asserts have passed, so a failed one or a parse error
        // shows up as different output, reported with the JSON text.
        EXPECT_EQ(Python(program), "same\n") << text;
    }
}

} // namespace
