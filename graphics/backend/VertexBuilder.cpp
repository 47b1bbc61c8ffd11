#include "graphics/backend/VertexBuilder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/backend/Display.h"
#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/Shaders.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexFormatRecord.h"
#include "core/ConsoleOutput.h"

// The file name that device failure reports give for this source.
constexpr const char kReportFile[] = "VertexBuilderM.cpp";

GR_BatchStats g_BatchStats;
void (*g_BatchCaptureSink)(const GR_BatchDraw& draw) = nullptr;

namespace {

// Usage masks of the vertex formats the built-in pairs draw.
constexpr uint32_t kUsage_PositionColour = (1u << kVFUsage_Position) | (1u << kVFUsage_Colour);
constexpr uint32_t kUsage_PositionColourTexCoord = kUsage_PositionColour | (1u << kVFUsage_TexCoord);
constexpr uint32_t kUsage_PositionColourNormalTexCoord = kUsage_PositionColourTexCoord | (1u << kVFUsage_Normal);

struct Batch {
    int32_t type = kPrimitive_None;
    D3DTexture* texture = nullptr;
    uint32_t format = 0;
    int32_t stride = 1;
    int32_t count = 0;
    std::vector<uint8_t> store;  // the staging store; only grows
    int32_t capacity = 0;        // vertices of the current stride the store holds
    bool noAppend = true;
    int32_t textureStage = 0;
    // The ring of dynamic vertex buffers, in creation order.
    GR_VertexBufferRecord* ringFirst = nullptr;
    GR_VertexBufferRecord* ringLast = nullptr;
    GR_VertexBufferRecord* current = nullptr;
    int32_t ringCount = 0;
    // (0, 1, 2, 2, 3, 0) for every quad a draw takes, 16-bit; made with the built-in shaders.
    ID3D11Buffer* quadIndices = nullptr;
};
Batch g_batch;

// The built-in pairs: the colour pair, and the textured, normal and lit pairs (one copy of the textured pixel
// shader each).
enum Pair { kPair_Colour, kPair_Textured, kPair_Normal, kPair_Lit, kPairs };
struct BuiltinShaders {
    ID3D11VertexShader* vs[kPairs] = {};
    ID3D11PixelShader* ps[kPairs] = {};
    // The same pixel programs without the alpha test and the fog, for draws with both off: what they give is the
    // same, at a lower cost per pixel.
    ID3D11PixelShader* psPlain[kPairs] = {};
    std::string vsSource[kPairs];  // the vertex programs layouts are made against
    ID3D11InputLayout* layout16 = nullptr;
    ID3D11InputLayout* layout24 = nullptr;
    ID3D11InputLayout* layout36 = nullptr;
    GR_InputLayoutCache caches[kPairs];
};
BuiltinShaders g_builtin;

// The shader inputs each pair takes, for layouts made from vertex formats.
const GR_InputAttribute kColourAttributes[] = {{kVFUsage_Position, 0}, {kVFUsage_Colour, 0}};
const GR_InputAttribute kTexturedAttributes[] = {{kVFUsage_Position, 0}, {kVFUsage_Colour, 0}, {kVFUsage_TexCoord, 0}};
const GR_InputAttribute kNormalAttributes[] = {
    {kVFUsage_Position, 0}, {kVFUsage_Normal, 0}, {kVFUsage_Colour, 0}, {kVFUsage_TexCoord, 0}};

template <class T>
void ReleaseObject(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The vertex-stage blocks: world, world x view and world x view x projection (b0), the vertex material (b1) and
// the lights (b2). Every block has an instance name, as the two stages' blocks share one namespace once linked.
// Matrices arrive row after row, which the programs read as the transposed matrix: M * p there is the row vector
// p times M, and mat3(M) * n the row vector n times M's upper 3 x 3.
constexpr const char* kVertexBlocks = R"(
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

constexpr const char* kLightBlock = R"(
struct Light { vec4 vector; vec4 colour; };
layout(std140, binding = CB_VS(2)) uniform LightingConstantBuffer {
    vec4 ambientcol;
    Light m_dirlights[8];
    Light m_pointlights[8];
} lights;
)";

// The pixel material (b0 of the pixel stage): the alpha test (pixels pass when their alpha is above the
// reference), then the fog blend.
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

// The normal takes part in the layout but not in the result.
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

// Per-vertex lighting: directional lights shine along their direction, point lights reach as far as their range
// with no further attenuation; entries of lights that are off have colour 0.
constexpr const char* kLitVS = R"(
in vec3 POSITION0;
in vec3 NORMAL0;
in vec4 COLOR0;
in vec2 TEXCOORD0;
out vec4 v_COLOR0;
out vec2 v_TEXCOORD0;
out float v_FOG;
vec4 Lit(vec4 colour, vec3 position, vec3 normal) {
    vec3 n = normalize(mat3(mvp.worldmat) * normal);
    vec3 p = (mvp.worldmat * vec4(position, 1.0)).xyz;
    vec3 diffuse = vec3(0.0);
    for (int i = 0; i < 8; ++i)
        diffuse += max(dot(-n, lights.m_dirlights[i].vector.xyz), 0.0) * lights.m_dirlights[i].colour.rgb;
    for (int i = 0; i < 8; ++i) {
        vec3 d = p - lights.m_pointlights[i].vector.xyz;
        float dist = length(d);
        float inside = dist < lights.m_pointlights[i].vector.w ? 1.0 : 0.0;
        diffuse += inside * max(dot(-n, d / dist), 0.0) * lights.m_pointlights[i].colour.rgb;
    }
    return vec4(min(diffuse * colour.rgb + lights.ambientcol.rgb, vec3(1.0)), colour.a);
}
void main() {
    vec4 p = vec4(POSITION0, 1.0);
    gl_Position = mvp.worldviewprojmat * p;
    v_COLOR0 = vm.lightingenable != 0 ? Lit(COLOR0, POSITION0, NORMAL0) : COLOR0;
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

constexpr const char* kTexturedPS = R"(
layout(binding = TEX_PS(0)) uniform sampler2D simpleTexture;
in vec4 v_COLOR0;
in vec2 v_TEXCOORD0;
in float v_FOG;
out vec4 target0;
void main() { target0 = Finish(texture(simpleTexture, v_TEXCOORD0) * v_COLOR0, v_FOG); }
)";

constexpr const char* kColourPlainPS = R"(
in vec4 v_COLOR0;
out vec4 target0;
void main() { target0 = v_COLOR0; }
)";

constexpr const char* kTexturedPlainPS = R"(
layout(binding = TEX_PS(0)) uniform sampler2D simpleTexture;
in vec4 v_COLOR0;
in vec2 v_TEXCOORD0;
out vec4 target0;
void main() { target0 = texture(simpleTexture, v_TEXCOORD0) * v_COLOR0; }
)";

// The stride of a layout word and its format (null for a built-in stride); false for an id naming no format.
bool LayoutStride(uint32_t format, int32_t* stride, const VertexFormat** found) {
    *found = nullptr;
    if (!GR_IsVertexFormatId(format)) {
        *stride = int32_t(format);
        return true;
    }
    *found = GR_VertexFormat_Find(format);
    *stride = *found ? int32_t((*found)->stride) : 1;
    return *found != nullptr;
}

// The fan (0, 1, 2, ... n-1) as the list of its triangles (0, i, i + 1).
void CopyFan(uint8_t* out, const uint8_t* in, int32_t count, int32_t stride) {
    const size_t s = size_t(stride);
    for (int32_t i = 1; i + 1 < count; ++i) {
        std::memcpy(out, in, s);
        std::memcpy(out + s, in + size_t(i) * s, s * 2);
        out += s * 3;
    }
}

// The ring buffer for bytes of this frame's data and the offset to write at (Algorithms: current buffer, then a
// buffer not drawn from this frame, then a new one); null when no buffer could be made.
GR_VertexBufferRecord* ChooseRingBuffer(int32_t bytes, int32_t* offset) {
    Batch& b = g_batch;
    int64_t examined = 0;
    if (GR_VertexBufferRecord* c = b.current) {
        ++examined;
        const int32_t at = (c->writeOffset + b.stride - 1) / b.stride * b.stride;
        if (int64_t(at) + bytes <= c->size) {
            *offset = at;
            g_BatchStats.largestSearch = std::max(g_BatchStats.largestSearch, examined);
            return c;
        }
    }
    // From the buffer after the current one round to the current one itself.
    GR_VertexBufferRecord* start = b.current && b.current->next ? b.current->next : b.ringFirst;
    GR_VertexBufferRecord* r = start;
    for (int32_t i = 0; r && i < b.ringCount; ++i) {
        ++examined;
        if (r->size >= bytes && r->lastUsedFrame + 1 <= g_BatchStats.frame) {
            b.current = r;
            *offset = 0;
            g_BatchStats.largestSearch = std::max(g_BatchStats.largestSearch, examined);
            return r;
        }
        r = r->next ? r->next : b.ringFirst;
    }
    g_BatchStats.largestSearch = std::max(g_BatchStats.largestSearch, examined);
    auto* made = new GR_VertexBufferRecord;
    const int32_t size = std::max(bytes, kBatchMinBufferBytes) / b.stride * b.stride;
    GR_VertexBuffer_CreateD3D(made, b.format, size / b.stride, kVertexBufferRecord_Dynamic);
    if (!made->buffer) {
        delete made;
        return nullptr;
    }
    if (b.ringLast) b.ringLast->next = made;
    else b.ringFirst = made;
    b.ringLast = made;
    ++b.ringCount;
    b.current = made;
    *offset = 0;
    return made;
}

void Capture(int32_t type, int32_t count, int32_t offset, uint32_t format, int32_t stride, D3DTexture* texture,
             const uint8_t* vertices) {
    if (g_BatchCaptureSink) g_BatchCaptureSink(GR_BatchDraw{type, count, offset, format, stride, texture, vertices});
}

// Set by the flush around its draw, so the capture sink sees the vertices it wrote.
const uint8_t* g_flushVertices = nullptr;

// The quads of a batch as the lists of their two triangles (0, 1, 2) and (2, 3, 0), for the capture sink.
void CopyQuadsAsTriangles(std::vector<uint8_t>* out, const uint8_t* in, int32_t count, int32_t stride) {
    static constexpr int kCorner[6] = {0, 1, 2, 2, 3, 0};
    const size_t s = size_t(stride);
    out->resize(size_t(count) / 4 * 6 * s);
    uint8_t* o = out->data();
    for (int32_t q = 0; q + 4 <= count; q += 4)
        for (int k : kCorner) {
            std::memcpy(o, in + (size_t(q) + size_t(k)) * s, s);
            o += s;
        }
}

void DrawQuads(int32_t quads, int32_t offset, uint32_t format, ID3D11Buffer* buffer);
void DrawList(int32_t type, int32_t count, int32_t offset, uint32_t format, ID3D11Buffer* buffer);

}  // namespace

const VertexFormat* GR_VertexFormat_Find(uint32_t id) {
    return g_GraphicsHooks.findVertexFormat ? g_GraphicsHooks.findVertexFormat(id) : nullptr;
}

int32_t GR_Batch_Stride(uint32_t format) {
    int32_t stride;
    const VertexFormat* f;
    if (!LayoutStride(format, &stride, &f)) g_DebugConsole.Output("Invalid vertex format: 0x%x\n", format);
    return stride;
}

namespace {

// A request that starts a new batch: what is pending is drawn first. Kept out of line so that the common case
// below stays a few compares without saving registers.
[[gnu::noinline]] void* AllocNewBatch(int32_t type, D3DTexture* texture, uint32_t format, int32_t count) {
    Batch& b = g_batch;
    if (texture == b.texture && type == b.type && format == b.format && !*g_GraphicsHooks.stateDirty &&
        !b.noAppend && b.count + count <= kBatchMaxVertices) {
        // The same draw, only the store is short: it grows (keeping what it holds) instead of drawing early.
        const size_t at = size_t(b.stride) * size_t(b.count);
        b.store.resize(std::bit_ceil(at + size_t(b.stride) * size_t(count)));
        b.capacity = int32_t(std::min<size_t>(b.store.size() / size_t(b.stride), INT32_MAX));
        b.count += count;
        return b.store.data() + at;
    }
    const int32_t previous = b.count;
    const int32_t previousCapacity = b.capacity;
    GR_Batch_Flush();
    b.type = type;
    b.texture = texture;
    b.format = format;
    b.stride = std::max(1, GR_Batch_Stride(format));
    b.noAppend = type == kPrimitive_LineStrip || type == kPrimitive_TriangleStrip || type == kPrimitive_TriangleFan;
    // A batch that overflowed makes room for itself plus the request next time, within the batch size.
    int32_t base = previous + count > previousCapacity ? previous : 0;
    if (base + count > kBatchMaxVertices) base = 0;
    const size_t needed = size_t(base + count) * size_t(b.stride);
    if (needed > b.store.size()) b.store.resize(std::bit_ceil(needed));
    // Recomputed for every new stride, not only when the store grows: a capacity counted in another stride's
    // vertices would let the common case write past the store.
    b.capacity = int32_t(std::min<size_t>(b.store.size() / size_t(b.stride), INT32_MAX));
    b.count = count;
    return b.store.data();
}

}  // namespace

void* GR_Batch_Alloc(int32_t type, D3DTexture* texture, uint32_t format, int32_t count) {
    ++g_BatchStats.requests;
    Batch& b = g_batch;
    if (count < 0) count = 0;
    // The common case: the same draw as the pending one with room left. noAppend is set after every flush and for
    // strips and fans, and a type of -1 (nothing pending) never equals a requested type.
    if (texture == b.texture && type == b.type && format == b.format && !*g_GraphicsHooks.stateDirty &&
        !b.noAppend && b.count + count <= b.capacity) {
        void* at = b.store.data() + size_t(b.stride) * size_t(b.count);
        b.count += count;
        return at;
    }
    return AllocNewBatch(type, texture, format, count);
}

void GR_Batch_EndAfterPartPrimitive(int32_t type, int64_t count) {
    const int64_t unit = type == kPrimitive_LineList       ? 2
                         : type == kPrimitive_TriangleList ? 3
                         : type == kPrimitive_QuadList     ? 4
                                                           : 1;
    if (count % unit != 0 && g_batch.type == type) g_batch.noAppend = true;
}

void GR_Batch_Return(int32_t count) {
    Batch& b = g_batch;
    if (b.type == kPrimitive_None || count <= 0) return;
    b.count -= std::min(count, b.count);
}

void GR_Batch_Flush() {
    Batch& b = g_batch;
    if (b.type == kPrimitive_None) {
        if (g_GraphicsHooks.applyStates) g_GraphicsHooks.applyStates();
        return;
    }
    g_BatchStats.largestBatch = std::max<int64_t>(g_BatchStats.largestBatch, b.count);
    const bool quads = b.type == kPrimitive_QuadList;
    int32_t drawType = b.type, m = b.count;
    if (b.type == kPrimitive_TriangleFan) {
        drawType = kPrimitive_TriangleList;
        // Fewer than three vertices make no triangle (and fewer than two no sound count).
        m = b.count >= 2 ? (b.count - 2) * 3 : 0;
    } else if (quads) {
        m = b.count / 4 * 4;
    }
    int32_t stride;
    const VertexFormat* found;
    const bool known = LayoutStride(b.format, &stride, &found);
    const int64_t bytes = int64_t(m) * b.stride;
    if (m > 0 && known && GR_D3D_Context && bytes <= INT32_MAX && (!quads || b.quadIndices)) {
        int32_t offset = 0;
        if (GR_VertexBufferRecord* r = ChooseRingBuffer(int32_t(bytes), &offset)) {
            D3D11_MAPPED_SUBRESOURCE mapped{};
            const D3D11_MAP mode = offset != 0 ? D3D11_MAP_WRITE_NO_OVERWRITE : D3D11_MAP_WRITE_DISCARD;
            HRESULT hr = GR_D3D_Context->Map(r->buffer, 0, mode, 0, &mapped);
            GR_D3D_CheckResult(hr, "GR_D3D_Context->Map", kReportFile, __LINE__);
            if (SUCCEEDED(hr)) {
                r->lastUsedFrame = g_BatchStats.frame;
                uint8_t* out = static_cast<uint8_t*>(mapped.pData) + offset;
                if (b.type == kPrimitive_TriangleFan) CopyFan(out, b.store.data(), b.count, b.stride);
                else std::memcpy(out, b.store.data(), size_t(bytes));
                std::vector<uint8_t> captured;
                if (g_BatchCaptureSink) {
                    if (quads) CopyQuadsAsTriangles(&captured, out, m, b.stride);
                    else captured.assign(out, out + bytes);
                }
                GR_D3D_Context->Unmap(r->buffer, 0);
                if (b.textureStage >= 0 && b.textureStage < kSamplerStages && g_GraphicsHooks.setBoundTexture)
                    g_GraphicsHooks.setBoundTexture(b.textureStage, b.texture);
                GR_Texture_SetStage(b.textureStage, b.texture, false);
                g_flushVertices = g_BatchCaptureSink ? captured.data() : nullptr;
                if (quads) DrawQuads(m / 4, offset, b.format, r->buffer);
                else DrawList(drawType, m, offset, b.format, r->buffer);
                g_flushVertices = nullptr;
                g_BatchStats.frameVertices += m;
                ++g_BatchStats.drawCalls;
                // Past what was written, whatever strides come next.
                r->writeOffset = offset + int32_t(bytes);
            }
        }
    }
    b.type = kPrimitive_None;
    b.noAppend = true;
    b.count = 0;
    if (g_GraphicsHooks.applyStates) g_GraphicsHooks.applyStates();
}

namespace {

// Binds the buffer (at the byte offset) with the layout and shaders that the layout word and the committed shader
// select, sets the topology of the type and commits the states; false when nothing can be drawn.
bool SetUpDraw(int32_t type, uint32_t format, ID3D11Buffer* buffer, int32_t offset, int32_t* strideOut) {
    if (GR_D3D_FramePending() || g_GRDisplay.frameInWindow) GR_D3D_BeforeDraw();
    int32_t& stride = *strideOut;
    const VertexFormat* found;
    if (!LayoutStride(format, &stride, &found)) return false;  // an id naming no format draws nothing
    ID3D11InputLayout* layout = nullptr;
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    bool builtin = false;
    const int32_t shader = GR_Shader_Committed();
    const bool lit = g_GRState.block.lightingEnable != 0;
    if (shader != kShader_None) {
        if (GR_D3DShader_PrepareDraw(shader, format, &layout, &vs, &ps)) {
            // The built-in pairs' constants are uploaded again when one of them draws next.
            g_GRState.dirty |=
                kStateGroup_Matrices | kStateGroup_PixelConstants | kStateGroup_VertexConstants | kStateGroup_Lights;
        } else {
            layout = g_builtin.layout36;
            vs = g_builtin.vs[kPair_Colour];
            ps = g_builtin.ps[kPair_Colour];
        }
    } else {
        Pair pair = kPair_Colour;
        if (found) {
            const GR_InputAttribute* attributes = kColourAttributes;
            int32_t n = 2;
            bool fromFormat = true;
            // The richest pair whose inputs the format holds all of, its layout made from the format's own
            // elements, so that each is read at its own offset inside its vertex; elements the pair does not take
            // (a normal without texture coordinates, a tangent) are left out. A format without both position and
            // colour takes the 36-byte layout.
            const uint32_t mask = found->usageMask;
            const auto holds = [mask](uint32_t usages) { return (mask & usages) == usages; };
            if (holds(kUsage_PositionColourNormalTexCoord))
                pair = lit ? kPair_Lit : kPair_Normal, attributes = kNormalAttributes, n = 4;
            else if (holds(kUsage_PositionColourTexCoord))
                pair = kPair_Textured, attributes = kTexturedAttributes, n = 3;
            else if (!holds(kUsage_PositionColour))
                fromFormat = false;
            if (fromFormat) {
                const std::string& source = g_builtin.vsSource[pair];
                layout = GR_VertexFormat_GetInputLayout(format, &g_builtin.caches[pair], attributes, n, source.data(),
                                                        source.size());
            } else {
                layout = g_builtin.layout36;
            }
        } else if (stride == 16) {
            layout = g_builtin.layout16;
        } else if (stride == 24) {
            layout = g_builtin.layout24;
            pair = kPair_Textured;
        } else if (stride == 36) {
            layout = g_builtin.layout36;
            pair = lit ? kPair_Lit : kPair_Normal;
        } else {
            layout = g_builtin.layout36;
        }
        vs = g_builtin.vs[pair];
        const GR_StateBlock& state = g_GRState.block;
        ps = state.alphaTestEnable || state.fogEnable ? g_builtin.ps[pair] : g_builtin.psPlain[pair];
        builtin = true;
    }
    if (!layout) {
        g_DebugConsole.Output("Draw failed due to invalid input layout\n");
        return false;
    }
    const UINT vertexStride = UINT(stride), byteOffset = UINT(offset);
    GR_D3D_Context->IASetVertexBuffers(0, 1, &buffer, &vertexStride, &byteOffset);
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
    if (type >= kPrimitive_LineList && type <= kPrimitive_TriangleStrip) topology = D3D11_PRIMITIVE_TOPOLOGY(type);
    GR_D3D_Context->IASetPrimitiveTopology(topology);
    GR_D3D_Context->IASetInputLayout(layout);
    GR_D3D_Context->VSSetShader(vs, nullptr, 0);
    GR_D3D_Context->PSSetShader(ps, nullptr, 0);
    GR_D3D_CommitStates(builtin);
    return true;
}

D3DTexture* CapturedTexture() {
    return g_flushVertices ? g_batch.texture : GR_Texture_GetStage(g_batch.textureStage);
}

// Draws quads whose vertices start at the byte offset of the buffer (a multiple of the stride) through the static
// index buffer: the buffer is bound at its start and the draws count from the offset's vertex, so that a run of
// batches from one buffer binds it once.
void DrawQuads(int32_t quads, int32_t offset, uint32_t format, ID3D11Buffer* buffer) {
    int32_t stride;
    if (!SetUpDraw(kPrimitive_TriangleList, format, buffer, 0, &stride)) return;
    GR_D3D_Context->IASetIndexBuffer(g_batch.quadIndices, DXGI_FORMAT_R16_UINT, 0);
    Capture(kPrimitive_TriangleList, quads * 6, offset, format, stride, CapturedTexture(), g_flushVertices);
    const int32_t first = offset / stride;
    for (int32_t done = 0; done < quads; done += kBatchQuadsPerDraw) {
        const int32_t n = std::min(kBatchQuadsPerDraw, quads - done);
        GR_D3D_Context->DrawIndexed(UINT(n * 6), 0, first + done * 4);
    }
}

// Draws count vertices of the batch from the byte offset of a ring buffer (a multiple of the stride), the buffer
// bound at its start so that a run of batches from one buffer binds it once.
void DrawList(int32_t type, int32_t count, int32_t offset, uint32_t format, ID3D11Buffer* buffer) {
    int32_t stride;
    if (!SetUpDraw(type, format, buffer, 0, &stride)) return;
    Capture(type, count, offset, format, stride, CapturedTexture(), g_flushVertices);
    GR_D3D_Context->Draw(UINT(count), UINT(offset / stride));
}

}  // namespace

void GR_Batch_Draw(int32_t type, int32_t count, int32_t offset, uint32_t format, ID3D11Buffer* buffer) {
    if (!GR_D3D_Context || count <= 0) return;
    int32_t stride;
    if (!SetUpDraw(type, format, buffer, offset, &stride)) return;
    Capture(type, count, offset, format, stride, CapturedTexture(), g_flushVertices);
    GR_D3D_Context->Draw(UINT(count), 0);
}

bool GR_VertexBuffer_CreateD3D(GR_VertexBufferRecord* record, uint32_t format, int32_t count, uint32_t flags) {
    record->format = format;
    record->stride = GR_Batch_Stride(format);
    record->flags = flags;
    const int64_t size = int64_t(record->stride) * std::max(count, 0);
    record->size = 0;
    if (size <= 0 || size > INT32_MAX || !GR_D3D_Device) return true;
    const bool dynamic = (flags & kVertexBufferRecord_Dynamic) != 0;
    const D3D11_BUFFER_DESC d = {UINT(size), dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_VERTEX_BUFFER, dynamic ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u, 0, 0};
    GR_D3D_CheckResult(GR_D3D_Device->CreateBuffer(&d, nullptr, &record->buffer), "GR_D3D_Device->CreateBuffer",
                       kReportFile, __LINE__);
    if (record->buffer) record->size = int32_t(size);
    return true;
}

void GR_Batch_SetTextureStage(int32_t stage) { g_batch.textureStage = stage; }
int32_t GR_Batch_TextureStage() { return g_batch.textureStage; }

void GR_Batch_ForgetTexture(D3DTexture* texture) {
    if (!texture || g_batch.texture != texture) return;
    // What was batched with the texture is drawn with it, as it was asked before the texture went.
    if (g_batch.type != kPrimitive_None) GR_Batch_Flush();
    g_batch.texture = nullptr;
}

const GR_BatchVertex24* GR_Batch_PendingQuad(D3DTexture** texture) {
    const Batch& b = g_batch;
    if (b.type != kPrimitive_QuadList || b.format != sizeof(GR_BatchVertex24) || b.count != 4) return nullptr;
    *texture = b.texture;
    return reinterpret_cast<const GR_BatchVertex24*>(b.store.data());
}

void GR_Batch_Clear() {
    g_batch.type = kPrimitive_None;
    g_batch.count = 0;
    g_batch.noAppend = true;
}

GR_VertexBufferRecord* GR_Batch_RingFirst() { return g_batch.ringFirst; }
int32_t GR_Batch_RingCount() { return g_batch.ringCount; }

void GR_Batch_Release() {
    Batch& b = g_batch;
    for (GR_VertexBufferRecord* r = b.ringFirst; r;) {
        GR_VertexBufferRecord* next = r->next;
        ReleaseObject(r->buffer);
        delete r;
        r = next;
    }
    b.ringFirst = b.ringLast = b.current = nullptr;
    b.ringCount = 0;
    g_BatchStats.largestSearch = 0;
    for (int p = 0; p < kPairs; ++p) {
        ReleaseObject(g_builtin.vs[p]);
        ReleaseObject(g_builtin.ps[p]);
        ReleaseObject(g_builtin.psPlain[p]);
        g_builtin.vsSource[p].clear();
        GR_InputLayoutCache_Release(&g_builtin.caches[p]);
    }
    ReleaseObject(g_builtin.layout16);
    ReleaseObject(g_builtin.layout24);
    ReleaseObject(g_builtin.layout36);
    ReleaseObject(b.quadIndices);
}

void GR_Batch_ForgetVertexFormat(uint32_t format) {
    for (int p = 0; p < kPairs; ++p) GR_InputLayoutCache_Forget(&g_builtin.caches[p], format);
    for (D3DShader* s : g_D3DShaders)
        if (s) GR_InputLayoutCache_Forget(&s->layouts, format);
}

size_t GR_Batch_CachedInputLayouts() {
    size_t n = 0;
    for (int p = 0; p < kPairs; ++p) n += g_builtin.caches[p].entries.size();
    for (const D3DShader* s : g_D3DShaders)
        if (s) n += s->layouts.entries.size();
    return n;
}

void GR_D3D_CreateBuiltinShaders() {
    GR_Batch_Release();
    if (!GR_D3D_Device) return;
    const char* vertex[kPairs] = {kColourVS, kTexturedVS, kNormalVS, kLitVS};
    const char* pixel[kPairs] = {kColourPS, kTexturedPS, kTexturedPS, kTexturedPS};
    const char* plain[kPairs] = {kColourPlainPS, kTexturedPlainPS, kTexturedPlainPS, kTexturedPlainPS};
    for (int p = 0; p < kPairs; ++p) {
        std::string& vs = g_builtin.vsSource[p];
        vs = std::string(kVertexBlocks) + (p == kPair_Lit ? kLightBlock : "") + vertex[p];
        const std::string ps = std::string(kPixelBlock) + pixel[p];
        GR_D3D_CheckResult(GR_D3D_Device->CreateVertexShader(vs.data(), vs.size(), nullptr, &g_builtin.vs[p]), "",
                           kReportFile, __LINE__);
        GR_D3D_CheckResult(GR_D3D_Device->CreatePixelShader(ps.data(), ps.size(), nullptr, &g_builtin.ps[p]), "",
                           kReportFile, __LINE__);
        const std::string simple = plain[p];
        GR_D3D_CheckResult(
            GR_D3D_Device->CreatePixelShader(simple.data(), simple.size(), nullptr, &g_builtin.psPlain[p]), "",
            kReportFile, __LINE__);
    }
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
    const D3D11_INPUT_ELEMENT_DESC layout24[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    std::vector<uint16_t> indices(size_t(kBatchQuadsPerDraw) * 6);
    for (size_t q = 0; q < size_t(kBatchQuadsPerDraw); ++q) {
        static constexpr uint16_t kCorner[6] = {0, 1, 2, 2, 3, 0};
        for (size_t k = 0; k < 6; ++k) indices[q * 6 + k] = uint16_t(q * 4 + kCorner[k]);
    }
    const D3D11_BUFFER_DESC id = {UINT(indices.size() * sizeof indices[0]), D3D11_USAGE_IMMUTABLE,
                                  D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA initial = {indices.data(), 0, 0};
    GR_D3D_CheckResult(GR_D3D_Device->CreateBuffer(&id, &initial, &g_batch.quadIndices),
                       "GR_D3D_Device->CreateBuffer", kReportFile, __LINE__);
    const std::string& normal = g_builtin.vsSource[kPair_Normal];
    const std::string& colour = g_builtin.vsSource[kPair_Colour];
    const std::string& textured = g_builtin.vsSource[kPair_Textured];
    GR_D3D_CheckResult(
        GR_D3D_Device->CreateInputLayout(layout36, 4, normal.data(), normal.size(), &g_builtin.layout36),
        "GR_D3D_Device->CreateInputLayout", kReportFile, __LINE__);
    GR_D3D_CheckResult(
        GR_D3D_Device->CreateInputLayout(layout16, 2, colour.data(), colour.size(), &g_builtin.layout16),
        "GR_D3D_Device->CreateInputLayout", kReportFile, __LINE__);
    GR_D3D_CheckResult(
        GR_D3D_Device->CreateInputLayout(layout24, 3, textured.data(), textured.size(), &g_builtin.layout24),
        "GR_D3D_Device->CreateInputLayout", kReportFile, __LINE__);
}

namespace {

// The constant blocks of the built-in pairs, byte for byte.
struct MatrixBlock {
    Matrix world, worldView, worldViewProjection;
};
static_assert(sizeof(MatrixBlock) == 192);
struct VertexMaterialBlock {
    int32_t lightingEnable, fogEnable;
    float fogStart, rcpFogRange;
};
static_assert(sizeof(VertexMaterialBlock) == 16);
struct LightEntry {
    float vector[4];  // direction, or position and range
    float colour[4];
};
struct LightingBlock {
    float ambient[4];
    LightEntry directional[kLightCount];
    LightEntry point[kLightCount];
};
static_assert(sizeof(LightingBlock) == 528);
struct PixelMaterialBlock {
    int32_t fogEnable;
    float fogColour[3];
    int32_t alphaTestEnable;
    float alphaRef;
    float pad[2];
};
static_assert(sizeof(PixelMaterialBlock) == 32);

// An entry that adds nothing: a direction straight down the y axis with colour 0.
constexpr LightEntry kUnusedLight = {{0, 1, 0, 1}, {0, 0, 0, 0}};

}  // namespace

void GR_BuiltinConstants_Upload(uint32_t dirty) {
    GR_StateManager& st = g_GRState;
    const GR_StateBlock& b = st.block;
    auto upload = [&](int slot, const void* data, UINT bytes) {
        ID3D11Buffer*& buffer = st.constantBuffers[slot];
        if (!buffer) {
            D3D11_BUFFER_DESC d = {bytes, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
            GR_D3D_CheckResult(GR_D3D_Device->CreateBuffer(&d, nullptr, &buffer), "GR_D3D_Device->CreateBuffer",
                               kReportFile, __LINE__);
        }
        if (buffer) GR_D3D_Context->UpdateSubresource(buffer, 0, nullptr, data, 0, 0);
        return buffer;
    };
    if (dirty & kStateGroup_Matrices) {
        MatrixBlock block;
        block.world = st.matrices[kMatrix_World];
        Matrix_Multiply(&block.worldView, &st.matrices[kMatrix_World], &st.matrices[kMatrix_View]);
        Matrix_Multiply(&block.worldViewProjection, &block.worldView, &st.matrices[kMatrix_Projection]);
        ID3D11Buffer* buffer = upload(0, &block, sizeof block);
        GR_D3D_Context->VSSetConstantBuffers(0, 1, &buffer);
    }
    if (dirty & kStateGroup_VertexConstants) {
        const float range = b.fogEnd - b.fogStart;
        const VertexMaterialBlock material = {b.lightingEnable, b.fogEnable, b.fogStart,
                                              range > 0.0f ? 1.0f / range : 1.0f};
        ID3D11Buffer* buffer = upload(1, &material, sizeof material);
        GR_D3D_Context->VSSetConstantBuffers(1, 1, &buffer);
    }
    if (dirty & kStateGroup_Lights) {
        LightingBlock lights;
        std::memcpy(lights.ambient, st.lights.ambient, sizeof lights.ambient);
        for (int32_t i = 0; i < kLightCount; ++i) {
            const GR_Light& l = st.lights.lights[i];
            lights.directional[i] = kUnusedLight;
            lights.point[i] = kUnusedLight;
            if (!l.enabled || (l.type != kLight_Directional && l.type != kLight_Point)) continue;
            LightEntry& e = l.type == kLight_Directional ? lights.directional[i] : lights.point[i];
            e = LightEntry{{l.vector[0], l.vector[1], l.vector[2], l.range},
                           {l.colour[0], l.colour[1], l.colour[2], l.colour[3]}};
        }
        ID3D11Buffer* buffer = upload(2, &lights, sizeof lights);
        GR_D3D_Context->VSSetConstantBuffers(2, 1, &buffer);
    }
    if (dirty & kStateGroup_PixelConstants) {
        const PixelMaterialBlock material = {b.fogEnable,
                                             {float(b.fogColour & 0xFF) / 255.0f,
                                              float((b.fogColour >> 8) & 0xFF) / 255.0f,
                                              float((b.fogColour >> 16) & 0xFF) / 255.0f},
                                             b.alphaTestEnable,
                                             float(b.alphaRef) / 255.0f,
                                             {0, 0}};
        ID3D11Buffer* buffer = upload(3, &material, sizeof material);
        GR_D3D_Context->PSSetConstantBuffers(0, 1, &buffer);
    }
}
