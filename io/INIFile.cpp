/*
 * Turns INI text into sections and keys in memory, serves lookups and changes on them, and writes
 * them back as text. A file or a given string supplies the bytes, and the parser walks them with
 * one shared position while a current section receives the keys. Records live in two deques and
 * refer to each other by place, and two hash indexes lead from a name to its place. Each insertion
 * or removal must therefore keep the record, the key links and the index in step. Changes set a
 * dirty flag, which decides whether saving touches the file.
 */
#include "io/INIFile.h"

#include <algorithm>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/Murmur3.h"
#include "io/File.h"
#include "io/FileSandbox.h"

namespace {

// The text length is 32-bit: bytes past that are not read.
constexpr uint32_t kMaxTextLength = 0x7FFFFFFFu;

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsComment(char c) { return c == '#' || c == ';'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// An owned copy of length bytes of text, cut at a NUL byte among them: names and values are C text.
char* CopyText(const char* text, size_t length) {
    const void* nul = std::memchr(text, '\0', length);
    if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
    char* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

uint32_t NameHash(const char* name, uint32_t seed) { return Hash_Murmur3(name, std::strlen(name), seed); }

constexpr const char* kSystemCommandSection = "SYSTEM_COMMAND";
constexpr const char* kFlushKey = "INI_FILE_FLUSH";
constexpr const char* kFlushValue = "NOW";

}  // namespace

// ---- the index ----

void INIIndex::Grow() {
    // The size stays a power of two, so that `hash & mask` can pick a slot, and a quarter of the
    // slots stays empty, so that each probe ends. With 16 slots the limit is 12 records: the 13th
    // finds 12 < 13 and doubles the table to 32.
    size_t want = std::max<size_t>(m_slots.size(), 16);
    while (want / 4 * 3 < m_count + 1) want *= 2;
    if (want == m_slots.size()) return;
    std::vector<Slot> old(want, Slot{0, 0});
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.record == 0) continue;
        size_t i = slot.hash & mask;
        while (m_slots[i].record != 0) i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

// Probes from the hash's home slot to the first empty one. Equal hashes are not proof of equal
// names, so the callback compares the real record. The check for an empty table comes first
// because a mask made from size 0 would index outside it.
template <typename Matches> uint32_t INIIndex::Find(uint32_t hash, Matches matches) const {
    if (m_slots.empty()) return kININone;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask; m_slots[i].record != 0; i = (i + 1) & mask)
        if (m_slots[i].hash == hash && matches(m_slots[i].record - 1)) return m_slots[i].record - 1;
    return kININone;
}

// Does not look for duplicates: callers have already found the name missing. The mask is taken
// after growing, since growing changes it.
void INIIndex::Insert(uint32_t record, uint32_t hash) {
    Grow();
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i].record != 0) i = (i + 1) & mask;
    m_slots[i] = Slot{record + 1, hash};
    ++m_count;
}

void INIIndex::Erase(uint32_t record, uint32_t hash) {
    if (m_slots.empty()) return;
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i].record != 0 && m_slots[i].record != record + 1) i = (i + 1) & mask;
    if (m_slots[i].record == 0) return;
    // The slots after the gap in the same run move back into it, unless their home lies after the gap.
    for (size_t j = (i + 1) & mask; m_slots[j].record != 0; j = (j + 1) & mask) {
        // A record may move only if the gap is not before its home slot, counted around the
        // table's end. With the gap at 3, a record in slot 4 whose home is 3 moves (1 >= 1), while
        // one whose home is 4 stays (0 >= 1 fails). Leaving the gap open would hide records behind
        // it from later probes.
        if (((j - (m_slots[j].hash & mask)) & mask) >= ((j - i) & mask)) {
            m_slots[i] = m_slots[j];
            i = j;
        }
    }
    m_slots[i] = Slot{0, 0};
    --m_count;
}

// ---- the INI ----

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
    if (!text) length = 0;
    length = std::min<size_t>(length, kMaxTextLength);
    // The extra byte makes even an empty text request a non-empty block. The parser is bounded by
    // the length and needs no terminator.
    ini->m_text = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    if (ini->m_text) {
        if (length) std::memcpy(ini->m_text, text, length);
        ini->m_length = static_cast<uint32_t>(length);
        ini->m_hasText = true;
    }
    ini->Parse();
    return ini;
}

// Writes nothing: changes not saved before this point are dropped. Removed records are walked too,
// with null pointers in them.
INIFile::~INIFile() {
    for (INISection& s : m_sections) MemoryManager::Free(s.name);
    for (INIEntry& e : m_entries) {
        MemoryManager::Free(e.key);
        MemoryManager::Free(e.value);
    }
    FreeText();
    MemoryManager::Free(m_name);
}

void INIFile::FreeText() {
    MemoryManager::Free(m_text);
    m_text = nullptr;
    m_hasText = false;
    m_length = m_pos = 0;
}

void INIFile::Load(bool readRuleOnly) {
    FreeText();
    if (!m_name) return;
    std::string path;
    if (!readRuleOnly) {
        File_GetSavePath(&path, m_name);
        if (path.empty() || !File_Exists(path.c_str())) path.clear();
    }
    // Reached with an empty path either because the save area was skipped or because it holds no
    // such file.
    if (path.empty()) File_GetBundlePath(&path, m_name);
    if (path.empty()) return;
    // The file's block is parsed as it is read: no second copy of a large file.
    uint32_t size = 0;
    m_text = reinterpret_cast<char*>(File_ReadAll(path.c_str(), &size));
    m_hasText = m_text != nullptr;
    m_length = m_text ? std::min(size, kMaxTextLength) : 0;
}

void INIFile::Parse() {
    if (!m_hasText) Load(false);
    if (!m_hasText) return;
    m_pos = 0;
    m_current = kININone;
    if (m_length >= 3 && std::memcmp(m_text, "\xEF\xBB\xBF", 3) == 0) m_pos = 3;

    // Everything before the first '[' is ignored.
    const void* open = std::memchr(m_text + m_pos, '[', m_length - m_pos);
    // Without any '[' the position lands at the end, the loop never runs and the INI stays empty.
    m_pos = open ? static_cast<uint32_t>(static_cast<const char*>(open) - m_text) : m_length;

    // Each step either advances the position or sets it to the end of the text.
    while (m_pos < m_length) {
        SkipBlanks();
        if (m_pos >= m_length) break;
        if (m_text[m_pos] == '[')
            ParseSection();
        else
            ParseEntry();
    }
    m_current = kININone;
    FreeText();
}

// The result matters only between '=' and a value: "k= 5" gives false and goes on, while "k="
// followed by a line end or by ";note" gives true and the entry is dropped. A comment stops before
// its line end, which the next turn consumes as a blank.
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
    const void* close = std::memchr(m_text + start, ']', m_length - start);
    if (!close) {
        m_pos = m_length;
        return;
    }
    uint32_t end = static_cast<uint32_t>(static_cast<const char*>(close) - m_text);
    // Moved past the header before the name is judged, so a refused header is consumed as well.
    // What follows ']' on the same line is parsed as usual: "[a] x=1" puts x in a.
    m_pos = end + 1;
    char* name = CopyText(m_text + start, end - start);
    if (!name || FindSectionSlot(name) != kININone) {
        // A repeated header starts a section that is not stored: the keys under it are lost.
        MemoryManager::Free(name);
        m_current = kININone;
        return;
    }
    m_current = AddSection(name);
}

// Splits one `key=value` at the current position. For `volume = "0.5" ; loud` the key is cut to
// `volume`, the blank after '=' is skipped and the value is `0.5`. A line without '=' joins the
// key of a later line, taking any header between them along.
void INIFile::ParseEntry() {
    // The key runs to the next '=', over line ends; a trailing run of blank and comment bytes is cut.
    uint32_t start = m_pos;
    const void* eq = std::memchr(m_text + start, '=', m_length - start);
    if (!eq) {
        m_pos = m_length;
        return;
    }
    uint32_t end = static_cast<uint32_t>(static_cast<const char*>(eq) - m_text);
    m_pos = end + 1;
    // Names are C text: a NUL byte ends the key before its trailing run is cut, so that a stored key never ends
    // in the bytes that reading it again would cut.
    const void* nul = std::memchr(m_text + start, '\0', end - start);
    if (nul) end = static_cast<uint32_t>(static_cast<const char*>(nul) - m_text);
    while (end > start && (IsBlank(m_text[end - 1]) || IsComment(m_text[end - 1]))) end--;
    const std::string key(m_text + start, end - start);

    // A value that is not on its key's line drops the entry.
    if (SkipBlanks()) return;

    // At the end of the text both bounds equal the length, so a final "k=" stores an empty value.
    uint32_t from = m_pos, to;
    if (m_pos < m_length && (m_text[m_pos] == '"' || m_text[m_pos] == '\'')) {
        // Quoted: kept exactly up to the closing quote or the line end; the rest of the line is ignored.
        char quote = m_text[m_pos++];
        from = m_pos;
        while (m_pos < m_length && m_text[m_pos] != quote && !IsLineEnd(m_text[m_pos])) m_pos++;
        // There are no escapes: the first matching quote ends the value, but the other kind of
        // quote, '#', ';' and outer blanks are kept.
        to = m_pos;
        if (m_pos < m_length && m_text[m_pos] == quote)
            while (m_pos < m_length && !IsLineEnd(m_text[m_pos])) m_pos++;
    } else {
        while (m_pos < m_length && !IsLineEnd(m_text[m_pos]) && !IsComment(m_text[m_pos])) m_pos++;
        to = m_pos;
        while (to > from && (m_text[to - 1] == ' ' || m_text[to - 1] == '\t')) to--;
    }
    StoreEntry(key.c_str(), m_text + from, to - from);
}

// Copies nothing until the key is known to be new, and from then on either both copies go into the
// store or both are freed.
void INIFile::StoreEntry(const char* key, const char* value, size_t valueLength) {
    if (m_current == kININone) return;  // before the first header or under a repeated one
    if (FindKeySlot(&m_sections[m_current], key) != kININone) return;
    char* k = MemoryManager::StrDup(key);
    char* v = CopyText(value, valueLength);
    if (!k || !v) {
        MemoryManager::Free(k);
        MemoryManager::Free(v);
        return;
    }
    AddKey(m_current, k, v);
}

// ---- the store ----

// A key's hash depends on its section (by ordinal, which no two sections share), so that one index serves the keys
// of every section.
uint32_t INIFile::KeyHash(const INISection* section, const char* key) const {
    // The ordinal stays fixed for the section's life and is not given out again, whereas its place
    // may pass to another section.
    return NameHash(key, static_cast<uint32_t>(section->ordinal));
}

uint32_t INIFile::FindSectionSlot(const char* name) const {
    return m_sectionIndex.Find(NameHash(name, 0), [&](uint32_t slot) {
        return std::strcmp(m_sections[slot].name, name) == 0;
    });
}

uint32_t INIFile::FindKeySlot(const INISection* section, const char* key) const {
    return m_keyIndex.Find(KeyHash(section, key), [&](uint32_t entry) {
        const INIEntry& e = m_entries[entry];
        // Compares addresses, so the section must be a record inside this INI's store; a copy of
        // one would match no key.
        return &m_sections[e.section] == section && std::strcmp(e.key, key) == 0;
    });
}

namespace {

// The place of a new record: a removed one's, else one more at the end of the store.
template <typename Record> uint32_t TakePlace(std::deque<Record>& store, std::vector<uint32_t>& freePlaces) {
    if (freePlaces.empty()) {
        // Growing a deque at its end leaves its elements where they are, so pointers handed out by
        // the lookups stay valid when records are added.
        store.emplace_back();
        return static_cast<uint32_t>(store.size() - 1);
    }
    const uint32_t place = freePlaces.back();
    freePlaces.pop_back();
    return place;
}

}  // namespace

uint32_t INIFile::AddSection(char* name) {
    const uint32_t slot = TakePlace(m_sections, m_freeSections);
    // The ordinal counter only goes up, even when a place is reused. After a, b, c at places 0, 1,
    // 2, deleting a and adding d puts d at place 0 with ordinal 3, so it is written last.
    m_sections[slot] = INISection{name, 0, m_sectionCounter++, kININone, kININone};
    m_sectionIndex.Insert(slot, NameHash(name, 0));
    return slot;
}

INIEntry* INIFile::AddKey(uint32_t section, char* key, char* value) {
    INISection& s = m_sections[section];
    const uint32_t slot = TakePlace(m_entries, m_freeEntries);
    INIEntry& e = m_entries[slot];
    // Takes the old last key as its predecessor, so this must come before `lastKey` is changed.
    e = INIEntry{key, value, s.keyCounter++, section, s.lastKey, kININone};
    if (s.lastKey != kININone)
        m_entries[s.lastKey].next = slot;
    else
        s.firstKey = slot;
    s.lastKey = slot;
    m_keyIndex.Insert(slot, KeyHash(&s, key));
    return &e;
}

void INIFile::RemoveKey(uint32_t slot) {
    INIEntry& e = m_entries[slot];
    INISection& s = m_sections[e.section];
    // Must come first: the hash is computed from the key text, which is freed below.
    m_keyIndex.Erase(slot, KeyHash(&s, e.key));
    if (e.previous != kININone)
        m_entries[e.previous].next = e.next;
    else
        s.firstKey = e.next;
    if (e.next != kININone)
        m_entries[e.next].previous = e.previous;
    else
        s.lastKey = e.previous;
    MemoryManager::Free(e.key);
    MemoryManager::Free(e.value);
    // The null key marks the place as unused, and walks over the whole store skip it by that.
    e = INIEntry{nullptr, nullptr, 0, kININone, kININone, kININone};
    m_freeEntries.push_back(slot);
}

// ---- lookups and changes ----

INISection* INIFile::FindSection(const char* name) {
    if (!name) return nullptr;
    const uint32_t slot = FindSectionSlot(name);
    return slot == kININone ? nullptr : &m_sections[slot];
}

INIEntry* INIFile::FindKey(const char* section, const char* key) { return FindSectionKey(FindSection(section), key); }

INIEntry* INIFile::FindSectionKey(const INISection* section, const char* key) {
    if (!section || !key) return nullptr;
    const uint32_t slot = FindKeySlot(section, key);
    return slot == kININone ? nullptr : &m_entries[slot];
}

bool INIFile::WriteKey(const char* section, const char* key, const char* value) {
    // Set before the flush command is looked at, so a flush writes a named INI even when no key
    // has changed.
    m_dirty = true;
    if (section && std::strcmp(section, kSystemCommandSection) == 0) {
        if (key && value && std::strcmp(key, kFlushKey) == 0 && std::strcmp(value, kFlushValue) == 0) Save();
        return true;
    }
    if (!section || !key) return false;
    // Copied before the old value is freed, so a caller may pass the entry's own value back in.
    char* copy = MemoryManager::StrDup(value ? value : "");
    if (!copy) return false;
    if (INIEntry* entry = FindKey(section, key)) {
        MemoryManager::Free(entry->value);
        entry->value = copy;
        return true;
    }
    uint32_t s = FindSectionSlot(section);
    char* name = s == kININone ? MemoryManager::StrDup(section) : nullptr;
    char* k = MemoryManager::StrDup(key);
    // All copies exist before the store is touched, so a failed allocation leaves no new, empty
    // section behind.
    if (!k || (s == kININone && !name)) {
        MemoryManager::Free(name);
        MemoryManager::Free(k);
        MemoryManager::Free(copy);
        return false;
    }
    if (s == kININone) s = AddSection(name);
    AddKey(s, k, copy);
    return true;
}

// Deleting the last key keeps its section, which is then written as a bare header.
void INIFile::DeleteKey(const char* section, const char* key) {
    INISection* s = FindSection(section);
    if (!s || !key) return;
    const uint32_t slot = FindKeySlot(s, key);
    if (slot == kININone) return;
    RemoveKey(slot);
    m_dirty = true;
}

void INIFile::DeleteSection(const char* section) {
    const uint32_t slot = section ? FindSectionSlot(section) : kININone;
    if (slot == kININone) return;
    // The keys go first because removing one needs the section's ordinal for its hash. The name is
    // freed only after the index entry found through it is gone.
    INISection& s = m_sections[slot];
    while (s.firstKey != kININone) RemoveKey(s.firstKey);
    m_sectionIndex.Erase(slot, NameHash(s.name, 0));
    MemoryManager::Free(s.name);
    s = INISection{nullptr, 0, 0, kININone, kININone};
    m_freeSections.push_back(slot);
    m_dirty = true;
}

// ---- the text ----

std::vector<const INISection*> INIFile::SectionsInOrder() const {
    std::vector<const INISection*> sections;
    for (const INISection& s : m_sections)
        if (s.name) sections.push_back(&s);
    // Places do not follow the order once one has been reused, so the ordinals decide. Keys need
    // no sorting, as their links already run in order.
    std::sort(sections.begin(), sections.end(),
              [](const INISection* a, const INISection* b) { return a->ordinal < b->ordinal; });
    return sections;
}

std::vector<const INIEntry*> INIFile::KeysInOrder(const INISection* section) const {
    std::vector<const INIEntry*> keys;
    for (uint32_t k = section ? section->firstKey : kININone; k != kININone; k = m_entries[k].next)
        keys.push_back(&m_entries[k]);
    return keys;
}

std::string INIFile::Text() const {
    const std::vector<const INISection*> sections = SectionsInOrder();
    size_t length = 0;
    // The 4 counts the brackets and the line end, and the 5 below counts '=', two quotes and the
    // line end. Section `audio` with `volume` = `0.5` needs 9 + 14 = 23 bytes.
    for (const INISection* s : sections) length += std::strlen(s->name) + 4;
    for (const INIEntry& e : m_entries)
        if (e.key) length += std::strlen(e.key) + std::strlen(e.value) + 5;
    std::string text;
    text.reserve(length);
    for (const INISection* s : sections) {
        text += '[';
        text += s->name;
        text += "]\r\n";
        for (uint32_t k = s->firstKey; k != kININone; k = m_entries[k].next) {
            const INIEntry& e = m_entries[k];
            text += e.key;
            text += "=\"";
            text += e.value;
            text += "\"\r\n";
        }
    }
    return text;
}

std::string INIFile::Save() {
    std::string text = Text();
    // The text is returned either way; a second call without a change in between writes nothing.
    if (m_dirty && m_name) {
        File_WriteAll(m_name, text.data(), text.size());
        m_dirty = false;
    }
    return text;
}
