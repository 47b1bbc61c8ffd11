// The texture chunks of the game data file read through the loader: TGIN's versions and lists, TXTR's pages in
// the texture table, the rewrite of TPAG's entries and of the groups' lists to texture ids, internal groups,
// EMBI's fallback texture, and malformed chunks that fail the load with a line naming them.
#include <functional>

#include "graphics/backend/Textures.h"
#include "game/TXTR.h"
#include "graphics/EmbeddedImages.h"
#include "graphics/TPE.h"
#include "graphics/TextureArgument.h"
#include "graphics/TXTR.h"
#include "graphics/TextureGroup.h"
#include "graphics/TexturePage.h"
#include "tests/game/GameDataTest.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/TextureChunkWriter.h"

namespace {

class TextureChunks : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Texture_RegisterChunks();
    }
    // The entry of TPAG's list i in the loaded image.
    const TPE* Entry(uint32_t i) const {
        return reinterpret_cast<const TPE*>(g_GameFile.base + GameData_U32(g_TPAGChunk + 4 + 4 * i));
    }
};

TEST_F(TextureChunks, PagesEntriesAndGroupsMeetInTheTextureTable) {
    const uint32_t px[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    GameDataWriter w;
    const int embedded = w.AddTexturePage(2, 2, PNG_EncodeRGBA(px, 2, 2), 1, 3, 0);
    const int external = w.AddTexturePage(256, 128, {}, 0, 0, 4);
    const int loose = w.AddTexturePage(8, 8, Qoif_Encode(px, 2, 2));
    const TexturePageEntries entries = TexturePageEntries_Add(
        w, {TPESpec::Rect(0, 0, 2, 2, int16_t(embedded)), TPESpec::Rect(16, 8, 32, 32, int16_t(external)),
            TPESpec::Rect(0, 0, 1, 1, 9), TPESpec::Rect(1, 1, 1, 1, int16_t(loose))});
    TextureGroups_Add(w, {{"grp_level", "pages", ".png", 1, {external, 77}, {0, 2}, {}, {5}},
                          {"__ZQ__internal", "", "", 0, {embedded, loose}, {}, {}, {}}});
    EmbeddedImages_Add(w, entries, {{"logo", 0}, {"my_fallbacktexture_1", 3}});
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(g_TXTRTextureIds.size(), 3u);
    const int32_t e = g_TXTRTextureIds[0], x = g_TXTRTextureIds[1], l = g_TXTRTextureIds[2];

    // The embedded page has its texture (not decoded yet), the external one an empty entry.
    const TexturePage* pe = GR_Texture_Entry(e);
    ASSERT_NE(pe, nullptr);
    ASSERT_NE(pe->texture, nullptr);
    EXPECT_EQ(pe->texture->d3d, nullptr);
    EXPECT_EQ(pe->texture->flags & kTexFlag_NoPremultiply, 0u) << "flag bit 0: premultiplied";
    EXPECT_EQ(pe->mipLimit, 3u);
    EXPECT_EQ(pe->texture->mipLevels, 3);
    EXPECT_TRUE(pe->texture->flags & kTexFlag_MarkedForMips);
    EXPECT_EQ(pe->pageIndex, 0);
    const TexturePage* px_ = GR_Texture_Entry(x);
    ASSERT_NE(px_, nullptr);
    EXPECT_EQ(px_->texture, nullptr);
    EXPECT_EQ(px_->backendWidth, 1);
    EXPECT_EQ(px_->width, 256);
    EXPECT_FLOAT_EQ(px_->texelHeight, 1.0f / 128);
    EXPECT_EQ(px_->indexInGroup, 4);
    EXPECT_EQ(GR_Texture_Entry(l)->width, 2) << "an embedded page takes its image's size";

    // TPAG's page fields now hold texture ids; an index outside the pages is left and reported.
    EXPECT_EQ(Entry(0)->texture, e);
    EXPECT_EQ(Entry(1)->texture, x);
    EXPECT_EQ(Entry(2)->texture, 9);
    EXPECT_NE(out.find("what!!!!\n"), std::string::npos);

    // The groups: page indices became texture ids (77 lies outside and stays), pages know their group, and the
    // "__ZQ__" group's pages are internal.
    ASSERT_EQ(g_TextureGroups.size(), 2u);
    const TextureGroup& level = g_TextureGroups[0];
    EXPECT_STREQ(level.name, "grp_level");
    EXPECT_STREQ(level.directory, "pages");
    EXPECT_EQ(level.loadType, kTextureGroup_Dynamic);
    EXPECT_FALSE(level.loaded);
    EXPECT_EQ(level.textures, (std::vector<int32_t>{x, 77}));
    EXPECT_EQ(level.spriteCount, 2);
    EXPECT_EQ(TextureGroup_ListEntry(level.sprites, 1), 2);
    EXPECT_EQ(TextureGroup_ListEntry(level.tilesets, 0), 5);
    EXPECT_TRUE(g_TextureGroups[1].loaded) << "a default group starts loaded";
    EXPECT_EQ(px_->group, 0);
    EXPECT_FALSE(px_->internal);
    EXPECT_EQ(pe->group, 1);
    EXPECT_TRUE(pe->internal);
    EXPECT_EQ(TextureGroup_FindForTexture(l), 1);

    // EMBI: the fallback texture is the first image whose name holds "fallbacktexture".
    ASSERT_EQ(g_EmbeddedImages.size(), 2u);
    EXPECT_STREQ(g_EmbeddedImages[0].name, "logo");
    ASSERT_NE(g_FallbackTexture, nullptr);
    EXPECT_EQ(g_FallbackTexture->texture, l);
    EXPECT_EQ(g_FallbackTexture->x, 1);

    // A script's pointer value is an entry only when it is one of the file's; ids are ready when they have a texture.
    GR_PageEntryView view;
    ASSERT_TRUE(GR_PageEntry_Read(Entry(1), &view));
    EXPECT_EQ(view.textureId, x);
    EXPECT_EQ(view.x, 16);
    EXPECT_EQ(view.cropWidth, 32);
    EXPECT_EQ(view.pageWidth, 256);
    EXPECT_FALSE(GR_PageEntry_Read(reinterpret_cast<const uint8_t*>(Entry(1)) + 2, &view));
    EXPECT_FALSE(GR_PageEntry_Read(&view, &view));
    EXPECT_TRUE(GR_TextureId_Ready(e));
    EXPECT_FALSE(GR_TextureId_Ready(x));
    EXPECT_EQ(GR_TextureId_Texture(e), pe->texture);
    EXPECT_EQ(GR_TextureId_Texture(x), GR_Texture_GetD3D(l)) << "the fallback image's page stands in";

    // A reset gives the data file's entries up with the image.
    GameData_Reset();
    EXPECT_EQ(GR_Texture_Entry(e), nullptr);
    EXPECT_EQ(g_FallbackTexture, nullptr);
    EXPECT_TRUE(g_TextureGroups.empty());
}

TEST_F(TextureChunks, TGINVersionsZeroAndOneReadAlikeAndTwoIsRefused) {
    for (uint32_t version : {0u, 1u, 2u}) {
        GameDataWriter w;
        const int page = w.AddTexturePage(4, 4);
        TextureGroups_Add(w, {{"grp_a", "", ".png", 1, {page}, {}, {}, {}}}, version);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Load(w)) << version << ": " << GameData_FailText();
        const std::string out = testing::internal::GetCapturedStdout();
        if (version < 2) {
            ASSERT_EQ(g_TextureGroups.size(), 1u) << version;
            EXPECT_EQ(g_TextureGroups[0].textures, (std::vector<int32_t>{g_TXTRTextureIds[0]})) << version;
        } else {
            EXPECT_TRUE(g_TextureGroups.empty());
            EXPECT_NE(out.find("TGIN: version 2 is not read\n"), std::string::npos) << out;
        }
    }
}

TEST_F(TextureChunks, ChunksThatPointOutsideTheFileFailTheLoad) {
    struct Case {
        const char* what;
        const char* tag;
        std::function<void(GameDataWriter&)> make;
    } cases[] = {
        {"a TGIN list past the end", "TGIN",
         [](GameDataWriter& w) {
             ChunkBuilder& c = w.AddChunk("TGIN");
             c.U32(1);
             c.U32(1);
             c.Offset(12);
             for (int i = 0; i < 4; ++i)
                 c.U32(0);
             c.U32(0x7FFFFFF0u); // the texture list
             for (int i = 0; i < 3; ++i)
                 c.U32(0);
         }},
        {"a TGIN count larger than the chunk", "TGIN",
         [](GameDataWriter& w) {
             ChunkBuilder& c = w.AddChunk("TGIN");
             c.U32(1);
             c.U32(1000);
         }},
        {"a TPAG entry past the end", "TPAG",
         [](GameDataWriter& w) {
             ChunkBuilder& c = w.AddChunk("TPAG");
             c.U32(1);
             c.U32(0x7FFFFFF0u);
             w.AddTexturePage(4, 4);
         }},
        {"an EMBI entry past the end", "EMBI",
         [](GameDataWriter& w) {
             ChunkBuilder& c = w.AddChunk("EMBI");
             c.U32(1);
             c.U32(1);
             c.Name("fallbacktexture");
             c.U32(0x7FFFFFF0u);
         }},
    };
    for (const Case& c : cases) {
        GameDataWriter w;
        c.make(w);
        const std::string text = LoadFailure(w);
        EXPECT_NE(text.find(c.tag), std::string::npos) << c.what << ": " << text;
    }
}

} // namespace
