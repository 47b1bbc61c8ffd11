// Vertex buffers of the vertex_* built-ins: script-owned blocks of vertices in a vertex format, filled between
// vertex_begin and vertex_end by the vertex writers, drawn by vertex_submit (copied into the batch, in chunks when
// large, or drawn straight from a static GPU buffer once frozen), and filled from binary buffers or from each
// other by the transfers.
//
//   int32_t id = VertexBuffer_Create(32768);          // the script sees a "vertex_buffer" handle of this index
//   ... vertex_begin, writers, vertex_end ...
//   VertexBuffer_Submit(id, kPrimitive_TriangleList, texture, 0, -1);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct D3DTexture;
struct GR_VertexBufferRecord;
struct RValue;
struct VertexFormat;

struct VertexBuffer {
    uint8_t* data = nullptr;  // null once frozen, or when made with capacity 0
    uint32_t capacity = 0;    // bytes of data
    // Bytes in use. The validating writers place elements at writeOffset + element offset and advance by the
    // stride when a vertex is complete; the fast writers advance by each element's size. At a vertex boundary the
    // two agree.
    uint32_t writeOffset = 0;
    uint32_t fastElementsWritten = 0;
    uint32_t elementsPerVertex = 0;
    uint32_t flagsWritten = 0;  // the flags of the current vertex's elements written by validating writers
    uint32_t vertexCount = 0;
    uint8_t frozen = 0;
    int32_t buildingFormat = -1;  // the format given to vertex_begin; -1 while the builder is closed
    int32_t endedFormat = -1;     // the format the vertices are in (vertex_end, the transfers)
    uint32_t buildingStride = 0;  // the building format's stride, kept for the fast writers
    GR_VertexBufferRecord* gpu = nullptr;  // the static GPU buffer of a frozen buffer
};

// The table of vertex buffers; an index is a script's "vertex_buffer" handle. Grows to 32 slots, then doubles.
extern std::vector<VertexBuffer*> g_VertexBuffers;
inline int32_t VertexBuffer_Count() { return int32_t(g_VertexBuffers.size()); }
// The buffer of an index, or null for an index outside the table or an empty slot.
inline VertexBuffer* VertexBuffer_Get(int64_t index) {
    return index >= 0 && index < int64_t(g_VertexBuffers.size()) ? g_VertexBuffers[size_t(index)] : nullptr;
}

// A binary buffer as the transfers read it.
struct GR_BinaryBufferView {
    const uint8_t* data;
    int32_t size;      // bytes of data
    int32_t usedSize;  // the highest byte written
    bool wraps;        // a wrap buffer: reads continue from the start at the end
};
// What the vertex buffers take from the binary buffers (null: there are none): the buffer of a "buffer" handle's
// id (false when it names none), and the buffers' rule for copying count bytes of a buffer's data from an offset
// out to memory, cut to the destination's size and read round the end of a wrapping buffer.
struct VertexBufferHooks {
    bool (*binaryBuffer)(int32_t id, GR_BinaryBufferView* out);
    int32_t (*copyFromBuffer)(void* destination, int32_t destinationSize, const void* sourceData, int32_t sourceSize,
                              int32_t sourceOffset, int32_t count, bool sourceWraps);
};
extern VertexBufferHooks g_VertexBufferHooks;

// What a reader of a vertex buffer's bytes sees of it (the buffer built-ins' copies from vertex buffers).
struct VertexBufferView {
    const uint8_t* data = nullptr;
    int32_t vertexCount = 0;
    bool frozen = false;
    int32_t formatId = -1;   // the ended format; -1 when no format is set
    int32_t vertexSize = 0;  // the format's stride in bytes; 0 when the format id does not resolve
};
// Fills the view of the vertex buffer with that id; false when there is none.
bool VertexBuffer_GetView(int32_t id, VertexBufferView* out);

// A new buffer of capacity bytes in the first empty slot (the table grows when none is); its index.
int32_t VertexBuffer_Create(uint32_t capacity);
// Frees a buffer's data and GPU buffer and empties its slot.
void VertexBuffer_Delete(int32_t index);
// Makes room for one more vertex of stride bytes at the write offset: the capacity becomes capacity +
// capacity / 2 + stride. False (the failure raised) when the memory cannot be had.
bool VertexBuffer_Grow(VertexBuffer* vb, uint32_t stride);
// Resizes the data to exactly bytes (new bytes zero); false (the failure raised) when it cannot be had.
bool VertexBuffer_SetCapacity(VertexBuffer* vb, uint32_t bytes);
// Moves the vertices into a static GPU buffer: 0, or -1 (not frozen) when the buffer could not be made.
int32_t VertexBuffer_Freeze(VertexBuffer* vb);
// Draws count vertices (negative: all) from first, with the script's texture argument (a page entry, a texture id
// or -1).
void VertexBuffer_Submit(int32_t index, int32_t type, const RValue& texture, int32_t first, int64_t count);
// The vertices of each piece of a submission too large for one batch request: as many as fit the limits, in whole
// primitives; 0 for strips and fans, which cannot be cut.
int32_t VertexBuffer_ChunkVertices(int32_t type, uint32_t stride);
// The same with the texture already resolved (null: none).
void VertexBuffer_SubmitTexture(int32_t index, int32_t type, D3DTexture* texture, int32_t first, int64_t count);
// Replaces the whole content with count vertices of the format from the binary buffer at offset (offset 0 and a
// negative count: the buffer's used bytes). False when the format has no stride to count vertices by.
bool VertexBuffer_FillFromBuffer(VertexBuffer* vb, const GR_BinaryBufferView& buffer, const VertexFormat* format,
                                 int32_t offset, int32_t count);
// Where a byte offset falls in the ended format: vertex, element and 4-byte component. False when it falls inside
// no element's components (or there is no ended format).
bool VertexBuffer_LocateByte(const VertexBuffer* vb, uint32_t offset, uint32_t* vertex, int32_t* element,
                             int32_t* component);
// Deletes every vertex buffer (shut-down and the game_change relaunch).
void VertexBuffer_FreeAll();
// Releases the GPU buffers of frozen buffers (the device's resources are going); they are not drawn again.
void VertexBuffer_ReleaseGPUBuffers();
// Installs the validating writers, submits and freeze (true) or the fast ones (false) in the built-in table.
void VertexBuilder_SetReleaseMode(bool validating);
