#pragma once
// Source lines: a position in a code block's bytecode turned into its source line number (and the file that a
// "#line" directive names) and the text of that line.
//
//   const uint32_t* e = LineTable_FindEntry(code->lineTable, offset);   // {code offset, source position}
//   int32_t line = CodeBlock_LineFromOffset(e, code->source, nullptr);
//   const char* text = CodeBlock_SourceLineText(e, code->source);
#include <cstdint>
#include <vector>

struct LineTableRecord;

struct LineTableEntry {
    int32_t start;     // code point position where the line starts (its line feed)
    int32_t line;      // line number
    const char* file;  // file named by a "#line" directive, or null (owned by the map)
};

// The line map of one source text.
struct LineTable {
    int32_t count = 0;       // line feeds + 1
    int64_t textLength = 0;  // bytes
    std::vector<LineTableEntry> entries;  // count lines, then the closing entry
    std::vector<char*> files;            // owned copies of directive file names
    ~LineTable();
};

void LineTable_Build(LineTable* map, const char* source);
// The last entry of a line table whose code offset is not greater than the offset, or null.
const uint32_t* LineTable_FindEntry(const LineTableRecord* table, uint32_t codeOffset);
// Line number of a line-table entry ({code offset, source position}), or -1. With fileName, a directive's file
// name is handed back as a copy (free with MemoryManager::Free), else null.
int32_t CodeBlock_LineFromOffset(const uint32_t* entry, const char* source, char** fileName);
// The text of the entry's source line, in a static 256-byte buffer overwritten by the next call;
// "<unknown source line>" without an entry.
const char* CodeBlock_SourceLineText(const uint32_t* entry, const char* source);
// Forgets every cached line map (the game data is freed).
void LineTable_ClearCache();
