#pragma once
// Flex placement properties of one panel element and the anchor point they give inside a panel rectangle.
#include <cstdint>

enum FlexAnchor : int32_t {
    kFlexAnchor_TopLeft = 0, kFlexAnchor_TopCentre = 1, kFlexAnchor_TopRight = 2, kFlexAnchor_MiddleLeft = 3,
    kFlexAnchor_MiddleCentre = 4, kFlexAnchor_MiddleRight = 5, kFlexAnchor_BottomLeft = 6,
    kFlexAnchor_BottomCentre = 7, kFlexAnchor_BottomRight = 8, kFlexAnchor_Custom = 9
};

struct UIElementFlex {
    bool visible = true;
    int32_t anchor = kFlexAnchor_TopLeft;
    bool stretchWidth = false, stretchHeight = false;
    bool tileHorizontal = false, tileVertical = false;
    bool stretchKeepAspect = false;
};

// The point of the rectangle (x1, y1, x2, y2; right and bottom inclusive) that the anchor names, plus the offset;
// Custom (and any larger value) gives the offset alone.
void UIElement_AnchorPoint(const float rect[4], float offsetX, float offsetY, const UIElementFlex& flex, float* x,
                           float* y);
