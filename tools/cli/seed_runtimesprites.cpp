// seed_runtimesprites DIR: writes the run-time sprite fuzzer's corpus: a frame-count byte followed by a PNG, GIF or
// JPEG strip or a texture block, or by the Base64 text of one.
#include <algorithm>
#include <string>
#include <vector>

#include "core/Base64.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/SeedCorpus.h"

int main(int argc, char** argv) {
    std::vector<uint32_t> px(12 * 4);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (i % 12) < 4 ? 0xFF0000FFu : (i % 12) < 8 ? 0u : 0x80FFFFFFu;
    std::vector<std::vector<uint8_t>> images;
    images.push_back(PNG_EncodeRGBA(px.data(), 12, 4));
    std::vector<uint8_t> indices(12 * 4);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t(i % 3);
    images.push_back(GIF_Encode(indices.data(), 12, 4, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, 0));
    std::vector<uint8_t> samples(12 * 4 * 3, 200);
    images.push_back(JPEG_Encode(samples.data(), 12, 4, 3, 90));
    const uint32_t blocks[3] = {0xFF0000FFu, 0u, 0x80FFFFFFu};
    images.push_back(TextureBlock_Encode(blocks, 12, 4, 4, 4));
    std::vector<std::vector<uint8_t>> files;
    for (const std::vector<uint8_t>& image : images) {
        std::vector<uint8_t> f(image.size() + 1, 3);
        std::copy(image.begin(), image.end(), f.begin() + 1);
        files.push_back(f);
        std::string text(4 * ((image.size() + 2) / 3) + 1, '\0');
        base64_encode(image.data(), int32_t(image.size()), text.data(), int32_t(text.size()));
        std::vector<uint8_t> b(text.size(), 2);
        std::copy(text.begin(), text.end() - 1, b.begin() + 1);
        files.push_back(b);
    }
    return SeedCorpus_Main(argc, argv, files);
}
