#pragma once
// Motion-planning grids: a rectangle of the room in equal cells, each free (0) or forbidden (-1), and the
// breadth-first search that writes a route of cell centres into a path. Grids live in a pool of their own whose
// index is the id scripts hold; a destroyed slot is reused by the next creation.
//
//   int32_t id = MPGrid_Create(0, 0, 20, 15, 32, 32);
//   MPGrid_Get(id)->FindPath(Path_Data(path), 16, 16, 600, 400, true);
#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class CPath;
struct RValue;

class MPGrid {
  public:
    MPGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
    virtual ~MPGrid() = default;

    int32_t left, top;
    int32_t cellWidth, cellHeight;
    int32_t hcells, vcells;  // columns, rows
    std::vector<int32_t> cells;  // column-major: column c, row r at c * vcells + r

    bool InGrid(int32_t c, int32_t r) const { return c >= 0 && c < hcells && r >= 0 && r < vcells; }
    int32_t& Cell(int32_t c, int32_t r) { return cells[size_t(c) * size_t(vcells) + size_t(r)]; }
    void ClearAll();
    // Forbids the cells the instance covers (precisely, or by its box).
    void AddInstances(CInstance* instance, bool precise);
    // Cells of the rectangle (room units) set to value.
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // True when a route was found; it is then written into the path (start point, cell centres, goal point).
    bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool allowDiagonal);
    void Draw() const;
};

// The id of a new grid with every cell free, or -1 when the sizes cannot be held.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight);
MPGrid* MPGrid_Get(int32_t id);
// The number of grid slots (the ids 0 to count - 1, each a grid or empty).
int32_t MPGrid_SlotCount();
void MPGrid_Destroy(int32_t id);
void MPGrid_FreeAll();
// ds_grid_to_mp_grid's core: each mp cell forbidden where the ds cell (or the method's answer for it) is true.
void ds_grid_to_mp_grid(int32_t mpGrid, int32_t dsGrid, RValue* method);
