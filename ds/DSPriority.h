#pragma once
// Script priority queues (ds_priority): pairs of a value and a priority kept in arrival order in two parallel
// arrays, not a heap. Every minimum, maximum and value search is a linear scan from slot 0, so among equal
// priorities the pair in the lowest slot wins; removing pair i moves the last pair into slot i. Main thread only;
// no operation takes the data-structure lock.
#include <cstdint>

#include "ds/DS.h"
#include "script/RValue.h"

class DSGCProxy;

class DSPriority {
  public:
    DSPriority() = default;
    ~DSPriority();
    DSPriority(const DSPriority&) = delete;
    DSPriority& operator=(const DSPriority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    // The first pair (by slot) whose value matches (RValue_Compare gives 0), or -1.
    int32_t FindValue(const RValue* value) const;
    // The pair whose priority is lowest or highest, the lowest slot winning ties; -1 when empty.
    int32_t FindMin() const;
    int32_t FindMax() const;
    // Replaces the priority of the first pair whose value matches; the pair keeps its slot.
    void ChangePriority(const RValue* value, const RValue* priority);
    // Removes the pair at slot (the last pair moves into it).
    void RemoveAt(int32_t slot);
    // result = the number 0, then, when there is a pair, a copy of the chosen pair's value, which is removed.
    void DeleteMin(RValue* result);
    void DeleteMax(RValue* result);
    // Removes the first pair whose value matches.
    void DeleteValue(const RValue* value);
    void Clear();
    void Assign(const DSPriority* source);
    // The text form (version 503: count, the priorities, then the values, in slot order) and reading one
    // (versions 501 to 503).
    char* Write() const;
    bool Read(const char* text, bool legacy);
    void MarkHeld() const;

    int32_t count = 0;
    int32_t valueCapacity = 0;
    RValue* values = nullptr;
    int32_t priorityCapacity = 0;
    RValue* priorities = nullptr;
    DSGCProxy* proxy = nullptr;

  private:
    bool Resize(int64_t slots);
};

extern DSPool<DSPriority> g_DSPriorityPool;
void DSPriority_DestroyAll();
void DSPriority_RegisterBuiltins();
