/*
 * Frees a panel's element holders along with it and computes where an element's anchor falls in a
 * panel rectangle.
 */
#include "ui/UIPanel.h"

#include "ui/UIPanelElement.h"

UIPanel::~UIPanel() {
    for (UIPanelElement* e : elements) delete e;
    elements.clear();
}

void UIElement_AnchorPoint(const float r[4], float offsetX, float offsetY, const UIElementFlex& flex, float* x,
                           float* y) {
    float px = 0, py = 0;
    // Anchors count row by row: 5 gives column 2, row 1, the middle of the right edge. Anchor 9
    // skips this, leaving the bare offsets.
    if (flex.anchor >= 0 && flex.anchor <= 8) {
        const int col = flex.anchor % 3, row = flex.anchor / 3;
        px = col == 0 ? r[0] : col == 1 ? r[0] + (r[2] - r[0] + 1) * 0.5f : r[2];
        py = row == 0 ? r[1] : row == 1 ? r[1] + (r[3] - r[1] + 1) * 0.5f : r[3];
    }
    *x = px + offsetX;
    *y = py + offsetY;
}
