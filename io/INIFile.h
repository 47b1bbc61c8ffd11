#pragma once
// The INI format: a parsed INI file with sections and keys ("options.ini", the ini_* built-ins), and its text
// as written back (every value double-quoted, sections and keys in the order they were first met).
//
//   INIFile ini("settings.ini", true, false);   // the save area first, then the game's folder
//   ini.WriteKey("audio", "volume", "0.5");
//   std::string text = ini.Save();              // written to the save area because it changed
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Where a record stands in the INI's store; kININone for none.
constexpr uint32_t kININone = 0xFFFFFFFFu;

// One key of a section; key and value are owned NUL-terminated UTF-8 copies.
struct INIEntry {
    char* key;
    char* value;
    int32_t ordinal;  // order in which the key was first met in its section
    // The INI's bookkeeping: the section's record and the keys before and after this one in ordinal order.
    uint32_t section;
    uint32_t previous, next;
};

// A section and its keys, looked up by byte comparison of the names (case-sensitive).
struct INISection {
    char* name;
    int32_t keyCounter;  // next key ordinal
    int32_t ordinal;     // order in which the section was first met
    // The INI's bookkeeping: its first and last keys in ordinal order.
    uint32_t firstKey, lastKey;
};

// The records of one kind of name (sections, or keys within their sections) by hash, with linear probing. A slot
// holds a record's place + 1 (0 when empty) and the record's hash, so that a probe touches no record whose hash
// differs and growing reads no name; the owner says whether a record of that hash is the one looked for.
class INIIndex {
public:
    struct Slot {
        uint32_t record;  // place + 1, 0 for an empty slot
        uint32_t hash;
    };
    template <typename Matches> uint32_t Find(uint32_t hash, Matches matches) const;
    void Insert(uint32_t record, uint32_t hash);
    void Erase(uint32_t record, uint32_t hash);

private:
    // Doubles the table (from 16 slots) while more than three slots in four would be used.
    void Grow();
    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

class INIFile {
public:
    // Copies the name; with the load flag reads the file and parses it: from the name's read path when
    // readRuleOnly is set, else from its write path when the file exists there and from its read path
    // otherwise. A file found nowhere gives an empty INI.
    INIFile(const char* name, bool load, bool readRuleOnly);
    // A nameless INI parsed from a text (null counts as empty); it is never written to a file.
    static std::unique_ptr<INIFile> FromText(const char* text);
    // The same over bytes that may hold NUL bytes (as a file's may).
    static std::unique_ptr<INIFile> FromText(const char* text, size_t length);
    ~INIFile();
    INIFile(const INIFile&) = delete;
    INIFile& operator=(const INIFile&) = delete;

    // Parses the text into sections and keys, reading the file first when no text is held; with no text and
    // no file the INI stays empty. The text is released when parsing ends.
    void Parse();

    INISection* FindSection(const char* name);
    INIEntry* FindKey(const char* section, const char* key);
    INIEntry* FindSectionKey(const INISection* section, const char* key);

    // Sets a value, creating the section and key when missing; false for a null section or key. The section
    // "SYSTEM_COMMAND" is never created: its key "INI_FILE_FLUSH" with the value "NOW" saves the INI at once.
    bool WriteKey(const char* section, const char* key, const char* value);
    // Remove a key or a whole section (with its keys) when it exists, marking the INI changed.
    void DeleteKey(const char* section, const char* key);
    void DeleteSection(const char* section);
    // The INI text; when the INI changed and has a name, that text is first written to the name's write path.
    std::string Save();
    // The text the INI would be written as.
    std::string Text() const;

    const char* Name() const { return m_name; }
    // The sections in the order they were first met or made, and a section's keys likewise.
    std::vector<const INISection*> SectionsInOrder() const;
    std::vector<const INIEntry*> KeysInOrder(const INISection* section) const;
    bool Dirty() const { return m_dirty; }

private:
    // Skips blank bytes and whole comments; true when a line end or a comment was passed.
    bool SkipBlanks();
    void ParseSection();
    void ParseEntry();
    // Stores a key in the current section unless the section already holds it (the first value wins).
    void StoreEntry(const char* key, const char* value, size_t valueLength);
    // Reads the file text: from the write path (unless readRuleOnly) when the file exists there, else from the
    // read path.
    void Load(bool readRuleOnly);
    void FreeText();

    // A new section taking the name (an owned copy) with the next section ordinal; its place.
    uint32_t AddSection(char* name);
    // A new last key of the section at that place, taking key and value (owned copies), with its next key ordinal.
    INIEntry* AddKey(uint32_t section, char* key, char* value);
    void RemoveKey(uint32_t entry);
    uint32_t FindSectionSlot(const char* name) const;
    uint32_t FindKeySlot(const INISection* section, const char* key) const;
    uint32_t KeyHash(const INISection* section, const char* key) const;

    char* m_name = nullptr;
    char* m_text = nullptr;  // the file's bytes while parsing
    bool m_hasText = false;  // m_text holds text still to parse
    uint32_t m_length = 0;
    uint32_t m_pos = 0;
    int32_t m_sectionCounter = 0;
    bool m_dirty = false;
    uint32_t m_current = kININone;  // section receiving keys; none before the first header and under a repeat
    // Every section and every key in one store each; a removed record (null name or key) waits in its free list
    // for the next record of its kind.
    std::deque<INISection> m_sections;
    std::deque<INIEntry> m_entries;
    std::vector<uint32_t> m_freeSections, m_freeEntries;
    INIIndex m_sectionIndex;  // by section name
    INIIndex m_keyIndex;      // by section and key name
};
