// The engine's own image format: a 12-byte header ("fioq", u16 width, u16 height, u32 not read) and a stream of
// pixel codes; "2zoq" carries a whole plain image packed with bzip2 (its header's u32 is the unpacked size).
#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "graphics/ImageDecode.h"

namespace {

constexpr size_t kHeaderSize = 12;
// The most pixels one byte of codes can produce: a long run is 2 bytes for at most 8,224 pixels.
constexpr uint64_t kMaxPixelsPerCodeByte = 8224 / 2;
// The most bytes one pixel can take in the stream: a set-channels code with all four channels.
constexpr uint64_t kMaxCodeBytesPerPixel = 5;
// Output grows by this much at a time while a packed image is unpacked.
constexpr size_t kUnpackStep = 1 << 20;

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsMagic(const uint8_t* p, const char* magic) {
    return std::memcmp(p, magic, 4) == 0;
}

// A signed field of `bits` bits taken from the low bits of v.
int32_t Signed(uint32_t v, int bits) {
    const uint32_t m = 1u << (bits - 1);
    v &= (1u << bits) - 1;
    return int32_t(v ^ m) - int32_t(m);
}

// Pixel words hold red in the low byte and alpha in the top byte.
uint32_t AddChannels(uint32_t p, int32_t r, int32_t g, int32_t b, int32_t a) {
    const uint32_t nr = (p + uint32_t(r)) & 0xFF;
    const uint32_t ng = ((p >> 8) + uint32_t(g)) & 0xFF;
    const uint32_t nb = ((p >> 16) + uint32_t(b)) & 0xFF;
    const uint32_t na = ((p >> 24) + uint32_t(a)) & 0xFF;
    return nr | ng << 8 | nb << 16 | na << 24;
}

uint32_t TableIndex(uint32_t p) {
    const uint32_t x = p ^ (p >> 8);
    return ((x >> 16) ^ x) & 63;
}

// Decodes the codes of a plain image into out (count pixels). A run that passes the last pixel is cut there;
// a stream that ends before the image is full fails.
bool DecodeCodes(const uint8_t* in, size_t length, uint8_t* out, uint64_t count) {
    uint32_t table[64] = {};
    uint32_t p = 0xFF000000u;
    uint64_t n = 0;
    size_t at = 0;
    auto emit = [&](uint64_t times) {
        if (times > count - n)
            times = count - n;
        for (uint64_t i = 0; i < times; ++i, ++n)
            std::memcpy(out + n * 4, &p, 4);
    };
    while (n < count) {
        if (at >= length)
            return false;
        const uint32_t b = in[at++];
        if (b < 0x40) {
            p = table[b];
            emit(1);
            continue;
        }
        if (b < 0x60) {
            emit((b & 0x1F) + 1);
            continue;
        }
        if (b < 0x80) {
            if (at >= length)
                return false;
            emit((((b & 0x1F) << 8) | in[at++]) + 33);
            continue;
        }
        if (b < 0xC0) {
            p = AddChannels(p, Signed(b >> 4, 2), Signed(b >> 2, 2), Signed(b, 2), 0);
        } else if (b < 0xE0) {
            if (at >= length)
                return false;
            const uint32_t v = b << 8 | in[at++];
            p = AddChannels(p, Signed(v >> 8, 5), Signed(v >> 4, 4), Signed(v, 4), 0);
        } else if (b < 0xF0) {
            if (length - at < 2)
                return false;
            const uint32_t v = b << 16 | uint32_t(in[at]) << 8 | in[at + 1];
            at += 2;
            p = AddChannels(p, Signed(v >> 15, 5), Signed(v >> 10, 5), Signed(v >> 5, 5), Signed(v, 5));
        } else {
            for (int bit = 3; bit >= 0; --bit) {
                if (!(b & (1u << bit)))
                    continue;
                if (at >= length)
                    return false;
                const int shift = (3 - bit) * 8;
                p = (p & ~(0xFFu << shift)) | uint32_t(in[at++]) << shift;
            }
        }
        emit(1);
        table[TableIndex(p)] = p;
    }
    return true;
}

// Unpacks a bzip2 stream into at most limit bytes; false on any bzip2 error or when the output would exceed the
// limit. The buffer grows with what arrives, so a header that claims a large size costs nothing by itself.
bool Unpack(const uint8_t* in, size_t length, uint64_t limit, std::vector<uint8_t>* out) {
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK)
        return false;
    s.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
    s.avail_in = length > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(length);
    bool ok = false;
    for (;;) {
        const size_t used = out->size() - s.avail_out;
        if (s.avail_out == 0) {
            if (out->size() >= limit)
                break; // full: more output would pass the unpacked size
            const size_t grown = size_t(std::min<uint64_t>(limit, out->size() + kUnpackStep));
            out->resize(grown);
            s.avail_out = unsigned(grown - used);
        }
        s.next_out = reinterpret_cast<char*>(out->data() + (out->size() - s.avail_out));
        const int r = BZ2_bzDecompress(&s);
        if (r == BZ_STREAM_END) {
            out->resize(out->size() - s.avail_out);
            ok = true;
            break;
        }
        if (r != BZ_OK)
            break;
        if (s.avail_in == 0 && s.avail_out != 0)
            break; // the stream ended without its end marker
    }
    BZ2_bzDecompressEnd(&s);
    return ok;
}

} // namespace

uint8_t* Image_DecodeQoif(const void* data, size_t size, int32_t* width, int32_t* height) {
    const uint8_t* d = static_cast<const uint8_t*>(data);
    if (!d || size < kHeaderSize || !(IsMagic(d, "fioq") || IsMagic(d, "2zoq")))
        return nullptr;
    const uint32_t w = U16(d + 4), h = U16(d + 6);
    const uint64_t count = uint64_t(w) * h;
    if (count == 0 || w > uint32_t(kImage_MaxSide) || h > uint32_t(kImage_MaxSide))
        return nullptr;
    std::vector<uint8_t> unpacked;
    const uint8_t* plain = d;
    size_t plainSize = size;
    if (IsMagic(d, "2zoq")) {
        // The unpacked image needs its header and at most five bytes per pixel.
        const uint64_t limit = std::min<uint64_t>(U32(d + 8), kHeaderSize + kMaxCodeBytesPerPixel * count);
        if (!Unpack(d + kHeaderSize, size - kHeaderSize, limit, &unpacked))
            return nullptr;
        if (unpacked.size() < kHeaderSize || !IsMagic(unpacked.data(), "fioq"))
            return nullptr;
        // The pixel block is sized from the outer header: an inner image of another size is refused.
        if (U16(unpacked.data() + 4) != w || U16(unpacked.data() + 6) != h)
            return nullptr;
        plain = unpacked.data();
        plainSize = unpacked.size();
    }
    const size_t codes = plainSize - kHeaderSize;
    if (count > kMaxPixelsPerCodeByte * codes)
        return nullptr;
    uint8_t* out = static_cast<uint8_t*>(MemoryManager::Alloc(count * 4, __FILE__, __LINE__, false));
    if (!out)
        return nullptr;
    if (!DecodeCodes(plain + kHeaderSize, codes, out, count)) {
        MemoryManager::Free(out);
        return nullptr;
    }
    if (width)
        *width = int32_t(w);
    if (height)
        *height = int32_t(h);
    return out;
}
