// Audio capture: a device bound to one capture endpoint whose thread turns the endpoint's packets into 16-bit mono
// samples at 16000 Hz in a byte ring, from which the library's audio inputs read.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/library/HostServices.h"
#include "audio/library/mixer/ALCdevice.h"
#include "os/wasapi/AudioClient.h"

// A byte ring; one byte always stays free, so a full ring and an empty one differ.
class RingBuffer {
  public:
    explicit RingBuffer(uint64_t size);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;
    uint32_t Available();
    uint32_t Read(void* destination, uint32_t n);
    // Copies what fits of n bytes, in whole units of the given size: a unit that does not fit is dropped whole.
    uint32_t Write(const void* source, uint32_t n, uint32_t unit = 1);

  private:
    HostMutex m_lock;
    uint8_t* m_data;
    uint64_t m_size;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
};

class ALCdevice_capture_wasapi : public ALCdevice_struct {
  public:
    explicit ALCdevice_capture_wasapi(IMMDevice* endpoint) : m_endpoint(endpoint) {}
    ~ALCdevice_capture_wasapi() override;
    void CaptureOpen(uint32_t frequency, uint32_t samples) override;
    void CaptureCloseStream() override;
    void CaptureStart() override { m_recording.store(1, std::memory_order_relaxed); }
    void CaptureStop() override { m_recording.store(0, std::memory_order_relaxed); }
    uint32_t CaptureSamples(void* destination, uint32_t count) override;
    uint32_t CaptureAvailable() override;
    bool IsOpen() const { return m_ring && m_captureClient && m_audioClient; }

  private:
    static uint32_t CaptureThread(void* device);
    HostThread m_thread;
    RingBuffer* m_ring = nullptr;
    IMMDevice* m_endpoint;
    IAudioCaptureClient* m_captureClient = nullptr;
    IAudioClient* m_audioClient = nullptr;
    uint32_t m_streamFrequency = 16000;
    uint32_t m_streamChannels = 0;
    uint32_t m_streamBits = 0;
    std::atomic<uint8_t> m_recording{0};
    uint8_t m_packet[8192];
    int16_t m_output[2048];
};

// Converts a packet of the stream format into 16-bit mono at 16000 Hz (at most 2048 samples); -1 for a format it
// does not handle (logged).
int32_t CaptureDevice_ConvertPacket(const uint8_t* packet, uint32_t frames, uint32_t channels, uint32_t bits,
                                    uint32_t frequency, int16_t* out);

// The NUL-separated list of capture endpoint names (ended by an empty name), rebuilt by every call.
const char* EnumerateCaptureDevices();
ALCdevice_struct* OpenCaptureDeviceByName(const char* name);
