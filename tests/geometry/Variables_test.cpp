// Built-in variables read and written through assembled code, with their side effects.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "datafile/GEN8.h"
#include "core/GameClock.h"
#include "game/ProgramEntry.h"
#include "input/InputState.h"
#include "builtins/InstanceVariables.h"
#include "rooms/layers/LayerOperations.h"
#include "script/RValue.h"
#include "tests/geometry/GeometryFixture.h"

namespace {

// Code text: "w NAME VALUE" writes, "wi NAME INDEX VALUE" writes an element, "r NAME" / "ri NAME INDEX" reads
// and returns; names are self's (instance variables) or "builtin." ones (globals). Values starting with '"' are
// strings.
std::string Write(const std::string& var, const std::string& value) {
    // The first character picks the route: "Ships: " in quotes is pushed as a string, 2.5 as a
    // double. Both are converted to a variable value before the pop.
    if (value[0] == '"') return "    push.s " + value + "\n    conv.s.v\n    pop.v.v " + var + "\n";
    return "    push.d " + value + "\n    conv.d.v\n    pop.v.v " + var + "\n";
}
std::string WriteAt(const std::string& var, int index, const std::string& value) {
    std::string s = value[0] == '"' ? "    push.s " + value + "\n    conv.s.v\n" : "    push.d " + value + "\n    conv.d.v\n";
    // For an indexed write the value goes on the stack first and the index on top of it: alarm,
    // 12, "5" pushes 5 and then 12.
    return s + "    push.i " + std::to_string(index) + "\n    pop.v.v " + var + "[]\n";
}
std::string Read(const std::string& var) { return "    push.v " + var + "\n    ret.v\n"; }
std::string ReadAt(const std::string& var, int index) {
    return "    push.i " + std::to_string(index) + "\n    push.v " + var + "[]\n    ret.v\n";
}

class VariablesTest : public GeometryTest {
  protected:
    // One code block "c" of the given body, loaded and run with self; the result and the error text.
    RValue Do(const std::string& body, CInstance* self, std::string* error = nullptr, std::vector<RValue> args = {}) {
        // The added ending returns 0 for a body that only writes; a body ending in Read returns
        // before reaching it. Each call loads the code anew, but the instance passed as self keeps
        // its state from one call to the next.
        if (!Load(".code c\n" + body + "    push.i.e 0\n    conv.i.v\n    ret.v\n")) return RValue_Unset();
        return Run("c", self, error, std::move(args));
    }
    double Real(const std::string& body, CInstance* self, std::vector<RValue> args = {}) {
        std::string err;
        RValue r = Do(body, self, &err, std::move(args));
        // Checking the error here means that a write whose result a test ignores still fails the
        // test if it raises one.
        EXPECT_EQ(err, "") << body;
        // The number is taken out before the value is freed.
        const double d = RValue_GetReal(&r);
        RValue_Free(&r);
        return d;
    }
    std::string Error(const std::string& body, CInstance* self, std::vector<RValue> args = {}) {
        std::string err;
        RValue r = Do(body, self, &err, std::move(args));
        RValue_Free(&r);
        return err;
    }
};

// All bits set stands for a value that is not a reference, so a wrong kind shows up as a mismatch
// instead of comparing unrelated bits.
uint64_t RefOf(const RValue& v) { return RValue_GetKind(&v) == RVK_Ref ? v.bits : ~0ull; }

TEST_F(VariablesTest, RegistrationOrderGivesTheIds) {
    // An id is the variable's place in the table. Instance variables take 0 to 90 and globals
    // start at 91, so inserting a variable in the middle shifts the ones after it and fails here.
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("speed"), 9);
    EXPECT_EQ(Variable_BuiltIn_Find("alarm"), 16);
    EXPECT_EQ(Variable_BuiltIn_Find("drawn_by_sequence"), 90);
    EXPECT_EQ(g_BuiltinInstanceVariableCount, kInstanceVariableCount);
    EXPECT_EQ(Variable_BuiltIn_Find("argument_relative"), 91);
    EXPECT_EQ(Variable_BuiltIn_Find("argument15"), 91 + 17);
    EXPECT_GT(Variable_BuiltIn_Find("wallpaper_subscription_data"), Variable_BuiltIn_Find("os_type"));
    EXPECT_FALSE(g_BuiltinVariables[Variable_BuiltIn_Find("bbox_left")].settable);
    EXPECT_TRUE(g_BuiltinVariables[Variable_BuiltIn_Find("room")].settable);
}

TEST_F(VariablesTest, PositionWritesMoveTheBox) {
    CInstance* i = Make(100, 100, AddSprite(32, 32, 16, 16));
    Compute_BoundingBox(i, false);
    // The expected value is 0.1 narrowed to float and widened again, which differs from the double
    // 0.1, so a field kept in double precision would fail.
    EXPECT_DOUBLE_EQ(Real(Write("self.x", "0.1") + Read("self.x"), i), double(0.1f)) << "stored as f32";
    EXPECT_TRUE(i->instanceFlags & kInstanceFlag_BBoxDirty) << "setting x marks the box stale";
    // The left edge is x minus the sprite origin: 0.1 - 16 = -15.9.
    EXPECT_FLOAT_EQ(Real(Read("self.bbox_left"), i), 0.1f - 16);
    EXPECT_FALSE(i->instanceFlags & kInstanceFlag_BBoxDirty) << "reading an edge recomputes it";
    // With y at -4 and the origin at 16 the top is -20, and 32 pixels of height put the bottom at
    // 12.
    EXPECT_FLOAT_EQ(Real(Write("self.y", "-4") + Read("self.bbox_bottom"), i), 12);
}

TEST_F(VariablesTest, MotionCoupling) {
    CInstance* i = Make(0, 0);
    // Direction 90 points up the screen, where y decreases, so speed 2 becomes vspeed -2. The
    // comparison with 0 is exact, so a tiny rounding remainder in hspeed would fail.
    EXPECT_EQ(Real(Write("self.direction", "90") + Write("self.speed", "2") + Read("self.hspeed"), i), 0);
    EXPECT_EQ(i->vspeed, -2.0f) << "setting speed changes hspeed and vspeed";
    // Coupling also runs the other way: the components (-1, 0) give direction 180 and speed 1.
    EXPECT_EQ(Real(Write("self.hspeed", "-1") + Write("self.vspeed", "0") + Read("self.direction"), i), 180);
    EXPECT_EQ(i->speed, 1.0f);
    // Directions are brought into one turn: -90 + 360 = 270, and 720 becomes 0.
    EXPECT_EQ(Real(Write("self.direction", "-90") + Read("self.direction"), i), 270);
    EXPECT_EQ(Real(Write("self.direction", "720") + Read("self.direction"), i), 0);
    EXPECT_EQ(Real(Write("self.gravity_direction", "720") + Read("self.gravity_direction"), i), 720)
        << "gravity_direction is not reduced";
}

TEST_F(VariablesTest, ReadOnlyVariablesRefuseWrites) {
    CInstance* i = Make(0, 0);
    for (const char* name : {"bbox_left", "id", "image_number", "path_index", "phy_mass", "managed"}) {
        const std::string err = Error(Write(std::string("self.") + name, "1"), i);
        // Only part of the message is matched, because it carries other text around this phrase.
        EXPECT_NE(err.find(std::string("unable to set built in variable ") + name), std::string::npos) << err;
    }
    const std::string err = Error(Write("builtin.fps", "1"), i);
    EXPECT_NE(err.find("unable to set built in variable fps"), std::string::npos) << err;
}

TEST_F(VariablesTest, AlarmsAndIndices) {
    CInstance* i = Make(0, 0);
    // An index outside the alarm slots falls back to slot 0 instead of raising an error, for 12 as
    // well as for -1.
    Real(WriteAt("self.alarm", 12, "5"), i);
    EXPECT_EQ(i->alarm[0], 5) << "alarm[12] is alarm 0";
    EXPECT_EQ(Real(ReadAt("self.alarm", -1), i), 5);
    EXPECT_EQ(Real(Read("self.alarm"), i), 5) << "no index reads alarm 0";
    // Fractions are cut toward zero: 2.9 becomes 2 and -2.9 becomes -2, where rounding down would
    // give -3.
    Real(WriteAt("self.alarm", 3, "2.9"), i);
    EXPECT_EQ(i->alarm[3], 2);
    Real(WriteAt("self.alarm", 3, "-2.9"), i);
    EXPECT_EQ(i->alarm[3], -2);
}

TEST_F(VariablesTest, RoundedFlags) {
    CInstance* i = Make(0, 0);
    // The flags do not share one rule for turning a number into on or off. Solid takes -1 as on,
    // while timeline_running takes it as off. The cases run in order on one instance, so a flag
    // can start from what an earlier case left.
    struct {
        const char* var;
        const char* value;
        uint32_t flag;
        bool on;
    } cases[] = {
        {"self.solid", "1", kInstanceFlag_Solid, true},       {"self.solid", "0.5", kInstanceFlag_Solid, false},
        {"self.solid", "-1", kInstanceFlag_Solid, true},      {"self.visible", "0.4", kInstanceFlag_Visible, false},
        {"self.visible", "1.5", kInstanceFlag_Visible, true}, {"self.persistent", "2", kInstanceFlag_Persistent, true},
        {"self.timeline_running", "0.6", kInstanceFlag_TimelineRunning, true},
        {"self.timeline_running", "-1", kInstanceFlag_TimelineRunning, false},
        {"self.timeline_loop", "1", kInstanceFlag_TimelineLoops, true},
        {"self.drawn_by_sequence", "0.4", kInstanceFlag_DrawnBySequence, false},
    };
    for (const auto& c : cases) {
        Real(Write(c.var, c.value), i);
        EXPECT_EQ((i->instanceFlags & c.flag) != 0, c.on) << c.var << " = " << c.value;
        // The read gives exactly 0 or 1 whatever was written: solid set to -1 reads back as 1.
        EXPECT_EQ(Real(Read(c.var), i), c.on ? 1 : 0) << c.var;
    }
    // Turning solid on marks the box.
    i->instanceFlags &= ~kInstanceFlag_BBoxDirty;
    // Solid is still on from the -1 case above, so the box is marked even when the flag does not
    // change.
    Real(Write("self.solid", "1"), i);
    EXPECT_TRUE(i->instanceFlags & kInstanceFlag_BBoxDirty);
}

TEST_F(VariablesTest, ImageSingleAndImageIndex) {
    CInstance* i = Make(0, 0);
    i->image_index = 2;
    // A negative image_single restarts the animation at speed 1 and keeps the current frame; 3
    // selects frame 3 and stops it with speed 0.
    Real(Write("self.image_single", "-1"), i);
    EXPECT_EQ(i->image_speed, 1.0f);
    EXPECT_EQ(i->image_index, 2.0f);
    Real(Write("self.image_single", "3"), i);
    EXPECT_EQ(i->image_index, 3.0f);
    EXPECT_EQ(i->image_speed, 0.0f);
    EXPECT_EQ(Real(Read("self.image_single"), i), 3);
    Real(Write("self.image_speed", "0.5"), i);
    // While image_speed is not 0 the read gives -1 rather than the frame, which is still 3.
    EXPECT_EQ(Real(Read("self.image_single"), i), -1);
    i->pendingFrameOffset = 8;
    Real(Write("self.image_index", "1.25"), i);
    EXPECT_EQ(i->pendingFrameOffset, 0.0f) << "assigning image_index resets the wrapped-frame count";
    EXPECT_EQ(Real(Read("self.sprite_width"), i), 0) << "no sprite";
}

TEST_F(VariablesTest, SpriteAndMaskIndexTakeSpriteReferences) {
    // The sprite is 20 by 10 with its origin at (5, 5) and has 3 frames, which the checks below
    // rely on.
    const int32_t s = AddSprite(20, 10, 5, 5, 0, 3);
    CInstance* i = Make(0, 0);
    Real(Write("self.sprite_index", std::to_string(s)), i);
    EXPECT_EQ(i->sprite_index, s);
    RValue r = Do(Read("self.sprite_index"), i);
    // A plain number was written, yet the read returns a typed sprite reference to the same index.
    EXPECT_EQ(RefOf(r), RefHandle_Make(REF_Sprite, s));
    EXPECT_EQ(Real(Read("self.image_number"), i), 3);
    // Scale applies to both the size and the origin: 20 * 2 = 40 wide and 5 * 2 = 10 for the
    // offset.
    Real(Write("self.image_xscale", "2"), i);
    EXPECT_EQ(Real(Read("self.sprite_width"), i), 40);
    EXPECT_EQ(Real(Read("self.sprite_xoffset"), i), 10);
    // Earlier writes may have left the box marked, so the flag is cleared to show that mask_index
    // sets it.
    i->instanceFlags &= ~kInstanceFlag_BBoxDirty;
    Real(Write("self.mask_index", std::to_string(s)), i);
    EXPECT_EQ(i->mask_index, s);
    EXPECT_TRUE(i->instanceFlags & kInstanceFlag_BBoxDirty);
    Real(Write("self.image_blend", "-1"), i);
    EXPECT_EQ(i->image_blend, 0xffffffffu) << "negative numbers wrap";
}

TEST_F(VariablesTest, PathAndTimelineDefaultsWithoutARecord) {
    CInstance* i = Make(0, 0);
    // With no path record the reads answer with fixed defaults, here a path reference holding -1.
    RValue r = Do(Read("self.path_index"), i);
    EXPECT_EQ(RefOf(r), RefHandle_Make(REF_Path, static_cast<uint32_t>(-1)));
    EXPECT_EQ(Real(Read("self.path_scale"), i), 1);
    EXPECT_EQ(Real(Read("self.timeline_index"), i), -1);
    EXPECT_EQ(Real(Read("self.timeline_position"), i), -1);
    EXPECT_EQ(Real(Read("self.timeline_speed"), i), -1);
    EXPECT_EQ(i->pathRecord, nullptr) << "reads make no record";
    // The first write creates the record, and its starting values are not the defaults read
    // before: path_scale read as 1 but the record holds 0, and timeline_speed read as -1 but the
    // record holds 1.
    Real(Write("self.path_speed", "3"), i);
    ASSERT_NE(i->pathRecord, nullptr);
    EXPECT_EQ(i->pathRecord->pathIndex, -1);
    EXPECT_EQ(i->pathRecord->pathScale, 0.0f);
    EXPECT_EQ(i->pathRecord->timelineSpeed, 1.0f);
    // Positions are limited to 0 through 1, so 1.5 becomes 1 and -0.5 becomes 0.
    EXPECT_EQ(Real(Write("self.path_position", "1.5") + Read("self.path_position"), i), 1);
    EXPECT_EQ(Real(Write("self.path_position", "-0.5") + Read("self.path_position"), i), 0);
    EXPECT_EQ(Real(Write("self.path_endaction", "2.5") + Read("self.path_endaction"), i), 2);
}

TEST_F(VariablesTest, DepthAndLayer) {
    CRoom* room = EnterRoom();
    (void)room;
    CInstance* i = Make(0, 0);
    // The field is set directly so that the starting depth does not go through the setter and its
    // queue.
    i->depth = 5;
    // The queue length is compared with a starting count because other entries may already be in
    // it.
    const int32_t before = DepthChangeQueueCount;
    Real(Write("self.depth", "5"), i);
    EXPECT_EQ(DepthChangeQueueCount, before) << "an unchanged depth queues nothing";
    Real(Write("self.depth", "7"), i);
    EXPECT_EQ(i->depth, 7.0f);
    EXPECT_EQ(DepthChangeQueueCount, before + 1);
    // The entry is taken out again so that the instance does not stay queued after the check.
    Layer_RemoveFromDepthChangeQueue(i);
    i->instanceFlags |= kInstanceFlag_OnUILayer;
    EXPECT_EQ(Error(Write("self.depth", "9"), i), "Can't set depth on instance on ui layers");
    EXPECT_EQ(i->depth, 7.0f);
    i->instanceFlags &= ~kInstanceFlag_OnUILayer;
    // A layer id that does not exist is stored, and the instance is on no layer.
    Real(Write("self.layer", "12345"), i);
    // The raw number stays in the field, but the read looks the layer up, finds none and returns a
    // reference to -1.
    EXPECT_EQ(i->layer, 12345);
    RValue r = Do(Read("self.layer"), i);
    EXPECT_EQ(RefOf(r), RefHandle_Make(REF_Layer, static_cast<uint32_t>(-1)));
    EXPECT_EQ(Real(Read("self.on_ui_layer"), i), 0);
}

TEST_F(VariablesTest, IdentityAndAsyncData) {
    CInstance* i = Make(0, 0);
    RValue r = Do(Read("self.id"), i);
    EXPECT_EQ(RefOf(r), RefHandle_Make(REF_Instance, static_cast<uint32_t>(i->id)));
    r = Do(Read("self.async_load"), i);
    // With no asynchronous event running, the map reference holds -1.
    EXPECT_EQ(RefOf(r), RefHandle_Make(REF_DsMap, static_cast<uint32_t>(-1)));
    EXPECT_EQ(Real(Read("self.webgl_enabled"), i), 1);
    r = Do(Read("self.sequence_instance"), i);
    EXPECT_EQ(RValue_GetKind(&r), RVK_Undefined);
}

// ---- globals ----

TEST_F(VariablesTest, ArgumentsOfTheRunningCode) {
    CInstance* i = Make(0, 0);
    // The list is passed by value, so each run starts with 10 and 20 again, whatever an earlier
    // run wrote.
    const std::vector<RValue> two = {RValue_Real(10), RValue_Real(20)};
    EXPECT_EQ(Real(Read("builtin.argument_count"), i, two), 2);
    EXPECT_EQ(Real(Read("builtin.argument1"), i, two), 20);
    EXPECT_EQ(Real(ReadAt("builtin.argument", 0), i, two), 10);
    // The two forms differ past the end of the list: argument2 quietly gives undefined, while
    // argument[2] raises an error.
    RValue r = Do(Read("builtin.argument2"), i, nullptr, two);
    EXPECT_EQ(RValue_GetKind(&r), RVK_Undefined) << "argument2 past the count is undefined";
    EXPECT_NE(Error(ReadAt("builtin.argument", 2), i, two)
                  .find("illegal access of argument, argument is not provided to script"),
              std::string::npos);
    // The write and the read share one block because a changed argument lasts only for that run.
    EXPECT_EQ(Real(Write("builtin.argument1", "7") + Read("builtin.argument1"), i, two), 7);
    // Writes beyond the argument list are refused rather than landing outside it.
    EXPECT_NE(Error(Write("builtin.argument5", "1"), i, two).find("illegal access of argument"), std::string::npos);
    EXPECT_NE(Error(WriteAt("builtin.argument", 3, "1"), i, two).find("illegal access of argument"),
              std::string::npos);
}

TEST_F(VariablesTest, ConstantsAndIdentity) {
    CInstance* i = Make(0, 0);
    RValue r = Do(Read("builtin.NaN"), i);
    // NaN is not equal to itself, so the bit pattern is compared instead of the number.
    EXPECT_EQ(r.bits, 0x7FF8000000000000ull);
    EXPECT_EQ(Real(Read("builtin.infinity"), i), INFINITY);
    r = Do(Read("builtin.pointer_null"), i);
    EXPECT_EQ(RValue_GetKind(&r), RVK_Ptr);
    EXPECT_EQ(r.ptr, nullptr);
    r = Do(Read("builtin.undefined"), i);
    EXPECT_EQ(RValue_GetKind(&r), RVK_Undefined);
    r = Do(Read("builtin.caption_score"), i);
    // This has to be an ASSERT, since the next check reads r.str, which is meaningful only for a
    // string.
    ASSERT_EQ(RValue_GetKind(&r), RVK_String);
    // The space and the apostrophe at the end belong to the default text.
    EXPECT_STREQ(ScriptString_Text(r.str), "Score: '");
    // A string result is freed before r is reused, because the next assignment would overwrite the
    // only handle to it.
    RValue_Free(&r);
    r = Do(Write("builtin.caption_lives", "\"Ships: \"") + Read("builtin.caption_lives"), i);
    EXPECT_STREQ(ScriptString_Text(r.str), "Ships: ");
    RValue_Free(&r);
    r = Do(Read("builtin.font_texture_page_size"), i);
    EXPECT_EQ(RValue_GetKind(&r), RVK_Int64);
    EXPECT_EQ(r.i64, 1024);
}

TEST_F(VariablesTest, ScoreLivesHealthAndTransitions) {
    CInstance* i = Make(0, 0);
    // Halves go to the even neighbour, so score 2.5 gives 2 and lives 3.5 gives 4, while health
    // keeps its fraction.
    EXPECT_EQ(Real(Write("builtin.score", "2.5") + Read("builtin.score"), i), 2) << "ties to even";
    EXPECT_EQ(Real(Write("builtin.lives", "3.5") + Read("builtin.lives"), i), 4);
    EXPECT_EQ(Real(Write("builtin.health", "0.25") + Read("builtin.health"), i), 0.25) << "not rounded";
    // Writes to the transition variables are accepted without an error but have no effect; both
    // still read 0.
    EXPECT_EQ(Real(Write("builtin.transition_kind", "3") + Read("builtin.transition_kind"), i), 0);
    EXPECT_EQ(Real(Write("builtin.transition_steps", "9") + Read("builtin.transition_steps"), i), 0);
    // The flag starts false so that the write alone can turn it on. Even writing 0 to show_score
    // sets it.
    g_GameStatus.scoreShown = false;
    EXPECT_EQ(Real(Write("builtin.show_score", "0") + Read("builtin.show_score"), i), 0);
    EXPECT_TRUE(g_GameStatus.scoreShown);
}

TEST_F(VariablesTest, RoomSpeedAndRoomFields) {
    CInstance* i = Make(0, 0);
    EXPECT_EQ(Real(Read("builtin.room_width"), i), -1) << "no room";
    EXPECT_EQ(Real(Read("builtin.instance_count"), i), -1);
    // The check uses the rounded value and the store uses the original: 0.4 rounds to 0 and is
    // refused, while 0.6 rounds to 1, passes and is kept as 0.6.
    EXPECT_EQ(Error(Write("builtin.room_speed", "0.4"), i), "Trying to set the room speed to a value <= 0.");
    Real(Write("builtin.room_speed", "0.6"), i);
    EXPECT_DOUBLE_EQ(GameSpeed_Get(), 0.6);
    // The speed is global, so 0.6 would otherwise stay in force for the code that follows.
    GameSpeed_Set(30);
    // view_surface_id and view_camera need a room: without one they read -1 and 0, and writes do nothing.
    EXPECT_EQ(Real(ReadAt("builtin.view_surface_id", 0), i), -1);
    EXPECT_EQ(Real(WriteAt("builtin.view_camera", 0, "4") + ReadAt("builtin.view_camera", 0), i), 0);
    EXPECT_EQ(Real(ReadAt("builtin.view_xview", 0), i), -1);

    CRoom* room = EnterRoom();
    Real(Write("builtin.room_width", "800.5"), i);
    EXPECT_EQ(room->width, 800);
    // View indices outside the range fall back to view 0 for writes and reads alike, as with
    // alarms.
    Real(WriteAt("builtin.view_xview", 9, "12.5"), i);
    EXPECT_EQ(room->views[0]->xview, 12.5f) << "view 9 addresses view 0";
    EXPECT_EQ(Real(ReadAt("builtin.view_xview", 9), i), 12.5);
    Real(WriteAt("builtin.view_camera", 2, "4"), i);
    EXPECT_EQ(room->views[2]->cameraID, 4);
    RValue r = Do(Write("builtin.room_caption", "\"Level\"") + Read("builtin.room_caption"), i);
    EXPECT_STREQ(ScriptString_Text(r.str), "Level");
    RValue_Free(&r);
    // The instance is added to the room's active list by hand, since instance_count and
    // instance_id work from that list.
    RoomInstanceList_Append(&room->activeInstances, i);
    EXPECT_EQ(Real(Read("builtin.instance_count"), i), 1);
    r = Do(ReadAt("builtin.instance_id", 0), i);
    EXPECT_EQ(RefOf(r), RefHandle_Make(REF_Instance, static_cast<uint32_t>(i->id)));
    // An index past the end of the list gives a reference to -4 instead of an error.
    r = Do(ReadAt("builtin.instance_id", 1), i);
    EXPECT_EQ(RefOf(r), RefHandle_Make(REF_Instance, static_cast<uint32_t>(-4)));
}

TEST_F(VariablesTest, InputState) {
    // Input state is global, so it is reset here and again at the end to keep tests independent.
    InputState_Reset();
    CInstance* i = Make(0, 0);
    // Slot 0 stands for button 1, which is what the read returns while the out-of-range 7 is
    // ignored. Writing 3 is accepted and takes precedence over the held button.
    g_InputState.frame.mouseButton[0] = 1;
    EXPECT_EQ(Real(Write("builtin.mouse_button", "7") + Read("builtin.mouse_button"), i), 1);
    EXPECT_EQ(Real(Write("builtin.mouse_button", "3") + Read("builtin.mouse_button"), i), 3);
    g_InputState.frame.currentKey = 65;
    // 300 is not accepted as a key, so the read still gives the frame's key 65.
    EXPECT_EQ(Real(Write("builtin.keyboard_key", "300") + Read("builtin.keyboard_key"), i), 65);
    Real(Write("builtin.keyboard_lastkey", "40"), i);
    // The write goes to the live state and changes only lastKey; currentKey there stays 0.
    EXPECT_EQ(g_InputState.live.lastKey, 40);
    EXPECT_EQ(g_InputState.live.currentKey, 0);
    // Only the first character of the string is kept. It takes two bytes in UTF-8, C3 A9, but is
    // stored as the single code point E9 and encoded again when read.
    RValue r = Do(Write("builtin.keyboard_lastchar", "\"\xC3\xA9t\xC3\xA9\"") + Read("builtin.keyboard_lastchar"), i);
    EXPECT_STREQ(ScriptString_Text(r.str), "\xC3\xA9");
    EXPECT_EQ(g_InputState.live.lastChar, 0xE9u);
    RValue_Free(&r);
    const std::string longText(2000, 'k');
    r = Do(Write("builtin.keyboard_string", "\"" + longText + "\"") + Read("builtin.keyboard_string"), i);
    // Of the 2000 characters 1024 are kept, in slots 0 to 1023, and slot 1024 holds the
    // terminating zero.
    EXPECT_EQ(std::strlen(ScriptString_Text(r.str)), 1024u);
    EXPECT_EQ(g_InputState.live.typedText[1023], uint32_t('k'));
    EXPECT_EQ(g_InputState.live.typedText[1024], 0u);
    RValue_Free(&r);
    InputState_Reset();
}

TEST_F(VariablesTest, ErrorsAndCacheDirectory) {
    CInstance* i = Make(0, 0);
    g_ErrorOccurred = false;
    // Here 0.5 already counts as true, unlike solid, where 0.5 leaves the flag off.
    EXPECT_EQ(Real(Write("builtin.error_occurred", "0.5") + Read("builtin.error_occurred"), i), 1);
    RValue r = Do(Write("builtin.error_last", "\"boom\"") + Read("builtin.error_last"), i);
    EXPECT_STREQ(ScriptString_Text(r.str), "boom");
    RValue_Free(&r);

    // The loaded game's general information gives the project name: set it after loading.
    ASSERT_TRUE(Load(".code c\n" + Read("builtin.cache_directory")));
    // Only the pointer is saved, which is enough because the test swaps the pointer and leaves the
    // text alone.
    const char* saved = g_GeneralInfo.gameName;
    g_GeneralInfo.gameName = "tavell_geometry_cache_test";
    // The cached path has to be dropped, otherwise a path made under an earlier name could be
    // returned.
    Game_ResetCacheDirectory();
    // Two runs must give the same path. Run is called directly because loading again would replace
    // the name set above.
    RValue a = Run("c", i);
    RValue b = Run("c", i);
    ASSERT_EQ(RValue_GetKind(&a), RVK_String);
    const std::string path = ScriptString_Text(a.str);
    EXPECT_EQ(path, ScriptString_Text(b.str));
    EXPECT_NE(path.find("/tavell_geometry_cache_test/"), std::string::npos) << path;
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // remove deletes a directory only when it is empty, so this clears what reading the variable
    // created and nothing more.
    std::filesystem::remove(path);
    RValue_Free(&a);
    RValue_Free(&b);
    // A project name that would leave the temporary folder makes no cache directory.
    g_GeneralInfo.gameName = "../escape";
    Game_ResetCacheDirectory();
    r = Run("c", i);
    EXPECT_EQ(RValue_GetKind(&r), RVK_Undefined);
    // The old name goes back before the reset, so the next cache path is built from it and not
    // from the test's name.
    g_GeneralInfo.gameName = saved;
    Game_ResetCacheDirectory();
}

}  // namespace

namespace {

TEST_F(VariablesTest, WorkingDirectoryFromTheDataFilePath) {
    // The data path is global and is overwritten below, so it is saved and put back at the end.
    const std::string saved = g_GameDataPath;
    const struct {
        const char* path;
        const char* dir;
    } cases[] = {{"/games/run/data.win", "/games/run/"}, {"data.win", ""}, {"/data.win", ""},
                 {"C:\\games\\data.win", "C:\\games\\"}};
    for (const auto& c : cases) {
        // The directory is worked out only while it is empty, so it is cleared before each case.
        g_WorkingDirectory.clear();
        g_GameDataPath = c.path;
        Game_InitWorkingDirectory();
        // The result runs up to and including the last slash or backslash: /games/run/data.win
        // gives /games/run/. A bare file name, or one whose only separator is the first character,
        // gives an empty string.
        EXPECT_EQ(g_WorkingDirectory, c.dir) << c.path;
    }
    g_GameDataPath = "/other/data.win";
    // The directory still holds the last case's value, so this second call must leave it alone.
    Game_InitWorkingDirectory();
    EXPECT_EQ(g_WorkingDirectory, "C:\\games\\") << "set once";
    // Clearing it lets a later call work the directory out again from the restored path.
    g_WorkingDirectory.clear();
    g_GameDataPath = saved;
}

}  // namespace
