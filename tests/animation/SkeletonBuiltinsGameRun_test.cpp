// The skeleton built-ins that steer an instance's tracks, make and replace attachments, colour slots, read bounds
// and slots at a point and list a skeleton sprite's contents, in a game run through the built player: an instance
// of a writer-made skeleton sprite (two bones, a slot "body" showing a region, a slot "hit" with a 20 x 20 box, a
// one-second animation "move" firing the event "step" at half a second) calls them from its Step; an instance
// without a skeleton gets their defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/RoomRun.h"
#include "tests/game/ScriptedObject.h"
#include "tests/sprites/SpriteGameRun.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/SkeletonSamples.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace {

using namespace sprite_game_run;

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

class SkeletonBuiltinsGameRun : public SpriteGameRun {
  protected:
    // The skeleton sprite (sprite 0) on a 16 x 16 atlas page, red above and green below, and a 4 x 4 bitmap sprite
    // (sprite 1) of the page's red corner; the objects' scripts; the game ends when a script calls game_end.
    // With frames, the game ends once that many frames are drawn.
    EntryRunResult RunGame(const std::vector<ScriptedObject>& objects, const std::vector<RoomInstanceSpec>& instances,
                           int frames = 0) {
        GameDataWriter w;
        w.general.gameName = "SkeletonBuiltins";
        std::vector<uint32_t> px(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) px[size_t(y) * 16 + size_t(x)] = y < 8 ? kRed : kGreen;
        const int page = w.AddTexturePage(16, 16, PNG_EncodeRGBA(px.data(), 16, 16));
        const TexturePageEntries list = TexturePageEntries_Add(
            w, {TPESpec::Rect(0, 0, 16, 16, int16_t(page)), TPESpec::Rect(0, 0, 4, 4, int16_t(page))});
        SpriteSpec skeleton;
        skeleton.name = "spr_skeleton";
        skeleton.kind = 2;
        skeleton.width = skeleton.height = 20;
        skeleton.skeletonTextures = {0};
        skeleton.skeletonJson = SkeletonSample_Json();
        skeleton.atlasText = SkeletonSample_Atlas();
        skeleton.atlasPages = {{16, 16, 0}};
        SpriteChunk_Add(w, list, {skeleton, SpriteSpec::Bitmap("spr_patch", 4, 4, {1})});
        return Run(w, "", GameRun_ScriptedObjects(w, objects), instances, frames > 0, frames);
    }
};

// Tracks: event frames at the game's 30 frames a second, set with its loop flag, frame and position (a position
// reduced to its fraction), finished once the instance's frame carries a non-looping track past its end, and
// cleared.
TEST_F(SkeletonBuiltinsGameRun, TracksAreSetPositionedFinishedAndCleared) {
    const std::string step = R"(
print(skeleton_animation_get_event_frames("move", "step"))
print(skeleton_animation_get_event_frames("move", "nothing"))
print(skeleton_animation_set_ext("move", 0, false))
print(skeleton_animation_is_looping(0))
print(skeleton_animation_set_ext("move", 1, true))
print(skeleton_animation_is_looping(1))
print(skeleton_animation_is_looping(5))
skeleton_animation_set_frame(0, 15)
print(skeleton_animation_get_position(0))
skeleton_animation_set_position(0, 1.25)
print(skeleton_animation_get_frame(0))
skeleton_animation_set_position(0, -0.25)
print(skeleton_animation_get_frame(0))
skeleton_animation_set_position(0, 1)
print(skeleton_animation_get_frame(0))
print(skeleton_animation_is_finished(0))
skeleton_animation_set_frame(0, 29.5)
print(skeleton_animation_is_finished(0))
asm push.i 31
asm conv.i.v
asm pop.v.v self.image_index
print(skeleton_animation_is_finished(0))
print(skeleton_animation_clear(1))
print(skeleton_animation_get_ext(1))
print(skeleton_animation_is_looping(1))
print(skeleton_animation_get())
print("done")
game_end()
)";
    const EntryRunResult r = RunGame({{"obj_body", {{EVENT_STEP, 0, step}}, 0}}, {At(0, 20, 24, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    // Position 1.25 is frame 7 of the 30 (0.25 x 30, truncated), -0.25 frame 22, 1 frame 0.
    RoomRun_ExpectBlock(r, {"[ 15 ]", "WARNING: Could not find event with name \"nothing\" in animation \"move\"",
                            "[ -1 ]", "1", "0", "1", "1", "0", "0.50", "7", "22", "0", "0", "0", "1", "0", "", "0",
                            "move", "done"});
}

// Attachments made from a bitmap sprite and replaced, slots coloured and read back, the bounds and the slots at a
// point, and the lists of the sprite's slots and skins. A skeleton sprite is no attachment; a bitmap sprite is
// no skeleton to list.
TEST_F(SkeletonBuiltinsGameRun, AttachmentsSlotsBoundsAndListsAnswerFromTheSkeleton) {
    const std::string step = R"(
print(skeleton_attachment_create_color("patch", 1, 0, 0, 0, 1, 1, 0, 255, 0.5))
print(skeleton_attachment_exists("patch"))
print(skeleton_attachment_replace("patch", 1, 0, 1, 1, 1, 1, 0))
print(skeleton_attachment_replace_color("patch", 1, 0, 0, 0, 1, 1, 0, 65280, 1))
print(skeleton_attachment_replace_colour("patch", 1, 0, 0, 0, 1, 1, 0, 65280, 1))
print(skeleton_attachment_create_color("bad", 0, 0, 0, 0, 1, 1, 0, 255, 1))
print(skeleton_attachment_replace("bad", 1, -1, 0, 0, 1, 1, 0))
print(skeleton_attachment_exists("bad"))
print(skeleton_slot_color_set("body", 255, 0.5))
print(skeleton_slot_color_get("body"))
print(skeleton_slot_alpha_get("body"))
print(skeleton_slot_colour_set("body", 65280, 1))
print(skeleton_slot_color_get("body"))
print(skeleton_slot_color_get("missing"))
print(skeleton_collision_draw_set(true))
hits = ds_list_create()
skeleton_find_slot(20, 24, hits)
print(ds_list_size(hits))
print(ds_list_find_value(hits, 0))
print(ds_list_find_value(hits, 1))
print(skeleton_get_bounds(0))
print(skeleton_get_bounds(1))
skeleton_find_slot(60, 5, hits)
print(ds_list_size(hits))
data = ds_list_create()
print(skeleton_slot_data(0, data))
print(ds_list_size(data))
body = ds_list_find_value(data, 0)
print(ds_map_find_value(body, "name"))
print(ds_map_find_value(body, "bone"))
print(ds_map_find_value(body, "attachment"))
slots = ds_list_create()
skeleton_slot_list(0, slots)
print(ds_list_size(slots))
print(ds_list_find_value(slots, 1))
skins = ds_list_create()
skeleton_skin_list(0, skins)
print(ds_list_size(skins))
print(ds_list_find_value(skins, 0))
print("listed")
skeleton_slot_list(1, slots)
print("not reached")
)";
    const EntryRunResult r = RunGame({{"obj_body", {{EVENT_STEP, 0, step}}, 0}}, {At(0, 20, 24, 100001)});
    EXPECT_EQ(r.status, 1) << r.output;
    // 255 << 24 with the slot's red (or green) channel. The point (20, 24) lies in the box and the region, listed
    // topmost first; skeleton_find_slot poses the skeleton at the instance, so the box's corners then lie 10 about
    // (20, 24), y growing downwards.
    RoomRun_ExpectBlock(r, {"1", "1", "1", "1", "1",
                            "ERROR: Sprite 'spr_skeleton' is not valid for use as an attachment (must be a bitmap)",
                            "-1", "-1", "0", "1", "4278190335", "0.50", "1", "4278255360", "4294967295", "1", "2",
                            "hit", "body", "[ 4,\"box\",10,34,30,34,30,14,10,14 ]", "[ 0,\"\" ]", "0", "1", "2",
                            "body", "arm", "square", "2", "hit", "1", "default", "listed"});
    EXPECT_NE(r.output.find("skeleton_slot_list: Sprite is not a Skeleton"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
}

// An instance without a skeleton gets each built-in's default.
TEST_F(SkeletonBuiltinsGameRun, AnInstanceWithoutASkeletonGetsTheDefaults) {
    const std::string create = R"(
print(skeleton_animation_set_ext("move", 0, true))
print(skeleton_animation_get_position(0))
print(skeleton_animation_is_looping(0))
print(skeleton_animation_is_finished(0))
print(skeleton_animation_clear(0))
print(skeleton_animation_set_frame(0, 3))
print(skeleton_animation_set_position(0, 0.5))
print(skeleton_attachment_create_color("patch", 1, 0, 0, 0, 1, 1, 0, 255, 1))
print(skeleton_attachment_replace("patch", 1, 0, 0, 0, 1, 1, 0))
print(skeleton_slot_color_get("body"))
print(skeleton_slot_colour_set("body", 255, 1))
print(skeleton_collision_draw_set(true))
print(skeleton_get_bounds(0))
print(skeleton_animation_get_event_frames("move", "step"))
print("done")
game_end()
)";
    const EntryRunResult r = RunGame({{"obj_plain", {{EVENT_CREATE, 0, create}}}}, {At(0, 0, 0, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"-1", "-1", "0", "0", "0", "0", "0", "-1", "-1", "-1", "-1", "-1", "[ 0,\"\" ]", "[ -1 ]",
                            "done"});
}

// A slot shown an attachment made from a bitmap sprite draws it in place of its region, centred on the slot's bone,
// and draws the replacement once the attachment is replaced: the red 4 x 4 corner, made at scale 2, replaced at
// scale 3, is drawn 12 pixels wide about the instance at (20, 24), and the region's green half is gone.
TEST_F(SkeletonBuiltinsGameRun, ASlotDrawsTheReplacedAttachmentItShows) {
    const std::string create = R"(
skeleton_attachment_create_color("patch", 1, 0, 0, 0, 2, 2, 0, 16777215, 1)
skeleton_attachment_set("body", "patch")
skeleton_attachment_replace_colour("patch", 1, 0, 0, 0, 3, 3, 0, 16777215, 1)
print(skeleton_attachment_get("body"))
)";
    const EntryRunResult r = RunGame({{"obj_body", {{EVENT_CREATE, 0, create}}, 0}}, {At(0, 20, 24, 100001)}, 2);
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    RoomRun_ExpectBlock(r, {"patch"});
    ExpectDrawn(r, {{14, 18, 26, 30, kRed, "the replacement, 12 pixels about the bone"},
                    {0, 0, 64, 18, 0, "nothing above"},
                    {0, 30, 64, 48, 0, "nothing below: the region's green half is not drawn"},
                    {0, 18, 14, 30, 0, "nothing left of it"},
                    {26, 18, 64, 30, 0, "nothing right of it"}});
}

// A slot's colour tints what it draws: the region about the instance at (20, 24), red above and green below.
TEST_F(SkeletonBuiltinsGameRun, ASlotsColourTintsItsAttachment) {
    struct Case {
        const char* set;
        uint32_t top, bottom;
    };
    const Case cases[] = {{"skeleton_slot_colour_set(\"body\", 16777215, 1)", kRed, kGreen},
                          {"skeleton_slot_colour_set(\"body\", 65280, 1)", 0xFF000000u, kGreen},
                          {"skeleton_slot_color_set(\"body\", 255, 1)", kRed, 0xFF000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const EntryRunResult r =
            RunGame({{"obj_body", {{EVENT_CREATE, 0, c.set}}, 0}}, {At(0, 20, 24, 100001)}, 2);
        ExpectDrawn(r, {{14, 18, 26, 23, c.top, "the region's upper half"},
                        {14, 25, 26, 30, c.bottom, "its lower half"}});
    }
}

}  // namespace
