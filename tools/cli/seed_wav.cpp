// Writes seed files for the WAV fuzzer: small valid images of each layout and a few near misses.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/SeedCorpus.h"

namespace {

void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

// The extra bytes go between "WAVE" and the format chunk, so they must form whole chunks for the
// format to be found behind them.
std::vector<uint8_t> Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t dataBytes,
                         const std::string& extra = "") {
    std::string body = "WAVE" + extra + "fmt ";
    Put32(body, 16);
    Put16(body, tag);
    Put16(body, channels);
    Put32(body, rate);
    Put32(body, rate * channels * bits / 8);
    Put16(body, uint16_t(channels * bits / 8));
    Put16(body, bits);
    body += "data";
    Put32(body, uint32_t(dataBytes));
    // The pattern wraps within a byte: byte 7 would be 259 and is stored as 3.
    for (size_t i = 0; i < dataBytes; ++i) body += char(i * 37);
    std::string out = "RIFF";
    // With 64 data bytes and no extra chunk this is 36 + 64 = 100.
    Put32(out, uint32_t(body.size()));
    out += body;
    return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace

int main(int argc, char** argv) {
    // A chunk of odd size is followed by a padding byte that its size leaves out: the size says 3,
    // but 4 bytes follow.
    std::string list = "LIST";
    Put32(list, 3);
    list += "abc";
    list += '\0';
    return SeedCorpus_Main(argc, argv,
                           {Wav(1, 1, 44100, 16, 64), Wav(1, 2, 48000, 16, 128), Wav(1, 1, 22050, 8, 33),
                            Wav(1, 2, 11025, 8, 40, list), Wav(3, 1, 48000, 32, 16), Wav(1, 1, 96000, 16, 8),
                            Wav(1, 1, 44100, 24, 12)});
}
