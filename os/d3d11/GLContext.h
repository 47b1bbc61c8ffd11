// The OpenGL context behind a device: made through SDL on a hidden window of its own when SDL's video driver has a
// display, otherwise (and when that fails) as an EGL surfaceless context. Internal to os/d3d11.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>

struct SDL_Window;

class GLContext {
public:
    // A 4.5 core context, current on return; null with the reason in *error.
    static GLContext* Create(bool debug, std::string* error);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes this context current on its own drawable (the hidden window, or none), unless it is already.
    void MakeCurrent();
    // Makes it current on a window made with OpenGL by SDL, for presenting into it; false when that fails. The
    // next MakeCurrent returns to the context's own drawable.
    bool MakeCurrentOn(SDL_Window* window);
    // True when windows of SDL can show this context's pictures.
    bool CanPresentToWindows() const { return m_sdl != nullptr; }
    // A software rasterizer (no graphics hardware behind it).
    bool IsSoftware() const { return m_software; }
    bool IsDebug() const { return m_debug; }
    bool IsRobust() const { return m_robust; }
    const std::string& Renderer() const { return m_renderer; }
    const std::string& Vendor() const { return m_vendor; }
    int32_t MaxTextureSize() const { return m_maxTextureSize; }
    bool HasS3TC() const { return m_s3tc; }
    bool HasBPTC() const { return m_bptc; }
    // The 16-byte block formats of footprints 4 x 4 to 12 x 12 (low dynamic range, two dimensions).
    bool HasFootprintBlocks() const { return m_footprintBlocks; }
    bool HasAnisotropy() const { return m_anisotropy; }

private:
    GLContext() = default;
    bool Initialise(bool debug);

    void* m_eglDisplay = nullptr;
    void* m_eglContext = nullptr;
    SDL_Window* m_helper = nullptr;  // the hidden window of an SDL context
    void* m_sdl = nullptr;           // SDL_GLContext
    SDL_Window* m_drawable = nullptr;
    bool m_software = false, m_debug = false, m_robust = false;
    bool m_s3tc = false, m_bptc = false, m_footprintBlocks = false, m_anisotropy = false;
    int32_t m_maxTextureSize = 0;
    std::string m_renderer, m_vendor;
};

// The context whose objects the calls now act on (null before the first one).
extern GLContext* g_CurrentGLContext;

// Errors reported by the debug output since the start; Layer_DebugError reports one of the layer's own (a call
// that returns nothing was given arguments it cannot act on) while the debug output is on.
extern uint32_t g_GLDebugErrors;
void Layer_DebugError(const GLContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The debug output is wanted without being asked for by the device flags (TAVELL_GL_DEBUG=1, or a build without
// NDEBUG).
bool GL_DebugWanted();
