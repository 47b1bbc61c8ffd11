// Outside bytes as input playback files. The first byte picks the reader: 'r' a raw "-playback" file of
// 5,146-byte frames, 'd' a decompressed debug input recording, anything else a debug input file (a zlib stream).
// Every reader must stop where the bytes end, keep the typed text within its capacity and the random index
// within the generator's 16 words.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/Random.h"
#include "input/DebugInputRecorder.h"
#include "input/InputRecording.h"
#include "input/InputState.h"

namespace {

void CheckState() {
    if (g_InputState.typedLength < 0 || g_InputState.typedLength >= kInputTextSize) __builtin_trap();
    if (g_Random.index > 15) __builtin_trap();
}

void Debug(std::vector<uint8_t> bytes) {
    const size_t size = bytes.size();
    if (!InputPlayback_StartFromBytes(std::move(bytes))) return;
    DebugInputRecorder* r = DebugInput_Recorder();
    r->playing = true;
    // A frame of a recording that holds mouse devices or the keyboard takes at least one word, so the end of the
    // data ends the playback; frames of a recording that holds neither take nothing and play on.
    for (size_t frame = 0; r->playing && frame <= size / 4 + 2; ++frame) {
        InputPlayback_Frame();
        CheckState();
    }
    if (r->playing && (r->contentFlags & 7) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputState_Reset();
    DebugInput_Reset();
    if (size == 0) return 0;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    if (data[0] == 'r') {
        std::vector<uint8_t> copy(body, body + length);
        FILE* f = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
        if (!f) return 0;
        size_t total = 0;
        for (size_t frame = 0; frame <= length / kRawInputFrameSize + 1; ++frame) {
            const size_t got = RawInputFrame_Read(f, &g_InputState.frame);
            total += got;
            if (got > kRawInputFrameSize) __builtin_trap();
            if (got < kRawInputFrameSize) break;
        }
        std::fclose(f);
        // Everything the file holds is read, and nothing beyond it.
        if (total != length) __builtin_trap();
    } else if (data[0] == 'd') {
        Debug(std::vector<uint8_t>(body, body + length));
    } else {
        std::vector<uint8_t> inflated;
        if (DebugInput_Decompress(body, length, &inflated)) Debug(std::move(inflated));
    }
    DebugInput_Reset();
    return 0;
}
