// String-keyed map of the name tables. The key pointer is stored, not copied: the text must outlive
// its entry. The stored hash is MurmurHash3 of the text masked to 31 bits (never 0); a lookup compares
// the stored hashes and then the texts, so two texts with one hash are two keys.
#pragma once

#include <cstring>

#include "core/HashMap.h"
#include "core/Murmur3.h"

struct TextKeyTraits {
    static uint32_t Hash(const char* key) { return HashMap_StoredHash(Hash_Murmur3String(key)); }
    static bool Equal(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }
};

// V is the value type: u32 for the name tables, u64 for the string map with 64-bit values, or a pointer.
template <typename V = uint32_t> class NameMap : public HashMap<const char*, V, TextKeyTraits> {
    using Base = HashMap<const char*, V, TextKeyTraits>;

  public:
    using typename Base::Entry;
    using typename Base::FreeCallback;
    explicit NameMap(int32_t initialCapacity = 8, FreeCallback callback = nullptr) : Base(initialCapacity, callback) {}

    // Insert or replace; a replaced entry takes the new key pointer.
    bool Insert(const char* key, V value) { return Base::Insert(key, value); }
    // The same insertion, used by the chunk readers for keys that point into the loaded data.
    bool InsertChunked(const char* key, V value) { return Base::Insert(key, value); }
    // Entry of key (its value is the first field) or null.
    Entry* Find(const char* key) const { return Base::FindEntry(key); }
};

// The string map with 64-bit values.
using NameMap64 = NameMap<uint64_t>;
