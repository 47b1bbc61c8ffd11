/*
 * Feeds the FONT chunk to the font reader and ties font set-up and teardown to the game's:
 * FreeType starts before the reader is registered, and SDF shaders are looked up later.
 */
#include "game/FONT.h"

#include "datafile/GEN8.h"
#include "graphics/DataChunk.h"
#include "sprites/CFont.h"
#include "sprites/FontEffects.h"
#include "sprites/GlyphCache.h"

namespace {

bool FONT_Load(const ChunkView& c) {
    GR_ReadError error;
    const GR_DataChunk chunk{g_GameFile.base, g_GameFile.size, c.data, c.size};
    if (Font_Load(chunk, g_GeneralInfo.version, &error))
        return true;
    // The message goes through "%s" so that percent signs in it are not taken as format codes.
    GameData_Fail("%s", error.text.c_str());
    return false;
}

} // namespace

void Font_RegisterChunk() {
    Font_InitFreeType();
    GameData_RegisterChunk("FONT", FONT_Load);
}

void Font_ChunksRead() {
    Font_InitSDFShaders();
}

void Font_ResetChunk() {
    Font_Shutdown();
    Font_ResetSDFShaders();
}
