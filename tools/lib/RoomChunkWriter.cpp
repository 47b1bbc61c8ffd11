/*
 * Serialises room specs into the ROOM chunk and packs tilemap cells. Control runs from
 * RoomChunk_Add to WriteRoom for each present room, on to WriteLayer and then WriteKindData, all
 * appending to one ChunkBuilder. Offsets are first written as zero words and patched once the data
 * they point to is about to be appended, so the order of appends decides the layout.
 * RoomChunk_SeedFiles runs the same path to build complete sample files.
 */
#include "tools/lib/RoomChunkWriter.h"

#include "tools/lib/GameDataWriter.h"

namespace {

// Fills the offset slot at position at. With n = 0 the slot is 0 and nothing is appended; with n =
// 2 it points to the words 2, 0, 0.
void ListOfZeros(ChunkBuilder& c, size_t at, uint32_t n) {
    if (n == 0) return c.SetU32(at, 0);
    c.SetOffset(at, c.Size());
    c.U32(n);
    for (uint32_t i = 0; i < n; i++) c.U32(0);
}

// Writes the part of a layer that depends on its kind. Raw data replaces that part entirely,
// whatever the kind, and goes out without padding. A kind with no case here, such as 6, adds
// nothing after the common layer fields.
void WriteKindData(ChunkBuilder& c, const RoomLayerSpec& l) {
    if (!l.rawKindData.empty()) return c.Bytes(l.rawKindData.data(), l.rawKindData.size());
    switch (l.kind) {
        case 1:
            c.U32(l.bgVisible);
            c.U32(l.bgForeground);
            c.I32(l.bgSprite);
            c.U32(l.bgHtiled);
            c.U32(l.bgVtiled);
            c.U32(l.bgStretch);
            c.U32(l.bgColour);
            c.F32(l.bgFirstFrame);
            c.F32(l.bgAnimationSpeed);
            c.I32(l.bgSpeedType);
            break;
        case 2:
            c.U32(static_cast<uint32_t>(l.instanceIds.size()));
            for (int32_t id : l.instanceIds) c.I32(id);
            break;
        case 3: {
            // Five offset slots come first, in the order tiles, sprites, sequences, particles,
            // texts. The slot numbers passed to list below must keep to that order.
            size_t lists = c.Size();
            for (int i = 0; i < 5; i++) c.U32(0);
            // Appends one asset list: a count, n offset slots, then the records, each written by
            // the record callback after its slot is patched. An empty list appends nothing and
            // leaves its slot at 0.
            auto list = [&](int slot, size_t n, auto&& record) {
                if (n == 0) return;
                c.SetOffset(lists + 4 * static_cast<size_t>(slot), c.Size());
                c.U32(static_cast<uint32_t>(n));
                size_t table = c.Size();
                for (size_t i = 0; i < n; i++) c.U32(0);
                for (size_t i = 0; i < n; i++) {
                    c.SetOffset(table + 4 * i, c.Size());
                    record(i);
                }
            };
            list(0, l.tiles.size(), [&](size_t i) {
                const RoomTileSpec& t = l.tiles[i];
                for (int32_t v : {t.x, t.y, t.sprite, t.left, t.top, t.width, t.height, t.depth, t.id}) c.I32(v);
                c.F32(t.xscale);
                c.F32(t.yscale);
                c.U32(t.colour);
            });
            // The leading words that sprite, sequence and particle system records share.
            auto placed = [&](const std::string& name, int32_t index, int32_t x, int32_t y, float xscale,
                              float yscale, uint32_t colour) {
                c.NameOrNull(name);
                c.I32(index);
                c.I32(x);
                c.I32(y);
                c.F32(xscale);
                c.F32(yscale);
                c.U32(colour);
            };
            list(1, l.sprites.size(), [&](size_t i) {
                const RoomSpriteSpec& s = l.sprites[i];
                placed(s.name, s.sprite, s.x, s.y, s.xscale, s.yscale, s.colour);
                c.F32(s.animationSpeed);
                c.I32(s.speedType);
                c.F32(s.frame);
                c.F32(s.rotation);
            });
            list(2, l.sequences.size(), [&](size_t i) {
                const RoomSequenceSpec& s = l.sequences[i];
                placed(s.name, s.sequence, s.x, s.y, s.xscale, s.yscale, s.colour);
                c.F32(s.animationSpeed);
                c.I32(s.speedType);
                c.F32(s.headPosition);
                c.F32(s.rotation);
            });
            list(3, l.particles.size(), [&](size_t i) {
                const RoomParticleSpec& p = l.particles[i];
                placed(p.name, p.asset, p.x, p.y, p.xscale, p.yscale, p.colour);
                c.F32(p.rotation);
            });
            list(4, l.texts.size(), [&](size_t i) {
                const RoomTextSpec& t = l.texts[i];
                c.NameOrNull(t.name);
                c.I32(t.x);
                c.I32(t.y);
                c.I32(t.font);
                c.F32(t.xscale);
                c.F32(t.yscale);
                c.F32(t.rotation);
                c.U32(t.colour);
                c.F32(t.xorigin);
                c.F32(t.yorigin);
                c.NameOrNull(t.text);
                c.U32(t.alignment);
                c.F32(t.charSpacing);
                c.F32(t.lineSpacing);
                c.F32(t.frameWidth);
                c.F32(t.frameHeight);
                c.U32(t.wrap);
            });
            break;
        }
        case 4: {
            c.I32(l.tileset);
            c.I32(l.width);
            c.I32(l.height);
            // Cells already packed are taken as they are, and l.cells is then ignored. Neither
            // form is compared with width * height, so the caller keeps the three in step.
            std::vector<uint8_t> packed = l.packedCells.empty() ? RoomChunk_PackCells(l.cells) : l.packedCells;
            c.Bytes(packed.data(), packed.size());
            // Later records stay 4-byte aligned.
            while (c.Size() % 4) c.U8(0);
            break;
        }
        default: break;
    }
}

// Writes the fields shared by layers of every kind, then the effect parameters, then the kind
// data. The parameter count is written even when it is 0, since the kind data starts right after
// the parameters.
void WriteLayer(ChunkBuilder& c, const RoomLayerSpec& l) {
    c.NameOrNull(l.name);
    c.I32(l.id);
    c.U32(l.kind);
    c.I32(l.depth);
    c.F32(l.x);
    c.F32(l.y);
    c.F32(l.hspeed);
    c.F32(l.vspeed);
    c.U32(l.visible);
    c.U32(l.effectEnabled);
    c.NameOrNull(l.effectType);
    c.I32(static_cast<int32_t>(l.params.size()));
    for (const RoomEffectParamSpec& p : l.params) {
        c.U32(p.type);
        c.Name(p.name);
        c.Name(p.value);
    }
    WriteKindData(c, l);
}

// Writes a fixed header of 25 words (100 bytes) and then the lists it points to. The list slots
// are addressed by byte distance from e, so adding, removing or moving a header field means
// changing the e + 40 to e + 96 positions below as well.
void WriteRoom(ChunkBuilder& c, const RoomSpec& r) {
    size_t e = c.Size();
    c.NameOrNull(r.name);
    c.NameOrNull(r.caption);
    c.I32(r.width);
    c.I32(r.height);
    c.I32(r.speed);
    c.U32(r.persistent);
    c.U32(0);
    c.U32(0);
    c.I32(r.creationCode);
    // The display buffer bit is inverted: 4 is set when the buffer is not cleared. A default room
    // gives 0x00040000 (version 4, no bits), enabling views makes it 0x00040001, and turning
    // clearDisplayBuffer off instead makes it 0x00040004.
    uint32_t flags = (r.enableViews ? 1u : 0u) | (r.clearViewportBackground ? 2u : 0u) |
                     (r.clearDisplayBuffer ? 0u : 4u) | (static_cast<uint32_t>(static_cast<uint16_t>(r.formatVersion)) << 16);
    c.U32(flags);
    for (int i = 0; i < 5; i++) c.U32(0);  // background, view, instance, tile, creation-order lists
    c.U32(r.physics);
    for (int i = 0; i < 4; i++) c.U32(0);
    c.F32(r.gravityX);
    c.F32(r.gravityY);
    c.F32(r.pixToMeters);
    c.U32(0);  // layer list
    c.U32(0);  // sequence list

    // These two slots get their final value here, while the view, instance, creation order, layer
    // and sequence slots keep their 0 from the header unless the matching list has entries.
    ListOfZeros(c, e + 40, r.backgroundCount);
    ListOfZeros(c, e + 52, r.tileCount);
    // Points the header slot at a new list, writes its count and n zero slots, and returns the
    // position of the first slot so that the caller can patch slot i at t + 4 * i.
    auto table = [&](size_t at, size_t n) {
        c.SetOffset(at, c.Size());
        c.U32(static_cast<uint32_t>(n));
        size_t t = c.Size();
        for (size_t i = 0; i < n; i++) c.U32(0);
        return t;
    };
    if (!r.views.empty()) {
        size_t t = table(e + 44, r.views.size());
        for (size_t i = 0; i < r.views.size(); i++) {
            c.SetOffset(t + 4 * i, c.Size());
            const RoomViewSpec& v = r.views[i];
            c.U32(v.visible);
            // Together with the visible word this makes 14 words per view, and the order of the
            // names in the braces is the order in the file.
            for (int32_t w : {v.xview, v.yview, v.wview, v.hview, v.xport, v.yport, v.wport, v.hport, v.hborder,
                              v.vborder, v.hspeed, v.vspeed, v.object})
                c.I32(w);
        }
    }
    if (!r.instances.empty()) {
        size_t t = table(e + 48, r.instances.size());
        for (size_t i = 0; i < r.instances.size(); i++) {
            c.SetOffset(t + 4 * i, c.Size());
            const RoomInstanceSpec& s = r.instances[i];
            c.I32(s.x);
            c.I32(s.y);
            c.I32(s.objectIndex);
            c.I32(s.id);
            c.I32(s.creationCode);
            c.F32(s.xscale);
            c.F32(s.yscale);
            c.F32(s.imageSpeed);
            c.I32(s.imageIndex);
            c.U32(s.colour);
            c.F32(s.angle);
            c.I32(s.preCreationCode);
        }
    }
    // Creation order holds plain ids straight after the count, with no offset slots; the sequence
    // list at the end has the same shape.
    if (!r.creationOrder.empty()) {
        c.SetOffset(e + 56, c.Size());
        c.U32(static_cast<uint32_t>(r.creationOrder.size()));
        for (int32_t id : r.creationOrder) c.I32(id);
    }
    if (!r.layers.empty()) {
        size_t t = table(e + 92, r.layers.size());
        for (size_t i = 0; i < r.layers.size(); i++) {
            c.SetOffset(t + 4 * i, c.Size());
            // Layers vary in size with their parameters and kind data, so the position of the next
            // one is known only after this call.
            WriteLayer(c, r.layers[i]);
        }
    }
    if (!r.sequences.empty()) {
        c.SetOffset(e + 96, c.Size());
        c.U32(static_cast<uint32_t>(r.sequences.size()));
        for (int32_t s : r.sequences) c.I32(s);
    }
}

}  // namespace

// Packs from left to right into runs, each a header byte followed by 4-byte cells. The cells {7,
// 7, 7, 7, 1, 2} become 0x83 and one 7, then 0x02 and the cells 1 and 2, 14 bytes in all. No cells
// give an empty result.
std::vector<uint8_t> RoomChunk_PackCells(const std::vector<uint32_t>& cells) {
    std::vector<uint8_t> out;
    auto word = [&](uint32_t v) {
        // Shifting puts the low byte first whatever the byte order of the machine.
        for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    size_t i = 0;
    while (i < cells.size()) {
        size_t run = 1;
        while (i + run < cells.size() && cells[i + run] == cells[i] && run < 128) run++;
        if (run >= 2) {
            // The top bit marks a repeat and the low seven bits hold the length less one, so
            // lengths 2 to 128 give 0x81 to 0xFF.
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            word(cells[i]);
            i += run;
            continue;
        }
        // Gathers cells until the next two are equal, leaving that pair to start a repeat run on
        // the next pass. In {1, 2, 5, 5} the literal run takes 1 and 2 and stops at the first 5.
        size_t start = i, n = 0;
        while (i < cells.size() && n < 127 && !(i + 1 < cells.size() && cells[i + 1] == cells[i])) i++, n++;
        if (n == 0) i++, n = 1;
        // A literal run is at most 127 cells long, which keeps the top bit clear and so tells it
        // from a repeat.
        out.push_back(static_cast<uint8_t>(n));
        for (size_t k = start; k < start + n; k++) word(cells[k]);
    }
    return out;
}

// Sets the four identifying fields and leaves the others at their defaults, so the fields of the
// chosen kind still have to be filled in.
RoomLayerSpec RoomLayerSpec::Of(const std::string& name, int32_t id, uint32_t kind, int32_t depth) {
    RoomLayerSpec l;
    l.name = name;
    l.id = id;
    l.kind = kind;
    l.depth = depth;
    return l;
}

RoomLayerSpec RoomLayerSpec::Background(const std::string& name, int32_t id, int32_t depth, uint32_t colour) {
    RoomLayerSpec l = Of(name, id, 1, depth);
    l.bgColour = colour;
    return l;
}

// The list holds instance ids, as in RoomInstanceSpec::id, not positions in the room's instance
// list. It is taken by value and moved into the layer.
RoomLayerSpec RoomLayerSpec::Instances(const std::string& name, int32_t id, int32_t depth, std::vector<int32_t> ids) {
    RoomLayerSpec l = Of(name, id, 2, depth);
    l.instanceIds = std::move(ids);
    return l;
}

// Absent rooms keep a 0 slot, so the rooms after them keep their index.
void RoomChunk_Add(GameDataWriter& writer, const std::vector<RoomSpec>& rooms) {
    ChunkBuilder& c = writer.AddChunk("ROOM");
    c.U32(static_cast<uint32_t>(rooms.size()));
    size_t table = c.Size();
    for (size_t i = 0; i < rooms.size(); i++) c.U32(0);
    for (size_t i = 0; i < rooms.size(); i++) {
        if (!rooms[i].present) continue;
        c.SetOffset(table + 4 * i, c.Size());
        WriteRoom(c, rooms[i]);
    }
}

// Builds two files: one with a single default room, and one with a full room, an empty slot and a
// room of format version 1.
std::vector<std::vector<uint8_t>> RoomChunk_SeedFiles() {
    std::vector<std::vector<uint8_t>> files;
    auto build = [&](const std::vector<RoomSpec>& rooms) {
        GameDataWriter w;
        // The room order is rebuilt to list only present rooms, by their position in the chunk.
        // For {full, hole, old} it becomes {0, 2}.
        w.general.roomOrder.clear();
        for (size_t i = 0; i < rooms.size(); i++)
            if (rooms[i].present) w.general.roomOrder.push_back(static_cast<int32_t>(i));
        RoomChunk_Add(w, rooms);
        files.push_back(w.Build());
    };
    RoomSpec plain;
    build({plain});
    RoomSpec full;
    full.name = "rm_full";
    full.caption = "Full";
    full.persistent = true;
    full.views.push_back({});
    full.instances.push_back({10, 20, 0, 100001});
    // This instance has object index -1 and its id appears in neither the creation order nor the
    // instance layer, unlike the first one.
    full.instances.push_back({30, 40, -1, 100002});
    full.creationOrder = {100001};
    full.sequences = {0, 5};
    RoomLayerSpec inst;
    inst.name = "Instances";
    inst.id = 1;
    inst.kind = 2;
    inst.instanceIds = {100001};
    RoomLayerSpec bg;
    bg.name = "Background";
    bg.id = 2;
    bg.kind = 1;
    bg.depth = 100;
    bg.effectType = "_filter_tint";
    // One parameter of each type: colour, number and text.
    bg.params = {{1, "g_TintCol", "#FF0000FF"}, {0, "g_Amount", "0.5"}, {2, "g_Tex", "noise.png"}};
    RoomLayerSpec assets;
    assets.name = "Assets";
    assets.id = 3;
    assets.kind = 3;
    // One record in each of the five lists, so that no asset slot stays 0.
    assets.tiles.push_back({});
    assets.sprites.push_back({"spr", 0});
    assets.sequences.push_back({"seq", 0});
    assets.particles.push_back({"ps", 0});
    assets.texts.push_back({"txt", 1, 2, -1, 1, 1, 0, 0xFFFFFFFFu, 0, 0, "hello"});
    RoomLayerSpec tiles;
    tiles.name = "Tiles";
    tiles.id = 4;
    tiles.kind = 4;
    tiles.tileset = 0;
    tiles.width = 3;
    tiles.height = 2;
    // Six cells fill the 3 by 2 map and exercise both kinds of run: a repeat of four and a literal
    // run of two.
    tiles.cells = {7, 7, 7, 7, 1, 2};
    RoomLayerSpec fx;
    fx.name = "Effect";
    fx.id = 5;
    // Kind 6 has no kind data, so this layer ends with its parameter count of 0.
    fx.kind = 6;
    fx.effectType = "_effect_blur";
    full.layers = {inst, bg, assets, tiles, fx};
    // Placed between two present rooms, so that a zero slot is followed by a used one.
    RoomSpec hole;
    hole.present = false;
    RoomSpec old;
    old.formatVersion = 1;
    build({full, hole, old});
    return files;
}
