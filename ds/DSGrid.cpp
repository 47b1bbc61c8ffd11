/*
 * Holds the cells of a grid and carries out the cell operation, the whole-grid changes, the text
 * form and the look-ups by id. Cell arrays are allocated in Reset, which Assign, Resize, Read and
 * DSGrid_Create all go through. Stores that may bring in objects run with the grid's proxy as the
 * collector's current container. Where script code may run in the middle of an operation, the grid
 * is found again by id, because the old pointer may be dead. A pool slot owns its grid, so
 * deleting a grid goes together with emptying its slot.
 */
#include "ds/DSGrid.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "core/Random.h"
#include "ds/DSGCProxy.h"
#include "ds/DSSort.h"
#include "ds/DSTextForm.h"
#include "ds/RValueCompare.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ScriptString.h"

DSPool<DSGrid> g_DSGridPool;
bool g_DSGridMixWarnings = true;

namespace {

// The cell count of a size, or -1 when width x height does not fit a signed 32-bit count.
int64_t CellsOf(int32_t width, int32_t height) {
    // A size below 1 means no cells and is not an error. The product is taken in 64 bits: 65536 x
    // 32768 is 2147483648, one above INT32_MAX, and gives -1.
    if (width < 1 || height < 1) return 0;
    const int64_t n = int64_t(width) * height;
    return n > INT32_MAX ? -1 : n;
}

// real() of the cell operation: a number as it is, anything else through the conversion (with its errors).
inline double Real(const RValue* v) { return RValue_GetKind(v) == RVK_Number ? v->real : RValue_ToReal(v); }

inline bool WholeString(const RValue* v) { return v->kind == RVK_String; }

}  // namespace

void DS_ApplyOp(DSGridOp op, RValue* cell, const RValue* value) {
    switch (op) {
    case DSGridOp_Set:
        RValue_Assign(cell, value);
        return;
    case DSGridOp_Add: {
        const bool cs = WholeString(cell), vs = WholeString(value);
        if (cs && vs) {
            const char* a = ScriptString_Text(cell->str);
            const char* b = ScriptString_Text(value->str);
            // The text is joined apart from the cell, because a points into the cell's own string,
            // which the write below replaces. Texts of 1000 and 100 bytes make 1100 and are cut to
            // 1023.
            std::string joined = std::string(a) + b;
            if (joined.size() > size_t(kDSGridAddTextLimit)) joined.resize(size_t(kDSGridAddTextLimit));
            RValue_SetStringN(cell, joined.data(), uint32_t(joined.size()));
            return;
        }
        if (!cs && !vs && RValue_GetKind(cell) != RVK_Struct && RValue_GetKind(value) != RVK_Struct) {
            const double sum = Real(cell) + Real(value);
            RValue_SetReal(cell, sum);
            return;
        }
        // Reached by a string paired with a non-string and by a struct on either side: adding the
        // text "a" to a cell holding 5 leaves "a" in the cell.
        RValue_Assign(cell, value);
        return;
    }
    case DSGridOp_Multiply: {
        if (WholeString(cell) || WholeString(value)) return;
        const double product = Real(cell) * Real(value);
        RValue_SetReal(cell, product);
        return;
    }
    }
}

// Must stay in step with DS_ApplyOp: a case that converts a struct there but is not reported here
// would let script code free the cell while it is being written.
bool DS_ApplyOpRunsScript(DSGridOp op, const RValue* cell, const RValue* value) {
    return op == DSGridOp_Multiply && !WholeString(cell) && !WholeString(value) &&
           (RValue_GetKind(cell) == RVK_Struct || RValue_GetKind(value) == RVK_Struct);
}

DSGrid* DSGrid_ResolveAgain(int32_t id, int32_t argumentIndex) {
    DSGrid* g = g_DSGridPool.Get(id);
    if (g == nullptr) DS_RaiseInvalidReference(argumentIndex, REF_DsGrid, id, g_DSGridPool.count);
    return g;
}

bool DSGrid_ApplyOpAt(DSGrid** grid, int32_t id, DSGridOp op, int32_t x, int32_t y, const RValue* value) {
    RValue* cell = (*grid)->Cell(x, y);
    if (!DS_ApplyOpRunsScript(op, cell, value)) {
        DS_ApplyOp(op, cell, value);
        return true;
    }
    // The operation works on held copies, so neither operand depends on the grid's memory while
    // valueOf runs. A cell of 4 times a struct worth 3 puts 12 in result before the grid is looked
    // up again.
    HeldValue result(cell), with(value);
    DS_ApplyOp(op, &result.v, &with.v);
    DSGrid* g = *grid = DSGrid_ResolveAgain(id, 0);
    if (g == nullptr) return false;
    // If the script shrank the grid past (x, y), the product is dropped, yet the call still
    // returns true because the grid exists.
    if (g->InRange(x, y)) g->SetCell(x, y, &result.v);
    return true;
}

DSGrid::~DSGrid() {
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) RValue_Free(&cells[i]);
    MemoryManager::Free(cells);
    cells = nullptr;
    width = height = 0;
    DSGCProxy_LetGo(&proxy);
}

// The proxy is left alone, so a grid that has one keeps it through a change of size; Resize relies
// on this when it copies objects back.
bool DSGrid::Reset(int32_t w, int32_t h) {
    const int64_t old = CellCount();
    for (int64_t i = 0; i < old; ++i) RValue_Free(&cells[i]);
    MemoryManager::Free(cells);
    cells = nullptr;
    width = w;
    height = h;
    const int64_t n = CellsOf(w, h);
    // A 0 x 5 grid ends here: it has no cells but still reports height 5.
    if (n == 0) return true;
    if (n > 0)
        cells = static_cast<RValue*>(
            MemoryManager::AllocChecked(uint64_t(n) * sizeof(RValue), __FILE__, __LINE__, true));
    else
        DS_RaiseAllocationFailure(uint64_t(int64_t(w) * h) * sizeof(RValue));
    // Reached after a failed allocation and after an oversized request. The sizes were already
    // stored above and must not describe cells that are missing.
    if (cells == nullptr) {
        width = height = 0;
        return false;
    }
    return true;
}

void DSGrid::SetCell(int32_t x, int32_t y, const RValue* value) {
    DS_Store(&proxy, DSKind_Grid, this, Cell(x, y), value);
}

void DSGrid::Assign(const DSGrid* source) {
    // Without this test Reset would release the very cells that are to be copied.
    if (source == this) return;
    if (!Reset(source->width, source->height)) return;
    // The source's proxy stands in for a search of its cells for objects. This grid's proxy must
    // exist before the scope takes the pointer.
    if (proxy == nullptr && source->proxy != nullptr) DSGCProxy_Ensure(&proxy, DSKind_Grid, this);
    DSContainerScope container(proxy);
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) RValue_Copy(&cells[i], &source->cells[i]);
}

void DSGrid::Resize(int32_t w, int32_t h) {
    // Tested before the old array is detached, so a size with too many cells leaves the grid
    // unchanged.
    if (CellsOf(w, h) < 0) {
        DS_RaiseAllocationFailure(uint64_t(int64_t(w) * h) * sizeof(RValue));
        return;
    }
    RValue* oldCells = cells;
    const int32_t oldWidth = width, oldHeight = height;
    const int64_t oldCount = CellCount();
    // Detaching the array keeps Reset from freeing it. Going from 4 x 3 to 2 x 5 keeps columns 0
    // and 1 of rows 0 to 2, while rows 3 and 4 hold 0. If the allocation fails, the old cells are
    // still released below and the grid ends as 0 x 0.
    cells = nullptr;
    width = height = 0;
    if (Reset(w, h) && cells != nullptr) {
        DSContainerScope container(proxy);
        for (int32_t y = 0; y < h && y < oldHeight; ++y)
            for (int32_t x = 0; x < w && x < oldWidth; ++x)
                RValue_Copy(Cell(x, y), &oldCells[int64_t(oldWidth) * y + x]);
    }
    for (int64_t i = 0; i < oldCount; ++i) RValue_Free(&oldCells[i]);
    MemoryManager::Free(oldCells);
}

void DSGrid::Clear(const RValue* value) {
    const int64_t n = CellCount();
    if (n == 0) return;
    // One test is enough, since all cells take the same value.
    if (DS_HoldsObject(value)) DSGCProxy_Ensure(&proxy, DSKind_Grid, this);
    DSContainerScope container(proxy);
    for (int64_t i = 0; i < n; ++i) RValue_Assign(&cells[i], value);
}

void DSGrid::ApplyAt(int32_t id, DSGridOp op, int32_t x, int32_t y, const RValue* value) {
    if (!InRange(x, y)) {
        g_OutputConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, width,
                               height);
        return;
    }
    // DS_ApplyOp assigns to the cell without the store rule, so the proxy and the container are
    // set up here.
    if (DS_HoldsObject(value)) DSGCProxy_Ensure(&proxy, DSKind_Grid, this);
    DSContainerScope container(proxy);
    // The call may replace this pointer or set it to null, and may destroy the grid itself, so no
    // member is read after it.
    DSGrid* g = this;
    DSGrid_ApplyOpAt(&g, id, op, x, y, value);
}

void DSGrid::Shuffle() {
    if (cells == nullptr) return;
    const uint32_t w = uint32_t(width), h = uint32_t(height);
    // Eight rounds for each cell, so a 3 x 2 grid makes 48. Non-null cells mean both sizes are at
    // least 1, which keeps the remainders below from dividing by zero.
    const uint64_t rounds = 8 * uint64_t(w) * h;
    for (uint64_t round = 0; round < rounds; ++round) {
        const uint32_t x1 = Random_Next() % w;
        const uint32_t x2 = Random_Next() % w;
        const uint32_t y1 = Random_Next() % h;
        const uint32_t y2 = Random_Next() % h;
        if (x1 == x2 && y1 == y2) continue;
        RValue* a = Cell(int32_t(x1), int32_t(y1));
        RValue* b = Cell(int32_t(x2), int32_t(y2));
        // The values trade places together with their references, so nothing is copied or
        // released.
        const RValue t = *a;
        *a = *b;
        *b = t;
    }
}

void DSGrid::SortByColumn(int32_t column, int32_t direction) {
    if (cells == nullptr || column < 0 || column >= width) return;
    std::vector<int32_t> order;
    DS_SortOrder(order, height, [&](int32_t a, int32_t b) {
        int32_t c = RValue_Compare(Cell(column, a), Cell(column, b), g_DSPrecision);
        if (c == kCompareUnordered) c = -1;
        // True when row a goes before row b; a direction of -1 turns the order round.
        return c * direction < 0;
    });
    // Whole rows move, with their references.
    std::vector<RValue> copy(cells, cells + CellCount());
    // The copy keeps the old rows readable while cells is overwritten. With order {2, 0, 1}, row 1
    // needs the old row 0, whose place already holds the old row 2.
    for (int32_t r = 0; r < height; ++r) {
        const int32_t s = order[size_t(r)];
        if (s != r)
            std::memcpy(Cell(0, r), &copy[size_t(int64_t(width) * s)], size_t(width) * sizeof(RValue));
    }
}

void DSGrid::MarkHeld() const {
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) GC_MarkHeldValue(&cells[i]);
}

// Cells go out column by column, unlike their storage: a 2 x 2 grid is written as (0,0), (0,1),
// (1,0), (1,1). Read walks the same way, so the two must change together. The caller frees the
// returned text.
char* DSGrid::Write() const {
    ByteStream s;
    s.WriteInt32(603);
    s.WriteInt32(uint32_t(width));
    s.WriteInt32(uint32_t(height));
    if (cells != nullptr)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t y = 0; y < height; ++y) WriteValue(&s, Cell(x, y));
    return DSText_ToHex(&s);
}

bool DSGrid::Read(const char* text, bool legacy) {
    DSTextReader r(text, 601, 603, legacy);
    if (!r.ok) return false;
    const int32_t w = int32_t(r.stream.ReadInt32());
    const int32_t h = int32_t(r.stream.ReadInt32());
    const int64_t n = CellsOf(w, h);
    DSTextRecords read;  // column by column
    // Every record is read before Reset, so text that fails here leaves the old cells in place.
    if (n < 0 || !read.Read(&r, uint64_t(n))) return false;
    if (!Reset(w, h)) return false;
    size_t i = 0;
    if (cells != nullptr)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y) DS_StoreFresh(&proxy, DSKind_Grid, this, Cell(x, y), &read.values[i++]);
    return true;
}

void DSGrid_Create(RValue* result, int32_t width, int32_t height) {
    if (width < 0 || height < 0 || CellsOf(width, height) < 0) {
        *result = DS_MakeHandle(REF_DsGrid, -1);
        Error_Raise("ds_grid_create :: invalid ds_grid size (%d, %d)", width, height);
        return;
    }
    // Without an index the result stays as the caller left it; DSGrid_CreateId passes in undefined
    // and so returns -1.
    const int32_t id = g_DSGridPool.AllocIndex();
    if (id < 0) return;
    DSGrid* grid = new DSGrid();
    // The grid enters its slot only after Reset succeeds, so the id never leads to a grid whose
    // cells could not be allocated.
    if (!grid->Reset(width, height)) {
        delete grid;
        *result = DS_MakeHandle(REF_DsGrid, -1);
        return;
    }
    g_DSGridPool.slots[id] = grid;
    *result = DS_MakeHandle(REF_DsGrid, id);
}

int32_t DSGrid_CreateId(int32_t width, int32_t height) {
    RValue handle = RValue_Undefined();
    DSGrid_Create(&handle, width, height);
    return RValue_GetKind(&handle) == RVK_Ref ? RefHandle_Index(handle.bits) : -1;
}

bool DSGrid_Size(int32_t id, int32_t* width, int32_t* height) {
    const DSGrid* g = g_DSGridPool.Get(id);
    // The outputs are not written in this case, so callers must test the return value first.
    if (g == nullptr) return false;
    *width = g->width;
    *height = g->height;
    return true;
}

void DSGrid_SetCellString(int32_t id, int32_t x, int32_t y, ScriptString* text) {
    DSGrid* g = g_DSGridPool.Get(id);
    if (g == nullptr || !g->InRange(x, y) || text == nullptr) return;
    RValue v = RValue_Undefined();
    v.str = text;
    v.kind = RVK_String;
    g->SetCell(x, y, &v);  // the cell's copy takes its own reference
}

void DSGrid_DestroyId(int32_t id) {
    if (DSGrid* g = g_DSGridPool.Get(id)) {
        delete g;
        // The delete does not touch the slot, which would otherwise go on handing out a dead
        // pointer.
        g_DSGridPool.slots[id] = nullptr;
    }
}

void DSGrid_DestroyAll() {
    for (int32_t i = 0; i < g_DSGridPool.count; ++i) {
        // Slots that are already empty need no test, since deleting null does nothing.
        delete g_DSGridPool.slots[i];
        g_DSGridPool.slots[i] = nullptr;
    }
}
