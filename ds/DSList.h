#pragma once
// Script lists (ds_list): an ordered, growable sequence of values addressed by 0-based positions. Other
// subsystems fill lists directly (instance and collision queries, the JSON reader, extensions):
//
//   DSList collected;                 // a list of one call's own, outside the pool
//   collected.Add(&value);            // appends a copy
//   if (DSList* list = DSList_Get(id)) list->Add(&value);
//
// Slots from count to capacity - 1 always hold the number 0 (all-zero bytes), so positions that Set creates read
// as 0. Elements may carry the nested-list and nested-map marks (DS.h); clearing or destroying the list then
// destroys what they name.
#include <cstdint>

#include "ds/DS.h"
#include "script/RValue.h"

class DSGCProxy;

class DSList {
  public:
    DSList() = default;
    // Clears (nested-destroy rule included), then frees the item array.
    ~DSList();
    DSList(const DSList&) = delete;
    DSList& operator=(const DSList&) = delete;

    // Appends a copy; the array grows by the larger of 16 slots and an eighth of its capacity. Takes no lock.
    void Add(const RValue* value);
    // Inserts before position (0 .. count; other positions do nothing); a full array grows by 16 slots.
    void Insert(int32_t position, const RValue* value);
    // Stores at index, growing the list when index is at or past the end (the slots between read as 0).
    // previous, when given, first receives a copy of what the slot held. A negative index raises
    // "DS_LIST index is negative (%d)\n"; an index the storage cannot reach raises the memory error. False when
    // nothing was stored (the list is then unchanged).
    bool Set(int32_t index, const RValue* value, RValue* previous);
    // Overwrites an existing element; another index raises "ds_list_replace :: Trying to access an out-of-bounds
    // index [| %d]".
    void Replace(int32_t index, const RValue* value);
    // Removes the element at index; false outside 0 .. count - 1.
    bool Delete(int32_t index);
    // The lowest position whose element compares equal to value (data-structure precision), else -1.
    int32_t FindIndex(const RValue* value) const;
    // Under the data-structure lock: destroys what marked elements name, releases every element, zeroes every
    // slot (capacity kept) and lets the proxy go.
    void Clear();
    // Makes this list a shallow copy of source (marks kept); a null source clears it.
    void Assign(const DSList* source);
    // Sorts in place by RValue_Compare (an unstable sort); descending sorts by the reversed comparison.
    void Sort(bool ascending);
    // 8 x count swaps of positions drawn from the shared random generator.
    void Shuffle();
    // The text form (version 303; null for none) and reading one (versions 301 to 303); false when the text is
    // not a list text, the list then unchanged.
    char* Write() const;
    bool Read(const char* text, bool legacy);

    int32_t Count() const { return count; }
    const RValue* At(int32_t i) const { return i >= 0 && i < count ? &items[i] : nullptr; }
    // Queues every object an element holds for the collector's marking.
    void MarkHeld() const;

    int32_t count = 0;
    int32_t capacity = 0;
    RValue* items = nullptr;  // capacity slots
    uint32_t visitStamp = 0;
    DSGCProxy* proxy = nullptr;

  private:
    // Resizes the item array to slots (growth zero-filled); false after the memory error.
    bool Resize(int64_t slots);
    // Releases every element; walk, when given, first queues what marked elements name.
    void ReleaseElements(class DSNestedWalk* walk);
    friend class DSNestedWalk;
};

// The list pool (its table is changed under the data-structure lock).
extern DSPool<DSList> g_DSListPool;

// The id for a new list (first empty slot of the pool, else a new one); the caller stores its list there.
int32_t DSList_AllocIndex();
// The list with that id, or null.
DSList* DSList_Get(int32_t id);
// Destroys every list (destroy-all).
void DSList_DestroyAll();

// The ds_list_* built-ins.
void DSList_RegisterBuiltins();
