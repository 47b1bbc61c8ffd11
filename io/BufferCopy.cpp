/*
 * Copies raw bytes between buffers and plain memory, repeats an encoded value over a region, and
 * moves surface pixels through the back end's hooks. Offsets and counts are widened to 64 bits,
 * brought into range, and narrowed again when they are stored or returned. The block calls start
 * at the buffer's position and advance it, while the copy calls take explicit offsets and leave
 * the position alone. Writes into a buffer's block go on to raise its used size, which is never
 * lowered here. Surface reads append row by row through the buffer's typed array write, and
 * surface writes hand the back end a pointer into the block.
 */
#include "io/BufferCopy.h"

#include <climits>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "io/Buffer.h"
#include "io/BufferHooks.h"
#include "script/Function.h"

namespace {

// Stays kBufferMaxAlignment below INT32_MAX, so an end offset that passes this check still fits an
// int32_t when handed to Resize.
constexpr int64_t kMaxSize = INT32_MAX - kBufferMaxAlignment;

inline int64_t Min(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }

// An offset brought into 0..size-1 (size > 0), negative offsets counting back from the end.
inline int64_t Modulo(int64_t offset, int64_t size) {
    // The C++ remainder takes the sign of the offset, so -3 in a block of 10 gives -3 here and is
    // lifted to 7 below.
    const int64_t r = offset % size;
    return r < 0 ? r + size : r;
}

// Raises the used size and never lowers it; an end past the block counts as the block's size, so
// callers may pass a position or stream offset that lies beyond it.
inline void RaiseUsed(Buffer* b, int64_t end) {
    if (end > b->usedSize) b->usedSize = (int32_t)Min(end, b->size);
}

// Where a copy starts in its source, and how many of the n bytes asked for it may take from there: a wrapping
// source starts anywhere (the offset taken modulo its size) and gives all n; another starts at the offset kept
// inside it and gives at most what lies after the start.
int64_t SourceStart(int32_t sourceOffset, int32_t sourceSize, bool sourceWraps, int64_t* n) {
    // The count stays as asked, so a caller must loop over the source's end. The size must be at
    // least 1, or the remainder divides by zero.
    if (sourceWraps) return Modulo(sourceOffset, sourceSize);
    // With a source of 10 bytes, an offset of 12 becomes 9 and a count of 5 is cut to 1; a
    // negative offset becomes 0.
    const int64_t s = Min(Max(sourceOffset, 0), sourceSize - 1);
    *n = Min(*n, sourceSize - s);
    return s;
}

}  // namespace

int32_t Buffer_WriteBlock(Buffer* b, const void* source, int32_t elementSize, int32_t count) {
    if (!b || !source) return 0;
    // Widened before the multiplication, so two large factors cannot overflow 32 bits.
    int64_t n = (int64_t)elementSize * count;
    if (n <= 0) {
        // Writing nothing still counts the bytes before the position as used.
        RaiseUsed(b, b->position);
        return 0;
    }
    const auto* src = static_cast<const uint8_t*>(source);
    int64_t p;
    if (b->type == kBufferType_Grow) {
        p = Max(b->position, 0);
        // Too large a write is refused whole, before the buffer or its position changes.
        if (p + n > kMaxSize) return 0;
        if (p + n > b->size) {
            b->Resize((int32_t)(p + n));
            // The new size is the test of whether Resize succeeded; going on without it would
            // write past the block.
            if (p + n > b->size) return 0;
        }
    } else {
        if (b->size < 1) return 0;
        if (b->type == kBufferType_Wrap) {
            // The count is returned as an int32_t, so a larger one is refused before the first
            // byte is written.
            if (n > INT32_MAX) return 0;
            p = Modulo(b->position, b->size);
            // Each piece ends at the block's end or with the data. Five bytes at position 8 of a
            // 10-byte block go as 2 and then 3, which leaves the position at 3 and the used size
            // at 10.
            for (int64_t left = n; left > 0;) {
                const int64_t piece = Min(left, b->size - p);
                std::memmove(b->data + p, src, (size_t)piece);
                src += piece;
                left -= piece;
                RaiseUsed(b, p + piece);
                // A piece that ends exactly at the block's end brings the position back to 0, so
                // the next piece always has room and the loop cannot stall.
                p = (p + piece) % b->size;
            }
            b->position = (int32_t)p;
            return (int32_t)n;
        }
        p = Max(b->position, 0);
        // A position at or past the end writes nothing and is left where it is.
        if (p >= b->size) return 0;
        n = Min(n, b->size - p);
    }
    std::memmove(b->data + p, src, (size_t)n);
    b->position = (int32_t)(p + n);
    RaiseUsed(b, b->position);
    return (int32_t)n;
}

int32_t Buffer_ReadBlock(Buffer* b, void* destination, int32_t count) {
    if (!b || !destination || count < 1 || b->size < 1) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    if (b->type == kBufferType_Wrap) {
        int64_t p = Modulo(b->position, b->size);
        // A count above the size reads the same bytes again: 10 bytes from position 1 of a 4-byte
        // block come as 3, 4 and 3, and the position ends at 3.
        for (int64_t left = count; left > 0;) {
            const int64_t piece = Min(left, b->size - p);
            std::memcpy(out, b->data + p, (size_t)piece);
            out += piece;
            left -= piece;
            p = (p + piece) % b->size;
        }
        b->position = (int32_t)p;
        return count;
    }
    const int64_t p = Max(b->position, 0);
    if (p >= b->size) return 0;
    // A short read near the end moves the position by the bytes really delivered, which is also
    // the number returned.
    const int64_t n = Min(count, b->size - p);
    std::memcpy(out, b->data + p, (size_t)n);
    b->position = (int32_t)(p + n);
    return (int32_t)n;
}

int32_t Buffer_CopyMemoryToBuffer(Buffer* dst, const void* source, int32_t sourceSize, int32_t sourceOffset,
                                  int32_t count, int32_t destinationOffset, bool mayGrow, bool destinationWraps,
                                  bool sourceWraps) {
    if (!dst || !source || sourceSize < 1) return -1;
    const auto* src = static_cast<const uint8_t*>(source);
    int64_t n = count < 0 ? sourceSize : count;
    // This may cut the count, so it has to run before the destination is grown or checked;
    // otherwise the buffer would grow for bytes the source cannot give.
    int64_t s = SourceStart(sourceOffset, sourceSize, sourceWraps, &n);
    int64_t d;
    bool wrapsOut = false;
    // Both conditions are needed: a buffer of another type is treated as fixed or wrapping
    // whatever mayGrow says.
    if (mayGrow && dst->type == kBufferType_Grow) {
        d = Max(destinationOffset, 0);
        if (d + n > kMaxSize) return -1;
        if (d + n > dst->size) {
            dst->Resize((int32_t)(d + n));
            if (d + n > dst->size) return -1;
        }
    } else {
        if (dst->size < 1) return -1;
        // Wrapping follows the argument and not the destination's type, so the caller decides it
        // for each copy.
        if (destinationWraps) {
            d = Modulo(destinationOffset, dst->size);
            wrapsOut = true;
        } else {
            d = Max(destinationOffset, 0);
            if (d >= dst->size) return -1;
            n = Min(n, dst->size - d);
        }
    }
    // Neither side wraps, so one move is enough. The offset returned may equal the destination's
    // size, and a count of 0 still raises the used size to the start offset.
    if (!sourceWraps && !wrapsOut) {
        if (n > 0) std::memmove(dst->data + d, src + s, (size_t)n);
        RaiseUsed(dst, d + n);
        return (int32_t)(d + n);
    }
    if (wrapsOut && n > (int64_t)dst->size * 2) {
        // Every byte of the destination is written again by the last size bytes of the copy, so the ones before
        // them change nothing but the offsets; the skipped part crossed the end, so the used size is the size.
        const int64_t skip = n - dst->size;
        // For a destination of 4, a wrapping source of 3, n = 10, d = 1 and s = 0, the skip is 6:
        // d becomes 3, s becomes 0 and the last 4 bytes are copied. Both offsets must move by the
        // same skip to keep the bytes in their places.
        d = (d + skip) % dst->size;
        s = (s + skip) % sourceSize;
        n -= skip;
        dst->usedSize = dst->size;
    }
    while (n > 0) {
        // A piece stops at whichever comes first: the count, the destination's end or the source's
        // end. Neither side is therefore read or written past its block.
        const int64_t piece = Min(n, Min(dst->size - d, (int64_t)sourceSize - s));
        std::memmove(dst->data + d, src + s, (size_t)piece);
        RaiseUsed(dst, d + piece);
        n -= piece;
        d = (d + piece) % dst->size;
        s = (s + piece) % sourceSize;
    }
    // Offsets were reduced modulo the size, so a copy that ends exactly at the destination's end
    // returns 0 here, where the single move above returns the size.
    return (int32_t)d;
}

int32_t Buffer_CopyMemoryFromBuffer(void* destination, int32_t destinationSize, const void* sourceData,
                                    int32_t sourceSize, int32_t sourceOffset, int32_t count, bool sourceWraps) {
    if (!destination || !sourceData || destinationSize < 1 || sourceSize < 1) return -1;
    auto* out = static_cast<uint8_t*>(destination);
    const auto* src = static_cast<const uint8_t*>(sourceData);
    int64_t n = count < 0 ? sourceSize : count;
    int64_t s = SourceStart(sourceOffset, sourceSize, sourceWraps, &n);
    // From here on the count never exceeds the destination, so the loop below cannot overwrite
    // bytes it has already delivered.
    n = Min(n, destinationSize);
    if (!sourceWraps) {
        std::memmove(out, src + s, (size_t)n);
        return (int32_t)n;
    }
    int64_t d = 0;
    while (n > 0) {
        const int64_t piece = Min(n, Min((int64_t)sourceSize - s, destinationSize - d));
        std::memmove(out + d, src + s, (size_t)piece);
        n -= piece;
        s = (s + piece) % sourceSize;
        d = (d + piece) % destinationSize;
    }
    // When a wrapping source fills the destination completely, this index has come round to 0.
    return (int32_t)d;
}

void Buffer::CopyTo(int32_t sourceOffset, int32_t count, Buffer* destination, int32_t destinationOffset,
                    bool onlyIfUsed) {
    if (!destination) return;
    if (onlyIfUsed) {
        // Decides whether to copy at all: a count of 0, or a positive count from at or past the
        // used end, does nothing. It does not shorten the copy, which works against the whole
        // size.
        const int64_t from = Min(sourceOffset, usedSize);
        if (Min(count, usedSize - from) == 0) return;
    }
    const bool mayGrow = destination->type == kBufferType_Grow || destination->size == 0;
    // A copy within one buffer reads a snapshot: growing the destination would free the bytes being read.
    std::vector<uint8_t> snapshot;
    const uint8_t* source = data;
    if (destination == this && size > 0) {
        snapshot.assign(data, data + size);
        source = snapshot.data();
    }
    Buffer_CopyMemoryToBuffer(destination, source, size, sourceOffset, count, destinationOffset, mayGrow,
                              destination->type == kBufferType_Wrap, type == kBufferType_Wrap);
}

// ---- fills ----

namespace {

// The element of a fill: codes 1-6 from a 32-bit integer, the others as typed writes encode them.
int64_t EncodeFill(int32_t dataType, const RValue* value, uint8_t bytes[8], const uint8_t** text) {
    RValue* v = const_cast<RValue*>(value);
    *text = nullptr;
    switch (dataType) {
        case kBufferData_U8:
        case kBufferData_S8:
        case kBufferData_Bool: {
            // Integers keep their low byte, so 300 is stored as 44; a bool is stored as exactly 0
            // or 1.
            bytes[0] = dataType == kBufferData_Bool ? (Arg_GetBool(v, 0) ? 1 : 0) : (uint8_t)Arg_GetInt32(v, 0);
            return 1;
        }
        case kBufferData_U16:
        case kBufferData_S16: {
            const uint16_t u = (uint16_t)Arg_GetInt32(v, 0);
            std::memcpy(bytes, &u, 2);
            return 2;
        }
        case kBufferData_U32:
        case kBufferData_S32: {
            const int32_t i = Arg_GetInt32(v, 0);
            std::memcpy(bytes, &i, 4);
            return 4;
        }
        case kBufferData_F16: {
            const uint16_t h = Half_FromFloat(Arg_GetFloat(v, 0));
            std::memcpy(bytes, &h, 2);
            return 2;
        }
        case kBufferData_F32: {
            const float f = Arg_GetFloat(v, 0);
            std::memcpy(bytes, &f, 4);
            return 4;
        }
        case kBufferData_F64: {
            const double d = Arg_GetReal(v, 0);
            std::memcpy(bytes, &d, 8);
            return 8;
        }
        case kBufferData_U64: {
            const int64_t i = Arg_GetInt64(v, 0);
            std::memcpy(bytes, &i, 8);
            return 8;
        }
        case kBufferData_String:
        case kBufferData_Text: {
            // The bytes are not copied: text points into the string obtained from the value, which
            // must stay alive until the fill is done.
            const char* s = Arg_GetString(v, 0);
            if (!s) return 0;
            *text = reinterpret_cast<const uint8_t*>(s);
            // The string type includes its terminator, so an empty one still gives 1 byte to
            // repeat; the text type leaves it out and gives 0.
            return (int64_t)std::strlen(s) + (dataType == kBufferData_String ? 1 : 0);
        }
        default: return 0;
    }
}

// n bytes at stream position p of the buffer, continuing at its start; true when they crossed the end.
bool PutAround(Buffer* b, int64_t p, const uint8_t* src, int64_t n) {
    // The stream position may run past the size; its remainder is the place in the block. A null
    // src writes zeros.
    int64_t at = p % b->size;
    bool crossed = false;
    while (n > 0) {
        const int64_t piece = Min(n, b->size - at);
        if (src) {
            std::memcpy(b->data + at, src, (size_t)piece);
            src += piece;
        } else {
            std::memset(b->data + at, 0, (size_t)piece);
        }
        n -= piece;
        at += piece;
        // Ending exactly at the block's end is no crossing; bytes must still be left to go on from
        // the start.
        if (at == b->size && n > 0) {
            at = 0;
            crossed = true;
        }
    }
    return crossed;
}

}  // namespace

void Buffer::Fill(int32_t offset, int32_t count, int32_t dataType, const RValue* value, int32_t stride, bool pad) {
    if (size == 0 || dataType < kBufferData_U8 || dataType > kBufferData_Text) return;
    uint8_t bytes[8];
    const uint8_t* text = nullptr;
    int64_t n = EncodeFill(dataType, value, bytes, &text);
    if (n <= 0) return;  // an empty text: nothing to repeat
    const uint8_t* element = text ? text : bytes;
    int64_t length = count < 0 ? size : count;
    int64_t start = offset;
    if (type == kBufferType_Wrap) {
        // A wrap buffer takes any offset and keeps the full length, so positions below run on as a
        // stream past the size. Other types refuse an offset outside the block and cut the length
        // to fit.
        start = Modulo(offset, size);
    } else {
        if (offset < 0 || offset >= size) return;
        length = Min(length, size - start);
    }
    const int64_t end = start + length;
    int64_t p = start;
    int64_t consumed = 0;
    const bool strided = stride > 0;
    bool place;
    if (strided) {
        // Cutting the element to the stride keeps repeats from overlapping: an 8-byte element with
        // stride 4 writes its first 4 bytes each time.
        n = Min(n, stride);
        place = n <= length;
    } else {
        // Without a stride the first element goes down at once if the start is aligned; otherwise
        // the loop begins with a gap. The mask needs an alignment that is a power of two.
        place = (start & (alignment - 1)) == 0 && n <= length;
    }
    // Nothing is written, not even padding, when not one element fits.
    if (length < n) return;
    int64_t gapEnd = start;
    if (type == kBufferType_Wrap && !strided && pad) {
        // Elements start at s0 + k x m (s0 the first aligned position, m the element rounded up to the alignment)
        // and the padded gaps between them are zeroed, so the last size bytes written rewrite every byte of the
        // block: the elements more than a turn before the last one change nothing and are skipped.
        const int64_t m = (n + alignment - 1) & ~(int64_t)(alignment - 1);
        const int64_t s0 = (start + alignment - 1) & ~(int64_t)(alignment - 1);
        if (s0 + n <= end) {
            // With size 8, alignment 4, 4-byte elements, start 0 and length 400, last is 99 and
            // first is 99 - 2 - 2 = 95. The loop then starts at p = 380 and writes the last five
            // elements.
            const int64_t last = (end - n - s0) / m;
            const int64_t first = last - (size + m - 1) / m - 2;
            if (first > 0) {
                p = s0 + first * m;
                consumed = p - start;
                place = true;
                // The skipped elements would have gone round the block, so the used size is what
                // they would have left.
                RaiseUsed(this, size);
            }
        }
    }
    // Turns alternate between an element and the gap after it. Padded 2-byte elements with
    // alignment 4, start 1 and length 9 zero bytes 1 to 3, write at 4, zero 6 and 7, and write at
    // 8.
    while (length - consumed >= n) {
        if (place) {
            const bool crossed = PutAround(this, p, element, n);
            RaiseUsed(this, crossed ? size : p % size + n);
            consumed += n;
            p += n;
            place = false;
            continue;
        }
        if (strided) {
            // Counted from the start and not from the element's end, so elements stay exactly one
            // stride apart.
            gapEnd += stride;
        } else {
            gapEnd = (p + alignment - 1) & ~(int64_t)(alignment - 1);
        }
        // The next boundary may lie past the region, and padding must not go beyond its end.
        gapEnd = Min(Max(gapEnd, p), end);
        if (pad && gapEnd > p) PutAround(this, p, nullptr, gapEnd - p);
        // The gap counts as used even when it is not zeroed. For a wrap buffer the stream position
        // may exceed the size, which RaiseUsed cuts.
        RaiseUsed(this, gapEnd);
        consumed = gapEnd - start;
        p = gapEnd;
        place = consumed + n <= length;
        if (!place) break;
    }
}

// ---- surfaces ----

int32_t Buffer_AppendRows(Buffer* buffer, const uint8_t* pixels, int32_t rowBytes, int32_t height) {
    int32_t rows = 0;
    for (int32_t y = 0; y < height; ++y) {
        // Rows go one at a time, so a buffer that runs out keeps the whole rows before it. The row
        // offset is computed in 64 bits because a large image can pass INT32_MAX.
        if (buffer->WriteArray(kBufferData_U8, pixels + (int64_t)y * rowBytes, rowBytes) != BufferStatus::Done) break;
        ++rows;
    }
    return rows;
}

namespace {

// The layout of a surface's texture and its byte count; false when the back end has none.
bool SurfaceLayout(int32_t surface, bool depth, int32_t* width, int32_t* height, int32_t* bpp, int64_t* bytes) {
    if (!g_BufferHooks.surfaceLayout || !g_BufferHooks.surfaceLayout(surface, depth, width, height, bpp)) return false;
    // A width or height of 0 is accepted and gives 0 bytes.
    if (*width < 0 || *height < 0 || *bpp < 1) return false;
    *bytes = (int64_t)*width * *height * *bpp;
    return true;
}

}  // namespace

void Buffer::GetSurface(int32_t surface) {
    int32_t w, h, bpp;
    int64_t bytes;
    if (!SurfaceLayout(surface, false, &w, &h, &bpp, &bytes) || !g_BufferHooks.surfaceRead) return;
    // A row's length is passed on as an int32_t, so it must fit one.
    if ((int64_t)w * bpp > INT32_MAX) return;
    uint8_t* pixels = g_BufferHooks.surfaceRead(surface, false);
    if (!pixels) return;
    Buffer_AppendRows(this, pixels, w * bpp, h);
    // The block from surfaceRead belongs to this method and is freed even when not every row
    // fitted.
    MemoryManager::Free(pixels);
}

bool Buffer::GetSurfaceDepth(int32_t surface) {
    int32_t w, h, bpp;
    int64_t bytes;
    if (!SurfaceLayout(surface, true, &w, &h, &bpp, &bytes) || !g_BufferHooks.surfaceRead) return false;
    if ((int64_t)w * bpp > INT32_MAX) return false;
    uint8_t* values = g_BufferHooks.surfaceRead(surface, true);
    if (!values) return false;
    Buffer_AppendRows(this, values, w * bpp, h);
    MemoryManager::Free(values);
    // True means the depth values were read from the surface; the number of rows appended is not
    // reported.
    return true;
}

void Buffer::SetSurface(int32_t surface, int32_t offset) {
    int32_t w, h, bpp;
    int64_t bytes;
    if (offset < 0 || !SurfaceLayout(surface, false, &w, &h, &bpp, &bytes) || !g_BufferHooks.surfaceWrite) return;
    // The back end gets a bare pointer and no length, so the whole surface must fit between the
    // offset and the block's end. The sum is made in 64 bits to avoid overflow.
    if ((int64_t)size < (int64_t)offset + bytes) return;
    g_BufferHooks.surfaceWrite(surface, false, data + offset);
}

bool Buffer::SetSurfaceDepth(int32_t surface, int32_t offset) {
    int32_t w, h, bpp;
    int64_t bytes;
    if (offset < 0 || !SurfaceLayout(surface, true, &w, &h, &bpp, &bytes) || !g_BufferHooks.surfaceWrite) return false;
    // Measured against the size, so bytes beyond the used size can be sent too.
    if ((int64_t)size < (int64_t)offset + bytes) return false;
    return g_BufferHooks.surfaceWrite(surface, true, data + offset);
}
