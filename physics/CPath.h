#pragma once
// Paths as instances follow them: the path's length and its point at a fraction of that length, and the path
// table by path index.
//
//   CPath* p = Path_Data(inst->pathRecord->pathIndex);
//   float x, y, speed;
//   p->GetPosition(0.5f, &x, &y, &speed);        // the half-way point; speed factor in percent
#include <cstdint>
#include <vector>

struct CPathPoint {
    float x, y, speed;  // speed factor in percent (100 = normal)
};

class CPath {
  public:
    std::vector<CPathPoint> points;
    bool closed = false;
    float length = 0;

    // Recomputes the length from the points (straight segments; closed paths return to the first point).
    void ComputeLength();
    // The point at fraction t (clamped to 0..1) of the length and the speed factor there; (0, 0, 100) for an
    // empty path.
    void GetPosition(float t, float* x, float* y, float* speed) const;
};

struct PathTable {
    std::vector<CPath*> items;
};
extern PathTable g_PathTable;

// The path of an index, or null.
CPath* Path_Data(int32_t index);
