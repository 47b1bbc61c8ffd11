// The UILR chunk read through the loader: layers and their trees of panels and element holders, element orders,
// the style values that reach the layout nodes, skipped and unknown entries, and malformed chunks that fail the load.
#include "tests/game/GameDataTest.h"
#include "tools/lib/UILayerChunkWriter.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "ui/FlexpanelNode.h"
#include "ui/UILayer.h"
#include "ui/UIPanelElement.h"

namespace {

// Builds small game data files in memory from layer, panel and element specs and runs them through
// the real loader. The tests then read what the load left in the globals: the layers in
// g_UILayerArray, each with a root node whose children carry the panels. The malformed cases take
// the built bytes, overwrite single words at offsets followed from the UILR body, and expect a
// failed load with a given text in GameData_FailText. Loads share these globals, so a test that
// loads again calls GameData_Reset in between.
class UILayerChunk : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        UILayer_RegisterChunk();
    }
    // Gives false when the load fails, with the reason in GameData_FailText. Tests that patch
    // bytes skip this helper and hand Load the changed buffer.
    bool LoadLayers(const std::vector<UILayerSpec>& layers) {
        GameDataWriter w;
        UILayerChunk_Add(w, layers);
        return Load(w);
    }
    static UIElementSpec Sprite() {
        UIElementSpec e;
        e.type = 5;
        return e;
    }
    // The node must have a record, as it is read without a check; the panel in it may be null, so
    // callers test the result.
    static UIPanel* PanelOf(FlexNode* n) { return FlexpanelNode_Record(n)->panel; }
};

TEST_F(UILayerChunk, LayersNumberTheirElementsDepthFirstAndSkipWhatIsNotALayer) {
    UIPanelSpec inner;
    inner.children = {UIChildSpec::Element(Sprite()), UIChildSpec::Element(Sprite())};
    UIElementSpec unknown;
    // No element is made for type 7: the loader reports it on the console, and it uses up no order
    // number.
    unknown.type = 7;
    UILayerSpec a;
    a.name = "ui_a";
    a.children = {UIChildSpec::Element(Sprite()), UIChildSpec::Element(unknown), UIChildSpec::Panel(inner),
                  UIChildSpec::Element(Sprite())};
    UILayerSpec b;
    b.name = "ui_b";
    b.kind = 2;
    b.visible = false;
    b.children = {UIChildSpec::Element(Sprite())};
    // Both stand between a and b in the list, so b landing at index 1 shows that skipped entries
    // leave no gap in g_UILayerArray.
    UILayerSpec hole, other;
    hole.present = false;
    other.recordType = 1;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(LoadLayers({a, hole, other, b})) << GameData_FailText();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Unexpected node type 7 in UILR chunk\n"), std::string::npos) << console;
    ASSERT_EQ(g_UILayerArray.size(), 2u);
    UILayer* la = g_UILayerArray[0];
    EXPECT_STREQ(la->name, "ui_a");
    EXPECT_STREQ(FlexpanelNode_Record(la->node)->name, "ui_a") << "the root node carries the layer's name";
    EXPECT_TRUE(la->IsUILayerRoot());
    ASSERT_EQ(la->elements.size(), 2u);
    // Orders go up by 10 in the order the tree is walked: the first sprite gets 10, the unknown
    // element none, the inner panel's two sprites 20 and 30, and the last sprite 40.
    EXPECT_EQ(la->elements[0]->elementOrder, 10);
    EXPECT_EQ(la->elements[1]->elementOrder, 40);
    // Only the panel becomes a child node; the layer's own sprites are kept in its elements list.
    ASSERT_EQ(la->node->ChildCount(), 1u);
    UIPanel* p = PanelOf(la->node->Child(0));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->IsUILayerRoot());
    ASSERT_EQ(p->elements.size(), 2u);
    EXPECT_EQ(p->elements[0]->elementOrder, 20);
    EXPECT_EQ(p->elements[1]->elementOrder, 30);
    UILayer* lb = g_UILayerArray[1];
    EXPECT_EQ(lb->kind, 2);
    EXPECT_FALSE(lb->visible);
    ASSERT_EQ(lb->elements.size(), 1u);
    EXPECT_EQ(lb->elements[0]->elementOrder, 10) << "the next layer numbers from 10 again";
    EXPECT_EQ(UILayer_FindByName("ui_b"), lb);
    EXPECT_EQ(UILayer_FindByName("UI_B"), nullptr) << "names compare exactly";
}

TEST_F(UILayerChunk, StyleValuesReachTheLayoutNodesThroughTheSettersOfTheirUnits) {
    UIPanelSpec p;
    p.name = "box";
    // Lengths are pairs of value and unit, where unit 1 is points, 2 percent and 3 auto: {50, 2}
    // is 50 percent.
    p.width = {50, 2};
    p.height = {0, 3};
    p.minWidth = {10, 3};  // auto is no minimum: ignored
    p.maxHeight = {30, 1};
    // Edges are numbered 0 left, 2 top and 3 bottom. Auto is a real value for a margin, unlike for
    // the minimum width above and the padding below.
    p.margin[2] = {0, 3};  // top margin auto
    p.style.padding[0] = {4, 3};  // padding auto: ignored
    p.style.padding[3] = {6, 1};
    p.positionType = 2;
    p.flexGrow = 2;
    p.clip = true;
    UILayerSpec l;
    l.name = "ui";
    l.style.flexDirection = 2;
    l.style.rowGap = 3;
    l.children = {UIChildSpec::Panel(p)};
    ASSERT_TRUE(LoadLayers({l})) << GameData_FailText();
    FlexNode* root = g_UILayerArray[0]->node;
    EXPECT_EQ(root->style.flexDirection, kFlexFlow_Row);
    EXPECT_EQ(root->style.gap[kFlexGutter_Row].value, 3);
    FlexNode* n = root->Child(0);
    EXPECT_STREQ(FlexpanelNode_Record(n)->name, "box");
    EXPECT_EQ(n->style.width.unit, kFlexUnit_Percent);
    EXPECT_EQ(n->style.width.value, 50);
    EXPECT_EQ(n->style.height.unit, kFlexUnit_Auto);
    // Undefined is what a node has when nothing was set, so the ignored auto left no trace, not
    // even its value 10.
    EXPECT_EQ(n->style.minWidth.unit, kFlexUnit_Undefined);
    EXPECT_EQ(n->style.maxHeight.value, 30);
    EXPECT_EQ(n->style.margin[kFlexEdge_Top].unit, kFlexUnit_Auto);
    EXPECT_EQ(n->style.padding[kFlexEdge_Left].unit, kFlexUnit_Undefined);
    EXPECT_EQ(n->style.padding[kFlexEdge_Bottom].value, 6);
    EXPECT_EQ(n->style.positionType, kFlexPosition_Absolute);
    EXPECT_EQ(n->style.flexGrow, 2);
    // Clipping is no layout style: it is kept on the panel, not on the node.
    EXPECT_TRUE(PanelOf(n)->clip);
}

TEST_F(UILayerChunk, MalformedChunksFailTheLoad) {
    UIPanelSpec p;
    p.children = {UIChildSpec::Element(Sprite())};
    UILayerSpec l;
    l.children = {UIChildSpec::Panel(p)};
    GameDataWriter w;
    UILayerChunk_Add(w, {l});
    std::vector<uint8_t> good = w.Build();
    // The 8 bytes skipped are the chunk's header; the offsets inside the body count from the start
    // of the file, so they index the buffer directly.
    const uint32_t body = w.ChunkOffset("UILR") + 8;
    // body: count, layer offset; the layer record (4 words) and its 19-word properties; then the panel record.
    const uint32_t layerAt = GetU32(good, body + 4);
    // Layer and panel records begin alike: the type at 0, the child count at 8 and the child
    // offsets from 12 on.
    const uint32_t panelAt = GetU32(good, layerAt + 12);
    // Makes sure the offsets really led to a panel record, type 1, before the cases overwrite
    // words relative to it.
    ASSERT_EQ(GetU32(good, panelAt), 1u);
    struct Case {
        const char* name;
        uint32_t at, value;
        const char* failure;
    } cases[] = {
        {"a panel that lists itself", panelAt + 12, panelAt, "nested deeper than"},
        {"a child entry past the file", panelAt + 12, uint32_t(good.size()) + 8, "lies outside the file"},
        {"a layer count past the chunk", body, 1000000, "larger than the chunk"},
        {"child entries past the file", panelAt + 8, 1u << 28, "child entries lie outside the file"},
    };
    for (const Case& c : cases) {
        // Each case starts from the good bytes, so exactly one word is wrong and the failure can
        // be put down to it.
        std::vector<uint8_t> f = good;
        PutU32(f, c.at, c.value);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Load(f)) << c.name;
        testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string(GameData_FailText()).find(c.failure), std::string::npos)
            << c.name << ": " << GameData_FailText();
        // Comes after the failure text is read, and keeps what a failed load left behind from
        // reaching the next one.
        GameData_Reset();
    }
    // The unpatched bytes must load, which shows that the cases failed because of their changed
    // word and that the failures do not block a later load.
    EXPECT_TRUE(Load(good)) << GameData_FailText();
}

// Panel records that list the next one twice: 40 records would stand for 2^40 panels. The chunk holds more
// entries than the file has words, which no tree written once can, and the load fails at once.
TEST_F(UILayerChunk, PanelRecordsSharedAcrossTheTreeFailTheLoad) {
    constexpr int kLevels = 40;
    UIPanelSpec chain;
    // Each round wraps the chain in one more panel, giving 41 with the empty innermost one. The
    // sprite only reserves a second child entry to be overwritten later. Written this way the file
    // stays small, as every panel is stored once.
    for (int i = 0; i < kLevels; ++i) {
        UIPanelSpec outer;
        outer.children = {UIChildSpec::Panel(chain), UIChildSpec::Element(Sprite())};
        chain = outer;
    }
    UILayerSpec l;
    l.children = {UIChildSpec::Panel(chain)};
    GameDataWriter w;
    UILayerChunk_Add(w, {l});
    std::vector<uint8_t> f = w.Build();
    const uint32_t body = w.ChunkOffset("UILR") + 8;
    uint32_t panelAt = GetU32(f, GetU32(f, body + 4) + 12);
    // Each panel's second entry, its sprite, becomes its first: the next panel.
    for (int i = 0; i < kLevels; ++i) {
        // Checked at every level, so that a change in the record layout stops the test here
        // instead of patching some other word.
        ASSERT_EQ(GetU32(f, panelAt), 1u);
        ASSERT_EQ(GetU32(f, panelAt + 8), 2u);
        const uint32_t next = GetU32(f, panelAt + 12);
        // Both entries now name the same record, which doubles the paths at each level: after
        // three levels the next panel is reached 2 x 2 x 2 = 8 ways.
        PutU32(f, panelAt + 16, next);
        panelAt = next;
    }
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Load(f));
    testing::internal::GetCapturedStdout();
    // The chain itself must stay within the nesting limit, or the load would fail with the other
    // message and the entry count would go untested.
    EXPECT_NE(std::string(GameData_FailText()).find("more entries than the file holds"), std::string::npos)
        << GameData_FailText();
}

TEST_F(UILayerChunk, ResettingTheGameDataDropsEveryNodeAndLooksTheStyleKeysUpAgain) {
    UILayerSpec l;
    l.name = "ui";
    ASSERT_TRUE(LoadLayers({l})) << GameData_FailText();
    FlexNode* script = Flexpanel_CreateNode(nullptr);  // a node a script made
    ASSERT_NE(script, nullptr);
    // One is the layer's root node, the other the script's.
    EXPECT_EQ(g_FlexpanelNodeTable.count, 2);
    const uint32_t resets = g_FlexpanelTableResets;
    GameData_Reset();
    EXPECT_EQ(g_FlexpanelNodeTable.count, 0) << "the script's node went with the game data";
    EXPECT_EQ(g_FlexpanelTableResets, resets + 1);
    // The next game's variables number the style keys afresh: a struct read after the reset still finds them.
    ASSERT_TRUE(LoadLayers({l})) << GameData_FailText();
    g_ErrorThrows = true;
    // A new node is needed, since the reset dropped the one that script points to.
    FlexNode* n = Flexpanel_CreateNode(nullptr);
    RValue s = RValue_Undefined();
    Struct_NewPlain(&s)->SetReal("width", 40);
    EXPECT_TRUE(FlexpanelNodeFromStruct(n, &s)) << FlexpanelLastError;
    EXPECT_EQ(n->style.width.value, 40);
    RValue_Free(&s);
    g_ErrorThrows = false;
}

} // namespace
