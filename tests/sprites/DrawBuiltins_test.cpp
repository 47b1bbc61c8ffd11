// The colour, draw-state, primitive and sprite drawing built-ins called as the interpreter calls them, on the
// device of the graphics tests with the batch's draws captured: the colour tables, the colour arithmetic against
// python3's colorsys, the geometry the built-ins work out themselves, the script primitive's limits, the
// registration order of the group, and the argument errors of every entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/GR_Draw.h"
#include "script/Function.h"
#include "sprites/CSprite.h"
#include "sprites/Colour.h"
#include "sprites/GraphicFunctions.h"
#include "tests/graphics/DrawFixture.h"

namespace {

// Fixture that owns the sprites a test adds and undoes its changes to the sprite table. Tests get
// such sprites through AddSprite and must not delete them themselves.
class DrawBuiltins : public DrawTest {
  protected:
    void SetUp() override {
        DrawTest::SetUp();
        int32_t id;
        // One known name stands for the whole group: if it is found, the built-ins are already
        // registered and are not added a second time by a later test.
        if (!Function_Find("draw_set_colour", &id))
            InitGraphicFunctions();
    }
    void TearDown() override {
        for (CSprite* s : added_) {
            // Every slot holding the sprite is cleared before the delete, so the table never keeps
            // a pointer to a freed object.
            for (CSprite*& slot : g_SpriteTable.items)
                if (slot == s) slot = nullptr;
            delete s;
        }
        // Only empty slots at the end are removed, since dropping one in the middle would shift
        // the ids of the sprites after it. The names shrink in step with the items, and the inner
        // check covers a names array that is shorter.
        while (!g_SpriteTable.items.empty() && !g_SpriteTable.items.back()) {
            g_SpriteTable.items.pop_back();
            if (!g_SpriteTable.names.empty()) g_SpriteTable.names.pop_back();
        }
        DrawTest::TearDown();
    }
    // An empty sprite of the kind in a new slot; its id.
    int32_t AddSprite(int32_t kind) {
        // TearDown deletes this object, found again through added_.
        CSprite* s = new CSprite();
        s->kind = kind;
        added_.push_back(s);
        g_SpriteTable.items.push_back(s);
        // The null name keeps names as long as items grows, so one id can index both.
        g_SpriteTable.names.push_back(nullptr);
        // The new sprite is the last element, so in a table that held three sprites its id is 3.
        return int32_t(g_SpriteTable.items.size()) - 1;
    }
    static RValue Str(const char* s) {
        // Starts from undefined so that RValue_SetString is handed an initialised value.
        RValue v = RValue_Undefined();
        RValue_SetString(&v, s);
        return v;
    }
    // Sprites created by AddSprite and owned by the fixture until TearDown.
    std::vector<CSprite*> added_;
};

TEST_F(DrawBuiltins, ColourAndAlphaTables) {
    // Alpha is clamped to 0..1, scaled by 255 and truncated, so 0.5 is 127.5 and is stored as 127.
    // NaN is stored as 0.
    struct { double alpha; int stored; } alphas[] = {{2, 255}, {-1, 0}, {0.5, 127}, {1, 255}, {0, 0}, {NAN, 0}};
    for (const auto& a : alphas) {
        Do("draw_set_alpha", {Num(a.alpha)});
        EXPECT_EQ(g_DrawState.alpha, a.stored) << a.alpha;
        EXPECT_EQ(g_DrawState.colour >> 24, uint32_t(a.stored)) << "the colour word takes the alpha";
        // The getter returns the stored byte over 255, not the argument: after setting 0.5 it
        // gives 127 / 255, about 0.498. The division is done in float and then widened, because an
        // exact comparison would fail against a quotient worked out in double.
        EXPECT_EQ(Real("draw_get_alpha", {}), double(float(a.stored) / 255.0f)) << a.alpha;
    }
    Do("draw_set_alpha", {Num(0.5)});
    Do("draw_set_colour", {Num(double(0x7F123456))});
    EXPECT_EQ(g_DrawState.colour, 0x7F123456u) << "the alpha stays; the top byte of the argument is dropped";
    EXPECT_EQ(Real("draw_get_color", {}), double(0x123456));

    // Rows mix the two spellings and are compared exactly. In the last one a quarter step from red
    // to blue gives red 191.25, rounded to 191 (0xBF), and blue 63.75, rounded to 64 (0x40), hence
    // 0x4000BF.
    struct { const char* name; std::vector<double> args; double expected; } table[] = {
        {"make_colour_rgb", {256, 0, 0}, 256},
        {"make_color_rgb", {1, 2, 3}, 1 + 2 * 256 + 3 * 65536},
        {"colour_get_red", {double(0x112233)}, 0x33},
        {"color_get_green", {double(0x112233)}, 0x22},
        {"colour_get_blue", {double(0x112233)}, 0x11},
        {"colour_get_hue", {255}, 0},
        {"colour_get_hue", {double(0xFF00)}, 85},
        {"colour_get_hue", {double(0xFF0000)}, 170},
        {"colour_get_hue", {double(0x808080)}, 0},
        {"colour_get_saturation", {double(0x808080)}, 0},
        {"colour_get_value", {double(0x808080)}, 128},
        {"colour_get_saturation", {double(0x000000)}, 0},
        {"make_colour_hsv", {255, 255, 255}, 255},
        {"make_color_hsv", {300, -5, 999}, double(0xFFFFFF)},  // clamped: no saturation, full value
        // A NaN channel stays NaN through the clamp: a NaN hue takes the last sector (full red), and channels
        // that come out NaN give 0.
        {"make_colour_hsv", {NAN, 255, 255}, 255},
        {"make_colour_hsv", {0, NAN, 255}, 255},
        {"make_colour_hsv", {0, 0, NAN}, 0},
        {"make_colour_hsv", {INFINITY, 255, 255}, 255},  // clamped to 255: hue 360 wraps to 0
        {"merge_colour", {double(0xAABBCC), 0, 0}, double(0xAABBCC)},
        {"merge_colour", {0, 1, 0.5}, 0},      // 0.5 rounds to even
        {"merge_color", {1, 2, 0.5}, 2},       // 1.5 rounds to even
        {"merge_colour", {0, 255, 2}, 254},    // 510 keeps its low 8 bits
        {"merge_colour", {double(0x0000FF), double(0xFF0000), 0.25}, double(0x4000BF)},
    };
    for (const auto& t : table) {
        std::vector<RValue> args;
        for (double d : t.args) args.push_back(Num(d));
        RValue r = Call(t.name, args);
        // The number is read before the value is freed on the next line.
        EXPECT_EQ(RValue_GetReal(&r), t.expected) << t.name << " " << t.args[0];
        RValue_Free(&r);
    }
}

// Runs python3 on a program and gives its standard output lines.
std::vector<std::string> Python(const std::string& program) {
    std::vector<std::string> lines;
    // The shell receives the program between single quotes, so the program itself must contain
    // none; newlines and double quotes pass through unchanged.
    const std::string command = "python3 -c '" + program + "'";
    FILE* p = popen(command.c_str(), "r");
    // A failed start gives an empty list. So does a missing python3, whose error message does not
    // go to standard output, which is why callers check the number of lines.
    if (!p) return lines;
    // A line longer than this buffer would arrive as two entries; the lines printed by the
    // programs here are far shorter.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) lines.emplace_back(buffer);
    pclose(p);
    return lines;
}

TEST(ColourArithmetic, HSVAgreesWithColorsysOverAGrid) {
    // The grid has 18 x 16 x 6 = 1728 colours. Its steps of 15, 17 and 51 all divide 255, so both
    // ends of each channel are included. colorsys works in 0..1, hence the factors of 255 on the
    // way in and out.
    const std::vector<std::string> to = Python(
        "import colorsys\n"
        "for r in range(0, 256, 15):\n"
        " for g in range(0, 256, 17):\n"
        "  for b in range(0, 256, 51):\n"
        "   h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)\n"
        "   print(r, g, b, h * 255, s * 255, v * 255)\n");
    // Without this check an empty output would skip the loop and the test would pass having
    // compared nothing.
    ASSERT_GT(to.size(), 1000u) << "python3 runs";
    for (const std::string& line : to) {
        int r, g, b;
        double h, s, v;
        // A line that does not parse stops the test, since the variables would otherwise be
        // compared unset.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %lf %lf %lf", &r, &g, &b, &h, &s, &v), 6);
        const HSV c = Colour_ToHSV(uint32_t(r | g << 8 | b << 16));
        // The tolerance allows for the floats of HSV against Python's doubles, on a scale of
        // 0..255.
        EXPECT_NEAR(c.hue, h, 2e-3) << line;
        EXPECT_NEAR(c.saturation, s, 2e-3) << line;
        EXPECT_NEAR(c.value, v, 2e-3) << line;
    }
    // 52 x 6 x 6 = 1872 colours. Python adds 0.5 and truncates, the same rounding FromHsv uses in
    // the colour game test. Hue 255 is part of the grid, so the wrap from a full turn back to red
    // is compared too.
    const std::vector<std::string> from = Python(
        "import colorsys\n"
        "for h in range(0, 256, 5):\n"
        " for s in range(0, 256, 51):\n"
        "  for v in range(0, 256, 51):\n"
        "   c = colorsys.hsv_to_rgb(h / 255, s / 255, v / 255)\n"
        "   print(h, s, v, *[int(x * 255 + 0.5) for x in c])\n");
    ASSERT_GT(from.size(), 1000u);
    for (const std::string& line : from) {
        int h, s, v, r, g, b;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d %d %d", &h, &s, &v, &r, &g, &b), 6);
        const uint32_t c = Colour_FromHSV(float(h), float(s), float(v));
        // Single against double precision: a channel on a rounding edge may differ by one.
        EXPECT_LE(std::abs(int(c & 255) - r), 1) << line;
        // The channel becomes an int before the subtraction; in unsigned arithmetic a difference
        // of -1 would turn into a huge number.
        EXPECT_LE(std::abs(int((c >> 8) & 255) - g), 1) << line;
        EXPECT_LE(std::abs(int((c >> 16) & 255) - b), 1) << line;
    }
}

TEST_F(DrawBuiltins, PointsAndColourLinesMoveByOnePixel) {
    // Colours are 0xBBGGRR, so this is red. The vertex word checked below has the alpha in its top
    // byte, giving 0xFF0000FF.
    Do("draw_set_colour", {Num(0x0000FF)});
    Do("draw_point", {Num(10), Num(10)});
    Do("draw_line_colour", {Num(2), Num(3), Num(20), Num(30), Num(0x00FF00), Num(0xFF0000)});
    const auto& d = Draws();
    // Points and lines are different primitive types and so arrive as two draws, in the order of
    // the calls.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].type, kPrimitive_PointList);
    // F and U take a vertex index and a byte offset. In these draws x is at 0, y at 4 and the
    // colour word at 12.
    EXPECT_EQ(d[0].F(0, 0), 11.0f);
    EXPECT_EQ(d[0].F(0, 4), 11.0f);
    EXPECT_EQ(d[0].U(0, 12), 0xFF0000FFu);
    EXPECT_EQ(d[1].type, kPrimitive_LineList);
    EXPECT_EQ(d[1].F(0, 0), 3.0f);
    EXPECT_EQ(d[1].F(0, 4), 4.0f);
    EXPECT_EQ(d[1].F(1, 0), 21.0f);
    EXPECT_EQ(d[1].F(1, 4), 31.0f);
    // Each end carries the colour passed for it and not the current draw colour, which is still
    // red.
    EXPECT_EQ(d[1].U(0, 12), 0xFF00FF00u);
    EXPECT_EQ(d[1].U(1, 12), 0xFFFF0000u);
}

TEST_F(DrawBuiltins, WideLinesAndArrowHeads) {
    // Half the width goes to each side of the line, giving y of 2 and -2, and the shift by one
    // pixel makes them 3 and -1. The x ends 0 and 10 become 1 and 11. The six vertices are two
    // triangles sharing the diagonal from (11, -1) to (1, 3).
    Do("draw_line_width", {Num(0), Num(0), Num(10), Num(0), Num(4)});
    Do("draw_line_width", {Num(5), Num(5), Num(5), Num(5), Num(4)});  // no length: nothing
    const auto& wide = Draws();
    ASSERT_EQ(wide.size(), 1u);
    // Must hold before the loop reads vertices 0 to 5.
    ASSERT_EQ(wide[0].count, 6);
    const float expected[6][2] = {{1, 3}, {11, 3}, {11, -1}, {11, -1}, {1, -1}, {1, 3}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(wide[0].F(i, 0), expected[i][0]) << i;
        EXPECT_EQ(wide[0].F(i, 4), expected[i][1]) << i;
    }
    // Drops the captured line so that the arrow's draws are counted from zero.
    g_CapturedDraws.clear();
    // A head longer than the line is cut to the line's length: its back corners sit at the start.
    Do("draw_arrow", {Num(0), Num(0), Num(9), Num(0), Num(100)});
    const auto& arrow = Draws();
    ASSERT_EQ(arrow.size(), 2u) << "a line, then a filled head";
    EXPECT_EQ(arrow[1].type, kPrimitive_TriangleList);
    // The head's vertices hold their position from offset 12 on, unlike the wide line above, where
    // it starts at 0.
    EXPECT_EQ(arrow[1].F(0, 12), 1.0f) << "x of the first back corner: 9 - 9, moved by 1";
    EXPECT_EQ(arrow[1].F(0, 16), 4.0f) << "y: 9 / 3, moved by 1";
    EXPECT_EQ(arrow[1].F(1, 12), 10.0f) << "the tip";
}

TEST_F(DrawBuiltins, ScriptPrimitiveLimitsAndCounts) {
    Do("draw_primitive_begin", {Num(kPrimitive_PointList)});
    // The remainder keeps x within 0..63 however many vertices are sent.
    for (int i = 0; i < 1002; ++i) Do("draw_vertex", {Num(i % 64), Num(1)});
    EXPECT_EQ(g_DrawState.primitiveVertexCount, 1001) << "the 1002nd vertex is ignored";
    Do("draw_primitive_end", {});
    Do("draw_primitive_end", {});
    const auto& d = Draws();
    int32_t drawn = 0;
    // Counts are summed over the draws, so the check does not depend on how the points are divided
    // among them. Two ends of 1001 vertices make 2002.
    for (const CapturedDraw& c : d) drawn += c.count;
    EXPECT_EQ(drawn, 2002) << "the stored vertices are drawn again by a second end";
    g_CapturedDraws.clear();
    // Kinds that must draw nothing with this many vertices. Kind 4 takes three per primitive and
    // kind 2 takes two, so both fall one short here; kind 7 draws nothing even with nine.
    struct { int kind, vertices; } none[] = {{4, 2}, {2, 1}, {5, 2}, {3, 1}, {7, 9}};
    for (const auto& n : none) {
        Do("draw_primitive_begin", {Num(n.kind)});
        for (int i = 0; i < n.vertices; ++i) Do("draw_vertex_colour", {Num(i), Num(i), Num(0xFF), Num(0.5)});
        Do("draw_primitive_end", {});
        EXPECT_TRUE(Draws().empty()) << "kind " << n.kind << " with " << n.vertices;
    }
    // Four vertices are one triangle and one left over, and all four must reach the draw.
    Do("draw_primitive_begin", {Num(4)});
    for (int i = 0; i < 4; ++i) Do("draw_vertex_colour", {Num(i), Num(i), Num(0xFF), Num(0.5)});
    Do("draw_primitive_end", {});
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].count, 4) << "all stored vertices are copied, not a multiple of three";
    EXPECT_EQ(Draws()[0].U(0, 8), 0x7F0000FFu) << "the alpha word of (colour, alpha)";
    // A list ending in a part primitive is drawn by itself: the next one's vertices would pair with the part one.
    for (int kind : {2, 4}) {
        g_CapturedDraws.clear();
        // The incomplete list goes first, followed by two whole ones: 3, 2, 2 vertices for kind 2
        // and 7, 6, 6 for kind 4.
        for (int vertices : {kind == 2 ? 3 : 7, kind == 2 ? 2 : 6, kind == 2 ? 2 : 6}) {
            Do("draw_primitive_begin", {Num(kind)});
            for (int i = 0; i < vertices; ++i) Do("draw_vertex", {Num(i), Num(i)});
            Do("draw_primitive_end", {});
        }
        // The incomplete list stays alone and the two whole ones join, so kind 2 gives draws of 3
        // and 4 vertices. Had all three been joined, the third vertex would have formed a line
        // with the first vertex of the next list.
        ASSERT_EQ(Draws().size(), 2u) << "kind " << kind;
        EXPECT_EQ(Draws()[0].count, kind == 2 ? 3 : 7);
        EXPECT_EQ(Draws()[1].count, kind == 2 ? 4 : 12) << "whole lists after it still share a draw";
    }
}

TEST_F(DrawBuiltins, HealthbarAndButtonColours) {
    // Amount 50 lies halfway between the two end colours, red and green, and the last two
    // arguments turn off the back and the border.
    Do("draw_healthbar", {Num(0), Num(0), Num(20), Num(10), Num(50), Num(0), Num(0x0000FF), Num(0x00FF00),
                          Num(0), Num(false), Num(false)});
    const auto& bar = Draws();
    ASSERT_FALSE(bar.empty());
    const CapturedDraw& last = bar.back();
    // The colour word sits at offset 8 in vertices of 24 bytes and at 12 otherwise, so the stride
    // picks the offset. The mask drops the alpha, which Colour_Merge does not return for these
    // colours.
    EXPECT_EQ(last.U(last.count - 1, last.stride == 24 ? 8 : 12) & 0xFFFFFF, Colour_Merge(0x0000FF, 0x00FF00, 0.5f))
        << "the bar, drawn last, in the middle colour";
    g_CapturedDraws.clear();
    // The back is switched on this time, and an empty bar adds no draw of its own after it.
    Do("draw_healthbar", {Num(0), Num(0), Num(20), Num(10), Num(0), Num(0x333333), Num(0xFF), Num(0xFF00),
                          Num(0), Num(true), Num(false)});
    ASSERT_EQ(Draws().size(), 1u) << "amount 0: the back only";
    g_CapturedDraws.clear();
    Do("draw_button", {Num(0), Num(0), Num(20), Num(20), Num(true)});
    const auto& b = Draws();
    ASSERT_FALSE(b.empty());
    // Vertex 3, read below, belongs to the second triangle and exists only if this holds.
    ASSERT_GE(b[0].count, 6) << "two triangles first";
    EXPECT_EQ(b[0].U(0, 8) & 0xFFFFFF, 0xFFFFFFu) << "light at the top left";
    EXPECT_EQ(b[0].U(3, 8) & 0xFFFFFF, 0x808080u) << "dark at the bottom right";
}

TEST_F(DrawBuiltins, ClearExtChecksItsPairs) {
    // Colour and alpha are accepted only as a pair: giving either one alone is an error that names
    // the other, while giving neither is allowed.
    EXPECT_EQ(Raised("draw_clear_ext", {Num(0xFF)}),
              "draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
    EXPECT_EQ(Raised("draw_clear_ext", {RValue_Undefined(), Num(1)}),
              "draw_clear_ext() - argument col must be specified if argument alpha is not undefined");
    EXPECT_EQ(Raised("draw_clear_ext", {}), "");
    EXPECT_EQ(Raised("draw_clear_depth", {Num(1), Num(2)}), "draw_clear_depth() - should be passed a single parameter");
    EXPECT_EQ(Raised("draw_clear_stencil", {}), "draw_clear_stencil() - should be passed a single parameter");
    // Relies on no path having the id 999.
    EXPECT_EQ(Raised("draw_path", {Num(999), Num(0), Num(0), Num(true)}), "Trying to drawn non-existing path.");
    // With both of the pair present the clear goes ahead, and the pixel shows red at full alpha.
    Do("draw_clear_ext", {Num(0x0000FF), Num(1), Num(1), Num(0)});
    EXPECT_EQ(At(5, 5), 0xFF0000FFu);
}

TEST_F(DrawBuiltins, SpriteKindsAreRefusedWithTheirMessages) {
    const int32_t vector = AddSprite(kSpriteKind_Vector2), skeleton = AddSprite(kSpriteKind_Skeleton);
    // The argument counts match those in kEntries. Skeleton sprites are refused by every entry
    // here, vector sprites only where refusesVector is set: the stretched and tiled ones take them
    // without a message.
    struct { const char* name; int args; bool refusesVector; } table[] = {
        {"draw_sprite_pos", 11, true},           {"draw_sprite_part", 8, true},
        {"draw_sprite_part_ext", 12, true},      {"draw_sprite_general", 16, true},
        {"draw_sprite_stretched", 6, false},     {"draw_sprite_stretched_ext", 8, false},
        {"draw_sprite_tiled", 4, false},         {"draw_sprite_tiled_ext", 8, false},
    };
    for (const auto& t : table) {
        for (int32_t id : {vector, skeleton}) {
            // Every argument is a plain 1 except the first, which is replaced by a reference to
            // the sprite under test.
            std::vector<RValue> args(size_t(t.args), Num(1));
            args[0] = Handle(REF_Sprite, id);
            // Clears any error left from before, so that the one taken after the call belongs to
            // this call.
            TakeError();
            RValue r = Call(t.name, args);
            RValue_Free(&r);
            // Stays empty for a vector sprite in an entry that accepts it, which makes the
            // comparison below a check for no error.
            std::string expected;
            if (id == skeleton) expected = std::string(t.name) + ": not supported for skeleton based sprites";
            else if (t.refusesVector) expected = std::string(t.name) + ": not supported for vector sprites";
            EXPECT_EQ(TakeError(), expected) << t.name << " " << id;
        }
    }
    // The size is the first id past the end of the table. The message gives it both as the
    // requested id and as the maximum, so a table of two sprites reads "requested 2 max is 2".
    const int32_t count = int32_t(g_SpriteTable.items.size());
    const std::string bad = "draw_sprite argument 1 invalid reference to (sprite) - requested " +
                            std::to_string(count) + " max is " + std::to_string(count);
    EXPECT_EQ(Raised("draw_sprite", {Handle(REF_Sprite, count), Num(0), Num(0), Num(0)}), bad);
    {
        // The inner block limits the suppression to this one call, and Raised has to be asked
        // while the scope object is still alive.
        ErrorSuppressScope quiet;
        Do("draw_sprite_pos", {Handle(REF_Sprite, count), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0),
                               Num(0), Num(0), Num(1)});
        EXPECT_TRUE(quiet.Raised());
    }
    EXPECT_EQ(Raised("draw_self", {}), "") << "no instance: nothing drawn, nothing reported";
}

// Each entry of the colour, primitive and sprite drawing Parts, in registration order, with its count.
struct Entry {
    const char* name;
    // Number of arguments the entry is registered with. It is -1 for draw_clear_ext, which the
    // tests call with none, one, two and four arguments.
    int32_t count;
};
// The order is part of the data: ids must rise from each row to the next, so a new entry belongs
// at its place in the registration and not at the end. The test of wrong argument types walks the
// same table.
const Entry kEntries[] = {
    {"draw_getpixel", 2}, {"draw_getpixel_ext", 2}, {"draw_set_color", 1}, {"draw_set_colour", 1},
    {"draw_set_alpha", 1}, {"draw_get_color", 0}, {"draw_get_colour", 0}, {"draw_get_alpha", 0},
    {"make_color_rgb", 3}, {"make_colour_rgb", 3}, {"make_color_hsv", 3}, {"make_colour_hsv", 3},
    {"color_get_red", 1}, {"colour_get_red", 1}, {"color_get_green", 1}, {"colour_get_green", 1},
    {"color_get_blue", 1}, {"colour_get_blue", 1}, {"color_get_hue", 1}, {"colour_get_hue", 1},
    {"color_get_saturation", 1}, {"colour_get_saturation", 1}, {"color_get_value", 1}, {"colour_get_value", 1},
    {"merge_color", 3}, {"merge_colour", 3},
    {"draw_clear", 1}, {"draw_clear_alpha", 2}, {"draw_clear_depth", 1}, {"draw_clear_stencil", 1},
    {"draw_clear_ext", -1}, {"draw_point", 2}, {"draw_line", 4}, {"draw_line_width", 5}, {"draw_rectangle", 5},
    {"draw_roundrect", 5}, {"draw_roundrect_ext", 7}, {"draw_triangle", 7}, {"draw_circle", 4},
    {"draw_ellipse", 5}, {"draw_arrow", 5}, {"draw_button", 5}, {"draw_healthbar", 11}, {"draw_path", 4},
    {"draw_point_color", 3}, {"draw_point_colour", 3}, {"draw_line_color", 6}, {"draw_line_colour", 6},
    {"draw_line_width_color", 7}, {"draw_line_width_colour", 7}, {"draw_rectangle_color", 9},
    {"draw_rectangle_colour", 9}, {"draw_roundrect_color", 7}, {"draw_roundrect_colour", 7},
    {"draw_roundrect_color_ext", 9}, {"draw_roundrect_colour_ext", 9}, {"draw_triangle_color", 10},
    {"draw_triangle_colour", 10}, {"draw_circle_color", 6}, {"draw_circle_colour", 6}, {"draw_ellipse_color", 7},
    {"draw_ellipse_colour", 7}, {"draw_get_circle_precision", 0}, {"draw_set_circle_precision", 1},
    {"draw_primitive_begin", 1}, {"draw_primitive_begin_texture", 2}, {"draw_primitive_end", 0},
    {"draw_vertex", 2}, {"draw_vertex_color", 4}, {"draw_vertex_colour", 4}, {"draw_vertex_texture", 4},
    {"draw_vertex_texture_color", 6}, {"draw_vertex_texture_colour", 6},
    {"draw_self", 0}, {"draw_sprite", 4}, {"draw_sprite_ext", 9}, {"draw_sprite_pos", 11},
    {"draw_sprite_stretched", 6}, {"draw_sprite_stretched_ext", 8}, {"draw_sprite_part", 8},
    {"draw_sprite_part_ext", 12}, {"draw_sprite_general", 16}, {"draw_sprite_tiled", 4},
    {"draw_sprite_tiled_ext", 8},
};

TEST_F(DrawBuiltins, EntriesInOrderWithTheirCountsAndSharedRoutines) {
    // Lets the first entry have id 0.
    int32_t previous = -1;
    for (const Entry& e : kEntries) {
        int32_t id = -1;
        // The id indexes the function table on the next line, so a name that is not found has to
        // stop the test here.
        ASSERT_TRUE(Function_Find(e.name, &id)) << e.name;
        EXPECT_EQ(BuiltinFunctionTable[id].argCount, e.count) << e.name;
        // Ids must rise but need not be adjacent, so other built-ins may be registered between two
        // entries.
        EXPECT_GT(id, previous) << e.name << " comes after the entry before it";
        previous = id;
        const std::string n = e.name;
        // "colour" does not contain "color", so only the shorter spelling matches. Its five
        // letters are replaced and the rest is kept: draw_roundrect_color_ext leads to
        // draw_roundrect_colour_ext, and both must point to the same routine.
        const size_t at = n.find("color");
        if (at != std::string::npos) {
            int32_t other = -1;
            ASSERT_TRUE(Function_Find((n.substr(0, at) + "colour" + n.substr(at + 5)).c_str(), &other)) << n;
            EXPECT_EQ(BuiltinFunctionTable[id].function, BuiltinFunctionTable[other].function) << n;
        }
    }
    int32_t surfaces = -1;
    // The second name is looked up only when the first is not found. By now previous holds the id
    // of the last row, draw_sprite_tiled_ext.
    ASSERT_TRUE(Function_Find("shader_enable_corner_id", &surfaces) || Function_Find("surface_create", &surfaces));
    EXPECT_GT(surfaces, previous) << "the surface built-ins follow the sprite drawing";
}

TEST_F(DrawBuiltins, EveryEntryReportsAWrongArgumentType) {
    const int32_t sprite = AddSprite(kSpriteKind_Bitmap);
    for (const Entry& e : kEntries) {
        // Entries with no arguments, or with a count of -1, have no fixed argument to get wrong.
        if (e.count <= 0) continue;
        const std::string name = e.name;
        if (name == "draw_path" || name == "draw_primitive_begin_texture") continue;  // below
        std::vector<RValue> args;
        // All arguments are strings, so an error is due whichever one the entry reads first. For
        // that reason the number of the argument is not part of the check below.
        for (int32_t i = 0; i < e.count; ++i) args.push_back(Str("x"));
        RValue r = Call(e.name, args);
        RValue_Free(&r);
        const std::string m = TakeError();
        // Searching backwards from position 0 can match only at the start, so 0 means the message
        // begins with the name. The name must be the spelling that was called, even though both
        // spellings share one routine.
        EXPECT_EQ(m.rfind(name + " argument ", 0), 0u) << name << ": " << m;
        // The text stops before the name of the expected type, which may differ between entries.
        EXPECT_NE(m.find("incorrect type (string) expecting a"), std::string::npos) << name << ": " << m;
    }
    // These two report the bad value in words of their own instead of the common type error, which
    // is why the loop passes over them.
    EXPECT_EQ(Raised("draw_path", {Str("x"), Num(0), Num(0), Num(true)}), "Trying to drawn non-existing path.");
    EXPECT_EQ(Raised("draw_primitive_begin_texture", {Num(4), Num(0x7FFFFF)}), "Illegal texture supplied.");
    (void)sprite;
}

} // namespace
