#pragma once
// Writes game data files ("data.win") and their ".zqdebug" companions for tests and tools.
//
// A minimal game with two scripts and a global script:
//
//   GameDataWriter w;
//   int a = w.AddCode("bvl_Script_first", {0x84020001u, 0x9c020000u});   // words of bytecode
//   int b = w.AddCode("bvl_Script_second", {0x84020002u, 0x9c020000u});
//   int g = w.AddCode("bvl_GlobalScript_init", {0x9d000000u});
//   w.AddScript("bvl_Script_first", a);
//   w.AddScript("bvl_Script_second", b);
//   w.AddGlobalScript(g);
//   w.AddVariableRef(a, 0, "score");                   // instruction word at byte 0 of code a
//   w.AddFunctionRef(b, 0, "bvl_Script_first");        // call instruction at byte 0 of code b
//   std::vector<uint8_t> file = w.Build();
//
// Chunks come out in the order the reader needs: GEN8, OPTN, LANG, SCPT, GLOB, BVEN, the extra chunks
// (AddChunk, where TPAG and TGIN go) in the order they were added, CODE, VARI, FUNC, STRG, TXTR. GEN8's version selects the
// table layouts: 15 and later the newer CODE/VARI/FUNC layout, below 15 the older one.
//
// Occurrence chains are computed by Build: for every variable and function reference the writer
// stores the link to the next occurrence in the operand word (keeping the operand's top bits that
// the link leaves free: bits 28-31 newer, 29-31 older, for variables), in file order.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The data of one chunk, with 32-bit fields whose values are file offsets resolved by Build.
class ChunkBuilder {
public:
    void U8(uint8_t v);
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void U64(uint64_t v);
    void F32(float v);
    void Bytes(const void* p, size_t n);
    void Zeros(size_t n);
    // u32 file offset of the text of a string of the file (its first character); kept in STRG.
    void Name(std::string_view text);
    // Name, or 0 when the text is empty.
    void NameOrNull(std::string_view text);
    // u32 file offset of byte `pos` of chunk `chunk` (this chunk or another of the same writer).
    void Offset(const ChunkBuilder* chunk, size_t pos);
    void Offset(size_t pos) { Offset(this, pos); }
    // Overwrites a u32 already written at `at`.
    void SetU32(size_t at, uint32_t v);
    // Makes the u32 at `at` the file offset of byte `pos` of this chunk.
    void SetOffset(size_t at, size_t pos);
    size_t Size() const { return data.size(); }

    std::vector<uint8_t> data;

private:
    friend class GameDataWriter;
    struct Reloc {
        size_t at;
        const ChunkBuilder* chunk;  // null: a name
        size_t pos;
        std::string text;
    };
    std::vector<Reloc> relocs_;
};

// General information (GEN8). Offsets and meanings are those the reader uses.
struct GameDataGeneral {
    uint8_t debug = 1;
    uint8_t version = 17;
    std::string configName = "Default";
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    uint8_t guid[16] = {};
    std::string gameName = "TavellTest";
    uint32_t windowWidth = 640;
    uint32_t windowHeight = 480;
    uint32_t windowFlags = 0;
    std::string displayName;  // empty: offset 0
    uint64_t featureMask = ~0ull;
    uint32_t debuggerPort = 6502;
    std::vector<int32_t> roomOrder;
    float gameSpeed = 30.0f;
};

// Options (OPTN), written only when `write` is set.
struct GameDataOptions {
    bool write = false;
    int32_t marker = -1;
    uint32_t layoutVersion = 2;
    uint64_t flags = 0;
    uint32_t windowColour = 0;
    std::vector<std::pair<std::string, std::string>> constants;
};

// Languages (LANG), written only when there is at least one language or entry.
struct GameDataLanguages {
    uint32_t first = 0;
    std::vector<std::string> entryNames;
    struct Language {
        std::string first, second;   // empty: offset 0
        std::vector<std::string> texts;  // one per entry name; empty: offset 0
    };
    std::vector<Language> languages;
};

class GameDataWriter {
public:
    GameDataGeneral general;
    bool writeGeneral = true;
    GameDataOptions options;
    GameDataLanguages languages;
    // VARI head counts; -1 means the number of variables.
    int32_t globalVariableCount = -1;
    int32_t instanceVariableCount = -1;
    uint32_t thirdVariableCount = 0;

    // A code entry from bytecode bytes or words; returns its code index.
    int AddCode(std::string name, std::vector<uint8_t> bytecode, uint16_t locals = 0, uint16_t argField = 0,
                uint32_t start = 0);
    int AddCode(std::string name, const std::vector<uint32_t>& words, uint16_t locals = 0, uint16_t argField = 0,
                uint32_t start = 0);
    int AddCode(std::string name, std::initializer_list<uint32_t> words, uint16_t locals = 0, uint16_t argField = 0,
                uint32_t start = 0) {
        return AddCode(std::move(name), std::vector<uint32_t>(words), locals, argField, start);
    }
    // A string constant of the STRG table; returns its index (equal texts share one index).
    uint32_t AddString(std::string_view text);
    // A variable or function name without occurrences (declared only).
    void AddVariable(std::string_view name);
    void AddFunction(std::string_view name);
    // The instruction word at byte `offset` of code `code` refers to the variable (its operand
    // follows the word) or calls the function (newer layout: the operand word after it holds the id).
    void AddVariableRef(int code, uint32_t offset, std::string_view name);
    void AddFunctionRef(int code, uint32_t offset, std::string_view name);
    // A script table entry (its full name, as "bvl_Script_name"); returns its script index.
    int AddScript(std::string name, int code);
    // An empty slot of the script table.
    void AddEmptyScript();
    void AddGlobalScript(int code);
    // A code entry that game_end runs (BVEN).
    void AddGameEndScript(int code);
    // A texture page (TXTR): its size, flags, the two values stored on its texture-table entry, and embedded
    // image data (empty: an external page). Returns the page index.
    int AddTexturePage(uint32_t width, uint32_t height, std::vector<uint8_t> image = {}, uint32_t flags = 0,
                       uint32_t value4 = 0, uint32_t value20 = 0);
    // Source text and line table ((code offset, source position) pairs) of a code entry, written
    // to the debug companion.
    void SetSource(int code, std::string text, std::vector<std::pair<uint32_t, uint32_t>> lines = {});
    // An instance name of the debug companion's INST chunk.
    void AddDebugInstance(std::string name);
    // An extra chunk placed between GLOB and CODE; the returned builder stays valid until Build.
    ChunkBuilder& AddChunk(std::string_view tag);

    // The whole file. After Build, ChunkOffset gives the file offset of a chunk's header.
    std::vector<uint8_t> Build();
    // The ".zqdebug" companion (empty when no code has a source text or line table).
    std::vector<uint8_t> BuildDebug() const;
    uint32_t ChunkOffset(std::string_view tag) const;
    // File offset of byte `offset` of code `code`'s bytecode (valid after Build).
    uint32_t CodeOffset(int code, uint32_t offset) const;
    // Writes the file, and its companion beside it when there is one. False on an I/O error.
    bool WriteFile(const std::string& path);

private:
    struct Code {
        std::string name;
        std::vector<uint8_t> bytes;
        uint16_t locals, argField;
        uint32_t start;
        std::string source;
        bool hasSource = false;
        std::vector<std::pair<uint32_t, uint32_t>> lines;
    };
    struct Ref {
        int code;
        uint32_t offset;
    };
    struct Symbol {
        std::string name;
        std::vector<Ref> refs;
    };
    struct Script {
        bool empty;
        std::string name;
        int code;
    };
    Symbol& SymbolOf(std::vector<Symbol>& list, std::string_view name);
    void BuildCode(ChunkBuilder& c, std::vector<size_t>& blobPos);
    void BuildSymbols(ChunkBuilder& c, const ChunkBuilder& code, const std::vector<size_t>& blobPos, bool vari);

    std::vector<Code> codes_;
    std::vector<std::string> strings_;
    std::map<std::string, uint32_t, std::less<>> stringIndex_;
    std::vector<Symbol> variables_, functions_;
    std::vector<Script> scripts_;
    std::vector<int> globals_, gameEnd_;
    struct Page {
        uint32_t width, height, flags, value4, value20;
        std::vector<uint8_t> image;
    };
    std::vector<Page> pages_;
    std::vector<std::string> debugInstances_;
    std::list<std::pair<std::string, ChunkBuilder>> extra_;
    std::map<std::string, uint32_t, std::less<>> chunkOffsets_;
    std::vector<uint32_t> codeFileOffsets_;
};
