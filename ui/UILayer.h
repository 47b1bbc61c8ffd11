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

#include <vector>

#include "ui/UIPanel.h"

struct ChunkView;

enum UILayerKind : int32_t { kUILayerKind_GUI = 1, kUILayerKind_View = 2 };

// The 16 words of a container style (alignItems, flexDirection, flexWrap, alignContent, row gap, column gap, the
// four paddings as value and unit, justifyContent, direction), as stored in the game data.
struct PanelStyleBlock {
    uint32_t words[16] = {};
};

class UILayer : public UIPanel {
  public:
    char* name = nullptr;  // owned
    int32_t kind = 0;
    bool visible = true;
    PanelStyleBlock style;
    CLayer* roomLayer = nullptr;  // a room's layer: valid only while RoomLayer() gives it
    int32_t roomLayerId = -1;
    float x = 0, y = 0;  // layer_x and layer_y, added during layout

    ~UILayer() override;
    bool IsUILayerRoot() const override { return true; }
    // The room layer made for this UI layer while the current room holds it; null before it is made, once the game
    // destroyed it (its record may already serve another layer), and while another room holds it.
    CLayer* RoomLayer() const;
    // Makes the room layer (type 4 for GUI space, 2 for view space) at the depth and the elements on it.
    virtual void CreateRoomLayer(int32_t depth);
    // Lays the tree out in the rectangle {x1, y1, x2, y2} when the room layer exists, is visible and has the type,
    // and places every element.
    virtual void Layout(const float rect[4], uint32_t layerType);
};

// Every UI layer of the game in chunk order.
extern std::vector<UILayer*> g_UILayerArray;
// Set by the first room start, which gives the UI layers their room layers.
extern bool g_UIRoomLayersMade;

bool UILayer_LoadChunk(const ChunkView& chunk);
void UILayer_RegisterChunk();
// The first UI layer of that exact name, or null.
UILayer* UILayer_FindByName(const char* name);
// The rectangle in which view-space UI layers are laid out outside the drawing.
void UILayer_GetLayoutRect(float rect[4]);
// The first room start: room layers for every UI layer (depth 1, 2, 3 ...), then their layout.
void UILayer_FirstRoomStart();
// Lays out every UI layer of the type (4 GUI space in the rectangle, 2 view space) as the drawing needs them.
void UILayer_LayoutAll(const float rect[4], uint32_t layerType);
// Frees every UI layer (the game data is freed).
void UILayer_FreeAll();

// Style application: a container style block, and the element/panel passes.
void Flexpanel_ApplyStyleStruct(const PanelStyleBlock& style, FlexNode* node);
void UIPanel_CreateElements(UIPanel* panel, CLayer* layer, bool runCreate);
void UIPanel_UpdateMeasureFuncs(UIPanel* panel);
void UIPanel_Place(UIPanel* panel, const float origin[4], const float clip[4], bool clipFlag);
