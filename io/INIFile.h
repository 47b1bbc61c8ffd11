#pragma once
// A parsed INI file with sections and keys ("options.ini", the ini_* built-ins).
#include <cstdint>

struct INIEntry {
    char* key;
    char* value;
    int32_t ordinal;
};

struct INISection;

class INIFile {
public:
    // Copies the name; with the load flag reads the file (the read path only with readRuleOnly) and parses it.
    INIFile(const char* name, bool load, bool readRuleOnly);
    ~INIFile();
    INIFile(const INIFile&) = delete;
    INIFile& operator=(const INIFile&) = delete;

    INISection* FindSection(const char* name);
    INIEntry* FindKey(const char* section, const char* key);

private:
    char* m_name = nullptr;
};
