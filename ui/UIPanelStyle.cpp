// The style values of the game data's UI panels applied to their layout nodes: each length goes to the kit's
// setter of its unit (a unit a property does not take, or above 3, is not applied), enumerations as 8-bit values.
#include <cstring>

#include "ui/FlexLayout.h"
#include "ui/UILayer.h"

namespace {

float F32(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Which units a property takes: undefined is never applied; auto only where the kit has an auto setter.
void ApplyLength(FlexNode* n, FlexLength FlexStyle::*field, const StyleLength& l, bool takesAuto) {
    if (l.unit == kFlexUnit_Point || l.unit == kFlexUnit_Percent) n->SetLength(field, l.value, uint8_t(l.unit));
    else if (l.unit == kFlexUnit_Auto && takesAuto) n->SetLength(field, NAN, kFlexUnit_Auto);
}

void ApplyEdge(FlexNode* n, FlexLength (FlexStyle::*field)[kFlexEdgeCount], uint8_t edge, const StyleLength& l,
               bool takesAuto) {
    if (l.unit == kFlexUnit_Point || l.unit == kFlexUnit_Percent) n->SetEdge(field, edge, l.value, uint8_t(l.unit));
    else if (l.unit == kFlexUnit_Auto && takesAuto) n->SetEdge(field, edge, NAN, kFlexUnit_Auto);
}

} // namespace

void Flexpanel_ApplyStyleStruct(const PanelStyleBlock& s, FlexNode* n) {
    const uint32_t* w = s.words;
    n->SetEnum(&FlexStyle::alignItems, uint8_t(w[0]));
    n->SetEnum(&FlexStyle::flexDirection, uint8_t(w[1]));
    n->SetEnum(&FlexStyle::flexWrap, uint8_t(w[2]));
    n->SetEnum(&FlexStyle::alignContent, uint8_t(w[3]));
    n->SetGap(kFlexGutter_Row, F32(w[4]));
    n->SetGap(kFlexGutter_Column, F32(w[5]));
    const uint8_t edges[4] = {kFlexEdge_Left, kFlexEdge_Right, kFlexEdge_Top, kFlexEdge_Bottom};
    for (int i = 0; i < 4; ++i)
        ApplyEdge(n, &FlexStyle::padding, edges[i], StyleLength{F32(w[6 + 2 * i]), w[7 + 2 * i]}, false);
    n->SetEnum(&FlexStyle::justifyContent, uint8_t(w[14]));
    n->SetEnum(&FlexStyle::direction, uint8_t(w[15]));
}

void UIChildPanel_ApplyStyle(const UIChildPanel& p, FlexNode* n) {
    const StyleLength* l = p.lengths;
    ApplyLength(n, &FlexStyle::width, l[0], true);
    ApplyLength(n, &FlexStyle::height, l[1], true);
    ApplyLength(n, &FlexStyle::minWidth, l[2], false);
    ApplyLength(n, &FlexStyle::minHeight, l[3], false);
    ApplyLength(n, &FlexStyle::maxWidth, l[4], false);
    ApplyLength(n, &FlexStyle::maxHeight, l[5], false);
    ApplyEdge(n, &FlexStyle::position, kFlexEdge_Left, l[6], false);
    ApplyEdge(n, &FlexStyle::position, kFlexEdge_Right, l[7], false);
    ApplyEdge(n, &FlexStyle::position, kFlexEdge_Top, l[8], false);
    ApplyEdge(n, &FlexStyle::position, kFlexEdge_Bottom, l[9], false);
    n->SetEnum(&FlexStyle::positionType, uint8_t(p.positionType));
    n->SetEnum(&FlexStyle::alignSelf, uint8_t(p.alignSelf));
    ApplyEdge(n, &FlexStyle::margin, kFlexEdge_Left, l[10], true);
    ApplyEdge(n, &FlexStyle::margin, kFlexEdge_Right, l[11], true);
    ApplyEdge(n, &FlexStyle::margin, kFlexEdge_Top, l[12], true);
    ApplyEdge(n, &FlexStyle::margin, kFlexEdge_Bottom, l[13], true);
    n->SetNumber(&FlexStyle::flexGrow, p.flexGrow);
    n->SetNumber(&FlexStyle::flexShrink, p.flexShrink);
}
