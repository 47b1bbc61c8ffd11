// Game data files that use the array, JSON, variable, collector, date, CSV and machine-bound map built-ins, run
// by the built player: a global script printing what each call gives (with America/New_York as the time zone),
// games whose one call is refused, the lax JSON option, the collector in the frame loop, map saves loaded in a
// later run and on "another machine", and an instance that names itself after destroying itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "builtins/MapSecureSave.h"
#include "core/Base64.h"
#include "platform/Machine.h"
#include "tests/builtins/CallScript.h"
#include "tests/builtins/LibraryScripts.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kGameName = "LibraryGame";

// Scripts that build values nested n levels deep in a loop, numbered after the library's scripts:
//   100010 nest_arrays(n)   [[...[0]...]]
//   100011 nest_structs(n)  {child: {child: ... 0}}
//   100012 nest_maps(n)     a map holding under "m" a map holding ... an empty map (n maps)
//   100013 reparse(k, v)    a read filter that parses global.deep again with itself as the filter, gives v back
std::string NestLoop(const std::string& name, const std::string& make) {
    return ".code bvl_Script_" + name + " args=1 locals=3\n.script bvl_Script_" + name +
           "\n    push.i 0\n    conv.i.v\n    pop.v.v local.a\n    push.i 0\n    conv.i.v\n    pop.v.v local.i\n" +
           name + "_more:\n" + make +
           "    push.l.v local.i\n    push.i 1\n    add.i.v\n    pop.v.v local.i\n    push.l.v local.i\n"
           "    push.v argscope.#0\n    set.v.v lt\n    bt " +
           name + "_more\n    push.l.v local.a\n    ret.v\n";
}

const std::string kNestScripts =
    NestLoop("nest_arrays", "    push.l.v local.a\n    call.i @@NewBVLArray@@ 1\n    pop.v.v local.a\n") +
    NestLoop("nest_structs", "    push.l.v local.a\n    push.s \"child\"\n    conv.s.v\n    call.i @@NewObject@@ 2\n"
                             "    pop.v.v local.a\n") +
    // The first map is made in the loop's first round (local.a is 0 then), each later round wraps the last.
    NestLoop("nest_maps", "    call.i ds_map_create 0\n    pop.v.v local.b\n    push.l.v local.i\n    push.i 0\n"
                          "    set.i.v eq\n    bt nest_maps_skip\n    push.l.v local.a\n    push.s \"m\"\n"
                          "    conv.s.v\n    push.l.v local.b\n    call.i ds_map_add_map 3\n    popz.v\n"
                          "nest_maps_skip:\n    push.l.v local.b\n    pop.v.v local.a\n") +
    R"(.code bvl_Script_reparse args=2
.script bvl_Script_reparse
    push.i 100013
    conv.i.v
    push.i -16
    conv.i.v
    call.i method 2
    push.v global.deep
    call.i json_parse 2
    popz.v
    push.v argscope.#1
    ret.v
)";

class LibraryGame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = fs::temp_directory_path() / ("tavell_library_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "game");
        fs::create_directories(dir_ / "home");
        fs::create_directories(dir_ / "xdg");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path SaveArea() const { return dir_ / "xdg" / kGameName; }
    std::vector<std::string> Env(const std::string& tz = "UTC") const {
        return {"HOME=" + (dir_ / "home").string(), "XDG_DATA_HOME=" + (dir_ / "xdg").string(), "TZ=" + tz, "LC_TIME=C",
                "LC_ALL="};
    }
    // Runs a game of the code text (the library's scripts first) headless; its exit status and output.
    EntryRunResult Run(const std::string& code, uint64_t optionFlags = 0, const std::string& tz = "UTC") {
        GameDataWriter w;
        w.general.gameName = kGameName;
        if (optionFlags != 0) {
            w.options.write = true;
            w.options.flags = optionFlags;
        }
        std::string error;
        EXPECT_TRUE(Assembler_Assemble(std::string(kLibraryScripts) + code, w, &error)) << error;
        const std::string path = (dir_ / "game" / "data.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-headless", "-game", path}, dir_ / "game", Env(tz));
    }
    // Runs a game of one room holding one instance (100001) of an object whose events, by event type, run the
    // code entries of the assembler text that are named ev0, ev1 ... in their order; its exit status and output.
    EntryRunResult RunInstance(const std::string& text, const std::vector<int>& eventTypes,
                               const std::vector<std::string>& options) {
        GameDataWriter w;
        w.general.gameName = kGameName;
        std::string error;
        std::map<std::string, int> code;
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        ObjectSpec o;
        o.name = "obj_one";
        for (size_t i = 0; i < eventTypes.size(); ++i)
            o.events.push_back({eventTypes[i], 0, code["ev" + std::to_string(i)]});
        ObjectChunk_Add(w, {o});
        GameRun_AddOneInstanceRoom(w, "rm_one", 640, 480);
        const std::string path = (dir_ / "game" / "room.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-game", path});
        return EntryRun(args, dir_ / "game", Env());
    }
    using Lines = std::vector<std::pair<std::string, std::string>>;
    // Runs the lines (after the scripts' assembler text) and checks that each printed tag shows its value.
    EntryRunResult Expect(const Lines& lines, const std::map<std::string, std::string>& printed,
                          const std::string& tz = "UTC", const std::string& scripts = "") {
        EntryRunResult r = Run(scripts + CallScript_Global("checks", lines), 0, tz);
        EXPECT_EQ(r.status, 0) << r.output;
        for (const auto& [tag, value] : printed)
            EXPECT_NE(r.output.find("\n" + tag + "=" + value + "\n"), std::string::npos)
                << tag << "=" << value << " missing from:\n"
                << r.output;
        return r;
    }
    static std::string Nested(int levels) {
        return std::string(size_t(levels), '[') + std::string(size_t(levels), ']');
    }

    fs::path dir_;
};

TEST_F(LibraryGame, ArraysFromAGlobalScript) {
    Expect(
        {
            {"=a", "[5, 3, 9, 1, 7]"},
            {"sort", "array_sort(a, 100002)"},
            {"sorted", "a"},
            {"down", "array_sort(a, false)"},
            {"desc", "a"},
            {"filter", "array_filter([1, 2, 3, 4], 100001)"},
            {"map", "array_map([1, 2, 3], 100008)"},
            {"reduce", "array_reduce([1, 2, 3], 100000)"},
            {"back", "array_reduce([\"a\", \"b\", \"c\"], 100000, \"\", 2, -3)"},
            {"find", "array_find_index([1, 3, 4], 100001)"},
            {"while", "array_copy_while([2, 4, 5, 6], 100001)"},
            {"unique", "array_unique([\"plumless\", \"buckeroo\", \"plumless\"])"},
            {"union", "array_union([1, 2], [2, 3], [3, 4])"},
            {"inter", "array_intersection([1, 2, 2, 3], [2, 3, 5], [3, 2])"},
            {"=g", "[7, 8]"},
            {"set2d", "array_set_2D(g, 1, 2, \"v\")"},
            {"grid", "g"},
            {"=i", "[1, 2, 3]"},
            {"ins", "array_insert(i, -1, \"x\")"},
            {"inserted", "i"},
            {"=d", "[\"a\", \"b\", \"c\", \"d\"]"},
            {"del", "array_delete(d, 2, -2)"},
            {"deleted", "d"},
            {"create", "array_create(3, \"q\")"},
            {"equals", "array_equals([1, [2, 3]], [1, [2, 3]])"},
            {"contains", "array_contains([10, 20, 30], 30.000001)"},
            {"index", "array_get_index([10, 20, 30, 40], 20, 3, -4)"},
        },
        {
            {"sorted", "[ 1,3,5,7,9 ]"},
            {"desc", "[ 9,7,5,3,1 ]"},
            {"filter", "[ 2,4 ]"},
            {"map", "[ 2,4,6 ]"},
            {"reduce", "6"},
            {"back", "cba"},
            {"find", "2"},
            {"while", "[ 2,4 ]"},
            {"unique", "[ \"plumless\",\"buckeroo\" ]"},
            {"union", "[ 1,2,3,4 ]"},
            {"inter", "[ 2,3 ]"},
            {"grid", "[ 7,[ 0,0,\"v\" ] ]"},
            {"inserted", "[ 1,2,\"x\",3 ]"},
            {"deleted", "[ \"a\",\"d\" ]"},
            {"create", "[ \"q\",\"q\",\"q\" ]"},
            {"equals", "1"},
            {"contains", "1"},
            {"index", "1"},
        });
}

// An offset or length that is a struct is read through its valueOf, which here empties the array (a) that the
// built-in was given and answers 1. The range is taken over what is left: nothing. The string built-ins that
// take a range of an array follow the same rule.
TEST_F(LibraryGame, ARangeWhoseNumbersEmptyTheArrayVisitsNothing) {
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"delete", "array_delete(a, 0, v)"},
        {"shuffle_ext", "array_shuffle_ext(a, 0, v)"},
        {"shuffle", "array_shuffle(a, 0, v)"},
        {"index", "array_get_index(a, \"x\", 0, v)"},
        {"contains", "array_contains(a, \"x\", v)"},
        {"contains_ext", "array_contains_ext(a, [\"x\"], false, 0, v)"},
        {"reverse", "array_reverse(a, 0, v)"},
        {"reverse_ext", "array_reverse_ext(a, v)"},
        {"unique", "array_unique(a, 0, v)"},
        {"unique_ext", "array_unique_ext(a, v)"},
        {"filter", "array_filter(a, 100001, 0, v)"},
        {"copy", "array_copy(d, 0, a, 0, v)"},
        {"join", "string_join_ext(\"-\", a, 0, v)"},
        {"concat", "string_concat_ext(a, v)"},
    };
    Lines lines = {{"=v", "@@NewObject@@(\"valueOf\", method(-1, 100009))"}, {"=d", "[]"}};
    for (const auto& [tag, call] : calls) {
        // Strings, so that a slot read after the array lost its items is a pointer followed.
        lines.push_back({"=a", "array_create(40, \"x\")"});
        lines.push_back({tag, call});
        lines.push_back({tag + "_length", "array_length(a)"});
    }
    lines.push_back({"copied", "d"});
    std::map<std::string, std::string> printed = {
        {"delete", "undefined"}, {"shuffle_ext", "undefined"}, {"shuffle", "[  ]"}, {"index", "-1"},
        {"contains", "0"},       {"contains_ext", "0"},        {"reverse", "[  ]"}, {"reverse_ext", "0"},
        {"unique", "[  ]"},      {"unique_ext", "0"},          {"filter", "[  ]"},  {"copy", "undefined"},
        {"join", ""},            {"concat", ""},               {"copied", "[  ]"},
    };
    for (const auto& [tag, call] : calls)
        printed[tag + "_length"] = "0";
    Expect(lines, printed);
}

TEST_F(LibraryGame, JSONVariablesCollectorAndDatesFromAGlobalScript) {
    Expect(
        {
            {"str", "json_stringify([5, 0.1, \"a/b\", true])"},
            {"parse", "json_parse(\"{\\\"k\\\":[1,2]}\")"},
            {"big", "typeof(json_parse(\"3000000000\"))"},
            {"nan", "json_parse(\"\\\"@@nan$$\\\"\")"},
            {"decode", "json_encode(json_decode(\"[1,2]\"))"},
            {"pretty", "string_length(json_stringify([1], true))"},
            {"=keys", "[]"},
            {"filtered", "json_parse(\"[1,2,3]\", method(-16, 100007))"},
            {"keys", "keys"},
            {"=s", "@@NewObject@@(\"a\", 1)"},
            {"set", "struct_set(s, \"b\", 2)"},
            {"count", "struct_names_count(s)"},
            {"=c", "variable_clone(s)"},
            {"changed", "struct_set(c, \"a\", 5)"},
            {"original", "struct_get(s, \"a\")"},
            {"copy", "struct_get(c, \"a\")"},
            {"hash", "variable_get_hash(\"@@Dispose@@\")"},
            {"gset", "variable_global_set(\"gv\", 3)"},
            {"gget", "variable_global_get(\"gv\")"},
            {"speed", "variable_global_exists(\"speed\")"},
            {"gc", "gc_is_enabled()"},
            {"target", "gc_get_target_frame_time()"},
            {"gens", "struct_get(gc_get_stats(), \"num_generations\")"},
            {"=d", "date_create_datetime(2024, 3, 10, 1, 30, 0)"},
            {"hour", "date_get_hour(date_inc_hour(d, 1))"},
            {"spring", "date_hour_span(d, date_inc_hour(d, 1))"},
            {"week", "date_get_week(date_create_datetime(2024, 1, 7, 0, 0, 0))"},
            {"old", "date_get_year(7300)"},
            {"utc", "date_set_timezone(1)"},
            {"half", "date_second_span(date_create_datetime(1970, 1, 1, 0, 0, 0), 25569)"},
            {"text", "date_datetime_string(date_create_datetime(2024, 3, 10, 12, 34, 56))"},
        },
        {
            {"str", "[5.0,0.10000000000000001,\"a\\/b\",true]"},
            {"parse", "{ k : [ 1,2 ] }"},
            {"big", "int64"},
            {"nan", "NaN"},
            {"decode", "{\"default\":[1.0,2.0]}"},
            {"pretty", "9"},
            {"filtered", "[ 1,2,3 ]"},
            {"keys", "[ \"2\",\"1\",\"0\",\"\" ]"},
            {"count", "2"},
            {"original", "1"},
            {"copy", "5"},
            {"hash", "-1"},
            {"gget", "3"},
            {"speed", "0"},
            {"gc", "0"}, // "-headless" turns the collector off
            {"target", "100"},
            {"gens", "5"},
            {"hour", "3"}, // 02:30 does not exist in New York that night
            {"spring", "1.00"},
            {"week", "1"},
            {"old", "-1"},
            {"half", "0.50"},
            {"text", "Sun Mar 10 12:34:56 2024"},
        },
        "America/New_York");
}

TEST_F(LibraryGame, ARefusedCallEndsTheGameWithItsMessage) {
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"array_sort([2, 1], 100003)", "Cannot apply sqrt to negative number."},
        {"array_sort([2, 1], 100006)", "I32 argument is undefined"},
        {"array_get([1], 5)", "array_get :: Index [5] out of range [1]"},
        {"array_get([1], 2147483648.0)", "array_get :: Index [-2147483648] out of range [1]"},
        {"array_reduce([], 100000)", "array_reduce :: called with both empty array and no initial value"},
        {"json_parse(\"" + Nested(129) + "\")", "JSON parse error : nesting too deep"},
        {"json_parse(\"{} x\")", "JSON parse error : extra characters at the end of JSON"},
        {"static_set(s, s)", "static_set :: infinite loop detected, unable to set"},
        {"struct_set(@@NewObject@@(), \"\", 1)", "variable_struct_set: illegal to use empty names"},
        {"date_create_datetime(1960, 1, 1, 0, 0, 0)",
         "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"},
        {"ds_map_secure_save(99, \"x.dat\")", "ds_map_secure_save argument 1 invalid reference to (ds_map)"},
    };
    for (const auto& [call, message] : refusals) {
        EntryRunResult r = Run(CallScript_Global("refused", {{"=s", "@@NewObject@@()"}, {"refused", call}}));
        EXPECT_EQ(r.status, 1) << call << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << call << "\n" << r.output;
        EXPECT_EQ(r.output.find("refused="), std::string::npos) << call << "\n" << r.output;
    }
}

TEST_F(LibraryGame, TheLaxJSONOptionAcceptsTextAfterTheValue) {
    const std::string code = CallScript_Global("lax", {{"lax", "json_parse(\"{\\\"a\\\":1} trailing\")"}});
    EntryRunResult lax = Run(code, 1ull << 30);
    EXPECT_EQ(lax.status, 0) << lax.output;
    EXPECT_NE(lax.output.find("lax={ a : 1 }\n"), std::string::npos) << lax.output;
    EntryRunResult strict = Run(code);
    EXPECT_EQ(strict.status, 1) << strict.output;
}

TEST_F(LibraryGame, CsvFromTheSaveAreaBeforeTheBundle) {
    std::ofstream(dir_ / "game" / "table.csv", std::ios::binary) << "bundle\n";
    fs::create_directories(SaveArea());
    std::ofstream(SaveArea() / "table.csv", std::ios::binary)
        << "\xEF\xBB\xBFname,\"quote\"\"d, text\"\r\nada,\"two\nlines\"\rbob\n\n";
    Expect(
        {
            {"=g", "load_csv(\"table.csv\")"},
            {"w", "ds_grid_width(g)"},
            {"h", "ds_grid_height(g)"},
            {"bom", "string_byte_length(ds_grid_get(g, 0, 0))"},
            {"quoted", "ds_grid_get(g, 1, 0)"},
            {"lines", "string_pos(\"\\n\", ds_grid_get(g, 1, 1))"},
            {"short", "ds_grid_get(g, 1, 2)"},
            {"missing", "load_csv(\"none.csv\")"},
        },
        {
            {"w", "2"},
            {"h", "3"},
            {"bom", "7"},
            {"quoted", "quote\"d, text"},
            {"lines", "4"},
            {"short", "0"},
            {"missing", "ref ds_grid -1"},
        });
}

TEST_F(LibraryGame, MapSavesLoadInALaterRunAndNotOnAnotherMachine) {
    EntryRunResult save = Run(
        CallScript_Global("save", {{"=m", "json_decode(\"{\\\"level\\\":3,\\\"items\\\":[1,{\\\"k\\\":\\\"v\\\"}]}\")"},
                                   {"saved", "ds_map_secure_save(m, \"progress.dat\")"}}));
    ASSERT_EQ(save.status, 0) << save.output;
    ASSERT_TRUE(fs::exists(SaveArea() / "progress.dat")) << save.output;
    // The same data with another machine's tag.
    std::ifstream in(SaveArea() / "progress.dat", std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(data.substr(0, 80), MapSave_BuildMachineTagFor(Machine_GetId()));
    std::ofstream(SaveArea() / "copied.dat", std::ios::binary)
        << MapSave_BuildMachineTagFor("some other machine") + data.substr(80);
    EntryRunResult load =
        Run(CallScript_Global("load", {{"=m", "ds_map_secure_load(\"progress.dat\")"},
                                       {"level", "ds_map_find_value(m, \"level\")"},
                                       {"nested", "ds_map_is_list(m, \"items\")"},
                                       {"json", "json_encode(m)"},
                                       {"copied", "ds_map_secure_load(\"copied.dat\")"},
                                       {"=b", "buffer_create(8, 1, 1)"},
                                       {"tobuf", "ds_map_secure_save_buffer(m, b)"},
                                       {"seek", "buffer_seek(b, 0, 0)"},
                                       {"frombuf", "ds_map_find_value(ds_map_secure_load_buffer(b), \"level\")"}}));
    ASSERT_EQ(load.status, 0) << load.output;
    for (const char* line : {"level=3\n", "nested=1\n", "copied=ref ds_map -1\n", "tobuf=0\n", "frombuf=3\n"})
        EXPECT_NE(load.output.find(line), std::string::npos) << line << load.output;
}

TEST_F(LibraryGame, NestedListsAndMapsAreWrittenAndSavedByTheirOwnHandles) {
    // List 0 and map 0 exist and hold something else, so a handle read as a plain number shows up as them.
    Expect(
        {
            {"=z", "ds_list_create()"},
            {"z", "ds_list_add(z, \"zero\")"},
            {"=z0", "ds_map_create()"},
            {"z0", "ds_map_add(z0, \"zero\", 0)"},
            {"=l", "ds_list_create()"},
            {"l", "ds_list_add(l, 11.0, \"x\")"},
            {"=m", "ds_map_create()"},
            {"m", "ds_map_add_list(m, \"l\", l)"},
            {"list", "json_encode(m)"},
            {"=inner", "ds_map_create()"},
            {"inner", "ds_map_add(inner, \"k\", \"v\")"},
            {"=outer", "ds_map_create()"},
            {"outer", "ds_map_add_map(outer, \"n\", inner)"},
            {"map", "json_encode(outer)"},
            {"saved", "ds_map_secure_save(m, \"nested.dat\")"},
            {"=back", "ds_map_secure_load(\"nested.dat\")"},
            {"loaded", "json_encode(back)"},
            {"item", "ds_list_find_value(ds_map_find_value(back, \"l\"), 1)"},
        },
        {
            {"list", "{\"l\":[11.0,\"x\"]}"},
            {"map", "{\"n\":{\"k\":\"v\"}}"},
            {"loaded", "{\"l\":[11.0,\"x\"]}"},
            {"item", "x"},
        });
}

// A game may nest its values as deep as it likes; the walks that recurse over them stop at 512 levels with their
// built-in's error instead of running off the native stack (the crash handler's "Stack Overflow detected").
TEST_F(LibraryGame, ValuesNestedPastTheLimitEndTheWalkWithTheBuiltinsError) {
    const std::string tooDeep = " : value nested more than 512 levels deep";
    const std::string cloneTooDeep = "variable_clone(): Unable to clone a value nested more than 512 levels deep";
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"json_stringify(bvl_Script_nest_arrays(100000))", "json_stringify" + tooDeep},
        {"json_stringify(bvl_Script_nest_structs(100000))", "json_stringify" + tooDeep},
        {"json_stringify(bvl_Script_nest_arrays(513))", "json_stringify" + tooDeep},
        {"json_encode(bvl_Script_nest_maps(100000))", "json_encode" + tooDeep},
        {"json_encode(bvl_Script_nest_maps(514))", "json_encode" + tooDeep},
        {"ds_map_secure_save(bvl_Script_nest_maps(100000), \"deep.dat\")", "ds_map_secure_save" + tooDeep},
        {"ds_map_secure_save_buffer(bvl_Script_nest_maps(100000), buffer_create(16, 1, 1))",
         "ds_map_secure_save_buffer" + tooDeep},
        {"variable_clone(bvl_Script_nest_arrays(100000), 1000000)", cloneTooDeep},
        {"variable_clone(bvl_Script_nest_structs(100000), 1000000)", cloneTooDeep},
        // Text from outside is refused by the tokener; a read filter that parses again at every level counts on.
        {"json_parse(\"" + Nested(100000) + "\")", "JSON parse error : nesting too deep"},
        {"json_parse(deep, method(-16, 100013))", "json_parse" + tooDeep},
    };
    for (const auto& [call, message] : refusals) {
        EntryRunResult r = Run(kNestScripts + CallScript_Global("refused", {{"=deep", "\"" + Nested(128) + "\""},
                                                                            {"refused", call}}));
        EXPECT_EQ(r.status, 1) << call << "\n" << r.output.substr(0, 2000);
        EXPECT_NE(r.output.find(message), std::string::npos) << call << "\n" << r.output.substr(0, 2000);
        EXPECT_EQ(r.output.find("refused="), std::string::npos) << call;
        EXPECT_EQ(r.output.find("Stack Overflow"), std::string::npos) << call;
    }
}

// Numbers are written as "%.17g" gives them (".0" after a text of digits only), whether their digits are short and
// exact (integers, multiples of 1/1024) or not; each member keeps its own name and value whatever names the records
// before it held, alike in length and first and last letters or built-in; filters see each element under its index.
TEST_F(LibraryGame, JSONNumbersMemberNamesAndFilterKeysSurviveARoundTrip) {
    const std::string numbers = "[0,-0.0,1,-1,123.5,-2.25,0.0009765625,0.00048828125,999999.9990234375,1000000.5,"
                                "999999999999999,1e15,1e17,0.1,-1.5e-5,123456.7890625,3000000000]";
    const std::string records = "[{\"ab1c\":1,\"ab2c\":2,\"\":3},{\"ab2c\":4,\"ab1c\":5,\"x\":6},"
                                "{\"speed\":7,\"x\":8,\"ab1c\":9}]";
    auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text)
            out += c == '"' ? std::string("\\\"") : std::string(1, c);
        return out + "\"";
    };
    Expect(
        {
            {"numbers", "json_stringify(json_parse(" + quoted(numbers) + "))"},
            {"=r", "json_parse(" + quoted(records) + ")"},
            {"first", "struct_get(array_get(r, 0), \"ab2c\")"},
            {"second", "struct_get(array_get(r, 1), \"ab1c\")"},
            {"third", "struct_get(array_get(r, 2), \"speed\")"},
            {"empty", "struct_get(array_get(r, 0), \"\")"},
            {"names", "struct_names_count(array_get(r, 2))"},
            {"=keys", "[]"},
            {"written", "json_stringify([10, [20, 30]], false, method(-16, 100007))"},
            {"written_keys", "keys"},
            {"=keys", "[]"},
            {"read", "json_stringify(json_parse(\"[[1],2]\", method(-16, 100007)))"},
            {"read_keys", "keys"},
        },
        {
            {"numbers", "[0.0,-0.0,1.0,-1.0,123.5,-2.25,0.0009765625,0.00048828125,999999.9990234375,1000000.5,"
                        "999999999999999.0,1000000000000000.0,1e+17,0.10000000000000001,-1.5e-05,123456.7890625,"
                        "3000000000.0]"},
            {"first", "2"},
            {"second", "5"},
            {"third", "7"},
            {"empty", "3"},
            {"names", "3"},
            {"written", "[10.0,[20.0,30.0]]"},
            {"written_keys", "[ \"\",\"0\",\"1\",\"0\",\"1\" ]"},
            {"read", "[[1.0],2.0]"},
            {"read_keys", "[ \"1\",\"0\",\"0\",\"\" ]"},
        });
}

TEST_F(LibraryGame, ValuesNestedUpToTheLimitAreWrittenCopiedAndComparedWhole) {
    const std::string arrays = std::string(512, '[') + "0.0" + std::string(512, ']');
    Expect(
        {
            {"=a", "bvl_Script_nest_arrays(512)"},
            {"json", "json_stringify(a)"},
            {"=c", "variable_clone(a, 1000)"},
            {"copy", "json_stringify(c)"},
            {"equal", "array_equals(a, c)"},
            {"structs", "string_length(json_stringify(bvl_Script_nest_structs(512)))"},
            // The map json_encode is given is not counted: 512 maps inside it.
            {"=m", "bvl_Script_nest_maps(513)"},
            {"maps", "string_length(json_encode(m))"},
            {"saved", "ds_map_secure_save(m, \"deep.dat\")"},
            // Nested past the walks' limit, these walk without recursion or write no deeper than their readers.
            {"=d", "bvl_Script_nest_arrays(100000)"},
            {"equals", "array_equals(d, bvl_Script_nest_arrays(100000))"},
            {"=l", "ds_list_create()"},
            {"=added", "ds_list_add(l, d)"},
            {"written", "sign(string_length(ds_list_write(l)))"},
            {"text", "sign(string_length(string(d)))"},
            {"save", "game_save(\"deep.sav\")"},
        },
        {
            {"json", arrays},
            {"copy", arrays},
            {"equal", "1"},
            {"structs", std::to_string(512 * 9 + 3 + 512)},
            {"maps", std::to_string(512 * 5 + 2 + 512)},
            {"saved", "0"},
            {"equals", "1"},
            {"written", "1"},
            {"text", "1"},
            {"save", "undefined"},
        },
        "UTC", kNestScripts);
}

// A CSV file whose first line holds many commas makes a grid as wide as that line for every row: 8,000 by 8,000
// cells from a 24 KB file. The cells no field reaches hold 0 and take no memory, so the player stays small.
TEST_F(LibraryGame, AWideCsvGridTakesMemoryForTheFieldsItHolds) {
    {
        std::ofstream out(dir_ / "game" / "wide.csv", std::ios::binary);
        out << std::string(7999, ',') << "\n";
        for (int i = 1; i < 8000; ++i)
            out << "r\n";
    }
    EntryRunResult r = Expect(
        {
            {"=g", "load_csv(\"wide.csv\")"},
            {"w", "ds_grid_width(g)"},
            {"h", "ds_grid_height(g)"},
            {"first", "string_length(ds_grid_get(g, 7999, 0))"},
            {"field", "ds_grid_get(g, 0, 7999)"},
            {"empty", "ds_grid_get(g, 7999, 7999)"},
        },
        {
            {"w", "8000"},
            {"h", "8000"},
            {"first", "0"},
            {"field", "r"},
            {"empty", "0"},
        });
    // The grid's cells would be 8000 * 8000 * 16 bytes: about 1 GB when they were all written. (The thread
    // sanitizer's allocator touches every block it hands out, so its player's peak says nothing of the cells.)
#if !defined(__SANITIZE_THREAD__)
    EXPECT_LT(r.peakKilobytes, 400L * 1024) << "peak resident kilobytes of the player";
#endif
}

TEST_F(LibraryGame, ACollectionRequestedWhileDisabledRunsAtTheEndOfTheFrame) {
    std::string text;
    const std::vector<std::pair<int, std::string>> events = {{0, R"(
gc_enable(false)
gc_collect()
alarm_set(0, 2)
print(alarm_get(0))
)"},
                                                             {2, R"(
print(gc_is_enabled())
print(struct_get(gc_get_stats(), "generation_collected"))
print(struct_get(gc_get_stats(), "num_generations"))
game_end()
)"}};
    std::vector<int> types;
    for (size_t i = 0; i < events.size(); ++i) {
        text += ".code ev" + std::to_string(i) + "\n" + ScriptText::Body(events[i].second);
        types.push_back(events[i].first);
    }
    EntryRunResult r = RunInstance(text, types, {"-noaudio"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The alarm, the switch still off, and the collection that the request made at the end of the first frame.
    const size_t alarm = r.output.find("\n2\n");
    ASSERT_NE(alarm, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n0\n3\n5\n", alarm), std::string::npos) << r.output;
}

// An instance destroyed in its own event still runs the rest of that event: a method bound to it (as a function
// declared there is), a weak reference to it and its variables by name still reach it until it is removed.
TEST_F(LibraryGame, AnInstanceDestroyedInItsEventStillNamesItselfThere) {
    const std::string text = std::string(kLibraryScripts) + ".code ev0\n" + ScriptText::Body(R"(
asm push.i 5
asm conv.i.v
asm pop.v.v self.hp
instance_destroy()
print(typeof(method(-1, 100006)))
print(weak_ref_alive(weak_ref_create(-1)))
print(variable_instance_get(-1, "hp"))
variable_instance_set(-1, "hp", 6)
print(struct_names_count(-1))
print(variable_instance_get(-1, "hp"))
game_end()
)");
    EntryRunResult r = RunInstance(text, {0}, {"-headless"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\nmethod\n1\n5\n1\n6\n"), std::string::npos) << r.output;
}

} // namespace
