// A vertex format as the back end reads it: an ordered list of elements packed without gaps, with the input
// element descriptions made from them. The format table and the vertex_format_* built-ins that make formats are
// graphics/VertexFormat.h; the back end finds a format by its id through its hooks (GR_VertexFormat_Find).
//
// A layout word travels through the back end wherever a vertex layout is taken: with bit 24 set it is a format id,
// any other value the stride of a built-in layout (16, 24 or 36 bytes).
#pragma once

#include <cstdint>
#include <vector>

#include "os/d3d11/D3D11.h"

// Bit 24 of a layout word: the word is a vertex-format id.
constexpr uint32_t kVertexFormatIdFlag = 0x1000000u;
inline bool GR_IsVertexFormatId(uint32_t word) { return (word & kVertexFormatIdFlag) != 0; }

// Element types.
enum : uint32_t {
    kVFType_Float1 = 1,
    kVFType_Float2 = 2,
    kVFType_Float3 = 3,
    kVFType_Float4 = 4,
    kVFType_Colour = 5,  // four bytes, red first, normalised
    kVFType_UByte4 = 6,  // four unsigned bytes
    kVFTypeCount = 7,
};

// Element usages; each stands for the input semantic of the same number in GR_SemanticName.
enum : uint32_t {
    kVFUsage_Invalid = 0,
    kVFUsage_Position = 1,
    kVFUsage_Colour = 2,
    kVFUsage_Normal = 3,
    kVFUsage_TexCoord = 4,
    kVFUsage_BlendWeight = 5,
    kVFUsage_BlendIndices = 6,
    kVFUsage_PSize = 7,
    kVFUsage_Tangent = 8,
    kVFUsage_Binormal = 9,
    kVFUsage_TessFactor = 10,
    kVFUsage_PositionT = 11,
    kVFUsage_Fog = 12,
    kVFUsage_Depth = 13,
    kVFUsage_Sample = 14,
    kVFUsageCount = 15,
};

// Size in bytes and Direct3D format of an element type (0 and unknown for other codes).
constexpr uint32_t VertexFormat_TypeSize(uint32_t type) {
    switch (type) {
        case kVFType_Float1: return 4;
        case kVFType_Float2: return 8;
        case kVFType_Float3: return 12;
        case kVFType_Float4: return 16;
        case kVFType_Colour: return 4;
        case kVFType_UByte4: return 4;
        default: return 0;
    }
}
constexpr DXGI_FORMAT VertexFormat_TypeFormat(uint32_t type) {
    switch (type) {
        case kVFType_Float1: return DXGI_FORMAT_R32_FLOAT;
        case kVFType_Float2: return DXGI_FORMAT_R32G32_FLOAT;
        case kVFType_Float3: return DXGI_FORMAT_R32G32B32_FLOAT;
        case kVFType_Float4: return DXGI_FORMAT_R32G32B32A32_FLOAT;
        case kVFType_Colour: return DXGI_FORMAT_R8G8B8A8_UNORM;
        case kVFType_UByte4: return DXGI_FORMAT_R8G8B8A8_UINT;
        default: return DXGI_FORMAT_UNKNOWN;
    }
}
// "POSITION", "COLOR", ... for usages 1 to 14, "INVALID" for 0 and anything else.
const char* GR_SemanticName(uint32_t usage);

struct VertexFormatElement {
    uint32_t offset;  // the sum of the sizes of the elements before it
    uint32_t type;
    uint32_t usage;
    uint32_t flag;  // 1 << the element's position
};

struct VertexFormat {
    uint32_t id = 0;  // kVertexFormatIdFlag | serial number
    int32_t elementCount = 0;
    std::vector<VertexFormatElement> elements;
    // One per element, in element order: the usage's semantic, the number of earlier elements of the same usage as
    // semantic index, the type's format, slot 0, the element's offset, per-vertex data.
    std::vector<D3D11_INPUT_ELEMENT_DESC> inputElements;
    uint32_t flagMask = 0;   // OR of every element's flag
    uint32_t stride = 0;     // sum of the element sizes
    uint32_t usageMask = 0;  // OR of 1 << each element's usage
};

// The format of an id, or null (through the hooks' format lookup; null when none is installed).
const VertexFormat* GR_VertexFormat_Find(uint32_t id);
