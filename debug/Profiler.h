#pragma once
// The profiler.
#include <cstdint>

// Starts the profiler; with a file, it writes its data there every periodSeconds.
void Profiler_Init(const char* dumpFile, int32_t periodSeconds);
// Writes the dump file when the profiler is on and has one.
void Profiler_DumpToFile();

// Engine sections (kind 6): the frame phases by name.
enum ProfilerSection : int32_t {
    kProfile_HandleCollision, kProfile_Collision_Instance, kProfile_Compute_BoundingBox, kProfile_PreciseCollision,
    kProfile_HandleStep, kProfile_HandleInstanceMovement, kProfile_PhysicsWorldUpdate, kProfile_UpdateActiveLists,
    kProfile_HandleAlarm, kProfile_HandleMouse, kProfile_HandleOther, kProfile_ParticleSystem_UpdateAll,
    kProfile_DrawRoom, kProfile_DrawTheRoom, kProfile_GraphicsFlush, kProfile_SpriteDraw, kProfile_SpriteDrawSimple,
    kProfile_SoundTick, kProfile_ProcessMessages, kProfile_Mainloop_Process, kProfile_RoomSpeedSync, kProfile_DoAStep,
    kProfile_RoundTrip, kProfile_ProfileCode, kProfile_TickDebugger, kProfile_Start_Frame, kProfile_End_Frame,
};
constexpr int32_t kProfileKind_Engine = 6;

// True while the profiler measures frames.
bool Profiler_IsEnabled();
// A profiled tick opens its frame: the profiler is marked inside a frame, its section stack cleared, and the
// time since the previous profiled tick added to its total. Returns the overhead of the previous frame (µs).
int64_t Profiler_OpenFrame();
// A tick that is not profiled.
void Profiler_SkipFrame();
// Brackets measured work (kind, id) while the profiler is enabled.
void Profiler_Begin(int32_t kind, int32_t id);
void Profiler_End();
// Closes the profiler frame.
void Profiler_EndFrame();
// Adds a profiled frame's time (µs) to the profiler's total frame time.
void Profiler_AddFrameTime(int64_t microseconds);

// An engine section (kind 6) around a block, opened only while the profiler is enabled.
struct ProfilerScope {
    bool on;
    explicit ProfilerScope(int32_t id) : on(Profiler_IsEnabled()) {
        if (on) Profiler_Begin(kProfileKind_Engine, id);
    }
    ~ProfilerScope() {
        if (on) Profiler_End();
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;
};
