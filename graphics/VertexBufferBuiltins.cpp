// The vertex_* built-ins: creation and deletion, the builder with its validating and fast writers, freeze,
// submission, the transfers, the release-mode switch between the two sets, and their registrar.
#include <algorithm>
#include <cstring>

#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "graphics/GraphicsFunctions.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexFormat.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

namespace {

constexpr uint32_t kDefaultCapacity = 32768;
constexpr uint32_t kMinimumCapacity = 256;

// The index a typed handle's payload carries (its low word; -1 stays -1).
int32_t HandleIndex(int64_t payload) { return int32_t(uint32_t(uint64_t(payload))); }

// The buffer a "vertex_buffer" argument names, or null.
VertexBuffer* BufferArg(RValue* args, int32_t i) {
    return VertexBuffer_Get(HandleIndex(Arg_GetRef(args, i, REF_VertexBuffer)));
}
int32_t BufferIndexArg(RValue* args, int32_t i) { return HandleIndex(Arg_GetRef(args, i, REF_VertexBuffer)); }

RValue BufferHandle(int32_t index) { return RValue_Ref(RefHandle_Make(REF_VertexBuffer, uint32_t(index))); }

// What each writer stores: its values, the element it fills (usage and type, or any usage of the type), its
// argument count and the bytes it writes.
enum Writer {
    kW_Position,
    kW_Position3D,
    kW_Colour,
    kW_Argb,
    kW_TexCoord,
    kW_Normal,
    kW_Float1,
    kW_Float2,
    kW_Float3,
    kW_Float4,
    kW_UByte4,
};
struct WriterSpec {
    const char* name;
    int32_t argc;
    uint32_t usage;  // kVFUsage_Invalid: any usage of the type
    uint32_t type;
};
constexpr WriterSpec kWriters[] = {
    {"vertex_position", 3, kVFUsage_Position, kVFType_Float2},
    {"vertex_position_3d", 4, kVFUsage_Position, kVFType_Float3},
    {"vertex_colour", 3, kVFUsage_Colour, kVFType_Colour},
    {"vertex_argb", 2, kVFUsage_Colour, kVFType_Colour},
    {"vertex_texcoord", 3, kVFUsage_TexCoord, kVFType_Float2},
    {"vertex_normal", 4, kVFUsage_Normal, kVFType_Float3},
    {"vertex_float1", 2, kVFUsage_Invalid, kVFType_Float1},
    {"vertex_float2", 3, kVFUsage_Invalid, kVFType_Float2},
    {"vertex_float3", 4, kVFUsage_Invalid, kVFType_Float3},
    {"vertex_float4", 5, kVFUsage_Invalid, kVFType_Float4},
    {"vertex_ubyte4", 5, kVFUsage_Invalid, kVFType_UByte4},
};

// The colour word of a colour and an alpha of 0 to 1: the alpha byte truncated and clamped.
uint32_t ColourWord(uint32_t colour, double alpha) {
    const double a = alpha * 255.0;
    const uint32_t byte = a < 0 ? 0u : a > 255 ? 255u : uint32_t(a);
    return (colour & 0xFFFFFFu) | (byte << 24);
}

// The bytes a writer stores.
template <int W>
constexpr uint32_t kStoreSize = VertexFormat_TypeSize(kWriters[W].type);

// Reads a writer's values (arguments 1 on) and stores them at p.
template <int W>
void Store(uint8_t* p, RValue* args) {
    if constexpr (W == kW_Colour) {
        const uint32_t c = ColourWord(Arg_GetUInt32(args, 1), Arg_GetReal(args, 2));
        std::memcpy(p, &c, 4);
    } else if constexpr (W == kW_Argb) {
        const uint32_t c = Arg_GetUInt32(args, 1);
        std::memcpy(p, &c, 4);
    } else if constexpr (W == kW_UByte4) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(Arg_GetUInt32(args, 1 + i));
    } else {
        constexpr int n = W == kW_Float1 ? 1
                          : (W == kW_Position || W == kW_TexCoord || W == kW_Float2) ? 2
                          : W == kW_Float4 ? 4
                                           : 3;
        float f[n];
        for (int i = 0; i < n; ++i) f[i] = Arg_GetFloat(args, 1 + i);
        std::memcpy(p, f, sizeof f);
    }
}

// The common first step of every validating writer; the buffer, or null (the failure raised).
VertexBuffer* VertexBuilder_CheckBegun(RValue& result, int32_t argc, RValue* args, int32_t expected) {
    result = RValue_Real(0);
    if (argc != expected) {
        Error_Raise("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    VertexBuffer* vb = BufferArg(args, 0);
    if (!vb || vb->frozen) {
        Error_Raise("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    if (vb->buildingFormat == -1) {
        Error_Raise("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    if (vb->flagsWritten == 0)
        if (const VertexFormat* f = VertexFormat_Find(uint32_t(vb->buildingFormat)))
            if (!VertexBuffer_Grow(vb, f->stride)) return nullptr;
    return vb;
}

// The offset in the data of the element of the current vertex a writer fills: the first in format order that
// matches and is not written yet; -1 after the error. anyUsage matches by type alone and does not warn about the
// order.
int64_t VertexBuilder_Check(VertexBuffer* vb, uint32_t usage, uint32_t type, const char* name, bool anyUsage) {
    const VertexFormat* f = VertexFormat_Find(uint32_t(vb->buildingFormat));
    if (!f) {
        Error_Raise("VERTEX BUILDER: vertex format invalid\n\n");
        return -1;
    }
    const VertexFormatElement* chosen = nullptr;
    bool matched = false;
    for (const VertexFormatElement& e : f->elements) {
        if (e.type != type || (!anyUsage && e.usage != usage)) continue;
        matched = true;
        if (!(vb->flagsWritten & e.flag)) {
            chosen = &e;
            break;
        }
    }
    if (!chosen) {
        Error_Raise(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                            : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
        return -1;
    }
    vb->flagsWritten |= chosen->flag;
    if (!anyUsage)
        for (uint32_t flag = 1; flag < chosen->flag; flag <<= 1)
            if ((f->flagMask & flag) && !(vb->flagsWritten & flag))
                g_OutputConsole.Output("warning - %s - vertex buffer is being filled out of order, should be filled in "
                                       "same order as format declaration\n",
                                       name);
    const int64_t at = int64_t(vb->writeOffset) + chosen->offset;
    if (vb->flagsWritten == f->flagMask) {
        vb->flagsWritten = 0;
        ++vb->vertexCount;
        vb->writeOffset += f->stride;
    }
    return at;
}

// The values are read into a block of their own and the buffer is looked up again after: reading a struct runs
// its valueOf, which may delete the buffer or grow its data elsewhere. A buffer gone, or too small for the element
// by then, is refused as a buffer that does not exist.
template <int W>
void Validating(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    constexpr const WriterSpec& spec = kWriters[W];
    VertexBuffer* vb = VertexBuilder_CheckBegun(result, argc, args, spec.argc);
    if (!vb) return;
    const int64_t at = VertexBuilder_Check(vb, spec.usage, spec.type, spec.name, spec.usage == kVFUsage_Invalid);
    if (at < 0) return;
    uint8_t bytes[kStoreSize<W>];
    Store<W>(bytes, args);
    vb = BufferArg(args, 0);
    if (!vb || !vb->data || at + kStoreSize<W> > vb->capacity) {
        Error_Raise("VERTEX BUILDER: Illegal vertex buffer specified.");
        return;
    }
    std::memcpy(vb->data + at, bytes, kStoreSize<W>);
}

// The buffer index of a fast call: the handle's index, or a plain number.
inline int32_t FastIndex(RValue* args) {
    return RValue_GetKind(&args[0]) == RVK_Ref ? RefHandle_Index(args[0].bits) : BufferIndexArg(args, 0);
}

// The buffer a fast writer writes to, or null.
inline VertexBuffer* FastTarget(int32_t index) {
    VertexBuffer* vb = VertexBuffer_Get(index);
    return vb && vb->buildingFormat != -1 && vb->data ? vb : nullptr;
}

// Fast writers trust the script: the bytes are stored in the order of the calls. A buffer that does not exist or
// is not being built is outside their contract and is left alone; the data always has room for what is written.
// The values are read before the buffer is looked at again: reading a struct runs its valueOf, which may delete
// the buffer or move its data.
template <int W>
void Fast(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t index = FastIndex(args);
    VertexBuffer* vb = FastTarget(index);
    if (!vb) return;
    constexpr uint32_t size = kStoreSize<W>;
    uint8_t bytes[size];
    Store<W>(bytes, args);
    if (!(vb = FastTarget(index))) return;
    if (vb->capacity < uint64_t(vb->writeOffset) + vb->buildingStride && !VertexBuffer_Grow(vb, vb->buildingStride))
        return;
    if (vb->capacity < uint64_t(vb->writeOffset) + size && !VertexBuffer_SetCapacity(vb, vb->writeOffset + size))
        return;
    std::memcpy(vb->data + vb->writeOffset, bytes, size);
    vb->writeOffset += size;
    if (++vb->fastElementsWritten == vb->elementsPerVertex) {
        ++vb->vertexCount;
        vb->fastElementsWritten = 0;
    }
}

void F_VertexCreateBuffer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
    result = BufferHandle(-1);
    if (argc != 0) {
        Error_Raise("vertex_create_buffer: Illegal argument count");
        return;
    }
    result = BufferHandle(VertexBuffer_Create(kDefaultCapacity));
}

void F_VertexCreateBufferExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = BufferHandle(VertexBuffer_Create(std::max(Arg_GetUInt32(args, 0), kMinimumCapacity)));
}

void F_VertexDeleteBuffer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("vertex_delete_buffer: Illegal argument count");
        return;
    }
    const int32_t index = BufferIndexArg(args, 0);
    if (!VertexBuffer_Get(index)) {
        Error_Raise("vertex_delete_buffer: Invalid vertex buffer specified");
        return;
    }
    VertexBuffer_Delete(index);
}

void F_VertexBegin(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    VertexBuffer* vb = BufferArg(args, 0);
    const int64_t format = Arg_GetRef(args, 1, REF_VertexFormat);
    if (!vb || vb->frozen) {
        Error_Raise("Illegal vertex buffer specified");
        return;
    }
    const VertexFormat* f = VertexFormat_Find(uint32_t(format));
    if (!f) {
        Error_Raise("Illegal vertex format specified");
        return;
    }
    // The data and the ended format stay: a filled buffer is overwritten from the start.
    vb->flagsWritten = 0;
    vb->buildingFormat = int32_t(f->id);
    vb->buildingStride = f->stride;
    vb->writeOffset = 0;
    vb->vertexCount = 0;
    vb->fastElementsWritten = 0;
    vb->elementsPerVertex = uint32_t(f->elementCount);
}

void F_VertexEnd(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    VertexBuffer* vb = BufferArg(args, 0);
    if (!vb || vb->frozen) {
        Error_Raise("Illegal vertex buffer specified.");
        return;
    }
    if (vb->flagsWritten != 0) {
        Error_Raise("Must finish writing vertex before end.");
        return;
    }
    vb->endedFormat = vb->buildingFormat;
    vb->buildingFormat = -1;
    vb->buildingStride = 0;
}

void F_VertexFreeze(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != 1) {
        Error_Raise("vertex_freeze: Illegal argument count");
        return;
    }
    VertexBuffer* vb = BufferArg(args, 0);
    if (!vb || vb->frozen) {
        Error_Raise("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    if (vb->buildingFormat != -1) {
        Error_Raise("vertex_freeze: must end the vertex builder first");
        return;
    }
    result = RValue_Real(VertexBuffer_Freeze(vb));
}

void F_VertexFreezeFast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    VertexBuffer* vb = VertexBuffer_Get(FastIndex(args));
    if (vb && !vb->frozen) result = RValue_Real(VertexBuffer_Freeze(vb));
}

void F_VertexGetNumber(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (argc != 1) {
        Error_Raise("vertex_get_number: Illegal argument count");
        return;
    }
    VertexBuffer* vb = BufferArg(args, 0);
    if (!vb) {
        Error_Raise("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    result = RValue_Real(vb->vertexCount);
}

void F_VertexGetBufferSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    VertexBuffer* vb = BufferArg(args, 0);
    if (!vb) {
        result = RValue_Real(-1);
        Error_Raise("Vertex Buffer index is out of range");
        return;
    }
    result = RValue_Real(vb->capacity);
}

// vertex_submit (3 arguments) and vertex_submit_ext (5): the checks of the validating variants, then the fast one.
void SubmitFast(const char* name, int32_t argc, RValue* args) {
    int32_t first = 0;
    int64_t count = -1;
    if (argc >= 5) {
        first = Arg_GetInt32(args, 3);
        if (first < 0) {
            Error_Raise("%s: offset cannot be a negative number!", name);
            return;
        }
        count = Arg_GetInt64(args, 4);
    }
    VertexBuffer_Submit(FastIndex(args), Arg_GetInt32(args, 1), args[2], first, count);
}

void SubmitValidating(const char* name, int32_t expected, RValue& result, int32_t argc, RValue* args) {
    result = RValue_Real(-1);
    if (argc != expected) {
        Error_Raise("%s: Illegal argument count", name);
        return;
    }
    VertexBuffer* vb = BufferArg(args, 0);
    if (!vb) {
        Error_Raise("%s: Illegal vertex buffer specified.", name);
        return;
    }
    if (vb->endedFormat == -1) {
        Error_Raise("%s: Must finish with vertex_end() before submitting.", name);
        return;
    }
    const int32_t type = Arg_GetInt32(args, 1);
    // A struct's valueOf may have deleted the buffer.
    if (Arg_MayRunScript(args, 1, 2) && !(vb = BufferArg(args, 0))) {
        Error_Raise("%s: Illegal vertex buffer specified.", name);
        return;
    }
    const int32_t last = vb->frozen ? kPrimitive_TriangleStrip : kPrimitive_TriangleFan;
    if (type < kPrimitive_PointList || type > last) {
        Error_Raise("%s: Primitive type error.", name);
        return;
    }
    SubmitFast(name, argc, args);
}

void F_VertexSubmit(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SubmitValidating("vertex_submit", 3, result, argc, args);
}
void F_VertexSubmitExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SubmitValidating("vertex_submit_ext", 5, result, argc, args);
}
void F_VertexSubmitFast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    SubmitFast("vertex_submit", 3, args);
}
void F_VertexSubmitExtFast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    SubmitFast("vertex_submit_ext", 5, args);
}

// The binary buffer of a "buffer" argument; false when it names none.
bool BinaryBufferArg(RValue* args, int32_t i, GR_BinaryBufferView* out) {
    const int32_t id = HandleIndex(Arg_GetRef(args, i, REF_Buffer));
    return g_VertexBufferHooks.binaryBuffer && g_VertexBufferHooks.binaryBuffer(id, out);
}

void CreateFromBuffer(const char* name, bool ext, RValue& result, int32_t argc, RValue* args) {
    result = BufferHandle(-1);
    if (argc != (ext ? 4 : 2)) {
        Error_Raise("%s: Illegal argument count", name);
        return;
    }
    GR_BinaryBufferView buffer;
    const VertexFormat* f = nullptr;
    // The buffer and the format; looked up again once the offset and count are read, as a struct's valueOf may
    // delete either or resize the buffer.
    auto resolve = [&]() {
        if (!BinaryBufferArg(args, 0, &buffer)) {
            Error_Raise("%s: specified buffer doesn't exists", name);
            return false;
        }
        f = VertexFormat_Find(uint32_t(Arg_GetRef(args, 1, REF_VertexFormat)));
        if (!f) {
            Error_Raise("%s: specified vertex format doesn't exist", name);
            return false;
        }
        return true;
    };
    if (!resolve()) return;
    const int32_t offset = ext ? Arg_GetInt32(args, 2) : 0;
    const int32_t count = ext ? Arg_GetInt32(args, 3) : -1;
    if (ext && Arg_MayRunScript(args, 2, 4) && !resolve()) return;
    // A negative count from an offset asks for a negative size.
    const bool refused = (count < 0 && offset != 0) || offset < 0;
    const int32_t index = refused ? -1 : VertexBuffer_Create(ext ? 0u : std::max<uint32_t>(buffer.usedSize, 256));
    VertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb || !VertexBuffer_FillFromBuffer(vb, buffer, f, offset, count)) {
        VertexBuffer_Delete(index);
        Error_Raise("%s: could not create vertex buffer", name);
        return;
    }
    result = BufferHandle(index);
}

void F_VertexCreateBufferFromBuffer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    CreateFromBuffer("vertex_create_buffer_from_buffer", false, result, argc, args);
}
void F_VertexCreateBufferFromBufferExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    CreateFromBuffer("vertex_create_buffer_from_buffer_ext", true, result, argc, args);
}

// After a transfer into bytes [.., end) of a buffer in a format: the builder closed, the counts raised to cover it.
void AfterTransfer(VertexBuffer* vb, const VertexFormat* f, uint32_t end) {
    vb->flagsWritten = 0;
    vb->buildingFormat = -1;
    vb->buildingStride = 0;
    vb->fastElementsWritten = 0;
    vb->elementsPerVertex = uint32_t(f->elementCount);
    vb->writeOffset = std::max(vb->writeOffset, end);
    if (f->stride) vb->vertexCount = std::max(vb->vertexCount, end / f->stride);
}

bool SameFormat(const VertexFormat* a, const VertexFormat* b) {
    if (a->elementCount != b->elementCount) return false;
    for (int32_t i = 0; i < a->elementCount; ++i) {
        const VertexFormatElement &x = a->elements[size_t(i)], &y = b->elements[size_t(i)];
        if (x.offset != y.offset || x.type != y.type || x.usage != y.usage || x.flag != y.flag) return false;
    }
    return true;
}

void F_VertexUpdateBufferFromBuffer(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    constexpr const char* name = "vertex_update_buffer_from_buffer";
    if (argc < 3 || argc > 5) {
        Error_Raise("%s: Illegal argument count", name);
        return;
    }
    VertexBuffer* vb = BufferArg(args, 0);
    if (!vb) {
        Error_Raise("%s: Vertex Buffer index is out of range", name);
        return;
    }
    GR_BinaryBufferView buffer;
    const VertexFormat* f = nullptr;
    // The lookups after the vertex buffer's, with their errors; made again, with the vertex buffer's, once
    // arguments whose reading may have run script are read, as a struct's valueOf may delete either buffer or the
    // format, or move their data.
    auto look = [&](bool again, bool withFormat) {
        if (again && !(vb = BufferArg(args, 0))) {
            Error_Raise("%s: Vertex Buffer index is out of range", name);
            return false;
        }
        if (!BinaryBufferArg(args, 2, &buffer)) {
            Error_Raise("%s: specified buffer doesn't exists", name);
            return false;
        }
        if (!withFormat) return true;
        if (vb->frozen) {
            Error_Raise("%s: cannot update a frozen vertex buffer", name);
            return false;
        }
        f = VertexFormat_Find(uint32_t(vb->endedFormat));
        if (!f) {
            Error_Raise("%s: unknown vertex buffer format", name);
            return false;
        }
        return true;
    };
    const int32_t destination = Arg_GetInt32(args, 1);
    if (destination < 0) {
        Error_Raise("%s: destination offset must be a positive number", name);
        return;
    }
    if (!look(Arg_MayRunScript(args, 1, 2), false)) return;
    const int32_t source = argc > 3 ? Arg_GetInt32(args, 3) : 0;
    if (source < 0) {
        Error_Raise("%s: source offset must be a positive number", name);
        return;
    }
    if (argc > 3 && Arg_MayRunScript(args, 3, 4) && !look(true, false)) return;
    if (!look(false, true)) return;
    int64_t size = argc > 4 ? Arg_GetInt32(args, 4) : -1;
    if (argc > 4 && Arg_MayRunScript(args, 4, 5) && !look(true, true)) return;
    if (size < 0) size = buffer.usedSize;
    // No byte is read past the buffer's data.
    size = std::min<int64_t>(size, std::min(buffer.usedSize, buffer.size) - int64_t(source));
    if (size <= 0 || !buffer.data) return;
    const int64_t end = int64_t(destination) + size;
    uint32_t vertex;
    int32_t element, component;
    if (!VertexBuffer_LocateByte(vb, uint32_t(destination), &vertex, &element, &component)) {
        Error_Raise("%s: destination offset must be aligned to a vertex element", name);
        return;
    }
    if (end > UINT32_MAX || !VertexBuffer_LocateByte(vb, uint32_t(end), &vertex, &element, &component)) {
        Error_Raise("%s: destination size must be aligned to a vertex element", name);
        return;
    }
    if (vb->capacity < end && !VertexBuffer_SetCapacity(vb, uint32_t(end))) return;
    std::memcpy(vb->data + destination, buffer.data + source, size_t(size));
    AfterTransfer(vb, f, uint32_t(end));
}

void F_VertexUpdateBufferFromVertex(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    constexpr const char* name = "vertex_update_buffer_from_vertex";
    if (argc < 3 || argc > 5) {
        Error_Raise("%s: Illegal argument count", name);
        return;
    }
    VertexBuffer* dest = BufferArg(args, 0);
    if (!dest) {
        Error_Raise("%s: destination vertex buffer index is out of range", name);
        return;
    }
    const int32_t destinationVertex = Arg_GetInt32(args, 1);
    if (destinationVertex < 0) {
        Error_Raise("%s: destination vertex must be a positive number", name);
        return;
    }
    VertexBuffer* src = nullptr;
    const VertexFormat *f = nullptr, *destFormat = nullptr;
    // The lookups and checks of both buffers and their formats. Made again once arguments whose reading may have
    // run script are read, as a struct's valueOf may delete a buffer or a format, or move a buffer's data.
    auto look = [&]() {
        if (!(dest = BufferArg(args, 0))) {
            Error_Raise("%s: destination vertex buffer index is out of range", name);
            return false;
        }
        src = BufferArg(args, 2);
        if (!src) {
            Error_Raise("%s: source vertex buffer index is out of range", name);
            return false;
        }
        if (src == dest) {
            Error_Raise("%s: source and destination cannot be the same vertex buffer", name);
            return false;
        }
        if (dest->frozen) {
            Error_Raise("%s: destination vertex buffer cannot be frozen", name);
            return false;
        }
        if (src->frozen) {
            Error_Raise("%s: source vertex buffer cannot be frozen", name);
            return false;
        }
        f = VertexFormat_Find(uint32_t(src->endedFormat));
        if (!f) {
            Error_Raise("%s: unknown source vertex buffer format", name);
            return false;
        }
        destFormat = VertexFormat_Find(uint32_t(dest->endedFormat));
        if (destFormat && !SameFormat(destFormat, f)) {
            Error_Raise("%s: source and destination vertex buffers must use the same vertex format", name);
            return false;
        }
        return true;
    };
    if (!look()) return;
    const int32_t sourceVertex = argc > 3 ? Arg_GetInt32(args, 3) : 0;
    if (sourceVertex < 0) {
        Error_Raise("%s: source vertex must be a positive number", name);
        return;
    }
    int64_t count = argc > 4 ? Arg_GetInt32(args, 4) : -1;
    if (Arg_MayRunScript(args, 3, argc) && !look()) return;
    if (!destFormat) dest->endedFormat = src->endedFormat;
    const int64_t stride = f->stride;
    const int64_t sourceOffset = int64_t(sourceVertex) * stride;
    if (count < 0) count = src->vertexCount;
    // Only bytes the source holds are copied.
    const int64_t available = std::min<int64_t>(int64_t(src->vertexCount) * stride, src->capacity);
    const int64_t size = std::min(count * stride, available - sourceOffset);
    if (size <= 0 || !src->data) return;
    const int64_t destinationOffset = int64_t(destinationVertex) * stride;
    const int64_t end = destinationOffset + size;
    if (end > UINT32_MAX) {
        Error_Raise("Memory allocation failed: Attempting to allocate %llu bytes\n", (unsigned long long)end);
        return;
    }
    if (dest->capacity < end && !VertexBuffer_SetCapacity(dest, uint32_t(end))) return;
    std::memcpy(dest->data + destinationOffset, src->data + sourceOffset, size_t(size));
    AfterTransfer(dest, f, uint32_t(end));
}

struct Variant {
    const char* name;
    BuiltinFunction* fast;
    BuiltinFunction* validating;
};
const Variant kVariants[] = {
    {"vertex_position", Fast<kW_Position>, Validating<kW_Position>},
    {"vertex_position_3d", Fast<kW_Position3D>, Validating<kW_Position3D>},
    {"vertex_colour", Fast<kW_Colour>, Validating<kW_Colour>},
    {"vertex_color", Fast<kW_Colour>, Validating<kW_Colour>},
    {"vertex_argb", Fast<kW_Argb>, Validating<kW_Argb>},
    {"vertex_texcoord", Fast<kW_TexCoord>, Validating<kW_TexCoord>},
    {"vertex_normal", Fast<kW_Normal>, Validating<kW_Normal>},
    {"vertex_float1", Fast<kW_Float1>, Validating<kW_Float1>},
    {"vertex_float2", Fast<kW_Float2>, Validating<kW_Float2>},
    {"vertex_float3", Fast<kW_Float3>, Validating<kW_Float3>},
    {"vertex_float4", Fast<kW_Float4>, Validating<kW_Float4>},
    {"vertex_ubyte4", Fast<kW_UByte4>, Validating<kW_UByte4>},
    {"vertex_submit", F_VertexSubmitFast, F_VertexSubmit},
    {"vertex_submit_ext", F_VertexSubmitExtFast, F_VertexSubmitExt},
    {"vertex_freeze", F_VertexFreezeFast, F_VertexFreeze},
};

}  // namespace

void VertexBuilder_SetReleaseMode(bool validating) {
    for (const Variant& v : kVariants)
        for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
            if (BuiltinFunctionTable[i].name && std::strcmp(BuiltinFunctionTable[i].name, v.name) == 0) {
                BuiltinFunctionTable[i].function = validating ? v.validating : v.fast;
                break;
            }
}

void InitVertexFunctions() {
    Function_Add("vertex_create_buffer", F_VertexCreateBuffer, 0);
    Function_Add("vertex_create_buffer_ext", F_VertexCreateBufferExt, 1);
    Function_Add("vertex_delete_buffer", F_VertexDeleteBuffer, 1);
    Function_Add("vertex_begin", F_VertexBegin, 2);
    Function_Add("vertex_end", F_VertexEnd, 1);
    Function_Add("vertex_position", Validating<kW_Position>, 3);
    Function_Add("vertex_position_3d", Validating<kW_Position3D>, 4);
    Function_Add("vertex_colour", Validating<kW_Colour>, 3);
    Function_Add("vertex_color", Validating<kW_Colour>, 3);
    Function_Add("vertex_argb", Validating<kW_Argb>, 2);
    Function_Add("vertex_texcoord", Validating<kW_TexCoord>, 3);
    Function_Add("vertex_normal", Validating<kW_Normal>, 4);
    Function_Add("vertex_float1", Validating<kW_Float1>, 2);
    Function_Add("vertex_float2", Validating<kW_Float2>, 3);
    Function_Add("vertex_float3", Validating<kW_Float3>, 4);
    Function_Add("vertex_float4", Validating<kW_Float4>, 5);
    Function_Add("vertex_ubyte4", Validating<kW_UByte4>, 5);
    Function_Add("vertex_submit", F_VertexSubmit, 3);
    Function_Add("vertex_submit_ext", F_VertexSubmitExt, 5);
    Function_Add("vertex_freeze", F_VertexFreeze, 1);
    Function_Add("vertex_get_number", F_VertexGetNumber, 1);
    Function_Add("vertex_get_buffer_size", F_VertexGetBufferSize, 1);
    Function_Add("vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2);
    Function_Add("vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4);
    Function_Add("vertex_update_buffer_from_buffer", F_VertexUpdateBufferFromBuffer, -1);
    Function_Add("vertex_update_buffer_from_vertex", F_VertexUpdateBufferFromVertex, -1);
}
