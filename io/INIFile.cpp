#include "io/INIFile.h"

#include "Platform/MemoryManager.h"

// The INI parser comes with the file services; until then an INI file holds no sections.
INIFile::INIFile(const char* name, bool load, bool readRuleOnly) {
    (void)load;
    (void)readRuleOnly;
    m_name = name ? MemoryManager::StrDup(name) : nullptr;
}

INIFile::~INIFile() { MemoryManager::Free(m_name); }

INISection* INIFile::FindSection(const char*) { return nullptr; }

INIEntry* INIFile::FindKey(const char*, const char*) { return nullptr; }
