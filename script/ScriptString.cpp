#include "script/ScriptString.h"

#include <cstring>
#include <new>

#include "Platform/MemoryManager.h"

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
    if (text != nullptr) text[length] = 0;
    record->text = text;
    record->length = text ? int32_t(length) : 0;
    record->refCount.store(1, std::memory_order_relaxed);
    return record;
}

ScriptString* ScriptString_Create(const char* text, uint32_t length) {
    ScriptString* s = NewRecord();
    if (s == nullptr || text == nullptr) return s;
    ScriptString_Alloc(s, length);
    if (s->text != nullptr) std::memcpy(const_cast<char*>(s->text), text, length);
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
    uint32_t count = s->refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (count != 1) {
        // A count already at 0 means a release too many elsewhere: put it back and never free twice.
        if (count == 0) s->refCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (s->length >= 0 && s->text != nullptr) MemoryManager::Free(const_cast<char*>(s->text));
    s->text = nullptr;
    s->length = 0;
    MemoryManager::Free(s);
}

void ScriptString_InitLock() {}
