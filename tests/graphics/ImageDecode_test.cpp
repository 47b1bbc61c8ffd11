// The image decoders against the code table of the engine's own format and against other programs' encoders and
// decoders (Python's imaging library, djpeg, bzip2): PNG colour types, GIF transparency, JPEG grey, RGB and CMYK,
// the texture scale, malformed and dishonest images, and the job forms on four workers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "core/MemoryManager.h"
#include "core/JobManager.h"
#include "graphics/ImageDecode.h"
#include "script/Error.h"
#include "tests/graphics/ImageTools.h"
#include "tools/lib/ImageEncode.h"

namespace fs = std::filesystem;

namespace {

// The result of one decode, copied out of the decoder's buffer. The sizes start at -1 and ok at
// false, so a result that was not filled in cannot pass for an image.
struct Decoded {
    std::vector<uint32_t> pixels;
    int32_t width = -1, height = -1;
    bool ok = false;
};

// Takes ownership of p: the pixels are copied and the buffer goes back through
// MemoryManager::Free, so a caller must not touch p afterwards. A null p gives ok = false and no
// pixels, but the sizes are still passed on for a test to check.
Decoded Take(uint8_t* p, int32_t w, int32_t h) {
    Decoded d;
    d.ok = p != nullptr;
    d.width = w;
    d.height = h;
    if (p) {
        d.pixels.resize(size_t(w) * h);
        std::memcpy(d.pixels.data(), p, d.pixels.size() * 4);
        MemoryManager::Free(p);
    }
    return d;
}

Decoded PNGJob(const std::vector<uint8_t>& data) {
    int32_t w = -1, h = -1;
    // The decode is a statement of its own because C++ leaves the order of argument evaluation
    // open: nested inside the call to Take, w and h could be read before the decoder had written
    // them.
    uint8_t* p = Image_DecodePNGJob(data.data(), data.size(), &w, &h);
    return Take(p, w, h);
}

Decoded Qoif(const std::vector<uint8_t>& data) {
    int32_t w = -1, h = -1;
    uint8_t* p = Image_DecodeQoif(data.data(), data.size(), &w, &h);
    return Take(p, w, h);
}

// Builds a plain image: a 12-byte header with the magic, the width at offset 4 and the height at
// offset 6, both low byte first, four zero bytes at offset 8, then the codes. Nothing is checked,
// so a test can promise a size the codes do not fill. A width of 8,224 (0x2020) is stored as 0x20,
// 0x20.
std::vector<uint8_t> Plain(uint16_t w, uint16_t h, const std::vector<uint8_t>& codes) {
    std::vector<uint8_t> out(12 + codes.size());
    std::memcpy(out.data(), "fioq", 4);
    out[4] = uint8_t(w);
    out[5] = uint8_t(w >> 8);
    out[6] = uint8_t(h);
    out[7] = uint8_t(h >> 8);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!codes.empty())
        std::memcpy(out.data() + 12, codes.data(), codes.size());
    return out;
}

// Builds the packed form: the outer header takes its width and height from plain, gets its own
// magic, and carries the unpacked size at offset 8. The stream is the compressed form of a whole
// plain image, so a second header sits inside it. Stream and size are separate arguments so that a
// test can make them disagree with the outer header.
std::vector<uint8_t> Packed(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& stream, uint32_t size) {
    std::vector<uint8_t> out(12 + stream.size());
    std::memcpy(out.data(), plain.data(), 12);
    std::memcpy(out.data(), "2zoq", 4);
    std::memcpy(out.data() + 8, &size, 4);
    if (!stream.empty())
        std::memcpy(out.data() + 12, stream.data(), stream.size());
    return out;
}

// The bzip2 program's stream of the bytes.
std::vector<uint8_t> Bzip2Tool(const fs::path& dir, const std::vector<uint8_t>& bytes) {
    // Each call overwrites the same input file, which works because the tool has finished with it
    // before the function returns.
    const fs::path in = dir / "plain.bin";
    ImageTools_Write(in, bytes);
    std::vector<uint8_t> out;
    // A fatal ASSERT needs a function returning void, so a failing tool is recorded here and the
    // caller checks the stream before using it.
    EXPECT_EQ(ImageTools_Run({"/usr/bin/bzip2", "-c", "-9"}, &out, in.string()), 0);
    return out;
}

// Holds one temporary directory for the whole suite. Tests share it, so the files they write there
// need names that do not clash.
class ImageDecode : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { dir = ImageTools_TempDir("tavell_images"); }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    // The scale is a global, and a test that changes it would otherwise shrink the images of the
    // tests after it.
    void TearDown() override { g_TextureGlobalScale = 1; }
    static fs::path dir;
};
fs::path ImageDecode::dir;

TEST_F(ImageDecode, OwnFormatCodeTable) {
    // Decoding starts from an opaque black previous pixel, so a run as the very first code yields
    // this colour.
    const uint32_t black = 0xFF000000u;
    // The bits behind some rows: 0x7F 0xFF carries a 13-bit count, 8,191, and 33 is added, giving
    // 8,224. 0xBF subtracts with wrap-around: after (0, 0, 1) it gives red 255, green 255, blue 0.
    // 0xF5 has the green and alpha bits set, so two bytes follow. 0x45 asks for 5 + 1 = 6 pixels
    // in an image of 2.
    struct Case {
        const char* what;
        uint16_t w, h;
        std::vector<uint8_t> codes;
        std::vector<uint32_t> expected; // empty: the pixel count and every pixel black
    } cases[] = {
        {"0x40: one opaque black pixel", 1, 1, {0x40}, {black}},
        {"0x60 0x00: 33 pixels", 33, 1, {0x60, 0x00}, {}},
        {"0x7F 0xFF: 8,224 pixels", 8224, 1, {0x7F, 0xFF}, {}},
        {"0x81 adds 1 to blue; 0xBF subtracts 1 from red, green and blue",
         2,
         1,
         {0x81, 0xBF},
         {0xFF010000u, 0xFF00FFFFu}},
        {"medium difference: red +1, green +2, blue -1", 1, 1, {0xC1, 0x2F}, {0xFFFF0201u}},
        {"large difference: alpha -1", 1, 1, {0xE0, 0x00, 0x1F}, {0xFE000000u}},
        // Set red to 16 (stored at index 47), repeat it with a run, fetch the never-written index 0 (transparent
        // black; an index code stores nothing), then index 47 again.
        {"a difference pixel comes back by index; index codes and runs store nothing",
         5,
         1,
         {0xF8, 0x10, 0x40, 0x00, 0x2F, 0x00},
         {0xFF000010u, 0xFF000010u, 0u, 0xFF000010u, 0u}},
        {"set channels: green and alpha", 1, 1, {0xF5, 0x80, 0x40}, {0x40008000u}},
        {"a run past the last pixel is cut", 2, 1, {0x45}, {black, black}},
    };
    for (const Case& c : cases) {
        const Decoded d = Qoif(Plain(c.w, c.h, c.codes));
        // A failed decode leaves no pixels to compare, so the test stops here and names the case.
        ASSERT_TRUE(d.ok) << c.what;
        EXPECT_EQ(d.width, c.w) << c.what;
        EXPECT_EQ(d.height, c.h) << c.what;
        if (c.expected.empty()) {
            // The count is checked first, since the loop below would pass without a single
            // comparison on an empty result.
            ASSERT_EQ(d.pixels.size(), size_t(c.w) * c.h) << c.what;
            for (uint32_t p : d.pixels)
                ASSERT_EQ(p, black) << c.what;
        } else {
            EXPECT_EQ(d.pixels, c.expected) << c.what;
        }
    }
}

TEST_F(ImageDecode, OwnFormatRefusesWhatItCannotDecodeHonestly) {
    // Each entry should fail for its own reason alone. For the 20,000-wide image, the eight 0x7F
    // bytes form four long runs of 0x1F7F + 33 = 8,096 pixels, 32,384 in all: enough to fill it,
    // so what is left to refuse is the width.
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"a stream that ends before the image is full", Plain(2, 1, {0x40})},
        {"a long run without its second byte", Plain(40, 1, {0x60})},
        {"a set-channels code without its bytes", Plain(1, 1, {0xFF, 0x01})},
        {"a zero width", Plain(0, 5, {0x40})},
        {"a header shorter than 12 bytes", std::vector<uint8_t>{'f', 'i', 'o', 'q', 1, 0, 1, 0}},
        {"another magic", std::vector<uint8_t>{'f', 'i', 'o', 'x', 1, 0, 1, 0, 0, 0, 0, 0, 0x40}},
        // 16,384 x 16,384 pixels promised by 3 bytes of codes: refused before anything is allocated.
        {"more pixels than the codes can produce", Plain(16384, 16384, {0x7F, 0xFF, 0x40})},
        {"sides past the largest texture", Plain(20000, 1, std::vector<uint8_t>(8, 0x7F))},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Qoif(c.data).ok) << c.what;
}

TEST_F(ImageDecode, PackedFormatFromTheBzip2Tool) {
    // A 64 x 40 image with runs, gradients and noise, in the plain form.
    std::mt19937 rng(7);
    std::vector<uint32_t> image(64 * 40);
    for (size_t i = 0; i < image.size(); ++i) {
        const uint32_t x = uint32_t(i % 64), y = uint32_t(i / 64);
        // Rows 0 to 9 are one colour, rows 10 to 24 a gradient, and the rest noise in all four
        // channels, alpha included. The gradient terms stay below 256 (at most 252, 144 and 87),
        // so none spills into its neighbour. The generator's seed is fixed, so the image is the
        // same on every run.
        image[i] = y < 10 ? 0xFF204080u : y < 25 ? (0xFF000000u | x * 4 | (y * 6) << 8 | (x + y) << 16) : rng();
    }
    const std::vector<uint8_t> plain = Qoif_Encode(image.data(), 64, 40);
    // The plain form is decoded first, so that a later failure points at the packing and not at
    // the codes.
    const Decoded direct = Qoif(plain);
    ASSERT_TRUE(direct.ok);
    EXPECT_EQ(direct.pixels, image);

    const std::vector<uint8_t> stream = Bzip2Tool(dir, plain);
    ASSERT_FALSE(stream.empty());
    const Decoded packed = Qoif(Packed(plain, stream, uint32_t(plain.size())));
    ASSERT_TRUE(packed.ok);
    EXPECT_EQ(packed.pixels, image);
    // The unpacked size is a limit: a smaller one fails the unpacking, a larger one is fine.
    EXPECT_FALSE(Qoif(Packed(plain, stream, uint32_t(plain.size() - 1))).ok);
    EXPECT_TRUE(Qoif(Packed(plain, stream, uint32_t(plain.size() + 4096))).ok);

    // Eight bytes a third of the way in are flipped, well past the start of the stream, so the
    // damage lies in the compressed data and not in its signature. XOR with a nonzero value
    // changes each of them.
    std::vector<uint8_t> corrupt = stream;
    for (size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 8; ++i)
        corrupt[i] ^= 0x5A;
    EXPECT_FALSE(Qoif(Packed(plain, corrupt, uint32_t(plain.size()))).ok) << "a corrupt stream";
    std::vector<uint8_t> truncated(stream.begin(), stream.begin() + long(stream.size() / 2));
    EXPECT_FALSE(Qoif(Packed(plain, truncated, uint32_t(plain.size()))).ok) << "a stream cut short";

    // The altered image is compressed again, so the stream itself is valid and unpacks to the
    // promised size. The outer header still comes from the untouched plain image, which leaves the
    // inner magic as the one thing wrong.
    std::vector<uint8_t> notPlain = plain;
    notPlain[3] = 'x';
    EXPECT_FALSE(Qoif(Packed(plain, Bzip2Tool(dir, notPlain), uint32_t(plain.size()))).ok)
        << "an unpacked header that is not fioq";
    std::vector<uint8_t> otherSize = plain;
    otherSize[6] = 39; // 64 x 39 inside a 64 x 40 outer header
    EXPECT_FALSE(Qoif(Packed(plain, Bzip2Tool(dir, otherSize), uint32_t(plain.size()))).ok)
        << "an unpacked image of another size";
}

// The PNG files Python's imaging library writes, with what each must decode to.
TEST_F(ImageDecode, PNGColourTypesBecomeEightBitRGBA) {
    const std::string program = R"(
import sys
from PIL import Image
d = sys.argv[1]
p = Image.new('P', (3, 2))
p.putpalette([10, 20, 30, 200, 100, 50, 0, 255, 0] + [0] * 759)
p.putdata([0, 1, 2, 2, 1, 0])
p.save(d + '/palette.png', transparency=bytes([0, 128, 255]))
rgb = Image.new('RGB', (2, 2))
rgb.putdata([(1, 2, 3), (250, 128, 7), (0, 0, 0), (255, 255, 255)])
rgb.save(d + '/rgb.png')
g = Image.new('L', (2, 1)); g.putdata([17, 240]); g.save(d + '/grey.png')
ga = Image.new('LA', (2, 1)); ga.putdata([(17, 0), (240, 99)]); ga.save(d + '/greyalpha.png')
w = Image.new('I;16', (2, 1)); w.putdata([0x1234, 0xABCD]); w.save(d + '/grey16.png')
)";
    ASSERT_EQ(ImageTools_Python(program, {dir.string()}), 0);
    // Pixels have red in the low byte and alpha in the high one: palette entry 1, (200, 100, 50)
    // with alpha 128, reads 0x803264C8. Fully transparent pixels keep their colour, as in
    // 0x001E140A. Sixteen-bit grey keeps its high byte, so 0x1234 becomes 0x12 in each colour
    // channel.
    struct Case {
        const char* file;
        int32_t w, h;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"palette.png", 3, 2, {0x001E140Au, 0x803264C8u, 0xFF00FF00u, 0xFF00FF00u, 0x803264C8u, 0x001E140Au}},
        {"rgb.png", 2, 2, {0xFF030201u, 0xFF0780FAu, 0xFF000000u, 0xFFFFFFFFu}},
        {"grey.png", 2, 1, {0xFF111111u, 0xFFF0F0F0u}},
        {"greyalpha.png", 2, 1, {0x00111111u, 0x63F0F0F0u}},
        {"grey16.png", 2, 1, {0xFF121212u, 0xFFABABABu}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = ImageTools_Read(dir / c.file);
        int32_t w, h;
        ASSERT_TRUE(Image_GetPNGSize(data.data(), data.size(), &w, &h)) << c.file;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // This form returns a buffer that belongs to the decoder's shared state. It must be copied
        // before Image_FreePNGDecode and must not go through Take, which would free it a second
        // way.
        uint8_t* shared = Image_DecodePNG(data.data(), data.size(), &w, &h, false);
        ASSERT_NE(shared, nullptr) << c.file;
        std::vector<uint32_t> got(size_t(w) * h);
        std::memcpy(got.data(), shared, got.size() * 4);
        // While the shared state lives, another call hands back the same image without decoding.
        EXPECT_EQ(Image_DecodePNG(nullptr, 0, &w, &h, false), shared);
        // Without this the next file's call would get the present image back, because a living
        // shared state is returned whatever data is passed.
        Image_FreePNGDecode();
        EXPECT_EQ(got, c.expected) << c.file;
        // The job form hands over a buffer of its own, which Take frees, and must agree with the
        // shared form pixel for pixel.
        Decoded job = PNGJob(data);
        EXPECT_EQ(job.pixels, c.expected) << c.file << " (job form)";
    }
}

TEST_F(ImageDecode, TextureScaleHalvesPNGsWhileBothSidesAllowIt) {
    std::vector<uint32_t> big(100 * 60, 0xFF336699u), thin(3, 0xFF0000FFu);
    const std::vector<uint8_t> a = PNG_EncodeRGBA(big.data(), 100, 60), b = PNG_EncodeRGBA(thin.data(), 3, 1);
    // A scale of 4 means two halvings: 100 x 60 becomes 50 x 30, then 25 x 15. The 3 x 1 image
    // cannot halve its height, so neither side changes, although the width alone could shrink.
    g_TextureGlobalScale = 4;
    int32_t w, h;
    ASSERT_NE(Image_DecodePNG(a.data(), a.size(), &w, &h, true), nullptr);
    EXPECT_EQ(w, 25);
    EXPECT_EQ(h, 15);
    // The scaled image has to be released before the unscaled decode below, which would otherwise
    // be handed the 25 x 15 one.
    Image_FreePNGDecode();
    Decoded thinJob = PNGJob(b);
    EXPECT_EQ(thinJob.width, 3);
    EXPECT_EQ(thinJob.height, 1);
    // Without apply scale the image keeps its size.
    ASSERT_NE(Image_DecodePNG(a.data(), a.size(), &w, &h, false), nullptr);
    EXPECT_EQ(w, 100);
    Image_FreePNGDecode();
    // Each halving averages 2 x 2 pixels channel by channel, rounding down.
    const uint32_t quad[4] = {0xFF000000u, 0xFF000003u, 0xFF000004u, 0xFF0000FFu};
    uint32_t out = 0;
    Image_BoxDownscale(1, 1, reinterpret_cast<uint8_t*>(&out), 2, 2, reinterpret_cast<const uint8_t*>(quad));
    EXPECT_EQ(out, 0xFF000041u); // (0 + 3 + 4 + 255) / 4 = 65
}

TEST_F(ImageDecode, GIFTransparencyAndTheJobFormsBleed) {
    const std::string program = R"(
import sys
from PIL import Image
p = Image.new('P', (3, 2))
p.putpalette([9, 9, 9, 240, 0, 0, 0, 0, 200] + [0] * 759)
p.putdata([1, 0, 2, 0, 0, 0])
p.save(sys.argv[1] + '/t.gif', transparency=0, optimize=False)
)";
    ASSERT_EQ(ImageTools_Python(program, {dir.string()}), 0);
    const std::vector<uint8_t> data = ImageTools_Read(dir / "t.gif");
    ASSERT_EQ(Image_Kind(data.data(), data.size()), kImage_GIF);
    int32_t w, h;
    ASSERT_TRUE(Image_GetGIFSize(data.data(), data.size(), &w, &h));
    EXPECT_EQ(w, 3);
    // ReadGIF gives the caller a buffer to free, so Take can receive it. Transparent pixels keep
    // the palette colour of their index, here (9, 9, 9), with alpha 0.
    uint8_t* gifPixels = ReadGIF(data.data(), data.size(), &w, &h, false);
    Decoded plain = Take(gifPixels, w, h);
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.pixels,
              (std::vector<uint32_t>{0xFF0000F0u, 0x00090909u, 0xFFC80000u, 0x00090909u, 0x00090909u, 0x00090909u}));
    // The job form bleeds: each transparent pixel takes the average of the opaque pixels of its 3 x 3 block.
    std::mutex m;
    Decoded bled;
    std::atomic<bool> done{false};
    JobManager jobs(6);
    // The decoders' jobs go through the global manager, so the test puts its own in place and
    // restores the old one before the local one is destroyed.
    JobManager* saved = g_JobManager;
    g_JobManager = &jobs;
    // The callback is a lambda without captures, so everything it needs travels through the user
    // pointer.
    struct Seen {
        std::mutex* m;
        Decoded* d;
        std::atomic<bool>* done;
    } seen{&m, &bled, &done};
    ASSERT_TRUE(Image_DecodeGIFAsync(
        data.data(), data.size(),
        [](uint8_t* p, int32_t pw, int32_t ph, void* user) {
            auto* s = static_cast<Seen*>(user);
            std::lock_guard<std::mutex> hold(*s->m);
            *s->d = Take(p, pw, ph);
            // The flag is set last, once the result is stored, so a waiting thread that sees it
            // finds a complete result.
            s->done->store(true);
        },
        &seen, -1));
    while (!done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_JobManager = saved;
    // The flag is raised while the callback still holds the mutex. Locking it here waits until the
    // callback has let go before the result is read and the locals go away.
    std::lock_guard<std::mutex> hold(m);
    // The opaque pixels are red 240 at (0, 0) and blue 200 at (2, 0). The pixel between them and
    // the one below it see both and average to red 120, blue 100 (0x00640078). The lower corners
    // see one opaque pixel each and copy its colour. Alpha stays 0 throughout.
    EXPECT_EQ(bled.pixels,
              (std::vector<uint32_t>{0xFF0000F0u, 0x00640078u, 0xFFC80000u, 0x000000F0u, 0x00640078u, 0x00C80000u}));
}

// Grey, RGB and CMYK JPEGs from Python's imaging library, against djpeg's decoding of the same files.
TEST_F(ImageDecode, JPEGMatchesDjpeg) {
    const std::string program = R"(
import sys
from PIL import Image
d = sys.argv[1]
g = Image.new('L', (19, 11))
g.putdata([(x * 13 + y * 7) % 256 for y in range(11) for x in range(19)])
g.save(d + '/g.jpg')
c = Image.new('RGB', (21, 9)); c.putdata([(x * 12, y * 28, (x * y) % 256) for y in range(9) for x in range(21)])
c.save(d + '/c.jpg', quality=90)
k = Image.new('CMYK', (8, 8)); k.putdata([(x * 30, y * 30, 100, 40 + x) for y in range(8) for x in range(8)])
k.save(d + '/k.jpg', quality=95)
)";
    ASSERT_EQ(ImageTools_Python(program, {dir.string()}), 0);
    // djpeg's PNM: "P5" or "P6", width, height, 255, then the samples.
    auto pnm = [](const std::vector<uint8_t>& bytes, int* channels, int* w, int* h) {
        // Copying at most 32 bytes gives sscanf terminated text, which the raw bytes are not, and
        // keeps most of the binary samples out of it.
        std::string head(bytes.begin(), bytes.begin() + long(std::min<size_t>(bytes.size(), 32)));
        int maxval = 0, used = 0;
        std::sscanf(head.c_str(), "P%d %d %d %d%n", channels, w, h, &maxval, &used);
        *channels = *channels == 5 ? 1 : 3;
        // One whitespace byte separates the header from the samples. For the 19 x 11 grey file the
        // header text ends after 12 characters, so the samples start at offset 13.
        return std::vector<uint8_t>(bytes.begin() + used + 1, bytes.end());
    };
    for (const char* file : {"g.jpg", "c.jpg", "k.jpg"}) {
        const std::vector<uint8_t> data = ImageTools_Read(dir / file);
        std::vector<uint8_t> ref;
        ASSERT_EQ(ImageTools_Run({"/usr/bin/djpeg", "-pnm", (dir / file).string()}, &ref), 0) << file;
        int channels = 0, rw = 0, rh = 0;
        const std::vector<uint8_t> samples = pnm(ref, &channels, &rw, &rh);
        int32_t w, h;
        ASSERT_TRUE(Image_GetJPEGSize(data.data(), data.size(), &w, &h));
        EXPECT_EQ(w, rw);
        uint8_t* jpegPixels = Image_DecodeJPEG(data.data(), data.size(), &w, &h);
        Decoded d = Take(jpegPixels, w, h);
        ASSERT_TRUE(d.ok) << file;
        // The loop below indexes the samples by the decoder's own size, so a mismatch has to stop
        // the test before it reads past their end.
        ASSERT_EQ(samples.size(), size_t(w) * h * channels) << file;
        const bool cmyk = std::string(file) == "k.jpg";
        int worst = 0;
        for (size_t i = 0; i < d.pixels.size(); ++i) {
            const uint32_t p = d.pixels[i];
            const uint8_t* s = &samples[i * channels];
            if (!cmyk) {
                // Grey repeats the sample; RGB takes the three; alpha is opaque.
                const uint32_t want =
                    channels == 1 ? (0xFF000000u | s[0] * 0x010101u) : (0xFF000000u | s[0] | s[1] << 8 | s[2] << 16);
                ASSERT_EQ(p, want) << file << " pixel " << i;
                continue;
            }
            // CMYK keeps the four stored bytes; djpeg shows them as red = c x k / 255 and so on.
            const uint32_t k = p >> 24;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(((p >> (8 * c)) & 0xFF) * k / 255) - int(s[c])));
        }
        // One level of difference is allowed because the two sides may round the product
        // differently: 200 x 150 / 255 is 117.6, which the integer division cuts to 117 and
        // rounding would make 118.
        EXPECT_LE(worst, 1) << file;
    }
}

TEST_F(ImageDecode, MalformedImagesGiveNothing) {
    std::vector<uint32_t> pixels(16 * 16, 0xFF00FF00u);
    const std::vector<uint8_t> png = PNG_EncodeRGBA(pixels.data(), 16, 16);
    const std::vector<uint8_t> cut(png.begin(), png.begin() + long(png.size() / 2));
    int32_t w = 0, h = 0;
    // The PNG decoders report their failures on standard output. The capture must be closed by
    // GetCapturedStdout before the text can be examined.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Image_DecodePNGCopy(cut.data(), cut.size(), &w, &h, false), nullptr);
    EXPECT_EQ(Image_DecodePNG(cut.data(), cut.size(), &w, &h, false), nullptr);
    // The shared state is released after a failed decode too, so that the next call starts afresh
    // with its own data.
    Image_FreePNGDecode();
    // The first four bytes are those of a PNG signature and the others are not, so a check of the
    // opening letters alone would let this through.
    const std::vector<uint8_t> notPng = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5};
    EXPECT_EQ(Image_DecodePNG(notPng.data(), notPng.size(), &w, &h, false), nullptr);
    Image_FreePNGDecode();
    const std::string out = testing::internal::GetCapturedStdout();
    // The messages are matched letter for letter, so a change of their wording in the decoder must
    // be made here as well.
    EXPECT_NE(out.find("ReadPNG :: a PNG error occured\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Not a PNG\n"), std::string::npos) << out;
    EXPECT_FALSE(Image_GetPNGSize(notPng.data(), notPng.size(), &w, &h));
    // A failed size query overwrites the sizes with -1 and does not leave the earlier values
    // standing.
    EXPECT_EQ(w, -1);

    // A PNG header promising 16,384 x 16,384 pixels with a few bytes of data: refused before the allocation.
    std::vector<uint8_t> bomb = png;
    // Offsets 16 and 20 hold the width and height in the header chunk, high byte first: 0, 0,
    // 0x40, 0 is 0x4000, or 16,384.
    for (size_t at : {size_t(16), size_t(20)}) {
        bomb[at] = 0;
        bomb[at + 1] = 0;
        bomb[at + 2] = 0x40;
        bomb[at + 3] = 0;
    }
    // The checksum covers the chunk's type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored right after them at offset 29, high byte first. It is renewed so that the image is
    // refused for its size and not for a bad checksum.
    const uint32_t crc = uint32_t(crc32(0, bomb.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        bomb[29 + i] = uint8_t(crc >> (24 - 8 * i));
    // Reading the size must still succeed, which shows that the header is well formed and the
    // refusal comes from the decode.
    ASSERT_TRUE(Image_GetPNGSize(bomb.data(), bomb.size(), &w, &h));
    EXPECT_EQ(w, 16384);
    EXPECT_EQ(Image_DecodePNGJob(bomb.data(), bomb.size(), &w, &h), nullptr);

    // JPEG: the main-thread form raises the library's message, the job form only fails.
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x12, 0x34};
    {
        ErrorSuppressScope scope;
        EXPECT_EQ(Image_DecodeJPEG(jpeg.data(), jpeg.size(), &w, &h), nullptr);
        EXPECT_TRUE(scope.Raised());
    }
    {
        // A scope of its own keeps the error raised by the first form from counting against the
        // quiet one.
        ErrorSuppressScope scope;
        EXPECT_EQ(Image_DecodeJPEGQuiet(jpeg.data(), jpeg.size(), &w, &h), nullptr);
        EXPECT_FALSE(scope.Raised());
    }
    // The data ends after the width, before the height, so the screen description is incomplete.
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 3, 0};
    EXPECT_EQ(ReadGIF(gif.data(), gif.size(), &w, &h, true), nullptr);
}

TEST_F(ImageDecode, JobFormsCallBackWithPixelsOrMinusOneSizes) {
    JobManager jobs(6);
    JobManager* saved = g_JobManager;
    g_JobManager = &jobs;
    std::vector<uint32_t> image(8 * 4, 0xFF123456u);
    const std::vector<uint8_t> png = PNG_EncodeRGBA(image.data(), 8, 4);
    const std::vector<uint8_t> fioq = Qoif_Encode(image.data(), 8, 4);
    // One code for one pixel, where the header promises 8 x 4 = 32.
    const std::vector<uint8_t> broken = Plain(8, 4, {0x40});
    // Each callback writes to its own index, so the arrays need no lock. The atomic counter is
    // what makes the finished entries visible to the waiting test.
    struct Result {
        std::atomic<int> calls{0};
        int32_t w[3], h[3];
        bool pixels[3];
    } r;
    struct Tag {
        Result* r;
        int index;
    } tags[3] = {{&r, 0}, {&r, 1}, {&r, 2}};
    auto callback = [](uint8_t* p, int32_t w, int32_t h, void* user) {
        auto* t = static_cast<Tag*>(user);
        t->r->w[t->index] = w;
        t->r->h[t->index] = h;
        t->r->pixels[t->index] = p != nullptr;
        // The pixels belong to the callback, which has to free them. The pointer is tested for
        // null before this, while it still means something.
        MemoryManager::Free(p);
        // Counting comes last, so that a total of three means three complete entries.
        t->r->calls.fetch_add(1);
    };
    EXPECT_TRUE(Image_DecodeAsync(png.data(), png.size(), callback, &tags[0], -1));
    EXPECT_TRUE(Image_DecodeAsync(fioq.data(), fioq.size(), callback, &tags[1], -1));
    // The broken image is accepted all the same: true means the job was taken on, and the decoding
    // failure arrives through the callback.
    EXPECT_TRUE(Image_DecodeAsync(broken.data(), broken.size(), callback, &tags[2], -1));
    // Missing data or a missing callback is refused at once with false. These two calls are not
    // part of the three callbacks awaited below.
    EXPECT_FALSE(Image_DecodePNGAsync(nullptr, 4, callback, nullptr, -1));
    EXPECT_FALSE(Image_DecodeQoifAsync(fioq.data(), fioq.size(), nullptr, nullptr, -1));
    while (r.calls.load() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_JobManager = saved;
    EXPECT_TRUE(r.pixels[0] && r.pixels[1]);
    EXPECT_EQ(r.w[0], 8);
    EXPECT_EQ(r.h[1], 4);
    EXPECT_FALSE(r.pixels[2]);
    // A failed job reports -1 for both sides, not the 8 x 4 its header claims.
    EXPECT_EQ(r.w[2], -1);
    EXPECT_EQ(r.h[2], -1);
}

} // namespace
