#pragma once
// Script arrays: a block of RValue items with a length, kept alive for the collector by an owner object
// (object kind 5) that points back to it. Arrays are shared by reference; in copy-on-write mode (option bit 29)
// a write through code whose write stamp did not make the array copies it first.
//
//   RValue a = RValue_Undefined();
//   RValue_SetIndexed(&a, &value, self, 5);   // a becomes an array of length 6; items 0-4 read as 0
//   RValue out; ScriptArray_Index(&out, &a, self, 5, false, false);  // reads item 5 into out
#include <cstdint>

#include "script/ScriptObject.h"

struct ScriptArray {
    ScriptObject* owner;  // the array owner object (kind 5)
    RValue* items;        // length values, or null
    uint64_t ownerStamp;  // copy-on-write stamp; 0 = none yet
    int32_t refCount;     // copy-on-write mode only
    uint32_t flags;       // bit 0: immutable
    uint32_t reserved;
    int32_t length;
};

constexpr uint32_t kArrayFlag_Immutable = 1;
// The index that means "no index" (plain access of the variable itself).
constexpr int32_t kArrayNoIndex = INT32_MIN;
// ScriptArray_Copy's count for "the whole source".
constexpr int32_t kArrayCopyAll = 0x7FFFFFFF;

// The owner object of an array; the collector keeps the array through it.
class ArrayOwner : public ScriptObject {
public:
    ScriptArray* array;

    ArrayOwner();
    ~ArrayOwner() override;
    bool Mark(bool forced) override;
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;
};

// Copy-on-write mode (option flags bit 29) and the current write stamp that the interpreter sets for the code
// that runs.
extern bool g_ArrayCopyOnWrite;
extern uint64_t ArrayOwner_Current;

// The index error report: read by the interpreter after an indexed access failed.
struct ArrayIndexError {
    bool flag;
    int32_t index;
    int32_t length;  // 0 when the value was not an array
};
extern ArrayIndexError ScriptArray_IndexError;

// Owner of the array whose item address a nested write handed out last (null after an indexed read).
extern ScriptObject* g_LastWrittenArray;

// A new empty array with its owner registered (count 1 and stamp 0 in copy-on-write mode).
ScriptArray* ScriptArray_Create();
// A new array of length zeroed items (numbers 0).
ScriptArray* ScriptArray_CreateLength(int32_t length);
// A new array holding copies of count items from start (kArrayCopyAll: to the end). The stamp argument is not
// read: the copy takes the current write stamp. Null source gives null. The source's count is left alone: a
// value that moves from the source to the copy gives up its count itself.
ScriptArray* ScriptArray_Copy(ScriptArray* source, uint64_t stamp, int32_t start, int32_t count);
// Indexed read into result, or (write) a ptr value in result pointing at the item for a nested write.
// False when the index is out of range (the index error report is set and result becomes 0).
bool ScriptArray_Index(RValue* result, RValue* value, ScriptObject* self, int32_t index, bool write, bool grow);
// Stores newValue into item index of the array held by value, growing it.
void ScriptArray_SetGrow(RValue* value, RValue* newValue, ScriptObject* self, int32_t index);
// Assignment to a variable slot with (index >= 0) or without (kArrayNoIndex) an index.
void RValue_SetIndexed(RValue* slot, RValue* newValue, ScriptObject* self, int32_t index);
// Sets the length, releasing cut-off items and zero-filling new ones. Growth past g_ScriptArrayMaxLength is
// refused as a failed allocation is (the length stays).
void ScriptArray_Resize(ScriptArray* array, int32_t length);
// The longest an array may grow: unlimited (INT32_MAX) unless test tooling lowers it, as the interpreter's
// fuzzer does so that an index read from arbitrary bits cannot ask for gigabytes.
extern int32_t g_ScriptArrayMaxLength;
// The array that grew last, its items block then and a size that block has at least (kept by
// ScriptArray_Resize; main thread only).
extern const ScriptArray* g_GrownArray;
extern const RValue* g_GrownItems;
extern uint64_t g_GrownBytes;
// ScriptArray_Resize(array, length + 1), without the call while the array that grew last has room left.
inline void ScriptArray_GrowByOne(ScriptArray* array) {
    if (array == g_GrownArray && array->items == g_GrownItems && array->length < g_ScriptArrayMaxLength &&
        uint64_t(array->length + 1) * sizeof(RValue) <= g_GrownBytes) {
        array->items[array->length++] = RValue{};
        return;
    }
    if (array->length < INT32_MAX) ScriptArray_Resize(array, array->length + 1);
}

// result becomes an array of the n numbers.
void Array_CreateReals(RValue* result, int32_t n, const double* values);
// result becomes an array of n items: the text as a string where it is not null, else the number.
struct RealOrText {
    double real;
    const char* text;
};
void Array_CreateRealsV(RValue* result, int32_t n, const RealOrText* values);
// Appends a copy of value.
void Array_PushValue(ScriptArray* array, const RValue* value);
