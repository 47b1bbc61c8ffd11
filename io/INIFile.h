#pragma once
// A parsed INI file with sections and keys ("options.ini", the ini_* built-ins).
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
    // Copies the name; with the load flag reads the file of that name as given and parses it. readRuleOnly
    // chooses between the save area and the game directory, which script file names are not mapped to yet.
    INIFile(const char* name, bool load, bool readRuleOnly);
    ~INIFile();
    INIFile(const INIFile&) = delete;
    INIFile& operator=(const INIFile&) = delete;

    // Parses the text into sections and keys, reading the file first when no text is held; with no text and
    // no file the INI stays empty. The text is released when parsing ends.
    void Parse();

    INISection* FindSection(const char* name);
    INIEntry* FindKey(const char* section, const char* key);

private:
    // Skips blank bytes and whole comments; true when a line end or a comment was passed.
    bool SkipBlanks();
    void ParseSection();
    void ParseEntry();
    // Stores a key in the current section unless the section already holds it (the first value wins).
    void StoreEntry(const std::string& key, const std::string& value);

    char* m_name = nullptr;
    std::string m_text;     // the file's bytes while parsing
    bool m_hasText = false; // m_text holds text still to parse
    uint32_t m_length = 0;
    uint32_t m_pos = 0;
    int32_t m_sectionCounter = 0;
    INISection* m_current = nullptr;  // section receiving keys; null before the first header and under a repeat
    std::map<std::string, std::unique_ptr<INISection>> m_sections;
};
