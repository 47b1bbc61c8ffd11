#include "io/INIFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "io/File.h"
#include "io/FileSandbox.h"

namespace {

// The text length is 32-bit: bytes past that are not read.
constexpr uint32_t kMaxTextLength = 0x7FFFFFFFu;

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsComment(char c) { return c == '#' || c == ';'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Reads the whole file at a path; a missing or unreadable file gives no text.
bool ReadWholeFile(const std::string& path, std::string* out) {
    out->clear();
    if (path.empty()) return false;
    uint32_t size = 0;
    uint8_t* block = File_ReadAll(path.c_str(), &size);
    if (!block) return false;
    out->assign(reinterpret_cast<const char*>(block), size);
    MemoryManager::Free(block);
    return true;
}

constexpr const char* kSystemCommandSection = "SYSTEM_COMMAND";
constexpr const char* kFlushKey = "INI_FILE_FLUSH";
constexpr const char* kFlushValue = "NOW";

}  // namespace

INISection::~INISection() {
    for (auto& item : keys) {
        MemoryManager::Free(item.second.key);
        MemoryManager::Free(item.second.value);
    }
    MemoryManager::Free(name);
}

INIFile::INIFile(const char* name, bool load, bool readRuleOnly) {
    m_name = name ? MemoryManager::StrDup(name) : nullptr;
    if (load) {
        Load(readRuleOnly);
        Parse();
    }
}

std::unique_ptr<INIFile> INIFile::FromText(const char* text) { return FromText(text, text ? std::strlen(text) : 0); }

std::unique_ptr<INIFile> INIFile::FromText(const char* text, size_t length) {
    auto ini = std::make_unique<INIFile>(nullptr, false, false);
    ini->m_text.assign(text ? text : "", text ? length : 0);
    ini->m_hasText = true;
    ini->Parse();
    return ini;
}

INIFile::~INIFile() { MemoryManager::Free(m_name); }

void INIFile::Load(bool readRuleOnly) {
    m_hasText = false;
    if (!m_name) return;
    std::string path;
    if (!readRuleOnly) {
        File_GetSavePath(&path, m_name);
        if (!path.empty() && File_Exists(path.c_str())) {
            m_hasText = ReadWholeFile(path, &m_text);
            return;
        }
    }
    File_GetBundlePath(&path, m_name);
    m_hasText = ReadWholeFile(path, &m_text);
}

void INIFile::Parse() {
    if (!m_hasText) Load(false);
    if (!m_hasText) return;
    if (m_text.size() > kMaxTextLength) m_text.resize(kMaxTextLength);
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
    // Names are C text: a NUL byte ends the key before its trailing run is cut, so that a stored key never ends
    // in the bytes that reading it again would cut.
    const void* nul = std::memchr(m_text.data() + start, '\0', end - start);
    if (nul) end = static_cast<uint32_t>(static_cast<const char*>(nul) - m_text.data());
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

bool INIFile::WriteKey(const char* section, const char* key, const char* value) {
    m_dirty = true;
    if (section && std::strcmp(section, kSystemCommandSection) == 0) {
        if (key && value && std::strcmp(key, kFlushKey) == 0 && std::strcmp(value, kFlushValue) == 0) Save();
        return true;
    }
    if (!section || !key) return false;
    INIEntry* entry = FindKey(section, key);
    if (!entry) {
        INISection* s = FindSection(section);
        if (!s) {
            auto made = std::make_unique<INISection>();
            made->name = MemoryManager::StrDup(section);
            made->ordinal = m_sectionCounter++;
            s = made.get();
            m_sections.emplace(section, std::move(made));
        }
        INIEntry e{MemoryManager::StrDup(key), MemoryManager::StrDup(""), s->keyCounter++};
        entry = &s->keys.emplace(key, e).first->second;
    }
    MemoryManager::Free(entry->value);
    entry->value = MemoryManager::StrDup(value ? value : "");
    return true;
}

void INIFile::DeleteKey(const char* section, const char* key) {
    INISection* s = FindSection(section);
    if (!s || !key) return;
    auto it = s->keys.find(key);
    if (it == s->keys.end()) return;
    MemoryManager::Free(it->second.key);
    MemoryManager::Free(it->second.value);
    s->keys.erase(it);
    m_dirty = true;
}

void INIFile::DeleteSection(const char* section) {
    if (!section) return;
    auto it = m_sections.find(section);
    if (it == m_sections.end()) return;
    m_sections.erase(it);
    m_dirty = true;
}

std::string INIFile::Text() const {
    std::vector<const INISection*> sections;
    size_t length = 0;
    for (const auto& item : m_sections) {
        sections.push_back(item.second.get());
        length += std::strlen(item.second->name) + 4;
        for (const auto& k : item.second->keys) length += std::strlen(k.second.key) + std::strlen(k.second.value) + 5;
    }
    std::sort(sections.begin(), sections.end(),
              [](const INISection* a, const INISection* b) { return a->ordinal < b->ordinal; });
    std::string text;
    text.reserve(length);
    std::vector<const INIEntry*> keys;
    for (const INISection* s : sections) {
        text += '[';
        text += s->name;
        text += "]\r\n";
        keys.clear();
        for (const auto& k : s->keys) keys.push_back(&k.second);
        std::sort(keys.begin(), keys.end(),
                  [](const INIEntry* a, const INIEntry* b) { return a->ordinal < b->ordinal; });
        for (const INIEntry* e : keys) {
            text += e->key;
            text += "=\"";
            text += e->value;
            text += "\"\r\n";
        }
    }
    return text;
}

std::string INIFile::Save() {
    std::string text = Text();
    if (m_dirty && m_name) {
        File_WriteAll(m_name, text.data(), text.size());
        m_dirty = false;
    }
    return text;
}
