// Writes a seed corpus for fuzz_dstext into the folder given as the argument: one text per kind and record mode,
// each behind the selector byte that the target reads first (kind = byte mod 6; 0x08 legacy; 0x10 stream bytes).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Bytes {
    std::string b;
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
        return *this;
    }
    Bytes& D(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; ++i) b += char(bits >> (8 * i));
        return *this;
    }
    Bytes& S(const std::string& s) {
        U32(1).U32(uint32_t(s.size()));
        b += s;
        return *this;
    }
    Bytes& N(double d) { return U32(0).D(d); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_dstext FOLDER\n");
        return 2;
    }
    std::vector<std::string> seeds;
    auto stream = [&](uint8_t kind, const Bytes& b) { seeds.push_back(std::string(1, char(0x10 | kind)) + b.b); };
    stream(0, Bytes().U32(303).U32(3).N(1).S("ab").U32(2).U32(2).N(2).S("x"));
    stream(0, Bytes().U32(302).U32(1).U32(2).U32(1).U32(2).N(1).N(2));
    stream(0, Bytes().U32(301).U32(2).U32(2).U32(2).U32(1).N(1).U32(1).N(2).U32(7));
    stream(0, Bytes().U32(303).U32(4).U32(7).U32(5).U32(5).U32(13).D(1).U32(10).D(0).U32(15).U32(3).U32(0x2000001));
    stream(1, Bytes().U32(103).U32(2).N(3).S("top"));
    stream(2, Bytes().U32(203).U32(3).U32(1).U32(4).N(0).N(1).N(2).U32(5));
    stream(3, Bytes().U32(503).U32(2).N(5).N(1).S("a").S("b"));
    stream(4, Bytes().U32(603).U32(2).U32(2).N(1).N(3).S("c").N(4));
    stream(5, Bytes().U32(403).U32(2).S("k").N(2.5).N(7).S("v"));
    // Legacy records: a kind word, a double and a string.
    seeds.push_back(std::string(1, char(0x18)) + Bytes().U32(303).U32(2).U32(0).D(3.5).U32(0).U32(1).D(0).U32(2).b + "hi");
    // Texts as scripts keep them: hex text, lower-case digits, and the oldest map form.
    seeds.push_back(std::string(1, char(0)) + "2f010000010000000000000000000000000000f03f");
    seeds.push_back(std::string(1, char(5)) + "1:41:0000000000000000,0:3FF0:4000,3:6162:78");
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "seed_dstext: cannot write %s\n", path.c_str());
            return 1;
        }
        std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
        std::fclose(f);
    }
    return 0;
}
