// Every OpenGL call of the layer counted: each name below stands for the counter's increment and then libepoxy's
// function pointer, so a call costs one addition more. Included by GLContext.h after <epoxy/gl.h>; a call of a
// name missing here still works, uncounted. Internal to os/d3d11.
#pragma once

#include <cstdint>

// OpenGL calls, framebuffer switches (a different draw framebuffer bound), clears of a view, make-currents and
// presents that showed a picture since the start.
struct GLCounts {
    // Raised by the macros below just before the call is made. The increment is not atomic, so the
    // totals hold only while one thread at a time makes calls.
    uint64_t calls = 0;
    uint64_t framebufferSwitches = 0;
    uint64_t clears = 0;
    // Raised by GLContext::MakeCurrent when it really binds; its early return for a context that
    // is already current adds nothing.
    uint64_t makeCurrents = 0;
    uint64_t presents = 0;
};
extern GLCounts g_GLCounts;

// clang-format off
#undef glAttachShader
// The macro has no parameter list: glAttachShader(p, s) becomes (++g_GLCounts.calls,
// epoxy_glAttachShader)(p, s). The comma expression yields the function pointer and the arguments
// that follow call it. The #undef before each definition is needed because libepoxy already
// defines the plain name as a macro, and a differing redefinition is an error.
#define glAttachShader (++g_GLCounts.calls, epoxy_glAttachShader)
#undef glBindBufferBase
#define glBindBufferBase (++g_GLCounts.calls, epoxy_glBindBufferBase)
#undef glBindFramebuffer
// Counts each bind, even of the framebuffer that is already bound; framebufferSwitches is a
// separate number that this macro does not touch.
#define glBindFramebuffer (++g_GLCounts.calls, epoxy_glBindFramebuffer)
#undef glBindSampler
#define glBindSampler (++g_GLCounts.calls, epoxy_glBindSampler)
#undef glBindTextureUnit
#define glBindTextureUnit (++g_GLCounts.calls, epoxy_glBindTextureUnit)
#undef glBindVertexArray
#define glBindVertexArray (++g_GLCounts.calls, epoxy_glBindVertexArray)
#undef glBlendColor
#define glBlendColor (++g_GLCounts.calls, epoxy_glBlendColor)
#undef glBlendEquationSeparate
#define glBlendEquationSeparate (++g_GLCounts.calls, epoxy_glBlendEquationSeparate)
#undef glBlendEquationSeparatei
// Macros match whole names, so the indexed form needs an entry of its own; the one for
// glBlendEquationSeparate does not cover it.
#define glBlendEquationSeparatei (++g_GLCounts.calls, epoxy_glBlendEquationSeparatei)
#undef glBlendFuncSeparate
#define glBlendFuncSeparate (++g_GLCounts.calls, epoxy_glBlendFuncSeparate)
#undef glBlendFuncSeparatei
#define glBlendFuncSeparatei (++g_GLCounts.calls, epoxy_glBlendFuncSeparatei)
#undef glBlitNamedFramebuffer
// Works on named framebuffers without binding them, so a blit adds one call and no bind.
#define glBlitNamedFramebuffer (++g_GLCounts.calls, epoxy_glBlitNamedFramebuffer)
#undef glCheckNamedFramebufferStatus
#define glCheckNamedFramebufferStatus (++g_GLCounts.calls, epoxy_glCheckNamedFramebufferStatus)
#undef glClearNamedFramebufferfi
// This and the three clears below raise calls only. The clears total has to be raised where a view
// is cleared.
#define glClearNamedFramebufferfi (++g_GLCounts.calls, epoxy_glClearNamedFramebufferfi)
#undef glClearNamedFramebufferfv
#define glClearNamedFramebufferfv (++g_GLCounts.calls, epoxy_glClearNamedFramebufferfv)
#undef glClearNamedFramebufferiv
#define glClearNamedFramebufferiv (++g_GLCounts.calls, epoxy_glClearNamedFramebufferiv)
#undef glClearNamedFramebufferuiv
#define glClearNamedFramebufferuiv (++g_GLCounts.calls, epoxy_glClearNamedFramebufferuiv)
#undef glClientWaitSync
// Waiting in a loop adds one for each try, so a slow GPU can raise the total without more work
// being submitted.
#define glClientWaitSync (++g_GLCounts.calls, epoxy_glClientWaitSync)
#undef glClipControl
#define glClipControl (++g_GLCounts.calls, epoxy_glClipControl)
#undef glColorMask
#define glColorMask (++g_GLCounts.calls, epoxy_glColorMask)
#undef glColorMaski
#define glColorMaski (++g_GLCounts.calls, epoxy_glColorMaski)
#undef glCompileShader
#define glCompileShader (++g_GLCounts.calls, epoxy_glCompileShader)
#undef glCompressedTextureSubImage2D
// Uploading a texture level by level adds one for each level: a chain of 10 levels counts 10,
// whatever its size in bytes.
#define glCompressedTextureSubImage2D (++g_GLCounts.calls, epoxy_glCompressedTextureSubImage2D)
#undef glCopyImageSubData
#define glCopyImageSubData (++g_GLCounts.calls, epoxy_glCopyImageSubData)
#undef glCopyNamedBufferSubData
#define glCopyNamedBufferSubData (++g_GLCounts.calls, epoxy_glCopyNamedBufferSubData)
#undef glCreateBuffers
// Calls are counted, not objects: creating 8 buffers at once adds one, creating them singly adds
// 8.
#define glCreateBuffers (++g_GLCounts.calls, epoxy_glCreateBuffers)
#undef glCreateFramebuffers
#define glCreateFramebuffers (++g_GLCounts.calls, epoxy_glCreateFramebuffers)
#undef glCreateProgram
// The value of the call passes through the macro unchanged, so GLuint p = glCreateProgram() works
// as before.
#define glCreateProgram (++g_GLCounts.calls, epoxy_glCreateProgram)
#undef glCreateSamplers
#define glCreateSamplers (++g_GLCounts.calls, epoxy_glCreateSamplers)
#undef glCreateShader
#define glCreateShader (++g_GLCounts.calls, epoxy_glCreateShader)
#undef glCreateTextures
#define glCreateTextures (++g_GLCounts.calls, epoxy_glCreateTextures)
#undef glCreateVertexArrays
#define glCreateVertexArrays (++g_GLCounts.calls, epoxy_glCreateVertexArrays)
#undef glCullFace
#define glCullFace (++g_GLCounts.calls, epoxy_glCullFace)
#undef glDebugMessageCallback
// Counts the registration of the callback, not the messages delivered to it.
#define glDebugMessageCallback (++g_GLCounts.calls, epoxy_glDebugMessageCallback)
#undef glDebugMessageControl
// GLContext::Initialise adds three here when the context has debug output, and none otherwise.
#define glDebugMessageControl (++g_GLCounts.calls, epoxy_glDebugMessageControl)
#undef glDeleteBuffers
#define glDeleteBuffers (++g_GLCounts.calls, epoxy_glDeleteBuffers)
#undef glDeleteFramebuffers
#define glDeleteFramebuffers (++g_GLCounts.calls, epoxy_glDeleteFramebuffers)
#undef glDeleteProgram
#define glDeleteProgram (++g_GLCounts.calls, epoxy_glDeleteProgram)
#undef glDeleteSamplers
#define glDeleteSamplers (++g_GLCounts.calls, epoxy_glDeleteSamplers)
#undef glDeleteShader
#define glDeleteShader (++g_GLCounts.calls, epoxy_glDeleteShader)
#undef glDeleteSync
#define glDeleteSync (++g_GLCounts.calls, epoxy_glDeleteSync)
#undef glDeleteTextures
#define glDeleteTextures (++g_GLCounts.calls, epoxy_glDeleteTextures)
#undef glDeleteVertexArrays
#define glDeleteVertexArrays (++g_GLCounts.calls, epoxy_glDeleteVertexArrays)
#undef glDepthFunc
#define glDepthFunc (++g_GLCounts.calls, epoxy_glDepthFunc)
#undef glDepthMask
#define glDepthMask (++g_GLCounts.calls, epoxy_glDepthMask)
#undef glDepthRangeIndexed
#define glDepthRangeIndexed (++g_GLCounts.calls, epoxy_glDepthRangeIndexed)
#undef glDisable
#define glDisable (++g_GLCounts.calls, epoxy_glDisable)
#undef glDisableVertexArrayAttrib
#define glDisableVertexArrayAttrib (++g_GLCounts.calls, epoxy_glDisableVertexArrayAttrib)
#undef glDisablei
#define glDisablei (++g_GLCounts.calls, epoxy_glDisablei)
#undef glDrawArrays
// One draw is one call, however many vertices it has. Draws have no total of their own and cannot
// be told apart from state changes in calls.
#define glDrawArrays (++g_GLCounts.calls, epoxy_glDrawArrays)
#undef glDrawElementsBaseVertex
#define glDrawElementsBaseVertex (++g_GLCounts.calls, epoxy_glDrawElementsBaseVertex)
#undef glEnable
#define glEnable (++g_GLCounts.calls, epoxy_glEnable)
#undef glEnableVertexArrayAttrib
#define glEnableVertexArrayAttrib (++g_GLCounts.calls, epoxy_glEnableVertexArrayAttrib)
#undef glEnablei
#define glEnablei (++g_GLCounts.calls, epoxy_glEnablei)
#undef glFenceSync
#define glFenceSync (++g_GLCounts.calls, epoxy_glFenceSync)
#undef glFlush
#define glFlush (++g_GLCounts.calls, epoxy_glFlush)
#undef glFrontFace
#define glFrontFace (++g_GLCounts.calls, epoxy_glFrontFace)
#undef glGenTextures
// Gives bare names without a target, which glTextureView requires for its new texture; names from
// glCreateTextures already have a target and are refused there.
#define glGenTextures (++g_GLCounts.calls, epoxy_glGenTextures)
#undef glGetActiveAttrib
#define glGetActiveAttrib (++g_GLCounts.calls, epoxy_glGetActiveAttrib)
#undef glGetAttribLocation
#define glGetAttribLocation (++g_GLCounts.calls, epoxy_glGetAttribLocation)
#undef glGetCompressedTextureSubImage
#define glGetCompressedTextureSubImage (++g_GLCounts.calls, epoxy_glGetCompressedTextureSubImage)
#undef glGetError
// Error checks count like other calls: 100 calls each followed by a check add 200.
#define glGetError (++g_GLCounts.calls, epoxy_glGetError)
#undef glGetGraphicsResetStatus
// Reports a reset only for a context made with reset notification, which GLContext::Create asks
// for in its first, robust attempt.
#define glGetGraphicsResetStatus (++g_GLCounts.calls, epoxy_glGetGraphicsResetStatus)
#undef glGetIntegerv
#define glGetIntegerv (++g_GLCounts.calls, epoxy_glGetIntegerv)
#undef glGetNamedFramebufferAttachmentParameteriv
// The definition runs over two lines, so the backslash must stay the last character of this one.
#define glGetNamedFramebufferAttachmentParameteriv \
    (++g_GLCounts.calls, epoxy_glGetNamedFramebufferAttachmentParameteriv)
#undef glGetInternalformativ
#define glGetInternalformativ (++g_GLCounts.calls, epoxy_glGetInternalformativ)
#undef glGetNamedBufferSubData
#define glGetNamedBufferSubData (++g_GLCounts.calls, epoxy_glGetNamedBufferSubData)
#undef glGetProgramInfoLog
#define glGetProgramInfoLog (++g_GLCounts.calls, epoxy_glGetProgramInfoLog)
#undef glGetProgramiv
#define glGetProgramiv (++g_GLCounts.calls, epoxy_glGetProgramiv)
#undef glGetShaderInfoLog
#define glGetShaderInfoLog (++g_GLCounts.calls, epoxy_glGetShaderInfoLog)
#undef glGetShaderiv
#define glGetShaderiv (++g_GLCounts.calls, epoxy_glGetShaderiv)
#undef glGetString
// The version and extension queries through epoxy's own helper functions do not pass through this
// macro and stay uncounted.
#define glGetString (++g_GLCounts.calls, epoxy_glGetString)
#undef glGetTextureImage
#define glGetTextureImage (++g_GLCounts.calls, epoxy_glGetTextureImage)
#undef glGetTextureSubImage
#define glGetTextureSubImage (++g_GLCounts.calls, epoxy_glGetTextureSubImage)
#undef glLinkProgram
#define glLinkProgram (++g_GLCounts.calls, epoxy_glLinkProgram)
#undef glMapNamedBufferRange
// Mapping counts once; what is then written through the pointer is plain memory access and adds
// nothing, unlike repeated glNamedBufferSubData calls.
#define glMapNamedBufferRange (++g_GLCounts.calls, epoxy_glMapNamedBufferRange)
#undef glNamedBufferStorage
#define glNamedBufferStorage (++g_GLCounts.calls, epoxy_glNamedBufferStorage)
#undef glNamedBufferSubData
#define glNamedBufferSubData (++g_GLCounts.calls, epoxy_glNamedBufferSubData)
#undef glNamedFramebufferDrawBuffer
#define glNamedFramebufferDrawBuffer (++g_GLCounts.calls, epoxy_glNamedFramebufferDrawBuffer)
#undef glNamedFramebufferDrawBuffers
#define glNamedFramebufferDrawBuffers (++g_GLCounts.calls, epoxy_glNamedFramebufferDrawBuffers)
#undef glNamedFramebufferReadBuffer
#define glNamedFramebufferReadBuffer (++g_GLCounts.calls, epoxy_glNamedFramebufferReadBuffer)
#undef glNamedFramebufferTexture
#define glNamedFramebufferTexture (++g_GLCounts.calls, epoxy_glNamedFramebufferTexture)
#undef glPixelStorei
// GLContext::Initialise sets both alignments to 1. Code that changes one has to put it back,
// because the context keeps it for later transfers.
#define glPixelStorei (++g_GLCounts.calls, epoxy_glPixelStorei)
#undef glPolygonMode
#define glPolygonMode (++g_GLCounts.calls, epoxy_glPolygonMode)
#undef glPolygonOffsetClamp
#define glPolygonOffsetClamp (++g_GLCounts.calls, epoxy_glPolygonOffsetClamp)
#undef glProgramParameteri
#define glProgramParameteri (++g_GLCounts.calls, epoxy_glProgramParameteri)
#undef glProvokingVertex
// Set once per context by GLContext::Initialise, as is glClipControl.
#define glProvokingVertex (++g_GLCounts.calls, epoxy_glProvokingVertex)
#undef glReadnPixels
#define glReadnPixels (++g_GLCounts.calls, epoxy_glReadnPixels)
#undef glSampleMaski
#define glSampleMaski (++g_GLCounts.calls, epoxy_glSampleMaski)
#undef glSamplerParameterf
#define glSamplerParameterf (++g_GLCounts.calls, epoxy_glSamplerParameterf)
#undef glSamplerParameterfv
#define glSamplerParameterfv (++g_GLCounts.calls, epoxy_glSamplerParameterfv)
#undef glSamplerParameteri
#define glSamplerParameteri (++g_GLCounts.calls, epoxy_glSamplerParameteri)
#undef glScissorIndexed
// Sets one rectangle by index, so setting four scissor rectangles this way adds four.
#define glScissorIndexed (++g_GLCounts.calls, epoxy_glScissorIndexed)
#undef glShaderSource
#define glShaderSource (++g_GLCounts.calls, epoxy_glShaderSource)
#undef glStencilFuncSeparate
#define glStencilFuncSeparate (++g_GLCounts.calls, epoxy_glStencilFuncSeparate)
#undef glStencilMask
#define glStencilMask (++g_GLCounts.calls, epoxy_glStencilMask)
#undef glStencilOpSeparate
#define glStencilOpSeparate (++g_GLCounts.calls, epoxy_glStencilOpSeparate)
#undef glTextureParameteri
#define glTextureParameteri (++g_GLCounts.calls, epoxy_glTextureParameteri)
#undef glTextureStorage2D
#define glTextureStorage2D (++g_GLCounts.calls, epoxy_glTextureStorage2D)
#undef glTextureStorage2DMultisample
#define glTextureStorage2DMultisample (++g_GLCounts.calls, epoxy_glTextureStorage2DMultisample)
#undef glTextureSubImage2D
#define glTextureSubImage2D (++g_GLCounts.calls, epoxy_glTextureSubImage2D)
#undef glTextureView
// The new name must come from glGenTextures and must not have been bound yet, and the source
// texture needs immutable storage such as glTextureStorage2D gives.
#define glTextureView (++g_GLCounts.calls, epoxy_glTextureView)
#undef glUnmapNamedBuffer
#define glUnmapNamedBuffer (++g_GLCounts.calls, epoxy_glUnmapNamedBuffer)
#undef glUseProgram
#define glUseProgram (++g_GLCounts.calls, epoxy_glUseProgram)
#undef glVertexArrayAttribBinding
#define glVertexArrayAttribBinding (++g_GLCounts.calls, epoxy_glVertexArrayAttribBinding)
#undef glVertexArrayAttribFormat
#define glVertexArrayAttribFormat (++g_GLCounts.calls, epoxy_glVertexArrayAttribFormat)
#undef glVertexArrayAttribIFormat
#define glVertexArrayAttribIFormat (++g_GLCounts.calls, epoxy_glVertexArrayAttribIFormat)
#undef glVertexArrayBindingDivisor
#define glVertexArrayBindingDivisor (++g_GLCounts.calls, epoxy_glVertexArrayBindingDivisor)
#undef glVertexArrayElementBuffer
#define glVertexArrayElementBuffer (++g_GLCounts.calls, epoxy_glVertexArrayElementBuffer)
#undef glVertexArrayVertexBuffer
#define glVertexArrayVertexBuffer (++g_GLCounts.calls, epoxy_glVertexArrayVertexBuffer)
#undef glViewportIndexedf
// A further entry needs both lines, with the epoxy_ name inside the definition. A macro is not
// expanded again within itself, so the plain name there would be left as an identifier that
// libepoxy does not declare.
#define glViewportIndexedf (++g_GLCounts.calls, epoxy_glViewportIndexedf)
// clang-format on
