// The device base of the audio core: the output format, the speaker layout the spatialiser builds for it, and the
// operations each kind of device (null, WASAPI-shaped output, capture) fills in. The base does nothing.
#pragma once

#include <cstdint>

class ALCdevice_struct {
  public:
    ALCdevice_struct();
    virtual ~ALCdevice_struct() = default;
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    // Replaces the channel map by the output order of the quad, 5.1, 6.1 and 7.1 formats.
    virtual void SetChannelOrder();
    virtual void Open(const char*) {}
    virtual void StopStream() {}
    virtual void StartStream() {}
    virtual void StartMixThread() {}
    virtual void StopMixThread() {}
    virtual void CaptureOpen(uint32_t, uint32_t) {}
    virtual void CaptureCloseStream() {}
    virtual void CaptureStart() {}
    virtual void CaptureStop() {}
    virtual uint32_t CaptureSamples(void*, uint32_t) { return 0; }
    virtual uint32_t CaptureAvailable() { return 0; }

    uint32_t alFormat = 0x1103;
    uint32_t frequency = 48000;
    uint32_t updateSize = 1600;  // frames per block of the null device
    uint32_t listenerMask = 1;
    uint32_t channelCount = 2;
    float speakerMatrix[9][9] = {};
    uint32_t channelMap[9] = {};
    float panningTable[512][9] = {};
    uint8_t firstBlock;  // a device opened after a device change synchronises its first block
};

// Waits for and skips the time that passed while no device played (the first block after a device change).
void SyncFirstBlock(ALCdevice_struct* device, uint32_t frames);
