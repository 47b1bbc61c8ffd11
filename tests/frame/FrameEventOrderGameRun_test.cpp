// The order in which a game's events run: the start of the game (Pre-create, Create, Game Start, Room Start), each
// frame's steps and alarms and its draw events (Pre Draw, Draw Begin, Draw and Draw End for each visible view,
// Post Draw, then the GUI pass), and the end of the game (Room End, Game End, Clean Up). One instance has every
// one of these events; each prints its name and view_current, and its name with event_type and event_number; the
// GUI End of the second frame ends the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

struct Event {
    int type, number;
    const char* name;
};
const Event kEvents[] = {
    {14, 0, "pre-create"}, {0, 0, "create"},       {7, 2, "game start"},   {7, 4, "room start"},
    {3, 1, "begin step"},  {2, 0, "alarm 0"},      {3, 0, "step"},         {3, 2, "end step"},
    {8, 76, "pre draw"},   {8, 72, "draw begin"},  {8, 0, "draw"},         {8, 73, "draw end"},
    {8, 77, "post draw"},  {8, 74, "gui begin"},   {8, 64, "gui"},         {8, 75, "gui end"},
    {7, 5, "room end"},    {7, 3, "game end"},     {12, 0, "clean up"},
};

// The game: obj_a's events print "> NAME VIEW"; its Create sets alarm 0 to 1 (so the alarm runs in frame 1) and
// runs setup; the alarm sets itself to 1 again; Begin Step counts frames in global.frame; GUI End ends the game in
// frame 2.
std::string OrderGame(const std::string& setup, std::string* layout) {
    *layout = "object obj_a\n";
    std::string source;
    for (const Event& e : kEvents) {
        const std::string block = "ev_" + std::to_string(e.type) + "_" + std::to_string(e.number);
        *layout += "  event " + std::to_string(e.type) + " " + std::to_string(e.number) + " " + block + "\n";
        source += ".code " + block + "\n";
        if (e.type == 3 && e.number == 1)
            source += "    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n";
        source += "    push.v builtin.view_current\n    push.s \"> " + std::string(e.name) +
                  " {0}\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n"
                  "    push.v builtin.event_number\n    push.v builtin.event_type\n    push.s \"= " +
                  std::string(e.name) + " {0} {1}\"\n    conv.s.v\n    call.i show_debug_message 3\n    popz.v\n";
        if (e.type == 14)
            source += "    push.i 0\n    conv.i.v\n    pop.v.v global.frame\n";
        if (e.type == 0 || e.type == 2)
            source += "    push.i 1\n    conv.i.v\n    push.i 0\n    pop.v.v self.alarm[]\n";
        if (e.type == 0)
            source += setup;
        if (e.type == 8 && e.number == 75)
            source += gamesrc::InFrame("end", 2, gamesrc::End());
    }
    *layout += "room rm 64 48 30\n  instance obj_a 0 0\n";
    return source;
}

// Lines of one frame: the steps, then the draw events with Draw Begin, Draw and Draw End once per drawn view.
std::vector<std::string> Frame(const std::vector<int>& views, int after) {
    std::vector<std::string> lines = {"begin step 0", "alarm 0 0", "step 0", "end step 0", "pre draw 0"};
    for (int v : views)
        for (const char* e : {"draw begin", "draw", "draw end"})
            lines.push_back(std::string(e) + " " + std::to_string(v));
    for (const char* e : {"post draw", "gui begin", "gui", "gui end"})
        lines.push_back(std::string(e) + " " + std::to_string(after));
    return lines;
}

std::vector<std::string> Expected(const std::vector<int>& views, int after) {
    std::vector<std::string> lines = {"pre-create 0", "create 0", "game start 0", "room start 0"};
    for (int f = 0; f < 2; ++f)
        for (const std::string& l : Frame(views, after)) lines.push_back(l);
    for (const char* e : {"room end 0", "game end 0", "clean up 0"}) lines.push_back(e);
    return lines;
}

// Every event saw its own type and number in event_type and event_number.
// seen holds the "= " lines, one for each of the lines events printed.
void ExpectEventNumbers(const std::vector<std::string>& seen, size_t lines, const std::string& output) {
    for (const Event& e : kEvents) {
        const std::string line = std::string(e.name) + " " + std::to_string(e.type) + " " + std::to_string(e.number);
        EXPECT_NE(std::find(seen.begin(), seen.end(), line), seen.end()) << line << "\n" << output;
    }
    EXPECT_EQ(seen.size(), lines) << output;
    for (const std::string& l : seen) {
        bool known = false;
        for (const Event& e : kEvents)
            known |= l == std::string(e.name) + " " + std::to_string(e.type) + " " + std::to_string(e.number);
        EXPECT_TRUE(known) << l << "\n" << output;
    }
}

using FrameEventOrder = GameRun;

// Without views the room is drawn as one view.
TEST_F(FrameEventOrder, AFrameWithoutViews) {
    std::string layout;
    const std::string source = OrderGame("", &layout);
    const EntryRunResult r = Play(Game("order.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), Expected({0}, 0)) << r.output;
    ExpectEventNumbers(Marked(r.output, "= "), Marked(r.output).size(), r.output);
}

// With views 0 and 2 visible each of them is drawn in turn, with its number as view_current; the walk over the
// eight view slots leaves view_current at 7 for Post Draw and the GUI pass.
TEST_F(FrameEventOrder, AFrameWithTwoVisibleViews) {
    std::string layout;
    const std::string views = "    push.i 1\n    conv.i.v\n    pop.v.v builtin.view_enabled\n"
                              "    push.i 1\n    conv.i.v\n    push.i 0\n    pop.v.v builtin.view_visible[]\n"
                              "    push.i 1\n    conv.i.v\n    push.i 2\n    pop.v.v builtin.view_visible[]\n";
    const std::string source = OrderGame(views, &layout);
    const EntryRunResult r = Play(Game("order.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), Expected({0, 2}, 7)) << r.output;
    ExpectEventNumbers(Marked(r.output, "= "), Marked(r.output).size(), r.output);
}

}  // namespace
