#pragma once
// The 16-byte script value and what copying, assigning and releasing a value does to what it refers to.
//
//   RValue v = RValue_Real(3.5);         // plain kinds are built by value
//   RValue_SetString(&v, "hello");       // releases the old contents, then holds a new string
//   RValue_Assign(&slot, &v);            // releases slot's contents, copies v, takes a reference
//   RValue_Free(&v);                     // drops what v holds (kind and flags stay)
//
// Only kinds 1 (string), 2 (array) and 6 (struct) need work on copy and release; the test for them is one bit
// test of the kind word against kRValueRefKinds, so numbers and the other plain kinds copy without any branch
// on reference counting.
#include <cstdint>

#include "script/ScriptString.h"

struct ScriptArray;
class ScriptObject;

enum RValueKind : uint32_t {
    RVK_Number = 0,
    RVK_String = 1,
    RVK_Array = 2,
    RVK_Ptr = 3,
    RVK_Vec3 = 4,
    RVK_Undefined = 5,
    RVK_Struct = 6,  // printed "method" when the object's kind is 3
    RVK_Int32 = 7,
    RVK_Vec4 = 8,
    RVK_Vec44 = 9,
    RVK_Int64 = 10,
    RVK_Accessor = 11,
    RVK_Null = 12,
    RVK_Bool = 13,
    RVK_Iterator = 14,
    RVK_Ref = 15,
    RVK_Unset = 0xFFFFFF,  // a slot that never held a value
};

constexpr uint32_t kRValueKindMask = 0x00FFFFFF;
// Bit (kind word mod 32) set: the kind is reference counted or collected (string, array, struct).
constexpr uint32_t kRValueRefKinds = 0x46;
// The same plus ptr: the kinds whose release may have work to do.
constexpr uint32_t kRValueReleaseKinds = 0x4E;

// Flags word: property attributes, and on a ptr value the owning bit.
constexpr uint32_t kRValueFlagEnumerable = 1;
constexpr uint32_t kRValueFlagConfigurable = 2;
constexpr uint32_t kRValueFlagWritable = 4;
constexpr uint32_t kRValueFlagsDefault = 7;       // ordinary variables and literal fields
constexpr uint32_t kRValueFlagsReadOnlyName = 6;  // prototype methods and "length"
constexpr uint32_t kRValueFlagOwned = 8;          // a ptr value that owns the object pointed to

// The object behind an owning ptr value (flag 8): released through its virtual destructor.
class OwnedObject {
public:
    virtual ~OwnedObject() = default;
};

struct RValue {
    union {
        double real;  // numbers and bools
        int32_t i32;  // low 4 bytes
        int64_t i64;
        uint64_t bits;  // the whole payload; for a ref the RefHandle (type code << 32 | index)
        void* ptr;
        ScriptString* str;
        ScriptArray* arr;
        ScriptObject* obj;
    };
    uint32_t flags;
    uint32_t kind;  // low 24 bits: RValueKind
};
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");

inline uint32_t RValue_GetKind(const RValue* v) { return v->kind & kRValueKindMask; }
inline bool RValue_KindIsRef(uint32_t kindWord) { return (kRValueRefKinds >> (kindWord & 31)) & 1; }
inline bool RValue_IsUnset(const RValue* v) { return (v->kind & kRValueKindMask) == RVK_Unset; }

// Plain values, by value (flags 0).
inline RValue RValue_Real(double d) { RValue v; v.real = d; v.flags = 0; v.kind = RVK_Number; return v; }
inline RValue RValue_Bool(bool b) { RValue v; v.real = b ? 1.0 : 0.0; v.flags = 0; v.kind = RVK_Bool; return v; }
inline RValue RValue_Int32(int32_t i) { RValue v; v.i64 = 0; v.i32 = i; v.flags = 0; v.kind = RVK_Int32; return v; }
inline RValue RValue_Int64(int64_t i) { RValue v; v.i64 = i; v.flags = 0; v.kind = RVK_Int64; return v; }
inline RValue RValue_Undefined() { RValue v; v.i64 = 0; v.flags = 0; v.kind = RVK_Undefined; return v; }
inline RValue RValue_NullValue() { RValue v; v.i64 = 0; v.flags = 0; v.kind = RVK_Null; return v; }
inline RValue RValue_Unset() { RValue v; v.i64 = 0; v.flags = 0; v.kind = RVK_Unset; return v; }
inline RValue RValue_Ptr(void* p) { RValue v; v.ptr = p; v.flags = 0; v.kind = RVK_Ptr; return v; }
inline RValue RValue_Ref(uint64_t handle) { RValue v; v.bits = handle; v.flags = 0; v.kind = RVK_Ref; return v; }

// Slow paths of the inline operations below (kinds 1, 2, 6 and owning ptrs).
void RValue_CopyRefPayload(RValue* dest, const RValue* src);
void RValue_AssignSlow(RValue* dest, const RValue* src);
void RValue_FreeSlow(RValue* v);

// Copies src into a value that holds nothing (a fresh slot): kind, flags and payload, taking the reference of a
// string, array or struct. The owning bit of a ptr value is never copied (the copy does not own the object).
inline void RValue_Copy(RValue* dest, const RValue* src) {
    uint32_t kind = src->kind;
    dest->kind = kind;
    dest->flags = src->flags & ~(((kind & kRValueKindMask) == RVK_Ptr) ? kRValueFlagOwned : 0u);
    if ((kind & kRValueKindMask) == RVK_String) {
        // The most common counted kind, taken here without a call.
        ScriptString* s = src->str;
        if (s != nullptr) ScriptString_AddRef(s);
        dest->str = s;
    } else if (RValue_KindIsRef(kind)) {
        RValue_CopyRefPayload(dest, src);
    } else {
        dest->bits = src->bits;
    }
}

// Releases what dest holds, then copies src into it with its reference taken. Self-assignment is safe.
inline void RValue_Assign(RValue* dest, const RValue* src) {
    // Accessor destinations (kind 11) also take the slow path: undefined over them feeds the collector's hint.
    if ((((kRValueRefKinds | (1u << RVK_Accessor)) >> (dest->kind & 31)) | (kRValueRefKinds >> (src->kind & 31))) &
        1) {
        RValue_AssignSlow(dest, src);
        return;
    }
    uint32_t kind = src->kind;
    dest->kind = kind;
    dest->flags = src->flags & ~(((kind & kRValueKindMask) == RVK_Ptr) ? kRValueFlagOwned : 0u);
    dest->bits = src->bits;
}

// Releases what the value holds: a string reference (payload becomes 0), an array count in copy-on-write mode,
// an owned object. Kind and flags are left as they are.
inline void RValue_Free(RValue* v) {
    if ((kRValueReleaseKinds >> (v->kind & 31)) & 1) RValue_FreeSlow(v);
}

// Releases the value and leaves it undefined with flags 0.
inline void RValue_Clear(RValue* v) {
    RValue_Free(v);
    v->bits = 0;
    v->flags = 0;
    v->kind = RVK_Undefined;
}

// Release-then-set forms of the plain kinds; flags become 0.
inline void RValue_SetReal(RValue* v, double d) { RValue_Free(v); *v = RValue_Real(d); }
inline void RValue_SetBool(RValue* v, bool b) { RValue_Free(v); *v = RValue_Bool(b); }
inline void RValue_SetInt64(RValue* v, int64_t i) { RValue_Free(v); *v = RValue_Int64(i); }
inline void RValue_SetUndefined(RValue* v) { RValue_Clear(v); }

// The value becomes a new string holding a copy of text (empty for null), reference count 1.
// SetString releases first; InitString is for a value that holds nothing yet.
void RValue_SetString(RValue* v, const char* text);
void RValue_InitString(RValue* v, const char* text);
// As SetString with a byte count: the text need not be NUL-terminated.
void RValue_SetStringN(RValue* v, const char* text, uint32_t length);
// Releases the value and makes it a struct value (flags 0) holding obj, through the write barrier with the
// current container.
void RValue_SetObject(RValue* v, ScriptObject* obj);
// Releases the value and makes it an array value (flags 0) holding arr, through the write barrier; the value
// takes over the count that a new array is made with in copy-on-write mode.
void RValue_SetArray(RValue* v, ScriptArray* arr);

// "number", "string", ... ("method" for a struct whose object kind is 3; "unknown" above 15 and for unset).
const char* RValue_KindName(const RValue* v);
const char* RValueKind_Name(uint32_t kind);
// The text of a string value, else "".
const char* Value_GetStringOrEmpty(const RValue* v);
// The double of a number (or bool) without conversion, else the value converted to a number.
double RValue_GetReal(const RValue* v);

// Cycle guard of the text and JSON conversions: the arrays and structs being converted at the moment.
// Main thread only.
void VisitedSet_Add(const void* object);
void VisitedSet_Remove(const void* object);
bool VisitedSet_Contains(const void* object);
void VisitedSet_Clear();

// Appends text at *cursor in a memory-manager buffer of *capacity bytes, growing it to max(needed + 1,
// capacity x 2) when needed (buffer and cursor are updated). Returns the length of text.
int32_t TextBuffer_Append(char** cursor, char** buffer, uint32_t* capacity, const char* text);

// A growable byte buffer of the general heap (the interpreter's trace buffer).
struct GrowBuffer {
    uint8_t* data;
    uint32_t capacity;
    uint32_t used;
};
// Makes room for extra more bytes after the used ones.
void GrowBuffer_Reserve(GrowBuffer* buffer, uint32_t extra);
void GrowBuffer_Free(GrowBuffer* buffer);
