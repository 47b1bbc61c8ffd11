/*
 * Holds vertex buffers in a table of pointers whose index is the buffer's id, and draws from them.
 * A buffer keeps its vertices in CPU memory until VertexBuffer_Freeze moves them into a GPU buffer
 * and frees the CPU copy. VertexBuffer_Submit resolves the texture and passes on to
 * VertexBuffer_SubmitTexture, which copies unfrozen vertices into the batch, in pieces when they
 * are too many, or flushes the batch and draws a frozen buffer directly. In both cases endedFormat
 * gives the vertex format, whose stride turns vertex counts into bytes.
 */
#include "graphics/VertexBuffer.h"

#include <algorithm>
#include <cstring>

#include "graphics/backend/Display.h"
#include "graphics/backend/Shaders.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "graphics/RenderStateManager.h"
#include "graphics/TextureArgument.h"
#include "graphics/VertexFormat.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/RValue.h"

// A null pointer marks a free slot, so code that walks the table must expect nulls.
std::vector<VertexBuffer*> g_VertexBuffers;
VertexBufferHooks g_VertexBufferHooks;

namespace {

constexpr int32_t kFirstTableSize = 32;
// One batch request holds fewer bytes and fewer vertices than these.
constexpr int64_t kSubmitMaxBytes = kBatchMinBufferBytes;
constexpr int64_t kSubmitMaxVertices = kBatchMaxVertices;
// Usage bits a format needs to be drawn by the built-in shaders.
constexpr uint32_t kUsage_PositionColour = (1u << kVFUsage_Position) | (1u << kVFUsage_Colour);

// Clears the pointer afterwards, so calling it again on the same buffer does nothing.
void ReleaseGPU(VertexBuffer* vb) {
    if (!vb->gpu) return;
    if (vb->gpu->buffer) vb->gpu->buffer->Release();
    delete vb->gpu;
    vb->gpu = nullptr;
}

}  // namespace

int32_t VertexBuffer_Create(uint32_t capacity) {
    auto it = std::find(g_VertexBuffers.begin(), g_VertexBuffers.end(), nullptr);
    size_t slot;
    if (it != g_VertexBuffers.end()) {
        slot = size_t(it - g_VertexBuffers.begin());
    } else {
        // The first new slot is the old size: with 32 slots all taken, the table grows to 64 and
        // slot 32 is used. Growing moves the pointers, not the buffers themselves.
        slot = g_VertexBuffers.size();
        g_VertexBuffers.resize(slot == 0 ? kFirstTableSize : slot * 2, nullptr);
    }
    auto* vb = new VertexBuffer;
    if (capacity > 0) {
        vb->data = static_cast<uint8_t*>(MemoryManager::AllocChecked(capacity, __FILE__, __LINE__, true));
        vb->capacity = vb->data ? capacity : 0;
    }
    g_VertexBuffers[slot] = vb;
    return int32_t(slot);
}

void VertexBuffer_Delete(int32_t index) {
    VertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb) return;
    MemoryManager::Free(vb->data);
    ReleaseGPU(vb);
    delete vb;
    // The table keeps its length; the null slot is offered again by VertexBuffer_Create, so ids
    // are reused.
    g_VertexBuffers[size_t(index)] = nullptr;
}

// Sets the exact size, shrinking as well as growing, and leaves writeOffset and vertexCount to the
// caller. When the reallocation fails, the buffer's pointer and capacity are left as they were.
bool VertexBuffer_SetCapacity(VertexBuffer* vb, uint32_t bytes) {
    if (bytes == vb->capacity) return true;
    if (bytes == 0) {
        MemoryManager::Free(vb->data);
        vb->data = nullptr;
        vb->capacity = 0;
        return true;
    }
    void* grown = MemoryManager::Realloc(vb->data, bytes);
    if (!grown) return false;
    vb->data = static_cast<uint8_t*>(grown);
    vb->capacity = bytes;
    return true;
}

// Makes room for one more vertex at writeOffset. With capacity 100, writeOffset 90 and stride 24,
// 114 bytes are needed, so the capacity becomes 100 + 50 + 24 = 174. Growing by half keeps
// reallocations rare, and adding the stride lets an empty buffer start. The sums are 64-bit so
// that they cannot wrap before the limit check.
bool VertexBuffer_Grow(VertexBuffer* vb, uint32_t stride) {
    if (uint64_t(vb->capacity) >= uint64_t(vb->writeOffset) + stride) return true;
    const uint64_t grown = uint64_t(vb->capacity) + vb->capacity / 2 + stride;
    if (grown > UINT32_MAX) {
        Error_Raise("Memory allocation failed: Attempting to allocate %llu bytes\n", (unsigned long long)grown);
        return false;
    }
    return VertexBuffer_SetCapacity(vb, uint32_t(grown));
}

int32_t VertexBuffer_Freeze(VertexBuffer* vb) {
    auto* gpu = new GR_VertexBufferRecord;
    GR_VertexBuffer_CreateD3D(gpu, uint32_t(vb->endedFormat), int32_t(vb->vertexCount), 0);
    // Vertices to hold but no buffer to hold them: nothing is frozen.
    if (gpu->size == 0 && int64_t(gpu->stride) * vb->vertexCount > 0) {
        delete gpu;
        return -1;
    }
    if (gpu->buffer && GR_D3D_Context) {
        // The smaller of the two sizes, so the upload neither reads past the written bytes nor
        // writes past the GPU buffer.
        const uint32_t bytes = std::min<uint32_t>(vb->writeOffset, uint32_t(gpu->size));
        if (bytes > 0) {
            // For a buffer resource the box's left and right are byte offsets, and the other two
            // axes must span exactly 0 to 1.
            const D3D11_BOX box = {0, 0, 0, bytes, 1, 1};
            GR_D3D_Context->UpdateSubresource(gpu->buffer, 0, &box, vb->data, 0, 0);
        }
    }
    // The earlier GPU buffer and the CPU data are given up only now, so the failure return above
    // leaves the vertex buffer as it was.
    ReleaseGPU(vb);
    vb->gpu = gpu;
    vb->frozen = 1;
    // The capacity is kept although the data go: VertexBuffer_GetView still divides it by the
    // stride to report how many vertices a frozen buffer has.
    MemoryManager::Free(vb->data);
    vb->data = nullptr;
    return 0;
}

void VertexBuffer_Submit(int32_t index, int32_t type, const RValue& texture, int32_t first, int64_t count) {
    if (index < 0 || index >= VertexBuffer_Count()) {
        Error_Raise("Vertex Submit being passed an invalid buffer index");
        return;
    }
    D3DTexture* bound = nullptr;
    if (RValue_GetKind(&texture) == RVK_Ptr) {
        GR_PageEntryView entry;
        if (!GR_PageEntry_Read(texture.ptr, &entry)) {
            Error_Raise("vertex_submit: trying to use a texture that does not exist");
            return;
        }
        bound = GR_TextureId_Texture(entry.textureId);
    } else {
        // A number is a texture id, and -1 means no texture: bound stays null and the draw goes
        // ahead untextured.
        const int32_t id = RValue_ToInt32(&texture);
        if (id != -1) {
            if (!GR_TextureId_Ready(id)) {
                Error_Raise("vertex_submit: trying to use a texture that does not exist");
                return;
            }
            bound = GR_TextureId_Texture(id);
        }
    }
    VertexBuffer_SubmitTexture(index, type, bound, first, count);
}

void VertexBuffer_SubmitTexture(int32_t index, int32_t type, D3DTexture* texture, int32_t first, int64_t count) {
    VertexBuffer* vb = VertexBuffer_Get(index);
    // An empty slot is refused by the validating submits; the fast ones draw nothing for it.
    if (!vb || first < 0) return;
    const int64_t n = vb->vertexCount;
    // A negative count means all vertices, then the range is cut to what exists. With 10 vertices,
    // first 8 and count -1, count becomes 10 and is cut to 2; a first beyond the end gives a
    // negative count and draws nothing.
    if (count < 0) count = n;
    if (first + count > n) count = n - first;
    if (count <= 0) return;
    const VertexFormat* format = VertexFormat_Find(uint32_t(vb->endedFormat));
    if (vb->frozen) {
        if (!format) {
            Error_Raise("vertex_submit: vertex format invalid");
            return;
        }
        // The vertices of a frozen buffer are on the GPU only: a fan, which the batch expands on the CPU, cannot be
        // drawn from them.
        if (type == kPrimitive_TriangleFan) return;
        // This draw bypasses the batch, so what is queued must go out first or it would appear in
        // the wrong order.
        GR_Batch_Flush();
        if (!vb->gpu || !vb->gpu->buffer) return;
        const int32_t stage = GR_Batch_TextureStage();
        if (stage >= 0 && stage < kStateStages) RenderStateManager::SetBoundTexture(stage, texture);
        GR_Texture_SetStage(stage, texture, false);
        // The start is given in bytes: first 6 with stride 24 begins at 144.
        GR_Batch_Draw(type, int32_t(count), int32_t(int64_t(first) * format->stride), uint32_t(vb->endedFormat),
                      vb->gpu->buffer);
        ++g_BatchStats.drawCalls;
        return;
    }
    if (!format) {
        Error_Raise("vertex_submit: vertex format invalid");
        return;
    }
    // Without a shader of its own the draw needs both position and colour, hence the comparison
    // with the whole mask rather than a test for any bit.
    if (GR_Shader_Committed() == kShader_None && (format->usageMask & kUsage_PositionColour) != kUsage_PositionColour) {
        Error_Raise("vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need "
                    "position and colour)");
        return;
    }
    const int64_t stride = format->stride;
    // A format without elements has no vertex to draw; and no vertex lies past the data.
    if (stride == 0 || !vb->data) return;
    // Guards the copies below against reading past the allocation. A capacity of 100 with stride
    // 24 holds 4 whole vertices, so from first 3 at most 1 is drawn.
    count = std::min<int64_t>(count, int64_t(vb->capacity) / stride - first);
    if (count <= 0) return;
    const uint8_t* from = vb->data + first * stride;
    if (count * stride < kSubmitMaxBytes && count < kSubmitMaxVertices) {
        void* to = GR_Batch_Alloc(type, texture, format->id, int32_t(count));
        std::memcpy(to, from, size_t(count * stride));
        GR_Batch_EndAfterPartPrimitive(type, count);
        return;
    }
    // Too large for one request. Types that cannot be split return 0 here and are reported instead
    // of drawn.
    const int64_t chunk = VertexBuffer_ChunkVertices(type, uint32_t(stride));
    if (chunk <= 0) {
        g_DebugConsole.Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    for (int64_t done = 0; done < count;) {
        const int64_t piece = std::min(count - done, chunk);
        void* to = GR_Batch_Alloc(type, texture, format->id, int32_t(piece));
        std::memcpy(to, from + done * stride, size_t(piece * stride));
        done += piece;
    }
    // The total count serves as well as the last piece's: the earlier pieces hold whole
    // primitives, so both leave the same remainder.
    GR_Batch_EndAfterPartPrimitive(type, count);
}

// Gives the largest piece that ends on a primitive boundary: a limit of 1000 vertices becomes 999
// for a triangle list, since 1000 % 3 is 1. Strips and fans share vertices between neighbouring
// triangles, so they cannot be cut this way and yield 0.
int32_t VertexBuffer_ChunkVertices(int32_t type, uint32_t stride) {
    int64_t unit;
    switch (type) {
        case kPrimitive_PointList: unit = 1; break;
        case kPrimitive_LineList: unit = 2; break;
        case kPrimitive_TriangleList: unit = 3; break;
        default: return 0;
    }
    if (stride == 0) return 0;
    int64_t chunk = std::min<int64_t>(kSubmitMaxBytes / stride, kSubmitMaxVertices);
    return int32_t(chunk - chunk % unit);
}

bool VertexBuffer_FillFromBuffer(VertexBuffer* vb, const GR_BinaryBufferView& buffer, const VertexFormat* format,
                                 int32_t offset, int32_t count) {
    const uint32_t stride = format->stride;
    uint32_t size;
    // This form takes the whole used part, and a trailing partial vertex is copied but not
    // counted: 100 bytes at stride 24 give 4 vertices. A negative count with another offset is
    // refused below.
    if (offset == 0 && count < 0) {
        if (stride == 0) return false;
        size = uint32_t(std::max(buffer.usedSize, 0));
        if (!VertexBuffer_SetCapacity(vb, size)) return false;
        if (size > 0) std::memcpy(vb->data, buffer.data, std::min<size_t>(size, size_t(std::max(buffer.size, 0))));
        vb->vertexCount = size / stride;
    } else {
        const uint64_t bytes = uint64_t(stride) * uint64_t(std::max(count, 0));
        if (count < 0 || bytes > INT32_MAX) return false;
        size = uint32_t(bytes);
        if (!VertexBuffer_SetCapacity(vb, size)) return false;
        if (size > 0) {
            // Bytes that the hook leaves unwritten, or all of them when no hook is installed, read
            // as zero.
            std::memset(vb->data, 0, size);
            if (g_VertexBufferHooks.copyFromBuffer)
                g_VertexBufferHooks.copyFromBuffer(vb->data, int32_t(size), buffer.data, buffer.size, offset,
                                                   int32_t(size), buffer.wraps);
        }
        vb->vertexCount = uint32_t(count);
    }
    // The state of a finished buffer: no format is being built, and the next write would land
    // after the copied bytes.
    vb->flagsWritten = 0;
    vb->buildingFormat = -1;
    vb->buildingStride = 0;
    vb->endedFormat = int32_t(format->id);
    vb->writeOffset = size;
    vb->fastElementsWritten = 0;
    vb->elementsPerVertex = uint32_t(format->elementCount);
    return true;
}

// Maps a byte offset to a 4-byte component. With a 12-byte element at 0, a 4-byte one at 12 and
// stride 16, offset 24 is vertex 1, remainder 8, so element 0, component 2. Offset 26 is not on a
// component start and gives false; vertex has been written by then, element and component have
// not.
bool VertexBuffer_LocateByte(const VertexBuffer* vb, uint32_t offset, uint32_t* vertex, int32_t* element,
                             int32_t* component) {
    const VertexFormat* f = VertexFormat_Find(uint32_t(vb->endedFormat));
    if (!f || f->stride == 0) return false;
    *vertex = offset / f->stride;
    const uint32_t r = offset % f->stride;
    for (int32_t i = 0; i < f->elementCount; ++i) {
        const VertexFormatElement& e = f->elements[size_t(i)];
        if (r >= e.offset && r < e.offset + VertexFormat_TypeSize(e.type) && (r - e.offset) % 4 == 0) {
            *element = i;
            *component = int32_t((r - e.offset) / 4);
            return true;
        }
    }
    return false;
}

bool VertexBuffer_GetView(int32_t id, VertexBufferView* out) {
    const VertexBuffer* vb = VertexBuffer_Get(id);
    if (!vb) return false;
    const VertexFormat* f = VertexFormat_Find(uint32_t(vb->endedFormat));
    // The pointer still belongs to the buffer, so resizing, freezing or deleting it ends the
    // view's use. It is null for a frozen buffer.
    out->data = vb->data;
    // Only vertices the data holds: fast writers used outside their contract may count more.
    const uint32_t held = f && f->stride ? vb->capacity / f->stride : 0;
    out->vertexCount = int32_t(std::min<uint32_t>(std::min(vb->vertexCount, held), INT32_MAX));
    out->frozen = vb->frozen != 0;
    out->formatId = vb->endedFormat;
    out->vertexSize = f ? int32_t(f->stride) : 0;
    return true;
}

void VertexBuffer_FreeAll() {
    // Deleting nulls the slots without changing the table's size, so the indices hold throughout
    // the loop.
    for (size_t i = 0; i < g_VertexBuffers.size(); ++i) VertexBuffer_Delete(int32_t(i));
    g_VertexBuffers.clear();
    g_VertexBuffers.shrink_to_fit();
}

// Entries stay in the table and frozen stays set. A frozen buffer has no CPU copy to rebuild from,
// so submitting it afterwards draws nothing.
void VertexBuffer_ReleaseGPUBuffers() {
    for (VertexBuffer* vb : g_VertexBuffers)
        if (vb) ReleaseGPU(vb);
}
