// The vertex-format table and the format under construction: scripts build a format with vertex_format_begin,
// the vertex_format_add_* built-ins and vertex_format_end, and get its id as a "vertex_format" handle; vertex
// buffers are written and drawn against it. The record itself is the back end's (VertexFormatRecord.h), so the
// batch can read the formats it draws.
//
//   VertexFormat_Begin();
//   VertexFormat_AddElement(kVFType_Float2, kVFUsage_Position);   // offset 0
//   VertexFormat_AddElement(kVFType_Colour, kVFUsage_Colour);     // offset 8, stride 12
//   const VertexFormat* f = VertexFormat_End();                   // id 0x1000000 for the first of a run
#pragma once

#include <cstdint>

#include "graphics/backend/VertexFormatRecord.h"

constexpr int32_t kVertexFormatBuckets = 128;

// The format table (a hash map by id with chained buckets, new entries at the tail), its one-entry cache and the
// format under construction; one instance.
struct VertexFormatTable {
    struct Node {
        VertexFormat format;
        Node* prev = nullptr;
        Node* next = nullptr;
    };
    Node* head[kVertexFormatBuckets] = {};
    Node* tail[kVertexFormatBuckets] = {};
    int32_t count = 0;
    const VertexFormat* cache = nullptr;
    uint32_t serial = 0;               // of the next finished format; ids are never reused
    VertexFormat* building = nullptr;  // the format under construction, not in the table
    uint32_t nextFlag = 0;             // the flag the next element gets: 1 at begin, 0 once 32 elements are in
};
extern VertexFormatTable g_VertexFormats;

// The format of an id: the cached record when it matches, else the bucket's chain; the result becomes the cache.
VertexFormat* VertexFormat_Find(uint32_t id);
// A new empty format under construction (the caller checks that none is).
void VertexFormat_Begin();
// Appends an element to the format under construction (offset from the elements before it, flag the current flag
// bit, which the caller advances).
void VertexFormat_AddElement(uint32_t type, uint32_t usage);
// Finishes the format under construction: its id, its input element descriptions, into the table.
const VertexFormat* VertexFormat_End();
// Removes a format from the table; false when the id names none.
bool VertexFormat_Delete(uint32_t id);
// Frees every format and the one under construction (shut-down); the serial number starts again at 0.
void VertexFormat_FreeAll();
