// Back-end shaders of the game's shader programs, which one the batch draws with, and the input layouts that bind
// a vertex layout to a vertex shader (cached per shader, or per built-in pair, and layout word).
//
//   GR_InputLayoutCache cache;
//   const GR_InputAttribute attributes[] = {{kVFUsage_Position, 0}, {kVFUsage_Colour, 0}};
//   ID3D11InputLayout* l = GR_VertexFormat_GetInputLayout(word, &cache, attributes, 2, vsSource, vsSize);
//
// Not built yet: no game shader program is made into a back-end shader, so the table stays empty and no script
// shader is ever committed; what the device layer, the batch and the state half call of it does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Matrix;
struct ID3D11InputLayout;
struct ID3D11VertexShader;
struct ID3D11PixelShader;

// A vertex-shader input: usage (as vertex formats number them) and semantic index.
struct GR_InputAttribute {
    uint32_t usage;
    uint32_t index;
};

// The layouts made for one vertex shader, by layout word; a null layout is kept too, so a combination that
// cannot be made is reported once.
struct GR_InputLayoutCache {
    struct Entry {
        uint32_t format;
        ID3D11InputLayout* layout;
    };
    std::vector<Entry> entries;
    int32_t lastHit = -1;
};

// The layout for a layout word against the attributes of a vertex shader (its source or bytecode and size), from
// the cache or made and added to it; null when nothing matches or the device refuses it.
ID3D11InputLayout* GR_VertexFormat_GetInputLayout(uint32_t format, GR_InputLayoutCache* cache,
                                                  const GR_InputAttribute* attributes, int32_t count,
                                                  const void* bytecode, size_t size);
// Releases every cached layout and empties the cache.
void GR_InputLayoutCache_Release(GR_InputLayoutCache* cache);

// No script shader is committed.
constexpr int32_t kShader_None = -1;
// A script shader is committed that has no back-end shader (it failed to create).
constexpr int32_t kShader_NoBackEnd = -2;

// Releases the Direct3D objects of every back-end shader, and makes them again (device loss).
void GR_D3DShader_ReleaseAll();
void GR_D3DShader_CreateAllDeviceObjects();
// The committed script shader: its back-end index, kShader_NoBackEnd or kShader_None. SelectNone puts none in its
// place and returns what was committed, for Select to put back.
int32_t GR_Shader_Committed();
int32_t GR_Shader_SelectNone();
void GR_Shader_Select(int32_t shader);
// Uploads the five transforms to the committed script shader's matrix uniform.
void GR_Shader_UploadMatrices(const Matrix* block);
// Readies a draw with back-end shader index and layout word: its dirty constant buffers uploaded and bound, its
// shaders and the input layout from its cache. False when the index names no back-end shader.
bool GR_D3DShader_PrepareDraw(int32_t shader, uint32_t format, ID3D11InputLayout** layout, ID3D11VertexShader** vs,
                              ID3D11PixelShader** ps);
