// The misc platform registrar and its small built-ins: the registration order and the stubs, the digests and
// base64, and a game that calls them through the built player.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/MD5.h"
#include "core/SHA1.h"
#include "graphics/backend/Display.h"
#include "datafile/GEN8.h"
#include "game/DisplayWindowFunctions.h"
#include "platform/DisplayFunctions.h"
#include "rooms/RoomDraw.h"
#include "os/kernel32/OS_Locale.h"
#include "platform/NuboFunctions.h"
#include "platform/PlatformStubs.h"
#include "platform/SmallBuiltins.h"
#include "platform/URLFunctions.h"
#include "script/Function.h"
#include "tests/builtins/RegisteredNames.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tools/lib/Assembler.h"

namespace fs = std::filesystem;

namespace {

// Finds a built-in's table entry by name and gives null for a name that is not registered. The
// callers that dereference the result directly therefore rely on the registrar under test having
// just put that name in the table.
const BuiltinFunctionEntry* Entry(const char* name) {
    int32_t id = -1;
    return Function_Find(name, &id) ? &BuiltinFunctionTable[id] : nullptr;
}

// Gives the first position of a name, or -1 when it is absent. The result is signed so that an
// absent name compares below each real position, which the order check relies on.
int32_t IndexOf(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int32_t(i);
    return -1;
}

}  // namespace

TEST(NuboRegistrar, FamiliesAndRealBuiltinsComeInTheirOrder) {
    std::vector<std::string> names = RegisteredBy(InitNuboFunctions);
    const std::vector<std::string> anchors = {
        "virtual_key_add", "push_local_notification", "achievement_show_challenge_notifications",
        "cloud_file_save", "cloud_synchronise", "clickable_add", "clickable_set_style", "shop_leave_rating",
        "get_timer", "os_get_config", "os_check_permission", "code_is_compiled", "display_get_dpi_x",
        "display_get_dpi_y", "achievement_login_status", "Nubo_IsKeypadOpen",
        "device_mouse_check_button", "device_mouse_y", "device_mouse_raw_x", "device_mouse_raw_y",
        "device_mouse_x_to_gui", "device_get_tilt_z", "device_is_keypad_open", "os_is_paused", "window_has_focus", "base64_encode", "sha1_file",
        "os_is_network_connected", "os_set_orientation_lock",
        "analytics_event_ext", "winphone_tile_title", "winphone_tile_small_background_image", "bvl_release_mode",
        "extension_stubfunc_real", "extension_stubfunc_string", "ps4_share_screenshot_enable",
        "ps4_touchpad_mouse_enable", "xboxone_get_user_count", "xboxone_get_achievement",
        "xboxseriesxs_set_high_frame_rate", "xboxone_streaming_is_enabled", "xboxlive_get_file_error",
        "uwp_was_terminated", "xboxlive_fire_event", "psn_user_for_pad", "matchmaking_reset_create_params",
        "psn_matchmaking_create_game_session", "psn_show_error_dialog", "kqx_start_movie_recording",
        "kqx_file_sync", "debug_input_record", "debug_input_playback", "ps4_gamepad_reset_color",
        "psn_webapi_request", "ps5_share_features_enable", "psn_communication_restriction_status",
        "psn_notice_screen_skip_flag", "video_open", "video_draw", "video_seek_to", "video_get_volume",
        "switch_get_operation_mode", "switch_mask_profanity"};
    // Starting at -1 lets the first anchor stand at position 0. A missing anchor also yields -1,
    // which is not greater than last, so one comparison catches both absence and wrong order.
    // After a missing name last is -1 again, and the next anchors are compared afresh.
    int32_t last = -1;
    for (const std::string& a : anchors) {
        const int32_t at = IndexOf(names, a);
        EXPECT_GT(at, last) << a << " missing or out of order";
        last = at;
    }
    // Each name once, and the internal built-ins of compiled code come last.
    for (const std::string& a : anchors) EXPECT_EQ(std::count(names.begin(), names.end(), a), 1) << a;
    // The anchors prove relative order only, so names may lie between two of them. This pins the
    // cloud names directly behind the last achievement name.
    EXPECT_EQ(names[IndexOf(names, "achievement_show_challenge_notifications") + 1], "cloud_file_save");

    // Both lookups must succeed before the next line reads through them, so this is an ASSERT and
    // not an EXPECT.
    ASSERT_TRUE(Entry("Nubo_IsKeypadOpen") && Entry("device_is_keypad_open"));
    EXPECT_EQ(Entry("Nubo_IsKeypadOpen")->function, Entry("device_is_keypad_open")->function);
    // Inert names differ in what they hand back: some give -1 and some 0. A game can branch on
    // that value, so the choice of stub for each name is part of what is checked.
    EXPECT_EQ(Entry("xboxlive_get_user_count")->function, Stub_ReturnMinusOne);
    EXPECT_EQ(Entry("achievement_login")->function, Stub_ReturnZero);
    EXPECT_EQ(Entry("kqx_rewarded_ad")->function, Stub_ReturnZero);
    EXPECT_EQ(Entry("uwp_was_terminated")->function, Stub_ReturnMinusOne);
    // A count of -1 goes with a name that takes a varying number of arguments: the game test below
    // calls this one with four and with three, and both calls get as far as the built-in's own
    // check of its pairs.
    EXPECT_EQ(Entry("analytics_event_ext")->argCount, -1);
    EXPECT_EQ(Entry("switch_controller_vibrate_hd")->argCount, 6);
    EXPECT_EQ(Entry("achievement_send_challenge")->argCount, 5);
    // Comes after the last Entry lookup, since Entry hands out pointers into the function table.
    // The other registrar tests end the same way.
    Function_Shutdown();
}

TEST(NuboRegistrar, TheShellNamesSayTheyAreNotSupported) {
    std::vector<std::string> names = RegisteredBy(InitWin8Functions);
    // The exact size guards the fixed indexes below. Positions 0 to 32 hold the first 33 names,
    // and 33 to 53 the remaining 21, which start with the uwp ones.
    ASSERT_EQ(names.size(), 54u);
    EXPECT_EQ(names.front(), "win8_livetile_tile_notification");
    EXPECT_EQ(names[32], "win8_livetile_notification_end");
    EXPECT_EQ(names[33], "uwp_livetile_tile_clear");
    EXPECT_EQ(names.back(), "uwp_device_touchscreen_available");
    // The two groups answer through separate functions, so moving a name from one group to the
    // other changes which function it reports through.
    EXPECT_EQ(Entry("win8_share_text")->function, Win8_Unsupported);
    EXPECT_EQ(Entry("uwp_appbar_enable")->function, UWP_Unsupported);
    EXPECT_EQ(Entry("uwp_secondarytile_pin")->argCount, 8);
    Function_Shutdown();
}

// Checks the digest helpers against known results, the empty text included, and then the
// conversion of UTF-8 to 16-bit units, which decides the bytes that the unicode form of the string
// digests covers.
TEST(SmallBuiltins, DigestsOfPublishedVectorsAndTheUnitForm) {
    struct Case {
        std::string text, md5, sha1;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
         "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Digest_MD5Hex(c.text.data(), c.text.size()), c.md5) << c.text;
        EXPECT_EQ(Digest_SHA1Hex(c.text.data(), c.text.size()), c.sha1) << c.text;
    }
    // ASCII letters become the letter and a zero byte; a code point above U+FFFF its low and its high half.
    EXPECT_EQ(Utf8_ToUnits("ab"), std::u16string(u"ab"));
    // Two- and three-byte sequences give one unit each. C3 A9 is (3 << 6) + 0x29 = 0xE9, and E2 82
    // AC is (2 << 12) + (2 << 6) + 0x2C = 0x20AC.
    EXPECT_EQ(Utf8_ToUnits("\xC3\xA9\xE2\x82\xAC"), std::u16string(u"\u00E9\u20AC"));
    // U+1F600 is split into 0xF600 and 0x0001, low half first, and not into a UTF-16 surrogate
    // pair, which would be D83D DE00. A digest over these units would change if a standard
    // converter took its place. The '!' shows that decoding resumes after all four bytes.
    EXPECT_EQ(Utf8_ToUnits("\xF0\x9F\x98\x80!"), (std::u16string{char16_t(0xF600), char16_t(0x0001), u'!'}));
    // Characters by their first byte: a stray continuation byte takes the next byte, a character cut short by the
    // end of the text keeps the bits it has; nothing is read past the end.
    EXPECT_EQ(Utf8_ToUnits("a\x80" "b"), (std::u16string{u'a', char16_t(0x22)}));
    // The missing third byte counts as zero bits: (2 << 12) + (2 << 6) = 0x2080.
    EXPECT_EQ(Utf8_ToUnits("a\xE2\x82"), (std::u16string{u'a', char16_t(0x2080)}));
}

// Gives each test an empty folder of its own, builds a game file there from script text and runs
// the player on it as a child process. What a test writes to dir_ before RunScript lies beside the
// game file, so the script can open it by its bare name.
class NuboGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so a missing player shows up as
        // this one message and not as many failed output checks.
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        // The process id keeps test processes that run side by side apart, and the test name keeps
        // the tests of one process apart.
        dir_ = fs::temp_directory_path() / ("tavell_nubo_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id and test name may have left behind
        // if it ended before TearDown.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs a game whose one global script is the script text, headless, with env set in the player.
    EntryRunResult RunScript(const std::string& script, const std::vector<std::string>& env = {}) {
        std::string error;
        // An empty result means that the script did not assemble, and error then holds the reason.
        // The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        std::vector<uint8_t> bytes = Assembler_BuildFile(ScriptText::Global("main", script), &error);
        EXPECT_FALSE(bytes.empty()) << error;
        const std::string path = (dir_ / "data.win").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the player opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return EntryRun({"-headless", "-noaudio", "-game", path}, dir_, env);
    }
    fs::path dir_;
};

TEST_F(NuboGameRun, AGameHashesEncodesKeepsScoresAndMeetsTheStubs) {
    // Holds the three bytes without a line break, so the file digests must equal the string
    // digests of "abc".
    std::ofstream(dir_ / "hash.txt", std::ios::binary) << "abc";
    // Each print checks one answer. In "aGk=aGVsbG8=" decoding ends at the first padding, so
    // "aGk=" gives "hi" and the rest is dropped. The two cloud ids are compared by counting one in
    // the other, where 1 means they agree. In the score table 50 goes first, and the two scores of
    // 30 keep the order in which they were added: bob, ann, cid.
    EntryRunResult r = RunScript(R"(
print(base64_encode("hello"))
print(base64_decode(base64_encode("hello")))
print(base64_decode("aGk=aGVsbG8="))
print(md5_string_utf8("abc"))
print(md5_string_unicode("ab"))
print(sha1_string_utf8("abc"))
print(md5_file("hash.txt"))
print(sha1_file("hash.txt"))
print(md5_file("nowhere.txt"))
a = cloud_synchronise()
b = cloud_synchronise()
print(string_count(string(a), string(b)))
print(xboxlive_get_user_count())
print(achievement_login())
print(typeof(extension_stubfunc_string()))
print(win8_share_text(1, 2, 3))
print(device_mouse_raw_x(10))
print(device_get_tilt_x())
highscore_clear()
highscore_add("ann", 30)
highscore_add("bob", 50)
highscore_add("cid", 30)
print(highscore_name(1))
print(highscore_name(2))
print(highscore_value(3))
print(highscore_name(3))
analytics_event_ext("e", "k", 1, "x")
print("pairs fine")
analytics_event_ext("e", 1, 2)
print("not reached")
)");
    // Empty entries stand for printed empty lines. The win8 call accounts for two entries, the
    // message it writes and then the 0 it returns. The two zeros after that are the raw mouse
    // position and the tilt.
    const std::vector<std::string> expected = {
        "aGVsbG8=", "hello", "hi", "900150983cd24fb0d6963f7d28e17f72",
        // MD5 of "a\0b\0"
        "", "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72",
        "a9993e364706816aba3e25717850c26c9cd0d89d", "", "1", "-1", "0", "string",
        "Windows8 functionality not supported", "0", "0", "0", "bob", "ann", "30", "cid", "pairs fine",
        "malformed analytics parameter must be string, number pair"};
    std::vector<std::string> lines = expected;
    // Fills the slot of md5_string_unicode("ab"). The length is passed because the text holds zero
    // bytes, at the first of which a C string would end.
    lines[4] = Digest_MD5Hex("a\0b\0", 4);
    // Each printed value is a whole line of the output, in order (the error's line holds more text).
    std::vector<std::string> output;
    // Splits the output at line breaks and keeps empty lines, which some expected entries need. A
    // last line without a break is still taken, and a closing break adds no empty line after it.
    for (size_t at = 0; at < r.output.size();) {
        size_t end = r.output.find('\n', at);
        if (end == std::string::npos) end = r.output.size();
        output.push_back(r.output.substr(at, end - at));
        at = end + 1;
    }
    // next only moves forward, so the expected lines must appear in order, while other console
    // lines between them are skipped.
    size_t next = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        while (next < output.size() &&
               !(last ? output[next].find(lines[i]) != std::string::npos : output[next] == lines[i]))
            ++next;
        // Stops at the first line not found. With next at the end of the output, every later line
        // would fail as well and bury the real cause.
        ASSERT_LT(next, output.size()) << "missing or out of order: \"" << lines[i] << "\"\n" << r.output;
        ++next;
    }
    // The second analytics call passes a number where a key string belongs. The error must end the
    // script there, and the player must report it through its exit status.
    EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
    EXPECT_NE(r.status, 0);
}

// A directory is no file: file_exists says 0 for one in the game's folder or the save area, and the digests of
// one are the empty string of a missing file, not the digest of no bytes.
TEST_F(NuboGameRun, ADirectoryIsNoFileToTestOrDigest) {
    // Moves the save area below dir_, so the test leaves the user's own data folder alone and
    // TearDown removes whatever the player saved.
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + (dir_ / "xdg").string()};
    // A first run only asks the player where its save area is: the asm lines copy the built-in
    // game_save_id into a global that print can read. The second run must get the same env, or it
    // would look in another place.
    EntryRunResult where = RunScript("asm push.v builtin.game_save_id\nasm pop.v.v global.dir\nprint(dir)\n", env);
    const size_t at = where.output.find((dir_ / "xdg").string());
    ASSERT_NE(at, std::string::npos) << where.output;
    // Cuts the path out of the output from its known prefix up to the end of that line.
    const fs::path save = where.output.substr(at, where.output.find('\n', at) - at);
    // One directory goes in the save area and one in the game's folder, so both places a file name
    // can lead to are tried.
    fs::create_directories(save / "saved");
    fs::create_directories(dir_ / "bundled");
    EntryRunResult r = RunScript(R"(
print("begin")
print(file_exists("saved"))
print(file_exists("bundled"))
print(string_length(md5_file("saved")))
print(string_length(sha1_file("saved")))
print(string_length(md5_file("bundled")))
print(string_length(sha1_file("bundled")))
)", env);
    EXPECT_EQ(r.status, 0) << r.output;
    // A single text for all the answers, so they must follow each other with nothing between. The
    // last four zeros are string lengths; a real digest would give 32 for MD5 or 40 for SHA-1.
    for (size_t a : EntryRun_FindInOrder(r.output, {"begin\n0\n0\n0\n0\n0\n0\n"}))
        EXPECT_NE(a, std::string::npos) << r.output;
}

// A save-area file is digested block by block as it is read: hashing a file far larger than the player's own
// memory neither holds the file nor fails. The file is sparse (all zeros) and its digests are known.
TEST_F(NuboGameRun, DigestsOfALargeSaveFileAreTakenWithoutHoldingIt) {
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + (dir_ / "xdg").string()};
    EntryRunResult where = RunScript("asm push.v builtin.game_save_id\nasm pop.v.v global.dir\nprint(dir)\n", env);
    std::string saveDir;
    // Runs at most once, because of the break. If the prefix is not in the output, saveDir stays
    // empty and the next check stops the test.
    for (size_t at = where.output.find((dir_ / "xdg").string()); at != std::string::npos;) {
        saveDir = where.output.substr(at, where.output.find('\n', at) - at);
        break;
    }
    ASSERT_FALSE(saveDir.empty()) << where.output;
    fs::create_directories(saveDir);
    // 384 MiB, a whole multiple of the 1 MiB piece used below, so the digest loop ends exactly at
    // the file's size after 384 passes.
    constexpr uintmax_t kSize = 384ull << 20;
    // resize_file needs an existing file, so an empty one is made first. The growth reads back as
    // zero bytes.
    std::ofstream(fs::path(saveDir) / "big.sav").close();
    fs::resize_file(fs::path(saveDir) / "big.sav", kSize);
    // Digested here in pieces: the test's own memory is copied into the player's start (before it runs the
    // player) and so counts in its peak.
    std::string md5, sha1;
    {
        const std::vector<uint8_t> zeros(1 << 20, 0);
        MD5Context m;
        MD5_Init(&m);
        SHA1Context h;
        SHA1_Reset(&h);
        for (uintmax_t done = 0; done < kSize; done += zeros.size()) {
            MD5_Update(&m, zeros.data(), uint32_t(zeros.size()));
            SHA1_Input(&h, zeros.data(), uint32_t(zeros.size()));
        }
        MD5_Final(&m);
        uint8_t digest[20] = {};
        SHA1_Result(&h, digest);
        // Two hex digits and the closing zero that snprintf writes.
        char hex[3];
        // The comma expression formats one byte and then yields hex as the text to append. The
        // %02x keeps leading zeros, so byte 5 becomes "05" and the digest keeps its full 32
        // digits.
        for (int i = 0; i < 16; ++i) md5 += (std::snprintf(hex, sizeof hex, "%02x", m.digest[i]), hex);
        for (int i = 0; i < 20; ++i) sha1 += (std::snprintf(hex, sizeof hex, "%02x", digest[i]), hex);
    }

    // For children, ru_maxrss is the peak of the largest one waited for so far and never falls.
    // The value before the run tells whether an earlier child already went over the limit, in
    // which case the comparison would say nothing about this player and is left out. The limit is
    // 196608 KB, half the file's size.
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    EntryRunResult r = RunScript("print(md5_file(\"big.sav\"))\nprint(sha1_file(\"big.sav\"))\n", env);
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    EXPECT_NE(r.output.find(md5 + "\n"), std::string::npos) << md5 << "\n" << r.output;
    EXPECT_NE(r.output.find(sha1 + "\n"), std::string::npos) << sha1 << "\n" << r.output;
    // The largest child so far (kilobytes): the player must stay well below the file's size.
    if (before.ru_maxrss < long(kSize / 2048)) EXPECT_LT(after.ru_maxrss, long(kSize / 2048)) << "KB";
}

TEST(OpenURL, SlashesAreMadeForwardAndDoubledOnesCollapsedButAfterTheScheme) {
    const std::pair<const char*, const char*> cases[] = {
        {"x:///a//b", "x://a/b"},
        {"https://example.com//a///b", "https://example.com/a/b"},
        {"http:\\\\host\\dir\\page", "http://host/dir/page"},
        {"//lead", "/lead"},
        {"mailto:a@b.c", "mailto:a@b.c"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(OpenURL_Normalise(in), out) << in;
}

// The desktop's opener is a script on PATH that writes what it was handed.
TEST_F(NuboGameRun, UrlsAndGameFilesGoToTheOpenerAndBadOnesAreRefused) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    {
        // The inner block closes the stream, so the script is complete on disk before it is made
        // executable and the player can start it.
        std::ofstream opener(bin / "xdg-open");
        // Appends, so each address handed over in the run adds a line of its own and all of them
        // can be checked afterwards.
        opener << "#!/bin/sh\necho \"$1\" >> \"" << (dir_ / "opened.txt").string() << "\"\n";
    }
    // A new file has no execute permission, and a search of PATH passes over a file that cannot be
    // executed.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    std::ofstream(dir_ / "readme.txt") << "hi";
    std::ofstream(dir_ / "my notes?1%.txt") << "hi";
    // The test's folder goes in front of the existing PATH, so its xdg-open is found before an
    // installed one. PATH may be unset, and a null pointer must not be joined to a string, hence
    // the fallback.
    const char* oldPath = getenv("PATH");
    // The raw string needs the delimiter S because the script contains a bracket followed by a
    // quote, in alert(1)", which would end a plain one.
    EntryRunResult r = RunScript(R"S(
print(url_open("https://example.com//a"))
print(url_open_ext("readme.txt", "_blank"))
print(url_open("my notes?1%.txt"))
print(url_get_domain())
url_open("javascript:alert(1)")
)S", {"PATH=" + bin.string() + ":" + (oldPath ? oldPath : "/usr/bin:/bin")});
    std::vector<size_t> at =
        EntryRun_FindInOrder(r.output, {"0", "0", "0", "localhost", "Requested URI protocol is not supported."});
    for (size_t a : at) EXPECT_NE(a, std::string::npos) << r.output;
    // url_open gives its answer once the opener has ended, so what it wrote is there.
    std::ifstream f(dir_ / "opened.txt");
    // The extra brackets around the first iterator keep this from being parsed as the declaration
    // of a function.
    const std::string opened((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // What arrives has its doubled slash collapsed, so the address passes through the normalising
    // step on its way to the opener.
    EXPECT_NE(opened.find("https://example.com/a\n"), std::string::npos) << opened;
    // A game file arrives as a full file URL. canonical resolves links in the path of the
    // temporary folder, so the comparison holds where that folder is reached through one.
    EXPECT_NE(opened.find("file://" + fs::canonical(dir_ / "readme.txt").string() + "\n"), std::string::npos) << opened;
    // A game file's name is escaped where a URL would read it otherwise: '?' a query, '%' an escape.
    EXPECT_NE(opened.find("file://" + fs::canonical(dir_).string() + "/my%20notes%3F1%25.txt\n"), std::string::npos)
        << opened;
}

// The opener's exit status is the answer: one that reports it could not open the address (no program for it)
// makes url_open give 1 with the console line, as a refused start does; one that ends well gives 0.
TEST_F(NuboGameRun, AnOpenerThatCannotOpenTheAddressMakesUrlOpenFail) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    {
        std::ofstream opener(bin / "xdg-open");
        // Two different failure codes, 3 and 4, must both come back as 1, which shows that the
        // exit status is judged and not passed through. Any other address ends with 0.
        opener << "#!/bin/sh\ncase \"$1\" in\n  *nobody*) exit 3 ;;\n  *refused*) exit 4 ;;\nesac\nexit 0\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* oldPath = getenv("PATH");
    EntryRunResult r = RunScript(R"S(
print(url_open("https://nobody.example/"))
print(url_open_full("https://refused.example/", "_blank", ""))
print(url_open("https://example.com/"))
)S", {"PATH=" + bin.string() + ":" + (oldPath ? oldPath : "/usr/bin:/bin")});
    // The console line must come before the 1 of its own call, and the last call must still
    // succeed after two failures.
    std::vector<size_t> at = EntryRun_FindInOrder(
        r.output, {"OpenURL: ShellExecute failed.", "1\n", "OpenURL: ShellExecute failed.", "1\n", "0\n"});
    for (size_t a : at) EXPECT_NE(a, std::string::npos) << r.output;
}

// A file or script URL is refused however it is written: with backslashes (a file URL once its slashes are made
// forward), without slashes after "file:", or behind the leading blanks and the tabs and line breaks that a
// browser drops before it reads the scheme. The opener is never started.
TEST_F(NuboGameRun, FileAndScriptUrlsInAnyFormAreRefused) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\necho \"$1\" >> \"" << (dir_ / "opened.txt").string() << "\"\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* oldPath = getenv("PATH");
    // Each entry is script source for the argument of url_open. chr(9) is a tab and chr(10) a line
    // break, and positions count from 1, so the last two entries put the break after "java" and
    // the tab after "fi", inside the scheme's name.
    const char* const urls[] = {
        "\"FILE:\\\\etc\\\\hostname\"",
        "\"file:etc/hostname\"",
        "\" file:///etc/hostname\"",
        "string_insert(chr(9), \"JavaScript:alert(1)\", 1)",
        "string_insert(chr(10), \"javascript:alert(1)\", 5)",
        "string_insert(chr(9), \"file:/etc/hostname\", 3)",
    };
    // A refusal ends the script, so one run can test only one address and each gets a player of
    // its own.
    for (const char* url : urls) {
        EntryRunResult r = RunScript(std::string("url_open(") + url + ")\nprint(\"not reached\")\n",
                                     {"PATH=" + bin.string() + ":" + (oldPath ? oldPath : "/usr/bin:/bin")});
        EXPECT_NE(r.output.find("Requested URI protocol is not supported."), std::string::npos) << url << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << url << r.output;
    }
    // An opener started without being waited for could still be about to write its file. The pause
    // of 0.2 seconds gives it time to show up before the check that nothing was written.
    usleep(200000);
    EXPECT_FALSE(fs::exists(dir_ / "opened.txt")) << "the opener was started";
}

TEST(OSLocale, TheLanguageAndCountryOfTheUserLocale) {
    struct Case {
        const char* lang;
        const char* language;
        const char* country;
    };
    // The encoding after '.' and the modifier after '@' are dropped, and "br" comes back in
    // capitals. "C" names no language and reads as en and US. "fr" has no country part: the call
    // still succeeds and gives an empty text.
    const Case cases[] = {{"de_AT.UTF-8", "de", "AT"}, {"pt_br@euro", "pt", "BR"}, {"C", "en", "US"},
                          {"fr", "fr", ""}};
    const char* lcAll = getenv("LC_ALL");
    // Copied before the loop, because setenv may replace the storage that getenv's pointer refers
    // to. Afterwards lcAll is only tested for null.
    const std::string saved = lcAll ? lcAll : "";
    for (const Case& c : cases) {
        setenv("LC_ALL", c.lang, 1);
        std::string language, country;
        ASSERT_TRUE(OS_GetUserLocaleInfo(LOCALE_SISO639LANGNAME, &language)) << c.lang;
        ASSERT_TRUE(OS_GetUserLocaleInfo(LOCALE_SISO3166CTRYNAME, &country)) << c.lang;
        EXPECT_EQ(language, c.language) << c.lang;
        EXPECT_EQ(country, c.country) << c.lang;
    }
    // A variable that was not set is removed again and not left empty, so later tests see the
    // environment as it was.
    if (lcAll) setenv("LC_ALL", saved.c_str(), 1); else unsetenv("LC_ALL");
}

TEST_F(NuboGameRun, TheSystemInformationAGameReads) {
    // The map is destroyed and asked for again, so the second os_get_info must give one that can
    // be read even though the first is gone. The last call passes a value that is not supported,
    // which must be reported on the console.
    EntryRunResult r = RunScript(R"(
print(os_get_config())
print(os_get_language())
print(os_get_region())
m = os_get_info()
print(ds_map_find_value(m, "is64bit"))
print(ds_map_exists(m, "video_adapter_description"))
print(ds_map_exists(m, "udid"))
ds_map_destroy(m)
n = os_get_info()
print(ds_map_find_value(n, "is64bit"))
print(os_is_paused())
print(os_request_permission("camera"))
print(os_lock_orientation(1))
os_is_network_connected(5)
)", {"LC_ALL=de_AT.UTF-8"});
    std::vector<size_t> at = EntryRun_FindInOrder(
        r.output, {"Default\n", "de\n", "AT\n", "1\n", "1\n", "1\n", "1\n", "0\n", "0\n", "0\n",
                   "os_is_network_connected called with unsupported attempt_connection parameter (5)"});
    for (size_t a : at) EXPECT_NE(a, std::string::npos) << r.output;
}

TEST(DisplayWindowRegistrar, TheGroupOpensWithTheDisplayAndWindowEntries) {
    std::vector<std::string> names = RegisteredBy(InitDisplayWindowFunctions);
    // Guards the fixed indexes below. Those positions hold a name in its place, so one inserted or
    // dropped ahead of them shifts the check.
    ASSERT_EQ(names.size(), 69u);
    EXPECT_EQ(names.front(), "display_get_width");
    EXPECT_EQ(names[8], "draw_enable_drawevent");
    EXPECT_EQ(names[15], "window_set_visible");
    EXPECT_EQ(names[66], "window_views_mouse_set");
    EXPECT_EQ(names.back(), "screen_save_part");
    // Both spellings must lead to the same function, so that a game behaves alike whichever it
    // uses.
    EXPECT_EQ(Entry("window_minimise")->function, Entry("window_minimize")->function);
    EXPECT_EQ(Entry("window_set_colour")->function, Entry("window_set_color")->function);
    EXPECT_EQ(Entry("window_get_visible_rects")->argCount, 4);
    EXPECT_EQ(Entry("display_reset")->argCount, 1);
    Function_Shutdown();
}

TEST_F(NuboGameRun, AGameSetsAndReadsItsWindowAndDisplaySwitches) {
    // Several values come back changed. 16777471 is 0x10000FF, of which the low 24 bits, 255,
    // remain. An anti-aliasing level of 2 reads as 1 and one of -1 as 0. Timing method 7 reads
    // back as 1, while 0 is kept.
    EntryRunResult r = RunScript(R"(
window_set_caption("Tavell test")
print(window_get_caption())
window_set_colour(255)
print(window_get_colour())
window_set_color(16777471)
print(window_get_color())
draw_set_swf_aa_level(2)
print(draw_get_swf_aa_level())
draw_set_svg_aa_level(-1)
print(draw_get_svg_aa_level())
display_set_timing_method(7)
print(display_get_timing_method())
display_set_timing_method(0)
print(display_get_timing_method())
display_set_sleep_margin(12)
print(display_get_sleep_margin())
print(window_get_visible())
print(window_get_sizeable())
print(window_mouse_get_locked())
window_mouse_set_locked(true)
print(window_mouse_get_locked())
print(display_get_orientation())
)");
    std::vector<size_t> at = EntryRun_FindInOrder(
        r.output, {"Tavell test\n", "255\n", "255\n", "1\n", "0\n", "1\n", "0\n", "12\n", "1\n", "0\n", "0\n",
                   "1\n", "0\n"});
    for (size_t a : at) EXPECT_NE(a, std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(ApplicationPosition, TheSurfaceKeepsItsShapeInTheBackBufferWithTiesToEven) {
    // The position is worked out from global state, so each global changed here is saved first and
    // put back at the end for the tests that follow in this process.
    const uint32_t flags = g_GeneralInfo.windowFlags;
    const AppSurfaceState saved = g_AppSurfaceState;
    const int32_t bw = g_GRDisplay.swapWidth, bh = g_GRDisplay.swapHeight;
    struct Case {
        int32_t surfaceW, surfaceH, backW, backH;
        bool keep;
        int32_t expected[4];
    };
    // The expected numbers are left, top, right and bottom edges. In the first case the height is
    // 1000 * 720 / 1280 = 562.5 and the top is 218.75, rounded to 219; 219 + 562.5 = 781.5 goes to
    // the even 782. In the second the width is 281.25 and the left edge 359.375, giving 359 and
    // 640. Without the flag the surface fills the whole buffer.
    const Case cases[] = {
        {1280, 720, 1000, 1000, true, {0, 219, 1000, 782}},
        {720, 1280, 1000, 500, true, {359, 0, 640, 500}},
        {1280, 720, 1000, 1000, false, {0, 0, 1000, 1000}},
    };
    for (const Case& c : cases) {
        // Sets or clears just the one bit, starting from the saved flags, so the other window
        // flags stay as they were and no case inherits the choice of the one before.
        g_GeneralInfo.windowFlags = c.keep ? (flags | kWindowFlag_KeepAspect) : (flags & ~kWindowFlag_KeepAspect);
        g_AppSurfaceState.width = c.surfaceW;
        g_AppSurfaceState.height = c.surfaceH;
        g_GRDisplay.swapWidth = c.backW;
        g_GRDisplay.swapHeight = c.backH;
        int32_t p[4];
        Display_GetApplicationPosition(p);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], c.expected[i]) << c.surfaceW << "x" << c.surfaceH << " [" << i << "]";
    }
    g_GeneralInfo.windowFlags = flags;
    g_AppSurfaceState = saved;
    g_GRDisplay.swapWidth = bw;
    g_GRDisplay.swapHeight = bh;
}

TEST_F(NuboGameRun, TheGuiSizeAndTheApplicationSurfaceSwitches) {
    // After the maximise call the GUI width is compared with the window's own width inside the
    // script, so the test does not depend on the size the headless window gets. The position array
    // must have four elements, one for each edge.
    EntryRunResult r = RunScript(R"(
display_set_gui_size(640, 360)
print(display_get_gui_width())
print(display_get_gui_height())
display_set_gui_maximise(-1, -1)
print(string_count(string(display_get_gui_width()), string(window_get_width())))
print(application_surface_is_enabled())
application_surface_enable(false)
print(application_surface_is_enabled())
print(array_length(application_get_position()))
)");
    std::vector<size_t> at = EntryRun_FindInOrder(r.output, {"640\n", "360\n", "1\n", "0\n", "4\n"});
    for (size_t a : at) EXPECT_NE(a, std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}
