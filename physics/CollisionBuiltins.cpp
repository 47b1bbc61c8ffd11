// The collision_* built-ins (which instance or tilemap meets a point, rectangle, circle, ellipse or line; the
// _list forms append every hit to a ds_list) and the point_in_* and rectangle_in_* geometry tests.
#include <cmath>

#include "instances/CInstance.h"
#include "physics/TilemapPlace.h"
#include "physics/CollisionQuery.h"
#include "physics/CollisionTargets.h"
#include "physics/MotionFunctions.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

// The ref is the one Collision_PlaceTarget gives for nothing met, so script sees the same value
// from both families of functions.
RValue NoInstance() { return RValue_Ref(Collision_NoInstanceRef()); }

// The answer of a single form: the first tilemap or instance the walk meets, else noone.
template <typename TilemapTest, typename Core>
void Single(RValue& result, RValue* target, const char* name, TilemapTest tilemap, Core core) {
    // Set before the walk, because the callbacks below write only on a hit; a target that yields
    // nothing leaves noone in place.
    result = NoInstance();
    WalkTargets(
        target, name,
        [&](uint64_t ref) {
            // The null list makes this a plain yes or no, and returning true ends the walk at this
            // tilemap.
            if (!tilemap(ref, nullptr)) return false;
            result = RValue_Ref(ref);
            return true;
        },
        [&](int32_t t) {
            // With a null list the core returns the first instance that passes; a null hit lets
            // the walk go on to the next target.
            CInstance* hit = core(t, nullptr);
            if (hit) result = Instance_MakeRef(hit);
            return hit != nullptr;
        });
}

// A _list form: every hit of the whole walk, into the script list (ordered by distance from (rx, ry)).
template <typename TilemapTest, typename Core>
void ListForm(RValue& result, RValue* args, int32_t listArg, int32_t orderedArg, RValue* target, const char* name,
              float rx, float ry, TilemapTest tilemap, Core core) {
    DSList* list = ListArgument(args, listArg);
    // Without a list nothing is tested and result keeps whatever the caller had put there.
    if (list == nullptr) return;
    const bool ordered = Arg_GetBool(args, orderedArg);
    // Hits gather here first, so that FillList can order those of all targets together instead of
    // target by target.
    DSList collected;
    WalkTargets(
        target, name,
        [&](uint64_t ref) {
            // The return value is dropped: the hits are in collected, and false keeps the walk
            // going.
            tilemap(ref, &collected);
            return false;
        },
        [&](int32_t t) {
            // With a list the core returns null even after hits, so its result could not steer the
            // walk anyway.
            core(t, &collected);
            return false;
        });
    result = RValue_Real(FillList(list, collected, rx, ry, ordered));
}

// The notme argument counts only when the caller is an instance object; for another kind of caller
// it is dropped, as there is no instance to leave out.
bool NotMe(CInstance* self, RValue* args, int32_t index) {
    return Arg_GetBool(args, index) && collision_targets::IsInstanceObject(self);
}

// Ellipse and circle calls share the helpers below, so this one name stands for both instead of
// the built-in's own.
constexpr const char* kShapeName = "Collision test";

}  // namespace

// ---- collision_point ----

void F_CollisionPoint(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    // Arguments 0 and 1 are the point, 2 the target, 3 precise and 4 notme.
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const bool prec = Arg_GetBool(args, 3), notme = NotMe(self, args, 4);
    // The point core takes no tree index, so instances of every collision domain can be met,
    // unlike the rectangle and line forms.
    Single(
        result, &args[2], "collision_point", [&](uint64_t ref, DSList* l) { return Tilemap_PointPlace(x, y, ref, l); },
        [&](int32_t t, DSList* l) { return Collision_Point(self, x, y, t, prec, notme, l); });
}

void F_CollisionPointList(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const bool prec = Arg_GetBool(args, 3), notme = NotMe(self, args, 4);
    // The list and the ordered flag follow the arguments of the single form, at 5 and 6; distances
    // are taken from the tested point.
    ListForm(
        result, args, 5, 6, &args[2], "collision_point_list", x, y,
        [&](uint64_t ref, DSList* l) { return Tilemap_PointPlace(x, y, ref, l); },
        [&](int32_t t, DSList* l) { return Collision_Point(self, x, y, t, prec, notme, l); });
}

// ---- collision_rectangle ----

void F_CollisionRectangle(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    // The corners go on in the order given; nothing here sorts them.
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), x2 = Arg_GetFloat(args, 2),
                y2 = Arg_GetFloat(args, 3);
    const bool prec = Arg_GetBool(args, 5), notme = NotMe(self, args, 6);
    // Read once, so every target of the walk is searched in the same collision domain.
    const int32_t tree = CallerDomain(self);
    // The last false of the tilemap test asks for a rectangle; the ellipse helpers call the same
    // function with true.
    Single(
        result, &args[4], "collision_rectangle",
        [&](uint64_t ref, DSList* l) { return Tilemap_CollisionRect(x1, y1, x2, y2, ref, l, prec, false); },
        [&](int32_t t, DSList* l) { return Collision_Rectangle(self, x1, y1, x2, y2, tree, t, prec, notme, l); });
}

void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), x2 = Arg_GetFloat(args, 2),
                y2 = Arg_GetFloat(args, 3);
    const bool prec = Arg_GetBool(args, 5), notme = NotMe(self, args, 6);
    const int32_t tree = CallerDomain(self);
    // Hits are ordered from the middle of the rectangle, which is the same whichever corners were
    // given: 0, 0, 32, 16 gives (16, 8).
    ListForm(
        result, args, 7, 8, &args[4], "collision_rectangle_list", (x1 + x2) * 0.5f, (y1 + y2) * 0.5f,
        [&](uint64_t ref, DSList* l) { return Tilemap_CollisionRect(x1, y1, x2, y2, ref, l, prec, false); },
        [&](int32_t t, DSList* l) { return Collision_Rectangle(self, x1, y1, x2, y2, tree, t, prec, notme, l); });
}

// ---- collision_ellipse and collision_circle ----

namespace {

// Everything after the bounds is found from objArg: the target there, precise at +1, notme at +2.
// Ellipses have four numbers in front and pass 4, circles have three and pass 3.
void Ellipse(RValue& result, CInstance* self, RValue* args, float x1, float y1, float x2, float y2, int32_t objArg) {
    const bool prec = Arg_GetBool(args, objArg + 1), notme = NotMe(self, args, objArg + 2);
    Single(
        result, &args[objArg], kShapeName,
        [&](uint64_t ref, DSList* l) { return Tilemap_CollisionRect(x1, y1, x2, y2, ref, l, prec, true); },
        [&](int32_t t, DSList* l) { return Collision_Ellipse(self, x1, y1, x2, y2, t, prec, notme, l); });
}

// Same layout as Ellipse, with the list at objArg + 3 and the ordered flag at objArg + 4; for a
// circle these are arguments 6 and 7.
void EllipseList(RValue& result, CInstance* self, RValue* args, float x1, float y1, float x2, float y2,
                 int32_t objArg) {
    const bool prec = Arg_GetBool(args, objArg + 1), notme = NotMe(self, args, objArg + 2);
    // The middle of the bounds is also the centre of a circle: x = 10 and r = 4 give bounds 6 and
    // 14, and (6 + 14) * 0.5 is 10 again.
    ListForm(
        result, args, objArg + 3, objArg + 4, &args[objArg], kShapeName, (x1 + x2) * 0.5f, (y1 + y2) * 0.5f,
        [&](uint64_t ref, DSList* l) { return Tilemap_CollisionRect(x1, y1, x2, y2, ref, l, prec, true); },
        [&](int32_t t, DSList* l) { return Collision_Ellipse(self, x1, y1, x2, y2, t, prec, notme, l); });
}

}  // namespace

void F_CollisionEllipse(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    Ellipse(result, self, args, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
            Arg_GetFloat(args, 3), 4);
}

void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    EllipseList(result, self, args, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                Arg_GetFloat(args, 3), 4);
}

// A circle is tested as the ellipse inscribed in its square: centre (50, 40) with radius 10
// becomes the bounds 40, 30, 60, 50.
void F_CollisionCircle(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), r = Arg_GetFloat(args, 2);
    Ellipse(result, self, args, x - r, y - r, x + r, y + r, 3);
}

void F_CollisionCircleList(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), r = Arg_GetFloat(args, 2);
    EllipseList(result, self, args, x - r, y - r, x + r, y + r, 3);
}

// ---- collision_line ----

void F_CollisionLine(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), x2 = Arg_GetFloat(args, 2),
                y2 = Arg_GetFloat(args, 3);
    const bool prec = Arg_GetBool(args, 5), notme = NotMe(self, args, 6);
    // Like the rectangle forms, a line meets only instances of this domain, whatever the target.
    const int32_t tree = CallerDomain(self);
    Single(
        result, &args[4], "collision_line",
        [&](uint64_t ref, DSList* l) { return Tilemap_CollisionLine(x1, y1, x2, y2, ref, l, prec); },
        [&](int32_t t, DSList* l) { return Collision_Line(self, x1, y1, x2, y2, tree, t, prec, notme, l); });
}

void F_CollisionLineList(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), x2 = Arg_GetFloat(args, 2),
                y2 = Arg_GetFloat(args, 3);
    const bool prec = Arg_GetBool(args, 5), notme = NotMe(self, args, 6);
    const int32_t tree = CallerDomain(self);
    // Ordering runs from the first end of the line, not its middle, so swapping the ends can
    // reverse an ordered list.
    ListForm(
        result, args, 7, 8, &args[4], "collision_line_list", x1, y1,
        [&](uint64_t ref, DSList* l) { return Tilemap_CollisionLine(x1, y1, x2, y2, ref, l, prec); },
        [&](int32_t t, DSList* l) { return Collision_Line(self, x1, y1, x2, y2, tree, t, prec, notme, l); });
}

// ---- geometry tests ----

namespace {

// Barycentric test in doubles: points on the edges from A are inside, on the edge from B to C outside; a
// degenerate triangle contains nothing.
bool InTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3) {
    // e runs from A to C, f from A to B and g from A to the point; the products below are all dot
    // products of these three.
    const double ex = x3 - x1, ey = y3 - y1, fx = x2 - x1, fy = y2 - y1, gx = px - x1, gy = py - y1;
    const double d00 = ex * ex + ey * ey, d01 = ex * fx + ey * fy, d02 = ex * gx + ey * gy;
    const double d11 = fx * fx + fy * fy, d12 = fx * gx + fy * gy;
    const double det = d11 * d00 - d01 * d01;
    // Zero when the corners lie on one line or coincide; leaving here also keeps the division
    // below from dividing by zero.
    if (det == 0) return false;
    const double inv = 1 / det;
    // u is the share of the way along A to C and v along A to B. The order in which the corners
    // wind does not matter.
    const double u = (d11 * d02 - d01 * d12) * inv, v = (d00 * d12 - d01 * d02) * inv;
    // With A (0, 0), B (8, 0), C (0, 8), the point (4, 0) gives u = 0, v = 0.5 and is inside; (4,
    // 4) gives 0.5 and 0.5, whose sum 1 is outside.
    return u >= 0 && v >= 0 && u + v < 1;
}

}  // namespace

void F_PointInRectangle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float px = Arg_GetFloat(args, 0), py = Arg_GetFloat(args, 1), x1 = Arg_GetFloat(args, 2),
                y1 = Arg_GetFloat(args, 3), x2 = Arg_GetFloat(args, 4), y2 = Arg_GetFloat(args, 5);
    // All four edges count as inside. The corners are not sorted, so x1 must not exceed x2 nor y1
    // exceed y2, or no point passes.
    result = RValue_Real(px >= x1 && x2 >= px && py >= y1 && y2 >= py ? 1 : 0);
}

void F_PointInCircle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float px = Arg_GetFloat(args, 0), py = Arg_GetFloat(args, 1), cx = Arg_GetFloat(args, 2),
                cy = Arg_GetFloat(args, 3), r = Arg_GetFloat(args, 4);
    // A point on the rim counts: an offset of (3, 4) gives d = 5, which a radius of 5 accepts. A
    // negative radius accepts nothing.
    const float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
    result = RValue_Real(r >= d ? 1 : 0);
}

void F_PointInTriangle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    double v[8];
    // Read as doubles, since InTriangle computes in doubles: the point first, then the three
    // corners.
    for (int32_t i = 0; i < 8; ++i) v[i] = Arg_GetReal(args, i);
    result = RValue_Real(InTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]) ? 1 : 0);
}

void F_RectangleInRectangle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    float v[8];
    for (int32_t i = 0; i < 8; ++i) v[i] = Arg_GetFloat(args, i);
    // Both rectangles are sorted, so their corners may come in either order.
    const float sl = std::fmin(v[0], v[2]), sr = std::fmax(v[0], v[2]), st = std::fmin(v[1], v[3]),
                sb = std::fmax(v[1], v[3]);
    const float dl = std::fmin(v[4], v[6]), dr = std::fmax(v[4], v[6]), dt = std::fmin(v[5], v[7]),
                db = std::fmax(v[5], v[7]);
    // 1 means the first rectangle lies wholly within the second, shared edges included.
    if (sl >= dl && sr <= dr && st >= dt && sb <= db) {
        result = RValue_Real(1);
        return;
    }
    // Touching counts as overlap: spans 0 to 10 and 10 to 20 give 2. A first rectangle that
    // encloses the second also gives 2, not 1.
    result = RValue_Real(sl <= dr && dl <= sr && st <= db && dt <= sb ? 2 : 0);
}

void F_RectangleInCircle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), x2 = Arg_GetFloat(args, 2),
                y2 = Arg_GetFloat(args, 3), cx = Arg_GetFloat(args, 4), cy = Arg_GetFloat(args, 5),
                r = Arg_GetFloat(args, 6);
    // Clamping the centre to the rectangle gives its nearest point: for x from 0 to 10 and a
    // centre at x = 15 that is x = 10. This needs x1 <= x2 and y1 <= y2.
    const float nx = std::fmin(x2, std::fmax(x1, cx)), ny = std::fmin(y2, std::fmax(y1, cy));
    const float r2 = r * r;
    auto d2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    // Strictly greater, so a rectangle that just touches the rim is not ruled out here.
    if (d2(nx, ny) > r2) {
        result = RValue_Real(0);
        return;
    }
    // A circle is convex, so four corners within it put the whole rectangle within it.
    const bool all = d2(x1, y1) <= r2 && d2(x2, y1) <= r2 && d2(x2, y2) <= r2 && d2(x1, y2) <= r2;
    result = RValue_Real(all ? 1 : 2);
}

void F_RectangleInTriangle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    double v[10];
    for (int32_t i = 0; i < 10; ++i) v[i] = Arg_GetReal(args, i);
    const double sx1 = v[0], sy1 = v[1], sx2 = v[2], sy2 = v[3];
    // The corners in order round the rectangle; the axis test below projects the same arrays.
    const double cx[4] = {sx1, sx2, sx2, sx1}, cy[4] = {sy1, sy1, sy2, sy2};
    int32_t inside = 0;
    for (int32_t i = 0; i < 4; ++i) inside += InTriangle(cx[i], cy[i], v[4], v[5], v[6], v[7], v[8], v[9]);
    // A triangle is convex, so its four inside corners settle the whole rectangle. A corner on the
    // edge between the second and third triangle corners counts as outside and prevents a 1.
    if (inside == 4) {
        result = RValue_Real(1);
        return;
    }
    // Some corners in and some out is already an overlap. With none inside the shapes may still
    // cross, or the rectangle may enclose the triangle, which the axes decide.
    if (inside > 0) {
        result = RValue_Real(2);
        return;
    }
    // Separating axes in floats: the two of the rectangle and the normals of the triangle's edges.
    const float tx[3] = {float(v[4]), float(v[6]), float(v[8])}, ty[3] = {float(v[5]), float(v[7]), float(v[9])};
    // Each edge normal is the edge turned by a right angle. None is scaled to length 1, as both
    // shapes are projected on the same axis and only the order of the values matters.
    const float axes[5][2] = {{0, 1},
                              {1, 0},
                              {-(ty[1] - ty[0]), tx[1] - tx[0]},
                              {-(ty[2] - ty[1]), tx[2] - tx[1]},
                              {-(ty[0] - ty[2]), tx[0] - tx[2]}};
    for (const auto& a : axes) {
        float tmin = 0, tmax = 0, rmin = 0, rmax = 0;
        for (int32_t i = 0; i < 3; ++i) {
            const float p = tx[i] * a[0] + ty[i] * a[1];
            // The first corner sets both ends of the range; starting from the 0 above would
            // stretch it to include 0.
            tmin = i == 0 ? p : std::fmin(tmin, p);
            tmax = i == 0 ? p : std::fmax(tmax, p);
        }
        for (int32_t i = 0; i < 4; ++i) {
            const float p = float(cx[i]) * a[0] + float(cy[i]) * a[1];
            rmin = i == 0 ? p : std::fmin(rmin, p);
            rmax = i == 0 ? p : std::fmax(rmax, p);
        }
        // Ranges that only touch count as apart, unlike in rectangle_in_rectangle: a triangle
        // starting at x = 10 beside a rectangle ending there gives 0. Two coinciding triangle
        // corners make an axis of zeros, which also ends here with 0.
        if (tmin >= rmax || rmin >= tmax) {
            result = RValue_Real(0);
            return;
        }
    }
    // Two convex shapes that no axis separates do overlap.
    result = RValue_Real(2);
}
