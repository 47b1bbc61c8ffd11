// The objects behind the interfaces of D3D11.h and DXGI.h. Internal to os/d3d11.
#pragma once

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "os/d3d11/D3D11.h"
#include "os/d3d11/DXBC.h"
#include "os/d3d11/GLContext.h"
#include "os/d3d11/GLFormats.h"

// A held reference: AddRef on taking, Release on letting go.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    Ref(const Ref& o) : Ref(o.m_p) {}
    Ref& operator=(const Ref& o) {
        Reset(o.m_p);
        return *this;
    }
    ~Ref() { Reset(nullptr); }
    void Reset(T* p) {
        if (p) p->AddRef();
        if (m_p) m_p->Release();
        m_p = p;
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// Reference counting shared by every object of the layer.
template <class Base>
class Counted : public Base {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        ULONG r = --m_refs;
        if (r == 0) delete this;
        return r;
    }
    ULONG RefCount() const { return m_refs; }

protected:
    std::atomic<ULONG> m_refs{1};
};

class DeviceImpl;
class ContextImpl;
class ProgramCache;

// What a device, its immediate context and every object made by it share. It lives as long as any of them, so
// that an object released after its device still deletes its OpenGL names in the right context.
struct DeviceShared {
    std::unique_ptr<GLContext> gl;
    DeviceImpl* device = nullptr;    // null once the device is released
    ContextImpl* context = nullptr;  // null once the immediate context is released
    D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_11_0;
    D3D_DRIVER_TYPE driverType = D3D_DRIVER_TYPE_WARP;
    HRESULT removedReason = S_OK;
    uint32_t nextSerial = 1;
    // Framebuffers made for sets of bound views, by the views' serials (eight colour slots, then depth).
    using TargetKey = std::array<uint32_t, 9>;
    struct Framebuffer {
        GLuint name;
        bool complete;
    };
    std::map<TargetKey, Framebuffer> framebuffers;
    GLuint vertexArray = 0;
    GLuint defaultSampler = 0;
    GLuint blitRead = 0, blitDraw = 0;  // framebuffers for copies and resolves
    // Linked programs by (vertex shader serial << 32 | pixel shader serial).
    struct Attribute {
        std::string semantic;  // upper case
        uint32_t index;
        GLint location;
        bool integer;
    };
    struct Program {
        GLuint name = 0;
        uint32_t serial = 0;
        std::vector<Attribute> attributes;
    };
    std::unordered_map<uint64_t, Program> programs;
    // State objects by description: a description made before gives the object made then, as the platform does;
    // the device keeps each object (one reference) until it goes.
    std::map<std::string, IUnknown*> states;

    ~DeviceShared();
    void Use() { gl->MakeCurrent(); }
    uint32_t Serial() { return nextSerial++; }
    // Drops every framebuffer that holds the view of this serial, and every program of the shader.
    void ForgetView(uint32_t serial);
    void ForgetShader(uint32_t serial);
    bool Removed() const { return removedReason != S_OK; }
};
using SharedPtr = std::shared_ptr<DeviceShared>;

// An object made by a device.
template <class Base>
class Child : public Counted<Base> {
public:
    explicit Child(SharedPtr shared) : m_shared(std::move(shared)), m_serial(m_shared->Serial()) {}
    void GetDevice(ID3D11Device** device) override;
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown) {
            this->AddRef();
            *object = static_cast<IUnknown*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t Serial() const { return m_serial; }
    DeviceShared* Shared() const { return m_shared.get(); }

protected:
    SharedPtr m_shared;
    uint32_t m_serial;
};

class BufferImpl final : public Child<ID3D11Buffer> {
public:
    BufferImpl(SharedPtr shared, const D3D11_BUFFER_DESC& desc) : Child(std::move(shared)), desc(desc) {}
    ~BufferImpl() override;
    HRESULT QueryInterface(REFIID riid, void** object) override;
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = D3D11_RESOURCE_DIMENSION_BUFFER; }
    void GetDesc(D3D11_BUFFER_DESC* d) override { *d = desc; }

    D3D11_BUFFER_DESC desc;
    GLuint name = 0;             // none for staging buffers
    std::vector<uint8_t> memory;  // staging buffers
    bool mapped = false;
    // Dynamic buffers: a few storages of the buffer's size, each mapped for writing from its creation on (coherent,
    // so that a write needs no flush). name and persistent are the current one's; a map for discarding moves to a
    // storage that no draw still in flight reads (see ContextImpl::Map).
    struct Storage {
        GLuint name;
        uint8_t* memory;
        uint64_t drawnInFrame;  // the context's frame at the last draw from it since it was taken (0: none)
    };
    std::vector<Storage> storages;
    size_t current = 0;
    uint8_t* persistent = nullptr;
    // Makes another storage (or the first); false when OpenGL gives none.
    bool AddStorage();
};

class TextureImpl final : public Child<ID3D11Texture2D> {
public:
    TextureImpl(SharedPtr shared, const D3D11_TEXTURE2D_DESC& desc, const GLFormat* format)
        : Child(std::move(shared)), desc(desc), format(format) {}
    ~TextureImpl() override;
    HRESULT QueryInterface(REFIID riid, void** object) override;
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = D3D11_RESOURCE_DIMENSION_TEXTURE2D; }
    void GetDesc(D3D11_TEXTURE2D_DESC* d) override { *d = desc; }

    uint32_t LevelWidth(uint32_t level) const { return std::max(1u, desc.Width >> level); }
    uint32_t LevelHeight(uint32_t level) const { return std::max(1u, desc.Height >> level); }
    bool Multisampled() const { return desc.SampleDesc.Count > 1; }
    GLenum Target() const { return Multisampled() ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D; }

    D3D11_TEXTURE2D_DESC desc;
    const GLFormat* format;
    GLuint name = 0;  // none for staging textures and window buffers
    // The buffer of a swap chain that is a window's own drawable (the default framebuffer while the context is
    // current on that window); null for every other texture.
    SDL_Window* window = nullptr;
    // A window's drawable: its bits of red, green, blue and alpha (-1 until asked).
    int8_t drawableBits[4] = {-1, -1, -1, -1};
    // Staging textures: every level one after the other, rows at GL_RowPitch.
    std::vector<uint8_t> memory;
    std::vector<size_t> levelOffset;
    uint32_t mappedLevels = 0;  // bit per mapped level
    // The depth and the stencil value a clear left in a depth texture of one level while nothing has written it
    // since: a clear to the same value again changes nothing and is skipped.
    bool depthKept = false, stencilKept = false;
    float keptDepth = 0;
    uint8_t keptStencil = 0;
    void Written() { depthKept = stencilKept = false; }
};

class ShaderResourceViewImpl final : public Child<ID3D11ShaderResourceView> {
public:
    using Child::Child;
    ~ShaderResourceViewImpl() override;
    void GetResource(ID3D11Resource** r) override {
        texture->AddRef();
        *r = texture.Get();
    }
    Ref<TextureImpl> texture;
    GLuint name = 0;      // the texture's own name, or a view of some of its levels
    bool ownName = false;  // name is a view made for this object
};

class RenderTargetViewImpl final : public Child<ID3D11RenderTargetView> {
public:
    using Child::Child;
    ~RenderTargetViewImpl() override;
    void GetResource(ID3D11Resource** r) override {
        texture->AddRef();
        *r = texture.Get();
    }
    Ref<TextureImpl> texture;
    uint32_t level = 0;
    GLuint clearFramebuffer = 0;  // made at the first clear
};

class DepthStencilViewImpl final : public Child<ID3D11DepthStencilView> {
public:
    using Child::Child;
    ~DepthStencilViewImpl() override;
    void GetResource(ID3D11Resource** r) override {
        texture->AddRef();
        *r = texture.Get();
    }
    Ref<TextureImpl> texture;
    uint32_t level = 0;
    GLuint clearFramebuffer = 0;
};

// Inputs of a vertex program, by semantic.
struct ShaderInput {
    std::string semantic;  // upper case
    uint32_t index;
    bool integer;
};

class VertexShaderImpl final : public Child<ID3D11VertexShader> {
public:
    using Child::Child;
    ~VertexShaderImpl() override;
    GLuint name = 0;
    std::shared_ptr<const DXBCProgram> dxbc;  // the translation of a compiled program, null for GLSL
};

class PixelShaderImpl final : public Child<ID3D11PixelShader> {
public:
    using Child::Child;
    ~PixelShaderImpl() override;
    // The shader linked with a vertex program: its own, or a copy with its inputs moved to the vertex
    // program's registers of the same semantics (made once per set of moves); 0 when that cannot be made.
    GLuint LinkedWith(const VertexShaderImpl* vs);
    GLuint name = 0;
    std::shared_ptr<const DXBCProgram> dxbc;
    std::map<std::vector<std::pair<uint32_t, uint32_t>>, GLuint> moved;
};

class InputLayoutImpl final : public Child<ID3D11InputLayout> {
public:
    using Child::Child;
    struct Element {
        std::string semantic;  // upper case
        uint32_t index;
        const GLFormat* format;
        uint32_t slot, offset;
        uint32_t divisor;  // 0 per vertex
    };
    std::vector<Element> elements;
};

template <class Base, class Desc>
class StateImpl final : public Child<Base> {
public:
    StateImpl(SharedPtr shared, const Desc& desc) : Child<Base>(std::move(shared)), desc(desc) {}
    void GetDesc(Desc* d) override { *d = desc; }
    Desc desc;
    GLuint name = 0;  // samplers
    ~StateImpl() override;
};
using BlendStateImpl = StateImpl<ID3D11BlendState, D3D11_BLEND_DESC>;
using DepthStencilStateImpl = StateImpl<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;
using RasterizerStateImpl = StateImpl<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;
using SamplerStateImpl = StateImpl<ID3D11SamplerState, D3D11_SAMPLER_DESC>;

constexpr UINT kConstantBufferSlots = 14;
constexpr UINT kResourceSlots = 16;
constexpr UINT kSamplerSlots = 16;
constexpr UINT kVertexBufferSlots = 16;
constexpr UINT kColourTargets = 8;
constexpr UINT kViewports = 16;
// Uniform-block and texture-unit bindings of the two stages.
constexpr GLuint kPixelBlockBase = kConstantBufferSlots;
constexpr GLuint kVertexUnitBase = kResourceSlots;

class ContextImpl final : public Counted<ID3D11DeviceContext> {
public:
    explicit ContextImpl(SharedPtr shared);
    ~ContextImpl() override;
    HRESULT QueryInterface(REFIID riid, void** object) override;
    void GetDevice(ID3D11Device** device) override;

    void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override;
    void PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override;
    void VSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) override;
    void PSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) override;
    void VSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override;
    void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override;
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void IASetInputLayout(ID3D11InputLayout* layout) override;
    void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override;
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override;
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
    void Draw(UINT vertexCount, UINT startVertex) override;
    void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) override;
    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void Unmap(ID3D11Resource* resource, UINT subresource) override;
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                            ID3D11DepthStencilView* depthView) override;
    void OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views, ID3D11DepthStencilView** depthView) override;
    void OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT sampleMask) override;
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override;
    void RSSetState(ID3D11RasterizerState* state) override;
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override;
    void RSSetScissorRects(UINT count, const D3D11_RECT* rects) override;
    void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                               ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* sourceBox) override;
    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
    void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data,
                           UINT rowPitch, UINT depthPitch) override;
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) override;
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) override;
    void ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                            UINT sourceSubresource, DXGI_FORMAT format) override;
    void ClearState() override;
    void Flush() override;

    // Ends the frame for the dynamic buffers: a fence after everything drawn so far, which a later discard of a
    // buffer drawn from in this frame waits for.
    void EndFrame();
    // Binds a draw framebuffer (0: the current window's), counting the switch when it is another one.
    void BindDrawFramebuffer(GLuint framebuffer);
    // A framebuffer is deleted: when it was bound, OpenGL binds the default one in its place.
    void FramebufferDeleted(GLuint framebuffer) {
        if (framebuffer == m_drawFramebuffer) m_drawFramebuffer = 0;
    }

private:
    enum : uint32_t {
        kDirtyTargets = 1, kDirtyProgram = 2, kDirtyInput = 4, kDirtyBlend = 8, kDirtyDepth = 16,
        kDirtyRaster = 32, kDirtyViewports = 64, kDirtyScissors = 128, kDirtyResources = 256,
        kDirtySamplers = 512, kDirtyBuffers = 1024, kDirtyIndex = 2048, kDirtyAll = 4095,
    };
    bool PrepareDraw();
    // True when the draws of the frame (a frame serial) are done; with wait, once they are (false only when
    // waiting failed). The frame being drawn is fenced first.
    bool FrameDone(uint64_t frame, bool wait);
    // Moves a dynamic buffer to a storage no draw in flight reads.
    bool Discard(BufferImpl* buffer);
    // The GL mode of the topology and the draw's state applied; false when nothing can be drawn.
    bool PrepareDrawCall(UINT count, GLenum* mode);
    void ApplyViewports();
    void ApplyScissors();
    void ApplyTargets();
    // Whether the bound framebuffer covers all of a level of this size: OpenGL draws and clears a framebuffer only
    // where all its attachments lie, so a bound view larger than another bound target is cleared on its own.
    bool BoundTargetsCover(UINT width, UINT height) const;
    void ApplyBlend();
    void ApplyDepthStencil();
    void ApplyRasterizer();
    // Unbinds every shader-resource view of the texture (it is about to be a render target).
    void UnbindResourceViews(TextureImpl* texture);
    // Runs f with the scissor test off and every colour, depth and stencil write on; the states are applied
    // again at the next draw.
    template <class F>
    void WithWritesOpen(F f);
    // CopySubresourceRegion into a window's drawable from a texture.
    void CopyIntoWindow(TextureImpl* window, UINT x, UINT y, TextureImpl* source, UINT level, const D3D11_BOX* box);

    SharedPtr m_shared;
    uint32_t m_dirty = kDirtyAll;
    Ref<BufferImpl> m_vsBuffers[kConstantBufferSlots], m_psBuffers[kConstantBufferSlots];
    Ref<ShaderResourceViewImpl> m_vsViews[kResourceSlots], m_psViews[kResourceSlots];
    Ref<SamplerStateImpl> m_vsSamplers[kSamplerSlots], m_psSamplers[kSamplerSlots];
    Ref<VertexShaderImpl> m_vs;
    Ref<PixelShaderImpl> m_ps;
    Ref<InputLayoutImpl> m_layout;
    struct VertexBinding {
        Ref<BufferImpl> buffer;
        UINT stride = 0, offset = 0;
    } m_vertexBuffers[kVertexBufferSlots];
    Ref<BufferImpl> m_indexBuffer;
    DXGI_FORMAT m_indexFormat = DXGI_FORMAT_UNKNOWN;
    UINT m_indexOffset = 0;
    D3D11_PRIMITIVE_TOPOLOGY m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    Ref<RenderTargetViewImpl> m_targets[kColourTargets];
    Ref<DepthStencilViewImpl> m_depthTarget;
    Ref<BlendStateImpl> m_blend;
    float m_blendFactor[4] = {1, 1, 1, 1};
    UINT m_sampleMask = D3D11_DEFAULT_SAMPLE_MASK;
    Ref<DepthStencilStateImpl> m_depth;
    UINT m_stencilRef = 0;
    Ref<RasterizerStateImpl> m_raster;
    D3D11_VIEWPORT m_viewports[kViewports] = {};
    UINT m_viewportCount = 0;
    D3D11_RECT m_scissors[kViewports] = {};
    UINT m_scissorCount = 0;
    // What the draw state resolved to, and what OpenGL was last given of it.
    bool m_targetsValid = false;
    // The bound colour target is a window's drawable, of this size: y runs upwards there, and the buffer's size
    // is stretched over the drawable's.
    bool m_windowTarget = false;
    int m_windowWidth = 0, m_windowHeight = 0;
    UINT m_windowBufferWidth = 1, m_windowBufferHeight = 1;
    GLuint m_drawFramebuffer = ~0u;
    GLuint m_appliedVertexBuffers[kVertexBufferSlots] = {};
    GLintptr m_appliedVertexOffsets[kVertexBufferSlots] = {};
    GLsizei m_appliedVertexStrides[kVertexBufferSlots] = {};
    GLuint m_appliedIndexBuffer = 0;
    // Frames end at presents; the fences of the recent ones, by frame serial.
    uint64_t m_frame = 1;
    struct FrameFence {
        uint64_t frame;
        GLsync sync;
    };
    std::vector<FrameFence> m_fences;
    const DeviceShared::Program* m_program = nullptr;
    uint64_t m_inputKey = ~uint64_t(0);  // layout serial and program name the vertex array was set up for
    std::vector<GLint> m_enabledAttributes;
};

class DeviceImpl final : public Counted<ID3D11Device>, public IDXGIDevice {
public:
    explicit DeviceImpl(SharedPtr shared) : m_shared(std::move(shared)) { m_shared->device = this; }
    ~DeviceImpl() override;
    // One count for both interfaces.
    ULONG AddRef() override { return Counted<ID3D11Device>::AddRef(); }
    ULONG Release() override { return Counted<ID3D11Device>::Release(); }
    HRESULT QueryInterface(REFIID riid, void** object) override;

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                         ID3D11Buffer** buffer) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                            ID3D11Texture2D** texture) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override;
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                              size_t length, ID3D11InputLayout** layout) override;
    HRESULT CreateVertexShader(const void* bytecode, size_t length, ID3D11ClassLinkage* linkage,
                               ID3D11VertexShader** shader) override;
    HRESULT CreatePixelShader(const void* bytecode, size_t length, ID3D11ClassLinkage* linkage,
                              ID3D11PixelShader** shader) override;
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override;
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override;
    HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* support) override;
    HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels) override;
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return m_shared->featureLevel; }
    HRESULT GetDeviceRemovedReason() override;
    void GetImmediateContext(ID3D11DeviceContext** context) override;

    // IDXGIDevice
    HRESULT GetParent(REFIID riid, void** parent) override;
    HRESULT GetAdapter(IDXGIAdapter** adapter) override;

    DeviceShared* Shared() const { return m_shared.get(); }
    const SharedPtr& SharedHandle() const { return m_shared; }
    uint32_t MaxTextureDimension() const;
    // The inputs of a vertex program, read from the program itself (cached by its text).
    bool ReflectInputs(const std::string& source, std::vector<ShaderInput>* inputs);

private:
    SharedPtr m_shared;
    std::map<std::string, std::vector<ShaderInput>> m_reflected;
};

// Compiles one stage from a program as the header of D3D11.h describes it; 0 when it is refused. A compiled
// Direct3D program is translated (or found translated) first and its translation handed back.
GLuint Shader_Compile(const GLContext* context, GLenum stage, const void* bytecode, size_t length,
                      std::string* source, std::shared_ptr<const DXBCProgram>* dxbc = nullptr);
// Compiles GLSL text that carries its own #version line; 0 when the driver refuses it.
GLuint Shader_CompileText(GLenum stage, const std::string& text);
// Uploads a rectangle of a texture level from rows at the given pitch (in the platform's texel layout).
void Texture_Upload(TextureImpl* texture, uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                    const void* data, uint32_t rowPitch);
// Reads a rectangle of a texture level into rows at the given pitch (in the platform's texel layout).
void Texture_Download(TextureImpl* texture, uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                      void* data, uint32_t rowPitch);

DeviceImpl* Device_From(ID3D11Device* device);
