/*
 * Keeps a linked list of texture records and turns each into Direct3D 11 objects when it is first
 * needed. A record starts with CPU pixels, a view of an encoded image, or just a size for a
 * target; preparing it runs SetupD3DTexture, and flushing it drops the device objects while the
 * record stays, so it can be made again. The sampler stage table and the render target stack point
 * at the same records without owning them, so freeing a texture has to clear both first. Drawing
 * to a multisampled target leaves a mark that the next prepare for reading resolves. Pixel reads
 * flush the batch, prepare the texture and copy it back to memory.
 */
#include "graphics/backend/Textures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/backend/Display.h"
#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/TextureBlock.h"
#include "graphics/backend/VertexBuilder.h"
#include "graphics/backend/PixelTransfer.h"
#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"

// The file name that device failure reports give for this source.
constexpr const char kReportFile[] = "TexturesM.cpp";

// Callbacks into the rest of the program. Each may be null and is tested before it is called:
// without decodeImage a PNG, Qoif, GIF or JPEG source cannot become resident, and without
// stageMipMode every stage uses kMipMode_None.
GR_TextureHooks g_TextureHooks;
// Above 0, residency changes of textures that belong to a group are printed; above 1, those of
// textures without a group as well.
int32_t g_TextureDebugLevel = 0;

namespace {

// Largest width or height the device accepts for any texture.
constexpr int32_t kMaxDimension = 16384;

// Head of the list of all records, linked through next with the newest first. A record stays here
// from creation until GR_Texture_Free unlinks it.
D3DTexture* g_textures = nullptr;
// Entries 0 to g_targetTop are live and the one at g_targetTop is what gets bound. Entry 0 is the
// base that GR_Target_Pop does not remove.
GR_TargetEntry g_targets[kTargetStackSize] = {};
int32_t g_targetTop = 0;
// What each sampler stage was last given. Null means no texture of its own: the device slot then
// holds the default texture or nothing.
D3DTexture* g_stages[kSamplerStages] = {};

// Nulls the pointer as well, so a second release does nothing and members that were not created
// can go through the same path.
template <class T>
void ReleaseObject(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

bool IsBlockFormat(uint32_t code) { return (code >= 1 && code <= 5) || code == 16 || TextureBlock_Footprint(code); }

// Walks the addresses of the links instead of the records, so removing the head needs no case of
// its own. A texture that is not in the list changes nothing.
void Unlink(D3DTexture* t) {
    for (D3DTexture** p = &g_textures; *p; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            return;
        }
}

// Entries above g_targetTop may keep the old pointer: GR_Target_Push overwrites an entry with a
// copy of the current one before it becomes live.
void ClearFromTargets(D3DTexture* t) {
    for (int32_t e = 0; e <= g_targetTop; ++e) {
        for (D3DTexture*& c : g_targets[e].colour)
            if (c == t) c = nullptr;
        if (g_targets[e].depth == t) g_targets[e].depth = nullptr;
    }
}

// Format of a DDS image whose FourCC is all ones: no device format exists for it, so it is never made resident.
constexpr uint32_t kTexFormat_Unsettled = 17;
// Headers of the encoded sources: "RAW " (16 bytes), DDS (128 bytes, 148 with the "DX10" extension).
constexpr size_t kRawHeader = 16;
constexpr size_t kDDSHeader = 128;
constexpr size_t kDDSHeader10 = 148;
// The DXGI format number of BC7 in a DDS image's extended header.
constexpr uint32_t kDXGI_BC7 = 98;
// Internal: the source image could not be decoded; it is not tried again at every bind.
constexpr uint32_t kTexFlag_DecodeFailed = 0x2000;

// Decided from the leading bytes by KindOf, once at creation to read the size and again in
// SourcePixels to get at the pixels; the kind itself is not stored in the record.
enum SourceKind {
    kSource_None,
    kSource_Raw,
    kSource_PNG,
    kSource_Qoif,
    kSource_GIF,
    kSource_JPEG,
    kSource_DDS,
    kSource_TextureBlock,
};

// Assembled byte by byte, so p needs no alignment and the result does not depend on the host's
// byte order. The bytes 44 44 53 20 give 0x20534444, which is also what FourCC("DDS ") yields.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Takes an array of five characters, four and the terminator, so a literal of any other length
// does not compile.
constexpr uint32_t FourCC(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

// JPEG comes first because its mark is three bytes long; the tests after it read four, which the
// size check before them guards.
SourceKind KindOf(const uint8_t* d, size_t size) {
    if (size >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return kSource_JPEG;
    if (size < 4) return kSource_None;
    const uint32_t word = ReadU32(d);
    if (word == FourCC("RAW ")) return kSource_Raw;
    if (d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') return kSource_PNG;
    if (word == FourCC("fioq") || word == FourCC("2zoq")) return kSource_Qoif;
    if (word == FourCC("GIF8")) return kSource_GIF;
    if (word == FourCC("DDS ")) return kSource_DDS;
    if (TextureBlock_Is(d, size)) return kSource_TextureBlock;
    return kSource_None;
}

// Gives the unique_ptr in SetupD3DTexture a deleter with the exact pointer type. Blocks from the
// decodeImage hook must therefore come from MemoryManager.
void FreeDecoded(uint8_t* p) { MemoryManager::Free(p); }

// Whether the device can make textures of a texture block's footprint (true without a device: nothing is made
// then). The first refusal is said on the debug console.
bool DeviceHasFormat(const TextureBlockHeader& header) {
    UINT support = 0;
    if (!GR_D3D_Device ||
        (SUCCEEDED(GR_D3D_Device->CheckFormatSupport(header.footprint->dxgi, &support)) &&
         (support & D3D11_FORMAT_SUPPORT_TEXTURE2D)))
        return true;
    // One flag for the whole run, not one for each footprint: after the first message, refusals of
    // other footprints are silent too.
    static bool said = false;
    if (!said)
        g_DebugConsole.Output("Texture block: the graphics device has no format for blocks of %u x %u texels\n",
                              header.footprint->width, header.footprint->height);
    said = true;
    return false;
}

void ReportOversize(const D3DTexture* t) {
    char text[256];
    String_Format(text, sizeof text,
                  "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
                  "maximum allowable dimension (%d)\n",
                  t->width, t->height, kMaxDimension);
    Error_MessageBox(text);
}

// Bytes of one level of a format: block formats by rows of blocks (of 4 x 4 texels, or of the texture block's
// footprint).
size_t LevelBytes(uint32_t format, int32_t w, int32_t h, UINT* pitch) {
    // Has to come before the IsBlockFormat test, which is also true for these codes and would size
    // them as 4 x 4 blocks.
    if (const TextureBlockFootprint* f = TextureBlock_Footprint(format)) {
        uint64_t row = 0;
        const uint64_t bytes = TextureBlock_LevelBytes(f, w, h, &row);
        *pitch = UINT(row);
        return size_t(bytes);
    }
    // Partial blocks count as whole ones. A 10 x 6 level of format 5 has (10 + 3) / 4 = 3 blocks
    // across and (6 + 3) / 4 = 2 down, so the pitch is 48 bytes and the level takes 96.
    if (IsBlockFormat(format)) {
        const size_t block = format <= kTexFormat_BC1b ? 8 : 16;
        *pitch = UINT(size_t((w + 3) / 4) * block);
        return size_t(*pitch) * size_t((h + 3) / 4);
    }
    *pitch = UINT(w) * GR_Texture_BytesPerPixel(format);
    return size_t(*pitch) * size_t(h);
}

// The pixels of the texture's source image: a view into it ("RAW ", DDS) or a decoded block (premultiplied for
// PNG unless the texture says otherwise). False when the source cannot give them.
bool SourcePixels(D3DTexture* t, std::unique_ptr<uint8_t, void (*)(uint8_t*)>* decoded, const uint8_t** out,
                  size_t* bytes, int32_t* w, int32_t* h) {
    // On entry w and h hold the size in the record. The raw, DDS and texture block cases leave
    // them as they are; a decoded image replaces them with the size the decoder reports.
    const uint8_t* d = t->source;
    const size_t size = t->sourceSize;
    UINT pitch = 0;
    switch (KindOf(d, size)) {
        case kSource_Raw: {
            const size_t need = LevelBytes(t->format, t->width, t->height, &pitch);
            // The subtraction is unsigned and would wrap for a source shorter than its header;
            // GR_Texture_CreateFromImage turns such raw images away.
            if (t->width <= 0 || t->height <= 0 || size - kRawHeader < need) return false;
            *out = d + kRawHeader;
            *bytes = size - kRawHeader;
            return true;
        }
        case kSource_TextureBlock: {
            if (t->width <= 0 || t->height <= 0 || size < kTextureBlock_HeaderSize) return false;
            if (size - kTextureBlock_HeaderSize < LevelBytes(t->format, t->width, t->height, &pitch)) return false;
            *out = d + kTextureBlock_HeaderSize;
            *bytes = size - kTextureBlock_HeaderSize;
            return true;
        }
        case kSource_DDS: {
            // The size is compared first, so offset 84 is read only when the file reaches that
            // far. The extension moves the pixels 20 bytes further on.
            const bool dx10 = size >= kDDSHeader10 && ReadU32(d + 84) == FourCC("DX10");
            const size_t header = dx10 ? kDDSHeader10 : kDDSHeader;
            if (size < header || t->width <= 0 || t->height <= 0) return false;
            // Just level 0 has to fit here. UploadLevels checks the levels behind it one at a time
            // against the bytes that remain.
            if (size - header < LevelBytes(t->format, t->width, t->height, &pitch)) return false;
            *out = d + header;
            *bytes = size - header;
            return true;
        }
        case kSource_PNG:
        case kSource_Qoif:
        case kSource_GIF:
        case kSource_JPEG: {
            // The decoders deliver four bytes per pixel, so another format cannot be filled from
            // them. An image whose size could not be read has format 0 and stops here.
            if (!g_TextureHooks.decodeImage || t->format != kTexFormat_RGBA8) return false;
            int32_t dw = 0, dh = 0;
            decoded->reset(g_TextureHooks.decodeImage(d, size, &dw, &dh));
            if (!decoded->get() || dw <= 0 || dh <= 0) return false;
            // Scales each colour channel by alpha, with 127 added to round to nearest: 200 at
            // alpha 128 becomes (25600 + 127) / 255 = 100, and at alpha 255 it stays 200. Alpha
            // itself, the fourth byte, is left alone. The work is done in place, which is allowed
            // because the block is the decoder's and not the source image.
            if (KindOf(d, size) == kSource_PNG && !(t->flags & kTexFlag_NoPremultiply)) {
                uint8_t* p = decoded->get();
                for (size_t i = 0, n = size_t(dw) * size_t(dh); i < n; ++i, p += 4)
                    for (int k = 0; k < 3; ++k) p[k] = uint8_t((p[k] * p[3] + 127) / 255);
            }
            *out = decoded->get();
            *bytes = size_t(dw) * size_t(dh) * 4;
            *w = dw;
            *h = dh;
            return true;
        }
        default:
            return false;
    }
}

// The next level of an R8G8B8A8 image: each texel the channel-wise average of the 2 x 2 texels above it (of 2
// when one side is already 1).
void HalveLevel(const uint8_t* in, int32_t w, int32_t h, uint8_t* out, int32_t nw, int32_t nh) {
    // At least one side of the input must be larger than 1, otherwise the second texel read lies
    // outside the image. The loop in UploadLevels ensures this.
    for (int32_t y = 0; y < nh; ++y)
        for (int32_t x = 0; x < nw; ++x) {
            uint8_t* o = out + (size_t(y) * nw + x) * 4;
            // A side that is already 1 keeps its coordinate. With an odd side the last column or
            // row is dropped: a width of 5 halves to 2, which reads columns 0 to 3 and skips
            // column 4.
            const int32_t x0 = w > 1 ? 2 * x : x, y0 = h > 1 ? 2 * y : y;
            const uint8_t* a = in + (size_t(y0) * w + x0) * 4;
            if (w > 1 && h > 1) {
                const uint8_t* b = a + 4;
                const uint8_t* c = a + size_t(w) * 4;
                const uint8_t* e = c + 4;
                // The sum is an int and reaches at most 1020, so it cannot overflow. The shift
                // rounds down: 10, 11, 11 and 11 add up to 43 and give 10.
                for (int k = 0; k < 4; ++k) o[k] = uint8_t((a[k] + b[k] + c[k] + e[k]) >> 2);
            } else {
                // With a height of 1 the partner texel is to the right, with a width of 1 it is
                // one row down.
                const uint8_t* b = w > 1 ? a + 4 : a + size_t(w) * 4;
                for (int k = 0; k < 4; ++k) o[k] = uint8_t((a[k] + b[k]) >> 1);
            }
        }
}

// Uploads level 0 and the levels after it: the image's own (explicit levels) or made from level 0.
void UploadLevels(D3DTexture* t, D3DTextureObjects* o, const uint8_t* source, size_t sourceBytes, int32_t w,
                  int32_t h, int32_t levels) {
    UINT pitch = 0;
    size_t bytes = LevelBytes(t->format, w, h, &pitch);
    // Keeps UpdateSubresource from reading past the source. Pixels handed in by a caller come with
    // a size of SIZE_MAX, so for them this test always passes.
    if (bytes > sourceBytes) return;
    GR_D3D_Context->UpdateSubresource(o->texture, 0, nullptr, source, pitch, 0);
    if (levels <= 1) return;
    // The levels lie behind each other without gaps. For an 8 x 8 BC7 image level 0 takes 64
    // bytes, so level 1 starts at 64, level 2 at 80 and level 3 at 96, each a single block of 16
    // bytes.
    if (t->flags & kTexFlag_ExplicitMips) {
        size_t at = bytes;
        for (int32_t level = 1; level < levels; ++level) {
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            bytes = LevelBytes(t->format, w, h, &pitch);
            // The variable at is the sum of levels that have already fitted, so the subtraction
            // cannot wrap. The loop ends at the first level the image does not hold whole.
            if (bytes > sourceBytes - at) break;
            GR_D3D_Context->UpdateSubresource(o->texture, UINT(level), nullptr, source + at, pitch, 0);
            at += bytes;
        }
        o->flags |= kD3DFlag_MipsUploaded;
        return;
    }
    // Generated levels assume four bytes per texel, which holds because GR_Texture_MipLevels gives
    // other formats a single level. Level 0 is copied so the source stays untouched, and the two
    // buffers swap roles so that each level is made from the one before: 8 x 2, 4 x 1, 2 x 1, 1 x
    // 1.
    std::vector<uint8_t> previous(source, source + bytes), next;
    for (int32_t level = 1; level < levels && (w > 1 || h > 1); ++level) {
        const int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        next.resize(size_t(nw) * size_t(nh) * 4);
        HalveLevel(previous.data(), w, h, next.data(), nw, nh);
        GR_D3D_Context->UpdateSubresource(o->texture, UINT(level), nullptr, next.data(), UINT(nw) * 4, 0);
        previous.swap(next);
        w = nw;
        h = nh;
    }
    o->flags |= kD3DFlag_MipsUploaded;
}

// Prints a residency change ("unpacked", "flushed") under the texture debug level, and tells the texture's
// group.
void Announce(const D3DTexture* t, const char* what) {
    // A negative texture ID means the hook is not asked, and the texture counts as having no
    // group.
    const char* group = g_TextureHooks.groupName && t->textureId >= 0 ? g_TextureHooks.groupName(t->textureId)
                                                                        : nullptr;
    if (group && g_TextureDebugLevel > 0)
        g_OutputConsole.Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what, group,
                               t->textureId, t->width, t->height);
    else if (!group && g_TextureDebugLevel > 1)
        g_OutputConsole.Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, t->textureId,
                               t->width, t->height);
    // Does not depend on the debug level: the group hears of the change even when nothing is
    // printed.
    if (group && g_TextureHooks.groupChanged) g_TextureHooks.groupChanged(t->textureId);
}

// Leaves g_stages alone, so the caller decides what the stage records. Without a default texture,
// or when it cannot be made, the slot is bound to a null view.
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
        // Typeless, because the same texels get two views: D24_UNORM_S8_UINT for depth writes and
        // R24_UNORM_X8_TYPELESS for shader reads.
        case 8: return DXGI_FORMAT_R24G8_TYPELESS;
        case 9: return DXGI_FORMAT_R16_FLOAT;
        case 10: return DXGI_FORMAT_R32_FLOAT;
        case 11: return DXGI_FORMAT_B4G4R4A4_UNORM;
        case 12: return DXGI_FORMAT_R8_UNORM;
        case 13: return DXGI_FORMAT_R8G8_UNORM;
        case 14: return DXGI_FORMAT_R16G16B16A16_FLOAT;
        case 15: return DXGI_FORMAT_R32G32B32A32_FLOAT;
        case 16: return DXGI_FORMAT_BC7_UNORM;
        // A code with neither a case nor a footprint comes out as DXGI_FORMAT_UNKNOWN, which is
        // how SetupD3DTexture recognises encoded images it must not try to create.
        default: {
            const TextureBlockFootprint* f = TextureBlock_Footprint(code);
            return f ? f->dxgi : DXGI_FORMAT_UNKNOWN;
        }
    }
}

// LevelBytes and GR_Texture_ReadPixels handle block formats before they ask here, so the value of
// 1 for those codes does not enter their pitch. It does size the CPU buffer that
// GR_Texture_CreateD3D allocates.
uint32_t GR_Texture_BytesPerPixel(uint32_t code) {
    switch (code) {
        case 6: case 8: case 10: return 4;
        case 9: case 11: case 13: return 2;
        case 14: return 8;
        case 15: return 16;
        default: return 1;  // 12, the block formats (a byte per texel) and unknown codes
    }
}

// Makes the record without any device call; the device objects follow when the texture is
// prepared. The record is linked before the size is looked at, so one with an empty size is in the
// list too and has to go through GR_Texture_Free.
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
    // The render target flag wins when both are given, so a record made here carries at most one
    // of the two target flags.
    const bool depth = !target && (createFlags & kTexCreate_DepthStencil) != 0;
    if (target) t->flags |= kTexFlag_RenderTarget;
    if (depth) t->flags |= kTexFlag_DepthStencil;
    // Targets keep the size asked for, without the maxTextureSize limit, and get no CPU pixels.
    // What was drawn into one therefore cannot be restored from the record after a flush.
    if (target || depth) {
        t->width = width;
        t->height = height;
        return t;
    }
    // Each side is cut on its own, so the proportions can change: with a limit of 4096, 5000 x 300
    // becomes 4096 x 300. The max keeps the limit at 1 or more.
    const int32_t limit = std::max(1, g_GRDisplay.maxTextureSize);
    t->width = std::min(width, limit);
    t->height = std::min(height, limit);
    t->mipLevels = mipLevels;
    t->pixelBytes = size_t(t->width) * size_t(t->height) * GR_Texture_BytesPerPixel(format);
    // The trailing parentheses zero the buffer, so texels nobody writes are uploaded as zeros.
    t->pixels = new uint8_t[t->pixelBytes]();
    return t;
}

D3DTexture* GR_Texture_CreateFromPixels(const void* pixels, size_t size, int32_t width, int32_t height,
                                        uint32_t format, GR_ImageInfo* info) {
    D3DTexture* t = GR_Texture_CreateD3D(width, height, 0, 0, format);
    // Passes the size asked for, which describes the caller's pixels; the record may have been cut
    // to the texture limit. The info below reports the record's size.
    Graphics::CopySurface(t, width, height, pixels, size, format);
    if (info) {
        info->width = t->width;
        info->height = t->height;
        info->bitsPerPixel = format == kTexFormat_RGBA8 ? 32 : 16;
        info->mipCount = 0;
        info->format = format;
    }
    return t;
}

// Reads no more than the header; the pixels are decoded when the texture is first made resident.
// Null comes back for an unknown kind, a header cut short in the raw, Qoif or texture block case,
// or a texture block the device cannot hold.
D3DTexture* GR_Texture_CreateFromImage(const void* data, size_t size, GR_ImageInfo* info, bool premultiply) {
    const uint8_t* d = static_cast<const uint8_t*>(data);
    if (!d || size < 4) return nullptr;
    uint32_t format = kTexFormat_RGBA8;
    int32_t w = 1, h = 1, mips = 0;
    uint32_t flags = 0;
    const SourceKind kind = KindOf(d, size);
    switch (kind) {
        case kSource_Raw:
            if (size < kRawHeader) return nullptr;
            // The header words after the tag are width, height and format, where a format word of
            // 1 selects RGBA4 and any other value RGBA8.
            w = int32_t(ReadU32(d + 4));
            h = int32_t(ReadU32(d + 8));
            format = ReadU32(d + 12) == 1 ? kTexFormat_RGBA4 : kTexFormat_RGBA8;
            break;
        case kSource_Qoif:
            if (size < 8) return nullptr;
            // Width and height are 16-bit with the low byte first: the bytes 40 01 give 64 + 256 =
            // 320.
            w = d[4] | d[5] << 8;
            h = d[6] | d[7] << 8;
            break;
        case kSource_PNG:
        case kSource_GIF:
        case kSource_JPEG:
            if (!g_TextureHooks.imageSize || !g_TextureHooks.imageSize(d, size, &w, &h)) {
                // The caller still gets a texture, recorded as 1 x 1 with format 0. SourcePixels
                // refuses it at the first attempt to make it resident, and the failure flag stops
                // further attempts.
                g_DebugConsole.Output("an error occured\n");
                w = h = 1;
                format = 0;
            }
            break;
        case kSource_DDS:
            format = 0;
            // The two structure sizes a DDS header states, 124 and 32, and the flag saying that a
            // FourCC is present. If one differs the format stays 0 and the size 1 x 1.
            if (size >= kDDSHeader && ReadU32(d + 4) == 124 && ReadU32(d + 76) == 32 && ReadU32(d + 80) == 4) {
                const uint32_t fourCC = ReadU32(d + 84);
                if (fourCC == FourCC("DXT5")) format = kTexFormat_BC3;
                else if (fourCC == FourCC("DX10"))
                    format = size >= kDDSHeader10 && ReadU32(d + 128) == kDXGI_BC7 ? kTexFormat_BC7 : kTexFormat_RGBA8;
                else if (fourCC == 0xFFFFFFFFu) format = kTexFormat_Unsettled;
            }
            if (format != 0) {
                // DDS stores the height at offset 12, ahead of the width at 16.
                w = int32_t(ReadU32(d + 16));
                h = int32_t(ReadU32(d + 12));
                const uint32_t count = ReadU32(d + 28);
                // The count includes level 0, so 0 or 1 means there are no further levels in the
                // file and the explicit flag stays off. The limit of 32 keeps the value small and
                // positive as an int32_t; GR_Texture_MipLevels later cuts it to the length of the
                // real chain.
                if (count > 1) {
                    flags |= kTexFlag_ExplicitMips;
                    mips = int32_t(std::min<uint32_t>(count, 32));
                }
            }
            break;
        case kSource_TextureBlock: {
            TextureBlockHeader header;
            // Refused here at creation, unlike the image kinds above, which get a record first and
            // may fail when they are made resident.
            if (!TextureBlock_ReadHeader(d, size, &header) || !DeviceHasFormat(header)) return nullptr;
            format = header.format;
            w = header.width;
            h = header.height;
            break;
        }
        default:
            return nullptr;
    }
    D3DTexture* t = new D3DTexture;
    t->format = format;
    t->width = w;
    t->height = h;
    t->mipLevels = mips;
    t->flags = flags | (premultiply ? 0u : kTexFlag_NoPremultiply);
    // The image is referenced, not copied. It must stay in memory as long as the texture can be
    // made again, which can happen after any flush; with kTexFlag_OwnsSource set, GR_Texture_Free
    // releases it.
    t->source = d;
    t->sourceSize = size;
    t->next = g_textures;
    g_textures = t;
    if (info) {
        info->width = w;
        info->height = h;
        info->bitsPerPixel = format == kTexFormat_RGBA8 ? 32 : 16;
        info->mipCount = mips;
        info->format = format;
    }
    return t;
}

int32_t GR_Texture_MipLevels(const D3DTexture* t, int32_t mipMode, int32_t width, int32_t height) {
    int32_t chain = 1;
    // Counts the halvings of the longer side down to 1: 256 x 64 gives 9 levels, and 5 x 3 goes 5,
    // 2, 1 and gives 3.
    for (int32_t side = std::max(width, height); side > 1; side >>= 1) ++chain;
    // Here mipLevels is the total count with level 0 included, and the mode plays no part.
    if (t->flags & kTexFlag_ExplicitMips) return std::min(std::max(t->mipLevels, 1), chain);
    const bool wanted = mipMode == kMipMode_All || (mipMode == kMipMode_Marked && (t->flags & kTexFlag_MarkedForMips));
    if (!wanted || t->format != kTexFormat_RGBA8) return 1;
    int32_t levels = chain;
    // For generated levels mipLevels counts those after level 0, so 3 allows 4 in all, and 0 or
    // less asks for the full chain.
    if (t->mipLevels > 0 && t->mipLevels + 1 <= levels) levels = t->mipLevels + 1;
    return levels;
}

// Overwrites t->d3d without releasing what was there, so the texture must have no device objects
// on entry: GR_Texture_Prepare flushes first and GR_Texture_MakeResident checks. On a false return
// t->d3d is left as it was, which is why callers test it afterwards.
bool SetupD3DTexture(D3DTexture* t, int32_t mipMode, const void* pixels, int32_t width, int32_t height) {
    if (!t || !GR_D3D_Device) return false;
    // Step 1: the pixels. A block decoded here is freed on every way out.
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> decoded(nullptr, FreeDecoded);
    const uint8_t* source = nullptr;  // level 0 and, for explicit levels, the levels after it
    size_t sourceBytes = 0;
    if (pixels) {
        source = static_cast<const uint8_t*>(pixels);
        // The caller's buffer comes without a length, so the checks in UploadLevels cannot limit
        // it. It must hold all the levels that will be read.
        sourceBytes = SIZE_MAX;
    } else if (t->source) {
        if (t->flags & kTexFlag_DecodeFailed) return false;
        // An image's size is known from its header: one too large is refused before anything is read.
        if (t->width > kMaxDimension || t->height > kMaxDimension) {
            ReportOversize(t);
            return false;
        }
        width = t->width;
        height = t->height;
        if (!SourcePixels(t, &decoded, &source, &sourceBytes, &width, &height)) {
            t->flags |= kTexFlag_DecodeFailed;
            return false;
        }
    } else {
        // For a target there are no pixels, so source is null, nothing is uploaded and the texture
        // keeps a single level.
        source = t->pixels;
        sourceBytes = t->pixelBytes;
        width = t->width;
        height = t->height;
    }
    // Step 2: the size.
    if (width > kMaxDimension || height > kMaxDimension) {
        ReportOversize(t);
        return false;
    }
    if (width <= 0 || height <= 0) return false;
    D3DTextureObjects* o = new D3DTextureObjects;
    o->format = GR_Texture_DXGIFormat(t->format);
    // An image of a kind the device has no format for is never made (and never reported at each bind).
    if (t->source && o->format == DXGI_FORMAT_UNKNOWN) {
        delete o;
        return false;
    }
    const bool depth = (t->flags & kTexFlag_DepthStencil) != 0;
    const bool target = (t->flags & kTexFlag_RenderTarget) != 0;
    const uint32_t samples = g_GRDisplay.multisampleCount;
    // Steps 3 and 4: generated levels for R8G8B8A8 pixels, or the image's own levels.
    if (source && t->format == kTexFormat_RGBA8 && !(t->flags & kTexFlag_ExplicitMips))
        o->flags |= kD3DFlag_MipsGenerable;
    int32_t levels = 1;
    if ((o->flags & kD3DFlag_MipsGenerable) || (source && (t->flags & kTexFlag_ExplicitMips)))
        levels = GR_Texture_MipLevels(t, mipMode, width, height);
    // Records what was really made, not what was asked for; GR_Texture_Prepare compares this flag
    // with the mode to decide on a rebuild.
    if (levels > 1) t->flags |= kTexFlag_HasMips;
    else t->flags &= ~kTexFlag_HasMips;
    D3D11_TEXTURE2D_DESC d = {UINT(width), UINT(height), UINT(levels), 1, o->format, {1, 0}, D3D11_USAGE_DEFAULT,
                              D3D11_BIND_SHADER_RESOURCE, 0, 0};
    HRESULT hr = S_OK;
    if (depth) {
        UINT quality = 0;
        if (samples > 0) {
            hr = GR_D3D_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_R24G8_TYPELESS, samples, &quality);
            GR_D3D_CheckResult(hr, "GR_D3D_Device->CheckMultisampleQualityLevels", kReportFile, __LINE__);
        }
        // A quality count of 0 means the device does not offer this sample count for the format;
        // the depth texture is then made with one sample.
        if (samples > 0 && quality > 0) {
            d.SampleDesc.Count = samples;
            t->multisampleCount = int32_t(samples);
        }
        d.MipLevels = 1;
        d.BindFlags = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
        hr = GR_D3D_Device->CreateTexture2D(&d, nullptr, &o->texture);
        GR_D3D_CheckResult(hr, "GR_D3D_Device->CreateTexture2D", kReportFile, __LINE__);
        if (o->texture) {
            const bool ms = d.SampleDesc.Count > 1;
            // Two views of one texture, one to test and write depth, one to read it in a shader.
            // Both dimensions have to match the sample count the texture was created with.
            D3D11_DEPTH_STENCIL_VIEW_DESC dv = {DXGI_FORMAT_D24_UNORM_S8_UINT,
                                                ms ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D,
                                                0,
                                                {0}};
            GR_D3D_CheckResult(GR_D3D_Device->CreateDepthStencilView(o->texture, &dv, &o->depthStencilView),
                               "GR_D3D_Device->CreateDepthStencilView", kReportFile, __LINE__);
            D3D11_SHADER_RESOURCE_VIEW_DESC sv = {DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
                                                  ms ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D,
                                                  {0, 1}};
            GR_D3D_CheckResult(GR_D3D_Device->CreateShaderResourceView(o->texture, &sv, &o->shaderView),
                               "GR_D3D_Device->CreateShaderResourceView", kReportFile, __LINE__);
        }
    } else {
        if (target) {
            d.MipLevels = 1;
            d.BindFlags |= D3D11_BIND_RENDER_TARGET;
            UINT quality = 0;
            if (samples > 0) GR_D3D_Device->CheckMultisampleQualityLevels(o->format, samples, &quality);
            if (samples > 0 && quality > 0) {
                // A multisampled target consists of two textures: this one is drawn into, and the
                // single-sampled one made below is what shaders read after a resolve. If its
                // creation fails, drawing goes straight into the single-sampled texture.
                D3D11_TEXTURE2D_DESC md = d;
                md.SampleDesc.Count = samples;
                md.BindFlags = D3D11_BIND_RENDER_TARGET;
                hr = GR_D3D_Device->CreateTexture2D(&md, nullptr, &o->multisampled);
                GR_D3D_CheckResult(hr, "GR_D3D_Device->CreateTexture2D", kReportFile, __LINE__);
                if (o->multisampled) {
                    o->flags |= kD3DFlag_Multisampled;
                    t->multisampleCount = int32_t(samples);
                }
            }
        }
        hr = GR_D3D_Device->CreateTexture2D(&d, nullptr, &o->texture);
        GR_D3D_CheckResult(hr, "GR_D3D_Device->CreateTexture2D", kReportFile, __LINE__);
        // Steps 7 and 8: level 0, then the image's own levels or levels made from level 0.
        if (o->texture && source) UploadLevels(t, o, source, sourceBytes, width, height, int32_t(d.MipLevels));
        if (o->texture)
            GR_D3D_CheckResult(GR_D3D_Device->CreateShaderResourceView(o->texture, nullptr, &o->shaderView),
                               "GR_D3D_Device->CreateShaderResourceView", kReportFile, __LINE__);
        // The view goes to the surface that is drawn into, so GR_D3D_BindTargets need not know
        // which of the two it is.
        if (target && o->texture)
            GR_D3D_CheckResult(GR_D3D_Device->CreateRenderTargetView(o->multisampled ? o->multisampled : o->texture,
                                                                     nullptr, &o->renderTargetView),
                               "GR_D3D_Device->CreateRenderTargetView", kReportFile, __LINE__);
    }
    // The views are created only when the texture exists, so the multisampled surface is all there
    // can be to release here. A view that could not be created does not count as failure: it stays
    // null and the binding code tests for that.
    if (!o->texture) {
        ReleaseObject(o->multisampled);
        delete o;
        return false;
    }
    // Step 10: attached, and announced when it was not resident before.
    t->d3d = o;
    // The decoder or the caller has the last word on the size, so the record takes it over and
    // later rectangle clipping uses the real dimensions.
    if (pixels || t->source) {
        t->width = width;
        t->height = height;
    }
    if (!(t->flags & kTexFlag_Resident)) {
        t->flags |= kTexFlag_Resident;
        Announce(t, "unpacked");
    }
    return true;
}

// Makes sure the device objects exist and suit mipMode, then brings the readable copy up to date
// if asked. New pixels always force a rebuild. Nothing is returned: a texture that could not be
// made has a null d3d.
void GR_Texture_Prepare(D3DTexture* t, bool resolve, int32_t mipMode, const void* pixels, int32_t width,
                        int32_t height) {
    if (!t) return;
    bool rebuild = !t->d3d || pixels;
    // Levels of the image itself stay in every mode: rebuilding would give them back at every bind.
    const bool explicitMips = (t->flags & kTexFlag_ExplicitMips) != 0;
    // Generated levels are removed by making the texture again without them. kMipMode_All has no
    // test of its own, so a texture that is already resident keeps the levels it has.
    if (!rebuild && mipMode == kMipMode_None) rebuild = (t->flags & kTexFlag_HasMips) && !explicitMips;
    if (!rebuild && mipMode == kMipMode_Marked) {
        const bool has = (t->flags & kTexFlag_HasMips) != 0, marked = (t->flags & kTexFlag_MarkedForMips) != 0;
        // A marked texture without levels is made again only when that gives it levels: one of another format
        // than R8G8B8A8, or of a single texel, has one level in every mode and would be made again at every bind.
        const bool gains = marked && !has && GR_Texture_MipLevels(t, mipMode, t->width, t->height) > 1;
        rebuild = gains || (has && !marked && !explicitMips);
    }
    if (rebuild) {
        // Must come first, since SetupD3DTexture would replace the old objects without releasing
        // them.
        GR_Texture_Flush(t);
        SetupD3DTexture(t, mipMode, pixels, width, height);
    }
    // Comes after the rebuild because a flush discards the multisampled surface; new objects start
    // without the resolve flag, which GR_D3D_BindTargets sets.
    if (resolve && t->d3d && (t->d3d->flags & kD3DFlag_NeedsResolve) && t->d3d->multisampled) {
        GR_D3D_Context->ResolveSubresource(t->d3d->texture, 0, t->d3d->multisampled, 0, t->d3d->format);
        // A texture that stays bound as a colour target may be drawn into after this read (draw_getpixel in the
        // middle of a frame): it is resolved again at the next use.
        const GR_TargetEntry& top = g_targets[g_targetTop];
        if (std::find(std::begin(top.colour), std::end(top.colour), t) == std::end(top.colour))
            t->d3d->flags &= ~kD3DFlag_NeedsResolve;
    }
}

// Creates what is missing and nothing more: existing objects are kept whatever their levels, and
// nothing is resolved.
void GR_Texture_MakeResident(D3DTexture* t) {
    if (t && !t->d3d) SetupD3DTexture(t, kMipMode_None, nullptr, 0, 0);
}

// Drops the device objects only. Source image and CPU pixels remain, so a plain texture can be
// made again, while the drawn contents of a target are lost.
void GR_Texture_Flush(D3DTexture* t) {
    if (!t || !t->d3d) return;
    // Both calls have to run while t->d3d is still attached, ahead of the releases below.
    if (t == g_GRDisplay.frameTarget) GR_D3D_DiscardFrameTarget();
    GR_D3D_BeforeWrite(t);
    if (t->flags & kTexFlag_Resident) {
        t->flags &= ~kTexFlag_Resident;
        Announce(t, "flushed");
    }
    D3DTextureObjects* o = t->d3d;
    ReleaseObject(o->renderTargetView);
    ReleaseObject(o->shaderView);
    ReleaseObject(o->texture);
    ReleaseObject(o->depthStencilView);
    ReleaseObject(o->multisampled);
    delete o;
    t->d3d = nullptr;
}

// A flush for a texture that may still be in use: the batch and the live target entries let go of
// it first. The record itself survives.
void GR_Texture_Evict(D3DTexture* t) {
    GR_Batch_ForgetTexture(t);
    ClearFromTargets(t);
    GR_Texture_Flush(t);
}

// Returns false for null and for a texture that is still a colour target in any live stack entry,
// not just the top one; the record then stays valid. The frame target is exempt from that test.
bool GR_Texture_Free(D3DTexture* t) {
    if (!t) return false;
    if (g_GraphicsHooks.forgetTexture) g_GraphicsHooks.forgetTexture(t);
    GR_Batch_ForgetTexture(t);
    if (t != g_GRDisplay.frameTarget)
        for (int32_t e = 0; e <= g_targetTop; ++e)
            for (D3DTexture* c : g_targets[e].colour)
                if (c == t) {
                    static const char kText[] =
                        "Cannot free this surface - call surface_reset_target before calling surface_free\n";
                    if (g_TextureHooks.runtimeError) g_TextureHooks.runtimeError(kText);
                    else g_DebugConsole.Output("%s", kText);
                    return false;
                }
    // Removes what the test above lets through: uses as a depth buffer, and any use of the frame
    // target.
    ClearFromTargets(t);
    for (int32_t s = 0; s < kSamplerStages; ++s)
        if (g_stages[s] == t) {
            g_stages[s] = nullptr;
            if (g_GraphicsHooks.setBoundTexture) g_GraphicsHooks.setBoundTexture(s, nullptr);
            if (GR_D3D_Context) {
                ID3D11ShaderResourceView* none = nullptr;
                GR_D3D_Context->PSSetShaderResources(UINT(s), 1, &none);
            }
        }
    // The flush goes before the deletes because it still reads the record, for instance the size
    // and texture ID that Announce prints.
    GR_Texture_Flush(t);
    if (t->flags & kTexFlag_OwnsSource) MemoryManager::Free(const_cast<uint8_t*>(t->source));
    delete[] t->pixels;
    Unlink(t);
    delete t;
    return true;
}

// With force set, both the shortcut for an unchanged texture and the tests against the current
// targets are skipped; GR_D3D_BindTargets relies on this to take a target off a stage.
void GR_Texture_SetStage(int32_t stage, D3DTexture* t, bool force) {
    if (stage < 0 || stage >= kSamplerStages) return;
    if (!force) {
        // A null texture does not take the shortcut, so the default texture is bound again each
        // time null is set.
        if (g_stages[stage] == t && t) return;
        // Applies only while a target has been pushed. A texture that is being drawn into must not
        // be read at the same time, so the call returns and the stage keeps what it had.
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
    // The sampler state is marked only when a stage goes from empty to used; swapping one texture
    // for another does not set the bit. Stage 2 sets kStateGroup_Sampler0 << 2.
    if (!g_stages[stage] && t) g_GRState.dirty |= kStateGroup_Sampler0 << stage;
    g_stages[stage] = t;
    ++g_GRDisplay.textureBindings;
    if (!t) {
        BindDefaultStage(stage);
        return;
    }
    GR_Texture_Prepare(t, true, g_TextureHooks.stageMipMode ? g_TextureHooks.stageMipMode(stage) : kMipMode_None);
    ID3D11ShaderResourceView* view = t->d3d ? t->d3d->shaderView : nullptr;
    // The entry goes back to null, so GR_Texture_StageBound answers false and the next call with
    // the same texture tries again instead of taking the shortcut.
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

// Clears the table without touching the device, so the next GR_Texture_SetStage for a stage binds
// even a texture that was there before.
void GR_Texture_ForgetStages() {
    for (D3DTexture*& s : g_stages) s = nullptr;
}

// A reference into the stack: it stays with its entry when the stack is pushed or popped, and
// writing through it binds nothing until GR_D3D_BindTargets runs.
GR_TargetEntry& GR_Target_Top() { return g_targets[g_targetTop]; }

int32_t GR_Target_TopIndex() { return g_targetTop; }

// The new entry starts as a copy of the current one, so the bound targets do not change and no
// bind is needed. Returns false, with nothing changed, when the last entry is already in use.
bool GR_Target_Push() {
    if (g_targetTop >= kTargetStackSize - 1) return false;
    g_targets[g_targetTop + 1] = g_targets[g_targetTop];
    ++g_targetTop;
    return true;
}

bool GR_Target_Set(int32_t slot, D3DTexture* colour, D3DTexture* depth) {
    // Geometry still waiting in the batch belongs to the old targets, so it is drawn before the
    // entry changes.
    GR_Batch_Flush();
    if (slot < 0 || slot >= kTargetSlots) return false;
    GR_TargetEntry& top = g_targets[g_targetTop];
    top.colour[slot] = colour;
    // Only slot 0 decides the depth buffer. Without a separate one the colour texture is recorded:
    // a plain colour target has no depth view and so binds none, while a depth texture passed as
    // colour gets bound as depth.
    if (slot == 0) top.depth = depth ? depth : colour;
    GR_D3D_BindTargets();
    return true;
}

void GR_Target_Pop() {
    if (g_targetTop > 0) --g_targetTop;
    GR_D3D_BindTargets();
}

// Clears every entry, live or not, but leaves the device bindings as they are until the next bind.
void GR_Target_Reset() {
    for (GR_TargetEntry& e : g_targets) e = GR_TargetEntry{};
    g_targetTop = 0;
}

void GR_D3D_BindTargets() {
    if (!GR_D3D_Context) return;
    const GR_TargetEntry& top = g_targets[g_targetTop];
    // The frame that is finished in the back buffer is drawn there, which is bound alone.
    if (g_GRDisplay.frameInWindow && top.colour[0] == g_GRDisplay.frameTarget) {
        ID3D11RenderTargetView* back = g_GRDisplay.backBufferView;
        GR_D3D_Context->OMSetRenderTargets(1, &back, nullptr);
        return;
    }
    ID3D11RenderTargetView* views[kTargetSlots] = {};
    bool any = false;
    for (int32_t i = 0; i < kTargetSlots; ++i) {
        D3DTexture* t = top.colour[i];
        if (!t) continue;
        GR_Texture_MakeResident(t);
        if (!t->d3d) continue;
        // Set at every bind, because whatever is drawn from now on makes the resolved copy out of
        // date.
        if (t->d3d->multisampled) t->d3d->flags |= kD3DFlag_NeedsResolve;
        views[i] = t->d3d->renderTargetView;
        any |= views[i] != nullptr;
        // Direct3D 11 does not let a resource be read and written at once, so the target is
        // replaced by the default texture on each stage that holds it, before the targets are set
        // below.
        for (int32_t s = 0; s < kSamplerStages; ++s)
            if (g_stages[s] == t) GR_Texture_SetStage(s, nullptr, true);
    }
    ID3D11DepthStencilView* depthView = nullptr;
    if (top.depth) {
        GR_Texture_MakeResident(top.depth);
        if (top.depth->d3d) depthView = top.depth->d3d->depthStencilView;
    }
    // A depth view alone is enough, for depth-only passes. With no usable view at all, drawing
    // goes to the back buffer without depth.
    if (any || depthView) {
        GR_D3D_Context->OMSetRenderTargets(kTargetSlots, views, depthView);
    } else {
        ID3D11RenderTargetView* back = g_GRDisplay.backBufferView;
        GR_D3D_Context->OMSetRenderTargets(1, &back, nullptr);
    }
}

// Outside the window path the result is a new[] block of width x height texels that the caller
// owns, with zeros where the rectangle lies beyond the texture. Null means no device, no overlap,
// or a failed read.
uint8_t* GR_Texture_ReadPixels(D3DTexture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!t || !GR_D3D_Device) return nullptr;
    GR_Batch_Flush();
    // The frame target's pixels are read where they are: in the back buffer the frame is finished in, in the
    // texture it stands for, or in it once a clear left undone is made.
    if (t == g_GRDisplay.frameTarget && g_GRDisplay.frameInWindow) return GR_D3D_ReadWindow(x, y, width, height);
    if (t == g_GRDisplay.frameTarget && g_GRDisplay.frameSource) t = g_GRDisplay.frameSource;
    else if (t == g_GRDisplay.frameTarget) GR_D3D_BeforeWrite(t);
    // The far edges in 64 bits: a rectangle a script gives may reach past the 32-bit range.
    const int32_t left = std::max(0, x), top = std::max(0, y);
    // For x = -5, width 20 and a texture 10 wide, left is 0 and right is min(15, 10) = 10. The
    // lower bound of the clamp keeps the cast to 32 bits in range.
    const int32_t right = int32_t(std::clamp<int64_t>(int64_t(x) + width, INT32_MIN, t->width));
    const int32_t bottom = int32_t(std::clamp<int64_t>(int64_t(y) + height, INT32_MIN, t->height));
    if (right - left < 1 || bottom - top < 1 || width < 1 || height < 1) return nullptr;
    // Resolves as well, so a multisampled target is read with its latest drawing.
    GR_Texture_Prepare(t, true, 0);
    if (!t->d3d || !t->d3d->texture) return nullptr;
    if (IsBlockFormat(t->format)) {
        // Decoded: a staging copy would give the blocks themselves.
        const size_t rowBytes = size_t(width) * 4;
        uint8_t* out = new uint8_t[rowBytes * size_t(height)]();
        const D3D11_BOX box = {UINT(left), UINT(top), 0, UINT(right), UINT(bottom), 1};
        // The output has four bytes per texel whatever the block format. The start is moved to
        // where the clipped part belongs: with x = -5 each row begins with 5 zero texels.
        const HRESULT hr = OS_D3D11_ReadDecodedTexels(t->d3d->texture, 0, &box,
                                                      out + size_t(top - y) * rowBytes + size_t(left - x) * 4,
                                                      UINT(rowBytes));
        GR_D3D_CheckResult(hr, "OS_D3D11_ReadDecodedTexels", __FILE__, __LINE__);
        if (FAILED(hr)) {
            delete[] out;
            return nullptr;
        }
        return out;
    }
    return GR_D3D_ReadTexture(t->d3d->texture, t->d3d->format, GR_Texture_BytesPerPixel(t->format), t->width,
                              t->height, x, y, width, height);
}

uint8_t* GR_D3D_ReadTexture(ID3D11Texture2D* source, DXGI_FORMAT format, uint32_t bpp, int32_t textureWidth,
                            int32_t textureHeight, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Clips again because this function takes any source and size, not just what
    // GR_Texture_ReadPixels has already checked.
    const int32_t left = std::max(0, x), top = std::max(0, y);
    const int32_t right = int32_t(std::clamp<int64_t>(int64_t(x) + width, INT32_MIN, textureWidth));
    const int32_t bottom = int32_t(std::clamp<int64_t>(int64_t(y) + height, INT32_MIN, textureHeight));
    if (right - left < 1 || bottom - top < 1 || width < 1 || height < 1 || !source || !GR_D3D_Device) return nullptr;
    // The staging texture covers the whole rectangle asked for, not just the clipped part, so
    // positions in it match positions in the result.
    D3D11_TEXTURE2D_DESC d = {UINT(width), UINT(height), 1, 1, format, {1, 0}, D3D11_USAGE_STAGING, 0,
                              D3D11_CPU_ACCESS_READ, 0};
    ID3D11Texture2D* staging = nullptr;
    HRESULT hr = GR_D3D_Device->CreateTexture2D(&d, nullptr, &staging);
    GR_D3D_CheckResult(hr, "GR_D3D_Device->CreateTexture2D", kReportFile, __LINE__);
    if (!staging) return nullptr;
    D3D11_BOX box = {UINT(left), UINT(top), 0, UINT(right), UINT(bottom), 1};
    GR_D3D_Context->CopySubresourceRegion(staging, 0, UINT(left - x), UINT(top - y), 0, source, 0, &box);
    D3D11_MAPPED_SUBRESOURCE m{};
    hr = GR_D3D_Context->Map(staging, 0, D3D11_MAP_READ, 0, &m);
    GR_D3D_CheckResult(hr, "GR_D3D_Context->Map", kReportFile, __LINE__);
    uint8_t* out = nullptr;
    if (SUCCEEDED(hr)) {
        const size_t rowBytes = size_t(width) * bpp;
        out = new uint8_t[rowBytes * size_t(height)]();
        // Rows are copied one at a time because RowPitch may be larger than width x bpp. Only the
        // clipped part is taken: the rest of the staging texture was not written, and the result
        // already has zeros there.
        for (int32_t row = top - y; row < bottom - y; ++row)
            std::memcpy(out + size_t(row) * rowBytes + size_t(left - x) * bpp,
                        static_cast<const uint8_t*>(m.pData) + size_t(row) * m.RowPitch + size_t(left - x) * bpp,
                        size_t(right - left) * bpp);
        GR_D3D_Context->Unmap(staging, 0);
    }
    // Reached after a failed Map too, so the staging texture is released either way and out is
    // still null.
    staging->Release();
    return out;
}
