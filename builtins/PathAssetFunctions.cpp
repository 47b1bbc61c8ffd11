// The path asset built-ins: queries of a path and its points, positions along it, point edits, whole-path
// copies and the transforms about the centre of the points' bounding box.
#include <cmath>

#include "builtins/AssetArg.h"
#include "builtins/AssetBuiltins.h"
#include "physics/CPath.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

namespace {

// Counts table slots, including those that hold no path.
int32_t PathCount() {
    return int32_t(g_PathTable.items.size());
}
bool PathInUse(int32_t i) {
    return Path_Data(i) != nullptr;
}

// The path of argument i: the invalid-reference error for an index out of range, null silently for an empty slot.
CPath* PathArg(RValue* args, int32_t i, int32_t* id = nullptr) {
    // id is set even when null is returned, and is then negative or names an empty slot.
    const int32_t index = AssetArg_Index(args, i, REF_Path, PathCount(), PathInUse, false);
    if (id)
        *id = index;
    return index < 0 ? nullptr : Path_Data(index);
}

// The path p of index id again once arguments from .. to - 1 are read: reading a struct runs its valueOf, which may
// delete the path. p when nothing read could run script; null when the path is gone.
CPath* PathAgain(CPath* p, int32_t id, RValue* args, int32_t from, int32_t to) {
    // The callers test p before they come here: with p null, id need not name a path.
    return Arg_MayRunScript(args, from, to) ? Path_Data(id) : p;
}

template <typename Get> void Query(RValue& result, RValue* args, double bad, Get get) {
    // The fallback is stored first and stands when the argument names no path.
    result = RValue_Real(bad);
    if (CPath* p = PathArg(args, 0))
        result = RValue_Real(get(p));
}

// A point's field, or the value given for an index out of range.
template <typename Get> void PointQuery(RValue& result, RValue* args, double outside, Get get) {
    // Three outcomes: -1 without a path, outside for a point index out of range, else the field.
    result = RValue_Real(-1);
    int32_t id = -1;
    CPath* p = PathArg(args, 0, &id);
    if (!p)
        return;
    const int32_t n = Arg_GetInt32(args, 1);
    // The point count is read after this, because script run by the argument may have changed the
    // points as well.
    if (!(p = PathAgain(p, id, args, 1, 2)))
        return;
    result = RValue_Real(n >= 0 && n < p->PointCount() ? get(p->points[size_t(n)]) : outside);
}

// Moves the points to the centre, changes each, and moves them back.
template <typename Change> void AboutCentre(CPath* p, Change change) {
    // With the centre at the origin, a change needs no offsets of its own. For x values 10 and 30
    // the centre is 20, the points become -10 and 10, a mirror swaps the signs, and shifting back
    // gives 30 and 10.
    float cx = 0, cy = 0;
    p->GetCentre(&cx, &cy);
    p->Shift(-cx, -cy);
    for (PathPoint& pt : p->points)
        change(pt);
    p->Shift(cx, cy);
}

enum Along { kAlongX, kAlongY, kAlongSpeed };

// The three position getters share this: GetPosition fills x, y and speed together, and what picks
// the one to return.
void Position(RValue& result, RValue* args, Along what) {
    result = RValue_Real(-1);
    int32_t id = -1;
    CPath* p = PathArg(args, 0, &id);
    if (!p)
        return;
    float x = 0, y = 0, speed = 0;
    const float at = Arg_GetFloat(args, 1);
    if (!(p = PathAgain(p, id, args, 1, 2)))
        return;
    p->GetPosition(at, &x, &y, &speed);
    result = RValue_Real(what == kAlongX ? x : what == kAlongY ? y : speed);
}

} // namespace

void F_PathExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(PathInUse(AssetArg_ExistsIndex(&args[0], REF_Path)) ? 1 : 0);
}

void F_PathGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetString(&result, Path_GetName(AssetArg_Plain(args, 0, REF_Path)));
}

void F_PathGetLength(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, -1, [](CPath* p) { return double(p->length); });
}
void F_PathGetKind(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, -1, [](CPath* p) { return double(p->kind); });
}
// A missing path answers 0 and so reads like an open one, while the other whole-path queries give
// -1.
void F_PathGetClosed(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, 0, [](CPath* p) { return p->closed ? 1.0 : 0.0; });
}
void F_PathGetPrecision(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, -1, [](CPath* p) { return double(p->precision); });
}
void F_PathGetNumber(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Query(result, args, -1, [](CPath* p) { return double(p->PointCount()); });
}

void F_PathGetPointX(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    PointQuery(result, args, 0, [](const PathPoint& pt) { return double(pt.x); });
}
void F_PathGetPointY(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    PointQuery(result, args, 0, [](const PathPoint& pt) { return double(pt.y); });
}
// A point index out of range gives speed 1 here, where the coordinates give 0.
void F_PathGetPointSpeed(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    PointQuery(result, args, 1, [](const PathPoint& pt) { return double(pt.speed); });
}

void F_PathGetX(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Position(result, args, kAlongX);
}
void F_PathGetY(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Position(result, args, kAlongY);
}
void F_PathGetSpeed(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Position(result, args, kAlongSpeed);
}

void F_PathSetKind(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CPath* p = PathArg(args, 0, &id);
    if (!p)
        return;
    const int32_t kind = Arg_GetInt32(args, 1);
    if (!(p = PathAgain(p, id, args, 1, 2)))
        return;
    // A value other than the smooth kind becomes straight, so the field holds one of the two
    // kinds.
    p->kind = kind == kPathKind_Smooth ? kPathKind_Smooth : kPathKind_Straight;
    p->Compute();
}

void F_PathSetClosed(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPath* p = PathArg(args, 0);
    if (!p)
        return;
    p->closed = Arg_GetBool(args, 1);
    p->Compute();
}

void F_PathSetPrecision(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CPath* p = PathArg(args, 0, &id);
    if (!p)
        return;
    const int32_t precision = Arg_GetInt32(args, 1);
    if (!(p = PathAgain(p, id, args, 1, 2)))
        return;
    // Held to 0 through 8: 12 becomes 8 and -1 becomes 0.
    p->precision = precision < 0 ? 0 : precision > 8 ? 8 : precision;
    p->Compute();
}

void F_PathAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Ref(RefHandle_Make(REF_Path, uint32_t(Path_Add())));
}

void F_PathDuplicate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Stays the answer when there is nothing to duplicate. On success the copy's index is returned
    // as a plain number, whereas F_PathAdd returns a reference.
    result = RValue_Real(0);
    int32_t id = -1;
    if (!PathArg(args, 0, &id)) {
        Error_Raise("Trying to duplicate non-existing path.");
        return;
    }
    result = RValue_Real(Path_Duplicate(id));
}

void F_PathAssign(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t target = -1, source = -1;
    PathArg(args, 0, &target);
    CPath* from = PathArg(args, 1, &source);
    // An empty target slot in range is filled; only an index outside the table is no target.
    const int32_t wanted = int32_t(Arg_GetRef(args, 0, REF_Path, true));
    if (!from || wanted < 0 || wanted >= PathCount()) {
        Error_Raise("Error assigning a path.");
        return;
    }
    // Compared by index, before the slot is touched, so a path is not assigned from itself.
    if (wanted == source) {
        Error_Raise("ERROR: Can not assign a path to itself!");
        Error_Raise("Error assigning a path.");
        return;
    }
    // A reference to the table's own pointer, so that a path made for an empty slot lands in the
    // table.
    CPath*& slot = g_PathTable.items[size_t(wanted)];
    if (!slot)
        slot = new CPath();
    // The target gets the source's content, not its pointer, so the two slots go on holding
    // separate paths.
    slot->Assign(*from);
    slot->Compute();
}

void F_PathAppend(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPath* target = PathArg(args, 0);
    CPath* source = PathArg(args, 1);
    // A missing target is an error here; a missing or empty source just ends the call with the
    // target unchanged.
    if (!target) {
        Error_Raise("Appending to non-existing path.");
        Error_Raise("Appending a non-existing path.");
        return;
    }
    if (!source || source->points.empty())
        return;
    const std::vector<PathPoint> added = source->points; // the source may be the target itself
    // Inserting from the vector into itself would read through iterators that its growth may
    // invalidate, which is why the copy is the source here.
    target->points.insert(target->points.end(), added.begin(), added.end());
    target->Compute();
}

void F_PathDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    int32_t id = -1;
    if (!PathArg(args, 0, &id)) {
        Error_Raise("Trying to delete non-existing path.");
        return;
    }
    Path_Delete(id);
    result = RValue_Real(1);
}

void F_PathAddPoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CPath* p = PathArg(args, 0, &id);
    // The values are read before p is tested, so script run by them runs even for a missing path.
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), speed = Arg_GetFloat(args, 3);
    // The count is taken after the path is looked up again, so the point goes to the end as it is
    // now.
    if (p && (p = PathAgain(p, id, args, 1, 4)))
        p->InsertPoint(p->PointCount(), x, y, speed);
}

void F_PathInsertPoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CPath* p = PathArg(args, 0, &id);
    // The position is passed on as given; what happens outside the range is up to InsertPoint.
    const int32_t n = Arg_GetInt32(args, 1);
    const float x = Arg_GetFloat(args, 2), y = Arg_GetFloat(args, 3), speed = Arg_GetFloat(args, 4);
    if (p && (p = PathAgain(p, id, args, 1, 5)))
        p->InsertPoint(n, x, y, speed);
}

void F_PathChangePoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CPath* p = PathArg(args, 0, &id);
    const int32_t n = Arg_GetInt32(args, 1);
    const float x = Arg_GetFloat(args, 2), y = Arg_GetFloat(args, 3), speed = Arg_GetFloat(args, 4);
    if (p)
        p = PathAgain(p, id, args, 1, 5);
    // The index is checked against the points as they are once the arguments are read, since their
    // script may have removed some.
    if (!p || n < 0 || n >= p->PointCount())
        return;
    // Replaces the whole point, so x, y and speed must be given together.
    p->points[size_t(n)] = {x, y, speed};
    p->Compute();
}

void F_PathDeletePoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CPath* p = PathArg(args, 0, &id);
    const int32_t n = Arg_GetInt32(args, 1);
    if (p && (p = PathAgain(p, id, args, 1, 2)))
        p->DeletePoint(n);
}

void F_PathClearPoints(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPath* p = PathArg(args, 0))
        p->Clear();
}

void F_PathReverse(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPath* p = PathArg(args, 0))
        p->Reverse();
}

void F_PathMirror(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPath* p = PathArg(args, 0))
        AboutCentre(p, [](PathPoint& pt) { pt.x = -pt.x; });
}

void F_PathFlip(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPath* p = PathArg(args, 0))
        AboutCentre(p, [](PathPoint& pt) { pt.y = -pt.y; });
}

void F_PathRotate(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CPath* p = PathArg(args, 0, &id);
    const float angle = Arg_GetFloat(args, 1);
    if (!p || !(p = PathAgain(p, id, args, 1, 2)))
        return;
    // The argument is in degrees, the library functions want radians: 90 becomes about 1.5708.
    const float a = angle * 3.1415927f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    AboutCentre(p, [c, s](PathPoint& pt) {
        // Both old coordinates are kept, because pt.x is overwritten before pt.y is worked out. At
        // 90 degrees, c is about 0 and s is 1, so the offset (1, 0) goes to (0, -1).
        const float x = pt.x, y = pt.y;
        pt.x = c * x + s * y;
        pt.y = c * y - s * x;
    });
}

void F_PathRescale(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CPath* p = PathArg(args, 0, &id);
    const float sx = Arg_GetFloat(args, 1), sy = Arg_GetFloat(args, 2);
    if (p && (p = PathAgain(p, id, args, 1, 3)))
        AboutCentre(p, [sx, sy](PathPoint& pt) {
            // Scaling works on the distance from the centre: with centre 20 and factor 2, x values
            // 10 and 30 become 0 and 40. A negative factor mirrors as well, and the speed is left
            // alone.
            pt.x *= sx;
            pt.y *= sy;
        });
}

void F_PathShift(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    CPath* p = PathArg(args, 0, &id);
    const float dx = Arg_GetFloat(args, 1), dy = Arg_GetFloat(args, 2);
    // Moves by the given amounts directly; the centre plays no part.
    if (p && (p = PathAgain(p, id, args, 1, 3)))
        p->Shift(dx, dy);
}
