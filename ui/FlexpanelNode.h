#pragma once
// Flexpanel nodes: layout-kit nodes (ui/FlexLayout.h) paired with their FlexpanelNodeRecord, kept in the node table
// whose index is the node's "flexpanel" handle index; names, data structs, the search by name, and the conversion
// of a node tree from and to script structs.
//
//   FlexNode* n = Flexpanel_CreateNode(nullptr);          // handle index FlexpanelNode_Record(n)->index
//   RValue s = ...;                                        // {width: 100, nodes: [{flexGrow: 1}]}
//   if (!FlexpanelNodeFromStruct(n, &s)) puts(FlexpanelLastError);
//   FlexNode_CalculateLayout(n, 1920, 1080, kFlexDirection_LTR);
//   RValue out = RValue_Undefined();
//   FlexpanelNodeToStruct(n, &out);
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/FlexLayout.h"

struct RValue;
class ScriptObject;
class UIPanel;

struct FlexpanelNodeRecord {
    char* name = nullptr;          // owned copy, or null
    ScriptObject* data = nullptr;  // in the collector's root set while held
    int32_t nameId = 0;            // variable id of the name, 0 without one
    int32_t index = -1;            // slot in the node table, the handle index
    UIPanel* panel = nullptr;      // owned: the UI panel of the node, or null
};

// The node table: a new node takes handle index count (then count + 1), so an index is never reused and the
// handle of a deleted node stays invalid; only live nodes are kept, so a game that makes and deletes nodes every
// frame does not grow it.
struct FlexpanelNodeTable {
    std::unordered_map<int32_t, FlexNode*> nodes;
    int32_t count = 0;
};
extern FlexpanelNodeTable g_FlexpanelNodeTable;

// The node of a handle index, or null for an index of no live node.
FlexNode* FlexpanelNode_AtIndex(int64_t index);
inline FlexpanelNodeRecord* FlexpanelNode_Record(const FlexNode* node) {
    return node ? static_cast<FlexpanelNodeRecord*>(node->context) : nullptr;
}
// The "flexpanel" handle of a node.
RValue FlexpanelNode_Handle(const FlexNode* node);

// A new node with its record (panel may be null), appended to the table.
FlexNode* Flexpanel_CreateNode(UIPanel* panel);
// Deletes a node (with its subtree first when recursive, except the root nodes of UI layers found in it): its slot
// is emptied, its panel destroyed, its data struct unrooted once no other node holds it; children still attached
// become roots.
void Flexpanel_DeleteNode(FlexNode* node, bool recursive);
// The node of argument i of the current built-in, or null after raising the invalid-reference errors.
FlexNode* Flexpanel_NodeFromArg(RValue* args, int32_t i);
void FlexpanelNode_SetName(FlexpanelNodeRecord* record, const char* text);
void FlexpanelNode_SetData(FlexpanelNodeRecord* record, ScriptObject* data);
// Depth-first, the node itself first: by exact name when text is given, else by name id.
FlexNode* FlexpanelNode_Find(FlexNode* node, const char* text, int32_t nameId);

// Struct conversion. FromStruct applies a struct's keys to the node and rebuilds its children from "nodes"; false
// when a key was unknown (FlexpanelLastError holds the message). ToStruct writes a new struct into result.
bool FlexpanelNodeFromStruct(FlexNode* node, RValue* value);
// The most levels a node tree may have, the root being one: the layout, the search, the struct writer and the
// recursive delete walk a tree recursively, so a deeper one could run out of stack. The struct reader and
// flexpanel_node_insert_child refuse to build past it.
constexpr size_t kFlexpanelMaxDepth = 1000;
void FlexpanelNodeToStruct(FlexNode* node, RValue* result);
extern std::string FlexpanelLastError;
// The style keys' variable ids are looked up again at the next use (the variables were reset).
void FlexpanelStyleKeys_Forget();

// The whole table is emptied (the game data is reset, shut-down and tests); handle indices start again from 0.
void FlexpanelNode_ResetTable();
// How many times the table was emptied: a handle index kept across a reset names another node.
extern uint32_t g_FlexpanelTableResets;
