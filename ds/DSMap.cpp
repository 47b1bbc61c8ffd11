/*
 * Keeps script key/value pairs in a hash table with chained buckets, reads and writes them as
 * text, and serves whole maps by id from a shared pool. A key's hash picks the bucket, and the
 * chain is searched by stored hash first and key comparison second. Iteration goes by bucket and
 * then by order of insertion within it. Nodes come from chunks and are named by number; deleted
 * ones wait on a free list until reuse or a full release. The pool functions hold DS_Lock around
 * lookup and work, and since they nest, the lock must allow the same thread to take it again.
 */
#include "ds/DSMap.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>

#include "core/MemoryManager.h"
#include "ds/DSGCProxy.h"
#include "ds/DSTextForm.h"
#include "ds/RValueCompare.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ScriptString.h"

// Maps by id, with null in the slot of a destroyed one. The functions at the end of this file
// touch it only under DS_Lock.
DSPool<DSMap> g_DSMapPool;

// ---- the key hash ----

namespace {

// The CRC-32 table of the reflected polynomial 0xEDB88320 (row 0) and its slicing-by-8 rows: row k advances a
// byte by k more zero bytes, so eight bytes fold in one step with the same result as eight single-byte steps.
struct CrcTables {
    uint32_t t[8][256];
};

constexpr CrcTables MakeCrcTables() {
    CrcTables r{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // One step per bit. For n = 128, seven shifts bring the value down to 1, and the eighth
        // step turns it into 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        r.t[0][n] = c;
    }
    // Row 0 must be complete before this loop, since it is looked up for arbitrary bytes, and k
    // must rise because row k is built from row k - 1.
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 8; ++k) r.t[k][n] = (r.t[k - 1][n] >> 8) ^ r.t[0][r.t[k - 1][n] & 0xFF];
    return r;
}

constexpr CrcTables kCrc = MakeCrcTables();
// The result is not inverted at the end, so these hashes differ from the customary CRC-32 of the
// same bytes.
constexpr uint32_t kCrcStart = 0xFFFFFFFFu;

// Eight bytes, lowest first.
inline uint32_t CrcWord(uint32_t crc, uint64_t bytes) {
    // The running CRC affects only the first four bytes; the upper four enter as they are.
    const uint32_t lo = uint32_t(bytes) ^ crc;
    const uint32_t hi = uint32_t(bytes >> 32);
    // The lowest byte has seven more behind it and so uses row 7; the highest has none and uses
    // row 0.
    return kCrc.t[7][lo & 0xFF] ^ kCrc.t[6][(lo >> 8) & 0xFF] ^ kCrc.t[5][(lo >> 16) & 0xFF] ^ kCrc.t[4][lo >> 24] ^
           kCrc.t[3][hi & 0xFF] ^ kCrc.t[2][(hi >> 8) & 0xFF] ^ kCrc.t[1][(hi >> 16) & 0xFF] ^ kCrc.t[0][hi >> 24];
}

// Hashes the bytes of the double, not its numeric value, so 0.0 and -0.0 get different hashes.
inline uint32_t CrcDouble(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return CrcWord(kCrcStart, bits);
}

uint32_t CrcText(const char* text) {
    const size_t n = std::strlen(text);
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    uint32_t crc = kCrcStart;
    size_t i = 0;
    // Whole words first, single bytes after: a text of 11 characters takes one word and three tail
    // steps.
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        // The copy avoids an unaligned read. On a little-endian machine it puts the first
        // character in the lowest byte, the order CrcWord folds in, so both loops continue the
        // same CRC.
        std::memcpy(&word, p + i, sizeof word);
        crc = CrcWord(crc, word);
    }
    for (; i < n; ++i) crc = (crc >> 8) ^ kCrc.t[0][(crc ^ p[i]) & 0xFF];
    return crc;
}

}  // namespace

// FindNode rejects on the hash before it compares keys, so keys of different kinds can match only
// if they hash alike. Int32 5, int64 5 and the number 5.0 therefore share one hash.
uint32_t DSMap_HashKey(const RValue* key) {
    switch (RValue_GetKind(key)) {
    case RVK_String:
        return (key->str && key->str->text) ? CrcText(key->str->text) : kCrcStart;
    case RVK_Number:
        return CrcDouble(key->real);
    case RVK_Array: case RVK_Ptr: case RVK_Vec3: case RVK_Struct: case RVK_Vec4: case RVK_Vec44: case RVK_Accessor:
        // Hashes the 64 raw bits of the value, not any contents they may refer to.
        return CrcWord(kCrcStart, key->bits);
    case RVK_Undefined:
    case RVK_Unset:
        return 0;
    // Integers, bools and refs hash as the double they convert to.
    case RVK_Bool:
        return CrcDouble(key->real);
    case RVK_Int32:
    case RVK_Ref:
        return CrcDouble(double(key->i32));
    case RVK_Int64:
        // Above 2^53 neighbouring integers can round to the same double: 2^53 and 2^53 + 1 share a
        // hash, and the key comparison has to separate them.
        return CrcDouble(double(key->i64));
    default:
        return CrcDouble(RValue_ToReal(key));
    }
}

namespace {

// The key hash with the number key, the common one, taken without the call.
inline uint32_t HashOf(const RValue* key) {
    return (key->kind & kRValueKindMask) == RVK_Number ? CrcDouble(key->real) : DSMap_HashKey(key);
}

// Whether a stored key equals key: the comparison of the data structures, after the two cheap identities.
inline bool KeysEqual(const RValue* stored, const RValue* key) {
    const uint32_t ks = RValue_GetKind(stored), kk = RValue_GetKind(key);
    if (ks == RVK_Number && kk == RVK_Number && stored->real == key->real) return true;
    if (ks == RVK_String && kk == RVK_String && stored->str == key->str) return true;
    // Reached by equal texts in separate string objects, by mixed kinds, and by numbers that are
    // not exactly equal.
    return RValue_Compare(stored, key, g_DSPrecision) == 0;
}

// Stores copies of key and value into a new entry's fresh pair; the proxy is made (and pushed) only when either
// holds an object.
void StorePair(DSMap* map, DSMapPair* pair, const RValue* key, const RValue* value) {
    if (DS_HoldsObject(key) || DS_HoldsObject(value)) {
        // The scope stays open across both copies, since either one may be the object.
        DSContainerScope container(DSGCProxy_Ensure(&map->proxy, DSKind_Map, map));
        RValue_Copy(&pair->key, key);
        RValue_Copy(&pair->value, value);
    } else {
        RValue_Copy(&pair->key, key);
        RValue_Copy(&pair->value, value);
    }
}

// The kinds DSMap::Set takes as keys.
constexpr uint32_t kSettableKeyKinds = (1u << RVK_Number) | (1u << RVK_String) | (1u << RVK_Array) |
                                       (1u << RVK_Ptr) | (1u << RVK_Undefined) | (1u << RVK_Struct) |
                                       (1u << RVK_Int32) | (1u << RVK_Int64) | (1u << RVK_Bool) | (1u << RVK_Ref);

}  // namespace

// ---- nodes ----

DSMapNode* DSMap::NewNode() {
    // A reused node keeps its number and its place in the chunk. Hash, pair and links are left for
    // the caller to set.
    if (DSMapNode* n = freeNodes_) {
        freeNodes_ = n->next;
        return n;
    }
    // nodesMade_ counts nodes ever taken from the chunks, including those now on the free list, so
    // a chunk is added only when both sources are used up.
    if (nodesMade_ == nodeCapacity_) {
        if (chunkCount_ == chunkCapacity_) {
            // Only the array of chunk pointers is moved. The nodes stay where they are, so node
            // pointers and chain links survive the growth.
            const int32_t capacity = chunkCapacity_ * 2;
            auto* grown = static_cast<DSMapNode**>(MemoryManager::AllocChecked(
                uint64_t(capacity) * sizeof(DSMapNode*), __FILE__, __LINE__, false));
            if (grown == nullptr) return nullptr;
            std::memcpy(grown, chunks_, size_t(chunkCount_) * sizeof(DSMapNode*));
            // The first array is a member of the map and must not be passed to Free.
            if (chunks_ != inlineChunks_) MemoryManager::Free(chunks_);
            chunks_ = grown;
            chunkCapacity_ = capacity;
        }
        const uint32_t size = ChunkSize(chunkCount_);
        auto* chunk = static_cast<DSMapNode*>(
            MemoryManager::AllocChecked(uint64_t(size) * sizeof(DSMapNode), __FILE__, __LINE__, false));
        // Nothing but the pointer array may have changed by now, so the map stays usable after a
        // failed allocation.
        if (chunk == nullptr) return nullptr;
        chunks_[chunkCount_++] = chunk;
        nodeCapacity_ += size;
    }
    DSMapNode* n = NodeAt(nodesMade_);
    // Numbers are the index plus one, which leaves 0 to mean an empty bucket: the first node has
    // index 0 and number 1.
    n->number = ++nodesMade_;
    return n;
}

// Expects the node to be unlinked and its values released already: the kinds are overwritten
// without a release, and next is reused for the free list.
void DSMap::FreeNode(DSMapNode* node) {
    // A free node holds nothing: the release of every node in its chunk passes over it.
    node->pair.key.kind = RVK_Undefined;
    node->pair.value.kind = RVK_Undefined;
    node->next = freeNodes_;
    freeNodes_ = node;
}

// Appends at the tail without walking the chain, because the first node's previous points to the
// last node. After A and then B, A.next is B and both A.previous = B and B.previous = A hold; a
// lone node points to itself.
void DSMap::Link(DSMapNode* node) {
    DSMapBucket& b = table.buckets[node->hash & uint32_t(table.mask)];
    node->next = nullptr;
    if (b.first == 0) {
        b.first = node->number;
        node->previous = node;
    } else {
        DSMapNode* first = NodeAt(b.first - 1);
        DSMapNode* last = first->previous;
        last->next = node;
        node->previous = last;
        first->previous = node;
    }
    ++table.count;
}

// Finds the bucket through the stored hash, so that must not change while the node is linked.
void DSMap::Unlink(DSMapNode* node) {
    DSMapBucket& b = table.buckets[node->hash & uint32_t(table.mask)];
    if (b.first == node->number) {
        // The second node, if any, becomes the first and takes over the link to the last.
        b.first = node->next ? node->next->number : 0;
        if (node->next) node->next->previous = node->previous;
    } else {
        // When the last node goes, the first node's link to the tail must move back to its
        // predecessor, or the next Link would append to a removed node.
        node->previous->next = node->next;
        if (node->next)
            node->next->previous = node->previous;
        else
            NodeAt(b.first - 1)->previous = node->previous;
    }
    --table.count;
}

// ---- the map ----

namespace {
// Starts at 1 so that DSMap_Serial can return 0 for no map. Relaxed order is enough, as only
// uniqueness matters.
std::atomic<uint64_t> g_nextMapSerial{1};  // maps are made on worker threads too
}  // namespace

DSMap::DSMap(int32_t bucketCount) : serial(g_nextMapSerial.fetch_add(1, std::memory_order_relaxed)) {
    if (bucketCount < 1) bucketCount = 1;
    if (bucketCount > kMaxBuckets) bucketCount = kMaxBuckets;
    table.buckets = static_cast<DSMapBucket*>(
        MemoryManager::AllocChecked(uint64_t(bucketCount) * sizeof(DSMapBucket), __FILE__, __LINE__, true));
    if (table.buckets == nullptr) {
        // The memory error was raised and suppressed: the map still works, with a single bucket.
        bucketCount = 1;
        table.buckets = static_cast<DSMapBucket*>(MemoryManager::Calloc(1, sizeof(DSMapBucket)));
    }
    // Buckets are picked by hash & mask, which reaches all of them only for a power of two. With 8
    // buckets the mask is 7 and hash 27 goes to bucket 3; with 6 the mask 5 would never pick
    // buckets 2 and 3.
    table.mask = bucketCount - 1;
    table.count = 0;
}

DSMap::~DSMap() {
    {
        DSLockGuard lock(DS_Lock());
        // Declared after the lock, so the walk ends while the lock is still held.
        DSNestedWalk walk(&visitStamp);
        // false skips zeroing the buckets, which are freed right below.
        ReleaseEntries(&walk, false);
    }
    MemoryManager::Free(table.buckets);
    table.buckets = nullptr;
    DSGCProxy_LetGo(&proxy);
}

DSMapNode* DSMap::FindNode(const RValue* key, uint32_t hash) const {
    // The chain is in insertion order, so if equal keys are present, as ReadOldestForm allows, the
    // oldest entry is found.
    const uint32_t first = table.buckets[hash & uint32_t(table.mask)].first;
    if (first == 0) return nullptr;
    for (DSMapNode* n = NodeAt(first - 1); n; n = n->next)
        if (n->hash == hash && KeysEqual(&n->pair.key, key)) return n;
    return nullptr;
}

// The pair lies inside its node, which does not move when other entries are added. The pointer
// holds until the entry is deleted or the map is released.
DSMapPair* DSMap::Find(const RValue* key) const {
    DSMapNode* n = FindNode(key, HashOf(key));
    return n ? &n->pair : nullptr;
}

// The temporary string serves only the lookup; the returned pair belongs to the map and outlives
// it.
DSMapPair* DSMap::Find(const char* key) const {
    RValue k = RValue_Undefined();
    RValue_InitString(&k, key);
    DSMapPair* p = Find(&k);
    RValue_Free(&k);
    return p;
}

// false means either that the key exists, in which case its value stays as it was, or that no node
// could be allocated.
bool DSMap::Add(const RValue* key, const RValue* value) {
    const uint32_t hash = HashOf(key);
    if (FindNode(key, hash)) return false;
    DSMapNode* n = NewNode();
    if (n == nullptr) return false;
    n->hash = hash;
    // NewNode does not set the pair, so both halves get a valid value before anything is stored in
    // them.
    n->pair.key = RValue_Undefined();
    n->pair.value = RValue_Undefined();
    StorePair(this, &n->pair, key, value);
    NoteStored(value);
    // Linked last, so that the chain does not show an entry whose pair is incomplete.
    Link(n);
    return true;
}

void DSMap::Set(const RValue* key, const RValue* value, RValue* previous) {
    const uint32_t kind = RValue_GetKind(key);
    // The range test must precede the shift, since shifting a 32-bit value by 32 or more is
    // undefined. Vectors, accessors and unset values have a hash but are refused here.
    if (kind >= 32 || !((kSettableKeyKinds >> kind) & 1)) {
        Error_Raise("Illegal key type for ds_map");
        return;
    }
    const uint32_t hash = HashOf(key);
    DSMapNode* n = FindNode(key, hash);
    if (n == nullptr) {
        // A new key has no old value, so previous receives the new one, without marks.
        if (previous) {
            RValue_Assign(previous, value);
            previous->kind &= kRValueKindMask;
        }
        n = NewNode();
        if (n == nullptr) return;
        n->hash = hash;
        n->pair.key = RValue_Undefined();
        n->pair.value = RValue_Undefined();
        StorePair(this, &n->pair, key, value);
        NoteStored(value);
        Link(n);
        return;
    }
    // Must be copied out before DS_Store overwrites the value.
    if (previous) {
        RValue_Assign(previous, &n->pair.value);
        previous->kind &= kRValueKindMask;
    }
    // The stored key is replaced too, so an int32 key 5 becomes the number 5.0 if set through
    // that. Replace leaves the key alone.
    DS_Store(&proxy, DSKind_Map, this, &n->pair.key, key);
    DS_Store(&proxy, DSKind_Map, this, &n->pair.value, value);
    NoteStored(value);
}

bool DSMap::Replace(const RValue* key, const RValue* value) {
    const uint32_t hash = HashOf(key);
    if (DSMapNode* n = FindNode(key, hash)) {
        DS_Store(&proxy, DSKind_Map, this, &n->pair.value, value);
        NoteStored(value);
        return true;
    }
    // The return value tells only whether the key existed; a missing key is added and still gives
    // false.
    Add(key, value);
    return false;
}

bool DSMap::Delete(const RValue* key) {
    DSMapNode* n = FindNode(key, HashOf(key));
    if (n == nullptr) return false;
    // Unlinking comes first because it needs the node's links, and FreeNode last because it reuses
    // next.
    Unlink(n);
    RValue_Free(&n->pair.key);
    RValue_Free(&n->pair.value);
    FreeNode(n);
    return true;
}

void DSMap::ReleaseEntries(DSNestedWalk* walk, bool emptyBuckets) {
    // The walk has to see the values before the loop below releases them.
    if (walk && mayHoldMarks_) ForEach([&](const DSMapPair& p) { walk->Note(&p.value); });
    // The release goes through the chunks in memory order: the order of releases is not seen, and the
    // iteration order would reach the nodes at random.
    for (int32_t k = 0; k < chunkCount_; ++k) {
        const uint32_t start = ChunkStart(k);
        // The last chunk may be partly filled: with start 8, size 16 and 11 nodes made, 3 are in
        // use. Nodes beyond that were never set and must not be released.
        const uint32_t used = nodesMade_ - start < ChunkSize(k) ? nodesMade_ - start : ChunkSize(k);
        DSMapNode* chunk = chunks_[k];
        for (uint32_t i = 0; i < used; ++i) {
            RValue_Free(&chunk[i].pair.key);
            RValue_Free(&chunk[i].pair.value);
        }
        MemoryManager::Free(chunk);
    }
    if (chunks_ != inlineChunks_) MemoryManager::Free(chunks_);
    // Back to the inline array, so that NewNode can start over as in a new map.
    chunks_ = inlineChunks_;
    chunkCount_ = 0;
    chunkCapacity_ = kInlineChunks;
    nodesMade_ = nodeCapacity_ = 0;
    freeNodes_ = nullptr;
    mayHoldMarks_ = false;
    // Old node numbers would point into freed chunks. With a count of 0 the buckets are already
    // zero, because Unlink clears them.
    if (emptyBuckets && table.count > 0) std::memset(table.buckets, 0, size_t(table.mask + 1) * sizeof(DSMapBucket));
    table.count = 0;
}

void DSMap::Clear() {
    DSLockGuard lock(DS_Lock());
    {
        DSNestedWalk walk(&visitStamp);
        // Tests chunks rather than entries: a map whose entries were all deleted still has chunks
        // to free.
        if (chunkCount_ > 0) ReleaseEntries(&walk);
    }
    DSGCProxy_LetGo(&proxy);
}

void DSMap::Assign(const DSMap* source) {
    // A map copied onto itself ends empty: its entries go before the (now empty) source is read.
    ReleaseEntries(nullptr);
    if (source == nullptr || source == this) return;
    // Made before any copy, and only if the source needed one.
    if (proxy == nullptr && source->proxy != nullptr) DSGCProxy_Ensure(&proxy, DSKind_Map, this);
    DSContainerScope container(proxy);
    // Values are copied along with their marks, so the flag that announces them must come too.
    mayHoldMarks_ = source->mayHoldMarks_;
    for (int32_t b = 0; b <= source->table.mask; ++b) {
        if (source->table.buckets[b].first == 0) continue;
        for (const DSMapNode* s = source->NodeAt(source->table.buckets[b].first - 1); s; s = s->next) {
            DSMapNode* n = NewNode();
            // Running out of memory leaves the entries copied so far.
            if (n == nullptr) return;
            // The source's hash is reused, but Link applies this map's own mask, so with different
            // bucket counts the iteration order can differ.
            n->hash = s->hash;
            RValue_Copy(&n->pair.key, &s->pair.key);
            RValue_Copy(&n->pair.value, &s->pair.value);
            Link(n);
        }
    }
}

DSMapPair* DSMap::First() const {
    for (int32_t b = 0; b <= table.mask; ++b)
        if (const uint32_t f = table.buckets[b].first) return &NodeAt(f - 1)->pair;
    return nullptr;
}

// Takes the last non-empty bucket and reaches its tail through the first node's previous.
DSMapPair* DSMap::Last() const {
    for (int32_t b = table.mask; b >= 0; --b)
        if (const uint32_t f = table.buckets[b].first) return &NodeAt(f - 1)->previous->pair;
    return nullptr;
}

DSMapPair* DSMap::FindNext(const RValue* key) const {
    // Entries of equal hash share one bucket, so the first match in iteration order is the first in that bucket.
    const uint32_t hash = HashOf(key);
    const int32_t b = int32_t(hash & uint32_t(table.mask));
    if (table.buckets[b].first == 0) return nullptr;
    for (DSMapNode* n = NodeAt(table.buckets[b].first - 1); n; n = n->next) {
        if (n->hash != hash) continue;
        // A plain copy that owns nothing and is not freed; it exists so that marks can be stripped
        // without touching the entry.
        RValue stored = n->pair.key;
        stored.kind &= kRValueKindMask;
        if (RValue_Compare(key, &stored, g_DSPrecision) != 0) continue;
        if (n->next) return &n->next->pair;
        // The chain is finished, so the first node of the next non-empty bucket follows. Null
        // means either no successor or no such key.
        for (int32_t after = b + 1; after <= table.mask; ++after)
            if (const uint32_t f = table.buckets[after].first) return &NodeAt(f - 1)->pair;
        return nullptr;
    }
    return nullptr;
}

DSMapPair* DSMap::FindPrevious(const RValue* key) const {
    // No hash test here: the first entry in iteration order that compares equal decides.
    DSMapNode* before = nullptr;
    for (int32_t b = 0; b <= table.mask; ++b) {
        if (table.buckets[b].first == 0) continue;
        for (DSMapNode* n = NodeAt(table.buckets[b].first - 1); n; n = n->next) {
            RValue stored = n->pair.key;
            stored.kind &= kRValueKindMask;
            if (RValue_Compare(key, &stored, g_DSPrecision) == 0) return before ? &before->pair : nullptr;
            // Carried across buckets, so the predecessor may be the tail of an earlier one. The
            // search is linear over the map.
            before = n;
        }
    }
    return nullptr;
}

bool DSMap::AddKeyValue(const char* key, double number, const char* value) {
    RValue k = RValue_Undefined(), v = RValue_Real(number);
    RValue_InitString(&k, key ? key : "");
    // A text, when given, takes the place of the number. Add stores copies, so both temporaries
    // are freed below.
    if (value) RValue_InitString(&v, value);
    const bool added = Add(&k, &v);
    RValue_Free(&k);
    RValue_Free(&v);
    return added;
}

void DSMap::MarkHeld() const {
    ForEach([](const DSMapPair& p) {
        GC_MarkHeldValue(&p.key);
        GC_MarkHeldValue(&p.value);
    });
}

// ---- text form ----

char* DSMap::Write() const {
    ByteStream s;
    s.WriteInt32(403);
    // The count must equal the pairs that follow, since Read loops by it and expects each key
    // directly before its value.
    s.WriteInt32(uint32_t(table.count));
    ForEach([&](const DSMapPair& p) {
        WriteValue(&s, &p.key);
        WriteValue(&s, &p.value);
    });
    return DSText_ToHex(&s);
}

namespace {

// Digits of the oldest map form: upper-case hexadecimal; anything else counts as 0.
int OldDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

bool OldFieldEnd(char c) { return c == '\0' || c == ':' || c == ','; }

// A field of the oldest form at *p: a string of hex byte pairs, or a double given from its most significant byte
// down (missing bytes 0, digits past the sixteenth ignored).
void ReadOldField(const char** p, bool isString, RValue* out) {
    const char* start = *p;
    const char* end = start;
    while (!OldFieldEnd(*end)) ++end;
    *p = end;
    const size_t pairs = size_t(end - start) / 2;  // a lone last character is dropped
    if (isString) {
        std::string bytes(pairs, '\0');
        for (size_t i = 0; i < pairs; ++i) bytes[i] = char(OldDigit(start[2 * i]) << 4 | OldDigit(start[2 * i + 1]));
        // Going through c_str ends the text at the first zero byte. The pairs 4142 give "AB".
        RValue_InitString(out, bytes.c_str());
        return;
    }
    // The first pair lands in the top byte: 3FF0 becomes 0x3FF0000000000000, which is 1.0.
    uint64_t bits = 0;
    for (size_t i = 0; i < pairs && i < 8; ++i)
        bits |= uint64_t(OldDigit(start[2 * i]) << 4 | OldDigit(start[2 * i + 1])) << (56 - 8 * i);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    *out = RValue_Real(d);
}

}  // namespace

// "1:41:3FF0" gives the text key "A" with the number 1.0. A field missing at the end of the text
// reads as empty.
void DSMap::ReadOldestForm(const char* text) {
    // Entries "F:key:value" separated by ','. Bit 0 of F - '0' makes the key a string, bit 1 the value. Entries
    // are appended without the duplicate test.
    const char* p = text;
    while (*p) {
        const int flags = int(*p++) - '0';
        if (*p == ':') ++p;
        RValue key = RValue_Undefined(), value = RValue_Undefined();
        ReadOldField(&p, (flags & 1) != 0, &key);
        if (*p == ':') ++p;
        ReadOldField(&p, (flags & 2) != 0, &value);
        DSMapNode* n = NewNode();
        if (n != nullptr) {
            n->hash = DSMap_HashKey(&key);
            // The node takes over both values by plain assignment, so they are freed here only
            // when no node was available.
            n->pair.key = key;
            n->pair.value = value;
            Link(n);
        } else {
            RValue_Free(&key);
            RValue_Free(&value);
        }
        // Stops at the terminator, so the step below cannot run past the text.
        if (*p == '\0') break;
        ++p;  // the separator
    }
}

bool DSMap::Read(const char* text) {
    DSLockGuard lock(DS_Lock());
    // The old entries go before the text is examined, so a rejected text also leaves the map
    // empty.
    Clear();
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
    if (text[1] == ':') {
        ReadOldestForm(text);
        return true;
    }
    DSTextReader r(text, 401, 403, false);
    if (!r.ok) return false;
    const uint32_t count = r.stream.ReadInt32();
    // Checked before the loop, in 64 bits: a count of 0x80000000 doubled would wrap to 0 in 32.
    if (!r.Fits(uint64_t(count) * 2)) return false;
    RValue key = RValue_Undefined(), value = RValue_Undefined();
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        // Values still due after this pair. With a count of 3 and i = 0 that is 4, so the key has
        // 5 behind it and the value 4.
        const uint64_t after = (uint64_t(count) - i - 1) * 2;
        ok = ReadValue(&key, &r.stream, r.mode, 0, after + 1) && ReadValue(&value, &r.stream, r.mode, 0, after);
        // Add refuses duplicates, so the first of two equal keys wins.
        if (ok) Add(&key, &value);
    }
    RValue_Free(&key);
    RValue_Free(&value);
    // Discards the entries read before the failure.
    if (!ok) Clear();
    return ok;
}

// ---- the pool and the services for other subsystems ----

int32_t DSMap_AllocIndex() {
    DSLockGuard lock(DS_Lock());
    return g_DSMapPool.AllocIndex();
}

// The slot is overwritten without deleting what it held, so store only into an id that has no map.
// An id outside the pool is ignored, and the map stays with the caller.
void DSMap_Store(int32_t id, DSMap* map) {
    DSLockGuard lock(DS_Lock());
    if (id >= 0 && id < g_DSMapPool.count) g_DSMapPool.slots[id] = map;
}

// Takes n triples of key, double and text; a null text selects the number. Numbers must be passed
// as doubles, since variadic arguments are not converted from int.
int32_t DSMap_CreateFromValues(int32_t n, ...) {
    // Filled before the lock is taken: no other thread can reach the map until it has an id.
    DSMap* map = new DSMap();
    va_list args;
    va_start(args, n);
    for (int32_t i = 0; i < n; ++i) {
        const char* key = va_arg(args, const char*);
        const double number = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddKeyValue(key, number, text);
    }
    va_end(args);
    DSLockGuard lock(DS_Lock());
    const int32_t id = g_DSMapPool.AllocIndex();
    if (id < 0) {
        delete map;
        return -1;
    }
    g_DSMapPool.slots[id] = map;
    return id;
}

// The lock covers only the lookup. A caller that keeps using the pointer must make sure the map is
// not destroyed meanwhile.
DSMap* DSMap_Get(int32_t id) {
    DSLockGuard lock(DS_Lock());
    return g_DSMapPool.Get(id);
}

bool DSMap_AddReal(int32_t id, const char* key, double number) {
    DSLockGuard lock(DS_Lock());
    DSMap* m = g_DSMapPool.Get(id);
    return m != nullptr && m->AddKeyValue(key, number, nullptr);
}

// Unlike AddKeyValue, a null value is stored as a string, not replaced by a number.
bool DSMap_AddString(int32_t id, const char* key, const char* value) {
    DSLockGuard lock(DS_Lock());
    DSMap* m = g_DSMapPool.Get(id);
    if (m == nullptr) return false;
    RValue k = RValue_Undefined(), v = RValue_Undefined();
    RValue_InitString(&k, key ? key : "");
    v.str = ScriptString_Create(value, value ? uint32_t(std::strlen(value)) : 0);  // null: a string without text
    v.kind = RVK_String;
    const bool added = m->Add(&k, &v);
    RValue_Free(&k);
    RValue_Free(&v);
    return added;
}

// true means that the map exists, even if the key was already there and nothing was added.
bool DSMap_AddRealSafe(int32_t id, const char* key, double number) {
    if (key == nullptr) return false;
    DSLockGuard lock(DS_Lock());
    DSMap* m = g_DSMapPool.Get(id);
    if (m == nullptr) return false;
    m->AddKeyValue(key, number, nullptr);
    return true;
}

void DSMap_Destroy(int32_t id) {
    DSLockGuard lock(DS_Lock());
    DSMap* m = g_DSMapPool.Get(id);
    if (m == nullptr) return;
    delete m;
    g_DSMapPool.slots[id] = nullptr;
}

uint64_t DSMap_Serial(int32_t id) {
    DSLockGuard lock(DS_Lock());
    const DSMap* m = g_DSMapPool.Get(id);
    return m ? m->serial : 0;
}

// An id alone cannot show that its slot still holds the same map; the serial can. Test and
// destruction share one lock, so the map cannot be exchanged between them.
void DSMap_DestroyIfSame(int32_t id, uint64_t serial) {
    DSLockGuard lock(DS_Lock());
    const DSMap* m = g_DSMapPool.Get(id);
    if (m && m->serial == serial) DSMap_Destroy(id);
}

void DSMap_DestroyAll() {
    DSLockGuard lock(DS_Lock());
    for (int32_t i = 0; i < g_DSMapPool.count; ++i) DSMap_Destroy(i);
}

int32_t DSMap_LiveCount() {
    DSLockGuard lock(DS_Lock());
    int32_t n = 0;
    for (int32_t i = 0; i < g_DSMapPool.count; ++i) n += g_DSMapPool.slots[i] != nullptr;
    return n;
}
