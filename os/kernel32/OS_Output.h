// The player's standard output. Once the player's entry switches buffering on, texts collect in memory and are
// written out when the buffer fills and when OS_Output_Flush is called (at the end of every frame, before the
// player waits on something or hands the terminal to another writer, and at exit), so that the lines of a
// start-up cost one write instead of one each; text that has waited 50 ms is written out by a thread of its own, so
// that a long frame still shows its lines. Until then (and in programs that never switch it on) every text is
// written at once.
//
//   OS_Output_SetBuffered(true);     // the player's entry
//   OS_Output_Write(line, length);   // from any thread; each text is kept whole and in order
//   OS_Output_Print("Failed to load %s\n", name);   // formatted, through the same buffer
//   OS_Output_Error("GL error: %s\n", message);     // standard error, after what standard output holds
//   OS_Output_Flush();               // before spawning a process, a dialog, a sleep ...
#pragma once

#include <cstdarg>
#include <cstddef>

void OS_Output_SetBuffered(bool on);
void OS_Output_Write(const char* text, size_t length);
// Formatted text to standard output, through the buffer as OS_Output_Write.
void OS_Output_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OS_Output_PrintV(const char* format, va_list args);
// Formatted text to standard error, written at once after what standard output holds, so that the two keep their
// order. It allocates nothing (the memory manager's own reports use it).
void OS_Output_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OS_Output_ErrorV(const char* format, va_list args);
// Writes out what is buffered. At exit the buffer is written out and later texts are written at once.
void OS_Output_Flush();
// The same from a signal handler (async-signal-safe): skipped while another thread is in the middle of a write.
void OS_Output_FlushFromSignal();
