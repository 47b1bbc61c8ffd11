/*
 * Writes mouse, keyboard and random-generator state into a buffer frame by frame, and later feeds
 * it back into the input state. A recording is a header followed by frames with no markers between
 * them, so the reading and writing code must list the same fields in the same order. Recording
 * goes from start through one call per frame to save, which compresses the buffer into a file.
 * Playback inflates a file, restores the random state from the header and then overwrites the
 * input state one frame per call. One global recorder holds the buffer ids, flags and counters for
 * both directions.
 */
#include "input/DebugInputRecorder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "core/Random.h"
#include "ds/DSMap.h"
#include "input/InputHooks.h"
#include "input/InputState.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "io/File.h"
#include "io/FileSandbox.h"

namespace {

DebugInputRecorder g_recorder;

// A double holds every 32-bit integer exactly, so nothing is lost on the way through the RValue.
void PutInt(Buffer* b, int32_t v) {
    RValue r = RValue_Real(v);
    b->Write(kBufferData_S32, &r);
}
void PutWord(Buffer* b, uint32_t v) {
    RValue r = RValue_Real(static_cast<double>(v));
    b->Write(kBufferData_U32, &r);
}
// A flag takes a whole four-byte word in the stream, and any nonzero value is stored as 1.
void PutFlag(Buffer* b, uint8_t v) { PutInt(b, v ? 1 : 0); }

// A word at the position; 0 (the position kept) past the end of the data.
uint32_t GetWord(Buffer* b) {
    RValue r = RValue_Undefined();
    if (b->Read(kBufferData_U32, &r) != BufferStatus::Done) return 0;
    return static_cast<uint32_t>(r.i64);  // an unsigned 32-bit read gives an int64
}
// Signed values come back through the unsigned read: -2 is stored as 0xFFFFFFFE and the cast
// restores it.
int32_t GetInt(Buffer* b) { return static_cast<int32_t>(GetWord(b)); }
uint8_t GetFlag(Buffer* b) { return GetInt(b) > 0 ? 1 : 0; }

// The mouse devices a recording holds: none, device 0, or all ten.
int DeviceCount(int32_t flags) {
    // The all-devices flag wins over the mouse flag. Recording and playback both take their device
    // loop from here, so equal flags give an equal frame layout.
    if (flags & kDebugInput_AllDevices) return kInputDeviceCount;
    return (flags & kDebugInput_Mouse) ? 1 : 0;
}

// A fixed buffer of its own over a copy of the bytes (used size all of them), or null for none.
GeneralBuffer* Holding(const uint8_t* data, size_t size) {
    if (size == 0 || size > static_cast<size_t>(INT32_MAX)) return nullptr;
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
    if (!copy) return nullptr;
    std::memcpy(copy, data, size);
    // The buffer takes over the copy: callers delete the buffer and never free the bytes
    // themselves.
    GeneralBuffer* b = GeneralBuffer::Wrap(copy, static_cast<int32_t>(size), kBufferType_Fixed, 1, true);
    b->usedSize = b->size;
    return b;
}

}  // namespace

DebugInputRecorder* DebugInput_Recorder() { return &g_recorder; }

void DebugInput_Reset() {
    // The recorder holds only the ids of its buffers, so they are freed before the assignment
    // wipes those ids.
    if (g_recorder.recordBuffer >= 0) Buffer_FreeIndex(g_recorder.recordBuffer);
    if (g_recorder.playBuffer >= 0) Buffer_FreeIndex(g_recorder.playBuffer);
    g_recorder = DebugInputRecorder{};
}

// The packed bytes are an allocation of their own, which outlasts the deleted buffer and is freed
// after the copy. Empty input, or more than INT32_MAX bytes, fails with the output untouched.
bool DebugInput_Compress(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    GeneralBuffer* b = Holding(data, size);
    if (!b) return false;
    int32_t length = 0;
    uint8_t* packed = b->Compress(0, b->size, &length);
    delete b;
    if (!packed) return false;
    out->assign(packed, packed + length);
    MemoryManager::Free(packed);
    return length > 0;
}

bool DebugInput_Decompress(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    GeneralBuffer* b = Holding(data, size);
    if (!b) return false;
    int32_t length = 0;
    uint8_t* inflated = b->Decompress(&length);
    delete b;
    if (!inflated) return false;
    out->assign(inflated, inflated + length);
    MemoryManager::Free(inflated);
    // An empty result still counts as success here; playback then reads its version as 0.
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
    // The id stays set until a save goes through or the recorder is reset, so a new recording
    // cannot replace one that is still unsaved.
    if (r.recordBuffer >= 0) {
        g_DebugConsole.Output("Record buffer already set, can't record\n");
        return;
    }
    const int32_t id = Buffer_Create(1024, kBufferType_Grow, 1);
    Buffer* b = Buffer_Get(id);
    if (!b) return;
    r.recordBuffer = id;
    r.recording = true;
    r.contentFlags = flags;
    PutInt(b, kDebugInputVersion);
    PutWord(b, g_Random.seed);
    PutWord(b, g_Random.index);
    for (uint32_t w : g_Random.state) PutWord(b, w);
    // Playback reads this word and ignores it, but it must stay because later fields are found by
    // their position alone.
    PutInt(b, 0);
    // The number of frames is not known yet, so a zero holds its place until the save. With 16
    // state words it lies at byte 80: 3 + 16 + 1 words of four bytes come before it.
    r.frameCountPosition = b->position;
    PutInt(b, 0);
    PutInt(b, flags);
    Buffer_WriteString(b, r.label.c_str());
    r.frameIndex = 0;
    r.frameCount = 0;
    // Text typed before the start is left out: the first frame stores only the change from this
    // length.
    r.recordedTextLength = g_InputState.typedLength;
}

void InputRecord_Frame() {
    DebugInputRecorder& r = g_recorder;
    if (!r.recording) {
        g_DebugConsole.Output("Not recording, can't record frame\n");
        return;
    }
    Buffer* b = Buffer_Get(r.recordBuffer);
    if (!b) {
        g_DebugConsole.Output("Unable to find RecordBuffer, can't record frame\n");
        return;
    }
    ++r.frameCount;
    ++r.frameIndex;
    const InputState& st = g_InputState;
    const InputFrameState& f = st.frame;
    const int devices = DeviceCount(r.contentFlags);
    for (int d = 0; d < devices; ++d) {
        PutInt(b, st.deviceX[d]);
        PutInt(b, st.deviceY[d]);
        PutInt(b, f.lastButton[d]);
        PutInt(b, f.mouseButton[d]);
        for (int k = 0; k < kInputButtonCount; ++k) {
            PutFlag(b, f.buttonDown[d][k]);
            PutFlag(b, f.buttonReleased[d][k]);
            PutFlag(b, f.buttonPressed[d][k]);
        }
        PutFlag(b, f.wheelUp[d]);
        PutFlag(b, f.wheelDown[d]);
    }
    if (r.contentFlags & kDebugInput_Keyboard) {
        PutInt(b, f.lastKey);
        PutInt(b, f.currentKey);
        PutWord(b, f.lastChar);
        const int32_t length = st.typedLength;
        // Only the change in text length is stored, followed by any new characters. Going from 3
        // to 5 gives n = 2 and characters 3 and 4; going from 5 to 3 gives n = -2 and no
        // characters.
        const int32_t n = length - r.recordedTextLength;
        PutInt(b, n);
        for (int32_t i = length - n; n > 0 && i < length; ++i)
            PutWord(b, i >= 0 && i < kInputTextSize ? f.typedText[i] : 0);
        r.recordedTextLength = length;
        for (int k = 0; k < kInputKeyCount; ++k) {
            PutFlag(b, f.keyDown[k]);
            PutFlag(b, f.keyReleased[k]);
            PutFlag(b, f.keyPressed[k]);
        }
        PutFlag(b, st.anyKeyPressed);
        PutFlag(b, st.anyKeyReleased);
        PutFlag(b, st.anyKeyDown);
    }
}

void InputRecord_Save(const char* name) {
    DebugInputRecorder& r = g_recorder;
    // Recording ends even if the save then fails. After a failed compression the buffer and its id
    // are kept, so the save can be called again.
    r.recording = false;
    Buffer* b = Buffer_Get(r.recordBuffer);
    if (!b) {
        g_DebugConsole.Output("Unable to find RecordBuffer, can't save recording\n");
        return;
    }
    RValue count = RValue_Real(r.frameCount);
    b->Poke(r.frameCountPosition, kBufferData_S32, &count);
    int32_t length = 0;
    // The position marks the end of the written data; the growing buffer itself may be larger.
    uint8_t* packed = b->Compress(0, b->position, &length);
    if (!packed || length == 0) {
        if (packed) MemoryManager::Free(packed);
        g_DebugConsole.Output("Unable to Compress buffer\n");
        return;
    }
    File_WriteAll(name, packed, static_cast<size_t>(length));
    MemoryManager::Free(packed);
    Buffer_FreeIndex(r.recordBuffer);
    r.recordBuffer = -1;
}

bool InputPlayback_StartFromBytes(const std::vector<uint8_t>& bytes) {
    DebugInputRecorder& r = g_recorder;
    // The earlier play buffer goes before the new bytes are examined, so a failed start leaves no
    // old data to play.
    if (r.playBuffer >= 0) Buffer_FreeIndex(r.playBuffer);
    r.playBuffer = -1;
    r.playSize = 0;
    if (!bytes.empty()) {
        GeneralBuffer* held = Holding(bytes.data(), bytes.size());
        if (held) {
            // The data moves into the table: the buffer over the copy becomes the play buffer.
            const int32_t id = Buffer_AllocIndex();
            if (id >= 0) {
                Buffer_Store(id, held);
                r.playBuffer = id;
                r.playSize = held->size;
            } else {
                delete held;
            }
        }
    }
    Buffer* b = Buffer_Get(r.playBuffer);
    // A missing buffer counts as version 0, so with a nonzero kDebugInputVersion the check below
    // also protects the reads after it. The random state is changed only once the check has
    // passed.
    const int32_t version = b ? GetInt(b) : 0;
    if (version != kDebugInputVersion) {
        g_DebugConsole.Output("Version mismatch in input playback %d to %d \n", version, kDebugInputVersion);
        return false;
    }
    g_Random.seed = GetWord(b);
    // The index selects one of the 16 words: a damaged file must not take it outside them.
    g_Random.index = GetWord(b) & 15u;
    for (uint32_t& w : g_Random.state) w = GetWord(b);
    GetWord(b);
    // InputPlayback_Frame decides the end by buffer position, not by this count.
    r.frameCount = GetInt(b);
    r.contentFlags = GetInt(b);
    char* label = Buffer_ReadString(b);
    r.label = label ? label : "";
    if (label) MemoryManager::Free(label);
    r.frameIndex = 0;
    g_DebugConsole.Output("Found input playback of %d frames \n", r.frameCount);
    return true;
}

bool InputPlayback_Start(const char* name) {
    uint32_t size = 0;
    uint8_t* data = nullptr;
    // A bundled file wins over a saved one of the same name; the save path is tried when the
    // bundle gives no path or no data.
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
    // Success does not set the playing flag; that is left to the caller.
    return InputPlayback_StartFromBytes(bytes);
}

void InputPlayback_Frame() {
    DebugInputRecorder& r = g_recorder;
    if (r.recording) {
        g_DebugConsole.Output("Recording, can't playback frame\n");
        return;
    }
    Buffer* b = Buffer_Get(r.playBuffer);
    if (!b) {
        g_DebugConsole.Output("Unable to find PlayBuffer, can't playback frame\n");
        return;
    }
    // With a playSize of 1000, a frame is read only while the position is below 984. Data of 16
    // bytes or less ends at once.
    if (static_cast<int64_t>(b->position) >= static_cast<int64_t>(r.playSize) - 16) {
        g_DebugConsole.Output("Ending playback as we have reached the end of the buffer %d\n", r.playSize);
        r.playing = false;
        // Scripts learn of the end through this system event, which is posted after the playing
        // flag is cleared.
        int32_t map = DSMap_CreateFromValues(1, "event_type", 0.0, "debug_input_playback_stopped");
        InputHooks_PostEventMap(map, kAsyncKind_System);
        return;
    }
    ++r.frameIndex;
    InputState& st = g_InputState;
    InputFrameState& f = st.frame;
    const int devices = DeviceCount(r.contentFlags);
    for (int d = 0; d < devices; ++d) {
        // The reads mirror InputRecord_Frame field by field. If the data runs out inside a frame,
        // the remaining reads give 0, so the buttons and keys left over come out as not down.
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
        // The stored change applies to the text length at playback time, clamped first so that it
        // is a valid index into the text.
        int32_t length = std::max(0, std::min(st.typedLength, kInputTextSize - 1));
        // The text never grows past its 1,024 characters: characters beyond them are read and dropped.
        for (int32_t i = 0; i < n && b->position + 4 <= r.playSize; ++i) {
            // Dropped characters must still be read, or the key flags after them would be taken
            // from the wrong place. The size test in the loop stops an oversized count at the end
            // of the data.
            const uint32_t c = GetWord(b);
            if (length < kInputTextSize - 1) s.typedText[length++] = c;
        }
        // A negative change trims the end: length 5 with n = -2 becomes 3, and length 1 becomes 0.
        if (n < 0) length = std::max(0, length + n);
        st.typedLength = length;
        // The length is at most kInputTextSize - 1 here, so the terminator still fits in the
        // array.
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
