/*
 * Carries out script calls on the instance passed as self: arguments come in through the Arg_
 * helpers, candidate positions are put to the Collision_ tests, and the outcome is written to self
 * or into result. The four contact and outside moves share one stepping loop. Three small setters
 * keep speed and direction in step with hspeed and vspeed, whichever side a call changes. The
 * loops read self's x and y afresh on each step, so every position written is the start of the
 * next one. The handlers keep no state of their own between calls.
 */
#include "physics/MotionFunctions.h"

#include <cmath>
#include <vector>

#include "core/Random.h"
#include "instances/CInstance.h"
#include "physics/InstanceGeometry.h"
#include "instances/InstanceIterator.h"
#include "physics/CPath.h"
#include "physics/Collision.h"
#include "physics/CollisionQuery.h"
#include "rooms/CRoom.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "sprites/CSprite.h"

// The built-ins that move self by hand: random placement, place tests, contact and outside moves, wrapping,
// motion setting, distances, paths and move_and_collide. Positions change only through Instance_SetPosition and
// speeds through the recompute operations, so the collision trees stay current.

namespace {

// Pi in f32, used to turn script degrees into radians without leaving float arithmetic.
constexpr float kPiF = 3.1415927f;
// Stands for "no distance found", and is also the largest answer distance_to_object can give.
constexpr float kFarAway = 1000000.0f;

// Null and script objects of other kinds give false, so this test has to come before any read of
// an instance field and before a cast to CInstance.
bool IsInstance(const ScriptObject* o) { return o != nullptr && o->objectKind == kObjectKind_Instance; }

// Reads self without a null test, so IsInstance must have passed first. Either a sprite or a mask
// is enough.
bool HasSpriteOrMask(const CInstance* self) {
    return Sprite_Data(self->sprite_index) != nullptr || Sprite_Data(self->mask_index) != nullptr;
}

// The target value with -1 and -2 replaced by self's and other's ids (numbers only).
RValue ResolveTarget(const RValue* value, CInstance* self, CInstance* other) {
    RValue v = *value;
    const uint32_t k = RValue_GetKind(value);
    // Values of other kinds pass through unchanged. These four come back as a real number cut to
    // 32 bits, even when the target is neither -1 nor -2.
    if (k == RVK_Number || k == RVK_Int32 || k == RVK_Int64 || k == RVK_Bool) {
        int32_t t = RValue_ToInt32(value);
        // When self is not an instance, -1 stays -1 and is left for the collision query to
        // interpret; -2 is treated the same way for other.
        if (t == -1 && IsInstance(self)) t = self->id;
        else if (t == -2 && IsInstance(other)) t = other->id;
        v = RValue_Real(t);
    }
    return v;
}

// Equal, with NaN taken as equal to NaN.
bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The contact and outside moves: unit steps along the direction while (contact) the next position is free, or
// (outside) until the position is free.
void StepMove(CInstance* self, RValue* args, bool againstAll, bool contact) {
    if (!IsInstance(self)) {
        Error_Raise("current self is not an instance");
        return;
    }
    const float direction = Arg_GetFloat(args, 0);
    const double maxdist = Arg_GetReal(args, 1);
    // One step is one unit long, so the rounded distance is the step count: 7.6 gives 8 steps and
    // 0.2 gives none. Zero, negative and NaN distances fail the test and give 1000 steps. The cap
    // is applied before the cast because a double beyond the int32 range has no defined
    // conversion.
    const int32_t n = maxdist > 0 ? static_cast<int32_t>(std::fmin(std::nearbyint(maxdist), 2147483647.0)) : 1000;
    const float a = direction * kPiF / 180.0f;
    // Room y grows downwards while angles turn counter-clockwise, hence the minus: direction 90
    // gives ux of about 0 and uy of -1, which is up.
    const float ux = std::cos(a), uy = -std::sin(a);
    if (!std::isfinite(ux) || !std::isfinite(uy)) return;
    auto free = [&](float x, float y) {
        return againstAll ? Collision_PlaceEmpty(self, x, y) : Collision_PlaceFree(self, x, y);
    };
    // A unit step that leaves the position as it was (beyond 2^24 an f32 no longer changes by 1, and NaN or an
    // infinity stays what it is) would be repeated by every step after it: the move ends there, so that a huge
    // maxdist does not run 2^31 - 1 idle steps.
    auto stays = [&](float x, float y) { return Same(x, self->x) && Same(y, self->y); };
    if (contact) {
        // A contact move must start from a free position; from a blocked one self does not move at
        // all.
        if (!free(self->x, self->y)) return;
        for (int32_t i = 0; i < n; ++i) {
            const float x = self->x + ux, y = self->y + uy;
            // The test comes before the write, so self ends on the last free step. Starting at x
            // 10 with direction 0 and a wall that blocks from x 14, it moves to 11, 12 and 13 and
            // stops.
            if (stays(x, y) || !free(x, y)) return;
            Instance_SetPosition(self, x, y);
        }
    } else {
        if (free(self->x, self->y)) return;
        for (int32_t i = 0; i < n; ++i) {
            const float x = self->x + ux, y = self->y + uy;
            if (stays(x, y)) return;
            // Here the write comes before the test, since the steps in between are blocked ones.
            // If no free position turns up within n steps, self stays where the last step put it.
            Instance_SetPosition(self, x, y);
            if (free(self->x, self->y)) return;
        }
    }
}

// An unchanged value returns early and skips the recompute. A caller that has altered another
// motion field directly therefore can't count on this setter to refresh the rest.
void SetHSpeed(CInstance* self, float h) {
    if (self->hspeed == h) return;
    self->hspeed = h;
    Instance_ComputeDirectionSpeed(self);
}
void SetVSpeed(CInstance* self, float v) {
    if (self->vspeed == v) return;
    self->vspeed = v;
    Instance_ComputeDirectionSpeed(self);
}
// Works the other way round from the two setters above: the length is given, and the components
// are recomputed from it.
void SetSpeed(CInstance* self, float s) {
    if (self->speed == s) return;
    self->speed = s;
    Instance_ComputeHVSpeed(self);
}

}  // namespace

float Instance_BBoxDistance(CInstance* a, CInstance* b) {
    // Only a is tested for null and for taking part; b must be a valid instance. Returning the far
    // value for a == b keeps an instance from being its own nearest neighbour.
    if (a == nullptr || a == b || !Collision_TakesPart(a)) return kFarAway;
    float al, at, ar, ab, bl, bt, br, bb;
    Instance_GetBBox(a, &al, &at, &ar, &ab);
    Instance_GetBBox(b, &bl, &bt, &br, &bb);
    float dx = 0, dy = 0;
    // Boxes that overlap along an axis leave its gap at 0. The sign of a gap doesn't matter
    // because it is squared: gaps of -3 and 4 give 5.
    if (al > br) dx = al - br;
    else if (bl > ar) dx = ar - bl;
    if (at > bb) dy = at - bb;
    else if (bt > ab) dy = ab - bt;
    return std::sqrt(dx * dx + dy * dy);
}

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    CRoom* room = Room_Current();
    if (room == nullptr || !IsInstance(self)) return;
    const int32_t hsnap = Arg_GetInt32(args, 0), vsnap = Arg_GetInt32(args, 1);
    int32_t x1 = 0, x2 = room->width, y1 = 0, y2 = room->height;
    if (HasSpriteOrMask(self)) {
        float l, t, r, b;
        Instance_GetBBox(self, &l, &t, &r, &b);
        auto round = [](double v) {
            v = std::nearbyint(v);
            // NaN becomes 0 and large values are clamped, because casting either one directly to
            // int32 is undefined.
            return v != v ? 0 : static_cast<int32_t>(std::fmax(-2147483648.0, std::fmin(2147483647.0, v)));
        };
        // Shifts the range by the distance from self's origin to each edge of its box, so that the
        // whole box lands in the room. With 16 units on either side of x and a room 640 wide, x
        // runs from 16 to 624.
        x1 = round(double(self->x) - l);
        x2 = round(double(room->width) + self->x - r);
        y1 = round(double(self->y) - t);
        y2 = round(double(room->height) + self->y - b);
    }
    // A range of 0 (the box fills the room along that axis) keeps the start of the range.
    auto pick = [](int32_t lo, int32_t hi, int32_t snap) {
        // The difference is taken in 64 bits because two int32 bounds can lie further apart than
        // an int32 holds.
        const uint32_t range = static_cast<uint32_t>(std::abs(int64_t(hi) - lo) & 0xFFFFFFFF);
        // The upper bound itself is not drawn: 16 and 624 give a range of 608, so values run from
        // 16 to 623. Testing the range first also avoids a remainder by zero.
        int64_t v = int64_t(lo) + (range ? Random_Next() % range : 0);
        // Rounds down to a multiple of the snap, for negative values too: with 32, 100 becomes 96
        // and -5 becomes -32. A snap of 0 or less leaves the value alone.
        if (snap > 0) v = static_cast<int64_t>(std::floor(double(v) / snap)) * snap;
        return static_cast<float>(v);
    };
    // Both coordinates are drawn anew on each try. After 100 blocked tries self keeps its old
    // position, and the script is not told.
    for (int32_t i = 0; i < 100; ++i) {
        const float rx = pick(x1, x2, hsnap);
        const float ry = pick(y1, y2, vsnap);
        if (Collision_PlaceFree(self, rx, ry)) {
            Instance_SetPosition(self, rx, ry);
            return;
        }
    }
}

void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(Collision_PlaceFree(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)) ? 1 : 0);
}

void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    // With a third argument only that target counts as an obstacle, and it is passed on as given,
    // without ResolveTarget.
    if (argc == 3) {
        const uint64_t hit = Collision_PlaceTarget(self, x, y, &args[2]);
        result = RValue_Real(hit == Collision_NoInstanceRef() ? 1 : 0);
        return;
    }
    result = RValue_Real(Collision_PlaceEmpty(self, x, y) ? 1 : 0);
}

void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    // The resolved id is written back into the argument slot, so the query below reads it in place
    // of -1 or -2.
    if (RValue_GetKind(&args[2]) == RVK_Number) {
        const RValue resolved = ResolveTarget(&args[2], self, other);
        args[2] = resolved;
    }
    result = RValue_Real(Collision_PlaceTarget(self, x, y, &args[2]) != Collision_NoInstanceRef() ? 1 : 0);
}

void F_PlaceSnapped(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const int32_t hsnap = Arg_GetInt32(args, 0), vsnap = Arg_GetInt32(args, 1);
    result = RValue_Real(0);
    if (!IsInstance(self)) return;
    const double x = self->x, y = self->y;
    // Compares with the nearest multiple and allows for float error: x 64.0005 with a snap of 32
    // is 0.0005 away from 64 and counts as snapped. An axis whose snap is 0 or less is not tested.
    if (hsnap > 0 && std::fabs(x - std::nearbyint(x / hsnap) * hsnap) >= 0.001) return;
    if (vsnap > 0 && std::fabs(y - std::nearbyint(y / vsnap) * vsnap) >= 0.001) return;
    result = RValue_Real(1);
}

void F_MoveSnap(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    Motion_Snap(self, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    if (!IsInstance(self)) return;
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), speed = Arg_GetFloat(args, 2);
    // The offset to the point serves as a temporary speed that fixes the direction, and SetSpeed
    // then gives it the wanted length. The order matters: from (0, 0) towards (30, 40) at speed 5,
    // the components go from 30 and 40 to 3 and 4.
    SetHSpeed(self, x - self->x);
    SetVSpeed(self, y - self->y);
    SetSpeed(self, speed);
}

void F_MoveContactSolid(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) { StepMove(self, args, false, true); }
void F_MoveContactAll(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) { StepMove(self, args, true, true); }
void F_MoveOutsideSolid(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) { StepMove(self, args, false, false); }
void F_MoveOutsideAll(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) { StepMove(self, args, true, false); }

void F_MoveBounceSolid(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    Motion_Bounce(self, Arg_GetBool(args, 0), false);
}
void F_MoveBounceAll(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    Motion_Bounce(self, Arg_GetBool(args, 0), true);
}

void F_MoveAndCollide(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (!IsInstance(self)) {
        Error_Raise("Error:: move_and_collide::current self is not an instance");
        return;
    }
    ScriptArray* hits = ScriptArray_Create();
    // The array goes into result before any of the early returns below, so the script gets an
    // array, perhaps empty, even when nothing moves.
    RValue_SetArray(&result, hits);
    std::vector<uint64_t> met;
    // Adds each instance once, in the order first met, although neighbouring steps often hit the
    // same one.
    auto record = [&](uint64_t hit) {
        for (uint64_t m : met)
            if (m == hit) return;
        met.push_back(hit);
        const int32_t n = hits->length;
        ScriptArray_Resize(hits, n + 1);
        hits->items[n] = RValue_Ref(hit);
    };
    auto present = [&](int32_t i) { return argc > i && RValue_GetKind(&args[i]) != RVK_Undefined; };
    const float dx = Arg_GetFloat(args, 0), dy = Arg_GetFloat(args, 1);
    RValue target = args[2];
    if (RValue_GetKind(&target) == RVK_Number) {
        target = ResolveTarget(&args[2], self, other);
        // For this target the call ends with an empty array and no movement.
        if (RValue_ToInt32(&target) == -4) return;
    }
    const int32_t iterations = present(3) ? Arg_GetInt32(args, 3) : 4;
    // The slide direction counts only when both of its arguments were passed, and the same goes
    // for the two limits below. A limit of -1 means none.
    const float xoff = argc >= 6 && present(4) ? Arg_GetFloat(args, 4) : 0;
    const float yoff = argc >= 6 && present(5) ? Arg_GetFloat(args, 5) : 0;
    const float maxX = argc >= 8 && present(6) ? Arg_GetFloat(args, 6) : -1;
    const float maxY = argc >= 8 && present(7) ? Arg_GetFloat(args, 7) : -1;
    const float x0 = self->x, y0 = self->y;
    // Limits are measured from the starting position, not from the current one: starting at x 100
    // with maxX 5, x stays within 95 to 105. A limit of 0 pins the axis.
    auto clampX = [&](float x) { return maxX >= 0 ? std::fmin(std::fmax(x, x0 - maxX), x0 + maxX) : x; };
    auto clampY = [&](float y) { return maxY >= 0 ? std::fmin(std::fmax(y, y0 - maxY), y0 + maxY) : y; };
    auto hitAt = [&](float x, float y) { return Collision_PlaceTarget(self, x, y, &target); };
    const uint64_t none = Collision_NoInstanceRef();
    // An instance that already overlaps the target is not moved, and that overlap is not recorded.
    if (hitAt(x0, y0) != none) return;
    if (std::fabs(dx) < 0.00001f && std::fabs(dy) < 0.00001f) return;
    // Also protects the division that gives the step length.
    if (!(iterations > 0)) return;
    const bool slideGiven = xoff != 0 || yoff != 0;
    const float ulen = std::sqrt(xoff * xoff + yoff * yoff);
    const float ux = slideGiven ? xoff / ulen : 0, uy = slideGiven ? yoff / ulen : 0;
    const float dist = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(dist)) return;
    const float dirx = dx / dist, diry = dy / dist;
    const float step = dist / float(iterations);
    float remaining = dist;
    for (int32_t i = 0; i < iterations; ++i) {
        const float s = remaining < step ? remaining : step;
        if (!(remaining > 0)) return;
        const float px = clampX(self->x + s * dirx), py = clampY(self->y + s * diry);
        const uint64_t hit = hitAt(px, py);
        if (hit == none) {
            Instance_SetPosition(self, px, py);
            remaining -= s;
            continue;
        }
        record(hit);
        // The factor is the square root of one half, so the first sideways candidate, one part
        // forward and one part across, is again s long.
        const float k = 0.70710677f * s;
        bool moved = false;
        // Each further j reaches wider to the side while the forward part stays the same. The
        // reach shrinks as iterations are used up: with 4 iterations, the first tries j from 1 to
        // 4 and the last only 1.
        for (int32_t j = 1; j <= iterations - i && !moved; ++j) {
            float cand[2][2];
            int32_t count = 0;
            if (!slideGiven) {
                // For motion to the right this is (0, -1), so the upper side is tried before the
                // lower one.
                const float px2 = diry, py2 = -dirx;  // the perpendicular of the motion
                cand[count][0] = self->x + k * (dirx + j * px2), cand[count++][1] = self->y + k * (diry + j * py2);
                cand[count][0] = self->x + k * (dirx - j * px2), cand[count++][1] = self->y + k * (diry - j * py2);
            } else {
                cand[count][0] = self->x + k * (dirx + j * ux), cand[count++][1] = self->y + k * (diry + j * uy);
            }
            for (int32_t c = 0; c < count; ++c) {
                const float cx = clampX(cand[c][0]), cy = clampY(cand[c][1]);
                const uint64_t h = hitAt(cx, cy);
                if (h == none) {
                    Instance_SetPosition(self, cx, cy);
                    // A wider sidestep uses up more of the distance: with s 2.5 and j 2, it costs
                    // 5. The remainder may drop below zero, which ends the loop at its next test.
                    remaining -= float(j) * s;
                    moved = true;
                    break;
                }
                record(h);
            }
        }
        // Blocked on every candidate, self stays where it is, since trying again from the same
        // spot could find nothing new.
        if (!moved) return;
    }
}

void F_MoveWrap(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    CRoom* room = Room_Current();
    if (room == nullptr || !IsInstance(self)) return;
    const bool hor = Arg_GetBool(args, 0), vert = Arg_GetBool(args, 1);
    const float margin = Arg_GetFloat(args, 2);
    float x = self->x, y = self->y;
    const float w = float(room->width), h = float(room->height);
    if (hor) {
        // The shift covers the room and both margins, so self reappears near the opposite outer
        // edge. With width 640 and margin 16, x -20 becomes 652, still inside the limit of 656.
        // One call shifts by one such span at most.
        if (x < -margin) x = x + w + 2 * margin;
        if (x > w + margin) x = x - w - 2 * margin;
    }
    if (vert) {
        if (y < -margin) y = y + h + 2 * margin;
        if (y > h + margin) y = y - h - 2 * margin;
    }
    Instance_SetPosition(self, x, y);
}

void F_MotionSet(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    if (!IsInstance(self)) return;
    float d = std::fmod(Arg_GetFloat(args, 0), 360.0f);
    // fmod keeps the sign of its input, so -90 arrives here as -90 and becomes 270.
    if (d < 0) d += 360;
    const float speed = Arg_GetFloat(args, 1);
    self->direction = d;
    // Needed even though SetSpeed follows: when the speed is unchanged SetSpeed returns early, and
    // hspeed and vspeed would still point in the old direction.
    Instance_ComputeHVSpeed(self);
    SetSpeed(self, speed);
}

void F_MotionAdd(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    if (!IsInstance(self)) return;
    Instance_AddMotion(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    if (!IsInstance(self)) return;
    const double x = Arg_GetReal(args, 0), y = Arg_GetReal(args, 1);
    float l, t, r, b;
    Instance_GetBBox(self, &l, &t, &r, &b);
    double dx = 0, dy = 0;
    // Measures from the nearest edge of the box, so a point within the box is at distance 0.
    if (x > r) dx = x - r;
    else if (x < l) dx = x - l;
    if (y > b) dy = y - b;
    else if (y < t) dy = y - t;
    result = RValue_Real(std::sqrt(dx * dx + dy * dy));
}

void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    float best = kFarAway;
    if (IsInstance(self)) {
        InstanceIterator it;
        // The iterator gets both self and other, so the target may be given relative to either.
        InstanceIterator_Init(&it, Arg_GetInt32(args, 0), self, other, false);
        for (ScriptObject* c; (c = InstanceIterator_Next(&it)) != nullptr;)
            if (IsInstance(c)) best = std::fmin(best, Instance_BBoxDistance(static_cast<CInstance*>(c), self));
    }
    result = RValue_Real(best);
}

void F_PathStart(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    if (!IsInstance(self)) {
        Error_Raise("path_start :: function cannot be called from outside the scope of an instance");
        return;
    }
    // A path's reference carries its type in the upper word; the index is the lower one.
    const int32_t id = static_cast<int32_t>(Arg_GetRef(args, 0, REF_Path));
    const int32_t count = static_cast<int32_t>(g_PathTable.items.size());
    if (id < 0 || id >= count)
        Error_Raise("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 1,
                    RefType_GetName(REF_Path), id, count);
    const float speed = Arg_GetFloat(args, 1);
    const int32_t endAction = Arg_GetInt32(args, 2);
    const bool absolute = Arg_GetBool(args, 3);
    // The script passes "absolute" and Instance_PathStart takes the opposite, hence the negation.
    Instance_PathStart(self, id, speed, 1.0f, 0.0f, !absolute, endAction);
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int32_t, RValue*) {
    if (!IsInstance(self)) {
        Error_Raise("path_end :: function cannot be called from outside the scope of an instance");
        return;
    }
    // -1 lies outside the indices 0 to count - 1 that path_start checks for.
    Instance_SetPathIndex(self, -1);
}
