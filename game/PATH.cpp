#include "game/PATH.h"

#include "datafile/GameData.h"
#include "physics/CPath.h"

namespace {

bool PATH_Load(const ChunkView& c) {
    std::string error;
    if (Path_LoadChunk(g_GameFile.base, g_GameFile.size, c.data, c.size, &error)) return true;
    GameData_Fail("%s", error.c_str());
    return false;
}

}  // namespace

void Path_RegisterChunk() { GameData_RegisterChunk("PATH", PATH_Load); }
