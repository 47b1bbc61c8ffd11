#pragma once
// Comma-separated text read into a grid whose cells hold the fields as strings: rows end at CR, LF or CR LF
// outside quotes, fields at commas outside quotes, "" inside quotes is one quote; nothing is trimmed.
//
// The grid itself belongs to the data structures; the reader reaches it only through CSVGridHooks, which the
// owner of ds_grid fills. Until it does, CSV_Load makes no grid and gives -1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RValue;
struct ScriptString;
class CInstance;

struct CSVGridHooks {
    // A new grid of that size whose cells hold the number 0; its id, or -1.
    int32_t (*create)(int32_t width, int32_t height);
    // The grid's size; false when the id is outside the grid pool or names no grid.
    bool (*size)(int32_t id, int32_t* width, int32_t* height);
    // Stores the string into cell (x, y); the cell takes a reference of its own. Cells of equal text may be given
    // the same string.
    void (*setString)(int32_t id, int32_t x, int32_t y, ScriptString* text);
    // Destroys the grid and empties its slot.
    void (*destroy)(int32_t id);
};
extern CSVGridHooks g_CSVGridHooks;

// The number of rows that splitting the text finds (the text ends at size or at its first NUL byte).
int32_t CSV_CountRows(const char* text, int32_t size);
// Splits the text in place: every line end outside quotes becomes a NUL byte, and entry r of the table is the
// start of row r (null when row r was not found). Empty when the text is missing or empty or rowCount < 1.
std::vector<const char*> CSV_SplitRows(char* text, int32_t rowCount, int32_t size);
// The fields of one row (a NUL-terminated string) with quotes taken out.
void CSV_SplitFields(const char* row, std::vector<std::string>* fields);
// Stores every field of every row into the grid (fields past its width or rows past its height are dropped);
// false when the table is empty or the grid does not exist.
bool CSV_FillGrid(const std::vector<const char*>& rows, int32_t rowCount, int32_t gridId);
// Reads the file (write path first, then read path) into a new grid; its id, or -1 when the file is found
// nowhere, holds no row, or no grid can be made.
int32_t CSV_Load(const char* name);

void F_LoadCsv(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
