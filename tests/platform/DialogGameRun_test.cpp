// The message, question, input and login dialogs in a game run through the built player, answered by a stand-in
// for the desktop's dialog program that logs its arguments and answers by them: the modal forms give their
// answers at once; the asynchronous forms give their ids at once and their answers as dialog events, one dialog
// after another in call order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class DialogGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_dialogs");
        fs::create_directories(dir_ / "bin");
        // Cancel for a text "cancel..." or "no...", and for the login's password entry whose default is "stop";
        // a typed line for the input dialog; a user name holding the password separator and a password with a
        // space for the login's two entries.
        std::ofstream zenity(dir_ / "bin" / "zenity");
        zenity << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" << (dir_ / "args.txt").string()
               << "\"; done\necho -- >> \"" << (dir_ / "args.txt").string() << "\"\n"
               << "case \"$*\" in\n"
                  "  *--text=cancel*|*--text=no*|*--text=Password*--entry-text=stop*) exit 1 ;;\n"
                  "  *--text=Username*) echo 'bo#b' ;;\n"
                  "  *--text=Password*) echo 'pass word' ;;\n"
                  "  *--entry*) echo 12abc ;;\n"
                  "esac\nexit 0\n";
        zenity.close();
        fs::permissions(dir_ / "bin" / "zenity", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> Env() const {
        const char* path = std::getenv("PATH");
        return {"PATH=" + (dir_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")};
    }
    fs::path dir_;
};

// The printed lines, without the question dialog's own console notes.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("Finished dialog - ", 0) != 0) out.push_back(l);
    return out;
}

TEST_F(DialogGameRun, ModalFormsAnswerAtOnceAndAsyncFormsAnswerAsEventsInCallOrder) {
    const std::string create = R"(
a = get_integer_async("age", 5)
b = show_question_async("no thanks?")
c = get_login_async("u", "p")
m = show_message_async("hello")
print("ids")
print(a)
print(b)
print(c)
print(m)
print(get_string("name", "x"))
print(get_integer("cancel this", 3))
print(get_integer("age", 3))
print(show_question("sure"))
print(get_string("cancel it", "x"))
)";
    const std::string event = R"(
asm push.v builtin.async_load
asm pop.v.v global.al
print("event")
print(ds_map_find_value(al, "id"))
print(ds_map_find_value(al, "status"))
print(ds_map_find_value(al, "result"))
print(ds_map_find_value(al, "value"))
print(ds_map_find_value(al, "username"))
print(ds_map_find_value(al, "password"))
asm push.v global.n
asm push.i 1
asm add.i.v
asm pop.v.v global.n
asm push.v global.n
asm push.i 4
asm set.i.v eq
asm bf keep
game_end()
asm keep:
)";
    const EntryRunResult r =
        RoomRun(dir_, "dialogs", {{EVENT_CREATE, 0, "n = 0\n" + create}, {EVENT_OTHER, 63, event}}, 1, Env());
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> lines = Lines(r.output);
    size_t at = 0;
    while (at < lines.size() && lines[at] != "ids") ++at;
    ASSERT_LT(at + 10, lines.size()) << r.output;
    const std::vector<std::string> ids(lines.begin() + long(at) + 1, lines.begin() + long(at) + 5);
    // Modal: the typed line, undefined for a cancelled number, the line read as a number, Yes, "" when cancelled.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + long(at) + 5, lines.begin() + long(at) + 10),
              (std::vector<std::string>{"12abc", "undefined", "12", "1", ""}))
        << r.output;
    std::vector<std::vector<std::string>> events;
    for (size_t i = 0; i + 6 < lines.size(); ++i)
        if (lines[i] == "event") events.emplace_back(lines.begin() + long(i) + 1, lines.begin() + long(i) + 7);
    ASSERT_EQ(events.size(), 4u) << r.output;
    // Input, question answered No, login (the name split by its length, status = its length + 1), message.
    const std::vector<std::vector<std::string>> want = {
        {ids[0], "1", "12abc", "12", "undefined", "undefined"},
        {ids[1], "0", "", "0", "undefined", "undefined"},
        {ids[2], "5", "undefined", "undefined", "bo#b", "pass word"},
        {ids[3], "1", "undefined", "undefined", "undefined", "undefined"},
    };
    EXPECT_EQ(events, want) << r.output;
    // The dialogs' captions and texts reached the program as single arguments.
    const std::string args = EntryRun_ReadFile(dir_ / "args.txt");
    for (const char* a : {"--entry", "--text=age", "--entry-text=5", "--question", "--text=no thanks?",
                          "--text=Username", "--info", "--text=hello"})
        EXPECT_NE(args.find(std::string(a) + "\n"), std::string::npos) << a << "\n" << args;
}

// The input dialog's prompt label reads backslash escapes and takes an underscore as the mark of the next letter;
// the prompt reaches it with both doubled, so that it shows as the game wrote it. The message and question texts
// are shown as plain text as they stand.
TEST_F(DialogGameRun, PromptsReachTheDialogSoThatTheyShowAsWritten) {
    const EntryRunResult r = RoomRun(dir_, "dialogs",
                                     {{EVENT_CREATE, 0,
                                       "print(get_string(\"my_name\", \"x_y\"))\n"
                                       "print(get_string(string_insert(chr(92), \"ab\", 2), \"\"))\n"
                                       "print(show_question(\"a_b\"))\n"
                                       "game_end()\n"}},
                                     1, Env());
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string args = EntryRun_ReadFile(dir_ / "args.txt");
    for (const char* a : {"--text=my__name", "--entry-text=x_y", "--text=a\\\\b", "--text=a_b"})
        EXPECT_NE(args.find(std::string(a) + "\n"), std::string::npos) << a << "\n" << args;
}

// The login dialog shows the game's default user name and password, in an entry for each in turn, so that OK on
// them gives them back; Cancel on the password's entry cancels the whole login.
TEST_F(DialogGameRun, TheLoginShowsItsDefaultsAndCancelsFromEitherEntry) {
    const std::string event = R"(
asm push.v builtin.async_load
asm pop.v.v global.al
print("event")
print(ds_map_find_value(al, "status"))
print(ds_map_find_value(al, "username"))
print(ds_map_find_value(al, "password"))
asm push.v global.n
asm push.i 1
asm add.i.v
asm pop.v.v global.n
asm push.v global.n
asm push.i 2
asm set.i.v eq
asm bf keep
game_end()
asm keep:
)";
    const EntryRunResult r = RoomRun(
        dir_, "dialogs",
        {{EVENT_CREATE, 0, "n = 0\nget_login_async(\"ann_1\", \"se cret\")\nget_login_async(\"bo\", \"stop\")\n"},
         {EVENT_OTHER, 63, event}},
        1, Env());
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string args = EntryRun_ReadFile(dir_ / "args.txt");
    const std::vector<size_t> at = EntryRun_FindInOrder(
        args, {"--text=Username\n--entry-text=ann_1\n", "--text=Password\n--hide-text\n--entry-text=se cret\n",
               "--text=Username\n--entry-text=bo\n", "--text=Password\n--hide-text\n--entry-text=stop\n"});
    for (size_t a : at) EXPECT_NE(a, std::string::npos) << args;
    const std::vector<size_t> events =
        EntryRun_FindInOrder(r.output, {"event\n5\nbo#b\npass word\n", "event\n0\n\n\n"});
    for (size_t a : events) EXPECT_NE(a, std::string::npos) << r.output;
}

// Without a dialog program the asynchronous forms still answer (cancelled; the message acknowledged), so a game
// waiting for its event goes on; show_error raises its text as a run-time error.
TEST_F(DialogGameRun, WithoutADialogProgramAnswersComeAsCancelledAndShowErrorRaises) {
    fs::remove(dir_ / "bin" / "zenity");
    const EntryRunResult r = RoomRun(dir_, "dialogs",
                                     {{EVENT_CREATE, 0, "a = get_string_async(\"q\", \"d\")\n"},
                                      {EVENT_OTHER, 63,
                                       "asm push.v builtin.async_load\nasm pop.v.v global.al\n"
                                       "print(ds_map_find_value(al, \"status\"))\nshow_error(\"it broke 100%\", true)\n"}},
                                     1, {"PATH=" + (dir_ / "bin").string()});
    EXPECT_NE(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"0"});
    EXPECT_NE(r.output.find("it broke 100%"), std::string::npos) << r.output;
}

// The help window of old games is not offered: show_info and load_info say so on the console and the game goes on;
// load_info answers 0.
TEST_F(DialogGameRun, InfoWindowsAreNotOfferedAndTheGameGoesOn) {
    const EntryRunResult r = RoomRun(dir_, "dialogs",
                                     {{EVENT_CREATE, 0,
                                       "show_info()\nprint(load_info(\"info.rtf\"))\nprint(\"went on\")\n"
                                       "game_end()\n"}},
                                     1, Env());
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"show_info(str) not supported", "load_info(str) not supported", "0", "went on"});
    EXPECT_FALSE(fs::exists(dir_ / "args.txt")) << "no dialog was shown";
}

}  // namespace
