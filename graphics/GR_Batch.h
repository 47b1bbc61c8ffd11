// The primitive batch as drawing code outside the graphics back end feeds it: room for a number of vertices of
// one primitive type, texture and vertex layout, handed out at the batch's write position.
//
//   auto* v = static_cast<GR_VertexColourUV*>(GR_Batch_Alloc(kPrimitive_TriangleList, nullptr,
//                                                            sizeof(GR_VertexColourUV), 6));
//   if (v) { ... write six vertices ... }
#pragma once

#include <cstdint>

constexpr int32_t kPrimitive_TriangleList = 4;

// The 24-byte vertex of untextured and textured coloured primitives.
struct GR_VertexColourUV {
    float u, v;
    uint32_t colour;  // 0xAABBGGRR
    float x, y, z;
};
static_assert(sizeof(GR_VertexColourUV) == 24, "the batch vertex is 24 bytes");

// A write pointer for vertexCount vertices of that primitive type, texture (null: none) and vertex size; the batch
// is submitted first when it holds another type, texture or layout. Null when no room can be given.
void* GR_Batch_Alloc(int32_t primitiveType, void* texture, int32_t vertexStride, int32_t vertexCount);
