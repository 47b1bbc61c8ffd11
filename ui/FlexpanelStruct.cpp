// Flexpanel trees from and to script structs: style keys matched by variable id, enumeration names, lengths as
// numbers (points) or text ("auto", "50%", "12"), child nodes under "nodes" and layer elements under
// "layerElements".
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ConsoleOutput.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"
#include "ui/FlexpanelNode.h"
#include "ui/UIPanel.h"
#include "ui/UIPanelElement.h"

// Overwritten by an unknown key, a struct that holds itself or nesting that is too deep. Nothing
// here clears it, so text in it does not mean that the latest read failed.
std::string FlexpanelLastError;

// Reads a "layerElements" array into the panel's element list (UIPanelElement.cpp).
void FlexpanelElement_Read(UIPanel* panel, FlexNode* node, ScriptArray* layerElements);

namespace {

// The order matters. kKeyNames lists its names in the same order, and ApplyKey turns the runs
// marginLeft to margin, paddingLeft to padding, borderLeft to border and left to vertical into
// edge table positions by subtraction. A key put inside one of these runs would shift the edges
// after it; marginInline and borderWidth stand just past their runs for that reason.
enum StyleKey {
    K_alignContent, K_alignItems, K_alignSelf, K_aspectRatio, K_display, K_flex, K_flexGrow, K_flexBasis,
    K_flexShrink, K_flexDirection, K_flexWrap, K_gapColumn, K_gapRow, K_rowGap, K_gap, K_justifyContent,
    K_direction, K_marginLeft, K_marginRight, K_marginTop, K_marginBottom, K_marginStart, K_marginEnd,
    K_marginHorizontal, K_marginVertical, K_margin, K_marginInline, K_paddingLeft, K_paddingRight, K_paddingTop,
    K_paddingBottom, K_paddingStart, K_paddingEnd, K_paddingHorizontal, K_paddingVertical, K_padding, K_borderLeft,
    K_borderRight, K_borderTop, K_borderBottom, K_borderStart, K_borderEnd, K_borderHorizontal, K_borderVertical,
    K_border, K_borderWidth, K_left, K_right, K_top, K_bottom, K_start, K_end, K_horizontal, K_vertical,
    K_position, K_positionType, K_minWidth, K_maxWidth, K_minHeight, K_maxHeight, K_width, K_height, K_nodes,
    K_name, K_data, K_hadOverflow, K_value, K_unit, K_layerElements, K_clipContent, K_Count
};

// Entry k is the script name of StyleKey k. A missing name would leave a null at the end, which
// the lookups by name would then read.
const char* const kKeyNames[K_Count] = {
    "alignContent", "alignItems", "alignSelf", "aspectRatio", "display", "flex", "flexGrow", "flexBasis",
    "flexShrink", "flexDirection", "flexWrap", "gapColumn", "gapRow", "rowGap", "gap", "justifyContent",
    "direction", "marginLeft", "marginRight", "marginTop", "marginBottom", "marginStart", "marginEnd",
    "marginHorizontal", "marginVertical", "margin", "marginInline", "paddingLeft", "paddingRight", "paddingTop",
    "paddingBottom", "paddingStart", "paddingEnd", "paddingHorizontal", "paddingVertical", "padding", "borderLeft",
    "borderRight", "borderTop", "borderBottom", "borderStart", "borderEnd", "borderHorizontal", "borderVertical",
    "border", "borderWidth", "left", "right", "top", "bottom", "start", "end", "horizontal", "vertical",
    "position", "positionType", "minWidth", "maxWidth", "minHeight", "maxHeight", "width", "height", "nodes",
    "name", "data", "hadOverflow", "value", "unit", "layerElements", "clipContent"};

// Variable ids by StyleKey, good only while g_KeysResolved is true; entry points that read them
// call FlexpanelStyleKeys_Resolve first.
int32_t g_KeyIds[K_Count];
bool g_KeysResolved = false;

// The value goes straight into a FlexStyle field, so the numbers in these tables must agree with
// the kFlex constants that FlexpanelNodeToStruct compares against.
struct EnumRow {
    const char* name;
    uint8_t value;
};
// "initial" repeats the 4 of "stretch" and stands last, so EnumName finds "stretch" first when it
// writes the value back.
const EnumRow kAlign[] = {{"auto", 0},          {"stretch", 4},       {"center", 2},
                          {"flex-start", 1},    {"flex-end", 3},      {"space-between", 6},
                          {"space-around", 7},  {"space-evenly", 8},  {"initial", 4}};
const EnumRow kDirection[] = {{"ltr", 1}, {"rtl", 2}, {"inherit", 0}};
// Two names share 0. A lookup by value stops at the first, "initial".
const EnumRow kWrap[] = {{"initial", 0}, {"no-wrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
const EnumRow kDisplay[] = {{"flex", 0}, {"none", 1}};
const EnumRow kJustify[] = {{"flex-start", 0},    {"flex-end", 2},     {"center", 1},
                            {"space-between", 3}, {"space-around", 4}, {"space-evenly", 5}};
const EnumRow kFlow[] = {{"row", 2}, {"row-reverse", 3}, {"column", 0}, {"column-reverse", 1}};
const EnumRow kPositionType[] = {{"static", 0}, {"relative", 1}, {"absolute", 2}};

template <size_t N> bool EnumFromName(const EnumRow (&table)[N], const char* text, uint8_t* out) {
    for (const EnumRow& r : table)
        if (std::strcmp(r.name, text) == 0) {
            *out = r.value;
            return true;
        }
    return false;
}

// Tables may hold one value under several names; the first row wins, so row order decides the text
// that is written.
template <size_t N> const char* EnumName(const EnumRow (&table)[N], uint8_t value) {
    for (const EnumRow& r : table)
        if (r.value == value) return r.name;
    return "";
}

// The decimal number at the start of text (blanks skipped, optional sign, fraction and exponent) into *value; the
// end of the number, or null when the text does not start with one. Hexadecimal and the words "inf" and "nan" are
// not numbers here.
const char* LeadingDecimal(const char* text, double* value) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // The blanks are left out of the text handed to strtod, and the sign is kept.
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    for (; digit(*p); ++p) digits = true;
    // Digits on either side of the point are enough: "5." and ".5" are both numbers, while "."
    // alone is not.
    if (*p == '.')
        for (++p; digit(*p); ++p) digits = true;
    // Catches empty text, a lone sign and plain words; *value is left untouched then.
    if (!digits) return nullptr;
    if (*p == 'e' || *p == 'E') {
        // The exponent counts only when a digit follows it. "2e3" gives 2000, but "2em" gives 2
        // with the end left at the "e", so the letters are treated as trailing text.
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (digit(*e)) {
            while (digit(*e)) ++e;
            p = e;
        }
    }
    *value = std::strtod(std::string(start, p).c_str(), nullptr);
    // Only the scanned characters were converted, so strtod could not apply its wider syntax:
    // "0x10" gives 0 and ends at the "x".
    return p;
}

// A length of a struct: numbers are points; text "auto..." is auto where allowed, else its leading number,
// a percentage when "%" follows it directly.
void ReadLength(RValue* v, bool allowAuto, float* value, uint8_t* unit) {
    if (RValue_GetKind(v) == RVK_String) {
        const char* text = Arg_GetString(v, 0);
        // Only the first four characters are compared, so longer text that begins with "auto"
        // counts as well. The NAN stored with it is a placeholder, since the unit carries the
        // meaning.
        if (allowAuto && std::strncmp(text, "auto", 4) == 0) {
            *value = NAN;
            *unit = kFlexUnit_Auto;
            return;
        }
        double d = 0;
        const char* end = LeadingDecimal(text, &d);
        // Text without a leading number becomes 0 points instead of an error. That includes "auto"
        // where it is not allowed. With a number, "50%" gives 50 percent, while "50 %" gives 50
        // points because of the blank.
        if (!end) {
            *value = 0;
            *unit = kFlexUnit_Point;
            return;
        }
        *value = float(d);
        *unit = *end == '%' ? kFlexUnit_Percent : kFlexUnit_Point;
        return;
    }
    *value = float(RValue_ToReal(v));
    *unit = kFlexUnit_Point;
}

// The field is passed as a member pointer, so one function serves each single length of the style;
// SetLength receives value and unit together.
void ApplyLength(FlexNode* n, RValue* v, FlexLength FlexStyle::*field, bool allowAuto) {
    float value;
    uint8_t unit;
    ReadLength(v, allowAuto, &value, &unit);
    n->SetLength(field, value, unit);
}

// Auto is not accepted for edges, so a margin of "auto" is read as 0 points.
void ApplyEdge(FlexNode* n, RValue* v, FlexLength (FlexStyle::*field)[kFlexEdgeCount], uint8_t edge) {
    float value;
    uint8_t unit;
    ReadLength(v, false, &value, &unit);
    n->SetEdge(field, edge, value, unit);
}

// The match is exact and case-sensitive. An unknown name leaves the field as it was, and as
// ApplyKey still returns true, the caller does not report it.
void ApplyEnum(FlexNode* n, RValue* v, uint8_t FlexStyle::*field, const EnumRow* table, size_t count) {
    const char* text = Arg_GetString(v, 0);
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(table[i].name, text) == 0) {
            n->SetEnum(field, table[i].value);
            return;
        }
}
// The row count comes from sizeof, so the table argument must be the array itself and not a
// pointer to its rows.
#define APPLY_ENUM(n, v, field, table) ApplyEnum(n, v, &FlexStyle::field, table, sizeof(table) / sizeof(table[0]))

// Compares against the cached ids, so the keys must be resolved before the call; -1 means that no
// style key has this id.
int KeyOf(int32_t id) {
    for (int k = 0; k < K_Count; ++k)
        if (g_KeyIds[k] == id) return k;
    return -1;
}

// Applies one key; false for a key the format does not know.
bool ApplyKey(FlexNode* n, int key, RValue* v) {
    // Shared by margin, padding and border, whose keys run in this same edge order.
    static const uint8_t kMarginEdge[] = {kFlexEdge_Left,  kFlexEdge_Right,      kFlexEdge_Top,
                                          kFlexEdge_Bottom, kFlexEdge_Start,     kFlexEdge_End,
                                          kFlexEdge_Horizontal, kFlexEdge_Vertical, kFlexEdge_All};
    switch (key) {
        case K_alignContent: APPLY_ENUM(n, v, alignContent, kAlign); return true;
        case K_alignItems: APPLY_ENUM(n, v, alignItems, kAlign); return true;
        case K_alignSelf: APPLY_ENUM(n, v, alignSelf, kAlign); return true;
        case K_direction: APPLY_ENUM(n, v, direction, kDirection); return true;
        case K_flexDirection: APPLY_ENUM(n, v, flexDirection, kFlow); return true;
        case K_flexWrap: APPLY_ENUM(n, v, flexWrap, kWrap); return true;
        case K_justifyContent: APPLY_ENUM(n, v, justifyContent, kJustify); return true;
        case K_display: APPLY_ENUM(n, v, display, kDisplay); return true;
        case K_positionType:
        case K_position: APPLY_ENUM(n, v, positionType, kPositionType); return true;
        case K_aspectRatio: n->SetNumber(&FlexStyle::aspectRatio, float(RValue_ToReal(v))); return true;
        case K_flex: n->SetNumber(&FlexStyle::flex, float(RValue_ToReal(v))); return true;
        case K_flexGrow: n->SetNumber(&FlexStyle::flexGrow, float(RValue_ToReal(v))); return true;
        case K_flexShrink: n->SetNumber(&FlexStyle::flexShrink, float(RValue_ToReal(v))); return true;
        // Gaps are read as plain numbers and SetGap takes no unit, so unlike widths they have no
        // percentage form.
        case K_gapColumn: n->SetGap(kFlexGutter_Column, float(RValue_ToReal(v))); return true;
        case K_gapRow:
        case K_rowGap: n->SetGap(kFlexGutter_Row, float(RValue_ToReal(v))); return true;
        case K_gap: n->SetGap(kFlexGutter_All, float(RValue_ToReal(v))); return true;
        // These three sizes accept auto. The minimum and maximum sizes below do not, and would
        // read "auto" as 0 points.
        case K_width: ApplyLength(n, v, &FlexStyle::width, true); return true;
        case K_height: ApplyLength(n, v, &FlexStyle::height, true); return true;
        case K_flexBasis: ApplyLength(n, v, &FlexStyle::flexBasis, true); return true;
        case K_minWidth: ApplyLength(n, v, &FlexStyle::minWidth, false); return true;
        case K_maxWidth: ApplyLength(n, v, &FlexStyle::maxWidth, false); return true;
        case K_minHeight: ApplyLength(n, v, &FlexStyle::minHeight, false); return true;
        case K_maxHeight: ApplyLength(n, v, &FlexStyle::maxHeight, false); return true;
        // Sets the left and right edges one by one instead of the horizontal edge, so the struct
        // writer gives it back as marginLeft and marginRight.
        case K_marginInline:
            ApplyEdge(n, v, &FlexStyle::margin, kFlexEdge_Left);
            ApplyEdge(n, v, &FlexStyle::margin, kFlexEdge_Right);
            return true;
        case K_name: {
            const char* text = Arg_GetString(v, 0);
            FlexpanelNode_SetName(FlexpanelNode_Record(n), text);
            return true;
        }
        case K_data:
            // Returning true after the error keeps the key from being reported as unknown as well.
            if (RValue_GetKind(v) != RVK_Struct || !v->obj) {
                Error_Raise("flexpanel data must be a struct");
                return true;
            }
            FlexpanelNode_SetData(FlexpanelNode_Record(n), v->obj);
            return true;
        default: break;
    }
    // The distance from the first key of the run is the position in the edge table: K_marginTop -
    // K_marginLeft is 2, which selects kFlexEdge_Top.
    if (key >= K_marginLeft && key <= K_margin) {
        ApplyEdge(n, v, &FlexStyle::margin, kMarginEdge[key - K_marginLeft]);
        return true;
    }
    if (key >= K_paddingLeft && key <= K_padding) {
        ApplyEdge(n, v, &FlexStyle::padding, kMarginEdge[key - K_paddingLeft]);
        return true;
    }
    // Borders bypass ReadLength: the value is a number and the unit is fixed to points, which is
    // also the one unit the struct writer looks for.
    if (key >= K_borderLeft && key <= K_border) {
        n->SetEdge(&FlexStyle::border, kMarginEdge[key - K_borderLeft], float(RValue_ToReal(v)), kFlexUnit_Point);
        return true;
    }
    if (key == K_borderWidth) {
        n->SetEdge(&FlexStyle::border, kFlexEdge_All, float(RValue_ToReal(v)), kFlexUnit_Point);
        return true;
    }
    // This run has eight keys and no entry for all edges, hence a table of its own.
    if (key >= K_left && key <= K_vertical) {
        static const uint8_t kPosEdge[] = {kFlexEdge_Left,  kFlexEdge_Right, kFlexEdge_Top,        kFlexEdge_Bottom,
                                           kFlexEdge_Start, kFlexEdge_End,   kFlexEdge_Horizontal, kFlexEdge_Vertical};
        ApplyEdge(n, v, &FlexStyle::position, kPosEdge[key - K_left]);
        return true;
    }
    // Left over are nodes, layerElements and clipContent, which FlexpanelNodeFromStruct takes
    // itself, and hadOverflow, value and unit, which it refuses before calling here.
    return false;
}

// Percentages are written as text: whole values as digits, others with two decimals.
void WriteLength(ScriptObject* s, int key, const FlexLength& l) {
    // Any other unit writes nothing, so an auto width shows up as a missing key.
    if (l.unit == kFlexUnit_Point) {
        s->SetRealById(g_KeyIds[key], l.value);
    } else if (l.unit == kFlexUnit_Percent) {
        // Room enough for the largest float: 39 digits, a sign, the percent sign and the
        // terminator, even with two decimals.
        char text[64];
        // Zero has its own branch because negative zero would otherwise print as "-0%". Of the
        // rest, 50 gives "50%" and 33.3333 gives "33.33%", so a fraction read back from the text
        // may have lost digits.
        if (l.value == 0)
            std::snprintf(text, sizeof text, "0%%");
        else if (l.value == std::floor(l.value))
            std::snprintf(text, sizeof text, "%.0f%%", double(l.value));
        else
            std::snprintf(text, sizeof text, "%.2f%%", double(l.value));
        s->SetStringById(g_KeyIds[key], text);
    }
}

} // namespace

void FlexpanelStyleKeys_Resolve() {
    // Makes repeated calls cheap, which lets each entry point call this without checking first.
    if (g_KeysResolved) return;
    for (int k = 0; k < K_Count; ++k) g_KeyIds[k] = Variable_GetId(kKeyNames[k]);
    g_KeysResolved = true;
}

// Only the flag is dropped; the old ids stay in g_KeyIds until the next resolve overwrites them.
// An id kept from FlexpanelStyleKey_Id must be asked for again.
void FlexpanelStyleKeys_Forget() { g_KeysResolved = false; }

// Searches the same name table as the resolver, so a name that is no style key gives -1 and
// creates no variable.
int32_t FlexpanelStyleKey_Id(const char* name) {
    FlexpanelStyleKeys_Resolve();
    for (int k = 0; k < K_Count; ++k)
        if (std::strcmp(kKeyNames[k], name) == 0) return g_KeyIds[k];
    return -1;
}

namespace {

// The structs being read, outermost first. A struct met again below itself (its "nodes" hold it, or a struct
// that holds it) would make nodes without end, and a chain of them deep enough would run out of stack.
std::vector<const ScriptObject*> g_Reading;
constexpr size_t kMaxNesting = kFlexpanelMaxDepth;

// Keeps g_Reading balanced on every way out, exceptions included. An entry left behind would make
// a later read of that struct fail as if it held itself.
struct ReadingScope {
    explicit ReadingScope(const ScriptObject* s) { g_Reading.push_back(s); }
    ~ReadingScope() { g_Reading.pop_back(); }
};

} // namespace

// Applies the node's own keys first, then builds the panel, then the children by calling itself. A
// failure undoes nothing: keys already applied stay, and an unknown key does not stop the others.
bool FlexpanelNodeFromStruct(FlexNode* node, RValue* value) {
    FlexpanelStyleKeys_Resolve();
    // A value that is no struct, or a struct without properties, counts as success and changes
    // nothing. An entry of that kind in "nodes" therefore still gives a child with default style.
    if (RValue_GetKind(value) != RVK_Struct || !value->obj || !value->obj->properties) return true;
    ScriptObject* s = value->obj;
    // Only structs still being read are in the list, so the same struct may appear twice among
    // siblings, each time making a new node.
    if (std::find(g_Reading.begin(), g_Reading.end(), s) != g_Reading.end()) {
        FlexpanelLastError = "flexpanel data holds itself under 'nodes'";
        Error_Raise("%s", FlexpanelLastError.c_str());
        return false;
    }
    // The size is the number of levels above this one: level 1000 arrives with 999 and passes,
    // level 1001 arrives with 1000 and is refused.
    if (g_Reading.size() >= kMaxNesting) {
        FlexpanelLastError = "flexpanel data nests 'nodes' deeper than " + std::to_string(kMaxNesting);
        Error_Raise("%s", FlexpanelLastError.c_str());
        return false;
    }
    const ReadingScope reading(s);
    bool ok = true;
    RValue* nodes = nullptr;
    RValue* elements = nullptr;
    bool clip = false;
    // Walks the map's slots up to its capacity, reading s->properties afresh each time so that a
    // map replaced or dropped during a conversion is not used through an old pointer. When two
    // keys set the same field, such as gapRow and rowGap, the later slot wins.
    for (int32_t i = 0; s->properties && i < s->properties->capacity; ++i) {
        const PropertyMap* map = s->properties;
        if (!map->IsUsed(i) || !map->entries[i].value || RValue_IsUnset(map->entries[i].value)) continue;
        const int32_t id = int32_t(map->entries[i].key);
        RValue* v = map->entries[i].value;
        const int key = KeyOf(id);
        // Put aside until the loop ends, because slots come in no useful order: the children wait
        // for the node's own keys, and the panel needs clipContent, which may sit in a later slot
        // than layerElements.
        if (key == K_nodes) {
            nodes = v;
            continue;
        }
        if (key == K_layerElements) {
            elements = v;
            continue;
        }
        // Used only for a panel built from layerElements in this same struct; without that key the
        // value has no effect.
        if (key == K_clipContent) {
            clip = Arg_GetBool(v, 0);
            continue;
        }
        // hadOverflow, value and unit have ids in the key table but are no style input, so they
        // are refused like unknown names. With several bad keys the message names the last one
        // met.
        if (key < 0 || key == K_hadOverflow || key == K_value || key == K_unit || !ApplyKey(node, key, v)) {
            const char* name = Variable_GetName(id);
            FlexpanelLastError = std::string("unknown flexpanel style key ") + (name ? name : "");
            Console_Output(&g_DebugConsole, "%s\n", FlexpanelLastError.c_str());
            ok = false;
        }
    }
    if (elements) {
        if (RValue_GetKind(elements) != RVK_Array) {
            Error_Raise("'layerElements' property in flexpanel data must be an array");
            return false;
        }
        FlexpanelNodeRecord* r = FlexpanelNode_Record(node);
        // The new panel is filled while the record still points to the old one, so a refused list
        // leaves the node as it was.
        auto* panel = new UIChildPanel();
        panel->clip = clip;
        try {
            FlexpanelElement_Read(panel, node, elements->arr);
        } catch (...) {
            delete panel;  // the element list was refused: the node keeps the panel it had
            throw;
        }
        // The record owns its panel, so the old one is destroyed here before the pointer is
        // replaced; deleting null is harmless.
        delete r->panel;
        r->panel = panel;
        panel->node = node;
    }
    if (nodes) {
        if (RValue_GetKind(nodes) != RVK_Array) {
            Error_Raise("'nodes' property in flexpanel data must be an array");
            return false;
        }
        // The children are replaced, not merged. A struct without "nodes" does not get here and
        // leaves the existing children in place.
        node->RemoveAllChildren();
        // The loop reads the array through this held value and not through the struct's slot, so
        // it does not depend on that slot while the children are read.
        HeldValue held(nodes);
        ScriptArray* arr = held.v.arr;
        for (int32_t i = 0; arr && i < arr->length; ++i) {
            FlexNode* child = Flexpanel_CreateNode(nullptr);
            if (!child) break;
            // The child joins the tree before its struct is read, so it stays attached with
            // whatever was applied if that read fails.
            node->InsertChild(child, size_t(i));
            // One bad child does not stop its siblings: with three entries and an unknown key in
            // the second, all three nodes exist and the result is false up to the root.
            if (!FlexpanelNodeFromStruct(child, &arr->items[i])) ok = false;
        }
    }
    return ok;
}

// Leaves out style values equal to the ones compared against below, so a missing key stands for
// that value. The subtree is written by recursion, one struct per node.
void FlexpanelNodeToStruct(FlexNode* node, RValue* result) {
    FlexpanelStyleKeys_Resolve();
    RValue_Clear(result);
    ScriptObject* s = Struct_NewPlain(result);
    const FlexpanelNodeRecord* r = FlexpanelNode_Record(node);
    const FlexStyle& st = node->style;
    if (r && r->name) s->SetStringById(g_KeyIds[K_name], r->name);
    if (r && r->data) s->SetObjectById(g_KeyIds[K_data], r->data, 0);
    // The three align fields are compared with different values: flex-start here, stretch for
    // alignItems and auto for alignSelf. An alignContent of stretch is therefore written out.
    if (st.alignContent != kFlexAlign_FlexStart)
        s->SetStringById(g_KeyIds[K_alignContent], EnumName(kAlign, st.alignContent));
    if (st.alignItems != kFlexAlign_Stretch) s->SetStringById(g_KeyIds[K_alignItems], EnumName(kAlign, st.alignItems));
    if (st.alignSelf != kFlexAlign_Auto) s->SetStringById(g_KeyIds[K_alignSelf], EnumName(kAlign, st.alignSelf));
    // NaN marks a number that was not set, so an aspectRatio or flex of 0 is written. For flexGrow
    // and flexShrink 0 is left out too.
    if (!std::isnan(st.aspectRatio)) s->SetRealById(g_KeyIds[K_aspectRatio], st.aspectRatio);
    if (st.display != kFlexDisplay_Flex) s->SetStringById(g_KeyIds[K_display], EnumName(kDisplay, st.display));
    if (!std::isnan(st.flex)) s->SetRealById(g_KeyIds[K_flex], st.flex);
    if (!std::isnan(st.flexGrow) && st.flexGrow != 0) s->SetRealById(g_KeyIds[K_flexGrow], st.flexGrow);
    if (!std::isnan(st.flexShrink) && st.flexShrink != 0) s->SetRealById(g_KeyIds[K_flexShrink], st.flexShrink);
    WriteLength(s, K_flexBasis, st.flexBasis);
    if (st.flexDirection != kFlexFlow_Column)
        s->SetStringById(g_KeyIds[K_flexDirection], EnumName(kFlow, st.flexDirection));
    if (st.flexWrap != kFlexWrap_NoWrap) s->SetStringById(g_KeyIds[K_flexWrap], EnumName(kWrap, st.flexWrap));
    // Entry g names the key of gap slot g, so this order must follow that of st.gap. A gap read
    // from "rowGap" comes back as "gapRow".
    const int gapKeys[3] = {K_gapColumn, K_gapRow, K_gap};
    for (int g = 0; g < 3; ++g)
        if (st.gap[g].unit == kFlexUnit_Point) s->SetRealById(g_KeyIds[gapKeys[g]], st.gap[g].value);
    if (st.justifyContent != kFlexJustify_FlexStart)
        s->SetStringById(g_KeyIds[K_justifyContent], EnumName(kJustify, st.justifyContent));
    if (st.direction != kFlexDirection_Inherit)
        s->SetStringById(g_KeyIds[K_direction], EnumName(kDirection, st.direction));
    // Edge order of the written keys: left, right, bottom, top, start, end, horizontal, vertical, all.
    static const uint8_t kEdges[9] = {kFlexEdge_Left,  kFlexEdge_Right,      kFlexEdge_Bottom,
                                      kFlexEdge_Top,   kFlexEdge_Start,      kFlexEdge_End,
                                      kFlexEdge_Horizontal, kFlexEdge_Vertical, kFlexEdge_All};
    // Entry i must name the same edge as kEdges[i]; position 2, for example, is the bottom edge in
    // both. The StyleKey runs have top before bottom, so these keys cannot be computed by an
    // offset as ApplyKey does.
    static const int kMarginKeys[9] = {K_marginLeft,  K_marginRight,      K_marginBottom,
                                       K_marginTop,   K_marginStart,      K_marginEnd,
                                       K_marginHorizontal, K_marginVertical, K_margin};
    static const int kPaddingKeys[9] = {K_paddingLeft,  K_paddingRight,      K_paddingBottom,
                                        K_paddingTop,   K_paddingStart,      K_paddingEnd,
                                        K_paddingHorizontal, K_paddingVertical, K_padding};
    static const int kPositionKeys[9] = {K_left, K_right, K_bottom, K_top, K_start,
                                         K_end,  K_horizontal, K_vertical, K_position};
    static const int kBorderKeys[9] = {K_borderLeft,  K_borderRight,      K_borderBottom,
                                       K_borderTop,   K_borderStart,      K_borderEnd,
                                       K_borderHorizontal, K_borderVertical, K_border};
    // Edges are written slot by slot and not worked out against each other: a value in the
    // horizontal slot comes out as marginHorizontal, not as a left and a right margin.
    for (int i = 0; i < 9; ++i) WriteLength(s, kMarginKeys[i], st.margin[kEdges[i]]);
    for (int i = 0; i < 9; ++i) WriteLength(s, kPaddingKeys[i], st.padding[kEdges[i]]);
    for (int i = 0; i < 9; ++i) WriteLength(s, kPositionKeys[i], st.position[kEdges[i]]);
    for (int i = 0; i < 9; ++i)
        if (st.border[kEdges[i]].unit == kFlexUnit_Point)
            s->SetRealById(g_KeyIds[kBorderKeys[i]], st.border[kEdges[i]].value);
    if (st.positionType != kFlexPosition_Relative)
        s->SetStringById(g_KeyIds[K_positionType], EnumName(kPositionType, st.positionType));
    WriteLength(s, K_minWidth, st.minWidth);
    WriteLength(s, K_maxWidth, st.maxWidth);
    WriteLength(s, K_minHeight, st.minHeight);
    WriteLength(s, K_maxHeight, st.maxHeight);
    WriteLength(s, K_width, st.width);
    WriteLength(s, K_height, st.height);
    // A leaf gets no "nodes" key instead of an empty array.
    if (node->ChildCount()) {
        RValue arr = RValue_Undefined();
        ScriptArray* a = ScriptArray_Create();
        RValue_SetArray(&arr, a);
        // Children keep their order in the array. Each pass has its own held value, which is let
        // go once the struct has been pushed.
        for (FlexNode* c : node->children) {
            HeldValue child;
            FlexpanelNodeToStruct(c, &child.v);
            Array_PushValue(a, &child.v);
        }
        s->SetValueById(g_KeyIds[K_nodes], &arr);
        // Gives back the local hold on the array after the struct has received it.
        RValue_Free(&arr);
    }
    // Written even when the panel has no elements, since the key alone makes
    // FlexpanelNodeFromStruct build a panel again.
    if (r && r->panel) {
        RValue arr = RValue_Undefined();
        ScriptArray* a = ScriptArray_Create();
        RValue_SetArray(&arr, a);
        for (UIPanelElement* e : r->panel->elements) {
            HeldValue element;
            e->ToStruct(&element.v);
            Array_PushValue(a, &element.v);
        }
        s->SetValueById(g_KeyIds[K_layerElements], &arr);
        RValue_Free(&arr);
        // Goes out only together with layerElements, the pairing in which the reader makes use of
        // it.
        s->SetBoolById(g_KeyIds[K_clipContent], r->panel->clip);
    }
}
