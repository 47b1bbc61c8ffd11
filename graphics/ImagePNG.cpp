// PNG through libpng, read from memory into 8-bit RGBA; the box downscale of the global texture scale.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "graphics/ImageDecode.h"

// Turns PNG bytes in memory into RGBA pixels by way of a state struct that holds the read
// position, the libpng structures, the row table and the image. Run does the reading for both the
// header-only and the whole-image entry points, and ReadPNG_Free releases what it left in the
// state. The main-thread decoder keeps one shared state alive until it is freed, while the job and
// copy forms use states on their own stack. After a successful read the pixels may be halved in
// place according to the global texture scale.
int32_t g_TextureGlobalScale = 1;

namespace {

// The most pixels a PNG stream of n bytes can describe: deflate expands at most 1,032 times, and a pixel takes at
// least one bit of filtered data.
uint64_t MaxPixelsFor(size_t size) {
    // The constant lets very short streams through: 100 bytes allow 825,600 + 65,536 = 891,136
    // pixels.
    return uint64_t(size) * 1032 * 8 + 65536;
}

void ReadData(png_structp png, png_bytep out, png_size_t count) {
    auto* s = static_cast<PNGDecodeState*>(png_get_io_ptr(png));
    // Position never passes size, so the subtraction cannot wrap. With size 100 and position 90, a
    // request for 12 bytes exceeds the 10 left and fails; png_error does not return but jumps back
    // into Run.
    if (count > s->size - s->position)
        png_error(png, "read past the end of the data");
    std::memcpy(out, s->data + s->position, count);
    s->position += count;
}

// libpng requires that its error handler not return. The jump lands at the setjmp in Run, and the
// message text is dropped.
[[noreturn]] void OnError(png_structp png, png_const_charp) {
    std::longjmp(png_jmpbuf(png), 1);
}
void OnWarning(png_structp, png_const_charp) {}

// The libpng read of the header, and of the whole image when asked. Everything that must survive an error lives
// in the state, so the jump back from libpng leaves nothing behind that ReadPNG_Free cannot release.
bool Run(PNGDecodeState* s, bool whole) {
    s->error = false;
    // Reading starts from the first byte again. The libpng pointers and row table are overwritten
    // further down, so those of an earlier read must have been released with ReadPNG_Free before.
    s->position = 0;
    if (!s->data || s->size < 8 || png_sig_cmp(s->data, 0, 8) != 0) {
        if (whole)
            g_DebugConsole.Output("Not a PNG\n");
        s->error = true;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) {
        s->error = true;
        return false;
    }
    // Stored at once, so that ReadPNG_Free can destroy it whichever later step fails.
    s->read = png;
    png_infop info = png_create_info_struct(png);
    s->info = info;
    // Every libpng error below arrives here a second time, with setjmp returning non-zero. The
    // locals png and info are not changed after this point, so they are still valid then. Nothing
    // is released here; that is left to the caller's ReadPNG_Free.
    if (!info || setjmp(png_jmpbuf(png))) {
        s->error = true;
        if (whole)
            g_DebugConsole.Output("ReadPNG :: a PNG error occured\n");
        return false;
    }
    // The header gives any size the format allows, so that a refused image can be named by its size.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_read_fn(png, s, ReadData);
    png_read_info(png, info);
    const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // The limit of 2^31 - 1 set above makes both casts lossless.
    s->width = int32_t(w);
    s->height = int32_t(h);
    if (!whole)
        return true;
    // Comes before the pixel block is allocated, so a header with a huge size costs no memory.
    if (!Image_SizeFits("ReadPNG", w, h, MaxPixelsFor(s->size))) {
        s->error = true;
        return false;
    }
    const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // The transforms from here on bring every colour type and depth to four bytes per pixel.
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
        if (transparency)
            png_set_tRNS_to_alpha(png);
    }
    // Only a palette's tRNS chunk becomes alpha. Grey and RGB images without an alpha channel get
    // the filler 255.
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) || (type == PNG_COLOR_TYPE_PALETTE && transparency);
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (depth == 16)
        png_set_strip_16(png);
    png_set_interlace_handling(png);
    // Must follow all the transforms: only then does the row size describe the converted pixels,
    // for example 1,200 bytes for a width of 300.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != size_t(w) * 4)
        png_error(png, "unexpected row size");
    // An image given by the caller must hold width x height x 4 bytes; its size is not checked
    // here.
    if (!s->image) {
        s->image = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(rowBytes) * h, __FILE__, __LINE__, false));
        if (!s->image)
            png_error(png, "out of memory");
        s->ownsImage = true;
    }
    // Kept in the state rather than in a local, so the table is still released when png_read_image
    // jumps out.
    s->rows = static_cast<uint8_t**>(MemoryManager::Alloc(uint64_t(h) * sizeof(uint8_t*), __FILE__, __LINE__, false));
    if (!s->rows)
        png_error(png, "out of memory");
    for (uint32_t y = 0; y < h; ++y)
        s->rows[y] = s->image + size_t(y) * rowBytes;
    png_read_image(png, s->rows);
    return true;
}

// Halves the image in place while the scale is above 1 and both sides are at least 2.
void ApplyScale(uint8_t* pixels, int32_t* w, int32_t* h) {
    // A scale of 4 halves twice: 100 x 60 becomes 50 x 30, then 25 x 15. The block keeps its
    // allocated size; only the pixels at its start remain meaningful.
    for (int32_t s = g_TextureGlobalScale; s > 1 && *w >= 2 && *h >= 2; s /= 2) {
        const int32_t dw = *w / 2, dh = *h / 2;
        Image_BoxDownscale(dw, dh, pixels, *w, *h, pixels);
        *w = dw;
        *h = dh;
    }
}

PNGDecodeState g_shared;
// Stays true after a failed decode too, so further calls return none until Image_FreePNGDecode.
bool g_sharedLive = false;

} // namespace

bool ReadPNG_Info(PNGDecodeState* state) {
    const bool ok = Run(state, false);
    // The header read leaves no libpng structures behind.
    uint8_t* keep = state->image;
    // ReadPNG_Free would release an owned image and clear the pointer, so the image is detached
    // for the call and put back afterwards.
    const bool owns = state->ownsImage;
    state->image = nullptr;
    state->ownsImage = false;
    ReadPNG_Free(state);
    state->image = keep;
    state->ownsImage = owns;
    return ok;
}

// On success and failure alike the libpng structures stay in the state until ReadPNG_Free.
bool ReadPNG(PNGDecodeState* state) {
    return Run(state, true);
}

void ReadPNG_Free(PNGDecodeState* state) {
    png_structp png = static_cast<png_structp>(state->read);
    png_infop info = static_cast<png_infop>(state->info);
    if (png)
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    state->read = nullptr;
    state->info = nullptr;
    MemoryManager::Free(state->rows);
    state->rows = nullptr;
    if (state->ownsImage)
        MemoryManager::Free(state->image);
    // Cleared even when the caller owns the block, so the caller needs its own copy of the
    // pointer.
    state->image = nullptr;
    state->ownsImage = false;
}

bool Image_GetPNGSize(const void* data, size_t size, int32_t* width, int32_t* height) {
    PNGDecodeState s;
    s.data = static_cast<const uint8_t*>(data);
    s.size = size;
    // The size is not weighed against the data length here, so a decoder may still refuse an image
    // whose size was reported.
    const bool ok = ReadPNG_Info(&s) && s.width <= kImage_MaxSide && s.height <= kImage_MaxSide;
    if (width)
        *width = ok ? s.width : -1;
    if (height)
        *height = ok ? s.height : -1;
    return ok;
}

uint8_t* Image_DecodePNG(const void* data, size_t size, int32_t* width, int32_t* height, bool applyScale) {
    // While the state is live, data, size and applyScale are ignored and the first call's result
    // is returned.
    if (!g_sharedLive) {
        g_shared = PNGDecodeState{};
        g_shared.data = static_cast<const uint8_t*>(data);
        g_shared.size = size;
        g_sharedLive = true;
        if (!ReadPNG(&g_shared)) {
            ReadPNG_Free(&g_shared);
            g_shared.error = true;
        } else if (applyScale) {
            ApplyScale(g_shared.image, &g_shared.width, &g_shared.height);
        }
    }
    if (g_shared.error || !g_shared.image)
        return nullptr;
    if (width)
        *width = g_shared.width;
    if (height)
        *height = g_shared.height;
    return g_shared.image;
}

void Image_FreePNGDecode() {
    ReadPNG_Free(&g_shared);
    g_shared = PNGDecodeState{};
    g_sharedLive = false;
}

namespace {

// Reads the header first to size the block, then decodes into it with a second state, without
// touching the shared one. The outputs are written only on success.
uint8_t* DecodePrivate(const void* data, size_t size, int32_t* width, int32_t* height, bool applyScale) {
    PNGDecodeState header;
    header.data = static_cast<const uint8_t*>(data);
    header.size = size;
    if (!ReadPNG_Info(&header) || header.width <= 0 || header.height <= 0)
        return nullptr;
    int32_t w = header.width, h = header.height;
    if (!Image_SizeFits("ReadPNG", uint64_t(w), uint64_t(h), MaxPixelsFor(size)))
        return nullptr;
    PNGDecodeState s;
    s.data = static_cast<const uint8_t*>(data);
    s.size = size;
    s.image = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(w) * uint64_t(h) * 4, __FILE__, __LINE__, false));
    if (!s.image)
        return nullptr;
    uint8_t* pixels = s.image;
    // The state does not own the block: it stays when the libpng structures go.
    const bool ok = ReadPNG(&s) && s.width == w && s.height == h;
    ReadPNG_Free(&s);
    if (!ok) {
        MemoryManager::Free(pixels);
        return nullptr;
    }
    if (applyScale)
        ApplyScale(pixels, &w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return pixels;
}

} // namespace

uint8_t* Image_DecodePNGJob(const void* data, size_t size, int32_t* width, int32_t* height) {
    return DecodePrivate(data, size, width, height, true);
}

uint8_t* Image_DecodePNGCopy(const void* data, size_t size, int32_t* width, int32_t* height, bool applyScale) {
    return DecodePrivate(data, size, width, height, applyScale);
}

void Image_BoxDownscale(int32_t destWidth, int32_t destHeight, uint8_t* dest, int32_t sourceWidth, int32_t sourceHeight,
                        const uint8_t* source) {
    if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // Source pixels per destination pixel in 16.16. From 5 to 2 columns the step is 163,840 (2.5),
    // so x = 1 starts at column 2.
    const uint64_t sx = (uint64_t(sourceWidth) << 16) / uint64_t(destWidth);
    const uint64_t sy = (uint64_t(sourceHeight) << 16) / uint64_t(destHeight);
    // Destination pixels are written in order and never ahead of the source pixels still to be read, so the
    // destination may be the source itself.
    for (int32_t y = 0; y < destHeight; ++y) {
        const int32_t r0 = std::min<int32_t>(int32_t((uint64_t(y) * sy) >> 16), sourceHeight - 1);
        // On the last source row the row is paired with itself.
        const int32_t r1 = std::min(r0 + 1, sourceHeight - 1);
        for (int32_t x = 0; x < destWidth; ++x) {
            const int32_t c0 = std::min<int32_t>(int32_t((uint64_t(x) * sx) >> 16), sourceWidth - 1);
            const int32_t c1 = std::min(c0 + 1, sourceWidth - 1);
            const uint8_t* p[4] = {
                source + (size_t(r0) * sourceWidth + c0) * 4, source + (size_t(r0) * sourceWidth + c1) * 4,
                source + (size_t(r1) * sourceWidth + c0) * 4, source + (size_t(r1) * sourceWidth + c1) * 4};
            uint8_t out[4];
            // The sum of four bytes is at most 1,020 and the shift rounds down: 10, 11, 11, 11
            // gives 43 >> 2 = 10.
            for (int k = 0; k < 4; ++k)
                out[k] = uint8_t((p[0][k] + p[1][k] + p[2][k] + p[3][k]) >> 2);
            std::memcpy(dest + (size_t(y) * destWidth + x) * 4, out, 4);
        }
    }
}
