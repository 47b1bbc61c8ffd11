/*
 * Keeps every texture in one linked list and builds its Direct3D objects on first use from the
 * pixel store, or empty for targets. Binding to a stage or as a target makes a texture resident;
 * flushing drops the device objects but keeps the record, so the next use builds them again. The
 * stage records and the target stack are shared state that both kinds of binding consult, so that
 * a texture is not read and drawn to at once. Multisampled targets are drawn in one texture and
 * resolved into another before they are sampled or read back.
 */
#include "Files/Graphics_API/DirectX11/TexturesM.h"

#include <algorithm>
#include <cstring>

#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/GraphicsHooks.h"
#include "Files/Graphics_API/DirectX11/StateManagerM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "core/ConsoleOutput.h"

namespace {

// Largest width or height the device accepts for any texture.
constexpr int32_t kMaxDimension = 16384;

D3DTexture* g_textures = nullptr;
GR_TargetEntry g_targets[kTargetStackSize] = {};
int32_t g_targetTop = 0;
D3DTexture* g_stages[kSamplerStages] = {};

// Nulls the pointer after the release, so null or already released objects can be passed.
template <class T>
void ReleaseObject(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

bool IsBlockFormat(uint32_t code) { return (code >= 1 && code <= 5) || code == 16; }

// Walks the links rather than the nodes, so removing the head needs no special case. A texture not
// in the list changes nothing.
void Unlink(D3DTexture* t) {
    for (D3DTexture** p = &g_textures; *p; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            return;
        }
}

// Entries above the top may keep old pointers; that does no harm, as a push overwrites an entry
// before it becomes the top.
void ClearFromTargets(D3DTexture* t) {
    for (int32_t e = 0; e <= g_targetTop; ++e) {
        for (D3DTexture*& c : g_targets[e].colour)
            if (c == t) c = nullptr;
        if (g_targets[e].depth == t) g_targets[e].depth = nullptr;
    }
}

// Leaves the stage record alone, so a stage showing the default texture still counts as unbound.
// Without a default texture, or when it has no view, a null view is bound.
void BindDefaultStage(int32_t stage) {
    D3DTexture* d = g_GRDisplay.defaultStageTexture;
    ID3D11ShaderResourceView* view = nullptr;
    if (d) {
        GR_Texture_Prepare(d, true, 0);
        if (d->d3d) view = d->d3d->shaderView;
    }
    GR_D3D_Context->PSSetShaderResources(UINT(stage), 1, &view);
}

}  // namespace

D3DTexture* GR_Texture_First() { return g_textures; }

DXGI_FORMAT GR_Texture_DXGIFormat(uint32_t code) {
    switch (code) {
        case 1: case 2: return DXGI_FORMAT_BC1_UNORM;
        case 3: case 4: return DXGI_FORMAT_BC2_UNORM;
        case 5: return DXGI_FORMAT_BC3_UNORM;
        case 6: return DXGI_FORMAT_R8G8B8A8_UNORM;
        // Typeless, so that one texture can have both a depth-stencil view and a shader view that
        // reads the depth.
        case 8: return DXGI_FORMAT_R24G8_TYPELESS;
        case 9: return DXGI_FORMAT_R16_FLOAT;
        case 10: return DXGI_FORMAT_R32_FLOAT;
        case 11: return DXGI_FORMAT_B4G4R4A4_UNORM;
        case 12: return DXGI_FORMAT_R8_UNORM;
        case 13: return DXGI_FORMAT_R8G8_UNORM;
        case 14: return DXGI_FORMAT_R16G16B16A16_FLOAT;
        case 15: return DXGI_FORMAT_R32G32B32A32_FLOAT;
        case 16: return DXGI_FORMAT_BC7_UNORM;
        default: return DXGI_FORMAT_UNKNOWN;
    }
}

uint32_t GR_Texture_BytesPerPixel(uint32_t code) {
    switch (code) {
        case 6: case 8: case 10: return 4;
        case 9: case 11: case 13: return 2;
        case 14: return 8;
        case 15: return 16;
        default: return 1;  // 12, the block formats (a byte per texel) and unknown codes
    }
}

// The record joins the list at once and is returned even for an empty size, in which case it has
// no pixels and can't become resident. Render target wins when both target flags are given. No
// device object is made here.
D3DTexture* GR_Texture_CreateD3D(int32_t width, int32_t height, int32_t mipLevels, uint32_t createFlags,
                                 uint32_t format) {
    D3DTexture* t = new D3DTexture;
    t->format = format;
    t->next = g_textures;
    g_textures = t;
    if (createFlags & kTexCreate_Keep) t->flags |= kTexFlag_Keep;
    if (createFlags & kTexCreate_MarkMips) t->flags |= kTexFlag_MarkedForMips;
    if (width <= 0 || height <= 0) return t;
    const bool target = (createFlags & kTexCreate_RenderTarget) != 0;
    const bool depth = !target && (createFlags & kTexCreate_DepthStencil) != 0;
    if (target) t->flags |= kTexFlag_RenderTarget;
    if (depth) t->flags |= kTexFlag_DepthStencil;
    if (target || depth) {
        t->width = width;
        t->height = height;
        return t;
    }
    // The lower bound of 1 keeps the size positive even if the display's maximum is 0. Targets
    // returned above are not clamped.
    const int32_t limit = std::max(1, g_GRDisplay.maxTextureSize);
    t->width = std::min(width, limit);
    t->height = std::min(height, limit);
    t->mipLevels = mipLevels;
    t->pixelBytes = size_t(t->width) * size_t(t->height) * GR_Texture_BytesPerPixel(format);
    // The trailing parentheses zero the store, so texels that are never written read as 0. An
    // RGBA8 texture of 64 x 32 takes 8192 bytes.
    t->pixels = new uint8_t[t->pixelBytes]();
    return t;
}

D3DTexture* GR_Texture_CreateFromPixels(const void* pixels, size_t size, int32_t width, int32_t height,
                                        uint32_t format) {
    D3DTexture* t = GR_Texture_CreateD3D(width, height, 0, 0, format);
    // Copies the smaller of the two sizes: short input leaves the rest 0, and surplus input is
    // ignored.
    if (t->pixels && pixels) std::memcpy(t->pixels, pixels, std::min(size, t->pixelBytes));
    return t;
}

// Builds the device objects in a local block and attaches it only once the main texture exists, so
// a non-null d3d implies a texture. On failure d3d stays null and the next use tries again. The
// mip mode is not read; one level is made.
bool SetupD3DTexture(D3DTexture* t, int32_t, const void* pixels, int32_t width, int32_t height) {
    if (!t || !GR_D3D_Device) return false;
    // Without pixels the size arguments are ignored too. Targets have no store, so pixels stays
    // null and nothing is uploaded.
    if (!pixels) {
        pixels = t->pixels;
        width = t->width;
        height = t->height;
    }
    if (width > kMaxDimension || height > kMaxDimension) {
        char text[256];
        String_Format(text, sizeof text,
                      "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
                      "maximum allowable dimension (%d)\n",
                      t->width, t->height, kMaxDimension);
        Error_MessageBox(text);
        return false;
    }
    if (width <= 0 || height <= 0) return false;
    D3DTextureObjects* o = new D3DTextureObjects;
    o->format = GR_Texture_DXGIFormat(t->format);
    const bool depth = (t->flags & kTexFlag_DepthStencil) != 0;
    const bool target = (t->flags & kTexFlag_RenderTarget) != 0;
    const uint32_t samples = g_GRDisplay.multisampleCount;
    D3D11_TEXTURE2D_DESC d = {UINT(width), UINT(height), 1, 1, o->format, {1, 0}, D3D11_USAGE_DEFAULT,
                              D3D11_BIND_SHADER_RESOURCE, 0, 0};
    HRESULT hr = S_OK;
    if (depth) {
        UINT levels = 0;
        if (samples > 0) {
            hr = GR_D3D_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_R24G8_TYPELESS, samples, &levels);
            GR_D3D_CheckResult(hr, "GR_D3D_Device->CheckMultisampleQualityLevels", __FILE__, __LINE__);
        }
        // Zero quality levels means the device can't do this sample count for the format; the
        // depth texture then stays at one sample.
        if (samples > 0 && levels > 0) {
            d.SampleDesc.Count = samples;
            t->multisampleCount = int32_t(samples);
        }
        d.BindFlags = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
        hr = GR_D3D_Device->CreateTexture2D(&d, nullptr, &o->texture);
        GR_D3D_CheckResult(hr, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
        if (o->texture) {
            // Both views must name the multisampled dimension when the texture has several
            // samples, or the device rejects them.
            const bool ms = d.SampleDesc.Count > 1;
            D3D11_DEPTH_STENCIL_VIEW_DESC dv = {DXGI_FORMAT_D24_UNORM_S8_UINT,
                                                ms ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D,
                                                0,
                                                {0}};
            GR_D3D_CheckResult(GR_D3D_Device->CreateDepthStencilView(o->texture, &dv, &o->depthStencilView),
                               "GR_D3D_Device->CreateDepthStencilView", __FILE__, __LINE__);
            D3D11_SHADER_RESOURCE_VIEW_DESC sv = {DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
                                                  ms ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D,
                                                  {0, 1}};
            GR_D3D_CheckResult(GR_D3D_Device->CreateShaderResourceView(o->texture, &sv, &o->shaderView),
                               "GR_D3D_Device->CreateShaderResourceView", __FILE__, __LINE__);
        }
    } else {
        if (target) {
            d.BindFlags |= D3D11_BIND_RENDER_TARGET;
            UINT levels = 0;
            if (samples > 0) GR_D3D_Device->CheckMultisampleQualityLevels(o->format, samples, &levels);
            // A multisampled colour target gets two textures: this one is drawn to, and the
            // single-sample one made below receives the resolve and is what shaders read.
            if (samples > 0 && levels > 0) {
                D3D11_TEXTURE2D_DESC md = d;
                md.SampleDesc.Count = samples;
                md.BindFlags = D3D11_BIND_RENDER_TARGET;
                hr = GR_D3D_Device->CreateTexture2D(&md, nullptr, &o->multisampled);
                GR_D3D_CheckResult(hr, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
                if (o->multisampled) {
                    o->flags |= kD3DFlag_Multisampled;
                    t->multisampleCount = int32_t(samples);
                }
            }
        }
        hr = GR_D3D_Device->CreateTexture2D(&d, nullptr, &o->texture);
        GR_D3D_CheckResult(hr, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
        if (o->texture && pixels) {
            const uint32_t bpp = GR_Texture_BytesPerPixel(t->format);
            // Block formats are pitched by rows of 4 x 4 blocks, rounded up: a width of 10 gives 3
            // blocks, so 24 bytes at 8 per block or 48 at 16. RGBA8 at that width gives 40.
            const UINT pitch = IsBlockFormat(t->format) ? UINT((width + 3) / 4 * (t->format <= 2 ? 8 : 16))
                                                        : UINT(width) * bpp;
            GR_D3D_Context->UpdateSubresource(o->texture, 0, nullptr, pixels, pitch, 0);
        }
        if (o->texture)
            GR_D3D_CheckResult(GR_D3D_Device->CreateShaderResourceView(o->texture, nullptr, &o->shaderView),
                               "GR_D3D_Device->CreateShaderResourceView", __FILE__, __LINE__);
        if (target && o->texture)
            GR_D3D_CheckResult(GR_D3D_Device->CreateRenderTargetView(o->multisampled ? o->multisampled : o->texture,
                                                                     nullptr, &o->renderTargetView),
                               "GR_D3D_Device->CreateRenderTargetView", __FILE__, __LINE__);
    }
    // The multisampled texture is made before the plain one, so it may exist here and must be
    // released. No view can exist yet, as views are made only when the plain texture is.
    if (!o->texture) {
        ReleaseObject(o->multisampled);
        delete o;
        return false;
    }
    t->d3d = o;
    t->flags |= kTexFlag_Resident;
    return true;
}

// Resolving clears the flag, so repeated calls cost nothing until the texture is bound as a target
// again. Call it with resolve set before reading the texture.
void GR_Texture_Prepare(D3DTexture* t, bool resolve, int32_t mipMode) {
    if (!t) return;
    if (!t->d3d) SetupD3DTexture(t, mipMode, nullptr, 0, 0);
    if (resolve && t->d3d && (t->d3d->flags & kD3DFlag_NeedsResolve) && t->d3d->multisampled) {
        GR_D3D_Context->ResolveSubresource(t->d3d->texture, 0, t->d3d->multisampled, 0, t->d3d->format);
        t->d3d->flags &= ~kD3DFlag_NeedsResolve;
    }
}

void GR_Texture_MakeResident(D3DTexture* t) {
    if (t && !t->d3d) SetupD3DTexture(t, 0, nullptr, 0, 0);
}

// The pixel store, size and format survive, so a later use can rebuild the texture from them.
// Whatever was drawn into a target is lost.
void GR_Texture_Flush(D3DTexture* t) {
    if (!t || !t->d3d) return;
    t->flags &= ~kTexFlag_Resident;
    D3DTextureObjects* o = t->d3d;
    ReleaseObject(o->renderTargetView);
    ReleaseObject(o->shaderView);
    ReleaseObject(o->texture);
    ReleaseObject(o->depthStencilView);
    ReleaseObject(o->multisampled);
    delete o;
    t->d3d = nullptr;
}

void GR_Texture_Evict(D3DTexture* t) {
    GR_Batch_ForgetTexture(t);
    ClearFromTargets(t);
    GR_Texture_Flush(t);
}

// References held elsewhere go first: the hook, the batch, the target stack and the stages. Only
// then are the device objects, the pixels and the record destroyed. The pointer is invalid
// afterwards.
void GR_Texture_Free(D3DTexture* t) {
    if (!t) return;
    if (g_GraphicsHooks.forgetTexture) g_GraphicsHooks.forgetTexture(t);
    GR_Batch_ForgetTexture(t);
    ClearFromTargets(t);
    for (int32_t s = 0; s < kSamplerStages; ++s)
        if (g_stages[s] == t) {
            g_stages[s] = nullptr;
            if (g_GraphicsHooks.setBoundTexture) g_GraphicsHooks.setBoundTexture(s, nullptr);
            if (GR_D3D_Context) {
                // Unbinds on the device as well, since the context would otherwise keep the old
                // view bound at this stage.
                ID3D11ShaderResourceView* none = nullptr;
                GR_D3D_Context->PSSetShaderResources(UINT(s), 1, &none);
            }
        }
    GR_Texture_Flush(t);
    delete[] t->pixels;
    Unlink(t);
    delete t;
}

// Force skips both the already-bound shortcut and the checks against the current target. A null
// texture never takes the shortcut, so the default is bound each time.
void GR_Texture_SetStage(int32_t stage, D3DTexture* t, bool force) {
    if (stage < 0 || stage >= kSamplerStages) return;
    if (!force) {
        if (g_stages[stage] == t && t) return;
        // Only pushed targets are checked; at stack entry 0 the test is skipped. A refused texture
        // leaves the stage as it was.
        if (t && g_targetTop > 0) {
            const GR_TargetEntry& top = g_targets[g_targetTop];
            if (top.depth == t) {
                g_DebugConsole.Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
            for (D3DTexture* c : top.colour)
                if (c == t) {
                    g_DebugConsole.Output("Trying to set texture that is also bound as surface - bailing...\n");
                    return;
                }
        }
    }
    if (!GR_D3D_Device) return;
    // A stage going from empty to textured marks its sampler group dirty. The shift picks the
    // stage's own bit: stage 2 uses the first sampler bit moved up by 2.
    if (!g_stages[stage] && t) g_GRState.dirty |= kStateGroup_Sampler0 << stage;
    g_stages[stage] = t;
    ++g_GRDisplay.textureBindings;
    if (!t) {
        BindDefaultStage(stage);
        return;
    }
    GR_Texture_Prepare(t, true, 0);
    // The view is null when the texture could not be made. The default is bound instead and the
    // record cleared, so a later call with the same texture tries again.
    ID3D11ShaderResourceView* view = t->d3d ? t->d3d->shaderView : nullptr;
    if (!view) {
        BindDefaultStage(stage);
        g_stages[stage] = nullptr;
        return;
    }
    GR_D3D_Context->PSSetShaderResources(UINT(stage), 1, &view);
}

D3DTexture* GR_Texture_GetStage(int32_t stage) {
    return stage >= 0 && stage < kSamplerStages ? g_stages[stage] : nullptr;
}

bool GR_Texture_StageBound(int32_t stage) { return GR_Texture_GetStage(stage) != nullptr; }

// Touches only the records; the views on the device stay bound. Clearing them defeats the
// already-bound shortcut.
void GR_Texture_ForgetStages() {
    for (D3DTexture*& s : g_stages) s = nullptr;
}

GR_TargetEntry& GR_Target_Top() { return g_targets[g_targetTop]; }

int32_t GR_Target_TopIndex() { return g_targetTop; }

// The new entry starts as a copy of the old top, so the device binding is still right and nothing
// is rebound. With 9 entries, the ninth push without a pop returns false.
bool GR_Target_Push() {
    if (g_targetTop >= kTargetStackSize - 1) return false;
    g_targets[g_targetTop + 1] = g_targets[g_targetTop];
    ++g_targetTop;
    return true;
}

bool GR_Target_Set(int32_t slot, D3DTexture* colour, D3DTexture* depth) {
    // Drawn before the entry changes, so that queued geometry lands in the old targets.
    GR_Batch_Flush();
    if (slot < 0 || slot >= kTargetSlots) return false;
    GR_TargetEntry& top = g_targets[g_targetTop];
    top.colour[slot] = colour;
    // Slot 0 also decides the depth. With no separate depth texture the colour texture is
    // recorded; a plain colour target has no depth view, so none is bound. Other slots leave the
    // depth as it is.
    if (slot == 0) top.depth = depth ? depth : colour;
    GR_D3D_BindTargets();
    return true;
}

void GR_Target_Pop() {
    if (g_targetTop > 0) --g_targetTop;
    GR_D3D_BindTargets();
}

// Does not bind: the device keeps its targets until GR_D3D_BindTargets runs.
void GR_Target_Reset() {
    for (GR_TargetEntry& e : g_targets) e = GR_TargetEntry{};
    g_targetTop = 0;
}

void GR_D3D_BindTargets() {
    if (!GR_D3D_Context) return;
    const GR_TargetEntry& top = g_targets[g_targetTop];
    ID3D11RenderTargetView* views[kTargetSlots] = {};
    bool any = false;
    for (int32_t i = 0; i < kTargetSlots; ++i) {
        D3DTexture* t = top.colour[i];
        if (!t) continue;
        GR_Texture_MakeResident(t);
        if (!t->d3d) continue;
        // Marked on binding rather than per draw, so the next prepare with resolve copies the
        // samples even if nothing was drawn.
        if (t->d3d->multisampled) t->d3d->flags |= kD3DFlag_NeedsResolve;
        views[i] = t->d3d->renderTargetView;
        any |= views[i] != nullptr;
        // Direct3D 11 can't have one resource as shader input and target at once, so the texture
        // leaves its stages before the targets are set.
        for (int32_t s = 0; s < kSamplerStages; ++s)
            if (g_stages[s] == t) GR_Texture_SetStage(s, nullptr, true);
    }
    ID3D11DepthStencilView* depthView = nullptr;
    if (top.depth) {
        GR_Texture_MakeResident(top.depth);
        if (top.depth->d3d) depthView = top.depth->d3d->depthStencilView;
    }
    // An entry with neither a colour view nor a depth view falls back to the back buffer, bound
    // without depth.
    if (any || depthView) {
        GR_D3D_Context->OMSetRenderTargets(kTargetSlots, views, depthView);
    } else {
        ID3D11RenderTargetView* back = g_GRDisplay.backBufferView;
        GR_D3D_Context->OMSetRenderTargets(1, &back, nullptr);
    }
}

uint8_t* GR_Texture_ReadPixels(D3DTexture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!t || !GR_D3D_Device) return nullptr;
    GR_Batch_Flush();
    // Clips the request to the texture. With x = -2 and width 10 on a texture 100 wide, left is 0
    // and right is 8.
    const int32_t left = std::max(0, x), top = std::max(0, y);
    const int32_t right = std::min(t->width, x + width), bottom = std::min(t->height, y + height);
    if (right - left < 1 || bottom - top < 1 || width < 1 || height < 1) return nullptr;
    GR_Texture_Prepare(t, true, 0);
    if (!t->d3d || !t->d3d->texture) return nullptr;
    // The default-usage texture can't be mapped, so the region goes through a staging copy of the
    // full requested size.
    D3D11_TEXTURE2D_DESC d = {UINT(width), UINT(height), 1, 1, t->d3d->format, {1, 0}, D3D11_USAGE_STAGING, 0,
                              D3D11_CPU_ACCESS_READ, 0};
    ID3D11Texture2D* staging = nullptr;
    HRESULT hr = GR_D3D_Device->CreateTexture2D(&d, nullptr, &staging);
    GR_D3D_CheckResult(hr, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
    if (!staging) return nullptr;
    D3D11_BOX box = {UINT(left), UINT(top), 0, UINT(right), UINT(bottom), 1};
    // The offset keeps clipped pixels in place: for x = -2 they start at column 2 of the copy.
    GR_D3D_Context->CopySubresourceRegion(staging, 0, UINT(left - x), UINT(top - y), 0, t->d3d->texture, 0, &box);
    D3D11_MAPPED_SUBRESOURCE m{};
    hr = GR_D3D_Context->Map(staging, 0, D3D11_MAP_READ, 0, &m);
    GR_D3D_CheckResult(hr, "GR_D3D_Context->Map", __FILE__, __LINE__);
    uint8_t* out = nullptr;
    if (SUCCEEDED(hr)) {
        const uint32_t bpp = GR_Texture_BytesPerPixel(t->format);
        const size_t rowBytes = size_t(width) * bpp;
        out = new uint8_t[rowBytes * size_t(height)]();
        // Copies only the clipped part, as the rest of the staging texture was never written.
        // Source rows step by RowPitch, which may exceed the packed row size of the result.
        for (int32_t row = top - y; row < bottom - y; ++row)
            std::memcpy(out + size_t(row) * rowBytes + size_t(left - x) * bpp,
                        static_cast<const uint8_t*>(m.pData) + size_t(row) * m.RowPitch + size_t(left - x) * bpp,
                        size_t(right - left) * bpp);
        GR_D3D_Context->Unmap(staging, 0);
    }
    staging->Release();
    return out;
}
