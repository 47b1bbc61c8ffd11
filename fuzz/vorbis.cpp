// Outside bytes as an Ogg Vorbis sound held in memory: opened, read block by block, seeked and looped; every
// failure must end in the failed state with its text, never a fault.
#include <cstddef>
#include <cstdint>

#include "audio/library/CompressedAudioStream.h"
#include "audio/library/HostServices.h"

namespace {
void Quiet(int32_t, const char*, ...) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        ZQAL_SetAllocator(nullptr);
        ZQAL_SetFilesystem(nullptr);
        ZQAL_LoggingCallbacks log{Quiet};
        ZQAL_SetLogging(&log);
        ZQAL_SetMutex(nullptr);
        ZQAL_SetThread(nullptr);
        return true;
    }();
    (void)ready;
    VorbisMemoryStream stream(data, int64_t(size));
    stream.Open();
    static uint8_t memory[16384];
    for (int blocks = 0; blocks < 32 && stream.GetState() == kStreamOpen; ++blocks) {
        PcmData block(memory, sizeof memory, 1);
        stream.Read(block);
        if (block.GetSize() > sizeof memory) __builtin_trap();
        if (stream.GetState() == kStreamFailed && stream.GetErrorText().empty()) __builtin_trap();
        if (blocks == 2) {
            stream.SetLooping(true);
            stream.SetLoopStart(0.001);
            stream.SetLoopEnd(0.05);
            stream.Seek(0.0);
        }
    }
    stream.Close();
    return 0;
}
