/*
 * Turns a bytecode offset into a source line number, a file name and the line's text.
 * LineTable_FindEntry picks the pair for the offset, and its second word, a position counted in
 * code points, drives both lookups. The number comes from a line map built on first use and then
 * cached; the text is found by walking the source afresh.
 */
#include "script/SourceLines.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/MemoryManager.h"
#include "core/UTF8.h"
#include "script/CodeBlock.h"

namespace {

// Keyed by the text's address, not its contents: an entry holds good only while that text stays
// unchanged there, so LineTable_ClearCache must run before the address can serve another text.
std::unordered_map<const char*, std::unique_ptr<LineTable>> s_cache;

// Byte length of the code point at p (by its first byte, core/UTF8.h), never running past the terminating NUL.
size_t CodePointLength(const char* p) { return size_t(UTF8_CharLength(p)); }

int64_t CodePointCount(const char* s) {
    int64_t n = 0;
    for (const char* p = s; *p; p += CodePointLength(p)) n++;
    return n;
}

LineTable* MapOf(const char* source) {
    auto it = s_cache.find(source);
    if (it != s_cache.end()) return it->second.get();
    auto map = std::make_unique<LineTable>();
    LineTable_Build(map.get(), source);
    return s_cache.emplace(source, std::move(map)).first->second.get();
}

}  // namespace

// Entries only borrow these names, which is why CodeBlock_LineFromOffset hands out a duplicate.
LineTable::~LineTable() {
    for (char* f : files) MemoryManager::Free(f);
}

void LineTable_Build(LineTable* map, const char* source) {
    if (!source) source = "";
    map->entries.clear();
    map->textLength = static_cast<int64_t>(std::strlen(source));
    int32_t feeds = 0;
    for (const char* p = source; *p; p += CodePointLength(p))
        if (*p == '\n') feeds++;
    map->count = feeds + 1;
    map->entries.reserve(static_cast<size_t>(feeds) + 2);
    // For "a\nb" the entries start at 0 and 1 and the closing one at 3: a line feed's position
    // opens the line after it.
    map->entries.push_back({0, 1, nullptr});
    int32_t pos = 0, line = 1;
    const char* file = nullptr;
    for (const char* p = source; *p; p += CodePointLength(p), pos++) {
        if (*p != '\n') continue;
        const char* next = p + 1;
        // A "#line NAME L" directive starting at the following line's second character.
        if (*next && *next != '\n' && std::strncmp(next + 1, "#line ", 6) == 0) {
            const char* q = next + 7;
            const char* nameEnd = q;
            while (*nameEnd && !std::isspace(static_cast<unsigned char>(*nameEnd))) nameEnd++;
            size_t len = static_cast<size_t>(nameEnd - q);
            char* copy = static_cast<char*>(MemoryManager::Alloc(len + 1, __FILE__, __LINE__, false));
            std::memcpy(copy, q, len);
            copy[len] = 0;
            map->files.push_back(copy);
            file = copy;
            const char* r = nameEnd;
            while (*r == ' ' || *r == '\t') r++;
            // The increment below follows, so "#line foo 10" gives number 10 to the line holding
            // the directive and 11 to the next; foo stays the file until another directive.
            line = static_cast<int32_t>(std::strtol(r, nullptr, 10)) - 1;
        }
        line++;
        map->entries.push_back({pos, line, file});
    }
    map->entries.push_back({pos, line, nullptr});
}

const uint32_t* LineTable_FindEntry(const LineTableRecord* table, uint32_t codeOffset) {
    if (!table || !table->data) return nullptr;
    const uint32_t* found = nullptr;
    // Stops at the first larger offset, so pairs must be in ascending order: with offsets 0, 8 and
    // 20, offset 12 yields the pair at 8.
    for (uint32_t i = 0; i + 1 < table->byteSize / 4; i += 2) {
        if (table->data[i] > codeOffset) break;
        found = table->data + i;
    }
    return found;
}

int32_t CodeBlock_LineFromOffset(const uint32_t* entry, const char* source, char** fileName) {
    if (fileName) *fileName = nullptr;
    if (!entry) return -1;
    LineTable* map = MapOf(source ? source : "");
    int64_t pos = entry[1];
    // The closing entry is left out of the search so that it + 1 below is always valid.
    auto begin = map->entries.begin(), end = begin + map->count;
    auto it = std::upper_bound(begin, end, pos, [](int64_t v, const LineTableEntry& e) { return v < e.start; });
    if (it == begin) return -1;
    --it;
    if (pos >= (it + 1)->start) return -1;  // at or beyond the end of the text
    if (fileName && it->file) *fileName = MemoryManager::StrDup(it->file);
    return it->line;
}

const char* CodeBlock_SourceLineText(const uint32_t* entry, const char* source) {
    static char buffer[256];
    if (!entry) return "<unknown source line>";
    if (!source) source = "";
    int64_t length = CodePointCount(source);
    int64_t p = entry[1];
    if (p > length) p = length - 1;
    const char* s = source;
    const char* lineStart = source;
    for (int64_t i = 0; i < p && *s; i++) {
        bool feed = *s == '\n';
        s += CodePointLength(s);
        if (feed) lineStart = s;
    }
    size_t out = 0;
    for (const char* q = lineStart; *q && *q != '\n';) {
        size_t n = CodePointLength(q);
        // Stops before a code point that would not fit whole beside the NUL, so no character is
        // cut.
        if (out + n > sizeof buffer - 1) break;
        std::memcpy(buffer + out, q, n);
        out += n;
        q += n;
    }
    buffer[out] = 0;
    return buffer;
}

void LineTable_ClearCache() { s_cache.clear(); }
