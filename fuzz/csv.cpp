// The CSV reader on outside text: rows split at line ends outside quotes, fields at commas, quotes doubled or
// left open, a BOM, NUL bytes, mixed line ends. The grid is a test grid that checks every store against the size
// it was made with; the row count the scan gives is the number of rows split.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/CSV.h"

namespace {

struct Grid {
    int32_t width = 0, height = 0;
    size_t stored = 0;
} g_Grid;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        g_CSVGridHooks.create = [](int32_t w, int32_t h) {
            g_Grid = Grid{w, h, 0};
            return 0;
        };
        g_CSVGridHooks.size = [](int32_t id, int32_t* w, int32_t* h) {
            *w = g_Grid.width;
            *h = g_Grid.height;
            return id == 0;
        };
        g_CSVGridHooks.setString = [](int32_t, int32_t x, int32_t y, ScriptString*) {
            if (x < 0 || y < 0 || x >= g_Grid.width || y >= g_Grid.height)
                abort();
            ++g_Grid.stored;
        };
        g_CSVGridHooks.destroy = [](int32_t) {};
        return true;
    }();
    (void)ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    const int32_t n = int32_t(text.size());
    const int32_t rows = CSV_CountRows(text.c_str(), n);
    if (rows <= 0)
        return 0;
    std::vector<const char*> table = CSV_SplitRows(text.data(), rows, n);
    if (table.size() != size_t(rows))
        abort();
    for (const char* row : table)
        if (row == nullptr || row < text.data() || row >= text.data() + n)
            abort(); // every row counted was found inside the text
    std::vector<std::string> first;
    CSV_SplitFields(table[0], &first);
    g_CSVGridHooks.create(int32_t(first.size()), rows);
    if (!CSV_FillGrid(table, rows, 0))
        abort();
    return 0;
}
