// A game data file run by the player: the device is made at start-up, display_aa reports its multisample counts,
// and the frames of a room are begun, drawn and presented until the game ends, with the driver's debug output on.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "instances/CEvent.h"
#include "os/d3d11/D3D11.h"
#include "tests/game/EntryRun.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace fs = std::filesystem;

namespace {

// An object's Step event prints display_aa at the first frame, counts frames and ends the game at the third.
constexpr const char* kGame = R"(
.code counter_step
    push.v global.frames
    push.i 1
    add.i.v
    pop.v.v global.frames
    push.v global.frames
    push.i 1
    set.i.v eq
    bf later
    push.v self.display_aa
    push.s "display_aa {0}"
    conv.s.v
    call.i show_debug_message 2
    popz.v
later:
    push.v global.frames
    push.i 3
    set.i.v ge
    bf done
    push.v global.frames
    push.s "frame {0}"
    conv.s.v
    call.i show_debug_message 2
    popz.v
    push.i 0
    conv.i.v
    call.i game_end 1
    popz.v
done:
    exit.i
.code counter_create
    push.i 0
    conv.i.v
    pop.v.v global.frames
)";

// The multisample counts the device offers for both the colour and the depth format.
uint32_t ExpectedMask() {
    ID3D11Device* device = nullptr;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                 nullptr, nullptr)))
        return 0;
    uint32_t mask = 0;
    for (UINT count : {2u, 4u, 8u, 16u}) {
        UINT colour = 0, depth = 0;
        device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, count, &colour);
        device->CheckMultisampleQualityLevels(DXGI_FORMAT_D24_UNORM_S8_UINT, count, &depth);
        if (colour && depth) mask |= count;
    }
    device->Release();
    return mask;
}

TEST(GraphicsGameRun, TheDeviceStartsAndTheRoomsFramesArePresented) {
    ASSERT_TRUE(fs::exists(EntryRun_PlayerPath()));
    fs::path dir = fs::temp_directory_path() / ("tavell_graphics_run_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    GameDataWriter w;
    w.general.gameName = "Frames";
    std::map<std::string, int> index;
    std::string error;
    ASSERT_TRUE(Assembler_Assemble(kGame, w, &error, &index)) << error;
    ObjectSpec counter;
    counter.name = "obj_counter";
    counter.events = {{EVENT_CREATE, 0, index["counter_create"]}, {EVENT_STEP, 0, index["counter_step"]}};
    ObjectChunk_Add(w, {counter});
    RoomSpec room;
    room.name = "rm_frames";
    room.speed = 60;
    room.instances = {{0, 0, 0, 100001}};
    room.creationOrder = {100001};
    RoomChunk_Add(w, {room});
    w.general.roomOrder = {0};
    const std::string game = (dir / "frames.win").string();
    ASSERT_TRUE(w.WriteFile(game));

    setenv("TAVELL_GL_DEBUG", "1", 1);
    EntryRunResult r = EntryRun({"-noaudio", "-game", game}, dir);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("DirectX11: Using warp device\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("display_aa " + std::to_string(ExpectedMask()) + "\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("frame 3\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("D3D11 error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Win32 function failed"), std::string::npos) << r.output;
    fs::remove_all(dir);
}

}  // namespace
