// seed_images DIR: writes images of every kind the decoders read (PNG, JPEG, GIF, plain and packed own format,
// RAW and DDS headers, texture blocks of two footprints) into DIR as the image fuzzer's corpus.
#include <cstring>
#include <vector>

#include "tools/lib/ImageEncode.h"
#include "tools/lib/SeedCorpus.h"

namespace {

// Collects in-memory image files in one list and passes it to SeedCorpus_Main, whose result
// becomes the exit code. Encoders make the complete images, while the RAW and DDS seeds start as a
// zeroed buffer with a four-byte magic and then get single fields written at fixed offsets.
// Neither helper checks bounds, so the size given at creation must cover every later offset plus
// four bytes.
std::vector<uint8_t> Header(const char* magic, size_t size) {
    std::vector<uint8_t> out(size, 0);
    std::memcpy(out.data(), magic, 4);
    return out;
}

void Put(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    std::memcpy(d.data() + at, &v, 4);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files;
    std::vector<uint32_t> px(12 * 7);
    // Pixels 0, 5, 10 and so on get 0x80FFFFFF; the rest step in colour, so i = 1 gives
    // 0xFF234281. From i = 76 the sum wraps past 32 bits and the top byte turns from FF to 00.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = i % 5 ? 0xFF204080u + uint32_t(i) * 0x030201u : 0x80FFFFFFu;
    files.push_back(PNG_EncodeRGBA(px.data(), 12, 7));
    const std::vector<uint8_t> plain = Qoif_Encode(px.data(), 12, 7);
    files.push_back(plain);
    files.push_back(Qoif_Pack(plain));
    std::vector<uint8_t> indices(9 * 5);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t(i % 4);
    // Twelve bytes are four RGB entries, enough for the indices 0 to 3 used above.
    const std::vector<uint8_t> map = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    files.push_back(GIF_Encode(indices.data(), 9, 5, map, 2));
    files.push_back(GIF_Encode(indices.data(), 9, 5, map, -1, true));
    std::vector<uint8_t> samples(16 * 8 * 4);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7);
    files.push_back(JPEG_Encode(samples.data(), 16, 8, 1, 80));
    files.push_back(JPEG_Encode(samples.data(), 16, 8, 3, 90));
    files.push_back(JPEG_Encode(samples.data(), 16, 8, 4, 90));
    // 16 header bytes plus 32 payload bytes that stay zero.
    std::vector<uint8_t> raw = Header("RAW ", 16 + 4 * 4 * 2);
    Put(raw, 4, 4);
    Put(raw, 8, 4);
    Put(raw, 12, 1);
    files.push_back(raw);
    for (const char* fourCC : {"DXT5", "DX10"}) {
        // Both variants get the same 212 bytes. Only a DX10 file has an extension header at offset
        // 128; for DXT5 that offset already belongs to the block data.
        std::vector<uint8_t> dds = Header("DDS ", 148 + 64);
        Put(dds, 4, 124);
        Put(dds, 12, 4);
        Put(dds, 16, 4);
        Put(dds, 28, 3);
        Put(dds, 76, 32);
        Put(dds, 80, 4);
        std::memcpy(dds.data() + 84, fourCC, 4);
        Put(dds, 128, 98);
        files.push_back(dds);
    }
    // Six values fit both footprints: 12x8 in 4x4 blocks is 3 by 2, and 25x11 in 12x10 blocks
    // rounds up to 3 by 2 as well.
    const uint32_t blocks[6] = {0xFF0000FFu, 0u, 0x80FFFFFFu, 0xFF00FF00u, 0xFFFF0000u, 0x40302010u};
    files.push_back(TextureBlock_Encode(blocks, 12, 8, 4, 4));
    files.push_back(TextureBlock_Encode(blocks, 25, 11, 12, 10));
    return SeedCorpus_Main(argc, argv, files);
}
