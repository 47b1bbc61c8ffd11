/*
 * Keeps each queue as two arrays in step, where slot i of both belongs to one pair and the slots
 * below count are the live ones. Add appends at count, and the deleting methods find a slot by
 * scanning and hand it to RemoveAt, which fills the gap from the end. Values that hold objects are
 * stored under the queue's proxy, which is made when first needed and let go by Clear. Assign and
 * Read empty the queue first and set count last, so a failed allocation leaves it empty.
 */
#include "ds/DSPriority.h"

#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "ds/DSGCProxy.h"
#include "ds/DSTextForm.h"
#include "ds/RValueCompare.h"
#include "script/GC.h"

// A script's id is an index into the pool's slots, and a null slot means that no queue has that
// id.
DSPool<DSPriority> g_DSPriorityPool;

namespace {
// Growth is by a fixed step, not by doubling: filling an empty queue resizes at the 1st, 17th and
// 33rd add.
constexpr int32_t kPriorityGrowth = 16;
}

DSPriority::~DSPriority() { Clear(); }

// The size is 64-bit so that adding the growth step to a count near the int32 limit cannot wrap
// before DS_ResizeSlots sees it.
bool DSPriority::Resize(int64_t slots) {
    // Both arrays grow together: a failure of the second leaves the first larger, which holds no element more.
    if (!DS_ResizeSlots(&values, slots)) return false;
    // Recorded before the second resize is tried, so each capacity matches its own array even when
    // that one fails. Add tests both and will try again.
    valueCapacity = int32_t(slots);
    if (!DS_ResizeSlots(&priorities, slots)) return false;
    priorityCapacity = int32_t(slots);
    return true;
}

void DSPriority::Add(const RValue* value, const RValue* priority) {
    // When the arrays cannot grow, the pair is dropped without an error and the queue stays as it
    // was.
    if ((count >= valueCapacity || count >= priorityCapacity) && !Resize(int64_t(count) + kPriorityGrowth)) return;
    // One object in either half is enough to run both copies under the proxy; a pair of plain
    // numbers does not cause one to be made.
    if (DS_HoldsObject(value) || DS_HoldsObject(priority)) {
        DSContainerScope container(DSGCProxy_Ensure(&proxy, DSKind_Priority, this));
        RValue_Copy(&values[count], value);
        RValue_Copy(&priorities[count], priority);
    } else {
        RValue_Copy(&values[count], value);
        RValue_Copy(&priorities[count], priority);
    }
    ++count;
}

int32_t DSPriority::FindValue(const RValue* value) const {
    for (int32_t i = 0; i < count; ++i)
        if (RValue_Compare(&values[i], value, g_DSPrecision) == 0) return i;
    return -1;
}

// With priorities 4, 2, 2 the answer is slot 1: the second 2 compares equal and does not replace
// it.
int32_t DSPriority::FindMin() const {
    if (count == 0) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < count; ++i)
        if (RValue_Compare(&priorities[i], &priorities[best], g_DSPrecision) < 0) best = i;  // -2 counts as below
    return best;
}

int32_t DSPriority::FindMax() const {
    if (count == 0) return -1;
    int32_t best = 0;
    // Only a result of 1 or more moves the choice, so a comparison giving -2 is passed over here,
    // whereas FindMin accepts it as lower.
    for (int32_t i = 1; i < count; ++i)
        if (RValue_Compare(&priorities[i], &priorities[best], g_DSPrecision) >= 1) best = i;
    return best;
}

void DSPriority::ChangePriority(const RValue* value, const RValue* priority) {
    const int32_t i = FindValue(value);
    if (i < 0) return;
    RValue_Clear(&priorities[i]);
    DS_Store(&proxy, DSKind_Priority, this, &priorities[i], priority);
}

// Expects 0 <= slot < count. Removing slot 0 of A, B, C leaves C, B, so slots found earlier are
// stale after this call.
void DSPriority::RemoveAt(int32_t slot) {
    RValue_Free(&values[slot]);
    RValue_Free(&priorities[slot]);
    const int32_t last = count - 1;
    values[slot] = values[last];  // the last pair's references move with it
    priorities[slot] = priorities[last];
    // The moved references now belong to the lower slot, so the old one is overwritten, not freed.
    // This also covers slot == last, where the freed pair was copied onto itself.
    values[last] = RValue_Real(0);
    priorities[last] = RValue_Real(0);
    count = last;
}

void DSPriority::DeleteMin(RValue* result) {
    RValue_SetReal(result, 0);
    const int32_t best = FindMin();
    if (best < 0) return;
    // Copied out first, because RemoveAt frees the slot and puts another pair in it.
    DS_CopyOut(result, &values[best]);
    RemoveAt(best);
}

void DSPriority::DeleteMax(RValue* result) {
    RValue_SetReal(result, 0);
    const int32_t best = FindMax();
    if (best < 0) return;
    DS_CopyOut(result, &values[best]);
    RemoveAt(best);
}

void DSPriority::DeleteValue(const RValue* value) {
    const int32_t i = FindValue(value);
    if (i >= 0) RemoveAt(i);
}

// The queue stays usable afterwards: with both capacities at 0, the next Add allocates again.
void DSPriority::Clear() {
    for (int32_t i = 0; i < count; ++i) {
        RValue_Free(&values[i]);
        RValue_Free(&priorities[i]);
    }
    MemoryManager::Free(values);
    MemoryManager::Free(priorities);
    values = priorities = nullptr;
    count = valueCapacity = priorityCapacity = 0;
    DSGCProxy_LetGo(&proxy);
}

void DSPriority::Assign(const DSPriority* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    DSGCProxy* kept = proxy;
    proxy = nullptr;  // the destination keeps its proxy through the clear
    Clear();
    proxy = kept;
    // Sized by the source's capacities, which are at least its count, so the copy loop below fits
    // without a check.
    if (!DS_ResizeSlots(&values, source->valueCapacity)) return;
    valueCapacity = source->valueCapacity;
    if (!DS_ResizeSlots(&priorities, source->priorityCapacity)) return;
    priorityCapacity = source->priorityCapacity;
    // A source with a proxy may hold objects, so the destination needs one before the copies are
    // made.
    if (proxy == nullptr && source->proxy != nullptr) DSGCProxy_Ensure(&proxy, DSKind_Priority, this);
    DSContainerScope container(proxy);
    for (int32_t i = 0; i < source->count; ++i) {
        RValue_Copy(&values[i], &source->values[i]);
        RValue_Copy(&priorities[i], &source->priorities[i]);
    }
    count = source->count;
}

void DSPriority::MarkHeld() const {
    for (int32_t i = 0; i < count; ++i) {
        GC_MarkHeldValue(&values[i]);
        GC_MarkHeldValue(&priorities[i]);
    }
}

char* DSPriority::Write() const {
    ByteStream s;
    s.WriteInt32(503);
    s.WriteInt32(uint32_t(count));
    // The pairs (A, 5) and (B, 3) are written as 503, 2, 5, 3, A, B.
    for (int32_t i = 0; i < count; ++i) WriteValue(&s, &priorities[i]);
    for (int32_t i = 0; i < count; ++i) WriteValue(&s, &values[i]);
    return DSText_ToHex(&s);
}

bool DSPriority::Read(const char* text, bool legacy) {
    DSTextReader r(text, 501, 503, legacy);
    if (!r.ok) return false;
    const uint32_t n = r.stream.ReadInt32();
    DSTextRecords read;  // the priorities, then the values
    // The full set of records is read before Clear, so text that cannot be parsed leaves the
    // queue's pairs in place. The count is widened before doubling so that it cannot wrap at 32
    // bits.
    if (!read.Read(&r, uint64_t(n) * 2)) return false;
    Clear();
    if (!Resize(int64_t(n))) return false;
    for (uint32_t i = 0; i < n; ++i) {
        DS_StoreFresh(&proxy, DSKind_Priority, this, &priorities[i], &read.values[i]);
        // For n = 2, records 0 and 1 are the priorities and records 2 and 3 their values.
        DS_StoreFresh(&proxy, DSKind_Priority, this, &values[i], &read.values[n + i]);
    }
    count = int32_t(n);
    return true;
}

// Slots are nulled but the pool keeps its size, so old ids stay in range and name nothing. Slots
// already empty are harmless to delete.
void DSPriority_DestroyAll() {
    for (int32_t i = 0; i < g_DSPriorityPool.count; ++i) {
        delete g_DSPriorityPool.slots[i];
        g_DSPriorityPool.slots[i] = nullptr;
    }
}
