#pragma once
// The profiler: begin and end markers, each naming a (kind, id) pair, build a call tree whose nodes count
// completed calls and add up microseconds. The tree goes to the remote debugger inside its status reply and, with
// "-profiledump", to a text file as a flat table at a fixed period and at shut-down. Main thread only.
//
//   Profiler_Init(nullptr, 0);                      // main-loop entry, when the game data allows debugging
//   Profiler_SetRequested(true);                    // the debugger asks for profiles (or "-profiledump")
//   int64_t overhead;
//   if (Profiler_FrameStart(false, &overhead)) ...  // each tick: the frame is measured
//   { ProfilerScope s(kProfile_HandleStep); ... }   // an engine section
//   Profiler_EndFrame();
//   std::vector<uint8_t> bytes = Profiler_Packet(); // the profile of the period, which then starts over
#include <cstdint>
#include <string>
#include <vector>

#include "script/ProfileHooks.h"

class Buffer;

// The section's name as the dump shows it, or null for an id outside the table.
const char* Profiler_SectionName(int32_t id);

// One node of the call tree (node 0 is the root, key 0).
struct ProfilerNode {
    uint32_t key;        // kind << 28 | (id & 0x0FFFFFFF)
    uint64_t calls;      // completed begin/end pairs
    uint64_t time;       // microseconds
    int32_t firstChild;  // -1 when none
    int32_t nextSibling; // -1 when none
};

// Starts the profiler at the main loop's entry. With a dump file the profile is measured from the first frame and
// written there every periodSeconds (a name without a directory goes to the save area); without one (null) it
// waits for the debugger's request.
void Profiler_Init(const char* dumpFile, int32_t periodSeconds);
// Frees the tables and the path (the game data is freed): the profiler is uninitialised and not requested.
void Profiler_Free();
bool Profiler_IsInitialised();

// True while the running frame is measured: every marker site tests it first.
inline bool Profiler_IsEnabled() {
    return g_ProfileActive;
}

// The frame start of the main tick, before its frame wait: a frame is measured when profiles are requested and
// neither the debugger's suspension nor `held` (the game held for the debugger) stops it. Then the previous
// frame's overhead (µs) is stored in *previousOverhead and true returned; otherwise false.
bool Profiler_FrameStart(bool held, int64_t* previousOverhead);
// The step of a measured frame: its "DoAStep" section, whose time (less the profiler's own) adds to the step total
// when the frame is still measured at the step's end.
void Profiler_StepBegin();
void Profiler_StepEnd();
// Brackets measured work (kind, id); called only while the profiler is enabled, in pairs within one frame.
// An end without an open marker does nothing.
void Profiler_Begin(int32_t kind, int32_t id);
void Profiler_End();
// Closes the frame (every way out of the main tick) and writes the dump when its period has passed.
void Profiler_EndFrame();

// The debugger's side: whether profiles are requested (its status request's bit 0; cleared when it disconnects),
// whether profiling is suspended (while it holds the game), and the stop of the running frame's measuring (a
// break, a pause, a cleared request).
void Profiler_SetRequested(bool requested);
bool Profiler_IsRequested();
void Profiler_SetSuspended(bool suspended);
bool Profiler_IsSuspended();
void Profiler_StopFrame();

// Appends the period's profile to the debugger's status reply (little-endian typed writes) and starts a new
// period; while a frame is in progress, or before any measured frame, only an s32 0 and the data is kept.
void Profiler_WritePacket(Buffer* buffer);
// The same bytes as they would be appended to an empty reply.
std::vector<uint8_t> Profiler_Packet();
// Appends those bytes to a reply under construction.
void Profiler_AppendPacket(std::vector<uint8_t>& out);

// Writes the dump file (when the profiler has one): the frame figures and one line per (kind, id), merged over
// the paths that reached it, largest time first.
void Profiler_DumpToFile();

// The current node's child with that kind and id, made when missing; its index in the node table.
int32_t Profiler_FindNode(int32_t kind, int32_t id);
// The node table of the running period (root first), for tests and the debugger.
const ProfilerNode* Profiler_Nodes(int32_t* count);

// An engine section (kind 6) around a block, opened only while the profiler is enabled.
struct ProfilerScope {
    bool on;
    explicit ProfilerScope(int32_t id) : on(Profiler_IsEnabled()) {
        if (on) [[unlikely]]
            Profiler_Begin(kProfileKind_Engine, id);
    }
    ~ProfilerScope() {
        if (on) [[unlikely]]
            Profiler_End();
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;
};
