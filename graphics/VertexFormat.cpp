/*
 * Keeps finished vertex formats in a hash table of doubly linked chains and builds one new format
 * at a time. Begin, AddElement and End run in that order: elements collect in the unfinished
 * record, and End moves it into a node, gives it its id and input descriptions, and links it into
 * a bucket. Lookups go through a one-entry cache that points into the nodes, so removal has to
 * clear it.
 */
#include "graphics/VertexFormat.h"

#include "graphics/backend/VertexBuilder.h"

VertexFormatTable g_VertexFormats;

namespace {

// With 128 buckets the mask keeps the low seven bits: id 0x1000081 goes to bucket 1.
int32_t Bucket(uint32_t id) { return int32_t(id & uint32_t(kVertexFormatBuckets - 1)); }

}  // namespace

VertexFormat* VertexFormat_Find(uint32_t id) {
    VertexFormatTable& t = g_VertexFormats;
    if (t.cache && t.cache->id == id) return const_cast<VertexFormat*>(t.cache);
    VertexFormat* found = nullptr;
    for (VertexFormatTable::Node* n = t.head[Bucket(id)]; n; n = n->next)
        if (n->format.id == id) {
            found = &n->format;
            break;
        }
    // A failed search stores null, so the next lookup walks its chain again.
    t.cache = found;
    return found;
}

void VertexFormat_Begin() {
    delete g_VertexFormats.building;
    g_VertexFormats.building = new VertexFormat;
    g_VertexFormats.nextFlag = 1;
}

void VertexFormat_AddElement(uint32_t type, uint32_t usage) {
    VertexFormat* f = g_VertexFormats.building;
    if (!f) return;
    // The stride so far is the new element's offset, so elements are packed in the order they are
    // added.
    const VertexFormatElement e = {f->stride, type, usage, g_VertexFormats.nextFlag};
    f->elements.push_back(e);
    ++f->elementCount;
    f->flagMask |= e.flag;
    f->stride = e.offset + VertexFormat_TypeSize(type);
    f->usageMask |= 1u << usage;
}

const VertexFormat* VertexFormat_End() {
    VertexFormatTable& t = g_VertexFormats;
    if (!t.building) return nullptr;
    auto* node = new VertexFormatTable::Node;
    node->format = std::move(*t.building);
    delete t.building;
    t.building = nullptr;
    t.nextFlag = 0;
    VertexFormat& f = node->format;
    f.id = kVertexFormatIdFlag | t.serial++;
    // Semantic index: the number of earlier elements of the same usage.
    uint32_t seen[kVFUsageCount] = {};
    for (const VertexFormatElement& e : f.elements) {
        // Two texture coordinate elements get indices 0 and 1; a usage beyond the array gets 0.
        const uint32_t index = e.usage < kVFUsageCount ? seen[e.usage]++ : 0;
        f.inputElements.push_back({GR_SemanticName(e.usage), index, VertexFormat_TypeFormat(e.type), 0, e.offset,
                                   D3D11_INPUT_PER_VERTEX_DATA, 0});
    }
    const int32_t b = Bucket(f.id);
    node->prev = t.tail[b];
    if (t.tail[b]) t.tail[b]->next = node;
    else t.head[b] = node;
    t.tail[b] = node;
    ++t.count;
    return &f;
}

bool VertexFormat_Delete(uint32_t id) {
    VertexFormatTable& t = g_VertexFormats;
    const int32_t b = Bucket(id);
    for (VertexFormatTable::Node* n = t.head[b]; n; n = n->next) {
        if (n->format.id != id) continue;
        // The cache points into the node about to be deleted.
        if (t.cache == &n->format) t.cache = nullptr;
        GR_Batch_ForgetVertexFormat(id);
        if (n->prev) n->prev->next = n->next;
        else t.head[b] = n->next;
        if (n->next) n->next->prev = n->prev;
        else t.tail[b] = n->prev;
        delete n;
        --t.count;
        return true;
    }
    return false;
}

void VertexFormat_FreeAll() {
    VertexFormatTable& t = g_VertexFormats;
    for (int32_t b = 0; b < kVertexFormatBuckets; ++b)
        for (VertexFormatTable::Node* n = t.head[b]; n;) {
            // The link is read first because the node is gone after the delete.
            VertexFormatTable::Node* next = n->next;
            delete n;
            n = next;
        }
    delete t.building;
    t = VertexFormatTable{};
}
