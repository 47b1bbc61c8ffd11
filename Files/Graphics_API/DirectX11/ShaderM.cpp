/*
 * Supplies the input layouts that join vertex data to a vertex shader, and remembers which script
 * shader is committed. A format word is either the id of a vertex format record or, for the
 * built-in layouts, the vertex stride itself. The lookup turns the shader's attributes into
 * elements of that layout, has the device build it and stores the result in the caller's cache,
 * which owns it until released. The back-end shader calls do nothing, and draw preparation reports
 * false for every index.
 */
#include "Files/Graphics_API/DirectX11/ShaderM.h"

#include <string_view>

#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/VertexFormatRecord.h"
#include "core/ConsoleOutput.h"

namespace {

int32_t g_committed = kShader_None;

// The element of a built-in layout that carries a usage, or null when the stride's layout has none.
const D3D11_INPUT_ELEMENT_DESC* BuiltinElement(uint32_t stride, uint32_t usage) {
    static const D3D11_INPUT_ELEMENT_DESC k16[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    // Position sits last in memory here: 8 bytes of texture coordinates, 4 of colour and 12 of
    // position make the 24. The order of rows is free, because lookups go by name and the offsets
    // are explicit.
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
    // With any other stride the table stays null and n stays 0, so the loop below never reads it.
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

}  // namespace

// The usage number is the index into the names, so their order must follow the numbering of the
// usages. Numbers past the end share "INVALID" with usage 0, a name no built-in element carries.
const char* GR_SemanticName(uint32_t usage) {
    static const char* const names[kVFUsageCount] = {
        "INVALID", "POSITION", "COLOR",     "NORMAL",    "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES", "PSIZE",
        "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG",      "DEPTH",       "SAMPLE"};
    return usage < kVFUsageCount ? names[usage] : names[0];
}

// Entries are found by format word alone; the attributes and bytecode count only when an entry is
// first made. One cache must therefore serve one vertex shader. The caller gets a borrowed
// pointer, not a reference of its own.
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
    if (!GR_IsVertexFormatId(format)) {
        for (int32_t a = 0; a < count; ++a)
            if (const D3D11_INPUT_ELEMENT_DESC* e = BuiltinElement(format, attributes[a].usage)) {
                // The shared table is constant, so a copy takes the shader's semantic index.
                // Built-in layouts match by usage alone: with stride 24, a TEXCOORD attribute of
                // index 1 still reads offset 0.
                D3D11_INPUT_ELEMENT_DESC copy = *e;
                copy.SemanticIndex = attributes[a].index;
                elements.push_back(copy);
            }
    } else if (const VertexFormat* f = GR_VertexFormat_Find(format)) {
        // A recorded format must match both usage and index. The first match wins, which gives at
        // most one element per attribute.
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
    // Failures are stored as null too, so the device is not asked again for this word.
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

// The shader table holds nothing yet: there are no Direct3D objects to release or make.
void GR_D3DShader_ReleaseAll() {}
void GR_D3DShader_CreateAllDeviceObjects() {}

int32_t GR_Shader_Committed() { return g_committed; }

// Pairs with GR_Shader_Select: keep the returned value and pass it back to restore the earlier
// choice.
int32_t GR_Shader_SelectNone() {
    int32_t previous = g_committed;
    g_committed = kShader_None;
    return previous;
}

void GR_Shader_Select(int32_t shader) { g_committed = shader; }

// No script shader is ever committed yet, so there is no uniform to upload to.
void GR_Shader_UploadMatrices(const Matrix*) {}

// The table is empty: no index names a back-end shader.
bool GR_D3DShader_PrepareDraw(int32_t, uint32_t, ID3D11InputLayout**, ID3D11VertexShader**, ID3D11PixelShader**) {
    return false;
}
