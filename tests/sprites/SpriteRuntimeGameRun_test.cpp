// Games that make sprites while they run, through the built player: sprite_add of PNG, GIF and JPEG files (written
// by Python's imaging library), of the engine's own image files, of texture blocks (the device decodes them; their
// box and masks come from its pixels; malformed ones and ones the device has no format for are refused), and of a
// "data:" URI, drawn by instances and read back from the frame; sprite_get_info's fields; sprite_add_ext's "Image
// Loaded" events and their statuses, texture blocks among them; images fetched from a loopback HTTP server
// (python3's http.server) with a 200 and a 404; a nine-slice sprite drawn at another size; built-ins that remake
// the textures of a sprite_add_ext image; and sprite_add_ext of a huge frame count.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "core/Base64.h"
#include "instances/CEvent.h"
#include "tests/game/EntryRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/graphics/ImageTools.h"
#include "tests/io/GameScript.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/VectorSpriteWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

// strip.*: 100 x 20, columns 0-32 red, 33-65 green, 66-98 blue, 99 white (three frames of 33 pixels, the last
// column dropped); slice.png: 32 x 32 with red 8 x 8 corners, green edges and a blue centre.
const char* kImages = R"(
import sys
from PIL import Image
d = sys.argv[1]
s = Image.new('RGB', (100, 20))
for x in range(100):
    c = (255, 0, 0) if x < 33 else (0, 255, 0) if x < 66 else (0, 0, 255) if x < 99 else (255, 255, 255)
    for y in range(20):
        s.putpixel((x, y), c)
s.save(d + '/strip.png')
s.save(d + '/strip.jpg', quality=95)
s.convert('P', palette=Image.ADAPTIVE, colors=4).save(d + '/strip.gif')
n = Image.new('RGB', (32, 32), (0, 0, 255))
for x in range(32):
    for y in range(32):
        ex, ey = x < 8 or x >= 24, y < 8 or y >= 24
        if ex and ey: n.putpixel((x, y), (255, 0, 0))
        elif ex or ey: n.putpixel((x, y), (0, 255, 0))
n.save(d + '/slice.png')
open(d + '/garbage.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + bytes(range(200)))
)";

struct Object {
    std::string name;
    GameScript create;
    GameScript image; // the Image Loaded event (other 60); empty when the object has none
    bool hasImage = false;
    GameScript alarm; // alarm 0, when hasAlarm
    bool hasAlarm = false;
};

class SpriteRuntimeGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_runtime_sprites");
        fs::create_directories(dir_ / "xdg");
        ASSERT_EQ(ImageTools_Python(kImages, {dir_.string()}), 0);
    }
    void TearDown() override {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }

    // One instance per object at its place, in object order; the game ends after the second drawn frame unless an
    // event ends it earlier.
    EntryRunResult Run(std::vector<Object>& objects, const std::vector<std::pair<int, int>>& at, int width = 64,
                       int height = 48, bool endAfterDraw = true, const std::vector<std::string>& extraEnv = {}) {
        GameDataWriter w;
        w.general.gameName = "RuntimeSprites";
        std::string text;
        for (size_t i = 0; i < objects.size(); ++i) {
            text += objects[i].create.Text();
            if (objects[i].hasImage)
                text += objects[i].image.Text();
            if (objects[i].hasAlarm)
                text += objects[i].alarm.Text();
        }
        std::string error;
        std::map<std::string, int> code;
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        std::vector<ObjectSpec> specs;
        RoomSpec room;
        room.name = "rm_runtime";
        room.width = width;
        room.height = height;
        for (size_t i = 0; i < objects.size(); ++i) {
            ObjectSpec o;
            o.name = objects[i].name;
            o.events = {{EVENT_CREATE, 0, code["create_" + std::to_string(i)]}};
            if (objects[i].hasImage)
                o.events.push_back({EVENT_OTHER, 60, code["image_" + std::to_string(i)]});
            if (objects[i].hasAlarm)
                o.events.push_back({EVENT_ALARM, 0, code["alarm_" + std::to_string(i)]});
            specs.push_back(o);
            RoomInstanceSpec inst;
            inst.objectIndex = int32_t(i);
            inst.x = at[i].first;
            inst.y = at[i].second;
            inst.id = 100001 + int32_t(i);
            inst.imageSpeed = 0;
            room.instances.push_back(inst);
            room.creationOrder.push_back(inst.id);
        }
        ObjectChunk_Add(w, specs);
        RoomChunk_Add(w, {room});
        w.general.roomOrder = {0};
        w.general.lastInstanceId = 100001 + int32_t(objects.size());
        w.general.windowWidth = uint32_t(width);
        w.general.windowHeight = uint32_t(height);
        const std::string game = (dir_ / "data.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        std::vector<std::string> env = {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(),
                                        "XDG_DATA_HOME=" + (dir_ / "xdg").string(), "HOME=" + dir_.string()};
        if (endAfterDraw)
            env.push_back("TAVELL_TEST_END_WHEN_LOADED=2");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return EntryRun({"-noaudio", "-game", game}, dir_, env);
    }

    static Object Make(const std::string& name, size_t index, bool hasImage = false) {
        Object o{name, GameScript("create_" + std::to_string(index), false),
                 GameScript("image_" + std::to_string(index), false), hasImage,
                 GameScript("alarm_" + std::to_string(index), false)};
        return o;
    }

    // An object whose instance draws the sprite of the global at that frame.
    static Object Drawer(size_t index, const std::string& global, double frame, double xscale = 1, double yscale = 1) {
        Object o = Make("obj_draw" + std::to_string(index), index);
        o.create.SetSelf("sprite_index", G(global));
        o.create.SetSelf("image_index", N(frame));
        o.create.SetSelf("image_xscale", N(xscale));
        o.create.SetSelf("image_yscale", N(yscale));
        return o;
    }

    // Prints "<key>=<value>" of async_load for each key.
    static void PrintEvent(GameScript& s, const std::vector<std::string>& keys) {
        s.StoreBuiltin("async_load", "map");
        for (const std::string& k : keys)
            s.Print(k + "={0}", "ds_map_find_value", {G("map"), S(k)});
    }

    // Prints the event's file name, status and HTTP status; the lines up to End then run only for status 0, with
    // global.info holding the loaded sprite's sprite_get_info.
    static void IfLoaded(GameScript& e) {
        PrintEvent(e, {"filename", "status", "http_status"});
        e.Call("ds_map_find_value", {G("map"), S("status")}, "status");
        e.IfEquals("status", 0);
        e.Call("ds_map_find_value", {G("map"), S("id")}, "sid");
        e.Call("sprite_get_info", {G("sid")}, "info");
    }

    // Ends the game at the n-th event.
    static void EndAfter(GameScript& s, int n) {
        s.Call("ds_list_add", {G("seen"), N(1)});
        s.Call("ds_list_size", {G("seen")}, "count");
        s.IfEquals("count", n);
        s.Call("game_end", {});
        s.End();
    }

    // Ends the game two frames after the object's n-th event, so that the frame left shows what was loaded.
    static void EndFramesAfter(Object& o, int n) {
        GameScript& s = o.image;
        s.Call("ds_list_add", {G("seen"), N(1)});
        s.Call("ds_list_size", {G("seen")}, "count");
        s.IfEquals("count", n);
        s.Call("alarm_set", {N(0), N(2)});
        s.End();
        o.alarm.Call("game_end", {});
        o.hasAlarm = true;
    }

    // Serves the test folder over HTTP on a loopback port; the port.
    int Serve() {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(probe, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return -1;
        const int port = ntohs(a.sin_port);
        close(probe);
        server_ = fork();
        if (server_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string p = std::to_string(port);
            execl("/usr/bin/python3", "python3", "-m", "http.server", p.c_str(), "--bind", "127.0.0.1", "--directory",
                  dir_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once it accepts a connection.
        for (int i = 0; i < 200; ++i) {
            const int c = socket(AF_INET, SOCK_STREAM, 0);
            const bool up = connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(c);
            if (up)
                return port;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return -1;
    }

    static void ExpectInOrder(const std::string& output, const std::vector<std::string>& lines) {
        std::vector<size_t> at = EntryRun_FindInOrder(output, lines);
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_NE(at[i], std::string::npos) << lines[i] << "\n" << output;
    }

    fs::path dir_;
    pid_t server_ = -1;
};

std::string Base64Of(const std::vector<uint8_t>& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    base64_encode(bytes.data(), int32_t(bytes.size()), text.data(), int32_t(text.size()));
    text.resize(text.size() - 1);
    return text;
}

std::string DataUri() {
    std::vector<uint32_t> px(8 * 8, 0xFF00FFFFu); // yellow
    return "data:image/png;base64," + Base64Of(PNG_EncodeRGBA(px.data(), 8, 8));
}

TEST_F(SpriteRuntimeGameRun, SpriteAddOfFilesAndDataUrisDrawsTheirFrames) {
    std::vector<Object> objects;
    Object ctrl = Make("obj_ctrl", 0);
    GameScript& c = ctrl.create;
    for (const char* kind : {"png", "gif", "jpg"})
        c.Call("sprite_add", {S(std::string("strip.") + kind), N(3), N(0), N(0), N(0), N(0)}, kind);
    c.Call("sprite_add", {S(DataUri()), N(1), N(0), N(0), N(0), N(0)}, "uri");
    c.Print("missing={0}", "sprite_add", {S("missing.png"), N(1), N(0), N(0), N(0), N(0)});
    c.Print("garbage={0}", "sprite_add", {S("garbage.png"), N(1), N(0), N(0), N(0), N(0)});
    c.Print("no comma={0}", "sprite_add", {S("data:image/png;base64"), N(1), N(0), N(0), N(0), N(0)});
    for (const char* kind : {"png", "gif", "jpg", "uri"}) {
        c.Call("sprite_get_info", {G(kind)}, "info");
        for (const char* field : {"width", "height", "num_subimages", "type", "xoffset", "bbox_right"})
            c.Print(std::string(kind) + " " + field + "={0}", "struct_get", {G("info"), S(field)});
    }
    c.Call("sprite_get_info", {G("png")}, "info");
    c.Print("name={0}", "struct_get", {G("info"), S("name")});
    c.Print("nineslice={0}", "struct_get", {G("info"), S("nineslice")});
    c.Print("frame_info={0}", "struct_get", {G("info"), S("frame_info")});
    c.Call("struct_get", {G("info"), S("frames")}, "frames");
    c.Print("frames={0}", "array_length", {G("frames")});
    c.Call("array_get", {G("frames"), N(1)}, "second");
    c.Print("second x={0}", "struct_get", {G("second"), S("x")});
    c.Print("second w={0}", "struct_get", {G("second"), S("w")});
    c.Call("sprite_get_convex_hull", {G("png"), N(-1), N(1)}, "hull");
    c.Print("hull={0}", "array_length", {G("hull")});
    c.Call("sprite_get_uvs", {G("png"), N(1)}, "uvs");
    c.Print("uv ratio={0}", "array_get", {G("uvs"), N(6)});
    // A handle that names no entry reads nothing.
    c.Print("made-up uvs={0}", "texture_get_uvs", {N(123456789)});
    c.Print("made-up width={0}", "texture_get_width", {N(123456789)});
    c.Print("no texture width={0}", "texture_get_width", {N(-1)});
    c.Call("sprite_add", {S("strip.png"), N(1e9), N(0), N(0), N(0), N(0)}, "thin");
    c.Call("sprite_get_info", {G("thin")}, "info");
    c.Print("thin frames={0}", "struct_get", {G("info"), S("num_subimages")});
    objects.push_back(ctrl);
    objects.push_back(Drawer(1, "png", 0));
    objects.push_back(Drawer(2, "png", 2));
    objects.push_back(Drawer(3, "gif", 1));
    objects.push_back(Drawer(4, "uri", 0));
    objects.push_back(Drawer(5, "jpg", 2));
    EntryRunResult r = Run(objects, {{0, 0}, {0, 0}, {34, 0}, {0, 24}, {40, 24}, {50, 40}});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"missing=-1", "garbage=-1", "no comma=-1"});
    for (const char* kind : {"png", "gif", "jpg"})
        ExpectInOrder(r.output, {std::string(kind) + " width=33", std::string(kind) + " height=20",
                                 std::string(kind) + " num_subimages=3", std::string(kind) + " type=0",
                                 std::string(kind) + " xoffset=0", std::string(kind) + " bbox_right=32"});
    ExpectInOrder(r.output, {"uri width=8", "uri height=8", "uri num_subimages=1"});
    ExpectInOrder(r.output, {"name=__newsprite", "nineslice=undefined", "frame_info=undefined", "frames=3",
                             "second x=0", "second w=33", "hull=8", "uv ratio=1", "made-up uvs=[ 0,0,1,1,0,0,1,1 ]",
                             "made-up width=1", "no texture width=1", "thin frames=100"});
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 33, 20, kRed)) << "png frame 0";
    EXPECT_TRUE(PlayerFrame_Block(f, 34, 0, 64, 20, kBlue)) << "png frame 2";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 24, 33, 44, kGreen)) << "gif frame 1";
    EXPECT_TRUE(PlayerFrame_Block(f, 40, 24, 48, 32, kYellow)) << "the data URI's image";
    // JPEG is lossy: the middle of its blue frame is near blue.
    const uint32_t jpeg = f.At(60, 45);
    EXPECT_LT(jpeg & 0xFF, 40u) << std::hex << jpeg;
    EXPECT_GT(jpeg >> 16, 200u) << std::hex << jpeg;
}

// The engine's own image files, plain ("fioq") and packed ("2zoq"), load through sprite_add as images do: cut into
// frames, their alpha kept; a damaged one is refused.
TEST_F(SpriteRuntimeGameRun, SpriteAddOfOwnFormatFilesDrawsTheirFrames) {
    // 100 x 20: columns 0-32 red, 33-65 green and fully transparent, 66-98 blue, 99 white.
    std::vector<uint32_t> px(100 * 20);
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 100; ++x)
            px[y * 100 + x] = x < 33 ? 0xFF0000FFu : x < 66 ? 0x0000FF00u : x < 99 ? 0xFFFF0000u : 0xFFFFFFFFu;
    const std::vector<uint8_t> plain = Qoif_Encode(px.data(), 100, 20);
    std::vector<uint8_t> damaged = Qoif_Pack(plain);
    for (size_t i = 16; i < damaged.size(); i += 7)
        damaged[i] ^= 0x5A;
    std::vector<uint8_t> cut(plain.begin(), plain.begin() + std::ptrdiff_t(plain.size() / 2));
    ImageTools_Write(dir_ / "strip.zqtex", plain);
    ImageTools_Write(dir_ / "packed.zqtex", Qoif_Pack(plain));
    ImageTools_Write(dir_ / "damaged.zqtex", damaged);
    ImageTools_Write(dir_ / "cut.zqtex", cut);
    std::vector<Object> objects;
    Object ctrl = Make("obj_ctrl", 0);
    GameScript& c = ctrl.create;
    for (const char* name : {"strip", "packed"}) {
        c.Call("sprite_add", {S(std::string(name) + ".zqtex"), N(3), N(0), N(0), N(0), N(0)}, name);
        c.Call("sprite_get_info", {G(name)}, "info");
        for (const char* field : {"width", "height", "num_subimages", "bbox_right"})
            c.Print(std::string(name) + " " + field + "={0}", "struct_get", {G("info"), S(field)});
    }
    c.Print("damaged={0}", "sprite_add", {S("damaged.zqtex"), N(1), N(0), N(0), N(0), N(0)});
    c.Print("cut={0}", "sprite_add", {S("cut.zqtex"), N(1), N(0), N(0), N(0), N(0)});
    objects.push_back(ctrl);
    objects.push_back(Drawer(1, "strip", 0));
    objects.push_back(Drawer(2, "packed", 2));
    objects.push_back(Drawer(3, "strip", 1));
    EntryRunResult r = Run(objects, {{0, 0}, {0, 0}, {34, 0}, {0, 24}});
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"strip", "packed"})
        ExpectInOrder(r.output, {std::string(name) + " width=33", std::string(name) + " height=20",
                                 std::string(name) + " num_subimages=3", std::string(name) + " bbox_right=32"});
    ExpectInOrder(r.output, {"damaged=-1", "cut=-1"});
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 33, 20, kRed)) << "plain frame 0";
    EXPECT_TRUE(PlayerFrame_Block(f, 34, 0, 64, 20, kBlue)) << "packed frame 2";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 24, 64, 48, 0)) << "plain frame 1 is transparent";
}

// Texture blocks of one colour per block. blocks.tb: 20 x 12 in 4 x 4 blocks, opaque only at x 4-15, y 0-7 with a
// transparent block at x 12-15, y 0-3 inside that box. edge.tb: 13 x 13 in 12 x 12 blocks, whose right column and
// bottom row of blocks hold one texel of the image each.
constexpr uint32_t kRedPx = 0xFF0000FFu, kGreenPx = 0xFF00FF00u, kBluePx = 0xFFFF0000u, kYellowPx = 0xFF00FFFFu;
std::vector<uint8_t> BlocksFile() {
    const uint32_t colours[15] = {0, kRedPx, kRedPx, 0, 0, 0, kGreenPx, kBluePx, kBluePx, 0, 0, 0, 0, 0, 0};
    return TextureBlock_Encode(colours, 20, 12, 4, 4);
}
std::vector<uint8_t> EdgeFile() {
    const uint32_t colours[4] = {kYellowPx, kBluePx, kGreenPx, kRedPx};
    return TextureBlock_Encode(colours, 13, 13, 12, 12);
}

// The frame of blocks.tb drawn at 0, 0 and edge.tb at 24, 0.
void ExpectBlocksAndEdgeDrawn(const PlayerFrame& f) {
    EXPECT_TRUE(PlayerFrame_Block(f, 4, 0, 12, 4, kRed)) << "the red blocks";
    EXPECT_TRUE(PlayerFrame_Block(f, 4, 4, 8, 8, kGreen)) << "the green block";
    EXPECT_TRUE(PlayerFrame_Block(f, 8, 4, 16, 8, kBlue)) << "the blue blocks";
    EXPECT_TRUE(PlayerFrame_Block(f, 12, 0, 16, 4, 0)) << "the transparent block";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 4, 12, 0)) << "the transparent column";
    EXPECT_TRUE(PlayerFrame_Block(f, 24, 0, 36, 12, kYellow)) << "the edge image's whole block";
    EXPECT_TRUE(PlayerFrame_Block(f, 36, 0, 37, 12, kBlue)) << "its one-texel column";
    EXPECT_TRUE(PlayerFrame_Block(f, 24, 12, 36, 13, kGreen)) << "its one-texel row";
    EXPECT_TRUE(PlayerFrame_Block(f, 36, 12, 37, 13, kRed)) << "its corner texel";
    EXPECT_TRUE(PlayerFrame_Block(f, 37, 0, 40, 14, 0)) << "nothing past the image";
}

// sprite_add of a texture block file, of a "data:" URI holding one and sprite_replace with one: a single frame of
// the block's size whatever the frame count asked, drawn from the blocks (also after the textures were flushed);
// its box is that of the opaque pixels, and a precise mask made from them misses the transparent block inside the
// box.
TEST_F(SpriteRuntimeGameRun, SpriteAddOfATextureBlockDrawsItsBlocksWithTheBoxAndMaskOfItsPixels) {
    ImageTools_Write(dir_ / "blocks.tb", BlocksFile());
    std::vector<Object> objects;
    Object ctrl = Make("obj_ctrl", 0);
    GameScript& c = ctrl.create;
    c.Call("sprite_add", {S("blocks.tb"), N(3), N(1), N(0), N(0), N(0)}, "blocks");
    const std::string uri = "data:application/octet-stream;base64," + Base64Of(EdgeFile());
    c.Call("sprite_add", {S(uri), N(1), N(0), N(0), N(0), N(0)}, "edge");
    c.Call("sprite_add", {S("strip.png"), N(1), N(0), N(0), N(0), N(0)}, "replaced");
    c.Call("sprite_replace", {G("replaced"), S("blocks.tb"), N(1), N(1), N(0), N(0), N(0)});
    for (const char* name : {"blocks", "edge", "replaced"}) {
        c.Call("sprite_get_info", {G(name)}, "info");
        for (const char* field :
             {"width", "height", "num_subimages", "bbox_left", "bbox_top", "bbox_right", "bbox_bottom"})
            c.Print(std::string(name) + " " + field + "={0}", "struct_get", {G("info"), S(field)});
    }
    c.Call("sprite_collision_mask", {G("blocks"), N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0)});
    // Off the device: drawn, the textures are made again from the blocks they keep.
    c.Call("draw_texture_flush", {});
    objects.push_back(ctrl);
    objects.push_back(Drawer(1, "blocks", 0));
    objects.push_back(Drawer(2, "edge", 0));
    objects.push_back(Drawer(3, "replaced", 0));
    Object probe = Make("obj_probe", 4);
    probe.create.Print("transparent, precise={0}", "collision_point", {N(13), N(1), N(1), N(1), N(0)});
    probe.create.Print("transparent, box={0}", "collision_point", {N(13), N(1), N(1), N(0), N(0)});
    probe.create.Print("blue, precise={0}", "collision_point", {N(9), N(5), N(1), N(1), N(0)});
    probe.create.Print("outside the box={0}", "collision_point", {N(2), N(1), N(1), N(0), N(0)});
    objects.push_back(probe);
    EntryRunResult r = Run(objects, {{0, 0}, {0, 0}, {24, 0}, {0, 24}, {0, 0}});
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"blocks", "replaced"})
        ExpectInOrder(r.output, {std::string(name) + " width=20", std::string(name) + " height=12",
                                 std::string(name) + " num_subimages=1", std::string(name) + " bbox_left=4",
                                 std::string(name) + " bbox_top=0", std::string(name) + " bbox_right=15",
                                 std::string(name) + " bbox_bottom=7"});
    ExpectInOrder(r.output, {"edge width=13", "edge height=13", "edge num_subimages=1", "edge bbox_right=12",
                             "edge bbox_bottom=12"});
    ExpectInOrder(r.output, {"transparent, precise=ref instance -4", "transparent, box=ref instance 100002",
                             "blue, precise=ref instance 100002", "outside the box=ref instance -4"});
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    ExpectBlocksAndEdgeDrawn(f);
    EXPECT_TRUE(PlayerFrame_Block(f, 4, 24, 12, 28, kRed)) << "the replaced sprite's red blocks";
}

// Texture blocks whose headers are malformed give -1, each with what was wrong on the debug console; none is read
// past its data.
TEST_F(SpriteRuntimeGameRun, SpriteAddRefusesMalformedTextureBlocks) {
    const std::vector<uint8_t> good = BlocksFile();
    struct Case {
        const char* file;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"cut.tb", [](std::vector<uint8_t>& b) { b.resize(10); },
         "Texture block: the data end inside the header (10 bytes of 16)"},
        {"footprint.tb", [](std::vector<uint8_t>& b) { b[4] = 7; },
         "Texture block: a footprint of 7 x 4 x 1 texels is not a two-dimensional one"},
        {"square.tb", [](std::vector<uint8_t>& b) { b[4] = 12, b[5] = 6; },
         "Texture block: a footprint of 12 x 6 x 1 texels is not a two-dimensional one"},
        {"deep.tb", [](std::vector<uint8_t>& b) { b[6] = 4; },
         "Texture block: a footprint of 4 x 4 x 4 texels is not a two-dimensional one"},
        {"depth.tb", [](std::vector<uint8_t>& b) { b[13] = 2; },
         "Texture block: a depth of 2 texels; only two-dimensional textures (depth 1) are drawn"},
        {"empty.tb", [](std::vector<uint8_t>& b) { b[7] = 0; },
         "Texture block: a size of 0 x 12 texels (each side 1 to 16384)"},
        {"wide.tb", [](std::vector<uint8_t>& b) { b[7] = 0x01, b[8] = 0x40, b[9] = 0; },
         "Texture block: a size of 16385 x 12 texels (each side 1 to 16384)"},
        {"short.tb", [](std::vector<uint8_t>& b) { b.pop_back(); },
         "Texture block: 20 x 12 texels in blocks of 4 x 4 need 240 bytes after the header; the data hold 239"},
        {"claims.tb", [](std::vector<uint8_t>& b) { b[7] = 0, b[8] = 0x40, b[10] = 0, b[11] = 0x40; },
         "Texture block: 16384 x 16384 texels in blocks of 4 x 4 need 268435456 bytes after the header; the data "
         "hold 240"},
    };
    std::vector<Object> objects;
    Object ctrl = Make("obj_ctrl", 0);
    for (const Case& k : cases) {
        std::vector<uint8_t> bytes = good;
        k.change(bytes);
        ImageTools_Write(dir_ / k.file, bytes);
        ctrl.create.Print(std::string(k.file) + "={0}", "sprite_add", {S(k.file), N(1), N(0), N(0), N(0), N(0)});
    }
    objects.push_back(ctrl);
    EntryRunResult r = Run(objects, {{0, 0}});
    ASSERT_EQ(r.status, 0) << r.output;
    for (const Case& k : cases)
        ExpectInOrder(r.output, {k.message, std::string(k.file) + "=-1"});
}

// On a device without the block formats, sprite_add of a texture block says so once and gives -1 each time.
TEST_F(SpriteRuntimeGameRun, SpriteAddOfATextureBlockTheDeviceCannotMakeIsRefused) {
    ImageTools_Write(dir_ / "blocks.tb", BlocksFile());
    std::vector<Object> objects;
    Object ctrl = Make("obj_ctrl", 0);
    for (const char* name : {"first", "second"})
        ctrl.create.Print(std::string(name) + "={0}", "sprite_add", {S("blocks.tb"), N(1), N(0), N(0), N(0), N(0)});
    objects.push_back(ctrl);
    EntryRunResult r =
        Run(objects, {{0, 0}}, 64, 48, true, {"MESA_EXTENSION_OVERRIDE=-GL_KHR_texture_compression_astc_ldr"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string said = "Texture block: the graphics device has no format for blocks of 4 x 4 texels";
    ExpectInOrder(r.output, {said, "first=-1", "second=-1"});
    EXPECT_EQ(r.output.find(said), r.output.rfind(said)) << r.output;
}

// Images whose headers claim sides beyond the largest texture, or more pixels than their few bytes can hold, give -1
// and say why with the sizes they claimed.
TEST_F(SpriteRuntimeGameRun, SpriteAddOfAnImageClaimingHugeSidesSaysItIsTooLarge) {
    ASSERT_EQ(ImageTools_Python(R"(
import io, struct, sys, zlib
from PIL import Image
d = sys.argv[1]
def png(w, h, name):
    b = io.BytesIO()
    Image.new('RGB', (4, 4)).save(b, 'PNG')
    b = bytearray(b.getvalue())
    b[16:24] = struct.pack('>II', w, h)
    b[29:33] = struct.pack('>I', zlib.crc32(bytes(b[12:29])))
    open(d + '/' + name, 'wb').write(b)
png(100000, 100000, 'huge.png')
png(16384, 16384, 'bomb.png')
b = io.BytesIO()
Image.new('P', (4, 4)).save(b, 'GIF')
b = bytearray(b.getvalue())
b[6:10] = struct.pack('<HH', 65535, 20)
open(d + '/huge.gif', 'wb').write(b)
b = io.BytesIO()
Image.new('RGB', (4, 4)).save(b, 'JPEG')
b = bytearray(b.getvalue())
sof = b.index(b'\xff\xc0')
b[sof + 5:sof + 9] = struct.pack('>HH', 30000, 40000)
open(d + '/huge.jpg', 'wb').write(b)
)",
                                {dir_.string()}),
              0);
    std::vector<Object> objects;
    Object ctrl = Make("obj_ctrl", 0);
    for (const char* file : {"huge.png", "bomb.png", "huge.gif", "huge.jpg"})
        ctrl.create.Print(std::string(file) + "={0}", "sprite_add", {S(file), N(1), N(0), N(0), N(0), N(0)});
    objects.push_back(ctrl);
    EntryRunResult r = Run(objects, {{0, 0}});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"ReadPNG :: image too large (100000 x 100000; a side may be at most 16384)", "huge.png=-1",
                             "ReadPNG :: image too large for its data (16384 x 16384)", "bomb.png=-1",
                             "ReadGIF :: image too large (65535 x 20; a side may be at most 16384)", "huge.gif=-1",
                             "ReadJPEG :: image too large (40000 x 30000; a side may be at most 16384)",
                             "huge.jpg=-1"});
}

TEST_F(SpriteRuntimeGameRun, SpriteAddExtPostsImageLoadedWithItsStatus) {
    std::vector<Object> objects;
    Object ctrl = Make("obj_ctrl", 0, true);
    GameScript& c = ctrl.create;
    c.Call("ds_list_create", {}, "seen");
    c.Print("missing={0}", "sprite_add_ext", {S("missing.png"), N(1), N(0), N(0), N(1)});
    c.Call("sprite_add_ext", {S("strip.png"), N(3), N(0), N(0), N(1)}, "png");
    c.Call("sprite_add_ext", {S("strip.jpg"), N(0), N(0), N(0), N(0)}, "jpg");
    c.Call("sprite_add_ext", {S("garbage.png"), N(1), N(0), N(0), N(1)}, "garbage");
    c.Call("sprite_add_ext", {S("strip.gif"), N(3), N(0), N(0), N(1)}, "deleted");
    // The engine's own image format, plain and packed.
    c.Call("sprite_add_ext", {S("strip.qoif"), N(3), N(0), N(0), N(1)});
    c.Call("sprite_add_ext", {S("packed.qoif"), N(3), N(0), N(0), N(0)});
    c.Call("sprite_get_info", {G("png")}, "info");
    c.Print("pending frames={0}", "struct_get", {G("info"), S("num_subimages")});
    c.Print("delete={0}", "sprite_delete", {G("deleted")});
    // Vector sprite files load at once: sprite_add and sprite_add_ext give a vector sprite (type 1) with no
    // event; a file that is no vector sprite posts status -4.
    c.Call("sprite_add", {S("shape.zqs"), N(1), N(0), N(0), N(0), N(0)}, "vector");
    c.Call("sprite_get_info", {G("vector")}, "vinfo");
    c.Print("zqs add type={0}", "struct_get", {G("vinfo"), S("type")});
    c.Call("sprite_add_ext", {S("shape.zqs"), N(1), N(0), N(0), N(1)}, "vector_ext");
    c.Call("sprite_get_info", {G("vector_ext")}, "vinfo");
    c.Print("zqs ext type={0}", "struct_get", {G("vinfo"), S("type")});
    c.Print("bad zqs={0}", "sprite_add_ext", {S("bad.zqs"), N(1), N(0), N(0), N(1)});
    GameScript& e = ctrl.image;
    IfLoaded(e);
    e.Print("loaded width={0}", "struct_get", {G("info"), S("width")});
    e.Print("loaded frames={0}", "struct_get", {G("info"), S("num_subimages")});
    e.Print("loaded bbox_bottom={0}", "struct_get", {G("info"), S("bbox_bottom")});
    e.Call("struct_get", {G("info"), S("num_subimages")}, "count_frames");
    e.IfEquals("count_frames", 3);
    e.Call("struct_get", {G("info"), S("frames")}, "frames");
    e.Call("array_get", {G("frames"), N(2)}, "third");
    e.Print("third x_offset={0}", "struct_get", {G("third"), S("x_offset")});
    e.Print("third y_offset={0}", "struct_get", {G("third"), S("y_offset")});
    e.Print("third w={0}", "struct_get", {G("third"), S("w")});
    e.End();
    e.End();
    EndAfter(e, 8); // every sprite_add_ext above posts one event but the vector file
    objects.push_back(ctrl);
    // 100 x 20: 33 opaque columns, then transparent ones, then opaque again from column 70 (rows 2 to 17).
    std::vector<uint32_t> px(100 * 20, 0);
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 100; ++x)
            if (x < 33 || (x >= 70 && y >= 2 && y < 18))
                px[y * 100 + x] = 0xFF0000FFu;
    const std::vector<uint8_t> plain = Qoif_Encode(px.data(), 100, 20);
    ImageTools_Write(dir_ / "strip.qoif", plain);
    ImageTools_Write(dir_ / "packed.qoif", Qoif_Pack(plain));
    ImageTools_Write(dir_ / "shape.zqs", VectorSprite_Write(VectorSprite_SeedSpec(8)));
    ImageTools_Write(dir_ / "bad.zqs", {1, 2, 3});
    EntryRunResult r = Run(objects, {{0, 0}}, 64, 48, false);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"missing=-1", "pending frames=0", "delete=1", "zqs add type=1", "zqs ext type=1", "bad zqs=-1"});
    ExpectInOrder(r.output, {"filename=bad.zqs\nstatus=-4\nhttp_status=0"});
    EXPECT_EQ(r.output.find("filename=shape.zqs"), std::string::npos) << r.output;
    ExpectInOrder(r.output, {"filename=missing.png\nstatus=-3\nhttp_status=0"});
    ExpectInOrder(r.output, {"filename=strip.png\nstatus=0\nhttp_status=200\nloaded width=33\nloaded frames=3\n"
                             "loaded bbox_bottom=19"});
    ExpectInOrder(r.output, {"filename=strip.jpg\nstatus=0\nhttp_status=200\nloaded width=100\nloaded frames=1"});
    ExpectInOrder(r.output, {"filename=strip.png\nstatus=0\nhttp_status=200\nloaded width=33\nloaded frames=3\n"
                             "loaded bbox_bottom=19\nthird x_offset=0\nthird y_offset=0\nthird w=33"});
    ExpectInOrder(r.output, {"filename=garbage.png\nstatus=-5\nhttp_status=200"});
    ExpectInOrder(r.output, {"filename=strip.gif\nstatus=-2\nhttp_status=200"});
    // Frame 1 (columns 33-65) has no opaque pixel; frame 2's run from column 70 is trimmed at 4 and row 2.
    for (const char* name : {"strip.qoif", "packed.qoif"})
        ExpectInOrder(r.output,
                      {std::string("filename=") + name +
                       "\nstatus=0\nhttp_status=200\nloaded width=33\nloaded frames=3\nloaded bbox_bottom=19\n"
                       "third x_offset=4\nthird y_offset=2\nthird w=29"});
}

// sprite_add_ext of a texture block file (read on a worker) and of a "data:" URI holding one (decoded at once): once
// their "Image Loaded" events have come, each is one frame of the block's size whatever the frame count asked, with
// the box of its opaque pixels, and the instances that were given the empty sprite draw its blocks and collide with
// its box. Malformed blocks post status -5 with what was wrong, as images that cannot be decoded do; a data: URI
// without a comma posts -4, as a file that cannot be read does.
TEST_F(SpriteRuntimeGameRun, SpriteAddExtOfATextureBlockIsBuiltFromItsBlocksWhenItsEventComes) {
    std::vector<uint8_t> cut = BlocksFile(), shortened = BlocksFile();
    cut.resize(10);
    shortened.pop_back();
    ImageTools_Write(dir_ / "blocks.tb", BlocksFile());
    ImageTools_Write(dir_ / "cut.tb", cut);
    ImageTools_Write(dir_ / "short.tb", shortened);
    const std::string uri = "data:application/octet-stream;base64," + Base64Of(EdgeFile());
    const std::string noComma = "data:application/octet-stream;base64";
    std::vector<Object> objects;
    Object ctrl = Make("obj_ctrl", 0, true);
    GameScript& c = ctrl.create;
    c.Call("ds_list_create", {}, "seen");
    c.Call("sprite_add_ext", {S("blocks.tb"), N(3), N(0), N(0), N(1)}, "blocks");
    c.Call("sprite_add_ext", {S(uri), N(1), N(0), N(0), N(0)}, "edge");
    for (const std::string& source : {std::string("cut.tb"), std::string("short.tb"), noComma})
        c.Call("sprite_add_ext", {S(source), N(1), N(0), N(0), N(1)});
    c.Call("sprite_get_info", {G("blocks")}, "info");
    c.Print("pending frames={0}", "struct_get", {G("info"), S("num_subimages")});
    GameScript& e = ctrl.image;
    IfLoaded(e);
    for (const char* field : {"width", "height", "num_subimages", "bbox_left", "bbox_top", "bbox_right", "bbox_bottom"})
        e.Print(std::string(field) + "={0}", "struct_get", {G("info"), S(field)});
    e.End();
    EndFramesAfter(ctrl, 5);
    ctrl.alarm.Print("inside the box={0}", "collision_point", {N(13), N(1), N(1), N(0), N(0)});
    ctrl.alarm.Print("outside the box={0}", "collision_point", {N(2), N(1), N(1), N(0), N(0)});
    objects.push_back(ctrl);
    objects.push_back(Drawer(1, "blocks", 0));
    objects.push_back(Drawer(2, "edge", 0));
    EntryRunResult r = Run(objects, {{0, 0}, {0, 0}, {24, 0}}, 64, 48, false);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"pending frames=0"});
    ExpectInOrder(r.output, {"filename=blocks.tb\nstatus=0\nhttp_status=200\nwidth=20\nheight=12\nnum_subimages=1\n"
                             "bbox_left=4\nbbox_top=0\nbbox_right=15\nbbox_bottom=7"});
    ExpectInOrder(r.output, {"filename=" + uri +
                             "\nstatus=0\nhttp_status=200\nwidth=13\nheight=13\nnum_subimages=1\n"
                             "bbox_left=0\nbbox_top=0\nbbox_right=12\nbbox_bottom=12"});
    ExpectInOrder(r.output, {"Texture block: the data end inside the header (10 bytes of 16)",
                             "filename=cut.tb\nstatus=-5\nhttp_status=200"});
    ExpectInOrder(r.output, {"Texture block: 20 x 12 texels in blocks of 4 x 4 need 240 bytes after the header; the "
                             "data hold 239",
                             "filename=short.tb\nstatus=-5\nhttp_status=200"});
    ExpectInOrder(r.output, {"filename=" + noComma + "\nstatus=-4\nhttp_status=200"});
    ExpectInOrder(r.output, {"inside the box=ref instance 100002", "outside the box=ref instance -4"});
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    ExpectBlocksAndEdgeDrawn(f);
}

// On a device without the block formats, sprite_add_ext of a sound texture block posts status -6 (no sprite could
// be made from it) and leaves the sprite empty.
TEST_F(SpriteRuntimeGameRun, SpriteAddExtOfATextureBlockTheDeviceCannotMakePostsItsFailure) {
    ImageTools_Write(dir_ / "blocks.tb", BlocksFile());
    std::vector<Object> objects;
    Object ctrl = Make("obj_ctrl", 0, true);
    ctrl.create.Call("ds_list_create", {}, "seen");
    ctrl.create.Call("sprite_add_ext", {S("blocks.tb"), N(1), N(0), N(0), N(1)});
    GameScript& e = ctrl.image;
    PrintEvent(e, {"filename", "status", "http_status"});
    e.Call("ds_map_find_value", {G("map"), S("id")}, "sid");
    e.Print("frames={0}", "sprite_get_number", {G("sid")});
    EndAfter(e, 1);
    objects.push_back(ctrl);
    EntryRunResult r =
        Run(objects, {{0, 0}}, 64, 48, false, {"MESA_EXTENSION_OVERRIDE=-GL_KHR_texture_compression_astc_ldr"});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"Texture block: the graphics device has no format for blocks of 4 x 4 texels",
                             "filename=blocks.tb\nstatus=-6\nhttp_status=200\nframes=0"});
}

TEST_F(SpriteRuntimeGameRun, ImagesComeOverHttpWithTheirStatus) {
    ImageTools_Write(dir_ / "blocks.tb", BlocksFile());
    const int port = Serve();
    ASSERT_GT(port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
    std::vector<Object> objects;
    Object ctrl = Make("obj_ctrl", 0, true);
    GameScript& c = ctrl.create;
    c.Call("ds_list_create", {}, "seen");
    c.Call("sprite_add", {S(base + "strip.png"), N(3), N(0), N(0), N(0), N(0)}, "png");
    c.Call("sprite_get_info", {G("png")}, "info");
    c.Print("at once frames={0}", "struct_get", {G("info"), S("num_subimages")});
    c.Call("sprite_add", {S(base + "none.png"), N(1), N(0), N(0), N(0), N(0)});
    c.Call("sprite_add_ext", {S(base + "strip.gif"), N(3), N(0), N(0), N(1)});
    c.Call("sprite_add_ext", {S(base + "none.gif"), N(1), N(0), N(0), N(1)});
    c.Call("sprite_add", {S(base + "blocks.tb"), N(1), N(0), N(0), N(0), N(0)});
    c.Call("sprite_add_ext", {S(base + "blocks.tb"), N(1), N(0), N(0), N(1)});
    // sprite_replace of a URL leaves the sprite as it is until its event comes.
    c.Call("sprite_add", {S("slice.png"), N(1), N(0), N(0), N(0), N(0)}, "replaced");
    c.Call("sprite_replace", {G("replaced"), S(base + "strip.jpg"), N(3), N(0), N(0), N(0), N(0)});
    c.Print("still width={0}", "sprite_get_width", {G("replaced")});
    GameScript& e = ctrl.image;
    PrintEvent(e, {"filename", "status", "http_status"});
    e.Call("ds_map_find_value", {G("map"), S("id")}, "sid");
    e.Call("sprite_get_info", {G("sid")}, "info");
    e.Print("frames={0}", "struct_get", {G("info"), S("num_subimages")});
    e.Print("width={0}", "struct_get", {G("info"), S("width")});
    EndAfter(e, 7);
    objects.push_back(ctrl);
    EntryRunResult r = Run(objects, {{0, 0}}, 64, 48, false);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"at once frames=0", "still width=32"});
    ExpectInOrder(r.output, {"filename=" + base + "strip.jpg\nstatus=0\nhttp_status=200\nframes=3\nwidth=33"});
    ExpectInOrder(r.output, {"filename=" + base + "strip.png\nstatus=0\nhttp_status=200\nframes=3"});
    // A 404 with a body still posts status 0: the sprite stays empty.
    ExpectInOrder(r.output, {"filename=" + base + "none.png\nstatus=0\nhttp_status=404\nframes=0"});
    ExpectInOrder(r.output, {"filename=" + base + "strip.gif\nstatus=0\nhttp_status=200\nframes=3"});
    ExpectInOrder(r.output, {"filename=" + base + "none.gif\nstatus=-4\nhttp_status=404"});
    // sprite_add's and sprite_add_ext's events of the texture block.
    const std::string blocks = "filename=" + base + "blocks.tb\nstatus=0\nhttp_status=200\nframes=1\nwidth=20";
    ExpectInOrder(r.output, {blocks, blocks});
}

TEST_F(SpriteRuntimeGameRun, NineSliceSpriteKeepsItsCornersAtAnotherSize) {
    std::vector<Object> objects;
    Object ctrl = Make("obj_ctrl", 0);
    GameScript& c = ctrl.create;
    c.Call("sprite_add", {S("slice.png"), N(1), N(0), N(0), N(0), N(0)}, "slice");
    c.Call("sprite_get_nineslice", {G("slice")}, "ns");
    for (const char* side : {"left", "top", "right", "bottom"})
        c.Call("struct_set", {G("ns"), S(side), N(8)});
    c.Call("struct_set", {G("ns"), S("enabled"), N(1)});
    c.Print("left={0}", "struct_get", {G("ns"), S("left")});
    c.Print("tilemode={0}", "struct_get", {G("ns"), S("tilemode")});
    c.Call("sprite_get_info", {G("slice")}, "info");
    c.Call("struct_get", {G("info"), S("nineslice")}, "same");
    c.Print("info enabled={0}", "struct_get", {G("same"), S("enabled")});
    objects.push_back(ctrl);
    // 32 x 32 drawn at 100 x 50.
    objects.push_back(Drawer(1, "slice", 0, 100.0 / 32, 50.0 / 32));
    EntryRunResult r = Run(objects, {{0, 0}, {0, 0}}, 128, 64);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"left=8", "tilemode=[ 0,0,0,0,0 ]", "info enabled=1"});
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 128u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 8, 8, kRed));
    EXPECT_TRUE(PlayerFrame_Block(f, 92, 0, 100, 8, kRed));
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 42, 8, 50, kRed));
    EXPECT_TRUE(PlayerFrame_Block(f, 92, 42, 100, 50, kRed));
    EXPECT_TRUE(PlayerFrame_Block(f, 8, 0, 92, 8, kGreen)) << "top edge";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 8, 8, 42, kGreen)) << "left edge";
    EXPECT_TRUE(PlayerFrame_Block(f, 92, 8, 100, 42, kGreen)) << "right edge";
    EXPECT_TRUE(PlayerFrame_Block(f, 8, 8, 92, 42, kBlue)) << "centre";
    EXPECT_TRUE(PlayerFrame_Block(f, 100, 0, 128, 64, 0)) << "nothing beyond";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 50, 100, 64, 0)) << "nothing below";
}

TEST_F(SpriteRuntimeGameRun, SpritesFromSurfacesAndOtherSprites) {
    // A 16 x 16 red surface becomes a sprite; the surface turned green adds a second frame from its 8 x 8 corner
    // (stretched to the sprite's size); a duplicate merges the sprite's frames in; the instance draws frame 1.
    const std::string create = R"(s = surface_create(16, 16)
fill = buffer_create(1024, 0, 4)
buffer_fill(fill, 0, 5, 4278190335, 1024)
buffer_set_surface(fill, s, 0)
spr = sprite_create_from_surface(s, 0, 0, 16, 16, false, false, 0, 0)
buffer_fill(fill, 0, 5, 4278255360, 1024)
buffer_set_surface(fill, s, 0)
sprite_add_from_surface(spr, s, 0, 0, 8, 8, false, false)
print(struct_get(sprite_get_info(spr), "num_subimages"))
print(struct_get(sprite_get_info(spr), "width"))
copy = sprite_duplicate(spr)
sprite_merge(copy, spr)
print(struct_get(sprite_get_info(copy), "num_subimages"))
print(sprite_create_from_surface(s, 0, 0, 0, 16, false, false, 0, 0))
asm push.g.v global.spr
asm pop.v.v self.sprite_index
asm push.i 1
asm conv.i.v
asm pop.v.v self.image_index
asm push.i 0
asm conv.i.v
asm pop.v.v self.image_speed
)";
    GameDataWriter w;
    w.general.gameName = "SurfaceSprites";
    ASSERT_TRUE(GameRun_AddOneObject(w, create, "", false));
    const std::string game = (dir_ / "data.win").string();
    ASSERT_TRUE(w.WriteFile(game));
    EntryRunResult r = EntryRun({"-noaudio", "-game", game}, dir_,
                                {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1",
                                 "TAVELL_TEST_END_WHEN_LOADED=2", "XDG_DATA_HOME=" + (dir_ / "xdg").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    // An area of width 0 makes no sprite: a sprite reference to no sprite.
    ExpectInOrder(r.output, {"\n2\n16\n4\nref sprite -1\n"});
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 16, 16, kGreen)) << "the added frame, stretched";
    EXPECT_TRUE(PlayerFrame_Block(f, 16, 0, 64, 48, 0)) << "nothing beside it";
}

// sprite_collision_mask in automatic mode trims a sprite's own frames to their opaque pixels; called again (as a
// game does when it changes the tolerance) it trims to the same pixels, and the frame still draws where it was.
TEST_F(SpriteRuntimeGameRun, ACollisionMaskMadeTwiceKeepsTheTrimmedFrameInPlace) {
    const std::string create = R"(s = surface_create(16, 16)
surface_set_target(s)
draw_clear_alpha(0, 0)
draw_rectangle_colour(6, 5, 9, 10, 255, 255, 255, 255, false)
surface_reset_target()
spr = sprite_create_from_surface(s, 0, 0, 16, 16, false, false, 0, 0)
sprite_collision_mask(spr, false, 0, 0, 0, 0, 0, 0, 0)
sprite_collision_mask(spr, false, 0, 0, 0, 0, 0, 0, 0)
print(sprite_get_bbox_left(spr))
print(sprite_get_bbox_bottom(spr))
)";
    GameDataWriter w;
    w.general.gameName = "TrimTwice";
    ASSERT_TRUE(GameRun_AddOneObject(w, create, "draw_sprite(spr, 0, 20, 10)", false, 64, 48, true));
    const std::string game = (dir_ / "data.win").string();
    ASSERT_TRUE(w.WriteFile(game));
    EntryRunResult r = EntryRun({"-noaudio", "-game", game}, dir_,
                                {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1",
                                 "TAVELL_TEST_END_WHEN_LOADED=2", "XDG_DATA_HOME=" + (dir_ / "xdg").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"\n6\n10\n"});
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 26, 15, 30, 21, kRed)) << "the frame's opaque block";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 64, 15, 0)) << "nothing above it";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 21, 64, 48, 0)) << "nothing below it";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 15, 26, 21, 0)) << "nothing left of it";
    EXPECT_TRUE(PlayerFrame_Block(f, 30, 15, 64, 21, 0)) << "nothing right of it";
}

// Built-ins that remake the textures of a sprite whose frames live only in its texture (an image loaded by
// sprite_add_ext) keep its frames. sprite_set_alpha_from_sprite takes the source's brightness as alpha: 16 white
// columns, then black ones, over frame 0 (red) leave its first 16 columns opaque and clear the rest, and frame 2
// (blue) under white columns keeps its colour; sprite_add_from_surface appends a frame after the three.
TEST_F(SpriteRuntimeGameRun, BuiltinsThatRemakeTheTexturesOfAnImageLoadedLaterKeepItsFrames) {
    std::vector<uint32_t> mask(100 * 20);
    for (uint32_t i = 0; i < mask.size(); ++i)
        mask[i] = i % 100 < 16 ? 0xFFFFFFFFu : 0xFF000000u;
    ImageTools_Write(dir_ / "mask.png", PNG_EncodeRGBA(mask.data(), 100, 20));
    struct Case {
        const char* name;
        std::function<void(GameScript&)> change;
        int frames;
        uint32_t left, middle, right; // at (8, 10) and (24, 10) of frame 0, at (8, 10) of frame 2
    };
    const std::vector<Case> cases = {
        {"alpha", [](GameScript& e) { e.Call("sprite_set_alpha_from_sprite", {G("ext"), G("mask")}); }, 3,
         0xFF0000FFu, 0, 0xFFFF0000u},
        {"surface",
         [](GameScript& e) {
             e.Call("surface_create", {N(8), N(8)}, "area");
             e.Call("sprite_add_from_surface", {G("ext"), G("area"), N(0), N(0), N(8), N(8), N(0), N(0)});
         },
         4, 0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<Object> objects;
        Object ctrl = Make("obj_ctrl", 0, true);
        GameScript& c = ctrl.create;
        c.Call("ds_list_create", {}, "seen");
        c.Call("sprite_add", {S("mask.png"), N(1), N(0), N(0), N(0), N(0)}, "mask");
        c.Call("sprite_add_ext", {S("strip.png"), N(3), N(0), N(0), N(1)}, "ext");
        GameScript& e = ctrl.image;
        PrintEvent(e, {"filename", "status"});
        k.change(e);
        e.Print("frames={0}", "sprite_get_number", {G("ext")});
        e.Call("surface_create", {N(64), N(32)}, "surface");
        e.Call("surface_set_target", {G("surface")});
        e.Call("draw_clear_alpha", {N(0), N(0)});
        e.Call("draw_sprite", {G("ext"), N(0), N(0), N(0)});
        e.Call("draw_sprite", {G("ext"), N(2), N(40), N(0)});
        e.Call("surface_reset_target", {});
        e.Print("left={0}", "surface_getpixel_ext", {G("surface"), N(8), N(10)});
        e.Print("middle={0}", "surface_getpixel_ext", {G("surface"), N(24), N(10)});
        e.Print("right={0}", "surface_getpixel_ext", {G("surface"), N(48), N(10)});
        EndAfter(e, 1);
        objects.push_back(ctrl);
        EntryRunResult r = Run(objects, {{0, 0}}, 64, 48, false);
        ASSERT_EQ(r.status, 0) << r.output;
        ExpectInOrder(r.output, {"filename=strip.png\nstatus=0\n", "frames=" + std::to_string(k.frames) + "\n",
                                 "left=" + std::to_string(k.left) + "\n", "middle=" + std::to_string(k.middle) + "\n",
                                 "right=" + std::to_string(k.right) + "\n"});
        EXPECT_EQ(r.output.find("Error attempting to draw"), std::string::npos) << r.output;
    }
}

// sprite_add_ext of a frame count beyond any image's width gives one frame per column, as sprite_add does, and
// holds no per-frame record for the frames asked while the image loads.
TEST_F(SpriteRuntimeGameRun, SpriteAddExtOfAHugeFrameCountGivesOneFramePerColumn) {
    std::vector<Object> objects;
    Object ctrl = Make("obj_ctrl", 0, true);
    GameScript& c = ctrl.create;
    c.Call("ds_list_create", {}, "seen");
    c.Call("debug_event", {S("GetUsedMem"), N(1)}, "before");
    c.Call("sprite_add_ext", {S("strip.png"), N(100000000), N(0), N(0), N(1)}, "ext");
    c.Call("debug_event", {S("GetUsedMem"), N(1)}, "after");
    c.Print("used before={0}", "struct_get", {G("before"), S("usedMem")});
    c.Print("used after={0}", "struct_get", {G("after"), S("usedMem")});
    GameScript& e = ctrl.image;
    PrintEvent(e, {"status"});
    e.Print("frames={0}", "sprite_get_number", {G("ext")});
    e.Print("width={0}", "sprite_get_width", {G("ext")});
    EndAfter(e, 1);
    objects.push_back(ctrl);
    EntryRunResult r = Run(objects, {{0, 0}}, 64, 48, false);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"status=0\nframes=100\nwidth=1\n"});
    const size_t before = r.output.find("used before="), after = r.output.find("used after=");
    ASSERT_TRUE(before != std::string::npos && after != std::string::npos) << r.output;
    const double grown = std::stod(r.output.substr(after + 11)) - std::stod(r.output.substr(before + 12));
    EXPECT_LT(grown, 64.0 * 1024 * 1024) << r.output;
}

} // namespace
