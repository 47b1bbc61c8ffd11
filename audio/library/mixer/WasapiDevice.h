// The WASAPI output device: renders into the default render endpoint in shared, event-driven mode, filling the
// free part of the endpoint buffer whenever its event fires. Its render state is process-wide (one such device at
// a time). The initialiser registers a notification client whose default-endpoint and format notices raise the
// device-change flag.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "audio/library/HostServices.h"
#include "audio/library/mixer/ALCdevice.h"
#include "os/wasapi/AudioClient.h"

class ALCdevice_wasapi : public ALCdevice_struct {
  public:
    ~ALCdevice_wasapi() override;
    void Open(const char* name) override;
    void StopStream() override;
    void StartStream() override;
    void StartMixThread() override;
    void StopMixThread() override;

    // Mixes one block of frames into the endpoint's buffer. A mix format whose channel count has no speaker
    // layout (3 or 5 channels) is mixed as mono, while the endpoint still takes frames of its own width: every
    // mono sample then goes to each of its channels, so that the whole block reaches every speaker.
    void RenderBlock(uint8_t* data, uint32_t frames);

    uint32_t endpointChannels = 2;  // channels of the endpoint's frames (the mix format's)

  private:
    static uint32_t RenderThread(void* device);
    HostThread m_thread;
    std::vector<uint8_t> m_monoBlock;  // the mono mix of a block before it is spread; sized at the open
};

// The endpoint notification client: only the render flow's console default and the tracked endpoint's format
// properties signal a device change.
class NotificationClient : public IMMNotificationClient {
  public:
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
    HRESULT OnDeviceStateChanged(LPCWSTR, uint32_t) override { return S_OK; }
    HRESULT OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) override;
    HRESULT OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override;

    void SetTrackedId(const char16_t* id);
    std::u16string TrackedId();

  private:
    std::atomic<ULONG> m_refs{1};
    HostMutex* m_idLock = nullptr;  // made on first use: the host's mutexes exist only once installed
    std::u16string m_id;
};

// The process-wide state of the WASAPI output, made on first use.
class WASAPIInitialiser {
  public:
    WASAPIInitialiser();
    ~WASAPIInitialiser();
    static WASAPIInitialiser& Get();

    IAudioClient* audioClient = nullptr;
    IAudioRenderClient* renderClient = nullptr;
    HANDLE bufferEvent = nullptr;
    uint32_t bufferFrames = 0;
    IMMDeviceEnumerator* enumerator = nullptr;
    NotificationClient* notificationClient = nullptr;
    std::atomic<uint32_t> activationState{0};  // 2 activating, 4 activated
};

// The AL format of a mix format (float, 16- or 8-bit by channel count; other widths give stereo float).
uint32_t WasapiDevice_FormatFromMixFormat(const WAVEFORMATEX* format);
