#pragma once
// Script grids (ds_grid): width columns by height rows of values, row-major (cell (x, y) is element
// width * y + x), with their whole-grid operations, the cell built-ins, and the region, disk and statistics
// operations over many cells. Other subsystems store cells directly:
//
//   RValue handle;  DSGrid_Create(&handle, w, h);       // the CSV reader
//   g_DSGridPool.Get(id)->SetCell(x, y, &value);        // callers pass cells in range
//
// Main thread only; no grid operation takes the data-structure lock. Out-of-range cell accesses of the built-ins
// print one line on the output console instead of raising.
#include <cstddef>
#include <cstdint>

#include "ds/DS.h"
#include "script/RValue.h"

class CInstance;
class DSGCProxy;

// The cell operation of ds_grid_add, ds_grid_multiply and the region built-ins.
enum DSGridOp : int32_t { DSGridOp_Set = 0, DSGridOp_Add = 1, DSGridOp_Multiply = 2 };

// Text concatenation of the add operation keeps the first 1,023 bytes.
constexpr int32_t kDSGridAddTextLimit = 1023;

class DSGrid {
  public:
    DSGrid() = default;
    // Releases every cell, frees the cell array and lets the proxy go.
    ~DSGrid();
    DSGrid(const DSGrid&) = delete;
    DSGrid& operator=(const DSGrid&) = delete;

    // Releases every cell, then sizes the grid to width x height cells of the number 0 (no cells when either is
    // below 1); both sizes are stored as given. False after the memory error (the grid then has no cells and
    // size 0 x 0).
    bool Reset(int32_t width, int32_t height);
    // Stores a copy of value into a cell in range (the store rule); the caller tests the coordinates.
    void SetCell(int32_t x, int32_t y, const RValue* value);
    bool InRange(int32_t x, int32_t y) const { return cells != nullptr && x >= 0 && x < width && y >= 0 && y < height; }
    RValue* Cell(int32_t x, int32_t y) { return &cells[int64_t(width) * y + x]; }
    const RValue* Cell(int32_t x, int32_t y) const { return &cells[int64_t(width) * y + x]; }
    int64_t CellCount() const { return cells ? int64_t(width) * height : 0; }

    void Assign(const DSGrid* source);
    // New size w x h; cells keep their (x, y) position, new cells hold 0, cells outside the new size go.
    void Resize(int32_t w, int32_t h);
    // Every cell takes a copy of value.
    void Clear(const RValue* value);
    // The operation on cell (x, y) when it is in range (DSGrid_ApplyOpAt), else the out-of-bounds writing line;
    // id is the grid's own.
    void ApplyAt(int32_t id, DSGridOp op, int32_t x, int32_t y, const RValue* value);
    void Shuffle();
    void SortByColumn(int32_t column, int32_t direction);
    char* Write() const;
    bool Read(const char* text, bool legacy);
    void MarkHeld() const;

    // Regions, disks and statistics (visit order: columns outside, rows inside, both ascending). id is the grid's
    // own and sourceId the source grid's: a struct's valueOf run by the cell operation or by the sum may destroy
    // or resize either grid, which is then looked up again under its id (this is not used after that); the visit
    // goes on over the cells the grids still have, and stops after the invalid-reference error (argument 1 for
    // the grid, 2 for the source) when one has gone.
    void ApplyRegion(int32_t id, DSGridOp op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void ApplyDisk(int32_t id, DSGridOp op, double xm, double ym, double r, const RValue* value);
    void ApplyGridRegion(int32_t id, DSGridOp op, int32_t sourceId, const DSGrid* source, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, int32_t xpos, int32_t ypos);
    // Copies of the largest or smallest cell into result (left as it is without cells); warning names the
    // built-in whose mixed-strings line is printed.
    void RegionMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* warning) const;
    void RegionMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* warning) const;
    void DiskMax(RValue* result, double xm, double ym, double r, const char* warning) const;
    void DiskMin(RValue* result, double xm, double ym, double r, const char* warning) const;
    double RegionSum(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* visited) const;
    double DiskSum(double xm, double ym, double r, int32_t* counted) const;
    // The first cell of the visit order equal to value: true with its coordinates.
    bool RegionFind(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value, int32_t* x,
                    int32_t* y) const;
    bool DiskFind(double xm, double ym, double r, const RValue* value, int32_t* x, int32_t* y) const;

    RValue* cells = nullptr;  // width x height values, or null while width or height is below 1
    int32_t width = 0;
    int32_t height = 0;
    DSGCProxy* proxy = nullptr;
};

// The cell operation: set takes a copy; add concatenates two strings (cut at 1,023 bytes), adds two values that
// are neither strings nor structs as numbers, and otherwise takes a copy; multiply multiplies as numbers unless
// either is a string.
void DS_ApplyOp(DSGridOp op, RValue* cell, const RValue* value);
// True when the cell operation reads a struct as a number, which runs its valueOf: multiply with a struct on
// either side and a string on neither (add takes a copy of a struct; set reads nothing).
bool DS_ApplyOpRunsScript(DSGridOp op, const RValue* cell, const RValue* value);
// The cell operation on cell (x, y), in range, of *grid, the grid under id. One that runs script code (above),
// which may destroy or resize the grid, works on copies of the cell and the value (the value may be a cell of a
// grid the script frees); *grid then becomes the grid under id again, which takes the result while it still has
// the cell. False when no grid is left under id (after the invalid-reference error of argument 1).
bool DSGrid_ApplyOpAt(DSGrid** grid, int32_t id, DSGridOp op, int32_t x, int32_t y, const RValue* value);

extern DSPool<DSGrid> g_DSGridPool;

// The grid under id after script code has run; null, after the invalid-reference error of argument
// argumentIndex + 1, when it has gone.
DSGrid* DSGrid_ResolveAgain(int32_t id, int32_t argumentIndex);

// Makes a grid and writes its handle into result. A negative size, or one whose cell count does not fit 32 bits,
// raises "ds_grid_create :: invalid ds_grid size (%d, %d)" and gives the handle with index -1.
void DSGrid_Create(RValue* result, int32_t width, int32_t height);
void DSGrid_DestroyAll();

// Grids by id for readers of other subsystems (the CSV reader): a new grid's id or -1; the size of a live grid
// (false for an id that names none); a string stored into a cell in range; destruction with the slot emptied.
int32_t DSGrid_CreateId(int32_t width, int32_t height);
bool DSGrid_Size(int32_t id, int32_t* width, int32_t* height);
void DSGrid_SetCellString(int32_t id, int32_t x, int32_t y, ScriptString* text);
void DSGrid_DestroyId(int32_t id);

// The mixed-strings warnings of the grid statistics (on at start, off in release mode).
extern bool g_DSGridMixWarnings;
// Release mode on: ds_grid_set and ds_grid_get become the forms without the out-of-bounds lines and the warnings
// stop; off puts the checked forms back (bvl_release_mode).
void DSGrid_SetReleaseMode(bool on);

// The release-mode forms of ds_grid_set and ds_grid_get (no out-of-bounds line; cells out of range are not touched).
void DSGrid_SetFast(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void DSGrid_GetFast(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

void DSGrid_RegisterBuiltins();
void DSGridRegion_RegisterBuiltins();
