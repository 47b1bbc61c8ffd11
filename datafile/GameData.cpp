/*
 * Holds the bytes of the game data file and its debug companion and turns them into bounds-checked
 * tables. GameData_AdoptImage installs an image and clears what came from the previous one; the
 * string and code-entry readers then fill their tables, the code reader relying on the layout flag
 * in g_GeneralInfo being set beforehand. Names, strings and bytecode are handed out as pointers
 * into the image, so they die with it. Malformed main-file data is reported through GameData_Fail
 * and returned as false, while bad companion data is dropped quietly.
 */
#include "datafile/GameData.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/ConsoleOutput.h"
#include "datafile/CODE.h"
#include "datafile/GEN8.h"

GameDataFile g_GameFile;
uint32_t g_StringCount = 0;
bool g_GameHasCode = false;
uint32_t g_CodeEntryCount = 0;
std::vector<const char*> g_DebugInstanceNames;
uint8_t* g_TPAGChunk = nullptr;
uint32_t g_TPAGSize = 0;
int32_t g_GlobalScriptCount = 0;
std::vector<int32_t> g_GlobalScripts;
int32_t g_GameEndScriptCount = 0;
std::vector<int32_t> g_GameEndScripts;
uint8_t* g_UILRChunk = nullptr;
std::vector<const char*> g_FeatureNames;

namespace {

// Owns the bytes that g_GameFile.data, base and end point into. It holds one byte more than
// g_GameFile.size, and resizing it after adoption could leave those pointers dangling.
std::vector<uint8_t> s_image;
std::vector<uint8_t> s_debugImage;
bool s_failed = false;
std::string s_failText;

struct Registered {
    uint32_t tag;
    ChunkReaderFn* reader;
};
// Searched linearly, with at most one entry per tag. A new image does not clear it, so
// registrations last across loads.
std::vector<Registered> s_readers;

// Checked tables made by the first pass.
std::vector<const char*> s_strings;
std::vector<uint32_t> s_stringLengths;
std::vector<CodeEntryInfo> s_codeEntries;

// Debug companion positions.
const uint8_t* s_dbgiIndex = nullptr;  // N indices
uint32_t s_dbgiCount = 0;
std::vector<const uint32_t*> s_lineTables;  // per record: pointer to its word count
std::vector<const char*> s_debugSources;    // per code entry

}  // namespace

// The lowest byte is the first character, so 0x384E4547 gives "GEN8". Bytes outside 32 to 126 turn
// into '?', which keeps control characters and NULs of a damaged tag out of the log line.
std::string GameData_TagText(uint32_t tag) {
    char t[5];
    for (int i = 0; i < 4; i++) {
        char c = static_cast<char>(tag >> (8 * i));
        t[i] = (c >= 32 && c < 127) ? c : '?';
    }
    t[4] = 0;
    return t;
}

// The stored word counts what follows the 8-byte header: a 108-byte file must hold 100 at byte 4.
// Testing size >= 8 first keeps that read in bounds and size - 8 from wrapping.
bool GameData_FormSizeMatches(const uint8_t* data, uint32_t size) {
    return size >= 8 && GameData_U32(data + 4) == size - 8;
}

// Walks the chunks of an image; false (reported) when a chunk runs past the end.
bool GameData_WalkChunks(uint8_t* data, uint32_t size, std::vector<ChunkView>& out, const char* what) {
    out.clear();
    // Starts behind the 8-byte FORM header. The position is 64-bit so that adding a chunk size
    // near 4 GiB cannot wrap and pass the end test below.
    uint64_t at = 8;
    while (at < size) {
        if (at + 8 > size) {
            GameData_Fail("%s: chunk header at %llu runs past the end of the file (%u bytes)", what,
                          static_cast<unsigned long long>(at), size);
            return false;
        }
        ChunkView c;
        c.tag = GameData_U32(data + at);
        c.size = GameData_U32(data + at + 4);
        if (at + 8 + c.size > size) {
            GameData_Fail("%s: chunk %s at %llu (size %u) runs past the end of the file (%u bytes)", what,
                          GameData_TagText(c.tag).c_str(), static_cast<unsigned long long>(at), c.size, size);
            return false;
        }
        c.offset = static_cast<uint32_t>(at + 8);
        c.data = data + at + 8;
        out.push_back(c);
        at += 8 + static_cast<uint64_t>(c.size);
    }
    return true;
}

bool GameData_ReadStrings(const ChunkView& c) {
    uint32_t count;
    if (!GameData_ChunkCount(c, 4, &count)) return false;
    s_strings.assign(count, nullptr);
    s_stringLengths.assign(count, 0);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t off = GameData_U32(c.data + 4 + 4ull * i);
        if (!GameData_InFile(off, 4)) {
            GameData_Fail("STRG: string %u at offset %u lies outside the file", i, off);
            return false;
        }
        uint32_t len = GameData_U32(g_GameFile.base + off);
        // The extra byte is the closing NUL. Length 5 at offset 100 needs bytes 104 to 109, and
        // byte 109 must be 0. The range test comes first, so the NUL test cannot read outside the
        // file.
        if (!GameData_InFile(static_cast<uint64_t>(off) + 4, static_cast<uint64_t>(len) + 1) ||
            g_GameFile.base[static_cast<uint64_t>(off) + 4 + len] != 0) {
            GameData_Fail("STRG: string %u at offset %u (length %u) is truncated", i, off, len);
            return false;
        }
        s_strings[i] = reinterpret_cast<const char*>(g_GameFile.base + off + 4);
        s_stringLengths[i] = len;
    }
    g_StringCount = count;
    return true;
}

// Builds the entry table in file order and passes the bytecode ranges to CODE_SetArea only when
// every entry has passed, so a malformed chunk sets no area and leaves g_GameHasCode as it was.
bool GameData_ReadCode(const ChunkView& c) {
    uint32_t count;
    if (!GameData_ChunkCount(c, 4, &count)) return false;
    bool newer = g_GeneralInfo.newerCodeFormat;
    uint64_t lo = c.offset, hi = static_cast<uint64_t>(c.offset) + c.size;
    s_codeEntries.assign(count, CodeEntryInfo{});
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t off = GameData_U32(c.data + 4 + 4ull * i);
        // The older header is name offset and length, with the bytecode right behind it. The newer
        // one adds locals, argument field, a relative bytecode offset and a start, 20 bytes in
        // total.
        uint32_t head = newer ? 20 : 8;
        if (off < lo || static_cast<uint64_t>(off) + head > hi) {
            GameData_Fail("CODE: entry %u at offset %u lies outside the chunk", i, off);
            return false;
        }
        const uint8_t* e = g_GameFile.base + off;
        CodeEntryInfo& info = s_codeEntries[i];
        if (!GameData_Name(GameData_U32(e), &info.name, "CODE entry name")) return false;
        if (!info.name) info.name = "";
        info.length = GameData_U32(e + 4);
        uint64_t pos;
        if (newer) {
            info.locals = e[8] | (e[9] << 8);
            info.localsGiven = true;
            info.argField = e[10] | (e[11] << 8);
            int32_t rel = static_cast<int32_t>(GameData_U32(e + 12));
            // The link is signed and counts from its own position at byte 12 of the header: an
            // entry at 1000 with -212 gives 1000 + 12 - 212 = 800. A sum below zero becomes a huge
            // unsigned value, which the pos > hi test catches.
            pos = static_cast<uint64_t>(static_cast<int64_t>(off) + 12 + rel);
            info.start = GameData_U32(e + 16);
        } else {
            pos = static_cast<uint64_t>(off) + 8;
        }
        // pos > hi is tested before hi - pos is formed, so the subtraction cannot wrap. An empty
        // entry may sit exactly at the chunk's end.
        if (pos < lo || pos > hi || info.length > hi - pos) {
            GameData_Fail("CODE: bytecode of entry %u (offset %llu, length %u) lies outside the chunk", i,
                          static_cast<unsigned long long>(pos), info.length);
            return false;
        }
        if (info.length % 4 != 0 || info.start > info.length || info.start % 4 != 0) {
            GameData_Fail("CODE: entry %u has length %u and start %u, not whole instruction words", i, info.length,
                          info.start);
            return false;
        }
        info.bytecode = g_GameFile.base + pos;
        if (info.length) ranges.push_back({pos, pos + info.length});
    }
    CODE_SetArea(c, std::move(ranges));
    g_CodeEntryCount = count;
    g_GameHasCode = true;
    return true;
}

namespace {

// The companion's chunks: DBGI (line tables), SCPT (source texts), INST (instance names). Malformed parts are
// ignored: the companion is optional.
void ReadDebugCompanion() {
    s_dbgiIndex = nullptr;
    s_dbgiCount = 0;
    s_lineTables.clear();
    s_debugSources.clear();
    g_DebugInstanceNames.clear();
    uint8_t* d = g_GameFile.debugData;
    uint32_t n = g_GameFile.debugSize;
    if (!d || !GameData_FormSizeMatches(d, n)) return;
    // Companion offsets count from the start of the companion, not from g_GameFile.base. Text
    // needs its NUL inside the companion, since no extra byte is appended to that block.
    auto in = [&](uint64_t off, uint64_t len) { return off <= n && len <= n - off; };
    auto text = [&](uint32_t off) -> const char* {
        if (off == 0 || off >= n || !std::memchr(d + off, 0, n - off)) return nullptr;
        return reinterpret_cast<const char*>(d + off);
    };
    uint64_t at = 8;
    while (at + 8 <= n) {
        uint32_t tag = GameData_U32(d + at), size = GameData_U32(d + at + 4);
        if (at + 8 + size > n) break;
        const uint8_t* c = d + at + 8;
        g_StartupLog->Output("Process Chunk: %s   %d\n", GameData_TagText(tag).c_str(), static_cast<int>(size));
        if (size == 0) {
        } else if (tag == GameData_Tag("DBGI") && size >= 4) {
            uint32_t count = GameData_U32(c);
            // Layout: count, that many record indices, record count, that many offsets. With size
            // 28 and count 3 the indices end at byte 16, the record count takes bytes 16 to 19,
            // and at most (28 - 8 - 12) / 4 = 2 offsets fit.
            if (count <= (size - 4) / 4 && 8ull + 4ull * count <= size) {
                s_dbgiIndex = c + 4;
                s_dbgiCount = count;
                const uint8_t* m = c + 4 + 4ull * count;
                uint32_t records = GameData_U32(m);
                if (records <= (size - 8 - 4ull * count) / 4) {
                    for (uint32_t i = 0; i < records; i++) {
                        uint32_t off = GameData_U32(m + 4 + 4ull * i);
                        const uint32_t* rec = nullptr;
                        // A record is a word count followed by the words. It is later read through
                        // a uint32_t pointer, hence the multiple-of-4 test.
                        if (off % 4 == 0 && in(off, 4) && in(static_cast<uint64_t>(off) + 4,
                                                            4ull * GameData_U32(d + off)))
                            rec = reinterpret_cast<const uint32_t*>(d + off);
                        // A bad record is stored as null instead of skipped, so that the numbers
                        // in the index table still select the right record.
                        s_lineTables.push_back(rec);
                    }
                }
            }
        } else if (tag == GameData_Tag("SCPT")) {
            // There is no count here: the chunk's size gives it, one cell per code entry. Each
            // cell leads to a word that in turn holds the text's offset, and a broken link leaves
            // null to keep the numbering.
            for (uint32_t i = 0; i < size / 4; i++) {
                uint32_t cell = GameData_U32(c + 4ull * i);
                const char* t = nullptr;
                if (cell && in(cell, 4)) t = text(GameData_U32(d + cell));
                s_debugSources.push_back(t);
            }
        } else if (tag == GameData_Tag("INST") && size >= 4) {
            uint32_t count = GameData_U32(c);
            for (uint32_t i = 0; i < count && 4ull + 4ull * i + 4 <= size; i++) {
                uint32_t rec = GameData_U32(c + 4 + 4ull * i);
                g_DebugInstanceNames.push_back(in(rec, 4) ? text(GameData_U32(d + rec)) : nullptr);
            }
        }
        at += 8 + static_cast<uint64_t>(size);
    }
}

// Resets the tables the first pass fills.
void ResetFirstPass() {
    s_strings.clear();
    s_stringLengths.clear();
    s_codeEntries.clear();
    g_StringCount = 0;
    g_GameHasCode = false;
    g_CodeEntryCount = 0;
    CODE_ClearArea();
}

}  // namespace

bool GameData_ReadIndexList(const ChunkView& c, int32_t* count, std::vector<int32_t>* list) {
    uint32_t n;
    if (!GameData_ChunkCount(c, 4, &n)) return false;
    list->resize(n);
    for (uint32_t i = 0; i < n; i++) (*list)[i] = static_cast<int32_t>(GameData_U32(c.data + 4 + 4ull * i));
    *count = static_cast<int32_t>(n);
    return true;
}

bool GameData_ReadFeatures(const ChunkView& c) {
    std::vector<int32_t> offs;
    int32_t n;
    if (!GameData_ReadIndexList(c, &n, &offs)) return false;
    g_FeatureNames.clear();
    for (int32_t off : offs) {
        const char* name;
        if (!GameData_Name(static_cast<uint32_t>(off), &name, "FEAT name")) return false;
        // An offset of 0 adds a null entry, so readers of this list must expect nulls.
        g_FeatureNames.push_back(name);
    }
    return true;
}

namespace {

// Tags read by other subsystems: accepted (and kept) until their reader registers.
constexpr const char* kOtherTags[] = {"SOND", "AGRP", "AUDO", "SPRT", "FONT", "BGND", "ROOM", "PATH",
                                      "SHDR", "TGIN", "EMBI", "TMLN", "OBJT", "SEQN", "ACRV", "FEDS",
                                      "PSEM", "PSYS", "TAGS", "UILR", "TPAG", "BVEN"};
constexpr const char* kSkippedTags[] = {"DAFL", "HELP", "PSPS", "RASP", "STAT"};

bool IsOneOf(uint32_t tag, const auto& list) {
    for (const char* t : list)
        if (GameData_U32(reinterpret_cast<const uint8_t*>(t)) == tag) return true;
    return false;
}

}  // namespace

bool GameData_IsOtherTag(uint32_t tag) { return IsOneOf(tag, kOtherTags); }
bool GameData_IsSkippedTag(uint32_t tag) { return IsOneOf(tag, kSkippedTags); }

ChunkReaderFn* GameData_FindReader(uint32_t tag) {
    for (const Registered& r : s_readers)
        if (r.tag == tag) return r.reader;
    return nullptr;
}


// ---- failures and checked access ----

void GameData_Fail(const char* format, ...) {
    char line[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    g_DebugConsole.Output("Game data: %s\n", line);
    // Later failures are still printed, but the stored text stays that of the first until
    // GameData_ResetImage clears it.
    if (!s_failed) s_failText = line;
    s_failed = true;
}

bool GameData_Failed() { return s_failed; }
const char* GameData_FailText() { return s_failText.c_str(); }

bool GameData_InFile(uint64_t offset, uint64_t length) {
    // Written with a subtraction so that a huge offset plus length cannot wrap. In a 100-byte
    // file, offset 96 with length 4 passes, 97 with 4 fails, and 100 with length 0 passes.
    return offset <= g_GameFile.size && length <= g_GameFile.size - offset;
}

bool GameData_ChunkU32(const ChunkView& chunk, uint64_t at, uint32_t* out, const char* what) {
    if (at > chunk.size || chunk.size - at < 4) {
        GameData_Fail("%s: %s at byte %llu lies outside the chunk (%u bytes)", GameData_TagText(chunk.tag).c_str(), what,
                      static_cast<unsigned long long>(at), chunk.size);
        return false;
    }
    *out = GameData_U32(chunk.data + at);
    return true;
}

bool GameData_ChunkCount(const ChunkView& chunk, uint32_t entrySize, uint32_t* count) {
    if (!GameData_ChunkU32(chunk, 0, count, "count")) return false;
    // The first read proved that 4 bytes exist, so size - 4 cannot wrap, and dividing avoids an
    // overflowing count * entrySize. A 20-byte chunk of 4-byte entries holds at most 4. entrySize
    // must not be 0.
    if (*count > (chunk.size - 4) / entrySize) {
        GameData_Fail("%s: count %u larger than the chunk (%u bytes)", GameData_TagText(chunk.tag).c_str(), *count, chunk.size);
        return false;
    }
    return true;
}

bool GameData_Name(uint32_t offset, const char** out, const char* what) {
    *out = nullptr;
    // Offset 0 counts as success with a null name, so callers must test the pointer as well as the
    // result.
    if (offset == 0) return true;
    if (offset >= g_GameFile.size) {
        GameData_Fail("%s at offset %u lies outside the file", what, offset);
        return false;
    }
    if (!std::memchr(g_GameFile.base + offset, 0, g_GameFile.size - offset)) {
        GameData_Fail("%s at offset %u is truncated by the end of the file", what, offset);
        return false;
    }
    *out = reinterpret_cast<const char*>(g_GameFile.base + offset);
    return true;
}

const char* GameData_String(uint32_t index, uint32_t* length) {
    if (index >= s_strings.size()) return nullptr;
    if (length) *length = s_stringLengths[index];
    return s_strings[index];
}

bool GameData_CodeEntry(uint32_t index, CodeEntryInfo* out) {
    if (index >= s_codeEntries.size()) return false;
    *out = s_codeEntries[index];
    return true;
}

const char* GameData_DebugSource(uint32_t codeIndex) {
    return codeIndex < s_debugSources.size() ? s_debugSources[codeIndex] : nullptr;
}

bool GameData_DebugLineTable(uint32_t codeIndex, const uint32_t** data, uint32_t* byteSize) {
    if (!s_dbgiIndex || codeIndex >= s_dbgiCount) return false;
    // Two steps: the code entry gives a record number, and the record number gives the table.
    // Different entries may therefore share a record.
    uint32_t rec = GameData_U32(s_dbgiIndex + 4ull * codeIndex);
    if (rec >= s_lineTables.size() || !s_lineTables[rec]) return false;
    // The word before the data is its count: 6 words give a byteSize of 24, not counting the word
    // itself.
    const uint32_t* r = s_lineTables[rec];
    *byteSize = 4 * GameData_U32(reinterpret_cast<const uint8_t*>(r));
    *data = r + 1;
    return true;
}

// ---- registration ----

void GameData_RegisterChunk(const char* tag, ChunkReaderFn* reader) {
    uint32_t t = GameData_U32(reinterpret_cast<const uint8_t*>(tag));
    for (Registered& r : s_readers)
        if (r.tag == t) {
            r.reader = reader;
            return;
        }
    s_readers.push_back({t, reader});
}

// Scans the raw image anew, so it does not depend on any table from the first pass. Damage ends
// the search with false and no report, and out is written only on a match.
bool GameData_FindChunk(const char* tag, ChunkView* out) {
    if (!g_GameFile.data || !GameData_FormSizeMatches(g_GameFile.data, g_GameFile.size)) return false;
    uint32_t t = GameData_U32(reinterpret_cast<const uint8_t*>(tag));
    uint64_t at = 8;
    while (at + 8 <= g_GameFile.size) {
        uint32_t size = GameData_U32(g_GameFile.data + at + 4);
        if (at + 8 + size > g_GameFile.size) return false;
        if (GameData_U32(g_GameFile.data + at) == t && size > 0) {
            out->tag = t;
            out->size = size;
            out->offset = static_cast<uint32_t>(at + 8);
            out->data = g_GameFile.data + at + 8;
            return true;
        }
        at += 8 + static_cast<uint64_t>(size);
    }
    return false;
}

// ---- the image ----

void GameData_ResetImage() {
    GEN8_Reset();
    ResetFirstPass();
    g_TPAGChunk = nullptr;
    g_TPAGSize = 0;
    g_GlobalScriptCount = 0;
    g_GlobalScripts.clear();
    g_GameEndScriptCount = 0;
    g_GameEndScripts.clear();
    g_UILRChunk = nullptr;
    g_FeatureNames.clear();
    s_image.clear();
    s_image.shrink_to_fit();
    s_debugImage.clear();
    s_debugImage.shrink_to_fit();
    // Also empties the path, so a caller that records it must do so after adopting the image.
    g_GameFile = GameDataFile{};
    // With the companion gone this forgets its line tables, which pointed into the freed image.
    ReadDebugCompanion();
    s_failed = false;
    s_failText.clear();
}

void GameData_AdoptImage(std::vector<uint8_t>&& image) {
    // The reset clears s_image and the companion, so it has to come before the move, and a
    // companion must be supplied after this call.
    GameData_ResetImage();
    s_image = std::move(image);
    if (s_image.size() > 0xFFFFFFFFu) s_image.resize(0xFFFFFFFFu);  // sizes are 32-bit; the header check refuses the rest
    const uint32_t size = static_cast<uint32_t>(s_image.size());
    // One NUL past the end, outside the file's size: a name checked for its NUL when read may lose it when the
    // binding of variables and functions, the opcode translation or the texture-page rewrite writes over the
    // bytes it lies on; it then still ends inside the image. A zero-length image gets a valid base pointer too.
    s_image.push_back(0);
    // Taken only now because push_back may have moved the block.
    g_GameFile.data = s_image.data();
    g_GameFile.size = size;
    g_GameFile.base = g_GameFile.data;
    g_GameFile.end = g_GameFile.base + g_GameFile.size;
}

bool GameData_TakeDebugImage(std::vector<uint8_t>&& image) {
    s_debugImage = std::move(image);
    if (s_debugImage.size() > 0xFFFFFFFFu) s_debugImage.resize(0xFFFFFFFFu);
    g_GameFile.debugData = s_debugImage.empty() ? nullptr : s_debugImage.data();
    g_GameFile.debugSize = static_cast<uint32_t>(s_debugImage.size());
    ReadDebugCompanion();
    return g_GameFile.debugData && GameData_FormSizeMatches(g_GameFile.debugData, g_GameFile.debugSize);
}

bool GameData_SetDebugImage(const uint8_t* data, size_t size) {
    return GameData_TakeDebugImage(std::vector<uint8_t>(data, data + std::min<size_t>(size, 0xFFFFFFFFu)));
}

