/*
 * Builds filter and effect definitions from JSON or from a name alone, and keeps them in one cache
 * keyed by name that owns them. A request goes through EffectInfo_Get, which tries the cache, then
 * a global variable with the "_info" suffix, then the naming rules. The chunk reader fills the
 * same cache at load, so a definition from the game file is found before the variable is looked
 * at. Both JSON paths run EffectInfo_Parse, which converts members through script values so that
 * they follow the script argument rules. Pointers handed out are borrowed from the cache.
 */
#include "particles/EffectInfo.h"

#include <json-c/json.h>

#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "core/ConsoleOutput.h"
#include "datafile/GameData.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ObjectModel.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/Variable.h"

namespace {

// A function-local static is built on first use, so the map exists however early the first caller
// runs. The unique_ptr keeps a definition at a fixed address while other names are added.
std::map<std::string, std::unique_ptr<EffectInfo>>& Cache() {
    static std::map<std::string, std::unique_ptr<EffectInfo>> cache;
    return cache;
}

// A member that is present but JSON null also yields a null pointer, so callers treat "min": null
// just like a missing "min". The result is borrowed from obj and must not be released.
json_object* Key(json_object* obj, const char* key) {
    json_object* v = nullptr;
    return json_object_object_get_ex(obj, key, &v) ? v : nullptr;
}

// A JSON value as a script value, the way the JSON reader makes one; arrays and objects are made empty, since
// only their kind is read here.
struct ScriptValue {
    RValue v = RValue_Undefined();
    explicit ScriptValue(json_object* j) {
        switch (json_object_get_type(j)) {
            case json_type_boolean: v = RValue_Bool(json_object_get_boolean(j) != 0); break;
            case json_type_double: v = RValue_Real(json_object_get_double(j)); break;
            case json_type_int: {
                const int64_t i = json_object_get_int64(j);
                // Integers of 32-bit size become reals and larger ones stay 64-bit: 2147483647
                // turns into a real, 2147483648 into an int64. The lower bound is -2147483647, so
                // -2147483648 is an int64 too.
                v = i >= -2147483647 && i <= 2147483647 ? RValue_Real(double(i)) : RValue_Int64(i);
                break;
            }
            case json_type_string: RValue_InitString(&v, json_object_get_string(j)); break;
            case json_type_array: RValue_SetArray(&v, ScriptArray_Create()); break;
            case json_type_object: Object_InitStruct(&v); break;
            // JSON null keeps the undefined value set above. A null array element arrives here as
            // a null pointer, which json-c reports as json_type_null.
            default: break;
        }
    }
    ~ScriptValue() { RValue_Free(&v); }
    ScriptValue(const ScriptValue&) = delete;
    ScriptValue& operator=(const ScriptValue&) = delete;
};

// The values of a definition read through the argument accessors: a value that an accessor refuses raises its
// type error.
std::string ReadString(json_object* j) {
    ScriptValue s(j);
    // The returned std::string is built before s is destroyed, so the text outlives the script
    // value it was read from.
    return Arg_GetString(&s.v, 0);
}
float ReadFloat(json_object* j) {
    ScriptValue s(j);
    return Arg_GetFloat(&s.v, 0);
}
int32_t ReadInt(json_object* j) {
    ScriptValue s(j);
    return Arg_GetInt32(&s.v, 0);
}
bool ReadBool(json_object* j) {
    ScriptValue s(j);
    return Arg_GetBool(&s.v, 0);
}

// Leaves *out untouched and returns false when the member is missing or null, which lets callers
// use the result directly as a "has" flag.
bool StringOf(json_object* obj, const char* key, std::string* out) {
    json_object* v = Key(obj, key);
    if (!v) return false;
    *out = ReadString(v);
    return true;
}

// One value converted by the parameter's type.
EffectParamValue Convert(json_object* v, uint32_t type) {
    EffectParamValue out;
    switch (type) {
        case kEffectParam_Float: out.f = ReadFloat(v); break;
        case kEffectParam_Int: out.i = ReadInt(v); break;
        case kEffectParam_Bool: out.i = ReadBool(v) ? 1 : 0; break;
        case kEffectParam_Sampler:
            out.text = ReadString(v);
            out.hasText = true;
            break;
        default: break;
    }
    return out;
}

// Fills count entries from an array (the first min(count, length) converted, the rest zero); convert false keeps
// every entry zero (bounds of bool and sampler parameters).
void FromArray(std::vector<EffectParamValue>* out, json_object* array, int32_t count, uint32_t type, bool convert) {
    // Sizing to count first makes the result independent of the array's length: with count 4, [1,
    // 0.5] gives 1, 0.5, 0, 0, and a fifth element would be ignored.
    out->assign(size_t(count), EffectParamValue{});
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n && i < size_t(count); ++i)
        if (convert) (*out)[i] = Convert(json_object_array_get_idx(array, i), type);
}

// Fills one parameter in dependency order: type, elements and arraysize come first, because
// Count() and the conversion of defaults and bounds rely on them. The effect name is used only for
// the console message.
void ParseParam(EffectParamInfo* p, json_object* item, const std::string& effect) {
    p->hasName = StringOf(item, "name", &p->name);
    StringOf(item, "displayname", &p->displayName);
    if (json_object* m = Key(item, "convertValueToTimeModulated")) p->convertValueToTimeModulated = ReadFloat(m);
    std::string type;
    // The match is exact and case-sensitive. Other text leaves the type at none, and Count() then
    // gives 0, so no value arrays are made.
    if (StringOf(item, "type", &type)) {
        if (type == "float") p->type = kEffectParam_Float;
        else if (type == "int") p->type = kEffectParam_Int;
        else if (type == "bool") p->type = kEffectParam_Bool;
        else if (type == "sampler") p->type = kEffectParam_Sampler;
    }
    if (json_object* e = Key(item, "elements")) p->elements = ReadInt(e);
    if (json_object* a = Key(item, "arraysize")) p->arraySize = ReadInt(a);
    std::string options;
    if (p->type == kEffectParam_Sampler && StringOf(item, "options", &options)) {
        size_t start = 0;
        // For "repeat|filter" the first pass takes characters 0 to 5 and moves start to 7; the
        // second finds no bar, takes the rest and sets start to 14, past the size of 13, which
        // ends the loop. Tokens are compared whole, so a space beside the bar prevents a match.
        while (start <= options.size()) {
            size_t bar = options.find('|', start);
            if (bar == std::string::npos) bar = options.size();
            const std::string token = options.substr(start, bar - start);
            if (token == "repeat") p->repeat = 1;
            if (token == "filter") p->filter = 1;
            start = bar + 1;
        }
    }
    const int32_t count = p->Count();
    if (count <= 0) {
        // Unrecognised type, or no values: no value arrays. A count too large for any shader is named, since its
        // arrays are left out rather than made.
        if (p->type != kEffectParam_None && int64_t(p->elements) * (p->arraySize ? p->arraySize : 1) > 0)
            g_DebugConsole.Output("Parameter %s of filter/effect %s has too many values\n", p->name.c_str(),
                                  effect.c_str());
        return;
    }
    // Only a parameter with one element and no array size accepts a bare value. With elements 1
    // and arraysize 1 the count is also 1, but its values must still be written as an array.
    const bool scalar = p->elements == 1 && p->arraySize == 0;
    json_object* defaults = Key(item, "defaults");
    json_object* single = Key(item, "default");
    // An array in "defaults" wins over an array in "default"; a bare value comes last and prefers
    // "default". A bare value for a parameter of several elements is ignored and hasDefaults stays
    // false, so no default is put on the host.
    if (defaults && json_object_is_type(defaults, json_type_array)) {
        FromArray(&p->defaults, defaults, count, p->type, true);
        p->hasDefaults = true;
    } else if (single && json_object_is_type(single, json_type_array)) {
        FromArray(&p->defaults, single, count, p->type, true);
        p->hasDefaults = true;
    } else if (scalar && (single || defaults)) {
        p->defaults.assign(1, Convert(single ? single : defaults, p->type));
        p->hasDefaults = true;
    }
    const bool numeric = p->type == kEffectParam_Float || p->type == kEffectParam_Int;
    // The tuples carry pointers to the parameter's fields, so one loop body fills both bounds. For
    // bool and sampler parameters the flag is still set, but the entries stay zero because numeric
    // is false.
    for (auto [key, values, has] : {std::make_tuple("min", &p->min, &p->hasMin), std::make_tuple("max", &p->max, &p->hasMax)}) {
        json_object* v = Key(item, key);
        if (!v) continue;
        if (json_object_is_type(v, json_type_array)) {
            FromArray(values, v, count, p->type, numeric);
            *has = true;
        } else if (scalar) {
            values->assign(1, numeric ? Convert(v, p->type) : EffectParamValue{});
            *has = true;
        }
    }
}

}  // namespace

int32_t EffectParamInfo::Count() const {
    if (type == kEffectParam_None) return 0;
    // The product is formed in 64 bits because two 32-bit factors can exceed 32 bits: 65536 x
    // 65536 would wrap to 0 in 32 bits, while here it is compared with the limit properly.
    // Elements 4 with arraySize 0 gives 4, with arraySize 2 gives 8.
    const int64_t n = int64_t(elements) * (arraySize != 0 ? arraySize : 1);
    return n > 0 && n <= kEffectParamMaxValues ? int32_t(n) : 0;
}

void EffectInfo_Parse(EffectInfo* info, const char* json) {
    json_tokener* tok = json_tokener_new();
    json_object* root = json ? json_tokener_parse_ex(tok, json, int(std::strlen(json))) : nullptr;
    const bool ok = root && json_tokener_get_error(tok) == json_tokener_success;
    // The parsed tree does not belong to the tokener, so the tokener can go before the result is
    // examined.
    json_tokener_free(tok);
    if (!ok) {
        // Released before the raise, since an error that is thrown would not come back to do it.
        if (root) json_object_put(root);
        Error_Raise("JSON parse error");
        return;
    }
    // Releases the tree on every way out, including a type error thrown by one of the readers
    // below. Values obtained through Key are borrowed from this tree and end with it.
    struct Release {
        json_object* o;
        ~Release() { json_object_put(o); }
    } release{root};
    if (!json_object_is_type(root, json_type_object)) return;
    info->hasName = StringOf(root, "name", &info->name);
    StringOf(root, "displayname", &info->displayName);
    std::string type;
    if (StringOf(root, "type", &type)) {
        if (type == "filter") info->type = kFXKind_Filter;
        else if (type == "effect") info->type = kFXKind_Effect;
    }
    // The name has to be read before this point, because anything other than an effect, an
    // unrecognised type included, derives its shader from it: "_filter_tint" gives
    // "_filter_tint_shader". An effect without "scriptname" keeps hasImplName false, and
    // MakeEffectHost then refuses it.
    if (info->type == kFXKind_Effect) {
        info->hasImplName = StringOf(root, "scriptname", &info->implName);
    } else {
        info->implName = info->name + "_shader";
        info->hasImplName = true;
    }
    json_object* params = Key(root, "parameters");
    if (!params || !json_object_is_type(params, json_type_array)) return;
    const size_t n = json_object_array_length(params);
    for (size_t i = 0; i < n; ++i) {
        json_object* item = json_object_array_get_idx(params, i);
        if (!item || !json_object_is_type(item, json_type_object)) {
            g_DebugConsole.Output("Malformed parameter in filter/effect %s\n", info->name.c_str());
            continue;
        }
        // The entry is added first and filled in place. The reference stays valid because
        // ParseParam does not add to info->params.
        info->params.emplace_back();
        ParseParam(&info->params.back(), item, info->name);
    }
}

EffectInfo* EffectInfo_Find(const char* name) {
    if (!name) return nullptr;
    auto it = Cache().find(name);
    return it == Cache().end() ? nullptr : it->second.get();
}

// The cache takes ownership of info, so the caller must not delete it. A null name is filed under
// the empty string, the key EffectInfo_Get also uses for null.
void EffectInfo_Insert(const char* name, EffectInfo* info) { Cache()[name ? name : ""].reset(info); }

EffectInfo* EffectInfo_Get(const char* name) {
    if (!name) name = "";
    if (EffectInfo* found = EffectInfo_Find(name)) return found;
    const std::string infoName = std::string(name) + "_info";
    const int32_t id = Variable_FindId(infoName.c_str());
    RValue* slot = id >= 0 ? Variable_GlobalSlot(id, false) : nullptr;
    // An unset or undefined variable counts as no definition and falls through to the naming
    // rules.
    if (slot && !RValue_IsUnset(slot) && RValue_GetKind(slot) != RVK_Undefined) {
        const char* text = Value_GetStringOrEmpty(slot);
        g_DebugConsole.Output("Info string found for filter/effect \"%s\":\n%s\n", name, text);
        // Cached before it is parsed: text that does not parse raises its error (which may be thrown) and leaves
        // the empty definition cached, so the variable is read once either way.
        auto* info = new EffectInfo();
        EffectInfo_Insert(name, info);
        EffectInfo_Parse(info, text);
        return info;
    }
    // Only the name is known here, so the definition has no parameters, and FXStruct_GetParameter
    // and FXStruct_SetParameter will refuse any name for it.
    auto* info = new EffectInfo();
    info->name = info->displayName = name;
    info->hasName = true;
    // The lengths cover the whole prefix, underscores included. "_effect_wave" becomes an effect
    // whose script has that same name; "_filter_tint" and any name without an effect prefix become
    // filters whose shader name ends in "_shader".
    if (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "_effect_", 8) == 0) {
        info->type = kFXKind_Effect;
        info->implName = name;
    } else {
        info->type = kFXKind_Filter;
        info->implName = std::string(name) + "_shader";
    }
    info->hasImplName = true;
    EffectInfo_Insert(name, info);
    return info;
}

int32_t EffectInfo_CacheCount() { return int32_t(Cache().size()); }
// Deletes the definitions themselves. FXStruct::info points at them without owning them, so no FX
// object may read its info after this.
void EffectInfo_ClearCache() { Cache().clear(); }

bool EffectInfo_LoadChunk(const ChunkView& c) {
    uint32_t n = 0;
    if (!GameData_ChunkU32(c, 4, &n, "definition count")) return false;
    if (int32_t(n) <= 0) return true;
    // The offset table starts 8 bytes into the chunk with 4 bytes per definition, so 3 definitions
    // need 20 bytes. The sum is done in 64 bits so that a huge count cannot wrap and pass.
    if (uint64_t(n) * 4 + 8 > c.size) {
        GameData_Fail("FEDS: %u definitions do not fit the chunk", n);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // Table entries are offsets from the start of the file, not of the chunk, and zero marks
        // an empty place. An entry leads to two 32-bit offsets, the name and then the JSON text.
        const uint32_t entry = GameData_U32(c.data + 8 + 4ull * i);
        if (entry == 0) continue;
        if (!GameData_InFile(entry, 8)) {
            GameData_Fail("FEDS: definition %u lies outside the file", i);
            // Definitions inserted by earlier passes stay cached when the load fails here.
            return false;
        }
        const uint8_t* e = g_GameFile.base + entry;
        const char* name = nullptr;
        const char* json = nullptr;
        if (!GameData_Name(GameData_U32(e), &name, "FEDS definition name")) return false;
        if (!GameData_Name(GameData_U32(e + 4), &json, "FEDS definition text")) return false;
        if (!name) continue;  // a definition without a name can never be asked for
        auto* info = new EffectInfo();
        if (json) {
            // The load is no place for a script error: a definition that does not parse stays empty and is named.
            ErrorSuppressScope quiet;
            EffectInfo_Parse(info, json);
            if (quiet.Raised()) g_DebugConsole.Output("FEDS: definition \"%s\": JSON parse error\n", name);
        }
        // Inserted even when there is no text or it did not parse, so the name resolves to this
        // definition and EffectInfo_Get does not go on to the variable or the naming rules. A
        // later entry with the same name replaces this one.
        EffectInfo_Insert(name, info);
    }
    return true;
}

void EffectInfo_RegisterChunk() { GameData_RegisterChunk("FEDS", EffectInfo_LoadChunk); }
