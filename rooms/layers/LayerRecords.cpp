/*
 * Builds a room's layers and their elements from the game file, and unpacks run-length packed
 * tilemap cells. Room_ReadLayers walks a list of record offsets; for each it fills a layer, links
 * it into the room, then reads the effect parameters that follow the record and after them the
 * data of the layer's kind. Ranges are checked against the file before they are read, and a
 * failure is reported and passed up as false, leaving what was already linked with the room. Layer
 * names, element texts and packed cells are kept as pointers rather than copied, while effect
 * texts are copies.
 */
#include "rooms/layers/LayerRecords.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "datafile/GameData.h"
#include "rooms/CRoom.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"

namespace {

// Checked reads at file offsets.
bool U32At(uint64_t offset, uint32_t* out, const char* what) {
    if (!GameData_InFile(offset, 4)) {
        GameData_Fail("ROOM: %s at offset %llu lies outside the file", what, static_cast<unsigned long long>(offset));
        return false;
    }
    *out = GameData_U32(g_GameFile.base + offset);
    return true;
}

// The whole range is checked once before the first word is read, so on failure nothing has been
// written to out.
bool Words(uint64_t offset, uint32_t n, uint32_t* out, const char* what) {
    if (!GameData_InFile(offset, 4ull * n)) {
        GameData_Fail("ROOM: %s at offset %llu lies outside the file", what, static_cast<unsigned long long>(offset));
        return false;
    }
    for (uint32_t i = 0; i < n; i++) out[i] = GameData_U32(g_GameFile.base + offset + 4ull * i);
    return true;
}

// A list: a u32 count followed by count u32 items, all inside the file.
bool ReadList(uint32_t offset, std::vector<uint32_t>& items, const char* what) {
    items.clear();
    // Offset 0 stands for an absent list and succeeds with no items; the clear above matters
    // because callers reuse one vector for several lists.
    if (offset == 0) return true;
    uint32_t n;
    if (!U32At(offset, &n, what)) return false;
    // Checked before the resize, so a damaged count fails here instead of asking for a huge
    // allocation. For a list at offset 100 with 3 items, the items lie at 104, 108 and 112.
    if (!GameData_InFile(offset + 4ull, 4ull * n)) {
        GameData_Fail("ROOM: %s count %u at offset %u runs past the end of the file", what, n, offset);
        return false;
    }
    items.resize(n);
    for (uint32_t i = 0; i < n; i++) items[i] = GameData_U32(g_GameFile.base + offset + 4ull + 4ull * i);
    return true;
}

// Takes the bits as they are instead of converting the number: 0x3f800000 becomes 1.0.
inline float F32(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// The top byte is the alpha and the callers mask the low 24 bits as the blend colour. 0x80ffffff
// gives 128 / 255, about 0.5.
inline float AlphaOf(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }

bool Name(uint32_t offset, const char** out, const char* what) {
    return GameData_Name(offset, out, what);
}

// The effect description of a layer record: parameters at file offset `at`, n of them, 12 bytes each.
bool ReadEffectDesc(CLayer* layer, uint32_t typeNameOffset, uint64_t at, int32_t n) {
    const char* typeName;
    if (!Name(typeNameOffset, &typeName, "ROOM: effect type name")) return false;
    struct Raw {
        uint32_t type, nameOff, valueOff;
        const char* value;
    };
    std::vector<Raw> kept;
    for (int32_t i = 0; i < n; i++) {
        uint32_t w[3];
        if (!Words(at + 12ull * static_cast<uint64_t>(i), 3, w, "effect parameter")) return false;
        const char* pname;
        const char* value;
        if (!Name(w[1], &pname, "ROOM: effect parameter name") || !Name(w[2], &value, "ROOM: effect parameter value"))
            return false;
        // The match is case-sensitive and finds the text anywhere in the value. Dropping the entry
        // here keeps it out of the counts, and may also join the entries on both sides of it into
        // one run.
        if (value && (std::strstr(value, ".png") || std::strstr(value, ".jpg"))) continue;  // texture parameter
        kept.push_back({w[0], w[1], w[2], value});
    }
    auto* desc = new (MemoryManager::AllocChecked(sizeof(LayerEffectDesc), __FILE__, __LINE__, true)) LayerEffectDesc();
    desc->typeName = Layer_CopyText(typeName ? typeName : "");
    desc->affectsSingleLayer = 1;
    int32_t runs = 0;
    for (size_t i = 0; i < kept.size(); i++) {
        bool seen = false;
        // Names are compared by file offset, not by text. Entries named A, A, B, A give paramCount
        // 2 but three runs, so the params array must be walked by paramArrayLength.
        for (size_t k = 0; k < i; k++) seen |= kept[k].nameOff == kept[i].nameOff;
        if (!seen) desc->paramCount++;
        if (i == 0 || kept[i].nameOff != kept[i - 1].nameOff) runs++;
    }
    desc->paramArrayLength = runs;
    if (runs > 0)
        desc->params = static_cast<LayerEffectParam*>(MemoryManager::AllocChecked(
            sizeof(LayerEffectParam) * static_cast<uint64_t>(runs), __FILE__, __LINE__, true));
    // First pass: value counts per run; second: fill.
    int32_t r = -1;
    std::vector<int32_t> counts(static_cast<size_t>(runs), 0);
    for (size_t i = 0; i < kept.size(); i++) {
        if (i == 0 || kept[i].nameOff != kept[i - 1].nameOff) {
            r++;
            const char* pname;
            // The result needs no check, as the same offset was already resolved in the first
            // loop.
            GameData_Name(kept[i].nameOff, &pname, "ROOM: effect parameter name");
            desc->params[r].name = Layer_CopyText(pname ? pname : "");
            // The first entry of a run fixes its kind: 4 holds text pointers, 1 holds floats.
            desc->params[r].valueKind = kept[i].type == 2 ? 4 : 1;
        }
        // An entry of type 1 needs four floats, so a run of one type 1 and one type 0 entry
        // reserves 5. In a mixed run this is an upper limit; valueCount tells how many values were
        // stored.
        counts[r] += kept[i].type == 1 ? 4 : 1;
    }
    for (int32_t k = 0; k < runs; k++) {
        LayerEffectParam& p = desc->params[k];
        size_t each = p.valueKind == 4 ? sizeof(char*) : sizeof(float);
        p.values = MemoryManager::AllocChecked(each * static_cast<uint64_t>(counts[k]), __FILE__, __LINE__, true);
    }
    r = -1;
    for (size_t i = 0; i < kept.size(); i++) {
        if (i == 0 || kept[i].nameOff != kept[i - 1].nameOff) r++;
        LayerEffectParam& p = desc->params[r];
        const char* text = kept[i].value ? kept[i].value : "";
        if (p.valueKind == 4) {
            // A text parameter in a run of numbers (or the reverse) keeps the run's kind; its value is dropped.
            if (kept[i].type == 2) static_cast<char**>(p.values)[p.valueCount++] = Layer_CopyText(text);
            continue;
        }
        float* f = static_cast<float*>(p.values);
        if (kept[i].type == 1) {
            float c[4] = {0, 0, 0, 0};
            // "#ff8040c0" is read as 0xff8040c0 and stored lowest byte first: about 0.75, 0.25,
            // 0.5 and 1.0. A value without the leading # still fills its four places, with zeros.
            if (text[0] == '#') {
                char buf[16];
                std::snprintf(buf, sizeof buf, "0x%s", text + 1);
                uint32_t v = static_cast<uint32_t>(std::strtoul(buf, nullptr, 16));
                c[0] = static_cast<float>(v & 0xff) / 255.0f;
                c[1] = static_cast<float>((v >> 8) & 0xff) / 255.0f;
                c[2] = static_cast<float>((v >> 16) & 0xff) / 255.0f;
                c[3] = static_cast<float>(v >> 24) / 255.0f;
            }
            for (float x : c) f[p.valueCount++] = x;
        } else if (kept[i].type == 0) {
            f[p.valueCount++] = std::strtof(text, nullptr);
        }
    }
    // Attached only once complete, so the layer does not get a half-filled description.
    layer->effectDesc = desc;
    return true;
}

// Takes the id before linking, so ids rise in the order in which elements are read, across the
// layers and kinds.
template <typename T> void Insert(CRoom* room, CLayer* layer, T* e) {
    e->id = NextElementId++;
    Layer_InsertElement(room, layer, e, false);
}

// The data opens with five list offsets, in the order tiles, sprites, sequences, particle systems,
// texts. Elements linked before a failure stay on the layer.
bool ReadAssets(CRoom* room, CLayer* layer, uint64_t at) {
    uint32_t lists[5];
    if (!Words(at, 5, lists, "asset layer data")) return false;
    std::vector<uint32_t> items;
    // Legacy tiles.
    if (!ReadList(lists[0], items, "tile list")) return false;
    for (uint32_t off : items) {
        uint32_t w[12];
        if (!Words(off, 12, w, "tile record")) return false;
        CLayerTileElement* e = LayerElementPool_AllocTile();
        // The file holds these positions as signed integers, whereas the scales are float bits.
        e->x = static_cast<float>(static_cast<int32_t>(w[0]));
        e->y = static_cast<float>(static_cast<int32_t>(w[1]));
        e->sprite = static_cast<int32_t>(w[2]);
        e->left = static_cast<int32_t>(w[3]);
        e->top = static_cast<int32_t>(w[4]);
        e->width = static_cast<int32_t>(w[5]);
        e->height = static_cast<int32_t>(w[6]);
        e->xscale = F32(w[9]);
        e->yscale = F32(w[10]);
        e->blend = w[11] & 0xffffff;
        e->alpha = AlphaOf(w[11]);
        e->visible = 1;
        e->angle = 0;
        Insert(room, layer, e);
    }
    // Sprites, sequences and particle systems share their leading words: name, index, x, y, scales, colour.
    auto placed = [&](uint32_t list, uint32_t words, const char* what, auto&& make) {
        if (!ReadList(list, items, what)) return false;
        for (uint32_t off : items) {
            uint32_t w[11];
            if (!Words(off, words, w, what)) return false;
            const char* name;
            // Resolved before make, so a bad name does not take an element out of the pool.
            if (!Name(w[0], &name, "ROOM: element name")) return false;
            auto* e = make(w);
            e->name = name;
            e->x = static_cast<float>(static_cast<int32_t>(w[2]));
            e->y = static_cast<float>(static_cast<int32_t>(w[3]));
            e->xscale = F32(w[4]);
            e->yscale = F32(w[5]);
            e->blend = w[6] & 0xffffff;
            e->alpha = AlphaOf(w[6]);
            Insert(room, layer, e);
        }
        return true;
    };
    bool ok = placed(lists[1], 11, "sprite record", [](const uint32_t* w) {
        CLayerSpriteElement* e = LayerElementPool_AllocSprite();
        e->sprite = static_cast<int32_t>(w[1]);
        e->imageSpeed = F32(w[7]);
        e->speedType = static_cast<int32_t>(w[8]);
        e->imageIndex = F32(w[9]);
        // Both start from the same word of the record.
        e->headPosition = e->imageIndex;
        e->angle = F32(w[10]);
        return e;
    });
    // After a failure in an earlier list the remaining ones are skipped.
    ok = ok && placed(lists[2], 11, "sequence record", [](const uint32_t* w) {
        CLayerSequenceElement* e = LayerElementPool_AllocSequence();
        e->sequence = static_cast<int32_t>(w[1]);
        e->speedScale = F32(w[7]);
        e->speedType = static_cast<int32_t>(w[8]);
        e->headPosition = F32(w[9]);
        e->angle = F32(w[10]);
        return e;
    });
    // These records have 8 words, so w[7] is the last one that may be read here.
    ok = ok && placed(lists[3], 8, "particle system record", [](const uint32_t* w) {
        CLayerParticleSystemElement* e = LayerElementPool_AllocParticleSystem();
        e->asset = static_cast<int32_t>(w[1]);
        e->angle = F32(w[7]);
        return e;
    });
    if (!ok) return false;
    // Texts.
    if (!ReadList(lists[4], items, "text list")) return false;
    for (uint32_t off : items) {
        uint32_t w[17];
        if (!Words(off, 17, w, "text record")) return false;
        const char* name;
        const char* text;
        // Both strings are resolved before an element is taken, so a failure leaves nothing
        // unlinked.
        if (!Name(w[0], &name, "ROOM: text element name") || !Name(w[10], &text, "ROOM: text element text"))
            return false;
        CLayerTextElement* e = LayerElementPool_AllocText();
        e->name = name;
        e->x = static_cast<float>(static_cast<int32_t>(w[1]));
        e->y = static_cast<float>(static_cast<int32_t>(w[2]));
        e->font = static_cast<int32_t>(w[3]);
        e->xscale = F32(w[4]);
        e->yscale = F32(w[5]);
        e->angle = F32(w[6]);
        e->blend = w[7] & 0xffffff;
        e->alpha = AlphaOf(w[7]);
        e->xorigin = F32(w[8]);
        e->yorigin = F32(w[9]);
        // Not a copy, in spite of the cast that drops const: the element does not own this text.
        e->text = const_cast<char*>(text);
        e->alignment = w[11];
        e->charSpacing = F32(w[12]);
        e->lineSpacing = F32(w[13]);
        e->frameWidth = F32(w[14]);
        e->frameHeight = F32(w[15]);
        e->wrap = w[16] != 0;
        Insert(room, layer, e);
    }
    return true;
}

// `at` is the first byte after the effect parameters. A kind without a case here succeeds and
// gives the layer no elements.
bool ReadKindData(CRoom* room, CLayer* layer, uint32_t kind, uint64_t at) {
    switch (kind) {
        case 1: {
            uint32_t w[10];
            if (!Words(at, 10, w, "background layer data")) return false;
            CLayerBackgroundElement* e = LayerElementPool_AllocBackground();
            // The settings are a separate allocation that hangs on the element, so they have to be
            // released apart from the element record.
            auto* s = new (MemoryManager::AllocChecked(sizeof(BackgroundSettings), __FILE__, __LINE__, true))
                BackgroundSettings();
            s->visible = w[0] != 0;
            s->foreground = w[1] != 0;
            s->sprite = static_cast<int32_t>(w[2]);
            s->htiled = w[3] != 0;
            s->vtiled = w[4] != 0;
            s->stretch = w[5] != 0;
            s->blend = w[6] & 0xffffff;
            s->alpha = AlphaOf(w[6]);
            // The record has no words for the scale, so it starts at 1.
            s->xscale = s->yscale = 1.0f;
            s->imageIndex = F32(w[7]);
            s->imageSpeed = F32(w[8]);
            s->speedType = static_cast<int32_t>(w[9]);
            e->settings = s;
            e->name = layer->name;
            Insert(room, layer, e);
            return true;
        }
        case 2: {
            uint32_t n;
            if (!U32At(at, &n, "instance layer count")) return false;
            // One check covers all the ids, which is why the loop reads them directly.
            if (!GameData_InFile(at + 4, 4ull * n)) {
                GameData_Fail("ROOM: instance layer count %u runs past the end of the file", n);
                return false;
            }
            for (uint32_t i = 0; i < n; i++) {
                CLayerInstanceElement* e = LayerElementPool_AllocInstance();
                // Only the id is stored; nothing here looks up the instance.
                e->instanceId = static_cast<int32_t>(GameData_U32(g_GameFile.base + at + 4 + 4ull * i));
                Insert(room, layer, e);
            }
            return true;
        }
        case 3: return ReadAssets(room, layer, at);
        case 4: {
            uint32_t w[3];
            if (!Words(at, 3, w, "tilemap layer data")) return false;
            int32_t tileset = static_cast<int32_t>(w[0]);
            int32_t width = static_cast<int32_t>(w[1]);
            int32_t height = static_cast<int32_t>(w[2]);
            // Without a tileset the layer simply gets no tilemap, and its size and cells are not
            // examined.
            if (tileset < 0) return true;
            if (width < 0 || height < 0) {
                GameData_Fail("ROOM: tilemap of layer %d has a negative size %d x %d", layer->id, width, height);
                return false;
            }
            // Multiplied in 64 bits, because 65536 x 65536 would not fit in 32.
            int64_t n = static_cast<int64_t>(width) * height;
            const uint8_t* cells = g_GameFile.base + at + 12;
            // At the limit of 0x3fffffff cells, four bytes each still add up to less than 2^32.
            // The packed bytes are walked here once, so a damaged tilemap fails while loading.
            if (n > 0x3fffffff || Tilemap_PackedSize(cells, g_GameFile.end, n) < 0) {
                GameData_Fail("ROOM: the packed cells of the %d x %d tilemap of layer %d do not give exactly its "
                              "cells inside the file",
                              width, height, layer->id);
                return false;
            }
            CLayerTilemapElement* e = LayerElementPool_AllocTilemap();
            e->tileset = tileset;
            e->width = width;
            e->height = height;
            // Despite the type, this points at the packed bytes inside the file data. They must go
            // through Tilemap_UnpackCells before being read as cells.
            e->cells = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(cells));
            e->name = layer->name;
            Insert(room, layer, e);
            return true;
        }
        case 6:
            // Works only because the effect description is read before the kind data; a layer
            // without one has nothing to change.
            if (layer->effectDesc) layer->effectDesc->affectsSingleLayer = 0;
            return true;
        default: return true;
    }
}

}  // namespace

// Returns the bytes used by exactly n cells, or -1. A control byte with the top bit set repeats
// the one word after it (b & 0x7f) + 1 times; with the bit clear, b separate words follow. For n =
// 5, 0x82 with one word (3 cells) and 0x02 with two words (2 cells) take 5 + 9 = 14 bytes.
int64_t Tilemap_PackedSize(const uint8_t* data, const uint8_t* end, int64_t n) {
    if (n < 0 || !data || data > end) return -1;
    const uint8_t* p = data;
    int64_t produced = 0;
    while (produced < n) {
        if (p >= end) return -1;
        uint8_t b = *p++;
        int64_t words = (b & 0x80) ? 1 : (b & 0x7f);
        int64_t count = (b & 0x80) ? (b & 0x7f) + 1 : (b & 0x7f);
        // Only the byte 0x00 gives this; it would add no cells.
        if (count == 0) return -1;
        if (end - p < 4 * words) return -1;
        // A run that goes past n is refused here, while Tilemap_UnpackCells cuts it short.
        if (produced + count > n) return -1;
        p += 4 * words;
        produced += count;
    }
    return p - data;
}

// Reads the same packing but tolerates damage: it stops or clips, logs the mismatch and returns
// the number of cells written. Cells of dest beyond that number keep their old content. Null data
// writes nothing.
int32_t Tilemap_UnpackCells(const uint8_t* data, uint32_t* dest, int32_t n, const uint8_t* end) {
    if (n == 0) return 0;
    if (n < 0) {
        g_OutputConsole.Output("size mismatch got %d expected %d - sz=%d\n", 0, n, n);
        return 0;
    }
    // Without an explicit end, the end of the game file is the limit.
    if (!end) end = g_GameFile.end;
    const uint8_t* p = data;
    int32_t produced = 0;
    bool excess = false;
    while (produced < n && p && p < end) {
        uint8_t b = *p++;
        if (b & 0x80) {
            if (end - p < 4) break;
            uint32_t v = GameData_U32(p);
            p += 4;
            int32_t count = (b & 0x7f) + 1;
            // With n = 3, a repeat of 5 writes 3 cells and sets excess, so the message appears
            // even though the count matches.
            if (count > n - produced) count = n - produced, excess = true;
            for (int32_t i = 0; i < count; i++) dest[produced++] = v;
        } else {
            int32_t count = b & 0x7f;
            if (count == 0) break;  // a literal run of length 0 would never end the walk
            for (int32_t i = 0; i < count && produced < n; i++) {
                if (end - p < 4) break;
                dest[produced++] = GameData_U32(p);
                p += 4;
                // The same signal for separate words: dest is full but the run has more to give.
                if (i + 1 < count && produced == n) excess = true;
            }
        }
    }
    if (produced != n || excess)
        g_OutputConsole.Output("size mismatch got %d expected %d - sz=%d\n", produced, n, n - produced);
    return produced;
}

// A null room or offset 0 counts as success with nothing to read. On failure the layers read so
// far, including the current one if already linked, stay in the room.
bool Room_ReadLayers(CRoom* room, uint32_t listOffset) {
    if (!room || listOffset == 0) return true;
    if (!LayerPools_Ready()) LayerPools_Init();
    std::vector<uint32_t> records;
    if (!ReadList(listOffset, records, "layer list")) return false;
    for (uint32_t off : records) {
        uint32_t w[12];
        if (!Words(off, 12, w, "layer record")) return false;
        const char* name;
        if (!Name(w[0], &name, "ROOM: layer name")) return false;
        int32_t paramCount = static_cast<int32_t>(w[11]);
        // The parameters start right after the 48 bytes of the record. The range is checked even
        // when there is no effect name, since the count also decides where the kind data begins.
        if (paramCount < 0 || !GameData_InFile(off + 48ull, 12ull * static_cast<uint64_t>(paramCount))) {
            GameData_Fail("ROOM: layer record at offset %u has a bad effect parameter count %d", off, paramCount);
            return false;
        }
        CLayer* layer = LayerPool_Alloc();
        layer->name = const_cast<char*>(name);
        layer->id = static_cast<int32_t>(w[1]);
        uint32_t kind = w[2];
        layer->depth = static_cast<int32_t>(w[3]);
        layer->x = F32(w[4]);
        layer->y = F32(w[5]);
        layer->hspeed = F32(w[6]);
        layer->vspeed = F32(w[7]);
        layer->visible = w[8] != 0;
        layer->effectEnabled = layer->effectEnabledRequested = w[9] != 0;
        layer->type = kLayerType_Room;
        // Linked first so that a failure below leaves the layer with the room, which frees it.
        Room_InsertLayer(room, layer);
        // Keeps ids made later at run time above the ones in the file.
        Layer_NoteRoomLayerId(layer->id);
        if (w[10] != 0 && !ReadEffectDesc(layer, w[10], off + 48ull, paramCount)) return false;
        // For a record at offset 1000 with 2 parameters, those lie at 1048 and the kind data at
        // 1048 + 24 = 1072.
        if (!ReadKindData(room, layer, kind, off + 48ull + 12ull * static_cast<uint64_t>(paramCount))) return false;
    }
    return true;
}
