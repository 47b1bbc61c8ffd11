/*
 * Turns a comma-separated text file into a grid of strings, reaching the grid through
 * g_CSVGridHooks. CSV_Load reads the file into one block, counts its rows, cuts the block into
 * rows in place, creates a grid sized by the row count and the first row's fields, and lets
 * CSV_FillGrid store the cells. Counting and cutting share one scan, so they agree on what a row
 * is. The row pointers lead into the block, which must therefore outlive the filling.
 */
#include "io/CSV.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/MemoryManager.h"
#include "core/Murmur3.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "script/Error.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptString.h"

CSVGridHooks g_CSVGridHooks;

namespace {

// One pass of the row scan; with rows null only counts, else writes NUL over line ends and fills the table.
int32_t ScanRows(char* text, const char* readOnly, int32_t size, std::vector<const char*>* rows, int32_t rowCount) {
    const char* t = text ? text : readOnly;
    // While quoting is set, line ends belong to the field. afterCR keeps CR LF from ending two
    // rows: in "a\r\nb" the CR moves index to 1, the LF leaves it there, and b starts row 1,
    // giving 2 rows.
    bool quoting = false, atLineStart = true, afterCR = false;
    int32_t quotes = 0, index = 0, started = 0;
    auto start = [&](int32_t i) {
        if (rows) {
            if (index < rowCount) (*rows)[static_cast<size_t>(index)] = t + i;
        }
        ++started;
    };
    auto cut = [&](int32_t i) {
        if (text) text[i] = '\0';
    };
    for (int32_t i = 0; i < size && t[i] != '\0'; ++i) {
        if (rows && index >= rowCount) break;
        const char c = t[i];
        if (quoting) {
            if (c == '"') {
                ++quotes;
                // An odd quote with no quote after it closes the field. In a doubled pair the
                // first is odd but followed by a quote and the second is even, so quoting goes on.
                if ((quotes & 1) && !(i + 1 < size && t[i + 1] == '"')) {
                    quoting = false;
                    quotes = 0;
                }
            } else {
                quotes = 0;
            }
        } else if (c == '"') {
            if (atLineStart || afterCR) {
                start(i);
                atLineStart = afterCR = false;
            }
            quoting = true;
        } else if (c == '\r') {
            cut(i);
            // With either flag set no row is open, so blank lines use up no index: "a\n\nb" has 2
            // rows.
            if (!atLineStart && !afterCR) ++index;
            afterCR = true;
            atLineStart = false;
        } else if (c == '\n') {
            cut(i);
            if (!atLineStart && !afterCR) ++index;
            afterCR = false;
            atLineStart = true;
        } else if (atLineStart || afterCR) {
            start(i);
            atLineStart = afterCR = false;
        }
    }
    // Counts starts rather than line ends, so a last row without a line end is included.
    return started;
}

// Fields of equal text share one string: a grid of repeated values (numbers, flags, empty cells) then holds one
// string per distinct text met lately rather than one per cell. The table is direct-mapped by a hash of the text,
// so it costs the same whatever the file holds; a field whose slot holds another text takes the slot over.
class SharedFields {
public:
    SharedFields() = default;
    SharedFields(const SharedFields&) = delete;
    SharedFields& operator=(const SharedFields&) = delete;
    ~SharedFields() {
        for (ScriptString* s : m_slots) ScriptString_Release(s);
    }
    // A string of the text, with a reference for the caller.
    ScriptString* Get(const std::string& text) {
        // Different texts can fall into one slot, so length and bytes are compared before the
        // string is shared.
        ScriptString*& slot = m_slots[Hash_Murmur3(text.data(), text.size(), 0) % kSlots];
        if (!slot || static_cast<size_t>(slot->length) != text.size() ||
            std::memcmp(ScriptString_Text(slot), text.data(), text.size()) != 0) {
            ScriptString_Release(slot);
            slot = ScriptString_Create(text.data(), static_cast<uint32_t>(text.size()));
        }
        // The slot keeps its own reference, so a later takeover of the slot does not end the
        // string the caller holds.
        if (slot) ScriptString_AddRef(slot);
        return slot;
    }

private:
    static constexpr size_t kSlots = 4096;
    ScriptString* m_slots[kSlots] = {};
};

}  // namespace

int32_t CSV_CountRows(const char* text, int32_t size) {
    if (!text || size <= 0) return 0;
    return ScanRows(nullptr, text, size, nullptr, 0);
}

// The returned pointers alias text, whose line ends outside quotes become NUL. A last row without
// a line end gets no NUL from the scan, so the text must bring its own.
std::vector<const char*> CSV_SplitRows(char* text, int32_t rowCount, int32_t size) {
    std::vector<const char*> rows;
    if (!text || size <= 0 || text[0] == '\0' || rowCount < 1) return rows;
    rows.assign(static_cast<size_t>(rowCount), nullptr);
    ScanRows(text, nullptr, size, &rows, rowCount);
    return rows;
}

// Quotes are removed and doubled ones become one: a,"b,c","d""e" gives a then b,c then d"e. An
// empty row gives one empty field, and a trailing comma adds an empty one.
void CSV_SplitFields(const char* row, std::vector<std::string>* fields) {
    fields->clear();
    std::string field;
    bool quoting = false;
    int32_t quotes = 0;
    for (const char* p = row; *p; ++p) {
        const char c = *p;
        if (!quoting) {
            if (c == '"') {
                quoting = true;
            } else if (c == ',') {
                fields->push_back(field);
                field.clear();
            } else {
                field += c;
            }
        } else if (c == '"') {
            ++quotes;
            if (quotes & 1) {
                if (p[1] == '"') {
                    field += '"';
                } else {
                    quoting = false;
                    quotes = 0;
                }
            }
        } else {
            field += c;
            quotes = 0;
        }
    }
    fields->push_back(field);
}

bool CSV_FillGrid(const std::vector<const char*>& rows, int32_t rowCount, int32_t gridId) {
    int32_t width = 0, height = 0;
    if (rows.empty() || !g_CSVGridHooks.size || !g_CSVGridHooks.size(gridId, &width, &height)) return false;
    std::vector<std::string> fields;
    // Lives on the heap because its table of 4096 pointers is large for a stack frame.
    auto shared = std::make_unique<SharedFields>();
    for (int32_t r = 0; r < rowCount && r < static_cast<int32_t>(rows.size()); ++r) {
        if (!rows[static_cast<size_t>(r)]) continue;
        CSV_SplitFields(rows[static_cast<size_t>(r)], &fields);
        for (size_t i = 0; i < fields.size(); ++i) {
            // Fields beyond the grid's width are dropped, and a row shorter than the width leaves
            // its remaining cells untouched.
            if (static_cast<int32_t>(i) >= width || r >= height || !g_CSVGridHooks.setString) continue;
            ScriptString* text = shared->Get(fields[i]);
            g_CSVGridHooks.setString(gridId, static_cast<int32_t>(i), r, text);
            ScriptString_Release(text);
        }
    }
    return true;
}

int32_t CSV_Load(const char* name) {
    // A file in the save area takes precedence over a bundled one of the same name.
    std::string path = File_GetSavePath(name);
    if (path.empty() || !File_Exists(path.c_str())) path = File_GetBundlePath(name);
    if (path.empty() || !File_Exists(path.c_str())) return -1;
    uint32_t size = 0;
    uint8_t* block = File_ReadAll(path.c_str(), &size);
    if (!block) return -1;
    char* text = reinterpret_cast<char*>(block);
    // A size above INT32_MAX turns negative here, which CSV_CountRows reports as 0 rows, so the
    // result is -1.
    const int32_t n = static_cast<int32_t>(size);
    int32_t result = -1;
    const int32_t rowCount = CSV_CountRows(text, n);
    if (rowCount > 0 && g_CSVGridHooks.create) {
        std::vector<const char*> rows = CSV_SplitRows(text, rowCount, n);
        std::vector<std::string> first;
        if (!rows.empty() && rows[0]) CSV_SplitFields(rows[0], &first);
        // The first row alone sets the width: "a,b\nc,d,e" makes a grid 2 wide and 2 high, and e
        // is lost.
        const int32_t width = first.empty() ? 1 : static_cast<int32_t>(first.size());
        const int32_t grid = g_CSVGridHooks.create(width, rowCount);
        if (grid >= 0) {
            if (CSV_FillGrid(rows, rowCount, grid))
                result = grid;
            else if (g_CSVGridHooks.destroy)
                g_CSVGridHooks.destroy(grid);
        }
    }
    MemoryManager::Free(block);
    return result;
}

void F_LoadCsv(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t index = -1;
    if (RValue_GetKind(&args[0]) != RVK_String)
        Error_Raise("load_csv - parameter should be a filename");
    else
        index = CSV_Load(Value_GetStringOrEmpty(&args[0]));
    // A failed load still yields a grid reference, with index 0xFFFFFFFF from the cast of -1.
    result = RValue_Ref(RefHandle_Make(REF_DsGrid, static_cast<uint32_t>(index)));
}
