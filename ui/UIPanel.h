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

class UIChildPanel : public UIPanel {
  public:
    UIChildPanel() = default;
};
