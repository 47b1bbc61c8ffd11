// Game data files that call a sample of each group of the core library (UTF-8 text, string built-ins, text form
// and formatting, type tests, methods and weak references, maths, random numbers) from a global script, run
// by the built player; and games whose one call is refused, which end with the refusal's report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builtins/RandomFunctions.h"
#include "core/Random.h"
#include "tests/builtins/CallScript.h"
#include "tests/game/EntryRun.h"
#include "tools/lib/Assembler.h"

namespace fs = std::filesystem;

namespace {

class CoreLibraryGame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = fs::temp_directory_path() / ("tavell_corelib_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs a game made of the code text headless; its exit status and output.
    EntryRunResult Run(const std::string& code) {
        std::string error;
        std::vector<uint8_t> bytes = Assembler_BuildFile(code, &error);
        EXPECT_FALSE(bytes.empty()) << error;
        const std::string path = (dir_ / "game.win").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return EntryRun({"-headless", "-game", path}, dir_);
    }

    fs::path dir_;
};

// A script that gives back its argument, for the method checks (script number 100000).
constexpr const char* kEcho = R"(
.code bvl_Script_echo args=1
.script bvl_Script_echo
    push.v argscope.#0
    ret.v
)";

struct Line {
    std::string tag, expression, printed;
};

TEST_F(CoreLibraryGame, EachGroupAnswersFromAGlobalScript) {
    const std::vector<Line> lines = {
        // UTF-8 text
        {"length", R"(string_length("h\xC3\xA9llo"))", "5"},
        {"bytes", R"(string_byte_length("h\xC3\xA9llo"))", "6"},
        {"ord", "ord(chr(8364))", "8364"},
        {"upper", R"(string_upper("\xC3\xA9t\xC3\xA9"))", "\xC3\x89T\xC3\x89"},
        // the first byte alone decides a character's length: 0x80 takes the byte after it, 0xFF two bytes
        {"bad", R"(string_length("a\x80z"))", "2"},
        {"ordat", R"(string_ord_at("a\x80b", 2))", "34"},
        {"ordff", R"(ord("\xFFab"))", "63586"},
        {"cut", R"(ord("\xE2\x82"))", "8320"},
        // string built-ins
        {"copy", R"(string_copy("h\xC3\xA9llo", 2, 3))", "\xC3\xA9ll"},
        {"pos", R"(string_pos("l", "h\xC3\xA9llo"))", "3"},
        {"last", R"(string_last_pos("b", "abcb"))", "4"},
        {"replace", R"(string_replace_all("a-b-c", "-", "+"))", "a+b+c"},
        {"split", R"(string_join_ext("|", string_split("a,,b", ",")))", "a||b"},
        {"trim", R"(string_concat("<", string_trim("  x  "), ">"))", "<x>"},
        {"delete", R"(string_delete("abcde", 3, -2))", "ade"},
        {"insert", R"(string_insert("X", "abc", 2))", "aXbc"},
        {"repeat", R"(string_repeat("ab", 3))", "ababab"},
        {"count", R"(string_count("aa", "aaaa"))", "3"},
        {"starts", R"(string_starts_with("abc", "ab"))", "1"},
        {"digits", R"(string_digits("a1b2"))", "12"},
        {"letters", R"(string_letters("a\x80z1"))", "a"}, // 0x80 takes the z with it
        {"nosplit", "string_split()", "[ undefined ]"},     // bytecode may pass no arguments
        {"numtext", "string_length(12345)", "5"},  // the number's text is made in the arena, under its lock
        // text form and formatting
        {"big", "string(1e20)", "100000000000000000000.00"},
        {"zero", "string(-0.0)", "0"},
        {"half", "string(2.5)", "2.50"},
        {"ptr", "string(ptr(255))", "00000000000000FF"},
        {"array", R"(string([1, "a", []]))", "[ 1,\"a\",[  ] ]"},
        {"struct", "string(@@NewObject@@())", "{  }"},
        {"format", R"(string("{1}{0}", 1, "b"))", "b1"},
        {"escape", R"(string("{{0}}", 5))", "{0}"},
        {"ext", R"(string_ext("{0}-{1}", [7, "x"]))", "7-x"},
        {"field", "string_format(3.14159, 5, 2)", "    3.14"},
        // type tests, methods and weak references
        {"typeof", R"(typeof("x"))", "string"},
        {"isreal", "is_real(1)", "1"},
        {"isarray", "is_array([1])", "1"},
        {"nan", R"(is_nan("abc"))", "1"},
        {"method", "typeof(method(-16, 100000))", "method"},
        {"name", "string(method(-16, 100000))", "function echo"},
        {"index", "method_get_index(method(-16, 100000))", "ref script echo"},  // a reference prints its asset's name
        {"call", "method_call(method(-16, 100000), [21, 22], 1)", "22"},
        {"weak", "weak_ref_alive(weak_ref_create(@@NewObject@@()))", "1"},
        {"kind", "instanceof(weak_ref_create(@@NewObject@@()))", "weakref"},
        // maths
        {"round", "round(2.5)", "2"},
        {"roundneg", "round(-1.5)", "-2"},
        {"clamp", "clamp(5, 10, 0)", "0"},
        {"dir", "point_direction(0, 0, -1, 0)", "180"},
        {"ldx", "lengthdir_x(10, 90)", "0"},
        {"angle", "angle_difference(10, 350)", "20"},
        {"logn", "logn(2, 8)", "3"},
        {"median", "median(1, 2, 3, 4)", "3"},
        {"min", "min(3, 1, 2)", "1"},
        {"arcsin", "arcsin(1.000001)", "1.57"},
        {"handle", R"(handle_parse("ref instance 99999"))", "ref instance -4"},
        // random numbers
        {"seed", "random_set_seed(1234)", "0"},
        {"draw1", "irandom(1000000)", ""},
        {"draw2", "irandom(1000000)", ""},
        {"reseed", "random_set_seed(-1)", "0"},
        {"got", "random_get_seed()", "4294967295"},
    };
    std::vector<std::pair<std::string, std::string>> program;
    for (const Line& l : lines)
        program.push_back({l.tag, l.expression});
    EntryRunResult r = Run(std::string(kEcho) + CallScript_Global("checks", program));
    ASSERT_EQ(r.status, 0) << r.output;

    // The draws after seed 1234 are those of the shared generator.
    Random_Seed(1234);
    const std::string draw1 = std::to_string(Random_Int64(1000001)), draw2 = std::to_string(Random_Int64(1000001));
    for (const Line& l : lines) {
        const std::string printed = l.tag == "draw1" ? draw1 : l.tag == "draw2" ? draw2 : l.printed;
        EXPECT_NE(r.output.find(l.tag + "=" + printed + "\n"), std::string::npos)
            << l.tag << "=" << printed << " missing from:\n"
            << r.output;
    }
}

// ds_map_set reads a map, a key and a value, and is declared with three. Given two (the value missing) each way
// the player calls a built-in: by number in bytecode that passes fewer, through a method value of it (a global
// read of its name, or method()) or a script reference of it called by callv, and through the callbacks of
// method_call, script_execute, script_execute_ext and array_foreach, which pass arrays of their own. A value of
// the caller's lies on the stack above the arguments of the stack calls. Every call sets its key, holding 5
// before, to undefined, as a call with undefined for the value does.
TEST_F(CoreLibraryGame, AFixedCountBuiltinGivenFewerArgumentsReadsUndefinedInTheRest) {
    auto expression = [](const std::string& e) { return CallScriptCompiler(e).Expression(); };
    // The caller's value, then the two arguments (the map on top).
    auto aboveAndArguments = [&](const std::string& key) {
        return expression(R"("above")") + expression("\"" + key + "\"") + expression("m");
    };
    auto stackCall = [&](const std::string& key, const std::string& callable) {
        if (callable.empty()) return aboveAndArguments(key) + "    call.i ds_map_set 2\n    popz.v\n    popz.v\n";
        return aboveAndArguments(key) + expression("-1") + expression(callable) +
               "    callv.v 2\n    popz.v\n    popz.v\n";
    };
    struct Way {
        std::string key, code;
    };
    const std::vector<Way> ways = {
        {"number", stackCall("number", "")},
        {"global", stackCall("global", "ds_map_set")},
        {"method", stackCall("method", "method(-16, method_get_index(ds_map_set))")},
        {"reference", stackCall("reference", "method_get_index(ds_map_set)")},
        {"method_call", expression(R"(method_call(ds_map_set, [m, "method_call"]))") + "    popz.v\n"},
        {"execute", expression(R"(script_execute(ds_map_set, m, "execute"))") + "    popz.v\n"},
        {"execute_ext", expression(R"(script_execute_ext(ds_map_set, [m, "execute_ext"]))") + "    popz.v\n"},
        {"0", expression("array_foreach([m], ds_map_set)") + "    popz.v\n"},  // (element, index): key 0
    };
    std::string code = std::string(kEcho) + ".code bvl_GlobalScript_short\n.global\n" + expression("ds_map_create()") +
                       "    pop.v.v global.m\n";
    auto key = [](const Way& w) { return w.key == "0" ? w.key : "\"" + w.key + "\""; };
    for (const Way& w : ways) code += expression("ds_map_set(m, " + key(w) + ", 5)") + "    popz.v\n";
    for (const Way& w : ways) code += w.code;
    for (const Way& w : ways)
        code += expression("string_concat(\"" + w.key + "=\", typeof(ds_map_find_value(m, " + key(w) + ")))") +
                "    call.i show_debug_message 1\n    popz.v\n";
    code += "    exit.i\n";

    EntryRunResult r = Run(code);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const Way& w : ways)
        EXPECT_NE(r.output.find(w.key + "=undefined\n"), std::string::npos) << w.key << " missing from:\n" << r.output;
}

TEST_F(CoreLibraryGame, ARefusedCallEndsTheGameWithItsMessage) {
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {R"(string_set_byte_at("abc", 9, 65))", "string_set_byte_at : index beyond end of string"},
        {R"(string_repeat("ab", 2000000000))", "Memory allocation failed: Attempting to allocate 4000000001 bytes"},
        {"sqrt(-4)", "Cannot apply sqrt to negative number."},
        {R"(string_ext(1, [2]))", "string_ext :: argument 0 is not a string"},
        {"string_split_ext()", "string_split_ext :: argument 1 is not an array"},
        {R"(real("abc"))", "unable to convert string \"abc\" to number"},
    };
    for (const auto& [call, message] : refusals) {
        EntryRunResult r = Run(CallScript_Global("refused", {{"refused", call}}));
        EXPECT_EQ(r.status, 1) << call << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << call << "\n" << r.output;
        EXPECT_EQ(r.output.find("refused="), std::string::npos) << call << "\n" << r.output;
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A number field of 200 million decimals is 200 MB of text, and the game makes it with 512 MB of address space
// to spare: the decimals past a double's exact expansion are zeros that need no working memory of their own.
// The game waits for the bound (a file "go" that the test makes once it is set) before it asks.
TEST_F(CoreLibraryGame, AFieldOfManyDecimalsNeedsMemoryForItsTextAlone) {
    const auto expression = [](const std::string& e) { return CallScriptCompiler(e).Expression(); };
    const auto print = [&](const std::string& e) {
        return expression(e) + "    call.i show_debug_message 1\n    popz.v\n";
    };
    const std::string code = ".code bvl_GlobalScript_wide\n.global\n" + print(R"("ready")") + "hold:\n" +
                             expression(R"(file_exists("go"))") + "    conv.v.b\n    bf hold\n" +
                             print(R"(string_concat("field=", string_length(string_format(0.5, 0, 200000000))))") +
                             print(std::string(R"(string_concat("tail=", )") +
                                   R"(string_copy(string_format(0.5, 0, 200000000), 199999994, 9)))") +
                             "    exit.i\n";
    std::string error;
    const std::vector<uint8_t> bytes = Assembler_BuildFile(code, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    const fs::path game = dir_ / "game.win";
    std::ofstream(game, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const std::string exe = EntryRun_PlayerPath();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        if (chdir(dir_.c_str()) != 0)
            _exit(127);
        alarm(120);
        execl(exe.c_str(), exe.c_str(), "-headless", "-game", game.c_str(), nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buf[4096];
    for (ssize_t n; output.find("ready\n") == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0;)
        output.append(buf, static_cast<size_t>(n));
    uint64_t mappedKb = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            mappedKb = std::stoull(line.substr(7));
    EXPECT_GT(mappedKb, 0u);
    const struct rlimit limit = {(mappedKb << 10) + (512ull << 20), (mappedKb << 10) + (512ull << 20)};
    EXPECT_EQ(prlimit(pid, RLIMIT_AS, &limit, nullptr), 0);
    std::ofstream(dir_ / "go") << "go";
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << output;
    EXPECT_NE(output.find("field=200000002\n"), std::string::npos) << output;
    EXPECT_NE(output.find("tail=000000000\n"), std::string::npos) << output;
}
#endif

} // namespace
