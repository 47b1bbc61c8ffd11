/*
 * Collects the vertices of successive draw requests in one CPU-side batch and submits them to
 * Direct3D 11, joining compatible requests into a single draw. GR_Batch_Alloc hands out room while
 * type, texture and layout word match; otherwise GR_Batch_Flush first copies the pending vertices
 * into a dynamic buffer and passes it to GR_Batch_Draw. The draw picks shaders and input layout by
 * vertex size, so GR_D3D_CreateBuiltinShaders has to run before anything shows.
 * GR_BuiltinConstants_Upload supplies the matrices, fog and alpha test those shaders read. Batch
 * and shader objects are file-wide state without locking.
 */
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/GraphicsHooks.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/StateManagerM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "core/ConsoleOutput.h"

// A request is counted when it is made, draws and vertices when a flush submits them; a direct
// call of GR_Batch_Draw leaves the counters alone.
GR_BatchStats g_BatchStats;

namespace {

// Vertices one batch holds at most.
constexpr int32_t kMaxBatchVertices = 16384;
// Smallest vertex buffer made for the batch.
constexpr int32_t kMinVertexBufferBytes = 0x90000;

// Type kPrimitive_None means nothing is pending. The vertices wait in store until a flush, so the
// GPU buffer is mapped once per flush and not once per request.
struct Batch {
    int32_t type = kPrimitive_None;
    D3DTexture* texture = nullptr;
    uint32_t format = 0;
    int32_t stride = 0;
    int32_t count = 0;
    std::vector<uint8_t> store;
    int32_t capacity = 0;  // vertices of stride the store holds
    // Set for strips and fans, whose vertices depend on their neighbours: two strips joined in one
    // draw would get extra triangles between them.
    bool noAppend = true;
    int32_t textureStage = 0;
    ID3D11Buffer* buffer = nullptr;
    int32_t bufferBytes = 0;
};
Batch g_batch;

// The built-in pairs and layouts.
enum Pair { kPair_Colour, kPair_Textured, kPair_Normal, kPairs };
// Shaders are indexed by Pair; layout16, layout24 and layout36 fit the inputs of the colour,
// textured and normal pair. GR_Batch_Draw gives up on a null layout.
struct BuiltinShaders {
    ID3D11VertexShader* vs[kPairs] = {};
    ID3D11PixelShader* ps[kPairs] = {};
    ID3D11InputLayout* layout16 = nullptr;
    ID3D11InputLayout* layout24 = nullptr;
    ID3D11InputLayout* layout36 = nullptr;
};
BuiltinShaders g_builtin;

template <class T>
void ReleaseObject(T*& p) {
    // Nulling the pointer afterwards lets a release routine run twice without releasing the object
    // twice.
    if (p) p->Release();
    p = nullptr;
}

// The world, world x view and world x view x projection blocks (register b0 of the vertex stage), the vertex
// material (b1) and the pixel material (b0 of the pixel stage); each block has an instance name, as the two
// stages' blocks share one namespace once linked. Matrices arrive row after row, which the programs
// read as the transposed matrix: M * p there is the row vector p times M.
constexpr const char* kMatrixBlock = R"(
layout(std140, binding = CB_VS(0)) uniform ModelViewProjectionConstantBuffer {
    mat4 worldmat;
    mat4 worldviewmat;
    mat4 worldviewprojmat;
} mvp;
layout(std140, binding = CB_VS(1)) uniform VertexMaterialConstantBuffer {
    int lightingenable;
    int fogenable;
    float fogstart;
    float rcpfogrange;
} vm;
float FogFactor(vec4 p) { return vm.fogenable != 0 ? ((mvp.worldviewmat * p).z - vm.fogstart) * vm.rcpfogrange : 0.0; }
)";

// The members mirror the 32-byte struct that GR_BuiltinConstants_Upload fills. The fog colour is
// three single floats at offsets 4, 8 and 12, since std140 would move a vec3 to offset 16 and
// shift what follows. Finish discards when the reference is at or above the alpha, so alpharef 0
// still drops pixels of alpha 0.
constexpr const char* kPixelBlock = R"(
layout(std140, binding = CB_PS(0)) uniform PixelMaterialConstantBuffer {
    int fogenable;
    float fogr, fogg, fogb;
    int alphatestenable;
    float alpharef;
    vec2 pad;
} pm;
vec4 Finish(vec4 c, float fog) {
    if (pm.alphatestenable != 0 && pm.alpharef >= c.a) discard;
    if (pm.fogenable != 0) c.rgb = c.rgb + clamp(fog, 0.0, 1.0) * (vec3(pm.fogr, pm.fogg, pm.fogb) - c.rgb);
    return c;
}
)";

// v_FOG leaves here unclamped and Finish clamps it per pixel. With fog from 100 to 300, a vertex
// at view depth 200 gets (200 - 100) * 0.005 = 0.5.
constexpr const char* kColourVS = R"(
in vec3 POSITION0;
in vec4 COLOR0;
out vec4 v_COLOR0;
out float v_FOG;
void main() {
    vec4 p = vec4(POSITION0, 1.0);
    gl_Position = mvp.worldviewprojmat * p;
    v_COLOR0 = COLOR0;
    v_FOG = FogFactor(p);
}
)";

// The out names have to equal the in names of the pixel program, because GLSL links the two stages
// by name.
constexpr const char* kTexturedVS = R"(
in vec3 POSITION0;
in vec4 COLOR0;
in vec2 TEXCOORD0;
out vec4 v_COLOR0;
out vec2 v_TEXCOORD0;
out float v_FOG;
void main() {
    vec4 p = vec4(POSITION0, 1.0);
    gl_Position = mvp.worldviewprojmat * p;
    v_COLOR0 = COLOR0;
    v_TEXCOORD0 = TEXCOORD0;
    v_FOG = FogFactor(p);
}
)";

constexpr const char* kNormalVS = R"(
in vec3 POSITION0;
in vec3 NORMAL0;
in vec4 COLOR0;
in vec2 TEXCOORD0;
out vec4 v_COLOR0;
out vec2 v_TEXCOORD0;
out float v_FOG;
void main() {
    vec4 p = vec4(POSITION0, 1.0);
    gl_Position = mvp.worldviewprojmat * p;
    v_COLOR0 = COLOR0;
    v_TEXCOORD0 = TEXCOORD0;
    v_FOG = FogFactor(p);
}
)";

constexpr const char* kColourPS = R"(
in vec4 v_COLOR0;
in float v_FOG;
out vec4 target0;
void main() { target0 = Finish(v_COLOR0, v_FOG); }
)";

// Serves the textured and the normal pair. The texel is multiplied by the vertex colour, alpha
// included, before the alpha test.
constexpr const char* kTexturedPS = R"(
layout(binding = TEX_PS(0)) uniform sampler2D simpleTexture;
in vec4 v_COLOR0;
in vec2 v_TEXCOORD0;
in float v_FOG;
out vec4 target0;
void main() { target0 = Finish(texture(simpleTexture, v_TEXCOORD0) * v_COLOR0, v_FOG); }
)";

std::string VertexSource(const char* body) { return std::string(kMatrixBlock) + body; }
std::string PixelSource(const char* body) { return std::string(kPixelBlock) + body; }

// The stride of a layout word: bit 24 names a vertex format, which this batch does not draw yet.
int32_t StrideOf(uint32_t format) {
    if (format & 0x1000000u) {
        g_DebugConsole.Output("Invalid vertex format: 0x%x\n", format);
        return 1;
    }
    return int32_t(format);
}

// For a fan the loop follows the batch's own count and the parameter is not used, so out needs
// room for the expanded list: 5 vertices become (0,1,2), (0,2,3), (0,3,4), which is 9.
void CopyVertices(uint8_t* out, int32_t count) {
    const int32_t stride = g_batch.stride;
    const uint8_t* in = g_batch.store.data();
    if (g_batch.type != kPrimitive_TriangleFan) {
        std::memcpy(out, in, size_t(count) * size_t(stride));
        return;
    }
    // A fan becomes the list of triangles (0, i, i + 1).
    for (int32_t i = 1; i + 1 < g_batch.count; ++i) {
        std::memcpy(out, in, size_t(stride));
        // Vertices i and i + 1 lie side by side in the store, so one copy of two strides fetches
        // both.
        std::memcpy(out + stride, in + size_t(i) * stride, size_t(stride) * 2);
        out += size_t(stride) * 3;
    }
}

}  // namespace

void* GR_Batch_Alloc(int32_t type, D3DTexture* texture, uint32_t format, int32_t count) {
    ++g_BatchStats.requests;
    Batch& b = g_batch;
    // Changed render states end the batch, as its vertices have to be drawn under the states they
    // were requested with.
    const bool dirty = g_GraphicsHooks.stateDirty && *g_GraphicsHooks.stateDirty != 0;
    if (texture == b.texture && type == b.type && format == b.format && !dirty && !b.noAppend &&
        b.count + count <= b.capacity) {
        // The new vertices go behind the pending ones: with 6 pending at stride 24 they start at
        // byte 144.
        void* at = b.store.data() + size_t(b.stride) * size_t(b.count);
        b.count += count;
        return at;
    }
    const int32_t previous = b.count;
    GR_Batch_Flush();
    b.type = type;
    b.texture = texture;
    b.format = format;
    // The stride is a divisor here and in the flush, so a layout word of 0 is raised to 1.
    b.stride = std::max(1, StrideOf(format));
    b.noAppend = type == kPrimitive_LineStrip || type == kPrimitive_TriangleStrip || type == kPrimitive_TriangleFan;
    // If the last batch ran out of room, the store is sized for both batches together, so the same
    // load fits next time. With stride 24, capacity 5 and 4 vertices pending, a request for 4 more
    // needs 8 * 24 = 192 bytes. Beyond kMaxBatchVertices the new request is sized alone.
    int32_t base = previous + count > b.capacity ? previous : 0;
    if (base + count > kMaxBatchVertices) base = 0;
    const size_t needed = size_t(base + count) * size_t(b.stride);
    if (needed > b.store.size()) {
        // Rounds up to a power of two by spreading the highest set bit of needed - 1 into the bits
        // below and adding 1: 192 goes 191, 255, 256. Subtracting first keeps an exact power
        // unchanged.
        size_t v = needed - 1;
        for (int shift = 1; shift <= 32; shift <<= 1) v |= v >> shift;
        b.store.resize(v + 1);
    }
    // Worked out anew for each batch, since the stride can change while the store does not: 256
    // bytes hold 16 vertices of 16 bytes but 7 of 36.
    b.capacity = int32_t(b.store.size() / size_t(b.stride));
    b.count = count;
    return b.store.data();
}

void GR_Batch_Flush() {
    Batch& b = g_batch;
    // With nothing pending or no device no draw is made, yet the state hook still runs, so a flush
    // also serves to apply states alone.
    if (b.type == kPrimitive_None || !GR_D3D_Device) {
        b.type = kPrimitive_None;
        b.count = 0;
        if (g_GraphicsHooks.applyStates) g_GraphicsHooks.applyStates();
        return;
    }
    int32_t drawType = b.type, m = b.count;
    if (b.type == kPrimitive_TriangleFan) {
        // Direct3D 11 has no fan topology, so a fan goes out as a triangle list.
        drawType = kPrimitive_TriangleList;
        m = b.count >= 2 ? (b.count - 2) * 3 : 0;  // a fan of fewer than three vertices draws nothing
    }
    const int32_t bytes = m * b.stride;
    if (m > 0) {
        if (bytes > b.bufferBytes) {
            ReleaseObject(b.buffer);
            // Cut to whole vertices; the result cannot fall below bytes, which is itself a
            // multiple of the stride. The minimum of 0x90000 is 589824 bytes, exactly 16384
            // vertices of 36 bytes.
            const int32_t size = std::max(bytes, kMinVertexBufferBytes) / b.stride * b.stride;
            D3D11_BUFFER_DESC d = {UINT(size), D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE,
                                   0, 0};
            GR_D3D_CheckResult(GR_D3D_Device->CreateBuffer(&d, nullptr, &b.buffer), "GR_D3D_Device->CreateBuffer",
                               __FILE__, __LINE__);
            // After a failed creation the size is 0, so the next flush with vertices tries again.
            b.bufferBytes = b.buffer ? size : 0;
        }
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // WRITE_DISCARD gives fresh memory while the GPU may still read the previous contents, so
        // there is no wait. The old contents are lost, which suits a buffer refilled from its
        // start. If mapping fails, the pending vertices are dropped.
        if (b.buffer && SUCCEEDED(GR_D3D_Context->Map(b.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
            CopyVertices(static_cast<uint8_t*>(mapped.pData), m);
            GR_D3D_Context->Unmap(b.buffer, 0);
            if (b.textureStage >= 0 && b.textureStage < kSamplerStages && g_GraphicsHooks.setBoundTexture)
                g_GraphicsHooks.setBoundTexture(b.textureStage, b.texture);
            GR_Texture_SetStage(b.textureStage, b.texture, false);
            GR_Batch_Draw(drawType, m, 0, b.format, b.buffer);
            g_BatchStats.frameVertices += m;
            ++g_BatchStats.drawCalls;
        }
    }
    // The batch is emptied before the state hook runs, so new states meet no pending vertices. The
    // store keeps its memory for the next batch.
    b.type = kPrimitive_None;
    b.noAppend = true;
    b.count = 0;
    if (g_GraphicsHooks.applyStates) g_GraphicsHooks.applyStates();
}

void GR_Batch_Draw(int32_t type, int32_t count, int32_t offset, uint32_t format, ID3D11Buffer* buffer) {
    if (!GR_D3D_Context || count <= 0) return;
    if (format & 0x1000000u) return;  // vertex formats are not drawn yet
    // The layout word is the vertex size itself, so it doubles as the stride.
    const UINT stride = UINT(format);
    ID3D11InputLayout* layout;
    Pair pair;
    switch (format) {
        case 16: layout = g_builtin.layout16; pair = kPair_Colour; break;
        case 24: layout = g_builtin.layout24; pair = kPair_Textured; break;
        case 36: layout = g_builtin.layout36; pair = kPair_Normal; break;
        default: layout = g_builtin.layout36; pair = kPair_Colour; break;
    }
    if (!layout) {
        g_DebugConsole.Output("Draw failed due to invalid input layout\n");
        return;
    }
    const UINT byteOffset = UINT(offset);
    GR_D3D_Context->IASetVertexBuffers(0, 1, &buffer, &stride, &byteOffset);
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
    // The values 1 to 5 equal the D3D11 topology numbers, so a cast is enough. Anything else is
    // drawn as points, which is why the flush turns fans into lists beforehand.
    if (type >= kPrimitive_LineList && type <= kPrimitive_TriangleStrip) topology = D3D11_PRIMITIVE_TOPOLOGY(type);
    GR_D3D_Context->IASetPrimitiveTopology(topology);
    GR_D3D_Context->IASetInputLayout(layout);
    GR_D3D_Context->VSSetShader(g_builtin.vs[pair], nullptr, 0);
    GR_D3D_Context->PSSetShader(g_builtin.ps[pair], nullptr, 0);
    GR_D3D_CommitStates(true);
    GR_D3D_Context->Draw(UINT(count), 0);
}

void GR_Batch_SetTextureStage(int32_t stage) { g_batch.textureStage = stage; }

// Keeps a later flush from binding a texture that is gone. A pending batch stays pending and is
// drawn with a null texture.
void GR_Batch_ForgetTexture(D3DTexture* texture) {
    if (g_batch.texture == texture) g_batch.texture = nullptr;
}

// Unlike a flush this applies no states; the store and the vertex buffer are kept.
void GR_Batch_Clear() {
    g_batch.type = kPrimitive_None;
    g_batch.count = 0;
    g_batch.noAppend = true;
}

void GR_Batch_Release() {
    ReleaseObject(g_batch.buffer);
    // Has to go with the release: if the old size stayed, the next flush would see enough room,
    // make no buffer and draw nothing.
    g_batch.bufferBytes = 0;
    for (int p = 0; p < kPairs; ++p) {
        ReleaseObject(g_builtin.vs[p]);
        ReleaseObject(g_builtin.ps[p]);
    }
    ReleaseObject(g_builtin.layout16);
    ReleaseObject(g_builtin.layout24);
    ReleaseObject(g_builtin.layout36);
}

void GR_D3D_CreateBuiltinShaders() {
    // Releasing first lets this run again without leaking the earlier objects. The vertex buffer
    // goes too and the next flush makes a new one.
    GR_Batch_Release();
    if (!GR_D3D_Device) return;
    const char* vertex[kPairs] = {kColourVS, kTexturedVS, kNormalVS};
    const char* pixel[kPairs] = {kColourPS, kTexturedPS, kTexturedPS};
    // Kept beyond the loop because CreateInputLayout takes the vertex program that each layout has
    // to fit.
    std::string vsSource[kPairs];
    for (int p = 0; p < kPairs; ++p) {
        vsSource[p] = VertexSource(vertex[p]);
        const std::string ps = PixelSource(pixel[p]);
        GR_D3D_CheckResult(
            GR_D3D_Device->CreateVertexShader(vsSource[p].data(), vsSource[p].size(), nullptr, &g_builtin.vs[p]), "",
            __FILE__, __LINE__);
        GR_D3D_CheckResult(GR_D3D_Device->CreatePixelShader(ps.data(), ps.size(), nullptr, &g_builtin.ps[p]), "",
                           __FILE__, __LINE__);
    }
    // Byte ranges in the vertex: position 0 to 11, normal 12 to 23, colour 24 to 27, texture
    // coordinates 28 to 35.
    const D3D11_INPUT_ELEMENT_DESC layout36[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 28, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    const D3D11_INPUT_ELEMENT_DESC layout16[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    // The order differs from the other two layouts: texture coordinates at 0 to 7, colour at 8 to
    // 11, position at 12 to 23. Whoever fills 24-byte vertices has to follow it.
    const D3D11_INPUT_ELEMENT_DESC layout24[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    GR_D3D_CheckResult(GR_D3D_Device->CreateInputLayout(layout36, 4, vsSource[kPair_Normal].data(),
                                                        vsSource[kPair_Normal].size(), &g_builtin.layout36),
                       "GR_D3D_Device->CreateInputLayout", __FILE__, __LINE__);
    GR_D3D_CheckResult(GR_D3D_Device->CreateInputLayout(layout16, 2, vsSource[kPair_Colour].data(),
                                                        vsSource[kPair_Colour].size(), &g_builtin.layout16),
                       "GR_D3D_Device->CreateInputLayout", __FILE__, __LINE__);
    GR_D3D_CheckResult(GR_D3D_Device->CreateInputLayout(layout24, 3, vsSource[kPair_Textured].data(),
                                                        vsSource[kPair_Textured].size(), &g_builtin.layout24),
                       "GR_D3D_Device->CreateInputLayout", __FILE__, __LINE__);
}

void GR_BuiltinConstants_Upload(uint32_t dirty) {
    GR_StateManager& st = g_GRState;
    const GR_StateBlock& b = st.block;
    // Makes the slot's buffer on first use and overwrites it whole from then on. The first upload
    // fixes the size, so a slot has to keep one block type. The four blocks take 192, 16, 528 and
    // 32 bytes, multiples of 16 as D3D11 requires of constant buffers.
    auto upload = [&](int slot, const void* data, UINT bytes) {
        ID3D11Buffer*& buffer = st.constantBuffers[slot];
        if (!buffer) {
            D3D11_BUFFER_DESC d = {bytes, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
            GR_D3D_CheckResult(GR_D3D_Device->CreateBuffer(&d, nullptr, &buffer), "GR_D3D_Device->CreateBuffer",
                               __FILE__, __LINE__);
        }
        if (buffer) GR_D3D_Context->UpdateSubresource(buffer, 0, nullptr, data, 0, 0);
        return buffer;
    };
    if (dirty & kStateGroup_Matrices) {
        Matrix block[3];
        block[0] = st.matrices[kMatrix_World];
        Matrix_Multiply(&block[1], &st.matrices[kMatrix_World], &st.matrices[kMatrix_View]);
        Matrix_Multiply(&block[2], &block[1], &st.matrices[kMatrix_Projection]);
        ID3D11Buffer* buffer = upload(0, block, sizeof block);
        GR_D3D_Context->VSSetConstantBuffers(0, 1, &buffer);
    }
    if (dirty & kStateGroup_VertexConstants) {
        // Dividing here once spares the shader a division per vertex: fog from 100 to 300 gives 1
        // / 200 = 0.005. An empty or reversed range uses 1 and so avoids dividing by zero.
        struct {
            int32_t lightingEnable, fogEnable;
            float fogStart, rcpFogRange;
        } material = {b.lightingEnable, b.fogEnable, b.fogStart,
                      b.fogEnd - b.fogStart > 0.0f ? 1.0f / (b.fogEnd - b.fogStart) : 1.0f};
        ID3D11Buffer* buffer = upload(1, &material, sizeof material);
        GR_D3D_Context->VSSetConstantBuffers(1, 1, &buffer);
    }
    if (dirty & kStateGroup_Lights) {
        // No light exists yet: every entry holds the disabled direction (0, 1, 0, 1) and the colour 0.
        float lights[132] = {};
        // Four leading floats come before 16 entries of 8, so entry 15 starts at 4 + 15 * 8 = 124
        // and ends with the array at 132.
        for (int i = 0; i < 16; ++i) {
            float* entry = lights + 4 + i * 8;
            entry[1] = 1.0f;
            entry[3] = 1.0f;
        }
        ID3D11Buffer* buffer = upload(2, lights, sizeof lights);
        GR_D3D_Context->VSSetConstantBuffers(2, 1, &buffer);
    }
    if (dirty & kStateGroup_PixelConstants) {
        // The fog colour holds red in its lowest byte, so 0x0000FF gives (1, 0, 0). The alpha
        // reference is scaled from 0..255 to the shader's 0..1 range: 128 becomes about 0.502.
        struct {
            int32_t fogEnable;
            float fogColour[3];
            int32_t alphaTestEnable;
            float alphaRef;
            float pad[2];
        } material = {b.fogEnable,
                      {float(b.fogColour & 0xFF) / 255.0f, float((b.fogColour >> 8) & 0xFF) / 255.0f,
                       float((b.fogColour >> 16) & 0xFF) / 255.0f},
                      b.alphaTestEnable,
                      float(b.alphaRef) / 255.0f,
                      {0, 0}};
        // Slot 3 is just the place in the state manager's array; the pixel stage sees the buffer
        // at its own register 0.
        ID3D11Buffer* buffer = upload(3, &material, sizeof material);
        GR_D3D_Context->PSSetConstantBuffers(0, 1, &buffer);
    }
}
