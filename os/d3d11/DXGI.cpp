// DXGI: the adapter behind a device, its outputs (the displays), the factory and the swap chain of a window.
#include "os/d3d11/DXGI.h"

#include <SDL2/SDL.h>
#include <time.h>

#include <cstring>
#include <string>

#include "os/d3d11/D3D11Objects.h"
#include "os/user32/User32.h"
#include "os/user32/Utf16.h"

// Presents OpenGL drawing through the DXGI interfaces, with SDL supplying displays and windows. A
// device hands out an adapter, the adapter its outputs and a factory, and the factory makes swap
// chains; adapter and factory carry the device's shared state, while a swap chain holds a counted
// reference to the device itself. A swap chain draws either straight into its window's drawable,
// which Present swaps, or into an ordinary texture that is not shown. That choice is made once, in
// the swap chain's constructor, and both MakeBuffer and Present follow it.
const IID IID_IDXGIObject = {0xaec22fb8, 0x76f3, 0x4639, {0x9b, 0xe0, 0x28, 0xeb, 0x43, 0xa6, 0x7a, 0x2e}};
const IID IID_IDXGIDevice = {0x54ec77fa, 0x1377, 0x44e6, {0x8c, 0x32, 0x88, 0xfd, 0x5f, 0x44, 0xc8, 0x4c}};
const IID IID_IDXGIAdapter = {0x2411e7e1, 0x12ac, 0x4ccf, {0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53, 0x4d, 0xc0}};
const IID IID_IDXGIFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};
const IID IID_IDXGIOutput = {0xae02eedb, 0xc735, 0x4690, {0x8d, 0x52, 0x5a, 0x8d, 0xc2, 0x02, 0x13, 0xaa}};
const IID IID_IDXGISwapChain = {0x310d36a0, 0xd2e7, 0x4c0a, {0xaa, 0x04, 0x6a, 0x9d, 0x23, 0xb8, 0x88, 0x6a}};

namespace {

constexpr int kDefaultRefreshHz = 60;

// Common QueryInterface for the objects below. Each class names its one specific interface through
// Own(), so a query succeeds for IUnknown, IDXGIObject and that interface, and for nothing else.
template <class Base>
class DxgiObject : public Counted<Base> {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDXGIObject || riid == Own()) {
            // The pointer handed out carries its own reference, which the caller must release.
            this->AddRef();
            *object = static_cast<Base*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    virtual const IID& Own() const = 0;
};

// Gives 0 both when SDL video was not started and when SDL reports an error as a negative count,
// so callers can compare an index with it directly.
int DisplayCount() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    const int n = SDL_GetNumVideoDisplays();
    return n > 0 ? n : 0;
}

// Holds only a display index, not a display: each call checks the index against the current
// displays again, since one may have been unplugged after the object was made.
class OutputImpl final : public DxgiObject<IDXGIOutput> {
public:
    explicit OutputImpl(int index) : m_index(index) {}
    const IID& Own() const override { return IID_IDXGIOutput; }
    HRESULT GetParent(REFIID, void** parent) override {
        if (parent) *parent = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = DXGI_OUTPUT_DESC{};
        SDL_Rect r{};
        if (m_index >= DisplayCount() || SDL_GetDisplayBounds(m_index, &r) != 0) return DXGI_ERROR_NOT_FOUND;
        // Windows device names count from 1, so index 0 becomes \\.\DISPLAY1.
        std::string name = "\\\\.\\DISPLAY" + std::to_string(m_index + 1);
        // At most 31 characters are copied into the zeroed description, which keeps the name
        // terminated.
        for (size_t i = 0; i < name.size() && i < 31; ++i) desc->DeviceName[i] = char16_t(name[i]);
        // SDL gives a position and size, RECT wants edges: a 1920x1080 display at x 1920, y 0
        // becomes left 1920, top 0, right 3840, bottom 1080.
        desc->DesktopCoordinates = RECT{r.x, r.y, r.x + r.w, r.y + r.h};
        desc->AttachedToDesktop = TRUE;
        desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
        desc->Monitor = OS_Monitor_FromIndex(m_index);
        return S_OK;
    }
    // Paces the caller by the clock instead of by the display's real blanking: it sleeps until the
    // next whole multiple of the refresh period on the monotonic clock. Waits at the same rate
    // therefore end on the same time grid, whichever output object they use.
    HRESULT WaitForVBlank() override {
        SDL_DisplayMode mode{};
        int hz = (m_index < DisplayCount() && SDL_GetCurrentDisplayMode(m_index, &mode) == 0) ? mode.refresh_rate : 0;
        // SDL reports 0 for an unspecified rate, and a missing display gives 0 too; the default
        // also keeps the division below from dividing by zero.
        if (hz <= 0) hz = kDefaultRefreshHz;
        const int64_t period = 1000000000LL / hz;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t t = int64_t(now.tv_sec) * 1000000000LL + now.tv_nsec;
        // Strictly later than now, even when now lies exactly on a multiple. At 60 Hz the period
        // is 16666666 ns, so t = 40000000 gives 40000000 / 16666666 = 2 and a wake-up at 3 *
        // 16666666 = 49999998.
        const int64_t next = (t / period + 1) * period;
        timespec due{time_t(next / 1000000000LL), long(next % 1000000000LL)};
        // A signal can end the sleep early. The due time is absolute, so sleeping again does not
        // lengthen the wait.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != 0) {
        }
        return S_OK;
    }

private:
    int m_index;
};

class FactoryImpl;

class AdapterImpl final : public DxgiObject<IDXGIAdapter> {
public:
    explicit AdapterImpl(SharedPtr shared) : m_shared(std::move(shared)) {}
    const IID& Own() const override { return IID_IDXGIAdapter; }
    HRESULT GetParent(REFIID riid, void** parent) override;
    HRESULT EnumOutputs(UINT output, IDXGIOutput** out) override {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        // Callers list outputs by counting up until this error, so with no displays the first call
        // already ends the list.
        if (int(output) >= DisplayCount()) return DXGI_ERROR_NOT_FOUND;
        *out = new OutputImpl(int(output));
        return S_OK;
    }
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = DXGI_ADAPTER_DESC{};
        std::u16string name = Utf16_FromUtf8(m_shared->gl->Renderer().c_str());
        // Stops at 127 units so that the zeroed description keeps a terminator however long the
        // renderer's name is.
        for (size_t i = 0; i < name.size() && i < 127; ++i) desc->Description[i] = name[i];
        const std::string& vendor = m_shared->gl->Vendor();
        // The search is case-sensitive, which matters for the short "ATI": "NVIDIA Corporation"
        // holds only a lower-case "ati" and so gets past that test to its own. A vendor that
        // matches none leaves VendorId at 0.
        if (vendor.find("Intel") != std::string::npos) desc->VendorId = 0x8086;
        else if (vendor.find("AMD") != std::string::npos || vendor.find("ATI") != std::string::npos)
            desc->VendorId = 0x1002;
        else if (vendor.find("NVIDIA") != std::string::npos) desc->VendorId = 0x10DE;
        return S_OK;
    }

private:
    // The shared state alone, with no reference on the device object.
    SharedPtr m_shared;
};

// One window's presentation state around a single buffer. m_window decides the mode: when set, the
// buffer stands for the window's drawable; when null, it is a plain texture and Present reports
// the picture as occluded. The buffer count in the description is only recorded.
class SwapChainImpl final : public DxgiObject<IDXGISwapChain> {
public:
    SwapChainImpl(DeviceImpl* device, const DXGI_SWAP_CHAIN_DESC& desc) : m_desc(desc) {
        device->AddRef();
        m_device = device;
        // On a window that can show the device's pictures, the context stays current on the window from now on
        // and the window's drawable is the buffer.
        DeviceShared* shared = device->Shared();
        SDL_Window* window = desc.OutputWindow && IsWindow(desc.OutputWindow)
                                 ? static_cast<SDL_Window*>(OS_Window_NativeHandle(desc.OutputWindow))
                                 : nullptr;
        // SetWindow is tried only when the context can present to windows at all. If any condition
        // fails, m_window stays null and the chain still works, drawing into a texture.
        if (window && shared->gl->CanPresentToWindows() && shared->gl->SetWindow(window)) m_window = window;
    }
    ~SwapChainImpl() override {
        // The buffer goes first, and the device reference last, because the shared state used in
        // between is reached through the device.
        m_buffer.Reset(nullptr);
        DeviceShared* shared = m_device->Shared();
        // The context is taken off the window only if it is still on this one; another swap chain
        // may have moved it to its own window since.
        if (m_window && shared->gl && shared->gl->Window() == m_window) shared->gl->SetWindow(nullptr);
        m_device->Release();
    }
    const IID& Own() const override { return IID_IDXGISwapChain; }
    HRESULT GetParent(REFIID riid, void** parent) override;

    // Makes the single buffer and puts it in place of the old one. The size and format are
    // recorded only after success, so a failed texture creation leaves the old buffer and its
    // description as they were.
    HRESULT MakeBuffer(UINT width, UINT height, DXGI_FORMAT format) {
        D3D11_TEXTURE2D_DESC t = {width, height, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
        if (m_window) {
            // The window's own drawable: a render target only, with no texture behind it.
            t.BindFlags = D3D11_BIND_RENDER_TARGET;
            auto* buffer = new TextureImpl(m_device->SharedHandle(), t, GL_FindFormat(format));
            buffer->window = m_window;
            m_buffer.Reset(buffer);
            // m_buffer keeps its own reference, so the one from creation is dropped. ResizeBuffers
            // relies on this: a count above 1 must mean that someone outside holds the buffer.
            buffer->Release();
        } else {
            ID3D11Texture2D* texture = nullptr;
            HRESULT hr = m_device->CreateTexture2D(&t, nullptr, &texture);
            if (FAILED(hr)) return hr;
            m_buffer.Reset(static_cast<TextureImpl*>(texture));
            texture->Release();
        }
        m_desc.BufferDesc.Width = width;
        m_desc.BufferDesc.Height = height;
        m_desc.BufferDesc.Format = format;
        return S_OK;
    }

    HRESULT Present(UINT syncInterval, UINT flags) override {
        if (syncInterval > 4) return DXGI_ERROR_INVALID_CALL;
        DeviceShared* shared = m_device->Shared();
        if (shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
        // Must come before the GL calls below, which act on whichever context is current.
        shared->Use();
        if (shared->gl->IsRobust()) {
            // A reset of the driver's context loses everything made on it: the device is gone.
            switch (glGetGraphicsResetStatus()) {
                case GL_NO_ERROR: break;
                case GL_GUILTY_CONTEXT_RESET:
                    // The reason is stored in the shared state, where it outlives this call.
                    shared->removedReason = DXGI_ERROR_DEVICE_HUNG;
                    return DXGI_ERROR_DEVICE_REMOVED;
                case GL_INNOCENT_CONTEXT_RESET:
                    shared->removedReason = DXGI_ERROR_DEVICE_RESET;
                    return DXGI_ERROR_DEVICE_RESET;
                default: shared->removedReason = DXGI_ERROR_DRIVER_INTERNAL_ERROR; return DXGI_ERROR_DEVICE_REMOVED;
            }
        }
        // Shown only while the context is current on the window, which a window that went loses.
        const bool shows = m_window && shared->gl->Window() == m_window;
        // A test only asks whether a picture would show: it neither swaps nor ends the frame.
        if (flags & DXGI_PRESENT_TEST) return shows ? S_OK : DXGI_STATUS_OCCLUDED;
        if (!shows) {
            // With no swap to push the commands out, the flush submits them, and the frame is
            // still ended as on the path that shows it.
            glFlush();
            if (shared->context) shared->context->EndFrame();
            return DXGI_STATUS_OCCLUDED;
        }
        if (int(syncInterval) != m_interval) {
            // A driver may refuse intervals above 1; waiting for every refresh is then the nearest
            // it can do.
            if (SDL_GL_SetSwapInterval(int(syncInterval)) != 0 && syncInterval > 1) SDL_GL_SetSwapInterval(1);
            // Stores the interval asked for, even after the fallback, so a refused value is not
            // tried again each frame.
            m_interval = int(syncInterval);
        }
        SDL_GL_SwapWindow(m_window);
        ++g_GLCounts.calls;
        ++g_GLCounts.presents;
        if (shared->context) shared->context->EndFrame();
        return S_OK;
    }

    HRESULT GetBuffer(UINT buffer, REFIID riid, void** surface) override {
        if (!surface) return E_INVALIDARG;
        *surface = nullptr;
        // Only buffer 0 exists, whatever BufferCount says.
        if (buffer != 0) return DXGI_ERROR_INVALID_CALL;
        return m_buffer->QueryInterface(riid, surface);
    }

    HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput*) override {
        // Without a live window there is nothing to switch, and only the state is recorded. If the
        // window refuses, the recorded state stays unchanged.
        if (m_desc.OutputWindow && IsWindow(m_desc.OutputWindow) &&
            !OS_Window_SetFullscreen(m_desc.OutputWindow, fullscreen != 0))
            return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
        m_fullscreen = fullscreen != 0;
        m_desc.Windowed = !m_fullscreen;
        return S_OK;
    }

    HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) override {
        if (fullscreen) *fullscreen = m_fullscreen;
        // No target output is remembered, so null is reported even in fullscreen.
        if (target) *target = nullptr;
        return S_OK;
    }

    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = m_desc;
        return S_OK;
    }

    HRESULT ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT) override {
        if (m_device->Shared()->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
        // Everything that holds the buffer (a view, a binding) is let go of first.
        if (m_buffer && m_buffer->RefCount() > 1) return DXGI_ERROR_INVALID_CALL;
        if (bufferCount > 16) return DXGI_ERROR_INVALID_CALL;
        // Zero means "take it from the window", for each dimension on its own; likewise an unknown
        // format or a zero count keeps the current one.
        if (width == 0 || height == 0) ClientSize(&width, &height);
        if (format == DXGI_FORMAT_UNKNOWN) format = m_desc.BufferDesc.Format;
        if (bufferCount) m_desc.BufferCount = bufferCount;
        HRESULT hr = MakeBuffer(width, height, format);
        return FAILED(hr) ? DXGI_ERROR_INVALID_CALL : S_OK;
    }

    HRESULT GetContainingOutput(IDXGIOutput** output) override {
        if (!output) return E_INVALIDARG;
        *output = nullptr;
        if (DisplayCount() == 0) return DXGI_ERROR_UNSUPPORTED;
        HMONITOR m = MonitorFromWindow(m_desc.OutputWindow, MONITOR_DEFAULTTONEAREST);
        int index = OS_Monitor_Index(m);
        *output = new OutputImpl(index < 0 ? 0 : index);
        return S_OK;
    }

    // The window's client size, or what the buffer has when there is no window.
    void ClientSize(UINT* width, UINT* height) {
        RECT r{};
        if (m_desc.OutputWindow && GetClientRect(m_desc.OutputWindow, &r) && r.right > 0 && r.bottom > 0) {
            // Only dimensions left at 0 are filled: 0x600 on a 1280x720 client area becomes
            // 1280x600.
            if (*width == 0) *width = UINT(r.right);
            if (*height == 0) *height = UINT(r.bottom);
        }
        // The last resort is 1, so a chain made with size 0x0 and no window gets a 1x1 buffer,
        // never an empty one.
        if (*width == 0) *width = m_desc.BufferDesc.Width ? m_desc.BufferDesc.Width : 1;
        if (*height == 0) *height = m_desc.BufferDesc.Height ? m_desc.BufferDesc.Height : 1;
    }

private:
    DXGI_SWAP_CHAIN_DESC m_desc;
    // A counted reference, taken in the constructor and released at the end of the destructor.
    DeviceImpl* m_device;
    SDL_Window* m_window = nullptr;  // the window whose drawable is the buffer, or null
    Ref<TextureImpl> m_buffer;
    bool m_fullscreen = false;
    // The last interval requested; -1 matches no valid request, so the first shown Present sets
    // it.
    int m_interval = -1;
};

class FactoryImpl final : public DxgiObject<IDXGIFactory> {
public:
    explicit FactoryImpl(SharedPtr shared) : m_shared(std::move(shared)) {}
    const IID& Own() const override { return IID_IDXGIFactory; }
    HRESULT GetParent(REFIID, void** parent) override {
        if (parent) *parent = nullptr;
        return E_NOINTERFACE;
    }
    // Accepted and ignored: neither the window nor the flags are kept.
    HRESULT MakeWindowAssociation(HWND, UINT) override { return S_OK; }
    HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain) override {
        if (!swapChain || !desc || !device) return DXGI_ERROR_INVALID_CALL;
        *swapChain = nullptr;
        ID3D11Device* d3d = nullptr;
        if (FAILED(device->QueryInterface(IID_ID3D11Device, reinterpret_cast<void**>(&d3d))))
            return DXGI_ERROR_INVALID_CALL;
        DeviceImpl* impl = Device_From(d3d);
        // The query's reference is given back at once; the caller's own keeps the device alive
        // until the swap chain takes one.
        d3d->Release();
        if (impl->Shared()->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
        const DXGI_FORMAT f = desc->BufferDesc.Format;
        const bool flip = desc->SwapEffect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL ||
                          desc->SwapEffect == DXGI_SWAP_EFFECT_FLIP_DISCARD;
        // Accepts three formats, 1 to 16 buffers (at least 2 for the flip effects), no
        // multisampling, and render-target usage. A null window is allowed, but a handle that is
        // not a window is refused.
        if ((f != DXGI_FORMAT_B8G8R8A8_UNORM && f != DXGI_FORMAT_R8G8B8A8_UNORM &&
             f != DXGI_FORMAT_R16G16B16A16_FLOAT) ||
            desc->BufferCount == 0 || desc->BufferCount > 16 || (flip && desc->BufferCount < 2) ||
            desc->SampleDesc.Count != 1 || !(desc->BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT) ||
            (desc->OutputWindow && !IsWindow(desc->OutputWindow)))
            return DXGI_ERROR_INVALID_CALL;
        SwapChainImpl* s = new SwapChainImpl(impl, *desc);
        UINT w = desc->BufferDesc.Width, h = desc->BufferDesc.Height;
        // Called after construction because it reads the chain's own copy of the description.
        s->ClientSize(&w, &h);
        if (FAILED(s->MakeBuffer(w, h, f))) {
            s->Release();
            return DXGI_ERROR_INVALID_CALL;
        }
        HRESULT result = S_OK;
        // Failing to go fullscreen does not fail the creation: DXGI_STATUS_OCCLUDED is a success
        // code, and the caller still receives the chain.
        if (!desc->Windowed && FAILED(s->SetFullscreenState(TRUE, nullptr))) result = DXGI_STATUS_OCCLUDED;
        *swapChain = s;
        return result;
    }

private:
    SharedPtr m_shared;
};

// Defined down here because it needs the complete FactoryImpl. Each call makes a new factory over
// the same shared state, so two factories can be different objects yet belong to one device.
HRESULT AdapterImpl::GetParent(REFIID riid, void** parent) {
    if (!parent) return E_INVALIDARG;
    *parent = nullptr;
    if (!(riid == IID_IDXGIFactory)) return E_NOINTERFACE;
    *parent = static_cast<IDXGIFactory*>(new FactoryImpl(m_shared));
    return S_OK;
}

HRESULT SwapChainImpl::GetParent(REFIID riid, void** parent) {
    if (!parent) return E_INVALIDARG;
    *parent = nullptr;
    if (!(riid == IID_IDXGIFactory)) return E_NOINTERFACE;
    *parent = static_cast<IDXGIFactory*>(new FactoryImpl(m_device->SharedHandle()));
    return S_OK;
}

}  // namespace

// The device's way into DXGI, placed here because AdapterImpl is visible only in this file. Only
// IDXGIAdapter is accepted as the parent; the factory is one step further, through the adapter's
// GetParent.
HRESULT DeviceImpl::GetParent(REFIID riid, void** parent) {
    if (!parent) return E_INVALIDARG;
    *parent = nullptr;
    if (!(riid == IID_IDXGIAdapter)) return E_NOINTERFACE;
    *parent = static_cast<IDXGIAdapter*>(new AdapterImpl(m_shared));
    return S_OK;
}

// Makes a new adapter object on each call, and the caller owns the reference.
HRESULT DeviceImpl::GetAdapter(IDXGIAdapter** adapter) {
    if (!adapter) return E_INVALIDARG;
    *adapter = new AdapterImpl(m_shared);
    return S_OK;
}
