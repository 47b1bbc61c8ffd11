/*
 * Runs a thread that mixes a block of updateSize frames whenever the steady clock says one is due.
 * The mix buffer stays with the device: the first run of the thread allocates it, later runs reuse
 * it and the destructor frees it.
 */
#include "audio/library/mixer/NullDevice.h"

#include "audio/library/mixer/ALFormat.h"
#include "audio/library/mixer/AudioMixer.h"

ALCdevice_null::~ALCdevice_null() {
    // The thread writes into m_mixBuffer until it returns, so the join comes before the free.
    m_thread.Join();
    Host_Free(m_mixBuffer);
}

void ALCdevice_null::StartMixThread() {
    HostThread thread(MixThread, this);
    m_thread.Swap(thread);
}

void ALCdevice_null::StopMixThread() { m_thread.Join(); }

uint32_t ALCdevice_null::MixThread(void* argument) {
    auto* device = static_cast<ALCdevice_null*>(argument);
    const size_t bytes = size_t(FormatChannels(device->alFormat)) * FormatBytesPerSample(device->alFormat) *
                         device->updateSize;
    if (device->m_mixBuffer == nullptr) device->m_mixBuffer = Host_Alloc(bytes);
    int64_t t0 = SteadyClock_NowNs();
    const double blockSeconds = double(device->updateSize) / double(device->frequency);
    // Whole microseconds per block, as the clock origin moves by them.
    const int64_t blockStepNs = int64_t(blockSeconds * 1000000.0) * 1000;
    while (!device->m_thread.StopRequested()) {
        int64_t due = int64_t(double(SteadyClock_NowNs() - t0) / 1e9 * double(device->frequency));
        if (due >= int64_t(device->updateSize)) {
            do {
                Mixer_MixBlock(device, device->m_mixBuffer, device->updateSize);
                Mixer_AdvanceSources(device, device->updateSize);
                // Moving the origin by whole blocks keeps the remainder: with updateSize 1024 and
                // 2500 frames due, two blocks are mixed and about 452 frames still count next
                // time.
                t0 += blockStepNs;
                due -= device->updateSize;
            } while (due >= int64_t(device->updateSize) && !device->m_thread.StopRequested());
        } else {
            HostThread::Sleep(1);
        }
    }
    return 0;
}
