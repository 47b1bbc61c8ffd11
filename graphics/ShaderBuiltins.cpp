// The shader and texture-stage built-ins and their registrar.
#include <cstring>
#include <vector>

#include "graphics/backend/Shaders.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "graphics/GraphicsFunctions.h"
#include "graphics/RenderStateManager.h"
#include "graphics/Shader.h"
#include "graphics/TextureArgument.h"
#include "graphics/TexturePage.h"
#include "graphics/VertexBuffer.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/TextParse.h"

namespace {

// Every uniform setter starts here: what was drawn before is drawn with the shader it was drawn with, and the
// values go to the shader the following draws use.
void PrepareUniforms() {
    GR_Batch_Flush();
    if (g_ShaderState.dirty) Shader_Commit();
}

// The shader argument of a built-in that needs one that exists; null after the invalid-reference error.
Shader* ExistingShader(RValue* args) {
    const int32_t index = int32_t(Arg_GetRef(args, 0, REF_Shader));
    Shader* s = Shader_Get(index);
    if (!s)
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 1,
                    RefType_GetName(REF_Shader), index, int32_t(g_Shaders.size()));
    return s;
}

// Kinds the typed accessor refuses (after its message): a reference of another type, undefined, a struct.
bool RefusedHandle(const RValue* v) {
    const uint32_t kind = RValue_GetKind(v);
    return (kind == RVK_Ref && RefHandle_Type(v->bits) != REF_Shader) || kind == RVK_Undefined || kind == RVK_Struct;
}

void F_ShaderSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t index = int32_t(Arg_GetRef(args, 0, REF_Shader));
    if (RefusedHandle(&args[0])) return;
    if (index == -1) {
        Shader_SetPending(nullptr);
        return;
    }
    if (index < 0 || size_t(index) >= g_Shaders.size()) {
        Error_Raise("Illegal shader handle");
        return;
    }
    Shader_SetPending(g_Shaders[size_t(index)]);
}

void F_ShaderGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (const Shader* s = ExistingShader(args)) RValue_SetString(&result, s->name ? s->name : "");
}

void F_ShaderReset(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    GR_Batch_Flush();
    Shader_SetPending(nullptr);
}

void F_ShaderCurrent(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const Shader* s = g_ShaderState.pending;
    result = s ? RValue_Ref(RefHandle_Make(REF_Shader, uint32_t(s->index))) : RValue_Real(-1);
}

void F_ShaderGetUniform(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const Shader* s = ExistingShader(args);
    if (!s) return;
    result = RValue_Real(GR_Shader_GetUniform(s->backend, Arg_GetString(args, 1)));
}

void F_ShaderGetSamplerIndex(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    const Shader* s = ExistingShader(args);
    if (!s) return;
    result = RValue_Real(GR_Shader_GetSamplerIndex(s->backend, Arg_GetString(args, 1)));
}

template <bool Integer>
void SetUniformValues(int32_t argc, RValue* args) {
    PrepareUniforms();
    if (argc < 1) return;
    double v[4] = {0, 0, 0, 0};
    for (int32_t i = 1; i < argc && i <= 4; ++i) v[i - 1] = Arg_GetReal(args, i);
    const int32_t handle = Arg_GetInt32(args, 0);
    if (Integer) GR_Shader_SetUniformInt(handle, argc - 1, v[0], v[1], v[2], v[3]);
    else GR_Shader_SetUniformFloat(handle, argc - 1, v[0], v[1], v[2], v[3]);
}

void F_ShaderSetUniformI(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUniformValues<true>(argc, args);
}

void F_ShaderSetUniformF(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetUniformValues<false>(argc, args);
}

// The array argument of the array setters; false after "Illegal argument type".
bool ArrayArgument(RValue* args, const ScriptArray** out) {
    if (RValue_GetKind(&args[1]) != RVK_Array) {
        Error_Raise("Illegal argument type");
        return false;
    }
    *out = args[1].arr;
    return true;
}

// The array's length now: a struct element's valueOf runs script, which may resize the array while the setters
// read it (each element is held while it converts, and those it no longer has read 0).
int32_t Length(const ScriptArray* a) { return a && a->items ? a->length : 0; }

// The start of both array setters: the array argument and its length, the uniforms prepared; 0 after the error.
int32_t UniformArray(RValue* args, const ScriptArray** out) {
    if (!ArrayArgument(args, out)) return 0;
    PrepareUniforms();
    const int32_t n = Length(*out);
    if (n == 0) Error_Raise("Illegal array count");
    return n;
}

void F_ShaderSetUniformIArray(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const ScriptArray* a = nullptr;
    const int32_t n = UniformArray(args, &a);
    if (n == 0) return;
    std::vector<int32_t> values(static_cast<size_t>(n));
    for (int32_t i = 0; i < n && i < Length(a); ++i) {
        const HeldValue element(&a->items[i]);
        values[size_t(i)] = RValue_ToInt32(&element.v);
    }
    GR_Shader_SetUniformIntArray(Arg_GetInt32(args, 0), n, values.data());
}

void F_ShaderSetUniformFArray(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const ScriptArray* a = nullptr;
    const int32_t n = UniformArray(args, &a);
    if (n == 0) return;
    // Four zero floats follow the values.
    std::vector<float> values(size_t(n) + 4, 0.0f);
    for (int32_t i = 0; i < n && i < Length(a); ++i) {
        const HeldValue element(&a->items[i]);
        values[size_t(i)] = float(RValue_ToReal(&element.v));
    }
    GR_Shader_SetUniformFloatArray(Arg_GetInt32(args, 0), n, values.data());
}

void F_ShaderSetUniformFBuffer(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t id = int32_t(Arg_GetRef(args, 1, REF_Buffer));
    GR_BinaryBufferView buffer{};
    if (!g_VertexBufferHooks.binaryBuffer || !g_VertexBufferHooks.binaryBuffer(id, &buffer)) {
        Error_Raise("Illegal Buffer Index %d", id);
        return;
    }
    const int32_t offset = Arg_GetInt32(args, 2);
    if (offset < 0) {
        Error_Raise("Illegal Buffer Offset %d", offset);
        return;
    }
    const int32_t count = Arg_GetInt32(args, 3);
    if (count <= 0 || int64_t(offset) + 4 * int64_t(count) > buffer.size) {
        Error_Raise("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
        return;
    }
    PrepareUniforms();
    std::vector<float> values(size_t(count) + 4, 0.0f);
    std::memcpy(values.data(), buffer.data + offset, 4 * size_t(count));
    GR_Shader_SetUniformFloatArray(Arg_GetInt32(args, 0), count, values.data());
}

// The committed shader's back-end shader when the handle names one of its uniforms.
D3DShader* CommittedUniform(int32_t handle) {
    const Shader* s = g_ShaderState.committed;
    D3DShader* d = s ? GR_D3DShader_Get(s->backend) : nullptr;
    return d && handle >= 0 && size_t(handle) < d->uniforms.size() ? d : nullptr;
}

void F_ShaderSetUniformMatrix(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    PrepareUniforms();
    const int32_t handle = Arg_GetInt32(args, 0);
    if (D3DShader* d = CommittedUniform(handle))
        GR_Shader_SetUniformData(d, handle, &g_GRState.matrices[kMatrix_World], int32_t(sizeof(Matrix)));
}

void F_ShaderSetUniformMatrixArray(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const ScriptArray* a = nullptr;
    if (!ArrayArgument(args, &a)) return;
    PrepareUniforms();
    const int32_t n = Length(a) / 16 * 16;
    if (n == 0) {
        Error_Raise("Illegal array count");
        return;
    }
    std::vector<float> values(static_cast<size_t>(n));
    for (int32_t i = 0; i < n && i < Length(a); ++i) {
        const HeldValue element(&a->items[i]);
        values[size_t(i)] = float(RValue_ToReal(&element.v));
    }
    const int32_t handle = Arg_GetInt32(args, 0);
    if (D3DShader* d = CommittedUniform(handle)) GR_Shader_SetUniformData(d, handle, values.data(), n * 4);
}

void F_ShaderIsCompiled(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    if (const Shader* s = ExistingShader(args)) result = RValue_Real(s->hasErrorText ? 0 : 1);
}

void F_ShadersAreSupported(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(1); }

// A texture argument: a texture id, a page entry pointer, or -1. False (after the message) when it is a
// reference, which the built-in then ignores.
bool TextureValue(RValue* args, int32_t index, const char* name, int64_t* out) {
    RValue* v = &args[index];
    switch (RValue_GetKind(v)) {
        case RVK_Ref:
            Error_Raise("%s argument %d incorrect type (ref) expecting a Number or Pointer", name, index + 1);
            return false;
        case RVK_Number: *out = Double_Trunc64(RValue_ToReal(v)); return true;
        case RVK_Ptr: *out = int64_t(reinterpret_cast<uintptr_t>(v->ptr)); return true;
        case RVK_Int64: *out = v->i64; return true;
        case RVK_Int32: *out = v->i32; return true;
        default:
            Error_Raise("%s argument %d incorrect type (%s) expecting a Number or Pointer", Function_CurrentName(),
                        index + 1, RValue_KindName(v));
            *out = -1;
            return true;
    }
}

void BindStage(int32_t stage, D3DTexture* texture) {
    if (stage >= 0 && stage < kStateStages) RenderStateManager::SetBoundTexture(stage, texture);
    GR_Texture_SetStage(stage, texture, false);
}

void F_TextureSetStage(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int64_t value = -1;
    if (!TextureValue(args, 1, "texture_set_stage", &value)) return;
    GR_Batch_Flush();
    const int32_t stage = Arg_GetInt32(args, 0);
    const int32_t id = int32_t(value);
    if (value == int64_t(id) && GR_TextureId_Ready(id)) {
        BindStage(stage, GR_TextureId_Texture(id));
        return;
    }
    // A value the texture table knows as a page entry binds its page when that is ready. Any other value is a
    // texture id that is not ready (or none), which clears the stage: a number is not read as a pointer unless
    // the table knows it.
    GR_PageEntryView entry;
    if (value != -1 && GR_PageEntry_Read(reinterpret_cast<const void*>(uintptr_t(value)), &entry)) {
        if (GR_TextureId_Ready(entry.textureId)) BindStage(stage, GR_TextureId_Texture(entry.textureId));
        return;
    }
    BindStage(stage, nullptr);
}

// The texel size of a ready texture id's or page entry's page (1 / its back-end size, as the page keeps it);
// 1 otherwise.
double TexelSize(RValue* args, bool width) {
    const int64_t value = Arg_GetPtrOrNumber(args, 0);
    if (value == -1) return 1;
    int32_t id = int32_t(value);
    if (value != int64_t(id) || !GR_TextureId_Ready(id)) {
        GR_PageEntryView entry;
        if (!GR_PageEntry_Read(reinterpret_cast<const void*>(uintptr_t(value)), &entry) ||
            !GR_TextureId_Ready(entry.textureId))
            return 1;
        id = entry.textureId;
    }
    const TexturePage* page = GR_Texture_Get(id, false, false, false, true);
    return page ? double(width ? page->texelWidth : page->texelHeight) : 1;
}

void F_TextureGetTexelWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(TexelSize(args, true));
}

void F_TextureGetTexelHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(TexelSize(args, false));
}

}  // namespace

void InitShaderFunctions() {
    Function_Add("shader_set", F_ShaderSet, 1);
    Function_Add("shader_get_name", F_ShaderGetName, 1);
    Function_Add("shader_reset", F_ShaderReset, 1);
    Function_Add("shader_current", F_ShaderCurrent, 0);
    Function_Add("shader_get_uniform", F_ShaderGetUniform, 2);
    Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2);
    Function_Add("shader_set_uniform_i", F_ShaderSetUniformI, -1);
    Function_Add("shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2);
    Function_Add("shader_set_uniform_f", F_ShaderSetUniformF, -1);
    Function_Add("shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2);
    Function_Add("shader_set_uniform_f_buffer", F_ShaderSetUniformFBuffer, 4);
    Function_Add("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1);
    Function_Add("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2);
    Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1);
    Function_Add("shaders_are_supported", F_ShadersAreSupported, 0);
    Function_Add("texture_set_stage", F_TextureSetStage, 2);
    Function_Add("texture_get_texel_width", F_TextureGetTexelWidth, 1);
    Function_Add("texture_get_texel_height", F_TextureGetTexelHeight, 1);
}
