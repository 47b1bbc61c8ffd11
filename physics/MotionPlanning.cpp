// Motion planning: the linear planner (straight at the goal, stopping at the first obstacle), the potential
// planner (directions fanning out from the goal direction, turning at most maxrot a step), their path forms
// (the steps simulated into a path, self put back afterwards), and the mp_grid_* built-ins.
#include <cmath>

#include "ds/DSGrid.h"
#include "instances/CInstance.h"
#include "physics/InstanceGeometry.h"
#include "instances/InstanceIterator.h"
#include "physics/CPath.h"
#include "physics/Collision.h"
#include "physics/CollisionQuery.h"
#include "physics/MPGrid.h"
#include "physics/MotionFunctions.h"
#include "physics/MotionPlanning.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"

MPPotentialSettings g_MPPotentialSettings;

namespace {

constexpr float kPiF = 3.1415927f;
constexpr int32_t kMaxIdleRounds = 100;

bool IsInstance(const ScriptObject* o) { return o != nullptr && o->objectKind == kObjectKind_Instance; }

// The obstacle test of every planner.
bool PositionFree(CInstance* self, float x, float y, int32_t obj, bool checkall) {
    if (obj == -3) return checkall ? Collision_PlaceEmpty(self, x, y) : Collision_PlaceFree(self, x, y);
    if (!IsInstance(self)) {
        Error_Raise("current self is not an instance");
        return true;
    }
    return Collision_InstancePlace(self, x, y, obj, nullptr) == nullptr;
}

void HeadFor(CInstance* self, float x, float y) {
    float d = std::fmod(MP_PointDirection(self->x, self->y, x, y), 360.0f);
    if (d < 0) d += 360;
    self->direction = d;
    Instance_ComputeHVSpeed(self);
    Instance_SetPosition(self, x, y);
}

bool Finite(const CInstance* self) { return std::isfinite(self->x) && std::isfinite(self->y); }

// Whether no step of at most the step size changes f32 coordinate c: the spacing of floats there is four step
// sizes or more, so c plus or minus a step rounds back to c.
bool StepLost(float c, float stepsize) { return c + 2 * stepsize == c && c - 2 * stepsize == c; }

// Whether a walk from a to b along one axis, by steps no longer than stepsize, can never come within a step of b:
// where a step is lost at b, no step lands on b or within a step of it from elsewhere; where it is lost at a, the
// walk never leaves a.
bool Stalls(float a, float b, float stepsize) { return a != b && (StepLost(a, stepsize) || StepLost(b, stepsize)); }

float Distance(const CInstance* self, float gx, float gy) {
    const float dx = gx - self->x, dy = gy - self->y;
    return std::sqrt(dx * dx + dy * dy);
}

void ResetPath(CPath* path) {
    path->Clear();
    path->kind = kPathKind_Straight;
    path->Compute();
    path->closed = false;
    path->Compute();
}

// The shared path form: the planner's steps simulated into the path, self put back afterwards.
void PathForm(RValue& result, CInstance* self, RValue* args, bool potential, int32_t obj, bool checkall,
              float factor) {
    const int32_t pathId = Arg_GetInt32(args, 0);
    CPath* path = Path_Data(pathId);
    if (path == nullptr) {
        Error_Raise("Trying to assign to a non-existing path.");
        return;
    }
    const float gx = Arg_GetFloat(args, 1), gy = Arg_GetFloat(args, 2), stepsize = Arg_GetFloat(args, 3);
    if (Arg_MayRunScript(args, 1, 4) && (path = Path_Data(pathId)) == nullptr) {
        Error_Raise("Trying to assign to a non-existing path.");
        return;
    }
    result = RValue_Real(0);
    if (!(stepsize > 0) || (potential && !(factor >= 1)) || !IsInstance(self)) return;
    const float sx = self->x, sy = self->y, sdir = self->direction;
    const float longest = Distance(self, gx, gy) * factor;
    // No number of steps reaches a goal that is not finite, nor one that lies, from self, across coordinates where
    // a step no longer moves an f32 position (a goal or start near 3e38): such a search ends after its first round
    // instead of taking some 2^24 rounds, a point each, before the position stops moving.
    const bool reachable = std::isfinite(gx) && std::isfinite(gy) && !Stalls(self->x, gx, stepsize) &&
                           !Stalls(self->y, gy, stepsize);
    ResetPath(path);
    path->InsertPoint(path->PointCount(), self->x, self->y, 100);
    bool found = false;
    float lastLength = 0;
    int32_t idle = 0;
    for (;;) {
        // From a position that is no finite number no step reaches a goal (a step from NaN lands on NaN again,
        // which never equals where it came from): the search fails before the round. A step lands there from far
        // enough away that the distance overflows.
        if (!Finite(self)) break;
        const float bx = self->x, by = self->y;
        const bool reached = potential ? MP_PotentialStep(self, gx, gy, stepsize, obj, checkall)
                                       : MP_LinearStep(self, gx, gy, stepsize, obj, checkall);
        if (reached) {
            path->InsertPoint(path->PointCount(), gx, gy, 100);
            found = true;
            break;
        }
        if (!potential) {
            if (self->x == bx && self->y == by) break;
            path->InsertPoint(path->PointCount(), self->x, self->y, 100);
            if (!reachable) break;
            continue;
        }
        path->InsertPoint(path->PointCount(), self->x, self->y, 100);
        if (!reachable) break;
        // A path that grows past the longest allowed, or rounds that make no progress, end the search.
        if (!(path->length <= longest)) break;
        if (path->length == lastLength) {
            if (++idle > kMaxIdleRounds) break;
        } else {
            idle = 0;
        }
        lastLength = path->length;
    }
    Instance_SetPosition(self, sx, sy);
    Instance_SetDirection(self, sdir);
    result = RValue_Real(found ? 1 : 0);
}

MPGrid* GridArg(RValue* args, int32_t* id = nullptr) {
    const int32_t grid = Arg_GetInt32(args, 0);
    if (id) *id = grid;
    return MPGrid_Get(grid);
}

// The grid g of id again once arguments from .. to - 1 are read: reading a struct runs its valueOf, which may
// destroy the grid. g when nothing read could run script; null when the grid is gone.
MPGrid* GridAgain(MPGrid* g, int32_t id, RValue* args, int32_t from, int32_t to) {
    return g && Arg_MayRunScript(args, from, to) ? MPGrid_Get(id) : g;
}

}  // namespace

float MP_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0) {
        if (dy > 0) return 270;
        if (dy < 0) return 90;
        return 0;
    }
    const float a = static_cast<float>(std::atan2(double(dy), double(dx)) * 180.0 / 3.14159265358979323846);
    return a <= 0 ? -a : 360 - a;
}

bool MP_LinearStep(CInstance* self, float gx, float gy, float speed, int32_t obj, bool checkall) {
    if (self->x == gx && self->y == gy) return true;
    const float d = Distance(self, gx, gy);
    float tx = gx, ty = gy;
    bool reached = speed >= d;
    if (!reached) {
        tx = self->x + (gx - self->x) * speed / d;
        ty = self->y + (gy - self->y) * speed / d;
    }
    // Between finite points far enough apart the f32 distance or the offsets overflow, and the target came out
    // NaN or at no distance: the distance and the target are then taken in doubles. The target lies between self
    // and the goal, so it is a finite float again.
    if ((!std::isfinite(d) || !std::isfinite(tx) || !std::isfinite(ty)) && Finite(self) && std::isfinite(gx) &&
        std::isfinite(gy) && !std::isnan(speed)) {
        const double dx = double(gx) - self->x, dy = double(gy) - self->y, dd = std::sqrt(dx * dx + dy * dy);
        reached = speed >= dd;
        tx = reached ? gx : static_cast<float>(self->x + dx * speed / dd);
        ty = reached ? gy : static_cast<float>(self->y + dy * speed / dd);
    }
    if (PositionFree(self, tx, ty, obj, checkall)) HeadFor(self, tx, ty);
    return reached;
}

bool MP_PotentialStepCore(float direction, CInstance* self, float speed, int32_t obj, bool checkall) {
    if (!std::isfinite(direction) || !std::isfinite(self->direction)) return false;
    direction = std::fmod(direction, 360.0f);
    if (direction <= 0) direction += 360;
    if (direction >= 360) direction -= 360;
    float present = std::fmod(self->direction, 360.0f);
    if (present < 0) present += 360;
    float turn = std::fabs(present - direction);
    if (turn > 180) turn = 360 - turn;
    if (turn > g_MPPotentialSettings.maxrot) return false;
    const float a = direction * kPiF / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float ahead = g_MPPotentialSettings.ahead;
    if (!PositionFree(self, self->x + c * speed * ahead, self->y - s * speed * ahead, obj, checkall)) return false;
    const float px = self->x + c * speed, py = self->y - s * speed;
    if (!PositionFree(self, px, py, obj, checkall)) return false;
    Instance_SetDirection(self, direction);
    Instance_SetPosition(self, px, py);
    return true;
}

bool MP_PotentialStep(CInstance* self, float gx, float gy, float speed, int32_t obj, bool checkall) {
    if (self->x == gx && self->y == gy) return true;
    if (speed >= Distance(self, gx, gy)) {
        if (PositionFree(self, gx, gy, obj, checkall)) HeadFor(self, gx, gy);
        return true;
    }
    const float g = MP_PointDirection(self->x, self->y, gx, gy);
    const float rotstep = g_MPPotentialSettings.rotstep;
    for (float a = 0; a < 180; a += rotstep) {
        if (MP_PotentialStepCore(g - a, self, speed, obj, checkall)) return false;
        if (MP_PotentialStepCore(g + a, self, speed, obj, checkall)) return false;
    }
    if (g_MPPotentialSettings.onspot) {
        float d = std::fmod(self->direction + g_MPPotentialSettings.maxrot, 360.0f);
        if (d < 0) d += 360;
        self->direction = d;
        Instance_ComputeHVSpeed(self);
    }
    return false;
}

// ---- step and path built-ins ----

void F_MpLinearStep(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    if (!IsInstance(self)) return;
    result = RValue_Real(MP_LinearStep(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), -3,
                                       Arg_GetBool(args, 3)));
}

void F_MpLinearStepObject(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    if (!IsInstance(self)) return;
    result = RValue_Real(MP_LinearStep(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                       Arg_GetInt32(args, 3), true));
}

void F_MpPotentialStep(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    if (!IsInstance(self)) return;
    result = RValue_Real(MP_PotentialStep(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                          -3, Arg_GetBool(args, 3)));
}

void F_MpPotentialStepObject(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    if (!IsInstance(self)) return;
    result = RValue_Real(MP_PotentialStep(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                          Arg_GetInt32(args, 3), true));
}

void F_MpPotentialSettings(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    g_MPPotentialSettings.maxrot = std::fmax(Arg_GetFloat(args, 0), 1.0f);
    g_MPPotentialSettings.rotstep = std::fmax(Arg_GetFloat(args, 1), 1.0f);
    g_MPPotentialSettings.ahead = std::fmax(Arg_GetFloat(args, 2), 1.0f);
    g_MPPotentialSettings.onspot = Arg_GetBool(args, 3);
}

void F_MpLinearPath(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    PathForm(result, self, args, false, -3, Arg_GetBool(args, 4), 1);
}

void F_MpLinearPathObject(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    PathForm(result, self, args, false, Arg_GetInt32(args, 4), true, 1);
}

void F_MpPotentialPath(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    PathForm(result, self, args, true, -3, Arg_GetBool(args, 5), Arg_GetFloat(args, 4));
}

void F_MpPotentialPathObject(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    PathForm(result, self, args, true, Arg_GetInt32(args, 5), true, Arg_GetFloat(args, 4));
}

// ---- mp_grid built-ins ----

void F_MpGridCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(MPGrid_Create(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                       Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}

void F_MpGridDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { MPGrid_Destroy(Arg_GetInt32(args, 0)); }

void F_MpGridClearAll(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (MPGrid* g = GridArg(args)) g->ClearAll();
}

void F_MpGridClearCell(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id;
    MPGrid* g = GridArg(args, &id);
    const int32_t h = Arg_GetInt32(args, 1), v = Arg_GetInt32(args, 2);
    g = GridAgain(g, id, args, 1, 3);
    if (g && g->InGrid(h, v)) g->Cell(h, v) = 0;
}

void F_MpGridAddCell(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id;
    MPGrid* g = GridArg(args, &id);
    const int32_t h = Arg_GetInt32(args, 1), v = Arg_GetInt32(args, 2);
    g = GridAgain(g, id, args, 1, 3);
    if (g && g->InGrid(h, v)) g->Cell(h, v) = -1;
}

void F_MpGridGetCell(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id;
    MPGrid* g = GridArg(args, &id);
    const int32_t h = Arg_GetInt32(args, 1), v = Arg_GetInt32(args, 2);
    g = GridAgain(g, id, args, 1, 3);
    result = RValue_Real(g && g->InGrid(h, v) ? g->Cell(h, v) : -1);
}

void F_MpGridClearRectangle(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id;
    MPGrid* g = GridArg(args, &id);
    if (!g) return;
    const int32_t x1 = Arg_GetInt32(args, 1), y1 = Arg_GetInt32(args, 2), x2 = Arg_GetInt32(args, 3),
                  y2 = Arg_GetInt32(args, 4);
    if ((g = GridAgain(g, id, args, 1, 5))) g->SetRectangle(x1, y1, x2, y2, 0);
}

void F_MpGridAddRectangle(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id;
    MPGrid* g = GridArg(args, &id);
    if (!g) return;
    const int32_t x1 = Arg_GetInt32(args, 1), y1 = Arg_GetInt32(args, 2), x2 = Arg_GetInt32(args, 3),
                  y2 = Arg_GetInt32(args, 4);
    if ((g = GridAgain(g, id, args, 1, 5))) g->SetRectangle(x1, y1, x2, y2, -1);
}

void F_MpGridAddInstances(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args) {
    int32_t id;
    MPGrid* g = GridArg(args, &id);
    if (g == nullptr) return;
    const int32_t obj = Arg_GetInt32(args, 1);
    const bool prec = Arg_GetBool(args, 2);
    if ((g = GridAgain(g, id, args, 1, 2)) == nullptr) return;
    InstanceIterator it;
    InstanceIterator_Init(&it, obj, self, other, false);
    for (ScriptObject* c; (c = InstanceIterator_Next(&it)) != nullptr;)
        if (IsInstance(c) && Collision_TakesPart(static_cast<CInstance*>(c)))
            g->AddInstances(static_cast<CInstance*>(c), prec);
}

void F_MpGridPath(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id;
    MPGrid* g = GridArg(args, &id);
    const int32_t pathId = Arg_GetInt32(args, 1);
    g = GridAgain(g, id, args, 1, 2);
    CPath* path = Path_Data(pathId);
    if (g != nullptr && path == nullptr) {
        Error_Raise("Trying to assign to a non-existing path.");
        return;
    }
    result = RValue_Real(0);
    if (g == nullptr) return;
    const int32_t xstart = Arg_GetInt32(args, 2), ystart = Arg_GetInt32(args, 3), xgoal = Arg_GetInt32(args, 4),
                  ygoal = Arg_GetInt32(args, 5);
    const bool allowDiagonal = Arg_GetBool(args, 6);
    // The grid and the path again: the numbers' valueOf may have destroyed either.
    if (Arg_MayRunScript(args, 2, 6)) {
        if ((g = MPGrid_Get(id)) == nullptr) return;
        if ((path = Path_Data(pathId)) == nullptr) {
            Error_Raise("Trying to assign to a non-existing path.");
            return;
        }
    }
    const bool found = g->FindPath(path, xstart, ystart, xgoal, ygoal, allowDiagonal);
    result = RValue_Real(found ? 1 : 0);
}

void F_MpGridDraw(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (MPGrid* g = GridArg(args)) g->Draw();
}

void F_MpGridToDsGrid(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id;
    MPGrid* mp = GridArg(args, &id);
    const int32_t grid = Arg_GetInt32(args, 1);
    mp = GridAgain(mp, id, args, 1, 2);
    DSGrid* ds = g_DSGridPool.Get(grid);
    if (mp == nullptr || ds == nullptr) {
        Error_Raise("Invalid source or destination grid");
        return;
    }
    if (mp->hcells != ds->width || mp->vcells != ds->height) {
        Error_Raise("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t y = 0; y < ds->height; ++y)
        for (int32_t x = 0; x < ds->width; ++x) {
            const RValue v = RValue_Real(mp->Cell(x, y));
            ds->SetCell(x, y, &v);
        }
}
