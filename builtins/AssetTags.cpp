// Asset tags. Every tag text is interned once in the tag-name map, so tag lists compare texts by identity; the
// texts of the TAGS chunk are interned where they lie in the loaded file, texts added by scripts as copies.
#include "builtins/AssetTags.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "builtins/Asset.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "core/NameMap.h"
#include "datafile/GameData.h"
#include "instances/CHashMap.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"

namespace {

// The state behind all tag calls. In names, the key and the value of an entry are the same
// pointer, the one interned copy of that text. The lists in assets are held by raw pointer and
// belong to this state; AssetTags_Clear deletes them.
struct TagState {
    NameMap<const char*> names{8};
    IntHashMap<AssetTagList*> assets{8};
    std::vector<char*> owned; // the copies of texts added at run time
};
TagState* s_tags = nullptr;

TagState& Tags() {
    // Made on first use, so a lookup after AssetTags_Clear finds a new, empty state instead of a
    // null pointer.
    if (!s_tags)
        s_tags = new TagState();
    return *s_tags;
}

// The interned copy of a text: the known one, or with create set the text itself (from the file) or a copy.
const char* Intern(const char* text, bool create, bool copy) {
    if (!text)
        return nullptr;
    TagState& t = Tags();
    if (auto* e = t.names.Find(text))
        return e->value;
    // The empty text is never interned. Callers get null for it, just as for an unknown text when
    // create is off.
    if (!create || !*text)
        return nullptr;
    const char* kept = text;
    if (copy) {
        char* dup = MemoryManager::StrDup(text);
        t.owned.push_back(dup);
        kept = dup;
    }
    // The map keeps the pointer it is given, so the text has to outlive the entry: either it lies
    // in the loaded file or it is a copy listed in owned.
    t.names.Insert(kept, kept);
    return kept;
}

// Interns each text and drops those that give null, so the result can be shorter than the input.
// With create off nothing is added, and a text that no asset was ever tagged with simply falls
// out.
std::vector<const char*> Resolve(const std::vector<const char*>& texts, bool create) {
    std::vector<const char*> out;
    for (const char* text : texts)
        if (const char* kept = Intern(text, create, true))
            out.push_back(kept);
    return out;
}

// The map is keyed by int32_t, so the unsigned key is cast on the way in; AssetTags_GetAssetIds
// casts it back before splitting it.
AssetTagList* FindList(uint32_t key) {
    auto* e = Tags().assets.FindEntry(int32_t(key));
    return e ? e->value : nullptr;
}

// Find or create: an asset has at most one list, and the new list belongs to the map once it is
// inserted.
AssetTagList* MakeList(uint32_t key) {
    if (AssetTagList* l = FindList(key))
        return l;
    auto* l = new AssetTagList();
    Tags().assets.Insert(int32_t(key), l);
    return l;
}

// Compares pointers, not characters, so tag must come from Intern or Resolve. An equal text at
// another address would not be found.
bool Holds(const AssetTagList* l, const char* tag) {
    return std::find(l->tags.begin(), l->tags.end(), tag) != l->tags.end();
}

// ---- arguments ----

// The tags argument: a string, or the strings of an array (other items skipped); false with the console line.
bool TagArgs(RValue* args, int32_t i, const char* builtin, std::vector<const char*>* out) {
    const RValue& v = args[i];
    if (RValue_GetKind(&v) == RVK_String) {
        out->push_back(v.str && v.str->text ? v.str->text : "");
        return true;
    }
    if (RValue_GetKind(&v) == RVK_Array) {
        // An array without storage counts as invalid and is reported; an array with storage but
        // length 0 is accepted and yields no texts.
        if (!v.arr || !v.arr->items) {
            Console_Output(&g_DebugConsole, "%s: array parameter %d invalid\n", builtin, i + 1);
            return false;
        }
        for (int32_t k = 0; k < v.arr->length; ++k) {
            const RValue& item = v.arr->items[k];
            if (RValue_GetKind(&item) == RVK_String)
                out->push_back(item.str && item.str->text ? item.str->text : "");
        }
        return true;
    }
    Console_Output(&g_DebugConsole, "%s: parameter %d should be string or array of strings\n", builtin, i + 1);
    return false;
}

// What ResolveAsset found. An ok result can still have index -1, for a name or reference that
// matches no asset, so callers test both where a real asset is needed.
struct AssetArgument {
    bool ok = false; // false: an error was raised
    int32_t index = -1;
    int32_t kind = -1;
    uint32_t Key() const { return AssetTags_Key(index, kind); }
};

// The asset argument (argument 0) with the optional kind at kindAt; counts are checked against min..max.
AssetArgument ResolveAsset(RValue* args, int32_t argc, int32_t min, int32_t max, int32_t kindAt, const char* name) {
    AssetArgument a;
    if (argc < min || argc > max) {
        Error_Raise("%s() - wrong number of arguments", name);
        return a;
    }
    const uint32_t k = RValue_GetKind(&args[0]);
    // The kind is optional and comes last, so its presence follows from the count: with kindAt 2,
    // three arguments include it and two do not.
    const bool hasKind = argc > kindAt;
    if (k == RVK_String) {
        a.index = Asset_FindByName(Arg_GetString(args, 0), &a.kind);
    } else if (k == RVK_Ref) {
        a.index = Asset_KindFromRef(&args[0], &a.kind);
    } else {
        // A bare number does not say which table it indexes, so here the kind is required. Names
        // and references bring their own.
        if (!hasKind) {
            Error_Raise("%s() - asset type argument is required for numeric asset indexes", name);
            return a;
        }
        a.index = Arg_GetInt32(args, 0);
        a.kind = Arg_GetInt32(args, kindAt);
        a.ok = true;
        return a;
    }
    // For a name or reference the given kind is only a cross-check, and it is made only when an
    // asset was found. An unknown name therefore passes without an error and keeps index -1.
    if (a.index >= 0 && hasKind) {
        const int32_t given = Arg_GetInt32(args, kindAt);
        if (given != a.kind) {
            const char* assetName = Asset_GetName(a.index, a.kind);
            Error_Raise("%s() - asset '%s' is a %s, but optional asset type argument specified a %s", name,
                        assetName ? assetName : "", Asset_KindName(a.kind), Asset_KindName(given));
            return a;
        }
    }
    a.ok = true;
    return a;
}

// Shared body of the two tag queries. The result is set to 0 first, so each early return (a raised
// error, unusable tags, an asset without an entry) answers no.
void HasTags(RValue& result, RValue* args, int32_t argc, bool all, const char* name) {
    result = RValue_Real(0);
    const AssetArgument a = ResolveAsset(args, argc, 2, 3, 2, name);
    if (!a.ok)
        return;
    std::vector<const char*> texts;
    if (!TagArgs(args, 1, "asset_has_tag", &texts))
        return;
    const AssetTagList* l = FindList(a.Key());
    if (!l)
        return;
    const std::vector<const char*> resolved = Resolve(texts, false);
    bool answer;
    if (all) {
        // A text that was never interned is missing from resolved, so the size test turns it into
        // a no: asking for two texts of which one is unknown compares 1 with 2. An empty array
        // asks for nothing and gives true here, but false in the any_of branch.
        answer = resolved.size() == texts.size() &&
                 std::all_of(resolved.begin(), resolved.end(), [l](const char* t) { return Holds(l, t); });
    } else {
        answer = std::any_of(resolved.begin(), resolved.end(), [l](const char* t) { return Holds(l, t); });
    }
    result = RValue_Real(answer ? 1 : 0);
}

} // namespace

// ---- the chunk ----

void AssetTags_RegisterChunk() {
    GameData_RegisterChunk("TAGS", AssetTags_Load);
}

// Deletes the lists and the run-time copies before the state that records them. Every AssetTagList
// pointer handed out earlier is invalid afterwards.
void AssetTags_Clear() {
    if (!s_tags)
        return;
    s_tags->assets.ForEach([](const auto& e) { delete e.value; });
    for (char* p : s_tags->owned)
        MemoryManager::Free(p);
    delete s_tags;
    s_tags = nullptr;
}

// Chunk layout in 32-bit words: version, tag count, tag text offsets, asset count, asset record
// offsets. With 3 tags the asset count lies at 8 + 12 = 20 and the first record offset at 24. A
// record holds the asset key, its tag count and that many text offsets.
bool AssetTags_Load(const ChunkView& chunk) {
    AssetTags_Clear();
    uint32_t version = 0, tagCount = 0;
    if (!GameData_ChunkU32(chunk, 0, &version, "version"))
        return false;
    if (version != kTagsVersion) {
        Console_Output(&g_OutputConsole, "unknown TAGS_VERSION:%d expected:%d\n", int32_t(version),
                       int32_t(kTagsVersion));
        // True lets the load continue; the maps stay empty because they were cleared above.
        return true;
    }
    if (!GameData_ChunkU32(chunk, 4, &tagCount, "tag count"))
        return false;
    // The count is read as signed, so 0x80000000 and above mean no entries. The 64-bit type keeps
    // the offset sums below from wrapping.
    const uint64_t tags = int32_t(tagCount) < 1 ? 0 : tagCount;
    for (uint64_t i = 0; i < tags; ++i) {
        uint32_t at = 0;
        const char* text = nullptr;
        if (!GameData_ChunkU32(chunk, 8 + 4 * i, &at, "tag offset") || !GameData_Name(at, &text, "TAGS tag"))
            return false;
        // Interned without a copy: the map points into the file image, which must stay loaded as
        // long as the tags are in use.
        Intern(text, true, false);
    }
    uint32_t assetCount = 0;
    if (!GameData_ChunkU32(chunk, 8 + 4 * tags, &assetCount, "asset count"))
        return false;
    const uint64_t assets = int32_t(assetCount) < 1 ? 0 : assetCount;
    for (uint64_t i = 0; i < assets; ++i) {
        uint32_t record = 0;
        if (!GameData_ChunkU32(chunk, 12 + 4 * tags + 4 * i, &record, "asset record offset"))
            return false;
        // The first 8 bytes must be in the file before the key and count can be read; only then is
        // n known and the rest of the record checked.
        if (!GameData_InFile(record, 8)) {
            GameData_Fail("TAGS: asset record %llu at offset %u lies outside the file", (unsigned long long)i, record);
            return false;
        }
        const uint8_t* r = g_GameFile.base + record;
        const uint32_t key = GameData_U32(r);
        const int32_t n = int32_t(GameData_U32(r + 4));
        if (n > 0 && !GameData_InFile(uint64_t(record) + 8, 4ull * uint64_t(n))) {
            GameData_Fail("TAGS: the %d tags of asset record %llu do not fit the file", n, (unsigned long long)i);
            return false;
        }
        // Held by unique_ptr so that a bad text offset below can return without leaking the
        // half-filled list.
        auto list = std::make_unique<AssetTagList>();
        for (int32_t k = 0; k < n; ++k) {
            const char* text = nullptr;
            if (!GameData_Name(GameData_U32(r + 8 + 4 * size_t(k)), &text, "TAGS asset tag"))
                return false;
            if (const char* kept = Intern(text, true, false))
                list->tags.push_back(kept);
        }
        // When a key occurs twice, the later record replaces the tags of the earlier one. The old
        // list object stays in the map and the new one is freed at the end of the pass.
        if (AssetTagList* old = FindList(key)) {
            old->tags = std::move(list->tags);
        } else {
            Tags().assets.Insert(int32_t(key), list.release());
        }
    }
    return true;
}

const AssetTagList* AssetTags_Find(uint32_t key) {
    return FindList(key);
}

bool AssetTags_Add(int32_t index, int32_t kind, const std::vector<const char*>& texts) {
    if (index < 0)
        return false;
    // The entry is made before the texts are looked at, so it exists afterwards even if no text
    // was usable.
    AssetTagList* l = MakeList(AssetTags_Key(index, kind));
    const size_t before = l->tags.size();
    // Holds is asked again after each push, so a text given twice in one call is added once.
    for (const char* t : Resolve(texts, true))
        if (!Holds(l, t))
            l->tags.push_back(t);
    return l->tags.size() > before;
}

std::vector<std::pair<int32_t, int32_t>> AssetTags_GetAssetIds(const std::vector<const char*>& texts, int32_t kind) {
    std::vector<std::pair<int32_t, int32_t>> out;
    const std::vector<const char*> resolved = Resolve(texts, false);
    // If none of the texts is interned, no list can hold one, and the walk over the map is
    // skipped.
    if (resolved.empty())
        return out;
    Tags().assets.ForEach([&](const auto& e) {
        const uint32_t key = uint32_t(e.key);
        // Back to unsigned before the shift, so that the kind comes out without sign extension:
        // key 0x01000003 splits into kind 1 and index 3.
        const int32_t k = int32_t(key >> 24);
        if (kind != -1 && k != kind)
            return;
        if (std::any_of(resolved.begin(), resolved.end(), [&](const char* t) { return Holds(e.value, t); }))
            out.emplace_back(int32_t(key & 0xFFFFFFu), k);
    });
    return out;
}

// ---- built-ins ----

void F_TagGetAssetIds(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // An empty array is set first, so scripts still get an array when an error or unusable tags
    // end the call early.
    RValue_SetArray(&result, ScriptArray_Create());
    if (argc != 2) {
        Error_Raise("tag_get_asset_ids() - wrong number of arguments");
        return;
    }
    std::vector<const char*> texts;
    if (!TagArgs(args, 0, "tag_get_asset_ids", &texts))
        return;
    const int32_t kind = Arg_GetInt32(args, 1);
    const auto ids = AssetTags_GetAssetIds(texts, kind);
    ScriptArray* a = ScriptArray_CreateLength(int32_t(ids.size()));
    RValue_SetArray(&result, a);
    // The kind goes into the reference's type code: an asset of kind 1 gets 0x1000000 + 1 =
    // 0x1000001. With -1 each asset supplies its own kind.
    for (size_t i = 0; i < ids.size(); ++i)
        a->items[i] = RValue_Ref(
            RefHandle_Make(kAssetRefFamily + uint32_t(kind == -1 ? ids[i].second : kind), uint32_t(ids[i].first)));
}

void F_TagGetAssets(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetArray(&result, ScriptArray_Create());
    if (argc != 1) {
        Error_Raise("tag_get_assets() - wrong number of arguments");
        return;
    }
    std::vector<const char*> texts;
    if (!TagArgs(args, 0, "tag_get_assets", &texts))
        return;
    std::vector<const char*> names;
    // Assets that no longer resolve to a name are left out, so the array is sized from names and
    // not from the number of matches.
    for (const auto& [index, kind] : AssetTags_GetAssetIds(texts, -1))
        if (const char* name = Asset_GetName(index, kind))
            names.push_back(name);
    ScriptArray* a = ScriptArray_CreateLength(int32_t(names.size()));
    RValue_SetArray(&result, a);
    for (size_t i = 0; i < names.size(); ++i)
        RValue_SetString(&a->items[i], names[i]);
}

void F_AssetGetTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    RValue_SetArray(&result, ScriptArray_Create());
    const AssetArgument asset = ResolveAsset(args, argc, 1, 2, 1, "asset_get_tags");
    if (!asset.ok || asset.index < 0)
        return;
    const AssetTagList* l = FindList(asset.Key());
    if (!l || l->tags.empty())
        return;
    ScriptArray* a = ScriptArray_CreateLength(int32_t(l->tags.size()));
    RValue_SetArray(&result, a);
    for (size_t i = 0; i < l->tags.size(); ++i)
        RValue_SetString(&a->items[i], l->tags[i]);
}

void F_AssetAddTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    const AssetArgument asset = ResolveAsset(args, argc, 2, 3, 2, "asset_add_tags");
    if (!asset.ok)
        return;
    std::vector<const char*> texts;
    if (!TagArgs(args, 1, "asset_add_tags", &texts))
        return;
    result = RValue_Real(AssetTags_Add(asset.index, asset.kind, texts) ? 1 : 0);
}

void F_AssetRemoveTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    const AssetArgument asset = ResolveAsset(args, argc, 2, 3, 2, "asset_remove_tags");
    if (!asset.ok)
        return;
    std::vector<const char*> texts;
    if (!TagArgs(args, 1, "asset_remove_tags", &texts))
        return;
    // An unknown asset has no list to edit, so the answer stays 0 without an error.
    AssetTagList* l = asset.index >= 0 ? FindList(asset.Key()) : nullptr;
    if (!l)
        return;
    bool removed = false;
    for (const char* t : Resolve(texts, false)) {
        // Removes one occurrence per text by filling the gap from the end: taking a out of [a, b,
        // c] leaves [c, b]. Texts that the list lacks are skipped.
        auto it = std::find(l->tags.begin(), l->tags.end(), t);
        if (it == l->tags.end())
            continue;
        *it = l->tags.back();
        l->tags.pop_back();
        removed = true;
    }
    result = RValue_Real(removed ? 1 : 0);
}

void F_AssetHasTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    HasTags(result, args, argc, true, "asset_has_tags");
}

void F_AssetHasAnyTag(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    HasTags(result, args, argc, false, "asset_has_any_tag");
}

void F_AssetClearTags(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    const AssetArgument asset = ResolveAsset(args, argc, 1, 2, 1, "asset_clear_tags");
    if (!asset.ok || asset.index < 0)
        return;
    AssetTagList* l = FindList(asset.Key());
    if (!l)
        return;
    // Only the tags go; the entry stays in the map. Clearing the same asset again therefore still
    // answers 1, while an asset that never had an entry gives 0.
    l->tags.clear();
    result = RValue_Real(1);
}
