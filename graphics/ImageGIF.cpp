// GIF through giflib, read from memory: the first image on the logical screen, with its transparent colour.
#include <gif_lib.h>

#include <cstring>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "graphics/ImageDecode.h"

namespace {

// The most pixels a GIF stream of n bytes can describe: a code takes at least 3 bits and stands for at most
// 4,096 pixels.
uint64_t MaxPixelsFor(size_t size) {
    return uint64_t(size) * 11000 + 65536;
}

constexpr int kGraphicControl = 0xF9;

struct Source {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Copies the requested count only when the data still hold that many bytes.
int ReadData(GifFileType* gif, GifByteType* out, int count) {
    auto* s = static_cast<Source*>(gif->UserData);
    if (count < 0 || size_t(count) > s->size - s->position)
        return 0;
    std::memcpy(out, s->data + s->position, size_t(count));
    s->position += size_t(count);
    return count;
}

GifFileType* Open(Source* s) {
    if (!s->data || s->size < 6 || std::memcmp(s->data, "GIF", 3) != 0)
        return nullptr;
    int error = 0;
    return DGifOpen(s, ReadData, &error);
}

void Close(GifFileType* gif) {
    int error = 0;
    DGifCloseFile(gif, &error);
}

// Reads records up to the first image's descriptor, keeping the transparent index of the last graphic control
// extension before it (-1 when none). False when the file ends or fails first.
bool ReadToFirstImage(GifFileType* gif, int* transparent) {
    *transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc(gif) != GIF_ERROR;
        if (type == TERMINATE_RECORD_TYPE)
            return false;
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return false;
        bool first = true;
        while (block) {
            if (first && code == kGraphicControl && block[0] == 4 && (block[1] & 1))
                *transparent = block[4];
            first = false;
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return false;
        }
    }
}

// Reads the image's raster (w x h indices), de-interlacing as the file asks.
bool ReadRaster(GifFileType* gif, GifPixelType* raster, int w, int h) {
    if (gif->Image.Interlace) {
        static const int kOffset[] = {0, 4, 2, 1}, kJump[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kOffset[pass]; y < h; y += kJump[pass])
                if (DGifGetLine(gif, raster + size_t(y) * w, w) == GIF_ERROR)
                    return false;
        return true;
    }
    for (int y = 0; y < h; ++y)
        if (DGifGetLine(gif, raster + size_t(y) * w, w) == GIF_ERROR)
            return false;
    return true;
}

// Transparent pixels take the integer average colour of the opaque pixels of their 3 x 3 block.
void Bleed(uint8_t* pixels, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = pixels + (size_t(y) * w + x) * 4;
            if (p[3] != 0)
                continue;
            uint32_t sum[3] = {0, 0, 0}, n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    const uint8_t* q = pixels + (size_t(ny) * w + nx) * 4;
                    if (q[3] == 0)
                        continue;
                    sum[0] += q[0];
                    sum[1] += q[1];
                    sum[2] += q[2];
                    ++n;
                }
            if (n == 0)
                continue;
            for (int k = 0; k < 3; ++k)
                p[k] = uint8_t(sum[k] / n);
        }
}

} // namespace

bool Image_GetGIFSize(const void* data, size_t size, int32_t* width, int32_t* height) {
    Source s{static_cast<const uint8_t*>(data), size, 0};
    GifFileType* gif = Open(&s);
    if (!gif)
        return false;
    if (width)
        *width = gif->SWidth;
    if (height)
        *height = gif->SHeight;
    Close(gif);
    return true;
}

uint8_t* ReadGIF(const void* data, size_t size, int32_t* width, int32_t* height, bool bleed) {
    Source s{static_cast<const uint8_t*>(data), size, 0};
    GifFileType* gif = Open(&s);
    if (!gif)
        return nullptr;
    const int sw = gif->SWidth, sh = gif->SHeight;
    if (sw <= 0 || sh <= 0 || !Image_SizeFits("ReadGIF", uint64_t(sw), uint64_t(sh), MaxPixelsFor(size))) {
        Close(gif);
        return nullptr;
    }
    int transparent = -1;
    GifPixelType* raster = nullptr;
    bool ok = ReadToFirstImage(gif, &transparent);
    const int iw = ok ? gif->Image.Width : 0, ih = ok ? gif->Image.Height : 0;
    if (ok && (iw <= 0 || ih <= 0 || uint64_t(iw) * uint64_t(ih) > MaxPixelsFor(size)))
        ok = false;
    if (ok) {
        raster = static_cast<GifPixelType*>(MemoryManager::Alloc(uint64_t(iw) * ih, __FILE__, __LINE__, false));
        ok = raster && ReadRaster(gif, raster, iw, ih);
    }
    if (!ok) {
        g_DebugConsole.Output("ReadGIF :: a GIF error occured\n");
        MemoryManager::Free(raster);
        Close(gif);
        return nullptr;
    }
    uint8_t* pixels = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(sw) * sh * 4, __FILE__, __LINE__, true));
    const ColorMapObject* map = gif->SColorMap ? gif->SColorMap : gif->Image.ColorMap;
    if (pixels && map) {
        // The image sits on the screen at its position; what lies outside the screen is cut.
        const int left = gif->Image.Left, top = gif->Image.Top;
        for (int y = 0; y < ih; ++y) {
            const int sy = top + y;
            if (sy < 0 || sy >= sh)
                continue;
            for (int x = 0; x < iw; ++x) {
                const int sx = left + x;
                if (sx < 0 || sx >= sw)
                    continue;
                const int index = raster[size_t(y) * iw + x];
                uint8_t* p = pixels + (size_t(sy) * sw + sx) * 4;
                if (index < map->ColorCount) {
                    p[0] = map->Colors[index].Red;
                    p[1] = map->Colors[index].Green;
                    p[2] = map->Colors[index].Blue;
                }
                p[3] = index == transparent ? 0 : 255;
            }
        }
        if (bleed)
            Bleed(pixels, sw, sh);
    }
    MemoryManager::Free(raster);
    Close(gif);
    if (!pixels)
        return nullptr;
    if (width)
        *width = sw;
    if (height)
        *height = sh;
    return pixels;
}
