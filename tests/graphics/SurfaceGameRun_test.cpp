// Games run through the built player that draw into surfaces and read them back (surface_getpixel, buffer
// transfers, surface_save read by another PNG decoder, the frame the player wrote), that drive the gpu_* state,
// the matrix stack and the lights, that ask about surfaces' textures, depth and targets, and whose refused calls
// end the game with their message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class SurfaceGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_surface");
        fs::create_directories(dir_ / "home");
        fs::create_directories(dir_ / "xdg");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 64 x 48 game with one object whose Create and Step events run the scripts; the Step ends the game after
    // its drawing, so the frame written last is the one it drew.
    // scripts is the assembler text of further code entries (the first .script is function 100000).
    EntryRunResult Run(const std::string& create, const std::string& step, const std::string& scripts = "") {
        GameDataWriter w;
        w.general.gameName = "SurfaceGame";
        if (!GameRun_AddOneObject(w, create, step, true, 64, 48, false, scripts))
            return {};
        const std::string path = (dir_ / "surface.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-noaudio", "-game", path}, dir_,
                        {"TAVELL_TEST_FRAME=" + FramePath(), "TAVELL_GL_DEBUG=1", "HOME=" + (dir_ / "home").string(),
                         "XDG_DATA_HOME=" + (dir_ / "xdg").string()});
    }
    std::string FramePath() const { return (dir_ / "frame.ppm").string(); }
    fs::path SaveArea() const { return dir_ / "xdg" / "SurfaceGame"; }

    // The frame's pixel (x, y) as a colour word without alpha, red in the low byte.
    uint32_t FramePixel(uint32_t x, uint32_t y) const {
        const PlayerFrame f = PlayerFrame_Read(FramePath());
        return x < f.width && y < f.height ? f.At(x, y) : 0xFFFFFFFFu;
    }

    // Runs the script with the arguments in the Debian interpreter, whose packages hold another image decoder;
    // false when it failed.
    bool Decode(const std::string& script, const std::string& arguments, std::string* output) const {
        const fs::path py = dir_ / "decode.py";
        std::ofstream(py) << script;
        const std::string command = "/usr/bin/python3 " + py.string() + " " + arguments;
        FILE* p = popen(command.c_str(), "r");
        if (p == nullptr)
            return false;
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, p)) > 0;)
            output->append(chunk, n);
        return pclose(p) == 0;
    }

    static void ExpectClean(const EntryRunResult& r) {
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("D3D11 error"), std::string::npos) << r.output;
    }
    // Each expected line appears as a whole line of the output, in order.
    static void ExpectLines(const std::string& output, const std::vector<std::string>& lines) {
        std::vector<std::string> got;
        for (size_t p = 0; p < output.size();) {
            size_t e = output.find('\n', p);
            if (e == std::string::npos)
                e = output.size();
            got.push_back(output.substr(p, e - p));
            p = e + 1;
        }
        size_t at = 0;
        for (const std::string& l : lines) {
            while (at < got.size() && got[at] != l)
                ++at;
            EXPECT_LT(at, got.size()) << "missing in order: " << l << "\n" << output;
            if (at < got.size())
                ++at;
        }
    }

    fs::path dir_;
};

// A (position, colour) vertex format and a triangle of one colour with its corner at (x, y), 24 pixels a side.
std::string Triangle(const std::string& buffer, int x, int y, int colour) {
    std::string s = "vertex_format_begin()\nvertex_format_add_position()\nvertex_format_add_colour()\n"
                    "fmt = vertex_format_end()\n" +
                    buffer + " = vertex_create_buffer()\nvertex_begin(" + buffer + ", fmt)\n";
    const int corners[3][2] = {{x, y}, {x + 24, y}, {x, y + 24}};
    for (const auto& c : corners)
        s += "vertex_position(" + buffer + ", " + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ")\n" +
             "vertex_colour(" + buffer + ", " + std::to_string(colour) + ", 1)\n";
    return s + "vertex_end(" + buffer + ")\n";
}

// A buffer of a surface's size filled with one 32-bit pixel, written into the surface.
std::string Fill(const std::string& surface, int side, double pixel) {
    return "fill = buffer_create(" + std::to_string(side * side * 4) + ", 0, 4)\nbuffer_fill(fill, 0, 5, " +
           std::to_string(static_cast<uint64_t>(pixel)) + ", " + std::to_string(side * side * 4) +
           ")\nbuffer_set_surface(fill, " + surface + ", 0)\nbuffer_delete(fill)\n";
}

TEST_F(SurfaceGameRun, PrimitivesDrawnIntoASurfaceAreReadBackAndDrawnToTheFrame) {
    const std::string create = Triangle("red", 4, 4, 255) + "s = surface_create(32, 32)\n" + Fill("s", 32, 0xFF00FF00);
    const std::string step = R"(
print(surface_set_target(s))
print(surface_get_target())
vertex_submit(red, 4, -1)
print(surface_reset_target())
print(surface_get_target())
print(surface_getpixel(s, 8, 8))
print(surface_getpixel_ext(s, 8, 8))
print(surface_getpixel(s, 30, 30))
print(surface_getpixel_ext(s, 30, 30))
print(surface_get_width(s))
print(surface_get_format(s))
draw_surface(s, 16, 8)
)";
    EntryRunResult r = Run(create, step);
    ExpectClean(r);
    // Red drawn over opaque green; the pixel outside the triangle keeps the buffer's green.
    ExpectLines(r.output, {"1", "0", "1", "-1", "255", "4278190335", "65280", "4278255360", "32", "6"});
    EXPECT_EQ(FramePixel(16 + 8, 8 + 8), 0x0000FFu) << "the surface's triangle on the frame";
    EXPECT_EQ(FramePixel(16 + 30, 8 + 30), 0x00FF00u) << "the surface's untouched green on the frame";
    EXPECT_EQ(FramePixel(4, 4), 0u) << "outside the drawn surface";
}

TEST_F(SurfaceGameRun, SurfacesDrawnTiledStretchedInPartScaledAndCopied) {
    // A 4 x 4 surface, red above blue; a green 8 x 8 one that copies receive.
    const std::string create = R"(
s = surface_create(4, 4)
b = buffer_create(64, 0, 4)
buffer_fill(b, 0, 5, 4278190335, 32)
buffer_fill(b, 32, 5, 4294901760, 32)
buffer_set_surface(b, s, 0)
d = surface_create(8, 8)
)" + Fill("d", 8, 0xFF00FF00) + R"(
surface_copy(d, 1, 1, s)
surface_copy_part(d, 6, 6, s, 0, 2, 2, 2)
print(surface_getpixel(d, 0, 0))
print(surface_getpixel(d, 1, 1))
print(surface_getpixel(d, 2, 4))
print(surface_getpixel(d, 5, 1))
print(surface_getpixel(d, 7, 7))
print(surface_getpixel(d, 5, 7))
)";
    const std::string step = R"(
draw_surface_tiled_ext(s, 0, 0, 1, 1, 16777215, 1)
draw_surface_stretched(s, 0, 0, 16, 16)
draw_surface_part(s, 0, 2, 4, 2, 20, 0)
draw_surface_ext(s, 30, 0, 2, 2, 0, 16777215, 1)
draw_surface_general(s, 0, 0, 4, 4, 50, 21, 1, 1, 0, 16777215, 16777215, 16777215, 16777215, 1)
)";
    EntryRunResult r = Run(create, step);
    ExpectClean(r);
    ExpectLines(r.output, {"65280", "255", "16711680", "65280", "16711680", "65280"});
    const uint32_t red = 0x0000FF, blue = 0xFF0000;
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } expected[] = {
        // Each point but the tiles' own differs from what the tiles put there.
        {60, 44, red, "tiled over the room, period 4"},
        {60, 46, blue, "tiled, lower half"},
        {4, 6, red, "stretched to 16 x 16"},
        {4, 8, blue, "stretched, lower half"},
        {21, 1, blue, "the lower half drawn in part"},
        {31, 3, red, "scaled by 2"},
        {31, 4, blue, "scaled, lower half"},
        {51, 22, red, "general"},
        {51, 24, blue, "general, lower half"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(FramePixel(e.x, e.y), e.colour) << e.what;
}

TEST_F(SurfaceGameRun, FloatSurfacesGiveArraysAndBuffersCarryPixelsBothWays) {
    // An r32float surface: getpixel_ext gives four numbers, getpixel the first three.
    const std::string create = R"(
f = surface_create(4, 4, 10)
fb = buffer_create(64, 0, 4)
buffer_fill(fb, 0, 8, 0.5, 64)
buffer_set_surface(fb, f, 0)
print(surface_getpixel_ext(f, 1, 1))
print(surface_getpixel(f, 1, 1))
print(array_length(surface_getpixel(f, 1, 1)))
s = surface_create(8, 8)
src = buffer_create(256, 0, 1)
buffer_fill(src, 0, 5, 4278190335, 128)
buffer_fill(src, 128, 5, 4294901760, 128)
buffer_set_surface(src, s, 0)
print(surface_getpixel_ext(s, 2, 1))
print(surface_getpixel_ext(s, 2, 6))
grow = buffer_create(1, 1, 1)
buffer_get_surface(grow, s, 0)
print(buffer_tell(grow))
print(buffer_md5(src, 0, 256))
print(buffer_md5(grow, 0, 256))
small = buffer_create(224, 0, 1)
buffer_get_surface(small, s, 0)
print(buffer_tell(small))
buffer_set_surface(small, s, 0)
print(surface_getpixel_ext(s, 0, 0))
depths = buffer_create(256, 0, 4)
buffer_fill(depths, 0, 8, 0.25, 256)
print(buffer_set_surface_depth(depths, s, 0))
back = buffer_create(256, 0, 4)
print(buffer_get_surface_depth(back, s, 0))
print(buffer_peek(back, 100, 8))
surface_depth_disable(true)
flat = surface_create(8, 8)
print(buffer_get_surface_depth(back, flat, 0))
)";
    EntryRunResult r = Run(create, "");
    ExpectClean(r);
    ExpectLines(r.output, {"[ 0.50,0,0,0 ]", "[ 0.50,0,0 ]", "3", "4278190335", "4294901760", "256"});
    // The surface copied into a buffer matches the buffer it was filled from.
    const size_t md5 = r.output.find("\n256\n");
    ASSERT_NE(md5, std::string::npos) << r.output;
    std::vector<std::string> lines;
    for (size_t p = md5 + 5; lines.size() < 4;) {
        const size_t e = r.output.find('\n', p);
        if (e == std::string::npos)
            break;
        lines.push_back(r.output.substr(p, e - p));
        p = e + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << r.output;
    EXPECT_EQ(lines[0].size(), 32u) << r.output;
    EXPECT_EQ(lines[0], lines[1]) << "the pixels read back are the pixels written";
    // A fixed buffer one row short takes every row but the last; a buffer too small for the surface writes none.
    EXPECT_EQ(lines[2], "224") << r.output;
    EXPECT_EQ(lines[3], "4278190335") << r.output;
    // Depth values go into the depth buffer and come back; a surface without one gives nothing.
    ExpectLines(r.output, {"4278190335", "1", "1", "0.25", "0"});
}

// A clear reaches every pixel of every bound target, also of one larger than another bound with it (the drawing
// area of targets of two sizes is the smaller one's): a second colour target, and the depth buffer of a larger
// surface bound with a smaller one's colour. Each case fills the large surface's colour red and its depth 0.25,
// binds it with a 4 x 4 surface, clears, and reads the large one's far corner back.
TEST_F(SurfaceGameRun, AClearReachesAllOfATargetLargerThanAnotherBoundWithIt) {
    const std::string setup = "small = surface_create(4, 4)\nbig = surface_create(8, 8)\n" +
                              Fill("big", 8, 0xFF0000FF) +
                              "depths = buffer_create(256, 0, 4)\nbuffer_fill(depths, 0, 8, 0.25, 256)\n"
                              "buffer_set_surface_depth(depths, big, 0)\nback = buffer_create(256, 0, 4)\n";
    const struct {
        const char* bind;
        const char* clear;
        const char* read;
        const char* expected;
    } cases[] = {
        {"surface_set_target_ext(0, small)\nsurface_set_target_ext(1, big)", "draw_clear(65280)",
         "print(surface_getpixel(big, 7, 7))", "65280"},
        {"surface_set_target(small, big)", "draw_clear_depth(1)",
         "buffer_get_surface_depth(back, big, 0)\nprint(buffer_peek(back, 252, 8))", "1"},
    };
    for (const auto& c : cases) {
        const std::string script =
            setup + c.bind + "\n" + c.clear + "\nsurface_reset_target()\n" + c.read + "\nprint(\"read\")\n";
        EntryRunResult r = Run(script, "");
        ExpectClean(r);
        ExpectLines(r.output, {c.expected, "read"});
    }
}

// A sprite drawn and then deleted or given other frames in the same step is on the frame with its own pixels: the
// geometry batched with its texture is drawn before the texture goes.
TEST_F(SurfaceGameRun, ASpriteDrawnBeforeItsTextureGoesKeepsItsPixels) {
    const std::string create = "s = surface_create(16, 16)\n" + Fill("s", 16, 0xFF0000FF) +
                               "spr = sprite_create_from_surface(s, 0, 0, 16, 16, false, false, 0, 0)\n"
                               "g = sprite_create_from_surface(s, 0, 0, 4, 4, false, false, 0, 0)\n";
    for (const char* gone : {"sprite_delete(spr)", "sprite_assign(spr, g)"}) {
        EntryRunResult r = Run(create, std::string("draw_sprite(spr, 0, 4, 4)\n") + gone);
        ExpectClean(r);
        EXPECT_EQ(FramePixel(8, 8), 0x0000FFu) << gone;
        EXPECT_EQ(FramePixel(24, 8), 0u) << gone;
    }
}

// After display_reset with four samples, render targets are multisampled with depth buffers of as many samples:
// a surface is drawn into and read back, and the frame is drawn. What is drawn into a target after a read of it
// while it is bound (surface_getpixel, draw_getpixel) is in what is read and shown later.
TEST_F(SurfaceGameRun, AMultisampledDisplayDrawsIntoSurfacesAndTheFrame) {
    const std::string step = R"(
s = surface_create(16, 16)
surface_set_target(s)
draw_clear(255)
print(surface_getpixel(s, 12, 12))
draw_set_colour(65280)
draw_rectangle(0, 0, 7, 7, false)
surface_reset_target()
print(surface_getpixel(s, 2, 2))
print(surface_getpixel(s, 12, 12))
draw_surface(s, 4, 4)
draw_set_colour(16711680)
draw_rectangle(30, 30, 40, 40, false)
print(draw_getpixel(35, 35))
draw_rectangle(50, 4, 60, 14, false)
)";
    EntryRunResult r = Run("display_reset(4, false)", step);
    ExpectClean(r);
    ExpectLines(r.output, {"255", "65280", "255", "16711680"});
    EXPECT_EQ(FramePixel(6, 6), 0x00FF00u) << "the surface's rectangle, drawn after a read";
    EXPECT_EQ(FramePixel(18, 18), 0x0000FFu) << "the surface's clear";
    EXPECT_EQ(FramePixel(35, 35), 0xFF0000u) << "drawn into the frame";
    EXPECT_EQ(FramePixel(55, 9), 0xFF0000u) << "drawn into the frame after a read";
}

TEST_F(SurfaceGameRun, SavedSurfaceIsReadBackExactlyByAnotherDecoder) {
    const std::string create = "s = surface_create(8, 4)\n" + Fill("s", 8, 0) + R"(
b = buffer_create(128, 0, 1)
buffer_fill(b, 0, 5, 4286611711, 64)
buffer_fill(b, 64, 5, 2164228096, 64)
buffer_set_surface(b, s, 0)
surface_save(s, "whole.png")
surface_save_part(s, "part.png", 2, 1, 4, 2)
print("saved")
)";
    EntryRunResult r = Run(create, "");
    ExpectClean(r);
    ASSERT_TRUE(fs::exists(SaveArea() / "whole.png")) << r.output;
    ASSERT_TRUE(fs::exists(SaveArea() / "part.png")) << r.output;
    // The pixels as another decoder sees them, RGBA, row by row.
    const std::string script = "from PIL import Image\nimport sys\nfor n in sys.argv[1:]:\n"
                               "    i = Image.open(n).convert('RGBA')\n"
                               "    print(i.size[0], i.size[1], ' '.join('%d,%d,%d,%d' % p for p in i.getdata()))\n";
    std::string decoded;
    ASSERT_TRUE(Decode(script, (SaveArea() / "whole.png").string() + " " + (SaveArea() / "part.png").string(),
                       &decoded))
        << decoded;
    // 0xFF8080FF: red 255, green and blue 128, alpha 255; 0x80FF8000: green 128, blue 255, alpha 128 (kept as
    // written: the PNG holds the surface's bytes).
    std::string whole = "8 4", part = "4 2";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::string px = y < 2 ? " 255,128,128,255" : " 0,128,255,128";
            whole += px;
            if (x >= 2 && x < 6 && y >= 1 && y < 3)
                part += px;
        }
    EXPECT_EQ(decoded, whole + "\n" + part + "\n");
}

// A GIF recorded from a surface of red rows above blue rows: a fixed-palette frame partly beyond the surface's
// right edge, a quantised frame; the file written by gif_save read by another decoder and by its bytes; a second
// GIF in the reused slot handed over as a buffer.
TEST_F(SurfaceGameRun, GifRecordedFromASurfaceOpensInAnotherDecoder) {
    const std::string create = R"(
s = surface_create(64, 48)
b = buffer_create(12288, 0, 4)
buffer_fill(b, 0, 5, 4278190335, 6144)
buffer_fill(b, 6144, 5, 4294901760, 6144)
buffer_set_surface(b, s, 0)
f = surface_create(32, 32, 10)
g = gif_open(32, 24, 65280)
print(g)
print(gif_add_surface(g, s, 300, 48, 0, 0))
print(gif_add_surface(g, s, 5, 0, 12))
print(gif_add_surface(g, f, 1, 0, 0, 0))
print(gif_add_surface(7, s, 1))
print(gif_save(g, "rec.gif"))
print(gif_save(g, "again.gif"))
print(gif_save_buffer(g))
h = gif_open(32, 24)
print(h)
print(gif_add_surface(h, s, 2, 0, 0, 3))
gb = gif_save_buffer(h)
print(buffer_peek(gb, 0, 1))
print(buffer_peek(gb, 1, 1))
print(buffer_peek(gb, 2, 1))
print(buffer_peek(gb, 3, 1))
print(buffer_peek(gb, 4, 1))
print(buffer_peek(gb, 5, 1))
buffer_delete(gb)
print(gif_open(0, 24))
print("recorded")
)";
    EntryRunResult r = Run(create, "");
    ExpectClean(r);
    ExpectLines(r.output, {"0", "0", "0", "-1", "-1", "0", "-1", "-1", "0", "0", "71", "73", "70", "56", "57", "97",
                           "-1", "recorded"});
    EXPECT_NE(r.output.find("gif_add_surface - can't add surface with format surface_r32float, must be "
                            "surface_rgba8unorm"),
              std::string::npos)
        << r.output;
    const fs::path gif = SaveArea() / "rec.gif";
    ASSERT_TRUE(fs::exists(gif)) << r.output;
    EXPECT_FALSE(fs::exists(SaveArea() / "again.gif"));
    std::ifstream in(gif, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    // The graphic control block of the first frame: delay 300 as the bytes 44 and 1, transparency off.
    EXPECT_NE(bytes.find(std::string("\x21\xF9\x04\x00\x2C\x01\xFF\x00", 8)), std::string::npos);
    const size_t loop = bytes.find("NETSCAPE2.0");
    ASSERT_NE(loop, std::string::npos);
    EXPECT_NE(bytes.find("NETSCAPE2.0", loop + 1), std::string::npos) << "each frame carries the loop block";

    // Per frame: the delay in milliseconds and the largest channel difference from the expected colour at each
    // probe (x, y, red, green, blue).
    const std::string script = R"(import sys
from PIL import Image, ImageSequence
im = Image.open(sys.argv[1])
print(im.format, im.size[0], im.size[1], im.n_frames, im.info.get('loop'))
red, blue, green = (255, 0, 0), (0, 0, 255), (0, 255, 0)
fixed = {red: (239, 15, 31), green: (15, 239, 31)}
probes = [
    [(0, 0, fixed[red]), (15, 23, fixed[red]), (16, 0, fixed[green]), (31, 23, fixed[green])],
    [(0, 0, red), (31, 11, red), (0, 12, blue), (31, 23, blue)],
]
for n, frame in enumerate(ImageSequence.Iterator(im)):
    rgb = frame.convert('RGB')
    d = [max(abs(a - b) for a, b in zip(rgb.getpixel((x, y)), want)) for x, y, want in probes[n]]
    print(frame.info.get('duration'), ' '.join(str(v) for v in d))
)";
    std::string decoded;
    ASSERT_TRUE(Decode(script, gif.string(), &decoded)) << decoded;
    std::istringstream lines(decoded);
    std::string header, first, second;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(header, "GIF 32 24 2 0") << decoded;
    EXPECT_EQ(first, "3000 0 0 0 0") << "fixed palette, the right half beyond the surface in the background colour";
    int delay = 0, d[4] = {99, 99, 99, 99};
    ASSERT_EQ(std::sscanf(second.c_str(), "%d %d %d %d %d", &delay, &d[0], &d[1], &d[2], &d[3]), 5) << decoded;
    EXPECT_EQ(delay, 50);
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(d[i], 4) << "quantised probe " << i << "\n" << decoded;
}

TEST_F(SurfaceGameRun, GpuStateMatricesAndLightsInAGame) {
    const std::string create = Triangle("red", 4, 4, 255) + "s = surface_create(32, 32)\n" + Fill("s", 32, 0xFF808080);
    const std::string step = R"(
gpu_set_blendmode(5)
print(gpu_get_blendmode())
gpu_set_blendmode(0)
m = gpu_get_state()
gpu_set_blendenable(false)
gpu_set_tex_max_aniso(4)
print(gpu_get_blendenable())
gpu_set_state(m)
print(gpu_get_blendenable())
print(gpu_get_tex_max_aniso_ext(3))  # the map put back the 16 it held
print(gpu_get_stencil_read_mask())
gpu_set_colourwriteenable(false, true, true, true)
surface_set_target(s)
vertex_submit(red, 4, -1)
surface_reset_target()
gpu_set_colourwriteenable(true, true, true, true)
print(surface_getpixel(s, 8, 8))
gpu_set_depth(20000)
print(gpu_get_depth())
t = matrix_build(10, 20, 30, 0, 0, 0, 1, 1, 1)
r = matrix_build(0, 0, 0, 0, 0, 90, 1, 1, 1)
matrix_stack_push(t)
matrix_stack_push(r)
print(matrix_transform_vertex(matrix_stack_top(), 1, 0, 0))
out = matrix_build_identity()
matrix_multiply(t, t, out)
print(out)
print(matrix_stack_is_empty())
matrix_stack_clear()
print(matrix_stack_top())
draw_light_define_direction(0, 0, 0, -2, 16777215)
print(draw_light_get(0))
draw_light_enable(0, true)
print(draw_light_get(0))
draw_light_define_point(3, 10, 20, 30, 100, 255)
print(draw_light_get(3))
draw_light_define_ambient(1193046)
print(draw_light_get_ambient())
print(draw_texture_flush())
)";
    EntryRunResult r = Run(create, step);
    ExpectClean(r);
    ExpectLines(r.output, {"1", "0", "1", "16", "4294967295",
                           // red writes off: the grey's red stays, green and blue are the triangle's
                           "128", "20000",
                           // rotated first (x to -y), then translated
                           "[ 10,19,30 ]", "[ 1,0,0,0,0,1,0,0,0,0,1,0,20,40,60,1 ]", "0",
                           "[ 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 ]", "[ 0,0,0,0,-1,1,4294967295 ]",
                           "[ 1,0,0,0,-1,1,4294967295 ]", "[ 0,1,10,20,30,100,4278190335 ]", "1193046", "0"});
}

TEST_F(SurfaceGameRun, RefusedCallsEndTheGameWithTheirMessage) {
    std::string seventeen, nine;
    for (int i = 0; i < 17; ++i)
        seventeen += "surface_set_target(s)\n";
    for (int i = 0; i < 9; ++i)
        nine += "t" + std::to_string(i) + " = surface_create(4, 4)\n";
    for (int i = 0; i < 9; ++i)
        nine += "surface_set_target(t" + std::to_string(i) + ")\n";
    std::string fifty;
    for (int i = 0; i < 51; ++i)
        fifty += "matrix_stack_push()\n";
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"s = surface_create(4, 4)\n" + seventeen + "surface_set_target(s)",
         "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."},
        {nine, "surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."},
        {"surface_reset_target()", "Unbalanced surface stack. you are trying to pop a surface that has not been set."},
        {"s = surface_create(4, 4)\nsurface_free(s)\nsurface_set_target(s)",
         "Trying to set a surface target that does not exist."},
        {"s = surface_create(4, 4)\nsurface_free(s)\ndraw_surface(s, 0, 0)", "Trying to use non-existing surface."},
        {"draw_surface(77, 0, 0)", "Trying to use non-existing surface."},
        {"s = surface_create(4, 4)\nsurface_set_target(s)\nsurface_free(s)",
         "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
         "stack."},
        {"s = surface_create(4, 4)\nsurface_set_target(s)\nsurface_resize(s, 8, 8)",
         "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
         "stack."},
        {"surface_create_ext(\"s\", 4, 4)", "surface_create_ext() not supported"},
        {"surface_has_depth(9)", "surface_has_depth() - surface does not exist!"},
        {"surface_create(0, 10)",
         "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {"surface_save(surface_create(4, 4, 9), \"x.png\")",
         "F_SurfaceSave: surface format is surface_r16float but must be surface_rgba8unorm"},
        {fifty, "matrix_stack_push() - stack is full"},
        {"gpu_set_stencil_func(9)", "Invalid argument cmp_func - should be one of the cmpfunc_* constants"},
        {"gpu_set_state(12345)", "gpu_set_state() - ds_map index is invalid"},
        {"matrix_get(3)", "Illegal matrix type"},
        {"draw_light_enable(8, true)", "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_get(-1)", "draw_light_get() - light index out of range"},
        {"gif_open(32)", "gif_open: must specify dimensions for gif"},
        {"g = gif_open(20, 20)\ngif_add_surface(g, surface_create(20, 20), 1)", "Gif too small"},
        // The GIF's output buffer is the first buffer made (id 0), deleted by the script before the save.
        {"g = gif_open(32, 24)\nbuffer_delete(0)\ngif_save_buffer(g)", "Illegal Buffer Index 0"},
    };
    for (const auto& [script, message] : refusals) {
        EntryRunResult r = Run(script, "print(\"stepped\")");
        EXPECT_EQ(r.status, 1) << script << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << script << "\n" << r.output;
        EXPECT_EQ(r.output.find("stepped"), std::string::npos) << script << "\n" << r.output;
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << script << "\n" << r.output;
    }
}

// The assembler text of a script (function 100000 when it is the first) that runs the lines and returns 5.
std::string ScriptReturning5(const std::string& name, const std::string& lines) {
    return ".code bvl_Script_" + name + "\n.script bvl_Script_" + name + "\n" +
           ScriptText::Body(lines + "\nasm push.i 5\nasm conv.i.v\nasm ret.v\n");
}

// A matrix element that is a struct runs its valueOf while the built-in reads the matrix. When that empties the
// array, the elements it lost read 0 (the built-in read them from the freed items); when it fills the matrix
// stack, the push that was reading its argument is refused (it wrote past the stack's last entry).
TEST_F(SurfaceGameRun, MatrixElementsWhoseValueOfChangesTheArrayOrTheStack) {
    const std::string made = "a = array_create(16, 2)\nv = @@NewObject@@(\"valueOf\", method(-1, 100000))\n"
                             "array_set(a, 0, v)\n";
    std::string fifty;
    for (int i = 0; i < 50; ++i)
        fifty += "matrix_stack_push()\n";
    struct {
        const char* name;
        std::string body;
        std::string step;
        std::vector<std::string> lines;
        const char* error;
    } cases[] = {
        {"empty", "array_resize(a, 0)",
         "m = matrix_multiply(a, matrix_build_identity())\nprint(array_get(m, 0))\nprint(array_get(m, 1))\n"
         "print(array_get(m, 15))\nprint(array_length(a))",
         {"5", "0", "0", "0"}, nullptr},
        {"empty", "array_resize(a, 0)",
         "m = matrix_transform_vertex(a, 1, 1, 1)\nprint(array_get(m, 0))\nprint(array_get(m, 1))", {"5", "0"},
         nullptr},
        {"empty", "array_resize(a, 0)", "matrix_stack_set(a)\nm = matrix_stack_top()\nprint(array_get(m, 0))\n"
         "print(array_get(m, 5))", {"5", "0"}, nullptr},
        {"fill", fifty, "matrix_stack_push(a)\nprint(\"not reached\")", {}, "matrix_stack_push() - stack is full"},
    };
    for (const auto& c : cases) {
        EntryRunResult r = Run(made, c.step, ScriptReturning5(c.name, c.body));
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << c.step << "\n" << r.output;
        if (c.error) {
            EXPECT_EQ(r.status, 1) << c.step << "\n" << r.output;
            EXPECT_NE(r.output.find(c.error), std::string::npos) << c.step << "\n" << r.output;
            EXPECT_EQ(r.output.find("not reached"), std::string::npos) << c.step << "\n" << r.output;
            continue;
        }
        ExpectClean(r);
        ExpectLines(r.output, c.lines);
    }
}

// A drawing, reading or copying built-in whose later argument is a struct runs its valueOf, which here frees the
// surface: the built-in then finds no surface and raises the missing-surface error (it drew, read or copied
// through the record it had looked up before, which the free had deleted).
TEST_F(SurfaceGameRun, ArgumentsWhoseValueOfFreesTheSurfaceLeaveNoSurfaceToUse) {
    const std::string made = "s = surface_create(8, 8)\nt = surface_create(8, 8)\n"
                             "v = @@NewObject@@(\"valueOf\", method(-1, 100000))\n";
    const char* calls[] = {
        "draw_surface(s, v, 0)",
        "draw_surface_ext(s, v, 0, 1, 1, 0, 16777215, 1)",
        "draw_surface_general(s, 0, 0, 4, 4, v, 0, 1, 1, 0, 16777215, 16777215, 16777215, 16777215, 1)",
        "draw_surface_stretched(s, v, 0, 8, 8)",
        "draw_surface_stretched_ext(s, 0, 0, 8, 8, 16777215, v)",
        "draw_surface_tiled(s, v, 0)",
        "draw_surface_tiled_ext(s, 0, 0, 1, 1, 16777215, v)",
        "surface_getpixel(s, v, 0)",
        "surface_getpixel_ext(s, 0, v)",
        "surface_copy_part(t, 0, 0, s, v, 0, 2, 2)",
        "surface_copy_part(s, 0, 0, t, 0, 0, v, 2)",
    };
    for (const char* call : calls) {
        EntryRunResult r = Run(made, std::string(call) + "\nprint(\"not reached\")",
                               ScriptReturning5("free", "surface_free(s)"));
        EXPECT_EQ(r.status, 1) << call << "\n" << r.output;
        EXPECT_NE(r.output.find("Trying to use non-existing surface."), std::string::npos) << call << "\n" << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << call << "\n" << r.output;
        EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << call << "\n" << r.output;
    }
}

// gpu_set_state with a struct value whose valueOf destroys the map: the pairs the map held when the call began
// are all applied, and the game goes on.
TEST_F(SurfaceGameRun, AStateMapDestroyedByAValueOfStillSetsItsStates) {
    EntryRunResult r = Run("m = ds_map_create()\nv = @@NewObject@@(\"valueOf\", method(-1, 100000))\n"
                           "ds_map_add(m, \"alphatestref\", v)\nds_map_add(m, \"cullmode\", 2)\n"
                           "ds_map_add(m, \"zwriteenable\", 1)\nds_map_add(m, \"mipbias0\", 0.5)\n",
                           "gpu_set_state(m)\nprint(gpu_get_alphatestref())\nprint(gpu_get_cullmode())\n"
                           "print(gpu_get_zwriteenable())\nprint(gpu_get_tex_mip_bias())\nprint(ds_exists(m, 1))\n"
                           "print(\"reached\")",
                           ScriptReturning5("destroy", "ds_map_destroy(m)"));
    ExpectClean(r);
    ExpectLines(r.output, {"5", "2", "1", "0.50", "0", "reached"});
}

// gpu_set_scissor with a struct whose x is a struct: its valueOf, which removes x and sets y, runs while the
// rectangle is read, and the rectangle takes what the struct holds when each field is read.
TEST_F(SurfaceGameRun, AScissorStructChangedByAValueOfGivesWhatItHoldsWhenRead) {
    EntryRunResult r = Run("v = @@NewObject@@(\"valueOf\", method(-1, 100000))\n"
                           "sc = @@NewObject@@(\"x\", v, \"y\", 1, \"w\", 20, \"h\", 30)\n",
                           "gpu_set_scissor(sc)\ng = gpu_get_scissor()\nprint(variable_struct_get(g, \"x\"))\n"
                           "print(variable_struct_get(g, \"y\"))\nprint(variable_struct_get(g, \"w\"))\n"
                           "print(variable_struct_exists(sc, \"x\"))\nprint(\"reached\")",
                           ScriptReturning5("change", "variable_struct_remove(sc, \"x\")\n"
                                                      "variable_struct_set(sc, \"y\", 7)"));
    ExpectClean(r);
    ExpectLines(r.output, {"5", "7", "20", "0", "reached"});
}


// A 4 x 4 surface, red above blue, asked about its textures and depth, set as the target and read back with
// draw_getpixel_ext, drawn in part scaled and blended, and drawn through its texture as a script primitive.
TEST_F(SurfaceGameRun, SurfaceTexturesTargetsDepthAndPartsAsAGameUsesThem) {
    const std::string create = R"(
s = surface_create(4, 4)
b = buffer_create(64, 0, 4)
buffer_fill(b, 0, 5, 4278190335, 32)
buffer_fill(b, 32, 5, 4294901760, 32)
buffer_set_surface(b, s, 0)
)";
    const std::string step = R"(
print("depth")
print(surface_get_depth_disable())
print(surface_has_depth(s))
print(surface_get_texture_depth(s))
surface_depth_disable(true)
print(surface_get_depth_disable())
t = surface_create(4, 4)
print(surface_has_depth(t))
print(surface_get_texture_depth(t))
surface_depth_disable(false)
print(surface_get_depth_disable())
print("targets")
print(surface_get_target_depth())
surface_set_target(s)
print(surface_get_target_depth())
print(surface_get_target_ext(0))
print(surface_get_target_ext(1))
print(surface_get_target_ext(4))
print(surface_get_target_ext(-1))
print(draw_getpixel_ext(1, 1))
print(draw_getpixel_ext(2, 3))
surface_reset_target()
print(surface_get_target_depth())
print("formats")
print(surface_format_is_supported(6))
print(surface_format_is_supported(15))
print(surface_format_is_supported(8))
print(surface_format_is_supported(1))
print(surface_format_is_supported(99))
print(surface_format_is_supported(-1))
draw_surface_part_ext(s, 0, 0, 4, 2, 2, 2, 2, 3, 16777215, 1)
draw_surface_part_ext(s, 0, 2, 4, 2, 12, 2, 3, 2, 16711935, 0.5)
draw_surface_part_ext(s, 0, 0, 4, 4, 30, 2, 1, 1, 65280, 1)
draw_primitive_begin_texture(5, surface_get_texture(s))
draw_vertex_texture(40, 20, 0, 0)
draw_vertex_texture(56, 20, 1, 0)
draw_vertex_texture(40, 36, 0, 1)
draw_vertex_texture(56, 36, 1, 1)
draw_primitive_end()
)";
    EntryRunResult r = Run(create, step);
    ExpectClean(r);
    // s is surface 0 and t surface 1; t has no depth texture. Only stage 0 has a target.
    // s's depth texture is some texture's id, not -1.
    const std::string before = "\ndepth\n0\n1\n";
    const std::string after = "\n1\n0\n-1\n0\ntargets\n-1\n0\n0\n-1\n-1\n-1\n4278190335\n4294901760\n-1\n"
                              "formats\n1\n1\n0\n0\n0\n0\n";
    const size_t depth = r.output.find(before);
    ASSERT_NE(depth, std::string::npos) << r.output;
    const size_t id = depth + before.size(), idEnd = r.output.find('\n', id);
    ASSERT_NE(idEnd, std::string::npos) << r.output;
    EXPECT_NE(r.output.substr(id, idEnd - id), "-1") << r.output;
    EXPECT_EQ(r.output.compare(idEnd, after.size(), after), 0) << r.output;
    const uint32_t red = 0x0000FF, blue = 0xFF0000;
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } expected[] = {
        {2, 2, red, "the upper half at (2, 2), scaled 2 by 3"},
        {9, 7, red, "its far corner, (2 + 8, 2 + 6) not included"},
        {10, 4, 0, "right of it"},
        {2, 8, 0, "below it"},
        {13, 3, 0x7F0000, "the lower half in magenta at half alpha: half blue"},
        {23, 5, 0x7F0000, "scaled 3 by 2"},
        {24, 3, 0, "right of it"},
        {31, 3, 0, "red under green"},
        {31, 5, 0, "blue under green"},
        {44, 24, red, "the surface's texture: its upper half"},
        {44, 32, blue, "its lower half"},
        {57, 24, 0, "right of the primitive"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(FramePixel(e.x, e.y), e.colour) << e.what << " at (" << e.x << ", " << e.y << ")";
}

} // namespace
