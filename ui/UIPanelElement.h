#pragma once
// The element holders of UI panels: each describes one thing a panel shows (an instance, a sequence, a sprite or a
// text) by its element order, the id of the layer element it made (-1 while none) and its placement properties.
#include <cstdint>

#include "ui/UIElementFlex.h"

struct CLayer;
struct FlexNode;
struct RValue;

class UIPanelElement {
  public:
    int32_t elementOrder = 0;
    int32_t elementId = -1;
    UIElementFlex flex;

    virtual ~UIPanelElement() = default;
    virtual void CreateLayerElement(CLayer* layer, bool runEvents) = 0;
    virtual void Measure(FlexNode* node, float availableWidth, float availableHeight, float* width,
                         float* height) = 0;
    virtual void Place(const float rect[4], const float clip[4], bool clipEnabled) = 0;
    virtual void ToStruct(RValue* result) = 0;
};
