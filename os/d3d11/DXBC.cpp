/*
 * Turns compiled Direct3D shader containers into SPIR-V and GLSL that the OpenGL layer can
 * compile, and works out how a pixel program's inputs line up with a vertex program's outputs.
 * DXBC_Translate checks the container, its program header and its two signatures in this process,
 * then hands the bytes to a forked child, which runs vkd3d-shader and SPIRV-Cross and sends the
 * result back through a pipe. Results and refusals alike are kept in a cache keyed by the
 * program's bytes and stage. When the registers of a pair differ, DXBC_LinkMoves gives the moves,
 * and DXBC_RemapPixelInputs makes new GLSL from the kept SPIR-V.
 */
#include "os/d3d11/DXBC.h"

#include <poll.h>
#include <signal.h>
#include <spirv_cross/spirv_cross_c.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vkd3d/vkd3d_shader.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>

#include "os/d3d11/D3D11Objects.h"
#include "os/kernel32/OS_Library.h"

namespace {

// vkd3d-shader and SPIRV-Cross are loaded when a game first gives the layer a compiled program.
#define TRANSLATOR_FUNCTIONS(X) X(spvc_compiler_build_combined_image_samplers) \
    X(spvc_compiler_build_dummy_sampler_for_combined_images) X(spvc_compiler_compile) \
    X(spvc_compiler_create_compiler_options) X(spvc_compiler_create_shader_resources) \
    X(spvc_compiler_get_combined_image_samplers) X(spvc_compiler_get_decoration) X(spvc_compiler_get_name) \
    X(spvc_compiler_has_decoration) X(spvc_compiler_install_compiler_options) X(spvc_compiler_options_set_bool) \
    X(spvc_compiler_options_set_uint) X(spvc_compiler_set_decoration) X(spvc_compiler_set_name) \
    X(spvc_compiler_unset_execution_mode) X(spvc_context_create) X(spvc_context_create_compiler) \
    X(spvc_context_destroy) X(spvc_context_parse_spirv) X(spvc_context_set_error_callback) \
    X(spvc_resources_get_resource_list_for_type) X(vkd3d_shader_compile) X(vkd3d_shader_free_messages) \
    X(vkd3d_shader_free_scan_descriptor_info) X(vkd3d_shader_free_shader_code) X(vkd3d_shader_scan)
// The one function list above is expanded here into members and again below into the symbol table,
// so a translator function is added in the list alone. The members may be called only after
// OS_LazyLibrary_Load(s_translators) has succeeded.
struct LibraryFunctions {
    TRANSLATOR_FUNCTIONS(OS_LIBRARY_MEMBER)
};
LibraryFunctions s_shader;
const char* const kTranslatorFiles[] = {TAVELL_SONAME_VKD3D_SHADER, TAVELL_SONAME_SPIRV_CROSS_C_SHARED, nullptr};
const OS_LibrarySymbol kTranslatorSymbols[] = {TRANSLATOR_FUNCTIONS(OS_LIBRARY_SYMBOL)};
OS_LazyLibrary s_translators{"Game shader translation", kTranslatorFiles, kTranslatorSymbols,
                             std::size(kTranslatorSymbols), &s_shader};

// The container header ends with the chunk count at byte 28, so the table of chunk offsets starts
// at byte 32.
constexpr size_t kHeaderSize = 32;
// One signature element takes six 32-bit fields: name offset, semantic index, system value,
// component type, register, and a last one whose lowest byte is the mask.
constexpr size_t kElementSize = 24;
constexpr uint32_t kProgramPixel = 0, kProgramVertex = 1;

// Assembles the value byte by byte, because the container is little-endian and an offset taken
// from it need not be aligned for a 32-bit load.
uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A view into the caller's bytes without its 8-byte tag and size. It owns nothing, so it must not
// outlive the program it was read from. A null data means the chunk has not been found, while a
// chunk of size 0 still has a pointer.
struct Chunk {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

struct Container {
    Chunk inputs, outputs, program;
    // The size the container states for itself, which may be less than the size of the buffer that
    // holds it.
    uint32_t total = 0;
};

// Returns false so that a check can set its reason and leave in one statement. The reason is
// dropped when error is null.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The chunks the translation needs, every offset and size checked against the container.
bool ReadContainer(const uint8_t* p, size_t size, Container* out, std::string* error) {
    if (!p || size < kHeaderSize) return Fail(error, "the program is shorter than a container header");
    if (std::memcmp(p, "DXBC", 4) != 0) return Fail(error, "the program is not a DXBC container");
    if (Read32(p + 20) != 1) return Fail(error, "the container's version is not 1");
    const uint32_t total = Read32(p + 24);
    if (total < kHeaderSize || total > size) return Fail(error, "the container's size does not fit the program");
    const uint32_t count = Read32(p + 28);
    // Dividing the room left, rather than multiplying the count, keeps a huge count from wrapping.
    // With a total of 40 bytes, (40 - 32) / 4 allows at most 2 chunks.
    if (count > (total - kHeaderSize) / 4) return Fail(error, "the container's chunk table does not fit it");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Read32(p + kHeaderSize + 4 * size_t(i));
        // The sum is made in 64 bits, since an offset such as 0xFFFFFFF8 plus 8 would wrap to 0 in
        // 32 bits and pass. The 8 bytes are the chunk's tag and size, which must lie inside before
        // the size is read.
        if (at < kHeaderSize || uint64_t(at) + 8 > total) return Fail(error, "a chunk lies outside the container");
        const uint32_t chunkSize = Read32(p + at + 4);
        if (uint64_t(at) + 8 + chunkSize > total) return Fail(error, "a chunk runs past the container's end");
        const Chunk c{p + at + 8, chunkSize};
        const uint8_t* tag = p + at;
        // The first chunk of each kind counts and later ones are ignored, as are chunks with other
        // tags. SHDR and SHEX share one slot, so whichever comes first is the program.
        if (std::memcmp(tag, "ISGN", 4) == 0 && !out->inputs.data) out->inputs = c;
        else if (std::memcmp(tag, "OSGN", 4) == 0 && !out->outputs.data) out->outputs = c;
        else if ((std::memcmp(tag, "SHDR", 4) == 0 || std::memcmp(tag, "SHEX", 4) == 0) && !out->program.data)
            out->program = c;
    }
    if (!out->inputs.data || !out->outputs.data) return Fail(error, "the container has no ISGN or OSGN signature");
    if (!out->program.data) return Fail(error, "the container has no SHDR or SHEX program");
    out->total = total;
    return true;
}

// Reads an ISGN or OSGN chunk into elements, replacing what out held. Offsets, those of the names
// included, count from the start of the chunk's data. On failure out may hold the elements read
// before the bad one.
bool ReadSignature(const Chunk& c, std::vector<DXBCElement>* out, std::string* error) {
    out->clear();
    if (c.size < 8) return Fail(error, "a signature is shorter than its header");
    const uint32_t count = Read32(c.data), first = Read32(c.data + 4);
    // The first test must come before the subtraction, which would otherwise wrap. A chunk of 56
    // bytes whose elements start at 8 has room for (56 - 8) / 24 = 2.
    if (first > c.size || count > (c.size - first) / kElementSize)
        return Fail(error, "a signature's elements do not fit its chunk");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = c.data + first + kElementSize * size_t(i);
        const uint32_t nameAt = Read32(e);
        if (nameAt >= c.size) return Fail(error, "a semantic name lies outside its signature");
        const char* name = reinterpret_cast<const char*>(c.data + nameAt);
        const size_t length = strnlen(name, c.size - nameAt);
        // strnlen gives the full remaining length when it meets no terminator, so a name that
        // reaches the chunk's end without one is refused.
        if (length == c.size - nameAt) return Fail(error, "a semantic name runs past its signature");
        DXBCElement el;
        el.semantic.assign(name, length);
        // Semantics are put in upper case here so that DXBC_LinkMoves can compare them with a
        // plain ==.
        for (char& ch : el.semantic) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        el.index = Read32(e + 4);
        el.systemValue = Read32(e + 8);
        el.componentType = Read32(e + 12);
        el.reg = Read32(e + 16);
        el.mask = e[20];
        out->push_back(std::move(el));
    }
    return true;
}

// The program chunk's version token names the stage and a shader model of 4 or 5.
bool CheckProgram(const Chunk& c, DXBCStage stage, std::string* error) {
    if (c.size < 8) return Fail(error, "the program chunk is shorter than its header");
    const uint32_t version = Read32(c.data), length = Read32(c.data + 4);
    // The stage sits in the upper 16 bits and the major version in bits 4 to 7. A version of
    // 0x00010040 gives type 1 and major 4, a vertex program of shader model 4.0.
    const uint32_t type = version >> 16, major = (version >> 4) & 0xF;
    if (major != 4 && major != 5) return Fail(error, "the program is not of shader model 4 or 5");
    const uint32_t wanted = stage == DXBCStage::Vertex ? kProgramVertex : kProgramPixel;
    if (type != wanted)
        return Fail(error, stage == DXBCStage::Vertex ? "the program is not a vertex program"
                                                      : "the program is not a pixel program");
    // The length counts 32-bit words and includes the two header words just read, hence the lower
    // bound of 2 and the division of the chunk's bytes by 4.
    if (length < 2 || length > c.size / 4) return Fail(error, "the program's length does not fit its chunk");
    return true;
}

// Cuts the translator's messages down to one line for the error text, and uses otherwise when
// there is no message at all.
std::string FirstLine(const char* messages, const char* otherwise) {
    if (!messages || !*messages) return otherwise;
    std::string s = messages;
    const size_t end = s.find('\n');
    if (end != std::string::npos) s.resize(end);
    return s;
}

// SPIR-V of the program, with its descriptors bound where the layer binds them.
bool ToSpirv(const uint8_t* data, size_t size, DXBCStage stage, std::vector<uint32_t>* spirv, std::string* error) {
    // The same compile info serves the scan and the compilation. Only its next chain changes
    // between them: first the scan result, later the interface with the SPIR-V target behind it.
    // The caller must have loaded the translators, and error must not be null here.
    vkd3d_shader_compile_info info{};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.source = {data, size};
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_ERROR;

    vkd3d_shader_scan_descriptor_info scan{};
    scan.type = VKD3D_SHADER_STRUCTURE_TYPE_SCAN_DESCRIPTOR_INFO;
    info.next = &scan;
    char* messages = nullptr;
    int rc = s_shader.vkd3d_shader_scan(&info, &messages);
    if (rc < 0) {
        *error = FirstLine(messages, "the program's tokens are malformed");
        s_shader.vkd3d_shader_free_messages(messages);
        return false;
    }
    s_shader.vkd3d_shader_free_messages(messages);

    const bool vertex = stage == DXBCStage::Vertex;
    const vkd3d_shader_visibility visibility = vertex ? VKD3D_SHADER_VISIBILITY_VERTEX : VKD3D_SHADER_VISIBILITY_PIXEL;
    // The two stages share OpenGL's binding points, so each gets its own range. Pixel constant
    // buffer 2 goes to block 14 + 2 = 16 while vertex buffer 2 stays at 2, and vertex texture 3
    // goes to unit 16 + 3 = 19 while pixel texture 3 stays at 3.
    const unsigned blockBase = vertex ? 0 : kPixelBlockBase, unitBase = vertex ? kVertexUnitBase : 0;
    std::vector<vkd3d_shader_resource_binding> bindings;
    std::vector<unsigned> textures, samplers;
    bool ok = true;
    for (unsigned i = 0; i < scan.descriptor_count && ok; ++i) {
        const vkd3d_shader_descriptor_info& d = scan.descriptors[i];
        if (d.register_space != 0 || d.count != 1) {
            ok = Fail(error, "the program uses register spaces or descriptor arrays");
        } else if (d.type == VKD3D_SHADER_DESCRIPTOR_TYPE_CBV) {
            // Registers past the layer's slots are refused, because a higher number would run into
            // the other stage's range: vertex block 14 is already pixel block 0.
            if (d.register_index >= kConstantBufferSlots) ok = Fail(error, "a constant buffer register is too high");
            bindings.push_back({d.type, 0, d.register_index, visibility, VKD3D_SHADER_BINDING_FLAG_BUFFER,
                                {0, blockBase + d.register_index, 1}});
        } else if (d.type == VKD3D_SHADER_DESCRIPTOR_TYPE_SRV) {
            if (d.register_index >= kResourceSlots) ok = Fail(error, "a texture register is too high");
            textures.push_back(d.register_index);
        } else if (d.type == VKD3D_SHADER_DESCRIPTOR_TYPE_SAMPLER) {
            if (d.register_index >= kSamplerSlots) ok = Fail(error, "a sampler register is too high");
            samplers.push_back(d.register_index);
        } else {
            ok = Fail(error, "the program uses unordered-access views");
        }
    }
    // The descriptors belong to the scan, so it is freed only after the loop, and before the early
    // return so that a refusal frees it too.
    s_shader.vkd3d_shader_free_scan_descriptor_info(&scan);
    if (!ok) return false;

    // Textures and samplers stay apart in the SPIR-V; the GLSL step pairs them (see ToGlsl).
    const unsigned either = VKD3D_SHADER_BINDING_FLAG_BUFFER | VKD3D_SHADER_BINDING_FLAG_IMAGE;
    // The scan reports buffers and images under the same register type, so these bindings carry
    // both flags and match either kind.
    for (unsigned t : textures)
        bindings.push_back({VKD3D_SHADER_DESCRIPTOR_TYPE_SRV, 0, t, visibility, either, {0, unitBase + t, 1}});
    for (unsigned s : samplers)
        bindings.push_back({VKD3D_SHADER_DESCRIPTOR_TYPE_SAMPLER, 0, s, visibility, either, {0, unitBase + s, 1}});

    vkd3d_shader_spirv_target_info target{};
    target.type = VKD3D_SHADER_STRUCTURE_TYPE_SPIRV_TARGET_INFO;
    target.entry_point = "main";
    target.environment = VKD3D_SHADER_SPIRV_ENVIRONMENT_OPENGL_4_5;
    vkd3d_shader_interface_info interface{};
    interface.type = VKD3D_SHADER_STRUCTURE_TYPE_INTERFACE_INFO;
    interface.next = &target;
    interface.bindings = bindings.data();
    interface.binding_count = unsigned(bindings.size());
    info.next = &interface;

    vkd3d_shader_code out{};
    messages = nullptr;
    rc = s_shader.vkd3d_shader_compile(&info, &out, &messages);
    if (rc < 0) {
        *error = FirstLine(messages, "the program's tokens cannot be translated");
        s_shader.vkd3d_shader_free_messages(messages);
        return false;
    }
    s_shader.vkd3d_shader_free_messages(messages);
    // The words are copied out before the code is freed. The size is in bytes, hence the division
    // by 4.
    spirv->assign(static_cast<const uint32_t*>(out.code), static_cast<const uint32_t*>(out.code) + out.size / 4);
    s_shader.vkd3d_shader_free_shader_code(&out);
    if (spirv->empty()) return Fail(error, "the program translated to nothing");
    return true;
}

void CrossError(void* userdata, const char* message) {
    // The first message is kept, since later ones may only follow from it.
    auto* error = static_cast<std::string*>(userdata);
    if (error->empty()) *error = message ? message : "SPIRV-Cross failed";
}

// GLSL 4.50 of SPIR-V, with stage inputs at the ready locations. The pixel origin stays at GL's default: the
// layer's upper-left clip control already puts window row 0 at the top, as Direct3D has it.
bool ToGlsl(const std::vector<uint32_t>& spirv, const std::vector<std::pair<uint32_t, uint32_t>>& moves,
            std::string* glsl, std::string* error) {
    // Loads the libraries itself because DXBC_RemapPixelInputs comes here directly. In the child
    // of TranslateIsolated they are already loaded.
    if (!OS_LazyLibrary_Load(s_translators)) return Fail(error, "the shader translators cannot be loaded");
    // Declared outside the context's use because the callback writes to it through a pointer for
    // as long as the context lives.
    std::string crossError;
    spvc_context context = nullptr;
    if (s_shader.spvc_context_create(&context) != SPVC_SUCCESS) return Fail(error, "SPIRV-Cross has no context");
    s_shader.spvc_context_set_error_callback(context, CrossError, &crossError);
    bool ok = false;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    // Each step needs the object made by the one before, so the chain stops at the first failure
    // and ok stays false. The compiler takes over the parsed program, and both are released with
    // the context.
    if (s_shader.spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) == SPVC_SUCCESS &&
        s_shader.spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) ==
            SPVC_SUCCESS &&
        s_shader.spvc_compiler_create_compiler_options(compiler, &options) == SPVC_SUCCESS) {
        s_shader.spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
        s_shader.spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        s_shader.spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
        s_shader.spvc_compiler_install_compiler_options(compiler, options);
        s_shader.spvc_compiler_unset_execution_mode(compiler, SpvExecutionModeOriginUpperLeft);
        // GLSL samples through combined samplers: each (texture, sampler) pair the program uses, and each texture
        // it reads without a sampler, becomes one at the texture's unit.
        spvc_variable_id dummy = 0;
        // The dummy sampler has to exist before the pairs are built, or a texture fetched without
        // a sampler would have nothing to be paired with.
        bool ready = s_shader.spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &dummy) == SPVC_SUCCESS &&
                     s_shader.spvc_compiler_build_combined_image_samplers(compiler) == SPVC_SUCCESS;
        const spvc_combined_image_sampler* pairs = nullptr;
        size_t pairCount = 0;
        if (ready) ready = s_shader.spvc_compiler_get_combined_image_samplers(compiler, &pairs, &pairCount) == SPVC_SUCCESS;
        for (size_t i = 0; ready && i < pairCount; ++i) {
            const spvc_combined_image_sampler& pair = pairs[i];
            // The pair takes the texture's binding and the sampler's own is not used. A texture at
            // unit 3 read through two samplers becomes two GLSL samplers, both at unit 3.
            s_shader.spvc_compiler_set_decoration(compiler, pair.combined_id, SpvDecorationBinding,
                                         s_shader.spvc_compiler_get_decoration(compiler, pair.image_id, SpvDecorationBinding));
            const char* image = s_shader.spvc_compiler_get_name(compiler, pair.image_id);
            const char* sampler = s_shader.spvc_compiler_get_name(compiler, pair.sampler_id);
            const std::string name =
                std::string("SPIRV_Cross_Combined") + (image ? image : "") + (sampler ? sampler : "");
            s_shader.spvc_compiler_set_name(compiler, pair.combined_id, name.c_str());
        }
        // With no moves the locations stay as vkd3d-shader gave them, which is the case for the
        // first translation.
        if (ready && !moves.empty()) {
            spvc_resources resources = nullptr;
            const spvc_reflected_resource* list = nullptr;
            size_t count = 0;
            ready = s_shader.spvc_compiler_create_shader_resources(compiler, &resources) == SPVC_SUCCESS &&
                    s_shader.spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list,
                                                              &count) == SPVC_SUCCESS;
            // Decorations are read first and written after, so that a move never takes another's new place.
            std::vector<std::pair<SpvId, uint32_t>> writes;
            for (size_t i = 0; ready && i < count; ++i) {
                // An input without a location is a built-in variable and has nothing to move.
                if (!s_shader.spvc_compiler_has_decoration(compiler, list[i].id, SpvDecorationLocation)) continue;
                const uint32_t at = s_shader.spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation);
                for (const auto& m : moves)
                    if (m.first == at) writes.push_back({list[i].id, m.second});
            }
            for (const auto& w : writes)
                s_shader.spvc_compiler_set_decoration(compiler, w.first, SpvDecorationLocation, w.second);
        }
        const char* source = nullptr;
        if (ready && s_shader.spvc_compiler_compile(compiler, &source) == SPVC_SUCCESS && source) {
            // The text belongs to the context, so it is copied before the context is destroyed
            // below.
            glsl->assign(source);
            ok = true;
        }
    }
    if (!ok) *error = crossError.empty() ? "SPIRV-Cross refused the translation" : crossError;
    s_shader.spvc_context_destroy(context);
    return ok;
}

// The translators read the program's tokens themselves, and a malformed program can stop them with an assertion
// or a fault. They therefore run in a child process: what it writes back (a status byte, then the SPIR-V and the
// GLSL, or the reason) is the result, and a child that dies or runs past the time limit refuses the program.
constexpr int kTranslationSeconds = 30;
// Read by the child for its alarm and by the parent for its deadline. The child has the value as
// it stood at the fork.
int g_translationSeconds = kTranslationSeconds;

// Appends a field of the reply: its length in 8 bytes, then its bytes. The length is in the
// machine's own byte order, as writer and reader are the same program.
void PutBytes(std::string* out, const void* data, size_t size) {
    const uint64_t n = size;
    out->append(reinterpret_cast<const char*>(&n), sizeof n);
    out->append(static_cast<const char*>(data), size);
}

// Takes the next field and moves *at past it. *at must not be beyond the end of in. The length is
// compared with what is left instead of being added to *at, so a huge one cannot wrap. After a
// failure *at may stand behind the length, and reading must stop.
bool TakeBytes(const std::string& in, size_t* at, std::string* out) {
    uint64_t n = 0;
    if (in.size() - *at < sizeof n) return false;
    std::memcpy(&n, in.data() + *at, sizeof n);
    *at += sizeof n;
    if (in.size() - *at < n) return false;
    out->assign(in.data() + *at, size_t(n));
    *at += size_t(n);
    return true;
}

// In the child: the whole translation, as the bytes the parent reads.
std::string TranslateHere(const uint8_t* data, size_t size, DXBCStage stage) {
    std::vector<uint32_t> spirv;
    std::string glsl, error;
    std::string out;
    // SPIR-V of 5 words with 100 characters of GLSL makes a reply of 1 + 8 + 20 + 8 + 100 = 137
    // bytes. A refusal is the byte '0' and one field with the reason.
    if (ToSpirv(data, size, stage, &spirv, &error) && ToGlsl(spirv, {}, &glsl, &error)) {
        out.push_back('1');
        PutBytes(&out, spirv.data(), spirv.size() * 4);
        PutBytes(&out, glsl.data(), glsl.size());
    } else {
        out.push_back('0');
        PutBytes(&out, error.data(), error.size());
    }
    return out;
}

// A pipe may accept only part of a large reply, so the rest is written again from where it
// stopped. A signal that interrupts the write is no failure.
bool WriteAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool TranslateIsolated(const uint8_t* data, size_t size, DXBCStage stage, DXBCProgram* program,
                       std::string* error) {
    // Loaded here, once, so that every child has the translators without loading them again.
    if (!OS_LazyLibrary_Load(s_translators)) return Fail(error, "the shader translators cannot be loaded");
    int fds[2];
    if (pipe(fds) != 0) return Fail(error, "the translator could not be started");
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return Fail(error, "the translator could not be started");
    }
    if (pid == 0) {
        // The player's crash handlers are not for the translator: a fault ends the child alone.
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) signal(sig, SIG_DFL);
        // If the parent stops reading, the write then fails with an error and the child ends with
        // status 1 instead of by a signal.
        signal(SIGPIPE, SIG_IGN);
        // The time limit ends the child by the alarm's own action, whatever handler the parent had installed.
        signal(SIGALRM, SIG_DFL);
        // Without this the child would itself hold a reader of the pipe, and a write to a parent
        // that has gone could block instead of failing.
        close(fds[0]);
        alarm(unsigned(g_translationSeconds));
        const bool written = WriteAll(fds[1], TranslateHere(data, size, stage));
        // _exit skips the exit handlers and static destructors copied from the parent, and does
        // not flush its buffered output a second time.
        _exit(written ? 0 : 1);
    }
    // The parent must give up its write end, or read would never report the end of the reply once
    // the child has finished.
    close(fds[1]);
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(g_translationSeconds);
    bool timedOut = false;
    // The reply is drained before waitpid is called: one larger than the pipe's buffer would leave
    // the child blocked in write while the parent waited for it to end.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        // The time left is worked out afresh in each round, so small pieces of data cannot extend
        // the limit. Stopping at 0 also keeps a negative value from poll, which would take it as
        // waiting forever.
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p = {fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[65536];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 is the end of the reply: the child has closed its end, by finishing or by
        // dying. The exit status below tells which.
        if (n <= 0) break;
        reply.append(buffer, size_t(n));
    }
    close(fds[0]);
    // The kill comes before the wait, which would otherwise last as long as the child does.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    // The child is always collected, even after a timeout, so that none is left as a zombie. A
    // signal only restarts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The child's own alarm may end it before the parent's deadline passes (the two clocks start apart): that is
    // the time limit too, not a fault on the program's tokens.
    if (timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM))
        return Fail(error, "the translator ran past its time limit");
    // A reply counts only when the child also exited with 0, so one cut short by a crash is not
    // used even if its first bytes arrived.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.empty())
        return Fail(error, "the translator stopped on the program's tokens");
    // Byte 0 is the status, and the fields start behind it. The reply is known not to be empty
    // here.
    size_t at = 1;
    std::string first, second;
    if (reply[0] == '0') {
        if (!TakeBytes(reply, &at, &first)) return Fail(error, "the translator's reply is incomplete");
        return Fail(error, first);
    }
    // The SPIR-V must be whole 32-bit words. The program is written to only after this test, so a
    // refused reply leaves it as it was.
    if (!TakeBytes(reply, &at, &first) || !TakeBytes(reply, &at, &second) || first.size() % 4 != 0)
        return Fail(error, "the translator's reply is incomplete");
    program->spirv.resize(first.size() / 4);
    std::memcpy(program->spirv.data(), first.data(), first.size());
    program->glsl = std::move(second);
    return true;
}

// One remembered outcome: a program with an empty error, or a null program with the reason it was
// refused.
struct CacheEntry {
    std::shared_ptr<const DXBCProgram> program;
    std::string error;
};
std::unordered_map<std::string, CacheEntry> g_cache;
uint64_t g_translations = 0;

}  // namespace

// Reads the signatures without translating, so it neither starts a child nor needs the libraries.
// The checks run in order and stop at the first failure, which may leave inputs filled when only
// the outputs are bad.
bool DXBC_ReadSignatures(const void* data, size_t size, DXBCStage stage, std::vector<DXBCElement>* inputs,
                         std::vector<DXBCElement>* outputs, std::string* error) {
    Container c;
    const auto* p = static_cast<const uint8_t*>(data);
    return ReadContainer(p, size, &c, error) && CheckProgram(c.program, stage, error) &&
           ReadSignature(c.inputs, inputs, error) && ReadSignature(c.outputs, outputs, error);
}

// Gives the cached translation or makes it; null means refused, with the reason in error. On
// success error is left untouched. The program is shared, so a caller's pointer stays valid after
// DXBC_ClearCache.
std::shared_ptr<const DXBCProgram> DXBC_Translate(const void* data, size_t size, DXBCStage stage,
                                                  std::string* error) {
    if (!data) {
        if (error) *error = "no program";
        return nullptr;
    }
    std::string key(static_cast<const char*>(data), size);
    // The stage is part of the key because the outcome depends on it: vertex bytes asked for as a
    // pixel program are refused, and that refusal must not be found when they are asked for as a
    // vertex program.
    key.push_back(char(stage));
    auto found = g_cache.find(key);
    if (found == g_cache.end()) {
        // Counts each miss of the cache, including programs that a check below refuses before any
        // child is started.
        ++g_translations;
        CacheEntry entry;
        auto program = std::make_shared<DXBCProgram>();
        program->stage = stage;
        Container c;
        const auto* p = static_cast<const uint8_t*>(data);
        // The cheap checks come first, so malformed containers cost no fork. The child gets
        // c.total bytes, which leaves out whatever follows the container in the buffer.
        if (ReadContainer(p, size, &c, &entry.error) && CheckProgram(c.program, stage, &entry.error) &&
            ReadSignature(c.inputs, &program->inputs, &entry.error) &&
            ReadSignature(c.outputs, &program->outputs, &entry.error) &&
            TranslateIsolated(p, c.total, stage, program.get(), &entry.error))
            entry.program = std::move(program);
        // Refusals are stored as well, so a bad program given again is answered at once instead of
        // costing another child or another full time limit.
        found = g_cache.emplace(std::move(key), std::move(entry)).first;
    }
    if (!found->second.program && error) *error = found->second.error;
    return found->second.program;
}

// Makes GLSL with the pixel inputs at other locations. It starts from the program's SPIR-V each
// time, so moves always name the original registers and do not build on earlier ones. This runs in
// the calling process, without a child or a time limit, and its result is not put in the cache
// here.
bool DXBC_RemapPixelInputs(const DXBCProgram& program, const std::vector<std::pair<uint32_t, uint32_t>>& moves,
                           std::string* glsl, std::string* error) {
    // ToGlsl writes its reason without testing the pointer, so it gets a local string and the
    // caller's error may be null.
    std::string why;
    const bool ok = ToGlsl(program.spirv, moves, glsl, &why);
    if (!ok && error) *error = why;
    return ok;
}

// Gives (pixel register, vertex register) pairs for DXBC_RemapPixelInputs, or nothing when the
// registers already agree. If the vertex program writes TEXCOORD0 to 1 and COLOR0 to 2, and the
// pixel program reads COLOR0 from 1 and TEXCOORD0 from 2, the moves are (1, 2) and (2, 1).
std::vector<std::pair<uint32_t, uint32_t>> DXBC_LinkMoves(const DXBCProgram& vertex, const DXBCProgram& pixel) {
    std::vector<std::pair<uint32_t, uint32_t>> moves;
    uint32_t spare = 0;
    // The first register above all of the vertex program's outputs, system values included. With
    // outputs in 0, 1 and 2 it is 3.
    for (const DXBCElement& o : vertex.outputs) spare = std::max(spare, o.reg + 1);
    bool differs = false;
    std::map<uint32_t, uint32_t> byRegister;
    for (const DXBCElement& in : pixel.inputs) {
        // System values reach the pixel program as built-in variables, not through locations.
        if (in.systemValue != 0 || byRegister.count(in.reg)) continue;
        uint32_t to = UINT32_MAX;
        for (const DXBCElement& o : vertex.outputs)
            if (o.systemValue == 0 && o.semantic == in.semantic && o.index == in.index) to = o.reg;
        // An input the vertex program does not write goes to an unused register, so that it cannot
        // pick up the value of another semantic that happens to share its number.
        if (to == UINT32_MAX) to = spare++;
        byRegister[in.reg] = to;
        differs |= to != in.reg;
    }
    // Once one register differs, all are listed, unchanged ones too. The map keeps them in
    // register order, so equal sets of moves compare equal as a key.
    if (differs)
        for (const auto& m : byRegister) moves.push_back(m);
    return moves;
}

// The count goes on across DXBC_ClearCache, so a caller compares two readings to see whether a
// translation was found or made.
uint64_t DXBC_TranslationCount() { return g_translations; }

void DXBC_ClearCache() { g_cache.clear(); }

// A limit of 0 or less brings back the default of 30 seconds. It must not reach the child as 0,
// since alarm(0) sets no alarm.
void DXBC_SetTranslationLimit(int seconds) { g_translationSeconds = seconds > 0 ? seconds : kTranslationSeconds; }
