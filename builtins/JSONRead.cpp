#include "builtins/JSONRead.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "builtins/Asset.h"
#include "builtins/HandleParse.h"
#include "builtins/JSON.h"
#include "ds/DS.h"
#include "ds/DSList.h"
#include "ds/DSMap.h"
#include "script/ConversionScope.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ObjectModel.h"
#include "script/ObjectModelServices.h"
#include "script/ScriptCallback.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/vm/VMCall.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"

RValue* g_JSONReadFilter = nullptr;
JSONFilterCallback g_JSONReadCallback;
uint8_t g_JSONKeepMarkers = 0;
const char* g_JSONLastError = "";
uint8_t g_JSONStrict = 1;

namespace {

constexpr const char* kClassName = "___struct___";
constexpr const char* kExtraText = "extra characters at the end of JSON";

// Integers whose magnitude fits 31 bits are numbers; larger ones keep every bit as int64.
void IntegerValue(RValue* out, int64_t v) {
    if (v >= -2147483647 && v <= 2147483647)
        *out = RValue_Real(double(v));
    else
        *out = RValue_Int64(v);
}

// The value a marker string stands for; false when the text is no marker.
bool MarkerValue(const char* text, RValue* out) {
    if (text[0] != '@')
        return false;
    if (std::strncmp(text, "@ref ", 5) == 0) {
        JSON_ParseRefMarker(out, text);
        return true;
    }
    if (std::strncmp(text, "@i64@", 5) == 0) {
        const size_t n = std::strlen(text);
        if (n < 11 || std::strcmp(text + n - 5, "$i64$") != 0)
            return false;
        // The two's-complement pattern in hexadecimal (as "%llx" reads it).
        *out = RValue_Int64(int64_t(std::strtoull(text + 5, nullptr, 16)));
        return true;
    }
    if (std::strcmp(text, "@@nan$$") == 0) {
        *out = RValue_Real(std::numeric_limits<double>::quiet_NaN());
        return true;
    }
    if (std::strcmp(text, "@@infinity$$") == 0) {
        *out = RValue_Real(std::numeric_limits<double>::infinity());
        return true;
    }
    if (std::strcmp(text, "@@-infinity$$") == 0) {
        *out = RValue_Real(-std::numeric_limits<double>::infinity());
        return true;
    }
    return false;
}

void StringValue(RValue* out, json_object* leaf, bool markers) {
    const char* text = json_object_get_string(leaf);
    if (markers && text != nullptr && MarkerValue(text, out))
        return;
    *out = RValue_Undefined();
    RValue_SetStringN(out, text ? text : "", uint32_t(json_object_get_string_len(leaf)));
}

// The read filter, when one is installed, replaces the value with its answer for (key, value).
void RunReadFilter(RValue* value, const char* key) {
    RValue* filter = g_JSONReadFilter;
    if (filter == nullptr || !RValue_IsCallable(filter))
        return;
    RValue callArgs[2] = {RValue_Undefined(), RValue_Undefined()};
    HeldValue name, copy;
    RValue_SetString(&name.v, key ? key : "");
    RValue_Copy(&copy.v, value);
    callArgs[0] = name.v;
    callArgs[1] = copy.v;
    HeldValue answer;
    const int status = g_JSONReadCallback.filter == filter && g_JSONReadCallback.callback
                           ? g_JSONReadCallback.callback->Call(&answer.v, 2, callArgs)
                           : Method_Call(g_GlobalObject, g_GlobalObject, &answer.v, 2, callArgs, filter);
    if (status == 1)
        return; // no method object: nothing was called
    RValue_Assign(value, &answer.v);
}

RValue MarkedId(int32_t id, uint32_t mark) {
    RValue v = RValue_Real(double(id));
    v.kind |= mark;
    return v;
}

// Member names to variable ids for the members of one parse: a document repeats the same few names in every
// record, and a hit costs a length test and a compare in place of a hash lookup in the variable table. Entries
// hold the table's own copy of the name, which lives as long as the table; a miss asks Variable_GetId (which adds
// the name, as setting the member by name does) and replaces the entry.
class MemberIdCache {
  public:
    int32_t Id(const char* name) {
        // FNV-1a over the bytes, measuring the length on the way.
        uint32_t hash = 2166136261u;
        size_t length = 0;
        for (; name[length] != '\0'; ++length)
            hash = (hash ^ static_cast<unsigned char>(name[length])) * 16777619u;
        Entry& e = entries_[(hash ^ (hash >> 16)) % kEntries];
        if (e.name != nullptr && e.length == length && std::memcmp(e.name, name, length) == 0)
            return e.id;
        const int32_t id = Variable_GetId(name);
        e = {id >= 0 ? Variable_GetName(id) : nullptr, length, id};
        // The table's text is the name itself; anything else (an unknown id) is never a hit.
        if (e.name != nullptr && std::strcmp(e.name, name) != 0)
            e.name = nullptr;
        return id;
    }

  private:
    static constexpr size_t kEntries = 128;
    struct Entry {
        const char* name;
        size_t length;
        int32_t id;
    };
    Entry entries_[kEntries] = {};
};

// The cache of the outermost conversion running on this thread; nested conversions (a read filter parsing more
// text) share it.
thread_local MemberIdCache* t_memberIds = nullptr;

// Whether RunReadFilter calls a filter: only then do elements need their index as text.
bool ReadFilterRuns() { return g_JSONReadFilter != nullptr && RValue_IsCallable(g_JSONReadFilter); }

} // namespace

json_object* JSON_Tokenise(const char* text, int* error, size_t* end) {
    *end = 0;
    const size_t n = std::strlen(text);
    if (n >= size_t(std::numeric_limits<int>::max())) {
        *error = json_tokener_error_size;
        return nullptr;
    }
    json_tokener* tok = json_tokener_new_ex(kJSONMaxDepth);
    if (tok == nullptr) {
        *error = json_tokener_error_size;
        return nullptr;
    }
    // The terminating NUL is part of the input: it ends a number or a literal at the end of the text.
    json_object* tree = json_tokener_parse_ex(tok, text, int(n + 1));
    *error = int(json_tokener_get_error(tok));
    // The tokener may have consumed the terminating NUL too: the value then ends at the end of the text.
    *end = std::min(json_tokener_get_parse_end(tok), n);
    json_tokener_free(tok);
    if (*error != json_tokener_success) {
        json_object_put(tree);
        return nullptr;
    }
    return tree;
}

bool JSON_ParseText(RValue* result, const char* text) {
    RValue_SetUndefined(result);
    if (text == nullptr)
        return true;
    int error;
    size_t end;
    JsonObjectPtr tree(JSON_Tokenise(text, &error, &end));
    if (!tree) {
        if (error == json_tokener_success)
            return true; // the text null
        g_JSONLastError = json_tokener_error_desc(json_tokener_error(error));
        return false;
    }
    size_t p = end;
    while (text[p] != '\0' && std::isspace(static_cast<unsigned char>(text[p])))
        ++p;
    if (g_JSONStrict && text[p] != '\0') {
        g_JSONLastError = kExtraText;
        return false;
    }
    JSON_ObjectToValue(result, "", tree.get());
    return true;
}

namespace {

// The text is at most 128 levels deep, but a read filter may parse more text at every level: the levels of all of
// them count together.
void RaiseTooDeep() { Error_Raise("json_parse : value nested more than %d levels deep", kValueNestingLimit); }

} // namespace

namespace {

void ObjectToValue(RValue* result, const char* key, json_object* tree) {
    if (g_ExceptionPending)
        return;
    RValue_SetUndefined(result);
    switch (json_object_get_type(tree)) {
    case json_type_null:
        break;
    case json_type_boolean:
        *result = RValue_Bool(json_object_get_boolean(tree) != 0);
        break;
    case json_type_double:
        *result = RValue_Real(json_object_get_double(tree));
        break;
    case json_type_int:
        IntegerValue(result, json_object_get_int64(tree));
        break;
    case json_type_string:
        StringValue(result, tree, g_JSONKeepMarkers == 0);
        break;
    case json_type_object: {
        ValueNestingScope level;
        if (level.TooDeep())
            return RaiseTooDeep();
        ScriptObject* object = Object_InitStruct(result);
        object->className = kClassName;
        HeldValue member;
        json_object_object_foreach(tree, name, child) {
            ObjectToValue(&member.v, name, child);
            if (g_ExceptionPending)
                return;
            // As SetValue by name: the slot of the name's id, holding the value with the default flags.
            if (RValue* slot = object->SetValueById(t_memberIds->Id(name), &member.v))
                slot->flags = kRValueFlagsDefault;
        }
        break;
    }
    case json_type_array: {
        ValueNestingScope level;
        if (level.TooDeep())
            return RaiseTooDeep();
        const size_t n = json_object_array_length(tree);
        ScriptArray* array = ScriptArray_CreateLength(int32_t(n));
        RValue_SetArray(result, array);
        if (array == nullptr || size_t(array->length) != n)
            break;
        array->ownerStamp = ArrayOwner_Current;
        HeldValue element;
        char index[24] = "";
        // The index is the key a filter receives; with no filter there is no need to write it.
        const bool named = ReadFilterRuns();
        // From the last element to the first, each under its index.
        for (size_t i = n; i-- > 0;) {
            if (named)
                std::snprintf(index, sizeof index, "%zu", i);
            ObjectToValue(&element.v, index, json_object_array_get_idx(tree, i));
            if (g_ExceptionPending)
                return;
            // The filter may have run script code; the array is reachable by nothing else, so its length stands.
            GCContainerScope container(array->owner);
            RValue_Assign(&array->items[i], &element.v);
        }
        break;
    }
    }
    RunReadFilter(result, key);
}

} // namespace

void JSON_ObjectToValue(RValue* result, const char* key, json_object* tree) {
    if (t_memberIds != nullptr)
        return ObjectToValue(result, key, tree);
    MemberIdCache ids;
    SavedSlot<MemberIdCache*> current(t_memberIds, &ids);
    ObjectToValue(result, key, tree);
}

void JSON_ParseRefMarker(RValue* result, const char* text) {
    RValue_SetUndefined(result);
    const char* open = std::strchr(text + 5, '(');
    if (open == nullptr)
        return;
    const std::string typeName(text + 5, size_t(open - (text + 5)));
    const char* close = std::strchr(open + 1, ')');
    const std::string argument = close ? std::string(open + 1, size_t(close - open - 1)) : std::string(open + 1);
    const uint32_t code = RefType_FromName(typeName.c_str());
    switch (code & 0xFF000000u) {
    case kRefTypeAssetFamily: {
        int32_t kind = -1;
        const int32_t index = Asset_FindByName(argument.c_str(), &kind);
        const bool found = index >= 0 && uint32_t(kind) == (code & 0xFFFFFFu) && Ref_IsValid(code, index);
        *result = RValue_Ref(RefHandle_Make(code, uint32_t(found ? index : -1)));
        return;
    }
    case 0x2000000u:
    case 0x4000000u:
    case 0x8000000u: {
        const int32_t index = std::atoi(argument.c_str());
        int32_t stored = index;
        if (!Ref_IsValid(code, index))
            stored = code == REF_Instance ? -4 : -1;
        *result = RValue_Ref(RefHandle_Make(code, uint32_t(stored)));
        return;
    }
    default:
        return;
    }
}

void JSON_ScalarToMapValue(RValue* out, json_object* leaf) {
    switch (json_object_get_type(leaf)) {
    case json_type_boolean:
        *out = RValue_Real(json_object_get_boolean(leaf) ? 1.0 : 0.0);
        return;
    case json_type_double:
        *out = RValue_Real(json_object_get_double(leaf));
        return;
    case json_type_int:
        IntegerValue(out, json_object_get_int64(leaf));
        return;
    case json_type_string:
        StringValue(out, leaf, true);
        return;
    default:
        *out = RValue_Undefined();
        return;
    }
}

// A member or element as a map or list value: nested objects and arrays become nested structures.
static void MapValueOf(RValue* out, json_object* child) {
    switch (json_object_get_type(child)) {
    case json_type_object:
        *out = MarkedId(JSON_ObjectToMap(child), kDSMarkMap);
        return;
    case json_type_array:
        *out = MarkedId(JSON_ArrayToList(child, nullptr), kDSMarkList);
        return;
    default:
        JSON_ScalarToMapValue(out, child);
        return;
    }
}

void JSON_FillMapFromObject(DSMap* map, json_object* tree) {
    json_object_object_foreach(tree, name, child) {
        HeldValue key, value;
        RValue_SetStringN(&key.v, name, uint32_t(std::strlen(name)));
        MapValueOf(&value.v, child);
        map->Add(&key.v, &value.v);
    }
}

void JSON_FillListFromArray(DSList* list, json_object* tree) {
    const size_t n = json_object_array_length(tree);
    for (size_t i = 0; i < n; ++i) {
        HeldValue value;
        MapValueOf(&value.v, json_object_array_get_idx(tree, i));
        list->Add(&value.v);
    }
}

int32_t JSON_ObjectToMap(json_object* tree) {
    DSLockGuard lock(DS_Lock());
    DSMap* map = new DSMap();
    JSON_FillMapFromObject(map, tree);
    const int32_t id = DSMap_AllocIndex();
    if (id < 0) {
        delete map;
        return -1;
    }
    DSMap_Store(id, map);
    return id;
}

int32_t JSON_ArrayToList(json_object* parent, const char* key) {
    json_object* source = parent;
    if (key != nullptr && !json_object_object_get_ex(parent, key, &source))
        return -1;
    DSLockGuard lock(DS_Lock());
    DSList* list = new DSList();
    if (json_object_get_type(source) == json_type_array)
        JSON_FillListFromArray(list, source);
    const int32_t id = DSList_AllocIndex();
    if (id < 0) {
        delete list;
        return -1;
    }
    g_DSListPool.slots[id] = list;
    return id;
}

int32_t JSON_DecodeToMap(const char* text) {
    if (text == nullptr)
        return -1;
    int error;
    size_t end;
    JsonObjectPtr tree(JSON_Tokenise(text, &error, &end));
    if (!tree || json_object_get_type(tree.get()) != json_type_object)
        return -1;
    return JSON_ObjectToMap(tree.get());
}
