// UI layers: their room layers, their layout in GUI space or a view, and what the layer built-ins reach of them.
#include "ui/UILayer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/backend/Display.h"
#include "graphics/Surface.h"
#include "rooms/CRoom.h"
#include "rooms/cameras/CCamera.h"
#include "rooms/GUISpace.h"
#include "rooms/RoomDraw.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerOperations.h"
#include "ui/FlexpanelNode.h"
#include "ui/UIPanelElement.h"

std::vector<UILayer*> g_UILayerArray;
bool g_UIRoomLayersMade = false;

namespace {

// The room-layer type of a UI kind; 0 for a kind that has none.
uint32_t LayerTypeOf(int32_t kind) {
    if (kind == kUILayerKind_GUI) return kLayerType_UIGui;
    if (kind == kUILayerKind_View) return kLayerType_UIViewport;
    return kind != 0 ? uint32_t(kLayerType_Room) : 0u;
}

UILayer* LayerOfRoomLayer(const CLayer* layer) {
    for (UILayer* l : g_UILayerArray)
        if (layer && l->RoomLayer() == layer) return l;
    return nullptr;
}

UIPanel* PanelOf(FlexNode* node) {
    const FlexpanelNodeRecord* r = FlexpanelNode_Record(node);
    return r ? r->panel : nullptr;
}

// The UI layer whose root is the node or one of its owners.
UILayer* LayerOfNode(FlexNode* node) {
    for (FlexNode* n = node; n; n = n->owner)
        if (UIPanel* p = PanelOf(n); p && p->IsUILayerRoot()) return static_cast<UILayer*>(p);
    return nullptr;
}

void LayoutRectFor(const UILayer* l, float rect[4], uint32_t* type) {
    if (l->kind == kUILayerKind_GUI) {
        Gui_GetBounds(rect, nullptr, nullptr);
        *type = kLayerType_UIGui;
    } else {
        UILayer_GetLayoutRect(rect);
        *type = kLayerType_UIViewport;
    }
}

FlexSize MeasurePanel(FlexNode* node, float width, int32_t widthMode, float height, int32_t heightMode) {
    UIPanel* panel = PanelOf(node);
    float cw = 0, ch = 0;
    if (panel)
        for (UIPanelElement* e : panel->elements) {
            float w = 0, h = 0;
            e->Measure(node, widthMode ? width : 3.4028235e38f, heightMode ? height : 3.4028235e38f, &w, &h);
            cw = std::max(cw, w);
            ch = std::max(ch, h);
        }
    auto pick = [](float given, int32_t mode, float content) {
        if (mode == kFlexMeasure_Exactly) return given;
        if (mode == kFlexMeasure_AtMost) return std::min(given, content);
        return content;
    };
    return {pick(width, widthMode, cw), pick(height, heightMode, ch)};
}

template <typename F> void ForEachChildPanel(UIPanel* panel, F&& f) {
    if (!panel->node) return;
    for (FlexNode* c : panel->node->children)
        if (UIPanel* p = PanelOf(c)) f(p);
}

} // namespace

UILayer::~UILayer() { std::free(name); }

CLayer* UILayer::RoomLayer() const {
    if (!roomLayer) return nullptr;
    return Room_FindLayer(Room_Current(), roomLayerId) == roomLayer ? roomLayer : nullptr;
}

void UILayer::CreateRoomLayer(int32_t depth) {
    const uint32_t type = LayerTypeOf(kind);
    if (type == 0) return;  // a kind without a room-layer type is never shown
    roomLayer = Room_CreateLayer(Room_Current(), depth, name, type);
    if (!roomLayer) return;
    roomLayerId = roomLayer->id;
    roomLayer->visible = visible;
    // Instances made here run their Pre-create and Create events as every other instance the player makes does.
    UIPanel_CreateElements(this, roomLayer, true);
}

void UILayer::Layout(const float r[4], uint32_t layerType) {
    const CLayer* layer = RoomLayer();
    if (!layer || !layer->visible || layer->type != layerType) return;
    UIPanel_UpdateMeasureFuncs(this);
    FlexNode_CalculateLayout(node, r[2] - r[0], r[3] - r[1], uint8_t(style.words[15]));
    float o[4] = {r[0], r[1], r[2], r[3]};
    if (g_GUIOffsetX != kGUIOffsetUnset) {
        o[0] += g_GUIOffsetX;
        o[2] += g_GUIOffsetX;
    }
    if (g_GUIOffsetY != kGUIOffsetUnset) {
        o[1] += g_GUIOffsetY;
        o[3] += g_GUIOffsetY;
    }
    o[0] += x;
    o[2] += x;
    o[1] += y;
    o[3] += y;
    UIPanel_Place(this, o, o, false);
}

void UIPanel_CreateElements(UIPanel* panel, CLayer* layer, bool runCreate) {
    // The Create events of the instances made here run scripts, which may change this tree, delete its nodes (and
    // their panels and elements with them) or destroy the room layer: the walk goes over copies and takes up a
    // child, an element or the layer only while it is still there.
    FlexNode* node = panel->node;
    const FlexpanelNodeRecord* r = FlexpanelNode_Record(node);
    const int32_t index = r ? r->index : -1;
    const uint32_t resets = g_FlexpanelTableResets;
    const int32_t layerId = layer ? layer->id : -1;
    auto panelLive = [&] {
        return !r ||
               (g_FlexpanelTableResets == resets && FlexpanelNode_AtIndex(index) == node && PanelOf(node) == panel);
    };
    auto layerLive = [&] { return !layer || Room_FindLayer(Room_Current(), layerId) == layer; };
    std::vector<int32_t> children;
    if (node)
        for (const FlexNode* c : node->children)
            if (const FlexpanelNodeRecord* cr = FlexpanelNode_Record(c)) children.push_back(cr->index);
    for (const int32_t k : children) {
        if (!panelLive() || !layerLive()) return;
        FlexNode* c = FlexpanelNode_AtIndex(k);
        if (!c || c->owner != node) continue;
        if (UIPanel* p = PanelOf(c)) UIPanel_CreateElements(p, layer, runCreate);
    }
    const std::vector<UIPanelElement*> elements = panel->elements;
    for (UIPanelElement* e : elements) {
        if (!panelLive() || !layerLive()) return;
        if (std::find(panel->elements.begin(), panel->elements.end(), e) == panel->elements.end()) continue;
        e->CreateLayerElement(layer, runCreate);
    }
}

void UIPanel_UpdateMeasureFuncs(UIPanel* panel) {
    bool hasChild = false;
    ForEachChildPanel(panel, [&](UIPanel* c) {
        UIPanel_UpdateMeasureFuncs(c);
        hasChild = true;
    });
    if (!panel->node) return;
    // Nodes without panels that a script put below the panel are laid out by the kit like any children: the
    // panel is not measured from its elements then (the kit refuses a measure function on a node with children).
    if (hasChild || !panel->node->children.empty()) {
        panel->node->SetMeasureFunc(nullptr);
        return;
    }
    panel->node->SetMeasureFunc(MeasurePanel);
    panel->node->MarkDirty();
}

void UIPanel_Place(UIPanel* panel, const float o[4], const float q[4], bool f) {
    const FlexComputed& l = panel->node->layout;
    const float p[4] = {o[0] + l.left, o[1] + l.top, o[0] + l.left + l.width - 1, o[1] + l.top + l.height - 1};
    float clip[4] = {q[0], q[1], q[2], q[3]};
    bool clipFlag = f;
    if (panel->clip) {
        clip[0] = std::max(p[0], q[0]);
        clip[1] = std::max(p[1], q[1]);
        clip[2] = std::min(p[2], q[2]);
        clip[3] = std::min(p[3], q[3]);
        clipFlag = true;
    }
    ForEachChildPanel(panel, [&](UIPanel* c) { UIPanel_Place(c, p, clip, clipFlag); });
    for (UIPanelElement* e : panel->elements) e->Place(p, clip, clipFlag);
}

UILayer* UILayer_FindByName(const char* name) {
    if (!name) return nullptr;
    for (UILayer* l : g_UILayerArray)
        if (l->name && std::strcmp(l->name, name) == 0) return l;
    return nullptr;
}

void UILayer_GetLayoutRect(float rect[4]) {
    CRoom* room = Room_Current();
    rect[0] = rect[1] = 0;
    rect[2] = room ? float(room->width) : 0;
    rect[3] = room ? float(room->height) : 0;
    if (!room || !room->enableViews) return;
    for (int i = 0; i < 8; ++i) {
        const CView* v = room->views[i];
        if (!v || !v->visible) continue;
        float w = float(v->wport), h = float(v->hport);
        if (v->surfaceId >= 0 && GR_Surface_Exists(v->surfaceId)) {
            w = float(GR_Surface_GetWidth(v->surfaceId));
            h = float(GR_Surface_GetHeight(v->surfaceId));
        }
        if (const CCamera* c = Camera_Find(v->cameraID)) {
            w = c->viewWidth;
            h = c->viewHeight;
        }
        rect[2] = w;
        rect[3] = h;
        return;
    }
}

void UILayer_FirstRoomStart() {
    if (g_UIRoomLayersMade) return;
    g_UIRoomLayersMade = true;
    int32_t depth = 1;
    for (UILayer* l : g_UILayerArray) {
        l->CreateRoomLayer(depth++);
        if (l->kind == kUILayerKind_GUI || l->kind == kUILayerKind_View) {
            float r[4];
            uint32_t type;
            LayoutRectFor(l, r, &type);
            l->Layout(r, type);
        }
    }
}

void UILayer_LayoutAll(const float rect[4], uint32_t layerType) {
    for (UILayer* l : g_UILayerArray) l->Layout(rect, layerType);
}

void UILayer_FreeAll() {
    for (UILayer* l : g_UILayerArray) {
        // The node table owns the root node and deletes the layer with it.
        if (l->node) Flexpanel_DeleteNode(l->node, true);
        else delete l;
    }
    g_UILayerArray.clear();
    g_UIRoomLayersMade = false;
    // The nodes that scripts made go with the game data, and the style keys' variable ids with its variables.
    FlexpanelNode_ResetTable();
    FlexpanelStyleKeys_Forget();
}

// What the layer built-ins reach.
bool UILayer_Offsets(const CLayer* layer, float** x, float** y) {
    UILayer* l = LayerOfRoomLayer(layer);
    if (!l) return false;
    *x = &l->x;
    *y = &l->y;
    return true;
}

bool UILayer_RootNode(const char* name, int32_t* handle) {
    UILayer* l = UILayer_FindByName(name);
    if (!l || !l->node) return false;
    *handle = FlexpanelNode_Record(l->node)->index;
    return true;
}

void UILayer_LayoutByName(const char* name, uint32_t layerType) {
    UILayer* l = UILayer_FindByName(name);
    if (!l) return;
    float r[4];
    if (layerType == kLayerType_UIGui) Gui_GetBounds(r, nullptr, nullptr);
    else UILayer_GetLayoutRect(r);
    l->Layout(r, layerType);
}

// The text-element built-ins change a UI text element's offsets and scales in its holder: the layout places the
// element from them.
float* UITextEntry_Field(void* entry, int32_t field) {
    auto* t = static_cast<UITextElement*>(entry);
    switch (field) {
        case 0: return &t->offsetX;
        case 1: return &t->offsetY;
        case 2: return &t->scaleX;
        case 3: return &t->scaleY;
        default: return nullptr;
    }
}

namespace {

// Every node below (and at) the node without a panel gets an empty, non-clipping one.
void EnsurePanels(FlexNode* n) {
    FlexpanelNodeRecord* r = FlexpanelNode_Record(n);
    if (r && !r->panel) {
        r->panel = new UIChildPanel();
        r->panel->node = n;
    }
    for (FlexNode* c : n->children) EnsurePanels(c);
}

int32_t MaxOwnOrder(const UIPanel* p) {
    int32_t m = 0;
    if (p)
        for (const UIPanelElement* e : p->elements) m = std::max(m, e->elementOrder);
    return m;
}

// The largest element order of the panels of every node below the node.
int32_t MaxOrderBelow(FlexNode* n, int32_t m) {
    for (FlexNode* c : n->children) {
        m = MaxOrderBelow(c, m);
        m = std::max(m, MaxOwnOrder(PanelOf(c)));
    }
    return m;
}

} // namespace

void UILayer_TakeInsertedChild(FlexNode* parent, FlexNode* child) {
    UIPanel* pp = PanelOf(parent);
    if (!pp || !PanelOf(child)) return;
    EnsurePanels(child);
    UIPanel_UpdateMeasureFuncs(pp);
    // The child's elements are numbered just below the orders already used above it.
    int32_t a = 0;
    for (FlexNode* n = parent; n && a == 0; n = n->owner) a = MaxOwnOrder(PanelOf(n));
    const int32_t b = std::max(MaxOwnOrder(PanelOf(child)), MaxOrderBelow(child, 0));
    for (UIPanelElement* e : PanelOf(child)->elements) e->elementOrder = e->elementOrder + a - b - 1;
    UILayer* layer = LayerOfNode(child);
    if (!layer) return;
    const uint32_t resets = g_FlexpanelTableResets;
    UIPanel_CreateElements(PanelOf(child), layer->RoomLayer(), true);
    if (g_FlexpanelTableResets != resets) return;  // the game data went, and the UI layer with it
    float r[4];
    uint32_t type;
    if (layer->kind != kUILayerKind_GUI && layer->kind != kUILayerKind_View) return;
    LayoutRectFor(layer, r, &type);
    layer->Layout(r, type);
}

// A GUI-space layer is laid out in the current camera's view (the application surface without one), any other
// in the back buffer; the type is the one its kind makes.
void UILayer_LayoutForNode(FlexNode* node) {
    UILayer* l = LayerOfNode(node);
    if (!l) return;
    float r[4] = {0, 0, 0, 0};
    if (l->kind == kUILayerKind_GUI) {
        if (const CCamera* c = Camera_GetActive()) {
            r[2] = c->viewWidth;
            r[3] = c->viewHeight;
        } else {
            r[2] = float(g_AppSurfaceState.width);
            r[3] = float(g_AppSurfaceState.height);
        }
    } else {
        r[2] = float(g_GRDisplay.windowWidth);
        r[3] = float(g_GRDisplay.windowHeight);
    }
    const uint32_t type = l->kind == kUILayerKind_GUI    ? uint32_t(kLayerType_UIGui)
                          : l->kind == kUILayerKind_View ? uint32_t(kLayerType_UIViewport)
                                                         : uint32_t(kLayerType_Room);
    l->Layout(r, type);
}
