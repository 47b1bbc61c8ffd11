// The legacy highscore table: ten rows of (name, score) kept in descending order of score, read from
// "hiscore.dat" in the save area on first use and written back at shut-down when it changed.
//
// "hiscore.dat", little-endian: "HISC", the total file size (32-bit), then the ten rows, each a name length n
// (32-bit), when n > 0 the n name bytes padded with bytes 0xF0 to a multiple of 4, then the score (32-bit).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int kHighscoreRows = 10;
constexpr const char* kHighscoreDefaultName = "<nobody>";
constexpr const char* kHighscoreFileName = "hiscore.dat";

struct HighscoreEntry {
    std::optional<std::string> name;  // none: the row has no name
    int32_t value = 0;
};

struct HighscoreTable {
    HighscoreEntry rows[kHighscoreRows];
    bool loaded = false;  // read from its file (or cleared by the game) since start-up
    bool dirty = false;   // changed since it was read or written
};
extern HighscoreTable g_HighscoreTable;

// Every row gets the default name and score 0; the table counts as not loaded and unchanged (start-up).
void Highscore_Clear();
// Loads the table from "hiscore.dat" in the save area unless it is loaded already, and marks it loaded.
void Highscore_Access();
// Reads a table file over the rows. A missing, foreign or truncated file leaves the rows it does not reach as
// they were; a name length above 256 stops the reading at that row, which is left without a name. Clears the
// dirty flag.
void Highscore_LoadFile(const std::string& path);
// The same over a file image in memory.
void Highscore_Parse(const uint8_t* data, size_t size);
// The file image of the table.
std::vector<uint8_t> Highscore_Serialise();
// Writes the table to path, creating its directory; nothing is written when the file cannot be opened. Clears
// the dirty flag when written.
void Highscore_Save(const std::string& path);
// At shut-down: writes "hiscore.dat" in the save area when the table changed.
void Highscore_Save();
// Inserts (name, value) before the first row with a lower value (rows of equal value stay ahead); the tenth row
// drops out. A value not above any row's changes nothing. Loads the table first.
void Highscore_Add(const char* name, int32_t value);
