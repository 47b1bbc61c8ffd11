#pragma once
// The step of one frame: every kind of per-frame event and motion in a fixed order. After each phase from the
// begin step to the end step (except the effects step, the sequence update and the sprite broadcasts) the
// active lists are updated, and the step ends at once when a room change is pending.
#include <cstdint>

// The phases of the step, in their order.
enum StepPhase : int32_t {
    kStepPhase_PrePass = 1,
    kStepPhase_Layers,
    kStepPhase_BeginStep,
    kStepPhase_Network,
    kStepPhase_Timelines,
    kStepPhase_TimeSources,
    kStepPhase_Alarms,
    kStepPhase_Keyboard,
    kStepPhase_Joystick,
    kStepPhase_Mouse,
    kStepPhase_Effects,
    kStepPhase_Sequences,
    kStepPhase_Step,
    kStepPhase_SpriteMessages,
    kStepPhase_Motion,
    kStepPhase_Other,
    kStepPhase_Async,
    kStepPhase_Collision,
    kStepPhase_EndStep,
    kStepPhase_Particles,
    kStepPhase_Wallpaper,
    kStepPhase_End,
};
// Called at the start of each phase when set (tracing and tests).
extern void (*g_StepPhaseObserver)(int32_t phase);

// The step.
void Frame_Update();
// The step-event pass: 0 normal, 1 begin, 2 end.
void HandleStep(int32_t number);
// The alarm pass: each running alarm counts down and fires at 0.
void HandleAlarms();
// Motion of the room's active instances; true when the room's physics world did the motion. A room whose instances
// the last walk found all still is not walked until a writer of motion calls Instance_MotionChanged.
bool HandleInstanceMovement(bool anyPath);
// Outside Room, Intersect Boundary and the view events.
void HandleOther();
