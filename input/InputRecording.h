// Raw input recording and playback ("-record" file, "-playback" file): every frame the whole frame copy of the
// input state is appended to the file, or taken from it in place of the window messages. A file holds nothing
// but frames of 5,146 bytes:
//
//   last character u32, typed text 1,025 x u32, last key i32, current key i32, key down 256, key released 256,
//   key pressed 256, last button 10 x i32, mouse button 10 x i32, button down 10 x 5, button released 10 x 5,
//   button pressed 10 x 5, wheel up 10, wheel down 10, cursor position 2 x i32, mouse x i32, mouse y i32
//
// little-endian, without padding. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct InputFrameState;

constexpr size_t kRawInputFrameSize = 5146;

// Opens the file the command line names (g_InputHooks): "rb" for playback, "w+b" for recording, unbuffered;
// with both options playback wins and nothing is recorded. A file already open is closed first.
void InputRecording_Open();
void InputRecording_Close();
// Playback was asked for (the frame copy then never latches, even when the file did not open).
bool InputRecording_Playing();
// Recording was asked for and its file is open.
bool InputRecording_Recording();
// The next frame of the playback file into the frame copy, as far as the file's bytes reach; nothing once the
// end of the file has been met.
void InputRecording_ReadFrame();
// Appends the frame copy to the recording file and flushes it.
void InputRecording_WriteFrame();

// One frame from a stream into a frame copy: each field, element by element, as far as the bytes reach (an
// element cut short keeps its value). Returns the bytes read.
size_t RawInputFrame_Read(FILE* file, InputFrameState* frame);
// The 5,146 bytes of a frame copy.
void RawInputFrame_Encode(const InputFrameState& frame, uint8_t* out);
