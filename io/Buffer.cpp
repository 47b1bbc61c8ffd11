#include "io/Buffer.h"

#include <bit>
#include <climits>
#include <cstring>

#include "core/MemoryManager.h"
#include "script/Conversions.h"
#include "script/Function.h"
#include "script/ScriptString.h"
#include "script/TextParse.h"

static_assert(std::endian::native == std::endian::little, "buffer elements are stored in the machine's byte order");

namespace {

// The largest size a buffer grows or is resized to: positions and ends computed as size + 1 stay 32-bit.
constexpr int64_t kMaxSize = INT32_MAX - kBufferMaxAlignment;

// Bytes of each element code (0 for the string codes).
constexpr int8_t kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};

// The element codes of fixed size: 1-10 and 12.
inline bool FixedSizeCode(int32_t dataType) {
    return static_cast<uint32_t>(dataType - kBufferData_U8) < 12 && dataType != kBufferData_String;
}

// The script value as each element code takes it. Numbers, the common case, are converted here exactly as the
// argument accessors convert them; every other kind goes through the accessor itself.
inline int32_t ValueInt32(const RValue* v) {
    if (RValue_GetKind(v) == RVK_Number) return (int32_t)(uint32_t)(uint64_t)Double_Trunc64(v->real);
    return Arg_GetInt32(const_cast<RValue*>(v), 0);
}
inline uint32_t ValueUInt32(const RValue* v) {
    if (RValue_GetKind(v) == RVK_Number)
        return v->real < 0 ? (uint32_t)Double_Trunc32(v->real) : (uint32_t)(uint64_t)Double_Trunc64(v->real);
    return Arg_GetUInt32(const_cast<RValue*>(v), 0);
}
inline float ValueFloat(const RValue* v) {
    if (RValue_GetKind(v) == RVK_Number) return (float)v->real;
    return Arg_GetFloat(const_cast<RValue*>(v), 0);
}
inline double ValueReal(const RValue* v) {
    if (RValue_GetKind(v) == RVK_Number) return v->real;
    return Arg_GetReal(const_cast<RValue*>(v), 0);
}

// One encoded element: n bytes in bytes[], or a text of n bytes (the string code counts its NUL).
struct Encoded {
    uint8_t bytes[8];
    const uint8_t* text = nullptr;
    int64_t n = -1;  // -1: unknown code, or a string code without text
};

// The element code's bytes for the value. Codes outside 1..13 leave n at -1.
inline void Encode(int32_t dataType, const RValue* v, Encoded* e) {
    switch (dataType) {
        case kBufferData_U8:
        case kBufferData_S8: e->bytes[0] = (uint8_t)ValueInt32(v); e->n = 1; break;
        case kBufferData_U16: {
            const uint16_t u = (uint16_t)ValueUInt32(v);
            std::memcpy(e->bytes, &u, 2);
            e->n = 2;
            break;
        }
        case kBufferData_S16: {
            const uint16_t u = (uint16_t)ValueInt32(v);
            std::memcpy(e->bytes, &u, 2);
            e->n = 2;
            break;
        }
        case kBufferData_U32: {
            const uint32_t u = ValueUInt32(v);
            std::memcpy(e->bytes, &u, 4);
            e->n = 4;
            break;
        }
        case kBufferData_S32: {
            const int32_t i = ValueInt32(v);
            std::memcpy(e->bytes, &i, 4);
            e->n = 4;
            break;
        }
        case kBufferData_F16: {
            const uint16_t h = Half_FromFloat(ValueFloat(v));
            std::memcpy(e->bytes, &h, 2);
            e->n = 2;
            break;
        }
        case kBufferData_F32: {
            const float f = ValueFloat(v);
            std::memcpy(e->bytes, &f, 4);
            e->n = 4;
            break;
        }
        case kBufferData_F64: {
            const double d = ValueReal(v);
            std::memcpy(e->bytes, &d, 8);
            e->n = 8;
            break;
        }
        case kBufferData_Bool: e->bytes[0] = Arg_GetBool(const_cast<RValue*>(v), 0) ? 1 : 0; e->n = 1; break;
        case kBufferData_U64: {
            const int64_t i = RValue_ToInt64(v);
            std::memcpy(e->bytes, &i, 8);
            e->n = 8;
            break;
        }
        case kBufferData_String:
        case kBufferData_Text: {
            const char* text = Arg_GetString(const_cast<RValue*>(v), 0);
            if (!text) return;
            e->text = reinterpret_cast<const uint8_t*>(text);
            e->n = (int64_t)std::strlen(text) + (dataType == kBufferData_String ? 1 : 0);
            break;
        }
        default: break;
    }
}

inline const uint8_t* EncodedBytes(const Encoded& e) { return e.text ? e.text : e.bytes; }

// The value of n bytes of an element code (1..12 other than 11) as a read gives it.
inline void Decode(int32_t dataType, const uint8_t* b, RValue* result) {
    switch (dataType) {
        case kBufferData_U8: *result = RValue_Int32(b[0]); break;
        case kBufferData_S8: *result = RValue_Int32((int8_t)b[0]); break;
        case kBufferData_U16: {
            uint16_t u;
            std::memcpy(&u, b, 2);
            *result = RValue_Int32(u);
            break;
        }
        case kBufferData_S16: {
            int16_t i;
            std::memcpy(&i, b, 2);
            *result = RValue_Int32(i);
            break;
        }
        case kBufferData_U32: {
            uint32_t u;
            std::memcpy(&u, b, 4);
            *result = RValue_Int64(u);
            break;
        }
        case kBufferData_S32: {
            int32_t i;
            std::memcpy(&i, b, 4);
            *result = RValue_Int32(i);
            break;
        }
        case kBufferData_F16: {
            uint16_t h;
            std::memcpy(&h, b, 2);
            *result = RValue_Real(Half_ToFloat(h));
            break;
        }
        case kBufferData_F32: {
            float f;
            std::memcpy(&f, b, 4);
            *result = RValue_Real(f);
            break;
        }
        case kBufferData_F64: {
            double d;
            std::memcpy(&d, b, 8);
            *result = RValue_Real(d);
            break;
        }
        case kBufferData_Bool: *result = RValue_Int32(b[0]); break;
        case kBufferData_U64: {
            int64_t i;
            std::memcpy(&i, b, 8);
            *result = RValue_Int64(i);
            break;
        }
        default: break;
    }
}

// The bytes from p up to the first NUL before end, or up to end.
int64_t TextLength(const uint8_t* p, int64_t available) {
    if (available <= 0) return 0;
    const void* nul = std::memchr(p, 0, (size_t)available);
    return nul ? (const uint8_t*)nul - p : available;
}

uint8_t* AlignedData(uint8_t* storage, int32_t alignment) {
    const uintptr_t s = reinterpret_cast<uintptr_t>(storage);
    return reinterpret_cast<uint8_t*>((s + (uintptr_t)alignment - 1) & ~((uintptr_t)alignment - 1));
}

}  // namespace

int32_t Buffer_RoundAlignment(int32_t alignment) {
    int32_t a = 1;
    while (a < alignment && a < kBufferMaxAlignment) a <<= 1;
    return a;
}

int32_t Buffer_DataTypeSize(int32_t dataType) { return dataType >= 0 && dataType <= 13 ? kSizes[dataType] : 0; }

// ---- construction ----

uint64_t Buffer::NextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

Buffer::Buffer(int32_t size_, int32_t type_, int32_t alignment_) {
    alignment = Buffer_RoundAlignment(alignment_);
    type = type_;
    const int64_t n = size_ > 0 ? size_ : 0;
    storage = static_cast<uint8_t*>(MemoryManager::AllocChecked((uint64_t)(n + alignment), __FILE__, __LINE__, true));
    if (storage) {
        size = (int32_t)n;
        allocationSize = (uint32_t)(n + alignment);
        data = AlignedData(storage, alignment);
    }
}

Buffer::Buffer(void* memory, int32_t size_, int32_t type_, int32_t alignment_, bool owns) {
    alignment = Buffer_RoundAlignment(alignment_);
    type = type_;
    storage = data = static_cast<uint8_t*>(memory);
    size = memory && size_ > 0 ? size_ : 0;
    allocationSize = (uint32_t)((int64_t)size + alignment);
    ownsStorage = owns ? 1 : 0;
}

Buffer::~Buffer() {
    if (ownsStorage) MemoryManager::Free(storage);
    RValue_Free(&scratch);
}

GeneralBuffer::~GeneralBuffer() = default;
FastBuffer::~FastBuffer() = default;

GeneralBuffer* GeneralBuffer::Wrap(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns) {
    return new GeneralBuffer(memory, size, type, alignment, owns);
}

// ---- position rules ----

namespace {

// The alignment step: the position rounded up in the continuous stream (position + wrap base). The operations
// never leave a negative position; one set from outside counts as 0.
inline int64_t AlignedPosition(const Buffer* b) {
    const int64_t mask = b->alignment - 1;
    const int64_t position = b->position > 0 ? b->position : 0;
    return ((position + b->wrapBase + mask) & ~mask) - b->wrapBase;
}

// Brings p (at or past the end of a wrap buffer of size > 0) below the size, carrying the alignment phase of
// the whole turns into the wrap base.
inline int64_t ReduceWrap(Buffer* b, int64_t p) {
    const int64_t turns = p / b->size;
    b->wrapBase = (int32_t)((b->wrapBase + turns * b->size) & (b->alignment - 1));
    return p - turns * b->size;
}

inline void StepWrapStart(Buffer* b) { b->wrapBase = (int32_t)(((int64_t)b->wrapBase + b->size) & (b->alignment - 1)); }

inline void RaiseUsed(Buffer* b, int64_t end) {
    if (end > b->usedSize) b->usedSize = (int32_t)(end < b->size ? end : b->size);
}

inline bool Wraps(const Buffer* b) { return b->type == kBufferType_Wrap && b->size > 0; }

}  // namespace

// ---- typed writes and reads ----

namespace {

// The alignment step and the refusals before a typed write of a general buffer: the position the write starts at,
// or -1 when there is no room.
int64_t WriteStart(Buffer* b, bool* wraps) {
    int64_t p = AlignedPosition(b);
    *wraps = Wraps(b);
    // A wrap buffer reduces even an aligned position past the 32-bit range (a seek to near 2^31).
    if (*wraps && p >= b->size) p = ReduceWrap(b, p);
    if (p > INT32_MAX) return -1;
    b->position = (int32_t)p;
    if (p >= b->size && !*wraps && b->type != kBufferType_Grow) return -1;
    return p;
}

// The whole rule of a typed write of a general buffer.
__attribute__((noinline)) BufferStatus WriteGeneral(Buffer* b, int32_t dataType, const RValue* value) {
    bool wraps;
    int64_t p = WriteStart(b, &wraps);
    if (p < 0) return BufferStatus::NoRoom;
    const int32_t sizeBefore = b->size, positionBefore = b->position, wrapBaseBefore = b->wrapBase;
    const uint8_t* dataBefore = b->data;
    Encoded e;
    Encode(dataType, value, &e);
    if (e.n < 0) return BufferStatus::Failed;
    // A struct's valueOf or toString runs script, which may have resized or sought the buffer: the write then
    // starts from what that left.
    if (b->size != sizeBefore || b->data != dataBefore || b->position != positionBefore ||
        b->wrapBase != wrapBaseBefore) {
        p = WriteStart(b, &wraps);
        if (p < 0) return BufferStatus::NoRoom;
    }
    const int64_t n = e.n;
    if (p + n > b->size && !wraps) {
        if (b->type != kBufferType_Grow || p + n > kMaxSize) return BufferStatus::NoRoom;
        int64_t grown = b->size > 0 ? (int64_t)b->size * 2 : 4;
        while (grown < p + n) grown *= 2;
        b->Resize((int32_t)(grown < kMaxSize ? grown : kMaxSize));
        if (p + n > b->size) return BufferStatus::NoRoom;  // the memory was not there
    }
    const uint8_t* src = EncodedBytes(e);
    if (!wraps) {
        std::memcpy(b->data + p, src, (size_t)n);
        b->position = (int32_t)(p + n);
        RaiseUsed(b, b->position);
        return BufferStatus::Done;
    }
    // Wrap buffers copy byte by byte, stepping back to the start at the end of the block. The end of a one-byte
    // element is taken before that step, of a longer element after it.
    int64_t end = p;
    for (int64_t i = 0; i < n; ++i) {
        b->data[p] = src[i];
        end = ++p;
        if (p == b->size) {
            p = 0;
            StepWrapStart(b);
        }
    }
    b->position = (int32_t)p;
    RaiseUsed(b, n == 1 ? end : p);
    return BufferStatus::Done;
}

// The whole rule of a typed read of a general buffer.
__attribute__((noinline)) BufferStatus ReadGeneral(Buffer* b, int32_t dataType, RValue* result) {
    RValue_SetReal(result, 0);
    int64_t p = AlignedPosition(b);
    const bool wraps = Wraps(b);
    if (wraps && p >= b->size) p = ReduceWrap(b, p);
    if (p > INT32_MAX) {
        result->real = kBufferReadOutside;
        return BufferStatus::Failed;
    }
    b->position = (int32_t)p;
    if (p >= b->size && !wraps) {
        result->real = kBufferReadOutside;
        return BufferStatus::Failed;
    }
    if (dataType == kBufferData_String || dataType == kBufferData_Text) {
        // Strings never wrap; a string without a NUL runs to the end and the position goes one past it.
        const int64_t len = TextLength(b->data + p, b->size - p);
        RValue_SetStringN(result, reinterpret_cast<const char*>(b->data + p), (uint32_t)len);
        const int64_t next = p + len + 1;
        b->position = (int32_t)(next < INT32_MAX ? next : INT32_MAX);
        return BufferStatus::Done;
    }
    const int32_t n = Buffer_DataTypeSize(dataType);
    if (p + n > b->size && !wraps) {
        result->real = kBufferReadOutside;
        return BufferStatus::Failed;
    }
    uint8_t bytes[8];
    const uint8_t* src = b->data + p;
    if (!wraps) {
        b->position = (int32_t)(p + n);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            bytes[i] = b->data[p];
            if (++p == b->size) {
                p = 0;
                StepWrapStart(b);
            }
        }
        b->position = (int32_t)p;
        src = bytes;
    }
    if (dataType < kBufferData_U8 || dataType > kBufferData_U64) return BufferStatus::Failed;
    Decode(dataType, src, result);
    return BufferStatus::Done;
}

}  // namespace

// Fast paths: a number written as, or a value read from, an element code of fixed size whose bytes lie inside
// the block of a buffer that does not wrap. The general rule gives the same bytes, position, used size
// and result there (the alignment step is the same and the end is within the size); it takes everything else:
// wrapping, growth, refusals, strings, unknown codes and values that are not numbers.
BufferStatus Buffer::Write(int32_t dataType, const RValue* value) {
    const int64_t p = AlignedPosition(this);
    if (type != kBufferType_Wrap && FixedSizeCode(dataType) && p + kSizes[dataType] <= size &&
        RValue_GetKind(value) == RVK_Number) {
        uint8_t* at = data + p;
        const double d = value->real;
        switch (dataType) {
            case kBufferData_U8:
            case kBufferData_S8: *at = (uint8_t)(int32_t)(uint32_t)(uint64_t)Double_Trunc64(d); break;
            case kBufferData_S32: {
                const int32_t i = (int32_t)(uint32_t)(uint64_t)Double_Trunc64(d);
                std::memcpy(at, &i, 4);
                break;
            }
            case kBufferData_F32: {
                const float f = (float)d;
                std::memcpy(at, &f, 4);
                break;
            }
            case kBufferData_F64: std::memcpy(at, &d, 8); break;
            default: return WriteGeneral(this, dataType, value);
        }
        position = (int32_t)(p + kSizes[dataType]);
        if (position > usedSize) usedSize = position;
        return BufferStatus::Done;
    }
    return WriteGeneral(this, dataType, value);
}

BufferStatus Buffer::Read(int32_t dataType, RValue* result) {
    const int64_t p = AlignedPosition(this);
    // The fast path makes no calls: a result that holds something to release, and the half floats, go the
    // general way.
    if (type != kBufferType_Wrap && FixedSizeCode(dataType) && p + kSizes[dataType] <= size &&
        !((kRValueReleaseKinds >> (result->kind & 31)) & 1) && dataType != kBufferData_F16) {
        Decode(dataType, data + p, result);
        position = (int32_t)(p + kSizes[dataType]);
        return BufferStatus::Done;
    }
    return ReadGeneral(this, dataType, result);
}

BufferStatus Buffer::WriteArray(int32_t dataType, const uint8_t* source, int32_t count) {
    if (dataType != kBufferData_U8) return BufferStatus::WrongType;
    if (count < 0 || (count > 0 && !source)) return BufferStatus::Failed;
    const int64_t end = (int64_t)position + count;
    if (end > size) {
        if (type != kBufferType_Grow || end > kMaxSize) return BufferStatus::NoRoom;
        const int64_t doubled = (int64_t)size * 2;
        Resize((int32_t)(doubled > end && doubled < kMaxSize ? doubled : end));
        if (end > size) return BufferStatus::NoRoom;
    }
    if (count > 0) std::memcpy(data + position, source, (size_t)count);
    position = (int32_t)end;
    RaiseUsed(this, end);
    return BufferStatus::Done;
}

int32_t Buffer::Seek(int32_t base, int32_t offset) {
    switch (base) {
        case kBufferSeek_Start:
            wrapBase = 0;
            position = offset > 0 ? offset : 0;
            break;
        case kBufferSeek_Relative: {
            int64_t p = (int64_t)position + offset;
            if (Wraps(this)) {
                if (p < 0) {
                    // Each turn back adds (alignment - size mod alignment) to the phase.
                    const int64_t turns = (-p + size - 1) / size;
                    const int64_t step = alignment - (size & (alignment - 1));
                    wrapBase = (int32_t)((wrapBase + turns * step) & (alignment - 1));
                    p += turns * size;
                }
                if (p >= size) p = ReduceWrap(this, p);
            } else if (p < 0) {
                p = 0;
            }
            position = (int32_t)(p < INT32_MAX ? p : INT32_MAX);
            break;
        }
        case kBufferSeek_End: {
            wrapBase = 0;
            const int32_t back = offset > 0 ? (offset < size ? offset : size) : 0;
            position = size - back;
            break;
        }
        default: break;
    }
    return position;
}

void Buffer::Peek(int32_t offset, int32_t dataType, RValue* result) {
    if (offset < 0) return;
    const int32_t n = Buffer_DataTypeSize(dataType);
    const bool wraps = Wraps(this);
    int64_t o = offset;
    if (!wraps) {
        if (o > (int64_t)size - n) return;
    } else {
        o %= size;
    }
    if (dataType == kBufferData_String || dataType == kBufferData_Text) {
        const int64_t len = TextLength(data + o, size - o);
        RValue_SetStringN(result, reinterpret_cast<const char*>(data + o), (uint32_t)len);
        return;
    }
    RValue_SetReal(result, 0);
    uint8_t bytes[8];
    for (int32_t i = 0; i < n; ++i) {
        bytes[i] = data[o];
        if (++o == size) o = 0;  // only a wrap buffer's element reaches past the last byte
    }
    if (dataType >= kBufferData_U8 && dataType <= kBufferData_U64) Decode(dataType, bytes, result);
}

void Buffer::Poke(int32_t offset, int32_t dataType, const RValue* value) {
    if (offset < 0 || dataType < kBufferData_U8 || dataType > kBufferData_Text) return;
    Encoded e;
    Encode(dataType, value, &e);
    if (e.n < 0) return;
    const bool wraps = Wraps(this);
    int64_t o = offset;
    if (!wraps) {
        if (o > (int64_t)size - e.n) return;
    } else {
        o %= size;
    }
    RaiseUsed(this, o + e.n);
    const uint8_t* src = EncodedBytes(e);
    if (!wraps) {
        if (e.n > 0) std::memcpy(data + o, src, (size_t)e.n);
        return;
    }
    for (int64_t i = 0; i < e.n; ++i) {
        data[o] = src[i];
        if (++o == size) o = 0;
    }
}

void Buffer::Resize(int32_t newSize) {
    if (newSize < 0 || newSize > kMaxSize) return;
    const uint64_t bytes = (uint64_t)newSize + (uint64_t)alignment;
    uint8_t* fresh = static_cast<uint8_t*>(MemoryManager::AllocChecked(bytes, __FILE__, __LINE__, true));
    if (!fresh) return;
    uint8_t* aligned = AlignedData(fresh, alignment);
    const int32_t kept = size < newSize ? size : newSize;
    if (kept > 0) std::memcpy(aligned, data, (size_t)kept);
    if (ownsStorage) MemoryManager::Free(storage);
    storage = fresh;
    data = aligned;
    allocationSize = (uint32_t)bytes;
    ownsStorage = 1;
    size = newSize;
    if (position >= newSize) {
        position = 0;
        wrapBase = 0;
    }
    const int32_t used = usedSize > position ? usedSize : position;
    usedSize = used < newSize ? used : newSize;
}

// ---- fast buffers ----

BufferStatus FastBuffer::Write(int32_t dataType, const RValue* value) {
    if (dataType != kBufferData_U8) return BufferStatus::WrongType;
    if (position < 0 || position >= size) return BufferStatus::NoRoom;
    const uint8_t byte = (uint8_t)ValueInt32(value);
    // A struct's valueOf runs script, which may have resized the buffer or moved its position.
    if (position < 0 || position >= size) return BufferStatus::NoRoom;
    if (position >= usedSize) usedSize = position + 1;
    data[position++] = byte;
    return BufferStatus::Done;
}

BufferStatus FastBuffer::Read(int32_t dataType, RValue* result) {
    RValue_SetReal(result, 0);
    if (dataType != kBufferData_U8) return BufferStatus::WrongType;
    if (position < 0 || position >= size) return BufferStatus::NoRoom;
    result->real = data[position++];
    return BufferStatus::Done;
}

void FastBuffer::Peek(int32_t offset, int32_t dataType, RValue* result) {
    RValue_SetReal(result, 0);
    if (dataType == kBufferData_U8 && offset >= 0 && offset < size) result->real = data[offset];
}

void FastBuffer::Poke(int32_t offset, int32_t dataType, const RValue* value) {
    if (dataType != kBufferData_U8 || offset < 0 || offset >= size) return;
    const uint8_t byte = (uint8_t)ValueInt32(value);
    if (offset >= size) return;  // the value's valueOf resized the buffer
    if (offset + 1 > usedSize) usedSize = offset + 1;
    data[offset] = byte;
}

// ---- helpers of other subsystems ----

BufferStatus Buffer_WriteString(Buffer* buffer, const char* text) {
    RValue_SetString(&buffer->scratch, text ? text : "\x04");
    const BufferStatus status = buffer->Write(kBufferData_String, &buffer->scratch);
    RValue_SetReal(&buffer->scratch, 0);
    return status;
}

char* Buffer_ReadString(Buffer* buffer) {
    buffer->Read(kBufferData_String, &buffer->scratch);
    char* copy = nullptr;
    if (RValue_GetKind(&buffer->scratch) == RVK_String) copy = MemoryManager::StrDup(Value_GetStringOrEmpty(&buffer->scratch));
    RValue_SetReal(&buffer->scratch, 0);
    return copy;
}

int32_t Buffer_ReadInt32(Buffer* buffer) {
    buffer->Read(kBufferData_S32, &buffer->scratch);
    const int32_t v = Arg_GetInt32(&buffer->scratch, 0);
    RValue_SetReal(&buffer->scratch, 0);
    return v;
}

// ---- half precision ----

float Half_ToFloat(uint16_t half) {
    const uint32_t sign = (uint32_t)(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000 | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // A subnormal half: shift the mantissa up until its leading bit reaches the implicit one.
        exponent = 113;
        while (!(mantissa & 0x400)) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3FF) << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint16_t Half_FromFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = (uint16_t)((bits >> 16) & 0x8000);
    const uint32_t e = (bits >> 23) & 0xFF;
    const uint32_t m = bits & 0x7FFFFF;
    if ((bits & 0x7FC00000) == 0x7FC00000) return sign | 0x7E00;  // quiet NaN
    if (e > 142) return sign | 0x7C00;                             // infinities, other NaNs, 65536 and above
    // The bit below the ten kept ones is added once more at bit 13: rounds half away from zero.
    const uint32_t rounded = m + ((m & 0x1000) << 1);
    if (e >= 113) {
        if (rounded & 0x800000) return sign | (uint16_t)((e - 111) << 10);
        return sign | (uint16_t)((rounded >> 13) | ((e - 112) << 10));
    }
    if (e >= 103) return sign | (uint16_t)(((rounded | 0x800000) >> (113 - e)) >> 13);
    return sign;
}
