// Feeds arbitrary bytes to the game data loader with the FONT reader registered, then looks glyphs and kerning pairs
// up in every font and lays the input out as text with each font (plain with and without wrapping, and as a text
// item). A malformed font record must fail the load cleanly and never read outside the image; any text must lay
// out without reading past its end.
#include <cstdint>
#include <string>

#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "fuzz/FuzzHarness.h"
#include "game/FONT.h"
#include "sprites/CFont.h"
#include "sprites/TextDraw.h"
#include "sprites/TextLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(Font_RegisterChunk);
    static volatile uint64_t sink = 0;
    (void)ready;
    GameData_LoadBuffer(data, size);
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 256));
    for (size_t i = 0; i < g_FontTable.fonts.size(); ++i) {
        CFont* f = g_FontTable.fonts[i];
        if (!f)
            continue;
        sink = sink + uint8_t(Font_GetName(int32_t(i))[0]) + uint32_t(f->lineHeight);
        const uint32_t probes[] = {0, ' ', 'A', 'V', 0x25AF, 0xFFFF};
        for (uint32_t c : probes) {
            const FontGlyph* g = f->FindGlyph(c);
            if (!g)
                continue;
            sink = sink + uint16_t(g->shift);
            for (uint32_t p : probes)
                if (const KerningPair* k = CFont::GetKerning(p, g))
                    sink = sink + uint16_t(k->amount);
        }
        g_TextState.font = int32_t(i);
        sink = sink + uint32_t(GR_Text_Width(text.c_str(), -1, -1)) + uint32_t(GR_Text_Height(text.c_str(), -1, 17));
        g_CurrentFont = f;
        TextLineList lines;
        float w = 0, h = 0;
        GR_Text_LayoutItem(text.c_str(), &lines, 40, 40, 0x0103, true, 1, 2, 3, &w, &h);
        sink = sink + uint32_t(lines.count);
    }
    g_TextState.font = -1;
    FuzzHarness_Reset();
    return 0;
}
