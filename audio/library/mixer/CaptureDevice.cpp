/*
 * Lists the active capture endpoints, opens one by its listed name and moves its audio through a
 * worker thread into a ring that callers drain. A listing has to come before an open, because the
 * open searches the names and the endpoint collection that the listing left in the two file-level
 * variables. Opening starts both the stream and the thread; the start call merely sets a flag that
 * lets the endpoint's samples through. The thread polls for packets, converts each one and writes
 * the result to the ring, whose lock keeps it apart from the reader. Closing stops the stream,
 * joins the thread and only then releases the interfaces.
 */
#include "audio/library/mixer/CaptureDevice.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "audio/library/mixer/AL.h"
#include "os/user32/Utf16.h"

namespace {

constexpr uint32_t kOutputFrequency = 16000;
// The converter is not told how long its output array is and stops by this number alone, so it
// must not exceed the length of the device's m_output, also 2048.
constexpr uint32_t kMaxOutput = 2048;
constexpr uint32_t kNameListBytes = 1024;

char s_names[kNameListBytes];
// Kept from the last listing, so that an open can fetch its endpoint from it; null until a listing
// has succeeded.
IMMDeviceCollection* s_collection = nullptr;

}  // namespace

// ---- ring

RingBuffer::RingBuffer(uint64_t size) : m_data(static_cast<uint8_t*>(Host_Alloc(size))), m_size(m_data ? size : 0) {}
RingBuffer::~RingBuffer() { Host_Free(m_data); }

namespace {

// Bytes written and not yet read; counted in 64 bits, as a write index behind the read index (the writer has
// wrapped round) would otherwise wrap the difference at 2^32 rather than at the ring's size.
uint32_t Waiting(uint64_t write, uint64_t read, uint64_t size) { return uint32_t((write + size - read) % size); }

}  // namespace

uint32_t RingBuffer::Available() {
    HostMutexLock hold(m_lock);
    // A ring whose allocation failed has size 0, and the remainder taken in Waiting would divide
    // by it.
    if (m_size == 0) return 0;
    return Waiting(m_write, m_read, m_size);
}

uint32_t RingBuffer::Read(void* destination, uint32_t n) {
    const uint32_t waiting = Available();
    HostMutexLock hold(m_lock);
    const uint32_t count = std::min(n, waiting);
    auto* out = static_cast<uint8_t*>(destination);
    // Takes at most two passes: up to the end of the storage, then on from its start. With size
    // 10, read index 8 and 5 bytes to take, the chunks are 2 and 3 and the index ends at 3.
    for (uint32_t done = 0; done < count;) {
        const uint32_t chunk = std::min<uint32_t>(count - done, uint32_t(m_size - m_read));
        std::memcpy(out + done, m_data + m_read, chunk);
        m_read = uint32_t((m_read + chunk) % m_size);
        done += chunk;
    }
    return count;
}

uint32_t RingBuffer::Write(const void* source, uint32_t n, uint32_t unit) {
    HostMutexLock hold(m_lock);
    if (m_size == 0) return 0;
    const uint32_t waiting = Waiting(m_write, m_read, m_size);
    // Keeping one byte free means equal indices can only mean empty. A 64000-byte ring therefore
    // takes 63999 bytes at most, which a unit of 2 trims to 63998, or 31999 samples.
    uint32_t count = std::min<uint32_t>(n, uint32_t(m_size - 1 - waiting));
    if (unit > 1) count -= count % unit;
    auto* in = static_cast<const uint8_t*>(source);
    for (uint32_t done = 0; done < count;) {
        const uint32_t chunk = std::min<uint32_t>(count - done, uint32_t(m_size - m_write));
        std::memcpy(m_data + m_write, in + done, chunk);
        m_write = uint32_t((m_write + chunk) % m_size);
        done += chunk;
    }
    return count;
}

// ---- conversion

int32_t CaptureDevice_ConvertPacket(const uint8_t* packet, uint32_t frames, uint32_t channels, uint32_t bits,
                                    uint32_t frequency, int16_t* out) {
    // 16-bit mono already has the output's sample layout and is copied unchanged; frames past the
    // output limit are left out.
    if (channels == 1 && bits == 16) {
        const uint32_t n = std::min(frames, kMaxOutput);
        std::memcpy(out, packet, size_t(n) * 2);
        return int32_t(n);
    }
    if ((channels == 1 || channels == 2) && bits == 32) {
        // The ratio of input to output rate, with 14 fractional bits. 48000 Hz gives 3.0, stored
        // as 49152, so frames 0, 3, 6 and so on are taken and a 480-frame packet yields 160
        // samples.
        const uint32_t step = uint32_t(double(frequency) / kOutputFrequency * 16384.0);
        uint64_t position = 0;  // 18.14 fixed point, in frames
        uint32_t made = 0;
        while ((position >> 14) < frames && made < kMaxOutput) {
            float sample[2];
            std::memcpy(sample, packet + size_t(position >> 14) * channels * 4, channels * 4);
            // Stereo is scaled to the 16-bit range here and averaged into one value; mono is
            // scaled on the next line, so both reach the clamp in the same range.
            const float v = channels == 1 ? sample[0] : (sample[0] * 32767.0f + sample[1] * 32767.0f) * 0.5f;
            const float scaled = channels == 1 ? v * 32767.0f : v;
            // Clamping comes before the cast because converting an out-of-range float to int16_t
            // is undefined. A NaN fails both comparisons and its own equality test, and becomes 0.
            out[made++] = scaled >= 32767.0f ? 32767 : scaled <= -32768.0f ? -32768 : scaled == scaled ? int16_t(scaled) : 0;
            // The position moves by the step's whole part: no interpolation.
            position += uint64_t(step >> 14) << 14;
            // Below 16000 Hz the whole part of the step is 0, and without this advance the loop
            // would repeat the first frame until the output was full.
            if ((step >> 14) == 0) position += 1 << 14;
        }
        return int32_t(made);
    }
    Host_Log(2, "Unhandled input format : %d channels, %d bits per sample\n", int(channels), int(bits));
    return -1;
}

// ---- device

ALCdevice_capture_wasapi::~ALCdevice_capture_wasapi() {
    // Closing joins the capture thread, which writes to the ring, so the ring may be deleted only
    // after it.
    CaptureCloseStream();
    delete m_ring;
    m_thread.Join();
}

void ALCdevice_capture_wasapi::CaptureOpen(uint32_t frequency, uint32_t samples) {
    // Closing a device clears its endpoint, so a device that was closed cannot be opened a second
    // time.
    if (m_endpoint == nullptr) return;
    HRESULT hr = m_endpoint->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&m_audioClient));
    if (FAILED(hr)) return Host_Log(2, "m_pDevice->Activate failed with return 0x%08x\n", unsigned(hr));
    WAVEFORMATEXTENSIBLE want{};
    want.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    want.Format.nChannels = 1;
    want.Format.nSamplesPerSec = frequency;
    want.Format.wBitsPerSample = 32;
    want.Format.nBlockAlign = 4;
    want.Format.nAvgBytesPerSec = frequency * 4;
    want.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    want.wValidBitsPerSample = 32;
    want.dwChannelMask = SPEAKER_FRONT_CENTER;
    want.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    m_streamFrequency = frequency;
    m_streamChannels = 1;
    m_streamBits = 32;
    // REFERENCE_TIME counts units of 100 ns. The division is in whole seconds: 32000 samples at
    // 16000 Hz give 2 s, or 20000000 units, while a request shorter than a second gives 0.
    const REFERENCE_TIME duration = REFERENCE_TIME(frequency ? samples / frequency : 0) * 10000000;
    WAVEFORMATEX* closest = nullptr;
    hr = m_audioClient->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &want.Format, &closest);
    if (FAILED(hr)) return Host_Log(2, "m_pAudioClient->IsFormatSupported failed with return 0x%08x\n", unsigned(hr));
    const WAVEFORMATEX* use = &want.Format;
    // In shared mode the call can succeed without accepting the wanted format and hand back its
    // nearest match instead. The stream fields must then follow that match, as the thread sizes
    // and converts packets by them.
    if (closest) {
        use = closest;
        m_streamFrequency = closest->nSamplesPerSec;
        m_streamChannels = closest->nChannels;
        m_streamBits = closest->wBitsPerSample;
    }
    Host_Log(4, "Using audio input with stream format: %d Hz - %d channel(s) - %d bits/sample\n",
             int(use->nSamplesPerSec), int(use->nChannels), int(use->wBitsPerSample));
    hr = m_audioClient->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, duration, 0, use, nullptr);
    if (SUCCEEDED(hr)) {
        hr = m_audioClient->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&m_captureClient));
        if (FAILED(hr)) {
            Host_Log(2, "m_pAudioClient->GetService failed with return 0x%08x\n", unsigned(hr));
        } else {
            m_audioClient->Start();
            // The thread uses the ring and the capture client from its first packet on, so both
            // are set before it is created. The size is in bytes, two for each sample.
            m_ring = new RingBuffer(uint64_t(samples) * 2);
            HostThread thread(CaptureThread, this);
            m_thread.Swap(thread);
        }
    }
    // Freed only now because the format passed to Initialize may be this very block; a null
    // pointer is accepted.
    CoTaskMemFree(closest);
}

void ALCdevice_capture_wasapi::CaptureCloseStream() {
    if (m_audioClient) {
        const HRESULT hr = m_audioClient->Stop();
        if (FAILED(hr)) Host_Log(2, "m_pAudioClient->Stop failed with return 0x%08x\n", unsigned(hr));
    }
    // The thread calls into the capture client, so it has to end before the interfaces are
    // released. The ring is left alone, and samples already in it can still be read after the
    // close.
    m_thread.Join();
    if (m_endpoint) m_endpoint->Release();
    if (m_audioClient) m_audioClient->Release();
    if (m_captureClient) m_captureClient->Release();
    // Cleared so that a second close releases nothing twice: stopping a capture closes the stream,
    // and the destructor closes it again.
    m_endpoint = nullptr;
    m_audioClient = nullptr;
    m_captureClient = nullptr;
}

uint32_t ALCdevice_capture_wasapi::CaptureSamples(void* destination, uint32_t count) {
    if (m_ring == nullptr || destination == nullptr) return 0;
    return m_ring->Read(destination, count * 2);
}

// The ring counts bytes and a sample has two of them.
uint32_t ALCdevice_capture_wasapi::CaptureAvailable() { return m_ring ? m_ring->Available() / 2 : 0; }

uint32_t ALCdevice_capture_wasapi::CaptureThread(void* argument) {
    auto* d = static_cast<ALCdevice_capture_wasapi*>(argument);
    while (!d->m_thread.StopRequested()) {
        uint32_t n = 0;
        HRESULT hr = d->m_captureClient->GetNextPacketSize(&n);
        if (FAILED(hr)) Host_Log(2, "m_captureClient->GetNextPacketSize failed : 0x%08x\n", unsigned(hr));
        // Drains all packets that are queued before sleeping, as several may have arrived since
        // the last poll.
        while (SUCCEEDED(hr) && n > 0) {
            uint8_t* data = nullptr;
            uint32_t frames = 0, flags = 0;
            hr = d->m_captureClient->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
            bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
            if (FAILED(hr)) {
                Host_Log(2, "m_captureClient->GetBuffer failed to read data : 0x%08x\n", unsigned(hr));
                silent = true;
            } else if (frames != n) {
                Host_Log(2, "m_captureClient->GetBuffer returning pNumFramesToRead not as expected (%d != %d)\n",
                         int(frames), int(n));
                // The count actually delivered replaces the announced one, since the same n sizes
                // the copy and is handed back to ReleaseBuffer.
                n = frames;
            }
            // A stereo frame of 32-bit samples has 8 bytes, so the scratch holds 1024 of them.
            // Zero channels or fewer than 8 bits would give 0, which the next step must not divide
            // by.
            const size_t frameBytes = size_t(d->m_streamBits / 8) * d->m_streamChannels;
            // Frames beyond the 8192-byte scratch are cut.
            const uint32_t fit = frameBytes ? uint32_t(std::min<size_t>(n, sizeof d->m_packet / frameBytes)) : 0;
            // The recording flag only decides whether the endpoint's samples are copied in;
            // packets are fetched and released either way, which keeps the endpoint's buffer from
            // filling up.
            if (!silent && data && d->m_recording.load(std::memory_order_relaxed))
                std::memcpy(d->m_packet, data, fit * frameBytes);
            else
                std::memset(d->m_packet, 0, std::min<size_t>(size_t(n) * 4, sizeof d->m_packet));
            const int32_t made = CaptureDevice_ConvertPacket(d->m_packet, fit, d->m_streamChannels, d->m_streamBits,
                                                             d->m_streamFrequency, d->m_output);
            // Whole samples only: half of one would shift every later sample by a byte.
            if (made > 0 && d->m_ring) d->m_ring->Write(d->m_output, uint32_t(made) * 2, 2);
            // Releases the whole packet even if the scratch held only part of it, because WASAPI
            // takes back either all the frames it handed out or none.
            hr = d->m_captureClient->ReleaseBuffer(n);
            if (FAILED(hr)) Host_Log(2, "m_captureClient->ReleaseBuffer failed to release data : 0x%08x\n", unsigned(hr));
            hr = d->m_captureClient->GetNextPacketSize(&n);
            if (FAILED(hr)) Host_Log(2, "m_captureClient->GetNextPacketSize failed : 0x%08x\n", unsigned(hr));
        }
        // The stream was initialized without event callbacks, so new packets have to be polled
        // for.
        HostThread::Sleep(10);
    }
    return 0;
}

// ---- listing and opening

const char* EnumerateCaptureDevices() {
    std::memset(s_names, 0, sizeof s_names);
    IMMDeviceEnumerator* enumerator = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                  reinterpret_cast<void**>(&enumerator));
    if (FAILED(hr)) {
        Host_Log(2, "CoCreateInstance failed with return 0x%08x\n", unsigned(hr));
        return s_names;
    }
    // Dropped before the new query, so that a failed one leaves no stale collection for an open to
    // use.
    if (s_collection) s_collection->Release();
    s_collection = nullptr;
    hr = enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &s_collection);
    enumerator->Release();
    if (FAILED(hr)) {
        Host_Log(2, "pEnumerator failed with return 0x%08x\n", unsigned(hr));
        return s_names;
    }
    uint32_t count = 0;
    hr = s_collection->GetCount(&count);
    if (FAILED(hr)) {
        Host_Log(2, "gpCaptureDevice->GetCount has failed with return 0x%08x\n", unsigned(hr));
        return s_names;
    }
    size_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        IMMDevice* endpoint = nullptr;
        hr = s_collection->Item(i, &endpoint);
        if (FAILED(hr)) {
            Host_Log(2, "g_pCaptureDeviceCollection->Item %d failed with return 0x%08x\n", int(i), unsigned(hr));
            continue;
        }
        LPWSTR id = nullptr;
        hr = endpoint->GetId(&id);
        if (FAILED(hr)) {
            Host_Log(2, "pEndpoint->GetId %d failed with return 0x%08x\n", int(i), unsigned(hr));
            endpoint->Release();
            continue;
        }
        // The endpoint's id serves as its name unless a friendly name can be read below.
        std::string name = Utf16_ToUtf8(id);
        IPropertyStore* store = nullptr;
        if (SUCCEEDED(endpoint->OpenPropertyStore(STGM_READ, &store))) {
            PROPVARIANT value;
            PropVariantInit(&value);
            if (SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &value)) && value.vt == VT_LPWSTR)
                name = Utf16_ToUtf8(value.pwszVal);
            // This frees the string inside the value, so the name has to be converted before it.
            PropVariantClear(&value);
            store->Release();
        }
        CoTaskMemFree(id);
        endpoint->Release();
        // The list ends with an empty name, so each name needs its NUL and one byte must stay for the end.
        if (used + name.size() + 1 >= sizeof s_names) {
            Host_Log(2, "out of space for device string %d\n", int(i));
            return s_names;
        }
        std::memcpy(s_names + used, name.c_str(), name.size() + 1);
        used += name.size() + 1;
    }
    return s_names;
}

ALCdevice_struct* OpenCaptureDeviceByName(const char* name) {
    int32_t index = -1;
    if (name != nullptr) {
        int32_t i = 0;
        // Steps from name to name until the empty one; when two entries are equal, the first is
        // taken.
        for (const char* p = s_names; *p; p += std::strlen(p) + 1, ++i)
            if (std::strcmp(p, name) == 0) {
                index = i;
                break;
            }
    }
    if (index < 0 || s_collection == nullptr) {
        Host_Log(2, "could not find device %s\n", name ? name : "");
        return nullptr;
    }
    IMMDevice* endpoint = nullptr;
    if (FAILED(s_collection->Item(uint32_t(index), &endpoint))) {
        Host_Log(2, "g_pCaptureDeviceCollection->Item %d\n", int(index));
        return nullptr;
    }
    auto* device = new ALCdevice_capture_wasapi(endpoint);
    // Asks for two seconds of sound at 16000 Hz, which makes a ring of 64000 bytes.
    device->CaptureOpen(16000, 32000);
    // Opening reports failure only through the members it leaves null; deleting the device then
    // also releases the endpoint it was given.
    if (device->IsOpen()) return device;
    delete device;
    return nullptr;
}

// The unnamed arguments are ignored: the rate and buffer length are those fixed in
// OpenCaptureDeviceByName.
ALCdevice_struct* zqalcCaptureOpenDevice(const char* name, uint32_t, uint32_t, int32_t) {
    return OpenCaptureDeviceByName(name);
}

void zqalcCaptureStart(ALCdevice_struct* device) {
    if (device) device->CaptureStart();
}

// Besides clearing the flag, this ends the thread and gives up the endpoint. The device object
// itself lives on until zqalcCaptureCloseDevice deletes it.
bool zqalcCaptureStop(ALCdevice_struct* device) {
    if (device) {
        device->CaptureStop();
        device->CaptureCloseStream();
    }
    return true;
}

void zqalcCaptureCloseDevice(ALCdevice_struct* device) { delete device; }

uint32_t zqalcCaptureSamples(ALCdevice_struct* device, void* destination, uint32_t count) {
    return device ? device->CaptureSamples(destination, count) : 0;
}
