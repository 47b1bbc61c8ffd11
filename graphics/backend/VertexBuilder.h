// Draw submission: the one pending batch every immediate-mode draw reserves its vertices in, the ring of dynamic
// vertex buffers it is drawn from, the draw routine that picks layout and shaders, and the four built-in shader
// pairs with their constant buffers.
//
//   float* v = (float*)GR_Batch_Alloc(kPrimitive_TriangleList, texture, 24, 6);  // {u, v, colour, x, y, z} x 6
//   ... fill the 144 bytes ...
//   GR_Batch_Flush();                                                       // draws, then applies the states
//
// A request with the same type, texture and layout word as the pending batch, with no render state dirty and room
// left, is appended to it; anything else flushes first. Strips and fans never take a second request.
#pragma once

#include <cstddef>
#include <cstdint>

struct D3DTexture;
struct ID3D11Buffer;

enum : int32_t {
    kPrimitive_None = -1,
    kPrimitive_PointList = 1,
    kPrimitive_LineList = 2,
    kPrimitive_LineStrip = 3,
    kPrimitive_TriangleList = 4,
    kPrimitive_TriangleStrip = 5,
    kPrimitive_TriangleFan = 6,
    // The batch's own: four vertices a quad (its corners in turn, say top-left, top-right, bottom-right,
    // bottom-left), drawn as the triangles (0, 1, 2) and (2, 3, 0) through one static index buffer, which are
    // the two triangles a six-vertex list (0, 1, 2, 2, 3, 0) would make. A count that is no multiple of four
    // draws its whole quads.
    kPrimitive_QuadList = 7,
};

// The quads one indexed draw takes at most (their vertices are numbered by 16-bit indices).
constexpr int32_t kBatchQuadsPerDraw = 16384;

// Vertices one batch is sized for (a single request may be larger).
constexpr int32_t kBatchMaxVertices = 16384;
// The smallest ring buffer, in bytes.
constexpr int32_t kBatchMinBufferBytes = 0x90000;

struct GR_BatchStats {
    int64_t drawCalls = 0;       // draw calls (batch flushes and frozen submissions) since the counter was reset
    int64_t requests = 0;        // GR_Batch_Alloc calls since the counter was reset
    int64_t frameVertices = 0;   // vertices drawn this frame (reset at scene end)
    int64_t largestFrameVertices = 0;
    int64_t largestBatch = 0;    // vertices
    int64_t largestSearch = 0;   // ring buffers examined in one search
    uint64_t frame = 0;          // the ring's frame counter, raised at every scene end
};
extern GR_BatchStats g_BatchStats;

// A Direct3D vertex buffer with what the batch keeps of it: a buffer of the ring, or the GPU half of a frozen
// vertex buffer.
enum : uint32_t { kVertexBufferRecord_Dynamic = 0x2 };
struct GR_VertexBufferRecord {
    GR_VertexBufferRecord* next = nullptr;
    uint32_t flags = 0;
    ID3D11Buffer* buffer = nullptr;
    uint32_t format = 0;   // layout word
    int32_t stride = 0;
    int32_t writeOffset = 0;  // bytes
    int32_t size = 0;         // bytes
    uint64_t lastUsedFrame = 0;
};

// The vertices of the two built-in layout words: 16, untextured; 24, textured (its texture's u, v first).
struct GR_BatchVertex16 {
    float x, y, z;
    uint32_t colour;
};
struct GR_BatchVertex24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(GR_BatchVertex16) == 16 && sizeof(GR_BatchVertex24) == 24, "the layout words are the strides");

// Room for count vertices of the layout word, drawn as type with the texture (or none); valid until the next
// request or flush. The caller fills every byte of every vertex.
void* GR_Batch_Alloc(int32_t type, D3DTexture* texture, uint32_t format, int32_t count);
// Gives back the last count vertices of the latest request (reserved but not filled).
void GR_Batch_Return(int32_t count);
// For a request of count vertices of a game's own (any number): when they end in a part line, triangle or quad,
// the next request starts a batch of its own, as its vertices appended would pair with the part one and shift
// every primitive of it.
void GR_Batch_EndAfterPartPrimitive(int32_t type, int64_t count);
// Draws what is pending, then applies the render-state manager's dirty states.
void GR_Batch_Flush();
// Issues one draw of count vertices at byte offset of the buffer, with the layout and shaders the layout word and
// the committed shader select.
void GR_Batch_Draw(int32_t type, int32_t count, int32_t offset, uint32_t format, ID3D11Buffer* buffer);
// The stride of a layout word: the word itself, or the stride of the vertex format it names; a word naming no
// format prints "Invalid vertex format: 0x%x\n" and gives 1.
int32_t GR_Batch_Stride(uint32_t format);
// Makes the record's Direct3D buffer for count vertices of the layout word (dynamic with
// kVertexBufferRecord_Dynamic, else a static buffer) and fills in layout word, stride and size. A size of 0 makes
// no buffer. True.
bool GR_VertexBuffer_CreateD3D(GR_VertexBufferRecord* record, uint32_t format, int32_t count, uint32_t flags);
// The texture stage the batch binds its texture to (0 unless a shader says otherwise).
void GR_Batch_SetTextureStage(int32_t stage);
int32_t GR_Batch_TextureStage();
// Forgets a texture that is going away as the batch's texture; geometry batched with it is drawn first.
void GR_Batch_ForgetTexture(D3DTexture* texture);
// Drops the pending batch without drawing it (scene end).
void GR_Batch_Clear();
// The four vertices of the pending batch when it is one quad of the textured layout, its texture in *texture;
// null otherwise.
const GR_BatchVertex24* GR_Batch_PendingQuad(D3DTexture** texture);
// Releases the ring and the built-in shaders, layouts and layout caches.
void GR_Batch_Release();
// Releases the input layouts made for a vertex format id, in the built-in pairs' caches and every script
// shader's: a deleted format's id never comes back, so its layouts would only pile up.
void GR_Batch_ForgetVertexFormat(uint32_t format);
// Input layouts held in those caches.
size_t GR_Batch_CachedInputLayouts();
// The ring: its buffers in creation order (first) and how many there are.
GR_VertexBufferRecord* GR_Batch_RingFirst();
int32_t GR_Batch_RingCount();

// A draw as the capture sink sees it: vertices is the vertex data as the GPU receives it (fans already turned into
// lists, quads into the lists of their two triangles), or null for a draw from a buffer the batch did not fill.
struct GR_BatchDraw {
    int32_t type;
    int32_t count;
    int32_t offset;
    uint32_t format;
    int32_t stride;
    D3DTexture* texture;  // bound at the batch's stage for batch draws; the stage's texture otherwise
    const uint8_t* vertices;
};
// Called with every draw the batch issues (test tooling; null: none).
extern void (*g_BatchCaptureSink)(const GR_BatchDraw& draw);

void GR_D3D_CreateBuiltinShaders();
// Uploads the constant buffers of the dirty groups for a draw with a built-in pair.
void GR_BuiltinConstants_Upload(uint32_t dirty);
