/*
 * Each handler wraps its ChunkView in a GR_DataChunk that also carries the whole file, runs one
 * graphics reader and lets Report pass a failure on to GameData_Fail. Texture_RegisterChunks
 * enters two of the handlers by tag, while TXTR_LoadChunk is called directly and reads
 * g_TPAGChunk, which has to be set before it for the list to reach the reader.
 */
#include "game/TXTR.h"

#include "core/ConsoleOutput.h"
#include "graphics/EmbeddedImages.h"
#include "graphics/TXTR.h"
#include "graphics/TextureGroup.h"
#include "graphics/TexturePage.h"

namespace {

GR_DataChunk View(const ChunkView& c) { return GR_DataChunk{g_GameFile.base, g_GameFile.size, c.data, c.size}; }

bool Report(bool ok, const GR_ReadError& error) {
    if (!ok) GameData_Fail("%s", error.text.c_str());
    return ok;
}

bool TGIN_Load(const ChunkView& c) {
    const GR_DataChunk chunk = View(c);
    // When U32 returns false, the version test is skipped and TextureGroup_Load decides about the
    // chunk.
    uint32_t version = 0;
    // A later version is refused: the game runs without its groups.
    if (chunk.U32(0, &version) && version > 1) {
        g_DebugConsole.Output("TGIN: version %u is not read\n", version);
        TextureGroup_FreeAll();
        return true;
    }
    GR_ReadError error;
    return Report(TextureGroup_Load(chunk, &error), error);
}

bool EMBI_Load(const ChunkView& c) {
    GR_ReadError error;
    return Report(EmbeddedImages_Load(View(c), &error), error);
}

}  // namespace

bool TXTR_LoadChunk(const ChunkView& c) {
    GR_ReadError error;
    const GR_DataChunk list{g_GameFile.base, g_GameFile.size, g_TPAGChunk, g_TPAGSize};
    return Report(TXTR_Load(View(c), g_TPAGChunk ? &list : nullptr, &error), error);
}

void Texture_RegisterChunks() {
    GameData_RegisterChunk("TGIN", TGIN_Load);
    GameData_RegisterChunk("EMBI", EMBI_Load);
}

void Texture_ResetChunks() {
    GR_Texture_ReleaseDataPages();
    TXTR_Free();
    TextureGroup_FreeAll();
    EmbeddedImages_Free();
}
