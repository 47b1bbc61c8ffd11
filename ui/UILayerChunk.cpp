// The UILR chunk: every layer record becomes a UILayer, the root panel of its tree; nested panel records become
// UIChildPanels and element records element holders of the panel that lists them. Every offset is checked against
// the file, and nesting is bounded so that a record that lists itself cannot recurse without end. A tree written
// once lists each entry in a word of its own, so a chunk that reaches more entries than the file has words shares
// records between panels (a few levels of them stand for an exponential tree) and is refused.
#include <cstdlib>
#include <cstring>

#include "core/ConsoleOutput.h"
#include "datafile/GameData.h"
#include "script/CodeBlock.h"
#include "script/Variable.h"
#include "ui/FlexpanelNode.h"
#include "ui/UILayer.h"
#include "ui/UIPanelElement.h"

void UIChildPanel_ApplyStyle(const UIChildPanel& panel, FlexNode* node);  // UIPanelStyle.cpp

namespace {

// ReadNode tests depth > 64 with the layer itself at depth 0, so panels may sit up to 64 levels
// below their layer; the next level fails the load.
constexpr int kMaxDepth = 64;
// Sizes in 4-byte words, used to bounds-check a whole record before its fields are read. The
// properties end in the 16 style words: 34 + 16 = 50 for a panel, 3 + 16 = 19 for a layer.
constexpr uint32_t kNodeHeaderWords = 3, kPanelWords = 50, kLayerWords = 19;
// These records end in the seven words ReadFlex takes: 15 + 7 = 22, 14 + 7 = 21 and 20 + 7 = 27. A
// field added to a record must raise its count, or the read would run past the checked range.
constexpr uint32_t kInstanceWords = 22, kSpriteWords = 21, kTextWords = 27;

// Order given to the next element holder. It grows by 10 and nested panels share it, so the
// elements of one layer are numbered 10, 20, 30 in the order their records are reached.
int32_t g_ElementOrder = 10;
uint64_t g_EntriesRead = 0;

// Counts one more entry read; false (and the load fails) past one entry per word of the file.
bool CountEntry() {
    // The count grows before the test, so a file of 400 bytes admits 100 entries and the 101st
    // fails.
    if (++g_EntriesRead <= g_GameFile.size / 4) return true;
    GameData_Fail("UILR: more entries than the file holds (records shared between panels)");
    return false;
}

float F32(const uint8_t* p) {
    const uint32_t w = GameData_U32(p);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
int32_t I32(const uint8_t* p) { return int32_t(GameData_U32(p)); }
// An integer word read as a float.
float IntF(const uint8_t* p) { return float(I32(p)); }

const uint8_t* Record(uint32_t offset, uint32_t words, const char* what) {
    // Widened to 64 bits before the multiplication so that the byte count cannot wrap. Offsets
    // count from the start of the file, not of the chunk.
    if (!GameData_InFile(offset, uint64_t(words) * 4)) {
        GameData_Fail("UILR: %s at %u lies outside the file", what, offset);
        return nullptr;
    }
    return g_GameFile.base + offset;
}

// Takes seven consecutive words without a bounds check of its own; the caller's Record call has to
// cover them. The anchor is stored as found, whatever its value.
void ReadFlex(const uint8_t* w, UIElementFlex* f) {
    f->visible = GameData_U32(w) != 0;
    f->anchor = I32(w + 4);
    f->stretchWidth = GameData_U32(w + 8) != 0;
    f->stretchHeight = GameData_U32(w + 12) != 0;
    f->tileHorizontal = GameData_U32(w + 16) != 0;
    f->tileVertical = GameData_U32(w + 20) != 0;
    f->stretchKeepAspect = GameData_U32(w + 24) != 0;
}

bool ReadStyleBlock(const uint8_t* w, PanelStyleBlock* s) {
    for (int i = 0; i < 16; ++i) s->words[i] = GameData_U32(w + 4 * i);
    return true;
}

void SetNodeName(FlexNode* node, const char* name) { FlexpanelNode_SetName(FlexpanelNode_Record(node), name); }

bool ReadNode(UIPanel* panel, UIPanel* parent, const uint8_t* record, int depth);

// Works in two passes: ReadNode makes the node and reads the whole subtree, then the properties
// are applied to that node. No failure here deletes the panel: ReadNode does so itself when no
// node was made, and afterwards the failed layer's Abandon frees the tree.
bool ReadChildPanel(uint32_t offset, UIPanel* parent, int depth) {
    const uint8_t* rec = Record(offset, kNodeHeaderWords, "panel record");
    if (!rec) return false;
    auto* panel = new UIChildPanel();
    if (!ReadNode(panel, parent, rec, depth + 1)) return false;  // the node table owns the panel now
    const uint8_t* p = Record(GameData_U32(rec + 4), kPanelWords, "panel properties");
    if (!p) return false;
    PanelStyleBlock style;
    ReadStyleBlock(p + 34 * 4, &style);
    Flexpanel_ApplyStyleStruct(style, panel->node);
    if (const uint32_t nameOffset = GameData_U32(p)) {
        const char* name = nullptr;
        if (!GameData_Name(nameOffset, &name, "UILR panel name")) return false;
        SetNodeName(panel->node, name);
    }
    // Word index of each length's value, in the order of UIChildPanel::lengths; the unit is the
    // word after it. Entry 10, marginLeft, takes its value from word 24 and its unit from word 25.
    // The gap at 21 to 23 holds clip, position type and alignment.
    const int lengthWords[14] = {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 24, 26, 28, 30};
    for (int i = 0; i < 14; ++i)
        panel->lengths[i] = StyleLength{F32(p + 4 * lengthWords[i]), GameData_U32(p + 4 * lengthWords[i] + 4)};
    panel->clip = GameData_U32(p + 21 * 4) != 0;
    panel->positionType = I32(p + 22 * 4);
    panel->alignSelf = I32(p + 23 * 4);
    panel->flexGrow = F32(p + 32 * 4);
    panel->flexShrink = F32(p + 33 * 4);
    UIChildPanel_ApplyStyle(*panel, panel->node);
    return true;
}

bool ReadName(uint32_t offset, const char** out, const char* what) {
    *out = nullptr;
    return offset == 0 || GameData_Name(offset, out, what);
}

// Sprite and sequence elements share one record: word 16 is the asset, word 48 the frame (image index or head
// position).
template <typename Element>
Element* ReadAssetElement(const uint8_t* w, const char* name, int32_t order, int32_t Element::*asset,
                          float Element::*frame) {
    auto* h = new Element();
    h->elementOrder = order;
    h->name = name;
    h->*asset = I32(w + 16);
    h->offsetX = IntF(w + 20);
    h->offsetY = IntF(w + 24);
    h->scaleX = F32(w + 28);
    h->scaleY = F32(w + 32);
    h->colour = GameData_U32(w + 36);
    h->imageSpeed = F32(w + 40);
    h->speedType = I32(w + 44);
    h->*frame = F32(w + 48);
    h->angle = F32(w + 52);
    ReadFlex(w + 56, &h->flex);
    return h;
}

// Adds one holder to the panel, which owns it from the push on. Whatever can return false is done
// before the holder is allocated, so a failure leaves nothing to free here.
bool ReadElement(UIPanel* panel, uint32_t type, uint32_t offset) {
    switch (type) {
        case 3: {
            const uint8_t* w = Record(offset, kInstanceWords, "instance element");
            if (!w) return false;
            auto* h = new UIInstanceElement();
            h->elementOrder = g_ElementOrder;
            g_ElementOrder += 10;
            h->offsetX = IntF(w + 12);
            h->offsetY = IntF(w + 16);
            h->objectIndex = I32(w + 20);
            h->instanceId = I32(w + 24);
            // Both code pieces become code-table entries; the record keeps their table indices.
            uint8_t* mw = g_GameFile.base + offset;
            h->createCode = Code_AddEntry(GameData_U32(w + 28));
            GameData_PutU32(mw + 28, uint32_t(h->createCode));
            h->scaleX = F32(w + 32);
            h->scaleY = F32(w + 36);
            h->imageSpeed = F32(w + 40);
            h->imageIndex = IntF(w + 44);
            h->colour = GameData_U32(w + 48);
            h->angle = F32(w + 52);
            h->preCreateCode = Code_AddEntry(GameData_U32(w + 56));
            GameData_PutU32(mw + 56, uint32_t(h->preCreateCode));
            ReadFlex(w + 60, &h->flex);
            panel->elements.push_back(h);
            return true;
        }
        case 4:
        case 5: {
            const uint8_t* w = Record(offset, kSpriteWords, type == 4 ? "sequence element" : "sprite element");
            if (!w) return false;
            const char* name = nullptr;
            if (!ReadName(GameData_U32(w + 12), &name, "UILR element name")) return false;
            const int32_t order = g_ElementOrder;
            g_ElementOrder += 10;
            if (type == 5)
                panel->elements.push_back(ReadAssetElement(w, name, order, &UISpriteElement::spriteIndex,
                                                           &UISpriteElement::imageIndex));
            else
                panel->elements.push_back(ReadAssetElement(w, name, order, &UISequenceElement::sequenceIndex,
                                                           &UISequenceElement::headPosition));
            return true;
        }
        case 6: {
            const uint8_t* w = Record(offset, kTextWords, "text element");
            if (!w) return false;
            const char* name = nullptr;
            const char* text = nullptr;
            if (!ReadName(GameData_U32(w + 12), &name, "UILR element name") ||
                !ReadName(GameData_U32(w + 52), &text, "UILR element text"))
                return false;
            auto* h = new UITextElement();
            h->elementOrder = g_ElementOrder;
            g_ElementOrder += 10;
            h->name = name;
            h->offsetX = IntF(w + 16);
            h->offsetY = IntF(w + 20);
            h->fontIndex = I32(w + 24);
            h->scaleX = F32(w + 28);
            h->scaleY = F32(w + 32);
            h->angle = F32(w + 36);
            h->colour = GameData_U32(w + 40);
            h->originX = F32(w + 44);
            h->originY = F32(w + 48);
            h->text = strdup(text ? text : "");
            h->alignment = I32(w + 56);
            h->characterSpacing = F32(w + 60);
            h->lineSpacing = F32(w + 64);
            h->frameWidth = F32(w + 68);
            h->frameHeight = F32(w + 72);
            h->wrap = GameData_U32(w + 76) != 0;
            ReadFlex(w + 80, &h->flex);
            panel->elements.push_back(h);
            return true;
        }
        default:
            // An unknown type is reported and skipped; the entry still counts, and the load goes
            // on.
            g_DebugConsole.Output("Unexpected node type %d in UILR chunk\n", int(type));
            return true;
    }
}

// The panel part of a layer or panel record: its layout node (the parent's last child) and its child entries.
bool ReadNode(UIPanel* panel, UIPanel* parent, const uint8_t* rec, int depth) {
    // Tested before a node exists, so the panel belongs to nobody yet and is deleted here. A layer
    // enters with depth 0 and cannot take this path.
    if (depth > kMaxDepth) {
        delete panel;
        GameData_Fail("UILR: panels nested deeper than %d", kMaxDepth);
        return false;
    }
    FlexNode* node = Flexpanel_CreateNode(panel);
    if (!node) {
        if (parent) delete panel;  // a layer's caller still holds it
        return false;
    }
    // Attached before its children are read: when something deeper fails, the half-built tree
    // already hangs from the layer's node and Abandon reaches it.
    if (parent) parent->node->InsertChild(node, parent->node->ChildCount());
    const uint32_t k = GameData_U32(rec + 8);
    // The child offsets follow the three header words. The count comes from the file, so its byte
    // size is computed in 64 bits: 0x40000000 entries would wrap to 0 in 32.
    const uint64_t at = uint64_t(rec - g_GameFile.base) + 12;
    if (!GameData_InFile(at, uint64_t(k) * 4)) {
        GameData_Fail("UILR: %u child entries lie outside the file", k);
        return false;
    }
    for (uint32_t i = 0; i < k; ++i) {
        const uint32_t offset = GameData_U32(rec + 12 + 4 * i);
        // Zero offsets are empty slots: they are skipped and do not use up the entry budget.
        if (offset == 0) continue;
        if (!CountEntry()) return false;
        const uint8_t* entry = Record(offset, 1, "child entry");
        if (!entry) return false;
        const uint32_t type = GameData_U32(entry);
        if (type == 1) {
            if (!ReadChildPanel(offset, panel, depth)) return false;
        } else if (!ReadElement(panel, type, offset)) {
            return false;
        }
    }
    return true;
}

// Frees a layer that failed to load with everything built below it.
bool Abandon(UILayer* layer) {
    // Once the layer has a node it is freed through it, along with the subtree; deleting the layer
    // as well would free it twice. Direct deletion is for a layer that never got a node.
    if (layer->node) Flexpanel_DeleteNode(layer->node, true);
    else delete layer;
    return false;
}

// Reads the subtree first, then the layer's own properties, and publishes the layer in
// g_UILayerArray as the last step, so the array receives no half-read layer.
bool ReadLayer(const uint8_t* rec) {
    auto* layer = new UILayer();
    if (!ReadNode(layer, nullptr, rec, 0)) return Abandon(layer);
    const uint8_t* p = Record(GameData_U32(rec + 4), kLayerWords, "layer properties");
    if (!p) return Abandon(layer);
    ReadStyleBlock(p + 12, &layer->style);
    Flexpanel_ApplyStyleStruct(layer->style, layer->node);
    const char* name = nullptr;
    if (!ReadName(GameData_U32(p), &name, "UILR layer name")) return Abandon(layer);
    layer->name = strdup(name ? name : "");
    layer->kind = I32(p + 4);
    layer->visible = GameData_U32(p + 8) != 0;
    SetNodeName(layer->node, layer->name);
    g_UILayerArray.push_back(layer);
    return true;
}

} // namespace

uint8_t* g_UILRBody = nullptr;

// Walks the table of layer offsets behind the count word. Both counters are reset first, so a
// second load starts from the same numbering and a full entry budget.
bool UILayer_LoadChunk(const ChunkView& c) {
    g_UILRBody = c.data;
    g_ElementOrder = 10;
    g_EntriesRead = 0;
    uint32_t n = 0;
    if (!GameData_ChunkCount(c, 4, &n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t offset = GameData_U32(c.data + 4 + 4 * i);
        if (offset == 0) continue;
        const uint8_t* rec = Record(offset, kNodeHeaderWords, "layer record");
        if (!rec) return false;
        // A top-level record whose first word is not 0 is no layer and is passed over without an
        // error.
        if (GameData_U32(rec) != 0) continue;
        if (!CountEntry() || !ReadLayer(rec)) return false;
        // The next layer's elements are numbered from 10 again.
        g_ElementOrder = 10;
    }
    return true;
}

void UILayer_RegisterChunk() { GameData_RegisterChunk("UILR", UILayer_LoadChunk); }
