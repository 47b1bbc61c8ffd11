#include "ui/FlexpanelNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"
#include "ui/UIPanel.h"

FlexpanelNodeTable g_FlexpanelNodeTable;

void FlexpanelStyleKeys_Resolve();  // FlexpanelStruct.cpp

FlexNode* FlexpanelNode_AtIndex(int64_t index) {
    if (index < 0 || index >= g_FlexpanelNodeTable.count) return nullptr;
    return g_FlexpanelNodeTable.nodes[index];
}

RValue FlexpanelNode_Handle(const FlexNode* node) {
    const FlexpanelNodeRecord* r = FlexpanelNode_Record(node);
    return RValue_Ref(RefHandle_Make(REF_Flexpanel, uint32_t(r ? r->index : -1)));
}

FlexNode* Flexpanel_CreateNode(UIPanel* panel) {
    FlexpanelStyleKeys_Resolve();
    FlexpanelNodeTable& t = g_FlexpanelNodeTable;
    if (t.count == t.capacity) {
        const int32_t capacity = std::max(t.capacity * 3 / 2, 10);
        auto* grown = static_cast<FlexNode**>(
            MemoryManager::AllocChecked(uint64_t(capacity) * sizeof(FlexNode*), __FILE__, __LINE__, false));
        if (!grown) return nullptr;
        if (t.count) std::memcpy(grown, t.nodes, size_t(t.count) * sizeof(FlexNode*));
        MemoryManager::Free(t.nodes);
        t.nodes = grown;
        t.capacity = capacity;
    }
    FlexNode* node = FlexNode_New();
    auto* record = new FlexpanelNodeRecord();
    record->index = t.count;
    record->panel = panel;
    node->context = record;
    t.nodes[t.count++] = node;
    if (panel) panel->node = node;
    return node;
}

void Flexpanel_DeleteNode(FlexNode* node, bool recursive) {
    if (!node) return;
    if (recursive)
        for (size_t i = node->ChildCount(); i > 0; --i) Flexpanel_DeleteNode(node->Child(0), true);
    FlexpanelNodeRecord* r = FlexpanelNode_Record(node);
    FlexNode_Free(node);
    if (!r) return;
    if (r->index >= 0 && r->index < g_FlexpanelNodeTable.count) g_FlexpanelNodeTable.nodes[r->index] = nullptr;
    delete r->panel;
    if (r->data) ScriptObject_Unroot(r->data);
    std::free(r->name);
    delete r;
}

FlexNode* Flexpanel_NodeFromArg(RValue* args, int32_t i) {
    const int64_t ref = Arg_GetRef(args, i, REF_Flexpanel);
    const int32_t index = ref < 0 ? -1 : RefHandle_Index(uint64_t(ref));
    FlexNode* node = FlexpanelNode_AtIndex(index);
    if (node) return node;
    Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), i + 1,
                "flexpanel", index, g_FlexpanelNodeTable.count);
    Error_Raise("invalid flexpanel node at argument %d", i + 1);
    return nullptr;
}

void FlexpanelNode_SetName(FlexpanelNodeRecord* record, const char* text) {
    std::free(record->name);
    record->name = text ? strdup(text) : nullptr;
    record->nameId = text ? Variable_GetId(text) : 0;
}

void FlexpanelNode_SetData(FlexpanelNodeRecord* record, ScriptObject* data) {
    if (record->data == data) return;
    if (record->data) ScriptObject_Unroot(record->data);
    record->data = data;
    if (data) GCRoots_Add(data);
}

FlexNode* FlexpanelNode_Find(FlexNode* node, const char* text, int32_t nameId) {
    if (!node) return nullptr;
    const FlexpanelNodeRecord* r = FlexpanelNode_Record(node);
    if (r && (text ? (r->name && std::strcmp(r->name, text) == 0) : r->nameId == nameId)) return node;
    for (FlexNode* c : node->children)
        if (FlexNode* f = FlexpanelNode_Find(c, text, nameId)) return f;
    return nullptr;
}

uint32_t g_FlexpanelTableResets = 0;

void FlexpanelNode_ResetTable() {
    ++g_FlexpanelTableResets;
    FlexpanelNodeTable& t = g_FlexpanelNodeTable;
    // Detach everything first, so that deleting one node never touches another already freed.
    for (int32_t i = 0; i < t.count; ++i)
        if (FlexNode* n = t.nodes[i]) {
            n->owner = nullptr;
            n->children.clear();
        }
    for (int32_t i = 0; i < t.count; ++i)
        if (FlexNode* n = t.nodes[i]) Flexpanel_DeleteNode(n, false);
    MemoryManager::Free(t.nodes);
    t = FlexpanelNodeTable();
}
