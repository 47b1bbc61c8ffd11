#include "ds/DSQueue.h"

#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "ds/DSGCProxy.h"
#include "ds/DSTextForm.h"
#include "script/GC.h"

DSPool<DSQueue> g_DSQueuePool;

namespace {
constexpr int32_t kQueueGrowth = 16;
// The live run moves back to slot 0 once start is past both this and half of end.
constexpr int32_t kCompactAfter = 16;
}  // namespace

DSQueue::~DSQueue() {
    Clear();
    MemoryManager::Free(items);
    items = nullptr;
    allocated = 0;
}

bool DSQueue::Resize(int64_t slots) {
    if (!DS_ResizeSlots(&items, slots)) return false;
    allocated = int32_t(slots);
    capacity = int32_t(slots);
    return true;
}

void DSQueue::Enqueue(const RValue* value) {
    if (end >= capacity && !Resize(int64_t(end) + kQueueGrowth)) return;
    DS_Store(&proxy, DSKind_Queue, this, &items[end], value);
    ++end;
}

bool DSQueue::Dequeue(RValue* out) {
    if (start == end) return false;
    RValue_Free(out);
    *out = items[start];  // the reference moves with the value
    out->kind &= kRValueKindMask;
    items[start] = RValue_Real(0);
    ++start;
    if (start > kCompactAfter && start > end / 2) {
        const int32_t live = end - start;
        // The slots before start hold the number 0, unless a text or a copy put values there: those are released
        // before the live run moves over them.
        for (int32_t i = 0; i < start; ++i) RValue_Free(&items[i]);
        std::memmove(&items[0], &items[start], size_t(live) * sizeof(RValue));
        for (int32_t i = live; i < end; ++i) items[i] = RValue_Real(0);
        end = live;
        start = 0;
    }
    return true;
}

void DSQueue::Clear() {
    start = 0;
    end = 0;
    for (int32_t i = 0; i < capacity; ++i) RValue_Clear(&items[i]);
    capacity = 0;
    DSGCProxy_LetGo(&proxy);
}

void DSQueue::Assign(const DSQueue* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    for (int32_t i = 0; i < allocated; ++i) RValue_Free(&items[i]);
    if (allocated > 0) std::memset(items, 0, size_t(allocated) * sizeof(RValue));
    start = end = 0;
    if (!Resize(source->capacity)) {
        capacity = 0;
        return;
    }
    if (proxy == nullptr && source->proxy != nullptr) DSGCProxy_Ensure(&proxy, DSKind_Queue, this);
    DSContainerScope container(proxy);
    for (int32_t i = 0; i < source->capacity; ++i) RValue_Copy(&items[i], &source->items[i]);
    start = source->start;
    end = source->end;
}

void DSQueue::MarkHeld() const {
    // Every slot, not only the live run: a text or a copy may leave values outside start..end, which the queue
    // keeps (they are part of its text form).
    for (int32_t i = 0; i < capacity; ++i) GC_MarkHeldValue(&items[i]);
}

char* DSQueue::Write() const {
    ByteStream s;
    s.WriteInt32(203);
    s.WriteInt32(uint32_t(end));
    s.WriteInt32(uint32_t(start));
    s.WriteInt32(uint32_t(capacity));
    for (int32_t i = 0; i < capacity; ++i) WriteValue(&s, &items[i]);
    return DSText_ToHex(&s);
}

bool DSQueue::Read(const char* text, bool legacy) {
    DSTextReader r(text, 201, 203, legacy);
    if (!r.ok) return false;
    const uint32_t readEnd = r.stream.ReadInt32();
    const uint32_t readStart = r.stream.ReadInt32();
    const uint32_t slots = r.stream.ReadInt32();
    // A queue must never reach outside its storage: texts whose positions do not lie within their slots are
    // refused like texts of another kind.
    if (!(readStart <= readEnd && readEnd <= slots)) return false;
    DSTextRecords read;
    if (!read.Read(&r, slots)) return false;
    Clear();
    if (allocated > 0) std::memset(items, 0, size_t(allocated) * sizeof(RValue));
    if (!Resize(int64_t(slots))) {
        capacity = 0;
        return false;
    }
    for (uint32_t i = 0; i < slots; ++i) DS_StoreFresh(&proxy, DSKind_Queue, this, &items[i], &read.values[i]);
    start = int32_t(readStart);
    end = int32_t(readEnd);
    return true;
}

void DSQueue_DestroyAll() {
    for (int32_t i = 0; i < g_DSQueuePool.count; ++i) {
        delete g_DSQueuePool.slots[i];
        g_DSQueuePool.slots[i] = nullptr;
    }
}
