// A game data file with texture pages (PNG, the engine's plain and packed formats, and one page in its own file
// beside the game) and texture page entries, run through the player: each entry is drawn every frame by the
// player's test hook, and the frames it writes out show each page's pixels where the entry was drawn; the page in
// its own file shows the "fallbacktexture" image until the loader has read and decoded it, then its own. The frames
// come back as the player's frame files (red, green, blue).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kYellow = 0xFF00FFFFu,
                   kMagenta = 0xFFFF00FFu, kBlack = 0;

std::vector<uint32_t> Solid(uint32_t colour, size_t n) {
    return std::vector<uint32_t>(n, colour);
}

TEST(TextureGameRun, PagesDrawTheirPixelsWhereTheirEntriesAreDrawn) {
    ASSERT_TRUE(fs::exists(EntryRun_PlayerPath()));
    const fs::path dir = ImageTools_TempDir("tavell_texture_run");
    GameDataWriter w;
    w.general.gameName = "Pages";
    w.general.windowWidth = 64;
    w.general.windowHeight = 32;
    // Page 0: a PNG, red on its left half and green on its right. Page 1: plain own format, blue. Page 2: packed own
    // format, yellow. Page 3: in its own file beside the game (magenta), the fallback image drawn until it loads.
    std::vector<uint32_t> halves(32 * 16);
    for (size_t i = 0; i < halves.size(); ++i)
        halves[i] = (i % 32) < 16 ? kRed : kGreen;
    const int png = w.AddTexturePage(32, 16, PNG_EncodeRGBA(halves.data(), 32, 16));
    const int plain = w.AddTexturePage(8, 8, Qoif_Encode(Solid(kBlue, 64).data(), 8, 8));
    const int packed = w.AddTexturePage(8, 8, Qoif_Pack(Qoif_Encode(Solid(kYellow, 64).data(), 8, 8)));
    const int external = w.AddTexturePage(8, 8);
    ImageTools_Write(dir / ("texture_" + std::to_string(external) + ".zqtex"),
                     PNG_EncodeRGBA(Solid(kMagenta, 64).data(), 8, 8));
    const TexturePageEntries entries = TexturePageEntries_Add(
        w, {TPESpec::Rect(16, 0, 16, 16, int16_t(png)), TPESpec::Rect(0, 0, 8, 8, int16_t(plain)),
            TPESpec::Rect(0, 0, 8, 8, int16_t(packed)), TPESpec::Rect(0, 0, 8, 8, int16_t(external))});
    EmbeddedImages_Add(w, entries, {{"fallbacktexture", 1}});
    RoomSpec room;
    room.name = "rm_pages";
    room.speed = 120;
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    const std::string game = (dir / "pages.win").string();
    ASSERT_TRUE(w.WriteFile(game));

    const std::string prefix = (dir / "frame_").string();
    EntryRunResult r = EntryRun({"-noaudio", "-game", game}, dir,
                                {"TAVELL_TEST_DRAW=0:4:4,1:24:4,2:36:4,3:48:4", "TAVELL_TEST_FRAME=" + prefix + "#.ppm",
                                 "TAVELL_TEST_END_WHEN_LOADED=3", "TAVELL_GL_DEBUG=1"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Win32 function failed"), std::string::npos) << r.output;

    const PlayerFrame first = PlayerFrame_Read(prefix + "1.ppm");
    ASSERT_EQ(first.width, 64u);
    ASSERT_EQ(first.height, 32u);
    EXPECT_TRUE(PlayerFrame_Block(first, 4, 4, 20, 20, kGreen)) << "the right half of the PNG page";
    EXPECT_TRUE(PlayerFrame_Block(first, 24, 4, 32, 12, kBlue)) << "the plain own-format page";
    EXPECT_TRUE(PlayerFrame_Block(first, 36, 4, 44, 12, kYellow)) << "the packed own-format page";
    EXPECT_TRUE(PlayerFrame_Block(first, 48, 4, 56, 12, kBlue)) << "the external page's placeholder";
    EXPECT_TRUE(PlayerFrame_Block(first, 0, 0, 64, 4, kBlack)) << "nothing above the entries";
    EXPECT_TRUE(PlayerFrame_Block(first, 0, 20, 64, 32, kBlack)) << "nothing below them";

    // The last frame written: the external page has its own image.
    uint32_t last = 1;
    while (fs::exists(prefix + std::to_string(last + 1) + ".ppm"))
        ++last;
    EXPECT_GE(last, 3u);
    const PlayerFrame final = PlayerFrame_Read(prefix + std::to_string(last) + ".ppm");
    EXPECT_TRUE(PlayerFrame_Block(final, 48, 4, 56, 12, kMagenta)) << "frame " << last;
    EXPECT_TRUE(PlayerFrame_Block(final, 4, 4, 20, 20, kGreen));
    fs::remove_all(dir);
}

} // namespace
