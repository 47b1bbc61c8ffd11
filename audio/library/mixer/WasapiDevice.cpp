/*
 * Plays the mixer's output on the default render endpoint through one process-wide WASAPI state.
 * Opening a device fills that state with an audio client, an event and a render client; a thread
 * then waits on the event, mixes into the free part of the endpoint buffer and hands it back. The
 * thread reads the shared pointers without a lock or null check, so it must run after a successful
 * open and have ended before the stream is stopped, which releases them. Endpoint notices arrive
 * separately and do no more than update the tracked id and raise the device-change flag.
 */
#include "audio/library/mixer/WasapiDevice.h"

#include <cstring>

#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"
#include "audio/library/mixer/ALFormat.h"
#include "audio/library/mixer/AudioMixer.h"

namespace {

constexpr uint32_t kActivating = 2;
constexpr uint32_t kActivated = 4;
// Any key of this property set signals a change of the tracked endpoint.
const GUID kEndpointPropertySet = {0xE4870E26, 0x3CC5, 0x4CD2, {0xBA, 0x46, 0xCA, 0x0A, 0x9A, 0x70, 0xED, 0x04}};

// Takes the pointer by reference so that it is null afterwards, which makes a repeated release
// harmless.
template <typename T> void SafeRelease(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Works at whatever stage an open has reached, because each member is either null or owned. The
// enumerator and notification client stay, as the next open needs them.
void ReleaseRenderState(WASAPIInitialiser& w) {
    SafeRelease(w.renderClient);
    SafeRelease(w.audioClient);
    if (w.bufferEvent) CloseHandle(w.bufferEvent);
    w.bufferEvent = nullptr;
    w.bufferFrames = 0;
}

}  // namespace

// ---- notification client

HRESULT NotificationClient::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMMNotificationClient) {
        *object = static_cast<IMMNotificationClient*>(this);
        // By COM's rule the returned pointer carries its own reference, which the caller releases.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The count starts at 1 for the creator, so the object deletes itself when the last holder lets
// go. The result is kept in a local because the member can't be read after the delete.
ULONG NotificationClient::Release() {
    const ULONG n = --m_refs;
    if (n == 0) {
        delete m_idLock;
        delete this;
    }
    return n;
}

void NotificationClient::SetTrackedId(const char16_t* id) {
    if (m_idLock == nullptr) m_idLock = new HostMutex();
    HostMutexLock hold(*m_idLock);
    // Null is replaced first, since assigning a null pointer to a string is undefined.
    m_id = id ? id : u"";
}

std::u16string NotificationClient::TrackedId() {
    if (m_idLock == nullptr) return m_id;
    HostMutexLock hold(*m_idLock);
    return m_id;
}

HRESULT NotificationClient::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR id) {
    // Windows reports a change of default once per role; dropping the other roles keeps one change
    // from signalling several times.
    if (flow != eRender || role != eConsole) return S_OK;
    // Stored before the signal, so that later property notices are matched against the new
    // endpoint.
    SetTrackedId(id);
    DeviceChange_Signal();
    return S_OK;
}

HRESULT NotificationClient::OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) {
    // The null test must come first because a string is built from the id. The comparison is by
    // content, as the pointer belongs to the notice.
    if (id == nullptr || TrackedId() != std::u16string(id)) return S_OK;
    if (key == PKEY_AudioEndpoint_Disable_SysFx || key == PKEY_AudioEngine_DeviceFormat ||
        key.fmtid == kEndpointPropertySet)
        DeviceChange_Signal();
    return S_OK;
}

// ---- initialiser

WASAPIInitialiser::WASAPIInitialiser() {
    // A thread that already has COM initialised in the same mode gives S_FALSE, which passes. On
    // failure the enumerator stays null, and Open reports the error from that.
    if (FAILED(CoInitialize(nullptr))) return;
    notificationClient = new NotificationClient();
    // The current default's id is read through a short-lived enumerator before the callback is
    // registered, so it is in place when notices start to arrive.
    IMMDeviceEnumerator* temporary = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                   reinterpret_cast<void**>(&temporary)))) {
        IMMDevice* device = nullptr;
        if (SUCCEEDED(temporary->GetDefaultAudioEndpoint(eRender, eConsole, &device))) {
            LPWSTR id = nullptr;
            if (SUCCEEDED(device->GetId(&id))) notificationClient->SetTrackedId(id);
            CoTaskMemFree(id);
            device->Release();
        }
        temporary->Release();
    }
    if (SUCCEEDED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                   reinterpret_cast<void**>(&enumerator))))
        enumerator->RegisterEndpointNotificationCallback(notificationClient);
}

WASAPIInitialiser::~WASAPIInitialiser() {
    // The callback is unregistered while both objects still exist; after that the client's
    // creation reference can be dropped.
    if (enumerator) {
        enumerator->UnregisterEndpointNotificationCallback(notificationClient);
        SafeRelease(enumerator);
    }
    SafeRelease(notificationClient);
}

WASAPIInitialiser& WASAPIInitialiser::Get() {
    // Made on first use rather than before the program's main code, so programs that never open an output device
    // never start the platform's audio layer.
    static WASAPIInitialiser instance;
    return instance;
}

// ---- the device

uint32_t WasapiDevice_FormatFromMixFormat(const WAVEFORMATEX* f) {
    bool isFloat = f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    // An extensible format keeps its real sample type in SubFormat. The cast is valid just for
    // this tag, as the plain structure ends before that field.
    if (f->wFormatTag == WAVE_FORMAT_EXTENSIBLE)
        isFloat = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f)->SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    // The three tables share one column order, which the switch below relies on: stereo, quad,
    // 5.1, 6.1, 7.1, mono. A 16-bit mix of 6 channels takes column 2, AL_FORMAT_51CHN16; 3
    // channels fall to column 5, mono.
    static const uint32_t floats[] = {AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_QUAD32, AL_FORMAT_51CHN32,
                                      AL_FORMAT_61CHN32, AL_FORMAT_71CHN32, AL_FORMAT_MONO_FLOAT32};
    static const uint32_t ints16[] = {AL_FORMAT_STEREO16, AL_FORMAT_QUAD16, AL_FORMAT_51CHN16,
                                      AL_FORMAT_61CHN16, AL_FORMAT_71CHN16, AL_FORMAT_MONO16};
    static const uint32_t ints8[] = {AL_FORMAT_STEREO8, AL_FORMAT_QUAD8, AL_FORMAT_51CHN8,
                                     AL_FORMAT_61CHN8, AL_FORMAT_71CHN8, AL_FORMAT_MONO8};
    const uint32_t* row;
    if (isFloat)
        row = floats;
    else if (f->wBitsPerSample == 16)
        row = ints16;
    else if (f->wBitsPerSample == 8)
        row = ints8;
    else
        return AL_FORMAT_STEREO_FLOAT32;
    switch (f->nChannels) {
    case 2: return row[0];
    case 4: return row[1];
    case 6: return row[2];
    case 7: return row[3];
    case 8: return row[4];
    default: return row[5];
    }
}

// The thread holds a raw pointer to this device, so it must be finished before the members are
// destroyed.
ALCdevice_wasapi::~ALCdevice_wasapi() { m_thread.Join(); }

void ALCdevice_wasapi::Open(const char*) {
    WASAPIInitialiser& w = WASAPIInitialiser::Get();
    // Shared exit for failures. It leaves audioClient null, which makes StartStream and
    // StartMixThread do nothing afterwards.
    auto fail = [&w] {
        ReleaseRenderState(w);
        AL_SetError(zqalcGetCurrentContext(), AL_INVALID_VALUE);
    };
    w.activationState.store(kActivating);
    if (w.enumerator == nullptr) return fail();
    IMMDevice* endpoint = nullptr;
    if (FAILED(w.enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint))) return fail();
    const HRESULT activated =
        endpoint->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&w.audioClient));
    // Needed just for the activation, so it is released before the result is tested.
    endpoint->Release();
    if (FAILED(activated)) return fail();
    w.activationState.store(kActivated);

    WAVEFORMATEX* mix = nullptr;
    REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0;
    if (FAILED(w.audioClient->GetMixFormat(&mix))) return fail();
    // The calls depend on this order: buffer size, event and render client can be had only from an
    // initialised client. The outcome is carried in ok instead of returning, so that mix is freed
    // in one place.
    bool ok = SUCCEEDED(w.audioClient->GetDevicePeriod(&defaultPeriod, &minimumPeriod)) &&
              SUCCEEDED(w.audioClient->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                                  defaultPeriod, 0, mix, nullptr)) &&
              SUCCEEDED(w.audioClient->GetBufferSize(&w.bufferFrames));
    if (ok) {
        // Flags of 0 make an auto-reset event that starts unsignalled, so each wake-up of the
        // thread consumes its signal.
        w.bufferEvent = CreateEventExW(nullptr, nullptr, 0, EVENT_ALL_ACCESS);
        ok = w.bufferEvent != nullptr && SUCCEEDED(w.audioClient->SetEventHandle(w.bufferEvent)) &&
             SUCCEEDED(w.audioClient->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&w.renderClient)));
    }
    if (ok) {
        // Pre-fill the free part of the endpoint buffer with silence.
        uint32_t padding = 0;
        ok = SUCCEEDED(w.audioClient->GetCurrentPadding(&padding));
        const uint32_t n = ok ? w.bufferFrames - padding : 0;
        uint8_t* data = nullptr;
        if (ok && n > 0)
            ok = SUCCEEDED(w.renderClient->GetBuffer(n, &data)) &&
                 SUCCEEDED(w.renderClient->ReleaseBuffer(n, AUDCLNT_BUFFERFLAGS_SILENT));
    }
    if (ok) {
        frequency = mix->nSamplesPerSec;
        channelCount = endpointChannels = mix->nChannels;
        alFormat = WasapiDevice_FormatFromMixFormat(mix);
        // For a 3-channel float mix alFormat is mono while the endpoint keeps frames of 3 samples.
        // With a buffer of 480 frames the scratch is 480 * 4 = 1920 bytes.
        if (FormatChannels(alFormat) == 1 && endpointChannels > 1)
            m_monoBlock.assign(size_t(w.bufferFrames) * FormatBytesPerSample(alFormat), 0);
    }
    CoTaskMemFree(mix);
    if (!ok) return fail();
}

void ALCdevice_wasapi::StartStream() {
    WASAPIInitialiser& w = WASAPIInitialiser::Get();
    if (w.audioClient) w.audioClient->Start();
}

void ALCdevice_wasapi::StopStream() {
    WASAPIInitialiser& w = WASAPIInitialiser::Get();
    if (w.audioClient) w.audioClient->Stop();
    // The render state is process-wide; the next device opens its own.
    ReleaseRenderState(w);
}

void ALCdevice_wasapi::StartMixThread() {
    // After a failed open there is nothing to render into, and the thread would dereference null
    // pointers.
    if (WASAPIInitialiser::Get().audioClient == nullptr) return;
    HostThread thread(RenderThread, this);
    m_thread.Swap(thread);
}

void ALCdevice_wasapi::StopMixThread() { m_thread.Join(); }

void ALCdevice_wasapi::RenderBlock(uint8_t* data, uint32_t frames) {
    const uint32_t bytes = FormatBytesPerSample(alFormat);
    if (FormatChannels(alFormat) != 1 || endpointChannels <= 1) return Mixer_MixBlock(this, data, frames);
    // The scratch is sized at the open for the endpoint buffer, which no block exceeds. A block the mixer skips
    // is silence.
    const size_t monoBytes = size_t(frames) * bytes;
    if (m_monoBlock.size() < monoBytes) m_monoBlock.resize(monoBytes);
    // Unsigned 8-bit samples rest at 0x80; 16-bit and float samples rest at 0.
    std::memset(m_monoBlock.data(), bytes == 1 ? 0x80 : 0, monoBytes);
    Mixer_MixBlock(this, m_monoBlock.data(), frames);
    // With 3 channels of 4 bytes, frame 2 of the scratch (byte 8) is copied to bytes 24, 28 and 32
    // of the endpoint's block.
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < endpointChannels; ++c)
            std::memcpy(data + (size_t(f) * endpointChannels + c) * bytes, m_monoBlock.data() + size_t(f) * bytes,
                        bytes);
}

uint32_t ALCdevice_wasapi::RenderThread(void* argument) {
    auto* device = static_cast<ALCdevice_wasapi*>(argument);
    WASAPIInitialiser& w = WASAPIInitialiser::Get();
    while (!device->m_thread.StopRequested()) {
        // The time limit also bounds how long a stop request can go unnoticed if the event no
        // longer fires.
        WaitForSingleObject(w.bufferEvent, 2000);  // a timeout goes on like a signal
        uint32_t queued = 0;
        if (FAILED(w.audioClient->GetCurrentPadding(&queued))) return 0;
        if (queued == w.bufferFrames) continue;
        // A buffer of 1056 frames with 480 still queued leaves 576 to mix. A failed WASAPI call in
        // this loop ends the thread without a retry.
        const uint32_t n = w.bufferFrames - queued;
        uint8_t* data = nullptr;
        if (FAILED(w.renderClient->GetBuffer(n, &data))) return 0;
        if (data) {
            SyncFirstBlock(device, n);
            device->RenderBlock(data, n);
            Mixer_AdvanceSources(device, n);
        }
        // Must follow each successful GetBuffer with the same frame count, or the next GetBuffer
        // is refused.
        if (FAILED(w.renderClient->ReleaseBuffer(n, 0))) return 0;
    }
    return 0;
}
