// The asset built-ins called through their entries of the built-in table: the "Resource.." group's order, the
// argument errors and unknown ids of every group in one table, and the path transforms, timeline moments,
// script_execute_ext's argument selection, the tag edits and font deletion with their edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/AssetTags.h"
#include "builtins/ResourceFunctions.h"
#include "builtins/TilesetFunctions.h"
#include "rooms/CTileset.h"
#include "instances/CObject.h"
#include "instances/CTimeLine.h"
#include "instances/Object.h"
#include "physics/CPath.h"
#include "script/Function.h"
#include "sprites/CFont.h"
#include "sprites/CSprite.h"
#include "sprites/SkeletonSprite.h"
#include "sprites/SpriteTable.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"
#include "tests/builtins/BuiltinsFixture.h"

namespace {

// The value starts out undefined so that RValue_InitString writes over a defined state. Whoever
// receives the result has to free it; in most tests that is Run, which frees its arguments.
RValue Text(const char* s) {
    RValue v = RValue_Undefined();
    RValue_InitString(&v, s);
    return v;
}

// Taken by value because Array_CreateReals is given the vector's own buffer. An empty list makes
// an array of length 0.
RValue Reals(std::vector<double> values) {
    RValue v = RValue_Undefined();
    Array_CreateReals(&v, int32_t(values.size()), values.data());
    return v;
}

// The array is handed to v before its items are filled. This works because a and v.arr are the
// same array, so the writes in the loop show up in the returned value.
RValue Texts(std::vector<const char*> values) {
    RValue v = RValue_Undefined();
    ScriptArray* a = ScriptArray_CreateLength(int32_t(values.size()));
    RValue_SetArray(&v, a);
    for (size_t i = 0; i < values.size(); ++i) RValue_SetString(&a->items[i], values[i]);
    return v;
}

// A value that is not a string gives its kind name in angle brackets instead of failing, so a test
// can expect "<undefined>" from a built-in that answers undefined. The value is read, not freed.
std::string TextOf(const RValue& v) {
    return RValue_GetKind(&v) == RVK_String ? ScriptString_Text(v.str) : "<" + std::string(RValue_KindName(&v)) + ">";
}

// The texts of an array of strings, joined with commas.
std::string Joined(const RValue& v) {
    // Both a wrong kind and a null array pointer end here, so a failed call gives a readable
    // mismatch. An empty array gives "" instead, which the tag tests use as the sign of no result.
    if (RValue_GetKind(&v) != RVK_Array || !v.arr) return "<not an array>";
    std::string out;
    for (int32_t i = 0; i < v.arr->length; ++i) out += (i ? "," : "") + TextOf(v.arr->items[i]);
    return out;
}

// Tests call built-ins by name through Run and read the answer with Number, TextResult or Strings,
// which free the result after turning it into a plain C++ value. Tests that need the kind, the
// handle bits or the struct itself call Run directly and free the result themselves where it holds
// anything.
class AssetBuiltins : public BuiltinsTest {
  protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        int32_t id = -1;
        // Registers the group only when sprite_exists is not in the table yet. A second
        // registration on a table kept from an earlier test would break the rule that each name
        // appears once.
        if (!Function_Find("sprite_exists", &id)) InitResourceFunctions();
    }
    // Paths, timelines and tags live outside the fixture object, so they are emptied after each
    // test, before the base class takes down its part. The expected errors rely on this: "max is
    // 0" for paths and timelines holds when no earlier test has left any behind.
    void TearDown() override {
        Path_FreeAll();
        TimeLine_FreeAll();
        AssetTags_Clear();
        BuiltinsTest::TearDown();
    }

    // The registered entry of a built-in, made the current built-in while it runs (its errors name it).
    RValue Run(const char* name, std::vector<RValue> args) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        BuiltinFunctionEntry* saved = CurrentBuiltin;
        CurrentBuiltin = &BuiltinFunctionTable[id];
        // Built-ins report errors by throwing, so the clean-up sits in a destructor that runs on a
        // normal return and on a throw alike. It puts the previous current built-in back and frees
        // the arguments, which means that Run owns the values passed to it.
        struct Restore {
            BuiltinFunctionEntry* saved;
            std::vector<RValue>& args;
            ~Restore() {
                CurrentBuiltin = saved;
                for (RValue& a : args) RValue_Free(&a);
            }
        } restore{saved, args};
        RValue result = RValue_Undefined();
        BuiltinFunctionTable[id].function(result, nullptr, nullptr, int32_t(args.size()), args.data());
        return result;
    }
    // Gives the message of the error raised, or "" when the call returns normally. An expected ""
    // therefore means that the call must not raise.
    std::string RunError(const char* name, std::vector<RValue> args) {
        try {
            RValue r = Run(name, std::move(args));
            RValue_Free(&r);
        } catch (const ZQBVLException& e) {
            return Message(e);
        }
        return "";
    }
    double Number(const char* name, std::vector<RValue> args) {
        RValue r = Run(name, std::move(args));
        // Some built-ins answer a typed handle and others a plain number. Taking the index out of
        // a handle lets a test compare both with an ordinary id, at the price of losing the
        // handle's type.
        const double d = RValue_GetKind(&r) == RVK_Ref ? RefHandle_Index(r.bits) : RValue_GetReal(&r);
        RValue_Free(&r);
        return d;
    }
    std::string TextResult(const char* name, std::vector<RValue> args) {
        RValue r = Run(name, std::move(args));
        // The text is copied into a std::string before the result is freed, since the characters
        // belong to the script string.
        std::string t = TextOf(r);
        RValue_Free(&r);
        return t;
    }
    std::string Strings(const char* name, std::vector<RValue> args) {
        RValue r = Run(name, std::move(args));
        std::string s = Joined(r);
        RValue_Free(&r);
        return s;
    }
    // Writes the points as "(x,y)(x,y)". Coordinates are rounded to the nearest integer, because a
    // rotation can leave a value such as 4.9999999 or -0.0 where 5 or 0 is meant. The path must
    // exist, as the pointer is used without a check.
    std::string Points(int32_t path) {
        std::string out;
        const CPath* p = Path_Data(path);
        for (const PathPoint& pt : p->points)
            out += "(" + std::to_string(int(std::lround(pt.x))) + "," + std::to_string(int(std::lround(pt.y))) + ")";
        return out;
    }
};

// The first list has to sit in the table without gaps, starting at sprite_exists. The second needs
// just a rising order, so other entries may lie between its names.
TEST_F(AssetBuiltins, TheResourceGroupRegistersEachEntryOnceInOrder) {
    const char* order[] = {"sprite_exists", "sprite_get_name", "sprite_get_number", "sprite_get_width",
                           "sprite_get_height", "sprite_get_xoffset", "sprite_get_yoffset", "sprite_get_bbox_mode",
                           "sprite_get_bbox_left", "sprite_get_bbox_right", "sprite_get_bbox_top",
                           "sprite_get_bbox_bottom", "sprite_collision_mask", "sprite_set_cache_size",
                           "sprite_set_cache_size_ext", "font_set_cache_size", "sprite_get_tpe"};
    int32_t first = -1;
    ASSERT_TRUE(Function_Find("sprite_exists", &first));
    for (size_t i = 0; i < std::size(order); ++i)
        EXPECT_STREQ(BuiltinFunctionTable[first + int32_t(i)].name, order[i]);
    // Later blocks keep their places relative to each other, and no name is registered twice.
    const char* blocks[] = {"sprite_save", "sprite_prefetch", "sprite_set_speed", "texture_is_ready",
                            "texture_debug_messages", "font_exists", "font_delete", "script_exists", "path_exists",
                            "path_shift", "timeline_exists", "object_set_mask", "room_exists",
                            "room_set_background_color", "room_set_background_colour", "room_set_viewport",
                            "room_set_camera", "asset_get_index", "asset_get_ids", "animcurve_get",
                            "animcurve_channel_evaluate", "sequence_create", "sequence_instance_override_object",
                            "tag_get_asset_ids",
                            "asset_clear_tags"};
    // Starting from the index of sprite_exists also requires the first block to come after it.
    // Each name then has to lie beyond the one before.
    int32_t last = first;
    for (const char* name : blocks) {
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(name, &id)) << name;
        EXPECT_GT(id, last) << name;
        last = id;
        int32_t count = 0;
        // Counts by walking the whole table, because Function_Find gives one index and would not
        // show a second entry of the same name.
        for (int32_t i = 0; i < BuiltinFunctionCount; ++i) count += std::string(BuiltinFunctionTable[i].name) == name;
        EXPECT_EQ(count, 1) << name;
    }
    int32_t tags = -1;
    ASSERT_TRUE(Function_Find("asset_get_tags", &tags));
    // The table gives an argument count of 1, although the built-in also takes an optional asset
    // type, as the tag test does when it passes a numeric id.
    EXPECT_EQ(BuiltinFunctionTable[tags].argCount, 1);
    // Calls the second spelling as well, to show that the entry can be run and is not just a name
    // in the table.
    EXPECT_EQ(Number("room_set_background_colour", {Num(0), Num(255), RValue_Bool(true)}), 0);
}

TEST_F(AssetBuiltins, ArgumentErrorsAndUnknownIdsAsEachBuiltinWordsThem) {
    // The number of rooms is read from the list, so the expected text does not depend on how many
    // rooms the base fixture makes.
    const std::string rooms = std::to_string(RoomList.count);
    // The "max" in these messages is the number of slots, so valid ids run from 0 to max - 1: with
    // one sprite, id 0 is good and "max is 1". Not every built-in raises on an unknown id:
    // sprite_get_number accepts 5 silently where sprite_get_height refuses it. With script id
    // 100050, script_execute reports the missing script, while script_execute_ext complains about
    // its array or offset first.
    const struct {
        const char* name;
        std::vector<RValue> args;
        std::string error;
    } cases[] = {
        {"sprite_get_height", {Num(5)}, "sprite_get_height argument 1 invalid reference to (sprite) - requested 5 max is 1"},
        {"sprite_set_offset", {Num(-1), Num(0), Num(0)},
         "sprite_set_offset argument 1 invalid reference to (sprite) - requested -1 max is 1"},
        {"sprite_get_number", {Num(5)}, ""},
        {"sprite_exists", {RValue_Undefined()}, ""},
        {"sprite_get_tpe", {Num(0), Text("x")}, "sprite_get_tpe argument 1 should be a Real!"},
        {"sprite_get_nineslice", {Num(0), Num(1)},
         "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument"},
        {"path_get_length", {Num(3)}, "path_get_length argument 1 invalid reference to (path) - requested 3 max is 0"},
        {"path_delete", {Num(0)}, "path_delete argument 1 invalid reference to (path) - requested 0 max is 0"},
        {"path_exists", {Ref(REF_Font, 0)}, ""},
        {"font_get_size", {Num(2)}, "font_get_size argument 1 invalid reference to (font) - requested 2 max is 0"},
        {"font_replace_sprite", {Num(0), Num(0), Num(65), Num(1), Num(0)}, "Trying to replace non-existing font."},
        {"timeline_size", {Num(0)}, "timeline_size argument 1 invalid reference to (timeline) - requested 0 max is 0"},
        {"object_get_sprite", {Num(9)},
         "object_get_sprite argument 1 invalid reference to (object) - requested 9 max is 5"},
        {"object_is_ancestor", {Num(0), Num(7)},
         "object_is_ancestor argument 2 invalid reference to (object) - requested 7 max is 5"},
        {"room_get_info", {Num(7)},
         "room_get_info argument 1 invalid reference to (room) - requested 7 max is " + rooms},
        {"room_get_camera", {Num(-2), Num(0)},
         "room_get_camera argument 1 invalid reference to (room) - requested -2 max is " + rooms},
        {"script_execute", {Num(100050)}, "Trying to execute non-existing script."},
        {"script_execute_ext", {Num(100050), Num(5)}, "script_execute_ext : argument 2 is not an array"},
        {"script_execute_ext", {Num(100050), Reals({10, 20, 30}), Num(4)}, "array base offset 4 is out of range 0..3"},
        {"asset_get_tags", {Num(3)}, "asset_get_tags() - asset type argument is required for numeric asset indexes"},
        {"asset_get_tags", {Text("obj_child"), Num(1)},
         "asset_get_tags() - asset 'obj_child' is a object, but optional asset type argument specified a sprite"},
        {"asset_has_any_tag", {Num(1)}, "asset_has_any_tag() - wrong number of arguments"},
        {"tag_get_assets", {Text("a"), Text("b")}, "tag_get_assets() - wrong number of arguments"},
        {"texturegroup_get_sprites", {Text("a"), Num(1)},
         "texturegroup_get_sprites() - needs the name of the texture group"},
        {"texturegroup_get_names", {}, ""},
    };
    // Run frees the arguments it gets, so each case is called with copies made by RValue_Assign.
    // The table keeps its own values, which are freed once at the end.
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (const RValue& a : c.args) {
            RValue copy = RValue_Undefined();
            RValue_Assign(&copy, &a);
            args.push_back(copy);
        }
        EXPECT_EQ(RunError(c.name, std::move(args)), c.error) << c.name;
    }
    // The table is const while RValue_Free takes a pointer it may write through, hence the cast.
    // This has to come after the loop above, which still reads the values.
    for (const auto& c : cases)
        for (const RValue& a : c.args) RValue_Free(const_cast<RValue*>(&a));
}

TEST_F(AssetBuiltins, PathEditsAndTransformsAboutTheCentre) {
    const int32_t p = int32_t(Number("path_add", {}));
    EXPECT_EQ(TextResult("path_get_name", {Num(p)}), "__newpath" + std::to_string(p));
    Run("path_add_point", {Num(p), Num(0), Num(0), Num(100)});
    Run("path_add_point", {Num(p), Num(10), Num(0), Num(100)});
    // The centre of (0,0) and (10,0) is (5,0). Turning by 90 takes the offset (-5,0) to (0,5) and
    // (5,0) to (0,-5), which gives (5,5) and (5,-5).
    Run("path_rotate", {Num(p), Num(90)});
    EXPECT_EQ(Points(p), "(5,5)(5,-5)");
    // The opposite turn brings back (0,0) and (10,0). Scaling by 2 about the centre (5,0) then
    // stretches the offsets from 5 to 10, so x becomes -5 and 15.
    Run("path_rotate", {Num(p), Num(-90)});
    Run("path_rescale", {Num(p), Num(2), Num(2)});
    EXPECT_EQ(Points(p), "(-5,0)(15,0)");
    Run("path_clear_points", {Num(p)});
    Run("path_add_point", {Num(p), Num(0), Num(0), Num(100)});
    Run("path_add_point", {Num(p), Num(10), Num(4), Num(100)});
    // The centre is now (5,2). Mirroring replaces x by 10 - x and keeps y, so (0,0) becomes (10,0)
    // and (10,4) becomes (0,4). The order of the points stays the same.
    Run("path_mirror", {Num(p)});
    EXPECT_EQ(Points(p), "(10,0)(0,4)");
    // A second mirror undoes the first, so the flip starts from (0,0) and (10,4). It replaces y by
    // 4 - y, which gives (0,4) and (10,0).
    Run("path_mirror", {Num(p)});
    Run("path_flip", {Num(p)});
    EXPECT_EQ(Points(p), "(0,4)(10,0)");
    Run("path_insert_point", {Num(p), Num(3), Num(1), Num(1), Num(100)});
    EXPECT_EQ(Number("path_get_number", {Num(p)}), 2) << "an index past the count changes nothing";
    // An index equal to the count is still accepted and puts the point at the end; index 3 on two
    // points, just above, was already one too far.
    Run("path_insert_point", {Num(p), Num(2), Num(7), Num(7), Num(100)});
    EXPECT_EQ(Number("path_get_number", {Num(p)}), 3);
    // Point indexes outside the path do not raise: index 99 reads a speed of 1 and index -1 reads
    // an x of 0.
    EXPECT_EQ(Number("path_get_point_speed", {Num(p), Num(99)}), 1);
    EXPECT_EQ(Number("path_get_point_x", {Num(p), Num(-1)}), 0);
    // After setting 2 or -1 the kind reads 0; 1 is kept.
    for (const auto& [kind, expected] : std::vector<std::pair<double, double>>{{2, 0}, {-1, 0}, {1, 1}}) {
        Run("path_set_kind", {Num(p), Num(kind)});
        EXPECT_EQ(Number("path_get_kind", {Num(p)}), expected) << kind;
    }
    // The precision is held to 0..8: 12 becomes 8, then -3 becomes 0 and does not leave the 8 in
    // place, and 5 passes unchanged.
    for (const auto& [precision, expected] : std::vector<std::pair<double, double>>{{12, 8}, {-3, 0}, {5, 5}}) {
        Run("path_set_precision", {Num(p), Num(precision)});
        EXPECT_EQ(Number("path_get_precision", {Num(p)}), expected) << precision;
    }
    // The copy must have the same points as the source. It is a path of its own with its own id,
    // which the append below uses, and TearDown frees it with the others.
    RValue copy = Run("path_duplicate", {Num(p)});
    EXPECT_EQ(RValue_GetKind(&copy), uint32_t(RVK_Number)) << "path_duplicate answers a plain number";
    EXPECT_EQ(Points(int32_t(copy.real)), Points(p));
    EXPECT_EQ(RunError("path_assign", {Num(p), Num(p)}), "ERROR: Can not assign a path to itself!");
    // Three points plus the three of the copy make 6.
    Run("path_append", {Num(p), Num(copy.real)});
    EXPECT_EQ(Number("path_get_number", {Num(p)}), 6);
    Run("path_clear_points", {Num(p)});
    EXPECT_EQ(Number("path_get_length", {Num(p)}), 0);
    // Deleting empties the slot but leaves the id in range. That is why the length query below
    // answers -1, whereas an id beyond the slots raises, as in the error table.
    EXPECT_EQ(Number("path_delete", {Num(p)}), 1);
    EXPECT_EQ(Number("path_exists", {Num(p)}), 0);
    EXPECT_EQ(Number("path_get_length", {Num(p)}), -1) << "an empty slot in range gives the neutral result silently";
}

TEST_F(AssetBuiltins, TimelineMomentsStayAscendingAndDeletingMovesLaterTimelinesDown) {
    const int32_t t = int32_t(Number("timeline_add", {}));
    EXPECT_EQ(TextResult("timeline_get_name", {Num(t)}), "__newtimeline" + std::to_string(t));
    // The steps are added out of order and 20 comes twice. The moments must end up as 10, 20, 30:
    // adding at a step that is already there does not make a second moment.
    for (double step : {30, 10, 20, 20}) Run("timeline_moment_add_script", {Num(t), Num(step), Num(100000)});
    const CTimeLine* tl = TimeLine_Find(t);
    ASSERT_NE(tl, nullptr);
    ASSERT_EQ(tl->MomentCount(), 3);
    EXPECT_EQ(tl->MomentTime(0), 10);
    EXPECT_EQ(tl->MomentTime(2), 30);
    // A script is stored as its id doubled plus 1, so 100000 becomes 200001. Index 1 is the moment
    // at step 20, the one that was added twice.
    EXPECT_EQ(tl->MomentAction(1), 2u * 100000 + 1);
    EXPECT_EQ(Number("timeline_max_moment", {Num(t)}), 30);
    Run("timeline_moment_clear", {Num(t), Num(30)});
    // There is no moment at step 15, so this changes nothing. Just the moment at 30 goes, leaving
    // two with 20 as the highest.
    Run("timeline_moment_clear", {Num(t), Num(15)});
    EXPECT_EQ(Number("timeline_size", {Num(t)}), 2);
    EXPECT_EQ(Number("timeline_max_moment", {Num(t)}), 20);
    const int32_t second = int32_t(Number("timeline_add", {}));
    Run("timeline_clear", {Num(second)});
    EXPECT_EQ(Number("timeline_max_moment", {Num(second)}), 0);
    // Step 4 marks the second timeline, so that it can be recognised under another id after the
    // first is deleted.
    Run("timeline_moment_add_script", {Num(second), Num(4), Num(100000)});
    EXPECT_EQ(Number("timeline_delete", {Num(t)}), 1);
    EXPECT_EQ(Number("timeline_max_moment", {Num(t)}), 4) << "the later timeline answers to the deleted one's id";
    // The list is now one shorter, so the id that named the second timeline before the deletion is
    // past the end. An id kept across a timeline_delete may thus name another timeline or none.
    EXPECT_EQ(Number("timeline_exists", {Num(second)}), 0);
}

// The function called is string_concat, found by its index in the built-in table: script_execute
// and script_execute_ext accept such an index as well as a script id. Joining the values shows
// which ones were passed and in what order.
TEST_F(AssetBuiltins, ScriptExecuteExtPassesTheSelectedValues) {
    int32_t concat = -1;
    ASSERT_TRUE(Function_Find("string_concat", &concat));
    // No values at all reach string_concat as a call without arguments, which it refuses in its own words.
    const char* none = "!string_concat :: needs at least 1 argument to operate on";
    // The extra arguments are an offset and a count. With a, b, c: offset 1 gives "bc" and offset
    // 1 with count 1 gives "b". Offset 3, equal to the length, is allowed but selects nothing, and
    // so does a count of -2 from offset 0.
    const struct {
        std::vector<RValue> extra;
        const char* result;
    } cases[] = {{{}, "abc"}, {{Num(1)}, "bc"}, {{Num(3)}, none}, {{Num(1), Num(1)}, "b"}, {{Num(0), Num(-2)}, none}};
    for (const auto& c : cases) {
        std::vector<RValue> args = {Num(concat), Texts({"a", "b", "c"})};
        for (const RValue& e : c.extra) args.push_back(e);
        std::string got;
        try {
            RValue r = Run("script_execute_ext", args);
            got = TextOf(r);
            RValue_Free(&r);
        } catch (const ZQBVLException& e) {
            // The leading "!" marks an error text, so a message can't be mistaken for a string
            // that the call returned.
            got = "!" + Message(e);
        }
        EXPECT_EQ(got, c.result) << c.extra.size();
    }
    RValue r = Run("script_execute", {Num(concat), Text("x"), Text("y")});
    EXPECT_EQ(TextOf(r), "xy");
    RValue_Free(&r);
}

TEST_F(AssetBuiltins, TagsAreAddedOnceRemovedByMovingTheLastAndTested) {
    // The repeated "a" within one call is dropped. The answer says whether a tag was added, so
    // adding "a" again below answers 0.
    EXPECT_EQ(Number("asset_add_tags", {Num(0), Texts({"a", "b", "a"}), Num(1)}), 1);
    EXPECT_EQ(Strings("asset_get_tags", {Num(0), Num(1)}), "a,b");
    EXPECT_EQ(Number("asset_add_tags", {Num(0), Text("a"), Num(1)}), 0);
    EXPECT_EQ(Number("asset_add_tags", {Num(0), Text("c"), Num(1)}), 1);
    // The last tag fills the gap: a, b, c without a becomes c, b. Code that reads the tags must
    // not count on the order in which they were added.
    EXPECT_EQ(Number("asset_remove_tags", {Num(0), Text("a"), Num(1)}), 1);
    EXPECT_EQ(Strings("asset_get_tags", {Num(0), Num(1)}), "c,b");
    // asset_has_tags wants every tag of the list, asset_has_any_tag is content with one.
    EXPECT_EQ(Number("asset_has_tags", {Num(0), Texts({"b", "nowhere"}), Num(1)}), 0);
    EXPECT_EQ(Number("asset_has_any_tag", {Num(0), Texts({"b", "nowhere"}), Num(1)}), 1);
    // Although nothing is added, the call leaves an entry without tags for obj_child. The two
    // checks that follow depend on this.
    EXPECT_EQ(Number("asset_add_tags", {Text("obj_child"), Text(""), Num(0)}), 0) << "an empty text is no tag";
    // Numbers in the list are not tags, so no tag is left to look for and the answer tells whether
    // the asset has an entry.
    EXPECT_EQ(Number("asset_has_tags", {Text("obj_child"), Reals({1, 2})}), 1) << "the entry exists, emptied";
    EXPECT_EQ(Number("asset_has_tags", {Text("obj_other"), Reals({1, 2})}), 0) << "no entry at all";
    EXPECT_EQ(Number("asset_clear_tags", {Text("obj_other")}), 0);
    EXPECT_EQ(Number("asset_add_tags", {Text("obj_other"), Text("b")}), 1);
    EXPECT_EQ(Number("asset_clear_tags", {Text("obj_other")}), 1);
    // Clearing empties the entry but keeps it, so a second clear still answers 1. The 0 further up
    // came from an asset that had no entry yet.
    EXPECT_EQ(Number("asset_clear_tags", {Text("obj_other")}), 1);
    EXPECT_EQ(Number("asset_add_tags", {Text("obj_grand"), Text("b")}), 1);
    // Type -1 searches all asset types. At this point "b" is on sprite 0 and obj_grand; obj_other
    // had it too but was cleared.
    RValue ids = Run("tag_get_asset_ids", {Text("b"), Num(-1)});
    ASSERT_EQ(RValue_GetKind(&ids), uint32_t(RVK_Array));
    ASSERT_EQ(ids.arr->length, 2);
    std::vector<uint64_t> handles = {ids.arr->items[0].bits, ids.arr->items[1].bits};
    // Sorted so that the check does not depend on the order of the search. The handle of the
    // object compares lower than that of the sprite.
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(handles[0], RefHandle_Make(REF_Object, 2));
    EXPECT_EQ(handles[1], RefHandle_Make(REF_Sprite, 0));
    RValue_Free(&ids);
    // Type 1 limits the search to sprites, so the tagged object drops out.
    RValue sprites = Run("tag_get_asset_ids", {Text("b"), Num(1)});
    ASSERT_EQ(sprites.arr->length, 1);
    EXPECT_EQ(sprites.arr->items[0].bits, RefHandle_Make(REF_Sprite, 0));
    RValue_Free(&sprites);
    EXPECT_EQ(Strings("tag_get_assets", {Num(5)}), "") << "a number is no tag list";
    EXPECT_EQ(Strings("tag_get_assets", {Text("b")}).find("obj_grand") != std::string::npos, true);
}

} // namespace

namespace {

// The frames struct lists the animated tiles only, each under its number, its entries up to the first 0.
TEST_F(AssetBuiltins, TilesetInfoListsTheAnimatedTilesUnderTheirNumbers) {
    TilesetInfo info;
    info.width = 64;
    info.tileCount = 7;
    info.framesPerTile = 3;
    info.frameLengthMicros = 250000;
    // Seven tiles with three entries each make 21, and the entries of tile t start at t * 3. The
    // still tiles must be written first, because the lines below replace some of these entries,
    // such as the 6 of tile 6 by 9.
    info.frames.assign(21, 0);
    for (int32_t t = 0; t < 7; ++t) info.frames[size_t(t) * 3] = t;   // still tiles (tile 0 starts with a 0)
    info.frames[15] = 5, info.frames[16] = 6, info.frames[17] = 7;      // tile 5: 5, 6, 7
    info.frames[3] = 1, info.frames[4] = 1;                             // tile 1 shows only itself
    info.frames[18] = 9;                                                // tile 6: 9, then the list ends at the 0
    RValue s = RValue_Undefined();
    Tileset_MakeInfoStruct(info, &s);
    // The length is held in microseconds and given in milliseconds: 250000 / 1000 = 250.
    EXPECT_EQ(RValue_GetReal(s.obj->FindProperty("frame_length_ms")), 250.0);
    EXPECT_EQ(RValue_GetReal(s.obj->FindProperty("width")), 64.0);
    ScriptObject* frames = s.obj->FindProperty("frames")->obj;
    // The list of tile 0 starts with 0 and is therefore empty, and that of tile 1 names no tile
    // but itself. Neither counts as animated, so neither has a property.
    EXPECT_EQ(frames->FindProperty("0"), nullptr);
    EXPECT_EQ(frames->FindProperty("1"), nullptr);
    RValue* five = frames->FindProperty("5");
    ASSERT_NE(five, nullptr);
    ASSERT_EQ(five->arr->length, 3);
    EXPECT_EQ(RValue_GetReal(&five->arr->items[2]), 7.0);
    RValue* six = frames->FindProperty("6");
    ASSERT_NE(six, nullptr);
    // One entry is enough when it names another tile: tile 6 shows tile 9, so it is listed with a
    // length of 1.
    EXPECT_EQ(six->arr->length, 1);
    // frames, five and six point into this struct, so it is freed after the last look at them.
    RValue_Free(&s);
    RValue none = Run("font_exists", {Num(-1)});
    EXPECT_EQ(RValue_GetReal(&none), 0);
}

} // namespace

namespace {

TEST_F(AssetBuiltins, SpriteBoxesSpeedsAndNineSlices) {
    // The box is normalised before it is stored: left 8, right 2 become 2 and 8; top 7, bottom 1 become 1 and 7.
    Run("sprite_collision_mask", {Num(0), Num(0), Num(2), Num(8), Num(7), Num(2), Num(1), Num(1), Num(0)});
    EXPECT_EQ(Number("sprite_get_bbox_mode", {Num(0)}), 2);
    EXPECT_EQ(Number("sprite_get_bbox_left", {Num(0)}), 2);
    EXPECT_EQ(Number("sprite_get_bbox_right", {Num(0)}), 8);
    EXPECT_EQ(Number("sprite_get_bbox_top", {Num(0)}), 1);
    EXPECT_EQ(Number("sprite_get_bbox_bottom", {Num(0)}), 7);
    // Modes 3 and -1 are ignored and not clamped: the 2 set by sprite_collision_mask stays.
    for (double mode : {3.0, -1.0}) {
        Run("sprite_set_bbox_mode", {Num(0), Num(mode)});
        EXPECT_EQ(Number("sprite_get_bbox_mode", {Num(0)}), 2) << mode;
    }
    Run("sprite_set_offset", {Num(0), Num(4), Num(-2)});
    EXPECT_EQ(Number("sprite_get_xoffset", {Num(0)}), 4);
    EXPECT_EQ(Number("sprite_get_yoffset", {Num(0)}), -2);
    Run("sprite_set_speed", {Num(0), Num(15), Num(7)});
    EXPECT_EQ(Number("sprite_get_speed", {Num(0)}), 15);
    // The speed type is kept as given, even a value like 7.
    EXPECT_EQ(Number("sprite_get_speed_type", {Num(0)}), 7);
    EXPECT_EQ(Number("sprite_set_cache_size_ext", {Num(0), Num(0), Num(9)}), 0);
    // Both results are freed further down, yet the sprite must still hold the struct after that,
    // until -1 removes it.
    RValue a = Run("sprite_get_nineslice", {Num(0)});
    RValue b = Run("sprite_get_nineslice", {Num(0)});
    ASSERT_EQ(RValue_GetKind(&a), uint32_t(RVK_Struct));
    EXPECT_EQ(a.obj, b.obj) << "the sprite keeps the struct it made";
    RValue_Free(&a);
    RValue_Free(&b);
    EXPECT_EQ(Number("sprite_set_nineslice", {Num(0), Num(5)}), -1);
    EXPECT_NE(Sprite_Data(0)->nineSlice, nullptr) << "a number other than -1 changes nothing";
    Run("sprite_set_nineslice", {Num(0), Num(-1)});
    EXPECT_EQ(Sprite_Data(0)->nineSlice, nullptr);
    // The index 0 does name a sprite, but the handle is typed as a font, so the type decides and
    // the answer is 0.
    EXPECT_EQ(Number("sprite_exists", {Ref(REF_Font, 0)}), 0);
    EXPECT_EQ(Number("object_exists", {Num(1)}), 1);
    // New sprites go to the end of the table, so its size beforehand is also the id that the next
    // sprite gets.
    const size_t before = g_SpriteTable.items.size();
    RValue none = Run("sprite_create_from_surface",
                      {Num(77), Num(0), Num(0), Num(0), Num(4), Num(0), Num(0), Num(0), Num(0)});
    EXPECT_EQ(none.bits, RefHandle_Make(REF_Sprite, uint32_t(-1)));
    EXPECT_EQ(g_SpriteTable.items.size(), before) << "an area of width 0 makes no sprite";
    // Surface 77 does not exist here either, but with a 4 by 4 area the call gets past the size
    // check and makes a sprite with no frames.
    RValue empty = Run("sprite_create_from_surface",
                       {Num(77), Num(0), Num(0), Num(4), Num(4), Num(0), Num(0), Num(0), Num(0)});
    EXPECT_EQ(empty.bits, RefHandle_Make(REF_Sprite, uint32_t(before))) << "no surface: a new, empty sprite";
    EXPECT_EQ(Number("sprite_get_number", {Num(double(before))}), 0);
    const double made = double(before);
    // Holds numbers only, so the same list can be passed again after Run has freed its copies.
    const std::vector<RValue> area = {Num(made), Num(77), Num(0), Num(0), Num(4), Num(4), Num(0), Num(0)};
    EXPECT_EQ(RunError("sprite_add_from_surface", area), "") << "a surface that does not exist gives no area to add";
    EXPECT_EQ(Number("sprite_get_number", {Num(made)}), 0);
    // Vector sprites are refused by name, whichever side of sprite_set_alpha_from_sprite they are on.
    Sprite_Data(int32_t(before))->kind = kSpriteKind_Vector;
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    } refusals[] = {
        {"sprite_add_from_surface", area, "sprite_add_from_surface: not supported with vector sprites"},
        {"sprite_set_alpha_from_sprite", {Num(made), Num(0)},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {Num(0), Num(made)},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
         "vector sprite"},
    };
    for (const auto& c : refusals) EXPECT_EQ(RunError(c.name, c.args), c.error) << c.name;
    Sprite_Data(int32_t(before))->kind = kSpriteKind_Bitmap;
    // Called through Run because Number would turn the bool into a number and hide its kind.
    RValue exists = Run("object_exists", {Num(1)});
    EXPECT_EQ(RValue_GetKind(&exists), uint32_t(RVK_Bool)) << "object_exists answers a bool";
}

// A skeleton sprite's atlas pages are prefetched or flushed page by page; a page without texture is reported and
// skipped, and the call answers -1 either way (in the _multi forms it ends the call).
TEST_F(AssetBuiltins, SkeletonSpritesHandleTheirAtlasPages) {
    const int32_t id = Sprite_CreateNew();
    CSprite* s = Sprite_Data(id);
    ASSERT_NE(s, nullptr);
    s->kind = kSpriteKind_Skeleton;
    // Capturing starts before the first call, since the reports go to standard output and all five
    // lines are compared together at the end.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Number("sprite_prefetch", {Num(id)}), -1);
    s->skeleton = new SkeletonSpriteData;
    // Two pages without textures: the prefetch has to report each of them and not stop at the
    // first.
    s->skeleton->pages.resize(2);
    EXPECT_EQ(Number("sprite_prefetch", {Num(id)}), -1);
    // The failing sprite comes first in the list, so the call ends before it gets to sprite 0.
    EXPECT_EQ(Number("sprite_flush_multi", {Reals({double(id), 0})}), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string missing = "sprite_prefetch: spine sprite does not have skeleton (sprite id " +
                                std::to_string(id) + ")\n";
    const std::string page = "sprite_prefetch: spine sprite atlas texture not valid (sprite id " +
                             std::to_string(id) + ")\n";
    const std::string flushed = "sprite_flush_multi: spine sprite atlas texture not valid (sprite id " +
                                std::to_string(id) + ")\n";
    // The search needs the five lines next to each other and in this order: one for the missing
    // skeleton, two from the prefetch, two from the flush. Other output may stand before or after
    // them.
    EXPECT_NE(out.find(missing + page + page + flushed + flushed), std::string::npos) << out;
}

} // namespace

namespace {

TEST_F(AssetBuiltins, AncestryFollowsParentsAndEndsOnALoop) {
    EXPECT_EQ(Number("object_is_ancestor", {Num(kGrand), Num(kBase)}), 1);
    EXPECT_EQ(Number("object_is_ancestor", {Num(kBase), Num(kBase)}), 0) << "an object is not its own ancestor";
    EXPECT_EQ(Number("object_is_ancestor", {Num(kBase), Num(kGrand)}), 0);
    // A parent chain that comes back to itself (a changed record) answers 0 instead of walking for ever.
    CObject* other = Object_FindByIndex(kOther);
    ASSERT_NE(other, nullptr);
    // The shortest loop there is: the object is its own parent. kBase is not in the chain, so the
    // walk can't end by finding it.
    other->parentIndex = kOther;
    EXPECT_EQ(Number("object_is_ancestor", {Num(kOther), Num(kBase)}), 0);
    // Takes the loop out again, so the calls below work on an ordinary record without a parent.
    other->parentIndex = -1;
    Run("object_set_solid", {Num(kOther), RValue_Bool(true)});
    EXPECT_EQ(Number("object_get_solid", {Num(kOther)}), 1);
    Run("object_set_mask", {Num(kOther), Num(0)});
    // The handle bits are compared, and not the index that Number gives, so the type must be right
    // too: a sprite for the mask, an object for the parent.
    RValue mask = Run("object_get_mask", {Num(kOther)});
    EXPECT_EQ(mask.bits, RefHandle_Make(REF_Sprite, 0));
    RValue parent = Run("object_get_parent", {Num(kChild)});
    EXPECT_EQ(parent.bits, RefHandle_Make(REF_Object, kBase));
    // An unknown id gives undefined here, while object_get_sprite raises for one in the error
    // table.
    EXPECT_EQ(TextResult("object_get_name", {Num(99)}), "<undefined>");
}

// A deleted font leaves its slot and its name empty (the name is freed with the font, not kept to the end); a
// second delete of the same id raises, and the id names no font from then on.
TEST_F(AssetBuiltins, DeletingAFontFreesItsNameAndASecondDeleteRaises) {
    g_FontTable.fonts.push_back(new CFont);
    // fonts and names are parallel lists, so both get an entry and share the index. The six bytes
    // are the five characters and the closing zero.
    g_FontTable.names.push_back(std::strcpy(new char[6], "fnt_a"));
    const double id = double(g_FontTable.fonts.size() - 1);
    EXPECT_EQ(TextResult("font_get_name", {Num(id)}), "fnt_a");
    EXPECT_EQ(Number("font_delete", {Num(id)}), 1);
    // The lists keep their length after the delete, so this index can still be read and later
    // fonts keep their ids.
    EXPECT_EQ(g_FontTable.names[size_t(id)], nullptr);
    EXPECT_EQ(RunError("font_delete", {Num(id)}), "Trying to delete non-existing font.");
    EXPECT_EQ(TextResult("font_get_name", {Num(id)}), "<undefined>");
    EXPECT_EQ(Number("font_exists", {Num(id)}), 0);
    // TearDown of this class does not touch the font table, so it is emptied here. The error table
    // expects "max is 0" for fonts, which a leftover slot would change.
    Font_FreeAll();
}

} // namespace
