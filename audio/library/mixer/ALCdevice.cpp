/*
 * Opens and closes the output device and answers a few queries about it. zqalcOpenDevice takes a
 * WASAPI device through a fixed start sequence; when a step raises an error it tears that device
 * down and starts a null device instead, so the caller gets a device either way. Each device also
 * carries a channel map chosen by its output format, and a one-time flag with which SyncFirstBlock
 * advances the sources before the first block.
 */
#include "audio/library/mixer/ALCdevice.h"

#include "audio/library/HostServices.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"
#include "audio/library/mixer/AudioMixer.h"
#include "audio/library/mixer/CaptureDevice.h"
#include "audio/library/mixer/NullDevice.h"
#include "audio/library/mixer/Spatialise.h"
#include "audio/library/mixer/WasapiDevice.h"

ALCdevice_struct::ALCdevice_struct() : firstBlock(DeviceChange_IsPending() ? 0 : 1) {}

// Entry i of the map receives order[i]: for 6.1, entries 4, 5 and 6 become 6, 7 and 8. Formats
// outside the switch, such as stereo, leave the map untouched.
void ALCdevice_struct::SetChannelOrder() {
    static const uint32_t quad[] = {0, 1, 4, 5};
    static const uint32_t c51[] = {0, 1, 2, 3, 4, 5};
    static const uint32_t c61[] = {0, 1, 2, 3, 6, 7, 8};
    static const uint32_t c71[] = {0, 1, 2, 3, 4, 5, 7, 8};
    const uint32_t* order = nullptr;
    uint32_t n = 0;
    switch (alFormat) {
    case AL_FORMAT_QUAD8:
    case AL_FORMAT_QUAD16:
    case AL_FORMAT_QUAD32: order = quad, n = 4; break;
    case AL_FORMAT_51CHN8:
    case AL_FORMAT_51CHN16:
    case AL_FORMAT_51CHN32: order = c51, n = 6; break;
    case AL_FORMAT_61CHN8:
    case AL_FORMAT_61CHN16:
    case AL_FORMAT_61CHN32: order = c61, n = 7; break;
    case AL_FORMAT_71CHN8:
    case AL_FORMAT_71CHN16:
    case AL_FORMAT_71CHN32: order = c71, n = 8; break;
    default: return;
    }
    for (uint32_t i = 0; i < n; ++i) channelMap[i] = order[i];
}

void SyncFirstBlock(ALCdevice_struct* device, uint32_t frames) {
    if (!device->firstBlock) return;
    const uint32_t surplus = MixClock_WaitFrames(frames, device->frequency);
    // The flag is cleared whether or not there was a surplus, so later blocks return at the top.
    if (surplus > 0) Mixer_AdvanceSources(device, surplus);
    device->firstBlock = 0;
}

namespace {

// Open, speaker set-up, stream and mix thread; false at the first step that raised an error.
bool StartDevice(ALCdevice_struct* device, bool check) {
    // zqalGetError clears the code it reads, so each later test sees only errors raised since the
    // one before. With check false the errors stay unread and every step runs.
    device->Open("null");
    if (check && zqalGetError() != AL_NO_ERROR) return false;
    Device_SetupSpeakers(device);
    if (check && zqalGetError() != AL_NO_ERROR) return false;
    device->StartStream();
    if (check && zqalGetError() != AL_NO_ERROR) return false;
    device->StartMixThread();
    if (check && zqalGetError() != AL_NO_ERROR) return false;
    return true;
}

}  // namespace

ALCdevice_struct* zqalcOpenDevice() {
    ALCdevice_struct* device = new ALCdevice_wasapi();
    if (StartDevice(device, true)) return device;
    // The start may have failed at any step, so both stops run regardless, the mix thread first,
    // before the object goes away.
    device->StopMixThread();
    device->StopStream();
    delete device;
    Host_Log(3, "Warning: Could not initialize audio output device. Falling back to dummy device.\n");
    Host_Log(3, "Note: No audio will be heard.\n");
    device = new ALCdevice_null();
    // The result is ignored because there is no further device to fall back to.
    StartDevice(device, false);
    return device;
}

bool zqalcCloseDevice(ALCdevice_struct* device) {
    if (device == nullptr) return true;
    device->StopMixThread();
    device->StopStream();
    delete device;
    return true;
}

void zqalcGetIntegerv(ALCdevice_struct* device, uint32_t param, int32_t size, int32_t* out) {
    if (param == ALC_CAPTURE_SAMPLES) {
        // Without a device the count is 0; a null out or a size below 1 is ignored without a log
        // line.
        if (out != nullptr && size >= 1) out[0] = device ? int32_t(device->CaptureAvailable()) : 0;
        return;
    }
    Host_Log(1, "ZQOpenAl zqalcGetIntegerv currently does not support parameter %d\n", int(param));
}

const char* zqalcGetString(ALCdevice_struct* device, uint32_t param) {
    if (param == ALC_DEVICE_SPECIFIER) return device ? "ZQOpenAL Device" : nullptr;
    if (param == ALC_CAPTURE_DEVICE_SPECIFIER) {
        if (device == nullptr) return EnumerateCaptureDevices();
        Host_Log(1, "ZQOpenAl zqalcGetString currently does not support getting the name of a device\n");
        return nullptr;
    }
    return nullptr;
}
