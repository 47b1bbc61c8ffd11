#include "game/SPRT.h"

#include "graphics/DataChunk.h"
#include "rooms/RoomDraw.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"

namespace {

bool SPRT_Load(const ChunkView& c) {
    GR_ReadError error;
    const GR_DataChunk chunk{g_GameFile.base, g_GameFile.size, c.data, c.size};
    if (Sprite_Load(chunk, &error))
        return true;
    GameData_Fail("%s", error.text.c_str());
    return false;
}

} // namespace

void Sprite_RegisterChunk() {
    GameData_RegisterChunk("SPRT", SPRT_Load);
}

void Sprite_InstallHooks() {
    g_RoomDrawHooks.drawInstanceSprite = Sprite_DrawInstanceDefault;
}

void Sprite_ResetChunk() {
    Sprite_FreeAll();
}
