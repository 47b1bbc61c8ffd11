// The game's shaders: the shader chunk's records in the shader table (indexed by shader id), the pending shader
// that code anywhere names and the committed one the back end draws with, and the commit that makes one current
// and fills its engine-defined uniforms (bv_Matrices, the lights, fog and alpha test) from the engine's state.
//
//   Shader_Load(file, fileSize, chunk, chunkSize, &error);  // reading the game data; each shader's back end made
//   Shader_SetPending(g_Shaders[0]);                        // commits at once when it changes what is committed
//   Shader_SetPending(nullptr);                             // back to the built-in shaders
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The engine-defined uniforms, in the order of a record's handles.
enum : int32_t {
    kShaderBuiltin_Matrices,
    kShaderBuiltin_LightsDirection,
    kShaderBuiltin_LightsPosRange,
    kShaderBuiltin_LightsColour,
    kShaderBuiltin_AmbientColour,
    kShaderBuiltin_LightingEnabled,
    kShaderBuiltin_VSFogEnabled,
    kShaderBuiltin_PSFogEnabled,
    kShaderBuiltin_FogStart,
    kShaderBuiltin_RcpFogRange,
    kShaderBuiltin_FogColour,
    kShaderBuiltin_AlphaTestEnabled,
    kShaderBuiltin_AlphaRefValue,
    kShaderBuiltinCount,
};
// Their names, in the same order.
extern const char* const kShaderBuiltinNames[kShaderBuiltinCount];

// Program words of an entry: 2 to 7 for other back ends, 8 and 9 the Direct3D 11 vertex and pixel programs.
constexpr int32_t kShaderProgramWords = 8;
constexpr int32_t kShaderD3D11Vertex = 6, kShaderD3D11Pixel = 7;  // indices into Shader::programs

struct Shader {
    int32_t index = -1;
    const char* name = nullptr;  // in the game data
    int32_t type = 0;            // the entry's type word without bit 31
    const uint8_t* programs[kShaderProgramWords] = {};  // null for an offset of 0
    size_t programBytes[kShaderProgramWords] = {};      // bytes of the file from each program on
    struct Extended {
        const uint8_t* pointer;
        int32_t value;
    } extended[4] = {};
    bool hasErrorText = false;
    std::string errorText;  // the compile error, when hasErrorText
    int32_t errorStage = 0;  // 0 the vertex program, 1 the pixel program
    std::vector<const char*> attributeNames;  // kept, not read: inputs bind by semantic
    int32_t backend = -1;
    int32_t baseTexture = 0;  // the sampler stage of bv_BaseTexture
    int32_t builtins[kShaderBuiltinCount] = {};
};

extern std::vector<Shader*> g_Shaders;

struct ShaderState {
    Shader* pending = nullptr;
    Shader* committed = nullptr;
    bool dirty = false;
    int32_t baseTextureStage = 0;
};
extern ShaderState g_ShaderState;

// Reads the shader chunk (chunk points into the file; every offset counts from the file's start). False with
// the reason when the chunk or an entry lies outside the file; a shader whose programs the back end refuses is
// kept with its error text.
bool Shader_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, size_t chunkSize, std::string* error);
// Frees every record and back-end shader; nothing is pending or committed after.
void Shader_FreeAll();
// The id of the first shader of that name, or -1.
int32_t Shader_Find(const char* name);
// The record of a shader id, or null (outside the table, or an empty slot).
Shader* Shader_Get(int32_t id);
// Makes the pending shader the committed one: the batch is submitted first, a shader with a compile error raises
// it (the shader form of the error report), the engine-defined uniforms are filled.
void Shader_Commit();
void Shader_SetFogUniforms();
// Names the shader the next draw should use; commits when that leaves pending and committed apart.
void Shader_SetPending(Shader* s);
