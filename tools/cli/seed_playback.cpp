// Writes seed files for the input playback fuzzer into the folder given as the argument: raw frame files (whole,
// cut inside a frame) and debug input recordings of every content kind, decompressed and as zlib streams.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Random.h"
#include "input/DebugInputRecorder.h"
#include "input/InputRecording.h"
#include "input/InputState.h"
#include "input/IO.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"

namespace {

std::vector<uint8_t> Raw(int frames, size_t cut) {
    std::vector<uint8_t> out;
    for (int k = 0; k < frames; ++k) {
        InputFrameState f{};
        f.lastChar = 'a' + static_cast<uint32_t>(k);
        f.typedText[0] = 'h';
        f.typedText[1] = 'i';
        f.keyDown[65] = static_cast<uint8_t>(k & 1);
        f.buttonDown[0][0] = 1;
        f.mouseX = 10 * k;
        uint8_t bytes[kRawInputFrameSize];
        RawInputFrame_Encode(f, bytes);
        out.insert(out.end(), bytes, bytes + kRawInputFrameSize);
    }
    out.resize(out.size() - cut);
    return out;
}

// A recording made by the recorder itself over a few frames of typing and clicking.
std::vector<uint8_t> Recording(int32_t flags) {
    InputState_Reset();
    g_InputState.firstLatch = false;
    DebugInput_Reset();
    Random_Seed(42);
    InputRecord_Start(flags);
    IO_CharTyped('o');
    IO_CharTyped('k');
    Input_KeyDown('K', false);
    IO_MouseButtonDown(1, 3, 4);
    IO_LatchFrameState();
    InputRecord_Frame();
    IO_CharTyped(8);
    Input_KeyUp('K');
    IO_LatchFrameState();
    InputRecord_Frame();
    DebugInputRecorder* r = DebugInput_Recorder();
    const Buffer* b = Buffer_Get(r->recordBuffer);
    std::vector<uint8_t> bytes(b->data, b->data + b->position);
    const uint32_t count = static_cast<uint32_t>(r->frameCount);
    std::memcpy(bytes.data() + r->frameCountPosition, &count, 4);
    DebugInput_Reset();
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_playback FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    auto write = [&](const std::string& name, char mode, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
        if (!f) return false;
        std::fputc(mode, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        return std::fclose(f) == 0;
    };
    bool ok = write("raw-three", 'r', Raw(3, 0));
    ok = write("raw-cut", 'r', Raw(2, 1000)) && ok;
    for (int32_t flags : {0, 1, 2, 4, 7}) {
        std::vector<uint8_t> rec = Recording(flags);
        ok = write("debug-" + std::to_string(flags), 'd', rec) && ok;
        std::vector<uint8_t> packed;
        ok = DebugInput_Compress(rec.data(), rec.size(), &packed) && ok;
        ok = write("zlib-" + std::to_string(flags), 'z', packed) && ok;
    }
    return ok ? 0 : 1;
}
