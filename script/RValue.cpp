/*
 * Implements the parts of copying, assigning and releasing script values that touch references,
 * plus kind names, the cycle guard and two growable buffers. The inline operations test the kind
 * word and come here only when a string, array, struct, accessor destination or ptr release may
 * need work. Strings are counted; arrays are counted only while g_ArrayCopyOnWrite is set; structs
 * are not counted, but storing one or an array goes through the write barrier with the current
 * container. The visited set and its counters are file-wide state shared by its four functions.
 */
#include "script/RValue.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "script/Conversions.h"
#include "script/GC.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"

// Writes only the payload; kind and flags are the caller's work. For other kinds dest's payload
// stays unwritten, so callers test RValue_KindIsRef first.
void RValue_CopyRefPayload(RValue* dest, const RValue* src) {
    switch (src->kind & kRValueKindMask) {
    case RVK_String: {
        ScriptString* s = src->str;
        if (s != nullptr) ScriptString_AddRef(s);
        dest->str = s;
        break;
    }
    case RVK_Array: {
        ScriptArray* a = src->arr;
        dest->arr = a;
        if (a != nullptr) {
            if (g_ArrayCopyOnWrite) {
                ++a->refCount;
                // An array without an owner stamp takes the current one as soon as it is shared;
                // an existing stamp is kept.
                if (a->ownerStamp == 0) a->ownerStamp = ArrayOwner_Current;
            }
            GC_WriteBarrier(GC_CurrentContainer(), a->owner);
        }
        break;
    }
    case RVK_Struct: {
        ScriptObject* o = src->obj;
        dest->obj = o;
        if (o != nullptr) GC_WriteBarrier(GC_CurrentContainer(), o);
        break;
    }
    default:
        break;
    }
}

// The object whose generation an undefined assignment over value drops (arrays through their owner).
static ScriptObject* DroppedObject(const RValue* value) {
    switch (value->kind & kRValueKindMask) {
    case RVK_Array:
        return value->arr ? value->arr->owner : nullptr;
    case RVK_Struct:
    case RVK_Accessor:
        return value->obj;
    default:
        return nullptr;
    }
}

void RValue_AssignSlow(RValue* dest, const RValue* src) {
    // The new contents are built (and referenced) before the old ones are released, so that assigning a value
    // over itself never frees what it holds.
    RValue old = *dest;
    RValue fresh;
    uint32_t kind = src->kind;
    fresh.kind = kind;
    // The copy loses the owning bit, since two owning values would each delete the same object.
    fresh.flags = src->flags & ~(((kind & kRValueKindMask) == RVK_Ptr) ? kRValueFlagOwned : 0u);
    if (RValue_KindIsRef(kind)) {
        RValue_CopyRefPayload(&fresh, src);
    } else {
        fresh.bits = src->bits;
        if ((kind & kRValueKindMask) == RVK_Undefined) {
            // Overwriting an object with undefined may leave it unreachable, so the hint rises to
            // its generation: a hint of 0 and an object of generation 2 give 2. The hint is never
            // lowered here.
            ScriptObject* dropped = DroppedObject(&old);
            if (dropped != nullptr && dropped->generation > g_GC.droppedGenerationHint)
                g_GC.droppedGenerationHint = dropped->generation;
        }
    }
    *dest = fresh;
    if (RValue_KindIsRef(old.kind)) RValue_FreeSlow(&old);
}

// Structs reach this function too, as their bit is in kRValueReleaseKinds, but fall to the default
// case: they have no count to lower.
void RValue_FreeSlow(RValue* v) {
    switch (v->kind & kRValueKindMask) {
    case RVK_String:
        if (v->str != nullptr) ScriptString_Release(v->str);
        v->bits = 0;
        break;
    case RVK_Array:
        if (g_ArrayCopyOnWrite && v->arr != nullptr) {
            ScriptArray* a = v->arr;
            // Only the count drops; the array is not freed here and the value still points to it,
            // so releasing the same value twice would lower the count twice.
            --a->refCount;
            if (a->ownerStamp == 0) a->ownerStamp = ArrayOwner_Current;
        }
        break;
    case RVK_Ptr:
        if ((v->flags & kRValueFlagOwned) && v->ptr != nullptr) {
            OwnedObject* owned = static_cast<OwnedObject*>(v->ptr);
            // Forget the pointer first, so that a second release cannot delete it again.
            v->ptr = nullptr;
            v->flags &= ~kRValueFlagOwned;
            delete owned;
        }
        break;
    default:
        break;
    }
}

// Nothing is released first, so a string that v already held would keep its reference for good.
void RValue_InitString(RValue* v, const char* text) {
    v->str = ScriptString_Create(text, text ? uint32_t(std::strlen(text)) : 0);
    v->flags = 0;
    v->kind = RVK_String;
}

void RValue_SetString(RValue* v, const char* text) {
    // The text may live in the string being released (s = s): make the new string first.
    ScriptString* s = ScriptString_Create(text, text ? uint32_t(std::strlen(text)) : 0);
    RValue_Free(v);
    v->str = s;
    v->flags = 0;
    v->kind = RVK_String;
}

void RValue_SetStringN(RValue* v, const char* text, uint32_t length) {
    // The new string is made before the release, because text may point into the string v holds.
    ScriptString* s = ScriptString_Create(text, length);
    RValue_Free(v);
    v->str = s;
    v->flags = 0;
    v->kind = RVK_String;
}

void RValue_SetObject(RValue* v, ScriptObject* obj) {
    RValue_Free(v);
    v->obj = obj;
    v->flags = 0;
    v->kind = RVK_Struct;
    if (obj != nullptr) GC_WriteBarrier(GC_CurrentContainer(), obj);
}

// The count is not raised, unlike in RValue_CopyRefPayload, so an array that another value already
// holds would end up with one count too few.
void RValue_SetArray(RValue* v, ScriptArray* arr) {
    RValue_Free(v);
    v->arr = arr;
    v->flags = 0;
    v->kind = RVK_Array;
    if (arr != nullptr) GC_WriteBarrier(GC_CurrentContainer(), arr->owner);
}

// Indexed by RValueKind, so the order must follow the enum: entry 11 is "accessor", as
// RVK_Accessor is 11.
static const char* const kKindNames[16] = {"number", "string", "array", "ptr",   "vec3",  "undefined",
                                           "struct", "int32",  "vec4",  "vec44", "int64", "accessor",
                                           "null",   "bool",   "iterator", "ref"};

const char* RValueKind_Name(uint32_t kind) {
    kind &= kRValueKindMask;
    return kind < 16 ? kKindNames[kind] : "unknown";
}

const char* RValue_KindName(const RValue* v) {
    uint32_t kind = v->kind & kRValueKindMask;
    if (kind == RVK_Struct && v->obj != nullptr && v->obj->objectKind == kObjectKind_Method) return "method";
    return RValueKind_Name(kind);
}

const char* Value_GetStringOrEmpty(const RValue* v) {
    if ((v->kind & kRValueKindMask) == RVK_String) return ScriptString_Text(v->str);
    return "";
}

// Visited set: a sorted array of object pointers.
static const void** g_Visited = nullptr;
// The first g_VisitedCount entries are in use and kept in ascending order, which both binary
// searches rely on; the capacity counts slots, not bytes.
static int32_t g_VisitedCount = 0;
static int32_t g_VisitedCapacity = 0;

// Index of the first entry greater than object, or the count when there is none. With entries 10,
// 20, 20, 30, object 20 gives 3, behind its equals.
static int32_t VisitedUpperBound(const void* object) {
    int32_t lo = 0, hi = g_VisitedCount;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (std::less<const void*>()(object, g_Visited[mid]))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Finds the first entry not less than object, then tests it for equality. std::less orders
// unrelated pointers reliably, which the plain operator does not promise.
static int32_t VisitedFind(const void* object) {
    int32_t lo = 0, hi = g_VisitedCount;
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (std::less<const void*>()(g_Visited[mid], object))
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo < g_VisitedCount && g_Visited[lo] == object) ? lo : -1;
}

// Duplicates are kept, so an object added twice needs two removals. Capacity grows 10, 15, 22, 33
// and so on.
void VisitedSet_Add(const void* object) {
    if (g_VisitedCount == g_VisitedCapacity) {
        int32_t capacity = g_VisitedCapacity == 0 ? 10 : g_VisitedCapacity * 3 / 2;
        void* grown = MemoryManager::Realloc(g_Visited, uint64_t(capacity) * sizeof(void*));
        if (grown == nullptr) return;
        g_Visited = static_cast<const void**>(grown);
        g_VisitedCapacity = capacity;
    }
    int32_t at = VisitedUpperBound(object);
    std::memmove(&g_Visited[at + 1], &g_Visited[at], size_t(g_VisitedCount - at) * sizeof(void*));
    g_Visited[at] = object;
    ++g_VisitedCount;
}

void VisitedSet_Remove(const void* object) {
    int32_t at = VisitedFind(object);
    if (at < 0) {
        g_DebugConsole.Output("This should not happen\n");
        return;
    }
    std::memmove(&g_Visited[at], &g_Visited[at + 1], size_t(g_VisitedCount - at - 1) * sizeof(void*));
    --g_VisitedCount;
}

bool VisitedSet_Contains(const void* object) { return VisitedFind(object) >= 0; }

void VisitedSet_Clear() {
    MemoryManager::Free(g_Visited);
    g_Visited = nullptr;
    g_VisitedCount = g_VisitedCapacity = 0;
}

// Text must not lie in the buffer itself, because growing may move it. A return of 0 means either
// empty text or a failed growth, which leaves the buffer as it was.
int32_t TextBuffer_Append(char** cursor, char** buffer, uint32_t* capacity, const char* text) {
    if (text == nullptr) text = "";
    size_t length = std::strlen(text);
    size_t offset = size_t(*cursor - *buffer);
    uint64_t needed = uint64_t(offset) + 1 + length;
    if (*buffer == nullptr || *capacity < needed) {
        // With capacity 16, offset 14 and "abc", needed is 18 and grown starts at 19; doubling
        // gives 32, which wins.
        uint64_t grown = needed + 1;
        if (uint64_t(*capacity) * 2 > grown) grown = uint64_t(*capacity) * 2;
        if (grown > 0xFFFFFFFFull) return 0;
        char* block = static_cast<char*>(MemoryManager::Realloc(*buffer, grown));
        if (block == nullptr) return 0;
        *buffer = block;
        *capacity = uint32_t(grown);
        *cursor = block + offset;
    }
    // The terminator is copied too, but the cursor stops on it, so the next append overwrites it.
    std::memcpy(*cursor, text, length + 1);
    *cursor += length;
    return int32_t(length);
}

// Grows by about half even if extra already fits. An empty buffer with extra 100 gets 150 bytes;
// with 140 of those used, another 100 gives 360. If the size passes 32 bits or the allocation
// fails, the buffer stays unchanged.
void GrowBuffer_Reserve(GrowBuffer* buffer, uint32_t extra) {
    uint64_t capacity = (buffer->capacity != 0 ? uint64_t(buffer->capacity) : extra) * 3 / 2;
    uint64_t wanted = (uint64_t(buffer->used) + extra) * 3 / 2;
    if (wanted > capacity) capacity = wanted;
    if (capacity <= buffer->capacity || capacity > 0xFFFFFFFFull) return;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
    if (block == nullptr) return;
    if (buffer->data != nullptr) {
        std::memcpy(block, buffer->data, buffer->capacity);
        std::free(buffer->data);
    }
    buffer->data = block;
    buffer->capacity = uint32_t(capacity);
}

// The data comes from malloc, not from MemoryManager, so it must go back through std::free. The
// zeroed fields let the buffer be used again.
void GrowBuffer_Free(GrowBuffer* buffer) {
    std::free(buffer->data);
    buffer->data = nullptr;
    buffer->capacity = buffer->used = 0;
}

// Numbers and bools both keep a double in the payload, so it is read directly.
double RValue_GetReal(const RValue* v) {
    uint32_t kind = v->kind & kRValueKindMask;
    if (kind == RVK_Number || kind == RVK_Bool) return v->real;
    return RValue_ToReal(v);
}
