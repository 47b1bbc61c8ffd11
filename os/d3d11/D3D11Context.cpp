// The immediate context: bindings, the draw, transfers, clears and resolves.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "os/d3d11/D3D11Objects.h"

namespace {

// The clip control of GLContext (first memory row on top) turns OpenGL's sense of winding along with y, so a
// triangle that is clockwise on screen is one OpenGL calls clockwise.
constexpr GLenum kClockwiseOnScreen = GL_CW;
constexpr GLenum kCounterClockwiseOnScreen = GL_CCW;

// Stands for a null blend state in ApplyBlend: blending off and the four channels written on every
// target. IndependentBlendEnable stays FALSE from the zero initialisation, so ApplyBlend takes the
// path where entry 0 governs all targets.
const D3D11_BLEND_DESC kDefaultBlend = [] {
    D3D11_BLEND_DESC d{};
    for (auto& t : d.RenderTarget)
        t = D3D11_RENDER_TARGET_BLEND_DESC{FALSE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                                           D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                                           D3D11_COLOR_WRITE_ENABLE_ALL};
    return d;
}();
const D3D11_DEPTH_STENCILOP_DESC kDefaultStencilOp = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                                      D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
// Stands for a null depth-stencil state: depth test LESS with writes on, stencil off. The stencil
// fields still hold keep-and-pass values, so turning the test on in a copy of this would change
// nothing by itself.
const D3D11_DEPTH_STENCIL_DESC kDefaultDepth = {TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, FALSE,
                                                0xFF, 0xFF, kDefaultStencilOp, kDefaultStencilOp};
// Stands for a null rasterizer state: solid fill, back faces culled, clockwise triangles in front,
// no bias, depth clipping on, scissoring off.
const D3D11_RASTERIZER_DESC kDefaultRaster = {D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0.0f, 0.0f,
                                              TRUE, FALSE, FALSE, FALSE};

// The switch has no default label, so a compiler that checks enum switches can point out a factor
// that was added without a case. A value outside the cases leaves the switch and becomes GL_ZERO.
GLenum Blend(D3D11_BLEND b) {
    switch (b) {
        case D3D11_BLEND_ZERO: return GL_ZERO;
        case D3D11_BLEND_ONE: return GL_ONE;
        case D3D11_BLEND_SRC_COLOR: return GL_SRC_COLOR;
        case D3D11_BLEND_INV_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3D11_BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
        case D3D11_BLEND_INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3D11_BLEND_DEST_ALPHA: return GL_DST_ALPHA;
        case D3D11_BLEND_INV_DEST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3D11_BLEND_DEST_COLOR: return GL_DST_COLOR;
        case D3D11_BLEND_INV_DEST_COLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3D11_BLEND_SRC_ALPHA_SAT: return GL_SRC_ALPHA_SATURATE;
        case D3D11_BLEND_BLEND_FACTOR: return GL_CONSTANT_COLOR;
        case D3D11_BLEND_INV_BLEND_FACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ZERO;
}

// D3D11_BLEND_OP_ADD has no case of its own; it shares the default with unknown values, which
// therefore add.
GLenum BlendOp(D3D11_BLEND_OP op) {
    switch (op) {
        case D3D11_BLEND_OP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case D3D11_BLEND_OP_REV_SUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case D3D11_BLEND_OP_MIN: return GL_MIN;
        case D3D11_BLEND_OP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

// The two APIs use the plain name for opposite things: D3D's INCR wraps round at 255, while
// GL_INCR stops there. So INCR_SAT pairs with GL_INCR and INCR with GL_INCR_WRAP, and likewise for
// the decrements. Pairing them by name would turn wrapping counters into saturating ones. KEEP and
// unknown values take the default.
GLenum StencilOp(D3D11_STENCIL_OP op) {
    switch (op) {
        case D3D11_STENCIL_OP_ZERO: return GL_ZERO;
        case D3D11_STENCIL_OP_REPLACE: return GL_REPLACE;
        case D3D11_STENCIL_OP_INCR_SAT: return GL_INCR;
        case D3D11_STENCIL_OP_DECR_SAT: return GL_DECR;
        case D3D11_STENCIL_OP_INVERT: return GL_INVERT;
        case D3D11_STENCIL_OP_INCR: return GL_INCR_WRAP;
        case D3D11_STENCIL_OP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

// Both enumerations list the eight functions in the same order, D3D from 1 and GL from GL_NEVER,
// so an offset is enough: D3D11_COMPARISON_LESS_EQUAL is 4, giving GL_NEVER + 3, which is
// GL_LEQUAL. A value outside 1 to 8, such as the 0 of a zeroed description, becomes GL_ALWAYS.
GLenum Comparison(D3D11_COMPARISON_FUNC f) {
    return (f >= D3D11_COMPARISON_NEVER && f <= D3D11_COMPARISON_ALWAYS) ? GL_NEVER + (GLenum(f) - 1) : GL_ALWAYS;
}

// The GL mode of a topology; false for one the layer does not draw (GL_POINTS is 0, so no mode value can say so).
bool Topology(D3D11_PRIMITIVE_TOPOLOGY t, GLenum* mode) {
    *mode = GL_POINTS;
    // The mode already holds GL_POINTS here, so a point list needs no assignment. An undefined
    // topology reaches the default, and the caller must then ignore the mode.
    switch (t) {
        case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST: return true;
        case D3D11_PRIMITIVE_TOPOLOGY_LINELIST: *mode = GL_LINES; return true;
        case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP: *mode = GL_LINE_STRIP; return true;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST: *mode = GL_TRIANGLES; return true;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; return true;
        default: return false;
    }
}

// The resource is asked for its dimension before the cast, since a static_cast checks nothing. A
// null resource leaves the dimension unknown, so null and non-texture resources both come back as
// nullptr, which the callers test for. The cast goes through ID3D11Texture2D because that is the
// interface TextureImpl implements.
TextureImpl* AsTexture(ID3D11Resource* r) {
    D3D11_RESOURCE_DIMENSION d = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (r) r->GetType(&d);
    return d == D3D11_RESOURCE_DIMENSION_TEXTURE2D ? static_cast<TextureImpl*>(static_cast<ID3D11Texture2D*>(r))
                                                   : nullptr;
}

// The counterpart of AsTexture for buffers. Callers try this one first and go on to AsTexture when
// it gives nullptr.
BufferImpl* AsBuffer(ID3D11Resource* r) {
    D3D11_RESOURCE_DIMENSION d = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (r) r->GetType(&d);
    return d == D3D11_RESOURCE_DIMENSION_BUFFER ? static_cast<BufferImpl*>(static_cast<ID3D11Buffer*>(r)) : nullptr;
}

// The byte offset of texel (x, y) of a staging level.
size_t StagingOffset(const TextureImpl* t, uint32_t level, uint32_t x, uint32_t y) {
    const GLFormat* f = t->format;
    const uint32_t pitch = GL_RowPitch(f, t->LevelWidth(level));
    // Compressed levels are addressed by whole blocks, so x and y are rounded down to a block.
    // With 4x4 blocks of 8 bytes and a row pitch of 32, texel (8, 4) lies at 1 * 32 + 2 * 8 = 48
    // bytes from the start of the level.
    if (f->kind == FormatKind::Compressed)
        return t->levelOffset[level] + size_t(y / f->blockHeight) * pitch + (x / f->blockWidth) * f->bytes;
    return t->levelOffset[level] + size_t(y) * pitch + size_t(x) * f->bytes;
}

}  // namespace

// ---- pixel transfers ----

void Texture_Upload(TextureImpl* t, uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                    const void* data, uint32_t rowPitch) {
    // There is one path for each way the source can be handed to GL: compressed blocks, depth
    // texels that need converting, and colour that can often be read where it lies. No bounds are
    // checked here; CopySubresourceRegion and UpdateSubresource check the region before they call.
    const GLFormat* f = t->format;
    // For a compressed format a row is a row of blocks, so rows is smaller than height; the copy
    // loops must count rows, not texel lines.
    const uint32_t tight = GL_RowPitch(f, width), rows = GL_RowCount(f, height);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> packed;
    if (f->kind == FormatKind::Compressed) {
        // The compressed upload is given tightly packed blocks, so padded source rows are gathered
        // first. With tight = 32, four block rows and a source pitch of 256, this copies 4 * 32 =
        // 128 bytes, which is also the size passed to GL.
        if (rowPitch != tight) {
            packed.resize(size_t(tight) * rows);
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(&packed[size_t(r) * tight], src + size_t(r) * rowPitch, tight);
            src = packed.data();
        }
        glCompressedTextureSubImage2D(t->name, GLint(level), GLint(x), GLint(y), GLsizei(width), GLsizei(height),
                                      f->internal, GLsizei(size_t(tight) * rows), src);
        return;
    }
    if (f->kind == FormatKind::Depth) {
        // Depth is repacked whatever the pitch is, because each texel changes on the way. Both
        // sides hold 4 bytes per texel.
        packed.resize(size_t(width) * height * 4);
        uint32_t* out = reinterpret_cast<uint32_t*>(packed.data());
        for (uint32_t r = 0; r < height; ++r)
            for (uint32_t c = 0; c < width; ++c) {
                // The caller's data need not be aligned to 4 bytes, so the texel is fetched with
                // memcpy rather than through a uint32_t pointer.
                uint32_t texel;
                std::memcpy(&texel, src + size_t(r) * rowPitch + c * 4, 4);
                // GL_UNSIGNED_INT_24_8 has depth in the upper 24 bits and stencil in the lower 8;
                // the word of the D3D side is converted to that form here, and Texture_Download
                // converts it back.
                out[size_t(r) * width + c] = GL_DepthFromPlatform(texel);
            }
        glTextureSubImage2D(t->name, GLint(level), GLint(x), GLint(y), GLsizei(width), GLsizei(height),
                            GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, packed.data());
        return;
    }
    // GL_UNPACK_ROW_LENGTH counts texels, not bytes, so a pitch that is no whole number of texels
    // cannot be expressed and the rows are packed first. With 8-byte texels a pitch of 100 takes
    // this path; with 4-byte texels a pitch of 256 does not and becomes a row length of 64.
    if (rowPitch % f->bytes != 0) {
        packed.resize(size_t(tight) * height);
        for (uint32_t r = 0; r < height; ++r)
            std::memcpy(&packed[size_t(r) * tight], src + size_t(r) * rowPitch, tight);
        src = packed.data();
        rowPitch = tight;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowPitch / f->bytes));
    glTextureSubImage2D(t->name, GLint(level), GLint(x), GLint(y), GLsizei(width), GLsizei(height), f->layout, f->type,
                        src);
    // The row length is state of the GL context. It goes back to 0, meaning tightly packed,
    // because the depth path above hands over packed rows without setting it.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// The region is read into a tightly packed buffer and then spread over the caller's rows. Only the
// tight bytes of a row are written, so whatever lies between the rows of a larger staging level is
// preserved. The size of the packed buffer goes to GL with each read as a limit.
void Texture_Download(TextureImpl* t, uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                      void* data, uint32_t rowPitch) {
    const GLFormat* f = t->format;
    const uint32_t tight = GL_RowPitch(f, width), rows = GL_RowCount(f, height);
    uint8_t* dst = static_cast<uint8_t*>(data);
    std::vector<uint8_t> packed(size_t(tight) * rows);
    if (t->window) {
        // The window's rows run bottom to top: the box is read from its mirror and turned upright.
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(t->window, &w, &h);
        glNamedFramebufferReadBuffer(0, GL_BACK);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // GL counts rows from the bottom, so the box starts at the mirror of its lower edge. In a
        // drawable 720 high, a box with y = 100 and height = 50 is read from GL row 720 - 150 =
        // 570 up to row 619.
        glReadnPixels(GLint(x), h - GLint(y + height), GLsizei(width), GLsizei(height), f->layout, f->type,
                      GLsizei(packed.size()), packed.data());
        // The last row read is the topmost on screen and goes to the first destination row: with
        // 50 rows, destination row 0 takes packed row 49.
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(dst + size_t(r) * rowPitch, &packed[size_t(rows - 1 - r) * tight], tight);
        return;
    }
    if (f->kind == FormatKind::Compressed) {
        glGetCompressedTextureSubImage(t->name, GLint(level), GLint(x), GLint(y), 0, GLsizei(width), GLsizei(height), 1,
                                       GLsizei(packed.size()), packed.data());
    } else if (f->kind == FormatKind::Depth) {
        glGetTextureSubImage(t->name, GLint(level), GLint(x), GLint(y), 0, GLsizei(width), GLsizei(height), 1,
                             GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GLsizei(packed.size()), packed.data());
        uint32_t* texels = reinterpret_cast<uint32_t*>(packed.data());
        // The words are converted in place before the rows are handed out, the reverse of the step
        // in Texture_Upload.
        for (size_t i = 0; i < size_t(width) * height; ++i) texels[i] = GL_DepthToPlatform(texels[i]);
    } else {
        glGetTextureSubImage(t->name, GLint(level), GLint(x), GLint(y), 0, GLsizei(width), GLsizei(height), 1,
                             f->layout, f->type, GLsizei(packed.size()), packed.data());
    }
    for (uint32_t r = 0; r < rows; ++r) std::memcpy(dst + size_t(r) * rowPitch, &packed[size_t(r) * tight], tight);
}

// Answers whether colour written to the texture arrives texel for texel and unchanged in depth of
// colour. An ordinary texture does; a window's buffer does only when it is on the current window,
// its drawable has the same size, and red, green and blue have 8 bits each. keepsAlpha is false on
// the early refusals, but for a window it is set from the alpha bits even when the result is
// false.
bool OS_D3D11_WritesOneToOne(ID3D11Texture2D* texture, bool* keepsAlpha) {
    TextureImpl* t = AsTexture(texture);
    *keepsAlpha = false;
    if (!t) return false;
    if (!t->window) {
        *keepsAlpha = t->format->kind == FormatKind::Colour;
        return true;
    }
    // The size of the channels is asked of framebuffer 0, which belongs to the window the GL
    // context is current on, so nothing can be said about another window.
    if (t->Shared()->gl->Window() != t->window) return false;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(t->window, &w, &h);
    // A drawable of another size means the buffer is stretched when drawn: a 1280x720 buffer on a
    // 2560x1440 drawable fails here.
    if (w != int(t->desc.Width) || h != int(t->desc.Height)) return false;
    // A negative first entry means the channel sizes have not been asked for yet. They are kept in
    // the texture afterwards, so the driver is queried once and not at each call.
    if (t->drawableBits[0] < 0) {
        t->Shared()->Use();
        const GLenum channels[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                                    GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
        for (int c = 0; c < 4; ++c) {
            GLint bits = 0;
            glGetNamedFramebufferAttachmentParameteriv(0, GL_BACK_LEFT, channels[c], &bits);
            t->drawableBits[c] = int8_t(bits);
        }
    }
    *keepsAlpha = t->drawableBits[3] == 8;
    return t->drawableBits[0] == 8 && t->drawableBits[1] == 8 && t->drawableBits[2] == 8;
}

// Lets the driver decompress a level to RGBA with 4 bytes per texel and copies the box out of it.
// It takes only compressed, single-sampled textures that have a GL name; a null box means the
// whole level.
HRESULT OS_D3D11_ReadDecodedTexels(ID3D11Texture2D* texture, UINT level, const D3D11_BOX* box, void* data,
                                   UINT rowPitch) {
    TextureImpl* t = AsTexture(texture);
    if (!t || !data || !t->name || t->Multisampled() || t->format->kind != FormatKind::Compressed ||
        level >= t->desc.MipLevels)
        return E_INVALIDARG;
    const UINT w = t->LevelWidth(level), h = t->LevelHeight(level);
    const UINT left = box ? box->left : 0, top = box ? box->top : 0;
    const UINT right = box ? box->right : w, bottom = box ? box->bottom : h;
    // The right and bottom edges are exclusive. The order of the tests matters: right > left is
    // known before right - left is used, so the unsigned difference cannot wrap. The pitch must
    // hold a row of decoded 4-byte texels, not of blocks.
    if (right <= left || bottom <= top || right > w || bottom > h || rowPitch < (right - left) * 4)
        return E_INVALIDARG;
    DeviceShared* shared = t->Shared();
    if (shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    shared->Use();
    // The whole level: a part of a compressed level can be read only along block edges.
    std::vector<uint8_t> texels(size_t(w) * h * 4);
    // Errors left over from earlier calls are drained first, so that the check after the read
    // speaks of this read alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGetTextureImage(t->name, GLint(level), GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(texels.size()), texels.data());
    if (glGetError() != GL_NO_ERROR) return E_FAIL;
    // The decoded level is tight, so row r starts at r * w * 4. In a level 8 texels wide, a box at
    // (2, 1) begins at (1 * 8 + 2) * 4 = byte 40.
    for (UINT r = top; r < bottom; ++r)
        std::memcpy(static_cast<uint8_t*>(data) + size_t(r - top) * rowPitch, &texels[(size_t(r) * w + left) * 4],
                    size_t(right - left) * 4);
    return S_OK;
}

// ---- the context ----

ContextImpl::ContextImpl(SharedPtr shared) : m_shared(std::move(shared)) { m_shared->context = this; }

// ClearState runs while m_shared still points to this context and its GL objects, and it releases
// what is bound. The back pointer is cleared last, so the shared state does not keep the address
// of a destroyed context.
ContextImpl::~ContextImpl() {
    ClearState();
    m_shared->context = nullptr;
}

// Answers for the context interface and IUnknown. The reference added on success belongs to the
// caller, and a refused request leaves a null in object.
HRESULT ContextImpl::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_ID3D11DeviceContext || riid == IID_IUnknown) {
        AddRef();
        *object = static_cast<ID3D11DeviceContext*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The caller receives a reference of its own and must release it. The stored device pointer may be
// null, and then null is what the caller gets.
void ContextImpl::GetDevice(ID3D11Device** device) {
    *device = m_shared->device;
    if (*device) (*device)->AddRef();
}

// In GL the scissor test cuts clears and blits, and the write masks also hold back clears, whereas
// a D3D clear or copy ignores both. The state is opened before f runs and is not restored
// afterwards; marking the three groups makes the next PrepareDraw set them again from the bound
// D3D states. A GL clear or blit added outside this wrapper would be cut by whatever the last draw
// left.
template <class F>
void ContextImpl::WithWritesOpen(F f) {
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    f();
    m_dirty |= kDirtyBlend | kDirtyDepth | kDirtyRaster;
}

// Constant buffers are bound in GL at once instead of being left to PrepareDraw. Slot and uniform
// binding point are the same number for the vertex stage. A null array empties the range, slots
// past the last are ignored, and a buffer created without the constant buffer flag counts as null.
void ContextImpl::VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) {
    m_shared->Use();
    for (UINT i = 0; i < count && start + i < kConstantBufferSlots; ++i) {
        BufferImpl* b = buffers ? static_cast<BufferImpl*>(buffers[i]) : nullptr;
        if (b && !(b->desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER)) b = nullptr;
        // Comparing the objects is enough even though a dynamic buffer can change its GL name
        // while bound, because Discard binds the new name itself.
        if (b == m_vsBuffers[start + i].Get()) continue;
        m_vsBuffers[start + i].Reset(b);
        glBindBufferBase(GL_UNIFORM_BUFFER, start + i, b ? b->name : 0);
    }
}

void ContextImpl::PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) {
    m_shared->Use();
    for (UINT i = 0; i < count && start + i < kConstantBufferSlots; ++i) {
        BufferImpl* b = buffers ? static_cast<BufferImpl*>(buffers[i]) : nullptr;
        if (b && !(b->desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER)) b = nullptr;
        if (b == m_psBuffers[start + i].Get()) continue;
        m_psBuffers[start + i].Reset(b);
        // GL has one row of uniform binding points for both stages, so the pixel stage starts at
        // kPixelBlockBase: its slot 2 is binding kPixelBlockBase + 2. Discard and ClearState use
        // the same sum and must change along with it.
        glBindBufferBase(GL_UNIFORM_BUFFER, kPixelBlockBase + start + i, b ? b->name : 0);
    }
}

// Texture units are shared by the stages as well: vertex slots begin at kVertexUnitBase and pixel
// slots at 0. VSSetSamplers uses the same units, which is what pairs sampler i with texture i.
void ContextImpl::VSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) {
    m_shared->Use();
    for (UINT i = 0; i < count && start + i < kResourceSlots; ++i) {
        auto* v = views ? static_cast<ShaderResourceViewImpl*>(views[i]) : nullptr;
        if (v == m_vsViews[start + i].Get()) continue;
        m_vsViews[start + i].Reset(v);
        glBindTextureUnit(kVertexUnitBase + start + i, v ? v->name : 0);
    }
}

void ContextImpl::PSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) {
    m_shared->Use();
    for (UINT i = 0; i < count && start + i < kResourceSlots; ++i) {
        auto* v = views ? static_cast<ShaderResourceViewImpl*>(views[i]) : nullptr;
        // A texture that is a bound render target is not read at the same time.
        if (v)
            for (const auto& t : m_targets)
                if (t && t->texture.Get() == v->texture.Get()) v = nullptr;
        // The depth target is matched by texture and not by view, so a view of another level of it
        // is refused too. The slot is then recorded as empty and stays so after the target is
        // unbound, until the view is set again.
        if (v && m_depthTarget && m_depthTarget->texture.Get() == v->texture.Get()) v = nullptr;
        if (v == m_psViews[start + i].Get()) continue;
        m_psViews[start + i].Reset(v);
        glBindTextureUnit(start + i, v ? v->name : 0);
    }
}

void ContextImpl::VSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) {
    m_shared->Use();
    for (UINT i = 0; i < count && start + i < kSamplerSlots; ++i) {
        auto* s = samplers ? static_cast<SamplerStateImpl*>(samplers[i]) : nullptr;
        if (s == m_vsSamplers[start + i].Get()) continue;
        m_vsSamplers[start + i].Reset(s);
        // An empty slot gets the default sampler rather than 0, since with sampler 0 GL falls back
        // on the sampling parameters stored in the texture.
        glBindSampler(kVertexUnitBase + start + i, s ? s->name : m_shared->defaultSampler);
    }
}

void ContextImpl::PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) {
    m_shared->Use();
    for (UINT i = 0; i < count && start + i < kSamplerSlots; ++i) {
        auto* s = samplers ? static_cast<SamplerStateImpl*>(samplers[i]) : nullptr;
        if (s == m_psSamplers[start + i].Get()) continue;
        m_psSamplers[start + i].Reset(s);
        glBindSampler(start + i, s ? s->name : m_shared->defaultSampler);
    }
}

// Only the change is noted. PrepareDraw looks up or links the program for the pair, so setting a
// vertex shader and then a pixel shader does not link the combination in between. The class
// instances are ignored.
void ContextImpl::VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) {
    auto* s = static_cast<VertexShaderImpl*>(shader);
    if (s == m_vs.Get()) return;
    m_vs.Reset(s);
    m_dirty |= kDirtyProgram;
}

void ContextImpl::PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) {
    auto* s = static_cast<PixelShaderImpl*>(shader);
    if (s == m_ps.Get()) return;
    m_ps.Reset(s);
    m_dirty |= kDirtyProgram;
}

void ContextImpl::IASetInputLayout(ID3D11InputLayout* layout) {
    auto* l = static_cast<InputLayoutImpl*>(layout);
    if (l == m_layout.Get()) return;
    m_layout.Reset(l);
    m_dirty |= kDirtyInput;
}

// The bindings are stored and the group marked without a comparison; PrepareDraw compares each
// slot with what the vertex array already has. Missing stride or offset arrays count as 0, and a
// buffer without the vertex buffer flag as no buffer.
void ContextImpl::IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                     const UINT* offsets) {
    for (UINT i = 0; i < count && start + i < kVertexBufferSlots; ++i) {
        VertexBinding& b = m_vertexBuffers[start + i];
        auto* buffer = buffers ? static_cast<BufferImpl*>(buffers[i]) : nullptr;
        if (buffer && !(buffer->desc.BindFlags & D3D11_BIND_VERTEX_BUFFER)) buffer = nullptr;
        b.buffer.Reset(buffer);
        b.stride = strides ? strides[i] : 0;
        b.offset = offsets ? offsets[i] : 0;
    }
    m_dirty |= kDirtyBuffers;
}

// Only the buffer itself is GL state and needs a mark. Format and offset are read by DrawIndexed
// when it works out the index type and the byte position, so changing them costs nothing here.
void ContextImpl::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) {
    auto* b = static_cast<BufferImpl*>(buffer);
    if (b && !(b->desc.BindFlags & D3D11_BIND_INDEX_BUFFER)) b = nullptr;
    if (b != m_indexBuffer.Get()) {
        m_indexBuffer.Reset(b);
        m_dirty |= kDirtyIndex;
    }
    m_indexFormat = format;
    m_indexOffset = offset;
}

void ContextImpl::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) { m_topology = topology; }

// Called when a texture becomes a target, so that it is not sampled while it is drawn to. The same
// texture may sit in several slots of both stages, hence the walk over all of them. It makes GL
// calls without calling Use itself, so the caller must have done that.
void ContextImpl::UnbindResourceViews(TextureImpl* texture) {
    for (UINT i = 0; i < kResourceSlots; ++i) {
        if (m_psViews[i] && m_psViews[i]->texture.Get() == texture) {
            m_psViews[i].Reset(nullptr);
            glBindTextureUnit(i, 0);
        }
        if (m_vsViews[i] && m_vsViews[i]->texture.Get() == texture) {
            m_vsViews[i].Reset(nullptr);
            glBindTextureUnit(kVertexUnitBase + i, 0);
        }
    }
}

// The call replaces the whole set: slots at or past count are emptied, as is the depth target when
// none is given. New targets win over texture slots that still hold them. The framebuffer is
// looked up later by ApplyTargets, at the next draw or clear.
void ContextImpl::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                     ID3D11DepthStencilView* depthView) {
    m_shared->Use();
    for (UINT i = 0; i < kColourTargets; ++i) {
        auto* v = (views && i < count) ? static_cast<RenderTargetViewImpl*>(views[i]) : nullptr;
        m_targets[i].Reset(v);
        if (v) UnbindResourceViews(v->texture.Get());
    }
    auto* d = static_cast<DepthStencilViewImpl*>(depthView);
    m_depthTarget.Reset(d);
    if (d) UnbindResourceViews(d->texture.Get());
    m_dirty |= kDirtyTargets;
}

// Each view returned carries a reference the caller must release. Slots beyond the number of
// colour targets are filled with null, so the whole array the caller asked for is defined.
void ContextImpl::OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views, ID3D11DepthStencilView** depthView) {
    for (UINT i = 0; views && i < count; ++i) {
        views[i] = i < kColourTargets ? m_targets[i].Get() : nullptr;
        if (views[i]) views[i]->AddRef();
    }
    if (depthView) {
        *depthView = m_depthTarget.Get();
        if (*depthView) (*depthView)->AddRef();
    }
}

// The state setters mark a group for the next draw only when it changes: objects of one description are one
// object (DeviceShared::states).
void ContextImpl::OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT sampleMask) {
    float factor[4];
    // A null factor means 1 in each channel, the same value ClearState sets.
    for (int i = 0; i < 4; ++i) factor[i] = blendFactor ? blendFactor[i] : 1.0f;
    // The factors are compared byte by byte, so 0.0 and -0.0 count as different; that costs one
    // needless update and nothing else.
    if (state == m_blend.Get() && sampleMask == m_sampleMask && std::memcmp(factor, m_blendFactor, sizeof factor) == 0)
        return;
    m_blend.Reset(static_cast<BlendStateImpl*>(state));
    std::memcpy(m_blendFactor, factor, sizeof factor);
    m_sampleMask = sampleMask;
    m_dirty |= kDirtyBlend;
}

// The reference value belongs to this group because glStencilFuncSeparate takes it together with
// the function and the read mask; a change of the reference alone therefore has to mark the group
// too.
void ContextImpl::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) {
    if (state == m_depth.Get() && stencilRef == m_stencilRef) return;
    m_depth.Reset(static_cast<DepthStencilStateImpl*>(state));
    m_stencilRef = stencilRef;
    m_dirty |= kDirtyDepth;
}

void ContextImpl::RSSetState(ID3D11RasterizerState* state) {
    if (state == m_raster.Get()) return;
    m_raster.Reset(static_cast<RasterizerStateImpl*>(state));
    m_dirty |= kDirtyRaster;
}

// Surplus viewports are dropped before the comparison, so the byte compare stays inside the stored
// array. Entries beyond the new count keep old values but are not applied, as ApplyViewports stops
// at m_viewportCount.
void ContextImpl::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) {
    count = std::min(count, kViewports);
    if (count == m_viewportCount && std::memcmp(viewports, m_viewports, sizeof *viewports * count) == 0) return;
    m_viewportCount = count;
    for (UINT i = 0; i < m_viewportCount; ++i) m_viewports[i] = viewports[i];
    m_dirty |= kDirtyViewports;
}

void ContextImpl::RSSetScissorRects(UINT count, const D3D11_RECT* rects) {
    count = std::min(count, kViewports);
    if (count == m_scissorCount && std::memcmp(rects, m_scissors, sizeof *rects * count) == 0) return;
    m_scissorCount = count;
    for (UINT i = 0; i < m_scissorCount; ++i) m_scissors[i] = rects[i];
    m_dirty |= kDirtyScissors;
}

void ContextImpl::ApplyViewports() {
    // On a window y runs upwards and the buffer is stretched over the drawable.
    const float sx = m_windowTarget ? float(m_windowWidth) / float(m_windowBufferWidth) : 1.0f;
    const float sy = m_windowTarget ? float(m_windowHeight) / float(m_windowBufferHeight) : 1.0f;
    for (UINT i = 0; i < m_viewportCount; ++i) {
        const D3D11_VIEWPORT& v = m_viewports[i];
        // GL wants the lower edge counted from the bottom. With a 1280x720 buffer on a 2560x1440
        // drawable both scales are 2, and a viewport at (0, 0) of 640x360 gets y = 1440 - 360 * 2
        // = 720: the upper left quarter of the window.
        const float y = m_windowTarget ? float(m_windowHeight) - (v.TopLeftY + v.Height) * sy : v.TopLeftY;
        glViewportIndexedf(i, v.TopLeftX * sx, y, v.Width * sx, v.Height * sy);
        glDepthRangeIndexed(i, v.MinDepth, v.MaxDepth);
    }
}

void ContextImpl::ApplyScissors() {
    const float sx = m_windowTarget ? float(m_windowWidth) / float(m_windowBufferWidth) : 1.0f;
    const float sy = m_windowTarget ? float(m_windowHeight) / float(m_windowBufferHeight) : 1.0f;
    for (UINT i = 0; i < m_scissorCount; ++i) {
        const D3D11_RECT& r = m_scissors[i];
        // The spans wrap as the rectangle's 32-bit fields do (a right edge that passed the range stands for a
        // span up to it); a negative span is empty.
        const int w = std::max(0, int32_t(uint32_t(r.right) - uint32_t(r.left)));
        const int h = std::max(0, int32_t(uint32_t(r.bottom) - uint32_t(r.top)));
        if (!m_windowTarget) {
            // For textures the first memory row is row 0 in GL as well, so the rectangle goes in
            // without a flip or a scale.
            glScissorIndexed(i, r.left, r.top, w, h);
            continue;
        }
        // Scaled to the drawable in 64 bits; what GL is given is kept inside its integer range.
        auto scaled = [](int64_t v, float s) { return int64_t(std::llround(float(v) * s)); };
        auto gl = [](int64_t v) { return GLint(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        // The edges are scaled and then subtracted, instead of scaling the width, so that
        // neighbouring rectangles still meet. At scale 1.5 the spans 0 to 1 and 1 to 2 become 0 to
        // 2 and 2 to 3; scaling each width by itself would give 2 and 2, and they would overlap.
        const int64_t left = scaled(r.left, sx), right = scaled(int64_t(r.left) + w, sx);
        const int64_t top = scaled(r.top, sy), bottom = scaled(int64_t(r.top) + h, sy);
        // The lower edge of the rectangle is measured from the bottom of the drawable: bottom =
        // 720 in a drawable 1440 high gives y = 720.
        glScissorIndexed(i, gl(left), gl(m_windowHeight - bottom), gl(right - left), gl(bottom - top));
    }
}

// Keeps the name last bound for drawing to skip repeated binds. The other transfers here use named
// framebuffers or the read binding, so the remembered name stays true; a direct bind of the draw
// framebuffer elsewhere would break it. The value ~0u means nothing was bound yet, and that first
// bind is not counted as a switch.
void ContextImpl::BindDrawFramebuffer(GLuint framebuffer) {
    if (framebuffer == m_drawFramebuffer) return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    if (m_drawFramebuffer != ~0u) ++g_GLCounts.framebufferSwitches;
    m_drawFramebuffer = framebuffer;
}

// Turns the bound views into a framebuffer and sets m_targetsValid, which PrepareDraw and the
// clears rely on. The key is made of the serials of the colour views, with the depth view in entry
// 8 and 0 for an empty slot.
void ContextImpl::ApplyTargets() {
    DeviceShared::TargetKey key{};
    bool any = false;
    for (UINT i = 0; i < kColourTargets; ++i) {
        key[i] = m_targets[i] ? m_targets[i]->Serial() : 0;
        any |= key[i] != 0;
    }
    key[8] = m_depthTarget ? m_depthTarget->Serial() : 0;
    any |= key[8] != 0;
    // Set to false before the checks, so every early return below leaves draws refused until a
    // later call succeeds.
    m_targetsValid = false;
    if (!any) return;
    // A window's drawable is drawn to alone, as the default framebuffer of the context current on it.
    const bool window = m_targets[0] && m_targets[0]->texture->window;
    if (window) {
        TextureImpl* t = m_targets[0]->texture.Get();
        // Framebuffer 0 cannot be combined with textures as further attachments, so a window's
        // buffer allows neither a depth view nor a second colour view beside it.
        bool alone = !m_depthTarget;
        for (UINT i = 1; i < kColourTargets; ++i) alone &= !m_targets[i];
        if (!alone || m_shared->gl->Window() != t->window) {
            Layer_DebugError(m_shared->gl.get(), "OMSetRenderTargets: a window's buffer is bound alone, on its window");
            return;
        }
        SDL_GL_GetDrawableSize(t->window, &m_windowWidth, &m_windowHeight);
        // ApplyViewports and ApplyScissors divide by these sizes; at least 1 keeps the division
        // defined.
        m_windowBufferWidth = std::max(1u, t->desc.Width);
        m_windowBufferHeight = std::max(1u, t->desc.Height);
    }
    if (window != m_windowTarget) {
        // The first memory row on top for textures; for a window, whose first row is its bottom one, y up.
        glClipControl(window ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        m_windowTarget = window;
    }
    if (window) {
        // The drawable may have been resized since it was last bound, and the scales depend on its
        // size. PrepareDraw calls this before it looks at the viewport and scissor marks, so they
        // take effect in the same draw; after a clear they wait for the next one.
        m_dirty |= kDirtyViewports | kDirtyScissors;
        BindDrawFramebuffer(0);
        m_targetsValid = true;
        return;
    }
    // Framebuffers are kept by key in the shared state together with the result of the
    // completeness check. A set that does not fit together is thus reported when it is first
    // built, while later uses find the stored refusal.
    auto found = m_shared->framebuffers.find(key);
    if (found == m_shared->framebuffers.end()) {
        GLuint fb = 0;
        glCreateFramebuffers(1, &fb);
        GLenum buffers[kColourTargets];
        // An unused slot is written as GL_NONE rather than left out, so shader output i still
        // reaches target i. Views in slots 0 and 2 give attachment 0, none, attachment 2 and then
        // none to the end.
        for (UINT i = 0; i < kColourTargets; ++i) {
            buffers[i] = GL_NONE;
            if (!m_targets[i]) continue;
            glNamedFramebufferTexture(fb, GL_COLOR_ATTACHMENT0 + i, m_targets[i]->texture->name,
                                      GLint(m_targets[i]->level));
            buffers[i] = GL_COLOR_ATTACHMENT0 + i;
        }
        if (m_depthTarget)
            glNamedFramebufferTexture(fb, GL_DEPTH_STENCIL_ATTACHMENT, m_depthTarget->texture->name,
                                      GLint(m_depthTarget->level));
        glNamedFramebufferDrawBuffers(fb, kColourTargets, buffers);
        bool complete = glCheckNamedFramebufferStatus(fb, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!complete) Layer_DebugError(m_shared->gl.get(), "OMSetRenderTargets: the views cannot be bound together");
        found = m_shared->framebuffers.emplace(key, DeviceShared::Framebuffer{fb, complete}).first;
    }
    // An incomplete framebuffer is bound as well, but m_targetsValid is then false, which keeps
    // PrepareDraw from drawing to it and the clears from using it as the bound one.
    BindDrawFramebuffer(found->second.name);
    m_targetsValid = found->second.complete;
}

void ContextImpl::ApplyBlend() {
    const D3D11_BLEND_DESC& d = m_blend ? m_blend->desc : kDefaultBlend;
    if (d.AlphaToCoverageEnable) glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    else glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    // The same settings in two forms. The calls without an index set every draw buffer at once,
    // which is what D3D means when independent blending is off and entry 0 counts for all; the
    // indexed calls touch target i alone.
    auto apply = [](GLuint i, const D3D11_RENDER_TARGET_BLEND_DESC& t, bool all) {
        const uint8_t m = t.RenderTargetWriteMask;
        if (all) {
            if (t.BlendEnable) {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(Blend(t.SrcBlend), Blend(t.DestBlend), Blend(t.SrcBlendAlpha),
                                    Blend(t.DestBlendAlpha));
                glBlendEquationSeparate(BlendOp(t.BlendOp), BlendOp(t.BlendOpAlpha));
            } else {
                glDisable(GL_BLEND);
            }
            // The write mask has red in bit 0, green in bit 1, blue in bit 2 and alpha in bit 3,
            // so a mask of 7 writes the colour and keeps the alpha.
            glColorMask(m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
            return;
        }
        if (t.BlendEnable) {
            glEnablei(GL_BLEND, i);
            glBlendFuncSeparatei(i, Blend(t.SrcBlend), Blend(t.DestBlend), Blend(t.SrcBlendAlpha),
                                 Blend(t.DestBlendAlpha));
            glBlendEquationSeparatei(i, BlendOp(t.BlendOp), BlendOp(t.BlendOpAlpha));
        } else {
            glDisablei(GL_BLEND, i);
        }
        glColorMaski(i, m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
    };
    if (d.IndependentBlendEnable)
        for (GLuint i = 0; i < kColourTargets; ++i) apply(i, d.RenderTarget[i], false);
    else
        apply(0, d.RenderTarget[0], true);
    glBlendColor(m_blendFactor[0], m_blendFactor[1], m_blendFactor[2], m_blendFactor[3]);
    // The default mask lets every sample through, which is the same as having the test off. Word 0
    // of GL's sample mask holds the first 32 samples, as many as the D3D mask has bits.
    if (m_sampleMask != D3D11_DEFAULT_SAMPLE_MASK) {
        glEnable(GL_SAMPLE_MASK);
        glSampleMaski(0, m_sampleMask);
    } else {
        glDisable(GL_SAMPLE_MASK);
    }
}

void ContextImpl::ApplyDepthStencil() {
    const D3D11_DEPTH_STENCIL_DESC& d = m_depth ? m_depth->desc : kDefaultDepth;
    if (d.DepthEnable) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(Comparison(d.DepthFunc));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Set even when the test is off: GL writes no depth while GL_DEPTH_TEST is disabled, and D3D
    // does not either, so the mask has no effect then.
    glDepthMask(d.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL ? GL_TRUE : GL_FALSE);
    if (d.StencilEnable) {
        glEnable(GL_STENCIL_TEST);
        // Only the low 8 bits of the reference count. A reference of 0x101 becomes 1 here, whereas
        // GL itself would clamp it to 255 for an 8-bit stencil buffer.
        const GLint ref = GLint(m_stencilRef & 0xFF);
        // Which triangles are GL_FRONT is decided by glFrontFace in ApplyRasterizer, so the front
        // and back settings here follow the winding set there.
        glStencilFuncSeparate(GL_FRONT, Comparison(d.FrontFace.StencilFunc), ref, d.StencilReadMask);
        glStencilFuncSeparate(GL_BACK, Comparison(d.BackFace.StencilFunc), ref, d.StencilReadMask);
        glStencilOpSeparate(GL_FRONT, StencilOp(d.FrontFace.StencilFailOp), StencilOp(d.FrontFace.StencilDepthFailOp),
                            StencilOp(d.FrontFace.StencilPassOp));
        glStencilOpSeparate(GL_BACK, StencilOp(d.BackFace.StencilFailOp), StencilOp(d.BackFace.StencilDepthFailOp),
                            StencilOp(d.BackFace.StencilPassOp));
        glStencilMask(d.StencilWriteMask);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
}

void ContextImpl::ApplyRasterizer() {
    const D3D11_RASTERIZER_DESC& d = m_raster ? m_raster->desc : kDefaultRaster;
    glPolygonMode(GL_FRONT_AND_BACK, d.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL);
    if (d.CullMode == D3D11_CULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(d.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
    }
    glFrontFace(d.FrontCounterClockwise ? kCounterClockwiseOnScreen : kClockwiseOnScreen);
    // The two switches have opposite senses: GL_DEPTH_CLAMP turns clipping at the near and far
    // planes off, so it is enabled exactly when depth clipping is not wanted.
    if (d.DepthClipEnable) glDisable(GL_DEPTH_CLAMP);
    else glEnable(GL_DEPTH_CLAMP);
    if (d.ScissorEnable) glEnable(GL_SCISSOR_TEST);
    else glDisable(GL_SCISSOR_TEST);
    // D3D's slope-scaled bias is GL's factor and its constant bias is GL's units, hence the
    // swapped order of the arguments. The line offset is enabled too because wireframe fill is
    // drawn with GL_LINE polygons. A clamp of 0 means no clamp in both APIs.
    if (d.DepthBias != 0 || d.SlopeScaledDepthBias != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffsetClamp(d.SlopeScaledDepthBias, float(d.DepthBias), d.DepthBiasClamp);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
    }
}

// Brings GL in line with the bound D3D state, group by group. Targets come first, as they can mark
// viewports and scissors; the program comes before the vertex input, as its attributes decide the
// formats. When it returns false the remaining marks are kept, so the next draw tries them again.
bool ContextImpl::PrepareDraw() {
    const GLContext* gl = m_shared->gl.get();
    if (m_shared->Removed()) return false;
    if (!m_vs) {
        Layer_DebugError(gl, "Draw: no vertex shader is set");
        return false;
    }
    m_shared->Use();
    if (m_dirty & kDirtyTargets) ApplyTargets();
    if (!m_targetsValid) return false;
    if (m_dirty & kDirtyProgram) {
        // The pair is packed into one key, vertex serial in the upper half and pixel serial in the
        // lower, with 0 for no pixel shader: serials 5 and 9 give 0x0000000500000009.
        const uint64_t key = (uint64_t(m_vs->Serial()) << 32) | (m_ps ? m_ps->Serial() : 0u);
        auto found = m_shared->programs.find(key);
        if (found == m_shared->programs.end()) {
            DeviceShared::Program p;
            p.serial = m_shared->Serial();
            p.name = glCreateProgram();
            glAttachShader(p.name, m_vs->name);
            // Compiled programs link by semantic: the pixel program's inputs may first move to the vertex
            // program's output registers.
            const GLuint pixel = m_ps ? m_ps->LinkedWith(m_vs.Get()) : 0;
            if (pixel) glAttachShader(p.name, pixel);
            GLint ok = 0;
            // Without a pixel shader the vertex shader is linked alone. When there is one but it
            // could not be fitted to the vertex outputs, linking is skipped and ok stays 0, which
            // leads to the first message below.
            if (!m_ps || pixel) {
                glLinkProgram(p.name);
                glGetProgramiv(p.name, GL_LINK_STATUS, &ok);
            }
            if (!ok && m_ps && !pixel) {
                Layer_DebugError(gl, "Draw: the pixel program cannot be linked to the vertex program's outputs");
                glDeleteProgram(p.name);
                p.name = 0;
            } else if (!ok) {
                char log[2048];
                glGetProgramInfoLog(p.name, sizeof log, nullptr, log);
                Layer_DebugError(gl, "Draw: the vertex and pixel programs do not link: %s", log);
                glDeleteProgram(p.name);
                p.name = 0;
            } else if (m_vs->dxbc) {
                // A compiled program's inputs sit at their registers; system values are no attributes.
                for (const DXBCElement& e : m_vs->dxbc->inputs)
                    if (e.systemValue == 0)
                        p.attributes.push_back(DeviceShared::Attribute{e.semantic, e.index, GLint(e.reg),
                                                                       e.componentType != 3});
            } else {
                // A program without compiled register data is asked for its attributes after
                // linking. Attributes the linker removed are not listed, so the layout is not
                // required to supply them.
                GLint count = 0;
                glGetProgramiv(p.name, GL_ACTIVE_ATTRIBUTES, &count);
                for (GLint i = 0; i < count; ++i) {
                    char name[256];
                    GLsizei length = 0;
                    GLint size = 0;
                    GLenum type = 0;
                    glGetActiveAttrib(p.name, GLuint(i), sizeof name, &length, &size, &type, name);
                    // Built-in inputs such as gl_VertexID are filled by GL and have no location to
                    // bind.
                    if (std::strncmp(name, "gl_", 3) == 0) continue;
                    DeviceShared::Attribute a;
                    // The name is split into semantic and index at its trailing digits: texcoord12
                    // becomes TEXCOORD with index 12, and position, which has no digits, becomes
                    // POSITION with index 0. The upper case form is what gets compared with the
                    // layout's semantics.
                    size_t end = std::strlen(name);
                    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
                    a.semantic.assign(name, end);
                    for (char& c : a.semantic) c = char(std::toupper(static_cast<unsigned char>(c)));
                    a.index = name[end] ? uint32_t(std::strtoul(name + end, nullptr, 10)) : 0;
                    a.location = glGetAttribLocation(p.name, name);
                    // The vector types with 2 to 4 components have consecutive values in GL for
                    // each signedness, so a range test covers them.
                    a.integer = type == GL_INT || type == GL_UNSIGNED_INT ||
                                (type >= GL_INT_VEC2 && type <= GL_INT_VEC4) ||
                                (type >= GL_UNSIGNED_INT_VEC2 && type <= GL_UNSIGNED_INT_VEC4);
                    p.attributes.push_back(a);
                }
            }
            // A failed pair is stored too, with program name 0. It is therefore not linked and
            // reported again at each draw; the test of the name after this block refuses those
            // draws.
            found = m_shared->programs.emplace(key, std::move(p)).first;
        }
        m_program = &found->second;
        glUseProgram(m_program->name);
        m_dirty &= ~uint32_t(kDirtyProgram);
    }
    if (!m_program || !m_program->name) return false;
    const GLuint vao = m_shared->vertexArray;
    // The attribute setup depends on both the layout and the program, so it is redone when either
    // serial changes, the layout in the upper half and the program in the lower. This key, and not
    // a dirty mark, decides whether the block below runs.
    const uint64_t inputKey = (uint64_t(m_layout ? m_layout->Serial() : 0u) << 32) | m_program->serial;
    if (inputKey != m_inputKey) {
        // One vertex array serves all layouts, so the attributes enabled for the previous pair
        // must be switched off first; a leftover one would go on reading from a slot the new
        // layout may not fill.
        for (GLint location : m_enabledAttributes) glDisableVertexArrayAttrib(vao, GLuint(location));
        m_enabledAttributes.clear();
        for (const DeviceShared::Attribute& a : m_program->attributes) {
            const InputLayoutImpl::Element* e = nullptr;
            if (m_layout)
                for (const InputLayoutImpl::Element& candidate : m_layout->elements)
                    if (candidate.semantic == a.semantic && candidate.index == a.index) e = &candidate;
            // A missing element is reported and skipped, and the draw goes on. The attribute stays
            // disabled, so the shader reads GL's constant value for it instead of a buffer.
            if (!e || a.location < 0) {
                Layer_DebugError(gl, "Draw: the input layout has no element for %s%u", a.semantic.c_str(), a.index);
                continue;
            }
            const GLuint location = GLuint(a.location);
            // Integer inputs need the integer form of the call; the other one converts the values
            // to floating point on the way.
            if (a.integer)
                glVertexArrayAttribIFormat(vao, location, e->format->components, e->format->attributeType, e->offset);
            else
                glVertexArrayAttribFormat(vao, location, e->format->components, e->format->attributeType,
                                          e->format->normalised ? GL_TRUE : GL_FALSE, e->offset);
            glVertexArrayAttribBinding(vao, location, e->slot);
            // The divisor is state of the buffer slot and not of the attribute, so elements that
            // share a slot need the same divisor: the last one set here holds for the slot.
            glVertexArrayBindingDivisor(vao, e->slot, e->divisor);
            glEnableVertexArrayAttrib(vao, location);
            m_enabledAttributes.push_back(a.location);
        }
        m_inputKey = inputKey;
    }
    if (m_dirty & kDirtyBuffers) {
        for (UINT i = 0; i < kVertexBufferSlots; ++i) {
            const VertexBinding& b = m_vertexBuffers[i];
            const GLuint name = b.buffer ? b.buffer->name : 0;
            // IASetVertexBuffers marks the group on every call, so this comparison is what saves
            // the GL calls. It looks at the GL name and not at the object, which is how the new
            // storage of a discarded buffer is noticed.
            if (name == m_appliedVertexBuffers[i] && GLintptr(b.offset) == m_appliedVertexOffsets[i] &&
                GLsizei(b.stride) == m_appliedVertexStrides[i])
                continue;
            glVertexArrayVertexBuffer(vao, i, name, GLintptr(b.offset), GLsizei(b.stride));
            m_appliedVertexBuffers[i] = name;
            m_appliedVertexOffsets[i] = GLintptr(b.offset);
            m_appliedVertexStrides[i] = GLsizei(b.stride);
        }
    }
    // The index buffer is part of the vertex array in GL. The offset is left out on purpose:
    // DrawIndexed passes it with the draw.
    if (m_dirty & kDirtyIndex) {
        const GLuint name = m_indexBuffer ? m_indexBuffer->name : 0;
        if (name != m_appliedIndexBuffer) glVertexArrayElementBuffer(vao, name);
        m_appliedIndexBuffer = name;
    }
    if (m_dirty & kDirtyBlend) ApplyBlend();
    if (m_dirty & kDirtyDepth) ApplyDepthStencil();
    if (m_dirty & kDirtyRaster) ApplyRasterizer();
    if (m_dirty & kDirtyViewports) ApplyViewports();
    if (m_dirty & kDirtyScissors) ApplyScissors();
    m_dirty = 0;
    return true;
}

// The checks common to both draws. An empty draw is turned away before any state is applied, so
// the marks stay for the next real one.
bool ContextImpl::PrepareDrawCall(UINT count, GLenum* mode) {
    if (!Topology(m_topology, mode)) {
        Layer_DebugError(m_shared->gl.get(), "Draw: no primitive topology is set");
        return false;
    }
    if (count == 0 || !PrepareDraw()) return false;
    // The depth texture is told of the write without a look at the depth state, so a draw that has
    // depth writes off counts as well. This errs towards repeating a clear rather than leaving one
    // out.
    if (m_depthTarget) m_depthTarget->texture->Written();
    // The dynamic buffers drawn from belong to this frame: a discard waits for its end.
    for (const VertexBinding& b : m_vertexBuffers)
        if (b.buffer && b.buffer->persistent) b.buffer->storages[b.buffer->current].drawnInFrame = m_frame;
    // The mark goes to the storage in use at this moment. Discard reads it to decide whether that
    // storage may be handed out again; a mark of 0 means nothing drew from it.
    if (m_indexBuffer && m_indexBuffer->persistent)
        m_indexBuffer->storages[m_indexBuffer->current].drawnInFrame = m_frame;
    return true;
}

void ContextImpl::Draw(UINT vertexCount, UINT startVertex) {
    GLenum mode;
    if (PrepareDrawCall(vertexCount, &mode)) glDrawArrays(mode, GLint(startVertex), GLsizei(vertexCount));
}

void ContextImpl::DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) {
    if (!m_indexBuffer || (m_indexFormat != DXGI_FORMAT_R16_UINT && m_indexFormat != DXGI_FORMAT_R32_UINT)) {
        Layer_DebugError(m_shared->gl.get(), "DrawIndexed: no index buffer of 16- or 32-bit indices is set");
        return;
    }
    GLenum mode;
    if (!PrepareDrawCall(indexCount, &mode)) return;
    const bool wide = m_indexFormat == DXGI_FORMAT_R32_UINT;
    // GL takes the position as a byte offset in the form of a pointer. With a buffer offset of 64,
    // 16-bit indices and startIndex = 6 it is 64 + 6 * 2 = 76.
    const uintptr_t at = uintptr_t(m_indexOffset) + uintptr_t(startIndex) * (wide ? 4u : 2u);
    glDrawElementsBaseVertex(mode, GLsizei(indexCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(at), baseVertex);
}

// Tells whether the GPU has finished everything drawn in a frame; with wait set it returns only
// once that is so or the wait has failed. Frame 0 is the mark of a storage no draw used, so it is
// done by definition.
bool ContextImpl::FrameDone(uint64_t frame, bool wait) {
    if (frame == 0) return true;
    // Fences signal in order: the first one at or after the frame covers it.
    GLsync sync = nullptr;
    for (const FrameFence& f : m_fences)
        if (f.frame >= frame) {
            sync = f.sync;
            break;
        }
    if (!sync) {
        if (!wait) return false;
        // A frame still being drawn: everything drawn so far is fenced now.
        EndFrame();
        // EndFrame has just added a fence for the current frame number, so the list is not empty
        // and its last entry covers the frame asked for.
        sync = m_fences.back().sync;
    }
    // A look without waiting flushes nothing (a flush would cut the scene being drawn in two).
    const GLbitfield flags = wait ? GL_SYNC_FLUSH_COMMANDS_BIT : 0;
    // The timeout is in nanoseconds, so a wait lasts up to a second at a time and the loop repeats
    // it for as long as needed.
    const GLuint64 timeout = wait ? GLuint64(1000000000) : 0;
    for (;;) {
        const GLenum r = glClientWaitSync(sync, flags, timeout);
        // A failed wait counts as done. The loop would otherwise never end, since a wait that
        // failed once would be likely to fail again.
        if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED || r == GL_WAIT_FAILED) return true;
        if (!wait) return false;
    }
}

// Gives a dynamic buffer memory the GPU is not reading, so the caller can fill it while earlier
// draws still use the old contents. It prefers, in this order, the present storage, another idle
// one, a new one, and last the one that becomes free soonest, which is the only case that waits.
bool ContextImpl::Discard(BufferImpl* b) {
    m_shared->Use();
    // The storage the buffer has: kept when nothing drew from it since it was taken; otherwise another whose
    // draws are done, a new one while there are few, else the oldest once its frame is done.
    constexpr size_t kMostStorages = 3;
    if (b->storages[b->current].drawnInFrame == 0) return true;
    // The size of the list stands for no choice yet; the loop ends at the first idle storage. The
    // check does not wait.
    size_t chosen = b->storages.size();
    for (size_t i = 0; i < b->storages.size() && chosen == b->storages.size(); ++i)
        if (i != b->current && FrameDone(b->storages[i].drawnInFrame, false)) chosen = i;
    if (chosen == b->storages.size()) {
        // AddStorage makes the storage it adds the current one, which is why the choice is read
        // back from current. If it fails, the branch below reuses an existing storage instead.
        if (b->storages.size() < kMostStorages && b->AddStorage()) {
            chosen = b->current;
        } else {
            // The search starts at the neighbour of the current storage and moves to any with an
            // older mark. With marks 5, 3 and 4 and storage 0 current, it picks storage 1 and
            // waits for frame 3. With a single storage the sum wraps to 0 and the buffer waits for
            // itself.
            chosen = (b->current + 1) % b->storages.size();
            for (size_t i = 0; i < b->storages.size(); ++i)
                if (b->storages[i].drawnInFrame < b->storages[chosen].drawnInFrame) chosen = i;
            FrameDone(b->storages[chosen].drawnInFrame, true);
        }
    }
    BufferImpl::Storage& s = b->storages[chosen];
    // The mark is cleared so that a second discard without a draw in between keeps this storage.
    // The name and the memory pointer in the buffer are copies of the storage's and must change
    // together with current, or draws and writes would go to different memory.
    s.drawnInFrame = 0;
    b->current = chosen;
    b->name = s.name;
    b->persistent = s.memory;
    // Bindings follow the buffer to its new storage.
    m_dirty |= kDirtyBuffers | kDirtyIndex;
    // Uniform buffers are bound directly and not through a dirty mark, so each slot of either
    // stage that holds this buffer is bound again here.
    for (UINT i = 0; i < kConstantBufferSlots; ++i) {
        if (m_vsBuffers[i].Get() == b) glBindBufferBase(GL_UNIFORM_BUFFER, i, b->name);
        if (m_psBuffers[i].Get() == b) glBindBufferBase(GL_UNIFORM_BUFFER, kPixelBlockBase + i, b->name);
    }
    return true;
}

// Puts a fence behind everything drawn so far and moves on to the next number. FrameDone also
// calls it in mid-frame when it has to wait for current draws, so a number here is a stretch
// between two fences and not always a whole picture.
void ContextImpl::EndFrame() {
    // Fences older than the last few frames are waited for by nobody: a buffer's frame is at most that old
    // before its discard finds the fence signalled or missing.
    constexpr size_t kKeptFences = 4;
    m_fences.push_back(FrameFence{m_frame, glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)});
    // Once the fence of frame 1 is dropped on adding that of frame 5, a question about frame 1 is
    // answered by the fence of frame 2. That one signals no earlier, so the answer can be late but
    // not wrong.
    if (m_fences.size() > kKeptFences) {
        glDeleteSync(m_fences.front().sync);
        m_fences.erase(m_fences.begin());
    }
    ++m_frame;
}

// Staging resources give their plain memory and dynamic buffers a pointer into their mapped
// storage; other usages are refused. The result is cleared first, so a failed call leaves a null
// pointer behind.
HRESULT ContextImpl::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT,
                         D3D11_MAPPED_SUBRESOURCE* mapped) {
    if (!mapped) return E_INVALIDARG;
    *mapped = D3D11_MAPPED_SUBRESOURCE{nullptr, 0, 0};
    if (m_shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
    // Everything but a pure read counts as writing, including discard and no-overwrite.
    const bool writes = type != D3D11_MAP_READ;
    if (BufferImpl* b = AsBuffer(resource)) {
        // A buffer has one subresource and can be mapped once at a time.
        if (subresource != 0 || b->mapped) return E_INVALIDARG;
        if (b->desc.Usage == D3D11_USAGE_STAGING) {
            // The map types are ordered, with discard and no-overwrite after read-write, so the
            // first test shuts those two out for staging memory. The other two require the CPU
            // access flag for each direction asked for.
            if (type > D3D11_MAP_READ_WRITE || (reads && !(b->desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ)) ||
                (writes && !(b->desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE)))
                return E_INVALIDARG;
            mapped->pData = b->memory.data();
        } else if (b->desc.Usage == D3D11_USAGE_DYNAMIC) {
            if (type != D3D11_MAP_WRITE_DISCARD && type != D3D11_MAP_WRITE_NO_OVERWRITE) return E_INVALIDARG;
            // Discard may move the buffer to another storage, so it has to run before the pointer
            // is read. No-overwrite takes the present storage without waiting; it is up to the
            // caller to leave alone what earlier draws still read.
            if (type == D3D11_MAP_WRITE_DISCARD && !Discard(b)) return E_OUTOFMEMORY;
            mapped->pData = b->persistent;
        } else {
            return E_INVALIDARG;
        }
        b->mapped = true;
        mapped->RowPitch = mapped->DepthPitch = b->desc.ByteWidth;
        return S_OK;
    }
    TextureImpl* t = AsTexture(resource);
    // Each level has a bit in mappedLevels, so different levels can be mapped at the same time but
    // one level not twice. The level is checked against the mip count before it is used as a
    // shift.
    if (!t || t->desc.Usage != D3D11_USAGE_STAGING || subresource >= t->desc.MipLevels ||
        (t->mappedLevels & (1u << subresource)) || type > D3D11_MAP_READ_WRITE ||
        (reads && !(t->desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ)) ||
        (writes && !(t->desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE)))
        return E_INVALIDARG;
    t->mappedLevels |= 1u << subresource;
    // No wait is needed here: copies into a staging texture have already filled this memory when
    // CopySubresourceRegion returns.
    mapped->pData = t->memory.data() + t->levelOffset[subresource];
    mapped->RowPitch = GL_RowPitch(t->format, t->LevelWidth(subresource));
    mapped->DepthPitch = mapped->RowPitch * GL_RowCount(t->format, t->LevelHeight(subresource));
    return S_OK;
}

// Nothing is uploaded at this point. What was written into staging memory is picked up by the next
// copy from it, and dynamic storage is written directly through its lasting mapping.
void ContextImpl::Unmap(ID3D11Resource* resource, UINT subresource) {
    if (BufferImpl* b = AsBuffer(resource)) {
        // Dynamic storages stay mapped; staging buffers are plain memory.
        b->mapped = false;
        return;
    }
    // Levels from 32 up are skipped because shifting a 32-bit value that far is undefined.
    if (TextureImpl* t = AsTexture(resource))
        if (subresource < 32) t->mappedLevels &= ~(1u << subresource);
}

// Buffers, copies into a window and copies between textures are handled in turn. A resource with
// GL name 0 that is no window keeps its contents in CPU memory, and the names on both sides choose
// the transfer. Errors are reported to the debug layer and leave the destination's contents as
// they were.
void ContextImpl::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                                        UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                        const D3D11_BOX* box) {
    const GLContext* gl = m_shared->gl.get();
    m_shared->Use();
    BufferImpl *db = AsBuffer(destination), *sb = AsBuffer(source);
    if (db && sb) {
        const UINT left = box ? box->left : 0, right = box ? box->right : sb->desc.ByteWidth;
        if (right <= left || right > sb->desc.ByteWidth || x + (right - left) > db->desc.ByteWidth) {
            Layer_DebugError(gl, "CopySubresourceRegion: the range lies outside a buffer");
            return;
        }
        const UINT n = right - left;
        // memmove is used because source and destination can be the same staging buffer with
        // overlapping ranges.
        if (!sb->name && !db->name) std::memmove(db->memory.data() + x, sb->memory.data() + left, n);
        else if (!sb->name) glNamedBufferSubData(db->name, x, n, sb->memory.data() + left);
        else if (!db->name) glGetNamedBufferSubData(sb->name, left, n, db->memory.data() + x);
        else glCopyNamedBufferSubData(sb->name, db->name, left, x, n);
        return;
    }
    TextureImpl *dt = AsTexture(destination), *st = AsTexture(source);
    if (dt) dt->Written();
    if (dt && st && dt->window && st->name) {
        CopyIntoWindow(dt, x, y, st, sourceSubresource, box);
        return;
    }
    // A window's drawable is read into staging memory only, and written from a texture.
    if (dt && st && (dt->window || (st->window && (dt->name || st->Shared()->gl->Window() != st->window)))) {
        Layer_DebugError(gl, "CopySubresourceRegion: a window's buffer is only read, into a staging texture");
        return;
    }
    // Nothing is converted in a copy, so internal format, kind and sample count must agree. z has
    // to be 0, as the textures are two-dimensional.
    if (!dt || !st || z != 0 || destinationSubresource >= dt->desc.MipLevels ||
        sourceSubresource >= st->desc.MipLevels || dt->format->internal != st->format->internal ||
        dt->format->kind != st->format->kind || dt->desc.SampleDesc.Count != st->desc.SampleDesc.Count) {
        Layer_DebugError(gl, "CopySubresourceRegion: the resources cannot be copied into each other");
        return;
    }
    const UINT sl = sourceSubresource, dl = destinationSubresource;
    const UINT left = box ? box->left : 0, top = box ? box->top : 0;
    const UINT right = box ? box->right : st->LevelWidth(sl), bottom = box ? box->bottom : st->LevelHeight(sl);
    // The first tests ensure that the differences used in the last two are positive. Regions are
    // refused as a whole and not trimmed.
    if (right <= left || bottom <= top || right > st->LevelWidth(sl) || bottom > st->LevelHeight(sl) ||
        x + (right - left) > dt->LevelWidth(dl) || y + (bottom - top) > dt->LevelHeight(dl)) {
        Layer_DebugError(gl, "CopySubresourceRegion: the region lies outside a texture");
        return;
    }
    const UINT w = right - left, h = bottom - top;
    // The branches cover memory to memory, memory to GL, GL or window to memory, and GL to GL. The
    // window tests keep a drawable out of the memory branches, so it reaches Texture_Download,
    // which reads it.
    if (!st->name && !dt->name && !st->window) {
        const uint32_t rowBytes = GL_RowPitch(st->format, w), rows = GL_RowCount(st->format, h);
        // Source and destination levels have their own pitches while only the region's bytes are
        // moved. For 16 texels of 4 bytes between levels 256 and 64 texels wide, 64 bytes are
        // copied per row, with steps of 1024 and 256.
        const uint32_t sp = GL_RowPitch(st->format, st->LevelWidth(sl)),
                       dp = GL_RowPitch(dt->format, dt->LevelWidth(dl));
        for (uint32_t r = 0; r < rows; ++r)
            std::memmove(dt->memory.data() + StagingOffset(dt, dl, x, y) + size_t(r) * dp,
                         st->memory.data() + StagingOffset(st, sl, left, top) + size_t(r) * sp, rowBytes);
    } else if (!st->name && !st->window) {
        Texture_Upload(dt, dl, x, y, w, h, st->memory.data() + StagingOffset(st, sl, left, top),
                       GL_RowPitch(st->format, st->LevelWidth(sl)));
    } else if (!dt->name) {
        if (st->Multisampled()) {
            Layer_DebugError(gl, "CopySubresourceRegion: a multisampled texture is resolved before it is read");
            return;
        }
        Texture_Download(st, sl, left, top, w, h, dt->memory.data() + StagingOffset(dt, dl, x, y),
                         GL_RowPitch(dt->format, dt->LevelWidth(dl)));
    } else {
        // The texels are copied as they are, without a framebuffer, so scissor and write masks do
        // not affect it and WithWritesOpen is not needed.
        glCopyImageSubData(st->name, st->Target(), GLint(sl), GLint(left), GLint(top), 0, dt->name, dt->Target(),
                           GLint(dl), GLint(x), GLint(y), 0, GLsizei(w), GLsizei(h), 1);
    }
}

// The drawable's rows run bottom to top: the box goes in mirrored, through a blit from the texture.
void ContextImpl::CopyIntoWindow(TextureImpl* window, UINT x, UINT y, TextureImpl* source, UINT level,
                                 const D3D11_BOX* box) {
    const GLContext* gl = m_shared->gl.get();
    int w = 0, h = 0;
    // On any window but the current one, w and h stay 0 and the size test below refuses the copy.
    if (gl->Window() == window->window) SDL_GL_GetDrawableSize(window->window, &w, &h);
    const UINT left = box ? box->left : 0, top = box ? box->top : 0;
    const UINT right = box ? box->right : source->LevelWidth(level);
    const UINT bottom = box ? box->bottom : source->LevelHeight(level);
    // The drawable is written one to one only: it has the buffer's size, and the texels are plain colour.
    if (w != int(window->desc.Width) || h != int(window->desc.Height) || source->Multisampled() ||
        source->format->kind != FormatKind::Colour || source->format->integer || level >= source->desc.MipLevels ||
        right <= left || bottom <= top || right > source->LevelWidth(level) || bottom > source->LevelHeight(level) ||
        x + (right - left) > UINT(w) || y + (bottom - top) > UINT(h)) {
        Layer_DebugError(gl, "CopySubresourceRegion: the texture cannot be copied into the window's buffer");
        return;
    }
    const GLuint read = m_shared->blitRead;
    glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, source->name, GLint(level));
    glNamedFramebufferReadBuffer(read, GL_COLOR_ATTACHMENT0);
    // The destination's y runs from high to low, which makes the blit flip the picture. In a
    // drawable 720 high, a region at y = 100 of 50 rows goes from y0 = 620 to y1 = 570, so its
    // first row ends up at the top.
    const GLint x0 = GLint(x), x1 = GLint(x + right - left), y0 = h - GLint(y), y1 = h - GLint(y + bottom - top);
    WithWritesOpen([&] {
        glBlitNamedFramebuffer(read, 0, GLint(left), GLint(top), GLint(right), GLint(bottom), x0, y0, x1, y1,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
    });
    // The read framebuffer is shared by such blits. The texture is detached again because an
    // attachment would keep its memory alive after the texture is deleted.
    glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, 0, 0);
}

// A buffer is copied whole to the start of the destination, which may be larger. Textures must
// agree in size and number of levels and are copied level by level; format and sample count are
// checked by CopySubresourceRegion.
void ContextImpl::CopyResource(ID3D11Resource* destination, ID3D11Resource* source) {
    if (BufferImpl* b = AsBuffer(source)) {
        CopySubresourceRegion(destination, 0, 0, 0, 0, source, 0, nullptr);
        (void)b;
        return;
    }
    TextureImpl *dt = AsTexture(destination), *st = AsTexture(source);
    if (!dt || !st || dt->desc.Width != st->desc.Width || dt->desc.Height != st->desc.Height ||
        dt->desc.MipLevels != st->desc.MipLevels) {
        Layer_DebugError(m_shared->gl.get(), "CopyResource: the resources differ in size");
        return;
    }
    for (UINT level = 0; level < st->desc.MipLevels; ++level)
        CopySubresourceRegion(destination, level, 0, 0, 0, source, level, nullptr);
}

void ContextImpl::UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box,
                                    const void* data, UINT rowPitch, UINT) {
    const GLContext* gl = m_shared->gl.get();
    if (!data) return;
    m_shared->Use();
    if (BufferImpl* b = AsBuffer(destination)) {
        // Dynamic buffers are written through Map, where Discard keeps them apart from running
        // draws, and are refused here.
        if (b->desc.Usage != D3D11_USAGE_DEFAULT && b->desc.Usage != D3D11_USAGE_STAGING) {
            Layer_DebugError(gl, "UpdateSubresource: the buffer is not of default usage");
            return;
        }
        if (box && (b->desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER)) {
            Layer_DebugError(gl, "UpdateSubresource: a constant buffer is written whole");
            return;
        }
        // For a buffer the box's left and right are byte positions. The data starts at the first
        // byte of the box, so the source pointer is not moved by left.
        const UINT left = box ? box->left : 0, right = box ? box->right : b->desc.ByteWidth;
        if (right <= left || right > b->desc.ByteWidth) return;
        if (b->name) glNamedBufferSubData(b->name, left, right - left, data);
        else std::memcpy(b->memory.data() + left, data, right - left);
        return;
    }
    TextureImpl* t = AsTexture(destination);
    if (t) t->Written();
    // A window's buffer, a multisampled texture and any usage other than default or staging are
    // refused.
    if (!t || t->window || subresource >= t->desc.MipLevels || t->Multisampled() ||
        (t->desc.Usage != D3D11_USAGE_DEFAULT && t->desc.Usage != D3D11_USAGE_STAGING)) {
        Layer_DebugError(gl, "UpdateSubresource: the texture cannot be written");
        return;
    }
    const UINT left = box ? box->left : 0, top = box ? box->top : 0;
    const UINT right = box ? box->right : t->LevelWidth(subresource),
               bottom = box ? box->bottom : t->LevelHeight(subresource);
    if (right <= left || bottom <= top || right > t->LevelWidth(subresource) || bottom > t->LevelHeight(subresource)) {
        Layer_DebugError(gl, "UpdateSubresource: the box lies outside the texture");
        return;
    }
    if (t->name) {
        Texture_Upload(t, subresource, left, top, right - left, bottom - top, data, rowPitch);
        return;
    }
    // A staging texture is written in memory, row by row, or by block rows when compressed. The
    // source advances by the caller's pitch and the destination by that of the whole level.
    const uint32_t rowBytes = GL_RowPitch(t->format, right - left), rows = GL_RowCount(t->format, bottom - top);
    const uint32_t pitch = GL_RowPitch(t->format, t->LevelWidth(subresource));
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(t->memory.data() + StagingOffset(t, subresource, left, top) + size_t(r) * pitch,
                    static_cast<const uint8_t*>(data) + size_t(r) * rowPitch, rowBytes);
}

// GL confines drawing and clearing to the area all attachments have in common. With a 1024x1024
// colour view and a 512x512 depth view bound, a clear through that framebuffer would leave most of
// the colour view untouched, so the clears ask here first.
bool ContextImpl::BoundTargetsCover(UINT width, UINT height) const {
    for (const Ref<RenderTargetViewImpl>& t : m_targets)
        if (t && (t->texture->LevelWidth(t->level) < width || t->texture->LevelHeight(t->level) < height))
            return false;
    const DepthStencilViewImpl* d = m_depthTarget.Get();
    return !d || (d->texture->LevelWidth(d->level) >= width && d->texture->LevelHeight(d->level) >= height);
}

// A view that is bound is cleared in the bound framebuffer when that covers the whole view; any other through a
// framebuffer of its own, which the driver binds for the clear and unbinds after it (two framebuffer switches).
void ContextImpl::ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) {
    auto* v = static_cast<RenderTargetViewImpl*>(view);
    if (!v || m_shared->Removed()) return;
    m_shared->Use();
    // Pending targets are applied now, so the clear can happen in the framebuffer the next draw is
    // going to use. Only this mark is dropped; viewport and scissor marks set by ApplyTargets stay
    // for the draw.
    if (m_dirty & kDirtyTargets) {
        ApplyTargets();
        m_dirty &= ~uint32_t(kDirtyTargets);
    }
    GLuint framebuffer = v->clearFramebuffer;
    GLint slot = 0;
    bool bound = false;
    const bool covered = BoundTargetsCover(v->texture->LevelWidth(v->level), v->texture->LevelHeight(v->level));
    // The slot found is also the draw buffer number, because ApplyTargets routes draw buffer i to
    // attachment i. If the targets are invalid or smaller than the view, the loop does not run and
    // the view's own framebuffer is used.
    for (UINT i = 0; i < kColourTargets && m_targetsValid && covered && !bound; ++i)
        if (m_targets[i].Get() == v) {
            framebuffer = m_drawFramebuffer;
            slot = GLint(i);
            bound = true;
        }
    if (!bound && v->texture->window) {
        // Framebuffer 0 would be that of another window here, so the clear is left out rather than
        // done in the wrong place.
        if (m_shared->gl->Window() != v->texture->window) return;
        framebuffer = 0;
    } else if (!bound && !framebuffer) {
        // Made at the first clear that needs it and kept in the view for later ones. It has a
        // single attachment, so slot stays 0.
        glCreateFramebuffers(1, &v->clearFramebuffer);
        glNamedFramebufferTexture(v->clearFramebuffer, GL_COLOR_ATTACHMENT0, v->texture->name, GLint(v->level));
        glNamedFramebufferDrawBuffer(v->clearFramebuffer, GL_COLOR_ATTACHMENT0);
        framebuffer = v->clearFramebuffer;
    }
    ++g_GLCounts.clears;
    WithWritesOpen([&] {
        if (v->texture->format->integer) {
            // GL requires the integer form of the clear for integer formats. The fraction of each
            // value is cut off, so 3.7 clears to 3.
            const GLuint values[4] = {GLuint(colour[0]), GLuint(colour[1]), GLuint(colour[2]), GLuint(colour[3])};
            glClearNamedFramebufferuiv(framebuffer, GL_COLOR, slot, values);
        } else {
            glClearNamedFramebufferfv(framebuffer, GL_COLOR, slot, colour);
        }
    });
}

void ContextImpl::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) {
    auto* v = static_cast<DepthStencilViewImpl*>(view);
    if (!v || m_shared->Removed()) return;
    TextureImpl* t = v->texture.Get();
    const float d = std::min(1.0f, std::max(0.0f, depth));
    // The remembered clear values speak for the whole texture, so they are trusted and recorded
    // only when the view's level is all there is.
    const bool whole = t->desc.MipLevels == 1 && t->desc.ArraySize == 1;
    // A clear to the value the texture already holds is dropped, for depth and stencil separately.
    // If both were kept at 1.0 and 0, a second clear to 1.0 and 1 clears the stencil alone, and
    // one to 1.0 and 0 ends at the return below.
    if (whole && t->depthKept && t->keptDepth == d) flags &= ~UINT(D3D11_CLEAR_DEPTH);
    if (whole && t->stencilKept && t->keptStencil == stencil) flags &= ~UINT(D3D11_CLEAR_STENCIL);
    if (!(flags & (D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL))) return;
    m_shared->Use();
    if (m_dirty & kDirtyTargets) {
        ApplyTargets();
        m_dirty &= ~uint32_t(kDirtyTargets);
    }
    // 0 serves as the sign that the bound framebuffer cannot be used. That is unambiguous, as
    // ApplyTargets refuses a depth view beside a window, the one case in which framebuffer 0 is
    // bound with valid targets.
    GLuint framebuffer = m_targetsValid && m_depthTarget.Get() == v &&
                                 BoundTargetsCover(t->LevelWidth(v->level), t->LevelHeight(v->level))
                             ? m_drawFramebuffer
                             : 0;
    if (!framebuffer) {
        if (!v->clearFramebuffer) {
            glCreateFramebuffers(1, &v->clearFramebuffer);
            glNamedFramebufferTexture(v->clearFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, v->texture->name,
                                      GLint(v->level));
            // The framebuffer has no colour attachment, so its draw buffer is set to none.
            glNamedFramebufferDrawBuffer(v->clearFramebuffer, GL_NONE);
        }
        framebuffer = v->clearFramebuffer;
    }
    ++g_GLCounts.clears;
    // Only the parts really being cleared are noted; the note of a part that was left out still
    // holds.
    if (flags & D3D11_CLEAR_DEPTH) {
        t->depthKept = whole;
        t->keptDepth = d;
    }
    if (flags & D3D11_CLEAR_STENCIL) {
        t->stencilKept = whole;
        t->keptStencil = stencil;
    }
    WithWritesOpen([&] {
        const GLint s = stencil;
        if ((flags & D3D11_CLEAR_DEPTH) && (flags & D3D11_CLEAR_STENCIL))
            glClearNamedFramebufferfi(framebuffer, GL_DEPTH_STENCIL, 0, d, s);
        else if (flags & D3D11_CLEAR_DEPTH)
            glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &d);
        else
            glClearNamedFramebufferiv(framebuffer, GL_STENCIL, 0, &s);
    });
}

void ContextImpl::ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                                     UINT sourceSubresource, DXGI_FORMAT) {
    TextureImpl *dt = AsTexture(destination), *st = AsTexture(source);
    // Besides matching format and size, the source must be multisampled and the destination not. A
    // multisampled texture has one level, so its subresource can only be 0. The format argument is
    // not used.
    if (!dt || !st || !st->Multisampled() || dt->Multisampled() || !dt->name || sourceSubresource != 0 ||
        destinationSubresource >= dt->desc.MipLevels || dt->format->internal != st->format->internal ||
        dt->LevelWidth(destinationSubresource) != st->desc.Width ||
        dt->LevelHeight(destinationSubresource) != st->desc.Height || st->format->kind != FormatKind::Colour) {
        Layer_DebugError(m_shared->gl.get(), "ResolveSubresource: the resources cannot be resolved into each other");
        return;
    }
    m_shared->Use();
    const GLuint read = m_shared->blitRead, draw = m_shared->blitDraw;
    glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, st->name, 0);
    glNamedFramebufferReadBuffer(read, GL_COLOR_ATTACHMENT0);
    glNamedFramebufferTexture(draw, GL_COLOR_ATTACHMENT0, dt->name, GLint(destinationSubresource));
    glNamedFramebufferDrawBuffer(draw, GL_COLOR_ATTACHMENT0);
    const GLint w = GLint(st->desc.Width), h = GLint(st->desc.Height);
    // A blit from a multisampled framebuffer to a single-sampled one merges the samples of each
    // pixel. GL asks for equal rectangles in that case, which the size checks above ensure.
    WithWritesOpen(
        [&] { glBlitNamedFramebuffer(read, draw, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST); });
    glNamedFramebufferTexture(read, GL_COLOR_ATTACHMENT0, 0, 0);
    glNamedFramebufferTexture(draw, GL_COLOR_ATTACHMENT0, 0, 0);
}

// Returns the context to its defaults. Textures, samplers and uniform buffers were bound directly,
// so they are unbound directly, and only where a slot is occupied; the rest is reset here and
// reaches GL through the marks at the next draw.
void ContextImpl::ClearState() {
    if (m_shared->gl) m_shared->Use();
    for (UINT i = 0; i < kConstantBufferSlots; ++i) {
        if (m_vsBuffers[i]) glBindBufferBase(GL_UNIFORM_BUFFER, i, 0);
        if (m_psBuffers[i]) glBindBufferBase(GL_UNIFORM_BUFFER, kPixelBlockBase + i, 0);
        m_vsBuffers[i].Reset(nullptr);
        m_psBuffers[i].Reset(nullptr);
    }
    for (UINT i = 0; i < kResourceSlots; ++i) {
        if (m_vsViews[i]) glBindTextureUnit(kVertexUnitBase + i, 0);
        if (m_psViews[i]) glBindTextureUnit(i, 0);
        m_vsViews[i].Reset(nullptr);
        m_psViews[i].Reset(nullptr);
    }
    for (UINT i = 0; i < kSamplerSlots; ++i) {
        // The unit goes back to the default sampler, the same state an empty slot gets from
        // VSSetSamplers.
        if (m_vsSamplers[i]) glBindSampler(kVertexUnitBase + i, m_shared->defaultSampler);
        if (m_psSamplers[i]) glBindSampler(i, m_shared->defaultSampler);
        m_vsSamplers[i].Reset(nullptr);
        m_psSamplers[i].Reset(nullptr);
    }
    m_vs.Reset(nullptr);
    m_ps.Reset(nullptr);
    m_layout.Reset(nullptr);
    // The record of what the vertex array has applied is left alone, because GL still has those
    // buffers; the next draw compares against it and changes what differs.
    for (VertexBinding& b : m_vertexBuffers) b = VertexBinding{};
    m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    for (auto& t : m_targets) t.Reset(nullptr);
    m_depthTarget.Reset(nullptr);
    m_blend.Reset(nullptr);
    for (float& f : m_blendFactor) f = 1.0f;
    m_sampleMask = D3D11_DEFAULT_SAMPLE_MASK;
    m_depth.Reset(nullptr);
    m_stencilRef = 0;
    m_raster.Reset(nullptr);
    m_viewportCount = m_scissorCount = 0;
    m_program = nullptr;
    // No pair of layout and program is expected to have this key, so the next draw sets up the
    // attributes anew.
    m_inputKey = ~uint64_t(0);
    m_dirty = kDirtyAll;
}

// Hands the queued commands to the GPU without waiting for them. It places no fence and does not
// end the frame, so Discard sees no difference.
void ContextImpl::Flush() {
    m_shared->Use();
    glFlush();
}
