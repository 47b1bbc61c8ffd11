#include "io/INIFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "Platform/MemoryManager.h"

namespace {

// The text length is 32-bit: bytes past that are not read.
constexpr uint32_t kMaxTextLength = 0x7FFFFFFFu;

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsComment(char c) { return c == '#' || c == ';'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Reads the whole file; a missing or unreadable file gives no text.
bool ReadWholeFile(const char* path, std::string* out) {
    out->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    char chunk[65536];
    while (out->size() < kMaxTextLength) {
        size_t want = std::min<size_t>(sizeof chunk, kMaxTextLength - out->size());
        in.read(chunk, static_cast<std::streamsize>(want));
        std::streamsize got = in.gcount();
        if (got <= 0) break;
        out->append(chunk, static_cast<size_t>(got));
    }
    if (in.bad()) {
        out->clear();
        return false;
    }
    return true;
}

}  // namespace

INISection::~INISection() {
    for (auto& item : keys) {
        MemoryManager::Free(item.second.key);
        MemoryManager::Free(item.second.value);
    }
    MemoryManager::Free(name);
}

INIFile::INIFile(const char* name, bool load, bool readRuleOnly) {
    // Names are read as given: the save-area and game-directory mapping of script file names (and with it
    // the write-path-first order without readRuleOnly) comes with the file services.
    (void)readRuleOnly;
    m_name = name ? MemoryManager::StrDup(name) : nullptr;
    if (load) Parse();
}

INIFile::~INIFile() { MemoryManager::Free(m_name); }

void INIFile::Parse() {
    if (!m_hasText && m_name) m_hasText = ReadWholeFile(m_name, &m_text);
    if (!m_hasText) return;
    m_length = static_cast<uint32_t>(m_text.size());
    m_pos = 0;
    m_current = nullptr;
    if (m_length >= 3 && std::memcmp(m_text.data(), "\xEF\xBB\xBF", 3) == 0) m_pos = 3;

    // Everything before the first '[' is ignored.
    const void* open = std::memchr(m_text.data() + m_pos, '[', m_length - m_pos);
    m_pos = open ? static_cast<uint32_t>(static_cast<const char*>(open) - m_text.data()) : m_length;

    // Each step either advances the position or sets it to the end of the text.
    while (m_pos < m_length) {
        SkipBlanks();
        if (m_pos >= m_length) break;
        if (m_text[m_pos] == '[')
            ParseSection();
        else
            ParseEntry();
    }
    m_text.clear();
    m_text.shrink_to_fit();
    m_hasText = false;
    m_length = m_pos = 0;
}

bool INIFile::SkipBlanks() {
    bool passed = false;
    while (m_pos < m_length) {
        char c = m_text[m_pos];
        if (IsBlank(c)) {
            if (IsLineEnd(c)) passed = true;
            m_pos++;
        } else if (IsComment(c)) {
            passed = true;
            while (m_pos < m_length && !IsLineEnd(m_text[m_pos])) m_pos++;
        } else {
            break;
        }
    }
    return passed;
}

void INIFile::ParseSection() {
    // The name is every byte up to the next ']', nothing trimmed; an unclosed header ends the parse.
    uint32_t start = m_pos + 1;
    const void* close = std::memchr(m_text.data() + start, ']', m_length - start);
    if (!close) {
        m_pos = m_length;
        return;
    }
    uint32_t end = static_cast<uint32_t>(static_cast<const char*>(close) - m_text.data());
    m_pos = end + 1;
    char* name = MemoryManager::StrDup(m_text.substr(start, end - start).c_str());
    std::string key(name ? name : "");
    if (!name || m_sections.count(key)) {
        // A repeated header starts a section that is not stored: the keys under it are lost.
        MemoryManager::Free(name);
        m_current = nullptr;
        return;
    }
    auto section = std::make_unique<INISection>();
    section->name = name;
    section->ordinal = m_sectionCounter++;
    m_current = section.get();
    m_sections.emplace(std::move(key), std::move(section));
}

void INIFile::ParseEntry() {
    // The key runs to the next '=', over line ends; a trailing run of blank and comment bytes is cut.
    uint32_t start = m_pos;
    const void* eq = std::memchr(m_text.data() + start, '=', m_length - start);
    if (!eq) {
        m_pos = m_length;
        return;
    }
    uint32_t end = static_cast<uint32_t>(static_cast<const char*>(eq) - m_text.data());
    m_pos = end + 1;
    while (end > start && (IsBlank(m_text[end - 1]) || IsComment(m_text[end - 1]))) end--;
    std::string key = m_text.substr(start, end - start);

    // A value that is not on its key's line drops the entry.
    if (SkipBlanks()) return;

    std::string value;
    if (m_pos < m_length && (m_text[m_pos] == '"' || m_text[m_pos] == '\'')) {
        // Quoted: kept exactly up to the closing quote or the line end; the rest of the line is ignored.
        char quote = m_text[m_pos++];
        uint32_t from = m_pos;
        while (m_pos < m_length && m_text[m_pos] != quote && !IsLineEnd(m_text[m_pos])) m_pos++;
        value = m_text.substr(from, m_pos - from);
        if (m_pos < m_length && m_text[m_pos] == quote)
            while (m_pos < m_length && !IsLineEnd(m_text[m_pos])) m_pos++;
    } else {
        uint32_t from = m_pos;
        while (m_pos < m_length && !IsLineEnd(m_text[m_pos]) && !IsComment(m_text[m_pos])) m_pos++;
        uint32_t to = m_pos;
        while (to > from && (m_text[to - 1] == ' ' || m_text[to - 1] == '\t')) to--;
        value = m_text.substr(from, to - from);
    }
    StoreEntry(key, value);
}

void INIFile::StoreEntry(const std::string& key, const std::string& value) {
    if (!m_current) return;  // before the first header or under a repeated one
    // Lookups go through C strings, so a name holding a NUL byte is known by the part before it.
    std::string name(key.c_str());
    if (m_current->keys.count(name)) return;
    INIEntry entry{MemoryManager::StrDup(name.c_str()), MemoryManager::StrDup(value.c_str()), 0};
    if (!entry.key || !entry.value) {
        MemoryManager::Free(entry.key);
        MemoryManager::Free(entry.value);
        return;
    }
    entry.ordinal = m_current->keyCounter++;
    m_current->keys.emplace(std::move(name), entry);
}

INISection* INIFile::FindSection(const char* name) {
    if (!name) return nullptr;
    auto it = m_sections.find(name);
    return it == m_sections.end() ? nullptr : it->second.get();
}

INIEntry* INIFile::FindKey(const char* section, const char* key) {
    INISection* s = FindSection(section);
    if (!s || !key) return nullptr;
    auto it = s->keys.find(key);
    return it == s->keys.end() ? nullptr : &it->second;
}
