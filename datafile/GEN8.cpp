/*
 * Decodes the GEN8 chunk into g_GeneralInfo and g_RoomOrder. GEN8_ReadHeader and GEN8_Load are
 * separate passes that each read the version themselves and let it decide which fields exist and
 * where. Lengths are checked before the fields are read, and a failed check reports an error and
 * ends the pass with false. Fields stored before a failure keep their values until GEN8_Reset or
 * another pass.
 */
#include "datafile/GEN8.h"

#include <cstring>


GeneralInfo g_GeneralInfo;
std::vector<int32_t> g_RoomOrder;

namespace {

bool Need(const ChunkView& c, uint64_t end, const char* what) {
    if (end <= c.size) return true;
    GameData_Fail("GEN8: chunk of %u bytes is too short for the %s of version %u (needs %llu)", c.size, what,
                  g_GeneralInfo.version, static_cast<unsigned long long>(end));
    return false;
}

// The window width, height and flags (version 8 and later). The size words are signed: a negative side is refused,
// since no window, swap chain or overlay can be made that size.
bool ReadWindow(const ChunkView& c) {
    GeneralInfo& g = g_GeneralInfo;
    if (!Need(c, 72, "window")) return false;
    const int32_t width = static_cast<int32_t>(GameData_U32(c.data + 60));
    const int32_t height = static_cast<int32_t>(GameData_U32(c.data + 64));
    if (width < 0 || height < 0) {
        GameData_Fail("GEN8: window size %d x %d is negative", width, height);
        return false;
    }
    g.windowWidth = static_cast<uint32_t>(width);
    g.windowHeight = static_cast<uint32_t>(height);
    g.windowFlags = GameData_U32(c.data + 68);
    return true;
}

// A failed lookup leaves *out as it was. A successful one that yields null stores the fallback
// pointer itself, so the fallback must live as long as the field.
bool ReadName(uint32_t offset, const char** out, const char* fallback, const char* what) {
    const char* t;
    if (!GameData_Name(offset, &t, what)) return false;
    *out = t ? t : fallback;
    return true;
}

}  // namespace

// The list follows the fixed fields, which grow with the version: the display name word at 100
// pushes it to 104 in version 10, the mask at 112-119 to 120 in version 12, and the port at 124 to
// 128 from version 14.
uint32_t GEN8_RoomOrderOffset(uint32_t version) {
    if (version < 8) return 44;
    if (version < 10) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}

bool GEN8_ReadHeader(const ChunkView& c) {
    GeneralInfo& g = g_GeneralInfo;
    if (!Need(c, 2, "header")) return false;
    // Stored before the longer checks because Need prints it in its message.
    g.version = c.data[1];
    const uint8_t* d = c.data;
    if (!Need(c, 44, "names")) return false;
    g.debugByte = d[0];
    if (!ReadName(GameData_U32(d + 8), &g.configName, "Default", "GEN8 configuration name")) return false;
    g.gameId = GameData_U32(d + 20);
    if (!ReadName(GameData_U32(d + 40), &g.gameName, "", "GEN8 game name")) return false;
    if (g.version >= 8 && !ReadWindow(c)) return false;
    if (g.version >= 10) {
        if (!Need(c, 104, "display name")) return false;
        if (!ReadName(GameData_U32(d + 100), &g.displayName, "Made with Brickvane", "GEN8 display name"))
            return false;
    }
    // Versions below 12 carry no mask and keep every bit set.
    g.featureMask = ~0ull;
    if (g.version >= 12) {
        if (!Need(c, 120, "feature mask")) return false;
        g.featureMask = GameData_U32(d + 112) | static_cast<uint64_t>(GameData_U32(d + 116)) << 32;
    }
    if (g.version >= 14) {
        if (!Need(c, 128, "debugger port")) return false;
        g.debuggerPort = GameData_U32(d + 124);
    }
    g.newerCodeFormat = g.version >= 15;
    return true;
}

bool GEN8_Load(const ChunkView& c) {
    GeneralInfo& g = g_GeneralInfo;
    if (!Need(c, 44, "identity")) return false;
    const uint8_t* d = c.data;
    // The pointer is kept, so the chunk's bytes must stay in place while g_GeneralInfo refers to
    // them.
    g.chunk = c.data;
    g.chunkSize = c.size;
    g.version = d[1];
    g.gameId = GameData_U32(d + 20);
    std::memcpy(g.guid, d + 24, 16);
    g.lastInstanceId = GameData_U32(d + 12);
    g.lastTileId = GameData_U32(d + 16);
    if (g.version >= 8 && !ReadWindow(c)) return false;
    uint64_t at = GEN8_RoomOrderOffset(g.version);
    if (!Need(c, at + 4, "room order")) return false;
    uint32_t count = GameData_U32(d + at);
    // The check above proves at + 4 fits, so the subtraction cannot wrap. In a 200-byte chunk of
    // version 14 at most (200 - 128 - 4) / 4 = 17 entries pass.
    if (count > (c.size - at - 4) / 4) {
        GameData_Fail("GEN8: room order count %u larger than the chunk (%u bytes)", count, c.size);
        return false;
    }
    g_RoomOrder.resize(count);
    for (uint32_t i = 0; i < count; i++) g_RoomOrder[i] = static_cast<int32_t>(GameData_U32(d + at + 4 + 4ull * i));
    if (g.version >= 14) {
        // The speed lies 40 bytes past the end of the list: with 3 rooms in version 14, at 128 + 4
        // + 12 + 40 = 184.
        uint64_t speedAt = at + 4 + 4ull * count + 40;
        if (!Need(c, speedAt + 4, "game speed")) return false;
        float fps;
        std::memcpy(&fps, d + speedAt, 4);
        g.gameSpeed = fps;
    }
    return true;
}

void GEN8_Reset() {
    g_GeneralInfo = GeneralInfo{};
    g_RoomOrder.clear();
}
