#pragma once
// General information of the game data file (GEN8): identity, window, room order, speed.
#include <cstdint>
#include <vector>

#include "datafile/GameData.h"

struct GeneralInfo {
    const uint8_t* chunk = nullptr;  // the chunk's data once read
    uint32_t chunkSize = 0;
    uint8_t debugByte = 0;       // 0 allows the remote debugger; bit 0 clear makes debug_mode 1
    uint8_t version = 0;         // format version
    const char* configName = "Default";
    const char* gameName = "";
    const char* displayName = "Made with Brickvane";
    uint32_t gameId = 0;
    uint8_t guid[16] = {};
    uint32_t lastInstanceId = 0;
    uint32_t lastTileId = 0;
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    uint32_t windowFlags = 0;
    uint64_t featureMask = ~0ull;
    uint32_t debuggerPort = 6502;
    bool newerCodeFormat = false;  // version 15 and later: the newer CODE, VARI and FUNC layouts
    float gameSpeed = 0.0f;        // version 14 and later
};
extern GeneralInfo g_GeneralInfo;

// Window flags of GEN8.
constexpr uint32_t kWindowFlag_Fullscreen = 0x1;
constexpr uint32_t kWindowFlag_VSync = 0x2;
constexpr uint32_t kWindowFlag_Interpolate = 0x8;
constexpr uint32_t kWindowFlag_KeepAspect = 0x10;
constexpr uint32_t kWindowFlag_ShowCursor = 0x20;
constexpr uint32_t kWindowFlag_Resizable = 0x40;
constexpr uint32_t kWindowFlag_Storefront = 0x1000;
constexpr uint32_t kWindowFlag_RoamingSave = 0x2000;
constexpr uint32_t kWindowFlag_Borderless = 0x4000;
constexpr uint32_t kWindowFlag_ExtensionSwitch = 0x10000;

// The room indices in game order.
extern std::vector<int32_t> g_RoomOrder;

// Byte offset of the room order count in GEN8 data for a format version.
uint32_t GEN8_RoomOrderOffset(uint32_t version);
// First pass: debug byte, names, game id, window, feature mask, debugger port, layout choice.
bool GEN8_ReadHeader(const ChunkView& chunk);
// Second pass: ids, GUID, window, room order and (version 14 and later) the game speed.
bool GEN8_Load(const ChunkView& chunk);
void GEN8_Reset();
