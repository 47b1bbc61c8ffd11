#pragma once
// The motion planners behind the mp_linear_* and mp_potential_* built-ins, and the potential planner's settings
// (one global set, kept for the whole run).
#include <cstdint>

class CInstance;

struct MPPotentialSettings {
    float maxrot = 30;   // largest turn (degrees) from the present direction in one step
    float rotstep = 10;  // step by which the tried directions fan out from the goal direction
    float ahead = 3;     // how many step lengths ahead a direction must be free
    bool onspot = true;  // turn on the spot by maxrot when no direction works
};
extern MPPotentialSettings g_MPPotentialSettings;

// The direction from the first point to the second (y grows downwards), in [0, 360).
float MP_PointDirection(float x1, float y1, float x2, float y2);
// One step of the linear planner; true when the goal was within the step.
bool MP_LinearStep(CInstance* instance, float gx, float gy, float speed, int32_t obj, bool checkall);
// One attempt of the potential planner in a direction.
bool MP_PotentialStepCore(float direction, CInstance* instance, float speed, int32_t obj, bool checkall);
// One step of the potential planner; true when the goal was within the step.
bool MP_PotentialStep(CInstance* instance, float gx, float gy, float speed, int32_t obj, bool checkall);
