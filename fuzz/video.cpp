// Outside bytes as a video file through the media layer: opened as a source, its reader given RGB32 and PCM
// outputs, samples read to the end (bounded), the position set back to the start and read again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "os/mfplat/MFSourceReader.h"

namespace {

// The largest number of samples read per pass: enough for the seeds' clips, bounded for damaged ones.
constexpr int kReadsPerPass = 400;

void ReadSome(MFSourceReader* reader) {
    for (int i = 0; i < kReadsPerPass; ++i) {
        DWORD stream = 0, flags = 0;
        int64_t time = 0;
        MFSample* sample = nullptr;
        if (FAILED(MFSourceReader_ReadSample(reader, MF_SOURCE_READER_ANY_STREAM, &stream, &flags, &time, &sample)))
            return;
        const bool end = (flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0;
        MFSample_Release(sample);
        if (end)
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/tavell_fuzz_video_" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    MFMediaSource* source = nullptr;
    MFSourceReader* reader = nullptr;
    if (SUCCEEDED(MFCreateMediaSourceFromURL(path.c_str(), &source)) &&
        SUCCEEDED(MFCreateSourceReaderFromMediaSource(source, &reader))) {
        uint32_t w = 0, h = 0;
        int32_t stride = 0;
        int64_t duration = 0;
        DWORD characteristics = 0;
        WAVEFORMATEX format{};
        MFSourceReader_GetFrameSize(reader, &w, &h);
        MFSourceReader_SetVideoOutputRGB32(reader);
        MFSourceReader_GetDefaultStride(reader, &stride);
        MFSourceReader_SetAudioOutputPCM(reader, &format);
        MFSourceReader_GetDuration(reader, &duration);
        MFSourceReader_GetCharacteristics(reader, &characteristics);
        for (DWORD s = 0; s < 64; ++s) {
            MFMajorType major;
            if (MFSourceReader_GetNativeMajorType(reader, s, 0, &major) == MF_E_INVALIDSTREAMNUMBER)
                break;
        }
        ReadSome(reader);
        if (SUCCEEDED(MFSourceReader_SetCurrentPosition(reader, 0)))
            ReadSome(reader);
    }
    MFSourceReader_Release(reader);
    std::remove(path.c_str());
    return 0;
}
