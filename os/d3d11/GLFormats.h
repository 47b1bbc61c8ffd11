// The DXGI formats the layer offers and what each is in OpenGL. Internal to os/d3d11.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

#include "os/d3d11/DXGI.h"

class GLContext;

enum class FormatKind : uint8_t { Colour, Depth, DepthView, Compressed, VertexOnly };

struct GLFormat {
    DXGI_FORMAT format;
    FormatKind kind;
    GLenum internal;     // texture storage format
    GLenum layout, type;  // client pixel layout and component type of transfers
    uint32_t bytes;      // per pixel, or per block of a compressed format
    bool integer;        // integer components (no filtering, no blending)
    // Vertex attributes of this format: components, component type, normalised.
    int components;
    GLenum attributeType;
    bool normalised;
    // Texels a block of a compressed format covers across and down.
    uint32_t blockWidth = 4, blockHeight = 4;
};

// The entry of a format, or null for one the layer does not offer.
const GLFormat* GL_FindFormat(DXGI_FORMAT format);
// The D3D11_FORMAT_SUPPORT bits of a format on this context (0 when not offered).
uint32_t GL_FormatSupport(const GLContext* context, DXGI_FORMAT format);

// Bytes of one row of a level (of blocks, for compressed formats) and the number of such rows.
uint32_t GL_RowPitch(const GLFormat* f, uint32_t width);
uint32_t GL_RowCount(const GLFormat* f, uint32_t height);

// The 32-bit depth-stencil texel in the platform's memory order (depth in bits 0-23, stencil in 24-31) from
// OpenGL's (depth in bits 8-31, stencil in 0-7), and back.
inline uint32_t GL_DepthToPlatform(uint32_t gl) { return (gl >> 8) | (gl << 24); }
inline uint32_t GL_DepthFromPlatform(uint32_t texel) { return (texel << 8) | (texel >> 24); }
