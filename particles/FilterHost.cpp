/*
 * Runs what a layer drew, or the whole current target, through a shader. The constructor hangs
 * native methods on the host as script properties and looks up the shader's uniform handles once.
 * In single-layer mode BeginLayer sends drawing to a pooled surface and pushes render state, and
 * EndLayer must follow to pop that state, draw the surface and give it back. Otherwise BeginLayer
 * does nothing and EndLayer does all the work with a pooled surface of its own. The member
 * temporarySurface tells the two modes apart, being -1 when no single-layer pass is open. Step
 * advances the clock behind the time uniforms and the time-modulated parameters.
 */
#include "particles/FilterHost.h"

#include <cmath>
#include <string>

#include "graphics/backend/Display.h"
#include "graphics/backend/Shaders.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/Timing.h"
#include "graphics/GR_Draw.h"
#include "graphics/RenderStateManager.h"
#include "graphics/Shader.h"
#include "graphics/Surface.h"
#include "graphics/TextureArgument.h"
#include "graphics/backend/Textures.h"
#include "script/Error.h"
#include "instances/CEvent.h"
#include "instances/Event.h"
#include "particles/EffectInfo.h"
#include "particles/EffectsManager.h"
#include "rooms/CRoom.h"
#include "rooms/MouseRoomPosition.h"
#include "rooms/RoomDraw.h"
#include "rooms/cameras/CCamera.h"
#include "script/Conversions.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"

namespace {

// Shared by all hosts; each constructor passes its address to InitClass.
ScriptObject* s_filterHostPrototype = nullptr;

// F = diag(1, -1, 1, 1): the form a camera holds its projection in.
Matrix TimesFlip(const Matrix& m) {
    // Negates the second column only. Doing it twice gives the first matrix back, so the same
    // function converts to the camera's form and out of it.
    Matrix out = m;
    for (int r = 0; r < 4; ++r) out(r, 1) = -m(r, 1);
    return out;
}

Matrix Identity() {
    Matrix m;
    Matrix_Identity(&m);
    return m;
}

// A script may call a method with some other struct as self. The kind test comes before the cast,
// and on a mismatch the methods do nothing.
FilterHost* HostOf(CInstance* self) {
    auto* obj = reinterpret_cast<ScriptObject*>(self);
    return obj && obj->objectKind == kObjectKind_FilterHost ? static_cast<FilterHost*>(obj) : nullptr;
}

void M_Cleanup(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    result = RValue_Undefined();
    if (FilterHost* h = HostOf(self)) h->temporarySurface = -1;
}
void M_Step(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    result = RValue_Undefined();
    if (FilterHost* h = HostOf(self)) h->Step();
}
void M_LayerBegin(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    result = RValue_Undefined();
    if (FilterHost* h = HostOf(self)) h->BeginLayer();
}
void M_LayerEnd(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    result = RValue_Undefined();
    if (FilterHost* h = HostOf(self)) h->EndLayer();
}
// Has nothing to prepare, since surfaces are acquired anew for each pass.
void M_RoomStart(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Undefined(); }
void M_RoomEnd(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    result = RValue_Undefined();
    if (FilterHost* h = HostOf(self)) h->RoomEnd();
}

void AddMethod(ScriptObject* host, const char* name, BuiltinFunction* fn) {
    RValue m = RValue_Undefined();
    RValue_NewMethod(&m);
    static_cast<ScriptMethod*>(m.obj)->nativeFunction = fn;
    GC_PushContainer(host);
    host->SetValue(name, &m, 0);
    GC_PopContainer();
    RValue_Free(&m);
}

// A missing, unset or undefined property reads as false. A number must be above 0.5, so 1 is true
// and 0.5 is false.
bool ReadsTrue(ScriptObject* obj, const char* name) {
    RValue* v = obj->FindProperty(name);
    if (!v || RValue_IsUnset(v) || RValue_GetKind(v) == RVK_Undefined) return false;
    return RValue_GetReal(v) > 0.5;
}

// Other event numbers of the draw event do not count, so no new filter pass starts or runs its
// shader in them.
bool InDrawEvent() { return g_EventType == EVENT_DRAW && g_EventNumber == 0; }

int32_t CurrentTarget() { return g_Surfaces.stageTargets[0]; }

void SetUniform(int32_t handle, int32_t count, double a, double b = 0, double c = 0, double d = 0) {
    // A negative handle stands for a uniform the shader does not have, so callers need not check
    // before setting one.
    if (handle >= 0) GR_Shader_SetUniformFloat(handle, count, a, b, c, d);
}

// The float value time-modulated by the parameter's period factor.
double Modulate(double v, float m, double t) {
    // With m = 10 and v = 2 the period is 5 seconds, so t = 12 gives 2 / 5 = 0.4, and v = -2 gives
    // -0.4. The result climbs from 0 towards 1 and starts over. A zero v returns early because the
    // period divides by it.
    if (!(m > 0) || v == 0) return v;
    const double period = double(m) / std::fabs(v);
    return (v < 0 ? -1.0 : 1.0) * std::fmod(t, period) / period;
}

// Draws surface id over the whole target with identity transforms.
void DrawFullTarget(int32_t id, int32_t w, int32_t h) {
    // Maps pixels to clip space, so it relies on identity transforms and on w and h being the
    // surface's own size. At 800 by 600, x runs from -1 to -1 + 800 * 2 / 800 = 1, and y from 1
    // down to -1. The flush submits the quad before the caller changes shader, target or state.
    GR_Surface_DrawExt(id, -1.0f, 1.0f, 2.0f / float(w), -2.0f / float(h), 0.0f, 0xFFFFFFu, 1.0f);
    GR_Batch_Flush();
}

// The first frame's texture on a sampler stage, as texture_set_stage binds it.
void BindSpriteFrame(const CSprite* s, int32_t stage) {
    // The value has two meanings: for a sprite with tpes it is the address of a page entry,
    // otherwise it is the texture id itself. An unreadable entry or a texture that is not ready
    // leaves the stage as it was.
    const intptr_t value = s->GetTexture(0);
    int32_t id = int32_t(value);
    GR_PageEntryView entry{};
    if (!s->tpes.empty()) {
        if (!GR_PageEntry_Read(reinterpret_cast<const void*>(value), &entry)) return;
        id = entry.textureId;
    }
    if (!GR_TextureId_Ready(id)) return;
    D3DTexture* texture = GR_TextureId_Texture(id);
    // Geometry already batched must be drawn with the old texture before the stage changes.
    GR_Batch_Flush();
    if (stage >= 0 && stage < kStateStages) RenderStateManager::SetBoundTexture(stage, texture);
    GR_Texture_SetStage(stage, texture, false);
}

// With views on, the pass covers the view being drawn: its own surface whole, else its port on the target.
void SetViewScissor() {
    CRoom* room = Room_Current();
    if (!room || !room->enableViews || g_ViewCurrent < 0 || g_ViewCurrent >= 8) return;
    const CView* v = room->views[g_ViewCurrent];
    if (!v) return;
    if (v->surfaceId != -1 && GR_Surface_Exists(v->surfaceId)) {
        GR_D3D_SetScissor(0, 0, GR_Surface_GetWidth(v->surfaceId), GR_Surface_GetHeight(v->surfaceId));
        return;
    }
    // Ports are scaled to target pixels and the fraction is dropped: an xport of 100 with a scale
    // of 1.5 starts at 150.
    GR_D3D_SetScissor(int32_t(float(v->xport) * g_PortScale.x), int32_t(float(v->yport) * g_PortScale.y),
                      int32_t(float(v->wport) * g_PortScale.x), int32_t(float(v->hport) * g_PortScale.y));
}

void SetIdentityTransforms() {
    const Matrix id = Identity();
    GR_D3D_SetMatrix(kMatrix_World, &id);
    GR_D3D_SetMatrix(kMatrix_View, &id);
    GR_D3D_SetMatrix(kMatrix_Projection, &id);
}

}  // namespace

FilterHost::FilterHost(int32_t shaderId, EffectInfo* definition) : shader(shaderId), info(definition) {
    objectKind = kObjectKind_FilterHost;
    defaultKind = RVK_Unset;
    ScriptObject_Register(this);
    InitClass(&s_filterHostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
    AddMethod(this, "cleanup", M_Cleanup);
    AddMethod(this, "step", M_Step);
    AddMethod(this, "layer_begin", M_LayerBegin);
    AddMethod(this, "layer_end", M_LayerEnd);
    AddMethod(this, "room_start", M_RoomStart);
    AddMethod(this, "room_end", M_RoomEnd);
    AddMethod(this, "@@Dispose@@", M_Cleanup);
    // The order matters, because EndLayer sets these uniforms by index: 0 and 1 are time, 2 the
    // size, 3 the texel size, 4 the camera position and 5 the premultiplied flag. Without a shader
    // all handles stay -1 and are skipped.
    static const char* const kBuiltins[6] = {"bv_vTime",           "bv_pTime",       "bv_pSurfaceDimensions",
                                             "bv_pSurfaceTexelSize", "bv_pCamOffset", "bv_pPreMultiplyAlpha"};
    if (const Shader* s = Shader_Get(shader))
        for (int i = 0; i < 6; ++i) builtinUniforms[i] = GR_Shader_GetUniform(s->backend, kBuiltins[i]);
    ResolveUniforms();
}

void FilterHost::Free(bool keepSmallMaps) {
    ClearWeakRefs();
    FreeProperties(keepSmallMaps, nullptr);
    Delete(1);
}

void FilterHost::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    Delete(1);
}

// Fills three arrays that run parallel to info->params, with -1 where nothing applies. On the
// early return they stay empty, which EndLayer notices by comparing sizes.
void FilterHost::ResolveUniforms() {
    const Shader* s = Shader_Get(shader);
    if (!s || !info) return;
    const size_t n = info->params.size();
    paramHandles.assign(n, -1);
    dimensionHandles.assign(n, -1);
    texelSizeHandles.assign(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const EffectParamInfo& p = info->params[i];
        const char* name = p.name.c_str();
        if (p.type == kEffectParam_Sampler) {
            // For a sampler the handle is a texture stage, not a uniform handle, and EndLayer uses
            // it to bind the sprite and set sampler states. The companion uniforms take the
            // parameter's name as prefix, so "g_Noise" looks for "g_NoiseDimensions" and
            // "g_NoiseTexelSize".
            paramHandles[i] = GR_Shader_GetSamplerIndex(s->backend, name);
            dimensionHandles[i] = GR_Shader_GetUniform(s->backend, (p.name + "Dimensions").c_str());
            texelSizeHandles[i] = GR_Shader_GetUniform(s->backend, (p.name + "TexelSize").c_str());
        } else {
            paramHandles[i] = GR_Shader_GetUniform(s->backend, name);
        }
    }
}

// The first call only starts the clock. If it comes at 5,000,000 and a later one at 6,500,000,
// elapsed is 1,500,000 and the shader sees 1.5 seconds. Time stands still between steps, so all
// passes drawn after one step share the same value.
void FilterHost::Step() {
    const int64_t now = Timing_Microseconds();
    if (startTime < 0) startTime = now;
    else elapsed = now - startTime;
}

void FilterHost::RoomEnd() {
    // An id is left here only when a single-layer pass was not ended. The application surface is
    // never freed, and the flush draws batched geometry before the surface goes.
    if (temporarySurface != -1 && temporarySurface != g_AppSurfaceState.id && GR_Surface_Exists(temporarySurface)) {
        GR_Batch_Flush();
        GR_Surface_Free(temporarySurface);
        GR_Surface_Remove(temporarySurface);
    }
    temporarySurface = -1;
}

void FilterHost::BeginLayer() {
    // Whole-target mode needs no preparation, so leaving here keeps temporarySurface at -1 and
    // EndLayer takes its other path.
    if (!InDrawEvent() || !ReadsTrue(this, "bvAffectsSingleLayerOnly")) return;
    int32_t w = g_GRDisplay.windowWidth, h = g_GRDisplay.windowHeight;
    if (CurrentTarget() != -1) {
        w = GR_Surface_GetWidth(CurrentTarget());
        h = GR_Surface_GetHeight(CurrentTarget());
    }
    temporarySurface = TempSurfacePool_Acquire(w, h);
    // The transforms are saved before the target changes and set again afterwards, so the layer
    // lands on the same pixels of the temporary surface as it would on the target. The projection
    // is kept in the camera's flipped form.
    savedWorld = g_GRState.matrices[kMatrix_World];
    savedView = g_GRState.matrices[kMatrix_View];
    savedProjection = TimesFlip(g_GRState.matrices[kMatrix_Projection]);
    GR_Surface_SetTarget(0, temporarySurface, -1);
    GR_D3D_Clear(0, 1.0f, 0, 1);
    GR_D3D_SetMatrix(kMatrix_World, &savedWorld);
    if (CCamera* cam = Camera_GetActive()) {
        Camera_SetViewMat(cam, savedView.m);
        Camera_SetProjMat(cam, savedProjection.m);
        Camera_Apply(cam);
    } else {
        // Without a camera the matrix goes straight to the device, so the second flip turns it
        // back into what it was.
        const Matrix proj = TimesFlip(savedProjection);
        GR_D3D_SetMatrix(kMatrix_View, &savedView);
        GR_D3D_SetMatrix(kMatrix_Projection, &proj);
    }
    // Pushed only once a single-layer pass is really open. EndLayer pops it whenever
    // temporarySurface is set, so the two must stay tied together.
    RenderStateManager::PushState();
    // Alpha drawn over the transparent surface accumulates as coverage, so the surface holds premultiplied colour.
    if (RenderStateManager::GetRenderState(33) == 0 && RenderStateManager::GetRenderState(6) == 5 &&
        RenderStateManager::GetRenderState(7) == 6) {
        // Reached only with state 33 off and states 6 and 7 at 5 and 6, so any other blend set-up
        // chosen by the game is kept. The pop in EndLayer undoes these three values.
        RenderStateManager::SetRenderState(33, 1);
        RenderStateManager::SetRenderState(34, 8);
        RenderStateManager::SetRenderState(35, 2);
    }
}

void FilterHost::EndLayer() {
    // Goes by the open surface and not by the host property, so a script that switches
    // bvAffectsSingleLayerOnly during the layer cannot unbalance the pass.
    const bool single = temporarySurface != -1;
    // A single-layer pass always gives back its surface and its state push, whatever the layer did meanwhile.
    if (!single && (!InDrawEvent() || CurrentTarget() == -1)) return;
    int32_t S = CurrentTarget();
    int32_t T = -1;
    if (single) {
        S = temporarySurface;
        // The layer's last batched geometry belongs on S under the layer's own state, so it is
        // flushed before the state and the target change.
        GR_Batch_Flush();
        RenderStateManager::PopState(true);
        // The layer's own script may already have reset the target; then only its drawing so far is on S, and
        // resetting again would take off a target the layer did not set.
        if (CurrentTarget() == S) GR_Surface_ResetTarget();
        // Puts back the transforms from BeginLayer, undoing the camera's projection form. They are
        // captured again further down and restored once the shader has drawn.
        GR_D3D_SetMatrix(kMatrix_World, &savedWorld);
        const Matrix proj = TimesFlip(savedProjection);
        GR_D3D_SetMatrix(kMatrix_View, &savedView);
        GR_D3D_SetMatrix(kMatrix_Projection, &proj);
    }
    if (single && (!InDrawEvent() || !GR_Surface_Exists(S))) {
        // Nothing to draw through the shader: the surface was freed by the game, or the pass ends outside a draw.
        TempSurfacePool_Release(S);
        temporarySurface = -1;
        return;
    }
    const int32_t w = GR_Surface_GetWidth(S), h = GR_Surface_GetHeight(S);
    // Here S is the current target, and a surface cannot be read as a texture while it is drawn
    // to, so the shader's output needs a second one.
    if (!single) T = TempSurfacePool_Acquire(w, h);

    // Shader, render state, depth and transforms are remembered before the pass changes them and
    // are all put back at the end, so later layers draw as if no filter had run.
    Shader* rememberedShader = g_ShaderState.pending;
    GR_Batch_Flush();
    RenderStateManager::PushState();
    const float rememberedDepth = g_DrawState.depth;
    const Matrix world = g_GRState.matrices[kMatrix_World], view = g_GRState.matrices[kMatrix_View],
                 projection = g_GRState.matrices[kMatrix_Projection];
    float camX = 0, camY = 0;
    if (CCamera* cam = Camera_GetActive()) {
        float cw, ch, angle, v[16], p[16];
        Camera_GetView(cam, &camX, &camY, &cw, &ch, &angle, v, p);
    }
    if (!single) GR_Surface_SetTarget(0, T, -1);
    Shader_SetPending(Shader_Get(shader));
    // The shader has to be the active one before the uniforms below are set, as they go to the
    // committed shader.
    Shader_Commit();
    RenderStateManager::SetRenderState(1, 0);
    RenderStateManager::SetRenderState(4, 0);
    RenderStateManager::SetRenderState(12, 0);
    RenderStateManager::SetRenderState(24, 0xFFFFFFFFu);
    RenderStateManager::SetRenderState(8, 0);
    SetIdentityTransforms();

    // Microseconds to seconds: 2,500,000 becomes 2.5.
    const double t = double(elapsed) / 1000000.0;
    SetUniform(builtinUniforms[0], 1, t);
    SetUniform(builtinUniforms[1], 1, t);
    SetUniform(builtinUniforms[2], 2, w, h);
    // A surface 800 wide gives 1 / 800 = 0.00125; a size of zero gives 0 and avoids the division.
    SetUniform(builtinUniforms[3], 2, w > 0 ? 1.0 / w : 0.0, h > 0 ? 1.0 / h : 0.0);
    SetUniform(builtinUniforms[4], 2, camX, camY);
    SetUniform(builtinUniforms[5], 1, single ? 1.0 : 0.0);

    // Handles are used by parameter index, so the loop runs only when ResolveUniforms filled one
    // for each parameter.
    if (info && paramHandles.size() == info->params.size()) {
        for (size_t i = 0; i < info->params.size(); ++i) {
            const EffectParamInfo& p = info->params[i];
            RValue* v = p.hasName ? FindProperty(p.name.c_str()) : nullptr;
            // Nothing is sent for a parameter without a value, which leaves the uniform as the
            // shader has it.
            if (!v || RValue_IsUnset(v)) continue;
            const int32_t handle = paramHandles[i];
            if (RValue_GetKind(v) == RVK_Array) {
                ScriptArray* arr = v->arr;
                const int32_t n = arr ? arr->length : 0;
                if (p.type == kEffectParam_Float) {
                    // Each element is modulated on its own, so one array can mix speeds. An empty
                    // array sends nothing.
                    std::vector<float> values(size_t(n > 0 ? n : 0));
                    for (int32_t k = 0; k < n; ++k)
                        values[size_t(k)] = float(Modulate(RValue_GetReal(&arr->items[k]), p.convertValueToTimeModulated, t));
                    if (handle >= 0 && n > 0) GR_Shader_SetUniformFloatArray(handle, n, values.data());
                } else if (p.type == kEffectParam_Int || p.type == kEffectParam_Bool) {
                    std::vector<int32_t> values(size_t(n > 0 ? n : 0));
                    for (int32_t k = 0; k < n; ++k) values[size_t(k)] = RValue_ToInt32(&arr->items[k]);
                    if (handle >= 0 && n > 0) GR_Shader_SetUniformIntArray(handle, n, values.data());
                }
                continue;
            }
            switch (p.type) {
                case kEffectParam_Float:
                    SetUniform(handle, 1, Modulate(RValue_GetReal(v), p.convertValueToTimeModulated, t));
                    break;
                case kEffectParam_Int:
                case kEffectParam_Bool:
                    if (handle >= 0) GR_Shader_SetUniformInt(handle, 1, RValue_ToInt32(v), 0, 0, 0);
                    break;
                case kEffectParam_Sampler: {
                    // Only the low 32 bits of the reference are kept, as the sprite's index.
                    const int32_t sprite = int32_t(uint32_t(uint64_t(Arg_GetRef(v, 0, REF_Sprite))));
                    CSprite* s = Sprite_Data(sprite);
                    if (!s) {
                        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", "layer_end", 1,
                                    RefType_GetName(REF_Sprite), sprite, int32_t(g_SpriteTable.items.size()));
                        break;
                    }
                    // Other sprite kinds, and samplers the shader does not use, leave the stage
                    // alone.
                    if (s->kind != kSpriteKind_Bitmap || handle < 0) break;
                    BindSpriteFrame(s, handle);
                    const double sw = s->width, sh = s->height;
                    SetUniform(dimensionHandles[i], 2, sw, sh);
                    SetUniform(texelSizeHandles[i], 2, sw > 0 ? 1.0 / sw : 0.0, sh > 0 ? 1.0 / sh : 0.0);
                    RenderStateManager::SetSamplerState(handle, 2, p.repeat ? 0 : 1);
                    RenderStateManager::SetSamplerState(handle, 3, p.repeat ? 0 : 1);
                    RenderStateManager::SetSamplerState(handle, 0, p.filter ? 1 : 0);
                    RenderStateManager::SetSamplerState(handle, 1, p.filter ? 1 : 0);
                    break;
                }
                default: break;
            }
        }
    }
    if (single) {
        // The surface holds premultiplied colour, so its draw onto the target gets blend values of
        // its own. They come after the general set-up above because they override state 12, which
        // was set to 0 there.
        RenderStateManager::SetRenderState(12, 1);
        RenderStateManager::SetRenderState(33, 0);
        RenderStateManager::SetRenderState(6, 2);
        RenderStateManager::SetRenderState(7, 6);
    }
    GR_SetDepth(0);
    SetViewScissor();
    // In single-layer mode this lands on the real target and finishes the pass. Otherwise it fills
    // T, and the result still has to be copied back.
    DrawFullTarget(S, w, h);
    if (single) {
        TempSurfacePool_Release(temporarySurface);
        temporarySurface = -1;
    } else {
        // Makes S the target again. The viewport and identity transforms are set anew for it, and
        // the shader is taken off so that the copy does not apply the filter twice.
        GR_Surface_ResetTarget();
        GR_D3D_SetViewport(0, 0, w, h);
        SetIdentityTransforms();
        Shader_SetPending(nullptr);
        DrawFullTarget(T, w, h);
        TempSurfacePool_Release(T);
    }
    RenderStateManager::PopState(true);
    // Commits the remembered shader at once, so it is active again for whatever the room draws
    // next.
    Shader_SetPending(rememberedShader);
    Shader_Commit();
    GR_SetDepth(rememberedDepth);
    GR_D3D_SetMatrix(kMatrix_World, &world);
    GR_D3D_SetMatrix(kMatrix_View, &view);
    GR_D3D_SetMatrix(kMatrix_Projection, &projection);
}
