#include "input/InputRecording.h"

#include <cstring>
#include <vector>

#include "input/InputHooks.h"
#include "input/InputState.h"
#include "os/kernel32/OS_File.h"

namespace {

FILE* g_file = nullptr;
bool g_playback = false;
bool g_record = false;

// One field of a raw frame: where it lives in the frame copy, its element size and count. The frame copy's
// integers are stored in the machine's order, which is little-endian on every platform this runs on.
struct Field {
    void* data;
    size_t element;
    size_t count;
};

template <size_t N>
void Fields(InputFrameState& f, Field (&out)[N]) {
    Field fields[] = {
        {&f.lastChar, 4, 1},
        {f.typedText, 4, kInputTextSize},
        {&f.lastKey, 4, 1},
        {&f.currentKey, 4, 1},
        {f.keyDown, 1, kInputKeyCount},
        {f.keyReleased, 1, kInputKeyCount},
        {f.keyPressed, 1, kInputKeyCount},
        {f.lastButton, 4, kInputDeviceCount},
        {f.mouseButton, 4, kInputDeviceCount},
        {f.buttonDown, 1, kInputDeviceCount * kInputButtonCount},
        {f.buttonReleased, 1, kInputDeviceCount * kInputButtonCount},
        {f.buttonPressed, 1, kInputDeviceCount * kInputButtonCount},
        {f.wheelUp, 1, kInputDeviceCount},
        {f.wheelDown, 1, kInputDeviceCount},
        {&f.cursorX, 4, 2},
        {&f.mouseX, 4, 1},
        {&f.mouseY, 4, 1},
    };
    static_assert(sizeof(fields) / sizeof(fields[0]) == N, "17 fields");
    std::memcpy(out, fields, sizeof fields);
}

static_assert(offsetof(InputFrameState, cursorY) == offsetof(InputFrameState, cursorX) + 4, "cursor x, y adjacent");

}  // namespace

size_t RawInputFrame_Read(FILE* file, InputFrameState* frame) {
    Field fields[17];
    Fields(*frame, fields);
    size_t total = 0;
    std::vector<uint8_t> bytes;
    for (const Field& field : fields) {
        bytes.resize(field.element * field.count);
        size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        total += got;
        std::memcpy(field.data, bytes.data(), got - got % field.element);
        if (got < bytes.size()) break;
    }
    return total;
}

void RawInputFrame_Encode(const InputFrameState& frame, uint8_t* out) {
    Field fields[17];
    Fields(const_cast<InputFrameState&>(frame), fields);
    for (const Field& field : fields) {
        std::memcpy(out, field.data, field.element * field.count);
        out += field.element * field.count;
    }
}

void InputRecording_Open() {
    InputRecording_Close();
    g_playback = g_InputHooks.playback;
    g_record = g_InputHooks.record && !g_playback;
    if ((!g_playback && !g_record) || g_InputHooks.recordFile.empty()) return;
    g_file = OS_FileOpen(g_InputHooks.recordFile.c_str(), g_playback ? "rb" : "w+b");
    if (g_file) std::setvbuf(g_file, nullptr, _IONBF, 0);
}

void InputRecording_Close() {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
    g_playback = g_record = false;
}

bool InputRecording_Playing() { return g_playback; }

bool InputRecording_Recording() { return g_record && g_file; }

void InputRecording_ReadFrame() {
    if (!g_file || std::feof(g_file) || std::ferror(g_file)) return;
    RawInputFrame_Read(g_file, &g_InputState.frame);
}

void InputRecording_WriteFrame() {
    if (!g_record || !g_file) return;
    uint8_t bytes[kRawInputFrameSize];
    RawInputFrame_Encode(g_InputState.frame, bytes);
    std::fwrite(bytes, 1, sizeof bytes, g_file);
    std::fflush(g_file);
}
