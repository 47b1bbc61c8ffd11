/*
 * Makes an OpenGL 4.5 core context and tracks which one is current. Create tries SDL with a hidden
 * window, then EGL without a surface, makes the result current and hands it to Initialise, whose
 * queries need a current context. MakeCurrent trusts g_CurrentGLContext to skip needless binds, so
 * code that changes the target window clears that pointer first. SetWindow chooses a window to
 * draw on, and MakeCurrent falls back to the hidden window once that one is gone.
 */
#include "os/d3d11/GLContext.h"

#include <SDL2/SDL.h>
#include <epoxy/egl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/user32/User32.h"
#include "os/kernel32/OS_Output.h"

GLContext* g_CurrentGLContext = nullptr;
// One set of totals for the whole process: several contexts add to the same numbers.
GLCounts g_GLCounts;
uint32_t g_GLDebugErrors = 0;

namespace {

// Installed by Initialise with synchronous output, so it runs inside the GL call that raised the
// message.
void GLAPIENTRY DebugMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void*) {
    if (type != GL_DEBUG_TYPE_ERROR) return;
    ++g_GLDebugErrors;
    OS_Output_Error("GL error: %s\n", message);
}

// Case-sensitive substring search where one hit is enough; an empty text matches none of the
// renderer names.
bool ContainsAny(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace

// The environment wins over the build: "0" gives false, any other non-empty text gives true, even
// "off". Unset or empty leaves the choice to NDEBUG.
bool GL_DebugWanted() {
    const char* v = std::getenv("TAVELL_GL_DEBUG");
    if (v && *v) return std::strcmp(v, "0") != 0;
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

// Returns before counting when the context is null or has no debug output. The newline is added
// here, so formats come without one.
void Layer_DebugError(const GLContext* context, const char* format, ...) {
    if (!context || !context->IsDebug()) return;
    ++g_GLDebugErrors;
    OS_Output_Error("D3D11 error: ");
    va_list args;
    va_start(args, format);
    OS_Output_ErrorV(format, args);
    va_end(args);
    OS_Output_Error("\n");
}

// The caller owns the result. *error is written on the failure paths only, and must point to a
// string.
GLContext* GLContext::Create(bool debug, std::string* error) {
    GLContext* c = new GLContext;
    if (OS_Window_HasDisplay()) {
        // Context attributes are read when the context is made; the hidden window only carries it.
        for (int robust = 1; robust >= 0 && !c->m_sdl; --robust) {
            // The first pass asks for robust access with loss on reset, the second for a plain
            // context. The hidden window from the first pass is reused.
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, (debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0) |
                                                          (robust ? SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG : 0));
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION,
                                robust ? SDL_GL_CONTEXT_RESET_LOSE_CONTEXT : SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
            if (!c->m_helper) c->m_helper = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (!c->m_helper) break;
            c->m_sdl = SDL_GL_CreateContext(c->m_helper);
            c->m_robust = c->m_sdl && robust;
        }
        // SDL keeps these attributes for the whole process, so the flags are put back lest later
        // contexts inherit them.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
        if (c->m_sdl) {
            c->m_drawable = c->m_helper;
        } else if (c->m_helper) {
            SDL_DestroyWindow(c->m_helper);
            c->m_helper = nullptr;
        }
    }
    if (!c->m_sdl) {
        EGLDisplay display = EGL_NO_DISPLAY;
        // Asking with EGL_NO_DISPLAY queries the client extensions, which exist before any display
        // is opened.
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        // EGL creates OpenGL ES contexts unless the desktop API is bound first.
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) {
            *error = "no EGL surfaceless display";
            delete c;
            return nullptr;
        }
        for (int robust = 1; robust >= 0 && !c->m_eglContext; --robust) {
            // The longest list has 13 entries: 6 for version and profile, 2 for debug, 4 for
            // robustness and the closing EGL_NONE.
            EGLint attributes[16];
            int n = 0;
            attributes[n++] = EGL_CONTEXT_MAJOR_VERSION;
            attributes[n++] = 4;
            attributes[n++] = EGL_CONTEXT_MINOR_VERSION;
            attributes[n++] = 5;
            attributes[n++] = EGL_CONTEXT_OPENGL_PROFILE_MASK;
            attributes[n++] = EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT;
            if (debug) {
                attributes[n++] = EGL_CONTEXT_OPENGL_DEBUG;
                attributes[n++] = EGL_TRUE;
            }
            if (robust) {
                attributes[n++] = EGL_CONTEXT_OPENGL_ROBUST_ACCESS;
                attributes[n++] = EGL_TRUE;
                attributes[n++] = EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY;
                attributes[n++] = EGL_LOSE_CONTEXT_ON_RESET;
            }
            attributes[n++] = EGL_NONE;
            EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
            if (context != EGL_NO_CONTEXT) {
                c->m_eglContext = context;
                c->m_robust = robust != 0;
            }
        }
        c->m_eglDisplay = display;
        if (!c->m_eglContext) {
            *error = "no OpenGL 4.5 core context";
            delete c;
            return nullptr;
        }
    }
    g_CurrentGLContext = nullptr;
    c->MakeCurrent();
    if (!c->Initialise(debug)) {
        *error = "the OpenGL context lacks what the layer needs";
        delete c;
        return nullptr;
    }
    return c;
}

bool GLContext::Initialise(bool debug) {
    // epoxy gives major times ten plus minor, so 4.5 is 45 and 4.6 passes too.
    if (epoxy_gl_version() < 45) return false;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    // glGetString can return null, from which a std::string must not be built.
    m_renderer = renderer ? renderer : "";
    m_vendor = vendor ? vendor : "";
    m_software = ContainsAny(m_renderer, {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "lavapipe"});
    m_s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    m_bptc = epoxy_has_gl_extension("GL_ARB_texture_compression_bptc");
    m_footprintBlocks = epoxy_has_gl_extension("GL_KHR_texture_compression_astc_ldr");
    m_anisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                   epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    m_maxTextureSize = maxSize;
    if (debug) {
        GLint flags = 0;
        glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
        // The driver may ignore the debug request, so the context itself is asked; without the bit
        // m_debug stays false.
        m_debug = (flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0;
        if (m_debug) {
            glEnable(GL_DEBUG_OUTPUT);
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
            // Order matters: everything off, then errors on, then the shader compiler off again. A
            // later call overrides an earlier one.
            glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
            glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
            // A program that does not compile is refused with a result; its messages are no error of the layer.
            glDebugMessageControl(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
            glDebugMessageCallback(DebugMessage, nullptr);
        }
    }
    // The conventions of the interface this layer offers: clip-space y up with the first memory row on top,
    // depth 0..1, the first vertex of a primitive gives flat values, byte-packed pixel rows.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // The GL default of 4 would pad rows: three one-byte texels would take 4 bytes instead of 3.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return true;
}

// The context is released and deleted before the hidden window it may be current on.
GLContext::~GLContext() {
    if (g_CurrentGLContext == this) g_CurrentGLContext = nullptr;
    if (m_sdl) {
        SDL_GL_MakeCurrent(m_helper, nullptr);
        SDL_GL_DeleteContext(m_sdl);
    }
    if (m_helper) SDL_DestroyWindow(m_helper);
    if (m_eglContext) {
        EGLDisplay display = m_eglDisplay;
        if (eglGetCurrentContext() == m_eglContext)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, m_eglContext);
    }
}

// An EGL context trusts the record alone; an SDL context also asks SDL whether context and
// drawable still match.
void GLContext::MakeCurrent() {
    if (g_CurrentGLContext == this) {
        // A window that is destroyed while the context is current on it leaves no context current.
        if (!m_sdl || (SDL_GL_GetCurrentContext() == m_sdl && SDL_GL_GetCurrentWindow() == m_drawable)) return;
    }
    if (m_sdl) {
        // The id lookup detects a destroyed window without touching the stale pointer.
        if (m_window && SDL_GetWindowFromID(m_windowId) == m_window && SDL_GL_MakeCurrent(m_window, m_sdl) == 0) {
            m_drawable = m_window;
        } else {
            // The lost window is forgotten, so later calls stay on the hidden one until SetWindow
            // names another.
            m_window = nullptr;
            SDL_GL_MakeCurrent(m_helper, m_sdl);
            m_drawable = m_helper;
        }
    } else {
        eglMakeCurrent(m_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, m_eglContext);
    }
    ++g_GLCounts.makeCurrents;
    g_CurrentGLContext = this;
}

// Null returns to the hidden window and succeeds. A refused window leaves the present target as it
// was.
bool GLContext::SetWindow(SDL_Window* window) {
    if (window && (!m_sdl || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))) return false;
    m_window = window;
    m_windowId = window ? SDL_GetWindowID(window) : 0;
    // Without this, MakeCurrent would find the old drawable still current and return before
    // looking at m_window.
    g_CurrentGLContext = nullptr;
    MakeCurrent();
    // MakeCurrent falls back to the hidden window when binding fails, which shows here as a
    // different m_drawable.
    return !window || m_drawable == window;
}
