#pragma once
// The game data file in memory and its checked reading: the image and its debug companion, the chunk walk, the
// string and code-entry tables of the first pass, and the registered chunk readers. The two passes that load a
// game (and the reset of everything made from an image) belong to the game: game/GameLoad.h.
//
// Every offset, count and link read from the file is checked against the file and its chunk before it
// is used: a malformed file fails the load with one line on the debug console that says what was wrong.
//
// Chunk readers of other subsystems register by tag with GameData_RegisterChunk before the second pass;
// the known tags that have no reader yet are accepted, and their data can be found with GameData_FindChunk.
#include <cstdint>
#include <string>
#include <vector>

// The in-memory image of the game data file.
struct GameDataFile {
    uint8_t* data = nullptr;  // the whole file in one block
    uint32_t size = 0;
    uint8_t* base = nullptr;  // every stored offset counts from here
    uint8_t* end = nullptr;   // base + size
    std::string path;         // resolved path of the loaded file
    uint8_t* debugData = nullptr;  // the ".zqdebug" companion read whole, or null
    uint32_t debugSize = 0;
};
extern GameDataFile g_GameFile;

// A chunk: its tag, data and size inside the image.
struct ChunkView {
    uint32_t tag = 0;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t offset = 0;  // file offset of the data
};

// Second-pass reader of one chunk tag: false when the chunk is malformed (the load fails; the reader has
// reported what was wrong with GameData_Fail).
typedef bool ChunkReaderFn(const ChunkView& chunk);

// Registers the reader of a tag (four characters); a later call for the same tag replaces it, and a null
// reader removes it.
void GameData_RegisterChunk(const char* tag, ChunkReaderFn* reader);
// The first chunk with that tag (size above 0) in the image; false when there is none.
bool GameData_FindChunk(const char* tag, ChunkView* out);
// The tag as a 32-bit word ("GEN8" in file order, little-endian).
constexpr uint32_t GameData_Tag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

// Takes the bytes over as the image, after forgetting the previous image and the tables made from it here (the
// owners of other tables reset theirs first: GameData_Reset of the game).
void GameData_AdoptImage(std::vector<uint8_t>&& image);
// Forgets the image, the companion, the general information and the first pass's tables and chunk positions.
void GameData_ResetImage();
// Takes a copy of a debug companion for the current image; false when it has the wrong size word
// (it is then kept but not used).
bool GameData_SetDebugImage(const uint8_t* data, size_t size);
bool GameData_TakeDebugImage(std::vector<uint8_t>&& image);

// The pieces of the two passes.
// The tag as printable text ('?' for other bytes).
std::string GameData_TagText(uint32_t tag);
// True when the image's FORM size word matches its size.
bool GameData_FormSizeMatches(const uint8_t* data, uint32_t size);
// Walks the chunks of an image; false (reported) when a chunk runs past the end.
bool GameData_WalkChunks(uint8_t* data, uint32_t size, std::vector<ChunkView>& out, const char* what);
// STRG and CODE of the first pass: the checked string and code-entry tables.
bool GameData_ReadStrings(const ChunkView& chunk);
bool GameData_ReadCode(const ChunkView& chunk);
// A u32 count and that many u32 words (GLOB, BVEN).
bool GameData_ReadIndexList(const ChunkView& chunk, int32_t* count, std::vector<int32_t>* list);
// FEAT: the feature names.
bool GameData_ReadFeatures(const ChunkView& chunk);
// The registered reader of a tag, or null.
ChunkReaderFn* GameData_FindReader(uint32_t tag);
// Tags that other subsystems read (accepted and kept until their reader registers), and tags that are skipped.
bool GameData_IsOtherTag(uint32_t tag);
bool GameData_IsSkippedTag(uint32_t tag);

// Reports a malformed file: one line "Game data: <text>\n" on the debug console; the load fails.
void GameData_Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when a failure was reported since the load began.
bool GameData_Failed();
// The text of the first failure of the current load ("" when none).
const char* GameData_FailText();

// Checked access to the image for chunk readers.
// True when [offset, offset + length) lies inside the file.
bool GameData_InFile(uint64_t offset, uint64_t length);
// u32 at byte `at` of the chunk; false (and reported, naming the chunk and what) when outside it.
bool GameData_ChunkU32(const ChunkView& chunk, uint64_t at, uint32_t* out, const char* what);
// The u32 count at byte 0 of a chunk, followed by count entries of entrySize bytes; false (reported as
// "TAG: count N larger than the chunk") when they do not fit.
bool GameData_ChunkCount(const ChunkView& chunk, uint32_t entrySize, uint32_t* count);
// A name: the NUL-terminated text at a file offset (offset 0 gives null). False (reported) when the
// offset is outside the file or the text runs past its end.
bool GameData_Name(uint32_t offset, const char** out, const char* what);
// u32 little-endian at a pointer (no check).
inline uint32_t GameData_U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void GameData_PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// STRG: the string constants that string operands of the bytecode index (checked at load).
extern uint32_t g_StringCount;
// Text of string `index` (NUL-terminated), and its byte length; null beyond the table.
const char* GameData_String(uint32_t index, uint32_t* length = nullptr);

// CODE: the code entries (checked at load).
extern bool g_GameHasCode;
extern uint32_t g_CodeEntryCount;
// Fields of code entry `index`; false beyond the table.
struct CodeEntryInfo {
    const char* name;
    uint8_t* bytecode;
    uint32_t length;
    uint32_t locals;    // newer layout only
    bool localsGiven;   // the entry carries its locals count (the newer layout)
    uint32_t argField;  // newer layout only
    uint32_t start;     // newer layout only
};
bool GameData_CodeEntry(uint32_t index, CodeEntryInfo* out);

// The debug companion's source text of a code entry, or null.
const char* GameData_DebugSource(uint32_t codeIndex);
// The debug companion's line table of a code entry: false when it has none.
bool GameData_DebugLineTable(uint32_t codeIndex, const uint32_t** data, uint32_t* byteSize);
// The instance names of the companion's INST chunk (for the remote debugger).
extern std::vector<const char*> g_DebugInstanceNames;

// Chunk positions kept for later use.
extern uint8_t* g_TPAGChunk;     // TPAG data: u32 count, then offsets of 22-byte texture page entries
extern uint32_t g_TPAGSize;
extern int32_t g_GlobalScriptCount;  // GLOB
extern std::vector<int32_t> g_GlobalScripts;
extern int32_t g_GameEndScriptCount;  // BVEN (game_end sets the count to -1)
extern std::vector<int32_t> g_GameEndScripts;
extern uint8_t* g_UILRChunk;
extern std::vector<const char*> g_FeatureNames;  // FEAT
