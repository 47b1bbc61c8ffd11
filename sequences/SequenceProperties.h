#pragma once
// What the script properties of the sequence objects (sequences, tracks, keyframes, keyframe data, curves) share:
// the index a property was read or written with, and array properties of object pointers.
#include <cstdint>
#include <vector>

#include "script/Conversions.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"

namespace SequenceProperty {

constexpr int64_t kNoIndex = int64_t(0x80000000u);

// The index argument at, or kNoIndex for a whole read or write.
inline int64_t IndexOf(int32_t argc, RValue** args, int32_t at) {
    return argc > at && args[at] ? RValue_ToInt64(args[at]) : kNoIndex;
}
// True for a whole read or write; an index raises the error of a property that is not an array.
inline bool NoIndex(int64_t index) {
    if (index == kNoIndex) return true;
    Error_Raise("trying to index a property which is not an array");
    return false;
}

// An array property of object pointers: an indexed read gives one entry (outside the list: indexError with the index
// and the count), a whole read a new array of struct values.
template <class T>
void GetList(const std::vector<T*>& list, RValue* result, int64_t index, const char* indexError) {
    if (index != kNoIndex) {
        if (index < 0 || index >= int64_t(list.size())) {
            Error_Raise(indexError, int32_t(index), int32_t(list.size()));
            return;
        }
        RValue_SetObject(result, list[size_t(index)]);
        return;
    }
    ScriptArray* a = ScriptArray_CreateLength(int32_t(list.size()));
    for (size_t i = 0; i < list.size(); ++i) RValue_SetObject(&a->items[i], list[i]);
    RValue_SetArray(result, a);
}

// Replaces a list from a script array whose entries must all be objects of one kind; false when nothing changed
// (an indexed write raises indexedError, an entry of another kind entryError with its index, a value that is not an
// array changes nothing silently).
template <class T>
bool SetList(ScriptObject* owner, std::vector<T*>* list, RValue** args, int32_t argc, uint32_t kind,
             const char* indexedError, const char* entryError) {
    if (IndexOf(argc + 1, args, 1) != kNoIndex) {
        Error_Raise("%s", indexedError);
        return false;
    }
    const RValue* v = args[0];
    if (RValue_GetKind(v) != RVK_Array || !v->arr) return false;
    const ScriptArray* a = v->arr;
    for (int32_t i = 0; i < a->length; ++i) {
        const RValue* e = &a->items[i];
        if (RValue_GetKind(e) != RVK_Struct || !e->obj || e->obj->objectKind != kind) {
            Error_Raise(entryError, i);
            return false;
        }
    }
    list->clear();
    for (int32_t i = 0; i < a->length; ++i) {
        list->push_back(static_cast<T*>(a->items[i].obj));
        GC_WriteBarrier(owner, a->items[i].obj);
    }
    return true;
}

}  // namespace SequenceProperty
