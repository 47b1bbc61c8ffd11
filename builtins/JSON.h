#pragma once
// Script values to JSON trees of json-c: the one JSON form of the system, with marker strings for the values
// JSON has no form for ("@@nan$$", "@@infinity$$", "@@-infinity$$", "@i64@<hex>$i64$", "@ref <type>(<name>)").
//
//   JsonObjectPtr tree(JSON_ValueToObject(nullptr, &value));
//   const char* text = json_object_to_json_string_ext(tree.get(), JSON_C_TO_STRING_PLAIN);
#include <memory>

struct json_object;
struct RValue;
class ScriptCallback;
class DSMap;

// The value holding the current write filter (a method called for every value written), or null.
extern RValue* g_JSONWriteFilter;
// A filter value prepared for its many calls (script/ScriptCallback.h) while the built-in that installed it runs: a
// filter is called through the callback when it is the value the callback was made for, else as a method value.
struct JSONFilterCallback {
    const RValue* filter = nullptr;
    ScriptCallback* callback = nullptr;
};
extern JSONFilterCallback g_JSONWriteCallback;
// The built-in whose conversion is running, named by the writer's errors; null outside the built-ins.
extern const char* g_JSONWriterName;

// A new JSON tree for the value (null for JSON null); key is what the write filter receives for the value (the
// empty string when null). Holds the data-structure lock for the whole conversion. Containers nested deeper than
// kValueNestingLimit raise "<writer> : value nested more than <limit> levels deep", the writer being
// g_JSONWriterName (json-c prints and frees its trees by recursion too, so no deeper tree is built).
json_object* JSON_ValueToObject(const char* key, RValue* value);
// A new JSON object with one member per map entry (keys as text). Takes no lock: callers hold the
// data-structure lock.
json_object* JSON_MapToObject(DSMap* map);

// Owns a JSON tree (released with json_object_put).
struct JsonObjectRelease {
    void operator()(json_object* tree) const;
};
using JsonObjectPtr = std::unique_ptr<json_object, JsonObjectRelease>;

// Installs a filter slot, flag or name for one call and gives the saved contents back when the call ends, also
// when it ends with an error.
template <typename T> struct SavedSlot {
    T& slot;
    T saved;
    SavedSlot(T& s, T value) : slot(s), saved(s) { slot = value; }
    ~SavedSlot() { slot = saved; }
    SavedSlot(const SavedSlot&) = delete;
    SavedSlot& operator=(const SavedSlot&) = delete;
};
