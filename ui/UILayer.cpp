#include "ui/UILayer.h"

// The UILR chunk is not read yet: there are no UI layers, and no text element has a UI text record.
bool UILayer_Offsets(const CLayer*, float**, float**) { return false; }
bool UILayer_RootNode(const char*, int32_t*) { return false; }
void UILayer_LayoutByName(const char*, uint32_t) {}
float* UITextEntry_Field(void*, int32_t) { return nullptr; }
void UILayer_TakeInsertedChild(FlexNode*, FlexNode*) {}
void UILayer_LayoutForNode(FlexNode*) {}
