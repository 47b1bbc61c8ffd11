#pragma once
// The layout kit: a flex-box layout engine for the flex panels. A tree of FlexNode objects with their style
// (direction, wrap, justify and align, grow/shrink/basis, margins, padding, borders, gaps, relative and absolute
// positions, minimum and maximum sizes, percentages, aspect ratio) is laid out by FlexNode_CalculateLayout;
// every node then holds its computed box relative to its owner, rounded to whole units.
//
//   FlexNode* root = FlexNode_New();
//   root->SetWidth(100, kFlexUnit_Point);
//   FlexNode* child = FlexNode_New();
//   child->SetFlexGrow(1);
//   root->InsertChild(child, 0);
//   FlexNode_CalculateLayout(root, NAN, NAN, kFlexDirection_LTR);   // child: 100 wide, at (0, 0)
//
// Misuse that the kit refuses (a child that already has an owner, a measure function on a node with children)
// throws FlexError with the kit's message.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

enum : uint8_t { kFlexUnit_Undefined = 0, kFlexUnit_Point = 1, kFlexUnit_Percent = 2, kFlexUnit_Auto = 3 };
enum : uint8_t {
    kFlexEdge_Left = 0, kFlexEdge_Top = 1, kFlexEdge_Right = 2, kFlexEdge_Bottom = 3, kFlexEdge_Start = 4,
    kFlexEdge_End = 5, kFlexEdge_Horizontal = 6, kFlexEdge_Vertical = 7, kFlexEdge_All = 8, kFlexEdgeCount = 9
};
enum : uint8_t { kFlexGutter_Column = 0, kFlexGutter_Row = 1, kFlexGutter_All = 2, kFlexGutterCount = 3 };
enum : uint8_t { kFlexDirection_Inherit = 0, kFlexDirection_LTR = 1, kFlexDirection_RTL = 2 };
enum : uint8_t { kFlexFlow_Column = 0, kFlexFlow_ColumnReverse = 1, kFlexFlow_Row = 2, kFlexFlow_RowReverse = 3 };
enum : uint8_t {
    kFlexJustify_FlexStart = 0, kFlexJustify_Center = 1, kFlexJustify_FlexEnd = 2, kFlexJustify_SpaceBetween = 3,
    kFlexJustify_SpaceAround = 4, kFlexJustify_SpaceEvenly = 5
};
enum : uint8_t {
    kFlexAlign_Auto = 0, kFlexAlign_FlexStart = 1, kFlexAlign_Center = 2, kFlexAlign_FlexEnd = 3,
    kFlexAlign_Stretch = 4, kFlexAlign_SpaceBetween = 6, kFlexAlign_SpaceAround = 7, kFlexAlign_SpaceEvenly = 8
};
enum : uint8_t { kFlexPosition_Static = 0, kFlexPosition_Relative = 1, kFlexPosition_Absolute = 2 };
enum : uint8_t { kFlexWrap_NoWrap = 0, kFlexWrap_Wrap = 1, kFlexWrap_WrapReverse = 2 };
enum : uint8_t { kFlexDisplay_Flex = 0, kFlexDisplay_None = 1 };
// Measure modes of a measure function.
enum : int32_t { kFlexMeasure_Undefined = 0, kFlexMeasure_Exactly = 1, kFlexMeasure_AtMost = 2 };

struct FlexError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct FlexLength {
    float value = NAN;
    uint8_t unit = kFlexUnit_Undefined;
};

struct FlexSize {
    float width, height;
};

struct FlexNode;
typedef FlexSize (*FlexMeasureFunc)(FlexNode* node, float width, int32_t widthMode, float height,
                                    int32_t heightMode);

struct FlexStyle {
    uint8_t direction = kFlexDirection_Inherit;
    uint8_t flexDirection = kFlexFlow_Column;
    uint8_t justifyContent = kFlexJustify_FlexStart;
    uint8_t alignContent = kFlexAlign_FlexStart;
    uint8_t alignItems = kFlexAlign_Stretch;
    uint8_t alignSelf = kFlexAlign_Auto;
    uint8_t positionType = kFlexPosition_Relative;
    uint8_t flexWrap = kFlexWrap_NoWrap;
    uint8_t display = kFlexDisplay_Flex;
    float flex = NAN, flexGrow = NAN, flexShrink = NAN, aspectRatio = NAN;
    FlexLength flexBasis{NAN, kFlexUnit_Auto};
    // Width and height start undefined, which the layout treats as auto; a script reads unit 0 until it sets one.
    FlexLength width, height;
    FlexLength minWidth, minHeight, maxWidth, maxHeight;
    FlexLength margin[kFlexEdgeCount], padding[kFlexEdgeCount], position[kFlexEdgeCount];
    FlexLength border[kFlexEdgeCount];
    FlexLength gap[kFlexGutterCount];
};

// The computed box: position and size relative to the owner, per physical edge (left, top, right, bottom).
struct FlexComputed {
    float left = 0, top = 0, right = 0, bottom = 0;
    float width = NAN, height = NAN;
    float margin[4] = {}, border[4] = {}, padding[4] = {};
    uint8_t direction = kFlexDirection_Inherit;
    bool hadOverflow = false;
};

struct FlexNode {
    FlexStyle style;
    FlexComputed layout;
    FlexNode* owner = nullptr;
    std::vector<FlexNode*> children;
    FlexMeasureFunc measure = nullptr;
    void* context = nullptr;
    bool dirty = true;
    // Sizes measured during one layout calculation, by the constraints they were measured for: without them a
    // deep tree would be measured again at every level above it.
    struct MeasureEntry {
        uint32_t generation = 0;
        float w, h, ownerW, ownerH;
        int32_t wm, hm;
        uint8_t dir;
        FlexSize size;
    };
    MeasureEntry measured[16];
    uint8_t measuredNext = 0;

    // Children.
    void InsertChild(FlexNode* child, size_t index);  // throws FlexError
    void RemoveChild(FlexNode* child);
    void RemoveAllChildren();
    size_t ChildCount() const { return children.size(); }
    FlexNode* Child(size_t i) const { return i < children.size() ? children[i] : nullptr; }

    void SetMeasureFunc(FlexMeasureFunc f);  // throws FlexError when the node has children
    void MarkDirty();                         // throws FlexError unless a leaf with a measure function
    void MarkDirtyAndPropagate();

    // Style writes; each marks the node (and its owners) dirty when the value changes. A NaN or infinite length
    // becomes undefined.
    void SetEnum(uint8_t FlexStyle::*field, uint8_t value);
    void SetNumber(float FlexStyle::*field, float value);
    void SetLength(FlexLength FlexStyle::*field, float value, uint8_t unit);
    void SetEdge(FlexLength (FlexStyle::*field)[kFlexEdgeCount], uint8_t edge, float value, uint8_t unit);
    void SetGap(uint8_t gutter, float points);
};

// A new node with the default style on the shared configuration (web defaults off, whole-unit rounding).
FlexNode* FlexNode_New();
// Frees a node: it leaves its owner, its children stay alive without an owner.
void FlexNode_Free(FlexNode* node);
// Lays out the tree below root in the available size (NaN: unconstrained) for the direction.
void FlexNode_CalculateLayout(FlexNode* root, float availableWidth, float availableHeight, uint8_t direction);

// Style values as the kit applies them: the effective grow and shrink factors.
float FlexNode_ResolvedGrow(const FlexNode* node);
float FlexNode_ResolvedShrink(const FlexNode* node);
