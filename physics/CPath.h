#pragma once
// Paths: control points (position and speed factor) and the polyline computed from them, straight or smooth
// (quadratic pieces through the midpoints of the legs), with the distance along it at every vertex, so that a
// position is looked up by a fraction of the total length. The path table holds every path by id; ids are never
// reused. The game's paths come from the PATH chunk of the game data file.
//
//   CPath* p = Path_Data(id);
//   p->InsertPoint(p->PointCount(), 10, 20, 100);    // append; the polyline follows
//   float x, y, speed;
//   p->GetPosition(0.5f, &x, &y, &speed);            // the half-way point; speed factor in percent
#include <cstdint>
#include <string>
#include <vector>

struct PathPoint {
    float x, y, speed;  // speed factor in percent (100 = normal)
};

struct PathComputedPoint {
    float x, y, speed;
    float length;  // distance along the polyline from its first vertex
};

constexpr int32_t kPathKind_Straight = 0;
constexpr int32_t kPathKind_Smooth = 1;

class CPath {
  public:
    std::vector<PathPoint> points;
    std::vector<PathComputedPoint> computed;
    int32_t kind = kPathKind_Straight;  // 1 smooth, any other value straight
    bool closed = true;
    int32_t precision = 4;  // depth of the curve subdivision of a smooth path
    float length = 0;

    int32_t PointCount() const { return static_cast<int32_t>(points.size()); }
    // Rebuilds the polyline and the lengths from the points, kind, closed flag and precision.
    void Compute();
    // Copies kind, closed flag, precision and the points of source.
    void Assign(const CPath& source);
    // No points, no polyline, length 0; kind, closed flag and precision stay.
    void Clear();
    // Inserts at 0 .. point count (the count appends); other indices do nothing.
    void InsertPoint(int32_t index, float x, float y, float speed);
    // Deletes at 0 .. point count - 1; other indices do nothing.
    void DeletePoint(int32_t index);
    // The position and speed factor at fraction t (clamped to 0..1) of the length; (0, 0, 100) for an empty path.
    void GetPosition(float t, float* x, float* y, float* speed) const;
    // The centre of the bounding box of the control points; (0, 0) without points.
    void GetCentre(float* x, float* y) const;
    void Reverse();
    void Shift(float dx, float dy);
    // draw_path: a line strip of one vertex per 4 units of length, starting at (x, y), or at the path's own
    // coordinates when absolute.
    void Draw(float x, float y, bool absolute) const;

  private:
    void ComputeCurved();
    void SubdivideCurve(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c);
    void AppendComputedPoint(float x, float y, float speed);
};

struct PathTable {
    std::vector<CPath*> items;       // null for an empty slot
    std::vector<std::string> names;  // parallel to items
};
extern PathTable g_PathTable;

// The path of an id, or null for an id out of range or an empty slot.
CPath* Path_Data(int32_t index);
// Appends a new path named "__newpath<id>" and returns its id.
int32_t Path_Add();
// A copy of the path in a new slot; -1 when id is not valid.
int32_t Path_Duplicate(int32_t id);
// The name, or "<undefined>" when id is not valid.
const char* Path_GetName(int32_t id);
// Empties the slot (its id is not handed out again).
void Path_Delete(int32_t id);
void Path_FreeAll();

// Builds the table from the body of a PATH chunk; offsets count from base (the game data file of fileSize
// bytes). False, with *error set, when a record or a name does not fit the file; the table is then empty.
bool Path_LoadChunk(const uint8_t* base, uint64_t fileSize, const uint8_t* chunk, uint64_t chunkSize,
                    std::string* error);
