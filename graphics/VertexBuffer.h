#pragma once
// The vertex buffers of the vertex_* built-ins.
#include <cstdint>

// What a reader of a vertex buffer's bytes sees of it.
struct VertexBufferView {
    const uint8_t* data = nullptr;
    int32_t vertexCount = 0;
    bool frozen = false;
    int32_t formatId = -1;   // -1 when no format is set
    int32_t vertexSize = 0;  // the format's stride in bytes; 0 when the format id does not resolve
};

// Deletes every vertex buffer (shut-down and the game_change relaunch).
void VertexBuffer_FreeAll();
// Fills the view of the vertex buffer with that id; false when there is none.
bool VertexBuffer_GetView(int32_t id, VertexBufferView* out);
