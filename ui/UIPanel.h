#pragma once
// The panel objects of UI layers: every panel owns one flexpanel layout node (its record names the panel) and an
// ordered list of element holders. A UILayer is the root panel of its tree, a UIChildPanel any panel below it.
#include <cstdint>
#include <vector>

struct FlexNode;
class UIPanelElement;

class UIPanel {
  public:
    FlexNode* node = nullptr;  // owned by the node table
    std::vector<UIPanelElement*> elements;  // owned, in record order
    bool clip = false;

    virtual ~UIPanel();
    virtual bool IsUILayerRoot() const { return false; }
};

// A length of the game data: value, then unit (0 undefined, 1 point, 2 percent, 3 auto).
struct StyleLength {
    float value = 0;
    uint32_t unit = 0;
};

class UIChildPanel : public UIPanel {
  public:
    // width, height, minWidth, minHeight, maxWidth, maxHeight, left, right, top, bottom, marginLeft,
    // marginRight, marginTop, marginBottom.
    StyleLength lengths[14];
    int32_t positionType = 0, alignSelf = 0;
    float flexGrow = 0, flexShrink = 0;
};
