// The device: creation, resources, views, shaders, input layouts and state objects.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/d3d11/D3D11Objects.h"
#include "os/kernel32/OS_Output.h"

// QueryInterface compares these ids by value, so they must stay bit for bit what the platform
// publishes: a caller built against its headers passes the same bytes.
const IID IID_ID3D11Device = {0xdb6f6ddb, 0xac77, 0x4e88, {0x82, 0x53, 0x81, 0x9d, 0xf9, 0xbb, 0xf1, 0x40}};
const IID IID_ID3D11DeviceContext = {0xc0bfa96c, 0xe089, 0x44fb, {0x8e, 0xaf, 0x26, 0xf8, 0x79, 0x61, 0x90, 0xda}};
const IID IID_ID3D11Resource = {0xdc8e63f3, 0xd12b, 0x4952, {0xb4, 0x7b, 0x5e, 0x45, 0x02, 0x6a, 0x86, 0x2d}};
const IID IID_ID3D11Buffer = {0x48570b85, 0xd1ee, 0x4fcd, {0xa2, 0x50, 0xeb, 0x35, 0x07, 0x22, 0xb0, 0x37}};
const IID IID_ID3D11Texture2D = {0x6f15aaf2, 0xd208, 0x4e89, {0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3, 0x4f, 0x9c}};

namespace {

// One bit for each driver type to refuse, at the position of the type's own value: hardware is 1,
// so mask 2 refuses it, and WARP is 5, so mask 32 refuses that. Zero refuses none.
uint32_t g_refusedDriverTypes = 0;
// A software context that a hardware request refused, kept for the WARP request that follows it (a device is asked
// for hardware first, then WARP), so that the driver does not make a second context at every start.
GLContext* g_refusedSoftware = nullptr;
// Whether the kept context was made as a debug context. That is settled when a GL context is
// created, so a request with the other setting can't take it over.
bool g_refusedSoftwareDebug = false;

// The last step of the Create methods that make a new object. The object arrives with one
// reference, which passes to the caller. With no place to put it, that reference is dropped, which
// destroys the object, and S_FALSE tells the caller that the description was valid but nothing was
// handed out.
template <class T>
HRESULT Hand(T* object, T** out) {
    if (!out) {
        object->Release();
        return S_FALSE;
    }
    *out = object;
    return S_OK;
}

// The bytes of the fields of a state description (never its padding), after a tag for the kind of state.
struct StateKey {
    // Begins with the kind's letter, which keeps a blend key from matching a sampler key with the
    // same bytes after it. KeptState's cast back from IUnknown depends on that separation.
    std::string bytes;
    explicit StateKey(char kind) : bytes(1, kind) {}
    // Appends the raw bytes of the values in argument order. Equal means equal bytes, so 0.0f and
    // -0.0f, or a BOOL of 1 and one of 2, give different keys and hence separate state objects.
    // Pass fields one by one, as a whole struct would bring its padding along.
    template <class... T>
    void Add(T... values) {
        (bytes.append(reinterpret_cast<const char*>(&values), sizeof values), ...);
    }
};

// The state object of a description made before, or the one make makes (kept by the device from then on).
template <class I, class Make>
HRESULT KeptState(DeviceShared* shared, const StateKey& key, I** out, Make make) {
    // Without an out pointer the description has already been validated by the caller, so the
    // answer is S_FALSE and no object is made or kept.
    if (!out) return S_FALSE;
    auto found = shared->states.find(key.bytes);
    // The reference that make's object is born with belongs to the map, and ~DeviceImpl gives it
    // back.
    if (found == shared->states.end()) found = shared->states.emplace(key.bytes, static_cast<I*>(make())).first;
    // This reference is the caller's own. Two requests with one description yield the same pointer
    // with the map's reference and two more, so the object outlives both callers' releases while
    // the device lives.
    found->second->AddRef();
    *out = static_cast<I*>(found->second);
    return S_OK;
}

// Semantic names are matched without regard to case by upper-casing both sides before comparing. A
// null string becomes an empty one, and the cast to unsigned char is needed because toupper is
// undefined for negative values.
std::string Upper(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// "TEXCOORD1" -> ("TEXCOORD", 1); a name without digits has index 0.
void SplitSemantic(const std::string& name, std::string* semantic, uint32_t* index) {
    // Walks back over the trailing digits alone, so digits inside a name stay in it: "TEX2D12"
    // gives "TEX2D" and 12. strtoul can read from the middle of the string because c_str() ends in
    // a null.
    size_t end = name.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
    *semantic = Upper(name.substr(0, end).c_str());
    *index = end < name.size() ? uint32_t(std::strtoul(name.c_str() + end, nullptr, 10)) : 0;
}

// Tells the integer scalars and vectors from the other attribute types. GL feeds integer inputs
// through a separate call that does not convert to float, so the two kinds must be told apart when
// vertices are set up.
bool IntegerAttributeType(GLenum type) {
    switch (type) {
        case GL_INT: case GL_INT_VEC2: case GL_INT_VEC3: case GL_INT_VEC4:
        case GL_UNSIGNED_INT: case GL_UNSIGNED_INT_VEC2: case GL_UNSIGNED_INT_VEC3: case GL_UNSIGNED_INT_VEC4:
            return true;
        default:
            return false;
    }
}

// Lists the inputs that the linked program really uses; GL drops an input that affects no output,
// so it does not appear here. The program must be linked and its context current.
std::vector<DeviceShared::Attribute> ProgramAttributes(GLuint program) {
    std::vector<DeviceShared::Attribute> out;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, GLuint(i), sizeof name, &length, &size, &type, name);
        // Built-in inputs such as gl_VertexID can be reported as active, but no vertex buffer
        // supplies them.
        if (std::strncmp(name, "gl_", 3) == 0) continue;
        DeviceShared::Attribute a;
        SplitSemantic(name, &a.semantic, &a.index);
        // The location is asked for by the full GL name, digits included, since the split semantic
        // and index are not a name that GL knows.
        a.location = glGetAttribLocation(program, name);
        a.integer = IntegerAttributeType(type);
        out.push_back(a);
    }
    return out;
}

// The enumeration has a gap after SRC_ALPHA_SAT (11), so 14 and 15 are tested apart from the
// range; 12, 13 and 16 upwards are refused.
bool ValidBlend(D3D11_BLEND b) {
    return (b >= D3D11_BLEND_ZERO && b <= D3D11_BLEND_SRC_ALPHA_SAT) || b == 14 || b == 15;
}
// The alpha factors take no colour factor.
bool ValidAlphaBlend(D3D11_BLEND b) {
    return ValidBlend(b) && b != D3D11_BLEND_SRC_COLOR && b != D3D11_BLEND_INV_SRC_COLOR &&
           b != D3D11_BLEND_DEST_COLOR && b != D3D11_BLEND_INV_DEST_COLOR;
}
bool ValidBlendOp(D3D11_BLEND_OP op) { return op >= D3D11_BLEND_OP_ADD && op <= D3D11_BLEND_OP_MAX; }
bool ValidComparison(D3D11_COMPARISON_FUNC f) { return f >= D3D11_COMPARISON_NEVER && f <= D3D11_COMPARISON_ALWAYS; }
bool ValidStencilOp(D3D11_STENCIL_OP op) { return op >= D3D11_STENCIL_OP_KEEP && op <= D3D11_STENCIL_OP_DECR; }
bool ValidAddress(D3D11_TEXTURE_ADDRESS_MODE m) {
    return m >= D3D11_TEXTURE_ADDRESS_WRAP && m <= D3D11_TEXTURE_ADDRESS_MIRROR_ONCE;
}
// The first test accepts any mix of the bits 0x01, 0x04, 0x10 and 0x80. Anisotropic is 0x55 and
// has the extra bit 0x40, so it is matched whole, with or without 0x80: 0x55 and 0xD5 pass, 0x41
// does not.
bool ValidFilter(uint32_t f) { return (f & ~0x95u) == 0 || (f & ~0x80u) == D3D11_FILTER_ANISOTROPIC; }

// Expects a mode that ValidAddress has passed, so the default stands for WRAP alone.
GLenum Address(D3D11_TEXTURE_ADDRESS_MODE m) {
    switch (m) {
        case D3D11_TEXTURE_ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3D11_TEXTURE_ADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3D11_TEXTURE_ADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE: return GL_MIRROR_CLAMP_TO_EDGE;
        default: return GL_REPEAT;
    }
}

// Both enumerations list the eight comparisons in the same order, GL's from GL_NEVER (0x200) and
// the platform's from 1. LESS_EQUAL is 4 and becomes 0x203, which is GL_LEQUAL. Values outside 1
// to 8 must be refused beforehand by ValidComparison.
GLenum Comparison(D3D11_COMPARISON_FUNC f) { return GL_NEVER + (GLenum(f) - 1); }

// The number of mip levels down to 1x1, set by the larger side with halves rounded down: 256x64
// gives 9, and 5x3 goes 5, 2, 1 and gives 3.
uint32_t FullChain(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t m = std::max(width, height); m > 1; m >>= 1) ++levels;
    return levels;
}

// Goes before a program given as GLSL text, which must not have its own #version, as that has to
// come first. The macros spread both stages over GL's shared binding points: vertex constant
// buffers start at 0 and pixel ones at 14, so CB_PS(2) is binding 16; pixel textures start at 0
// and vertex ones at 16. The #line makes compile errors count from the program's own first line.
constexpr const char* kPreamble =
    "#version 450 core\n"
    "#define CB_VS(n) (n)\n"
    "#define CB_PS(n) (14 + (n))\n"
    "#define TEX_VS(n) (16 + (n))\n"
    "#define TEX_PS(n) (n)\n"
    "#line 1\n";

}  // namespace

// ---- shared state and the objects' releases ----

DeviceShared::~DeviceShared() {
    // Without a context there is nothing to delete and none of the GL calls below could be made.
    if (!gl) return;
    Use();
    for (auto& f : framebuffers) glDeleteFramebuffers(1, &f.second.name);
    for (auto& p : programs) glDeleteProgram(p.second.name);
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    if (defaultSampler) glDeleteSamplers(1, &defaultSampler);
    if (blitRead) glDeleteFramebuffers(1, &blitRead);
    if (blitDraw) glDeleteFramebuffers(1, &blitDraw);
    // Must come last: the deletions above need the context alive and current.
    gl.reset();
}

// Deletes the cached framebuffers that have this view among their attachments, the key being the
// list of view serials. The view destructors call it, so that no cached framebuffer outlives a
// view it was built from.
void DeviceShared::ForgetView(uint32_t serial) {
    for (auto it = framebuffers.begin(); it != framebuffers.end();) {
        if (std::find(it->first.begin(), it->first.end(), serial) != it->first.end()) {
            Use();
            // The context is told before the name goes, because GL may give a deleted name to the
            // next framebuffer, and a remembered binding would then be taken for the new one.
            if (context) context->FramebufferDeleted(it->second.name);
            glDeleteFramebuffers(1, &it->second.name);
            it = framebuffers.erase(it);
        } else {
            ++it;
        }
    }
}

// Drops the linked programs that used this shader. The 64-bit key holds one shader serial in its
// upper half and one in its lower: with key 0x0000000500000009, forgetting either 5 or 9 deletes
// the program.
void DeviceShared::ForgetShader(uint32_t serial) {
    for (auto it = programs.begin(); it != programs.end();) {
        if (uint32_t(it->first >> 32) == serial || uint32_t(it->first) == serial) {
            Use();
            glDeleteProgram(it->second.name);
            it = programs.erase(it);
        } else {
            ++it;
        }
    }
}

template <class Base>
void Child<Base>::GetDevice(ID3D11Device** device) {
    *device = m_shared->device;
    // The device pointer is null once the device has been destroyed, which can happen while its
    // resources live on, so the caller may receive null.
    if (*device) (*device)->AddRef();
}
template class Child<ID3D11Buffer>;
template class Child<ID3D11Texture2D>;

HRESULT BufferImpl::QueryInterface(REFIID riid, void** object) {
    // A buffer answers for its own interface and for the resource base; other ids go on to the
    // shared Child code. The reference is added for the caller, as COM requires.
    if (riid == IID_ID3D11Buffer || riid == IID_ID3D11Resource) {
        AddRef();
        *object = static_cast<ID3D11Buffer*>(this);
        return S_OK;
    }
    return Child::QueryInterface(riid, object);
}

// A staging buffer has no GL name and needs no context. For a dynamic buffer, name repeats one of
// the storages, so either name or the list is deleted, not both. Deleting a buffer also ends its
// mapping, which makes the persistent pointer invalid.
BufferImpl::~BufferImpl() {
    if (!name) return;
    m_shared->Use();
    if (storages.empty()) glDeleteBuffers(1, &name);
    for (const Storage& s : storages) glDeleteBuffers(1, &s.name);
}

// Gives a dynamic buffer one more GL buffer of the full size, mapped for good, and makes it the
// current one. The members change only after the mapping has succeeded, so on failure the former
// storage stays in use. The device's context must be current.
bool BufferImpl::AddStorage() {
    constexpr GLbitfield kAccess = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    GLuint n = 0;
    glCreateBuffers(1, &n);
    // Errors left by earlier calls are cleared first, otherwise the check after the allocation
    // would blame this buffer for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The storage and the mapping take the same flags: GL allows a persistent, coherent mapping
    // only of a storage created with those bits. Coherent means writes reach the GPU without an
    // explicit flush.
    glNamedBufferStorage(n, desc.ByteWidth, nullptr, kAccess);
    void* memory = glGetError() == GL_NO_ERROR ? glMapNamedBufferRange(n, 0, desc.ByteWidth, kAccess) : nullptr;
    if (!memory) {
        glDeleteBuffers(1, &n);
        return false;
    }
    storages.push_back(Storage{n, static_cast<uint8_t*>(memory), 0});
    current = storages.size() - 1;
    name = n;
    persistent = storages.back().memory;
    return true;
}

HRESULT TextureImpl::QueryInterface(REFIID riid, void** object) {
    if (riid == IID_ID3D11Texture2D || riid == IID_ID3D11Resource) {
        AddRef();
        *object = static_cast<ID3D11Texture2D*>(this);
        return S_OK;
    }
    return Child::QueryInterface(riid, object);
}

// A staging texture lives in ordinary memory and has no name, so it is freed without touching GL.
TextureImpl::~TextureImpl() {
    if (name) {
        m_shared->Use();
        glDeleteTextures(1, &name);
    }
}

ShaderResourceViewImpl::~ShaderResourceViewImpl() {
    // A view of the whole mip chain borrows the texture's own name, which the texture deletes.
    // Only a name made by glTextureView belongs to the view.
    if (ownName) {
        m_shared->Use();
        glDeleteTextures(1, &name);
    }
}

// The cached framebuffers that include this view go first, then the one kept on the view itself
// for clears.
RenderTargetViewImpl::~RenderTargetViewImpl() {
    m_shared->ForgetView(m_serial);
    if (clearFramebuffer) {
        m_shared->Use();
        glDeleteFramebuffers(1, &clearFramebuffer);
    }
}

DepthStencilViewImpl::~DepthStencilViewImpl() {
    m_shared->ForgetView(m_serial);
    if (clearFramebuffer) {
        m_shared->Use();
        glDeleteFramebuffers(1, &clearFramebuffer);
    }
}

VertexShaderImpl::~VertexShaderImpl() {
    m_shared->ForgetShader(m_serial);
    m_shared->Use();
    glDeleteShader(name);
}

PixelShaderImpl::~PixelShaderImpl() {
    m_shared->ForgetShader(m_serial);
    m_shared->Use();
    glDeleteShader(name);
    // Entries of 0 stand for variants that could not be made; glDeleteShader ignores 0.
    for (auto& m : moved) glDeleteShader(m.second);
}

// Returns the GL shader to link with this vertex shader. Bytecode stages may place the same value
// in different registers; DXBC_LinkMoves lists the differences, and a variant of the pixel shader
// with its inputs moved is compiled once for each distinct list. Text programs, and pairs with
// nothing to move, use the shader as created. The device's context must be current, as no Use is
// called here.
GLuint PixelShaderImpl::LinkedWith(const VertexShaderImpl* vs) {
    if (!dxbc || !vs || !vs->dxbc) return name;
    const std::vector<std::pair<uint32_t, uint32_t>> moves = DXBC_LinkMoves(*vs->dxbc, *dxbc);
    if (moves.empty()) return name;
    auto found = moved.find(moves);
    if (found != moved.end()) return found->second;
    std::string text, error;
    GLuint shader = 0;
    if (DXBC_RemapPixelInputs(*dxbc, moves, &text, &error)) {
        shader = Shader_CompileText(GL_FRAGMENT_SHADER, text);
    } else {
        OS_Output_Error("D3D11: a pixel program's inputs cannot be moved: %s\n", error.c_str());
    }
    // A failure is stored too, as 0, so the same pair is not translated again and its message is
    // not repeated at each draw. Callers must expect 0.
    moved.emplace(moves, shader);
    return shader;
}

template <class Base, class Desc>
StateImpl<Base, Desc>::~StateImpl() {
    // Among the state objects made in this file, samplers alone get a GL name; blend,
    // depth-stencil and rasterizer states are plain descriptions.
    if (name) {
        this->m_shared->Use();
        glDeleteSamplers(1, &name);
    }
}

// ---- shaders ----

namespace {

// The GL shader of the stage from its source parts; 0, with the log on stderr, when it does not compile. what
// says which kind of program it was ("translated " for one made from compiled bytecode).
GLuint CompileParts(GLenum stage, const char* const* parts, GLsizei count, const char* what) {
    GLuint shader = glCreateShader(stage);
    // With no lengths given, GL reads each part up to its null, so the parts must be terminated
    // strings. They are joined in order, which lets the preamble stand before the program.
    glShaderSource(shader, count, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        OS_Output_Error("D3D11: a %s%s program does not compile:\n%s", what, stage == GL_VERTEX_SHADER ? "vertex" : "pixel",
                        log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GLuint Shader_CompileText(GLenum stage, const std::string& text) {
    const char* parts[1] = {text.c_str()};
    return CompileParts(stage, parts, 1, "translated ");
}

// Takes either compiled bytecode or GLSL text, told apart by the first four bytes. Bytecode is
// translated to GLSL and its description is left in dxbc; for text, dxbc is not touched. source
// receives the GLSL without the preamble. Returns 0 on failure. The device's context must be
// current.
GLuint Shader_Compile(const GLContext* context, GLenum stage, const void* bytecode, size_t length,
                      std::string* source, std::shared_ptr<const DXBCProgram>* dxbc) {
    if (!bytecode || length == 0) return 0;
    const char* text = static_cast<const char*>(bytecode);
    if (length >= 4 && std::memcmp(text, "DXBC", 4) == 0) {
        // A caller that passes no place for the translated program, as ReflectInputs does, accepts
        // text alone.
        if (!dxbc) return 0;
        std::string error;
        *dxbc = DXBC_Translate(bytecode, length, stage == GL_VERTEX_SHADER ? DXBCStage::Vertex : DXBCStage::Pixel,
                               &error);
        if (!*dxbc) {
            OS_Output_Error("D3D11: a compiled %s program is refused: %s\n",
                            stage == GL_VERTEX_SHADER ? "vertex" : "pixel", error.c_str());
            return 0;
        }
        source->assign((*dxbc)->glsl);
        return Shader_CompileText(stage, *source);
    }
    // The text may or may not end in a null within length, so it is cut at the first null or at
    // length, whichever comes first.
    source->assign(text, strnlen(text, length));
    const char* parts[2] = {kPreamble, source->c_str()};
    (void)context;
    return CompileParts(stage, parts, 2, "");
}

// Finds the inputs of a text vertex program by compiling and linking it by itself, then asking GL.
// Results are kept by source text, so many layouts made for one program cost one compile; failures
// are not kept. The throwaway shader and program are deleted on both outcomes. The device's
// context must be current.
bool DeviceImpl::ReflectInputs(const std::string& source, std::vector<ShaderInput>* inputs) {
    auto found = m_reflected.find(source);
    if (found != m_reflected.end()) {
        *inputs = found->second;
        return true;
    }
    std::string copy;
    GLuint shader = Shader_Compile(m_shared->gl.get(), GL_VERTEX_SHADER, source.data(), source.size(), &copy);
    if (!shader) return false;
    // A separable program keeps every input that reaches an output, though no pixel program reads it.
    GLuint program = glCreateProgram();
    // Must be set before the link, which is when GL reads it.
    glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) {
        inputs->clear();
        for (const DeviceShared::Attribute& a : ProgramAttributes(program))
            inputs->push_back(ShaderInput{a.semantic, a.index, a.integer});
        m_reflected[source] = *inputs;
    }
    glDeleteProgram(program);
    glDeleteShader(shader);
    return ok != 0;
}

// ---- the device ----

DeviceImpl* Device_From(ID3D11Device* device) { return static_cast<DeviceImpl*>(device); }

DeviceImpl::~DeviceImpl() {
    // The kept state objects hold the shared record too: let go of them with the device.
    std::map<std::string, IUnknown*> states;
    // The states hold the shared record and the record's map holds the states, a cycle that would
    // keep both alive for ever. Swapping the map out first leaves it empty while the releases run
    // destructors that use the same record.
    states.swap(m_shared->states);
    for (auto& s : states) s.second->Release();
    // Resources may outlive the device and still hold the shared record; from here on their
    // GetDevice gives null instead of a dead pointer.
    m_shared->device = nullptr;
}

HRESULT DeviceImpl::QueryInterface(REFIID riid, void** object) {
    // A null out pointer is reported rather than written through. An unknown id also clears the
    // caller's pointer before failing.
    if (!object) return E_POINTER;
    if (riid == IID_ID3D11Device || riid == IID_IUnknown) {
        AddRef();
        *object = static_cast<ID3D11Device*>(this);
        return S_OK;
    }
    // The device has two COM bases, so the cast matters: the IDXGIDevice pointer may differ in
    // address from the ID3D11Device one.
    if (riid == IID_IDXGIDevice || riid == IID_IDXGIObject) {
        AddRef();
        *object = static_cast<IDXGIDevice*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The smaller of the feature level's limit and the driver's: at level 9_3 on a driver that allows
// 16384, the answer is 4096. A negative driver value is raised to 0 before the unsigned
// conversion, where it would become huge.
uint32_t DeviceImpl::MaxTextureDimension() const {
    uint32_t byLevel;
    switch (m_shared->featureLevel) {
        case D3D_FEATURE_LEVEL_9_1: case D3D_FEATURE_LEVEL_9_2: byLevel = 2048; break;
        case D3D_FEATURE_LEVEL_9_3: byLevel = 4096; break;
        case D3D_FEATURE_LEVEL_10_0: case D3D_FEATURE_LEVEL_10_1: byLevel = 8192; break;
        default: byLevel = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION; break;
    }
    return std::min(byLevel, uint32_t(std::max(0, m_shared->gl->MaxTextureSize())));
}

HRESULT DeviceImpl::GetDeviceRemovedReason() { return m_shared->removedReason; }

void DeviceImpl::GetImmediateContext(ID3D11DeviceContext** context) {
    *context = m_shared->context;
    if (*context) (*context)->AddRef();
}

// Checks the description, then picks one of three homes for the bytes: ordinary memory for
// staging, a mapped storage for dynamic, and an immutable GL storage for the rest. A null buffer
// argument still runs the whole creation and ends in S_FALSE.
HRESULT DeviceImpl::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                 ID3D11Buffer** buffer) {
    if (buffer) *buffer = nullptr;
    if (m_shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    if (!desc || desc->ByteWidth == 0) return E_INVALIDARG;
    const bool constant = (desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) != 0;
    // A constant buffer's size must be a multiple of 16 up to 65536, and it can have no other use:
    // 64 bytes passes, 72 does not.
    if (constant &&
        (desc->ByteWidth % 16 != 0 || desc->ByteWidth > 65536 || desc->BindFlags != D3D11_BIND_CONSTANT_BUFFER))
        return E_INVALIDARG;
    switch (desc->Usage) {
        case D3D11_USAGE_DYNAMIC:
            if (desc->CPUAccessFlags != D3D11_CPU_ACCESS_WRITE) return E_INVALIDARG;
            break;
        case D3D11_USAGE_STAGING:
            if (desc->BindFlags != 0 || desc->CPUAccessFlags == 0) return E_INVALIDARG;
            break;
        case D3D11_USAGE_IMMUTABLE:
            if (!initial || !initial->pSysMem || desc->CPUAccessFlags) return E_INVALIDARG;
            break;
        case D3D11_USAGE_DEFAULT:
            if (desc->CPUAccessFlags) return E_INVALIDARG;
            break;
        default:
            return E_INVALIDARG;
    }
    // A buffer that can't be bound anywhere has a use only as a staging copy. This also covers
    // dynamic, default and immutable buffers, whose cases above do not look at the bind flags.
    if (desc->Usage != D3D11_USAGE_STAGING && desc->BindFlags == 0) return E_INVALIDARG;
    BufferImpl* b = new BufferImpl(m_shared, *desc);
    const void* data = initial ? initial->pSysMem : nullptr;
    if (desc->Usage == D3D11_USAGE_STAGING) {
        b->memory.assign(desc->ByteWidth, 0);
        if (data) std::memcpy(b->memory.data(), data, desc->ByteWidth);
    } else if (desc->Usage == D3D11_USAGE_DYNAMIC) {
        m_shared->Use();
        if (!b->AddStorage()) {
            b->Release();
            return E_OUTOFMEMORY;
        }
        if (data) std::memcpy(b->persistent, data, desc->ByteWidth);
    } else {
        m_shared->Use();
        glCreateBuffers(1, &b->name);
        // Without this bit GL refuses later glNamedBufferSubData updates, which suits an immutable
        // buffer: its contents come from data in the call below and stay as they are.
        GLbitfield flags = desc->Usage == D3D11_USAGE_DEFAULT ? GL_DYNAMIC_STORAGE_BIT : 0;
        while (glGetError() != GL_NO_ERROR) {
        }
        glNamedBufferStorage(b->name, desc->ByteWidth, data, flags);
        if (glGetError() != GL_NO_ERROR) {
            b->Release();
            return E_OUTOFMEMORY;
        }
    }
    return Hand<ID3D11Buffer>(b, buffer);
}

// Validates against the format's abilities and the feature level, then builds either a block of
// ordinary memory (staging) or a GL texture. The checks come before the object is created, so the
// refusals above that point have nothing to undo.
HRESULT DeviceImpl::CreateTexture2D(const D3D11_TEXTURE2D_DESC* d, const D3D11_SUBRESOURCE_DATA* initial,
                                    ID3D11Texture2D** texture) {
    if (texture) *texture = nullptr;
    if (m_shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    if (!d) return E_INVALIDARG;
    const GLFormat* f = GL_FindFormat(d->Format);
    const uint32_t support = GL_FormatSupport(m_shared->gl.get(), d->Format);
    if (!f || !(support & D3D11_FORMAT_SUPPORT_TEXTURE2D)) return E_INVALIDARG;
    const uint32_t maxDimension = MaxTextureDimension();
    if (d->Width == 0 || d->Height == 0 || d->Width > maxDimension || d->Height > maxDimension || d->ArraySize != 1)
        return E_INVALIDARG;
    const uint32_t samples = d->SampleDesc.Count;
    if (samples == 0) return E_INVALIDARG;
    D3D11_TEXTURE2D_DESC desc = *d;
    const uint32_t chain = FullChain(d->Width, d->Height);
    // Zero asks for the full chain, so a 256x256 texture gets 9 levels; a multisampled texture can
    // have just one. The resolved count is stored in the texture's description, where the views
    // read it.
    if (desc.MipLevels == 0) desc.MipLevels = samples > 1 ? 1 : chain;
    if (desc.MipLevels > chain) return E_INVALIDARG;
    if ((desc.BindFlags & D3D11_BIND_RENDER_TARGET) && !(support & D3D11_FORMAT_SUPPORT_RENDER_TARGET))
        return E_INVALIDARG;
    // The typeless depth layout is let through although it is no depth format itself: the depth
    // view names the real format later.
    if ((desc.BindFlags & D3D11_BIND_DEPTH_STENCIL) && !(support & D3D11_FORMAT_SUPPORT_DEPTH_STENCIL) &&
        d->Format != DXGI_FORMAT_R24G8_TYPELESS)
        return E_INVALIDARG;
    if ((desc.BindFlags & D3D11_BIND_RENDER_TARGET) && (desc.BindFlags & D3D11_BIND_DEPTH_STENCIL)) return E_INVALIDARG;
    if (desc.BindFlags & ~uint32_t(D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL))
        return E_INVALIDARG;
    if (samples > 1) {
        UINT levels = 0;
        CheckMultisampleQualityLevels(d->Format, samples, &levels);
        // Quality is an index below the number of levels reported, and since
        // CheckMultisampleQualityLevels reports at most 1, only quality 0 gets through.
        // Multisampled contents can come from rendering alone, hence the demand for a target bind
        // flag.
        if (levels == 0 || d->SampleDesc.Quality >= levels || desc.MipLevels != 1 ||
            !(desc.BindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL)))
            return E_INVALIDARG;
    } else if (d->SampleDesc.Quality != 0) {
        return E_INVALIDARG;
    }
    switch (desc.Usage) {
        case D3D11_USAGE_STAGING:
            if (desc.BindFlags || !desc.CPUAccessFlags || samples > 1) return E_INVALIDARG;
            break;
        case D3D11_USAGE_DEFAULT:
            if (desc.CPUAccessFlags) return E_INVALIDARG;
            break;
        case D3D11_USAGE_IMMUTABLE:
            if (!initial || desc.CPUAccessFlags || (desc.BindFlags & ~uint32_t(D3D11_BIND_SHADER_RESOURCE)))
                return E_INVALIDARG;
            break;
        default:
            // Dynamic textures are not offered.
            return E_INVALIDARG;
    }
    TextureImpl* t = new TextureImpl(m_shared, desc, f);
    if (desc.Usage == D3D11_USAGE_STAGING) {
        size_t total = 0;
        // Levels lie one after another in a single block. For levels of 256, 64 and 16 bytes the
        // offsets are 0, 256 and 320, and the total is 336.
        for (uint32_t level = 0; level < desc.MipLevels; ++level) {
            t->levelOffset.push_back(total);
            total += size_t(GL_RowPitch(f, t->LevelWidth(level))) * GL_RowCount(f, t->LevelHeight(level));
        }
        t->memory.assign(total, 0);
        if (initial)
            for (uint32_t level = 0; level < desc.MipLevels; ++level) {
                const uint32_t pitch = GL_RowPitch(f, t->LevelWidth(level));
                const uint8_t* src = static_cast<const uint8_t*>(initial[level].pSysMem);
                // Rows are copied singly because the caller's pitch may be wider than ours; just
                // our pitch is read from each row. A level with a null pointer keeps its zeros.
                for (uint32_t row = 0; src && row < GL_RowCount(f, t->LevelHeight(level)); ++row)
                    std::memcpy(t->memory.data() + t->levelOffset[level] + size_t(row) * pitch,
                                src + size_t(row) * initial[level].SysMemPitch, pitch);
            }
        return Hand<ID3D11Texture2D>(t, texture);
    }
    m_shared->Use();
    // Stale errors would otherwise be taken for a failed allocation in the check after the storage
    // call.
    while (glGetError() != GL_NO_ERROR) {
    }
    glCreateTextures(t->Target(), 1, &t->name);
    if (samples > 1) glTextureStorage2DMultisample(t->name, GLsizei(samples), f->internal, GLsizei(desc.Width),
                                                   GLsizei(desc.Height), GL_TRUE);
    else glTextureStorage2D(t->name, GLsizei(desc.MipLevels), f->internal, GLsizei(desc.Width), GLsizei(desc.Height));
    if (glGetError() != GL_NO_ERROR) {
        t->Release();
        return E_OUTOFMEMORY;
    }
    // Sampling a combined depth-stencil texture can return one of the two parts; this selects the
    // depth.
    if (f->kind == FormatKind::Depth && samples == 1)
        glTextureParameteri(t->name, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
    if (initial && samples == 1)
        for (uint32_t level = 0; level < desc.MipLevels; ++level)
            if (initial[level].pSysMem)
                Texture_Upload(t, level, 0, 0, t->LevelWidth(level), t->LevelHeight(level), initial[level].pSysMem,
                               initial[level].SysMemPitch);
    return Hand<ID3D11Texture2D>(t, texture);
}

HRESULT DeviceImpl::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                             ID3D11ShaderResourceView** view) {
    if (view) *view = nullptr;
    if (m_shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (resource) resource->GetType(&dimension);
    // The kind must be known before the casts below, which are unchecked and valid for textures
    // alone. A null resource leaves the kind UNKNOWN and is refused here as well.
    if (dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D) return E_INVALIDARG;
    TextureImpl* t = static_cast<TextureImpl*>(static_cast<ID3D11Texture2D*>(resource));
    // A staging texture has no GL name and can't be viewed.
    if (!t->name || !(t->desc.BindFlags & D3D11_BIND_SHADER_RESOURCE)) return E_INVALIDARG;
    DXGI_FORMAT format = desc ? desc->Format : t->desc.Format;
    uint32_t first = 0, count = t->desc.MipLevels;
    if (desc) {
        const bool ms = desc->ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DMS;
        if ((desc->ViewDimension != D3D11_SRV_DIMENSION_TEXTURE2D && !ms) || ms != t->Multisampled())
            return E_INVALIDARG;
        if (!ms) {
            first = desc->Texture2D.MostDetailedMip;
            // 0xFFFFFFFF means all levels from the first one on: with 10 levels and first 3 the
            // count is 7. The min keeps the subtraction from going below zero when first is too
            // large; such a view is then refused on the next check.
            count = desc->Texture2D.MipLevels == 0xFFFFFFFFu ? t->desc.MipLevels - std::min(first, t->desc.MipLevels)
                                                             : desc->Texture2D.MipLevels;
            if (first >= t->desc.MipLevels || count == 0 || first + count > t->desc.MipLevels) return E_INVALIDARG;
        }
    }
    // A view reads the texture in its own format or, for the typeless depth layout, its depth.
    if (t->format->kind == FormatKind::Depth) {
        if (format != DXGI_FORMAT_R24_UNORM_X8_TYPELESS) return E_INVALIDARG;
    } else if (format != t->desc.Format) {
        return E_INVALIDARG;
    }
    ShaderResourceViewImpl* v = new ShaderResourceViewImpl(m_shared);
    // The view holds a reference on the texture, so a borrowed GL name stays valid for as long as
    // the view does.
    v->texture.Reset(t);
    if (first == 0 && count == t->desc.MipLevels) {
        v->name = t->name;
    } else {
        m_shared->Use();
        // glGenTextures and not glCreateTextures, because glTextureView wants a name that has no
        // target or storage yet. A multisampled texture does not get here: it has one level, so
        // its view covers the whole chain.
        glGenTextures(1, &v->name);
        glTextureView(v->name, GL_TEXTURE_2D, t->name, t->format->internal, first, count, 0, 1);
        v->ownName = true;
    }
    return Hand<ID3D11ShaderResourceView>(v, view);
}

HRESULT DeviceImpl::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                           ID3D11RenderTargetView** view) {
    if (view) *view = nullptr;
    if (m_shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (resource) resource->GetType(&dimension);
    if (dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D) return E_INVALIDARG;
    TextureImpl* t = static_cast<TextureImpl*>(static_cast<ID3D11Texture2D*>(resource));
    // A texture without a GL name is still accepted when its window member is set; a staging
    // texture has neither.
    if ((!t->name && !t->window) || !(t->desc.BindFlags & D3D11_BIND_RENDER_TARGET)) return E_INVALIDARG;
    uint32_t level = 0;
    if (desc) {
        const bool ms = desc->ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DMS;
        // The view must agree with the texture on multisampling and format; DXGI_FORMAT_UNKNOWN
        // stands for the texture's own format. The framebuffer is not made here.
        if ((desc->ViewDimension != D3D11_RTV_DIMENSION_TEXTURE2D && !ms) || ms != t->Multisampled() ||
            (desc->Format != t->desc.Format && desc->Format != DXGI_FORMAT_UNKNOWN))
            return E_INVALIDARG;
        level = ms ? 0 : desc->Texture2D.MipSlice;
        if (level >= t->desc.MipLevels) return E_INVALIDARG;
    }
    RenderTargetViewImpl* v = new RenderTargetViewImpl(m_shared);
    v->texture.Reset(t);
    v->level = level;
    return Hand<ID3D11RenderTargetView>(v, view);
}

HRESULT DeviceImpl::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                           ID3D11DepthStencilView** view) {
    if (view) *view = nullptr;
    if (m_shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (resource) resource->GetType(&dimension);
    if (dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D) return E_INVALIDARG;
    TextureImpl* t = static_cast<TextureImpl*>(static_cast<ID3D11Texture2D*>(resource));
    if (!t->name || !(t->desc.BindFlags & D3D11_BIND_DEPTH_STENCIL) || t->format->kind != FormatKind::Depth)
        return E_INVALIDARG;
    uint32_t level = 0;
    if (desc) {
        const bool ms = desc->ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DMS;
        // The format has to be spelled out as D24_UNORM_S8_UINT even for a texture of that format:
        // unlike a render target view, UNKNOWN is not taken.
        if ((desc->ViewDimension != D3D11_DSV_DIMENSION_TEXTURE2D && !ms) || ms != t->Multisampled() ||
            desc->Format != DXGI_FORMAT_D24_UNORM_S8_UINT)
            return E_INVALIDARG;
        level = ms ? 0 : desc->Texture2D.MipSlice;
        if (level >= t->desc.MipLevels) return E_INVALIDARG;
    } else if (t->desc.Format != DXGI_FORMAT_D24_UNORM_S8_UINT) {
        return E_INVALIDARG;  // a typeless texture needs the view's format
    }
    DepthStencilViewImpl* v = new DepthStencilViewImpl(m_shared);
    v->texture.Reset(t);
    v->level = level;
    return Hand<ID3D11DepthStencilView>(v, view);
}

// Turns the element descriptions into resolved offsets and divisors, then checks that the vertex
// program's inputs are all supplied. Elements the program does not read are allowed. The layout is
// created early, so each refusal after that has to release it.
HRESULT DeviceImpl::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode,
                                      size_t length, ID3D11InputLayout** layout) {
    if (layout) *layout = nullptr;
    if (m_shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    if (!elements || count == 0 || count > 32 || !bytecode || length == 0) return E_INVALIDARG;
    const char* text = static_cast<const char*>(bytecode);
    InputLayoutImpl* l = new InputLayoutImpl(m_shared);
    // The offset after the latest element of each slot, for elements that ask to be appended.
    uint32_t next[kVertexBufferSlots] = {};
    for (UINT i = 0; i < count; ++i) {
        const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
        const GLFormat* f = GL_FindFormat(e.Format);
        // A format with no components can't describe vertex data. The slot is checked here because
        // it indexes next below.
        if (!f || !f->components || e.InputSlot >= kVertexBufferSlots || !e.SemanticName) {
            l->Release();
            return E_INVALIDARG;
        }
        InputLayoutImpl::Element out;
        out.semantic = Upper(e.SemanticName);
        out.index = e.SemanticIndex;
        out.format = f;
        out.slot = e.InputSlot;
        // In one slot, a 12-byte element at 0 followed by an appended 8-byte one puts the second
        // at 12 and leaves 20 for the next. An explicit offset moves the mark as well, so the
        // order of the elements matters.
        out.offset = e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT ? next[e.InputSlot] : e.AlignedByteOffset;
        // 0 advances the element with each vertex. Per-instance data needs at least 1, since GL
        // would read a divisor of 0 as per-vertex; a step rate of 0 thus becomes 1.
        out.divisor = e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA ? std::max(1u, e.InstanceDataStepRate) : 0;
        next[e.InputSlot] = out.offset + f->bytes;
        l->elements.push_back(out);
    }
    // ReflectInputs may compile and link, and relies on the context made current here.
    m_shared->Use();
    std::vector<ShaderInput> inputs;
    if (length >= 4 && std::memcmp(text, "DXBC", 4) == 0) {
        // A compiled program's inputs are its input signature; system values are not read from vertices.
        std::vector<DXBCElement> signature, outputs;
        std::string error;
        if (!DXBC_ReadSignatures(bytecode, length, DXBCStage::Vertex, &signature, &outputs, &error)) {
            l->Release();
            return E_INVALIDARG;
        }
        for (const DXBCElement& e : signature)
            if (e.systemValue == 0) inputs.push_back(ShaderInput{e.semantic, e.index, e.componentType != 3});
    } else if (!ReflectInputs(std::string(text, strnlen(text, length)), &inputs)) {
        l->Release();
        return E_INVALIDARG;
    }
    for (const ShaderInput& in : inputs) {
        bool found = false;
        // Semantic and index must both match: TEXCOORD1 is not supplied by an element for
        // TEXCOORD0. Formats are not compared.
        for (const InputLayoutImpl::Element& e : l->elements) found |= e.semantic == in.semantic && e.index == in.index;
        if (!found) {
            l->Release();
            return E_INVALIDARG;
        }
    }
    return Hand<ID3D11InputLayout>(l, layout);
}

namespace {

// Both stages are made alike: the program compiled for the GL stage, handed out as the stage's shader object.
template <class Impl, class Interface>
HRESULT CreateShader(const SharedPtr& shared, GLenum stage, const void* bytecode, size_t length, Interface** shader) {
    if (shader) *shader = nullptr;
    if (shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    // Shader_Compile does not make the context current itself.
    shared->Use();
    std::string source;
    std::shared_ptr<const DXBCProgram> dxbc;
    GLuint name = Shader_Compile(shared->gl.get(), stage, bytecode, length, &source, &dxbc);
    if (!name) return E_INVALIDARG;
    Impl* s = new Impl(shared);
    s->name = name;
    // Stays empty for a text program, which is how LinkedWith knows that there are no registers to
    // move.
    s->dxbc = std::move(dxbc);
    return Hand<Interface>(s, shader);
}

}  // namespace

HRESULT DeviceImpl::CreateVertexShader(const void* bytecode, size_t length, ID3D11ClassLinkage*,
                                       ID3D11VertexShader** shader) {
    return CreateShader<VertexShaderImpl>(m_shared, GL_VERTEX_SHADER, bytecode, length, shader);
}

HRESULT DeviceImpl::CreatePixelShader(const void* bytecode, size_t length, ID3D11ClassLinkage*,
                                      ID3D11PixelShader** shader) {
    return CreateShader<PixelShaderImpl>(m_shared, GL_FRAGMENT_SHADER, bytecode, length, shader);
}

HRESULT DeviceImpl::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
    if (state) *state = nullptr;
    if (m_shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    if (!desc) return E_INVALIDARG;
    for (int i = 0; i < 8; ++i) {
        const D3D11_RENDER_TARGET_BLEND_DESC& t = desc->RenderTarget[i];
        // Without independent blending only the first target's settings count, so the other seven
        // are not checked.
        if (i > 0 && !desc->IndependentBlendEnable) break;
        if (!t.BlendEnable) continue;
        if (!ValidBlend(t.SrcBlend) || !ValidBlend(t.DestBlend) || !ValidAlphaBlend(t.SrcBlendAlpha) ||
            !ValidAlphaBlend(t.DestBlendAlpha) || !ValidBlendOp(t.BlendOp) || !ValidBlendOp(t.BlendOpAlpha))
            return E_INVALIDARG;
    }
    StateKey key('b');
    key.Add(desc->AlphaToCoverageEnable, desc->IndependentBlendEnable);
    // The key takes all eight targets, including those the check skipped, because the whole
    // description is stored in the object and can be read back from it. Two descriptions that
    // differ just in an ignored target therefore get two objects.
    for (const D3D11_RENDER_TARGET_BLEND_DESC& t : desc->RenderTarget)
        key.Add(t.BlendEnable, t.SrcBlend, t.DestBlend, t.BlendOp, t.SrcBlendAlpha, t.DestBlendAlpha, t.BlendOpAlpha,
                t.RenderTargetWriteMask);
    return KeptState(m_shared.get(), key, state, [&] { return new BlendStateImpl(m_shared, *desc); });
}

HRESULT DeviceImpl::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) {
    if (state) *state = nullptr;
    if (m_shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    if (!desc || desc->DepthWriteMask > D3D11_DEPTH_WRITE_MASK_ALL) return E_INVALIDARG;
    // The comparison and the stencil operations are checked only when their test is switched on,
    // so a description may leave them zero otherwise. They still go into the key.
    if (desc->DepthEnable && !ValidComparison(desc->DepthFunc)) return E_INVALIDARG;
    if (desc->StencilEnable)
        for (const D3D11_DEPTH_STENCILOP_DESC* face : {&desc->FrontFace, &desc->BackFace})
            if (!ValidStencilOp(face->StencilFailOp) || !ValidStencilOp(face->StencilDepthFailOp) ||
                !ValidStencilOp(face->StencilPassOp) || !ValidComparison(face->StencilFunc))
                return E_INVALIDARG;
    StateKey key('d');
    key.Add(desc->DepthEnable, desc->DepthWriteMask, desc->DepthFunc, desc->StencilEnable, desc->StencilReadMask,
            desc->StencilWriteMask);
    for (const D3D11_DEPTH_STENCILOP_DESC* f : {&desc->FrontFace, &desc->BackFace})
        key.Add(f->StencilFailOp, f->StencilDepthFailOp, f->StencilPassOp, f->StencilFunc);
    return KeptState(m_shared.get(), key, state, [&] { return new DepthStencilStateImpl(m_shared, *desc); });
}

HRESULT DeviceImpl::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) {
    if (state) *state = nullptr;
    if (m_shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    if (!desc || (desc->FillMode != D3D11_FILL_WIREFRAME && desc->FillMode != D3D11_FILL_SOLID) ||
        desc->CullMode < D3D11_CULL_NONE || desc->CullMode > D3D11_CULL_BACK)
        return E_INVALIDARG;
    StateKey key('r');
    key.Add(desc->FillMode, desc->CullMode, desc->FrontCounterClockwise, desc->DepthBias, desc->DepthBiasClamp,
            desc->SlopeScaledDepthBias, desc->DepthClipEnable, desc->ScissorEnable, desc->MultisampleEnable,
            desc->AntialiasedLineEnable);
    return KeptState(m_shared.get(), key, state, [&] { return new RasterizerStateImpl(m_shared, *desc); });
}

HRESULT DeviceImpl::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) {
    if (state) *state = nullptr;
    if (m_shared->Removed()) return DXGI_ERROR_DEVICE_REMOVED;
    if (!desc || !ValidFilter(desc->Filter) || !ValidAddress(desc->AddressU) || !ValidAddress(desc->AddressV) ||
        !ValidAddress(desc->AddressW) || desc->MaxAnisotropy > 16 || std::isnan(desc->MinLOD) ||
        std::isnan(desc->MaxLOD) || desc->MaxLOD < desc->MinLOD)
        return E_INVALIDARG;
    const bool compare = (desc->Filter & 0x80) != 0;
    if (compare && !ValidComparison(desc->ComparisonFunc)) return E_INVALIDARG;
    StateKey key('s');
    key.Add(desc->Filter, desc->AddressU, desc->AddressV, desc->AddressW, desc->MipLODBias, desc->MaxAnisotropy,
            desc->ComparisonFunc, desc->BorderColor[0], desc->BorderColor[1], desc->BorderColor[2],
            desc->BorderColor[3], desc->MinLOD, desc->MaxLOD);
    // This runs only when no sampler with the same key exists, so equal descriptions share one GL
    // sampler as well as one object.
    return KeptState(m_shared.get(), key, state, [&] {
        SamplerStateImpl* s = new SamplerStateImpl(m_shared, *desc);
        m_shared->Use();
        glCreateSamplers(1, &s->name);
        // Bit 0x10 makes minification linear, 0x4 magnification and 0x1 the step between mip
        // levels. For 0x14 that gives GL_LINEAR_MIPMAP_NEAREST and GL_LINEAR. The comparison bit
        // 0x80 is masked off first, and anisotropic counts as linear in all three.
        const uint32_t f = desc->Filter & 0x7F;
        const bool anisotropic = f == (D3D11_FILTER_ANISOTROPIC & 0x7F);
        const bool minLinear = anisotropic || (f & 0x10), magLinear = anisotropic || (f & 0x4),
                   mipLinear = anisotropic || (f & 0x1);
        glSamplerParameteri(s->name, GL_TEXTURE_MIN_FILTER,
                            minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                      : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
        glSamplerParameteri(s->name, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(s->name, GL_TEXTURE_WRAP_S, GLint(Address(desc->AddressU)));
        glSamplerParameteri(s->name, GL_TEXTURE_WRAP_T, GLint(Address(desc->AddressV)));
        glSamplerParameteri(s->name, GL_TEXTURE_WRAP_R, GLint(Address(desc->AddressW)));
        glSamplerParameterf(s->name, GL_TEXTURE_LOD_BIAS, desc->MipLODBias);
        glSamplerParameterf(s->name, GL_TEXTURE_MIN_LOD, desc->MinLOD);
        glSamplerParameterf(s->name, GL_TEXTURE_MAX_LOD, desc->MaxLOD);
        glSamplerParameterfv(s->name, GL_TEXTURE_BORDER_COLOR, desc->BorderColor);
        // The parameter exists only with the anisotropy extension. A value of 1 means no
        // anisotropic filtering; a MaxAnisotropy of 0 is raised to 1, the least GL accepts.
        if (m_shared->gl->HasAnisotropy())
            glSamplerParameterf(s->name, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                                anisotropic ? float(std::max(1u, desc->MaxAnisotropy)) : 1.0f);
        if (compare) {
            glSamplerParameteri(s->name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glSamplerParameteri(s->name, GL_TEXTURE_COMPARE_FUNC, GLint(Comparison(desc->ComparisonFunc)));
        }
        return s;
    });
}

HRESULT DeviceImpl::CheckFormatSupport(DXGI_FORMAT format, UINT* support) {
    if (!support) return E_INVALIDARG;
    *support = GL_FormatSupport(m_shared->gl.get(), format);
    return *support ? S_OK : E_FAIL;
}

// An unsupported count or format is not an error: the result is S_OK with zero levels. E_FAIL is
// kept for counts outside 1 to 32. CreateTexture2D depends on levels being 0 in both cases.
HRESULT DeviceImpl::CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels) {
    if (!levels) return E_INVALIDARG;
    *levels = 0;
    if (sampleCount == 0 || sampleCount > 32) return E_FAIL;
    const GLFormat* f = GL_FindFormat(format);
    const uint32_t support = GL_FormatSupport(m_shared->gl.get(), format);
    // A typeless depth format has the sample counts of the depth formats it is viewed as.
    if (!f || (f->kind != FormatKind::Depth && !(support & (D3D11_FORMAT_SUPPORT_RENDER_TARGET |
                                                            D3D11_FORMAT_SUPPORT_DEPTH_STENCIL |
                                                            D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET))))
        return S_OK;
    if (sampleCount == 1) {
        *levels = 1;
        return S_OK;
    }
    if (!(support & D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET) && f->kind != FormatKind::Depth) return S_OK;
    m_shared->Use();
    GLint n = 0;
    // GL is asked first how many sample counts it has for the format, then for the list. If it
    // lists 8, 4 and 2, a request for 4 gets one quality level and a request for 3 gets none.
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, f->internal, GL_NUM_SAMPLE_COUNTS, 1, &n);
    std::vector<GLint> counts(size_t(std::max(0, n)));
    if (n > 0) glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, f->internal, GL_SAMPLES, n, counts.data());
    for (GLint c : counts)
        if (UINT(c) == sampleCount) *levels = 1;
    return S_OK;
}

// ---- creation ----

namespace {

// The counts at the program's end, for TAVELL_GL_COUNTS.
void WriteCounts() {
    const char* path = std::getenv("TAVELL_GL_COUNTS");
    std::FILE* f = path ? std::fopen(path, "w") : nullptr;
    if (!f) return;
    const OS_D3D11_Counts c = OS_D3D11_GetCounts();
    std::fprintf(f, "calls %llu switches %llu clears %llu currents %llu presents %llu\n",
                 (unsigned long long)c.glCalls, (unsigned long long)c.framebufferSwitches,
                 (unsigned long long)c.clears, (unsigned long long)c.makeCurrents, (unsigned long long)c.presents);
    std::fclose(f);
}

}  // namespace

// Settles the feature level and driver type before any GL work, gets a context, and wraps it in
// one shared record that both the device and its immediate context hold. The out pointers are
// cleared first, so a failure leaves them null.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** context) {
    if (device) *device = nullptr;
    if (context) *context = nullptr;
    if (adapter || sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
    static const D3D_FEATURE_LEVEL kDefaultLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                       D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,
                                                       D3D_FEATURE_LEVEL_9_2, D3D_FEATURE_LEVEL_9_1};
    if (!featureLevels) {
        featureLevels = kDefaultLevels;
        levelCount = 6;
    }
    D3D_FEATURE_LEVEL chosen = D3D_FEATURE_LEVEL(0);
    // The first level in the caller's order that is supported wins, and 11_1 is passed over:
    // {11_1, 11_0, 10_0} gives 11_0, while {11_1} alone fails. The loop runs on after the choice,
    // so an unknown value later in the list still refuses the call.
    for (UINT i = 0; i < levelCount; ++i) {
        switch (featureLevels[i]) {
            case D3D_FEATURE_LEVEL_9_1: case D3D_FEATURE_LEVEL_9_2: case D3D_FEATURE_LEVEL_9_3:
            case D3D_FEATURE_LEVEL_10_0: case D3D_FEATURE_LEVEL_10_1: case D3D_FEATURE_LEVEL_11_0:
                if (!chosen) chosen = featureLevels[i];
                break;
            case D3D_FEATURE_LEVEL_11_1:
                break;
            default:
                return E_INVALIDARG;
        }
    }
    if (!chosen) return E_INVALIDARG;
    switch (driverType) {
        case D3D_DRIVER_TYPE_HARDWARE:
        case D3D_DRIVER_TYPE_WARP:
            break;
        case D3D_DRIVER_TYPE_SOFTWARE:
            if (!software) return E_INVALIDARG;
            return DXGI_ERROR_UNSUPPORTED;
        case D3D_DRIVER_TYPE_UNKNOWN:
            return E_INVALIDARG;
        default:
            return DXGI_ERROR_UNSUPPORTED;
    }
    // Past the switch the type is hardware or WARP, so the shift stays within the mask.
    if (g_refusedDriverTypes & (1u << driverType)) return DXGI_ERROR_UNSUPPORTED;
    // A static initialiser runs once however many devices are made, so the counts are registered
    // for writing a single time.
    static const bool countsWritten = [] {
        if (const char* path = std::getenv("TAVELL_GL_COUNTS"); path && *path) std::atexit(WriteCounts);
        return true;
    }();
    (void)countsWritten;
    std::string error;
    const bool debug = (flags & D3D11_CREATE_DEVICE_DEBUG) || GL_DebugWanted();
    GLContext* gl = nullptr;
    if (driverType == D3D_DRIVER_TYPE_WARP && g_refusedSoftware && g_refusedSoftwareDebug == debug) {
        gl = g_refusedSoftware;
        // Ownership moves to this call and then to the shared record; clearing the global keeps a
        // second WARP request from using the same context.
        g_refusedSoftware = nullptr;
        // Another context may have become current since this one was put aside, and the GL calls
        // below go to the current one.
        gl->MakeCurrent();
    } else {
        gl = GLContext::Create(debug, &error);
    }
    if (!gl) return DXGI_ERROR_UNSUPPORTED;
    if (driverType == D3D_DRIVER_TYPE_HARDWARE && gl->IsSoftware()) {
        // A context kept from an earlier refusal is replaced, so at most one is held. Deleting
        // null does nothing.
        delete g_refusedSoftware;
        g_refusedSoftware = gl;
        g_refusedSoftwareDebug = debug;
        return DXGI_ERROR_UNSUPPORTED;
    }
    SharedPtr shared = std::make_shared<DeviceShared>();
    shared->gl.reset(gl);
    shared->featureLevel = chosen;
    shared->driverType = driverType;
    glCreateVertexArrays(1, &shared->vertexArray);
    // The core profile does not draw without a vertex array bound; this one serves the device for
    // its whole life.
    glBindVertexArray(shared->vertexArray);
    glCreateFramebuffers(1, &shared->blitRead);
    glCreateFramebuffers(1, &shared->blitDraw);
    // Drawing with no sampler bound samples as the platform's default sampler does.
    glCreateSamplers(1, &shared->defaultSampler);
    glSamplerParameteri(shared->defaultSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(shared->defaultSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(shared->defaultSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(shared->defaultSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    DeviceImpl* d = new DeviceImpl(shared);
    ContextImpl* c = new ContextImpl(shared);
    if (featureLevel) *featureLevel = chosen;
    if (context) *context = c;
    else c->Release();
    if (device) *device = d;
    else d->Release();
    // With neither pointer wanted the call is a probe: S_FALSE says that a device could be made,
    // and featureLevel still reports the level.
    return (device || context) ? S_OK : S_FALSE;
}

uint32_t OS_D3D11_GLErrorCount() { return g_GLDebugErrors; }

OS_D3D11_Counts OS_D3D11_GetCounts() {
    const GLCounts& c = g_GLCounts;
    return OS_D3D11_Counts{c.calls, c.framebufferSwitches, c.clears, c.makeCurrents, c.presents};
}

// Replaces the whole mask and affects later D3D11CreateDevice calls; devices that exist already
// carry on.
void OS_D3D11_SetRefusedDriverTypes(uint32_t mask) { g_refusedDriverTypes = mask; }

// Stores the reason that GetDeviceRemovedReason returns and that the Create methods consult
// through Removed(). The GL context is left as it is, so objects can still be released normally.
void OS_D3D11_SimulateDeviceRemoved(ID3D11Device* device, HRESULT reason) {
    if (device) Device_From(device)->Shared()->removedReason = reason;
}
