#include "script/ScriptString.h"

#include <cstring>
#include <new>

#include "core/MemoryManager.h"
#include "core/UTF8.h"

namespace {

// The counts of long texts: direct-mapped by the record's address. The key is atomic because a
// release on any thread clears the entry of the record it frees; only the main thread fills entries, and it
// holds a reference to the record it asks about, so the record cannot be freed while it is filled.
struct CountEntry {
    std::atomic<const ScriptString*> record{nullptr};
    const char* text = nullptr;
    int32_t length = 0;
    ScriptStringCounts counts{0, true};
};
constexpr size_t kCountEntries = 256;
CountEntry g_Counts[kCountEntries];

inline CountEntry& CountSlot(const ScriptString* s) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(s);
    return g_Counts[((a >> 4) ^ (a >> 12)) & (kCountEntries - 1)];
}

}  // namespace

static ScriptString* NewRecord() {
    void* memory = MemoryManager::AllocChecked(sizeof(ScriptString), __FILE__, __LINE__, false);
    if (memory == nullptr) return nullptr;
    ScriptString* s = static_cast<ScriptString*>(memory);
    s->text = nullptr;
    new (&s->refCount) std::atomic<uint32_t>(1);
    s->length = 0;
    return s;
}

ScriptString* ScriptString_Alloc(ScriptString* record, uint32_t length) {
    char* text = static_cast<char*>(MemoryManager::AllocChecked(uint64_t(length) + 1, __FILE__, __LINE__, false));
    if (text == ScriptString_InlineText(record)) {
        // A text of its own block that happens to follow the record would pass for an inline one and never be
        // freed: another block is taken while this one is held.
        char* other = static_cast<char*>(MemoryManager::AllocChecked(uint64_t(length) + 1, __FILE__, __LINE__, false));
        MemoryManager::Free(text);
        text = other;
    }
    if (text != nullptr) text[length] = 0;
    record->text = text;
    record->length = text ? int32_t(length) : 0;
    record->refCount.store(1, std::memory_order_relaxed);
    return record;
}

ScriptString* ScriptString_New(uint32_t length) {
    void* memory = MemoryManager::Alloc(sizeof(ScriptString) + uint64_t(length) + 1, __FILE__, __LINE__, false);
    if (memory == nullptr) {
        // Reported as the text's size, as a text of its own block would be.
        MemoryManager::RaiseFailure(uint64_t(length) + 1);
        return nullptr;
    }
    ScriptString* s = static_cast<ScriptString*>(memory);
    char* text = reinterpret_cast<char*>(s + 1);
    text[length] = 0;
    s->text = text;
    new (&s->refCount) std::atomic<uint32_t>(1);
    s->length = int32_t(length);
    return s;
}

ScriptString* ScriptString_Create(const char* text, uint32_t length) {
    if (text == nullptr) return NewRecord();
    ScriptString* s = ScriptString_New(length);
    // A text that could not be had leaves a string without text, when errors go on.
    if (s == nullptr) return NewRecord();
    std::memcpy(const_cast<char*>(s->text), text, length);
    return s;
}

ScriptString* ScriptString_CreateUnowned(const char* text) {
    ScriptString* s = NewRecord();
    if (s == nullptr) return nullptr;
    s->text = text;
    s->length = -1;
    return s;
}

void ScriptString_Release(ScriptString* s) {
    if (s == nullptr) return;
    // The one holder: no other thread can take a reference meanwhile, so the count needs no atomic change.
    uint32_t count = s->refCount.load(std::memory_order_acquire);
    if (count != 1) {
        count = s->refCount.fetch_sub(1, std::memory_order_acq_rel);
        if (count != 1) {
            // A count already at 0 means a release too many elsewhere: put it back and never free twice.
            if (count == 0) s->refCount.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    if (s->length >= kScriptStringCountedLength) {
        // Most released strings were never counted: a plain look first, the exchange only for this record.
        std::atomic<const ScriptString*>& key = CountSlot(s).record;
        const ScriptString* expected = s;
        if (key.load(std::memory_order_relaxed) == s)
            key.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
    if (s->length >= 0 && s->text != nullptr && s->text != ScriptString_InlineText(s))
        MemoryManager::Free(const_cast<char*>(s->text));
    s->text = nullptr;
    s->length = 0;
    MemoryManager::Free(s);
}

void ScriptString_InitLock() {}

ScriptStringCounts ScriptString_Counts(const ScriptString* s) {
    if (!s || !s->text) return {0, true};
    const size_t bytes = s->length >= 0 ? size_t(s->length) : std::strlen(s->text);
    if (s->length < kScriptStringCountedLength)
        return {UTF8_LengthN(s->text, bytes), UTF8_IsAligned(s->text, bytes)};
    CountEntry& e = CountSlot(s);
    if (e.record.load(std::memory_order_acquire) == s && e.text == s->text && e.length == s->length) return e.counts;
    const ScriptStringCounts counts{UTF8_LengthN(s->text, bytes), UTF8_IsAligned(s->text, bytes)};
    e.record.store(nullptr, std::memory_order_relaxed);
    e.text = s->text;
    e.length = s->length;
    e.counts = counts;
    e.record.store(s, std::memory_order_release);
    return counts;
}
