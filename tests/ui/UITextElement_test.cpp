// A UI text holder in a running room: its layer element is made once, measured with the built-in font's text
// measures, and placed, scaled and framed inside a panel rectangle as its stretch, keep-aspect and wrap flags say.
#include <gtest/gtest.h>

#include <cstring>

#include "rooms/layers/CLayer.h"
#include "sprites/TextDraw.h"
#include "sprites/TextLayout.h"
#include "tests/rooms/LayerBuiltinsFixture.h"
#include "ui/FlexLayout.h"
#include "ui/UIPanelElement.h"

namespace {

class UITextElementTest : public LayerBuiltinsTest {
  protected:
    // A holder of "Hello" in the built-in font on the room's "Assets" layer.
    void Make(UITextElement& t) {
        t.fontIndex = -1;
        t.text = strdup("Hello");
        CLayer* layer = Room_FindLayerByName(Room_Current(), "Assets");
        ASSERT_NE(layer, nullptr);
        t.CreateLayerElement(layer, false);
        ASSERT_NE(t.elementId, -1);
    }
    static CLayerTextElement* Element(const UITextElement& t) {
        return static_cast<CLayerTextElement*>(Room_FindElement(Room_Current(), t.elementId, nullptr));
    }
    // The text's own size in the built-in font.
    static void Natural(float* w, float* h) {
        const int32_t saved = g_TextState.font;
        g_TextState.font = -1;
        *w = float(GR_Text_Width("Hello", -1, 2147483647));
        *h = float(GR_Text_Height("Hello", -1, 2147483647));
        g_TextState.font = saved;
    }
};

TEST_F(UITextElementTest, TheExtentIsTheTextsSizeTimesItsScalesAndTheElementIsMadeOnce) {
    UITextElement t;
    t.scaleX = 2;
    t.scaleY = 3;
    Make(t);
    const int32_t id = t.elementId;
    t.CreateLayerElement(Room_FindLayerByName(Room_Current(), "Assets"), false);
    EXPECT_EQ(t.elementId, id) << "a second call makes nothing";
    float nw = 0, nh = 0;
    Natural(&nw, &nh);
    ASSERT_GT(nw, 0);
    float w = 0, h = 0;
    t.Measure(nullptr, 1000, 1000, &w, &h);
    EXPECT_EQ(w, nw * 2);
    EXPECT_EQ(h, nh * 3);
    g_TextState.font = 7;  // a font that does not exist: the measure leaves the built-in one current
    t.Measure(nullptr, 1000, 1000, &w, &h);
    EXPECT_EQ(g_TextState.font, -1);
}

// With keep aspect and a stretch, the measure follows the node's declared sizes: a side in points or percent is
// declared, one that is auto or was never set is not.
TEST_F(UITextElementTest, KeepAspectMeasuresFollowTheNodesDeclaredSides) {
    UITextElement t;
    t.flex.stretchWidth = t.flex.stretchKeepAspect = true;
    Make(t);
    float nw = 0, nh = 0;
    Natural(&nw, &nh);
    ASSERT_GT(nh, 0);
    const float a = nw / nh;
    struct Case {
        const char* what;
        uint8_t widthUnit, heightUnit;
        float width, height;
    } cases[] = {
        {"neither side set: the extent", kFlexUnit_Undefined, kFlexUnit_Undefined, nw, nh},
        {"both auto: the extent", kFlexUnit_Auto, kFlexUnit_Auto, nw, nh},
        {"height declared: the width follows it", kFlexUnit_Undefined, kFlexUnit_Point, a * 30, nh},
        {"width declared: the height follows it", kFlexUnit_Percent, kFlexUnit_Undefined, nw, 200 / a},
    };
    for (const Case& c : cases) {
        FlexNode* node = FlexNode_New();
        node->SetLength(&FlexStyle::width, 10, c.widthUnit);
        node->SetLength(&FlexStyle::height, 10, c.heightUnit);
        float w = 0, h = 0;
        t.Measure(node, 200, 30, &w, &h);
        EXPECT_FLOAT_EQ(w, c.width) << c.what;
        EXPECT_FLOAT_EQ(h, c.height) << c.what;
        FlexNode_Free(node);
    }
}

TEST_F(UITextElementTest, StretchingKeepAspectAndWrapDecideTheScalesAndTheFrame) {
    float nw = 0, nh = 0;
    Natural(&nw, &nh);
    const float rect[4] = {10, 20, 109, 59};  // 100 x 40
    struct Case {
        const char* name;
        bool stretchWidth, stretchHeight, keepAspect, wrap;
        float scaleX;
        float xscale, yscale;  // expected element scales (0: computed below)
        float frameWidth;      // expected frame width (-2: the description's)
    } cases[] = {
        {"no stretch keeps the description's scales", false, false, false, false, 2, 2, 1, -2},
        {"wrap keeps them whatever the stretch", true, true, false, true, 2, 2, 1, 100 / 2.0f},
        {"stretch width with x scale 2 fills the width", true, false, false, false, 2, 100 * 2 / (nw * 2), 1,
         100 / (100 * 2 / (nw * 2))},
        {"both stretches fill the rectangle", true, true, false, false, 1, 100 / nw, 40 / nh, 100 / (100 / nw)},
    };
    for (const Case& c : cases) {
        UITextElement t;
        t.scaleX = c.scaleX;
        t.frameWidth = 77;
        t.flex.stretchWidth = c.stretchWidth;
        t.flex.stretchHeight = c.stretchHeight;
        t.flex.stretchKeepAspect = c.keepAspect;
        t.wrap = c.wrap;
        Make(t);
        const float clip[4] = {0, 0, 1000, 1000};
        t.Place(rect, clip, false);
        CLayerTextElement* e = Element(t);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_FLOAT_EQ(e->xscale, c.xscale) << c.name;
        EXPECT_FLOAT_EQ(e->yscale, c.yscale) << c.name;
        EXPECT_FLOAT_EQ(e->frameWidth, c.frameWidth == -2 ? 77 : c.frameWidth) << c.name;
        EXPECT_EQ(e->x, 10) << c.name;
        EXPECT_EQ(e->y, 20) << c.name;
        if (c.stretchWidth && !c.wrap) {
            EXPECT_FLOAT_EQ(nw * e->xscale, 100) << c.name << ": the drawn text is exactly the panel's width";
        }
    }
    // Keep aspect with both stretches fits the smaller side: the height decides a wide, low rectangle.
    UITextElement t;
    t.flex.stretchWidth = t.flex.stretchHeight = t.flex.stretchKeepAspect = true;
    Make(t);
    const float wide[4] = {0, 0, 999, nh * 2 - 1};  // 1000 x twice the text's height
    const float clip[4] = {0, 0, 1000, 1000};
    t.Place(wide, clip, false);
    CLayerTextElement* e = Element(t);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->yscale, 2);
    EXPECT_FLOAT_EQ(e->xscale, 2) << "the width follows the aspect";
}

} // namespace
