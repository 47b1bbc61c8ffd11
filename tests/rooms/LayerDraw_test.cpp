// The layer walk through recording hooks: layers from the highest depth to the lowest with UI layers last, the
// draw depth clamped or forced, invisible and masked-out layers skipped, the walk of a room layer ending at a
// deactivated instance, clip rectangles setting the scissor once per change and restoring it (a GUI layer's taken
// through the view matrix), and the layer script values (the refused-script message, the numbered-script test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Matrix.h"
#include "rooms/CRoom.h"
#include "rooms/RoomDraw.h"
#include "rooms/cameras/CameraRender.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerDraw.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "script/Error.h"
#include "tests/script/ErrorCapture.h"
#include "tools/lib/TestRoom.h"

namespace {

// Every recording hook appends here, so comparing this list checks the order of the hook calls as
// well as their arguments. It outlives a test, which is why SetUp empties it.
std::vector<std::string> g_Log;

void LogDepth(float d) { g_Log.push_back("depth " + std::to_string(int(d))); }
void LogTilemap(const LayerCullRect&, CLayer* l, CLayerElement* e) {
    g_Log.push_back("tilemap " + std::string(l->name) + " " + std::to_string(e->id));
}
void LogText(CLayerElement* e) { g_Log.push_back("text " + std::to_string(e->id)); }
void LogFlush() { g_Log.push_back("flush"); }
// The four values are a position and a size, while SetScissor takes edges. Restoring this scissor
// is therefore logged as 1 2 301 202, from 1 + 300 and 2 + 200.
void GetScissor(int32_t out[4]) { out[0] = 1, out[1] = 2, out[2] = 300, out[3] = 200; }
void SetScissor(int32_t l, int32_t t, int32_t r, int32_t b) {
    g_Log.push_back("scissor " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " +
                    std::to_string(b));
}

// Makes a new room current and swaps the global draw hooks for recorders of depths, tilemaps and
// texts. A test adds the flush, scissor or matrix hooks it needs itself, so the other logs stay
// free of those entries.
class LayerDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        LayerPools_Init();
        room = Room_New();
        TestRoom_SetCurrent(room);
        // Must be copied before the next line resets the hooks, or TearDown would have nothing to
        // put back.
        saved_ = g_RoomDrawHooks;
        g_RoomDrawHooks = RoomDrawHooks{};
        g_RoomDrawHooks.setDrawDepth = LogDepth;
        g_RoomDrawHooks.drawTilemap = LogTilemap;
        g_RoomDrawHooks.drawText = LogText;
        g_Log.clear();
        g_LayerForcedDepth = LayerForcedDepth{};
    }
    void TearDown() override {
        g_RoomDrawHooks = saved_;
        g_LayerForcedDepth = LayerForcedDepth{};
        // The list slot and the current index are cleared before Room_Delete, so neither can lead
        // to the room once it is gone.
        KeptRooms.items[0] = nullptr;
        RoomList_Resize(&KeptRooms, 0);
        g_CurrentRoomIndex = -1;
        Room_Delete(room);
        // This list is separate from the room, so it is emptied on its own to keep one test's UI
        // layers out of the next walk.
        LayerList_Clear(&KeptUILayers);
    }
    CLayerElement* AddTilemap(CLayer* l) {
        CLayerTilemapElement* e = LayerElementPool_AllocTilemap();
        Layer_AddElement(room, l, e, false);
        return e;
    }
    CLayerElement* AddText(CLayer* l) {
        CLayerTextElement* e = LayerElementPool_AllocText();
        Layer_AddElement(room, l, e, false);
        return e;
    }
    CRoom* room = nullptr;
    RoomDrawHooks saved_;
};

const LayerCullRect kAll{0, 0, 640, 480};

// The layers are made out of depth order, and the UI layer's depth of 1000 lies between far and
// deep. Sorting by depth alone would draw it second, so its last place shows that UI layers are
// walked separately.
TEST_F(LayerDrawTest, LayersDrawFromTheHighestDepthWithUILayersLast) {
    CLayer* near = Room_CreateLayer(room, -100, "near", kLayerType_Room);
    CLayer* far = Room_CreateLayer(room, 100, "far", kLayerType_Room);
    CLayer* deep = Room_CreateLayer(room, 20000, "deep", kLayerType_Room);
    CLayer* ui = Room_CreateLayer(room, 1000, "ui", kLayerType_UIViewport);
    CLayer* hidden = Room_CreateLayer(room, 50, "hidden", kLayerType_Room);
    hidden->visible = 0;
    for (CLayer* l : {near, far, deep, ui, hidden}) AddTilemap(l);
    // With all mask bits set no layer type is filtered out, so only the visible flag can drop a
    // layer here.
    Layer_DrawElements(kAll, ~0u);
    std::vector<std::string> names;
    std::vector<std::string> depths;
    // Sorts the entries by prefix and cuts the last word, so "tilemap deep 7" becomes "tilemap
    // deep" and the comparison does not depend on element ids.
    for (const std::string& s : g_Log) (s.rfind("depth", 0) == 0 ? depths : names).push_back(s.substr(0, s.rfind(' ')));
    EXPECT_EQ(names, (std::vector<std::string>{"tilemap deep", "tilemap far", "tilemap near", "tilemap ui"}));
    EXPECT_EQ(depths, (std::vector<std::string>{"depth", "depth", "depth", "depth"}));
    EXPECT_EQ(g_Log[0], "depth 16000") << "a depth of 20000 is drawn at 16000";
    // Forced: every layer at the forced depth, in the same order.
    g_Log.clear();
    g_LayerForcedDepth = {true, 5};
    Layer_DrawElements(kAll, kLayerType_Room);
    // Three visible room layers give one depth entry and one tilemap entry each: 3 * 2 = 6. Depths
    // therefore sit at the even indices, which the loop below steps through.
    EXPECT_EQ(g_Log.size(), 6u) << "the UI layer is masked out";
    for (size_t i = 0; i < g_Log.size(); i += 2) EXPECT_EQ(g_Log[i], "depth 5");
    EXPECT_EQ(g_Log[1].substr(0, 12), "tilemap deep");
}

TEST_F(LayerDrawTest, ClipRectanglesSetTheScissorOncePerChangeAndRestoreIt) {
    g_RoomDrawHooks.flushBatch = LogFlush;
    g_RoomDrawHooks.getScissor = GetScissor;
    g_RoomDrawHooks.setScissor = SetScissor;
    CLayer* gui = Room_CreateLayer(room, 0, "gui", kLayerType_UIGui);
    // Left, top, right and bottom, with the last pixel included: 49 and 59 become the scissor
    // edges 50 and 60.
    float clip[4] = {10, 20, 49, 59};
    CLayerElement* a = AddText(gui);
    CLayerElement* b = AddText(gui);
    CLayerElement* c = AddText(gui);
    a->clipRect = clip;
    b->clipRect = clip;
    Layer_DrawElements(kAll, ~0u);
    a->clipRect = b->clipRect = nullptr;  // not owned here
    // A flush comes before each scissor change, so text already batched is drawn under the old
    // rectangle. The second text has the same clip and causes no change; the third has none, so
    // the saved scissor returns before it.
    const std::vector<std::string> want = {"depth 0",
                                           "flush",
                                           "scissor 10 20 50 60",
                                           "text " + std::to_string(a->id),
                                           "text " + std::to_string(b->id),
                                           "flush",
                                           "scissor 1 2 301 202",
                                           "text " + std::to_string(c->id),
                                           "flush"};
    EXPECT_EQ(g_Log, want);
}

TEST_F(LayerDrawTest, TheClipOfAGUILayerGoesThroughTheViewMatrixIntoWindowPixels) {
    // A GUI of half the window's size: the view matrix doubles GUI units and centres them in a 640 x 480 window.
    g_RoomDrawHooks.setScissor = SetScissor;
    // Traced for the GUI clip: x 10 gives 10 * 2 - 320 = -300, and half the window width added
    // makes 20. The right edge 49 + 1 = 50 becomes 100, and the vertical edges 20 and 60 become 40
    // and 120.
    g_RoomDrawHooks.getViewMatrix = [](Matrix* m) {
        Matrix_Identity(m);
        (*m)(0, 0) = (*m)(1, 1) = 2;
        (*m)(3, 0) = -320;
        (*m)(3, 1) = -240;
    };
    // The fixture saves only the room draw hooks, so this test has to restore the camera hooks
    // itself.
    const CameraRenderHooks savedCamera = g_CameraRenderHooks;
    g_CameraRenderHooks.windowSize = [](int32_t* w, int32_t* h) { *w = 640, *h = 480; };
    CLayer* gui = Room_CreateLayer(room, 0, "gui", kLayerType_UIGui);
    CLayer* view = Room_CreateLayer(room, 10, "view", kLayerType_UIViewport);
    float clip[4] = {10, 20, 49, 59};
    CLayerElement* a = AddText(gui);
    CLayerElement* b = AddText(view);
    a->clipRect = b->clipRect = clip;
    Layer_DrawElements(kAll, ~0u);
    a->clipRect = b->clipRect = nullptr;  // not owned here
    g_CameraRenderHooks = savedCamera;
    std::vector<std::string> scissors;
    for (const std::string& s : g_Log)
        if (s.rfind("scissor", 0) == 0) scissors.push_back(s);
    // Each layer sets its clip and then restores, and the view layer at depth 10 is walked before
    // the GUI layer at 0. Entries 0 and 2 are the clips, 1 and 3 the restores.
    ASSERT_EQ(scissors.size(), 4u);
    EXPECT_EQ(scissors[0], "scissor 10 20 50 60") << "a view-space layer without a camera: as given";
    EXPECT_EQ(scissors[2], "scissor 20 40 100 120") << "the GUI layer: doubled into window pixels";
}

TEST_F(LayerDrawTest, LayerScriptValuesAreCheckedAndTested) {
    CLayer* l = Room_CreateLayer(room, 0, "l", kLayerType_Room);
    EXPECT_FALSE(Layer_HasBeginScript(l));
    // Index 0 is a real script and -1 means none, so a plain test for non-zero would lose the
    // first script.
    Layer_SetBeginScript(l, RValue_Real(0));
    EXPECT_TRUE(Layer_HasBeginScript(l)) << "script index 0";
    EXPECT_NE(LayerScriptInstance_Get(), nullptr) << "a numbered script makes the hidden instance";
    Layer_SetBeginScript(l, RValue_Int32(-1));
    EXPECT_FALSE(Layer_HasBeginScript(l));
    ErrorCapture errors;
    RValue text = RValue_Undefined();
    RValue_SetString(&text, "scr_nothing");
    // The value before this call is -1, so a refused name must leave the layer without a begin
    // script.
    Layer_SetBeginScript(l, text);
    const std::string first = errors.Take();
    EXPECT_NE(first.find("layer_script_begin :: invalid script reference"), std::string::npos) << first;
    EXPECT_FALSE(Layer_HasBeginScript(l)) << "the refused value is not stored";
    Layer_SetEndScript(l, RValue_Undefined());
    const std::string second = errors.Take();
    EXPECT_NE(second.find("layer_script_end :: invalid script reference"), std::string::npos) << second;
    RValue_Free(&text);
    // Drops the hidden instance made by the numbered script above, so it does not carry over into
    // another test.
    LayerScriptInstance_Forget();
    EXPECT_EQ(LayerScriptInstance_Get(), nullptr);
}

}  // namespace
