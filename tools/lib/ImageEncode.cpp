/*
 * Encodes images into byte vectors in memory, one independent function for each format. The
 * QOI-like form and the block texture are written byte by byte here, while PNG, GIF and JPEG go
 * through libpng, giflib and libjpeg. libpng and giflib deliver their output through callbacks
 * that append to a vector; libjpeg fills a buffer of its own that is copied afterwards. Qoif_Pack
 * is the one that builds on another format, compressing a finished Qoif_Encode result with bzip2.
 * Packing, PNG and GIF report failure as an empty vector.
 */
#include "tools/lib/ImageEncode.h"

#include <bzlib.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

// Comes to the low six bits of all four bytes XORed together: 0xFF000000 gives 0xFF & 63 = 63.
uint32_t TableIndex(uint32_t p) {
    const uint32_t x = p ^ (p >> 8);
    return ((x >> 16) ^ x) & 63;
}

// The difference wraps at 8 bits, so going from 255 to 1 counts as +2 and still fits a short code.
// Bits of higher channels are dropped by the cast.
int32_t Diff(uint32_t a, uint32_t b, int shift) {
    return int8_t(uint8_t((a >> shift) - (b >> shift)));
}

bool In(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// Runs up to 32 take one byte, 0x40 to 0x5F. Longer ones take two bytes with 13 bits for the
// length less 33, so 100 becomes 0x60 0x43 and 8224 is the most one code holds; 8225 is split into
// 8224 and 1. A run of 0 writes nothing.
void EmitRun(std::vector<uint8_t>& out, uint32_t n) {
    while (n > 0) {
        if (n <= 32) {
            out.push_back(uint8_t(0x40 | (n - 1)));
            return;
        }
        const uint32_t take = n > 8224 ? 8224 : n;
        const uint32_t v = take - 33;
        out.push_back(uint8_t(0x60 | (v >> 8)));
        out.push_back(uint8_t(v));
        n -= take;
    }
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

std::vector<uint8_t> Qoif_Encode(const uint32_t* pixels, uint16_t width, uint16_t height) {
    std::vector<uint8_t> out = {'f', 'i', 'o', 'q'};
    PutU16(out, width);
    PutU16(out, height);
    // This word stays 0 in the plain form; Qoif_Pack stores the plain size at the same offset of
    // its own header.
    PutU32(out, 0);
    // The zeroed table and the opaque black previous pixel are the starting state a decoder has to
    // share. An image that begins with opaque black therefore begins with a run.
    uint32_t table[64] = {};
    uint32_t p = 0xFF000000u;
    uint32_t run = 0;
    const size_t n = size_t(width) * height;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t q = pixels[i];
        if (q == p) {
            ++run;
            continue;
        }
        // The pending run covers pixels before this one, so its code has to come out first.
        EmitRun(out, run);
        run = 0;
        const uint32_t index = TableIndex(q);
        // The slot already holds this colour, so nothing is stored. A pixel of 0 can match a slot
        // that has not been written yet, as the table starts at 0.
        if (table[index] == q) {
            out.push_back(uint8_t(index));
            p = q;
            continue;
        }
        const int32_t dr = Diff(q, p, 0), dg = Diff(q, p, 8), db = Diff(q, p, 16), da = Diff(q, p, 24);
        if (da == 0 && In(dr, -2, 1) && In(dg, -2, 1) && In(db, -2, 1)) {
            // Two bits for each channel in two's complement: red -1, green 0 and blue +1 give
            // 0xB1.
            out.push_back(uint8_t(0x80 | (dr & 3) << 4 | (dg & 3) << 2 | (db & 3)));
        } else if (da == 0 && In(dr, -16, 15) && In(dg, -8, 7) && In(db, -8, 7)) {
            // Five bits for red, four each for green and blue: -3, +5 and -2 give 0xDD 0x5E.
            out.push_back(uint8_t(0xC0 | (dr & 31)));
            out.push_back(uint8_t((dg & 15) << 4 | (db & 15)));
        } else if (In(dr, -16, 15) && In(dg, -16, 15) && In(db, -16, 15) && In(da, -16, 15)) {
            // Five bits for each channel under a leading 0xE; the first of the difference codes
            // that can carry a change of alpha.
            const uint32_t v = 0xE00000u | uint32_t(dr & 31) << 15 | uint32_t(dg & 31) << 10 | uint32_t(db & 31) << 5 |
                               uint32_t(da & 31);
            out.push_back(uint8_t(v >> 16));
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v));
        } else {
            // Bit 8 marks red, 4 green, 2 blue and 1 alpha, and only marked channels follow. If
            // alpha alone goes from 255 to 128, the bytes are 0xF1 0x80. The mask is never 0,
            // because equal pixels were taken as a run.
            uint8_t mask = 0;
            for (int c = 0; c < 4; ++c)
                if (((q >> (8 * c)) & 0xFF) != ((p >> (8 * c)) & 0xFF))
                    mask |= uint8_t(8 >> c);
            out.push_back(uint8_t(0xF0 | mask));
            for (int c = 0; c < 4; ++c)
                if (mask & (8 >> c))
                    out.push_back(uint8_t(q >> (8 * c)));
        }
        p = q;
        table[TableIndex(p)] = p;
    }
    // Without this, repeated pixels at the end of the image would be lost.
    EmitRun(out, run);
    return out;
}

// Keeps the width and height from the plain header, so the input must hold at least its 12 bytes.
// The compressed part contains the whole plain form, header included.
std::vector<uint8_t> Qoif_Pack(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> out(plain.begin(), plain.begin() + 12);
    std::memcpy(out.data(), "2zoq", 4);
    const uint32_t size = uint32_t(plain.size());
    std::memcpy(out.data() + 8, &size, 4);
    // Room for bzip2's worst case, one percent plus 600 bytes: 10000 bytes get 10700. The call
    // replaces this capacity with the size used, and the vector is then cut to it.
    unsigned int packed = unsigned(plain.size() + plain.size() / 100 + 600);
    out.resize(12 + packed);
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 12), &packed,
                                 const_cast<char*>(reinterpret_cast<const char*>(plain.data())), size, 9, 0,
                                 0) != BZ_OK)
        return {};
    out.resize(12 + packed);
    return out;
}

namespace {
void Append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Passed because libpng would otherwise use its default flush, which treats the io pointer as a
// FILE.
void NoFlush(png_structp) {}
} // namespace

std::vector<uint8_t> PNG_EncodeRGBA(const void* pixels, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // Built before setjmp, as out is, so both vectors exist when an error jumps back and are
    // destroyed on return.
    std::vector<png_bytep> rows(height);
    // libpng reports errors by jumping back here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows point into the caller's pixels without a copy, so these must be packed at four
    // bytes each with no padding between rows.
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(static_cast<const uint8_t*>(pixels) + size_t(y) * width * 4);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {
// giflib takes a returned count other than n as a failed write.
int AppendGif(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}
} // namespace

std::vector<uint8_t> GIF_Encode(const uint8_t* indices, uint16_t width, uint16_t height,
                                const std::vector<uint8_t>& map, int transparent, bool interlaced) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    if (!gif)
        return {};
    const int colours = int(map.size() / 3);
    int depth = 1;
    // giflib wants a power of two for the map size, so 5 colours get depth 3 and 8 entries; even a
    // single colour gets 2.
    while ((1 << depth) < colours)
        ++depth;
    ColorMapObject* cmap = GifMakeMapObject(1 << depth, nullptr);
    for (int i = 0; i < colours; ++i)
        cmap->Colors[i] = {map[i * 3], map[i * 3 + 1], map[i * 3 + 2]};
    // The transparency extension belongs to GIF89a, and the version goes out with the screen
    // description, so it is chosen before that.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, depth, 0, cmap) != GIF_ERROR;
    if (ok && transparent >= 0) {
        // Flag 1 says a transparent index is present, the two zeros are the delay, and the index
        // comes last. The extension has to precede its image; a negative index leaves it out.
        const GifByteType control[4] = {1, 0, 0, GifByteType(transparent)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr) != GIF_ERROR;
    // giflib takes a writable line and may mask it in place, so each row is copied to leave the
    // caller's indices untouched.
    std::vector<GifPixelType> row(width);
    if (interlaced) {
        // The flag does not make giflib reorder lines, so they are sent in pass order: for height
        // 8, rows 0, 4, 2, 6, 1, 3, 5, 7.
        static const int kOffset[] = {0, 4, 2, 1}, kJump[] = {8, 8, 4, 2};
        for (int pass = 0; ok && pass < 4; ++pass)
            for (int y = kOffset[pass]; ok && y < height; y += kJump[pass]) {
                std::memcpy(row.data(), indices + size_t(y) * width, width);
                ok = EGifPutLine(gif, row.data(), width) != GIF_ERROR;
            }
    } else {
        for (int y = 0; ok && y < height; ++y) {
            std::memcpy(row.data(), indices + size_t(y) * width, width);
            ok = EGifPutLine(gif, row.data(), width) != GIF_ERROR;
        }
    }
    // Closing also writes the trailer and frees gif, so it happens on failure too and before out
    // is returned. giflib copied the colour map, so ours is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(cmap);
    return ok ? out : std::vector<uint8_t>{};
}

std::vector<uint8_t> JPEG_Encode(const uint8_t* samples, uint32_t width, uint32_t height, int components, int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr error;
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    // Has to be set before jpeg_set_defaults, which picks the file's colour space from it. Counts
    // other than 1 and 4 are taken as RGB.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples + size_t(c.next_scanline) * width * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The buffer and size are final only after jpeg_finish_compress. The memory came from malloc
    // inside libjpeg and belongs to this function, hence the free.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> TextureBlock_Encode(const uint32_t* blockColours, uint32_t width, uint32_t height,
                                         uint8_t blockWidth, uint8_t blockHeight) {
    std::vector<uint8_t> out = {0x13, 0xAB, 0xA1, 0x5C, blockWidth, blockHeight, 1};
    for (uint32_t v : {width, height, 1u})
        for (int i = 0; i < 3; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    // Rounds up so that partial blocks at the edges count: 10 by 10 pixels in 4 by 4 blocks need
    // 9. blockColours must hold that many, and the block sizes must not be 0. At 16 bytes a block
    // plus a 16-byte header, this example takes 160 bytes.
    const size_t blocks = size_t((width + blockWidth - 1) / blockWidth) * ((height + blockHeight - 1) / blockHeight);
    for (size_t b = 0; b < blocks; ++b) {
        // Block mode 0x1FC with low dynamic range and the two reserved bits set, then the four 13-bit extent
        // coordinates all ones (the colour covers the whole block); then red, green, blue and alpha as 16-bit
        // fractions, where 257 times an 8-bit value decodes to that value.
        for (uint8_t byte : {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
            out.push_back(byte);
        for (int c = 0; c < 4; ++c) {
            const uint32_t v = ((blockColours[b] >> (8 * c)) & 0xFF) * 257;
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
    }
    return out;
}
