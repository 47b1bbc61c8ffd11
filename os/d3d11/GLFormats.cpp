/*
 * Describes each offered DXGI format in OpenGL terms through one constant table and answers
 * questions from it. GL_FindFormat scans the table; GL_FormatSupport starts with that lookup, then
 * turns the entry's kind and the context's compression abilities into D3D11 support bits.
 * GL_RowPitch and GL_RowCount take an entry that was already found and size the rows of a level,
 * in texels or in blocks. Nothing here changes state, so entry pointers stay valid for the life of
 * the program.
 */
#include "os/d3d11/GLFormats.h"

#include "os/d3d11/D3D11.h"
#include "os/d3d11/GLContext.h"

namespace {

// B4G4R4A4 stores blue in bits 0-3, then green, red and alpha: OpenGL's BGRA order with the reversed 4-4-4-4
// packing. B8G8R8A8 is stored as RGBA8 and transferred as BGRA bytes.
const GLFormat kFormats[] = {
    {DXGI_FORMAT_R8G8B8A8_UNORM, FormatKind::Colour, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, 4,
     GL_UNSIGNED_BYTE, true},
    {DXGI_FORMAT_R8G8B8A8_UINT, FormatKind::Colour, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4, true, 4,
     GL_UNSIGNED_BYTE, false},
    {DXGI_FORMAT_B8G8R8A8_UNORM, FormatKind::Colour, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, GL_BGRA,
     GL_UNSIGNED_BYTE, true},
    {DXGI_FORMAT_B4G4R4A4_UNORM, FormatKind::Colour, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, 0, 0,
     false},
    {DXGI_FORMAT_R8_UNORM, FormatKind::Colour, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, 0, 0, false},
    {DXGI_FORMAT_R8G8_UNORM, FormatKind::Colour, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, 0, 0, false},
    {DXGI_FORMAT_R16_FLOAT, FormatKind::Colour, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, 0, 0, false},
    {DXGI_FORMAT_R32_FLOAT, FormatKind::Colour, GL_R32F, GL_RED, GL_FLOAT, 4, false, 1, GL_FLOAT, false},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, FormatKind::Colour, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, 0, 0, false},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, FormatKind::Colour, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, 4, GL_FLOAT, false},
    {DXGI_FORMAT_R32G32_FLOAT, FormatKind::VertexOnly, 0, 0, 0, 8, false, 2, GL_FLOAT, false},
    {DXGI_FORMAT_R32G32B32_FLOAT, FormatKind::VertexOnly, 0, 0, 0, 12, false, 3, GL_FLOAT, false},
    {DXGI_FORMAT_R24G8_TYPELESS, FormatKind::Depth, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4,
     false, 0, 0, false},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, FormatKind::Depth, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4,
     false, 0, 0, false},
    {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, FormatKind::DepthView, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL,
     GL_UNSIGNED_INT_24_8, 4, false, 0, 0, false},
    {DXGI_FORMAT_BC1_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, false, 0, 0, false},
    {DXGI_FORMAT_BC2_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, false, 0, 0, false},
    {DXGI_FORMAT_BC3_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, false, 0, 0, false},
    {DXGI_FORMAT_BC7_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 16, false, 0, 0, false},
    {DXGI_FORMAT_BLOCK_4X4_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, 16, false, 0, 0,
     false, 4, 4},
    {DXGI_FORMAT_BLOCK_5X4_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_5x4_KHR, 0, 0, 16, false, 0, 0,
     false, 5, 4},
    {DXGI_FORMAT_BLOCK_5X5_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, 16, false, 0, 0,
     false, 5, 5},
    {DXGI_FORMAT_BLOCK_6X5_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_6x5_KHR, 0, 0, 16, false, 0, 0,
     false, 6, 5},
    {DXGI_FORMAT_BLOCK_6X6_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0, 16, false, 0, 0,
     false, 6, 6},
    {DXGI_FORMAT_BLOCK_8X5_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_8x5_KHR, 0, 0, 16, false, 0, 0,
     false, 8, 5},
    {DXGI_FORMAT_BLOCK_8X6_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_8x6_KHR, 0, 0, 16, false, 0, 0,
     false, 8, 6},
    {DXGI_FORMAT_BLOCK_8X8_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0, 16, false, 0, 0,
     false, 8, 8},
    {DXGI_FORMAT_BLOCK_10X5_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_10x5_KHR, 0, 0, 16, false, 0, 0,
     false, 10, 5},
    {DXGI_FORMAT_BLOCK_10X6_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_10x6_KHR, 0, 0, 16, false, 0, 0,
     false, 10, 6},
    {DXGI_FORMAT_BLOCK_10X8_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_10x8_KHR, 0, 0, 16, false, 0, 0,
     false, 10, 8},
    {DXGI_FORMAT_BLOCK_10X10_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0, 16, false, 0, 0,
     false, 10, 10},
    {DXGI_FORMAT_BLOCK_12X10_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_12x10_KHR, 0, 0, 16, false, 0, 0,
     false, 12, 10},
    {DXGI_FORMAT_BLOCK_12X12_UNORM, FormatKind::Compressed, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, 16, false, 0, 0,
     false, 12, 12},
};

}  // namespace

// The pointer leads into the constant table: callers must not free it and must handle null,
// because the row functions below use an entry without checking it.
const GLFormat* GL_FindFormat(DXGI_FORMAT format) {
    for (const GLFormat& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

uint32_t GL_FormatSupport(const GLContext* context, DXGI_FORMAT format) {
    const GLFormat* f = GL_FindFormat(format);
    if (!f) return 0;
    // Entries with zero components have no attribute description, so R16_FLOAT gets no vertex bits
    // while R32G32B32_FLOAT, with three, gets both.
    const uint32_t vertex = f->components ? D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER | D3D11_FORMAT_SUPPORT_BUFFER : 0;
    switch (f->kind) {
        // These entries hold zeros for storage and transfer formats, so no texture bit may be
        // reported for them.
        case FormatKind::VertexOnly:
            return vertex;
        case FormatKind::Compressed: {
            // The range test relies on OpenGL numbering the linear ASTC formats consecutively from
            // 4x4 to 12x12; the S3TC and BPTC values lie outside it.
            const bool footprint = f->internal >= GL_COMPRESSED_RGBA_ASTC_4x4_KHR &&
                                   f->internal <= GL_COMPRESSED_RGBA_ASTC_12x12_KHR;
            // Three separate abilities decide: ASTC for the footprint formats, BPTC for BC7, and
            // S3TC for whatever is left, here BC1 to BC3. A compressed entry added to the table
            // falls under S3TC unless this choice is extended.
            const bool offered = footprint                          ? context->HasFootprintBlocks()
                                 : format == DXGI_FORMAT_BC7_UNORM ? context->HasBPTC()
                                                                   : context->HasS3TC();
            if (!offered) return 0;
            // No render target, blend or multisample bits: compressed textures can be uploaded and
            // sampled but not drawn to.
            return D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_LOAD |
                   D3D11_FORMAT_SUPPORT_SHADER_SAMPLE | D3D11_FORMAT_SUPPORT_MIP | D3D11_FORMAT_SUPPORT_CPU_LOCKABLE;
        }
        case FormatKind::Depth:
            // A typeless format is for the resource only. Depth writes and shader reads go through
            // the typed formats, which report those bits themselves.
            if (format == DXGI_FORMAT_R24G8_TYPELESS)
                return D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_MIP | D3D11_FORMAT_SUPPORT_CPU_LOCKABLE;
            return D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_MIP | D3D11_FORMAT_SUPPORT_DEPTH_STENCIL |
                   D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET;
        // The shader's view of a depth texture: readable, but without the depth-stencil bit that
        // D24_UNORM_S8_UINT carries.
        case FormatKind::DepthView:
            return D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_LOAD |
                   D3D11_FORMAT_SUPPORT_SHADER_SAMPLE | D3D11_FORMAT_SUPPORT_MIP;
        case FormatKind::Colour: {
            uint32_t s = vertex | D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_LOAD |
                         D3D11_FORMAT_SUPPORT_MIP | D3D11_FORMAT_SUPPORT_RENDER_TARGET |
                         D3D11_FORMAT_SUPPORT_CPU_LOCKABLE | D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET;
            // Integer texels cannot be filtered, blended or averaged in a resolve, so
            // R8G8B8A8_UINT goes without these three bits.
            if (!f->integer)
                s |= D3D11_FORMAT_SUPPORT_SHADER_SAMPLE | D3D11_FORMAT_SUPPORT_BLENDABLE |
                     D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE;
            if (format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM)
                s |= D3D11_FORMAT_SUPPORT_DISPLAY;
            return s;
        }
    }
    // Each enumerator returns inside the switch; this line only serves a kind value outside the
    // enum.
    return 0;
}

// Block counts round up, as a partly covered block is still stored whole. A BC1 row 10 texels wide
// takes (10 + 3) / 4 = 3 blocks of 8 bytes, 24 in all; the same width in RGBA8 takes 40. Rows are
// tightly packed, with no alignment padding.
uint32_t GL_RowPitch(const GLFormat* f, uint32_t width) {
    if (f->kind == FormatKind::Compressed) return ((width + f->blockWidth - 1) / f->blockWidth) * f->bytes;
    return width * f->bytes;
}

// Rounds up like GL_RowPitch, but with the block height, which differs from the width in formats
// such as ASTC 8x5: 12 texels there give (12 + 4) / 5 = 3 rows. Pitch times count is the byte size
// of a level.
uint32_t GL_RowCount(const GLFormat* f, uint32_t height) {
    return f->kind == FormatKind::Compressed ? (height + f->blockHeight - 1) / f->blockHeight : height;
}
