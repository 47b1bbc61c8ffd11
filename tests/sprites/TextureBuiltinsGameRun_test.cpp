// The texture built-ins run through the built player: a sprite's texture handle and a surface's texture id report
// their size and texel size; a preloaded, prioritised page still draws; the global texture scale halves the pages
// decoded after it, and only a power of two is taken; texture_debug_messages reports pages leaving the GPU and
// coming back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "instances/CEvent.h"
#include "tests/sprites/SpriteGameRun.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace {

using namespace sprite_game_run;

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// Page 0, 32 x 16, of columns that alternate red and green one pixel wide; sprite 0 is its right half.
void AddStripedSprite(GameDataWriter& w) {
    std::vector<uint32_t> px(32 * 16);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = i % 2 == 0 ? kRed : kGreen;
    const int page = w.AddTexturePage(32, 16, PNG_EncodeRGBA(px.data(), 32, 16));
    const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(16, 0, 16, 16, int16_t(page))});
    SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_stripes", 16, 16, {0})});
}

class TextureBuiltinsGameRun : public SpriteGameRun {
  protected:
    // The Step of a controller runs the script once and ends the game.
    EntryRunResult Step(const std::string& step) {
        GameDataWriter w;
        w.general.gameName = "TextureBuiltins";
        AddStripedSprite(w);
        return Run(w, step, {GameRun_Object("obj_ctrl")}, {At(0, 0, 0, 100001)}, false);
    }
};

TEST_F(TextureBuiltinsGameRun, HandlesReportTheSizeAndTexelSizeOfTheirTextures) {
    // The sprite's handle is its entry on the 32 x 16 page; the surface's is a texture of its own, 8 x 64.
    const std::string step = "t = sprite_get_texture(0, 0)\n"
                             "print(texture_get_width(t))\n"
                             "print(texture_get_height(t))\n"
                             "print(texture_get_texel_width(t))\n"
                             "print(texture_get_texel_height(t))\n"
                             "print(texture_get_height(-1))\n"
                             "print(texture_get_texel_height(-1))\n"
                             "s = surface_create(8, 64)\n"
                             "print(texture_get_height(surface_get_texture(s)))\n"
                             "print(texture_get_texel_height(surface_get_texture(s)))\n"
                             "print(texture_preload(t))\n"
                             "print(texture_set_priority(t, 3))\n"
                             "draw_sprite(0, 0, 4, 4)\n";
    EntryRunResult r = Step(step);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n1\n1\n0.03\n0.06\n1\n1\n1\n0.02\nundefined\nundefined\n"), std::string::npos)
        << r.output;
    ExpectDrawn(r, {{4, 4, 5, 20, kRed & 0xFFFFFF, "the entry's first column"},
                    {5, 4, 6, 20, kGreen & 0xFFFFFF, "its second"},
                    {6, 4, 7, 20, kRed & 0xFFFFFF, "its third"}});
}

// A page in its own file beside the game is decoded when it is first drawn: at scale 2 it is decoded at half its
// size, each pixel the mean of two red and two green ones, and its entry is drawn where and as large as before.
TEST_F(TextureBuiltinsGameRun, TheGlobalScaleHalvesPagesDecodedAfterIt) {
    for (const bool halved : {false, true}) {
        SCOPED_TRACE(halved ? "scale 2" : "scale 1");
        GameDataWriter w;
        w.general.gameName = "TextureScale";
        std::vector<uint32_t> px(32 * 16);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = i % 2 == 0 ? kRed : kGreen;
        const int page = w.AddTexturePage(32, 16);
        ImageTools_Write(dir_ / ("texture_" + std::to_string(page) + ".zqtex"), PNG_EncodeRGBA(px.data(), 32, 16));
        const TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(16, 0, 16, 16, int16_t(page))});
        SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_stripes", 16, 16, {0})});
        const std::map<std::string, int> code =
            GameRun_Assemble(w, {{"create", halved ? "texture_global_scale(2)" : "texture_global_scale(1)"},
                                 {"draw", "draw_sprite(0, 0, 4, 4)"}});
        const ObjectSpec o = GameRun_Object("obj_ctrl", {{EVENT_CREATE, 0, code.at("create")},
                                                         {EVENT_DRAW, 0, code.at("draw")}});
        EntryRunResult r = Run(w, "", {o}, {At(0, 0, 0, 100001)});
        if (halved)
            ExpectDrawn(r, {{4, 4, 20, 20, 0x007F7F, "the mean of red and green over the whole entry"},
                            {20, 4, 24, 20, 0, "right of it"}});
        else
            ExpectDrawn(r, {{4, 4, 5, 20, kRed & 0xFFFFFF, "the entry's first column"},
                            {5, 4, 6, 20, kGreen & 0xFFFFFF, "its second"},
                            {19, 4, 20, 20, kGreen & 0xFFFFFF, "its last"}});
    }
}

TEST_F(TextureBuiltinsGameRun, OnlyAPositivePowerOfTwoIsAGlobalScale) {
    for (const char* scale : {"3", "0", "-2", "6"}) {
        SCOPED_TRACE(scale);
        EntryRunResult r = Step(std::string("texture_global_scale(") + scale + ")\nprint(\"went on\")");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)"),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("went on"), std::string::npos) << r.output;
    }
}

// The page, the one page of the group "grp_level", is drawn every frame; at level 1 a flush of the group and the
// next frame's drawing report the page leaving the GPU and coming back; at level 0 the same says nothing.
TEST_F(TextureBuiltinsGameRun, DebugMessagesReportPagesLeavingAndComingBack) {
    GameDataWriter w;
    w.general.gameName = "TextureDebug";
    AddStripedSprite(w);
    TextureGroups_Add(w, {{"grp_level", "", "", 0, {0}, {0}, {}, {}}});
    const std::map<std::string, int> code = GameRun_Assemble(
        w, {{"create", "alarm_set(0, 2)\nalarm_set(1, 4)\nalarm_set(2, 6)"},
            {"draw", "draw_sprite(0, 0, 4, 4)"},
            {"loud", "print(texture_debug_messages(1))\ntexture_flush(\"grp_level\")"},
            {"quiet", "texture_debug_messages(0)\nprint(\"quiet\")\ntexture_flush(\"grp_level\")"},
            {"end", "print(\"end\")\ngame_end()"}});
    const ObjectSpec o = GameRun_Object("obj_ctrl", {{EVENT_CREATE, 0, code.at("create")},
                                                     {EVENT_DRAW, 0, code.at("draw")},
                                                     {EVENT_ALARM, 0, code.at("loud")},
                                                     {EVENT_ALARM, 1, code.at("quiet")},
                                                     {EVENT_ALARM, 2, code.at("end")}});
    EntryRunResult r = Run(w, "", {o}, {At(0, 0, 0, 100001)}, false);
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t on = r.output.find("\n-1\n"), quiet = r.output.find("\nquiet\n"), end = r.output.find("\nend\n");
    ASSERT_NE(on, std::string::npos) << r.output;
    ASSERT_NE(quiet, std::string::npos) << r.output;
    ASSERT_NE(end, std::string::npos) << r.output;
    const std::string loud = r.output.substr(on, quiet - on), silent = r.output.substr(quiet, end - quiet);
    const std::string page = " - Group: \"grp_level\", Texture ID: ";
    const size_t flushed = loud.find("Texture flushed" + page);
    EXPECT_NE(flushed, std::string::npos) << r.output;
    EXPECT_NE(loud.find("Texture unpacked" + page, flushed), std::string::npos) << r.output;
    EXPECT_EQ(silent.find("Texture "), std::string::npos) << "level 0 is silent\n" << r.output;
    ExpectDrawn(r, {{4, 4, 5, 20, kRed & 0xFFFFFF, "the page drawn again after its flushes"}});
}

} // namespace
