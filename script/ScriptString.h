#pragma once
// Reference-counted UTF-8 strings of script values.
//
// A string starts with count 1 (ScriptString_Alloc or ScriptString_Create); every value that holds it adds one
// (RValue_Copy/RValue_Assign do that), every release drops one, and the last release frees text and record.
// The count is atomic, so strings may be taken and released on any thread.
#include <atomic>
#include <cstdint>

struct ScriptString {
    const char* text;               // NUL-terminated UTF-8, or null
    std::atomic<uint32_t> refCount;
    int32_t length;                 // bytes of text; -1: the text is not owned (not freed with the string)
};
static_assert(sizeof(ScriptString) == 16, "ScriptString is 16 bytes");

// Sets record's text to a new block of length + 1 bytes (the caller fills it), its length and count 1.
ScriptString* ScriptString_Alloc(ScriptString* record, uint32_t length);
// A new record with room for length bytes of text right after it, in one block: one allocation to make and one
// to free. The text is terminated at text[length]; the caller fills the rest. Count 1; null when the memory
// manager refuses (after its failure report).
ScriptString* ScriptString_New(uint32_t length);
// A new record holding a copy of length bytes of text (NUL added), count 1. A null text gives a string without text.
ScriptString* ScriptString_Create(const char* text, uint32_t length);
// A new record around text that it does not own (length -1), count 1.
ScriptString* ScriptString_CreateUnowned(const char* text);

inline void ScriptString_AddRef(ScriptString* s) { s->refCount.fetch_add(1, std::memory_order_relaxed); }
// Drops one reference; frees the text (when owned) and the record at zero.
void ScriptString_Release(ScriptString* s);
// Kept for callers that prepare the string lock at start-up: the count is atomic and needs no lock.
void ScriptString_InitLock();

inline const char* ScriptString_Text(const ScriptString* s) { return (s && s->text) ? s->text : ""; }
// Where the text of a record made by ScriptString_New lies: right after the record, in the same block.
inline const char* ScriptString_InlineText(const ScriptString* s) { return reinterpret_cast<const char*>(s + 1); }

// Texts of at least this many bytes have their counts kept once they are known.
constexpr int32_t kScriptStringCountedLength = 64;
// What positions in a text need (core/UTF8.h): its length in code points (the bytes that are not continuation
// bytes) and whether it is aligned (a walk begins its characters at exactly those bytes).
struct ScriptStringCounts {
    uint32_t length;
    bool aligned;
};
// The counts of an owned string's text, counted once per string and kept in a small cache keyed by the record,
// which the record's release clears. Shorter texts and unowned ones are counted at each call. Main thread only.
ScriptStringCounts ScriptString_Counts(const ScriptString* s);
inline uint32_t ScriptString_CodePoints(const ScriptString* s) { return ScriptString_Counts(s).length; }
