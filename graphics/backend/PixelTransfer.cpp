/*
 * Moves pixels and depths between CPU memory and Direct3D 11 textures. A texture can have a pixel
 * store in memory and a device texture: CopySurface fills the store and then uploads it,
 * GR_Texture_UpdateRect uploads part of it, and GR_Texture_WritePixels sends the caller's pixels
 * straight to the device. Depths travel through a temporary staging texture that the CPU can map.
 * GR_Surface_CopyRegion is a draw instead, made under a camera of its own that is put back
 * afterwards.
 */
#include "graphics/backend/PixelTransfer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"

// The file name that device failure reports give for this source.
constexpr const char kReportFile[] = "Graphics_FunctionsM.cpp";

namespace {

// Depths are stored in the low 24 bits of each R24G8 texel.
constexpr uint32_t kDepthMask = 0xFFFFFF;
// The largest 24-bit value, 2^24 - 1, so that depth 1.0 maps to 0xFFFFFF exactly. The scaling is
// done in double to keep the product exact until it is cut to an integer.
constexpr double kDepthScale = 16777215.0;
// The region copy looks at the target from this far in front, and the projection reaches this far.
constexpr float kEyeDistance = -16000.0f;
// The quad lies at z = 0, 16000 in front of the eye, which is half way into this range and so
// clear of both clip planes.
constexpr float kFar = 32000.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

void Upload(D3DTexture* t) {
    if (!t->d3d || !t->d3d->texture || !t->pixels)
        return;
    // Has to come before the device write, as in the other uploads here.
    GR_D3D_BeforeWrite(t);
    GR_D3D_Context->UpdateSubresource(t->d3d->texture, 0, nullptr, t->pixels,
                                      UINT(t->width) * GR_Texture_BytesPerPixel(t->format), 0);
}

// A staging copy of a depth texture, with the CPU access asked.
ID3D11Texture2D* DepthStaging(D3DTexture* d, UINT access) {
    // One mip level, one slice, one sample and no bind flags, which staging textures do not allow.
    // CopyResource needs both textures to have equal dimensions and sample counts and formats of
    // one typeless family, hence the size of the depth texture and R24G8.
    D3D11_TEXTURE2D_DESC desc = {UINT(d->width), UINT(d->height),     1, 1,      DXGI_FORMAT_R24G8_TYPELESS,
                                 {1, 0},         D3D11_USAGE_STAGING, 0, access, 0};
    ID3D11Texture2D* staging = nullptr;
    GR_D3D_CheckResult(GR_D3D_Device->CreateTexture2D(&desc, nullptr, &staging), "GR_D3D_Device->CreateTexture2D",
                       kReportFile, __LINE__);
    return staging;
}

} // namespace

bool Graphics::CopySurface(D3DTexture* t, int32_t w, int32_t h, const void* pixels, size_t size, uint32_t format) {
    // A missing texture counts as an empty copy too: true, without a message.
    if (!t || w == 0 || h == 0)
        return true;
    if (format != t->format) {
        g_DebugConsole.Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    const size_t bpp = GR_Texture_BytesPerPixel(format);
    // Only the rows that will be copied have to be present. A 15 x 20 RGBA8 image going into a
    // texture 15 high needs 15 * 4 * 15 = 900 bytes, not 1200. The sign tests come first because a
    // negative size would turn into a huge size_t.
    if (w < 0 || h < 0 || !pixels || size_t(std::min(t->height, h)) * bpp * size_t(w) > size) {
        g_DebugConsole.Output("Graphics::CopySurface - source buffer does not have enough data for specified "
                              "width/height\n");
        return false;
    }
    if (!t->pixels)
        return false;
    const size_t pitch = size_t(t->width) * bpp;
    const int32_t cw = std::min(w, t->width), ch = std::min(h, t->height);
    const uint8_t* in = static_cast<const uint8_t*>(pixels);
    for (int32_t y = 0; y < ch; ++y) {
        uint8_t* row = t->pixels + size_t(y) * pitch;
        // The source advances by its own full width even when the row is clipped, so the columns
        // that do not fit are skipped.
        std::memcpy(row, in + size_t(y) * size_t(w) * bpp, size_t(cw) * bpp);
        // A filtered sample at the image's edge reads one texel past it: that texel repeats the edge.
        if (cw < t->width)
            std::memcpy(row + size_t(cw) * bpp, row + size_t(cw - 1) * bpp, bpp);
    }
    if (ch < t->height) {
        // One texel more than the image's width, so that the corner is filled as well. A 2 x 2
        // image in a 4 x 4 texture copies 3 texels of row 1 into row 2, the third being the
        // repeated edge written above.
        const size_t bytes = size_t(std::min(cw + 1, t->width)) * bpp;
        std::memcpy(t->pixels + size_t(ch) * pitch, t->pixels + size_t(ch - 1) * pitch, bytes);
    }
    if (t->d3d)
        Upload(t);
    return true;
}

bool GR_Texture_UpdateRect(D3DTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!t || !t->pixels)
        return false;
    // The rectangle is clipped on both sides: x = -4 with w = 10 gives left 0 and right 6, so 6
    // columns are sent and not 10.
    const int32_t left = std::max(0, x), top = std::max(0, y);
    const int32_t right = std::min(t->width, x + w), bottom = std::min(t->height, y + h);
    // With no device texture, or nothing left after clipping, there is nothing to send, and that
    // counts as success.
    if (!t->d3d || !t->d3d->texture || right <= left || bottom <= top)
        return true;
    const size_t bpp = GR_Texture_BytesPerPixel(t->format);
    const size_t rowBytes = size_t(right - left) * bpp, pitch = size_t(t->width) * bpp;
    // The rows are packed without gaps, which is why the upload below passes rowBytes as its pitch
    // and not the pitch of the store.
    std::vector<uint8_t> block(rowBytes * size_t(bottom - top));
    for (int32_t row = top; row < bottom; ++row)
        std::memcpy(block.data() + size_t(row - top) * rowBytes, t->pixels + size_t(row) * pitch + size_t(left) * bpp,
                    rowBytes);
    const D3D11_BOX box = {UINT(left), UINT(top), 0, UINT(right), UINT(bottom), 1};
    GR_D3D_BeforeWrite(t);
    GR_D3D_Context->UpdateSubresource(t->d3d->texture, 0, &box, block.data(), UINT(rowBytes), 0);
    return true;
}

void GR_Texture_WritePixels(const void* pixels, D3DTexture* t, int32_t w, int32_t h) {
    if (!t || !pixels || !GR_D3D_Device)
        return;
    // Draws already queued may sample this texture; they go out first so that they still see the
    // old pixels.
    GR_Batch_Flush();
    const int32_t cw = std::min(t->width, w), ch = std::min(t->height, h);
    if (cw < 1 || ch < 1)
        return;
    // The device texture is looked at only after this call, which is what gets it ready; if there
    // is still none, the write is dropped silently.
    GR_Texture_Prepare(t, true, kMipMode_None);
    if (!t->d3d || !t->d3d->texture)
        return;
    GR_D3D_BeforeWrite(t);
    const UINT pitch = UINT(w) * GR_Texture_BytesPerPixel(t->format);
    const uint8_t* in = static_cast<const uint8_t*>(pixels);
    if (cw == w && ch == h) {
        const D3D11_BOX box = {0, 0, 0, UINT(w), UINT(h), 1};
        GR_D3D_Context->UpdateSubresource(t->d3d->texture, 0, &box, in, pitch, 0);
        return;
    }
    // A clipped image goes up one row at a time. The source still steps by its full row of w
    // pixels, while the box takes only the first cw of them.
    for (int32_t row = 0; row < ch; ++row) {
        const D3D11_BOX box = {0, UINT(row), 0, UINT(cw), UINT(row + 1), 1};
        GR_D3D_Context->UpdateSubresource(t->d3d->texture, 0, &box, in + size_t(row) * pitch, pitch, 0);
    }
}

float* GR_Surface_ReadDepth(D3DTexture* d) {
    if (!d || !GR_D3D_Device || d->multisampleCount > 1)
        return nullptr;
    // Queued draws may still change the depths, so they are submitted before the copy is taken.
    GR_Batch_Flush();
    GR_Texture_MakeResident(d);
    // The sample count is tested again once the texture is resident, because the copy into the
    // single-sampled staging texture needs equal counts.
    if (!d->d3d || !d->d3d->texture || d->multisampleCount > 1)
        return nullptr;
    ID3D11Texture2D* staging = DepthStaging(d, D3D11_CPU_ACCESS_READ);
    if (!staging)
        return nullptr;
    GR_D3D_Context->CopyResource(staging, d->d3d->texture);
    D3D11_MAPPED_SUBRESOURCE m{};
    // A read map without the do-not-wait flag blocks until the GPU has finished the copy, so each
    // call stalls the frame.
    const HRESULT hr = GR_D3D_Context->Map(staging, 0, D3D11_MAP_READ, 0, &m);
    GR_D3D_CheckResult(hr, "GR_D3D_Context->Map", kReportFile, __LINE__);
    float* out = nullptr;
    if (SUCCEEDED(hr)) {
        out = new float[size_t(d->width) * size_t(d->height)];
        for (int32_t y = 0; y < d->height; ++y)
            for (int32_t x = 0; x < d->width; ++x) {
                uint32_t v;
                // The driver's RowPitch may be larger than width * 4, so rows are stepped by it,
                // whereas the output is packed tightly.
                std::memcpy(&v, static_cast<const uint8_t*>(m.pData) + size_t(y) * m.RowPitch + size_t(x) * 4, 4);
                // The mask drops the stencil in the top 8 bits: 0xFF7FFFFF becomes 0x7FFFFF, which
                // is 8388607 / 16777215, just under 0.5.
                out[size_t(y) * d->width + x] = float(double(v & kDepthMask) / kDepthScale);
            }
        GR_D3D_Context->Unmap(staging, 0);
    }
    staging->Release();
    return out;
}

bool GR_Surface_WriteDepth(const float* depths, D3DTexture* d) {
    if (!d || !depths || !GR_D3D_Device || g_GRDisplay.featureLevel < D3D_FEATURE_LEVEL_10_1 || d->multisampleCount > 1)
        return false;
    GR_Texture_MakeResident(d);
    if (!d->d3d || !d->d3d->texture || d->multisampleCount > 1)
        return false;
    ID3D11Texture2D* staging = DepthStaging(d, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
    if (!staging)
        return false;
    D3D11_MAPPED_SUBRESOURCE m{};
    const HRESULT hr = GR_D3D_Context->Map(staging, 0, D3D11_MAP_READ_WRITE, 0, &m);
    GR_D3D_CheckResult(hr, "GR_D3D_Context->Map", kReportFile, __LINE__);
    if (SUCCEEDED(hr)) {
        for (int32_t y = 0; y < d->height; ++y)
            for (int32_t x = 0; x < d->width; ++x) {
                const float f = std::clamp(depths[size_t(y) * d->width + x], 0.0f, 1.0f);
                // The product is truncated: 0.5 gives 8388607.5 and is stored as 8388607. The top
                // 8 bits stay zero, so the copy below sets the stencil to 0.
                const uint32_t v = uint32_t(double(f) * kDepthScale) & kDepthMask;
                std::memcpy(static_cast<uint8_t*>(m.pData) + size_t(y) * m.RowPitch + size_t(x) * 4, &v, 4);
            }
        GR_D3D_Context->Unmap(staging, 0);
        // Unmapping comes first because a mapped texture cannot take part in a copy.
        GR_D3D_Context->CopyResource(d->d3d->texture, staging);
    }
    staging->Release();
    return SUCCEEDED(hr);
}

void GR_Surface_CopyRegion(D3DTexture* t, int32_t x, int32_t y, D3DTexture* s, int32_t sx, int32_t sy, int32_t w,
                           int32_t h) {
    if (!t || !s || !GR_D3D_Device)
        return;
    // Draws queued so far belong to the caller's matrices and must leave before those are
    // replaced.
    GR_Batch_Flush();
    GR_StateManager& st = g_GRState;
    // These are copies, not references, since the GR_D3D_SetMatrix calls below replace the current
    // matrices.
    const Matrix view = st.matrices[kMatrix_View], projection = st.matrices[kMatrix_Projection],
                 world = st.matrices[kMatrix_World];
    const float W = float(t->width), H = float(t->height);
    const Vector3 eye = {W / 2, H / 2, kEyeDistance}, at = {W / 2, H / 2, 0}, up = {0, 1, 0};
    Matrix lookAt, ortho;
    Matrix_LookAt(&lookAt, &eye, &at, &up);
    // The negative height turns the y axis over, so that y = 0 is the top of the target and one
    // unit is one pixel.
    Matrix_Ortho(&ortho, W, -H, 1.0f, kFar);
    GR_D3D_SetMatrix(kMatrix_View, &lookAt);
    GR_D3D_SetMatrix(kMatrix_Projection, &ortho);
    if (g_TextureHooks.setSpriteCulling)
        g_TextureHooks.setSpriteCulling(false);
    // The far edges in 64 bits: a rectangle a script gives may reach past the 32-bit range.
    const float l = float(x), tp = float(y), r = float(int64_t(x) + w), b = float(int64_t(y) + h);
    const float corners[8] = {l, tp, r, tp, r, b, l, b};
    // At least 1, so that the divisions below cannot divide by zero. With sx = 16, w = 32 and a
    // source 64 wide, the quad's u runs from 0.25 to 0.75.
    const float sw = float(std::max(s->width, 1)), sh = float(std::max(s->height, 1));
    const uint32_t colours[4] = {kWhite, kWhite, kWhite, kWhite};
    if (g_TextureHooks.drawTexturedQuad)
        g_TextureHooks.drawTexturedQuad(s, corners, float(sx) / sw, float(sy) / sh,
                                        float(int64_t(sx) + w) / sw, float(int64_t(sy) + h) / sh, colours);
    // The quad may still be waiting in the batch; it has to be drawn before the caller's matrices
    // return, or it would be placed by them.
    GR_Batch_Flush();
    GR_D3D_SetMatrix(kMatrix_View, &view);
    GR_D3D_SetMatrix(kMatrix_Projection, &projection);
    GR_D3D_SetMatrix(kMatrix_World, &world);
    const GR_Viewport vp = g_GRDisplay.viewport;
    GR_D3D_SetViewport(vp.x, vp.y, vp.width, vp.height);
}
