/*
 * Stores script values in one growable array per list and keeps the lists in a pool that gives
 * them their ids. Growth goes through Resize, and new values go in through the DS_Store calls,
 * which are handed the list's collector proxy. Slots past count must stay number 0, because Set
 * exposes them as elements and Assign copies them. Emptying goes through Clear, which takes the
 * data-structure lock and also destroys what marked elements name.
 */
#include "ds/DSList.h"

#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "core/Random.h"
#include "ds/DSGCProxy.h"
#include "ds/DSSort.h"
#include "ds/DSTextForm.h"
#include "ds/RValueCompare.h"
#include "script/Error.h"
#include "script/GC.h"

DSPool<DSList> g_DSListPool;

namespace {

// Growth of an append: the larger of 16 slots and an eighth of the capacity.
inline int32_t AppendGrowth(int32_t capacity) { return capacity / 8 > 16 ? capacity / 8 : 16; }
// Set uses this too, as spare room: storing at index 20 in a list of 5 elements and 16 slots gives
// 21 elements in 37 slots.
constexpr int32_t kInsertGrowth = 16;

}  // namespace

// Clear has to come first, since it reads the elements out of the array that is freed next.
DSList::~DSList() {
    Clear();
    MemoryManager::Free(items);
    items = nullptr;
    capacity = 0;
}

// slots is 64-bit so that a count plus its growth cannot overflow on the way in. capacity changes
// only after success.
bool DSList::Resize(int64_t slots) {
    if (!DS_ResizeSlots(&items, slots)) return false;
    capacity = int32_t(slots);
    return true;
}

void DSList::Add(const RValue* value) {
    // A full list of 200 slots grows to 225, one of 16 to 32. If that fails, nothing is appended.
    if (count >= capacity && !Resize(int64_t(count) + AppendGrowth(capacity))) return;
    DS_StoreFresh(&proxy, DSKind_List, this, &items[count], value);
    ++count;
}

void DSList::Insert(int32_t position, const RValue* value) {
    if (position < 0 || position > count) return;
    if (count >= capacity && !Resize(int64_t(count) + kInsertGrowth)) return;
    std::memmove(&items[position + 1], &items[position], size_t(count - position) * sizeof(RValue));
    // After the move this slot still holds the bytes of the element now one place up. Unsetting it
    // keeps the store from treating them as a second owner.
    items[position] = RValue_Unset();
    DS_StoreFresh(&proxy, DSKind_List, this, &items[position], value);
    ++count;
}

bool DSList::Set(int32_t index, const RValue* value, RValue* previous) {
    if (index < 0) {
        Error_Raise("DS_LIST index is negative (%d)\n", index);
        return false;
    }
    // Storage first, so that a size that cannot be had leaves the list as it was.
    const int64_t newCount = index >= count ? int64_t(index) + 1 : count;
    // Only index INT32_MAX gets here, as count could not hold one more than that.
    if (newCount > INT32_MAX) {
        DS_RaiseAllocationFailure(uint64_t(newCount + kInsertGrowth) * sizeof(RValue));
        return false;
    }
    if (newCount >= capacity && !Resize(newCount + kInsertGrowth)) return false;
    count = int32_t(newCount);
    if (previous) {
        // The old value must be copied before the store below overwrites it; a slot just added
        // gives 0. The mask then strips everything but the kind from the copy.
        RValue_Assign(previous, &items[index]);
        previous->kind &= kRValueKindMask;
    }
    DS_Store(&proxy, DSKind_List, this, &items[index], value);
    return true;
}

void DSList::Replace(int32_t index, const RValue* value) {
    if (index < 0 || index >= count) {
        Error_Raise("ds_list_replace :: Trying to access an out-of-bounds index [| %d]", index);
        return;
    }
    DS_Store(&proxy, DSKind_List, this, &items[index], value);
}

bool DSList::Delete(int32_t index) {
    if (index < 0 || index >= count) return false;
    RValue_Free(&items[index]);
    std::memmove(&items[index], &items[index + 1], size_t(count - index - 1) * sizeof(RValue));
    // The last slot is now a byte copy of its neighbour, so it is overwritten, not freed, which
    // also restores the zero rule.
    items[count - 1] = RValue_Real(0);
    --count;
    return true;
}

int32_t DSList::FindIndex(const RValue* value) const {
    for (int32_t i = 0; i < count; ++i)
        if (RValue_Compare(&items[i], value, g_DSPrecision) == 0) return i;
    return -1;
}

void DSList::ReleaseElements(DSNestedWalk* walk) {
    for (int32_t i = 0; i < count; ++i) {
        // Noted before the free, while the element can still be read.
        if (walk) walk->Note(&items[i]);
        RValue_Free(&items[i]);
    }
    if (items) std::memset(items, 0, size_t(capacity) * sizeof(RValue));
    count = 0;
}

void DSList::Clear() {
    DSLockGuard lock(DS_Lock());
    {
        // The inner block ends the walk before the proxy is let go.
        DSNestedWalk walk(&visitStamp);
        ReleaseElements(&walk);
    }
    DSGCProxy_LetGo(&proxy);
}

void DSList::Assign(const DSList* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    // The elements past the source's capacity go before the array shrinks to it.
    for (int32_t i = source->capacity; i < count; ++i) RValue_Free(&items[i]);
    if (capacity != source->capacity && !Resize(source->capacity)) return;
    if (proxy == nullptr && source->proxy != nullptr) DSGCProxy_Ensure(&proxy, DSKind_List, this);
    DSContainerScope container(proxy);
    // Copies every slot, not just the elements: from a source with 2 elements in 16 slots, old
    // elements at 2 and beyond become 0.
    for (int32_t i = 0; i < source->capacity; ++i) RValue_Assign(&items[i], &source->items[i]);
    count = source->count;
}

void DSList::Sort(bool ascending) {
    if (count < 2) return;
    const int32_t direction = ascending ? 1 : -1;
    std::vector<int32_t> order;
    // Sorts positions, not values: 30, 10, 20 ascending gives the order 1, 2, 0.
    DS_SortOrder(order, count, [&](int32_t a, int32_t b) {
        int32_t c = RValue_Compare(&items[a], &items[b], g_DSPrecision);
        if (c == kCompareUnordered) c = -1;
        return c * direction < 0;
    });
    // Elements move whole (marks and references with them).
    std::vector<RValue> sorted(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) sorted[size_t(i)] = items[order[size_t(i)]];
    std::memcpy(items, sorted.data(), size_t(count) * sizeof(RValue));
}

void DSList::Shuffle() {
    const uint32_t n = uint32_t(count);
    // Avoids a modulo by zero. A single element still draws 16 numbers and so advances the shared
    // generator.
    if (n == 0) return;
    for (uint32_t round = 0; round < 8 * n; ++round) {
        const uint32_t i = Random_Next() % n;
        const uint32_t j = Random_Next() % n;
        RValue t = items[i];
        items[i] = items[j];
        items[j] = t;
    }
}

void DSList::MarkHeld() const {
    for (int32_t i = 0; i < count; ++i) GC_MarkHeldValue(&items[i]);
}

char* DSList::Write() const {
    ByteStream s;
    s.WriteInt32(303);
    s.WriteInt32(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) WriteValue(&s, &items[i]);
    return DSText_ToHex(&s);
}

bool DSList::Read(const char* text, bool legacy) {
    DSTextReader r(text, 301, 303, legacy);
    if (!r.ok) return false;
    const uint32_t n = r.stream.ReadInt32();
    DSTextRecords read;
    // All records are decoded before Clear, so a bad text costs the list nothing.
    if (!read.Read(&r, n)) return false;
    Clear();
    if (!Resize(int64_t(n))) return false;
    for (uint32_t i = 0; i < n; ++i) DS_StoreFresh(&proxy, DSKind_List, this, &items[i], &read.values[i]);
    count = int32_t(n);
    return true;
}

int32_t DSList_AllocIndex() {
    DSLockGuard lock(DS_Lock());
    return g_DSListPool.AllocIndex();
}

DSList* DSList_Get(int32_t id) { return g_DSListPool.Get(id); }

void DSList_DestroyAll() {
    // Each destructor takes this lock again through Clear, so it has to be re-entrant.
    DSLockGuard lock(DS_Lock());
    for (int32_t i = 0; i < g_DSListPool.count; ++i) {
        if (DSList* l = g_DSListPool.slots[i]) {
            delete l;
            g_DSListPool.slots[i] = nullptr;
        }
    }
}
