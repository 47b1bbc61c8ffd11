// Games with a native extension, made at test time by the writer and the assembler and run through the built
// player: the EXTN chunk names a test library (built beside the tests, copied next to the game as a ".so"
// while the chunk calls it a ".dll"); the game's code calls its functions by name and prints what they gave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/window/XvfbServer.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/ExtensionChunkWriter.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace fs = std::filesystem;

namespace {

class ExtensionGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        ASSERT_TRUE(fs::exists(TAVELL_TEST_EXTENSION)) << "the test extension is built before its tests";
        dir_ = fs::temp_directory_path() / ("tavell_ext_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!getenv("TAVELL_KEEP_GAMES")) fs::remove_all(dir_);
    }

    // Places the test library in the game's folder under that name.
    void PlaceLibrary(const std::string& name) {
        fs::copy_file(TAVELL_TEST_EXTENSION, dir_ / name, fs::copy_options::overwrite_existing);
    }

    // A game whose one object's Create event runs the script and ends the game, with these extensions. With
    // asynchronous scripts (by event number of the Other events), or a Step script (stepScript), the Create does not
    // end the game: they do.
    // The GEN8 version selects the code layout (below 15 the older one).
    EntryRunResult Run(const std::vector<ExtensionSpec>& extensions, const std::string& script,
                       std::vector<std::string> args = {}, const std::map<int, std::string>& async = {},
                       const std::vector<std::string>& env = {}, uint8_t version = 17) {
        GameDataWriter w;
        w.general.gameName = "ExtGame";
        w.general.version = version;
        std::string text;
        try {
            text = ".code ev_create\n" +
                   ScriptText::Body(script + (async.empty() && stepScript.empty() ? "\ngame_end()" : ""));
            if (!stepScript.empty()) text += ".code ev_step\n" + ScriptText::Body(stepScript);
            for (const auto& [number, body] : async)
                text += ".code ev_async" + std::to_string(number) + "\n" + ScriptText::Body(body);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return {};
        }
        std::string error;
        std::map<std::string, int> code;
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        ObjectSpec o;
        o.name = "obj_ext";
        o.events = {{EVENT_CREATE, 0, code["ev_create"]}};
        if (!stepScript.empty()) o.events.push_back({EVENT_STEP, 0, code["ev_step"]});
        for (const auto& entry : async)
            o.events.push_back({EVENT_OTHER, entry.first, code["ev_async" + std::to_string(entry.first)]});
        ObjectChunk_Add(w, {o});
        GameRun_AddOneInstanceRoom(w, "rm_ext", 640, 480);
        ExtensionChunk_Add(w, extensions);
        const std::string path = (dir_ / "ext.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        args.insert(args.begin(), {"-noaudio", "-game", path});
        return EntryRun(args, dir_, env);
    }

    static void ExpectLines(const EntryRunResult& r, const std::vector<std::string>& lines) {
        RoomRun_ExpectLines(r, lines);
    }

    // The test library's extension "TestExt", its file named as given.
    static ExtensionSpec TestExtension(const std::string& fileName) {
        ExtensionSpec e;
        e.name = "TestExt";
        e.version = "2.5.1";
        ExtensionFileSpec f;
        f.fileName = fileName;
        f.initializationName = "ext_init";
        f.finalizationName = "ext_final";
        // Ids from 1: the bytecode calls function id as number 500,000 + id, and only numbers above 500,000 reach
        // the extensions.
        f.functions = {
            {"ext_add", 1, 12, 0, "ext_add", {0, 0}},
            {"ext_greet", 2, 12, 1, "ext_greet", {1}},
            {"ext_len_times", 3, 12, 0, "ext_len_times", {1, 0}},
            {"ext_sum6", 4, 12, 0, "ext_sum6", {0, 0, 0, 0, 0, 0}},
            {"ext_null_text", 5, 12, 1, "ext_null_text", {}},
            {"ext_table_size", 6, 12, 0, "ext_table_size", {}},
            {"ext_init_calls", 7, 12, 0, "ext_init_calls", {}},
            {"ext_version", 8, 12, 1, "ext_version", {}},
            {"ext_unknown_version", 9, 12, 1, "ext_unknown_version", {}},
            {"ext_option", 10, 12, 1, "ext_option", {1}},
            {"ext_init", 11, 12, 0, "ext_init", {}},
            {"ext_final", 12, 12, 0, "ext_final", {}},
            {"ext_builtin", 13, 12, 0, "ext_builtin", {}},
            {"ext_missing", 14, 12, 0, "ext_missing", {0}},
            {"ext_pregraphics", 15, 12, 1, "ext_pregraphics", {}},
            {"ext_RegisterCallbacks", 16, 12, 0, "ext_RegisterCallbacks", {0, 0, 0, 0}},
            {"ext_make_map", 17, 12, 0, "ext_make_map", {}},
            {"ext_array_slots", 18, 12, 0, "ext_array_slots", {}},
            {"ext_array_read", 19, 12, 0, "ext_array_read", {}},
            {"ext_member_names", 20, 12, 0, "ext_member_names", {}},
            {"ext_mark_map", 21, 12, 0, "ext_mark_map", {0, 0}},
            {"ext_sprite_from_url", 22, 12, 0, "ext_sprite_from_url", {1}},
            {"ext_http_requests", 23, 12, 0, "ext_http_requests", {1}},
            {"ext_debug_line", 24, 12, 0, "ext_debug_line", {0}},
            {"ext_x11_window_width", 25, 12, 0, "ext_x11_window_width", {1}},
            {"ext_path_into", 26, 12, 1, "ext_path_into", {0, 1, 0, 0}},
        };
        e.files = {f};
        e.options = {{"greeting", "aGVsbG8gdGhlcmU=", 2}, {"speed", "MC4x", 1}, {"flag", "dHJ1ZQ==", 0}};
        return e;
    }

    fs::path dir_;
    std::string stepScript;
};

// Numbers and texts in and out, six numbers, a null text back, the built-in signature, and a function whose
// export is missing: each prints what the library gave.
TEST_F(ExtensionGameRun, CallsNativeFunctionsWithNumbersAndTexts) {
    PlaceLibrary("testext.so");
    EntryRunResult r = Run({TestExtension("testext.dll")}, R"(
print(ext_add(2, 3.5))
print(ext_greet("world"))
print(ext_len_times("abcd", 2.5))
print(ext_len_times(7, 2))
print(ext_greet(12))
print(ext_sum6(1, 2, 3, 4, 5, 6))
print(ext_null_text())
print(ext_builtin(4, 5, 6))
print(ext_missing(1))
print(ext_add(1))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"ext_init ran", "5.50", "hello world", "10", "-1", "hello (null)", "654321", "", "34", "0",
                    "0", "ext_final ran"});
    EXPECT_NE(r.output.find("Could not find function \"ext_missing\""), std::string::npos) << r.output;
}

// The Game End event still calls the extension: the library is finalised after it.
TEST_F(ExtensionGameRun, GameEndEventRunsBeforeTheFinalization) {
    PlaceLibrary("testext.so");
    EntryRunResult r = Run({TestExtension("testext.dll")}, "game_end()", {}, {{3, "print(ext_add(20, 3))"}});
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"ext_init ran", "23", "ext_final ran"});
}

// The game restarts once, and the Game End event of that restart ends the game: the run ends there, its library
// initialised and finalised once, where the restart started the game again.
TEST_F(ExtensionGameRun, AGameEndAskedForByTheGameEndOfARestartFinalisesTheLibraryOnce) {
    PlaceLibrary("testext.so");
    const std::string once = "seen = variable_global_exists(\"did\")\n"
                             "asm push.v global.seen\nasm conv.v.b\nasm bt again\n"
                             "did = 1\ngame_restart()\nasm b out\nasm again:\ngame_end()\nasm out:\n";
    EntryRunResult r =
        Run({TestExtension("testext.dll")}, once, {}, {{3, "print(\"game end\")\ngame_end()"}});
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"ext_init ran", "game end", "ext_final ran"});
    for (const char* line : {"\next_init ran\n", "\next_final ran\n", "\ngame end\n"})
        EXPECT_EQ(r.output.find(line, r.output.find(line) + 1), std::string::npos) << line << r.output;
}

// The initialisation export receives the 800-byte table; through it the library reads its extension's
// version and options; the initialization function ran once before the first room.
TEST_F(ExtensionGameRun, LibraryReadsTheInterfaceTable) {
    PlaceLibrary("testext.so");
    EntryRunResult r = Run({TestExtension("testext.dll")}, R"(
print(ext_table_size())
print(ext_init_calls())
print(ext_version())
print(ext_unknown_version())
print(ext_option("greeting"))
print(ext_option("speed"))
print(extension_get_option_value("TestExt", "speed"))
print(extension_get_option_value("TestExt", "flag"))
print(extension_get_version("TestExt"))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"800", "1", "2.5.1", "undefined", "hello there", "0.10", "0.10", "0", "2.5.1"});
}

// An export named "...RegisterCallbacks" receives the engine's map and event functions when it is bound; the
// library then makes a map with them that the game reads.
TEST_F(ExtensionGameRun, RegisterCallbacksExportGetsMapFunctions) {
    PlaceLibrary("testext.so");
    EntryRunResult r = Run({TestExtension("testext.dll")}, R"(
m = ext_make_map()
print(ds_map_find_value(m, "n"))
print(ds_map_find_value(m, "x"))
print(ds_map_find_value(m, "s"))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"7", "2.50", "text"});
}

// Through the table the library stores into and reads arrays (an out-of-range read is refused), names a struct's
// members (all of them, as many as fit, or only their number), marks a list element as a map, and prints a
// debug line longer than the 1,024-byte buffer whole.
TEST_F(ExtensionGameRun, LibraryUsesArraysStructNamesListMarksAndLongDebugLines) {
    PlaceLibrary("testext.so");
    EntryRunResult r = Run({TestExtension("testext.dll")}, R"(
a = ext_array_slots(7)
print(a)
print(ext_array_read(a, 2))
print(ext_array_read(a, 5))
info = room_get_info(0, false, false, false, false, false)
print(ext_member_names(info, 20))
print(ext_member_names(info, 2))
print(ext_member_names(info, -1))
print(ext_member_names(3, 4))
l = ds_list_create()
ds_list_add(l, 10, 20)
print(ds_list_is_map(l, 1))
ext_mark_map(l, 1)
ext_mark_map(l, 9)
print(ds_list_is_map(l, 1))
print(ds_list_is_map(l, 0))
ext_debug_line(1500)
)");
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"[ 7,0,7 ]", "7", "refused",
                    "10/10: clearViewportBackground creationCode enableViews height persistent physicsGravityX "
                    "physicsGravityY physicsPixToMeters physicsWorld width",
                    "2/10:", "total 10", "0/0:", "0", "1", "0", std::string(1500, 'x') + "!"});
}

// Downloads through the table: a sprite request (slot 38) fetched with the sprite completion (slots 33, 36, 37)
// posts "Image Loaded" for the new sprite, here with status -1 as nothing answers on the port; a post and a general
// request with the library's own completion post HTTP events with its maps and are cleaned up.
// Slots 62 and 64 write a path only into a buffer that holds it whole with its NUL: one byte short, or no room at
// all, gives false, an empty text, and no byte written past the buffer.
TEST_F(ExtensionGameRun, PathSlotsWriteNoFurtherThanTheBufferTheyAreGiven) {
    PlaceLibrary("testext.so");
    EntryRunResult r = Run({TestExtension("testext.dll")}, R"(
print(ext_path_into(62, "data.txt", 1, 1))
print(ext_path_into(62, "data.txt", 0, 1))
print(ext_path_into(62, "data.txt", 1, 0))
print(ext_path_into(62, "data.txt", -5, 0))
print(ext_path_into(64, "save.txt", 1, 1))
print(ext_path_into(64, "save.txt", 0, 1))
print(ext_path_into(64, "save.txt", 0, 0))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string bundle = (fs::canonical(dir_) / "data.txt").string();
    ExpectLines(r, {"1 [" + bundle + "] untouched", "0 [] untouched", "0 [] untouched", "0 [] untouched"});
    const size_t at = r.output.find("save.txt] untouched\n");
    ASSERT_NE(at, std::string::npos) << r.output;
    const size_t line = r.output.rfind('\n', at) + 1;
    EXPECT_EQ(r.output.compare(line, 4, "1 [/"), 0) << r.output.substr(line, at - line);
    std::istringstream rest(r.output.substr(at));
    std::string skip, shortBy1, none;
    std::getline(rest, skip);
    std::getline(rest, shortBy1);
    std::getline(rest, none);
    EXPECT_EQ(shortBy1, "0 [] untouched");
    EXPECT_EQ(none, "0 [] untouched");
}

TEST_F(ExtensionGameRun, LibraryDownloadsThroughTheTable) {
    PlaceLibrary("testext.so");
    const std::string url = "http://127.0.0.1:9/none.png";
    const std::string count = R"(ds_list_add(seen, 1)
n = ds_list_size(seen)
asm push.g.v global.n
asm push.d 3
asm conv.d.v
asm set.v.v eq
asm bf more
game_end()
asm more:
)";
    EntryRunResult r = Run({TestExtension("testext.dll")}, "seen = ds_list_create()\nspr = ext_sprite_from_url(\"" +
                                                              url + "\")\nprint(ext_http_requests(\"" + url + "\"))",
                           {}, {{60, R"(asm push.v builtin.async_load
asm pop.v.v global.m
print(ds_map_find_value(m, "filename"))
print(ds_map_find_value(m, "id"))
print(spr)
print(ds_map_find_value(m, "status"))
print(sprite_exists(spr))
)" + count},
                                {62, R"(asm push.v builtin.async_load
asm pop.v.v global.m
print(ds_map_find_value(m, "from"))
)" + count}});
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"3"});
    // The Image Loaded event: the URL, the new sprite's index (as the map has it and as the call gave it), the
    // status and whether the sprite exists.
    const size_t at = r.output.find(url + "\n");
    ASSERT_NE(at, std::string::npos) << r.output;
    std::istringstream lines(r.output.substr(at + url.size() + 1));
    std::string id, spr, status, exists;
    std::getline(lines, id);
    std::getline(lines, spr);
    std::getline(lines, status);
    std::getline(lines, exists);
    EXPECT_EQ(id, spr) << r.output;
    EXPECT_EQ(status, "-1") << r.output;
    EXPECT_EQ(exists, "1") << r.output;
    EXPECT_NE(r.output.find("post\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("request\n"), std::string::npos) << r.output;
    size_t cleaned = 0;
    for (size_t at = 0; (at = r.output.find("request cleaned up", at)) != std::string::npos; ++at) ++cleaned;
    EXPECT_EQ(cleaned, 2u) << r.output;
}

// window_handle and window_device as an extension gets them: in a window on an X server the handle is the X11
// window id, which the library finds on the server as wide as the game's window; with the offscreen driver there is
// no such window and the handle is null. The device is the graphics device os_get_info names, in both.
TEST_F(ExtensionGameRun, WindowHandleIsTheX11WindowAndWindowDeviceTheGraphicsDevice) {
    PlaceLibrary("testext.so");
    const std::string script = R"(
print(typeof(window_handle()))
print(window_handle())
print(ext_x11_window_width(window_handle()))
print(window_get_width())
print(typeof(window_device()))
print(window_device())
info = os_get_info()
print(ds_map_find_value(info, "video_d3d11_device"))
)";
    // The lines after the handle's kind: the handle, the library's width, the game's, the device's kind, the device
    // and the device os_get_info names.
    struct Seen {
        std::string handle, libraryWidth, gameWidth, deviceKind, device, infoDevice;
    };
    auto seen = [](const EntryRunResult& r) {
        std::vector<std::string> l;
        const size_t at = r.output.find("ptr\n");
        std::istringstream in(at == std::string::npos ? "" : r.output.substr(at + 4));
        for (std::string line; l.size() < 6 && std::getline(in, line);) l.push_back(line);
        l.resize(6);
        return Seen{l[0], l[1], l[2], l[3], l[4], l[5]};
    };

    const EntryRunResult offscreen = Run({TestExtension("testext.dll")}, script);
    ASSERT_EQ(offscreen.status, 0) << offscreen.output;
    const Seen o = seen(offscreen);
    EXPECT_EQ(o.handle, "null") << "no display server offscreen\n" << offscreen.output;
    EXPECT_EQ(o.libraryWidth, "-1") << offscreen.output;
    EXPECT_EQ(o.deviceKind, "ptr") << offscreen.output;
    EXPECT_NE(o.device, "null") << offscreen.output;
    EXPECT_EQ(o.device, o.infoDevice) << offscreen.output;

    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    const EntryRunResult x11 = Run({TestExtension("testext.dll")}, script, {}, {},
                                   {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"});
    ASSERT_EQ(x11.status, 0) << x11.output;
    const Seen x = seen(x11);
    EXPECT_NE(x.handle, "null") << x11.output;
    EXPECT_NE(x.gameWidth, "0") << x11.output;
    EXPECT_EQ(x.libraryWidth, x.gameWidth) << "the X server knows the window by its handle\n" << x11.output;
    EXPECT_EQ(x.deviceKind, "ptr") << x11.output;
    EXPECT_NE(x.device, "null") << x11.output;
    EXPECT_EQ(x.device, x.infoDevice) << x11.output;
}

// "-ext": the library is loaded and initialised, but calls of its functions give 0.
TEST_F(ExtensionGameRun, ExtOptionMakesCallsReturnZero) {
    PlaceLibrary("testext.so");
    EntryRunResult r = Run({TestExtension("testext.dll")}, "print(ext_add(2, 3))\nprint(ext_greet(\"x\"))", {"-ext"});
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"0", "0"});
}

// A game of the older code layout binds its calls by name to the extension's functions too.
TEST_F(ExtensionGameRun, OlderLayoutCallsReachTheExtensionsFunctions) {
    PlaceLibrary("testext.so");
    EntryRunResult r = Run({TestExtension("testext.dll")}, "print(ext_add(2, 3))\nprint(ext_greet(\"x\"))", {}, {}, {}, 14);
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"ext_init ran", "5", "hello x", "ext_final ran"});
}

// external_define binds an export at run time; external_call calls it; after external_free its calls give 0.
TEST_F(ExtensionGameRun, ExternalDefineCallFree) {
    PlaceLibrary("other.so");
    EntryRunResult r = Run({}, R"(
f = external_define("other.dll", "ext_add", 0, 0, 2, 0, 0)
g = external_define("other.dll", "ext_greet", 0, 1, 1, 1)
again = external_define("other.dll", "ext_add", 0, 0, 2, 0, 0)
print(f)
print(g)
print(again)
print(external_call(f, 40, 2))
print(external_call(g, "there"))
print(external_call(f, 1))
print(external_call(-3, 1))
external_free("other.dll")
print(external_call(f, 40, 2))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"0", "1", "0", "42", "hello there", "0", "-1", "0"});
}

// Defining a function again with other types calls it in the shape now declared. ext_len_times takes a text
// and a number: declared (number, text), the text still reaches it, since this platform passes texts and numbers
// in registers of their own, position by position within each.
TEST_F(ExtensionGameRun, ExternalDefineAgainCallsInTheNewShape) {
    PlaceLibrary("other.so");
    EntryRunResult r = Run({}, R"(
f = external_define("other.dll", "ext_len_times", 0, 0, 2, 1, 0)
print(external_call(f, "abcd", 2.5))
print(external_call(f, 2.5, "abcd"))
g = external_define("other.dll", "ext_len_times", 0, 0, 2, 0, 1)
print(g)
print(external_call(f, 2.5, "abcd"))
print(external_call(f, "abcd", 2.5))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"10", "-1", "0", "10", "-1"});
}

// A library freed and defined again is loaded anew and its functions, under their old indices, call into the new
// load: a "RegisterCallbacks" export bound again is called in the library now loaded, never in the one released.
TEST_F(ExtensionGameRun, ExternalDefineAfterFreeBindsToTheNewLoad) {
    PlaceLibrary("other.so");
    EntryRunResult r = Run({}, R"(
f = external_define("other.dll", "ext_add", 0, 0, 2, 0, 0)
reg = external_define("other.dll", "ext_RegisterCallbacks", 0, 0, 4, 0, 0, 0, 0)
external_free("other.dll")
print(external_call(f, 40, 2))
again = external_define("other.dll", "ext_add", 0, 0, 2, 0, 0)
reg_again = external_define("other.dll", "ext_RegisterCallbacks", 0, 0, 4, 0, 0, 0, 0)
make = external_define("other.dll", "ext_make_map", 0, 0, 0)
print(f)
print(again)
print(reg)
print(reg_again)
print(external_call(again, 40, 2))
print(ds_map_find_value(external_call(make), "n"))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"0", "0", "0", "1", "1", "42", "7"});
}

// Library names that leave the game's folder load nothing, and a missing library is explained in one line;
// its functions then give 0.
TEST_F(ExtensionGameRun, RefusesPathsOutsideTheGameFolder) {
    PlaceLibrary("testext.so");
    ExtensionSpec up = TestExtension("../testext.dll");
    up.name = "Up";
    up.files[0].initializationName.clear();
    up.files[0].finalizationName.clear();
    ExtensionSpec absolute = TestExtension((dir_ / "testext.so").string());
    absolute.name = "Abs";
    absolute.files[0].initializationName.clear();
    absolute.files[0].finalizationName.clear();
    for (auto& f : absolute.files[0].functions) f.id += 20;
    EntryRunResult r = Run({up, absolute}, "print(ext_add(2, 3))");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Unable to load DLL ../testext.dll: a library must lie inside the game's folder"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Unable to load DLL " + (dir_ / "testext.so").string()), std::string::npos) << r.output;
    ExpectLines(r, {"0"});
}

// A library whose path does not fit the 1,024-byte path of its records is refused with a line that says so: cut
// to fit, the path would name another file, so external_free would never find the library again. One that just
// fits loads.
TEST_F(ExtensionGameRun, ALibraryPathLongerThanItsRecordIsRefused) {
    std::string deep;
    for (int i = 0; i < 5; ++i) deep += std::string(200, 'd') + "/";
    fs::create_directories(dir_ / deep);
    const std::string name = deep + "long.dll";
    ASSERT_GT((dir_ / name).string().size(), 1023u);
    PlaceLibrary(deep + "long.so");
    // The longest name whose path fits: its folder leaves room for "x.so" and nothing more.
    const size_t room = 1023 - (dir_.string().size() + 1) - std::string("x.so").size();
    std::string fits;
    while (fits.size() + 201 <= room) fits += std::string(200, 'e') + "/";
    fits += std::string(room - fits.size() - 1, 'f') + "/";
    fs::create_directories(dir_ / fits);
    PlaceLibrary(fits + "x.so");
    ASSERT_EQ((dir_ / (fits + "x.so")).string().size(), 1023u);
    EntryRunResult r = Run({}, "f = external_define(\"" + fits + "x.dll\", \"ext_add\", 0, 0, 2, 0, 0)\n"
                               "print(external_call(f, 40, 2))\n"
                               "g = external_define(\"" + name + "\", \"ext_add\", 0, 0, 2, 0, 0)\n"
                               "print(external_call(g, 1, 2))\n");
    EXPECT_NE(r.output.find("Unable to load DLL " + name + ": its path is longer than 1023 bytes"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Error defining an external function."), std::string::npos) << r.output;
    ExpectLines(r, {"42"});
    EXPECT_EQ(r.output.find("\n3\n"), std::string::npos) << r.output;
}

// "options.ini" names libraries for the pre-graphics initialisation: the first of the list that exists is
// loaded and its export gets the section's argument.
TEST_F(ExtensionGameRun, PreGraphicsInitialisationFromOptions) {
    PlaceLibrary("testext.so");
    std::ofstream(dir_ / "options.ini") << "[Extra]\nPreGraphicsInitFile=\"absent.dll|testext.dll\"\n"
                                        << "PreGraphicsInitArg=\"early words\"\n";
    EntryRunResult r = Run({TestExtension("testext.dll")}, "print(ext_pregraphics())");
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"early words"});
}

// A missing initialization function is a run-time error that stops the game start.
TEST_F(ExtensionGameRun, MissingInitializationFunctionIsAnError) {
    PlaceLibrary("testext.so");
    ExtensionSpec e = TestExtension("testext.dll");
    e.files[0].initializationName = "no_such_init";
    EntryRunResult r = Run({e}, "print(\"room started\")", {"-noerrors"});
    EXPECT_NE(r.output.find("Could not locate initialization function no_such_init"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("room started"), std::string::npos) << r.output;
}

// Scripts query the extensions by their exact names: whether one exists, its options' count, names and values
// (a flag whose text is "true" in lower case is false); a name that no extension has gives 0 or undefined, and a
// call without its argument is an error.
TEST_F(ExtensionGameRun, ScriptsQueryTheExtensionsAndTheirOptions) {
    ExtensionSpec plain;
    plain.name = "Plain";
    plain.version = "1.0";
    plain.options = {{"Title", "QSBHYW1l", 2}, {"On", "VHJ1ZQ==", 0}};
    PlaceLibrary("testext.so");
    EntryRunResult r = Run({TestExtension("testext.dll"), plain}, R"(
print("exists {0} {1}", extension_exists("TestExt"), extension_exists("Plain"))
print("exists {0} {1}", extension_exists("testext"), extension_exists(""))
print("count {0} {1}", extension_get_option_count("TestExt"), extension_get_option_count("Plain"))
print("count {0}", extension_get_option_count("Nope"))
names = extension_get_option_names("TestExt")
print("names {0} {1}", array_length(names), array_get(names, 0))
print("names {0} {1}", array_get(names, 1), array_get(names, 2))
print("names of none {0}", extension_get_option_names("Nope"))
options = extension_get_options("TestExt")
print("options {0} [{1}]", variable_struct_names_count(options), variable_struct_get(options, "greeting"))
print("options {0} {1}", variable_struct_get(options, "speed"), variable_struct_get(options, "flag"))
plain_options = extension_get_options("Plain")
print("plain [{0}] {1}", variable_struct_get(plain_options, "Title"), variable_struct_get(plain_options, "On"))
print("options of none {0}", extension_get_options("Nope"))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"exists 1 1", "exists 0 0", "count 3 2", "count undefined", "names 3 greeting", "names speed flag",
                    "names of none undefined", "options 3 [hello there]", "options 0.10 0", "plain [A Game] 1",
                    "options of none undefined"});
    for (const char* call : {"extension_exists", "extension_get_option_count", "extension_get_option_names",
                             "extension_get_options"}) {
        EntryRunResult bad = Run({plain}, std::string("print(") + call + "())\nprint(\"went on\")");
        EXPECT_NE(bad.output.find(std::string(call) + "() - requires one argument to be passed in"),
                  std::string::npos)
            << bad.output;
        EXPECT_EQ(bad.output.find("went on\n"), std::string::npos) << bad.output;
    }
}

// The extension queries made 100 times a frame: the memory the player holds stays where it was after the first
// frames.
TEST_F(ExtensionGameRun, QueriesMadeEveryFrameKeepMemoryFlat) {
    ExtensionSpec plain;
    plain.name = "Plain";
    plain.version = "1.0";
    plain.options = {{"Title", "QSBHYW1l", 2}, {"On", "VHJ1ZQ==", 0}, {"Speed", "MC4x", 1}};
    stepScript = "asm push.v global.frames\nasm push.i 1\nasm add.i.v\nasm pop.v.v global.frames\n"
                 "i = 0\nasm again:\n"
                 "options = extension_get_options(\"Plain\")\nnames = extension_get_option_names(\"Plain\")\n"
                 "count = extension_get_option_count(\"Plain\")\nversion = extension_get_version(\"Plain\")\n"
                 "title = extension_get_option_value(\"Plain\", \"Title\")\nexists = extension_exists(\"Plain\")\n"
                 "asm push.v global.i\nasm push.i 1\nasm add.i.v\nasm pop.v.v global.i\n"
                 "asm push.v global.i\nasm push.i 100\nasm set.i.v lt\nasm bt again\n";
    for (int frame : {20, 40, 60})
        stepScript += "asm push.v global.frames\nasm push.i " + std::to_string(frame) +
                      "\nasm set.i.v eq\nasm bf not_" + std::to_string(frame) +
                      "\nm = debug_event(\"DumpMemory\", true)\n"
                      "print(\"memory {0}\", variable_struct_get(m, \"totalUsed\"))\nasm not_" +
                      std::to_string(frame) + ":\n";
    stepScript += "asm push.v global.frames\nasm push.i 60\nasm set.i.v eq\nasm bf go_on\ngame_end()\nasm go_on:\n";
    EntryRunResult r = Run({plain}, "frames = 0");
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<long long> memory;
    for (size_t at = r.output.find("memory "); at != std::string::npos; at = r.output.find("memory ", at + 1))
        if (at == 0 || r.output[at - 1] == '\n') memory.push_back(std::atoll(r.output.c_str() + at + 7));
    ASSERT_EQ(memory.size(), 3u) << r.output;
    // 4,000 structs, arrays and texts made after the first report: a leak of each would pass 256 KB.
    for (size_t k = 1; k < memory.size(); ++k) EXPECT_LT(memory[k] - memory[0], 1 << 18) << r.output;
}

}  // namespace
