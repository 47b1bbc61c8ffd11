/*
 * Fills g_GameOptions from the OPTN chunk: the flag word's bits, the window colour and the named
 * constants. OPTN_Load does not restore defaults itself, so OPTN_SetDefaults or OPTN_Reset must
 * run first when an earlier game has filled the record. A chunk whose marker is not negative is
 * accepted unread and changes nothing.
 */
#include "datafile/OPTN.h"

#include <cstdlib>
#include <cstring>

#include "core/Timing.h"

GameOptions g_GameOptions;

namespace {

// Null or text without leading digits gives 0, and trailing text is ignored: "12b" gives 12.
int32_t Decimal(const char* text) { return static_cast<int32_t>(std::strtol(text ? text : "", nullptr, 10)); }

}  // namespace

void OPTN_SetDefaults() {
    g_GameOptions = GameOptions{};
}

void OPTN_Reset() { OPTN_SetDefaults(); }

bool OPTN_Load(const ChunkView& c) {
    uint32_t marker, layout;
    if (!GameData_ChunkU32(c, 0, &marker, "marker")) return false;
    if (static_cast<int32_t>(marker) >= 0) return true;  // an old layout: nothing is read
    if (!GameData_ChunkU32(c, 4, &layout, "layout version")) return false;
    if (layout != 2) return false;
    uint32_t lo, hi, colour, count;
    if (!GameData_ChunkU32(c, 8, &lo, "option flags") || !GameData_ChunkU32(c, 12, &hi, "option flags") ||
        !GameData_ChunkU32(c, 20, &colour, "window colour") || !GameData_ChunkU32(c, 60, &count, "constant count"))
        return false;
    // The read at byte 60 proved at least 64 bytes, so the subtraction cannot wrap. An 80-byte
    // chunk has room for (80 - 64) / 8 = 2 pairs.
    if (count > (c.size - 64) / 8) {
        GameData_Fail("OPTN: constant count %u larger than the chunk (%u bytes)", count, c.size);
        return false;
    }
    GameOptions& o = g_GameOptions;
    uint64_t f = lo | static_cast<uint64_t>(hi) << 32;
    auto bit = [f](int n) { return ((f >> n) & 1) != 0; };
    o.flags = f;
    o.read = true;
    o.bit1 = bit(1);
    o.showCursor = bit(4);
    o.altEnterFullscreen = bit(9);
    o.pauseWhenInactive = bit(15);
    o.abortOnAnyError = bit(21);
    o.altCollisionEdges = bit(27);
    o.sandboxOff = bit(28);
    o.copyOnWriteArrays = bit(29);
    o.strictJSON = !bit(30);
    o.strictNumberText = !bit(31);
    o.methodOtherIsCallerSelf = !bit(32);
    o.audioErrorsRaise = !bit(33);
    o.instanceChangeAllowed = bit(34);
    // The file's top byte is replaced by full alpha: 0x12345678 becomes 0xFF345678.
    o.windowColour = (colour & 0xFFFFFFu) | 0xFF000000u;
    o.constants.clear();
    for (uint32_t i = 0; i < count; i++) {
        const char *name, *value;
        if (!GameData_Name(GameData_U32(c.data + 64 + 8ull * i), &name, "OPTN constant name") ||
            !GameData_Name(GameData_U32(c.data + 68 + 8ull * i), &value, "OPTN constant value"))
            return false;
        if (!name) name = "";
        if (std::strcmp(name, "@@SleepMargin") == 0) {
            g_SleepMargin = Decimal(value);
        } else if (std::strcmp(name, "@@DrawColour") == 0) {
            // decimal, 0x hexadecimal or leading-0 octal
            o.drawColour = static_cast<uint32_t>(std::strtoul(value ? value : "", nullptr, 0));
        } else {
            // Version values are parsed here and still added to the constants, unlike the two
            // names above.
            if (std::strcmp(name, "@@VersionMajor") == 0) o.versionMajor = Decimal(value);
            else if (std::strcmp(name, "@@VersionMinor") == 0) o.versionMinor = Decimal(value);
            else if (std::strcmp(name, "@@VersionBuild") == 0) o.versionBuild = Decimal(value);
            else if (std::strcmp(name, "@@VersionRevision") == 0) o.versionRevision = Decimal(value);
            // Copied into strings, so the constants outlive the image.
            o.constants.emplace_back(name, value ? value : "");
        }
    }
    return true;
}
