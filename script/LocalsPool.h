#pragma once
// The pools of freed Locals objects, one per slot layout (LocalsLayout::pool): taking one and giving one back,
// inline for the interpreter's calls. Locals_CreateSlots and Locals_Free (script/Conversions.h) go through them.
#include <cassert>
#include <cstdint>

#include "script/GC.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"

// Objects waiting in all pools; at most kLocalsKept of them in all, kLocalsKeptPerLayout of one layout (calls
// nested deeper than that take new ones).
extern int32_t g_LocalsPooledCount;
constexpr int32_t kLocalsKept = 256;
constexpr int32_t kLocalsKeptPerLayout = 64;

// Takes the first object of the layout's pool, which has one, out of it (its bookkeeping still to renew).
__attribute__((always_inline)) inline ScriptObject* Locals_Unpool(const LocalsLayout* layout) {
    ScriptObject* o = layout->pool;
    layout->pool = o->recycleNext;
    --layout->pooled;
    --g_LocalsPooledCount;
    o->recycleNext = nullptr;
    return o;
}

// A Locals object of the layout from its pool, or null when the pool is empty (or off the main thread). It has
// its unset slots, layout, kinds and class from when it was given back, and is still in the collector's table:
// only its bookkeeping is renewed.
__attribute__((always_inline)) inline ScriptObject* Locals_TakePooled(const LocalsLayout* layout) {
    if (!layout->pool || !GC_OnMainThread()) [[unlikely]]
        return nullptr;
    ScriptObject* o = Locals_Unpool(layout);
    GC_UnparkObjectInline(o);
    return o;
}

// Whether Locals_TakePooled would take an object without a call (the pool has one with a table index, on the main
// thread, while no collection is marking), and the object so taken.
__attribute__((always_inline)) inline bool Locals_PooledAtHand(const LocalsLayout* layout) {
    const ScriptObject* o = layout->pool;
    return o && GC_OnMainThread() && o->tableIndex >= 0 && g_GC.state != GC_Marking;
}
__attribute__((always_inline)) inline ScriptObject* Locals_TakePooledAtHand(const LocalsLayout* layout) {
    ScriptObject* o = Locals_Unpool(layout);
    GC_RenewParked(o, o->tableIndex);
    return o;
}

// Whether a Locals object may wait in its layout's pool: one of Locals_CreateSlots (its layout's slot array) while
// the pool has room, on the main thread.
__attribute__((always_inline)) inline bool Locals_Poolable(const ScriptObject* locals) {
    const LocalsLayout* layout = locals->localsLayout;
    return layout && locals->slots && locals->slotCount == layout->count && g_LocalsPooledCount < kLocalsKept &&
           layout->pooled < kLocalsKeptPerLayout && GC_OnMainThread();
}

// Puts a poolable Locals object that holds nothing but its slots (no weak references, no named properties) into
// its layout's pool: its values released and its slots left unset, parked in the collector's table (what
// GC_FreeObject does, keeping the slot array and the table index).
__attribute__((always_inline)) inline void Locals_Park(ScriptObject* locals) {
    const LocalsLayout* layout = locals->localsLayout;
    RValue* slots = locals->slots;
    for (uint32_t i = 0, n = layout->count; i < n; i++) {
        RValue_Free(&slots[i]);
        slots[i] = RValue_Unset();
    }
    // A prototype or class given to the object while it lived does not stay with it.
    locals->prototype = nullptr;
    locals->className = "Locals";
    // The collector knows of it beyond its table index only when it is remembered or queued for marking.
    if (locals->flags & (kObjectFlag_Remembered | kObjectFlag_Queued)) [[unlikely]]
        GC_ParkObject(locals);
    else
        locals->flags = kObjectFlag_Extensible | kObjectFlag_Pooled;
    locals->recyclePrev = nullptr;
    locals->recycleNext = layout->pool;
    layout->pool = locals;
    ++layout->pooled;
    ++g_LocalsPooledCount;
}

// Gives a Locals object that its call made, and that no one else holds, back to its layout's pool. False, with
// nothing done, for any object the pools do not take as simply (Locals_Free handles those).
__attribute__((always_inline)) inline bool Locals_GivePooled(ScriptObject* locals) {
    if (!Locals_Poolable(locals) || locals->properties || locals->weakRefs || locals->weakCount) [[unlikely]]
        return false;
    Locals_Park(locals);
    return true;
}

// The held-locals stack: the slots of script calls whose locals no instruction can reach as an object
// (CodeBlock::heldLocals) are taken from it on entry and given back on return, in call order, with no Locals
// object made. Main thread only. Every slot from the top to the end is unset, so taking slots writes none.
extern RValue* g_HeldLocalsTop;
extern RValue* g_HeldLocalsEnd;
// Below it a call of at most kHeldLocalsMaxPerCall slots fits: set on the thread that made the stack (the main
// thread), null until then and on every other thread, so that one compare tests the room and the thread.
extern thread_local constinit RValue* t_HeldLocalsLimit GC_THREAD_MARKER_MODEL;
constexpr uint32_t kHeldLocalsSlots = 65536;
constexpr uint32_t kHeldLocalsMaxPerCall = 256;
// The first use: makes the stack (false when there is no memory for it). Off the main thread, false.
bool Locals_MakeHeldStack();

// Whether Locals_TakeHeld would take slots at once (the stack made, with room, on the main thread), and the slots
// so taken.
__attribute__((always_inline)) inline bool Locals_HeldRoom() {
    assert(!t_HeldLocalsLimit || GC_OnMainThread());
    return g_HeldLocalsTop < t_HeldLocalsLimit;
}
__attribute__((always_inline)) inline RValue* Locals_TakeHeldAtHand(uint32_t count) {
    RValue* slots = g_HeldLocalsTop;
    g_HeldLocalsTop = slots + count;
    return slots;
}
// The same for the slots' size in bytes (LocalsLayout::slotBytes), which needs no scaling.
__attribute__((always_inline)) inline RValue* Locals_TakeHeldBytesAtHand(uint32_t bytes) {
    RValue* slots = g_HeldLocalsTop;
    g_HeldLocalsTop = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(slots) + bytes);
    return slots;
}

// count (at most kHeldLocalsMaxPerCall) slots from the top of the held-locals stack, or null when they do not
// fit (the call then takes a Locals object).
__attribute__((always_inline)) inline RValue* Locals_TakeHeld(uint32_t count) {
    if (!Locals_HeldRoom()) [[unlikely]] {
        if (g_HeldLocalsEnd || !Locals_MakeHeldStack()) return nullptr;
    }
    return Locals_TakeHeldAtHand(count);
}

// Gives back the topmost count held slots from slots on: their values released, the slots left unset.
__attribute__((always_inline)) inline void Locals_GiveHeld(RValue* slots, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        RValue_Free(&slots[i]);
        slots[i] = RValue_Unset();
    }
    g_HeldLocalsTop = slots;
}
