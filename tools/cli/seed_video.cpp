// Writes seed files for the video fuzzer: small clips in a few containers and codecs made by the ffmpeg program
// (with and without a sound track), and a PCM WAV file without video. Clips it cannot make are left out.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/lib/SeedCorpus.h"

extern char** environ;

namespace {

// The bytes of a clip ffmpeg writes with the arguments; empty when it could not.
std::vector<uint8_t> Clip(const std::string& name, std::vector<std::string> codec, bool sound) {
    const std::string path = "/tmp/tavell_seed_video_" + std::to_string(getpid()) + "_" + name;
    std::vector<std::string> a = {"ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i", "testsrc=s=16x12:r=5:d=0.6"};
    if (sound)
        a.insert(a.end(), {"-f", "lavfi", "-i", "sine=sample_rate=8000:duration=0.6"});
    a.insert(a.end(), codec.begin(), codec.end());
    a.push_back(path);
    std::vector<char*> argv;
    for (std::string& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid;
    std::vector<uint8_t> bytes;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        if (WIFEXITED(st) && WEXITSTATUS(st) == 0) {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    std::remove(path.c_str());
    return bytes;
}

void Put32(std::vector<uint8_t>& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& s, uint16_t v) {
    s.push_back(uint8_t(v));
    s.push_back(uint8_t(v >> 8));
}

std::vector<uint8_t> Wav() {
    std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
    Put32(w, 36 + 64);
    for (char c : std::string("WAVEfmt "))
        w.push_back(uint8_t(c));
    Put32(w, 16);
    Put16(w, 1);
    Put16(w, 1);
    Put32(w, 8000);
    Put32(w, 16000);
    Put16(w, 2);
    Put16(w, 16);
    for (char c : std::string("data"))
        w.push_back(uint8_t(c));
    Put32(w, 64);
    for (int i = 0; i < 64; ++i)
        w.push_back(uint8_t(i * 37));
    return w;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> files = {Wav()};
    const struct {
        const char* name;
        std::vector<std::string> codec;
        bool sound;
    } clips[] = {
        {"a.mkv", {"-c:v", "ffv1", "-pix_fmt", "bgr0", "-c:a", "pcm_s16le"}, true},
        {"b.avi", {"-c:v", "mjpeg", "-c:a", "pcm_u8"}, true},
        {"c.mp4", {"-c:v", "mpeg4"}, false},
        {"d.webm", {"-c:v", "libvpx", "-c:a", "libvorbis"}, true},
        {"e.mov", {"-c:v", "rawvideo", "-pix_fmt", "rgb24"}, false},
    };
    for (const auto& c : clips) {
        std::vector<uint8_t> bytes = Clip(c.name, c.codec, c.sound);
        if (!bytes.empty())
            files.push_back(std::move(bytes));
    }
    return SeedCorpus_Main(argc, argv, files);
}
