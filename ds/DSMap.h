#pragma once
// Script maps (ds_map) as the rest of the system hands results to scripts: the map record, the map pool whose
// slot index is the map id, and the data-structure lock that serialises map creation across threads.
//
//   int32_t id = DSMap_CreateFromValues(2, "status", 0.0, nullptr, "url", 0.0, "http://x");  // any thread
//   if (DSMap* m = DSMap_Get(id)) m->Find("status");
//   DSMap_Destroy(id);
#include <cstdint>
#include <mutex>

#include "script/RValue.h"

struct DSMapPair {
    RValue key;
    RValue value;
};

// A hash table of 256 buckets; entries are appended at the end of their bucket's chain.
class DSMap {
  public:
    DSMap();
    ~DSMap();
    DSMap(const DSMap&) = delete;
    DSMap& operator=(const DSMap&) = delete;

    // The entry whose key equals key (strings by text, numbers by value), or null.
    DSMapPair* Find(const RValue* key) const;
    DSMapPair* Find(const char* key) const;
    // Adds copies of key and value; false when the key exists already.
    bool Add(const RValue* key, const RValue* value);
    // Add with a string key and a string value when one is given, else the number.
    bool AddKeyValue(const char* key, double number, const char* value);
    int32_t Count() const { return count; }
    // Calls visit(pair) for every entry in iteration order: the buckets first to last, each one's chain in order.
    template <typename F> void ForEach(F&& visit) const {
        for (int32_t b = 0; b <= mask; ++b)
            for (Node* n = buckets[b].first; n; n = n->next) visit(n->pair);
    }

  private:
    struct Node {
        Node* next;
        uint32_t hash;
        DSMapPair pair;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };
    Bucket* buckets;
    int32_t mask;
    int32_t count;
};

// The data-structure lock (recursive; taken after the async-results lock when both are held).
std::recursive_mutex& DS_Lock();

// Under the data-structure lock: the first empty slot of the map pool (the pool grows by 16 slots). The caller
// stores its map there with DSMap_Store before another id is taken.
int32_t DSMap_AllocIndex();
void DSMap_Store(int32_t id, DSMap* map);
// A new map with n (key text, number, value text or null) triples, registered in the pool; returns its id.
int32_t DSMap_CreateFromValues(int32_t n, ...);
// The map with that id, or null.
DSMap* DSMap_Get(int32_t id);
// Destroys the map with that id when it exists.
void DSMap_Destroy(int32_t id);
// Destroys every map (game end).
void DSMap_DestroyAll();
// Number of live maps.
int32_t DSMap_LiveCount();
