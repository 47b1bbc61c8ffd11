#pragma once
// The saved-game form of a value: a u32 kind word, then the kind's payload (numbers and bools f64, strings
// zero-terminated, arrays a s32 length and each element, int64, ptr and ref u64, int32 s32; the other kinds
// and kind words of 16 or more carry nothing).
#include <cstdint>

class Buffer;
struct RValue;

// Writes the value at the buffer's position; false when the buffer would not take it.
bool RValue_WriteToBuffer(const RValue* value, Buffer* buffer);
// Reads a value into value (released first); false on a truncated or malformed value, value then undefined.
bool RValue_ReadFromBuffer(RValue* value, Buffer* buffer);
