// seed_textures DIR: writes game data files with texture pages (embedded and external), texture page entries,
// texture groups and embedded images into DIR as the texture chunk fuzzer's corpus.
#include <vector>

#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/SeedCorpus.h"
#include "tools/lib/TextureChunkWriter.h"

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files;
    const std::vector<uint32_t> px(8 * 8, 0xFF336699u);
    for (uint32_t version : {0u, 1u, 2u}) {
        GameDataWriter w;
        const int a = w.AddTexturePage(8, 8, PNG_EncodeRGBA(px.data(), 8, 8), 1, 2, 0);
        const int b = w.AddTexturePage(64, 64, {}, 0, 0, 1);
        const int c = w.AddTexturePage(8, 8, Qoif_Pack(Qoif_Encode(px.data(), 8, 8)));
        TPESpec cropped = TPESpec::Rect(1, 1, 4, 4, int16_t(a));
        cropped.xOffset = 2;
        cropped.frameWidth = 9;
        const TexturePageEntries list = TexturePageEntries_Add(
            w, {cropped, TPESpec::Rect(0, 0, 64, 64, int16_t(b)), TPESpec::Rect(0, 0, 8, 8, int16_t(c))});
        TextureGroups_Add(
            w, {{"grp_a", "pages", ".png", 1, {b, 9}, {0}, {1}, {2}}, {"__ZQ__x", "", "", 0, {a, c}, {}, {}, {}}},
            version);
        EmbeddedImages_Add(w, list, {{"fallbacktexture", 0}, {"pt_shape_star", 2}});
        files.push_back(w.Build());
    }
    GameDataWriter bare;
    bare.AddTexturePage(4, 4);
    files.push_back(bare.Build());
    return SeedCorpus_Main(argc, argv, files);
}
