#pragma once
// Script queues (ds_queue): first in, first out, as a shifting array rather than a ring. Values go in at end and
// come out at start; the live run moves back to slot 0 when start has passed both 16 and half of end. Slots
// outside start .. end - 1 hold the number 0, except after a clear, which leaves every kept slot undefined; the
// text form writes every slot. Main thread only; no operation takes the data-structure lock.
#include <cstdint>

#include "ds/DS.h"
#include "script/RValue.h"

class DSGCProxy;

class DSQueue {
  public:
    DSQueue() = default;
    ~DSQueue();
    DSQueue(const DSQueue&) = delete;
    DSQueue& operator=(const DSQueue&) = delete;

    // Stores a copy at end; when end has reached the capacity the storage grows to end + 16 slots.
    void Enqueue(const RValue* value);
    // Moves the head into out (the queue keeps no reference) and compacts when due; false when empty.
    bool Dequeue(RValue* out);
    int32_t Size() const { return end - start; }
    const RValue* Head() const { return end > start ? &items[start] : nullptr; }
    const RValue* Tail() const { return end > start ? &items[end - 1] : nullptr; }
    // start = end = 0, every slot released and left undefined, capacity 0 with the storage kept; the proxy goes.
    void Clear();
    // Makes this queue a copy of source: its end, start, capacity and every slot.
    void Assign(const DSQueue* source);
    // The text form (version 203: end, start, slot count, every slot) and reading one (versions 201 to 203).
    char* Write() const;
    bool Read(const char* text, bool legacy);
    void MarkHeld() const;

    int32_t end = 0;       // one past the tail
    int32_t start = 0;     // the head's slot
    int32_t capacity = 0;  // slots that count as storage
    RValue* items = nullptr;
    int32_t allocated = 0;  // slots of the items block (a clear keeps the block while capacity becomes 0)
    DSGCProxy* proxy = nullptr;

  private:
    bool Resize(int64_t slots);
};

extern DSPool<DSQueue> g_DSQueuePool;
void DSQueue_DestroyAll();
void DSQueue_RegisterBuiltins();
