/*
 * Turns a pair of compiled program containers into a D3DShader and carries uniform values to its
 * constant buffers. GR_Shader_CreateBackend has both containers parsed and the device objects
 * made, and gives back an index into g_D3DShaders; a uniform handle is a position in that shader's
 * uniform list. The uniform setters write to the shader of the shared selection, so
 * GR_Shader_Select comes before them. They change only a CPU image and mark its buffer dirty;
 * GR_D3DShader_PrepareDraw uploads and binds it. Containers and images outlive the device objects,
 * which can therefore be released and made again.
 */
#include "graphics/backend/Shaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "graphics/backend/Display.h"
#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/VertexFormatRecord.h"
#include "core/ConsoleOutput.h"
#include "core/Matrix.h"

// The file name that device failure reports give for this source.
constexpr const char kReportFile[] = "ShaderM.cpp";

// Owns the shaders. Callers hold positions in this list as shader indices, so an entry must not be
// moved or erased by itself; the loops below skip null entries.
std::vector<D3DShader*> g_D3DShaders;

namespace {

// The shader that uniform handles refer to, its type, which decides whether matrices are
// transposed, and the handle of its matrix block, negative for none.
GR_ShaderSelection g_selection;

// The prefixed names of the lookups are formed in a buffer of this size.
constexpr size_t kNameBufferSize = 1024;
// Constant buffers are laid out in registers of four 32-bit components.
constexpr int32_t kRegisterBytes = 16;

// The element of a built-in layout that carries a usage, or null when the stride's layout has none.
const D3D11_INPUT_ELEMENT_DESC* BuiltinElement(uint32_t stride, uint32_t usage) {
    // The offsets are those of the built-in vertices. In the 16-byte one the position fills bytes
    // 0 to 11 and the colour 12 to 15; the 24-byte one begins with the texture coordinate instead
    // and has its position at byte 12.
    static const D3D11_INPUT_ELEMENT_DESC k16[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    static const D3D11_INPUT_ELEMENT_DESC k24[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    static const D3D11_INPUT_ELEMENT_DESC k36[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 28, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    const D3D11_INPUT_ELEMENT_DESC* table = nullptr;
    size_t n = 0;
    if (stride == 16) table = k16, n = 2;
    else if (stride == 24) table = k24, n = 3;
    else if (stride == 36) table = k36, n = 4;
    const char* name = GR_SemanticName(usage);
    for (size_t i = 0; i < n; ++i)
        if (std::string_view(table[i].SemanticName) == name) return &table[i];
    return nullptr;
}

// Setting the pointer to null makes a second release harmless, which the repeated calls of
// ReleaseDeviceObjects rely on.
template <class T>
void ReleaseObject(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Put together byte by byte, little-endian, so the address needs no alignment.
uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// A table of count entries at offset: inside the available bytes.
bool TableFits(uint32_t at, uint32_t count, size_t entry, size_t available) {
    // Computed in 64 bits, so a huge count read from the file cannot wrap round to a small sum. An
    // empty table passes whatever its offset is, since no entry of it will be read.
    return count == 0 || uint64_t(at) + uint64_t(count) * entry <= available;
}

// A name at an offset of the container (0: none); false when it does not end inside the available bytes.
bool ReadName(const uint8_t* base, size_t available, uint32_t at, std::string* name, bool* named) {
    name->clear();
    if (named) *named = at != 0;
    if (at == 0) return true;
    if (at >= available) return false;
    const char* text = reinterpret_cast<const char*>(base + at);
    const size_t length = strnlen(text, available - at);
    // strnlen reaching its limit means that no terminator was found before the end of the data.
    if (length == available - at) return false;
    name->assign(text, length);
    return true;
}

// The usage of an input's semantic name (exact comparison); a name the table lacks is a texture coordinate.
uint32_t UsageOf(const std::string& semantic) {
    for (uint32_t u = 0; u < kVFUsageCount; ++u)
        if (semantic == GR_SemanticName(u)) return u;
    return kVFUsage_TexCoord;
}

// The image size of a constant buffer: its size rounded up to whole registers, at least one.
size_t ImageBytes(uint32_t size) { return std::max<size_t>(kRegisterBytes, (size_t(size) + 15) / 16 * 16); }

// Drops whatever GR_D3DShader_CreateDeviceObjects builds. The parsed containers and the buffers'
// CPU images stay, so uniform values set earlier survive a device that is made again.
void ReleaseDeviceObjects(D3DShader* s) {
    ReleaseObject(s->vs);
    ReleaseObject(s->ps);
    for (GR_D3DConstantBuffer& b : s->buffers) ReleaseObject(b.buffer);
    s->samplers.clear();
    s->uniforms.clear();
    s->attributes.clear();
    GR_InputLayoutCache_Release(&s->layouts);
}

void Raise(const char* text) {
    if (g_GraphicsHooks.raiseError) g_GraphicsHooks.raiseError(text);
}

// The committed shader's back-end shader and the uniform a handle names, or null.
D3DShader* CommittedFor(int32_t handle) {
    if (handle < 0) return nullptr;
    D3DShader* s = GR_D3DShader_Get(g_selection.shader);
    if (!s || size_t(handle) >= s->uniforms.size()) return nullptr;
    return s;
}

// A double truncated toward zero to 32 bits; what cannot be represented gives the processor's 0x80000000.
int32_t TruncateToInt32(double v) {
    // Written as a negated test so that NaN, which fails both comparisons, is caught as well. The
    // lower bound lets -2147483648.9 through, because it truncates to a value that still fits.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

// The position in the table is the usage number, so the order must match the kVFUsage constants. A
// usage outside the table gives the first name.
const char* GR_SemanticName(uint32_t usage) {
    static const char* const names[kVFUsageCount] = {
        "INVALID", "POSITION", "COLOR",     "NORMAL",    "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES", "PSIZE",
        "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG",      "DEPTH",       "SAMPLE"};
    return usage < kVFUsageCount ? names[usage] : names[0];
}

// Finds or makes the layout that feeds one vertex format to one vertex shader. The cache belongs
// to the shader, so the format alone is the key. The layout stays owned by the cache: the caller
// gets no reference of its own and must not release it.
ID3D11InputLayout* GR_VertexFormat_GetInputLayout(uint32_t format, GR_InputLayoutCache* cache,
                                                  const GR_InputAttribute* attributes, int32_t count,
                                                  const void* bytecode, size_t size) {
    if (!cache || !attributes || !bytecode || !GR_D3D_Device) return nullptr;
    // The last hit first: a run of draws in one layout asks for the same entry again and again.
    if (cache->lastHit >= 0 && size_t(cache->lastHit) < cache->entries.size() &&
        cache->entries[size_t(cache->lastHit)].format == format)
        return cache->entries[size_t(cache->lastHit)].layout;
    for (size_t i = 0; i < cache->entries.size(); ++i)
        if (cache->entries[i].format == format) {
            cache->lastHit = int32_t(i);
            return cache->entries[i].layout;
        }
    std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
    // An id that is not a vertex-format id is the byte stride of a built-in vertex: 16, 24 or 36.
    if (!GR_IsVertexFormatId(format)) {
        for (int32_t a = 0; a < count; ++a)
            if (const D3D11_INPUT_ELEMENT_DESC* e = BuiltinElement(format, attributes[a].usage)) {
                D3D11_INPUT_ELEMENT_DESC copy = *e;
                // The shader's own index replaces the 0 of the table, so TEXCOORD1 and TEXCOORD0
                // of a built-in vertex both read the same bytes.
                copy.SemanticIndex = attributes[a].index;
                elements.push_back(copy);
            }
    } else if (const VertexFormat* f = GR_VertexFormat_Find(format)) {
        // Elements are taken in the order of the shader's inputs, and each must agree in usage and
        // index. An input the format lacks is left out here and shows up as a failure of
        // CreateInputLayout.
        for (int32_t a = 0; a < count; ++a)
            for (int32_t i = 0; i < f->elementCount; ++i)
                if (f->elements[size_t(i)].usage == attributes[a].usage &&
                    f->inputElements[size_t(i)].SemanticIndex == attributes[a].index) {
                    elements.push_back(f->inputElements[size_t(i)]);
                    break;
                }
    }
    ID3D11InputLayout* layout = nullptr;
    if (!elements.empty() &&
        FAILED(GR_D3D_Device->CreateInputLayout(elements.data(), UINT(elements.size()), bytecode, size, &layout))) {
        layout = nullptr;
        g_DebugConsole.Output(
            "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
    }
    // A null layout is remembered too. A mismatch is thus reported once for each shader and format
    // and not at every draw, and it is not tried again until the entry is dropped.
    cache->entries.push_back({format, layout});
    cache->lastHit = int32_t(cache->entries.size() - 1);
    return layout;
}

void GR_InputLayoutCache_Release(GR_InputLayoutCache* cache) {
    if (!cache) return;
    for (GR_InputLayoutCache::Entry& e : cache->entries)
        if (e.layout) e.layout->Release();
    cache->entries.clear();
    cache->entries.shrink_to_fit();
    cache->lastHit = -1;
}

// Drops the layouts made for one format id, which would otherwise go on being served for that id
// whatever its elements are now.
void GR_InputLayoutCache_Forget(GR_InputLayoutCache* cache, uint32_t format) {
    if (!cache) return;
    auto& entries = cache->entries;
    const size_t before = entries.size();
    for (GR_InputLayoutCache::Entry& e : entries)
        if (e.format == format && e.layout) e.layout->Release();
    std::erase_if(entries, [format](const GR_InputLayoutCache::Entry& e) { return e.format == format; });
    // Erasing shifts the later entries, so the remembered position may point at another format or
    // past the end.
    if (entries.size() != before) cache->lastHit = -1;
}

// Reads the header's 13 words, checks the extent of the tables and the program, and then copies
// everything out; the caller may free the data afterwards. On failure the output can hold the
// entries read up to then, so it is usable only when the result is true.
bool GR_ProgramContainer_Parse(const uint8_t* data, size_t available, GR_ProgramContainer* out, std::string* error) {
    *out = GR_ProgramContainer{};
    if (!data || available < kContainerHeaderSize) return Fail(error, "the container's header lies outside the file");
    uint32_t h[13];
    for (int i = 0; i < 13; ++i) h[i] = Read32(data + 4 * i);
    const uint32_t buffers = h[1], variables = h[2], samplers = h[3], inputs = h[5], bytecodeSize = h[6];
    const uint32_t buffersAt = h[7], variablesAt = h[8], samplersAt = h[9], inputsAt = h[11], bytecodeAt = h[12];
    out->headerWord = h[0];
    // These checks come before any entry is read: the loops below step through the tables by plain
    // pointer arithmetic and rely on them.
    if (!TableFits(buffersAt, buffers, kContainerBufferEntry, available) ||
        !TableFits(variablesAt, variables, kContainerVariableEntry, available) ||
        !TableFits(samplersAt, samplers, kContainerSamplerEntry, available) ||
        !TableFits(inputsAt, inputs, kContainerInputEntry, available))
        return Fail(error, "a table of the container lies outside the file");
    if (uint64_t(bytecodeAt) + bytecodeSize > available) return Fail(error, "the program lies outside the file");
    for (uint32_t i = 0; i < buffers; ++i) {
        const uint8_t* e = data + buffersAt + kContainerBufferEntry * i;
        GR_ProgramContainer::ConstantBuffer b;
        if (!ReadName(data, available, Read32(e), &b.name, nullptr))
            return Fail(error, "a constant buffer's name lies outside the file");
        b.reg = Read32(e + 4);
        b.field2 = Read32(e + 8);
        b.field3 = Read32(e + 12);
        b.size = Read32(e + 16);
        // Checked before the size is used, because GR_D3DShader_Create allocates a CPU image from
        // it.
        if (b.size > kConstantBufferMaxBytes) return Fail(error, "a constant buffer is larger than a device makes");
        out->buffers.push_back(std::move(b));
    }
    for (uint32_t i = 0; i < variables; ++i) {
        const uint8_t* e = data + variablesAt + kContainerVariableEntry * i;
        GR_ProgramContainer::Variable v;
        if (!ReadName(data, available, Read32(e), &v.name, &v.named))
            return Fail(error, "a variable's name lies outside the file");
        v.buffer = Read32(e + 4);
        v.offset = Read32(e + 8);
        v.size = Read32(e + 12);
        v.type = Read32(e + 16);
        v.columns = Read32(e + 20);
        v.rows = Read32(e + 24);
        v.elements = Read32(e + 28);
        out->variables.push_back(std::move(v));
    }
    for (uint32_t i = 0; i < samplers; ++i) {
        const uint8_t* e = data + samplersAt + kContainerSamplerEntry * i;
        GR_ProgramContainer::Sampler s;
        if (!ReadName(data, available, Read32(e), &s.name, &s.named))
            return Fail(error, "a sampler's name lies outside the file");
        s.reg = Read32(e + 4);
        s.field = Read32(e + 8);
        out->samplers.push_back(std::move(s));
    }
    for (uint32_t i = 0; i < inputs; ++i) {
        const uint8_t* e = data + inputsAt + kContainerInputEntry * i;
        GR_ProgramContainer::Input in;
        if (!ReadName(data, available, Read32(e), &in.semantic, nullptr))
            return Fail(error, "an input's semantic name lies outside the file");
        in.index = Read32(e + 4);
        for (int k = 0; k < 3; ++k) in.fields[k] = Read32(e + 8 + 4 * k);
        out->inputs.push_back(std::move(in));
    }
    out->bytecode.assign(data + bytecodeAt, data + bytecodeAt + bytecodeSize);
    return true;
}

D3DShader* GR_D3DShader_Get(int32_t index) {
    return index >= 0 && size_t(index) < g_D3DShaders.size() ? g_D3DShaders[size_t(index)] : nullptr;
}

// Sorts out what the build left: two programs are compiled code, and one alone is an error text.
// With neither the result is false with no error set, which the caller can tell apart from a
// failure through hasError.
bool GR_Shader_CreateBackend(const GR_ShaderPrograms& p, GR_ShaderBackendResult* r) {
    *r = GR_ShaderBackendResult{};
    // A lone field holds the text of the error the build met compiling the shader.
    auto text = [&](const uint8_t* at, size_t available, int32_t stage) {
        const char* s = reinterpret_cast<const char*>(at);
        r->hasError = true;
        r->error.assign(s, strnlen(s, available));
        r->stage = stage;
        return false;
    };
    if (p.vertex && !p.pixel) return text(p.vertex, p.vertexAvailable, 0);
    if (p.pixel && !p.vertex) return text(p.pixel, p.pixelAvailable, 1);
    if (!p.vertex) return false;
    const int32_t made = GR_D3DShader_Create(p.vertex, p.vertexAvailable, p.pixel, p.pixelAvailable);
    // The codes of GR_D3DShader_Create name the stage: -1 is the vertex program, giving stage 0,
    // and -2 the pixel program, giving stage 1.
    if (made < 0) {
        r->hasError = true;
        r->stage = made == -1 ? 0 : 1;
        r->error = made == -1 ? "Vertex shader not compatible with this device"
                              : "Pixel shader not compatible with this device";
        return false;
    }
    r->index = made;
    return true;
}

// Returns the new index, or -1 or -2 for the stage that failed. The shader joins the list only
// after everything has succeeded, so a failure leaves the list untouched.
int32_t GR_D3DShader_Create(const uint8_t* vertex, size_t vertexAvailable, const uint8_t* pixel,
                            size_t pixelAvailable) {
    auto* s = new D3DShader;
    std::string why;
    if (!GR_ProgramContainer_Parse(vertex, vertexAvailable, &s->vertex, &why)) {
        g_DebugConsole.Output("Vertex shader container refused: %s\n", why.c_str());
        delete s;
        return -1;
    }
    if (!GR_ProgramContainer_Parse(pixel, pixelAvailable, &s->pixel, &why)) {
        g_DebugConsole.Output("Pixel shader container refused: %s\n", why.c_str());
        delete s;
        return -2;
    }
    // The buffers of the vertex stage go in before those of the pixel stage.
    // GR_D3DShader_CreateDeviceObjects counts on that order when it turns a pixel variable's
    // buffer number into a position in this list.
    for (int stage = 0; stage < 2; ++stage)
        for (const GR_ProgramContainer::ConstantBuffer& b : (stage == 0 ? s->vertex : s->pixel).buffers) {
            GR_D3DConstantBuffer cb;
            cb.reg = int32_t(b.reg);
            cb.size = int32_t(b.size);
            cb.stage = stage;
            cb.data.assign(ImageBytes(b.size), 0);
            s->buffers.push_back(std::move(cb));
        }
    const int32_t result = GR_D3DShader_CreateDeviceObjects(s);
    if (result != 0) {
        ReleaseDeviceObjects(s);
        delete s;
        return result;
    }
    g_D3DShaders.push_back(s);
    return int32_t(g_D3DShaders.size() - 1);
}

// Makes the device half of a shader from its parsed containers, for a new shader and again for a
// new device. It releases the old objects first, so calling it twice does not double the lists.
// Gives 0, or -1 or -2 for the failing stage; after a failure the uniform list is empty and
// handles are refused.
int32_t GR_D3DShader_CreateDeviceObjects(D3DShader* s) {
    ReleaseDeviceObjects(s);
    if (!GR_D3D_Device) return -1;
    const std::vector<uint8_t>& vsCode = s->vertex.bytecode;
    const std::vector<uint8_t>& psCode = s->pixel.bytecode;
    if (vsCode.empty() || FAILED(GR_D3D_Device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, &s->vs))) {
        s->vs = nullptr;
        return -1;
    }
    if (psCode.empty() || FAILED(GR_D3D_Device->CreatePixelShader(psCode.data(), psCode.size(), nullptr, &s->ps))) {
        ReleaseObject(s->vs);
        s->ps = nullptr;
        return -2;
    }
    for (GR_D3DConstantBuffer& b : s->buffers) {
        // Direct3D 11 wants constant-buffer sizes in multiples of 16, which the rounded image
        // supplies: a 20-byte buffer is made with 32. Default usage suits the UpdateSubresource
        // calls in GR_D3DShader_PrepareDraw.
        const D3D11_BUFFER_DESC d = {UINT(b.data.size()), D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        GR_D3D_CheckResult(GR_D3D_Device->CreateBuffer(&d, nullptr, &b.buffer), "GR_D3D_Device->CreateBuffer",
                           kReportFile, __LINE__);
        b.dirty = 1;  // the image reaches the new buffer at the next draw
    }
    for (int stage = 0; stage < 2; ++stage)
        for (const GR_ProgramContainer::Sampler& in : (stage == 0 ? s->vertex : s->pixel).samplers)
            s->samplers.push_back(GR_D3DSampler{in.name, in.named, int32_t(in.reg), stage});
    const size_t vertexBuffers = s->vertex.buffers.size();
    for (int stage = 0; stage < 2; ++stage)
        for (const GR_ProgramContainer::Variable& v : (stage == 0 ? s->vertex : s->pixel).variables) {
            // With two vertex buffers, buffer 0 of the pixel stage is position 2 in the shared
            // list. The sum is 64-bit, so a wild number from the file cannot wrap back into range.
            const uint64_t buffer = uint64_t(v.buffer) + (stage == 0 ? 0 : vertexBuffers);
            // Dropped variables take no handle. As the containers do not change, the same ones are
            // dropped at each re-creation, and handles given out earlier keep their meaning.
            if (buffer >= s->buffers.size()) continue;
            GR_D3DConstantBuffer& b = s->buffers[size_t(buffer)];
            // A variable reaching past its buffer's image could only be written out of bounds: it is dropped too.
            if (uint64_t(v.offset) + v.size > b.data.size()) continue;
            GR_D3DUniform u;
            u.name = v.name;
            u.named = v.named;
            // Points straight into the buffer's CPU image, so the data vector must never be
            // resized while uniforms exist.
            u.data = b.data.data() + v.offset;
            u.buffer = int32_t(buffer);
            u.offset = int32_t(v.offset);
            u.size = int32_t(v.size);
            u.type = int32_t(v.type);
            u.columns = int32_t(v.columns);
            u.rows = int32_t(v.rows);
            u.elements = int32_t(v.elements);
            s->uniforms.push_back(std::move(u));
        }
    for (const GR_ProgramContainer::Input& in : s->vertex.inputs)
        s->attributes.push_back(GR_InputAttribute{UsageOf(in.semantic), in.index});
    return 0;
}

// Lets go of the device objects but keeps the shaders and their indices, ready for
// GR_D3DShader_CreateAllDeviceObjects.
void GR_D3DShader_ReleaseAll() {
    for (D3DShader* s : g_D3DShaders)
        if (s) ReleaseDeviceObjects(s);
}

// Results are not passed on: a shader that fails here has a null program, and
// GR_D3DShader_PrepareDraw turns it down.
void GR_D3DShader_CreateAllDeviceObjects() {
    for (D3DShader* s : g_D3DShaders)
        if (s) GR_D3DShader_CreateDeviceObjects(s);
}

void GR_D3DShader_FreeAll() {
    for (D3DShader*& s : g_D3DShaders) {
        if (!s) continue;
        ReleaseDeviceObjects(s);
        delete s;
        s = nullptr;
    }
    g_D3DShaders.clear();
    // The selection held an index into the list just emptied; without this, a shader loaded later
    // at that index would count as selected.
    g_selection = GR_ShaderSelection{};
}

int32_t GR_Shader_GetUniform(int32_t shader, const char* name) {
    const D3DShader* s = GR_D3DShader_Get(shader);
    // Room for the underscore and the terminator: names of up to 1022 characters are looked up,
    // longer ones are reported as not found.
    if (!s || !name || std::strlen(name) + 2 > kNameBufferSize) return -1;
    const std::string prefixed = std::string("_") + name;
    // The first match wins, and vertex-stage uniforms are listed first. A uniform used by both
    // stages therefore yields the vertex one.
    for (size_t i = 0; i < s->uniforms.size(); ++i)
        if (s->uniforms[i].named && (s->uniforms[i].name == name || s->uniforms[i].name == prefixed))
            return int32_t(i);
    return -1;
}

int32_t GR_Shader_GetSamplerIndex(int32_t shader, const char* name) {
    const D3DShader* s = GR_D3DShader_Get(shader);
    // The prefix has 9 characters and the terminator takes one, which leaves 1014 for the name.
    if (!s || !name || std::strlen(name) + 10 > kNameBufferSize) return -1;
    const std::string prefixed = std::string("sampler__") + name;
    // What comes back is the register of the sampler, not its position in the list as with
    // uniforms.
    for (const GR_D3DSampler& sampler : s->samplers)
        if (sampler.named && (sampler.name == name || sampler.name == prefixed)) return sampler.reg;
    return -1;
}

int32_t GR_Shader_Committed() { return g_selection.shader; }

void GR_Shader_Select(const GR_ShaderSelection& selection) { g_selection = selection; }

// Clears the selection and returns the old one, so that the caller can put it back with
// GR_Shader_Select.
GR_ShaderSelection GR_Shader_SelectNone() {
    const GR_ShaderSelection previous = g_selection;
    g_selection = GR_ShaderSelection{};
    return previous;
}

// Capacity in 32-bit components, without padding. An element count of 0 marks a plain variable and
// counts as one: a 4 x 4 matrix holds 16, an array of 8 four-component vectors 32.
int32_t GR_Shader_UniformCapacity(const GR_D3DUniform& u) {
    return int32_t(std::min<int64_t>(INT32_MAX, int64_t(u.rows) * u.columns * std::max(u.elements, 1)));
}

// Copies tightly packed data into the uniform's CPU image in the layout the registers need. One of
// three ways is chosen: arrays of vectors shorter than four components are spread out to a
// register each, square matrices may be transposed, and anything else is copied as it is, cut to
// the uniform's size. Whether to transpose follows the selection and not the shader passed in, so
// that shader should be the selected one.
void GR_Shader_SetUniformData(D3DShader* s, int32_t index, const void* data, int32_t bytes) {
    if (!s || index < 0 || size_t(index) >= s->uniforms.size() || !data || bytes < 0) return;
    GR_D3DUniform& u = s->uniforms[size_t(index)];
    const auto* in = static_cast<const uint8_t*>(data);
    const int32_t z = u.size, c = u.columns, w = u.rows;
    if (c >= 1 && c != 4 && u.elements != 0 && w == 1) {
        // An array of short vectors: one 16-byte register per element, c floats of it used.
        // In 64 bits: a column count read from the game data may make c x 4 overflow 32 bits.
        const int64_t element = int64_t(c) * 4, k = bytes / element;
        if (k < 1) {
            g_OutputConsole.Output("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
            return;
        }
        // The last element needs no padding after it. Four 3-component vectors take 3 * 16 + 12 =
        // 60 bytes; a fifth would need 76 and is refused, with nothing written at all.
        if (int64_t(k - 1) * kRegisterBytes + element > z) {
            g_OutputConsole.Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return;
        }
        for (int64_t i = 0; i < k; ++i)
            std::memcpy(u.data + size_t(i) * kRegisterBytes, in + size_t(i) * size_t(element), size_t(element));
        // Bytes left after the last whole element go to the start of the next register if they
        // fit: 20 bytes for 3-component vectors are one element of 12 and a rest of 8, written at
        // offset 16.
        const int64_t rest = bytes - k * element;
        if (rest > 0 && int64_t(k) * kRegisterBytes + rest <= z)
            std::memcpy(u.data + size_t(k) * kRegisterBytes, in + size_t(k) * size_t(element), size_t(rest));
    } else if (g_selection.type == 1 && u.type == int32_t(kUniformType_FloatMatrix) && c == w && c >= 2 && c <= 4) {
        // Square matrices of a shader of type 1 are transposed: element (r, c) goes to register c, component r.
        const int32_t in_bytes = c * c * 4, out_bytes = c * kRegisterBytes;
        // A matrix is written when its last register's used components lie inside the uniform.
        const int32_t fit = z >= (c - 1) * kRegisterBytes + c * 4 ? 1 + (z - (c - 1) * kRegisterBytes - c * 4) /
                                                                        out_bytes
                                                                  : 0;
        const int32_t m = std::min(bytes / in_bytes, fit);
        for (int32_t j = 0; j < m; ++j) {
            float source[16], out[16] = {};
            std::memcpy(source, in + size_t(j) * size_t(in_bytes), size_t(in_bytes));
            for (int32_t r = 0; r < c; ++r)
                for (int32_t col = 0; col < c; ++col) out[col * 4 + r] = source[r * c + col];
            const int32_t at = j * out_bytes;
            // The final matrix may lack its trailing padding. A 3 x 3 of size 44 gets 44 bytes and
            // not 48, as the other 4 may belong to the next variable in the buffer.
            std::memcpy(u.data + at, out, size_t(std::min(out_bytes, z - at)));
        }
    } else {
        std::memcpy(u.data, in, size_t(std::min(bytes, std::max(z, 0))));
    }
    // Nothing reaches the GPU here; several changes between two draws cost a single upload. The
    // early returns above leave the flag alone.
    s->buffers[size_t(u.buffer)].dirty = 1;
}

// The values are stored as 32-bit integers whatever type the uniform was declared with. True says
// that the handle named a uniform of the selected shader, not that all the values fitted.
bool GR_Shader_SetUniformInt(int32_t handle, int32_t count, double a, double b, double c, double d) {
    D3DShader* s = CommittedFor(handle);
    if (!s) return false;
    const int32_t values[4] = {TruncateToInt32(a), TruncateToInt32(b), TruncateToInt32(c), TruncateToInt32(d)};
    GR_Shader_SetUniformData(s, handle, values, std::clamp(count, 0, 4) * 4);
    return true;
}

bool GR_Shader_SetUniformFloat(int32_t handle, int32_t count, double a, double b, double c, double d) {
    D3DShader* s = CommittedFor(handle);
    if (!s) return false;
    const float values[4] = {float(a), float(b), float(c), float(d)};
    GR_Shader_SetUniformData(s, handle, values, std::clamp(count, 0, 4) * 4);
    return true;
}

namespace {

// Shared by the two array setters; count is in components, not bytes. An array that is too long is
// raised as a script error before anything is written. Since raising may not return, nothing that
// needs cleaning up is held at that point.
bool SetArray(int32_t handle, int32_t count, const void* values, const char* tooLarge) {
    D3DShader* s = CommittedFor(handle);
    if (!s || count < 0 || !values) return false;
    if (count > GR_Shader_UniformCapacity(s->uniforms[size_t(handle)])) {
        Raise(tooLarge);
        return false;
    }
    GR_Shader_SetUniformData(s, handle, values, int32_t(std::min<int64_t>(int64_t(count) * 4, INT32_MAX)));
    return true;
}

}  // namespace

bool GR_Shader_SetUniformIntArray(int32_t handle, int32_t count, const int32_t* values) {
    return SetArray(handle, count, values, "shader_set_uniform_i_array: Array too large for shader");
}

bool GR_Shader_SetUniformFloatArray(int32_t handle, int32_t count, const float* values) {
    return SetArray(handle, count, values, "shader_set_uniform_f_array: Array too large for shader");
}

// Each matrix is 16 floats, 64 bytes. Unlike the array setters this raises no error for a count
// that is too large: for a 4 x 4 matrix uniform, GR_Shader_SetUniformData writes only as many as
// fit.
bool GR_Shader_SetUniformMatrix(int32_t handle, int32_t count, const Matrix* matrices) {
    D3DShader* s = CommittedFor(handle);
    if (!s || count < 0 || !matrices) return false;
    GR_Shader_SetUniformData(s, handle, matrices, int32_t(std::min<int64_t>(int64_t(count) * 64, INT32_MAX)));
    return true;
}

// The block must hold five matrices, 320 bytes. A shader without a matrix block has a negative
// handle and is passed over.
void GR_Shader_UploadMatrices(const Matrix* block) {
    if (g_selection.matrices >= 0) GR_Shader_SetUniformMatrix(g_selection.matrices, 5, block);
}

// Brings a shader's constants up to date for a draw and hands back its objects, still owned by the
// shader. Only the constant buffers are bound here; setting the layout and programs is left to the
// caller. The outputs are written only when the result is true, and even then the layout may be
// null if none could be made for the format.
bool GR_D3DShader_PrepareDraw(int32_t shader, uint32_t format, ID3D11InputLayout** layout, ID3D11VertexShader** vs,
                              ID3D11PixelShader** ps) {
    D3DShader* s = GR_D3DShader_Get(shader);
    if (!s || !s->vs || !s->ps || !GR_D3D_Context) return false;
    for (GR_D3DConstantBuffer& b : s->buffers) {
        if (!b.buffer) continue;
        // Only changed images are uploaded, but the buffers are bound on each call, because
        // another shader may have used the same registers since.
        if (b.dirty) {
            GR_D3D_Context->UpdateSubresource(b.buffer, 0, nullptr, b.data.data(), 0, 0);
            b.dirty = 0;
        }
        if (b.stage == 0) GR_D3D_Context->VSSetConstantBuffers(UINT(b.reg), 1, &b.buffer);
        else GR_D3D_Context->PSSetConstantBuffers(UINT(b.reg), 1, &b.buffer);
    }
    // Direct3D checks an input layout against the input signature inside the vertex program, which
    // is why the bytecode is kept after the shader has been created.
    const std::vector<uint8_t>& code = s->vertex.bytecode;
    *layout = GR_VertexFormat_GetInputLayout(format, &s->layouts, s->attributes.data(),
                                             int32_t(s->attributes.size()), code.data(), code.size());
    *vs = s->vs;
    *ps = s->ps;
    return true;
}
