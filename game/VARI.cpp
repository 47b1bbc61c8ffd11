#include "game/VARI.h"

#include "datafile/CODE.h"
#include "datafile/GEN8.h"
#include "script/Error.h"
#include "script/Variable.h"

namespace {

// Patches one variable's chain: each occurrence is an instruction word whose operand (+4) holds the link to
// the next occurrence in its low linkBits bits (sign-extended) and gets the id in its low 27 bits.
bool PatchChain(const char* name, int32_t id, uint32_t count, uint32_t first, int linkBits) {
    int64_t pos = first;
    for (uint32_t i = 0; i < count; i++) {
        if (pos < 0 || !CODE_InArea(static_cast<uint64_t>(pos), 8) || !CODE_ClaimWord(static_cast<uint64_t>(pos) + 4)) {
            GameData_Fail("VARI: occurrence %u of variable %s at offset %lld leaves the code area or loops", i, name,
                          static_cast<long long>(pos));
            return false;
        }
        uint8_t* operand = g_GameFile.base + pos + 4;
        uint32_t word = GameData_U32(operand);
        uint32_t mask = (1u << linkBits) - 1;
        int32_t link = static_cast<int32_t>((word & mask) << (32 - linkBits)) >> (32 - linkBits);
        GameData_PutU32(operand, (word & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu));
        pos += link;
    }
    return true;
}

}  // namespace

bool VARI_Load(const ChunkView& c) {
    if (!g_GeneralInfo.newerCodeFormat) return VARI_LoadOld(c);
    if (c.size < 32) {
        Variable_InitNames(0, 0);
        return true;
    }
    uint32_t globals = GameData_U32(c.data), instances = GameData_U32(c.data + 4), third = GameData_U32(c.data + 8);
    uint32_t entries = (c.size - 12) / 20;
    // The global and instance counts count names listed here and cannot exceed them; the third count, which
    // only sizes the global object (bounded there), can.
    if (globals > entries || instances > entries) {
        GameData_Fail("VARI: variable counts %u, %u larger than the chunk's %u entries", globals, instances, entries);
        return false;
    }
    g_VariableGlobalCount = globals;
    g_VariableInstanceCount = instances ? instances : 2;
    g_VariableThirdCount = third;
    Variable_InitNames(static_cast<int32_t>(globals), static_cast<int32_t>((c.size + 7) / 20));
    for (uint64_t off = 12; off + 20 <= c.size; off += 20) {
        const uint8_t* e = c.data + off;
        uint32_t nameOffset = GameData_U32(e);
        if (nameOffset == 0) break;
        const char* name;
        if (!GameData_Name(nameOffset, &name, "VARI variable name")) return false;
        int32_t id = Variable_FindOrAddName(name);
        if (id < 0) {
            GameData_RaiseLoadError("Error on load\nUnable to find variable %s\n", name);
            return false;
        }
        if (!PatchChain(name, id, GameData_U32(e + 12), GameData_U32(e + 16), 28)) return false;
    }
    return true;
}

bool VARI_LoadOld(const ChunkView& c) {
    if (c.size < 32) {
        Variable_InitNames(0, 0);
        return true;
    }
    if (c.size % 12 != 0) {
        GameData_Fail("VARI: older table of %u bytes is not a whole number of 12-byte entries", c.size);
        return false;
    }
    // The older names go into the one names-by-id list, in the order met (a name met again keeps its id), so that
    // the names the game looks up while it runs (variable_global_get, struct member names) find the same ids.
    Variable_InitNames(0, 0);
    for (uint64_t off = 0; off + 12 <= c.size; off += 12) {
        const uint8_t* e = c.data + off;
        const char* name;
        if (!GameData_Name(GameData_U32(e), &name, "VARI variable name")) return false;
        if (!name) name = "";
        int32_t id = Variable_BuiltIn_Find(name);
        if (id < 0) id = Variable_FindOrAddName(name);
        if (!PatchChain(name, id, GameData_U32(e + 4), GameData_U32(e + 8), 29)) return false;
    }
    return true;
}
