// The audio client interfaces in the shape the audio devices call them, over SDL audio devices: shared-mode
// streams with an endpoint buffer, event-driven rendering and packet capture.
//
// Rendering: the endpoint buffer is a ring of frames in the mix format; SDL's audio callback takes frames from it
// (silence when it runs dry) and sets the client's event after each period. Capture: SDL's callback appends packets
// of one period each; a full queue drops the oldest packet. The SDL device opens in the client's format (SDL
// converts from the hardware's), so SDL's disk driver writes and reads files in exactly that format.
#pragma once

#include <cstdint>

#include "os/kernel32/Event.h"
#include "os/mmreg/MMReg.h"
#include "os/wasapi/MMDeviceAPI.h"

using REFERENCE_TIME = int64_t;  // 100-ns units

constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr uint32_t SPEAKER_FRONT_LEFT = 0x1, SPEAKER_FRONT_RIGHT = 0x2, SPEAKER_FRONT_CENTER = 0x4,
                   SPEAKER_LOW_FREQUENCY = 0x8, SPEAKER_BACK_LEFT = 0x10, SPEAKER_BACK_RIGHT = 0x20,
                   SPEAKER_BACK_CENTER = 0x100, SPEAKER_SIDE_LEFT = 0x200, SPEAKER_SIDE_RIGHT = 0x400;

constexpr uint32_t AUDCLNT_SHAREMODE_SHARED = 0;
constexpr uint32_t AUDCLNT_SHAREMODE_EXCLUSIVE = 1;
constexpr uint32_t AUDCLNT_STREAMFLAGS_EVENTCALLBACK = 0x40000;
constexpr uint32_t AUDCLNT_BUFFERFLAGS_SILENT = 2;

constexpr HRESULT AUDCLNT_E_NOT_INITIALIZED = HRESULT(0x88890001u);
constexpr HRESULT AUDCLNT_E_ALREADY_INITIALIZED = HRESULT(0x88890002u);
constexpr HRESULT AUDCLNT_E_DEVICE_INVALIDATED = HRESULT(0x88890004u);
constexpr HRESULT AUDCLNT_E_BUFFER_TOO_LARGE = HRESULT(0x88890006u);
constexpr HRESULT AUDCLNT_E_OUT_OF_ORDER = HRESULT(0x88890007u);
constexpr HRESULT AUDCLNT_E_UNSUPPORTED_FORMAT = HRESULT(0x88890008u);
constexpr HRESULT AUDCLNT_E_INVALID_SIZE = HRESULT(0x88890009u);
constexpr HRESULT AUDCLNT_E_EVENTHANDLE_NOT_SET = HRESULT(0x88890014u);

#pragma pack(push, 1)
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    uint16_t wValidBitsPerSample;
    uint32_t dwChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)

extern const GUID KSDATAFORMAT_SUBTYPE_PCM;
extern const GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;

struct IAudioClient : IUnknown {
    virtual HRESULT Initialize(uint32_t shareMode, uint32_t streamFlags, REFERENCE_TIME bufferDuration,
                               REFERENCE_TIME periodicity, const WAVEFORMATEX* format, const GUID* session) = 0;
    virtual HRESULT GetBufferSize(uint32_t* frames) = 0;
    virtual HRESULT GetStreamLatency(REFERENCE_TIME* latency) = 0;
    virtual HRESULT GetCurrentPadding(uint32_t* frames) = 0;
    // S_OK, or S_FALSE with the closest format (from CoTaskMemAlloc) in closest, or AUDCLNT_E_UNSUPPORTED_FORMAT.
    virtual HRESULT IsFormatSupported(uint32_t shareMode, const WAVEFORMATEX* format, WAVEFORMATEX** closest) = 0;
    virtual HRESULT GetMixFormat(WAVEFORMATEX** format) = 0;
    virtual HRESULT GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT SetEventHandle(HANDLE event) = 0;
    virtual HRESULT GetService(REFIID iid, void** service) = 0;
};

struct IAudioRenderClient : IUnknown {
    virtual HRESULT GetBuffer(uint32_t frames, uint8_t** data) = 0;
    virtual HRESULT ReleaseBuffer(uint32_t frames, uint32_t flags) = 0;
};

struct IAudioCaptureClient : IUnknown {
    virtual HRESULT GetBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags, uint64_t* devicePosition,
                              uint64_t* counterPosition) = 0;
    virtual HRESULT ReleaseBuffer(uint32_t frames) = 0;
    virtual HRESULT GetNextPacketSize(uint32_t* frames) = 0;
};
