// The font chunk read through the loader (both record layouts, empty slots, the range word, line heights, glyph and
// kerning lookup with the U+25AF stand-in, malformed records failing the load), the plain and text-item layouts of
// text with their measurements, and sprite fonts.
#include <string>

#include "game/FONT.h"
#include "game/SPRT.h"
#include "graphics/TPE.h"
#include "sprites/CFont.h"
#include "sprites/CSprite.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "script/VariableAccess.h"
#include "sprites/FontEffects.h"
#include "sprites/SpriteTable.h"
#include "sprites/TextDraw.h"
#include "sprites/TextLayout.h"
#include "tests/game/GameDataTest.h"
#include "tools/lib/FontChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace {

// Fixture that builds game data in memory with the chunk writers, loads it through the real loader
// and leaves the result in g_FontTable. The helpers are static or take specs, so a test changes a
// FontSpec before loading and afterwards reads the outcome through Font_Get.
class FontChunk : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Font_RegisterChunk();
        Sprite_RegisterChunk();
        // The text state is global. A font or alignment chosen by one test would otherwise still
        // be set in the next, so it is reset here and again in TearDown.
        g_TextState = TextState{};
    }
    void TearDown() override {
        g_TextState = TextState{};
        GameDataTest::TearDown();
    }
    // Writes one 64 x 16 texture page entry ahead of the fonts, because a FontSpec names its entry
    // by index: 0 is this one and -1 is none. The version picks the record layout, 17 with the
    // newer fields and 16 without them.
    bool LoadFonts(const std::vector<FontSpec>& fonts, uint8_t version = 17) {
        GameDataWriter w;
        w.general.version = version;
        FontChunk_Add(w, TexturePageEntries_Add(w, {TPESpec::Rect(4, 2, 64, 16, 0)}), fonts);
        return Load(w);
    }
    // A font of fixed-width glyphs: space 4, 'a'-'z' 5 wide advancing 6, U+00A0 and U+3000 advancing 4.
    static FontSpec Fixed(bool missingGlyph = false) {
        FontSpec f = FontSpec::Make("fnt_fixed", "Fixed", 0);
        f.glyphs.push_back(FontGlyphSpec::Cell(' ', 0, 0, 0, 0, 4));
        // Glyph 'a' sits at x 0 and 'z' at x 25. The cells overlap, which does no harm here
        // because the layout tests use the advances and the cell height of 10, not pixels.
        for (uint16_t c = 'a'; c <= 'z'; ++c)
            f.glyphs.push_back(FontGlyphSpec::Cell(c, uint16_t(c - 'a'), 0, 5, 10, 6));
        f.glyphs.push_back(FontGlyphSpec::Cell(0xA0, 0, 0, 0, 0, 4));
        // Added between U+00A0 and U+3000 so that the glyph list stays in ascending character
        // order.
        if (missingGlyph)
            f.glyphs.push_back(FontGlyphSpec::Cell(0x25AF, 0, 0, 5, 10, 7));
        f.glyphs.push_back(FontGlyphSpec::Cell(0x3000, 0, 0, 0, 0, 4));
        return f;
    }
    // The lines of a plain layout as UTF-8-free ASCII texts.
    static std::vector<std::string> Lines(const char* text, int32_t wrap) {
        // The layout is called directly here, so the font chosen in g_TextState has to be resolved
        // first. Callers set g_TextState.font before they use this helper.
        GR_Text_ResolveFont();
        TextLineList list;
        GR_Text_Layout(text, wrap, &list);
        std::vector<std::string> out;
        // Lines form a linked list, and the text of a line is a run of 32-bit code points ended by
        // 0. Anything beyond ASCII becomes '?', so a kept U+00A0 shows up as "abcde?fghij" in the
        // expected lines.
        for (TextLine* l = list.head; l; l = l->next) {
            std::string s;
            for (const uint32_t* p = l->text; *p; ++p)
                s += *p < 0x80 ? char(*p) : '?';
            out.push_back(s);
        }
        return out;
    }
};

TEST_F(FontChunk, RecordsOfBothLayoutsFillTheTable) {
    FontSpec a = Fixed();
    a.name = "fnt_a";
    // A negative size loads as its absolute value, here 12.
    a.size = -12.0f;
    // One word packs three values: the low 16 bits are the first character (0x0041 = 65), the next
    // byte is the charset (0) and the top byte the antialias setting, where a stored 2 is read as
    // 1.
    a.range = 0x02000041;
    a.bold = true;
    a.xScale = 2;
    a.ascenderOffset = 3;
    a.ascender = 11;
    FontSpec empty;
    // A font's id is its position in the chunk. The empty slot therefore still takes id 1, and
    // fnt_c keeps id 2 instead of moving down.
    empty.present = false;
    FontSpec c = FontSpec::Make("fnt_c", "Tall", -1);
    c.lineHeight = 20;
    c.sdfSpread = 6;
    c.range = 0x00030020;
    // The glyph is 30 high on purpose, above the stored line height of 20, so the two layouts give
    // different results: version 17 keeps 20, version 16 takes 30.
    c.glyphs = {FontGlyphSpec::Cell('A', 0, 0, 4, 30, 5)};
    ASSERT_TRUE(LoadFonts({a, empty, c})) << GameData_FailText();
    ASSERT_EQ(g_FontTable.fonts.size(), 3u);
    EXPECT_TRUE(Font_Exists(0));
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_FALSE(Font_Exists(3));
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_STREQ(Font_GetName(2), "fnt_c");
    const CFont* f = Font_Get(0);
    EXPECT_STREQ(f->name, "Fixed");
    EXPECT_EQ(f->size, 12.0f);
    EXPECT_EQ(f->first, 65);
    EXPECT_EQ(f->charset, 0) << "a charset byte of 0 leaves it";
    EXPECT_EQ(f->antialias, 1);
    EXPECT_TRUE(f->bold);
    EXPECT_EQ(f->xScale, 2.0f);
    EXPECT_EQ(f->ascenderOffset, 3);
    EXPECT_EQ(f->ascender, 11);
    EXPECT_EQ(f->lineHeight, 10) << "0: the tallest glyph";
    EXPECT_EQ(f->textureWidth, 64);
    EXPECT_EQ(f->textureHeight, 16);
    EXPECT_FALSE(f->sdf);
    const CFont* t = Font_Get(2);
    EXPECT_EQ(t->lineHeight, 20) << "a stored line height stays, even below the tallest glyph";
    EXPECT_EQ(t->charset, 3);
    EXPECT_TRUE(t->sdf);
    EXPECT_EQ(t->sdfSpread, 6);
    EXPECT_EQ(t->tpe, nullptr);

    // Before version 17: an integer size, no ascender fields, the line height always the tallest glyph.
    FontSpec old = c;
    old.size = 14;
    // This load puts the old-layout font at id 0, so f and t from the first load are not read
    // after it.
    ASSERT_TRUE(LoadFonts({old}, 16)) << GameData_FailText();
    EXPECT_EQ(Font_Get(0)->size, 14.0f);
    EXPECT_EQ(Font_Get(0)->lineHeight, 30);
    EXPECT_FALSE(Font_Get(0)->sdf);
    // The older record is shorter, so a loader that used the newer field positions would look for
    // the glyph list in the wrong place. Finding exactly one 'A' shows that the list was read from
    // where it begins.
    ASSERT_EQ(Font_Get(0)->glyphCount, 1);
    EXPECT_EQ(Font_Get(0)->glyphs[0]->character, 'A');
}

TEST_F(FontChunk, GlyphAndKerningLookup) {
    FontSpec f = Fixed(true);
    // Kerning pairs belong to the right-hand glyph and are keyed by the character before it. {'a',
    // -2} on 'v' thus applies to "av", and GetKerning takes the previous character first and the
    // current glyph second.
    for (FontGlyphSpec& g : f.glyphs)
        if (g.character == 'v')
            g.kerning = {{'a', -2}, {'t', 1}};
    ASSERT_TRUE(LoadFonts({f, Fixed(false)})) << GameData_FailText();
    CFont* with = Font_Get(0);
    EXPECT_EQ(with->GetGlyph('q', false)->character, 'q');
    ASSERT_NE(with->GetGlyph('Q', false), nullptr);
    EXPECT_EQ(with->GetGlyph('Q', false)->character, 0x25AF) << "a missing character shows U+25AF";
    EXPECT_EQ(Font_Get(1)->GetGlyph('Q', false), nullptr) << "without U+25AF: nothing";
    const FontGlyph* v = with->GetGlyph('v', false);
    ASSERT_NE(CFont::GetKerning('a', v), nullptr);
    EXPECT_EQ(CFont::GetKerning('a', v)->amount, -2);
    EXPECT_EQ(CFont::GetKerning('t', v)->amount, 1);
    EXPECT_EQ(CFont::GetKerning('b', v), nullptr);
    // 'w' has no pairs at all, which gives null just like a list without a match.
    EXPECT_EQ(CFont::GetKerning('a', with->GetGlyph('w', false)), nullptr);
}

TEST_F(FontChunk, MalformedRecordsFailTheLoadWithWhatDidNotFit) {
    struct Case {
        const char* what;
        // Damages a finished file in place. The second argument is the position of the chunk's
        // contents, where the font count comes first and the offset of font 0 follows at + 4.
        std::function<void(std::vector<uint8_t>&, uint32_t chunk)> spoil;
        const char* expected;
    };
    // The last two cases follow the offset at c + 4 to the font record itself, where the glyph
    // count lies at + 56 and the first glyph offset at + 60. These positions belong to the version
    // 17 layout and must move with it.
    const Case cases[] = {
        {"a count larger than the chunk", [](std::vector<uint8_t>& f, uint32_t c) { PutU32(f, c, 1000000); },
         "font offsets do not fit"},
        {"a record outside the file", [](std::vector<uint8_t>& f, uint32_t c) { PutU32(f, c + 4, 0x7FFFFFF0u); },
         "lies outside the file"},
        {"a glyph count past the file",
         [](std::vector<uint8_t>& f, uint32_t c) { PutU32(f, GetU32(f, c + 4) + 56, 0x40000000u); },
         "glyph offsets do not fit"},
        {"a glyph offset of 0",
         [](std::vector<uint8_t>& f, uint32_t c) { PutU32(f, GetU32(f, c + 4) + 60, 0); }, "glyph 0 lies outside"},
    };
    for (const Case& k : cases) {
        GameDataWriter w;
        FontChunk_Add(w, TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, 0)}), {Fixed()});
        std::vector<uint8_t> bytes = w.Build();
        // The 8 bytes skipped are the chunk's name and its size.
        k.spoil(bytes, w.ChunkOffset("FONT") + 8);
        // The captured output is thrown away to keep the expected failure message out of the test
        // log. The reason is checked through GameData_FailText instead.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Load(bytes)) << k.what;
        testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string(GameData_FailText()).find(k.expected), std::string::npos) << k.what << ": " << GameData_FailText();
    }
    // Kerning pairs counted past the end of the file.
    GameDataWriter w;
    FontSpec f = Fixed();
    // The last glyph declares 30000 pairs that are not stored, so the count runs past the end of
    // the file.
    f.glyphs.back().countOverride = 30000;
    FontChunk_Add(w, TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, 0)}), {f});
    EXPECT_NE(LoadFailure(w).find("kerning pairs"), std::string::npos);
}

TEST_F(FontChunk, PlainLayoutBreaksLinesAsTheRulesSay) {
    ASSERT_TRUE(LoadFonts({Fixed()})) << GameData_FailText();
    g_TextState.font = 0;
    using L = std::vector<std::string>;
    struct Case {
        const char* text;
        int32_t wrap;
        L lines;
    };
    // A wrap of -1 means no limit. "abcde fghij" needs 30 + 4 + 30 = 64, so at 52 the whole second
    // word moves down, while a lone word of 60 stays in one piece at 20. "  ab cd" at 20 fits "
    // ab" exactly (4 + 4 + 12), and adding " cd" would make 36. A line break at the very end opens
    // no further line, and "\r\n" and "\n\r" each count as one break.
    const Case cases[] = {
        {"a\n", -1, {"a"}},
        {"\na", -1, {"", "a"}},
        {"a\r\nb", -1, {"a", "b"}},
        {"a\n\rb", -1, {"a", "b"}},
        {"a\n\nb", -1, {"a", "", "b"}},
        {"a\r\n\r\nb", -1, {"a", "", "b"}},
        {"a\r\n\nb", -1, {"a", "", "b"}},
        {"", -1, {}},
        // Two five-letter words (30 each), a space of 4: 30 + 4 + 18 fits three letters of the second.
        {"abcde fghij", 52, {"abcde", "fghij"}},
        {"abcdefghij", 20, {"abcdefghij"}},
        {"abcde fghij", 10000000, {"abcde fghij"}},
        {"abcde fghij", -1, {"abcde fghij"}},
        // U+00A0 never breaks: the word runs on; U+3000 reached exactly is dropped.
        {"abcde\xC2\xA0" "fghij", 52, {"abcde?fghij"}},
        {"abcde\xE3\x80\x80" "fghij", 30, {"abcde", "fghij"}},
        // Leading spaces of a wrapped line stay; trailing ones before the wrap go.
        {"  ab cd", 20, {"  ab", "cd"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, c.wrap), c.lines) << "\"" << c.text << "\" in " << c.wrap;
    EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
    EXPECT_EQ(GR_Text_Height("a\nb\nc", -1, -1), 30);
    // A given separation replaces the line height between lines, but the last line still counts
    // with its full height: 2 x 12 + 10 = 34.
    EXPECT_EQ(GR_Text_Height("a\nb\nc", 12, -1), 34);
    // The width is that of the widest line, "abcd" at 4 x 6 = 24.
    EXPECT_EQ(GR_Text_Width("ab\nabcd", -1, -1), 24);
    // Invalid UTF-8 reads as U+FFFD (absent here: no glyph, no width).
    EXPECT_EQ(GR_Text_Width("a\xFF\xC3", -1, -1), 6);
    // A width below the first glyph: no line and the message.
    testing::internal::CaptureStdout();
    // Unlike an over-long word, which is kept whole, a width of 3 cannot take even the advance of
    // 6 of the first glyph, so the layout gives up without a line.
    EXPECT_TRUE(Lines("abc", 3).empty());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("with width 3 - unable to fit"), std::string::npos);
}

TEST_F(FontChunk, TextItemsWrapAlignAndJustify) {
    ASSERT_TRUE(LoadFonts({Fixed()})) << GameData_FailText();
    g_TextState.font = 0;
    GR_Text_ResolveFont();
    TextLineList list;
    float w = 0, h = 0;
    // Box 70 wide: "ab cd ef" is 12 + 4 + 12 + 4 + 12 = 44; with "ghijk" (30) it no longer fits.
    GR_Text_LayoutItem("ab cd ef ghijk\nxy", &list, 70, 100, 3 | (1 << 8), true, 0, 2, 5, &w, &h);
    ASSERT_EQ(list.count, 3);
    TextLine* l1 = list.head;
    TextLine* l2 = l1->next;
    TextLine* l3 = l2->next;
    EXPECT_EQ(l1->width, 44.0f);
    EXPECT_EQ(l1->wordCount, 3);
    // The free 26 pixels are shared by the gaps between three words, 13 for each of the two.
    EXPECT_FLOAT_EQ(l1->justifySpacing, (70.0f - 44.0f) / 2) << "spread over the two gaps";
    EXPECT_EQ(l2->justifySpacing, 0.0f) << "the last line of a paragraph stays";
    EXPECT_TRUE(l2->lastLine);
    EXPECT_EQ(l3->justifySpacing, 0.0f) << "a single-word line stays";
    // Lines at 0, 12 and (after the paragraph spacing) 29; the height leaves out the last line and paragraph
    // spacing.
    const float height = 3 * 10 + 2 * 2 + 5;
    EXPECT_FLOAT_EQ(h, height);
    // The height is 39, so the block starts at 30.5. The vertical offset is not rounded to a whole
    // pixel.
    EXPECT_FLOAT_EQ(l1->y, (100 - height) * 0.5f);
    EXPECT_FLOAT_EQ(l3->y - l2->y, 10 + 2 + 5);
    // The width returned is the widest line before justification, not the box width of 70.
    EXPECT_EQ(w, 44.0f);
    // Without wrap: the paragraph spacing moves nothing; centre against the widest line.
    GR_Text_LayoutItem("abcd\nab", &list, 10, 10, 1, false, 0, 0, 7, &w, &h);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.head->next->y, 10.0f);
    EXPECT_EQ(h, 20.0f);
    EXPECT_EQ(list.head->next->x, 6.0f);
    // An empty text: no lines and a height of minus the two spacings; a blank paragraph with wrap advances y.
    GR_Text_LayoutItem("", &list, 10, 10, 0, true, 0, 2, 3, &w, &h);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(h, -5.0f);
    GR_Text_LayoutItem("ab\n  \ncd", &list, 100, 10, 0, true, 0, 2, 3, &w, &h);
    ASSERT_EQ(list.count, 2);
    // The blank paragraph adds no line to the list, yet it moves y on by 10 + 2 + 3 = 15 just as
    // "ab" does, so "cd" lands at 30.
    EXPECT_EQ(list.head->next->y, 2 * (10 + 2 + 3));
    // Runs of spaces shrink to one.
    GR_Text_LayoutItem("ab    cd", &list, 100, 10, 0, true, 0, 0, 0, &w, &h);
    ASSERT_EQ(list.count, 1);
    // Four spaces kept as they are would give 12 + 16 + 12 = 40 instead of 28.
    EXPECT_EQ(list.head->width, 12 + 4 + 12);
}

TEST_F(FontChunk, SpriteFontsTakeOneFramePerCharacter) {
    GameDataWriter w;
    // The frame is 16 wide, but its image covers 10 columns starting at column 3. This makes the
    // sprite width and the cropped width differ, so the fixed and proportional cases cannot be
    // mistaken for each other.
    TPESpec cropped = TPESpec::Rect(0, 0, 10, 8, 0);
    cropped.xOffset = 3;
    cropped.cropWidth = 10;
    cropped.frameWidth = 16;
    const TexturePageEntries list = TexturePageEntries_Add(w, {cropped, cropped, cropped, cropped, cropped});
    SpriteChunk_Add(w, list, {SpriteSpec::Bitmap("spr_letters", 16, 8, {0, 1, 2, 3, 4})});
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    ASSERT_TRUE(Sprite_Exists(0));

    // Seven letters for five frames: A to E and an added space with the largest shift.
    const int32_t id = Font_AddSpriteExt(0, "ABCDEFG", false, 2);
    ASSERT_EQ(id, 0);
    EXPECT_STREQ(Font_GetName(id), "__newfont0");
    CFont* f = Font_Get(id);
    // 'F' and 'G' have no frame and are dropped, which leaves five letters and the added space.
    ASSERT_EQ(f->glyphCount, 6);
    // The map had no space, yet it comes first because the glyphs are ordered by character rather
    // than by position in the map.
    EXPECT_EQ(f->glyphs[0]->character, ' ');
    EXPECT_EQ(f->glyphs[0]->shift, 18) << "sprite width + separation";
    // In a sprite font the width field holds the frame number, not a width. The added space gets
    // 5, one past the last real frame 4.
    EXPECT_EQ(f->glyphs[0]->width, 5) << "the added space's frame field is its position";
    EXPECT_EQ(f->GetGlyph('A', false)->width, 0) << "the frame of its position";
    EXPECT_EQ(f->GetGlyph('E', false)->width, 4);
    EXPECT_EQ(f->lineHeight, 8);
    EXPECT_EQ(f->first, ' ');
    // Proportional: the crop's left edge moves the frame back so its first column lands on the pen.
    const int32_t p = Font_AddSpriteExt(0, "B A", true, 1);
    CFont* g = Font_Get(p);
    ASSERT_EQ(g->glyphCount, 3) << "its own space, none added";
    EXPECT_EQ(g->GetGlyph('A', false)->shift, 11);
    EXPECT_EQ(g->GetGlyph('A', false)->offset, -3);
    EXPECT_EQ(g->GetGlyph('A', false)->width, 2) << "out of order in the map, the frame of its position";
    // Growth of the table: capacity count + 5 when full.
    EXPECT_EQ(g_FontTable.capacity, 5);
    EXPECT_EQ(Font_AddSprite(7, 'A', false, 0), -1) << "no such sprite";
    EXPECT_EQ(int32_t(g_FontTable.fonts.size()), 2);
    // Replacing keeps the name; an unusable sprite leaves the font as it was.
    EXPECT_TRUE(Font_ReplaceSprite(1, 0, 'a', false, 0));
    EXPECT_STREQ(Font_GetName(1), "__newfont1");
    EXPECT_EQ(Font_Get(1)->GetGlyph('a', false)->character, 'a');
    // Compared by pointer after the failed call, which shows that the font object itself was left
    // in place and not rebuilt with equal contents.
    const CFont* before = Font_Get(1);
    EXPECT_FALSE(Font_ReplaceSprite(1, 9, 'a', false, 0));
    EXPECT_EQ(Font_Get(1), before);
    EXPECT_FALSE(Font_ReplaceSprite(5, 0, 'a', false, 0));
}

TEST_F(FontChunk, SDFThresholdsAndUniforms) {
    // The threshold starts at 0.5 and drops by the offset over twice the spread: 1 / 16 gives
    // 0.4375. With 32 the result would be 0.5 - 2 = -1.5, so it is held at 0.001.
    EXPECT_FLOAT_EQ(Font_SDFThreshold(0, 0, 8), 0.5f);
    EXPECT_FLOAT_EQ(Font_SDFThreshold(0, 1, 8), 0.4375f);
    EXPECT_FLOAT_EQ(Font_SDFThreshold(0, 32, 8), 0.001f);
    CFont f;
    f.sdfSpread = 8;
    FontEffects e;
    e.enabled = 1;
    e.dropShadowEnable = 1;
    // Red is in the low byte of a colour, so 0x0000FF gives 1 in the first uniform component and 0
    // in the third.
    e.glowColour = 0x0000FF;
    // The bool asks for the blur pass, which gives shader 2. The same effects without it give
    // shader 1.
    const FontSDFUniforms blur = Font_ComputeSDFUniforms(&f, e, true, 256, 128);
    EXPECT_EQ(blur.shader, 2);
    EXPECT_FLOAT_EQ(blur.blurMinMax[0], 0.5f) << "softness 0";
    EXPECT_FLOAT_EQ(blur.blurMinMax[1], 0.5f);
    const FontSDFUniforms effect = Font_ComputeSDFUniforms(&f, e, false, 256, 128);
    EXPECT_EQ(effect.shader, 1);
    // The factor 0.05 is 0.4 / 8, so it depends on the spread of 8 set above and changes with it.
    EXPECT_FLOAT_EQ(effect.distUV[0], 256 * 0.05f);
    EXPECT_FLOAT_EQ(effect.glowColour[0], 1.0f);
    EXPECT_FLOAT_EQ(effect.glowColour[2], 0.0f);
    EXPECT_FLOAT_EQ(effect.coreThreshold, 0.5f);
    // The master switch wins: dropShadowEnable is still 1 and the blur pass is asked for, but the
    // plain shader 0 is chosen.
    e.enabled = 0;
    EXPECT_EQ(Font_ComputeSDFUniforms(&f, e, true, 1, 1).shader, 0);
}

TEST_F(FontChunk, EffectParametersFromAndToScriptStructs) {
    RValue params = RValue_Undefined();
    RValue_SetObject(&params, ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct));
    Struct_Init(&params);
    // Takes the value by copy, so a temporary RValue can be passed and its address handed on for
    // the length of the call.
    auto put = [&](const char* key, RValue v) { Variable_SetByName(params.obj, key, &v); };
    put("thickness", RValue_Real(40));
    put("glowAlpha", RValue_Real(-1));
    // Both spellings are set to different values, 255 and 65280, so the result shows which key is
    // preferred.
    put("coreColour", RValue_Real(255));
    put("coreColor", RValue_Real(65280));
    put("outlineColor", RValue_Real(16711680));
    put("dropShadowOffsetX", RValue_Real(-7.5));
    put("glowEnable", RValue_Bool(true));
    FontEffects e;
    Font_SetEffects(&e, &params);
    EXPECT_EQ(e.thickness, 32.0f) << "clamped to 32";
    EXPECT_EQ(e.glowAlpha, 0.0f) << "clamped to 0";
    EXPECT_EQ(e.coreColour, 255u) << "the Colour key first";
    EXPECT_EQ(e.outlineColour, 16711680u) << "the Color key when the Colour key is absent";
    EXPECT_EQ(e.dropShadowOffsetX, -7.5f) << "offsets as given";
    EXPECT_EQ(e.glowEnable, 1);
    EXPECT_EQ(e.glowEnd, 32.0f) << "a missing key leaves its field";
    RValue_Free(&params);

    RValue out = RValue_Undefined();
    // The struct is created by the call and returned in out, which starts as undefined.
    Font_GetEffectParams(FontEffects{}, &out);
    RValue v = RValue_Undefined();
    ASSERT_TRUE(Variable_GetByName(out.obj, "coreColour", &v));
    // Colours come back as unsigned numbers. Read as signed 32-bit values, the default core colour
    // would be -1 and the shadow colour 0xFF000000 would be negative too.
    EXPECT_EQ(RValue_GetReal(&v), 4294967295.0) << "the default core colour";
    ASSERT_TRUE(Variable_GetByName(out.obj, "dropShadowColour", &v));
    EXPECT_EQ(RValue_GetReal(&v), double(0xFF000000u));
    ASSERT_TRUE(Variable_GetByName(out.obj, "outlineDistance", &v));
    EXPECT_EQ(RValue_GetReal(&v), 1.0);
    RValue_Free(&out);
}

} // namespace
