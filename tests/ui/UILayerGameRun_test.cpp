// A game with a GUI-space UI layer run through the built player: the UILR chunk's panels are laid out at the first
// room start and before the GUI pass, and their sprite elements draw where the layout put their panels (anchored,
// stretched), read back from the frame the player wrote.
#include <gtest/gtest.h>

#include "tests/graphics/GameRunFixture.h"
#include "tests/sprites/SpriteGameRun.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"
#include "tools/lib/UILayerChunkWriter.h"

namespace {

using namespace sprite_game_run;

constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u;

// Sprite 0: 8 x 8 red; sprite 1: 8 x 8 blue.
void AddSprites(GameDataWriter& w) {
    std::vector<uint32_t> px(16 * 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) px[size_t(y) * 16 + size_t(x)] = x < 8 ? kRed : kBlue;
    const int16_t page = int16_t(w.AddTexturePage(16, 8, PNG_EncodeRGBA(px.data(), 16, 8)));
    const TexturePageEntries list =
        TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, page), TPESpec::Rect(8, 0, 8, 8, page)});
    SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_red", 8, 8, {0}), SpriteSpec::Bitmap("spr_blue", 8, 8, {1})});
}

UIElementSpec Sprite(int32_t index) {
    UIElementSpec e;
    e.type = 5;
    e.index = index;
    return e;
}

UIPanelSpec Box(float w, float h) {
    UIPanelSpec p;
    p.width = {w, 1};
    p.height = {h, 1};
    return p;
}

TEST_F(SpriteGameRun, SpriteElementsOfAGUILayerDrawAtTheirLaidOutPanels) {
    GameDataWriter w;
    w.general.gameName = "UILayerDraw";
    AddSprites(w);
    // A row padded 4 from the top left: a 10 x 10 panel with a red sprite at its top left; a 20 x 20 panel 6 to the
    // right of it with a blue sprite anchored at its centre; a 16 x 8 panel whose red sprite stretches over it;
    // and a panel without a size that takes its sprite's.
    UIPanelSpec a = Box(10, 10);
    a.children = {UIChildSpec::Element(Sprite(0))};
    UIPanelSpec b = Box(20, 20);
    b.margin[0] = {6, 1};
    UIElementSpec centred = Sprite(1);
    centred.anchor = 4;
    b.children = {UIChildSpec::Element(centred)};
    UIPanelSpec c = Box(16, 8);
    UIElementSpec stretched = Sprite(0);
    stretched.stretchWidth = stretched.stretchHeight = true;
    c.children = {UIChildSpec::Element(stretched)};
    UIPanelSpec d;
    d.children = {UIChildSpec::Element(Sprite(1))};
    UILayerSpec layer;
    layer.name = "ui_hud";
    layer.kind = 1;
    layer.style.flexDirection = 2;
    layer.style.alignItems = 1;
    layer.style.padding[0] = {4, 1};
    layer.style.padding[2] = {4, 1};
    UIPanelSpec holder;  // an unnamed panel around the row's last panel: nested panels lay out inside theirs
    holder.children = {UIChildSpec::Panel(d)};
    layer.children = {UIChildSpec::Panel(a), UIChildSpec::Panel(b), UIChildSpec::Panel(c), UIChildSpec::Panel(holder)};
    UILayerChunk_Add(w, {layer});
    ObjectSpec ctrl;
    ctrl.name = "obj_ctrl";
    EntryRunResult r = Run(w, "", {ctrl}, {At(0, 0, 0, 100001)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    const PlayerFrame fr = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(fr.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(fr, 4, 4, 12, 12, kRed)) << "the first panel's sprite at its top left";
    EXPECT_TRUE(PlayerFrame_Block(fr, 30, 14, 38, 22, kBlue)) << "anchored at the centre of (20, 4)-(39, 23)";
    EXPECT_TRUE(PlayerFrame_Block(fr, 40, 4, 56, 12, kRed)) << "stretched over the 16 x 8 panel at x 40";
    EXPECT_TRUE(PlayerFrame_Block(fr, 56, 4, 64, 12, kBlue)) << "the panel sized by its sprite";
    EXPECT_TRUE(PlayerFrame_Block(fr, 0, 0, 64, 4, 0)) << "the padding stays empty";
    EXPECT_TRUE(PlayerFrame_Block(fr, 12, 4, 30, 12, 0)) << "nothing between the panels";
    EXPECT_TRUE(PlayerFrame_Block(fr, 0, 24, 64, 48, 0)) << "nothing below";
}

} // namespace
