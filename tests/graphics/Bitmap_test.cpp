// Bitmaps and their blocks (strides, the first lock, copies that take the format from the header, strips), and PNG
// files written into the save area and read back by Python's imaging library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/MemoryManager.h"
#include "graphics/CBitmap.h"
#include "graphics/TextureHost.h"
#include "graphics/WritePNG.h"
#include "tests/graphics/ImageTools.h"

namespace fs = std::filesystem;

namespace {

TEST(Bitmap, StridesFollowTheFormat) {
    struct Case {
        uint32_t format, stride;
    } cases[] = {{kBitmap_1Bit, 1},   {kBitmap_4Bit, 5},   {kBitmap_8Bit, 10},  {kBitmap_15Bit, 20},
                 {kBitmap_16Bit, 20}, {kBitmap_24Bit, 30}, {kBitmap_32Bit, 40}, {99, 40}};
    for (const Case& c : cases) {
        CBitmap32* b = CBitmap32::Create();
        EXPECT_EQ(b->changes, -1);
        b->SetFormat(c.format);
        EXPECT_EQ(b->SetWidth(10), c.stride) << c.format;
        EXPECT_EQ(b->changes, 1);
        delete b;
    }
}

TEST(Bitmap, TheFirstLockMakesAZeroedBlockWithThePixelOffset) {
    CBitmap32* b = CBitmap32::Create();
    b->SetWidth(4);
    b->SetHeight(3);
    uint8_t* row = nullptr;
    uint32_t stride = 0;
    uint8_t* first = b->Lock(2, &row, &stride);
    ASSERT_NE(b->block, nullptr);
    EXPECT_EQ(b->blockSize, 100u);
    EXPECT_EQ(first, b->block + 52);
    EXPECT_EQ(row, b->block + 52 + 32);
    EXPECT_EQ(stride, 16u);
    EXPECT_EQ(b->block[8], 52);
    for (uint32_t i = 12; i < 100; ++i)
        ASSERT_EQ(b->block[i], 0) << i;
    EXPECT_EQ(b->Lock(0, nullptr, nullptr), first) << "later locks keep the block";
    EXPECT_EQ(b->GetSecondData(), nullptr);
    b->FreeData();
    EXPECT_EQ(b->block, nullptr);
    delete b;
}

TEST(Bitmap, ACopyTakesTheFormatFromTheBlocksHeader) {
    const uint8_t px[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CBitmapStrip* strip = CBitmapStrip::CreateFromPixels(px, 2, 2);
    EXPECT_EQ(strip->FrameCount(), 1u);
    EXPECT_FALSE(strip->Query());
    EXPECT_EQ(strip->GetFrame(1), nullptr);
    CBitmap32* frame = strip->GetFrame(0);
    ASSERT_NE(frame, nullptr);
    delete strip; // the frame is a copy: it outlives the strip
    EXPECT_EQ(frame->GetWidth(), 2u);
    EXPECT_EQ(frame->GetFormat(), kBitmap_32Bit);
    EXPECT_EQ(std::memcmp(frame->pixels, px, sizeof px), 0);
    // A header that says 24 bits per pixel gives a copy of format 6, with the pixels unchanged.
    frame->block[26] = 24;
    CBitmap32* copy = CBitmap32::Create();
    copy->CopyFrom(frame);
    EXPECT_EQ(copy->GetFormat(), kBitmap_24Bit);
    EXPECT_EQ(copy->stride, 6u);
    EXPECT_EQ(std::memcmp(copy->pixels, frame->pixels, 16), 0);
    EXPECT_NE(copy->block, frame->block);
    // A bitmap without a block copies its size only.
    CBitmap32* empty = CBitmap32::Create();
    empty->SetWidth(7);
    copy->CopyFrom(empty);
    EXPECT_EQ(copy->block, nullptr);
    EXPECT_EQ(copy->GetWidth(), 7u);
    delete empty;
    delete copy;
    delete frame;
}

// The save area of these tests: a directory of their own, files written as the player's buffered files are.
class WritePNG : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = ImageTools_TempDir("tavell_write_png");
        static fs::path* root;
        root = &dir;
        GR_TextureHost& h = g_TextureHost;
        h.savePath = [](const char* name) { return (*root / name).string(); };
        h.createDirectory = [](const char* path) { return fs::create_directories(path) || fs::is_directory(path); };
        h.openWrite = [](const char* path) -> void* { return std::fopen(path, "wb"); };
        h.write = [](void* f, const void* data, size_t n) { std::fwrite(data, 1, n, static_cast<std::FILE*>(f)); };
        h.close = [](void* f) { return std::fclose(static_cast<std::FILE*>(f)) == 0; };
    }
    void TearDown() override {
        g_TextureHost = GR_TextureHost{};
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(WritePNG, AFileInANewDirectoryIsReadBackByAnotherDecoder) {
    std::vector<uint32_t> px(5 * 3);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint32_t(i * 0x01020304u) | (i == 7 ? 0 : 0xFF000000u);
    ASSERT_TRUE(write_png_file("shots/day 1/screen.png", px.data(), 5, 3));
    ASSERT_TRUE(fs::exists(dir / "shots/day 1/screen.png"));
    std::vector<uint8_t> out;
    const std::string program = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
sys.stdout.buffer.write(bytes([im.size[0], im.size[1]]) + im.mode.encode() + b'|' + im.tobytes())
)";
    ASSERT_EQ(ImageTools_Python(program, {(dir / "shots/day 1/screen.png").string()}, &out), 0);
    ASSERT_GE(out.size(), 7u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(std::string(out.begin() + 2, out.begin() + 7), "RGBA|");
    ASSERT_EQ(out.size(), 7 + px.size() * 4);
    EXPECT_EQ(std::memcmp(out.data() + 7, px.data(), px.size() * 4), 0);
    // A file that cannot be opened fails quietly.
    g_TextureHost.openWrite = [](const char*) -> void* { return nullptr; };
    EXPECT_FALSE(write_png_file("x.png", px.data(), 5, 3));
}

} // namespace
