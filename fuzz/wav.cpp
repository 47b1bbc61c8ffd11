// Outside bytes as a WAV file, both ways the audio library reads one: as an image in memory (the buffer must lie
// inside the image) and as a file stream walked chunk by chunk and read to its end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audio/library/CompressedAudioStream.h"
#include "audio/library/HostServices.h"
#include "audio/library/mixer/WavImage.h"

namespace {

// A "file" over the fuzzer's bytes, opened by any path.
struct MemoryFile {
    const uint8_t* data;
    size_t size;
    int64_t at;
};
MemoryFile s_file;

int32_t Open(const char*, void* user, ZQAL_FileOpenSuccess ok, ZQAL_FileOpenFailure) {
    s_file.at = 0;
    return ok(&s_file, user);
}
int32_t Close(void*) { return 0; }
size_t Read(void* out, size_t size, size_t count, void* f) {
    auto* m = static_cast<MemoryFile*>(f);
    const uint64_t want = uint64_t(size) * count;
    const uint64_t left = m->at < int64_t(m->size) ? m->size - size_t(m->at) : 0;
    const size_t n = size_t(want < left ? want : left);
    if (n) std::memcpy(out, m->data + m->at, n);
    m->at += int64_t(n);
    return size ? n / size : 0;
}
int32_t Seek(void* f, int64_t offset, int32_t origin) {
    auto* m = static_cast<MemoryFile*>(f);
    const int64_t base = origin == 0 ? 0 : origin == 1 ? m->at : int64_t(m->size);
    if (base + offset < 0) return -1;
    m->at = base + offset;
    return 0;
}
int64_t Tell(void* f) { return static_cast<MemoryFile*>(f)->at; }
void Quiet(int32_t, const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        ZQAL_SetAllocator(nullptr);
        ZQAL_FilesystemCallbacks files{Open, Close, Read, Seek, Tell};
        ZQAL_SetFilesystem(&files);
        ZQAL_LoggingCallbacks log{Quiet};
        ZQAL_SetLogging(&log);
        ZQAL_SetMutex(nullptr);
        ZQAL_SetThread(nullptr);
        return true;
    }();
    (void)ready;
    WavImageInfo info;
    if (ParseWavImage(data, size, &info)) {
        if (info.data < data || info.data + info.size > data + size) __builtin_trap();
    }
    s_file = {data, size, 0};
    WavFileStream stream("fuzz.wav");
    stream.Open();
    static uint8_t memory[16384];
    for (int blocks = 0; blocks < 64 && stream.GetState() == kStreamOpen; ++blocks) {
        PcmData block(memory, sizeof memory, 1);
        stream.Read(block);
        if (block.GetSize() > sizeof memory) __builtin_trap();
        if (blocks == 1) {
            stream.SetLooping(true);
            stream.SetLoopEnd(0.01);
            stream.Seek(0.0);
        }
    }
    stream.Close();
    return 0;
}
