/*
 * Serialises object types into the OBJT chunk as nested offset tables: objects, then event types,
 * then event records, then actions. Each table is first reserved as zero words, and a slot is
 * patched once the position of its target is known. The seed builder runs the same writer at three
 * format versions to make small complete files.
 */
#include "tools/lib/ObjectChunkWriter.h"

#include <algorithm>

#include "tools/lib/GameDataWriter.h"

void ObjectChunk_Add(GameDataWriter& writer, const std::vector<ObjectSpec>& objects) {
    ChunkBuilder& c = writer.AddChunk("OBJT");
    // Read once here, so the version must be set before this call; it decides the layout of each
    // entry.
    const uint32_t version = writer.general.version;
    c.U32(static_cast<uint32_t>(objects.size()));
    const size_t table = c.Size();
    for (size_t i = 0; i < objects.size(); ++i) c.U32(0);

    for (size_t i = 0; i < objects.size(); ++i) {
        const ObjectSpec& o = objects[i];
        // A hole keeps its zero offset but still uses up an index, so parent and collision indices
        // of later objects stay right.
        if (!o.present) continue;
        c.SetOffset(table + 4 * i, c.Size());
        c.NameOrNull(o.name);
        c.U32(o.spriteWord);
        c.U32(o.visible);
        c.U32(o.managed);
        c.U32(o.solid);
        c.I32(o.depth);
        c.U32(o.persistent);
        c.I32(o.parent);
        c.I32(o.mask);
        if (version >= 6) {
            c.U32(o.usesPhysics);
            c.U32(o.sensor);
            c.I32(o.shape);
            c.F32(o.density);
            c.F32(o.restitution);
            c.I32(o.group);
            c.F32(o.linearDamping);
            c.F32(o.angularDamping);
            // Counts points, not floats: 6 floats give 3. An odd last float is left out here and
            // by the loop below.
            c.I32(static_cast<int32_t>(o.vertices.size() / 2));
            if (version >= 9) {
                c.F32(o.friction);
                c.U32(o.awake);
                c.U32(o.kinematic);
            }
            for (size_t v = 0; v + 1 < o.vertices.size(); v += 2) {
                c.F32(o.vertices[v]);
                c.F32(o.vertices[v + 1]);
            }
        }
        int32_t types = o.typeCount;
        if (types == 0) {
            types = 15;
            // The default grows to fit: an event of type 15 gives 16 types. A nonzero typeCount is
            // used as is, and events at or past it are not written.
            for (const ObjectEventSpec& e : o.events) types = std::max(types, e.type + 1);
        }
        const size_t typeTable = c.Size();
        c.I32(types);
        for (int32_t t = 0; t < types; ++t) c.U32(0);
        for (int32_t t = 0; t < types; ++t) {
            std::vector<const ObjectEventSpec*> list;
            for (const ObjectEventSpec& e : o.events)
                if (e.type == t) list.push_back(&e);
            // The extra 4 skips the count word before the slots. A type without events still gets
            // an offset, to a list of count 0.
            c.SetOffset(typeTable + 4 + 4 * static_cast<size_t>(t), c.Size());
            const size_t recordTable = c.Size();
            c.U32(static_cast<uint32_t>(list.size()));
            for (size_t k = 0; k < list.size(); ++k) c.U32(0);
            for (size_t k = 0; k < list.size(); ++k) {
                c.SetOffset(recordTable + 4 + 4 * k, c.Size());
                c.I32(list[k]->number);
                if (list[k]->noAction) {
                    c.U32(0);
                    continue;
                }
                c.U32(1);
                const size_t actionAt = c.Size();
                c.U32(0);
                c.SetOffset(actionAt, c.Size());
                // An action record: the code index is the word at byte 32.
                for (int w = 0; w < 8; ++w) c.U32(0);
                c.U32(static_cast<uint32_t>(list[k]->code));
                c.U32(0);
            }
        }
    }
}

std::vector<std::vector<uint8_t>> ObjectChunk_SeedFiles() {
    std::vector<std::vector<uint8_t>> files;
    // One version below the physics block, one with it but without friction, awake and kinematic,
    // and one with all.
    for (uint8_t version : {5, 8, 17}) {
        GameDataWriter w;
        w.general.version = version;
        const int code = w.AddCode("bvl_Object_obj_p_Step_0", {0x9d000000u});
        ObjectSpec p, q, r, hole;
        p.name = "obj_p";
        p.events = {{3, 0, code}, {4, 1, code}, {2, 0, -1}};
        q.name = "obj_q";
        q.parent = 0;
        q.solid = true;
        q.usesPhysics = true;
        q.vertices = {0, 0, 8, 0, 8, 8};
        q.events = {{0, 0, code}, {1, 0, -1, true}};
        r.name = "obj_r";
        r.parent = 1;
        r.events = {{4, 0, code}, {8, 64, code}};
        hole.present = false;
        ObjectChunk_Add(w, {p, q, r, hole});
        files.push_back(w.Build());
    }
    return files;
}
