// Writes the seed corpus of fuzz_buffer into the folder given as the argument: parameter headers for each kind
// of buffer before payloads that are plain bytes, zlib streams (whole, cut short, with trailing bytes) and base64
// texts.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/SeedCorpus.h"

namespace {

// Builds fuzz inputs that are each a 12-byte parameter header followed directly by a payload, and
// hands them to SeedCorpus_Main, whose result becomes the exit code. Header packs two single-byte
// fields and then five 16-bit ones, while Zlib makes one compressed stream that main reuses whole,
// shortened and lengthened. No payload length is stored, so the payload runs to the end of the
// seed.
std::vector<uint8_t> Header(int type, int alignmentShift, int size, int sourceOffset, int count, int destination,
                            int seed) {
    // Low byte first; negative values keep their two's-complement bits, so -1 becomes FF FF and -3
    // becomes FD FF.
    auto le16 = [](int v) { return std::vector<uint8_t>{uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)}; };
    std::vector<uint8_t> h = {uint8_t(type), uint8_t(alignmentShift)};
    for (int v : {size, sourceOffset, count, destination, seed}) {
        std::vector<uint8_t> b = le16(v);
        h.insert(h.end(), b.begin(), b.end());
    }
    return h;
}

// compressBound gives the worst-case size, compress overwrites n with the size really used, and
// the resize drops the unused tail.
std::vector<uint8_t> Zlib(const std::string& text) {
    uLongf n = compressBound(text.size());
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(n);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string words = "a buffer of words, a buffer of words, and a few more words";
    const std::vector<uint8_t> stream = Zlib(words);
    // Cutting three bytes off the stream ends it inside zlib's four-byte closing checksum, so the
    // deflate data before it is still complete.
    const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> seeds = {
        {Header(0, 0, 16, 0, -1, 0, 1), std::vector<uint8_t>(words.begin(), words.end())},
        {Header(1, 2, 0, 4, 10, 3, 2), std::vector<uint8_t>(words.begin(), words.end())},
        {Header(2, 3, 7, -3, 40, 5, 3), std::vector<uint8_t>(words.begin(), words.end())},
        {Header(3, 0, 9, 0, -1, 0, 4), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {Header(4, 10, 64, 0, 0, 70, 5), {0xFF, 0xFE}},
        {Header(1, 0, 0, 0, -1, 0, 6), stream},
        {Header(0, 1, 32, 0, -1, 0, 7), std::vector<uint8_t>(stream.begin(), stream.end() - 3)},
        {Header(2, 0, 5, 0, -1, 0, 8), [&] {
             std::vector<uint8_t> s = stream;
             s.insert(s.end(), {'t', 'a', 'i', 'l'});
             return s;
         }()},
        {Header(1, 0, 0, 0, -1, 0, 9), {'a', 'G', 'V', 's', 'b', 'G', '8', '='}},
        {Header(2, 2, 3, 0, -1, 2, 10), {'Q', 'U', 'J', 'D', 'R', 'A', '=', '='}},
        {Header(0, 0, 0, 0, 0, 0, 0), {}},
    };
    std::vector<std::vector<uint8_t>> files;
    for (const auto& [header, payload] : seeds) {
        std::vector<uint8_t> f = header;
        f.insert(f.end(), payload.begin(), payload.end());
        files.push_back(f);
    }
    return SeedCorpus_Main(argc, argv, files);
}
