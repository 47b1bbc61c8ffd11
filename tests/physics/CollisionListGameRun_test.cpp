// The _list forms of the collision built-ins played through the player: every instance a point, rectangle,
// circle or ellipse meets is appended to the game's ds_list, nearest the shape's reference point first when
// ordered, and the count of hits is the answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

class CollisionListRun : public GameRun {};

// Four 8 x 8 boxes: 100002 at (10, 10), 100003 at (30, 10), 100004 at (20, 30) and 100005 at (0, 0); the
// controller (100001) has no sprite and meets nothing.
constexpr const char* kLayout = R"(
sprite spr_box 8 8 box ffffff
object obj_ctl
  event 3 0 ctl_step
object obj_box sprite=spr_box
room rm 64 64 30
  instance obj_ctl 0 0
  instance obj_box 10 10
  instance obj_box 30 10
  instance obj_box 20 30
  instance obj_box 0 0
)";

TEST_F(CollisionListRun, ListFormsAppendEveryHitNearestFirstWhenOrdered) {
    // Each row: a call that fills a fresh list l, and the instances it lists in order.
    struct Case {
        const char* call;
        std::vector<int> listed;
    };
    const Case cases[] = {
        // A precise point inside one box.
        {"collision_point_list(12, 12, 1, true, false, l, false)", {100002}},
        {"collision_point_list(7, 7, 1, true, false, l, true)", {100005}},
        {"collision_point_list(50, 50, 1, true, false, l, false)", {}},
        // Ordered by the distance of each instance's position from the rectangle's centre (32, 10).
        {"collision_rectangle_list(0, 0, 64, 20, 1, false, false, l, true)", {100003, 100002, 100005}},
        // A bounding box that touches the rectangle's edge counts.
        {"collision_rectangle_list(37, 17, 50, 50, 1, false, false, l, false)", {100003}},
        // From (21, 20) the positions lie 101, 181, 221 and 841 away squared; the box at (0, 0) reaches only
        // to 14.8 from the centre, beyond the radius.
        {"collision_circle_list(21, 20, 12, 1, true, false, l, true)", {100004, 100003, 100002}},
        // The box (2, 2)-(40, 40), centre (21, 21): as a rectangle, and as the ellipse inside it, which leaves
        // out the box at (0, 0) when precise and is tested by bounding boxes alone when not.
        {"collision_rectangle_list(2, 2, 40, 40, 1, false, false, l, true)", {100004, 100003, 100002, 100005}},
        {"collision_ellipse_list(2, 2, 40, 40, 1, true, false, l, true)", {100004, 100003, 100002}},
        {"collision_ellipse_list(2, 2, 40, 40, 1, false, false, l, true)", {100004, 100003, 100002, 100005}},
        // An instance, and an array of instances, as the target.
        {"collision_rectangle_list(0, 0, 64, 64, 100004, false, false, l, false)", {100004}},
        {"collision_circle_list(21, 20, 30, ids, false, false, l, true)", {100004, 100005}},
    };
    std::string script = "ids = array_create(0)\narray_push(ids, 100005)\narray_push(ids, 100004)\n";
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // The count answered, the size of the list, and its entries.
        std::string format = "> {0} {1}", values = "n, ds_list_size(l)",
                    line = std::to_string(c.listed.size()) + " " + std::to_string(c.listed.size());
        for (size_t k = 0; k < c.listed.size(); ++k) {
            format += " {" + std::to_string(k + 2) + "}";
            values += ", ds_list_find_value(l, " + std::to_string(k) + ")";
            line += " ref instance " + std::to_string(c.listed[k]);
        }
        script += "l = ds_list_create()\nn = " + std::string(c.call) + "\nshow_debug_message(\"" + format + "\", " +
                  values + ")\n";
        expected.push_back(line);
    }
    // A list that already holds entries keeps them: the hits are appended.
    script += "l = ds_list_create()\nds_list_add(l, \"kept\")\n"
              "n = collision_point_list(12, 12, 1, true, false, l, false)\n"
              "show_debug_message(\"> {0} {1} {2}\", n, ds_list_find_value(l, 0), ds_list_find_value(l, 1))\n"
              "game_end()";
    expected.push_back("1 kept ref instance 100002");
    const std::string source = ".code ctl_step\n" + ScriptText::Body(script);
    const EntryRunResult r = Play(Game("lists.win", source, kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), expected) << r.output;
}

TEST_F(CollisionListRun, AListThatDoesNotExistIsRefusedAndGetsNothing) {
    const char* calls[] = {
        "collision_point_list(12, 12, 1, true, false, 5, false)",
        "collision_rectangle_list(0, 0, 64, 64, 1, false, false, -1, false)",
        "collision_circle_list(20, 20, 30, 1, false, false, 5, true)",
        "collision_ellipse_list(0, 0, 64, 64, 1, false, false, 5, true)",
    };
    // Lists 0 .. 4 exist; each call names list 5 (or -1) in a try of its own and ends in the message.
    std::string step = ScriptText::Body("l = ds_list_create()\nl = ds_list_create()\nl = ds_list_create()\n"
                                        "l = ds_list_create()\nl = ds_list_create()");
    for (size_t k = 0; k < std::size(calls); ++k)
        step += gamesrc::TryPrintError("t" + std::to_string(k), ScriptText::Body(std::string("n = ") + calls[k]) +
                                                                     gamesrc::Say("not reached"));
    const EntryRunResult r = Play(Game("nolist.win", ".code ctl_step locals=1\n" + step + gamesrc::End(), kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), std::vector<std::string>(std::size(calls),
                                                         "caught: Data structure with index does not exist."))
        << r.output;
}

}  // namespace
