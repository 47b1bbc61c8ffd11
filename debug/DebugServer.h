#pragma once
// The remote-debugger server: a TCP socket server for one debugger at a time, its packet dispatcher, the
// pause loop and the per-frame service.
#include <cstdint>
#include <vector>

// Creates and starts the debug server; false when it could not start.
bool Debug_CreateServer();

// The debugger's per-frame service: polls the server, re-applies breakpoints, sends the ping.
void Debug_Tick();

// True while a debugger is connected (its handshake completed).
bool Debug_IsConnected();

// The profiler's part of every status reply. The profiler registers a writer at start-up; the status reply
// calls it with the reply's bytes so far and the writer appends its packet (little-endian words) to `out`
// and starts a new collection period. Without a writer the status reply ends after the console text.
using DebugProfileWriter = void (*)(std::vector<uint8_t>& out);
void Debug_SetProfileWriter(DebugProfileWriter writer);
// Bit 0 of the debugger's last status flags: the debugger wants profile data.
bool Debug_ProfilerRequested();
// True while the game is paused by the debugger (no frame is profiled then).
bool Debug_ProfilingSuspended();

// Memory figures for the status reply and the overlay's memory window: bytes in use, bytes free in the
// block pools, and the largest in-use figure seen so far.
void Debug_GetMemoryUsage(uint64_t* inUse, uint64_t* freeInPools, uint64_t* peak);

// A run-time error shown to the connected debugger instead of the error dialog: the text is kept for the next
// run-state reply (null drops it).
void Debug_SetErrorText(const char* text);

// A modal dialog blocks the main thread: while a debugger is connected, the dialog code starts the service
// thread just before the dialog (it serves the debugger every 16 ms) and stops it when the dialog closes.
void Debug_StartServiceThread();
void Debug_StopServiceThread();

// Whether a debugger may connect from that peer address: this machine (loopback), or the host of the debugger
// address the game was given (options.ini's debugIP). The server runs game code for its peer, so no other host is
// let in.
bool Debug_PeerAllowed(const char* address);
