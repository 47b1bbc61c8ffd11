// The layout kit: a table of small trees whose boxes were worked out by hand from the flex-box rules, and the
// kit's refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/FlexLayout.h"

namespace {

// Builds small flex trees, runs the layout and compares the computed boxes with numbers worked out
// by hand. Each table entry pairs a builder with its expected boxes, and one parameterised test
// runs the entries by index. The builders add children through a helper that also records them in
// a list, so tree order, list order and expected order agree. Separate tests cover measured
// leaves, refused calls and a chain deep enough to need the measure cache. Nodes are freed one by
// one, because freeing a parent does not free its children.
struct Box {
    float left, top, width, height;
};

// The expected list must hold one box for the root plus one for each child that build makes. A NAN
// width or height leaves that axis without a limit.
struct LayoutCase {
    const char* name;
    float width, height;  // available size
    uint8_t direction;
    std::function<void(FlexNode* root, std::vector<FlexNode*>& kids)> build;
    std::vector<Box> expected;  // root first, then the children in the order build made them
};

// Appends at the current child count, so a child's index in the tree equals its index in kids. The
// caller frees the node through kids.
FlexNode* Kid(FlexNode* parent, std::vector<FlexNode*>& kids) {
    FlexNode* n = FlexNode_New();
    parent->InsertChild(n, parent->ChildCount());
    kids.push_back(n);
    return n;
}

// NAN leaves that dimension unset, so stretching, growing or content can still decide it.
void Size(FlexNode* n, float w, float h) {
    if (!std::isnan(w)) n->SetLength(&FlexStyle::width, w, kFlexUnit_Point);
    if (!std::isnan(h)) n->SetLength(&FlexStyle::height, h, kFlexUnit_Point);
}

void Row(FlexNode* n) { n->SetEnum(&FlexStyle::flexDirection, kFlexFlow_Row); }

const std::vector<LayoutCase>& Cases() {
    // A function-local static is built on the first call, so the table is ready when the suite is
    // instantiated during static initialisation, and the returned reference stays valid.
    static const std::vector<LayoutCase> cases = {
        {"ColumnStacksAndStretches", 100, 100, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) { Size(Kid(r, k), NAN, 10); Size(Kid(r, k), NAN, 20); },
         {{0, 0, 100, 100}, {0, 0, 100, 10}, {0, 10, 100, 20}}},
        {"RowGrowSharesFreeSpace", 100, 50, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             Row(r);
             // Neither child has a width, so both start from 0 and the whole 100 is shared 1:3,
             // giving 25 and 75. The height of 50 comes from stretching.
             Kid(r, k)->SetNumber(&FlexStyle::flexGrow, 1);
             Kid(r, k)->SetNumber(&FlexStyle::flexGrow, 3);
         },
         {{0, 0, 100, 50}, {0, 0, 25, 50}, {25, 0, 75, 50}}},
        {"ShrinkByBasisAndFactor", 100, 10, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             Row(r);
             FlexNode* a = Kid(r, k);
             Size(a, 100, NAN);
             a->SetNumber(&FlexStyle::flexShrink, 1);
             FlexNode* b = Kid(r, k);
             Size(b, 50, NAN);
             // The first child gives up 33.3 and ends at 66.7, the second gives up 16.7 and ends
             // at 100. The shared edge rounds to 67, hence widths of 67 and 33.
             b->SetNumber(&FlexStyle::flexShrink, 1);
         },
         // 50 too much, taken 2:1 by the scaled factors 100 and 50.
         {{0, 0, 100, 10}, {0, 0, 67, 10}, {67, 0, 33, 10}}},
        {"MaxWidthFreezesAndTheRestTakesTheSpace", 100, 10, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             Row(r);
             FlexNode* a = Kid(r, k);
             a->SetNumber(&FlexStyle::flexGrow, 1);
             // Equal growth would give 50 each. The cap holds this child at 20, and the 30 it
             // cannot take goes to its sibling, which ends at 80.
             a->SetLength(&FlexStyle::maxWidth, 20, kFlexUnit_Point);
             Kid(r, k)->SetNumber(&FlexStyle::flexGrow, 1);
         },
         {{0, 0, 100, 10}, {0, 0, 20, 10}, {20, 0, 80, 10}}},
        {"JustifySpaceBetweenAndAlignCenter", 100, 40, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             Row(r);
             // The children use 30 of 100, so the spare 70 makes two gaps of 35: the second starts
             // at 10 + 35 = 45, the third at 45 + 10 + 35 = 90.
             r->SetEnum(&FlexStyle::justifyContent, kFlexJustify_SpaceBetween);
             // Each child is centred by its own height in 40: (40 - 10) / 2 = 15 and (40 - 20) / 2
             // = 10.
             r->SetEnum(&FlexStyle::alignItems, kFlexAlign_Center);
             Size(Kid(r, k), 10, 10);
             Size(Kid(r, k), 10, 20);
             Size(Kid(r, k), 10, 10);
         },
         {{0, 0, 100, 40}, {0, 15, 10, 10}, {45, 10, 10, 20}, {90, 15, 10, 10}}},
        {"PaddingBorderMarginAndGap", 100, 100, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             Row(r);
             r->SetEdge(&FlexStyle::padding, kFlexEdge_All, 5, kFlexUnit_Point);
             // The border adds to the padding on the left side only, so content starts at x 5 + 2
             // = 7 but at y 5.
             r->SetEdge(&FlexStyle::border, kFlexEdge_Left, 2, kFlexUnit_Point);
             // The column gutter separates neighbours along a row: the second child starts at 7 +
             // 10 + 4 = 21.
             r->SetGap(kFlexGutter_Column, 4);
             r->SetEnum(&FlexStyle::alignItems, kFlexAlign_FlexStart);
             FlexNode* a = Kid(r, k);
             Size(a, 10, 10);
             // The margin moves only this child down, to 5 + 3 = 8; its sibling stays at 5.
             a->SetEdge(&FlexStyle::margin, kFlexEdge_Top, 3, kFlexUnit_Point);
             Size(Kid(r, k), 10, 10);
         },
         {{0, 0, 100, 100}, {7, 8, 10, 10}, {21, 5, 10, 10}}},
        {"WrapMakesLinesAndAlignContentCenters", 50, 100, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             Row(r);
             r->SetEnum(&FlexStyle::flexWrap, kFlexWrap_Wrap);
             r->SetEnum(&FlexStyle::alignContent, kFlexAlign_Center);
             r->SetEnum(&FlexStyle::alignItems, kFlexAlign_FlexStart);
             // Two children take 40 of the 50, and a third would need 60, so it starts a second
             // line.
             for (int i = 0; i < 3; ++i) Size(Kid(r, k), 20, 10);
         },
         // Two lines of 10 in 100: 80 spare, 40 above.
         {{0, 0, 50, 100}, {0, 40, 20, 10}, {20, 40, 20, 10}, {0, 50, 20, 10}}},
        {"RowReverseAndRightToLeft", 100, 10, kFlexDirection_RTL,
         [](FlexNode* r, auto& k) {
             Row(r);
             // Right to left, a plain row starts at the right edge: this child lands at 100 - 10 =
             // 90 and the next at 90 - 20 = 70.
             Size(Kid(r, k), 10, 10);
             Size(Kid(r, k), 20, 10);
         },
         {{0, 0, 100, 10}, {90, 0, 10, 10}, {70, 0, 20, 10}}},
        {"PercentagesOfTheContainer", 200, 100, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             FlexNode* a = Kid(r, k);
             a->SetLength(&FlexStyle::width, 50, kFlexUnit_Percent);
             a->SetLength(&FlexStyle::height, 25, kFlexUnit_Percent);
             // Width and left margin are shares of the container's width of 200, giving 100 and
             // 20; the height is a share of its height, 25 of 100.
             a->SetEdge(&FlexStyle::margin, kFlexEdge_Left, 10, kFlexUnit_Percent);
         },
         {{0, 0, 200, 100}, {20, 0, 100, 25}}},
        {"AbsoluteAndRelativeOffsets", 100, 100, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             FlexNode* a = Kid(r, k);
             // An absolute child takes no room in the flow, so its sibling is placed from y 0. Its
             // own box is measured from the far edges: 100 - 10 - 20 = 70 and 100 - 5 - 20 = 75.
             a->SetEnum(&FlexStyle::positionType, kFlexPosition_Absolute);
             a->SetEdge(&FlexStyle::position, kFlexEdge_Right, 10, kFlexUnit_Point);
             a->SetEdge(&FlexStyle::position, kFlexEdge_Bottom, 5, kFlexUnit_Point);
             Size(a, 20, 20);
             FlexNode* b = Kid(r, k);
             Size(b, 10, 10);
             // For a child still in the flow the offsets shift it from its normal place, here from
             // 0, 0 to 3, 4.
             b->SetEdge(&FlexStyle::position, kFlexEdge_Left, 3, kFlexUnit_Point);
             b->SetEdge(&FlexStyle::position, kFlexEdge_Top, 4, kFlexUnit_Point);
         },
         {{0, 0, 100, 100}, {70, 75, 20, 20}, {3, 4, 10, 10}}},
        {"AspectRatioAndMinHeight", 100, 100, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             r->SetEnum(&FlexStyle::alignItems, kFlexAlign_FlexStart);
             FlexNode* a = Kid(r, k);
             Size(a, 40, NAN);
             // The ratio is width over height, so a width of 40 gives a height of 20.
             a->SetNumber(&FlexStyle::aspectRatio, 2);
             FlexNode* b = Kid(r, k);
             // Without content the height would be 0; the minimum raises it to 30.
             b->SetLength(&FlexStyle::minHeight, 30, kFlexUnit_Point);
             Size(b, 10, NAN);
         },
         {{0, 0, 100, 100}, {0, 0, 40, 20}, {0, 20, 10, 30}}},
        {"AutoMarginsCentre", 100, 100, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             Row(r);
             FlexNode* a = Kid(r, k);
             Size(a, 20, 20);
             // The spare 80 on each axis is split between the two opposite auto margins, 40 on
             // each side.
             for (uint8_t e : {kFlexEdge_Left, kFlexEdge_Right, kFlexEdge_Top, kFlexEdge_Bottom})
                 a->SetEdge(&FlexStyle::margin, e, 0, kFlexUnit_Auto);
         },
         {{0, 0, 100, 100}, {40, 40, 20, 20}}},
        {"ContentSizedRootWithoutConstraints", NAN, NAN, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             // With no available size the root wraps its content: the widest child 30 plus 4 is
             // 34, and the heights 10 + 5 plus 4 make 19.
             r->SetEdge(&FlexStyle::padding, kFlexEdge_All, 2, kFlexUnit_Point);
             Size(Kid(r, k), 30, 10);
             Size(Kid(r, k), 10, 5);
         },
         {{0, 0, 34, 19}, {2, 2, 30, 10}, {2, 12, 10, 5}}},
        {"DisplayNoneTakesNoSpace", 100, 100, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             FlexNode* a = Kid(r, k);
             Size(a, 10, 10);
             // The set size is ignored: the node reports an empty box and its sibling starts at y
             // 0.
             a->SetEnum(&FlexStyle::display, kFlexDisplay_None);
             Size(Kid(r, k), 10, 10);
         },
         {{0, 0, 100, 100}, {0, 0, 0, 0}, {0, 0, 10, 10}}},
        {"FractionsRoundToWholeUnitsWithoutGaps", 100, 10, kFlexDirection_LTR,
         [](FlexNode* r, auto& k) {
             Row(r);
             // Each share is 33.3. The edges at 33.3 and 66.7 round to 33 and 67, and the widths
             // are the distances between rounded edges, so the middle one is 34 and the sum stays
             // 100.
             for (int i = 0; i < 3; ++i) Kid(r, k)->SetNumber(&FlexStyle::flexGrow, 1);
         },
         {{0, 0, 100, 10}, {0, 0, 33, 10}, {33, 0, 34, 10}, {67, 0, 33, 10}}},
    };
    return cases;
}

class FlexLayoutCases : public ::testing::TestWithParam<size_t> {};

TEST_P(FlexLayoutCases, BoxesMatchTheHandWorkedLayout) {
    const LayoutCase& c = Cases()[GetParam()];
    FlexNode* root = FlexNode_New();
    std::vector<FlexNode*> kids;
    c.build(root, kids);
    FlexNode_CalculateLayout(root, c.width, c.height, c.direction);
    std::vector<FlexNode*> all{root};
    all.insert(all.end(), kids.begin(), kids.end());
    // Stops here on a count mismatch, since the loop indexes expected by node number.
    ASSERT_EQ(all.size(), c.expected.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const FlexComputed& l = all[i]->layout;
        const Box& b = c.expected[i];
        // Exact float comparison works because the layout rounds boxes to whole units.
        EXPECT_EQ(l.left, b.left) << c.name << " node " << i;
        EXPECT_EQ(l.top, b.top) << c.name << " node " << i;
        EXPECT_EQ(l.width, b.width) << c.name << " node " << i;
        EXPECT_EQ(l.height, b.height) << c.name << " node " << i;
    }
    for (FlexNode* k : kids) FlexNode_Free(k);
    FlexNode_Free(root);
}

// Case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, FlexLayoutCases, ::testing::Range<size_t>(0, Cases().size()),
                         [](const auto& info) { return std::string(Cases()[info.param].name); });

FlexSize MeasureText(FlexNode*, float width, int32_t widthMode, float, int32_t) {
    // 60 wide on one line, wrapping to two lines of 12 when squeezed.
    if (widthMode != kFlexMeasure_Undefined && width < 60) return {width, 24};
    return {60, 12};
}

TEST(FlexLayout, MeasureFunctionsSizeLeavesWithinTheirLimits) {
    FlexNode* root = FlexNode_New();
    // Without this the leaf would be stretched across the root instead of keeping its measured
    // width.
    root->SetEnum(&FlexStyle::alignItems, kFlexAlign_FlexStart);
    FlexNode* leaf = FlexNode_New();
    leaf->SetMeasureFunc(MeasureText);
    root->InsertChild(leaf, 0);
    FlexNode_CalculateLayout(root, 200, 100, kFlexDirection_LTR);
    EXPECT_EQ(leaf->layout.width, 60);
    EXPECT_EQ(leaf->layout.height, 12);
    // Nothing was marked dirty since the first pass; the narrower available width alone must lead
    // to a new measurement.
    FlexNode_CalculateLayout(root, 40, 100, kFlexDirection_LTR);
    EXPECT_EQ(leaf->layout.width, 40);
    EXPECT_EQ(leaf->layout.height, 24);
    root->RemoveChild(leaf);
    EXPECT_TRUE(std::isnan(leaf->layout.width)) << "a removed child loses its computed layout";
    FlexNode_Free(leaf);
    FlexNode_Free(root);
}

TEST(FlexLayout, RefusesWhatTheKitCannotTake) {
    FlexNode* a = FlexNode_New();
    FlexNode* b = FlexNode_New();
    FlexNode* c = FlexNode_New();
    a->InsertChild(c, 0);
    // A node has one owner at a time, and c already belongs to a.
    EXPECT_THROW(b->InsertChild(c, 0), FlexError);
    try {
        a->SetMeasureFunc(MeasureText);
        ADD_FAILURE();
    } catch (const FlexError& e) {
        EXPECT_STREQ(e.what(), "Cannot set measure function: Nodes with measure functions cannot have children.");
    }
    b->SetMeasureFunc(MeasureText);
    FlexNode* d = FlexNode_New();
    // The same rule from the other side: a node with a measure function takes no children.
    EXPECT_THROW(b->InsertChild(d, 0), FlexError);
    // Only a node with a measure function may be marked dirty by hand: a has none and throws, b
    // has one and does not.
    EXPECT_THROW(a->MarkDirty(), FlexError);
    b->MarkDirty();
    // Freeing a parent leaves its child alive as a root.
    FlexNode_Free(a);
    EXPECT_EQ(c->owner, nullptr);
    // Lengths that are not finite become undefined; auto keeps its unit.
    c->SetLength(&FlexStyle::width, INFINITY, kFlexUnit_Point);
    EXPECT_EQ(c->style.width.unit, kFlexUnit_Undefined);
    c->SetLength(&FlexStyle::width, 5, kFlexUnit_Auto);
    EXPECT_EQ(c->style.width.unit, kFlexUnit_Auto);
    // Cleared by hand, so that the next write is the only thing that could set the flag again.
    c->dirty = false;
    c->SetEnum(&FlexStyle::alignItems, c->style.alignItems);
    EXPECT_FALSE(c->dirty) << "writing the value a node holds leaves it clean";
    for (FlexNode* n : {b, c, d}) FlexNode_Free(n);
}

} // namespace

namespace {

TEST(FlexLayout, DeepTreesAreMeasuredOncePerConstraint) {
    // Each level measures its child for the flex basis and the cross size before laying it out: without the
    // measure cache a chain of 60 would take 3^60 steps.
    std::vector<FlexNode*> chain{FlexNode_New()};
    for (int i = 0; i < 60; ++i) {
        FlexNode* n = FlexNode_New();
        n->SetEdge(&FlexStyle::padding, kFlexEdge_Left, 1, kFlexUnit_Point);
        // Alternating directions make one level's main axis the next level's cross axis, so both
        // kinds of measurement occur down the chain.
        if (i % 2) n->SetEnum(&FlexStyle::flexDirection, kFlexFlow_Row);
        chain.back()->InsertChild(n, 0);
        chain.push_back(n);
    }
    chain.back()->SetLength(&FlexStyle::height, 7, kFlexUnit_Point);
    // The height is unlimited and the padding is only horizontal, so the last node's 7 must reach
    // the root unchanged.
    FlexNode_CalculateLayout(chain[0], 200, NAN, kFlexDirection_LTR);
    EXPECT_EQ(chain[0]->layout.height, 7);
    EXPECT_EQ(chain.back()->layout.height, 7);
    for (FlexNode* n : chain) FlexNode_Free(n);
}

} // namespace
