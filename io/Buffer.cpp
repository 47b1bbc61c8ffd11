#include "io/Buffer.h"

#include <cstdlib>
#include <cstring>

#include "script/RValue.h"
#include "script/ScriptString.h"

Buffer::Buffer(int32_t size_, int32_t type_, int32_t alignment_)
    : size(size_ > 0 ? size_ : 0), alignment(alignment_ > 0 ? alignment_ : 1), type(type_) {
    if (size > 0) data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (!data) size = 0;
    m_capacity = size;
}

Buffer::~Buffer() { std::free(data); }

void Buffer::Seek(int32_t offset) { position = offset < 0 ? 0 : (offset > size ? size : offset); }

int32_t Buffer::AlignedPosition() const {
    const int64_t p = position;
    return static_cast<int32_t>((p + alignment - 1) / alignment * alignment);
}

// A grow buffer holds only what was written; any other buffer can be read to its end.
int32_t Buffer::ReadableEnd() const { return type == kBufferType_Grow ? usedSize : size; }

bool Buffer::EnsureCapacity(int64_t n) {
    if (n <= m_capacity) return true;
    if (n > INT32_MAX) return false;
    int64_t c = m_capacity > 0 ? m_capacity : 16;
    while (c < n) c *= 2;
    if (c > INT32_MAX) c = INT32_MAX;
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(data, static_cast<size_t>(c)));
    if (!grown) return false;
    std::memset(grown + m_capacity, 0, static_cast<size_t>(c - m_capacity));
    data = grown;
    m_capacity = static_cast<int32_t>(c);
    return true;
}

// Makes room for bytes up to end: a grow buffer doubles until it fits, the others fail.
bool Buffer::Reserve(int32_t end) {
    if (end <= size) return true;
    if (type != kBufferType_Grow || end < 0) return false;
    int64_t n = size > 0 ? size : 16;
    while (n < end) n *= 2;
    if (n > INT32_MAX) n = INT32_MAX;
    if (!EnsureCapacity(n)) return false;
    size = static_cast<int32_t>(n);
    return true;
}

bool Buffer::WriteBlock(const void* bytes, int32_t n) {
    if (n < 0) return false;
    const int64_t at = position < 0 ? 0 : position;
    const int64_t end = at + n;
    if (end > INT32_MAX) return false;
    if (end > size) {
        if (type != kBufferType_Grow || !EnsureCapacity(end)) return false;
        size = static_cast<int32_t>(end);
    }
    if (n > 0) std::memcpy(data + at, bytes, static_cast<size_t>(n));
    position = static_cast<int32_t>(end);
    if (position > usedSize) usedSize = position;
    return true;
}

namespace {

// The numeric payload of a value as the integer types write it.
bool ValueAsInt(const RValue* v, int64_t* out) {
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool: *out = static_cast<int64_t>(v->real); return true;
        case RVK_Int32: *out = v->i32; return true;
        case RVK_Int64:
        case RVK_Ptr:
        case RVK_Ref: *out = v->i64; return true;
        default: return false;
    }
}

bool ValueAsReal(const RValue* v, double* out) {
    switch (RValue_GetKind(v)) {
        case RVK_Number:
        case RVK_Bool: *out = v->real; return true;
        case RVK_Int32: *out = v->i32; return true;
        case RVK_Int64: *out = static_cast<double>(v->i64); return true;
        default: return false;
    }
}

void StoreLE(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t LoadLE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

int ElementSize(int32_t elementType) {
    switch (elementType) {
        case kBufferElement_S16: return 2;
        case kBufferElement_U32:
        case kBufferElement_S32:
        case kBufferElement_F32: return 4;
        case kBufferElement_F64:
        case kBufferElement_U64: return 8;
        default: return 0;
    }
}

}  // namespace

bool Buffer::Write(int32_t elementType, const RValue* value) {
    const int32_t at = AlignedPosition();
    uint64_t bits = 0;
    int n = ElementSize(elementType);
    const char* text = nullptr;
    if (elementType == kBufferElement_String) {
        if (RValue_GetKind(value) != RVK_String) return false;
        text = Value_GetStringOrEmpty(value);
        const size_t len = std::strlen(text) + 1;
        if (len > static_cast<size_t>(INT32_MAX)) return false;
        n = static_cast<int>(len);
    } else if (elementType == kBufferElement_F32 || elementType == kBufferElement_F64) {
        double d;
        if (!ValueAsReal(value, &d)) return false;
        if (elementType == kBufferElement_F32) {
            const float f = static_cast<float>(d);
            uint32_t u;
            std::memcpy(&u, &f, 4);
            bits = u;
        } else {
            std::memcpy(&bits, &d, 8);
        }
    } else if (n > 0) {
        int64_t i;
        if (!ValueAsInt(value, &i)) return false;
        bits = static_cast<uint64_t>(i);
    } else {
        return false;
    }
    const int64_t end = static_cast<int64_t>(at) + n;
    if (end > INT32_MAX || !Reserve(static_cast<int32_t>(end))) return false;
    if (text)
        std::memcpy(data + at, text, static_cast<size_t>(n));
    else
        StoreLE(data + at, bits, n);
    position = static_cast<int32_t>(end);
    if (position > usedSize) usedSize = position;
    return true;
}

bool Buffer::Read(int32_t elementType, RValue* out) {
    const int32_t at = AlignedPosition();
    const int32_t limit = ReadableEnd();
    if (at > limit || !data) return false;
    if (elementType == kBufferElement_String) {
        const void* zero = std::memchr(data + at, 0, static_cast<size_t>(limit - at));
        if (!zero) return false;
        const int32_t len = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - (data + at));
        RValue_SetStringN(out, reinterpret_cast<const char*>(data + at), static_cast<uint32_t>(len));
        position = at + len + 1;
        return true;
    }
    const int n = ElementSize(elementType);
    if (n == 0 || limit - at < n) return false;
    const uint64_t bits = LoadLE(data + at, n);
    switch (elementType) {
        case kBufferElement_S16: RValue_Free(out); *out = RValue_Int32(static_cast<int16_t>(bits)); break;
        case kBufferElement_S32: RValue_Free(out); *out = RValue_Int32(static_cast<int32_t>(bits)); break;
        case kBufferElement_U32:
        case kBufferElement_U64: RValue_SetInt64(out, static_cast<int64_t>(bits)); break;
        case kBufferElement_F32: {
            float f;
            const uint32_t u = static_cast<uint32_t>(bits);
            std::memcpy(&f, &u, 4);
            RValue_SetReal(out, f);
            break;
        }
        default: {
            double d;
            std::memcpy(&d, &bits, 8);
            RValue_SetReal(out, d);
            break;
        }
    }
    position = at + n;
    return true;
}

// No binary buffers are in the table yet: there is nothing to free.
void Buffer_FreeIndex(int32_t) {}

int32_t Buffer_AllocIndex() { return -1; }

bool Buffer_CreateGrow(int32_t, int32_t, int32_t) { return false; }

const void* Buffer_Data(int32_t, int32_t* position) {
    if (position) *position = 0;
    return nullptr;
}

std::recursive_mutex& BufferTableLock() {
    static std::recursive_mutex lock;
    return lock;
}
