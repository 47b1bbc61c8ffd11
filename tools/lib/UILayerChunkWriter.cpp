/*
 * Writes each UI layer as a tree, parents before children. Node lays out the part that layers and
 * panels share and calls Panel or Element for each child, while Panel calls Node again, so the
 * recursion follows the nesting of the spec. Offsets are reserved as zeros and patched when their
 * target is reached.
 */
#include "tools/lib/UILayerChunkWriter.h"

#include "tools/lib/GameDataWriter.h"

namespace {

void Length(ChunkBuilder& c, const UILengthSpec& l) {
    c.F32(l.value);
    c.U32(l.unit);
}

// Layers and panels both end their properties with this block, so a change here changes both
// records. Each padding side takes two words, value then unit.
void Style(ChunkBuilder& c, const UIStyleSpec& s) {
    c.U32(s.alignItems);
    c.U32(s.flexDirection);
    c.U32(s.flexWrap);
    c.U32(s.alignContent);
    c.F32(s.rowGap);
    c.F32(s.columnGap);
    for (const UILengthSpec& p : s.padding) Length(c, p);
    c.U32(s.justifyContent);
    c.U32(s.direction);
}

// Seven words that close the record of every element type with a body.
void Flex(ChunkBuilder& c, const UIElementSpec& e) {
    c.U32(e.visible);
    c.I32(e.anchor);
    c.U32(e.stretchWidth);
    c.U32(e.stretchHeight);
    c.U32(e.tileHorizontal);
    c.U32(e.tileVertical);
    c.U32(e.keepAspect);
}

// The type and two zero words fill the place of a node's type, properties offset and child count.
// An element has its fields directly behind them, and an unknown type ends there.
void Element(ChunkBuilder& c, const UIElementSpec& e) {
    c.U32(e.type);
    c.U32(0);
    c.U32(0);
    switch (e.type) {
        case 3:
            c.I32(e.offsetX);
            c.I32(e.offsetY);
            c.I32(e.index);
            c.I32(e.instanceId);
            c.I32(e.createCode);
            c.F32(e.scaleX);
            c.F32(e.scaleY);
            c.F32(e.imageSpeed);
            // The fraction is dropped here, so 2.7 is stored as 2; types 4 and 5 store the same
            // field as a float.
            c.I32(int32_t(e.imageIndex));
            c.U32(e.colour);
            c.F32(e.angle);
            c.I32(e.preCreateCode);
            Flex(c, e);
            break;
        case 4:
        case 5:
            c.NameOrNull(e.name);
            c.I32(e.index);
            c.I32(e.offsetX);
            c.I32(e.offsetY);
            c.F32(e.scaleX);
            c.F32(e.scaleY);
            c.U32(e.colour);
            c.F32(e.imageSpeed);
            c.I32(e.speedType);
            c.F32(e.imageIndex);
            c.F32(e.angle);
            Flex(c, e);
            break;
        case 6:
            c.NameOrNull(e.name);
            c.I32(e.offsetX);
            c.I32(e.offsetY);
            c.I32(e.index);
            c.F32(e.scaleX);
            c.F32(e.scaleY);
            c.F32(e.angle);
            c.U32(e.colour);
            c.F32(e.originX);
            c.F32(e.originY);
            c.Name(e.text);
            c.I32(e.alignment);
            c.F32(e.characterSpacing);
            c.F32(e.lineSpacing);
            c.F32(e.frameWidth);
            c.F32(e.frameHeight);
            c.U32(e.wrap);
            Flex(c, e);
            break;
        default: break;
    }
}

// A node record (header and child table), its properties block written by props, then its children.
template <typename Props>
void Node(ChunkBuilder& c, uint32_t type, const std::vector<UIChildSpec>& children, Props&& props);

// The properties go in a callback because Node must reserve the child table before them and write
// the children after them.
void Panel(ChunkBuilder& c, const UIPanelSpec& p) {
    Node(c, 1, p.children, [&] {
        c.NameOrNull(p.name);
        for (const UILengthSpec* l : {&p.width, &p.height, &p.minWidth, &p.minHeight, &p.maxWidth, &p.maxHeight,
                                      &p.left, &p.right, &p.top, &p.bottom})
            Length(c, *l);
        c.U32(p.clip);
        c.I32(p.positionType);
        c.I32(p.alignSelf);
        for (const UILengthSpec& m : p.margin) Length(c, m);
        c.F32(p.flexGrow);
        c.F32(p.flexShrink);
        Style(c, p.style);
    });
}

template <typename Props>
void Node(ChunkBuilder& c, uint32_t type, const std::vector<UIChildSpec>& children, Props&& props) {
    // Offsets are patched relative to this start: the properties offset at +4 and the child table
    // from +12. With two children the table takes 8 bytes and the properties begin at +20.
    const size_t at = c.Size();
    c.U32(type);
    c.U32(0);
    c.U32(uint32_t(children.size()));
    for (size_t i = 0; i < children.size(); ++i) c.U32(0);
    c.SetOffset(at + 4, c.Size());
    props();
    for (size_t i = 0; i < children.size(); ++i) {
        const UIChildSpec& ch = children[i];
        // A null child is still counted and keeps its place in the table with offset 0.
        if (ch.null) continue;
        c.SetOffset(at + 12 + 4 * i, c.Size());
        // A panel takes precedence over the element, and only the first in the list is written.
        if (!ch.panel.empty()) Panel(c, ch.panel[0]);
        else Element(c, ch.element);
    }
}

} // namespace

void UILayerChunk_Add(GameDataWriter& writer, const std::vector<UILayerSpec>& layers) {
    ChunkBuilder& c = writer.AddChunk("UILR");
    c.U32(uint32_t(layers.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < layers.size(); ++i) c.U32(0);
    for (size_t i = 0; i < layers.size(); ++i) {
        const UILayerSpec& l = layers[i];
        if (!l.present) continue;
        c.SetOffset(table + 4 * i, c.Size());
        // The record type is written as given, and the properties and children follow whatever its
        // value.
        Node(c, l.recordType, l.children, [&] {
            c.NameOrNull(l.name);
            c.I32(l.kind);
            c.U32(l.visible);
            Style(c, l.style);
        });
    }
}
