// The overlay's FlexPanel window drawn in a GUI frame of its own: the filled rectangles of its draw list are the
// laid-out nodes (colour, place and size), and its status line tells what the parser or the struct reader said.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "debug/DebugOverlay.h"
#include "debug/FlexPanelWindow.h"
#include "game/DebugOverlayHooks.h"
#include "tests/script/VM_Harness.h"
#include "ui/FlexpanelNode.h"

namespace {

struct DrawnRect {
    float x0, y0, x1, y1;
    uint32_t colour;
};

class FlexPanelWindowTest : public VMTest {
  protected:
    void SetUp() override {
        VMTest::SetUp();
        ASSERT_TRUE(Load(".code noop\n    exit.i\n"));
        DebugOverlay_InstallHooks();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1024, 768);
        io.DeltaTime = 1.0f / 60;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        window_.open = true;
    }
    void TearDown() override {
        ImGui::DestroyContext(context_);
        FlexpanelNode_ResetTable();
        VMTest::TearDown();
    }

    // One GUI frame with the window in it; the filled node rectangles of its draw list, in drawing order.
    std::vector<DrawnRect> Frame() {
        ImGui::NewFrame();
        window_.Draw();
        ImGui::Render();
        std::vector<DrawnRect> out;
        ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            if (!list->_OwnerName || std::strcmp(list->_OwnerName, "FlexPanel") != 0)
                continue;
            const ImVector<ImDrawVert>& v = list->VtxBuffer;
            // A filled rectangle is four corners of one colour of the palette: top left, top right, bottom right,
            // bottom left.
            for (int i = 0; i + 3 < v.Size; ++i) {
                const uint32_t c = v[i].col;
                if (!IsPalette(c) || v[i + 1].col != c || v[i + 2].col != c || v[i + 3].col != c)
                    continue;
                if (v[i].pos.y != v[i + 1].pos.y || v[i + 1].pos.x != v[i + 2].pos.x)
                    continue;
                out.push_back({v[i].pos.x, v[i].pos.y, v[i + 2].pos.x, v[i + 2].pos.y, c});
                i += 3;
            }
        }
        return out;
    }
    static bool IsPalette(uint32_t c) {
        for (uint32_t p : FlexPanelWindow::kColours)
            if (p == c)
                return true;
        return false;
    }
    void SetSource(const char* text) {
        std::strcpy(window_.source, text);
        window_.dirty = 1;
    }

    ImGuiContext* context_ = nullptr;
    FlexPanelWindow window_;
};

TEST_F(FlexPanelWindowTest, OpeningShowsTheDefaultLayoutScaledIntoItsColumn) {
    EXPECT_EQ(std::strlen(window_.source), 744u);
    EXPECT_EQ(std::string(window_.source, 3), "{\r\n");
    const std::vector<DrawnRect> r = Frame();
    EXPECT_EQ(window_.dirty, 0);
    EXPECT_EQ(window_.error, nullptr) << window_.error;
    ASSERT_EQ(r.size(), 10u) << "the root, its child, four children and four buttons";
    const float s = window_.scale;
    // The layout (465 high with its padding) does not fit the column of a 500 x 400 window: it is scaled down.
    EXPECT_LT(s, 1.0f);
    EXPECT_GT(s, 0.4f);
    EXPECT_EQ(r[0].colour, 0xFF808080u) << "the root is grey";
    EXPECT_EQ(r[1].colour, 0xFF000080u) << "its first child dark red";
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(r[i].colour, FlexPanelWindow::kColours[i]) << i;
    EXPECT_NEAR(r[0].x1 - r[0].x0, 250 * s, 0.01f);
    EXPECT_NEAR(r[0].y1 - r[0].y0, 475 * s, 0.01f);
    EXPECT_GT(r[0].x0, 240.0f) << "drawn in the right-hand column";
    // The child sits inside the root's padding, 230 x 455; its first child is 60 high at the child's corner.
    EXPECT_NEAR(r[1].x0 - r[0].x0, 10 * s, 0.01f);
    EXPECT_NEAR(r[1].y0 - r[0].y0, 10 * s, 0.01f);
    EXPECT_NEAR(r[1].x1 - r[1].x0, 230 * s, 0.01f);
    EXPECT_NEAR(r[1].y1 - r[1].y0, 455 * s, 0.01f);
    EXPECT_NEAR(r[2].y1 - r[2].y0, 60 * s, 0.01f);
    EXPECT_NEAR(r[2].x0, r[1].x0, 0.01f);
    // flex 1 and flex 2 share what the 60-high node and the two gaps leave (375): 125 and 250, 10 in from the sides.
    EXPECT_NEAR(r[3].y1 - r[3].y0, 125 * s, 0.01f);
    EXPECT_NEAR(r[4].y1 - r[4].y0, 250 * s, 0.01f);
    EXPECT_NEAR(r[3].x0 - r[1].x0, 10 * s, 0.01f);
    // The absolute bar fills the bottom 64 of the child, its four 40 x 40 buttons centred in it.
    EXPECT_NEAR(r[5].y1, r[1].y1, 0.01f);
    EXPECT_NEAR(r[5].y1 - r[5].y0, 64 * s, 0.01f);
    for (size_t i = 6; i < 10; ++i) {
        EXPECT_NEAR(r[i].x1 - r[i].x0, 40 * s, 0.01f) << i;
        EXPECT_NEAR(r[i].y0 - r[5].y0, 12 * s, 0.01f) << i;
        EXPECT_GT(r[i].x0, i > 6 ? r[i - 1].x1 : r[5].x0) << i;
    }

    // The second frame shows the text input and draws the same layout again.
    const std::vector<DrawnRect> again = Frame();
    ASSERT_EQ(again.size(), r.size());
    EXPECT_NEAR(again[4].y1, r[4].y1, 0.01f);
}

TEST_F(FlexPanelWindowTest, TextThatIsNotJsonShowsTheParsersErrorAndKeepsTheLastLayout) {
    const std::vector<DrawnRect> good = Frame();
    ASSERT_EQ(good.size(), 10u);
    std::string text = FlexPanelWindow::kDefaultDocument;
    text.erase(text.rfind('}'), 1);
    SetSource(text.c_str());
    const std::vector<DrawnRect> after = Frame();
    ASSERT_NE(window_.error, nullptr);
    EXPECT_STREQ(window_.error, "unexpected end of data");
    ASSERT_EQ(after.size(), good.size());
    // The same layout, in units of the root's size: the scale follows the column, which the text input and a
    // scroll bar may narrow between the two frames.
    const float gw = good[0].x1 - good[0].x0, gh = good[0].y1 - good[0].y0;
    const float aw = after[0].x1 - after[0].x0, ah = after[0].y1 - after[0].y0;
    ASSERT_GT(gw, 0.0f);
    ASSERT_GT(aw, 0.0f);
    EXPECT_NEAR(gh / gw, ah / aw, 1e-4f);
    for (size_t i = 0; i < good.size(); ++i) {
        EXPECT_NEAR((after[i].x0 - after[0].x0) / aw, (good[i].x0 - good[0].x0) / gw, 1e-4f) << i;
        EXPECT_NEAR((after[i].y1 - after[0].y0) / ah, (good[i].y1 - good[0].y0) / gh, 1e-4f) << i;
    }
    // Mended, the document reads again and the line says "ok".
    SetSource(FlexPanelWindow::kDefaultDocument);
    Frame();
    EXPECT_EQ(window_.error, nullptr);
}

TEST_F(FlexPanelWindowTest, TheStructReadersRefusalsAreShown) {
    struct Case {
        const char* doc;
        const char* error;
    } cases[] = {
        {"{\"width\": 100, \"foo\": 1}", "unknown flexpanel style key foo"},
        {"{\"nodes\": [{\"bar\": 2}]}", "unknown flexpanel style key bar"},
        {"{\"nodes\": 5}", "'nodes' property in flexpanel data must be an array"},
        {"{\"layerElements\": [{\"type\": \"instance\"}]}",
         "Unknown layer element type 'instance' in flexpanel element data"},
    };
    for (const Case& c : cases) {
        SetSource(c.doc);
        Frame();
        ASSERT_NE(window_.error, nullptr) << c.doc;
        EXPECT_NE(std::string(window_.error).find(c.error), std::string::npos) << c.doc << ": " << window_.error;
    }
}

TEST_F(FlexPanelWindowTest, AWideNodeIsScaledToTheColumnWidthAndColoursCycleAfterFourteen) {
    SetSource("{\"width\": 100, \"height\": 20, \"nodes\": [{\"width\": 3000, \"height\": 10}]}");
    std::vector<DrawnRect> r = Frame();
    ASSERT_EQ(window_.error, nullptr) << window_.error;
    ASSERT_EQ(r.size(), 2u);
    const float column = r[1].x1 - r[1].x0;
    EXPECT_NEAR(column, 3000 * window_.scale, 0.01f);
    EXPECT_GT(column, 150.0f) << "about half of the 500-pixel window";
    EXPECT_LT(column, 250.0f);
    EXPECT_LT(r[1].x1, 60.0f + 500.0f) << "inside the window (a new window stands at (60, 60))";

    std::string doc = "{\"nodes\": [";
    for (int i = 0; i < 15; ++i)
        doc += std::string(i ? "," : "") + "{\"height\": 5}";
    doc += "]}";
    SetSource(doc.c_str());
    r = Frame();
    ASSERT_EQ(window_.error, nullptr) << window_.error;
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(r[13].colour, 0xFFC000C0u);
    EXPECT_EQ(r[14].colour, 0xFF808080u) << "the 15th node drawn takes grey again";
    EXPECT_EQ(r[15].colour, 0xFF000080u);
}

TEST_F(FlexPanelWindowTest, ReparsingFreesTheChildrenItReplaces) {
    Frame();
    EXPECT_EQ(g_FlexpanelNodeTable.nodes.size(), 10u);
    for (int i = 0; i < 3; ++i) {
        SetSource(FlexPanelWindow::kDefaultDocument);
        Frame();
    }
    EXPECT_EQ(g_FlexpanelNodeTable.nodes.size(), 10u) << "the replaced trees left the node table";
}

// The layout's extent is the furthest right and bottom edge, cut to whole units; edges far past any integer's range
// (a document of huge lengths) are measured as they stand.
TEST(FlexPanelWindowMeasure, TheExtentIsTheFurthestEdgeInWholeUnits) {
    struct Case {
        float left, width, w;
    } cases[] = {{0, 10.75f, 10}, {2.5f, 3.25f, 5}, {0, 1e30f, 1e30f}, {1e20f, 1e20f, 2e20f}};
    for (const Case& c : cases) {
        std::vector<DebugFlexRect> rects(2);
        rects[1].left = c.left;
        rects[1].width = c.width;
        rects[1].height = 4.5f;
        float w = 0, h = 0;
        FlexPanelWindow::Measure(rects, &w, &h);
        EXPECT_EQ(w, c.w) << c.left << " + " << c.width;
        EXPECT_EQ(h, 4.0f);
    }
}

TEST_F(FlexPanelWindowTest, ACollapsedWindowDrawsNoLayout) {
    DebugOverlay_CollapsedMask = kDebugOverlay_FlexPanelBit;
    ImGui::NewFrame();
    window_.PrepareNext();
    window_.Draw();
    ImGui::Render();
    EXPECT_EQ(window_.dirty, 1) << "nothing parsed while collapsed";
    DebugOverlay_CollapsedMask = 0;
}

} // namespace
