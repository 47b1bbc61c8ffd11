#pragma once
// Script stacks (ds_stack): last in, first out. Main thread only; no operation takes the data-structure lock.
#include <cstdint>

#include "ds/DS.h"
#include "script/RValue.h"

class DSGCProxy;

class DSStack {
  public:
    DSStack() = default;
    ~DSStack();
    DSStack(const DSStack&) = delete;
    DSStack& operator=(const DSStack&) = delete;

    // Pushes a copy on top; a full array grows by 16 slots.
    void Push(const RValue* value);
    // Moves the top value into out (the stack keeps no reference); false when empty (out untouched).
    bool Pop(RValue* out);
    const RValue* Top() const { return count > 0 ? &items[count - 1] : nullptr; }
    // Releases every element, frees the storage and lets the proxy go.
    void Clear();
    // Makes this stack a copy of source (count, elements bottom to top, storage of source's capacity); a null
    // source clears it.
    void Assign(const DSStack* source);
    // The text form (version 103) and reading one (versions 101 to 103; false and unchanged otherwise).
    char* Write() const;
    bool Read(const char* text, bool legacy);
    void MarkHeld() const;

    int32_t count = 0;     // the top is slot count - 1
    int32_t capacity = 0;
    RValue* items = nullptr;
    DSGCProxy* proxy = nullptr;
};

extern DSPool<DSStack> g_DSStackPool;
void DSStack_DestroyAll();
void DSStack_RegisterBuiltins();
