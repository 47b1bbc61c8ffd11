#pragma once
// Raw block reads and writes at a buffer's position and the copy rules between buffers and plain memory, used to
// serialise packets, saved games, debugger messages and rollback state. None of them applies the alignment step
// of typed writes; they work against the buffer's size, not its used size.
//
//   Buffer_WriteBlock(b, header, 1, sizeof header);      // at the position; a grow buffer grows to fit exactly
//   Buffer_ReadBlock(b, out, 16);                       // up to 16 bytes; a wrap buffer reads round its end
//   Buffer_CopyMemoryToBuffer(b, bytes, n, 0, -1, 0, true, false, false);
#include <cstdint>

class Buffer;

// Writes elementSize x count bytes at the position and returns the number written (cut to the room of a fixed
// buffer, written round the end of a wrap buffer, a grow buffer resized to exactly what it needs).
int32_t Buffer_WriteBlock(Buffer* buffer, const void* source, int32_t elementSize, int32_t count);
// Reads up to count bytes from the position and returns the number read.
int32_t Buffer_ReadBlock(Buffer* buffer, void* destination, int32_t count);
// Copies count bytes (negative: the whole source) from source[sourceOffset] into the destination at
// destinationOffset. A grow destination grows only with mayGrow set; a wrapping side takes its offset modulo its
// size and continues at its start. The destination offset after the copy, or -1 (no destination or source, a
// source size below 1, a destination of size below 1 that may not grow, an offset at or past the end of a
// destination that does not wrap).
int32_t Buffer_CopyMemoryToBuffer(Buffer* destination, const void* source, int32_t sourceSize, int32_t sourceOffset,
                                  int32_t count, int32_t destinationOffset, bool mayGrow, bool destinationWraps,
                                  bool sourceWraps);
// Copies count bytes (negative: the whole source) of a buffer's data from sourceOffset out to memory, cut to the
// destination size. The count copied, or for a wrapping source the destination index after the last piece; -1
// when a block is missing or a size is below 1.
int32_t Buffer_CopyMemoryFromBuffer(void* destination, int32_t destinationSize, const void* sourceData,
                                    int32_t sourceSize, int32_t sourceOffset, int32_t count, bool sourceWraps);
// Appends height rows of rowBytes bytes with Buffer::WriteArray at the position; a fixed buffer stops taking
// rows once they no longer fit. The number of rows written.
int32_t Buffer_AppendRows(Buffer* buffer, const uint8_t* pixels, int32_t rowBytes, int32_t height);
