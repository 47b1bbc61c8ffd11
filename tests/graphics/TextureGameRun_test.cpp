// A game data file with texture pages (PNG, the engine's plain and packed formats, and one page in its own file
// beside the game) and texture page entries, run through the player: each entry is drawn every frame by the
// player's test hook, and the frames it writes out show each page's pixels where the entry was drawn; the page in
// its own file shows the "fallbacktexture" image until the loader has read and decoded it, then its own. The frames
// come back as the player's frame files (red, green, blue).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tests/game/EntryRun.h"
#include "tests/graphics/ImageTools.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kYellow = 0xFF00FFFFu,
                   kMagenta = 0xFFFF00FFu, kBlack = 0;

struct Frame {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// A binary PPM: "P6", width, height, 255, then red, green and blue per pixel (as words, red in the low byte).
Frame ReadFrame(const fs::path& p) {
    const std::vector<uint8_t> bytes = ImageTools_Read(p);
    Frame f;
    int w = 0, h = 0, maxval = 0, used = 0;
    const std::string head(bytes.begin(), bytes.begin() + long(std::min<size_t>(bytes.size(), 32)));
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3) return f;
    const size_t at = size_t(used) + 1;
    if (bytes.size() != at + size_t(w) * h * 3) return f;
    f.width = uint32_t(w);
    f.height = uint32_t(h);
    f.pixels.resize(size_t(w) * h);
    for (size_t i = 0; i < f.pixels.size(); ++i)
        f.pixels[i] = bytes[at + i * 3] | bytes[at + i * 3 + 1] << 8 | bytes[at + i * 3 + 2] << 16;
    return f;
}

// Every pixel of the w x h block at (x, y) has the colour.
::testing::AssertionResult Block(const Frame& f, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t colour) {
    for (uint32_t j = y; j < y + h; ++j)
        for (uint32_t i = x; i < x + w; ++i)
            if (f.At(i, j) != (colour & 0xFFFFFFu))
                return ::testing::AssertionFailure()
                       << "pixel (" << i << ", " << j << ") is " << std::hex << f.At(i, j) << ", not " << colour;
    return ::testing::AssertionSuccess();
}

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

    const Frame first = ReadFrame(prefix + "1.ppm");
    ASSERT_EQ(first.width, 64u);
    ASSERT_EQ(first.height, 32u);
    EXPECT_TRUE(Block(first, 4, 4, 16, 16, kGreen)) << "the right half of the PNG page";
    EXPECT_TRUE(Block(first, 24, 4, 8, 8, kBlue)) << "the plain own-format page";
    EXPECT_TRUE(Block(first, 36, 4, 8, 8, kYellow)) << "the packed own-format page";
    EXPECT_TRUE(Block(first, 48, 4, 8, 8, kBlue)) << "the external page's placeholder";
    EXPECT_TRUE(Block(first, 0, 0, 64, 4, kBlack)) << "nothing above the entries";
    EXPECT_TRUE(Block(first, 0, 20, 64, 12, kBlack)) << "nothing below them";

    // The last frame written: the external page has its own image.
    uint32_t last = 1;
    while (fs::exists(prefix + std::to_string(last + 1) + ".ppm"))
        ++last;
    EXPECT_GE(last, 3u);
    const Frame final = ReadFrame(prefix + std::to_string(last) + ".ppm");
    EXPECT_TRUE(Block(final, 48, 4, 8, 8, kMagenta)) << "frame " << last;
    EXPECT_TRUE(Block(final, 4, 4, 16, 16, kGreen));
    fs::remove_all(dir);
}

} // namespace
