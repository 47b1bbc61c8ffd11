/*
 * Turns the shader chunk of the game data into a table of records with back-end shaders, and
 * switches drawing between them. Loading empties the table, then checks each entry's offsets
 * against the file before following them; the records keep pointers into that file, so its memory
 * must outlive the table. Naming a shader through Shader_SetPending leads to Shader_Commit when it
 * differs from the committed one. The commit flushes the batch, selects the back-end shader, then
 * copies matrices, lights, fog and alpha test from the engine's state into whichever built-in
 * uniforms the shader has. Uniforms are written to the committed shader, so the selection has to
 * come first.
 */
#include "graphics/Shader.h"

#include <bit>
#include <cstring>

#include "graphics/backend/Shaders.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "graphics/RenderStateManager.h"
#include "instances/Event.h"
#include "script/Error.h"

// The loader stores the handle found for name k in builtins[k], so a name out of step with the
// enum would send one value into another's uniform.
const char* const kShaderBuiltinNames[kShaderBuiltinCount] = {
    "bv_Matrices",      "bv_Lights_Direction", "bv_Lights_PosRange", "bv_Lights_Colour", "bv_AmbientColour",
    "bv_LightingEnabled", "bv_VS_FogEnabled",  "bv_PS_FogEnabled",   "bv_FogStart",      "bv_RcpFogRange",
    "bv_FogColour",     "bv_AlphaTestEnabled", "bv_AlphaRefValue"};

// Owns its records, which Shader_FreeAll deletes. A slot is null where the chunk's offset is 0, so
// code that walks the table has to test each pointer.
std::vector<Shader*> g_Shaders;
ShaderState g_ShaderState;

namespace {

// The sum is 4 + 4 + 8 * 4 + 4 = 44, which puts the type at byte 4, the programs at 8 to 39 and
// the attribute count at 40.
constexpr size_t kEntryFixedBytes = 44;  // name, type, eight program words, attribute count
// Set in the type word when an extended block follows the attribute names; the loader strips it
// before storing the type.
constexpr uint32_t kTypeExtended = 0x80000000u;
constexpr float kByteToUnit = 1.0f / 255.0f;

// Assembles the word from bytes, lowest first, so the offset needs no alignment and the host's
// byte order does not matter.
uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Returns false so that a caller can record the reason and leave in one statement; a null error
// pointer drops the text.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = "SHDR: " + why;
    return false;
}

// A zero-terminated string at a file offset (0: none); false when it does not end inside the file.
bool StringAt(const uint8_t* file, size_t size, uint32_t at, const char** out) {
    *out = nullptr;
    if (at == 0) return true;
    // The range test comes first: it keeps size - at from wrapping and bounds the search for the
    // terminator.
    if (at >= size || !std::memchr(file + at, 0, size - at)) return false;
    *out = reinterpret_cast<const char*>(file + at);
    return true;
}

// The lowest byte becomes out[0]. For example 0x00FF8000 gives 0, about 0.502, 1 and 0.
void FourColourFloats(uint32_t colour, float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = float((colour >> (8 * i)) & 0xFF) * kByteToUnit;
}

// The handle of an engine-defined uniform, when the back-end shader has it.
bool Has(const D3DShader* d, int32_t handle) { return handle >= 0 && size_t(handle) < d->uniforms.size(); }

// The error context of the report is the shader's while its compile error is raised, and what it was after.
struct ShaderErrorScope {
    // These initialisers run before the constructor's body, so they capture the old context before
    // it is overwritten.
    int32_t eventType = g_EventType;
    const char* name = g_ErrorShaderName;
    bool pixel = g_ErrorShaderPixelStage;
    explicit ShaderErrorScope(const Shader* s) {
        g_EventType = -1;
        g_ErrorShaderName = s->name ? s->name : "";
        g_ErrorShaderPixelStage = s->errorStage == 1;
    }
    ~ShaderErrorScope() {
        g_EventType = eventType;
        g_ErrorShaderName = name;
        g_ErrorShaderPixelStage = pixel;
    }
};

// Both kinds of light fill the same arrays, and the fourth component tells the shader which entry
// counts. A directional light has its on/off flag there in the direction array and zeros in the
// position array. A point light has zeros for direction and its range in the position array, which
// becomes 0 when it is off.
void UploadLights(D3DShader* d, const Shader* s) {
    const GR_Lights& lights = g_GRState.lights;
    float direction[4 * kLightCount], position[4 * kLightCount], colour[4 * kLightCount];
    for (int32_t i = 0; i < kLightCount; ++i) {
        const GR_Light& l = lights.lights[i];
        const float enabled = l.enabled ? 1.0f : 0.0f;
        float* dir = direction + 4 * i;
        float* pos = position + 4 * i;
        // A directional light's record points where the light comes from; a point light's holds its place.
        const bool directional = l.type == kLight_Directional;
        for (int k = 0; k < 3; ++k) {
            // The vector is negated for the shader; subtracting from 0.0f rather than using unary
            // minus keeps a zero component from becoming -0.
            dir[k] = directional ? 0.0f - l.vector[k] : 0.0f;
            pos[k] = directional ? 0.0f : l.vector[k];
        }
        dir[3] = directional ? enabled : 0.0f;
        pos[3] = directional ? 0.0f : l.range * enabled;
        std::memcpy(colour + 4 * i, l.colour, sizeof l.colour);
    }
    const int32_t* h = s->builtins;
    float ambient[4];
    for (int i = 0; i < 4; ++i) ambient[i] = float((lights.ambientColour >> (8 * i)) & 0xFF) / 255.0f;
    if (Has(d, h[kShaderBuiltin_AmbientColour]))
        GR_Shader_SetUniformFloatArray(h[kShaderBuiltin_AmbientColour], 4, ambient);
    if (Has(d, h[kShaderBuiltin_LightsDirection]))
        GR_Shader_SetUniformFloatArray(h[kShaderBuiltin_LightsDirection], 4 * kLightCount, direction);
    if (Has(d, h[kShaderBuiltin_LightsColour]))
        GR_Shader_SetUniformFloatArray(h[kShaderBuiltin_LightsColour], 4 * kLightCount, colour);
    if (Has(d, h[kShaderBuiltin_LightsPosRange]))
        GR_Shader_SetUniformFloatArray(h[kShaderBuiltin_LightsPosRange], 4 * kLightCount, position);
    const int32_t lighting = int32_t(RenderStateManager::GetRenderState(kRS_Lighting));
    if (Has(d, h[kShaderBuiltin_LightingEnabled]))
        GR_Shader_SetUniformData(d, h[kShaderBuiltin_LightingEnabled], &lighting, 4);
}

}  // namespace

void Shader_FreeAll() {
    for (Shader*& s : g_Shaders) {
        delete s;
        s = nullptr;
    }
    g_Shaders.clear();
    GR_D3DShader_FreeAll();
    // The pending and committed pointers refer to records just deleted, so they are cleared before
    // the default selection is made.
    g_ShaderState = ShaderState{};
    GR_Shader_Select(GR_ShaderSelection{});
}

namespace {

bool LoadTable(const uint8_t* file, size_t fileSize, const uint8_t* chunk, size_t chunkSize, std::string* error);

}  // namespace

bool Shader_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, size_t chunkSize, std::string* error) {
    Shader_FreeAll();
    if (LoadTable(file, fileSize, chunk, chunkSize, error)) return true;
    // A chunk that does not fit the file leaves no half-read table behind.
    Shader_FreeAll();
    return false;
}

namespace {

bool LoadTable(const uint8_t* file, size_t fileSize, const uint8_t* chunk, size_t chunkSize, std::string* error) {
    if (!file || !chunk || chunkSize < 4) return Fail(error, "the chunk has no entry count");
    const uint32_t count = Read32(chunk);
    // Dividing the space instead of multiplying the count avoids overflow. A chunk of 12 bytes has
    // room for (12 - 4) / 4 = 2 offsets.
    if (count > (chunkSize - 4) / 4) return Fail(error, "the entry table runs past the chunk");
    g_Shaders.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Read32(chunk + 4 + 4 * size_t(i));
        if (at == 0) continue;  // an empty slot
        // The sum is taken in 64 bits, so an offset near the 32-bit limit cannot wrap round and
        // pass.
        if (uint64_t(at) + kEntryFixedBytes > fileSize)
            return Fail(error, "shader " + std::to_string(i) + " lies outside the file");
        const uint8_t* e = file + at;
        auto* s = new Shader;
        // The record enters the table before the rest is parsed, so that when a later check fails
        // Shader_FreeAll finds and deletes it.
        g_Shaders[i] = s;
        s->index = int32_t(i);
        const uint32_t typeWord = Read32(e + 4);
        s->type = int32_t(typeWord & ~kTypeExtended);
        if (!StringAt(file, fileSize, Read32(e), &s->name))
            return Fail(error, "the name of shader " + std::to_string(i) + " lies outside the file");
        for (int32_t w = 0; w < kShaderProgramWords; ++w) {
            const uint32_t program = Read32(e + 8 + 4 * size_t(w));
            if (program == 0) continue;
            if (program >= fileSize)
                return Fail(error, "a program of shader " + std::to_string(i) + " lies outside the file");
            s->programs[w] = file + program;
            // This is the distance to the end of the file, an upper bound and not the program's
            // own length.
            s->programBytes[w] = fileSize - program;
        }
        const int32_t attributes = int32_t(Read32(e + 40));
        // The count is read as signed, so a word with bit 31 set is refused as negative before it
        // can size the name list.
        if (attributes < 0 || uint64_t(at) + kEntryFixedBytes + 4ull * uint32_t(attributes) > fileSize)
            return Fail(error, "the attribute names of shader " + std::to_string(i) + " run past the file");
        for (int32_t a = 0; a < attributes; ++a) {
            const char* name = nullptr;
            if (!StringAt(file, fileSize, Read32(e + kEntryFixedBytes + 4 * size_t(a)), &name))
                return Fail(error, "an attribute name of shader " + std::to_string(i) + " lies outside the file");
            s->attributeNames.push_back(name);
        }
        if (typeWord & kTypeExtended) {
            // The block starts right after the names: an entry at 1000 with two attributes has it
            // at 1000 + 44 + 8 = 1052.
            const uint64_t block = uint64_t(at) + kEntryFixedBytes + 4ull * uint32_t(attributes);
            if (block + 4 > fileSize)
                return Fail(error, "the extended block of shader " + std::to_string(i) + " runs past the file");
            // A count below 1 leaves the four pairs zeroed; any higher count reads all four, which
            // need 32 bytes after the count word.
            if (int32_t(Read32(file + block)) >= 1) {
                if (block + 4 + 32 > fileSize)
                    return Fail(error, "the extended block of shader " + std::to_string(i) + " runs past the file");
                for (int k = 0; k < 4; ++k) {
                    const uint32_t pointer = Read32(file + block + 4 + 8 * k);
                    // Unlike a bad program offset, one outside the file here becomes null and the
                    // load goes on.
                    s->extended[k].pointer = pointer && pointer < fileSize ? file + pointer : nullptr;
                    s->extended[k].value = int32_t(Read32(file + block + 8 + 8 * k));
                }
            }
        }
        GR_ShaderPrograms programs;
        programs.vertex = s->programs[kShaderD3D11Vertex];
        programs.vertexAvailable = s->programBytes[kShaderD3D11Vertex];
        programs.pixel = s->programs[kShaderD3D11Pixel];
        programs.pixelAvailable = s->programBytes[kShaderD3D11Pixel];
        GR_ShaderBackendResult made;
        if (GR_Shader_CreateBackend(programs, &made)) {
            s->backend = made.index;
            s->baseTexture = GR_Shader_GetSamplerIndex(made.index, "bv_BaseTexture");
            for (int32_t k = 0; k < kShaderBuiltinCount; ++k)
                s->builtins[k] = GR_Shader_GetUniform(made.index, kShaderBuiltinNames[k]);
            continue;
        }
        // A refused shader does not fail the load. Its text is kept and raised by Shader_Commit
        // when the shader is committed.
        s->hasErrorText = true;
        s->errorStage = made.stage;
        if (made.hasError) {
            s->errorText = made.error;
        } else {
            g_DebugConsole.Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                  s->name ? s->name : "");
            s->errorText = "Invalid shader";
        }
    }
    return true;
}

}  // namespace

// A linear, case-sensitive search that passes over empty slots and records without a name.
int32_t Shader_Find(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < g_Shaders.size(); ++i)
        if (g_Shaders[i] && g_Shaders[i]->name && std::strcmp(g_Shaders[i]->name, name) == 0) return int32_t(i);
    return -1;
}

Shader* Shader_Get(int32_t id) {
    // The sign is tested before the cast, since -1 as size_t would be a huge index.
    return id >= 0 && size_t(id) < g_Shaders.size() ? g_Shaders[size_t(id)] : nullptr;
}

// Naming the shader that is already current does nothing, so its uniforms are not refreshed; a
// caller that changed engine state and needs them refilled calls Shader_Commit itself.
void Shader_SetPending(Shader* s) {
    ShaderState& st = g_ShaderState;
    if (s != st.pending) {
        st.pending = s;
        st.dirty = s != st.committed;
    }
    if (st.dirty) Shader_Commit();
}

// Writes to the committed shader and does nothing when that has no back end. It can run alone
// after a fog change, without a whole commit.
void Shader_SetFogUniforms() {
    const Shader* s = g_ShaderState.committed;
    D3DShader* d = s ? GR_D3DShader_Get(s->backend) : nullptr;
    if (!d) return;
    const int32_t* h = s->builtins;
    const int32_t fog = RenderStateManager::GetRenderState(kRS_FogEnable) != 0 ? 1 : 0;
    // The state table holds 32-bit words, and the fog distances are stored there as float bits, so
    // they are reinterpreted, not converted.
    const float start = std::bit_cast<float>(RenderStateManager::GetRenderState(kRS_FogStart));
    const float end = std::bit_cast<float>(RenderStateManager::GetRenderState(kRS_FogEnd));
    // The shader gets the reciprocal of the range: start 100 and end 300 give 1 / 200 = 0.005. An
    // empty or reversed range gives 1, which avoids dividing by zero.
    const float range = end - start > 0.0f ? 1.0f / (end - start) : 1.0f;
    if (Has(d, h[kShaderBuiltin_VSFogEnabled])) GR_Shader_SetUniformData(d, h[kShaderBuiltin_VSFogEnabled], &fog, 4);
    if (Has(d, h[kShaderBuiltin_PSFogEnabled])) GR_Shader_SetUniformData(d, h[kShaderBuiltin_PSFogEnabled], &fog, 4);
    if (Has(d, h[kShaderBuiltin_FogStart])) GR_Shader_SetUniformData(d, h[kShaderBuiltin_FogStart], &start, 4);
    if (Has(d, h[kShaderBuiltin_RcpFogRange])) GR_Shader_SetUniformData(d, h[kShaderBuiltin_RcpFogRange], &range, 4);
    const int32_t colourHandle = h[kShaderBuiltin_FogColour];
    if (Has(d, colourHandle)) {
        float colour[4];
        FourColourFloats(RenderStateManager::GetRenderState(kRS_FogColour), colour);
        if (GR_Shader_UniformCapacity(d->uniforms[size_t(colourHandle)]) < 4)
            Error_Raise("shader_set_uniform_f_array: Array too large for shader");
        GR_Shader_SetUniformData(d, colourHandle, colour, 16);
    }
}

void Shader_Commit() {
    // Geometry already queued belongs to the previous shader, so it has to be drawn before the
    // selection changes.
    GR_Batch_Flush();
    ShaderState& st = g_ShaderState;
    st.committed = st.pending;
    st.dirty = false;
    const Shader* s = st.committed;
    GR_ShaderSelection selection;
    if (s) {
        // A record without a back-end shader selects kShader_NoBackEnd, which keeps it apart from
        // the default selection that a null shader leaves.
        selection.shader = GR_D3DShader_Get(s->backend) ? s->backend : kShader_NoBackEnd;
        selection.type = s->type;
        selection.matrices = selection.shader >= 0 ? s->builtins[kShaderBuiltin_Matrices] : -1;
    }
    GR_Shader_Select(selection);
    if (s && s->hasErrorText) {
        // The commit is already recorded by now, so naming the same shader again through
        // Shader_SetPending does not raise the error a second time. The scope restores the
        // report's context when the block ends.
        ShaderErrorScope scope(s);
        // The text goes through "%s" so that percent signs in a compile message are not taken as
        // format specifiers.
        Error_Raise("%s", s->errorText.c_str());
    }
    st.baseTextureStage = s ? s->baseTexture : 0;
    GR_Batch_SetTextureStage(st.baseTextureStage);
    D3DShader* d = s ? GR_D3DShader_Get(s->backend) : nullptr;
    if (!d) return;
    const int32_t* h = s->builtins;
    if (Has(d, h[kShaderBuiltin_Matrices]))
        GR_Shader_SetUniformData(d, h[kShaderBuiltin_Matrices], g_GRState.matrices, int32_t(sizeof g_GRState.matrices));
    UploadLights(d, s);
    Shader_SetFogUniforms();
    const int32_t alphaTest = int32_t(RenderStateManager::GetRenderState(kRS_AlphaTest));
    // The reference is kept as an integer on a 0 to 255 scale, so 128 reaches the shader as about
    // 0.502.
    const float alphaRef = float(RenderStateManager::GetRenderState(kRS_AlphaRef)) / 255.0f;
    if (Has(d, h[kShaderBuiltin_AlphaTestEnabled]))
        GR_Shader_SetUniformData(d, h[kShaderBuiltin_AlphaTestEnabled], &alphaTest, 4);
    if (Has(d, h[kShaderBuiltin_AlphaRefValue]))
        GR_Shader_SetUniformData(d, h[kShaderBuiltin_AlphaRefValue], &alphaRef, 4);
}
