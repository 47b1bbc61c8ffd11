// The ds_grid_* built-ins of whole grids and single cells. None takes the data-structure lock.
#include <cstring>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "ds/DSGCProxy.h"
#include "ds/DSGrid.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/TextParse.h"

namespace {

// Callers return at once on null. Those that later empty the slot or report the id ask for it
// here, so that it belongs to the same look-up as the pointer.
DSGrid* GridArg(RValue* args, int32_t index = 0, int32_t* id = nullptr) {
    return DS_Resolve(g_DSGridPool, args, index, REF_DsGrid, id);
}

// The grid and its two coordinate or size arguments (2 and 3). A struct there runs its valueOf, which may destroy
// the grid: the handle is then resolved again.
DSGrid* GridAndPair(RValue* args, int32_t* a, int32_t* b, int32_t* id = nullptr) {
    // On failure a and b stay unwritten, so callers may read them only when they get a grid.
    DSGrid* g = GridArg(args, 0, id);
    if (g == nullptr) return nullptr;
    *a = Arg_GetInt32(args, 1);
    *b = Arg_GetInt32(args, 2);
    // The second look-up also refreshes id. The pointer g from the first one must not be used once
    // a valueOf has run.
    return DS_ArgsRunScript(args, 1, 3) ? GridArg(args, 0, id) : g;
}

void OutOfBounds(const char* what, int32_t id, int32_t x, int32_t y, const DSGrid* g) {
    g_OutputConsole.Output("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", id, what, x, y, g->width,
                           g->height);
}

void F_DsGridCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Separate statements convert the width before the height; inside one call the order would be
    // unspecified, and a valueOf could make that visible.
    const int32_t w = Arg_GetInt32(args, 0);
    const int32_t h = Arg_GetInt32(args, 1);
    DSGrid_Create(&result, w, h);
}

void F_DsGridDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t id = -1;
    DSGrid* g = GridArg(args, 0, &id);
    if (g == nullptr) return;
    delete g;
    // The id comes from the look-up that gave g, so the slot emptied is the one that held the
    // deleted grid.
    g_DSGridPool.slots[id] = nullptr;
}

void F_DsGridCopy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSGrid* destination = GridArg(args, 0);
    if (destination == nullptr) return;
    // Both handles are resolved before anything changes, so a source that does not resolve leaves
    // the destination as it was.
    DSGrid* source = GridArg(args, 1);
    if (source == nullptr) return;
    destination->Assign(source);
}

void F_DsGridResize(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t w, h;
    if (DSGrid* g = GridAndPair(args, &w, &h)) g->Resize(w, h);
}

void F_DsGridWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The answer is 0 when the handle gives no grid; F_DsGridHeight does the same.
    result = RValue_Real(0);
    if (DSGrid* g = GridArg(args)) result = RValue_Real(g->width);
}

void F_DsGridHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(0);
    if (DSGrid* g = GridArg(args)) result = RValue_Real(g->height);
}

void F_DsGridClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSGrid* g = GridArg(args)) g->Clear(&args[1]);
}

// The three forms of ds_grid_set: the checked forms print the out-of-bounds line, the fast form stays silent.
enum class SetResult { None, Value, Previous };

// With 5 in the cell and 8 as the argument, ds_grid_set_pre returns 8, ds_grid_set_post returns 5
// and ds_grid_set leaves the result alone. A cell out of range leaves both the grid and the result
// untouched in all three.
void SetCellOf(RValue& result, RValue* args, SetResult form, bool checked) {
    int32_t id = -1, x, y;
    DSGrid* g = GridAndPair(args, &x, &y, &id);
    if (g == nullptr) return;
    if (!g->InRange(x, y)) {
        if (checked) OutOfBounds("writing", id, x, y, g);
        return;
    }
    // The old value has to be copied first, because SetCell releases it.
    if (form == SetResult::Previous) RValue_Copy(&result, g->Cell(x, y));
    g->SetCell(x, y, &args[3]);
    if (form == SetResult::Value) RValue_Copy(&result, &args[3]);
}

void F_DsGridSet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetCellOf(result, args, SetResult::None, true);
}

void F_DsGridSetPre(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetCellOf(result, args, SetResult::Value, true);
}

void F_DsGridSetPost(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetCellOf(result, args, SetResult::Previous, true);
}

// The id goes along with the pointer because multiplying by a struct can run script code, after
// which the grid is found again by that id.
void ApplyAt(RValue* args, DSGridOp op) {
    int32_t id = -1, x, y;
    if (DSGrid* g = GridAndPair(args, &x, &y, &id)) g->ApplyAt(id, op, x, y, &args[3]);
}

void F_DsGridAdd(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ApplyAt(args, DSGridOp_Add); }
void F_DsGridMultiply(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { ApplyAt(args, DSGridOp_Multiply); }

// Out of range, the result keeps what the caller put in it, in the checked and the silent form
// alike; the forms differ only in the console line.
void GetCellOf(RValue& result, RValue* args, bool checked) {
    int32_t id = -1, x, y;
    DSGrid* g = GridAndPair(args, &x, &y, &id);
    if (g == nullptr) return;
    if (!g->InRange(x, y)) {
        if (checked) OutOfBounds("reading", id, x, y, g);
        return;
    }
    RValue_Copy(&result, g->Cell(x, y));
}

void F_DsGridGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetCellOf(result, args, true); }

void F_DsGridShuffle(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (DSGrid* g = GridArg(args)) g->Shuffle();
}

void F_DsGridSort(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    DSGrid* g = GridArg(args);
    if (g == nullptr) return;
    const int32_t column = Arg_GetInt32(args, 1);
    // SortByColumn multiplies its comparison by this sign, so false gives the reverse of the order
    // that true gives.
    const int32_t direction = Arg_GetBool(args, 2) ? 1 : -1;
    // Converting the column may have run a valueOf that destroyed the grid, so the handle is
    // resolved again before sorting.
    if (DS_ArgRunsScript(&args[1]) && (g = GridArg(args)) == nullptr) return;
    g->SortByColumn(column, direction);
}

void F_DsGridWrite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DSGrid* g = GridArg(args);
    if (g == nullptr) return;
    char* text = g->Write();
    RValue_SetString(&result, text ? text : "");
    // This function owns the text from Write and frees it only after the result has been set from
    // it.
    MemoryManager::Free(text);
}

void F_DsGridRead(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    DSGrid* g = GridArg(args);
    if (g == nullptr) return;
    const char* text = Arg_GetString(args, 1);
    const bool legacy = argc >= 3 && Arg_GetInt32(args, 2) >= 1;
    // The conversions above may have run script code, so the grid is resolved again before it is
    // changed.
    if (DS_ArgsRunScript(args, 1, argc >= 3 ? 3 : 2) && (g = GridArg(args)) == nullptr) return;
    // The outcome is not passed on to the script: text that cannot be parsed just leaves the grid
    // with its old cells.
    g->Read(text, legacy);
}

// Both ids are only truncated to integers here and not looked up in the grid pool, so the hook
// receives them unchecked. The method stays null when fewer than three arguments are given.
void F_DsGridToMpGrid(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    const int32_t grid = Double_Trunc32(Arg_GetReal(args, 0));
    const int32_t mpGrid = Double_Trunc32(Arg_GetReal(args, 1));
    RValue* method = argc >= 3 ? Arg_GetMethod(args, 2, self, other) : nullptr;
    if (g_DSHooks.gridToMPGrid == nullptr) {
        Error_Raise("ds_grid_to_mp_grid :: Invalid source or destination grid");
        return;
    }
    // The hook takes the destination first, the reverse of the script's argument order.
    g_DSHooks.gridToMPGrid(mpGrid, grid, method);
}

// Swaps the table entry of a registered built-in's function.
void ExchangeEntry(const char* name, BuiltinFunction* function) {
    int32_t id = -1;
    // A name that is not registered changes nothing, so the built-ins must be registered before a
    // mode switch can take effect.
    if (Function_Find(name, &id) && id >= 0 && id < BuiltinFunctionCount) BuiltinFunctionTable[id].function = function;
}

}  // namespace

// Shares SetCellOf with the checked form, so the rules for handles and ranges are the same and
// only the console line is missing.
void DSGrid_SetFast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetCellOf(result, args, SetResult::None, false);
}

void DSGrid_GetFast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetCellOf(result, args, false); }

// Only these two entries change: ds_grid_set_pre, ds_grid_set_post, ds_grid_add and
// ds_grid_multiply go on printing their out-of-bounds lines in release mode. Switching off
// restores the checked functions by name, so repeated calls with the same value do no harm.
void DSGrid_SetReleaseMode(bool on) {
    ExchangeEntry("ds_grid_set", on ? DSGrid_SetFast : F_DsGridSet);
    ExchangeEntry("ds_grid_get", on ? DSGrid_GetFast : F_DsGridGet);
    g_DSGridMixWarnings = !on;
}

void DSGrid_RegisterBuiltins() {
    Function_Add("ds_grid_create", F_DsGridCreate, 2);
    Function_Add("ds_grid_destroy", F_DsGridDestroy, 1);
    Function_Add("ds_grid_copy", F_DsGridCopy, 2);
    Function_Add("ds_grid_resize", F_DsGridResize, 3);
    Function_Add("ds_grid_width", F_DsGridWidth, 1);
    Function_Add("ds_grid_height", F_DsGridHeight, 1);
    Function_Add("ds_grid_clear", F_DsGridClear, 2);
    Function_Add("ds_grid_set", F_DsGridSet, 4);
    Function_Add("ds_grid_set_pre", F_DsGridSetPre, 4);
    Function_Add("ds_grid_set_post", F_DsGridSetPost, 4);
    Function_Add("ds_grid_add", F_DsGridAdd, 4);
    Function_Add("ds_grid_multiply", F_DsGridMultiply, 4);
    Function_Add("ds_grid_get", F_DsGridGet, 3);
    Function_Add("ds_grid_shuffle", F_DsGridShuffle, 1);
    Function_Add("ds_grid_sort", F_DsGridSort, 3);
    Function_Add("ds_grid_write", F_DsGridWrite, 1);
    Function_Add("ds_grid_read", F_DsGridRead, 2);
    // Registered with -1 where the entries above give a fixed count; the function itself uses argc
    // to see whether the optional method was passed.
    Function_Add("ds_grid_to_mp_grid", F_DsGridToMpGrid, -1);
}
