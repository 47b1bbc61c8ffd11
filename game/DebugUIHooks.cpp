#include "game/DebugUIHooks.h"

#include <algorithm>
#include <vector>

#include "debug/DebugHooks.h"
#include "script/CodeBlock.h"
#include "script/RValue.h"
#include "ui/FlexpanelNode.h"
#include "ui/UILayer.h"
#include "ui/UIPanelElement.h"

namespace {

bool NodeStruct(int32_t index, RValue* out) {
    FlexNode* node = FlexpanelNode_AtIndex(index);
    if (!node) return false;
    FlexpanelNodeToStruct(node, out);
    return true;
}

// Every element holder of the panel and of the panels below it (nesting bounded as the chunk reader bounds it).
void CollectElements(const UIPanel* panel, std::vector<const UIPanelElement*>* out, int depth) {
    if (!panel || depth > 64) return;
    for (const UIPanelElement* e : panel->elements)
        if (e) out->push_back(e);
    if (!panel->node) return;
    for (size_t i = 0; i < panel->node->ChildCount(); ++i) {
        const FlexpanelNodeRecord* record = FlexpanelNode_Record(panel->node->Child(i));
        if (record) CollectElements(record->panel, out, depth + 1);
    }
}

void LayerNodes(DebugHooks::UINodeVisit visit, void* context) {
    for (const UILayer* layer : g_UILayerArray) {
        // The element orders number a layer's elements in the order its record lists them, nested panels in
        // place, so sorting by them walks the layer's nodes in the game data's order.
        std::vector<const UIPanelElement*> elements;
        CollectElements(layer, &elements, 0);
        std::stable_sort(elements.begin(), elements.end(), [](const UIPanelElement* a, const UIPanelElement* b) {
            return a->elementOrder < b->elementOrder;
        });
        for (const UIPanelElement* e : elements) {
            if (const auto* instance = dynamic_cast<const UIInstanceElement*>(e)) {
                const int32_t slot = instance->createCode;
                visit(context, 3, slot >= 0 && slot < g_CodeTableCount ? g_CodeTable[slot] : nullptr,
                      instance->objectIndex);
            } else {
                const int32_t kind = dynamic_cast<const UISequenceElement*>(e) ? 4
                                     : dynamic_cast<const UISpriteElement*>(e) ? 5
                                     : dynamic_cast<const UITextElement*>(e)   ? 6
                                                                               : 0;
                visit(context, kind, nullptr, -1);
            }
        }
    }
}

}  // namespace

void DebugUIHooks_Install() {
    g_DebugHooks.uiNodeStruct = NodeStruct;
    g_DebugHooks.uiLayerNodes = LayerNodes;
}
