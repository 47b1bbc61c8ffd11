/*
 * Pairs each layout node with a record hung on its context and files the node in a table under the
 * record's index. A script handle carries only that index, so turning an argument into a node goes
 * from handle to index to table lookup. Deletion takes the pair apart in one place: node, slot,
 * panel, data hold and name. Data structs are counted across records, so the first hold adds the
 * collector root and the last release removes it.
 */
#include "ui/FlexpanelNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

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

namespace {

// How many records hold each data struct. One struct may be the data of several nodes (given to each, or carried
// over by a node's struct form), so it leaves the root set only when the last of them lets it go.
std::unordered_map<ScriptObject*, int32_t> g_DataHolds;

void HoldData(ScriptObject* data) {
    if (data && ++g_DataHolds[data] == 1) GCRoots_Add(data);
}

void ReleaseData(ScriptObject* data) {
    // A struct with no entry in the map is still unrooted below; only a count that stays above
    // zero returns early.
    if (!data) return;
    auto it = g_DataHolds.find(data);
    if (it != g_DataHolds.end()) {
        if (--it->second > 0) return;
        g_DataHolds.erase(it);
    }
    ScriptObject_Unroot(data);
}

bool IsUILayerRootNode(const FlexNode* node) {
    const FlexpanelNodeRecord* r = FlexpanelNode_Record(node);
    return r && r->panel && r->panel->IsUILayerRoot();
}

} // namespace

FlexNode* FlexpanelNode_AtIndex(int64_t index) {
    // The range is checked on the 64-bit value, before narrowing, so a huge index cannot wrap
    // round to a live one.
    if (index < 0 || index >= g_FlexpanelNodeTable.count) return nullptr;
    const auto found = g_FlexpanelNodeTable.nodes.find(int32_t(index));
    return found == g_FlexpanelNodeTable.nodes.end() ? nullptr : found->second;
}

RValue FlexpanelNode_Handle(const FlexNode* node) {
    const FlexpanelNodeRecord* r = FlexpanelNode_Record(node);
    return RValue_Ref(RefHandle_Make(REF_Flexpanel, uint32_t(r ? r->index : -1)));
}

FlexNode* Flexpanel_CreateNode(UIPanel* panel) {
    FlexpanelStyleKeys_Resolve();
    FlexpanelNodeTable& t = g_FlexpanelNodeTable;
    FlexNode* node = FlexNode_New();
    auto* record = new FlexpanelNodeRecord();
    record->index = t.count;
    record->panel = panel;
    node->context = record;
    // The key equals record->index, which was read from count before this increment.
    t.nodes.emplace(t.count++, node);
    if (panel) panel->node = node;
    return node;
}

void Flexpanel_DeleteNode(FlexNode* node, bool recursive) {
    if (!node) return;
    if (recursive) {
        // The root node of a UI layer lives as long as its layer: a tree it was inserted into lets it go as a root.
        const std::vector<FlexNode*> children = node->children;
        // Walks a copy, so the loop holds even if freeing a child edits node->children.
        for (FlexNode* c : children)
            if (!IsUILayerRootNode(c)) Flexpanel_DeleteNode(c, true);
    }
    // The record is fetched first because node->context cannot be read once the node is freed.
    FlexpanelNodeRecord* r = FlexpanelNode_Record(node);
    FlexNode_Free(node);
    if (!r) return;
    g_FlexpanelNodeTable.nodes.erase(r->index);
    delete r->panel;
    ReleaseData(r->data);
    std::free(r->name);
    delete r;
}

FlexNode* Flexpanel_NodeFromArg(RValue* args, int32_t i) {
    const int64_t ref = Arg_GetRef(args, i, REF_Flexpanel);
    // A negative reference is passed on unchanged as the index, which FlexpanelNode_AtIndex
    // rejects and the error message then shows.
    const int32_t index = ref < 0 ? int32_t(ref) : RefHandle_Index(uint64_t(ref));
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
    // Without this test, setting the same struct again could drop its last hold and unroot it
    // before it is held again.
    if (record->data == data) return;
    ReleaseData(record->data);
    record->data = data;
    HoldData(data);
}

FlexNode* FlexpanelNode_Find(FlexNode* node, const char* text, int32_t nameId) {
    if (!node) return nullptr;
    const FlexpanelNodeRecord* r = FlexpanelNode_Record(node);
    // An unnamed node cannot match by text, but it does match a search for name id 0.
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
    for (const auto& [index, n] : t.nodes) {
        n->owner = nullptr;
        n->children.clear();
    }
    while (!t.nodes.empty()) {
        FlexNode* n = t.nodes.begin()->second;
        // The entry is erased before the delete and begin() is read afresh each pass, so no
        // iterator outlives a change to the map.
        t.nodes.erase(t.nodes.begin());
        Flexpanel_DeleteNode(n, false);
    }
    t = FlexpanelNodeTable();
    g_DataHolds.clear();
}
