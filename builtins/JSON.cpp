#include "builtins/JSON.h"

#include <json-c/json.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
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

// Calls the write filter with (key, value) when it is a method; true with its result in out when it ran.
bool RunWriteFilter(const char* key, const RValue* value, RValue* out) {
    RValue* filter = g_JSONWriteFilter;
    if (filter == nullptr || !RValue_IsCallable(filter) || RValue_GetKind(filter) != RVK_Struct ||
        filter->obj == nullptr || filter->obj->objectKind != kObjectKind_Method)
        return false;
    ScriptMethod* method = static_cast<ScriptMethod*>(filter->obj);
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
    if (g_JSONWriteCallback.filter == filter && g_JSONWriteCallback.callback)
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
    char key[16];
    for (size_t i = 0; i < elements.size(); ++i) {
        std::snprintf(key, sizeof key, "%zu", i);
        json_object_array_add(out.get(), JSON_ValueToObject(key, &elements[i].v));
    }
    return out.release();
}

json_object* ArrayToObject(ScriptArray* array) {
    JsonObjectPtr out(json_object_new_array());
    char key[16];
    // The length and the items are read afresh for every element: a filter may resize the array.
    for (int32_t i = 0; i < array->length && array->items != nullptr; ++i) {
        HeldValue element(&array->items[i]);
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

// A double whose printed text is made here: "%.17g" (as std::to_chars gives it with 17 significant digits, the
// same text printf gives, without printf's cost), with ".0" appended to a text of digits only, which is what
// json-c's own printer writes for a double.
json_object* DoubleToObject(double d) {
    char text[40];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text - 3, d, std::chars_format::general, 17);
    char* end = r.ptr;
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
    std::lock_guard<std::recursive_mutex> lock(DS_Lock());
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
