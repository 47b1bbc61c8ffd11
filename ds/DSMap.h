#pragma once
// Script maps (ds_map): a hash table from keys to values with a fixed number of buckets, chosen at creation, and
// the CRC-32 of the key choosing the bucket. The iteration order (buckets first to last, each chain oldest first)
// is what find_first/find_next, the text form and the JSON writer walk, so it depends only on the keys' hashes
// and the order they were added in. Maps are also how the rest of the system hands results to scripts:
//
//   int32_t id = DSMap_CreateFromValues(2, "status", 0.0, nullptr, "url", 0.0, "http://x");  // any thread
//   if (DSMap* m = DSMap_Get(id)) m->Find("status");      // under DS_Lock when other threads may reach it
//   DSMap_Destroy(id);
#include <cstdint>

#include "ds/DS.h"
#include "script/RValue.h"

class DSGCProxy;
class ByteStream;

struct DSMapPair {
    RValue key;
    RValue value;
};

// One entry: a node of its bucket's chain, which runs from the bucket's first node along next. previous links
// back, and the first node's previous is the bucket's last node, so a bucket names only its first node.
struct DSMapNode {
    DSMapNode* previous;
    DSMapNode* next;
    uint32_t hash;
    uint32_t number;  // 1 + the node's position among the nodes its map has made
    DSMapPair pair;
};

// A bucket: the number of its first node, 0 when empty. At four bytes a bucket the array of a map with many
// buckets stays in the cache, where each lookup reads one bucket at random.
struct DSMapBucket {
    uint32_t first;
};

struct DSMapTable {
    DSMapBucket* buckets;  // mask + 1 buckets
    int32_t mask;          // bucket count - 1: a key's bucket is hash & mask
    int32_t count;         // entries
};

// The key hash: the CRC-32 register (reflected polynomial 0xEDB88320, starting at 0xFFFFFFFF, no final inversion)
// over a string's bytes, an object's address, or the value as a double (int32, int64, bool and refs convert;
// undefined and unset hash to 0).
uint32_t DSMap_HashKey(const RValue* key);

class DSMap {
  public:
    static constexpr int32_t kDefaultBuckets = 256;
    // Bucket counts given to ds_map_create are kept within 1 .. 2^24 (a 64 MB bucket array at most).
    static constexpr int32_t kMaxBuckets = 1 << 24;

    explicit DSMap(int32_t bucketCount = kDefaultBuckets);
    // Clears (nested-destroy rule included), then frees the table and lets the proxy go.
    ~DSMap();
    DSMap(const DSMap&) = delete;
    DSMap& operator=(const DSMap&) = delete;

    // The entry whose stored hash equals the key's and whose key compares equal (RValue_Compare, precision).
    DSMapPair* Find(const RValue* key) const;
    DSMapPair* Find(const char* key) const;
    // Appends copies of key and value (store rule); false when the key exists already. Takes no lock.
    bool Add(const RValue* key, const RValue* value);
    // Overwrites an existing entry's key and value in place, else appends; previous (when given) receives the old
    // value, or for a new entry a copy of the new one. Keys of kind vec3, vec4, vec44, accessor, null, iterator or
    // unset raise "Illegal key type for ds_map" and store nothing.
    void Set(const RValue* key, const RValue* value, RValue* previous);
    // Overwrites the value of an existing key (true), else adds the pair (false).
    bool Replace(const RValue* key, const RValue* value);
    // Removes the entry of key; a marked value's nested structure lives on. False when there is none.
    bool Delete(const RValue* key);
    // Under the data-structure lock: destroys the structures that marked values name, releases every entry and
    // lets the proxy go; the bucket array stays.
    void Clear();
    // Makes this map a copy of source (shallow, marks kept, stored hashes kept, placed by this map's mask); the
    // entries this map held are released without the nested-destroy rule.
    void Assign(const DSMap* source);
    // The entries before and after others in iteration order (null at the ends or when nothing matches).
    DSMapPair* First() const;
    DSMapPair* Last() const;
    DSMapPair* FindNext(const RValue* key) const;
    DSMapPair* FindPrevious(const RValue* key) const;
    // Add with a string key and a string value when one is given, else the number. Takes no lock.
    bool AddKeyValue(const char* key, double number, const char* value);
    // The text form: a new memory-manager text (null for none); and reading one back (the map is emptied first).
    char* Write() const;
    bool Read(const char* text);

    int32_t Count() const { return table.count; }
    int32_t BucketCount() const { return table.mask + 1; }
    // Calls visit(pair) for every entry in iteration order.
    template <typename F>
    void ForEach(F&& visit) const {
        for (int32_t b = 0; b <= table.mask; ++b)
            if (const uint32_t f = table.buckets[b].first)
                for (DSMapNode* n = NodeAt(f - 1); n; n = n->next) visit(n->pair);
    }
    // Queues every object a key or value holds for the collector's marking.
    void MarkHeld() const;

    DSMapTable table;
    // Distinct for every map made in the run, so that a holder of an id can tell its own map from a later one that
    // took the same id (even at the same address).
    const uint64_t serial;
    uint32_t visitStamp = 0;
    DSGCProxy* proxy = nullptr;

  private:
    // Nodes come from chunks of the map's own (so maps filled on different threads share no allocator state):
    // chunk 0 holds nodes 0 .. 7, chunk k (1 .. 9) nodes 4 << k .. (8 << k) - 1, and every later chunk 4,096
    // nodes, so a node's position gives its chunk without a search.
    static constexpr uint32_t kChunkShift = 12;
    static constexpr uint32_t kLargestChunk = 1u << kChunkShift;
    static constexpr int32_t kGrowingChunks = 10;  // chunks 0 .. 9 hold the first kLargestChunk nodes
    static uint32_t ChunkStart(int32_t k) {
        return k == 0 ? 0 : k < kGrowingChunks ? 4u << k : uint32_t(k - kGrowingChunks + 1) << kChunkShift;
    }
    static uint32_t ChunkSize(int32_t k) { return k == 0 ? 8 : k < kGrowingChunks ? 4u << k : kLargestChunk; }
    DSMapNode* NodeAt(uint32_t position) const {
        if (position >= kLargestChunk)
            return chunks_[kGrowingChunks - 1 + int32_t(position >> kChunkShift)] + (position & (kLargestChunk - 1));
        const int32_t k = position < 8 ? 0 : 32 - __builtin_clz(position >> 3);
        return chunks_[k] + (position - ChunkStart(k));
    }
    DSMapNode* NewNode();
    void FreeNode(DSMapNode* node);
    void Link(DSMapNode* node);
    void Unlink(DSMapNode* node);
    // Records that a value with a nesting mark may be stored, so that clearing walks the entries for marks.
    void NoteStored(const RValue* value) { mayHoldMarks_ |= (value->kind & kDSMarks) != 0; }
    // Releases every entry and frees the nodes; walk, when given, first queues what marked values name. The
    // buckets are emptied unless the bucket array is about to be freed.
    void ReleaseEntries(class DSNestedWalk* walk, bool emptyBuckets = true);
    void ReadOldestForm(const char* text);
    DSMapNode* FindNode(const RValue* key, uint32_t hash) const;

    // chunkCount_ chunks in order, in a table of chunkCapacity_: the map's own table (a map of up to 28,672 nodes
    // needs no other), else one from the memory manager.
    static constexpr int32_t kInlineChunks = 16;
    DSMapNode* inlineChunks_[kInlineChunks];
    DSMapNode** chunks_ = inlineChunks_;
    int32_t chunkCount_ = 0;
    int32_t chunkCapacity_ = kInlineChunks;
    uint32_t nodesMade_ = 0;     // nodes handed out of the chunks (free ones included)
    uint32_t nodeCapacity_ = 0;  // nodes the chunks hold
    DSMapNode* freeNodes_ = nullptr;
    bool mayHoldMarks_ = false;  // a value stored since the last release may carry a nesting mark
};

// The map pool (read and changed under the data-structure lock).
extern DSPool<DSMap> g_DSMapPool;

// Under the data-structure lock: the id for a new map (first empty slot, else a new one). The caller stores its
// map there (DSMap_Store) before another thread can take an id, or while it still holds the lock.
int32_t DSMap_AllocIndex();
void DSMap_Store(int32_t id, DSMap* map);
// A new map of 256 buckets with n (key text, double, value text or null) triples added in order (a string value
// when text is given, else the number; a later duplicate key is dropped), filled before the lock is taken and
// registered under it. Callable from any thread; returns the id.
int32_t DSMap_CreateFromValues(int32_t n, ...);
// Under the data-structure lock: the map with that id, or null.
DSMap* DSMap_Get(int32_t id);
// Under the data-structure lock: adds (key, number) or (key, string) to the map with that id; false when the id
// names no live map. DSMap_AddRealSafe answers whether the map exists (a null key gives false).
bool DSMap_AddReal(int32_t id, const char* key, double number);
bool DSMap_AddString(int32_t id, const char* key, const char* value);
bool DSMap_AddRealSafe(int32_t id, const char* key, double number);
// Destroys the map with that id when it exists (ds_map_destroy).
void DSMap_Destroy(int32_t id);
// The serial of the map with that id, 0 when there is none; and the destroy of that map only while the id still
// names it (after a game's handler that may have destroyed it and made a map of its own, which took the same id).
uint64_t DSMap_Serial(int32_t id);
void DSMap_DestroyIfSame(int32_t id, uint64_t serial);
// Destroys every map (destroy-all).
void DSMap_DestroyAll();
// Number of live maps.
int32_t DSMap_LiveCount();

// The ds_map_* built-ins.
void DSMap_RegisterBuiltins();
