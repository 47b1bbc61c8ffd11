// Feeds arbitrary bytes to the making of run-time sprites: as image data, texture blocks among them (the first byte
// picks the frame count), as the Base64 text of a "data:" URI, and, once decoded, to the trimming of frames into
// entries. Malformed or truncated images, huge declared sizes and bad Base64 must give no sprite, never a fault or a
// read outside the data.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "fuzz/FuzzHarness.h"
#include "graphics/GR_D3D.h"
#include "graphics/ImageDecode.h"
#include "graphics/TPE.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteAsync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(Graphics_InstallBackEndHooks);
    (void)ready;
    if (size < 1)
        return 0;
    const int32_t frames = data[0] % 8;
    const uint8_t* image = data + 1;
    const size_t imageSize = size - 1;
    {
        CSprite s;
        s.AddFromData(image, imageSize, frames, frames & 1, frames & 2, frames & 4, 0, 0, true);
    }
    {
        std::string uri = "data:image/png;base64,";
        uri.append(reinterpret_cast<const char*>(image), imageSize);
        CSprite s;
        s.AddFromFile(uri.c_str(), frames, false, false, false, 0, 0, false);
    }
    int32_t w = 0, h = 0;
    uint8_t* pixels = Image_Decode(image, imageSize, &w, &h);
    if (pixels && w > 0 && h > 0) {
        const int32_t n = std::min(std::max(frames, 1), w);
        std::vector<TPE> entries(static_cast<size_t>(n), TPE{});
        float box[4];
        Sprite_TrimFrames(pixels, w, h, n, entries.data(), box);
    }
    MemoryManager::Free(pixels);
    return 0;
}
