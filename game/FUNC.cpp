#include "game/FUNC.h"

#include <string>
#include <unordered_set>

#include "datafile/CODE.h"
#include "datafile/GEN8.h"
#include "script/Error.h"
#include "script/Function.h"

namespace {

// The names the loaded game's function table lists.
std::unordered_set<std::string> g_names;

bool Unbound(const char* name) {
    GameData_RaiseLoadError("Error on load\nUnable to find function %s\n", name ? name : "");
    return false;
}

// Patches one function's chain. Newer layout: each occurrence is the operand word itself, holding the
// link; older layout: each occurrence is the call instruction and its operand (+4) holds the link.
bool PatchChain(const char* name, int32_t id, uint32_t count, uint32_t first, bool newer) {
    int64_t pos = first;
    for (uint32_t i = 0; i < count; i++) {
        int64_t operand = newer ? pos : pos + 4;
        bool ok = pos >= 0 && (newer ? CODE_InArea(static_cast<uint64_t>(pos) - 4, 8) && pos >= 4
                                     : CODE_InArea(static_cast<uint64_t>(pos), 8));
        if (!ok || !CODE_ClaimWord(static_cast<uint64_t>(operand))) {
            GameData_Fail("FUNC: occurrence %u of function %s at offset %lld leaves the code area or loops", i, name,
                          static_cast<long long>(pos));
            return false;
        }
        uint8_t* p = g_GameFile.base + operand;
        int32_t link = static_cast<int32_t>(GameData_U32(p));
        uint32_t value = static_cast<uint32_t>(id);
        if (newer && static_cast<int16_t>(GameData_U32(p - 4) & 0xFFFF) == -11) value |= kFunctionRefFlag;
        GameData_PutU32(p, value);
        pos += link;
    }
    return true;
}

bool ReadEntries(const ChunkView& c, uint64_t begin, uint64_t end, bool newer) {
    for (uint64_t off = begin; off + 12 <= end; off += 12) {
        const uint8_t* e = c.data + off;
        const char* name;
        if (!GameData_Name(GameData_U32(e), &name, "FUNC function name")) return false;
        // Both layouts bind a name alike: a script, else a native extension's function (the first extension that
        // has one), else the first built-in of that name; an empty name binds nothing.
        int32_t id = -1;
        if (!Function_Find(name, &id)) return Unbound(name);
        g_names.insert(name);
        if (!PatchChain(name, id, GameData_U32(e + 4), GameData_U32(e + 8), newer)) return false;
    }
    return true;
}

}  // namespace

bool FUNC_Load(const ChunkView& c) {
    g_names.clear();
    if (!g_GeneralInfo.newerCodeFormat) return FUNC_LoadOld(c);
    uint32_t count;
    if (!GameData_ChunkCount(c, 12, &count)) return false;
    return ReadEntries(c, 4, 4 + 12ull * count, true);
}

bool FUNC_LoadOld(const ChunkView& c) {
    if (c.size % 12 != 0) {
        GameData_Fail("FUNC: older table of %u bytes is not a whole number of 12-byte entries", c.size);
        return false;
    }
    return ReadEntries(c, 0, c.size, false);
}

bool FUNC_Names(const char* name) { return name && g_names.count(name) != 0; }
