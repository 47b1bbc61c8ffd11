// Feeds arbitrary bytes to every image decoder (PNG, JPEG, GIF, the engine's plain and packed format) and to the
// back end's reading of image headers (RAW, DDS, texture blocks and the rest). A malformed image must give nothing,
// never read outside the data or allocate more than its data can honestly describe.
#include <cstdint>

#include "graphics/backend/Textures.h"
#include "core/MemoryManager.h"
#include "fuzz/FuzzHarness.h"
#include "graphics/GR_D3D.h"
#include "graphics/ImageDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(Graphics_InstallBackEndHooks);
    (void)ready;
    static volatile uint32_t sink = 0;
    int32_t w = 0, h = 0;
    auto use = [&](uint8_t* pixels) {
        if (pixels && w > 0 && h > 0)
            sink = sink + pixels[size_t(w) * size_t(h) * 4 - 1];
        MemoryManager::Free(pixels);
    };
    use(Image_DecodeQoif(data, size, &w, &h));
    use(Image_DecodePNGCopy(data, size, &w, &h, true));
    uint8_t* shared = Image_DecodePNG(data, size, &w, &h, false);
    if (shared)
        sink = sink + shared[0];
    Image_FreePNGDecode();
    use(Image_DecodeJPEG(data, size, &w, &h));
    use(ReadGIF(data, size, &w, &h, true));
    Image_GetSize(data, size, &w, &h);
    GR_ImageInfo info;
    if (D3DTexture* t = GR_Texture_CreateFromImage(data, size, &info, true)) {
        sink = sink + uint32_t(t->width) + t->format;
        GR_Texture_Free(t);
    }
    return 0;
}
