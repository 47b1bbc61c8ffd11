// The debug input recorder: debug_input_record, debug_input_save and debug_input_playback record chosen parts of
// every frame's input, with the random generator's state at the start, save the recording as a zlib stream and
// play such a file back. Decompressed, a recording holds 32-bit little-endian words:
//
//   20833, random seed, random index, 16 random state words, 0, frame count, content flags, label (NUL-ended),
//   then per frame: for each recorded mouse device {x, y, last button, mouse button, 5 x {down, released,
//   pressed}, wheel up, wheel down}; with the keyboard {last key, current key, last character, text growth n,
//   n characters, 256 x {down, released, pressed}, any-key pressed, released, down}.
//
// Content flags: 1 mouse device 0, 2 all ten mouse devices (wins over 1), 4 the keyboard. The end of a playback
// posts a System Event {"event_type": "debug_input_playback_stopped"}. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kDebugInputVersion = 20833;
enum : int32_t {
    kDebugInput_Mouse = 1,
    kDebugInput_AllDevices = 2,
    kDebugInput_Keyboard = 4,
};

struct DebugInputRecorder {
    std::string label;
    int32_t recordBuffer = -1;  // ids of the buffer table
    int32_t playBuffer = -1;
    int32_t frameCount = 0;
    int32_t frameCountPosition = 0;
    int32_t playSize = 0;
    int32_t contentFlags = 0;
    int32_t frameIndex = 0;
    int32_t recordedTextLength = 0;
    bool playing = false;
    bool recording = false;
};

// The recorder (made at program start).
DebugInputRecorder* DebugInput_Recorder();
// Back to idle, its buffers freed (shut-down; tests).
void DebugInput_Reset();

// Starts recording with the content flags.
void InputRecord_Start(int32_t flags);
// Records the frame copy of this frame.
void InputRecord_Frame();
// Stops recording and writes the recording to the name's save-area path.
void InputRecord_Save(const char* name);
// Loads a recording from the name's read path, else its save-area path; false (reported) when it cannot be
// played.
bool InputPlayback_Start(const char* name);
// Plays one frame over the frame copy (the end of the data ends the playback).
void InputPlayback_Frame();
// Loads a decompressed recording held in memory as the play buffer, as InputPlayback_Start does after reading
// and inflating its file.
bool InputPlayback_StartFromBytes(const std::vector<uint8_t>& bytes);

// The zlib stream of a block and the block of a zlib stream, made by the buffers' own compression; false when it
// cannot be made.
bool DebugInput_Compress(const uint8_t* data, size_t size, std::vector<uint8_t>* out);
bool DebugInput_Decompress(const uint8_t* data, size_t size, std::vector<uint8_t>* out);
