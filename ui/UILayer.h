#pragma once
// UI layers as the layer built-ins reach them: the UI layer that owns a room layer (its x and y offsets), the root
// flex-panel node of a UI layer of a name, laying a UI layer out again, and the text records of its text elements.
#include <cstdint>

struct CLayer;

// The x and y offsets of the UI layer whose room layer this is; false when none owns it.
bool UILayer_Offsets(const CLayer* layer, float** x, float** y);
// The flex-panel handle of the root node of the UI layer of that name (exact); false when there is none.
bool UILayer_RootNode(const char* name, int32_t* handle);
// Lays the UI layer of that name out again for the layer type (2 view space, 4 GUI space); none: nothing.
void UILayer_LayoutByName(const char* name, uint32_t layerType);
// Field 0 x, 1 y, 2 xscale, 3 yscale of a text element's UI text record, or null.
float* UITextEntry_Field(void* entry, int32_t field);

struct FlexNode;
// A node just inserted under parent joins the parent's UI layer: panels, element orders and layer elements for
// its subtree, and the UI layer is laid out again. Nothing when either node has no panel.
void UILayer_TakeInsertedChild(FlexNode* parent, FlexNode* child);
// Lays out the UI layer that the node belongs to (its first owner whose panel is a UI layer's root); nothing for
// a node outside UI layers.
void UILayer_LayoutForNode(FlexNode* node);
