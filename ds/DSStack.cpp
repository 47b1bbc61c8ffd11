/*
 * Keeps script values in a growing array whose top is slot count - 1, and turns that array into
 * text and back. Push and Pop work at the top, while Assign and Read replace the whole content.
 * The loops that release, mark and write values stop at count, so a slot at or above it must not
 * own a reference.
 */
#include "ds/DSStack.h"

#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "ds/DSGCProxy.h"
#include "ds/DSTextForm.h"
#include "script/GC.h"

DSPool<DSStack> g_DSStackPool;

namespace {
constexpr int32_t kStackGrowth = 16;
}

DSStack::~DSStack() { Clear(); }

void DSStack::Push(const RValue* value) {
    if (count >= capacity) {
        // A failed resize drops the value and leaves the stack unchanged. Growth is added to
        // count, so a stack read from a text of 5 values goes from 5 slots to 21 on its next push.
        if (!DS_ResizeSlots(&items, int64_t(count) + kStackGrowth)) return;
        capacity = count + kStackGrowth;
    }
    DS_StoreFresh(&proxy, DSKind_Stack, this, &items[count], value);
    ++count;
}

bool DSStack::Pop(RValue* out) {
    if (count == 0) return false;
    --count;
    RValue_Free(out);
    *out = items[count];  // the reference moves with the value
    items[count] = RValue_Real(0);
    out->kind &= kRValueKindMask;
    return true;
}

void DSStack::Clear() {
    for (int32_t i = 0; i < count; ++i) RValue_Free(&items[i]);
    MemoryManager::Free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
    DSGCProxy_LetGo(&proxy);
}

void DSStack::Assign(const DSStack* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    for (int32_t i = 0; i < count; ++i) RValue_Free(&items[i]);
    count = 0;
    if (capacity != source->capacity) {
        if (!DS_ResizeSlots(&items, source->capacity)) return;
        capacity = source->capacity;
    }
    std::memset(items, 0, size_t(capacity) * sizeof(RValue));
    // The proxy has to exist before the scope below is opened on it, and it is made only when the
    // source has one.
    if (proxy == nullptr && source->proxy != nullptr) DSGCProxy_Ensure(&proxy, DSKind_Stack, this);
    DSContainerScope container(proxy);
    for (int32_t i = 0; i < source->count; ++i) RValue_Copy(&items[i], &source->items[i]);
    count = source->count;
}

void DSStack::MarkHeld() const {
    for (int32_t i = 0; i < count; ++i) GC_MarkHeldValue(&items[i]);
}

char* DSStack::Write() const {
    ByteStream s;
    s.WriteInt32(103);
    s.WriteInt32(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) WriteValue(&s, &items[i]);
    return DSText_ToHex(&s);
}

bool DSStack::Read(const char* text, bool legacy) {
    DSTextReader r(text, 101, 103, legacy);
    if (!r.ok) return false;
    const uint32_t n = r.stream.ReadInt32();
    DSTextRecords read;
    if (!read.Read(&r, n)) return false;
    // The old elements are given up only after every record has been read. From here on a failed
    // resize leaves an empty stack, not the old one.
    Clear();
    if (!DS_ResizeSlots(&items, int64_t(n))) return false;
    capacity = int32_t(n);
    for (uint32_t i = 0; i < n; ++i) DS_StoreFresh(&proxy, DSKind_Stack, this, &items[i], &read.values[i]);
    count = int32_t(n);
    return true;
}

void DSStack_DestroyAll() {
    for (int32_t i = 0; i < g_DSStackPool.count; ++i) {
        delete g_DSStackPool.slots[i];
        g_DSStackPool.slots[i] = nullptr;
    }
}
