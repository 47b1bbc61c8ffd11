// The ds_grid_* built-ins of regions, disks, statistics and search.
#include "ds/DSGrid.h"
#include "script/Function.h"

namespace {

// Null means there is no grid to work on, and each built-in here then returns without writing its
// result. index picks the argument that holds the handle, 1 for the source of a grid copy. id,
// when given, receives the id by which a grid method can find the grid again after script has run.
DSGrid* GridArg(RValue* args, int32_t index = 0, int32_t* id = nullptr) {
    return DS_Resolve(g_DSGridPool, args, index, REF_DsGrid, id);
}

// Corners stay in the order the script gave them and may lie off the grid; the grid methods sort
// and clip them. Both ends count: 3, 1 to 1, 1 covers columns 1, 2 and 3 of row 1.
struct Corners {
    int32_t x1, y1, x2, y2;
};
// first is the index of x1: 1 after one grid handle, 2 after two. A braced list is evaluated left
// to right, so the conversions, and any script they run, keep the argument order.
Corners ReadCorners(RValue* args, int32_t first) {
    return {Arg_GetInt32(args, first), Arg_GetInt32(args, first + 1), Arg_GetInt32(args, first + 2),
            Arg_GetInt32(args, first + 3)};
}

// Kept as doubles, so a centre may fall between cells: centre (1.5, 0) with radius 0.5 holds
// exactly the cells (1, 0) and (2, 0), both lying on the rim.
struct Circle {
    double xm, ym, r;
};
Circle ReadCircle(RValue* args) { return {Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3)}; }

// The grid and its corners (arguments 2 to 5) or its centre and radius (2 to 4). A struct among them runs its
// valueOf, which may destroy the grid: the handle is then resolved again.
DSGrid* GridAndCorners(RValue* args, Corners* c, int32_t* id = nullptr) {
    // The handle is resolved before any corner is converted, so a call without a grid ends before
    // a valueOf can run.
    DSGrid* g = GridArg(args, 0, id);
    if (g == nullptr) return nullptr;
    *c = ReadCorners(args, 1);
    // Once script has run, the first pointer may be stale and must not be used. The second lookup
    // refreshes id as well.
    return DS_ArgsRunScript(args, 1, 5) ? GridArg(args, 0, id) : g;
}

// Takes the same steps as GridAndCorners with one number fewer, so a value argument that follows
// sits at index 4 instead of 5.
DSGrid* GridAndCircle(RValue* args, Circle* c, int32_t* id = nullptr) {
    DSGrid* g = GridArg(args, 0, id);
    if (g == nullptr) return nullptr;
    *c = ReadCircle(args);
    return DS_ArgsRunScript(args, 1, 4) ? GridArg(args, 0, id) : g;
}

// args[5] is handed on unconverted, because a cell can hold strings and structs as well as
// numbers. The id goes along because a multiply may run script, after which the grid has to be
// found again.
void Region(RValue* args, DSGridOp op) {
    int32_t id = -1;
    Corners c;
    if (DSGrid* g = GridAndCorners(args, &c, &id)) g->ApplyRegion(id, op, c.x1, c.y1, c.x2, c.y2, &args[5]);
}

void DiskOp(RValue* args, DSGridOp op) {
    int32_t id = -1;
    Circle c;
    if (DSGrid* g = GridAndCircle(args, &c, &id)) g->ApplyDisk(id, op, c.xm, c.ym, c.r, &args[4]);
}

// Arguments 2 to 5 are corners in the source; 6 and 7 are where its lowest corner lands in the
// destination. Both handles may name the same grid, since ApplyGridRegion picks a copy direction
// that suits overlap.
void GridRegion(RValue* args, DSGridOp op) {
    int32_t id = -1, sourceId = -1;
    DSGrid* destination = GridArg(args, 0, &id);
    if (destination == nullptr) return;
    DSGrid* source = GridArg(args, 1, &sourceId);
    if (source == nullptr) return;
    const Corners c = ReadCorners(args, 2);
    const int32_t xpos = Arg_GetInt32(args, 6), ypos = Arg_GetInt32(args, 7);
    // A valueOf among the numbers may have destroyed either grid, so both are looked up again, and
    // the call ends if one is gone.
    if (DS_ArgsRunScript(args, 2, 8) &&
        ((destination = GridArg(args, 0, &id)) == nullptr || (source = GridArg(args, 1, &sourceId)) == nullptr))
        return;
    // Corners 1, 1 to 2, 3 with position 5, 5 send source cell (1, 1) to (5, 5) and (2, 3) to (6,
    // 7). With xpos -1 the first source column is dropped and column 2 lands in column 0.
    destination->ApplyGridRegion(id, op, sourceId, source, c.x1, c.y1, c.x2, c.y2, xpos, ypos);
}

void F_DsGridSetRegion(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Region(args, DSGridOp_Set); }
void F_DsGridAddRegion(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Region(args, DSGridOp_Add); }
void F_DsGridMultiplyRegion(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    Region(args, DSGridOp_Multiply);
}
void F_DsGridSetDisk(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { DiskOp(args, DSGridOp_Set); }
void F_DsGridAddDisk(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { DiskOp(args, DSGridOp_Add); }
void F_DsGridMultiplyDisk(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DiskOp(args, DSGridOp_Multiply);
}
void F_DsGridSetGridRegion(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    GridRegion(args, DSGridOp_Set);
}
void F_DsGridAddGridRegion(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    GridRegion(args, DSGridOp_Add);
}
void F_DsGridMultiplyGridRegion(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    GridRegion(args, DSGridOp_Multiply);
}

// Passes the id because a struct cell may run script in the middle of the sum. The disk sum needs
// none: it adds plain numbers alone.
void F_DsGridGetSum(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    Corners c;
    if (DSGrid* g = GridAndCorners(args, &c, &id))
        result = RValue_Real(g->RegionSum(id, c.x1, c.y1, c.x2, c.y2, nullptr));
}

void F_DsGridGetMean(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    Corners c;
    DSGrid* g = GridAndCorners(args, &c, &id);
    if (g == nullptr) return;
    int32_t n = 0;
    const double sum = g->RegionSum(id, c.x1, c.y1, c.x2, c.y2, &n);
    // n counts every cell read, so 1, 2 and 6 give 9 / 3 = 3. A region wholly off the grid has n =
    // 0 and yields 0 instead of dividing by zero.
    result = RValue_Real(n > 0 ? sum / n : 0.0);
}

// When no cell lies in the region, result is left as it came in, unlike the mean, which is set to
// 0. The name passed on appears in the warning about mixed strings and numbers.
void F_DsGridGetMax(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Corners c;
    DSGrid* g = GridAndCorners(args, &c);
    if (g == nullptr) return;
    g->RegionMax(&result, c.x1, c.y1, c.x2, c.y2, "ds_grid_get_max");
}

void F_DsGridGetMin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Corners c;
    DSGrid* g = GridAndCorners(args, &c);
    if (g == nullptr) return;
    g->RegionMin(&result, c.x1, c.y1, c.x2, c.y2, "ds_grid_get_min");
}

void F_DsGridGetDiskSum(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Circle c;
    DSGrid* g = GridAndCircle(args, &c);
    if (g == nullptr) return;
    result = RValue_Real(g->DiskSum(c.xm, c.ym, c.r, nullptr));
}

void F_DsGridGetDiskMean(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Circle c;
    DSGrid* g = GridAndCircle(args, &c);
    if (g == nullptr) return;
    int32_t n = 0;
    // n counts only the numbers added, so a disk holding 4, a string and 8 gives 12 / 2 = 6, not
    // 12 / 3.
    const double sum = g->DiskSum(c.xm, c.ym, c.r, &n);
    result = RValue_Real(n > 0 ? sum / n : 0.0);
}

void F_DsGridGetDiskMax(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Circle c;
    DSGrid* g = GridAndCircle(args, &c);
    if (g == nullptr) return;
    g->DiskMax(&result, c.xm, c.ym, c.r, "ds_grid_get_max");  // the disk form's warning names the region form
}

void F_DsGridGetDiskMin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    Circle c;
    DSGrid* g = GridAndCircle(args, &c);
    if (g == nullptr) return;
    g->DiskMin(&result, c.xm, c.ym, c.r, "ds_grid_get_disk_min");
}

// Selects which part of one search result a built-in reports.
enum class Answer { Exists, X, Y };

// A miss is 0 for Exists and -1 for X and Y. As cells start at 0, -1 cannot be mistaken for a
// position.
void Answered(RValue& result, bool found, int32_t x, int32_t y, Answer answer) {
    switch (answer) {
    case Answer::Exists: result = RValue_Real(found ? 1 : 0); break;
    case Answer::X: result = RValue_Real(found ? x : -1); break;
    case Answer::Y: result = RValue_Real(found ? y : -1); break;
    }
}

// The three region searches share this walk and so agree on the cell. With matches at (2, 0) and
// (1, 5) they report x 1 and y 5, because the lower column wins.
void RegionSearch(RValue& result, RValue* args, Answer answer) {
    Corners c;
    DSGrid* g = GridAndCorners(args, &c);
    if (g == nullptr) return;
    int32_t x = -1, y = -1;
    const bool found = g->RegionFind(c.x1, c.y1, c.x2, c.y2, &args[5], &x, &y);
    Answered(result, found, x, y, answer);
}

void DiskSearch(RValue& result, RValue* args, Answer answer) {
    Circle c;
    DSGrid* g = GridAndCircle(args, &c);
    if (g == nullptr) return;
    int32_t x = -1, y = -1;
    // x and y are written only on a hit, so they are meaningful only together with found.
    const bool found = g->DiskFind(c.xm, c.ym, c.r, &args[4], &x, &y);
    Answered(result, found, x, y, answer);
}

void F_DsGridValueExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RegionSearch(result, args, Answer::Exists);
}
void F_DsGridValueX(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RegionSearch(result, args, Answer::X);
}
void F_DsGridValueY(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    RegionSearch(result, args, Answer::Y);
}
void F_DsGridValueDiskExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DiskSearch(result, args, Answer::Exists);
}
void F_DsGridValueDiskX(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DiskSearch(result, args, Answer::X);
}
void F_DsGridValueDiskY(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DiskSearch(result, args, Answer::Y);
}

}  // namespace

// The last number is one more than the highest argument index the body reads: Region reads
// args[5], hence 6. The bodies ignore the count they are passed, so a change to their arguments
// must be matched here.
void DSGridRegion_RegisterBuiltins() {
    Function_Add("ds_grid_set_region", F_DsGridSetRegion, 6);
    Function_Add("ds_grid_add_region", F_DsGridAddRegion, 6);
    Function_Add("ds_grid_multiply_region", F_DsGridMultiplyRegion, 6);
    Function_Add("ds_grid_set_disk", F_DsGridSetDisk, 5);
    Function_Add("ds_grid_add_disk", F_DsGridAddDisk, 5);
    Function_Add("ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5);
    Function_Add("ds_grid_set_grid_region", F_DsGridSetGridRegion, 8);
    Function_Add("ds_grid_add_grid_region", F_DsGridAddGridRegion, 8);
    Function_Add("ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8);
    Function_Add("ds_grid_get_sum", F_DsGridGetSum, 5);
    Function_Add("ds_grid_get_mean", F_DsGridGetMean, 5);
    Function_Add("ds_grid_get_max", F_DsGridGetMax, 5);
    Function_Add("ds_grid_get_min", F_DsGridGetMin, 5);
    Function_Add("ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4);
    Function_Add("ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4);
    Function_Add("ds_grid_get_disk_max", F_DsGridGetDiskMax, 4);
    Function_Add("ds_grid_get_disk_min", F_DsGridGetDiskMin, 4);
    Function_Add("ds_grid_value_exists", F_DsGridValueExists, 6);
    Function_Add("ds_grid_value_x", F_DsGridValueX, 6);
    Function_Add("ds_grid_value_y", F_DsGridValueY, 6);
    Function_Add("ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5);
    Function_Add("ds_grid_value_disk_x", F_DsGridValueDiskX, 5);
    Function_Add("ds_grid_value_disk_y", F_DsGridValueDiskY, 5);
}
