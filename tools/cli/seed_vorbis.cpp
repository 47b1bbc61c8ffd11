// Writes seed files for the Ogg Vorbis fuzzer: short sounds made by the encoder (oggenc) from WAV files written
// here, when the encoder is installed, and a bare Ogg page otherwise.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "os/kernel32/OS_Process.h"
#include "tools/lib/SeedCorpus.h"

namespace {

// Appends the value in the host's byte order, which is the low-first order of WAV on little-endian
// machines.
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

// Writes a 16-bit PCM WAV into the folder, lets oggenc turn it into a second scratch file, reads
// that back and removes both. The result is empty when the encoder could not be started or failed.
std::vector<uint8_t> Encode(const std::string& folder, uint16_t channels, uint32_t rate, uint32_t frames) {
    std::string body = "WAVEfmt ";
    Put32(body, 16);
    Put16(body, 1);
    Put16(body, channels);
    Put32(body, rate);
    Put32(body, rate * channels * 2);
    Put16(body, uint16_t(channels * 2));
    Put16(body, 16);
    body += "data";
    Put32(body, frames * channels * 2);
    // A fixed start value gives the same samples on every run. The first step yields 16838 from
    // the upper bits, 838 after the remainder, and so the sample -3162; the range is -4000 to
    // 3999.
    uint32_t x = 1;
    for (uint32_t i = 0; i < frames * channels; ++i) {
        x = x * 1103515245u + 12345u;
        Put16(body, uint16_t(int16_t((x >> 16) % 8000) - 4000));
    }
    std::string wav = "RIFF";
    // The size counts everything after itself, "WAVE" included: 500 mono frames give 36 + 1000 =
    // 1036.
    Put32(wav, uint32_t(body.size()));
    wav += body;
    const std::string in = folder + "/.seed.wav", out = folder + "/.seed.ogg";
    std::ofstream(in, std::ios::binary).write(wav.data(), std::streamsize(wav.size()));
    // The status starts as a failure, so a spawn that fails ends in the empty result below.
    int pid = 0, status = -1;
    // The output is complete once the encoder has ended, so its state is polled every 5 ms before
    // the file is read.
    if (OS_Process_Spawn("/usr/bin/oggenc", {"oggenc", "-Q", "-q", "0", "-o", out, in}, nullptr, {}, &pid) == 0)
        while (OS_Process_IsRunning(pid, &status)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream f(out, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(in.c_str());
    std::remove(out.c_str());
    return status == 0 ? bytes : std::vector<uint8_t>();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return SeedCorpus_Main(argc, argv, {});
    std::vector<std::vector<uint8_t>> files;
    for (auto [channels, rate, frames] : {std::tuple<uint16_t, uint32_t, uint32_t>{1, 22050, 2000},
                                          {2, 44100, 3000}, {1, 8000, 500}}) {
        std::vector<uint8_t> ogg = Encode(argv[1], channels, rate, frames);
        if (!ogg.empty()) files.push_back(ogg);
    }
    // These four bytes are added whether or not the encoder ran, so the corpus is not left empty.
    const std::string page = "OggS";
    files.push_back(std::vector<uint8_t>(page.begin(), page.end()));
    return SeedCorpus_Main(argc, argv, files);
}
