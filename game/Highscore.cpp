/*
 * Holds the score table in one global and carries it between memory and its file image. Adding a
 * score first goes through Highscore_Access, which reads the file at most once until
 * Highscore_Clear resets the loaded flag. A successful insert sets the dirty flag, and the save
 * without a path writes nothing unless that flag is set. Parsing and serialising must agree on the
 * same layout, including the padding, or later rows are read from the wrong offset.
 */
#include "game/Highscore.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "game/ProgramEntry.h"
#include "io/File.h"

HighscoreTable g_HighscoreTable;

namespace {

constexpr uint32_t kMaxNameLength = 256;

// An empty prefix gives an empty path, which the callers take to mean that nothing is read or
// written. The file name is appended as is, with no separator added.
std::string SaveAreaPath() {
    const std::string& prefix = GetSavePrefix();
    return prefix.empty() ? std::string() : prefix + kHighscoreFileName;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

bool Read32(const std::vector<uint8_t>& data, size_t* at, uint32_t* v) {
    // The offset never passes the end of the data, so this unsigned subtraction cannot wrap.
    if (data.size() - *at < 4) return false;
    *v = uint32_t(data[*at]) | uint32_t(data[*at + 1]) << 8 | uint32_t(data[*at + 2]) << 16 |
         uint32_t(data[*at + 3]) << 24;
    *at += 4;
    return true;
}

// The outer remainder turns 4 into 0 for lengths that are already multiples: n = 5 gives 3, n = 8
// gives 0.
size_t Padding(uint32_t n) { return (4 - n % 4) % 4; }

bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out->insert(out->end(), buffer, buffer + got);
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

void Highscore_Clear() {
    for (HighscoreEntry& row : g_HighscoreTable.rows) {
        row.name = std::string(kHighscoreDefaultName);
        row.value = 0;
    }
    g_HighscoreTable.loaded = false;
    g_HighscoreTable.dirty = false;
}

void Highscore_Access() {
    if (g_HighscoreTable.loaded) return;
    // Set before reading, so a missing or rejected file is not tried again at the next access.
    g_HighscoreTable.loaded = true;
    std::string path = SaveAreaPath();
    if (path.empty()) {
        g_HighscoreTable.dirty = false;
        return;
    }
    Highscore_LoadFile(path);
}

void Highscore_LoadFile(const std::string& path) {
    std::vector<uint8_t> data;
    if (!ReadWhole(path, &data)) {
        g_HighscoreTable.dirty = false;
        return;
    }
    Highscore_Parse(data.data(), data.size());
}

void Highscore_Parse(const uint8_t* bytes, size_t size) {
    g_HighscoreTable.dirty = false;
    if (!bytes || size < 8 || std::memcmp(bytes, "HISC", 4) != 0) return;
    std::vector<uint8_t> data(bytes, bytes + size);
    size_t at = 4;
    uint32_t total = 0;
    Read32(data, &at, &total);
    // A file shorter than its recorded size is rejected before a row is touched.
    if (total > data.size()) return;
    for (HighscoreEntry& row : g_HighscoreTable.rows) {
        row.name.reset();
        uint32_t n = 0;
        if (!Read32(data, &at, &n) || n > kMaxNameLength) return;
        if (n > 0) {
            if (data.size() - at < n) return;
            const char* name = reinterpret_cast<const char*>(data.data() + at);
            // The name ends at its first zero byte, if it has one, while the offset still moves
            // over all n bytes.
            row.name = std::string(name, strnlen(name, n));
            at += n;
            if (data.size() - at < Padding(n)) return;
            at += Padding(n);
        }
        uint32_t value = 0;
        if (!Read32(data, &at, &value)) return;
        row.value = int32_t(value);
    }
}

std::vector<uint8_t> Highscore_Serialise() {
    std::vector<uint8_t> out = {'H', 'I', 'S', 'C'};
    // Holds the place of the total size, which is patched in once the rows are written. Ten
    // default rows take 16 bytes each, so the size becomes 8 + 160 = 168.
    Put32(out, 0);
    for (const HighscoreEntry& row : g_HighscoreTable.rows) {
        // A missing name and an empty one are both written as length 0, and both come back as no
        // name.
        uint32_t n = row.name ? uint32_t(row.name->size()) : 0;
        Put32(out, n);
        if (n > 0) {
            out.insert(out.end(), row.name->begin(), row.name->end());
            out.insert(out.end(), Padding(n), uint8_t(0xF0));
        }
        Put32(out, uint32_t(row.value));
    }
    uint32_t size = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) out[4 + size_t(i)] = uint8_t(size >> (8 * i));
    return out;
}

void Highscore_Save(const std::string& path) {
    size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos) cut = path.find_last_of('/');
    if (cut != std::string::npos && cut > 0) Directory_CreateChecked(path.substr(0, cut).c_str());
    FILE* f = File_OpenUTF8(path.c_str(), "wb");
    if (!f) return;
    std::vector<uint8_t> image = Highscore_Serialise();
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    // Closing flushes buffered bytes and can fail too. fclose stands first so that it runs even
    // after a short write; on failure the table stays dirty.
    ok = std::fclose(f) == 0 && ok;
    if (ok) g_HighscoreTable.dirty = false;
}

void Highscore_Save() {
    if (!g_HighscoreTable.dirty) return;
    std::string path = SaveAreaPath();
    if (!path.empty()) Highscore_Save(path);
}

void Highscore_Add(const char* name, int32_t value) {
    Highscore_Access();
    HighscoreEntry* rows = g_HighscoreTable.rows;
    int at = 0;
    while (at < kHighscoreRows && rows[at].value >= value) ++at;
    if (at == kHighscoreRows) return;
    // Moves from the bottom up, so a row is passed on before it is overwritten.
    for (int i = kHighscoreRows - 1; i > at; --i) rows[i] = std::move(rows[i - 1]);
    rows[at].name = std::string(name ? name : "");
    rows[at].value = value;
    g_HighscoreTable.dirty = true;
}
