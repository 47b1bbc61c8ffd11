// Games that build paths at run time and edit them the way a game draws a patrol route: settings, point queries,
// the transforms about the centre, copies, appends, deletes, and an instance that starts and ends a path, all
// through the built player; the values they show are read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/RoomRun.h"
#include "tests/game/ScriptRun.h"

namespace {

using PathGameRun = ScriptRun;

TEST_F(PathGameRun, SettingsAndPointsOfANewPath) {
    EntryRunResult r = RunScript(R"(
p = path_add()
show(path_exists(p))
show(path_get_name(p))
show(path_get_kind(p))
show(path_get_closed(p))
path_add_point(p, 0, 0, 100)
path_add_point(p, 10, 0, 50)
path_set_kind(p, 2)
show(path_get_kind(p))
path_set_kind(p, 1)
show(path_get_kind(p))
path_set_kind(p, -1)
show(path_get_kind(p))
path_set_closed(p, false)
show(path_get_closed(p))
path_set_closed(p, true)
show(path_get_closed(p))
path_set_closed(p, false)
show(path_get_point_y(p, 1))
show(path_get_point_y(p, -1))
show(path_get_point_y(p, 2))
show(path_get_speed(p, 0))
show(path_get_speed(p, 1))
show(path_get_speed(p, 0.5))
show(path_exists(99))
show(path_get_name(99))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"1", "__newpath0", "0", "1", "0", "1", "0", "0", "1", "0", "0", "0",
                                                  "100", "50", "75", "0", "<undefined>"}));
}

// Mirror, flip, rescale and rotate work about the middle of the points' box; reverse swaps the ends.
TEST_F(PathGameRun, TransformsCopiesAppendsAndDeletes) {
    EntryRunResult r = RunScript(R"(
p = path_add()
path_add_point(p, 0, 0, 100)
path_add_point(p, 10, 4, 100)
path_mirror(p)
show(path_get_point_x(p, 0))
show(path_get_point_y(p, 0))
show(path_get_point_x(p, 1))
show(path_get_point_y(p, 1))
path_flip(p)
show(path_get_point_x(p, 0))
show(path_get_point_y(p, 0))
show(path_get_point_x(p, 1))
show(path_get_point_y(p, 1))
path_reverse(p)
show(path_get_point_x(p, 0))
show(path_get_point_y(p, 1))
path_set_closed(p, false)
q = path_duplicate(p)
show(q)
show(path_get_number(q))
show(path_get_closed(q))
path_set_closed(q, true)
path_rescale(q, 2, 3)
show(path_get_point_x(q, 0))
show(path_get_point_y(q, 0))
show(path_get_point_x(q, 1))
show(path_get_point_y(q, 1))
r = path_add()
path_add_point(r, 0, 0, 100)
path_add_point(r, 10, 0, 100)
path_rotate(r, 90)
show(round(path_get_point_x(r, 0)))
show(round(path_get_point_y(r, 0)))
show(round(path_get_point_x(r, 1)))
show(round(path_get_point_y(r, 1)))
path_append(p, q)
show(path_get_number(p))
show(path_get_point_y(p, 3))
show(path_get_length(p))
path_set_kind(r, 1)
path_set_closed(r, false)
path_assign(q, r)
show(path_get_number(q))
show(path_get_kind(q))
show(path_get_closed(q))
show(round(path_get_point_y(q, 0)))
path_delete_point(p, 0)
path_delete_point(p, 7)
path_delete_point(p, -1)
show(path_get_number(p))
show(path_get_point_y(p, 0))
e = path_add()
path_append(p, e)
show(path_get_number(p))
path_clear_points(p)
show(path_get_number(p))
show(path_get_length(p))
path_reverse(p)
path_rotate(p, 45)
show(path_get_number(p))
show(path_delete(q))
show(path_exists(q))
show(path_get_name(q))
show(path_get_kind(q))
show(path_get_closed(q))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    // p after the transforms: (0, 0), (10, 4); q scaled by (2, 3) about (5, 2): (-5, -4), (15, 8). p then holds
    // (0, 0), (10, 4), (-5, -4), (15, 8): an open path of 10.77 + 17 + 23.32 in length.
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"10", "0", "0", "4",     "10", "4",  "0",           "0",  "0", "4",
                                                  "1",  "2", "0", "-5",    "-4", "15", "8",           "5",  "5", "5",
                                                  "-5", "4", "8", "51.09", "2",  "1",  "0",           "5",  "3", "4",
                                                  "3",  "0", "0", "0",     "1",  "0",  "<undefined>", "-1", "0"}));
}

TEST_F(PathGameRun, CallsOnPathsThatAreNotThereEndTheGame) {
    ExpectErrors("p = path_add()\npath_add_point(p, 0, 0, 100)\nq = path_add()\n",
                 {{"path_assign(p, p)", "ERROR: Can not assign a path to itself!"},
                  {"path_delete(q)\npath_append(q, p)", "Appending to non-existing path."},
                  {"path_delete(q)\npath_duplicate(q)", "Trying to duplicate non-existing path."},
                  {"path_delete(q)\npath_delete(q)", "Trying to delete non-existing path."},
                  {"path_get_kind(7)", "invalid reference to (path)"},
                  {"path_set_closed(-1, true)", "invalid reference to (path)"}});
}

// path_end in an instance stops its path; from the global script, which has no instance, it is an error.
TEST_F(PathGameRun, PathEndStopsTheInstancesPath) {
    const std::string showIndex = "asm push.v self.path_index\nasm push.s \"> {0}\"\nasm conv.s.v\n"
                                  "asm call.i show_debug_message 2\nasm popz.v\n";
    EntryRunResult r = RoomRun(dir_, "paths",
                               {{0, 0,
                                 R"(
p = path_add()
path_add_point(p, 0, 0, 100)
path_add_point(p, 100, 0, 100)
path_start(p, 1, 0, true)
)" + showIndex + "path_end()\n" + showIndex +
                                     "path_end()\n" + showIndex + "game_end()\n"}});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"ref path __newpath0", "ref path -1", "ref path -1"}));
    ExpectErrors("", {{"path_end()", "path_end :: function cannot be called from outside the scope of an instance"}});
}

} // namespace
