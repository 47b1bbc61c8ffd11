// The media layer over FFmpeg, in the shape of the media-source and source-reader calls the video player makes: a
// source opened from a file, a reader over it whose streams report their major type and current frame size, an
// output type per stream (video as RGB32, i.e. blue, green, red, pad bytes per pixel; audio as interleaved 16-bit
// PCM, stereo at most), samples read one at a time from any stream with their flags, time stamp and duration in
// 100-ns units, and a position that can be set. Every call returns an HRESULT-like code: S_OK or a negative one.
//
//   MFMediaSource* source;
//   if (FAILED(MFCreateMediaSourceFromURL(path, &source))) ...
//   MFSourceReader* reader;
//   MFCreateSourceReaderFromMediaSource(source, &reader);     // the reader owns the source now
//   MFSourceReader_SetVideoOutputRGB32(reader);
//   MFSourceReader_ReadSample(reader, MF_SOURCE_READER_ANY_STREAM, &stream, &flags, &time, &sample);
//   ...
//   MFSample_Release(sample);
//   MFSourceReader_Release(reader);
#pragma once

#include <cstdint>
#include <vector>

#include "os/combase/Unknwn.h"
#include "os/mmreg/MMReg.h"

constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = HRESULT(0xC00D36B3u);
constexpr HRESULT MF_E_NO_MORE_TYPES = HRESULT(0xC00D36B9u);
constexpr HRESULT MF_E_UNSUPPORTED_BYTESTREAM_TYPE = HRESULT(0xC00D36C4u);
constexpr HRESULT MF_E_ATTRIBUTENOTFOUND = HRESULT(0xC00D36E6u);
constexpr HRESULT MF_E_INVALIDMEDIATYPE = HRESULT(0xC00D36B4u);
constexpr HRESULT MF_E_NOT_FOUND = HRESULT(0xC00D36D5u);

// Stream selectors of the reader calls.
constexpr DWORD MF_SOURCE_READER_FIRST_VIDEO_STREAM = 0xFFFFFFFCu;
constexpr DWORD MF_SOURCE_READER_FIRST_AUDIO_STREAM = 0xFFFFFFFDu;
constexpr DWORD MF_SOURCE_READER_ANY_STREAM = 0xFFFFFFFEu;

// Flags of a read.
enum : DWORD {
    MF_SOURCE_READERF_ERROR = 0x1,
    MF_SOURCE_READERF_ENDOFSTREAM = 0x2,
    MF_SOURCE_READERF_NEWSTREAM = 0x4,
    MF_SOURCE_READERF_NATIVEMEDIATYPECHANGED = 0x10,
    MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED = 0x20,
};

// Characteristics of a media source.
enum : DWORD {
    MFMEDIASOURCE_IS_LIVE = 0x1,
    MFMEDIASOURCE_CAN_SEEK = 0x2,
};

// Major types of a stream.
enum MFMajorType : int32_t {
    MFMediaType_Unknown = 0,
    MFMediaType_Video = 1,
    MFMediaType_Audio = 2,
};

struct MFMediaSource;
struct MFSourceReader;

// One decoded sample: its bytes as one contiguous buffer, time stamp and duration (100-ns units; duration 0 when
// it cannot be told).
struct MFSample {
    int64_t time = 0;
    int64_t duration = 0;
    std::vector<uint8_t> data;
};

// Opens a media file (UTF-8 path) as a media source; MF_E_UNSUPPORTED_BYTESTREAM_TYPE when it is missing or holds
// no stream that can be decoded.
HRESULT MFCreateMediaSourceFromURL(const char* path, MFMediaSource** out);
void MFMediaSource_Release(MFMediaSource* source);
// A reader over the source; it takes the source over (also on failure).
HRESULT MFCreateSourceReaderFromMediaSource(MFMediaSource* source, MFSourceReader** out);
void MFSourceReader_Release(MFSourceReader* reader);

// The major type of a stream's native type typeIndex (each stream has one); MF_E_INVALIDSTREAMNUMBER past the
// last stream, MF_E_NO_MORE_TYPES past its types.
HRESULT MFSourceReader_GetNativeMajorType(MFSourceReader* reader, DWORD stream, DWORD typeIndex, MFMajorType* out);
// The frame size of the first video stream's current type.
HRESULT MFSourceReader_GetFrameSize(MFSourceReader* reader, uint32_t* width, uint32_t* height);
// Asks for RGB32 frames of the first video stream's frame size.
HRESULT MFSourceReader_SetVideoOutputRGB32(MFSourceReader* reader);
// The default stride of the first video stream's current type in bytes (negative for bottom-up rows).
HRESULT MFSourceReader_GetDefaultStride(MFSourceReader* reader, int32_t* stride);
// Asks for 16-bit PCM from the first audio stream and gives its format; MF_E_INVALIDSTREAMNUMBER without one.
HRESULT MFSourceReader_SetAudioOutputPCM(MFSourceReader* reader, WAVEFORMATEX* format);
// The presentation's duration (0 when the source gives none) and the source's characteristics.
HRESULT MFSourceReader_GetDuration(MFSourceReader* reader, int64_t* duration);
HRESULT MFSourceReader_GetCharacteristics(MFSourceReader* reader, DWORD* characteristics);
// Reads the next sample of the stream (or of any stream): sets the stream it came from, the flags, the time stamp
// and the sample (null with the end of the stream, or while only flags are reported); the caller frees it.
HRESULT MFSourceReader_ReadSample(MFSourceReader* reader, DWORD stream, DWORD* actualStream, DWORD* flags,
                                  int64_t* time, MFSample** sample);
// Goes on from the position (100-ns units).
HRESULT MFSourceReader_SetCurrentPosition(MFSourceReader* reader, int64_t position);
void MFSample_Release(MFSample* sample);
