/*
 * Backs the multimedia device and audio client interfaces with SDL audio devices. A caller goes
 * from CoCreateInstance to an Enumerator, then an Endpoint, whose Activate makes an
 * AudioClientImpl; Initialize opens the SDL device, and only then does GetService hand out the
 * render or capture object. Those two objects hold no stream data: they forward to the audio
 * client, whose ring and packet queue are shared with SDL's audio thread under m_lock. Separate
 * process-wide state counts the users of SDL's audio subsystem and lists the notification clients,
 * each under its own mutex. Objects start with one reference, which belongs to whoever receives
 * the pointer.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "os/user32/Utf16.h"
#include "os/wasapi/AudioClient.h"
#include "os/wasapi/MMDeviceAPI.h"

const PROPERTYKEY PKEY_Device_FriendlyName = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};
const PROPERTYKEY PKEY_AudioEndpoint_Disable_SysFx = {
    {0x1DA5D803, 0xD492, 0x4EDD, {0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F, 0x0E}}, 5};
const PROPERTYKEY PKEY_AudioEngine_DeviceFormat = {
    {0xF19F064D, 0x082C, 0x4E27, {0xBC, 0x73, 0x68, 0x82, 0xA1, 0xBB, 0x8E, 0x4C}}, 0};
const CLSID CLSID_MMDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
const IID IID_IMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
const IID IID_IMMNotificationClient = {0x7991EEC9, 0x7E89, 0x4D85, {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
const IID IID_IAudioClient = {0x1CB9AD4C, 0xDBFA, 0x4C32, {0xB1, 0x78, 0xC2, 0xF5, 0x68, 0xA7, 0x03, 0xB2}};
const IID IID_IAudioRenderClient = {0xF294ACFC, 0x3146, 0x4483, {0xA7, 0xBF, 0xAD, 0xDC, 0xA7, 0xC2, 0x60, 0xE2}};
const IID IID_IAudioCaptureClient = {0xC8ADBD64, 0xE71E, 0x48A0, {0xA4, 0xDE, 0x18, 0x5C, 0x39, 0x5C, 0xD3, 0x17}};
const GUID KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// The first field is the plain format tag, 3 as in WAVE_FORMAT_IEEE_FLOAT, so the tagged and the
// extensible form name the same encoding.
const GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

namespace {

constexpr REFERENCE_TIME kDefaultPeriod = 100000;  // 10 ms
// Only reported by GetDevicePeriod. Initialize ignores the periodicity asked for and runs each
// stream at kDefaultPeriod.
constexpr REFERENCE_TIME kMinimumPeriod = 30000;   // 3 ms
// NotifyDefaultRenderChanged passes the same id that the default render endpoint returns from
// GetId, so a listener can compare the two.
const char16_t kRenderDefaultId[] = u"{render}.default";

// SDL's audio subsystem is held by every live audio client (and briefly by enumeration). When the last one goes it
// stays up, because stopping it waits for the driver's device-watching thread (ALSA's sleeps 100 ms between looks):
// a device that fails to open, or the enumeration before an open, would otherwise stall the caller each time. A
// later acquire starts it afresh when SDL_AUDIODRIVER names another driver than the one it was started with.
std::mutex s_subsystemLock;
// SDL counts its own starts of the subsystem. While there are users its count equals this one;
// while the subsystem lingers this is 0 and SDL's is 1.
int s_subsystemUsers = 0;
bool s_subsystemLingers = false;  // up with no user, holding one start of its own
std::string s_subsystemDriver;    // SDL_AUDIODRIVER when it was started

std::string RequestedAudioDriver() {
    const char* name = std::getenv("SDL_AUDIODRIVER");
    return name ? name : "";
}

// Each success must be paired with one AudioSubsystemRelease; after a failure there is nothing to
// release. Example: the first acquire gives 1 user and 1 SDL start, its release leaves 0 users and
// that start lingering, and the next acquire with the same driver takes the start over without
// calling SDL.
bool AudioSubsystemAcquire() {
    std::lock_guard<std::mutex> hold(s_subsystemLock);
    const std::string driver = RequestedAudioDriver();
    if (s_subsystemLingers) {
        s_subsystemLingers = false;
        if (driver == s_subsystemDriver) {
            ++s_subsystemUsers;
            return true;
        }
        // Gives back the lingering start, SDL's last one, so that the init below really starts the
        // subsystem again and picks up the new driver name.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    // Only the first user records the driver: for later users SDL_InitSubSystem merely raises a
    // count and the running driver stays as it is.
    if (s_subsystemUsers++ == 0) s_subsystemDriver = driver;
    return true;
}

void AudioSubsystemRelease() {
    std::lock_guard<std::mutex> hold(s_subsystemLock);
    // The last user's SDL start is kept, not given back, and becomes the lingering one. Earlier
    // releases return theirs, which only lowers SDL's count.
    if (--s_subsystemUsers == 0) s_subsystemLingers = true;
    else SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Returns a zero-terminated copy that the receiver frees with CoTaskMemFree, or null when the
// allocation fails. The extra element in the size is the terminator.
LPWSTR CopyWide(const std::u16string& s) {
    auto* out = static_cast<char16_t*>(CoTaskMemAlloc((s.size() + 1) * sizeof(char16_t)));
    if (out) {
        std::memcpy(out, s.data(), s.size() * sizeof(char16_t));
        out[s.size()] = 0;
    }
    return out;
}

std::mutex s_clientsLock;
// Pointers are stored without AddRef, so being registered does not keep a client alive.
std::vector<IMMNotificationClient*> s_clients;

void NotifyDefaultRenderChanged() {
    std::vector<IMMNotificationClient*> clients;
    {
        // The list is copied so that the callbacks run without the lock. A client may then
        // register or unregister from inside its callback without deadlocking on this
        // non-recursive mutex.
        std::lock_guard<std::mutex> hold(s_clientsLock);
        clients = s_clients;
    }
    for (IMMNotificationClient* c : clients) c->OnDefaultDeviceChanged(eRender, eConsole, kRenderDefaultId);
}

// Reference counting and QueryInterface for one interface over IUnknown.
template <typename Interface> class ComObject : public Interface {
  public:
    // Answers E_NOINTERFACE for every id, even the object's own interface. Other interfaces are
    // reached through Activate and GetService instead.
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // The result of the atomic decrement is kept in a local because the object may be gone
        // afterwards; reading m_refs again could touch freed memory.
        const ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }

  protected:
    // Starts at 1, so code that makes an object passes that reference on without calling AddRef.
    std::atomic<ULONG> m_refs{1};
};

class PropertyStore : public ComObject<IPropertyStore> {
  public:
    explicit PropertyStore(std::u16string name) : m_name(std::move(name)) {}
    HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        PropVariantInit(value);
        // Keys other than the friendly name succeed with a VT_EMPTY value, so callers must look at
        // vt before using pwszVal.
        if (!(key == PKEY_Device_FriendlyName)) return S_OK;
        value->vt = VT_LPWSTR;
        // The string is a fresh copy owned by the value; PropVariantClear frees it.
        value->pwszVal = CopyWide(m_name);
        return value->pwszVal ? S_OK : E_OUTOFMEMORY;
    }

  private:
    std::u16string m_name;
};

// Sample layout of a stream. The defaults are also the mix format used when SDL can't describe the
// device.
struct Format {
    uint32_t frequency = 48000;
    uint32_t channels = 2;
    uint32_t bits = 32;
    bool isFloat = true;
    // A frame is one sample for every channel: 2 channels of 32 bits give 2 * 32 / 8 = 8 bytes.
    uint32_t FrameBytes() const { return channels * bits / 8; }
};

// Speaker positions by channel count. Counts without a case, such as 3 and 5, give 0, which
// assigns no positions. Six channels use the back pair, while seven use the side pair with a back
// centre.
uint32_t ChannelMask(uint32_t channels) {
    switch (channels) {
    case 1: return SPEAKER_FRONT_CENTER;
    case 2: return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    case 4: return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    case 6:
        return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY |
               SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    case 7:
        return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY |
               SPEAKER_BACK_CENTER | SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT;
    case 8:
        return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY |
               SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT | SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT;
    default: return 0;
    }
}

// Builds the extensible form in CoTaskMemAlloc memory, null on failure. Format is the first
// member, so the returned pointer is also the address of the allocation and can be passed to
// CoTaskMemFree.
WAVEFORMATEX* MakeWaveFormat(const Format& f) {
    auto* w = static_cast<WAVEFORMATEXTENSIBLE*>(CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
    if (w == nullptr) return nullptr;
    std::memset(w, 0, sizeof *w);
    w->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    w->Format.nChannels = uint16_t(f.channels);
    w->Format.nSamplesPerSec = f.frequency;
    w->Format.wBitsPerSample = uint16_t(f.bits);
    w->Format.nBlockAlign = uint16_t(f.FrameBytes());
    // For the default format this is 48000 * 8 = 384000 bytes per second.
    w->Format.nAvgBytesPerSec = f.frequency * f.FrameBytes();
    // cbSize counts only the bytes that follow the WAVEFORMATEX part, not the whole structure.
    w->Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    w->wValidBitsPerSample = uint16_t(f.bits);
    w->dwChannelMask = ChannelMask(f.channels);
    w->SubFormat = f.isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    return &w->Format;
}

// The layout of a wave format the clients can stream: 1..8 channels of 8- or 16-bit integers or 32-bit floats.
bool ParseWaveFormat(const WAVEFORMATEX* w, Format* out) {
    // The channel and rate limits are checked before anything is computed from them. With at least
    // one channel and 8 bits, FrameBytes is at least 1, so the divisions by it elsewhere can't
    // divide by zero.
    if (w == nullptr || w->nChannels < 1 || w->nChannels > 8 || w->nSamplesPerSec < 1000 ||
        w->nSamplesPerSec > 384000)
        return false;
    bool isFloat;
    if (w->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        const auto* x = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(w);
        if (x->SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)
            isFloat = true;
        else if (x->SubFormat == KSDATAFORMAT_SUBTYPE_PCM)
            isFloat = false;
        else
            return false;
    } else if (w->wFormatTag == WAVE_FORMAT_IEEE_FLOAT || w->wFormatTag == WAVE_FORMAT_PCM) {
        isFloat = w->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    } else {
        return false;
    }
    // Floats must be 32 bits and integers 8 or 16, so 24-bit and 32-bit integer formats are
    // refused. The output is written only after this last check, which leaves the caller's Format
    // untouched on failure.
    if (isFloat ? w->wBitsPerSample != 32 : (w->wBitsPerSample != 8 && w->wBitsPerSample != 16)) return false;
    *out = {w->nSamplesPerSec, w->nChannels, w->wBitsPerSample, isFloat};
    return true;
}

class AudioClientImpl;

// Holds a reference on the audio client, so the device and the ring stay alive until this object
// is released, even if the caller releases the client first. The bodies stand after
// AudioClientImpl because they need its full definition.
class RenderClientImpl : public ComObject<IAudioRenderClient> {
  public:
    explicit RenderClientImpl(AudioClientImpl* client);
    ~RenderClientImpl() override;
    HRESULT GetBuffer(uint32_t frames, uint8_t** data) override;
    HRESULT ReleaseBuffer(uint32_t frames, uint32_t flags) override;

  private:
    AudioClientImpl* m_client;
};

class CaptureClientImpl : public ComObject<IAudioCaptureClient> {
  public:
    explicit CaptureClientImpl(AudioClientImpl* client);
    ~CaptureClientImpl() override;
    HRESULT GetBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags, uint64_t* devicePosition,
                      uint64_t* counterPosition) override;
    HRESULT ReleaseBuffer(uint32_t frames) override;
    HRESULT GetNextPacketSize(uint32_t* frames) override;

  private:
    AudioClientImpl* m_client;
};

// One stream on one SDL device, either render or capture for its whole life. Render uses m_ring
// with m_readFrame and m_queuedFrames; capture uses m_packets and m_current.
class AudioClientImpl : public ComObject<IAudioClient> {
  public:
    AudioClientImpl(std::string deviceName, bool capture) : m_name(std::move(deviceName)), m_capture(capture) {
        // A failure is only remembered here, since a constructor returns no result; Initialize
        // reports it as AUDCLNT_E_DEVICE_INVALIDATED.
        m_haveSubsystem = AudioSubsystemAcquire();
    }
    ~AudioClientImpl() override {
        // Closing comes first: it ends the callbacks, which use this object's members, and it must
        // happen while the audio subsystem is still held.
        if (m_device) SDL_CloseAudioDevice(m_device);
        if (m_haveSubsystem) AudioSubsystemRelease();
    }

    // Opens the device paused, so no callback runs before Start. The stream flags, periodicity and
    // session are ignored: an event is signalled whenever SetEventHandle has supplied one.
    HRESULT Initialize(uint32_t shareMode, uint32_t, REFERENCE_TIME duration, REFERENCE_TIME,
                       const WAVEFORMATEX* format, const GUID*) override {
        if (m_device) return AUDCLNT_E_ALREADY_INITIALIZED;
        if (shareMode != AUDCLNT_SHAREMODE_SHARED) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        if (!ParseWaveFormat(format, &m_format)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        if (!m_haveSubsystem) return AUDCLNT_E_DEVICE_INVALIDATED;
        // Times are in 100-ns units, so frames are rate * time / 10000000: 48000 * 100000 /
        // 10000000 = 480. The 64-bit product is needed, as 4800000000 doesn't fit in 32 bits.
        m_periodFrames = std::max<uint32_t>(1, uint32_t(uint64_t(m_format.frequency) * kDefaultPeriod / 10000000));
        const uint64_t durationFrames = duration > 0 ? uint64_t(duration) * m_format.frequency / 10000000 : 0;
        // Render gets at least two periods, so one can be filled while another plays; capture gets
        // at least one. At 48000 Hz a duration of 0 gives 960 frames for render and 480 for
        // capture. The size is never 0, which the ring's modulo relies on.
        m_bufferFrames = uint32_t(std::max<uint64_t>(durationFrames, m_capture ? m_periodFrames : 2 * m_periodFrames));
        SDL_AudioSpec want{}, have{};
        want.freq = int(m_format.frequency);
        want.channels = uint8_t(m_format.channels);
        want.format = m_format.isFloat ? AUDIO_F32SYS : (m_format.bits == 16 ? AUDIO_S16SYS : AUDIO_U8);
        want.samples = uint16_t(std::min<uint32_t>(m_periodFrames, 32768));
        want.callback = m_capture ? CaptureCallback : RenderCallback;
        want.userdata = this;
        // An empty name selects SDL's default device. The final 0 allows no change of format, so
        // SDL converts and the callbacks see exactly m_format.
        m_device = SDL_OpenAudioDevice(m_name.empty() ? nullptr : m_name.c_str(), m_capture ? 1 : 0, &want, &have, 0);
        if (m_device == 0) return AUDCLNT_E_DEVICE_INVALIDATED;
        // Filling the ring after the open is in time only because SDL opens devices paused and
        // RenderCallback can't run yet.
        m_ring.assign(size_t(m_bufferFrames) * m_format.FrameBytes(), 0);
        return S_OK;
    }
    HRESULT GetBufferSize(uint32_t* frames) override {
        if (frames == nullptr) return E_POINTER;
        if (!m_device) return AUDCLNT_E_NOT_INITIALIZED;
        *frames = m_bufferFrames;
        return S_OK;
    }
    HRESULT GetStreamLatency(REFERENCE_TIME* latency) override {
        if (latency == nullptr) return E_POINTER;
        *latency = kDefaultPeriod;
        return S_OK;
    }
    // For rendering this is the number of frames still waiting to play; the buffer size less this
    // is what RenderGetBuffer will grant. It is also where a lost device is noticed, so the loss
    // surfaces only when a caller asks.
    HRESULT GetCurrentPadding(uint32_t* frames) override {
        if (frames == nullptr) return E_POINTER;
        if (!m_device) return AUDCLNT_E_NOT_INITIALIZED;
        // A paused device reports another status, so a stopped one on a started stream means that
        // the device was lost.
        if (m_started && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED) {
            // The exchange lets just one call send the notice, however many callers poll
            // afterwards. It is sent before m_lock is taken, so a listener may call back into this
            // client.
            if (!m_lost.exchange(true) && !m_capture) NotifyDefaultRenderChanged();
            return AUDCLNT_E_DEVICE_INVALIDATED;
        }
        std::lock_guard<std::mutex> hold(m_lock);
        *frames = m_queuedFrames;
        return S_OK;
    }
    HRESULT IsFormatSupported(uint32_t shareMode, const WAVEFORMATEX* format, WAVEFORMATEX** closest) override {
        // Cleared before any other check, so the caller finds null there on every path that offers
        // no alternative.
        if (closest) *closest = nullptr;
        if (format == nullptr) return E_POINTER;
        Format f;
        if (shareMode == AUDCLNT_SHAREMODE_SHARED && ParseWaveFormat(format, &f)) return S_OK;
        // An alternative is offered only for shared mode and only when there is somewhere to put
        // it. It is the same format that GetMixFormat reports, and the caller frees it.
        if (shareMode != AUDCLNT_SHAREMODE_SHARED || closest == nullptr) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        *closest = MakeWaveFormat(MixFormat());
        return S_FALSE;
    }
    HRESULT GetMixFormat(WAVEFORMATEX** format) override {
        if (format == nullptr) return E_POINTER;
        *format = MakeWaveFormat(MixFormat());
        return *format ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) override {
        if (defaultPeriod) *defaultPeriod = kDefaultPeriod;
        if (minimumPeriod) *minimumPeriod = kMinimumPeriod;
        return S_OK;
    }
    HRESULT Start() override {
        if (!m_device) return AUDCLNT_E_NOT_INITIALIZED;
        // Set before the device runs, while Stop clears it after pausing, so the flag covers the
        // whole time the device can be playing.
        m_started = true;
        SDL_PauseAudioDevice(m_device, 0);
        return S_OK;
    }
    // Queued frames and waiting packets are kept and carry on at the next Start; Reset is what
    // discards them.
    HRESULT Stop() override {
        if (!m_device) return AUDCLNT_E_NOT_INITIALIZED;
        SDL_PauseAudioDevice(m_device, 1);
        m_started = false;
        return S_OK;
    }
    // Empties both directions without touching the device. m_current is left alone, so a packet
    // already handed to a capture reader stays readable.
    HRESULT Reset() override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_queuedFrames = m_readFrame = 0;
        m_packets.clear();
        return S_OK;
    }
    HRESULT SetEventHandle(HANDLE event) override {
        if (event == nullptr) return E_INVALIDARG;
        // The callbacks read m_event on SDL's thread under the same lock. The handle is stored as
        // given, without a duplicate.
        std::lock_guard<std::mutex> hold(m_lock);
        m_event = event;
        return S_OK;
    }
    // Needs a successful Initialize and a service that matches the direction of the stream. Each
    // call makes a new object, and the caller owns its one reference.
    HRESULT GetService(REFIID iid, void** service) override {
        if (service == nullptr) return E_POINTER;
        *service = nullptr;
        if (!m_device) return AUDCLNT_E_NOT_INITIALIZED;
        if (iid == IID_IAudioRenderClient && !m_capture) {
            *service = static_cast<IAudioRenderClient*>(new RenderClientImpl(this));
            return S_OK;
        }
        if (iid == IID_IAudioCaptureClient && m_capture) {
            *service = static_cast<IAudioCaptureClient*>(new CaptureClientImpl(this));
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    // Render side.
    HRESULT RenderGetBuffer(uint32_t frames, uint8_t** data) {
        if (data == nullptr) return E_POINTER;
        std::lock_guard<std::mutex> hold(m_lock);
        // m_queuedFrames never exceeds m_bufferFrames, so the subtraction can't wrap. With 960
        // frames of buffer and 480 queued, a request for 480 passes and one for 481 fails.
        if (frames > m_bufferFrames - m_queuedFrames) return AUDCLNT_E_BUFFER_TOO_LARGE;
        m_staging.resize(size_t(frames) * m_format.FrameBytes());
        *data = m_staging.data();
        return S_OK;
    }
    // Copies the staged frames behind those already queued; until then the audio thread can't see
    // them. Fewer frames than were requested may be released, and 0 queues nothing.
    HRESULT RenderReleaseBuffer(uint32_t frames, uint32_t flags) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (size_t(frames) * m_format.FrameBytes() > m_staging.size()) return AUDCLNT_E_INVALID_SIZE;
        const uint32_t frameBytes = m_format.FrameBytes();
        // Unsigned 8-bit samples rest at the midpoint 0x80; 16-bit integers and floats rest at
        // zero bytes.
        const uint8_t silence = m_format.bits == 8 ? 0x80 : 0;
        for (uint32_t i = 0; i < frames; ++i) {
            // The write position is derived from the read position and the fill. With a ring of
            // 960, reading at 720 and 480 queued, the first new frame goes to (720 + 480) % 960 =
            // 240.
            const uint32_t at = (m_readFrame + m_queuedFrames + i) % m_bufferFrames;
            uint8_t* dst = m_ring.data() + size_t(at) * frameBytes;
            if (flags & AUDCLNT_BUFFERFLAGS_SILENT)
                std::memset(dst, silence, frameBytes);
            else
                std::memcpy(dst, m_staging.data() + size_t(i) * frameBytes, frameBytes);
        }
        m_queuedFrames += frames;
        return S_OK;
    }

    // Capture side.
    uint32_t NextPacketFrames() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_packets.empty() ? 0 : uint32_t(m_packets.front().size() / m_format.FrameBytes());
    }
    HRESULT CaptureGetBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags) {
        if (data == nullptr || frames == nullptr || flags == nullptr) return E_POINTER;
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_packets.empty()) {
            *data = nullptr;
            *frames = 0;
            *flags = 0;
            return S_OK;  // AUDCLNT_S_BUFFER_EMPTY shape: nothing waiting
        }
        // The packet is moved out of the queue so that CaptureCallback, which drops old packets
        // when the queue is full, can't free memory the reader is using. It stays valid until the
        // next packet is taken.
        m_current = std::move(m_packets.front());
        m_packets.pop_front();
        *data = m_current.data();
        *frames = uint32_t(m_current.size() / m_format.FrameBytes());
        *flags = 0;
        return S_OK;
    }

  private:
    // The mix format is 32-bit float throughout; only the rate and channel count come from SDL's
    // default device, and each keeps its default when SDL reports nothing usable.
    Format MixFormat() const {
        Format f;
        SDL_AudioSpec spec{};
        char* name = nullptr;
        if (m_haveSubsystem && SDL_GetDefaultAudioInfo(&name, &spec, m_capture ? 1 : 0) == 0) {
            if (spec.freq > 0) f.frequency = uint32_t(spec.freq);
            if (spec.channels >= 1 && spec.channels <= 8) f.channels = spec.channels;
            // SDL allocates the name for the caller, so it is freed though it isn't used.
            SDL_free(name);
        }
        return f;
    }

    // Runs on SDL's audio thread and must fill all of stream. If 480 frames are wanted and 300 are
    // queued, it copies 300 and writes silence for the other 180.
    static void RenderCallback(void* user, Uint8* stream, int length) {
        auto* self = static_cast<AudioClientImpl*>(user);
        HANDLE event;
        {
            std::lock_guard<std::mutex> hold(self->m_lock);
            const uint32_t frameBytes = self->m_format.FrameBytes();
            const uint32_t wanted = uint32_t(length) / frameBytes;
            const uint32_t n = std::min(wanted, self->m_queuedFrames);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t at = (self->m_readFrame + i) % self->m_bufferFrames;
                std::memcpy(stream + size_t(i) * frameBytes, self->m_ring.data() + size_t(at) * frameBytes, frameBytes);
            }
            self->m_readFrame = (self->m_readFrame + n) % self->m_bufferFrames;
            // The read position and the count move by the same n, which leaves the write position
            // worked out in RenderReleaseBuffer unchanged.
            self->m_queuedFrames -= n;
            // Running dry plays silence; nothing queued later is lost.
            std::memset(stream + size_t(n) * frameBytes, self->m_format.bits == 8 ? 0x80 : 0,
                        size_t(length) - size_t(n) * frameBytes);
            event = self->m_event;
        }
        // Signalled after the lock is dropped, so the thread it wakes doesn't at once block on
        // m_lock. It fires even when the ring ran dry, which keeps an event-driven writer going.
        if (event) SetEvent(event);
    }

    static void CaptureCallback(void* user, Uint8* stream, int length) {
        auto* self = static_cast<AudioClientImpl*>(user);
        HANDLE event;
        {
            std::lock_guard<std::mutex> hold(self->m_lock);
            // SDL owns stream only during the callback, so the samples are copied.
            self->m_packets.emplace_back(stream, stream + length);
            size_t frames = 0;
            // The sum is in bytes and becomes frames on the next line. With a buffer of 960 frames
            // and packets of 480, a third packet makes 1440 and the oldest is dropped, leaving
            // 960. The newest packet is kept even if it alone exceeds the buffer.
            for (auto& p : self->m_packets) frames += p.size();
            frames /= self->m_format.FrameBytes();
            // The endpoint buffer holds bufferFrames; a reader that falls behind loses the oldest packets.
            while (frames > self->m_bufferFrames && self->m_packets.size() > 1) {
                frames -= self->m_packets.front().size() / self->m_format.FrameBytes();
                self->m_packets.pop_front();
            }
            event = self->m_event;
        }
        if (event) SetEvent(event);
    }

    std::string m_name;
    bool m_capture;
    bool m_haveSubsystem = false;
    SDL_AudioDeviceID m_device = 0;
    Format m_format;
    uint32_t m_periodFrames = 0;
    uint32_t m_bufferFrames = 0;
    // Atomic because GetCurrentPadding reads it without taking m_lock.
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_lost{false};
    std::mutex m_lock;  // between the SDL audio thread and the client's callers
    HANDLE m_event = nullptr;
    std::vector<uint8_t> m_ring;
    // Ring index of the oldest queued frame, always below m_bufferFrames once the device is open.
    uint32_t m_readFrame = 0;
    uint32_t m_queuedFrames = 0;
    std::vector<uint8_t> m_staging;
    std::deque<std::vector<uint8_t>> m_packets;
    // The packet last handed to the capture reader, no longer part of the queue.
    std::vector<uint8_t> m_current;
};

RenderClientImpl::RenderClientImpl(AudioClientImpl* client) : m_client(client) { m_client->AddRef(); }
RenderClientImpl::~RenderClientImpl() { m_client->Release(); }
HRESULT RenderClientImpl::GetBuffer(uint32_t frames, uint8_t** data) { return m_client->RenderGetBuffer(frames, data); }
HRESULT RenderClientImpl::ReleaseBuffer(uint32_t frames, uint32_t flags) {
    return m_client->RenderReleaseBuffer(frames, flags);
}

CaptureClientImpl::CaptureClientImpl(AudioClientImpl* client) : m_client(client) { m_client->AddRef(); }
CaptureClientImpl::~CaptureClientImpl() { m_client->Release(); }
HRESULT CaptureClientImpl::GetBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags, uint64_t* devicePosition,
                                     uint64_t* counterPosition) {
    // No positions are tracked, so both read as 0 when asked for.
    if (devicePosition) *devicePosition = 0;
    if (counterPosition) *counterPosition = 0;
    return m_client->CaptureGetBuffer(data, frames, flags);
}
// Nothing to do: CaptureGetBuffer has already taken the packet off the queue, and its memory is
// reused when the next one is taken.
HRESULT CaptureClientImpl::ReleaseBuffer(uint32_t) { return S_OK; }
HRESULT CaptureClientImpl::GetNextPacketSize(uint32_t* frames) {
    if (frames == nullptr) return E_POINTER;
    *frames = m_client->NextPacketFrames();
    return S_OK;
}

// Describes a device by name without opening it. An empty m_sdlName stands for SDL's default
// device of that direction.
class Endpoint : public ComObject<IMMDevice> {
  public:
    Endpoint(std::u16string id, std::string sdlName, std::string friendlyName, bool capture)
        : m_id(std::move(id)), m_sdlName(std::move(sdlName)), m_friendly(std::move(friendlyName)),
          m_capture(capture) {}
    HRESULT Activate(REFIID iid, uint32_t, void*, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IAudioClient)) return E_NOINTERFACE;
        // Activation succeeds even if the audio subsystem can't start; the client's Initialize
        // then fails.
        auto* client = new AudioClientImpl(m_sdlName, m_capture);
        *object = static_cast<IAudioClient*>(client);
        return S_OK;
    }
    HRESULT OpenPropertyStore(uint32_t, IPropertyStore** store) override {
        if (store == nullptr) return E_POINTER;
        *store = new PropertyStore(Utf16_FromUtf8(m_friendly.c_str()));
        return S_OK;
    }
    HRESULT GetId(LPWSTR* id) override {
        if (id == nullptr) return E_POINTER;
        *id = CopyWide(m_id);
        return *id ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetState(uint32_t* state) override {
        if (state == nullptr) return E_POINTER;
        *state = DEVICE_STATE_ACTIVE;
        return S_OK;
    }

  private:
    std::u16string m_id;
    std::string m_sdlName;
    std::string m_friendly;
    bool m_capture;
};

class Collection : public ComObject<IMMDeviceCollection> {
  public:
    ~Collection() override {
        for (IMMDevice* d : m_devices) d->Release();
    }
    // Takes over the caller's reference, which the destructor releases. Item adds one for its
    // receiver, so a device can outlive the collection.
    void Add(IMMDevice* d) { m_devices.push_back(d); }
    HRESULT GetCount(uint32_t* count) override {
        if (count == nullptr) return E_POINTER;
        *count = uint32_t(m_devices.size());
        return S_OK;
    }
    HRESULT Item(uint32_t index, IMMDevice** device) override {
        if (device == nullptr) return E_POINTER;
        if (index >= m_devices.size()) return E_INVALIDARG;
        *device = m_devices[index];
        (*device)->AddRef();
        return S_OK;
    }

  private:
    std::vector<IMMDevice*> m_devices;
};

class Enumerator : public ComObject<IMMDeviceEnumerator> {
  public:
    HRESULT EnumAudioEndpoints(EDataFlow flow, uint32_t, IMMDeviceCollection** devices) override {
        if (devices == nullptr) return E_POINTER;
        auto* list = new Collection();
        if (AudioSubsystemAcquire()) {
            for (int capture = 0; capture < 2; ++capture) {
                // Index 0 lists outputs and 1 lists inputs, as SDL's iscapture argument has it;
                // eAll takes both, outputs first.
                if ((capture ? eCapture : eRender) != flow && flow != eAll) continue;
                const int n = SDL_GetNumAudioDevices(capture);
                for (int i = 0; i < n; ++i) {
                    const char* name = SDL_GetAudioDeviceName(i, capture);
                    if (name == nullptr) continue;
                    // The index keeps devices of equal name apart, as in {capture}.0.Mic and
                    // {capture}.1.Mic. It is the place in this listing, so an id can change when
                    // devices come or go.
                    std::string id = std::string(capture ? "{capture}." : "{render}.") + std::to_string(i) + "." + name;
                    list->Add(new Endpoint(Utf16_FromUtf8(id.c_str()), name, name, capture != 0));
                }
            }
            AudioSubsystemRelease();
        }
        *devices = list;
        // Without an audio driver the result is an empty collection, not an error.
        return S_OK;
    }
    HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole, IMMDevice** device) override {
        if (device == nullptr) return E_POINTER;
        *device = nullptr;
        if (flow != eRender && flow != eCapture) return E_INVALIDARG;
        // No endpoint when SDL has no audio driver to open one with.
        if (!AudioSubsystemAcquire()) return E_NOTFOUND;
        // The acquire was only a test. The subsystem stays up after this release, so a client made
        // next doesn't pay for another start.
        AudioSubsystemRelease();
        if (flow == eRender)
            *device = new Endpoint(kRenderDefaultId, "", "Default output", false);
        else
            *device = new Endpoint(u"{capture}.default", "", "Default input", true);
        return S_OK;
    }
    HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        if (client == nullptr) return E_POINTER;
        std::lock_guard<std::mutex> hold(s_clientsLock);
        // A client registered twice is listed and notified twice, and each unregister removes one
        // entry.
        s_clients.push_back(client);
        return S_OK;
    }
    HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        std::lock_guard<std::mutex> hold(s_clientsLock);
        auto it = std::find(s_clients.begin(), s_clients.end(), client);
        if (it == s_clients.end()) return E_NOTFOUND;
        s_clients.erase(it);
        return S_OK;
    }
};

}  // namespace

HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize() {}

// The enumerator is the one class on offer. The output pointer is null on every failure past the
// first check.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown*, uint32_t, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(clsid == CLSID_MMDeviceEnumerator)) return HRESULT(0x80040154u);  // REGDB_E_CLASSNOTREG
    if (!(iid == IID_IMMDeviceEnumerator)) return E_NOINTERFACE;
    *object = static_cast<IMMDeviceEnumerator*>(new Enumerator());
    return S_OK;
}

// A size of 0 becomes 1, so null means only that memory ran out. The block comes from SDL's
// allocator and must go back through CoTaskMemFree, not free or delete.
void* CoTaskMemAlloc(size_t size) { return SDL_malloc(size ? size : 1); }
void CoTaskMemFree(void* pointer) { SDL_free(pointer); }

void PropVariantInit(PROPVARIANT* value) {
    if (value) *value = {VT_EMPTY, nullptr};
}

HRESULT PropVariantClear(PROPVARIANT* value) {
    if (value == nullptr) return E_POINTER;
    // Only strings own memory here. Resetting the value afterwards makes a second clear harmless,
    // because it then finds VT_EMPTY.
    if (value->vt == VT_LPWSTR) CoTaskMemFree(value->pwszVal);
    PropVariantInit(value);
    return S_OK;
}
