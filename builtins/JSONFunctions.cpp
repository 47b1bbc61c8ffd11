/*
 * Converts between JSON text and script data through a json-c tree, which a JsonObjectPtr owns
 * until the built-in returns. One pair of built-ins works on data-structure maps, the other on
 * script values. Filters, the marker switch and the writer's name reach the converters through
 * globals, each installed by a SavedSlot, so a nested call made from a filter gives the outer call
 * its settings back.
 */
#include "builtins/JSONFunctions.h"

#include <json-c/json.h>

#include <cstring>
#include <optional>

#include "script/BuiltinAdd.h"
#include "builtins/JSON.h"
#include "builtins/JSONRead.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptCallback.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"

namespace {

int PrintFlags(bool pretty) {
    return pretty ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN;
}

} // namespace

void F_JsonEncode(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Set before any early return, so a handle with no map still gives a string.
    RValue_SetStringN(&result, "", 0);
    const int32_t handle = Arg_GetInt32(args, 0);
    const bool pretty = argc > 1 && Arg_GetBool(args, 1);
    // JSON_MapToObject takes no lock itself; this one covers the lookup too, so the map found
    // stays valid while it is converted.
    DSLockGuard lock(DS_Lock());
    DSMap* map = DSMap_Get(handle);
    if (map == nullptr)
        return;
    SavedSlot<const char*> name(g_JSONWriterName, "json_encode");
    JsonObjectPtr tree(JSON_MapToObject(map));
    if (g_ExceptionPending)
        return;
    // The text belongs to the tree, so the tree must outlive the copy into the result.
    const char* text = json_object_to_json_string_ext(tree.get(), PrintFlags(pretty));
    RValue_SetString(&result, text ? text : "");
}

void F_JsonDecode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    JsonObjectPtr root;
    const RValue* arg = &args[0];
    const char* text = RValue_GetKind(arg) == RVK_String && arg->str ? arg->str->text : nullptr;
    if (text != nullptr) {
        // Text after the value is ignored here whatever the strict switch says.
        int error;
        size_t end;
        json_object* tree = JSON_Tokenise(text, &error, &end);
        if (tree != nullptr && json_object_get_type(tree) == json_type_object) {
            root.reset(tree);
        } else {
            // Any other root, or the whole text when it does not parse, is kept under "default".
            root.reset(json_object_new_object());
            // A null tree with no error is the text null, which stays null under "default"; only
            // an error puts the text there.
            json_object* value = tree;
            if (tree == nullptr && error != json_tokener_success)
                value = json_object_new_string(text);
            json_object_object_add(root.get(), "default", value);
        }
    } else {
        const double number = Arg_GetReal(args, 0);
        root.reset(json_object_new_object());
        json_object_object_add(root.get(), "default", json_object_new_double(number));
    }
    // With no free map index the id is -1, and the result is still a map reference.
    const int32_t id = root ? JSON_ObjectToMap(root.get()) : -1;
    result = RValue_Ref(RefHandle_Make(REF_DsMap, uint32_t(id)));
}

void F_JsonStringify(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) {
        Error_Raise("json_stringify expects a parameter");
        return;
    }
    const bool pretty = argc > 1 && Arg_GetBool(args, 1);
    JsonObjectPtr tree;
    {
        // Without a filter argument the slot becomes null, so an outer call's filter does not run
        // here.
        SavedSlot<RValue*> filter(g_JSONWriteFilter, argc > 2 ? &args[2] : nullptr);
        // Declared before the slot that points to it: the slot is restored first, then the
        // callback is destroyed.
        std::optional<ScriptCallback> callback;
        if (argc > 2)
            callback.emplace(g_GlobalObject, g_GlobalObject, &args[2]);
        SavedSlot<JSONFilterCallback> call(g_JSONWriteCallback, {argc > 2 ? &args[2] : nullptr,
                                                                 callback ? &*callback : nullptr});
        SavedSlot<const char*> name(g_JSONWriterName, "json_stringify");
        tree.reset(JSON_ValueToObject(nullptr, &args[0]));
    }
    if (g_ExceptionPending)
        return;
    // A null tree is JSON null, as for undefined.
    const char* text = tree ? json_object_to_json_string_ext(tree.get(), PrintFlags(pretty)) : "null";
    RValue_SetString(&result, text ? text : "null");
}

void F_JsonParse(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1 || RValue_GetKind(&args[0]) != RVK_String) {
        Error_Raise("json_parse : expects a string argument");
        return;
    }
    // An undefined filter counts as none, which lets a caller pass only the third argument.
    RValue* filterValue = argc >= 2 && RValue_GetKind(&args[1]) != RVK_Undefined ? &args[1] : nullptr;
    // When set, "@@nan$$" stays a string instead of becoming NaN.
    const uint8_t keep = argc > 2 && Arg_GetBool(args, 2) ? 1 : 0;
    bool parsed;
    {
        SavedSlot<RValue*> filter(g_JSONReadFilter, filterValue);
        std::optional<ScriptCallback> callback;
        if (filterValue)
            callback.emplace(g_GlobalObject, g_GlobalObject, filterValue);
        SavedSlot<JSONFilterCallback> call(g_JSONReadCallback, {filterValue, callback ? &*callback : nullptr});
        SavedSlot<uint8_t> markers(g_JSONKeepMarkers, keep);
        parsed = JSON_ParseText(&result, ScriptString_Text(args[0].str));
    }
    // False means the text was refused; an exception during conversion returns true and gets no
    // second error.
    if (!parsed)
        Error_Raise("JSON parse error : %s", g_JSONLastError);
}

void InitJSONFunctions() {
    Builtin_Add<F_JsonEncode, 2>("json_encode", -1);
    Builtin_Add<F_JsonDecode, 1>("json_decode");
    Builtin_Add<F_JsonStringify, 3>("json_stringify", -1);
    // Registered with one argument; reads a filter and a keep-markers flag when they are passed.
    Builtin_Add<F_JsonParse, 3>("json_parse", 1);
}
