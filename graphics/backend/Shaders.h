// Back-end shaders of the game's shader programs: the program containers (a compiled program with the reflection
// the engine needs: constant buffers, variables, samplers, vertex inputs) read into `D3DShader`s with their
// Direct3D shaders and constant buffers, the uniforms and samplers found by name, uniform values copied into the
// constant-buffer images (uploaded at the next draw with the shader), which script shader the batch draws with,
// and the input layouts that bind a vertex layout to a vertex shader (cached per shader, or per built-in pair,
// and layout word).
//
//   int32_t index;  std::string error;  int32_t stage;
//   GR_Shader_CreateBackend({vs, vsBytes, ps, psBytes}, &index, &error, &stage);   // reading the shader chunk
//   GR_Shader_Select({index, type, GR_Shader_GetUniform(index, "bv_Matrices")});   // the shader commit
//   GR_Shader_SetUniformFloat(GR_Shader_GetUniform(index, "u_tint"), 4, r, g, b, a);
//
// Offsets and counts of a container are checked against the bytes it may use; a container that does not fit
// them, or whose constant buffers the device could never make, is refused like a program the device refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Matrix;
struct ID3D11Buffer;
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
// Releases and removes the cached layouts of one layout word.
void GR_InputLayoutCache_Forget(GR_InputLayoutCache* cache, uint32_t format);

// A program container as read: the header values, the entries with their names, a copy of the program.
struct GR_ProgramContainer {
    struct ConstantBuffer {
        std::string name;
        uint32_t reg, field2, field3, size;
    };
    struct Variable {
        std::string name;
        bool named;
        uint32_t buffer, offset, size, type, columns, rows, elements;
    };
    struct Sampler {
        std::string name;
        bool named;
        uint32_t reg, field;
    };
    struct Input {
        std::string semantic;
        uint32_t index;
        uint32_t fields[3];
    };
    uint32_t headerWord = 0;
    std::vector<ConstantBuffer> buffers;
    std::vector<Variable> variables;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
    std::vector<uint8_t> bytecode;
};

// Container layout: a 52-byte header, then entries of these sizes wherever the header's offsets say.
constexpr size_t kContainerHeaderSize = 52;
constexpr size_t kContainerBufferEntry = 20, kContainerVariableEntry = 32, kContainerSamplerEntry = 12,
                 kContainerInputEntry = 20;
// The largest constant buffer the device makes (4,096 registers).
constexpr uint32_t kConstantBufferMaxBytes = 65536;
// Variable type code of a float matrix.
constexpr uint32_t kUniformType_FloatMatrix = 5;

// Reads a container from up to `available` bytes; false with the reason when something lies outside them.
bool GR_ProgramContainer_Parse(const uint8_t* data, size_t available, GR_ProgramContainer* out, std::string* error);

struct GR_D3DConstantBuffer {
    int32_t reg = 0, size = 0;
    int32_t stage = 0;          // 0 vertex, 1 pixel
    std::vector<uint8_t> data;  // the image: size bytes rounded up to whole registers, zeroed at creation
    ID3D11Buffer* buffer = nullptr;
    uint8_t dirty = 0;
};
struct GR_D3DSampler {
    std::string name;
    bool named = false;  // an entry without a name is never found by one
    int32_t reg = 0, stage = 0;
};
struct GR_D3DUniform {
    std::string name;
    bool named = false;
    uint8_t* data = nullptr;  // into its buffer's image, at its offset
    int32_t buffer = 0, offset = 0, size = 0, type = 0, columns = 0, rows = 0, elements = 0;
};

// A back-end shader; owned by the back end's shader table, whose index is the shader's back-end index.
struct D3DShader {
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    GR_ProgramContainer vertex, pixel;
    std::vector<GR_D3DConstantBuffer> buffers;  // the vertex program's, then the pixel program's
    std::vector<GR_D3DSampler> samplers;
    std::vector<GR_D3DUniform> uniforms;       // the vertex program's variables, then the pixel program's
    std::vector<GR_InputAttribute> attributes;  // from the vertex program's inputs
    GR_InputLayoutCache layouts;
};
extern std::vector<D3DShader*> g_D3DShaders;
D3DShader* GR_D3DShader_Get(int32_t index);

// What creating a script shader's back end takes: its two Direct3D 11 program fields (null when absent), each
// with the bytes of the file from it to the end.
struct GR_ShaderPrograms {
    const uint8_t* vertex = nullptr;
    size_t vertexAvailable = 0;
    const uint8_t* pixel = nullptr;
    size_t pixelAvailable = 0;
};
// What creating a script shader's back end gave: the back-end index (-1 when none was made), and the compile
// error text and its stage (0 vertex, 1 pixel) when it set one. A lone program field is the build's error text;
// no field at all sets none.
struct GR_ShaderBackendResult {
    int32_t index = -1;
    bool hasError = false;
    std::string error;
    int32_t stage = 0;
};
// Creates the back-end shader of a script shader; true when it was made.
bool GR_Shader_CreateBackend(const GR_ShaderPrograms& programs, GR_ShaderBackendResult* result);
// A back-end index >= 0, or -1 (the vertex program refused), -2 (the pixel program refused).
int32_t GR_D3DShader_Create(const uint8_t* vertex, size_t vertexAvailable, const uint8_t* pixel,
                            size_t pixelAvailable);
// (Re)makes a back-end shader's Direct3D objects and tables: 0, -1 or -2 as above.
int32_t GR_D3DShader_CreateDeviceObjects(D3DShader* s);
// Releases the Direct3D objects and tables of every back-end shader, keeping containers and images (device loss),
// and makes them again for the new device.
void GR_D3DShader_ReleaseAll();
void GR_D3DShader_CreateAllDeviceObjects();
// Frees every back-end shader (the game data they came from is going away).
void GR_D3DShader_FreeAll();

// The uniform or sampler of a back-end shader by name: the name as declared, or with "_" (uniforms) or
// "sampler__" (samplers) before it. The uniform's index, the sampler's register, or -1.
int32_t GR_Shader_GetUniform(int32_t shader, const char* name);
int32_t GR_Shader_GetSamplerIndex(int32_t shader, const char* name);

// No script shader is committed.
constexpr int32_t kShader_None = -1;
// A script shader is committed that has no back-end shader (it failed to create).
constexpr int32_t kShader_NoBackEnd = -2;

// The committed script shader as the back end draws with it: its back-end index (or kShader_None,
// kShader_NoBackEnd), the shader's type word, and its matrix uniform (-1 for none).
struct GR_ShaderSelection {
    int32_t shader = kShader_None;
    int32_t type = 0;
    int32_t matrices = -1;
};
int32_t GR_Shader_Committed();
void GR_Shader_Select(const GR_ShaderSelection& selection);
// Puts no script shader in place of the committed one and returns that one, for Select to put back.
GR_ShaderSelection GR_Shader_SelectNone();

// Uniform setters of the committed script shader; false with nothing written when the handle is negative, no
// shader is committed, it has no back-end shader or the handle is not below its uniform count. The array setters
// refuse a count larger than the uniform holds with the run-time error of their built-in.
bool GR_Shader_SetUniformInt(int32_t handle, int32_t count, double a, double b, double c, double d);
bool GR_Shader_SetUniformFloat(int32_t handle, int32_t count, double a, double b, double c, double d);
bool GR_Shader_SetUniformIntArray(int32_t handle, int32_t count, const int32_t* values);
bool GR_Shader_SetUniformFloatArray(int32_t handle, int32_t count, const float* values);
bool GR_Shader_SetUniformMatrix(int32_t handle, int32_t count, const Matrix* matrices);
// The common copy into uniform u of back-end shader s (short-vector arrays one register per element, matrices
// of a type-1 shader transposed, anything else copied as far as the uniform reaches); marks its buffer dirty.
void GR_Shader_SetUniformData(D3DShader* s, int32_t u, const void* data, int32_t bytes);
// Floats the uniform holds: rows x columns x max(elements, 1).
int32_t GR_Shader_UniformCapacity(const GR_D3DUniform& u);
// Uploads the five transforms to the committed script shader's matrix uniform.
void GR_Shader_UploadMatrices(const Matrix* block);
// Readies a draw with back-end shader index and layout word: its dirty constant buffers uploaded and bound, its
// shaders and the input layout from its cache. False when the index names no back-end shader.
bool GR_D3DShader_PrepareDraw(int32_t shader, uint32_t format, ID3D11InputLayout** layout, ID3D11VertexShader** vs,
                              ID3D11PixelShader** ps);
