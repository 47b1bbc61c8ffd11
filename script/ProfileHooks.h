#pragma once
// The profiler's markers as the interpreter and the world place them. The profiler (a feature above) fills the
// record and switches the flag at each frame start; while the flag is clear every marker site costs one test of it.
//
//   if (g_ProfileActive) [[unlikely]] g_ProfileHooks.begin(kProfileKind_Code, code->codeIndex);
//   ...
//   if (g_ProfileActive) [[unlikely]] g_ProfileHooks.end();
#include <cstdint>

#include "script/QuickCallEpoch.h"

// Marker kinds: the key of a marker is kind << 28 | (id & 0x0FFFFFFF).
constexpr int32_t kProfileKind_Builtin = 0; // id: the built-in's index in the function table
constexpr int32_t kProfileKind_Code = 1;    // id: the code block's index in the code chunk
constexpr int32_t kProfileKind_Engine = 6;  // id: an engine section (ProfilerSection)

// Engine sections (kind 6): the frame phases by name.
enum ProfilerSection : int32_t {
    kProfile_HandleCollision,
    kProfile_Collision_Instance,
    kProfile_Compute_BoundingBox,
    kProfile_PreciseCollision,
    kProfile_HandleStep,
    kProfile_HandleInstanceMovement,
    kProfile_PhysicsWorldUpdate,
    kProfile_UpdateActiveLists,
    kProfile_HandleAlarm,
    kProfile_HandleMouse,
    kProfile_HandleOther,
    kProfile_ParticleSystem_UpdateAll,
    kProfile_DrawRoom,
    kProfile_DrawTheRoom,
    kProfile_GraphicsFlush,
    kProfile_SpriteDraw,
    kProfile_SpriteDrawSimple,
    kProfile_SoundTick,
    kProfile_ProcessMessages,
    kProfile_Mainloop_Process,
    kProfile_RoomSpeedSync,
    kProfile_DoAStep,
    kProfile_RoundTrip,
    kProfile_ProfileCode,
    kProfile_TickDebugger,
    kProfile_Start_Frame,
    kProfile_End_Frame,
    kProfile_SectionCount
};

struct ProfileHooks {
    void (*begin)(int32_t kind, int32_t id); // opens a marker under the current one
    void (*end)();                           // closes the innermost marker
};
extern ProfileHooks g_ProfileHooks;
// Set while the profiler measures the running frame (main thread only); the hooks are filled whenever it is set.
extern QuickCallSwitch g_ProfileActive;

// A marker around a block, opened only when the profiler measures; closed on every way out, also by an exception.
struct ProfileMarkerScope {
    bool on;
    ProfileMarkerScope(int32_t kind, int32_t id) : on(g_ProfileActive) {
        if (on) [[unlikely]]
            g_ProfileHooks.begin(kind, id);
    }
    ~ProfileMarkerScope() {
        if (on) [[unlikely]]
            g_ProfileHooks.end();
    }
    ProfileMarkerScope(const ProfileMarkerScope&) = delete;
    ProfileMarkerScope& operator=(const ProfileMarkerScope&) = delete;
};
