// Feeds arbitrary bytes to the game data loader with the texture chunk readers registered (TXTR, TPAG, TGIN,
// EMBI), then draws every texture page entry and walks every group's lists and the embedded images. A malformed
// chunk must fail the load cleanly, and nothing may read or write outside the image.
#include <cstdint>

#include "fuzz/FuzzHarness.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/TXTR.h"
#include "graphics/EmbeddedImages.h"
#include "graphics/GR_D3D.h"
#include "graphics/TPE.h"
#include "graphics/TXTR.h"
#include "graphics/TextureGroup.h"
#include "graphics/TexturePage.h"

namespace {
void Register() {
    Graphics_InstallBackEndHooks();
    Texture_RegisterChunks();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(Register);
    static volatile uint32_t sink = 0;
    (void)ready;
    if (GameData_LoadBuffer(data, size)) {
        // The entries the texture pages' reader checked (a file with TPAG and no TXTR has none).
        uint32_t drawn = 0;
        for (const TPE* entry : g_TXTRPageEntries) {
            if (++drawn > 256) break;
            TPE* tpe = const_cast<TPE*>(entry);
            GR_TPE_Draw(tpe, 0, 0);
            GR_TPE_DrawPart(tpe, 1, 1, 3, 3, 0, 0, 1, 1, 0.5f, 0xFFFFFF, 1);
        }
        for (const TextureGroup& g : g_TextureGroups) {
            for (int32_t id : g.textures)
                if (const TexturePage* p = GR_Texture_Entry(id))
                    sink = sink + p->width;
            for (int32_t k = 0; k < g.spriteCount; ++k)
                sink = sink + uint32_t(TextureGroup_ListEntry(g.sprites, k));
            for (int32_t k = 0; k < g.tilesetCount; ++k)
                sink = sink + uint32_t(TextureGroup_ListEntry(g.tilesets, k));
            if (g.name)
                sink = sink + uint8_t(g.name[0]);
        }
        for (const EmbeddedImage& e : g_EmbeddedImages)
            sink = sink + (e.name ? uint8_t(e.name[0]) : 0u) + uint16_t(e.entry->texture);
    }
    FuzzHarness_Reset();
    return 0;
}
