#include "script/ScriptArray.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/Property.h"
#include "script/ScriptArrayLive.h"
#include "script/Variable.h"

bool g_ArrayCopyOnWrite = false;
uint64_t ArrayOwner_Current = 0;
ArrayIndexError ScriptArray_IndexError = {false, 0, 0};
ScriptObject* g_LastWrittenArray = nullptr;

ArrayOwner::ArrayOwner() : array(nullptr) {
    objectKind = kObjectKind_ArrayOwner;
    defaultKind = RVK_Unset;
}

// The items block of the array that grew last and a size it has at least, so that growing the same array
// again asks the memory manager for the block's size only when the block changed. Main thread only (arrays
// grow and owners are deleted there).
const ScriptArray* g_GrownArray = nullptr;
const RValue* g_GrownItems = nullptr;
uint64_t g_GrownBytes = 0;

namespace {
void RememberGrown(const ScriptArray* array, uint64_t bytes) {
    g_GrownArray = array;
    g_GrownItems = array->items;
    g_GrownBytes = bytes;
}
} // namespace

ArrayOwner::~ArrayOwner() {
    if (array == g_GrownArray) g_GrownArray = nullptr;
    if (array != nullptr) {
        for (int32_t i = 0; i < array->length; ++i) RValue_Clear(&array->items[i]);
        MemoryManager::Free(array->items);
        MemoryManager::Free(array);
        array = nullptr;
    }
}

bool ArrayOwner::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    if (array == nullptr) return true;
    for (int32_t i = 0; i < array->length; ++i) GC_MarkHeldValue(&array->items[i]);
    return true;
}

void ArrayOwner::Free(bool keepSmallMaps) {
    FreeProperties(keepSmallMaps, nullptr);
    Delete(1);
}

void ArrayOwner::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    if (array != nullptr) {
        for (int32_t i = 0; i < array->length; ++i) {
            RValue* item = &array->items[i];
            uint32_t kind = item->kind & kRValueKindMask;
            if (context != nullptr && (kind == RVK_String || kind == RVK_Array))
                GC_FreeContextDefer(context, item, false);
            else if ((kRValueReleaseKinds >> (item->kind & 31)) & 1)
                RValue_Clear(item);  // the plain items need nothing: the block goes with the owner
        }
        array->length = 0;
    }
    if (context == nullptr)
        Delete(1);
    else
        GC_FreeContextDelete(context, this);  // deleted once the main thread has released its items
}

std::unordered_set<const ScriptArray*> ScriptArray_LiveSet() {
    std::unordered_set<const ScriptArray*> live;
    for (int32_t i = 0; g_GCObjects != nullptr && i < g_GCObjectCapacity; ++i) {
        const ScriptObject* o = g_GCObjects[i];
        if (o != nullptr && o->objectKind == kObjectKind_ArrayOwner) {
            const ScriptArray* array = static_cast<const ArrayOwner*>(o)->array;
            if (array != nullptr) live.insert(array);
        }
    }
    return live;
}

ScriptArray* ScriptArray_Create() {
    ArrayOwner* owner = new ArrayOwner();
    ScriptArray* array =
        static_cast<ScriptArray*>(MemoryManager::AllocChecked(sizeof(ScriptArray), __FILE__, __LINE__, true));
    if (array == nullptr) {
        delete owner;
        return nullptr;
    }
    array->owner = owner;
    owner->array = array;
    ScriptObject_Register(owner);
    if (g_ArrayCopyOnWrite) {
        array->refCount = 1;
        array->ownerStamp = 0;
    }
    return array;
}

int32_t g_ScriptArrayMaxLength = INT32_MAX;

void ScriptArray_Resize(ScriptArray* array, int32_t length) {
    if (array == nullptr || length < 0 || length == array->length) return;
    if (length > array->length && length > g_ScriptArrayMaxLength) return;
    for (int32_t i = length; i < array->length; ++i) RValue_Clear(&array->items[i]);
    if (length == 0) {
        if (array == g_GrownArray) g_GrownArray = nullptr;
        MemoryManager::Free(array->items);
        array->items = nullptr;
        array->length = 0;
        return;
    }
    // Growth is zero bytes, which read as the number 0. A growing array takes room for half as many items
    // again, so that appending one item at a time costs amortised constant time instead of a copy each.
    uint64_t need = uint64_t(length) * sizeof(RValue);
    if (length > array->length && array->items != nullptr) {
        bool known = array == g_GrownArray && array->items == g_GrownItems;
        uint64_t have = known ? g_GrownBytes : MemoryManager::BlockSize(array->items);
        if (need <= have) {
            if (length - array->length == 1)
                array->items[array->length] = RValue{};
            else
                std::memset(array->items + array->length, 0, size_t(length - array->length) * sizeof(RValue));
            array->length = length;
            if (!known) RememberGrown(array, have);
            return;
        }
        uint64_t roomy = have + have / 2;
        if (roomy > need) need = roomy;
    }
    // The room past the new length is not cleared: it is cleared when the length reaches into it.
    void* block = MemoryManager::ReallocUncleared(array->items, need);
    if (block == nullptr) {
        if (length < array->length) array->length = length;  // the cut items are already released
        return;
    }
    array->items = static_cast<RValue*>(block);
    if (length > array->length)
        std::memset(array->items + array->length, 0, size_t(length - array->length) * sizeof(RValue));
    array->length = length;
    RememberGrown(array, need);
}

ScriptArray* ScriptArray_CreateLength(int32_t length) {
    ScriptArray* array = ScriptArray_Create();
    if (array != nullptr && length > 0) ScriptArray_Resize(array, length);
    return array;
}

ScriptArray* ScriptArray_Copy(ScriptArray* source, uint64_t /*stamp*/, int32_t start, int32_t count) {
    if (source == nullptr) return nullptr;
    ScriptArray* copy = ScriptArray_Create();
    if (copy == nullptr) return nullptr;
    copy->ownerStamp = ArrayOwner_Current;
    int32_t length = count == kArrayCopyAll ? source->length : count;
    if (length > 0) {
        ScriptArray_Resize(copy, length);
        GCContainerScope container(copy->owner);
        // Items outside the source stay number 0.
        for (int32_t i = 0; i < copy->length; ++i) {
            int64_t from = int64_t(start) + i;
            if (from >= 0 && from < source->length) RValue_Assign(&copy->items[i], &source->items[from]);
        }
    }
    return copy;
}

static ScriptObject* SelfContainer() { return g_GCCurrentSelf != nullptr ? g_GCCurrentSelf : g_GlobalObject; }

static void MakeNewArray(RValue* value, ScriptObject* container) {
    RValue_Free(value);
    value->arr = ScriptArray_Create();
    value->kind = RVK_Array;
    if (value->arr != nullptr) GC_WriteBarrier(container, value->arr->owner);
}

static void SetIndexError(int32_t index, int32_t length) {
    ScriptArray_IndexError.flag = true;
    ScriptArray_IndexError.index = index;
    ScriptArray_IndexError.length = length;
}

bool ScriptArray_Index(RValue* result, RValue* value, ScriptObject* self, int32_t index, bool write, bool grow) {
    if (index == kArrayNoIndex) {
        if (Property_IsObject(value)) {
            Property_Get(result, value, self, index);
            return true;
        }
        if (g_ArrayCopyOnWrite && (value->kind & kRValueKindMask) == RVK_Array && value->arr != nullptr &&
            value->arr->ownerStamp == 0)
            value->arr->ownerStamp = ArrayOwner_Current;
        RValue_Assign(result, value);
        return true;
    }
    if ((value->kind & kRValueKindMask) != RVK_Array || value->arr == nullptr) {
        if (!write) {
            if (!Property_IsObject(value) && (value->kind & kRValueKindMask) != RVK_Array)
                Error_Raise("trying to index a variable which is not an array");
            if ((value->kind & kRValueKindMask) == RVK_Array) {
                SetIndexError(index, 0);
                RValue_SetReal(result, 0.0);
                return false;
            }
            Property_Get(result, value, self, index);
            return true;
        }
        MakeNewArray(value, SelfContainer());
        if (value->arr == nullptr) return false;
    }
    ScriptArray* array = value->arr;
    if (array->ownerStamp == 0) array->ownerStamp = ArrayOwner_Current;
    if (index >= 0) {
        if (write && (array->flags & kArrayFlag_Immutable)) {
            Error_Raise("Unable to write to immutable array");
            RValue_SetReal(result, 0.0);
            return false;
        }
        // Another writer's array is copied before it grows: the values that share it keep its length.
        if (g_ArrayCopyOnWrite && write && grow && array->ownerStamp != ArrayOwner_Current) {
            ScriptArray* copy = ScriptArray_Copy(array, ArrayOwner_Current, 0, kArrayCopyAll);
            if (copy != nullptr) {
                --array->refCount;  // the value holds the copy instead
                value->arr = copy;
                GC_WriteBarrier(SelfContainer(), copy->owner);
                array = copy;
            }
        }
        if (write && grow && index >= array->length && index < INT32_MAX) ScriptArray_Resize(array, index + 1);
        if (index < array->length) {
            RValue* item = &array->items[index];
            if (!write) {
                Property_Get(result, item, self, kArrayNoIndex);
                g_LastWrittenArray = nullptr;
                return true;
            }
            if ((item->kind & kRValueKindMask) != RVK_Array || item->arr == nullptr) MakeNewArray(item, array->owner);
            RValue_Free(result);
            *result = RValue_Ptr(item);
            g_LastWrittenArray = array->owner;
            return true;
        }
    }
    SetIndexError(index, array->length);
    RValue_SetReal(result, 0.0);
    return false;
}

void ScriptArray_SetGrow(RValue* value, RValue* newValue, ScriptObject* self, int32_t index) {
    if ((value->kind & kRValueKindMask) != RVK_Array || value->arr == nullptr) return;
    ScriptArray* array = value->arr;
    if (array->flags & kArrayFlag_Immutable) {
        // Refused: the array stays as it is even when the error does not stop the script.
        Error_Raise("Unable to write to immutable array");
        return;
    }
    if (index < 0 || index == INT32_MAX) {
        SetIndexError(index, array->length);
        return;
    }
    if (index >= array->length) {
        // The new value may be one of this array's own items: find it again after the block moves.
        RValue* oldItems = array->items;
        bool inside = oldItems != nullptr && newValue >= oldItems && newValue < oldItems + array->length;
        ptrdiff_t offset = inside ? newValue - oldItems : 0;
        ScriptArray_Resize(array, index + 1);
        if (index >= array->length) {
            // The memory could not be had (reported), or the length is past the largest allowed: the store is
            // refused as an index out of range is.
            SetIndexError(index, array->length);
            return;
        }
        if (inside) newValue = array->items + offset;
    }
    GCContainerScope container(array->owner);
    Property_Set(&array->items[index], newValue, self, kArrayNoIndex);
}

void RValue_SetIndexed(RValue* slot, RValue* newValue, ScriptObject* self, int32_t index) {
    bool isArray = (slot->kind & kRValueKindMask) == RVK_Array;
    if ((!isArray && index == kArrayNoIndex) || Property_IsObject(slot)) {
        Property_Set(slot, newValue, self, index);
        return;
    }
    if (index == kArrayNoIndex) {
        RValue_Assign(slot, newValue);
        return;
    }
    if (isArray && slot->arr != nullptr) {
        ScriptArray* array = slot->arr;
        if (g_ArrayCopyOnWrite && array->ownerStamp != ArrayOwner_Current && array->refCount != 1) {
            ScriptArray* copy = ScriptArray_Copy(array, ArrayOwner_Current, 0, kArrayCopyAll);
            if (copy != nullptr) {
                --array->refCount;  // the slot holds the copy instead
                slot->arr = copy;
                ScriptObject* container = GC_CurrentContainer();
                GC_WriteBarrier(container != nullptr ? container : g_GlobalObject, copy->owner);
            }
        }
    } else {
        MakeNewArray(slot, GC_CurrentContainer());
        if (slot->arr == nullptr) return;
    }
    if (slot->arr->ownerStamp == 0) slot->arr->ownerStamp = ArrayOwner_Current;
    ScriptArray_SetGrow(slot, newValue, self, index);
}

// result becomes a new array of n items (numbers 0), entered through the barrier; null when none was made.
static ScriptArray* NewResultArray(RValue* result, int32_t n) {
    RValue_Free(result);
    ScriptArray* array = ScriptArray_CreateLength(n);
    result->arr = array;
    result->kind = RVK_Array;
    if (array != nullptr) GC_WriteBarrier(GC_CurrentContainer(), array->owner);
    return array;
}

void Array_CreateReals(RValue* result, int32_t n, const double* values) {
    ScriptArray* array = NewResultArray(result, n);
    if (array == nullptr) return;
    for (int32_t i = 0; i < array->length; ++i) array->items[i] = RValue_Real(values[i]);
}

void Array_CreateRealsV(RValue* result, int32_t n, const RealOrText* values) {
    ScriptArray* array = NewResultArray(result, n);
    if (array == nullptr) return;
    for (int32_t i = 0; i < array->length; ++i) {
        if (values[i].text != nullptr)
            RValue_InitString(&array->items[i], values[i].text);
        else
            array->items[i] = RValue_Real(values[i].real);
    }
}

void Array_PushValue(ScriptArray* array, const RValue* value) {
    if (array == nullptr || array->length == INT32_MAX) return;
    // The value may be one of the array's own items.
    RValue copy;
    RValue_Copy(&copy, value);
    int32_t at = array->length;
    ScriptArray_Resize(array, at + 1);
    if (array->length != at + 1) {
        RValue_Free(&copy);
        return;
    }
    array->items[at] = RValue_Undefined();
    GCContainerScope container(array->owner);
    RValue_Assign(&array->items[at], &copy);
    RValue_Free(&copy);
}
