// Writes a seed corpus for fuzz_bytestream into the folder given as the argument.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Writes four seeds, seed0 to seed3: a zlib stream behind its length, hex digits, a base64 text
// and a short record with a length prefix. The first file that cannot be opened ends the run with
// 1, and files already written stay.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_bytestream FOLDER\n");
        return 2;
    }
    std::vector<std::string> seeds;
    const char* plain = "The quick brown fox jumps over the lazy dog. The quick brown fox.";
    uLongf zlen = compressBound(uLong(std::strlen(plain)));
    std::vector<unsigned char> z(zlen);
    // zlen goes in as the buffer's capacity and comes out as the stream's length, which the
    // little-endian prefix below stores.
    compress2(z.data(), &zlen, reinterpret_cast<const Bytef*>(plain), uLong(std::strlen(plain)), 9);
    std::string framed(4, '\0');
    for (int i = 0; i < 4; ++i) framed[size_t(i)] = char(zlen >> (8 * i));
    framed.append(reinterpret_cast<const char*>(z.data()), zlen);
    seeds.push_back(framed);
    seeds.emplace_back("0aFf1200AB10DEADbeef");
    seeds.emplace_back("Zm9vYmFyYWJjZGU=");
    // The prefix says 5 but 3 bytes follow. The explicit 7 keeps the zero bytes, which would
    // otherwise end the string after the 05.
    seeds.push_back(std::string("\x05\x00\x00\x00" "abc", 7));
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "seed_bytestream: cannot write %s\n", path.c_str());
            return 1;
        }
        std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
        std::fclose(f);
    }
    return 0;
}
