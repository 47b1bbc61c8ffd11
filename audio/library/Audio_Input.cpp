// Audio inputs: the capture devices the core offers, opened as active inputs under handles, started and stopped,
// and read as 16-bit mono samples at 16 kHz.
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/library/ZQAL.h"
#include "audio/library/mixer/AL.h"

namespace {

constexpr uint32_t kCaptureRate = 16000;
// At two bytes a sample this makes 64000 bytes.
constexpr int32_t kCaptureBufferSamples = 32000;  // two seconds
constexpr uint32_t kBytesPerSample = 2;

// An entry joins the map only after its device has opened and leaves when the input is stopped, so
// the number of entries is the number of active inputs.
struct AudioInput {
    std::string name;
    ALCdevice_struct* device = nullptr;
    uint8_t capturing = 0;
};

std::vector<std::string> s_deviceNames;
std::unordered_map<uint32_t, AudioInput> s_inputs;
std::deque<uint32_t> s_releasedHandles;
uint32_t s_nextHandle = 0;

ZQAL_Result NullParameter() { return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "A given parameter was nullptr\n"); }
ZQAL_Result NoActiveInput() {
    return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Handle did not map to an active audio input\n");
}

uint32_t RefreshDeviceNames() {
    const char* list = zqalcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    if (list == nullptr) {
        s_deviceNames.clear();
        return 0;
    }
    std::vector<std::string> names;
    // The list is a run of zero-terminated names closed by an empty one. For "Mic" and "Line" the
    // pointer moves 4 bytes, then 5, and lands on the final zero.
    for (const char* p = list; *p; p += names.back().size() + 1) names.emplace_back(p);
    // Replaced only when the names differ: ZQAL_InputGetInfo hands out pointers into these
    // strings, and an unchanged list keeps them valid.
    if (names != s_deviceNames) s_deviceNames = std::move(names);
    return uint32_t(s_deviceNames.size());
}

// Released handles are used again, the longest released first. After starts that gave 0 and 1,
// stopping 0 makes the next new input 0 again, not 2.
uint32_t AcquireHandle() {
    if (!s_releasedHandles.empty()) {
        const uint32_t h = s_releasedHandles.front();
        s_releasedHandles.pop_front();
        return h;
    }
    return s_nextHandle++;
}

bool StartCapture(AudioInput& in) {
    if (in.device == nullptr) {
        Host_Log(2, "Error: Unable to capture from audio input device '%s'\n", in.name.c_str());
        return false;
    }
    zqalcCaptureStart(in.device);
    in.capturing = 1;
    return true;
}

// Null stands for an unknown handle as well as for an input that is not capturing. The pointer
// holds until the entry is erased, since adding others does not move it.
AudioInput* Capturing(uint32_t handle) {
    auto it = s_inputs.find(handle);
    return it != s_inputs.end() && it->second.capturing ? &it->second : nullptr;
}

}  // namespace

ZQAL_Result ZQAL_InputGetCount(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    *out = RefreshDeviceNames();
    return ZQAL_OK;
}

ZQAL_Result ZQAL_InputGetInfo(int32_t index, const char** out) {
    if (out == nullptr) return NullParameter();
    // The sign is tested before the cast. The list is read afresh here, so an index is judged
    // against the devices present now and may name another device than in an earlier call.
    if (index < 0 || uint32_t(index) >= RefreshDeviceNames())
        return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Index did not map to an existing audio input device\n");
    *out = s_deviceNames[size_t(index)].c_str();
    return ZQAL_OK;
}

ZQAL_Result ZQAL_InputStart(int32_t index, uint32_t* outHandle) {
    if (outHandle == nullptr) return NullParameter();
    if (index < 0 || uint32_t(index) >= RefreshDeviceNames())
        return ZQAL_SetLastError(ZQAL_INVALID_HANDLE, "Index does not map to an existing audio input device\n");
    const std::string& name = s_deviceNames[size_t(index)];
    uint32_t handle = 0;
    AudioInput* input = nullptr;
    // Searched by name because the index of a device can change as devices come and go.
    for (auto& [h, in] : s_inputs)
        if (in.name == name) handle = h, input = &in;
    if (input == nullptr) {
        handle = AcquireHandle();
        AudioInput in;
        in.name = name;
        in.device = zqalcCaptureOpenDevice(name.c_str(), kCaptureRate, AL_FORMAT_MONO16, kCaptureBufferSamples);
        if (in.device == nullptr) {
            Host_Log(2, "Error: Unable to open audio input device '%s'\n", name.c_str());
            // Gives the number back, so a failed open does not use up a handle.
            s_releasedHandles.push_back(handle);
            return ZQAL_SetLastError(ZQAL_FAILED, "Failed to open audio input device\n");
        }
        input = &(s_inputs[handle] = std::move(in));
    }
    if (input->capturing) return ZQAL_SetLastError(ZQAL_INVALID_OPERATION, "Audio input device is already active\n");
    if (!StartCapture(*input)) return ZQAL_SetLastError(ZQAL_FAILED, "Failed to start audio input device\n");
    *outHandle = handle;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_InputStop(uint32_t handle) {
    AudioInput* in = Capturing(handle);
    if (in == nullptr) {
        auto it = s_inputs.find(handle);
        Host_Log(2, "Error: Audio input device '%s' is not currently capturing\n",
                 it == s_inputs.end() ? "" : it->second.name.c_str());
        return ZQAL_SetLastError(ZQAL_FAILED, "Failed to close audio input device\n");
    }
    // Stop and close come before the erase, which destroys the entry this pointer refers to. Once
    // released, the handle may be given to another device, so the caller must drop it.
    zqalcCaptureStop(in->device);
    zqalcCaptureCloseDevice(in->device);
    s_inputs.erase(handle);
    s_releasedHandles.push_back(handle);
    return ZQAL_OK;
}

ZQAL_Result ZQAL_InputGetActiveCount(uint32_t* out) {
    if (out == nullptr) return NullParameter();
    *out = uint32_t(s_inputs.size());
    return ZQAL_OK;
}

ZQAL_Result ZQAL_InputGetActiveHandle(uint32_t position, uint32_t* outHandle) {
    if (outHandle == nullptr) return NullParameter();
    // The map has no order, so an input's position is the number of smaller handles. With handles
    // 0, 2 and 5, position 1 finds 2, which has one handle below it; position 3 matches none and
    // fails.
    for (const auto& [h, in] : s_inputs) {
        uint32_t below = 0;
        for (const auto& [other, unused] : s_inputs) below += other < h;
        if (below == position) {
            *outHandle = h;
            return ZQAL_OK;
        }
    }
    return NoActiveInput();
}

ZQAL_Result ZQAL_InputGetAvailable(uint32_t handle, uint32_t* outBytes) {
    if (outBytes == nullptr) return NullParameter();
    AudioInput* in = Capturing(handle);
    if (in == nullptr) return NoActiveInput();
    int32_t samples = 0;
    // The core counts samples while the caller gets bytes: 480 waiting samples are reported as
    // 960.
    zqalcGetIntegerv(in->device, ALC_CAPTURE_SAMPLES, 1, &samples);
    *outBytes = uint32_t(samples > 0 ? samples : 0) * kBytesPerSample;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_InputRead(uint32_t handle, uint8_t* buffer, int32_t bytes) {
    if (buffer == nullptr) return NullParameter();
    // Must precede the cast to unsigned below, which would turn a negative size into a huge one.
    if (bytes < 0)
        return ZQAL_SetLastError(ZQAL_OUT_OF_RANGE, "Requested audio input data size cannot be less than 0\n");
    if (bytes % 2 != 0)
        return ZQAL_SetLastError(ZQAL_OUT_OF_RANGE, "Requested audio input data size must be a multiple of 2\n");
    AudioInput* in = Capturing(handle);
    if (in == nullptr) return NoActiveInput();
    // Converts back to samples, 960 bytes to 480. Ask for no more than ZQAL_InputGetAvailable
    // reports, as the capture call rejects a larger request.
    zqalcCaptureSamples(in->device, buffer, uint32_t(bytes) / kBytesPerSample);
    return ZQAL_OK;
}

// Closes every open device before the entries go, then starts numbering from 0 again, so handles
// from before this call must not be used afterwards.
void Audio_InputQuit() {
    for (auto& [h, in] : s_inputs) {
        if (in.capturing) zqalcCaptureStop(in.device);
        zqalcCaptureCloseDevice(in.device);
    }
    s_inputs.clear();
    s_releasedHandles.clear();
    s_nextHandle = 0;
}
