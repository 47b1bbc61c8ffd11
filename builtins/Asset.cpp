// Asset lookup over the tables of every asset kind: each kind's table belongs to the subsystem that loads it,
// and this file only reads them.
#include "builtins/Asset.h"

#include <cstring>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "core/NameMap.h"
#include "graphics/Shader.h"
#include "instances/CObject.h"
#include "instances/CTimeLine.h"
#include "instances/Object.h"
#include "particles/ParticleAssets.h"
#include "physics/CPath.h"
#include "rooms/CRoom.h"
#include "rooms/CTileset.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "sprites/CFont.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"
#include "sequences/AnimCurve.h"
#include "sequences/SequenceModel.h"

namespace {

// FindByName can still find objects whose names start with this; F_AssetGetIds alone leaves them
// out of its list.
constexpr char kInternalObjectPrefix[] = "__ZQInternalObject__";

// Null on either side counts as a mismatch, so an asset without a name never matches and the
// finders can pass stored names without testing them first.
bool Same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// The callback returns nothing and so cannot end the walk itself; after the first match the
// remaining objects are passed over.
int32_t FindObject(const char* name) {
    int32_t found = -1;
    // A separate flag is needed because found may still be -1 after a match: the first object with
    // the name settles the answer even when its index is negative, and a later namesake is not
    // considered.
    bool done = false;
    Object_ForEach([&](CObject* o) {
        if (done || !Same(o->name, name))
            return;
        done = true;
        found = o->index < 0 ? -1 : o->index;
    });
    return found;
}

int32_t FindSound(const char* name) {
    if (!Audio_Guard("Audio_Find"))
        return -1;
    // The id is used only after the call reports ZQAL_OK; any other result reads as "no such
    // sound".
    uint32_t id = 0;
    if (ZQAL_AudioGetIndexByName(name, &id) != ZQAL_OK)
        return -1;
    return int32_t(id);
}

int32_t FindTileset(const char* name) {
    for (int32_t i = 0; i < Tileset_Count(); ++i)
        if (Tileset_Exists(i) && Same(Tileset_GetName(i), name))
            return i;
    return -1;
}

int32_t FindPath(const char* name) {
    // Names sit in a parallel array that may be shorter than the items, hence the bound check
    // before reading names[i]. Empty names are skipped, so searching for "" does not return an
    // unnamed path.
    for (size_t i = 0; i < g_PathTable.items.size(); ++i)
        if (g_PathTable.items[i] && i < g_PathTable.names.size() && !g_PathTable.names[i].empty() &&
            g_PathTable.names[i] == name)
            return int32_t(i);
    return -1;
}

int32_t FindFont(const char* name) {
    for (size_t i = 0; i < g_FontTable.fonts.size(); ++i)
        if (g_FontTable.fonts[i] && i < g_FontTable.names.size() && Same(g_FontTable.names[i], name))
            return int32_t(i);
    return -1;
}

int32_t FindTimeline(const char* name) {
    // The loop runs over the name list, and TimeLine_Find then drops names whose slot no longer
    // holds a timeline.
    for (int32_t i = 0; i < g_TimeLineNames.count; ++i)
        if (TimeLine_Find(i) && Same(static_cast<const char*>(g_TimeLineNames.items[i]), name))
            return i;
    return -1;
}

// The built-in names by their first entry: the table only grows (until it is freed at shut-down), and its names are
// the registrars' constant texts, so the index follows it by adding the entries appended since the last lookup.
int32_t FindBuiltin(const char* name) {
    static NameMap<int32_t>* index = nullptr;
    static int32_t indexed = 0;
    // A count below what was already indexed means the table was emptied and started again, so the
    // old positions are useless and the index is rebuilt from entry 0.
    if (!index || BuiltinFunctionCount < indexed) {
        delete index;
        index = new NameMap<int32_t>(1024);
        indexed = 0;
    }
    // Starts where the last lookup stopped: with 100 entries indexed and the count now 120, just
    // 100 to 119 are added. Entries without a name are stepped over but still counted as indexed.
    for (; indexed < BuiltinFunctionCount; ++indexed) {
        const char* entry = BuiltinFunctionTable[indexed].name;
        // Inserting only absent names keeps the lowest position when a name was registered twice.
        if (entry && !index->Find(entry))
            index->Insert(entry, indexed);
    }
    auto* e = index->Find(name);
    return e ? e->value : -1;
}

int32_t FindRoom(const char* name) {
    for (int64_t i = 0; i < int64_t(RoomList.count); ++i)
        if (RoomList.At(i) && i < RoomNames.count && Same(static_cast<const char*>(RoomNames.items[i]), name))
            return int32_t(i);
    return -1;
}

int32_t FindParticleSystem(const char* name) {
    for (int32_t i = 0; i < g_ParticleAssets.systemCount; ++i)
        if (ParticleSystemAsset* s = g_ParticleAssets.systems[i]; s && Same(s->name, name))
            return i;
    return -1;
}

// The first sequence (or curve) slot holding that name gives the index stored in its entry; a negative stored
// index ends the search without a match.
template <typename Table>
int32_t FindInTable(const Table& table, const char* name) {
    for (const auto* e : table.slots)
        if (e && Same(e->name, name))
            return e->index >= 0 ? e->index : -1;
    return -1;
}
int32_t FindSequence(const char* name) { return FindInTable(g_Sequences, name); }
int32_t FindAnimCurve(const char* name) { return FindInTable(g_AnimCurves, name); }

// Returns nullptr for a negative index, one past the end or an empty slot. The sign is tested
// first because the cast to size_t would turn -1 into a huge value.
template <typename Table>
const char* TableName(const Table& table, int32_t index) {
    return index >= 0 && size_t(index) < table.slots.size() && table.slots[size_t(index)]
               ? table.slots[size_t(index)]->name
               : nullptr;
}

// The kind travels in the handle's type as an offset from kAssetRefFamily, which Asset_KindFromRef
// subtracts again; the two must change together.
RValue AssetRef(int32_t kind, int32_t index) {
    return RValue_Ref(RefHandle_Make(kAssetRefFamily + uint32_t(kind), uint32_t(index)));
}

bool IsAssetRef(const RValue* v) {
    return RValue_GetKind(v) == RVK_Ref && (RefHandle_Type(v->bits) & kAssetRefFamily) != 0;
}

// Appends the ids the audio library reports, which need not be consecutive, so sounds cannot be
// listed by the slot walk used for most other kinds. On failure ids is left as it was and the
// script gets an empty array.
void SoundIds(std::vector<int32_t>& ids) {
    if (!Audio_Guard("Audio_SoundList"))
        return;
    uint32_t count = 0;
    if (Audio_CheckResult(ZQAL_AudioGetAssetCount(&count)) != ZQAL_OK || count == 0)
        return;
    // The id call is given no capacity, so the buffer must have the size just obtained from the
    // count call.
    std::vector<uint32_t> all(count);
    if (Audio_CheckResult(ZQAL_AudioGetAssetIds(all.data())) != ZQAL_OK)
        return;
    for (uint32_t id : all)
        ids.push_back(int32_t(id));
}

} // namespace

// On failure returns -1 and leaves *kind untouched; callers that read the kind regardless, such as
// F_AssetGetType, must set it beforehand.
int32_t Asset_FindByName(const char* name, int32_t* kind) {
    if (!name)
        return -1;
    struct Step {
        int32_t kind;
        int32_t (*find)(const char*);
    };
    // The order decides between assets of different kinds that share a name: the first step with a
    // non-negative index wins. An object "door" hides a sprite "door", and a script hides a
    // built-in function of the same name. Both function steps report kAsset_Script.
    static const Step kSteps[] = {
        {kAsset_Object, FindObject},     {kAsset_Sprite, Sprite_Find},
        {kAsset_Sound, FindSound},       {kAsset_Tileset, FindTileset},
        {kAsset_Path, FindPath},         {kAsset_Font, FindFont},
        {kAsset_Timeline, FindTimeline}, {kAsset_Script, Script_FindPrefixed},
        {kAsset_Script, FindBuiltin},    {kAsset_Room, FindRoom},
        {kAsset_Shader, Shader_Find},    {kAsset_Sequence, FindSequence},
        {kAsset_AnimCurve, FindAnimCurve}, {kAsset_ParticleSystem, FindParticleSystem},
    };
    for (const Step& s : kSteps) {
        const int32_t index = s.find(name);
        if (index >= 0) {
            if (kind)
                *kind = s.kind;
            return index;
        }
    }
    return -1;
}

// Returns the handle's index, or -1 with *kind untouched when the value is null, not a reference,
// or a reference outside the asset kinds.
int32_t Asset_KindFromRef(const RValue* value, int32_t* kind) {
    if (!value || RValue_GetKind(value) != RVK_Ref)
        return -1;
    const uint32_t type = RefHandle_Type(value->bits);
    // kAsset_Tileset serves as the highest kind. A new kind numbered above it would be rejected
    // here until this bound is moved.
    if (type < kAssetRefFamily || type > kAssetRefFamily + kAsset_Tileset)
        return -1;
    if (kind)
        *kind = int32_t(type - kAssetRefFamily);
    return RefHandle_Index(value->bits);
}

// nullptr covers an unknown kind and an index with no asset, and may also come back for an asset
// that has no name, so callers must test the result.
const char* Asset_GetName(int32_t index, int32_t kind) {
    switch (kind) {
    case kAsset_Object:
        return Object_Exists(index) ? Object_GetName(index) : nullptr;
    case kAsset_Sprite:
        return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
    case kAsset_Sound: {
        // Negative indices are refused before the cast to uint32_t, which would make -1 into the
        // id 4294967295.
        if (index < 0 || !Audio_Guard("Audio_GetName"))
            return nullptr;
        uint8_t exists = 0;
        const char* name = nullptr;
        if (ZQAL_AudioExists(uint32_t(index), &exists) != ZQAL_OK || !exists)
            return nullptr;
        return ZQAL_AudioGetName(uint32_t(index), &name) == ZQAL_OK ? name : nullptr;
    }
    case kAsset_Room:
        return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case kAsset_Path:
        return Path_Data(index) ? Path_GetName(index) : nullptr;
    case kAsset_Script:
        // Scripts and built-ins share one kind and are told apart by range: ids from
        // kFunctionIdScriptBase up are scripts, lower ones are positions in the built-in table.
        if (index >= kFunctionIdScriptBase)
            return Script_Exists(index) ? Script_GetName(index) : nullptr;
        return index >= 0 && index < BuiltinFunctionCount ? BuiltinFunctionTable[index].name : nullptr;
    case kAsset_Font:
        return Font_Exists(index) ? Font_GetName(index) : nullptr;
    case kAsset_Timeline:
        return TimeLine_Find(index) ? TimeLine_GetName(index) : nullptr;
    case kAsset_Shader:
        return Shader_Get(index) ? Shader_Get(index)->name : nullptr;
    case kAsset_Sequence:
        return TableName(g_Sequences, index);
    case kAsset_AnimCurve:
        return TableName(g_AnimCurves, index);
    case kAsset_ParticleSystem: {
        ParticleSystemAsset* s = ParticleSystemAsset_Get(index);
        return s ? s->name : nullptr;
    }
    case kAsset_Tileset:
        return Tileset_Exists(index) ? Tileset_GetName(index) : nullptr;
    default:
        return nullptr;
    }
}

const char* Asset_KindName(int32_t kind) {
    switch (kind) {
    case kAsset_Object:
        return "object";
    case kAsset_Sprite:
        return "sprite";
    case kAsset_Sound:
        return "sound";
    case kAsset_Room:
        return "room";
    case kAsset_Path:
        return "path";
    case kAsset_Script:
        return "script";
    case kAsset_Font:
        return "font";
    case kAsset_Timeline:
        return "timeline";
    case kAsset_Shader:
        return "shader";
    case kAsset_Sequence:
        return "sequence";
    case kAsset_AnimCurve:
        return "animation curve";
    case kAsset_ParticleSystem:
        return "particle system";
    case kAsset_Tileset:
        return "tile set";
    default:
        return "unknown";
    }
}

// A name gives a reference on success and the number -1 otherwise. A reference is not looked up:
// an asset reference gives its low 32 bits as a number, and any other reference gives -1.
void F_AssetGetIndex(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (RValue_GetKind(&args[0]) == RVK_Ref) {
        if (IsAssetRef(&args[0]))
            result = RValue_Real(double(uint32_t(args[0].bits)));
        return;
    }
    int32_t kind = -1;
    const int32_t index = Asset_FindByName(Arg_GetString(args, 0), &kind);
    if (index >= 0)
        result = AssetRef(kind, index);
}

void F_AssetGetType(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (RValue_GetKind(&args[0]) == RVK_Ref) {
        if (IsAssetRef(&args[0]))
            result = RValue_Real(double(RefHandle_Type(args[0].bits) & 0xFF));
        return;
    }
    // The returned index is ignored because kind stays -1 when nothing matches, which is exactly
    // the answer for an unknown name.
    int32_t kind = -1;
    Asset_FindByName(Arg_GetString(args, 0), &kind);
    result = RValue_Real(kind);
}

// Collects the indices first and builds the array afterwards, since the number of assets in use is
// not known until the tables have been walked. An unknown kind collects nothing and yields an
// empty array.
void F_AssetGetIds(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t kind = Arg_GetInt32(args, 0);
    std::vector<int32_t> ids;
    // Walks slots 0 to count - 1 and keeps those the test accepts, so gaps left by empty slots do
    // not appear: slots 0 and 2 in use out of three give 0, 2.
    auto slots = [&](int32_t count, auto&& inUse) {
        for (int32_t i = 0; i < count; ++i)
            if (inUse(i))
                ids.push_back(i);
    };
    switch (kind) {
    case kAsset_Object:
        Object_ForEach([&](CObject* o) {
            // The length leaves out the terminating zero, so this compares the first 20 characters
            // and catches longer names that begin with the prefix. Unnamed objects are left out
            // too.
            if (o->name && std::strncmp(o->name, kInternalObjectPrefix, sizeof kInternalObjectPrefix - 1) != 0)
                ids.push_back(o->index);
        });
        break;
    case kAsset_Sprite:
        slots(int32_t(g_SpriteTable.items.size()), Sprite_Exists);
        break;
    case kAsset_Sound:
        SoundIds(ids);
        break;
    case kAsset_Room:
        slots(int32_t(RoomList.count), Room_Exists);
        break;
    case kAsset_Path:
        slots(int32_t(g_PathTable.items.size()), [](int32_t i) { return Path_Data(i) != nullptr; });
        break;
    case kAsset_Script:
        // Script ids are offset by the base so that they stay clear of the built-in range: three
        // scripts give base, base + 1 and base + 2. Built-ins are not listed.
        for (int32_t i = 0; i < Script_Count(); ++i)
            ids.push_back(kFunctionIdScriptBase + i);
        break;
    case kAsset_Font:
        slots(int32_t(g_FontTable.fonts.size()), Font_Exists);
        break;
    case kAsset_Timeline:
        slots(int32_t(g_TimeLines.count), [](int32_t i) { return TimeLine_Find(i) != nullptr; });
        break;
    case kAsset_Shader:
        slots(int32_t(g_Shaders.size()), [](int32_t i) { return Shader_Get(i) != nullptr; });
        break;
    // Every filled slot, named or not (sequence_create and animcurve_create make unnamed ones).
    case kAsset_Sequence:
        slots(int32_t(g_Sequences.slots.size()), [](int32_t i) { return g_Sequences.Get(i) != nullptr; });
        break;
    case kAsset_AnimCurve:
        slots(int32_t(g_AnimCurves.slots.size()), [](int32_t i) { return g_AnimCurves.Get(i) != nullptr; });
        break;
    case kAsset_ParticleSystem:
        slots(g_ParticleAssets.systemCount, [](int32_t i) { return ParticleSystemAsset_Get(i) != nullptr; });
        break;
    case kAsset_Tileset:
        slots(Tileset_Count(), Tileset_Exists);
        break;
    default:
        break;
    }
    ScriptArray* array = ScriptArray_CreateLength(int32_t(ids.size()));
    RValue_SetArray(&result, array);
    // The array already has its final length, so elements are stored in place. An unknown kind
    // never reaches AssetRef, because ids is empty then.
    for (size_t i = 0; i < ids.size(); ++i)
        array->items[i] = AssetRef(kind, ids[i]);
}
