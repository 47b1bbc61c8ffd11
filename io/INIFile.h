#pragma once
// The INI format: a parsed INI file with sections and keys ("options.ini", the ini_* built-ins), and its text
// as written back (every value double-quoted, sections and keys in the order they were first met).
//
//   INIFile ini("settings.ini", true, false);   // the save area first, then the game's folder
//   ini.WriteKey("audio", "volume", "0.5");
//   std::string text = ini.Save();              // written to the save area because it changed
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// One key of a section; key and value are owned NUL-terminated UTF-8 copies.
struct INIEntry {
    char* key;
    char* value;
    int32_t ordinal;  // order in which the key was first met in its section
};

// A section and its keys, looked up by byte comparison of the key names (case-sensitive).
struct INISection {
    char* name = nullptr;
    int32_t keyCounter = 0;  // next key ordinal
    int32_t ordinal = 0;     // order in which the section was first met
    std::map<std::string, INIEntry> keys;

    INISection() = default;
    ~INISection();
    INISection(const INISection&) = delete;
    INISection& operator=(const INISection&) = delete;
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
    // Every section by name (byte order).
    const std::map<std::string, std::unique_ptr<INISection>>& Sections() const { return m_sections; }
    bool Dirty() const { return m_dirty; }

private:
    // Skips blank bytes and whole comments; true when a line end or a comment was passed.
    bool SkipBlanks();
    void ParseSection();
    void ParseEntry();
    // Stores a key in the current section unless the section already holds it (the first value wins).
    void StoreEntry(const std::string& key, const std::string& value);
    // Reads the file text into m_text: from the write path (unless readRuleOnly) when the file exists there,
    // else from the read path.
    void Load(bool readRuleOnly);

    char* m_name = nullptr;
    std::string m_text;     // the file's bytes while parsing
    bool m_hasText = false; // m_text holds text still to parse
    uint32_t m_length = 0;
    uint32_t m_pos = 0;
    int32_t m_sectionCounter = 0;
    bool m_dirty = false;
    INISection* m_current = nullptr;  // section receiving keys; null before the first header and under a repeat
    std::map<std::string, std::unique_ptr<INISection>> m_sections;
};
