#include "builtins/JSON.h"

#include <json-c/json.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/Asset.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/ObjectModelServices.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptCallback.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/TextParse.h"
#include "script/vm/VMCall.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"

RValue* g_JSONWriteFilter = nullptr;
JSONFilterCallback g_JSONWriteCallback;
const char* g_JSONWriterName = nullptr;

void JsonObjectRelease::operator()(json_object* tree) const { json_object_put(tree); }

namespace {

// True while this thread runs a conversion under the data-structure lock.
thread_local bool t_holdsLock = false;

// Whether RunWriteFilter calls a filter: only then do elements need their index as text.
bool WriteFilterRuns() {
    const RValue* filter = g_JSONWriteFilter;
    return filter != nullptr && RValue_IsCallable(filter) && RValue_GetKind(filter) == RVK_Struct &&
           filter->obj != nullptr && filter->obj->objectKind == kObjectKind_Method;
}

// Calls the write filter with (key, value) when it is a method; true with its result in out when it ran.
bool RunWriteFilter(const char* key, const RValue* value, RValue* out) {
    if (!WriteFilterRuns())
        return false;
    ScriptMethod* method = static_cast<ScriptMethod*>(g_JSONWriteFilter->obj);
    struct Arguments {
        RValue v[2] = {RValue_Undefined(), RValue_Undefined()};
        ~Arguments() {
            RValue_Free(&v[0]);
            RValue_Free(&v[1]);
        }
    } args;
    RValue_SetString(&args.v[0], key ? key : "");
    RValue_Assign(&args.v[1], value);
    ScriptObject* self = RValue_GetKind(&method->boundSelf) == RVK_Struct && method->boundSelf.obj
                             ? method->boundSelf.obj
                             : g_GlobalObject;
    if (g_JSONWriteCallback.filter == g_JSONWriteFilter && g_JSONWriteCallback.callback)
        g_JSONWriteCallback.callback->Call(out, 2, args.v);
    else
        ScriptFunction_Call(self, g_GlobalObject, out, method, 2, args.v);
    return true;
}

json_object* ListToObject(DSList* list) {
    JsonObjectPtr out(json_object_new_array());
    // The elements are copied first: a filter called on the way may change or destroy the list.
    std::vector<HeldValue> elements(size_t(std::max(list->Count(), 0)));
    for (size_t i = 0; i < elements.size(); ++i)
        if (const RValue* item = list->At(int32_t(i))) RValue_Copy(&elements[i].v, item);
    char key[24] = "";
    // The index is the key a filter receives; with no filter there is no need to write it.
    const bool named = WriteFilterRuns();
    for (size_t i = 0; i < elements.size(); ++i) {
        if (named)
            std::snprintf(key, sizeof key, "%zu", i);
        json_object_array_add(out.get(), JSON_ValueToObject(key, &elements[i].v));
    }
    return out.release();
}

json_object* ArrayToObject(ScriptArray* array) {
    JsonObjectPtr out(json_object_new_array());
    char key[16] = "";
    const bool named = WriteFilterRuns();
    // The length and the items are read afresh for every element: a filter may resize the array.
    for (int32_t i = 0; i < array->length && array->items != nullptr; ++i) {
        HeldValue element(&array->items[i]);
        if (named)
            std::snprintf(key, sizeof key, "%d", i);
        json_object_array_add(out.get(), JSON_ValueToObject(key, &element.v));
    }
    return out.release();
}

// "@ref " + type name, then "(" + the asset name or the index + ")" for the families that have one.
json_object* RefToObject(uint64_t handle) {
    uint32_t type = RefHandle_Type(handle);
    int32_t index = RefHandle_Index(handle);
    std::string text = "@ref ";
    text += RefType_GetName(type);
    char number[16];
    switch (type & 0xFF000000u) {
        case 0x1000000u: {
            const char* name = Asset_GetName(index, int32_t(type & 0xFFFFFF));
            text += "(";
            text += name ? name : "-1";
            text += ")";
            break;
        }
        case 0x2000000u:
        case 0x4000000u:
        case 0x8000000u:
            std::snprintf(number, sizeof number, "(%d)", index);
            text += number;
            break;
        default:
            break;
    }
    return json_object_new_string_len(text.data(), int(text.size()));
}

// Integers below this magnitude print as all their digits under "%.17g" (fixed notation up to 17 digits).
constexpr double kExactIntegerLimit = 1e15;
// Multiples of 1/1024 below this magnitude have at most 6 + 10 significant digits, so "%.17g" prints them
// unrounded in fixed notation (the smallest, 1/1024, has exponent -4, the last one printed fixed).
constexpr double kExactFractionLimit = 1e6;
constexpr double kFractionScale = 1024.0;
// 10^10 / 1024: a count of 1024ths times this is the same fraction in ten decimal digits.
constexpr uint64_t kFractionDigitsPerStep = 9765625;

// The "%.17g" text of a double whose decimal form is short and exact (an integer below kExactIntegerLimit, or a
// multiple of 1/1024 below kExactFractionLimit): its digits written out directly, which is the text printf gives
// since nothing is rounded. Null for any other value, which takes the general path.
char* ExactDecimalText(double d, char* out) {
    const double magnitude = std::fabs(d);
    if (!(magnitude < kExactIntegerLimit))
        return nullptr;
    const bool negative = std::signbit(d);
    uint64_t whole, fraction = 0;
    if (d == std::trunc(d)) {
        whole = uint64_t(magnitude);
    } else {
        const double scaled = magnitude * kFractionScale;
        if (!(magnitude < kExactFractionLimit) || scaled != std::trunc(scaled))
            return nullptr;
        whole = uint64_t(scaled) / uint64_t(kFractionScale);
        fraction = (uint64_t(scaled) % uint64_t(kFractionScale)) * kFractionDigitsPerStep;
    }
    char* p = out;
    if (negative)
        *p++ = '-';
    p = std::to_chars(p, p + 20, whole).ptr;
    if (fraction != 0) {
        *p++ = '.';
        for (uint64_t unit = 1000000000; unit != 0 && fraction != 0; unit /= 10) {
            *p++ = char('0' + fraction / unit);
            fraction %= unit;
        }
    }
    return p;
}

// A double whose printed text is made here: "%.17g" (as std::to_chars gives it with 17 significant digits, the
// same text printf gives, without printf's cost; short exact values skip even that), with ".0" appended to a
// text of digits only, which is what json-c's own printer writes for a double.
json_object* DoubleToObject(double d) {
    char text[40];
    char* end = ExactDecimalText(d, text);
#ifndef NDEBUG
    if (end != nullptr) {
        char general[40];
        const char* generalEnd = std::to_chars(general, general + sizeof general, d, std::chars_format::general,
                                               17).ptr;
        assert(std::string_view(general, size_t(generalEnd - general)) ==
               std::string_view(text, size_t(end - text)));
    }
#endif
    if (end == nullptr)
        end = std::to_chars(text, text + sizeof text - 3, d, std::chars_format::general, 17).ptr;
    bool digitsOnly = true;
    for (const char* p = text[0] == '-' ? text + 1 : text; p < end; ++p)
        digitsOnly = digitsOnly && *p >= '0' && *p <= '9';
    if (digitsOnly) {
        *end++ = '.';
        *end++ = '0';
    }
    *end = '\0';
    return json_object_new_double_s(d, text);
}

json_object* Int64ToObject(int64_t v) {
    if (v >= -2147483647 && v <= 2147483646) return json_object_new_int(int32_t(v));
    double d = double(v);
    if (Double_Trunc64(d) == v) return DoubleToObject(d);
    char text[48];
    std::snprintf(text, sizeof text, "@i64@%llx$i64$", (unsigned long long)v);
    return json_object_new_string(text);
}

json_object* NumberToObject(double d) {
    if (std::isnan(d)) return json_object_new_string("@@nan$$");
    if (std::isinf(d)) return json_object_new_string(d > 0 ? "@@infinity$$" : "@@-infinity$$");
    return DoubleToObject(d);
}

json_object* StructToObject(ScriptObject* object) { return Struct_ToJson(object, JSON_ValueToObject); }

// A map, list, array or struct written by write while it is in the visited set; null when there is none or it
// is being written already (a cycle).
template <typename Container>
json_object* ContainerToObject(Container* container, json_object* (*write)(Container*)) {
    VisitedScope visit;
    if (container == nullptr || !visit.Enter(container)) return nullptr;
    ValueNestingScope level;
    if (level.TooDeep()) {
        Error_Raise("%s : value nested more than %d levels deep", g_JSONWriterName ? g_JSONWriterName : "JSON",
                    kValueNestingLimit);
        return nullptr;
    }
    return write(container);
}

// The conversion of one value after the filter, under the data-structure lock.
json_object* Convert(const RValue* value) {
    // A value marked as a nested map or list names the structure by its handle or number (DS_MarkedId).
    const uint32_t kindWord = value->kind;
    int32_t id = -1;
    if (kindWord & kDSMarkMap)
        return ContainerToObject(DS_MarkedId(value, &id) ? DSMap_Get(id) : nullptr, JSON_MapToObject);
    if (kindWord & kDSMarkList)
        return ContainerToObject(DS_MarkedId(value, &id) ? DSList_Get(id) : nullptr, ListToObject);
    switch (RValue_GetKind(value)) {
        case RVK_Int32:
            return json_object_new_int(value->i32);
        case RVK_Ref:
            return RefToObject(value->bits);
        case RVK_Int64:
            return Int64ToObject(value->i64);
        case RVK_Bool:
            return json_object_new_boolean(value->real != 0.0);
        case RVK_Number:
            return NumberToObject(value->real);
        case RVK_Ptr: {
            if (value->ptr == nullptr) return nullptr;
            char text[32];
            std::snprintf(text, sizeof text, "%016" PRIX64, uint64_t(uintptr_t(value->ptr)));
            return json_object_new_string(text);
        }
        case RVK_String: {
            const char* text = value->str ? ScriptString_Text(value->str) : nullptr;
            return json_object_new_string(text ? text : "");
        }
        case RVK_Array:
            return ContainerToObject(value->arr, ArrayToObject);
        case RVK_Struct:
            return ContainerToObject(value->obj, StructToObject);
        default:
            return nullptr;
    }
}

}  // namespace

json_object* JSON_ValueToObject(const char* key, RValue* value) {
    // A pending script exception ends the conversion: no more filters run, and the callers unwind with null.
    if (g_ExceptionPending || value == nullptr) return nullptr;
    HeldValue filtered;
    if (RunWriteFilter(key, value, &filtered.v)) {
        if (g_ExceptionPending) return nullptr;
        value = &filtered.v;
    }
    // The outermost call takes the lock and holds it while the values inside are converted; they need not take
    // it again.
    if (t_holdsLock)
        return Convert(value);
    std::lock_guard<std::recursive_mutex> lock(DS_Lock());
    SavedSlot<bool> held(t_holdsLock, true);
    return Convert(value);
}

json_object* JSON_MapToObject(DSMap* map) {
    JsonObjectPtr out(json_object_new_object());
    // The entries are copied first: a filter called on the way may change the map.
    std::vector<DSMapPair> entries;
    entries.reserve(size_t(map->Count()));
    map->ForEach([&](const DSMapPair& pair) {
        DSMapPair copy{RValue_Undefined(), RValue_Undefined()};
        RValue_Copy(&copy.key, &pair.key);
        RValue_Copy(&copy.value, &pair.value);
        entries.push_back(copy);
    });
    struct Release {
        std::vector<DSMapPair>& entries;
        ~Release() {
            for (DSMapPair& p : entries) {
                RValue_Free(&p.key);
                RValue_Free(&p.value);
            }
        }
    } release{entries};
    for (DSMapPair& entry : entries) {
        const char* text = RValue_GetKind(&entry.key) == RVK_String && entry.key.str
                               ? ScriptString_Text(entry.key.str)
                               : nullptr;
        std::string key = text ? std::string(text) : RValue_ToTextString(&entry.key);
        json_object_object_add(out.get(), key.c_str(), JSON_ValueToObject(key.c_str(), &entry.value));
    }
    return out.release();
}
