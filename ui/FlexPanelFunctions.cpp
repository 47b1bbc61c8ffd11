// The flexpanel built-ins: nodes, their trees, names and data, struct and JSON conversion, layout and the single
// style properties.
#include "ui/FlexPanelFunctions.h"

#include <cmath>
#include <vector>

#include "builtins/JSONRead.h"
#include "script/ArgMayRunScript.h"
#include "script/BuiltinAdd.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"
#include "ui/FlexpanelNode.h"
#include "ui/UILayer.h"
#include "ui/UIPanel.h"

// Exposes flex nodes to scripts as built-in functions, which InitFlexPanelFunctions registers by
// name. A typical handler turns argument 0 into a FlexNode, converts the remaining arguments,
// fetches the node again if that conversion could have run script, and only then reads or changes
// the node. Style access goes through templates parameterised by a FlexStyle member, so one body
// serves many properties. Calls that may end in a FlexError are wrapped in Kit, which turns the
// exception into a script error. Names and data live in a record beside the node, not in the node
// itself.
int32_t FlexpanelStyleKey_Id(const char* name);  // FlexpanelStruct.cpp

namespace {

// The new struct is placed in the holder, so a caller that passes its own result has already
// returned the struct and only needs to fill in its members through the pointer.
ScriptObject* NewStruct(RValue& holder) { return Struct_NewPlain(&holder); }

// Gives null after an error when the argument is absent, so callers just return on null. The index
// is tested against argc first because args has no element there to read.
FlexNode* NodeArg(int32_t argc, RValue* args, int32_t i) {
    if (i >= argc) {
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), i + 1,
                    "flexpanel", -1, g_FlexpanelNodeTable.count);
        return nullptr;
    }
    return Flexpanel_NodeFromArg(args, i);
}

// The node n of argument i again once arguments from .. to - 1 are read: reading a struct runs its valueOf, which may
// delete the node. n when nothing read could run script; null, after the invalid-reference error, when it is gone.
FlexNode* NodeAgain(FlexNode* n, int32_t argc, RValue* args, int32_t i, int32_t from, int32_t to) {
    // The range is half open and cut to argc, so optional arguments that were not passed are never
    // inspected: from 1, to 4 with argc 3 looks at arguments 1 and 2. A pointer fetched before a
    // conversion must be replaced by this result before it is used.
    return Arg_MayRunScript(args, from, to < argc ? to : argc) ? NodeArg(argc, args, i) : n;
}

bool IsUndefined(const RValue& v) { return RValue_GetKind(&v) == RVK_Undefined; }

// The kit refuses misuse with an exception: the built-in raises its message as a run-time error.
template <typename F> void Kit(F&& f) {
    // Only FlexError is caught; other exceptions pass through. The error is raised inside the
    // handler because the text from what() belongs to the exception object, which lives only until
    // the handler ends.
    try {
        f();
    } catch (const FlexError& e) {
        Error_Raise("%s", e.what());
    }
}

void F_CreateNode(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* node = Flexpanel_CreateNode(nullptr);
    if (!node) return;
    // The handle goes into the result before the description is looked at, so a call without a
    // description, or with undefined, returns a node with default style.
    result = FlexpanelNode_Handle(node);
    if (argc < 1 || IsUndefined(args[0])) return;
    HeldValue desc;
    // A struct is used as it is, while other kinds are read as text and parsed as JSON. Both ways
    // leave their value in desc, so the node is filled by the same call below.
    if (RValue_GetKind(&args[0]) == RVK_Struct) {
        RValue_Copy(&desc.v, &args[0]);
    } else if (!JSON_ParseText(&desc.v, Arg_GetString(args, 0))) {
        Error_Raise("json parsing error - %s", g_JSONLastError ? g_JSONLastError : "");
        return;
    }
    // Starts true so that a FlexError raises one error and not two: the exception skips the
    // assignment, Kit reports it, and the test below then finds nothing more to report.
    bool ok = true;
    Kit([&] { ok = FlexpanelNodeFromStruct(node, &desc.v); });
    if (!ok) Error_Raise("%s", FlexpanelLastError.c_str());
}

void F_DeleteNode(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    // Converted before the node is looked up, so script run by the conversion cannot leave a stale
    // node pointer here and no second lookup is needed.
    const bool recursive = argc > 1 ? Arg_GetBool(args, 1) : false;
    const int64_t ref = Arg_GetRef(args, 0, REF_Flexpanel);
    // A negative reference means no usable handle and is treated like an index with no node. The
    // lookup is done here rather than through NodeArg so that both cases give the message about a
    // deleted node.
    FlexNode* node = ref < 0 ? nullptr : FlexpanelNode_AtIndex(RefHandle_Index(uint64_t(ref)));
    if (!node) {
        Error_Raise("Flexpanel node has already been deleted");
        return;
    }
    const FlexpanelNodeRecord* r = FlexpanelNode_Record(node);
    // A node whose panel is the root of a UI layer is refused before anything is freed. Nodes
    // without a record or without a panel pass this test.
    if (r && r->panel && r->panel->IsUILayerRoot()) {
        Error_Raise("The root node of a UI layer cannot be deleted");
        return;
    }
    Flexpanel_DeleteNode(node, recursive);
}

// The levels of a node's subtree, the node being one; walked without recursion, level by level.
size_t SubtreeLevels(const FlexNode* node) {
    // Each pass counts one level and gathers all children of that level into next. A node with two
    // children, one of which has a child of its own, gives levels of 1, 2 and 1 nodes, so the
    // result is 3; a lone node gives 1.
    std::vector<const FlexNode*> level{node}, next;
    size_t levels = 0;
    while (!level.empty()) {
        ++levels;
        next.clear();
        for (const FlexNode* n : level)
            for (size_t i = 0; i < n->ChildCount(); ++i) next.push_back(n->Child(i));
        level.swap(next);
    }
    return levels;
}

void F_InsertChild(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* parent = NodeArg(argc, args, 0);
    if (!parent) return;
    FlexNode* child = NodeArg(argc, args, 1);
    if (!child) return;
    const int32_t index = Arg_GetInt32(args, 2);
    // Both pointers are fetched again, since converting the index could have deleted either node.
    // The checks on owner, loop and depth come afterwards so that they see the tree as it is after
    // that script ran.
    if (!(parent = NodeAgain(parent, argc, args, 0, 2, 3)) || !(child = NodeAgain(child, argc, args, 1, 2, 3))) return;
    // A node has a single owner pointer, so it must be removed from its old owner before it can be
    // inserted elsewhere.
    if (child->owner) {
        Error_Raise("cannot insert child that is already added to another flexpanel node");
        return;
    }
    // A root put below itself would make its tree a loop.
    size_t depth = 0;  // levels from the tree's root down to the parent
    // The child has no owner at this point, so it can only be met on this walk as the parent
    // itself or as the root of the parent's tree. The same walk counts the levels, with the parent
    // as one: a parent directly below the root gives depth 2.
    for (const FlexNode* n = parent; n; n = n->owner, ++depth)
        if (n == child) {
            Error_Raise("cannot insert a flexpanel node into its own subtree");
            return;
        }
    // The deepest level after the insert is the parent's depth plus the child's own levels. A
    // parent at depth 3 taking a child with 2 levels makes 5; a sum equal to the limit is still
    // accepted.
    if (depth + SubtreeLevels(child) > kFlexpanelMaxDepth) {
        Error_Raise("cannot insert child, the flexpanel tree would be deeper than %d levels", int(kFlexpanelMaxDepth));
        return;
    }
    const int32_t count = int32_t(parent->ChildCount());
    // An index equal to the count is valid and appends. The test is made on the signed value,
    // before the cast to size_t would turn a negative index into a huge one.
    if (index < 0 || index > count) {
        Error_Raise("cannot insert child at index %d, only %d children in this node", index, count);
        return;
    }
    // A node may not have both a measure function and children, so the function is cleared before
    // the first child goes in.
    parent->SetMeasureFunc(nullptr);
    Kit([&] { parent->InsertChild(child, size_t(index)); });
    UILayer_TakeInsertedChild(parent, child);
}

void F_RemoveChild(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* parent = NodeArg(argc, args, 0);
    if (!parent) return;
    FlexNode* child = NodeArg(argc, args, 1);
    if (!child) return;
    // Only a direct child is removed; a deeper descendant, or a node from another tree, raises the
    // error and leaves both nodes as they were.
    if (child->owner != parent) {
        Error_Raise("flexpanel_node_remove_child() called with child which is not a direct child of root");
        return;
    }
    parent->RemoveChild(child);
}

void F_RemoveAllChildren(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (FlexNode* n = NodeArg(argc, args, 0)) n->RemoveAllChildren();
}

void F_GetNumChildren(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (FlexNode* n = NodeArg(argc, args, 0)) result = RValue_Real(double(n->ChildCount()));
}

void F_GetChild(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    FlexNode* found = nullptr;
    // A string looks the child up by name, and anything else is converted to an index. Only the
    // index path fetches the node again, because a string is already in its final form. An unknown
    // name or an index out of range gives undefined, not an error.
    if (RValue_GetKind(&args[1]) == RVK_String) {
        found = FlexpanelNode_Find(n, Arg_GetString(args, 1), 0);
    } else {
        const int32_t i = Arg_GetInt32(args, 1);
        if (!(n = NodeAgain(n, argc, args, 0, 1, 2))) return;
        if (i >= 0 && size_t(i) < n->ChildCount()) found = n->Child(size_t(i));
    }
    result = found ? FlexpanelNode_Handle(found) : RValue_Undefined();
}

void F_GetChildHash(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    FlexNode* found = nullptr;
    if (RValue_GetKind(&args[1]) == RVK_String) {
        found = FlexpanelNode_Find(n, Arg_GetString(args, 1), 0);
    } else {
        const int32_t hash = Arg_GetInt32(args, 1);
        if (!(n = NodeAgain(n, argc, args, 0, 1, 2))) return;
        // A null name makes the search go by the hash; the string branch above passes the name
        // with a hash of 0 instead.
        found = FlexpanelNode_Find(n, nullptr, hash);
    }
    result = found ? FlexpanelNode_Handle(found) : RValue_Undefined();
}

void F_GetStruct(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (FlexNode* n = NodeArg(argc, args, 0)) FlexpanelNodeToStruct(n, &result);
}

void F_GetParent(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (FlexNode* n = NodeArg(argc, args, 0))
        result = n->owner ? FlexpanelNode_Handle(n->owner) : RValue_Undefined();
}

void F_GetName(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const FlexpanelNodeRecord* r = FlexpanelNode_Record(n);
    // Undefined is returned both when the node has no record and when the record has no name, so a
    // script can tell an unnamed node from one with an empty name.
    if (r && r->name) RValue_SetString(&result, r->name);
    else result = RValue_Undefined();
}

void F_SetName(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const char* name = Arg_GetString(args, 1);
    // The record is looked up from the node fetched again, not from the first pointer, because
    // converting the name may run script.
    if ((n = NodeAgain(n, argc, args, 0, 1, 2))) FlexpanelNode_SetName(FlexpanelNode_Record(n), name);
}

void F_GetData(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    FlexpanelNodeRecord* r = FlexpanelNode_Record(n);
    // The data struct is made on first request and stored in the record, so later calls return the
    // same struct and members a script writes to it are kept. The local holder refers to the new
    // struct until the record has taken it.
    if (!r->data) {
        RValue holder = RValue_Undefined();
        FlexpanelNode_SetData(r, NewStruct(holder));
    }
    RValue_SetObject(&result, r->data);
}

void F_SetData(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    // Values other than a struct are ignored without an error, and the data already stored stays
    // in place.
    if (RValue_GetKind(&args[1]) == RVK_Struct && args[1].obj) FlexpanelNode_SetData(FlexpanelNode_Record(n), args[1].obj);
}

// Undefined becomes NaN, which the layout takes as an unconstrained size, so a script can fix the
// width and leave the height open.
float FloatOrNaN(RValue* args, int32_t i) { return IsUndefined(args[i]) ? NAN : Arg_GetFloat(args, i); }

void F_CalculateLayout(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const float w = FloatOrNaN(args, 1), h = FloatOrNaN(args, 2);
    const uint8_t dir = uint8_t(Arg_GetInt32(args, 3));
    // One check covers arguments 1 to 3, as all three conversions are finished before the node is
    // used.
    if (!(n = NodeAgain(n, argc, args, 0, 1, 4))) return;
    Kit([&] { FlexNode_CalculateLayout(n, w, h, dir); });
}

void F_LayoutGetPosition(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    // The computed width starts as NaN, so NaN here marks a node that has no layout yet, and one
    // is requested before the box is read.
    if (std::isnan(n->layout.width)) Kit([&] { UILayer_LayoutForNode(n); });
    const bool relative = argc < 2 || IsUndefined(args[1]) ? true : Arg_GetBool(args, 1);
    double x = 0, y = 0;
    // Boxes are stored relative to the owner, so an absolute position adds the offsets of every
    // owner up to the root. A node at left 10 in an owner at left 20, itself in a root at 0, gives
    // 30. For a relative query x and y stay 0.
    if (!relative)
        for (FlexNode* o = n->owner; o; o = o->owner) {
            x += o->layout.left;
            y += o->layout.top;
        }
    const FlexComputed& l = n->layout;
    ScriptObject* s = NewStruct(result);
    s->SetReal("left", x + l.left);
    s->SetReal("top", y + l.top);
    s->SetReal("width", l.width);
    s->SetReal("height", l.height);
    s->SetReal("bottom", y + l.bottom);
    s->SetReal("right", x + l.right);
    s->SetBool("hadOverflow", l.hadOverflow);
    s->SetReal("direction", l.direction);
    // The edge arrays are ordered left, top, right, bottom, so index 2 is the right edge and index
    // 1 the top, whatever the order of the lines here.
    s->SetReal("paddingLeft", l.padding[0]);
    s->SetReal("paddingRight", l.padding[2]);
    s->SetReal("paddingTop", l.padding[1]);
    s->SetReal("paddingBottom", l.padding[3]);
    s->SetReal("marginLeft", l.margin[0]);
    s->SetReal("marginRight", l.margin[2]);
    s->SetReal("marginTop", l.margin[1]);
    s->SetReal("marginBottom", l.margin[3]);
}

// Style setters and getters.
template <uint8_t FlexStyle::*Field>
void F_SetEnum(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const uint8_t v = uint8_t(Arg_GetInt32(args, 1));
    // The write goes through SetEnum and not straight to the style, because SetEnum also marks the
    // node and its owners dirty when the value changes.
    if ((n = NodeAgain(n, argc, args, 0, 1, 2))) n->SetEnum(Field, v);
}
template <uint8_t FlexStyle::*Field>
void F_GetEnum(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (FlexNode* n = NodeArg(argc, args, 0)) result = RValue_Real(n->style.*Field);
}
// Writes a plain float property such as flex or aspect ratio through SetNumber, which handles the
// dirty marking, once the node has been confirmed to outlive the conversion.
template <float FlexStyle::*Field>
void F_SetNumber(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const float v = Arg_GetFloat(args, 1);
    if ((n = NodeAgain(n, argc, args, 0, 1, 2))) n->SetNumber(Field, v);
}
// Unset numbers are stored as NaN. Grow and shrink are registered with ZeroWhenUnset and report 0
// instead, while flex and aspect ratio let the NaN through so a script can see they are unset.
template <float FlexStyle::*Field, bool ZeroWhenUnset>
void F_GetNumber(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const float v = n->style.*Field;
    result = RValue_Real(ZeroWhenUnset && std::isnan(v) ? 0.0 : double(v));
}

void LengthStruct(RValue& result, const FlexLength& l) {
    ScriptObject* s = NewStruct(result);
    // Only points and percentages carry a meaningful number. Auto and undefined report NaN as the
    // value even if a number is stored, as F_SetSize can do when it falls back to auto.
    const bool hasValue = l.unit == kFlexUnit_Point || l.unit == kFlexUnit_Percent;
    s->SetRealById(FlexpanelStyleKey_Id("value"), hasValue ? double(l.value) : NAN);
    s->SetRealById(FlexpanelStyleKey_Id("unit"), l.unit);
}

// width and height: 1 point, 2 percent, anything else auto.
template <FlexLength FlexStyle::*Field>
void F_SetSize(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const float v = float(Arg_GetReal(args, 1));
    const int32_t unit = Arg_GetInt32(args, 2);
    // The range ends at 3 because both the value and the unit have been converted by now.
    if (!(n = NodeAgain(n, argc, args, 0, 1, 3))) return;
    // Unit 2 with value 50 stores 50 percent; units 0, 3 or 7 all end as auto. This differs from
    // the limits below, where such units leave the style untouched.
    n->SetLength(Field, v, unit == 1 || unit == 2 ? uint8_t(unit) : uint8_t(kFlexUnit_Auto));
}
// Minimum and maximum sizes: 1 point, 2 percent, other units change nothing.
template <FlexLength FlexStyle::*Field>
void F_SetLimit(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const float v = float(Arg_GetReal(args, 1));
    const int32_t unit = Arg_GetInt32(args, 2);
    if (!(n = NodeAgain(n, argc, args, 0, 1, 3))) return;
    // There is no auto for a limit, so a unit of 3 keeps the limit already set and raises no
    // error.
    if (unit == 1 || unit == 2) n->SetLength(Field, v, uint8_t(unit));
}
template <FlexLength FlexStyle::*Field>
void F_GetLength(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (FlexNode* n = NodeArg(argc, args, 0)) LengthStruct(result, n->style.*Field);
}

void F_SetFlexBasis(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const int32_t unit = Arg_GetInt32(args, 2);
    // The value is converted only for points and percent, so a script can pass anything as the
    // value along with the auto unit. Unit 3 resets the basis to auto, and the remaining units
    // change nothing.
    const float v = unit == 1 || unit == 2 ? Arg_GetFloat(args, 1) : NAN;
    if (!(n = NodeAgain(n, argc, args, 0, 1, 3))) return;
    if (unit == 3) n->SetLength(&FlexStyle::flexBasis, NAN, kFlexUnit_Auto);
    else if (unit == 1 || unit == 2) n->SetLength(&FlexStyle::flexBasis, v, uint8_t(unit));
}

// Edges and gutters outside the kit's numbering are refused with an error in the manner of margin and padding.
bool EdgeOk(int32_t edge, int32_t limit, const char* builtin, const char* what) {
    // Callers must pass this test before using the number as an array index or narrowing it to
    // uint8_t. With 9 edges, 0 to 8 are accepted and 9 or -1 are refused.
    if (edge >= 0 && edge < limit) return true;
    Error_Raise("%s() - invalid %s parameter value", builtin, what);
    return false;
}

template <bool Padding>
void F_SetBoxEdge(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char* name = Padding ? "flexpanel_node_style_set_padding" : "flexpanel_node_style_set_margin";
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const int32_t edge = Arg_GetInt32(args, 1);
    // The unit is optional and defaults to points, so argc is tested before argument 3 is read.
    const int32_t unit = argc > 3 ? Arg_GetInt32(args, 3) : 1;
    const float v = Arg_GetFloat(args, 2);
    if (!(n = NodeAgain(n, argc, args, 0, 1, 4))) return;
    if (!EdgeOk(edge, kFlexEdgeCount, name, "edge")) return;
    // Auto is accepted for margins only: unit 3 passes for a margin and raises the error for
    // padding, and units such as 0 or 4 are refused for both.
    if (unit != 1 && unit != 2 && (Padding || unit != 3)) {
        Error_Raise("%s() - invalid unit parameter value", name);
        return;
    }
    n->SetEdge(Padding ? &FlexStyle::padding : &FlexStyle::margin, uint8_t(edge), v, uint8_t(unit));
}

void F_SetBorder(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const int32_t edge = Arg_GetInt32(args, 1);
    const float v = Arg_GetFloat(args, 2);
    if (!(n = NodeAgain(n, argc, args, 0, 1, 3))) return;
    // Borders have no unit argument and are stored in points, which is why the getter returns a
    // bare number rather than a struct of value and unit.
    if (EdgeOk(edge, kFlexEdgeCount, "flexpanel_node_style_set_border", "edge"))
        n->SetEdge(&FlexStyle::border, uint8_t(edge), v, kFlexUnit_Point);
}

void F_SetGap(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const int32_t gutter = Arg_GetInt32(args, 1);
    const float v = Arg_GetFloat(args, 2);
    if (!(n = NodeAgain(n, argc, args, 0, 1, 3))) return;
    // Gutter numbers are 0 for column, 1 for row and 2 for both. The limit here is the gutter
    // count, not the edge count.
    if (EdgeOk(gutter, kFlexGutterCount, "flexpanel_node_style_set_gap", "gutter")) n->SetGap(uint8_t(gutter), v);
}

void F_SetPosition(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const int32_t edge = Arg_GetInt32(args, 1);
    const int32_t unit = Arg_GetInt32(args, 3);
    if (!(n = NodeAgain(n, argc, args, 0, 1, 4))) return;
    if (!EdgeOk(edge, kFlexEdgeCount, "flexpanel_node_style_set_position", "edge")) return;
    // Other units end the call quietly, before the value argument is converted, so the present
    // position is kept.
    if (unit != 1 && unit != 2) return;
    // The value is read last, which is a second chance for script to run, so the node is fetched
    // again for argument 2 alone.
    const float v = Arg_GetFloat(args, 2);
    if ((n = NodeAgain(n, argc, args, 0, 2, 3))) n->SetEdge(&FlexStyle::position, uint8_t(edge), v, uint8_t(unit));
}

template <int Which>  // 0 margin, 1 padding, 2 position, 3 border
void F_GetEdge(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The order of the names must match the numbering of Which, since the template argument
    // indexes this table for the error message.
    static const char* const kNames[] = {"flexpanel_node_style_get_margin", "flexpanel_node_style_get_padding",
                                         "flexpanel_node_style_get_position", "flexpanel_node_style_get_border"};
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    // Only the low byte of the edge counts when reading: 258 becomes 2 and reads the right edge,
    // while -1 becomes 255 and is refused below. The setters test the full number, so they refuse
    // 258.
    const int32_t edge = Arg_GetInt32(args, 1) & 0xff;
    if (!(n = NodeAgain(n, argc, args, 0, 1, 2))) return;
    if (!EdgeOk(edge, kFlexEdgeCount, kNames[Which], "edge")) return;
    const FlexStyle& s = n->style;
    // Borders return a plain number, with NaN for an edge that was never set. The other three
    // kinds return a struct, because their unit can be percent, and for margins also auto.
    if (Which == 3) {
        const FlexLength& b = s.border[edge];
        result = RValue_Real(b.unit == kFlexUnit_Point ? double(b.value) : NAN);
        return;
    }
    LengthStruct(result, (Which == 0 ? s.margin : Which == 1 ? s.padding : s.position)[edge]);
}

void F_GetGap(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    FlexNode* n = NodeArg(argc, args, 0);
    if (!n) return;
    const int32_t gutter = Arg_GetInt32(args, 1) & 0xff;
    if (!(n = NodeAgain(n, argc, args, 0, 1, 2))) return;
    if (!EdgeOk(gutter, kFlexGutterCount, "flexpanel_node_style_get_gap", "gutter")) return;
    const FlexLength& g = n->style.gap[gutter];
    // The slot is read as stored, so a gap set for both gutters is reported under gutter 2 and not
    // worked out for column or row here.
    result = RValue_Real(g.unit == kFlexUnit_Point ? double(g.value) : NAN);
}

} // namespace

void InitFlexPanelFunctions() {
    using S = FlexStyle;
    // The count given to Builtin_Add has to agree with the handler: one that reads args[i] without
    // testing argc is registered with a count above i. The handlers registered with 0 and -1 test
    // argc themselves before they touch an argument, so a new unguarded read needs a higher count.
    Builtin_Add<F_CreateNode, 0>("flexpanel_create_node", -1);
    Builtin_Add<F_DeleteNode, 0>("flexpanel_delete_node", -1);
    Builtin_Add<F_InsertChild, 3>("flexpanel_node_insert_child");
    Builtin_Add<F_RemoveChild, 2>("flexpanel_node_remove_child");
    Builtin_Add<F_RemoveAllChildren, 1>("flexpanel_node_remove_all_children");
    Builtin_Add<F_GetNumChildren, 1>("flexpanel_node_get_num_children");
    Builtin_Add<F_GetChild, 2>("flexpanel_node_get_child");
    Builtin_Add<F_GetChildHash, 2>("flexpanel_node_get_child_hash");
    Builtin_Add<F_GetStruct, 1>("flexpanel_node_get_struct");
    Builtin_Add<F_GetParent, 1>("flexpanel_node_get_parent");
    Builtin_Add<F_GetName, 1>("flexpanel_node_get_name");
    Builtin_Add<F_SetName, 2>("flexpanel_node_set_name");
    Builtin_Add<F_GetData, 1>("flexpanel_node_get_data");
    Builtin_Add<F_SetData, 2>("flexpanel_node_set_data");
    Builtin_Add<F_CalculateLayout, 4>("flexpanel_calculate_layout");
    Builtin_Add<F_LayoutGetPosition, 0>("flexpanel_node_layout_get_position", -1);
    Builtin_Add<F_GetEnum<&S::alignContent>, 1>("flexpanel_node_style_get_align_content");
    Builtin_Add<F_GetEnum<&S::alignItems>, 1>("flexpanel_node_style_get_align_items");
    Builtin_Add<F_GetEnum<&S::alignSelf>, 1>("flexpanel_node_style_get_align_self");
    Builtin_Add<F_GetNumber<&S::aspectRatio, false>, 1>("flexpanel_node_style_get_aspect_ratio");
    Builtin_Add<F_GetEnum<&S::display>, 1>("flexpanel_node_style_get_display");
    Builtin_Add<F_GetNumber<&S::flex, false>, 1>("flexpanel_node_style_get_flex");
    Builtin_Add<F_GetNumber<&S::flexGrow, true>, 1>("flexpanel_node_style_get_flex_grow");
    Builtin_Add<F_GetNumber<&S::flexShrink, true>, 1>("flexpanel_node_style_get_flex_shrink");
    Builtin_Add<F_GetLength<&S::flexBasis>, 1>("flexpanel_node_style_get_flex_basis");
    Builtin_Add<F_GetEnum<&S::flexDirection>, 1>("flexpanel_node_style_get_flex_direction");
    Builtin_Add<F_GetEnum<&S::flexWrap>, 1>("flexpanel_node_style_get_flex_wrap");
    Builtin_Add<F_GetGap, 2>("flexpanel_node_style_get_gap");
    // The template number selects the edge array: 0 margin, 1 padding, 2 position, 3 border. It
    // must agree with the script name, as nothing else ties the two together.
    Builtin_Add<F_GetEdge<2>, 2>("flexpanel_node_style_get_position");
    Builtin_Add<F_GetEnum<&S::justifyContent>, 1>("flexpanel_node_style_get_justify_content");
    Builtin_Add<F_GetEnum<&S::direction>, 1>("flexpanel_node_style_get_direction");
    Builtin_Add<F_GetEdge<0>, 2>("flexpanel_node_style_get_margin");
    Builtin_Add<F_GetEdge<1>, 2>("flexpanel_node_style_get_padding");
    Builtin_Add<F_GetEdge<3>, 2>("flexpanel_node_style_get_border");
    Builtin_Add<F_GetEnum<&S::positionType>, 1>("flexpanel_node_style_get_position_type");
    Builtin_Add<F_GetLength<&S::minWidth>, 1>("flexpanel_node_style_get_min_width");
    Builtin_Add<F_GetLength<&S::maxWidth>, 1>("flexpanel_node_style_get_max_width");
    Builtin_Add<F_GetLength<&S::minHeight>, 1>("flexpanel_node_style_get_min_height");
    Builtin_Add<F_GetLength<&S::maxHeight>, 1>("flexpanel_node_style_get_max_height");
    Builtin_Add<F_GetLength<&S::width>, 1>("flexpanel_node_style_get_width");
    Builtin_Add<F_GetLength<&S::height>, 1>("flexpanel_node_style_get_height");
    Builtin_Add<F_SetEnum<&S::alignContent>, 2>("flexpanel_node_style_set_align_content");
    Builtin_Add<F_SetEnum<&S::alignItems>, 2>("flexpanel_node_style_set_align_items");
    Builtin_Add<F_SetEnum<&S::alignSelf>, 2>("flexpanel_node_style_set_align_self");
    Builtin_Add<F_SetNumber<&S::aspectRatio>, 2>("flexpanel_node_style_set_aspect_ratio");
    Builtin_Add<F_SetEnum<&S::display>, 2>("flexpanel_node_style_set_display");
    Builtin_Add<F_SetNumber<&S::flex>, 2>("flexpanel_node_style_set_flex");
    Builtin_Add<F_SetNumber<&S::flexGrow>, 2>("flexpanel_node_style_set_flex_grow");
    Builtin_Add<F_SetNumber<&S::flexShrink>, 2>("flexpanel_node_style_set_flex_shrink");
    Builtin_Add<F_SetFlexBasis, 3>("flexpanel_node_style_set_flex_basis");
    Builtin_Add<F_SetEnum<&S::flexDirection>, 2>("flexpanel_node_style_set_flex_direction");
    Builtin_Add<F_SetEnum<&S::flexWrap>, 2>("flexpanel_node_style_set_flex_wrap");
    Builtin_Add<F_SetGap, 3>("flexpanel_node_style_set_gap");
    Builtin_Add<F_SetPosition, 4>("flexpanel_node_style_set_position");
    Builtin_Add<F_SetEnum<&S::justifyContent>, 2>("flexpanel_node_style_set_justify_content");
    Builtin_Add<F_SetEnum<&S::direction>, 2>("flexpanel_node_style_set_direction");
    // Margin and padding share one handler and are told apart by the flag. Three arguments are
    // required and a fourth, the unit, is looked for by the handler through argc.
    Builtin_Add<F_SetBoxEdge<false>, 3>("flexpanel_node_style_set_margin");
    Builtin_Add<F_SetBoxEdge<true>, 3>("flexpanel_node_style_set_padding");
    Builtin_Add<F_SetBorder, 3>("flexpanel_node_style_set_border");
    Builtin_Add<F_SetEnum<&S::positionType>, 2>("flexpanel_node_style_set_position_type");
    Builtin_Add<F_SetLimit<&S::minWidth>, 3>("flexpanel_node_style_set_min_width");
    Builtin_Add<F_SetLimit<&S::maxWidth>, 3>("flexpanel_node_style_set_max_width");
    Builtin_Add<F_SetLimit<&S::minHeight>, 3>("flexpanel_node_style_set_min_height");
    Builtin_Add<F_SetLimit<&S::maxHeight>, 3>("flexpanel_node_style_set_max_height");
    Builtin_Add<F_SetSize<&S::width>, 3>("flexpanel_node_style_set_width");
    Builtin_Add<F_SetSize<&S::height>, 3>("flexpanel_node_style_set_height");
}
