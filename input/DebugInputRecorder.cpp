#include "input/DebugInputRecorder.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "core/ConsoleOutput.h"
#include "Platform/MemoryManager.h"
#include "core/Random.h"
#include "ds/DSMap.h"
#include "input/InputHooks.h"
#include "input/InputState.h"
#include "io/File.h"
#include "io/FileSandbox.h"

namespace {

DebugInputRecorder g_recorder;

void PutWord(DebugInputBuffer* b, uint32_t v) {
    uint8_t w[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    if (b->position + 4 > b->bytes.size()) b->bytes.resize(b->position + 4);
    std::memcpy(b->bytes.data() + b->position, w, 4);
    b->position += 4;
}

void PutText(DebugInputBuffer* b, const std::string& text) {
    const size_t n = text.size() + 1;
    if (b->position + n > b->bytes.size()) b->bytes.resize(b->position + n);
    std::memcpy(b->bytes.data() + b->position, text.c_str(), n);
    b->position += n;
}

// A word at the position (0 past the end, the position then staying at the end).
uint32_t GetWord(DebugInputBuffer* b) {
    if (b->position + 4 > b->bytes.size()) {
        b->position = b->bytes.size();
        return 0;
    }
    const uint8_t* p = b->bytes.data() + b->position;
    b->position += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t GetInt(DebugInputBuffer* b) { return static_cast<int32_t>(GetWord(b)); }
uint8_t GetFlag(DebugInputBuffer* b) { return GetInt(b) > 0 ? 1 : 0; }

std::string GetText(DebugInputBuffer* b) {
    std::string s;
    while (b->position < b->bytes.size()) {
        char c = static_cast<char>(b->bytes[b->position++]);
        if (c == 0) break;
        s += c;
    }
    return s;
}

// The mouse devices a recording holds: none, device 0, or all ten.
int DeviceCount(int32_t flags) {
    if (flags & kDebugInput_AllDevices) return kInputDeviceCount;
    return (flags & kDebugInput_Mouse) ? 1 : 0;
}

}  // namespace

DebugInputRecorder* DebugInput_Recorder() { return &g_recorder; }

void DebugInput_Reset() {
    delete g_recorder.recordBuffer;
    delete g_recorder.playBuffer;
    g_recorder = DebugInputRecorder{};
}

bool DebugInput_Compress(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    try {
        uLongf n = compressBound(static_cast<uLong>(size));
        out->resize(n);
        if (compress2(out->data(), &n, data, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK) return false;
        out->resize(n);
        return n > 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DebugInput_Decompress(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    z_stream z{};
    int rc = inflateInit(&z);
    if (rc != Z_OK) {
        g_DebugConsole.Output("inflateInit failed with error:%d\n", rc);
        return false;
    }
    out->clear();
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    uint8_t chunk[16384];
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            g_DebugConsole.Output("inflate failed with error:%d %s\n", rc, z.msg ? z.msg : "");
            inflateEnd(&z);
            return false;
        }
        try {
            out->insert(out->end(), chunk, chunk + (sizeof chunk - z.avail_out));
        } catch (const std::bad_alloc&) {
            inflateEnd(&z);
            return false;
        }
    } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
        g_DebugConsole.Output("inflate failed with error:%d %s\n", Z_DATA_ERROR, "truncated stream");
        return false;
    }
    return true;
}

void InputRecord_Start(int32_t flags) {
    DebugInputRecorder& r = g_recorder;
    if (r.playing) {
        g_DebugConsole.Output("Input already playing back, can't record\n");
        return;
    }
    if (r.recording) {
        g_DebugConsole.Output("Input already recording, can't record\n");
        return;
    }
    if (r.recordBuffer) {
        g_DebugConsole.Output("Record buffer already set, can't record\n");
        return;
    }
    r.recordBuffer = new DebugInputBuffer;
    r.recordBuffer->bytes.reserve(1024);
    r.recording = true;
    r.contentFlags = flags;
    DebugInputBuffer* b = r.recordBuffer;
    PutWord(b, kDebugInputVersion);
    PutWord(b, g_Random.seed);
    PutWord(b, g_Random.index);
    for (uint32_t w : g_Random.state) PutWord(b, w);
    PutWord(b, 0);
    r.frameCountPosition = static_cast<int32_t>(b->position);
    PutWord(b, 0);
    PutWord(b, static_cast<uint32_t>(flags));
    PutText(b, r.label);
    r.frameIndex = 0;
    r.frameCount = 0;
    r.recordedTextLength = g_InputState.typedLength;
}

void InputRecord_Frame() {
    DebugInputRecorder& r = g_recorder;
    if (!r.recording) {
        g_DebugConsole.Output("Not recording, can't record frame\n");
        return;
    }
    if (!r.recordBuffer) {
        g_DebugConsole.Output("Unable to find RecordBuffer, can't record frame\n");
        return;
    }
    ++r.frameCount;
    ++r.frameIndex;
    DebugInputBuffer* b = r.recordBuffer;
    const InputState& st = g_InputState;
    const InputFrameState& f = st.frame;
    const int devices = DeviceCount(r.contentFlags);
    for (int d = 0; d < devices; ++d) {
        PutWord(b, static_cast<uint32_t>(st.deviceX[d]));
        PutWord(b, static_cast<uint32_t>(st.deviceY[d]));
        PutWord(b, static_cast<uint32_t>(f.lastButton[d]));
        PutWord(b, static_cast<uint32_t>(f.mouseButton[d]));
        for (int k = 0; k < kInputButtonCount; ++k) {
            PutWord(b, f.buttonDown[d][k] ? 1 : 0);
            PutWord(b, f.buttonReleased[d][k] ? 1 : 0);
            PutWord(b, f.buttonPressed[d][k] ? 1 : 0);
        }
        PutWord(b, f.wheelUp[d] ? 1 : 0);
        PutWord(b, f.wheelDown[d] ? 1 : 0);
    }
    if (r.contentFlags & kDebugInput_Keyboard) {
        PutWord(b, static_cast<uint32_t>(f.lastKey));
        PutWord(b, static_cast<uint32_t>(f.currentKey));
        PutWord(b, f.lastChar);
        const int32_t length = st.typedLength;
        const int32_t n = length - r.recordedTextLength;
        PutWord(b, static_cast<uint32_t>(n));
        for (int32_t i = length - n; n > 0 && i < length; ++i)
            PutWord(b, i >= 0 && i < kInputTextSize ? f.typedText[i] : 0);
        r.recordedTextLength = length;
        for (int k = 0; k < kInputKeyCount; ++k) {
            PutWord(b, f.keyDown[k] ? 1 : 0);
            PutWord(b, f.keyReleased[k] ? 1 : 0);
            PutWord(b, f.keyPressed[k] ? 1 : 0);
        }
        PutWord(b, st.anyKeyPressed ? 1 : 0);
        PutWord(b, st.anyKeyReleased ? 1 : 0);
        PutWord(b, st.anyKeyDown ? 1 : 0);
    }
}

void InputRecord_Save(const char* name) {
    DebugInputRecorder& r = g_recorder;
    r.recording = false;
    DebugInputBuffer* b = r.recordBuffer;
    if (!b) {
        g_DebugConsole.Output("Unable to find RecordBuffer, can't save recording\n");
        return;
    }
    const size_t end = b->position;
    b->position = static_cast<size_t>(r.frameCountPosition);
    PutWord(b, static_cast<uint32_t>(r.frameCount));
    b->position = end;
    std::vector<uint8_t> packed;
    if (!DebugInput_Compress(b->bytes.data(), b->position, &packed)) {
        g_DebugConsole.Output("Unable to Compress buffer\n");
        return;
    }
    File_WriteAll(name, packed.data(), packed.size());
    delete b;
    r.recordBuffer = nullptr;
}

bool InputPlayback_StartFromBytes(std::vector<uint8_t> bytes) {
    DebugInputRecorder& r = g_recorder;
    delete r.playBuffer;
    r.playBuffer = new DebugInputBuffer;
    r.playBuffer->bytes = std::move(bytes);
    r.playSize = static_cast<int32_t>(std::min<size_t>(r.playBuffer->bytes.size(), INT32_MAX));
    DebugInputBuffer* b = r.playBuffer;
    const int32_t version = GetInt(b);
    if (version != kDebugInputVersion) {
        g_DebugConsole.Output("Version mismatch in input playback %d to %d \n", version, kDebugInputVersion);
        return false;
    }
    g_Random.seed = GetWord(b);
    // The index selects one of the 16 words: a damaged file must not take it outside them.
    g_Random.index = GetWord(b) & 15u;
    for (uint32_t& w : g_Random.state) w = GetWord(b);
    GetWord(b);
    r.frameCount = GetInt(b);
    r.contentFlags = GetInt(b);
    r.label = GetText(b);
    r.frameIndex = 0;
    g_DebugConsole.Output("Found input playback of %d frames \n", r.frameCount);
    return true;
}

bool InputPlayback_Start(const char* name) {
    uint32_t size = 0;
    uint8_t* data = nullptr;
    std::string path = File_GetBundlePath(name);
    if (!path.empty()) data = File_ReadAll(path.c_str(), &size);
    if (!data) {
        path = File_GetSavePath(name);
        if (!path.empty()) data = File_ReadAll(path.c_str(), &size);
    }
    if (!data) {
        g_DebugConsole.Output("Unable to load file unable to playback input %s\n", name ? name : "");
        return false;
    }
    std::vector<uint8_t> bytes;
    const bool inflated = DebugInput_Decompress(data, size, &bytes);
    MemoryManager::Free(data);
    if (!inflated) return false;
    return InputPlayback_StartFromBytes(std::move(bytes));
}

void InputPlayback_Frame() {
    DebugInputRecorder& r = g_recorder;
    if (r.recording) {
        g_DebugConsole.Output("Recording, can't playback frame\n");
        return;
    }
    DebugInputBuffer* b = r.playBuffer;
    if (!b) {
        g_DebugConsole.Output("Unable to find PlayBuffer, can't playback frame\n");
        return;
    }
    if (static_cast<int64_t>(b->position) >= static_cast<int64_t>(r.playSize) - 16) {
        g_DebugConsole.Output("Ending playback as we have reached the end of the buffer %d\n", r.playSize);
        r.playing = false;
        int32_t map = DSMap_CreateFromValues(1, "event_type", 0.0, "debug_input_playback_stopped");
        InputHooks_PostEventMap(map, kAsyncKind_System);
        return;
    }
    ++r.frameIndex;
    InputState& st = g_InputState;
    InputFrameState& f = st.frame;
    const int devices = DeviceCount(r.contentFlags);
    for (int d = 0; d < devices; ++d) {
        st.deviceX[d] = GetInt(b);
        st.deviceY[d] = GetInt(b);
        f.lastButton[d] = GetInt(b);
        f.mouseButton[d] = GetInt(b);
        for (int k = 0; k < kInputButtonCount; ++k) {
            f.buttonDown[d][k] = GetFlag(b);
            f.buttonReleased[d][k] = GetFlag(b);
            f.buttonPressed[d][k] = GetFlag(b);
        }
        f.wheelUp[d] = GetFlag(b);
        f.wheelDown[d] = GetFlag(b);
    }
    if (r.contentFlags & kDebugInput_Keyboard) {
        f.lastKey = GetInt(b);
        f.currentKey = GetInt(b);
        f.lastChar = GetWord(b);
        const int32_t n = GetInt(b);
        InputLiveState& s = st.live;
        int32_t length = std::max(0, std::min(st.typedLength, kInputTextSize - 1));
        // The text never grows past its 1,024 characters: characters beyond them are read and dropped.
        for (int32_t i = 0; i < n && b->position < b->bytes.size(); ++i) {
            const uint32_t c = GetWord(b);
            if (length < kInputTextSize - 1) s.typedText[length++] = c;
        }
        if (n < 0) length = std::max(0, length + n);
        st.typedLength = length;
        s.typedText[length] = 0;
        for (int k = 0; k < kInputKeyCount; ++k) {
            f.keyDown[k] = GetFlag(b);
            f.keyReleased[k] = GetFlag(b);
            f.keyPressed[k] = GetFlag(b);
        }
        st.anyKeyPressed = GetFlag(b);
        st.anyKeyReleased = GetFlag(b);
        st.anyKeyDown = GetFlag(b);
    }
}
