/*
 * Turns the EMBI chunk into a list of names and entries that point into the loaded file, so
 * nothing is copied or owned and that file must outlive them.
 */
#include "graphics/EmbeddedImages.h"

#include <cstring>
#include <string>

#include "graphics/TPE.h"

std::vector<EmbeddedImage> g_EmbeddedImages;
TPE* g_FallbackTexture = nullptr;

bool EmbeddedImages_Load(const GR_DataChunk& c, GR_ReadError* error) {
    EmbeddedImages_Free();
    uint32_t version = 0, count = 0;
    if (!c.U32(0, &version) || version != 1)
        return true;
    // Reading byte 4 proved size >= 8, so the subtraction cannot wrap; a count of 3 needs 24 bytes
    // after the header.
    if (!c.U32(4, &count) || uint64_t(count) * 8 > c.size - 8)
        return error->Fail("EMBI: count " + std::to_string(count) + " larger than the chunk");
    std::vector<EmbeddedImage> images;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t name = 0, entry = 0;
        c.U32(8 + uint64_t(i) * 8, &name);
        c.U32(12 + uint64_t(i) * 8, &entry);
        EmbeddedImage image{nullptr, nullptr};
        if (!c.Text(name, &image.name) || !c.InFile(entry, sizeof(TPE)) || entry == 0)
            return error->Fail("EMBI: image " + std::to_string(i) + " lies outside the file");
        image.entry = reinterpret_cast<TPE*>(c.base + entry);
        images.push_back(image);
    }
    // Published once every pair has passed, so a failed load leaves the list empty.
    g_EmbeddedImages = std::move(images);
    // A name offset of 0 gives a null name, which strstr must not see.
    for (const EmbeddedImage& e : g_EmbeddedImages)
        if (e.name && std::strstr(e.name, "fallbacktexture")) {
            g_FallbackTexture = e.entry;
            break;
        }
    return true;
}

void EmbeddedImages_Free() {
    g_EmbeddedImages.clear();
    g_FallbackTexture = nullptr;
}
