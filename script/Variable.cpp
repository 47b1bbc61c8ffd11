/*
 * Keeps the built-in variable table, the names of the game with their ids, and the object that
 * holds global variables. Built-ins are numbered by registration order, while game names get
 * kVariableIdBase plus their index in s_namesById. Start-up registers instance built-ins, calls
 * Variable_BuiltIn_BeginGlobals and then registers the global ones. The global accessors turn an
 * id into a slot of g_GlobalObject, and Variable_Reset drops the names and that object but keeps
 * the built-in table.
 */
#include "script/Variable.h"

#include "script/Error.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "core/NameMap.h"
#include "script/Function.h"
#include "script/ObjectModelServices.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"

BuiltinVariable g_BuiltinVariables[kBuiltinVariableMax];
int32_t g_BuiltinVariableCount = 0;
int32_t g_BuiltinInstanceVariableCount = 0;
uint32_t g_VariableGlobalCount = 0;
uint32_t g_VariableInstanceCount = 0;
uint32_t g_VariableThirdCount = 0;
ScriptObject* g_GlobalObject = nullptr;

namespace {

NameMap<int32_t>* s_builtinMap = nullptr;
NameMap<int32_t>* s_nameMap = nullptr;  // names of the game -> id
std::vector<char*> s_namesById;         // owned copies
std::vector<char*> s_secondNames;       // sized by Variable_InitNames; nothing fills it

NameMap<int32_t>& BuiltinMap() {
    if (!s_builtinMap) s_builtinMap = new NameMap<int32_t>(8);
    return *s_builtinMap;
}

NameMap<int32_t>& NameMapOf() {
    if (!s_nameMap) s_nameMap = new NameMap<int32_t>(8);
    return *s_nameMap;
}

void FreeNames(std::vector<char*>& v) {
    for (char* p : v) MemoryManager::Free(p);
    v.clear();
}

// Adds the name to both the array and the map. The map is given the array's own copy, so the
// caller's text need not outlive the call.
int32_t AppendName(const char* name) {
    int32_t index = Variable_AddName(name);
    NameMapOf().Insert(s_namesById[index], kVariableIdBase + index);
    return kVariableIdBase + index;
}

}  // namespace

// ---- built-in variable table ----

bool Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    if (g_BuiltinVariableCount >= kBuiltinVariableMax) {
        Error_MessageBox("INTERNAL ERROR: Adding too many variables");
        return false;
    }
    BuiltinVariable& e = g_BuiltinVariables[g_BuiltinVariableCount];
    // Clears out a name still held by this entry before it is overwritten.
    if (e.name) MemoryManager::Free(e.name);
    e.name = MemoryManager::StrDup(name ? name : "");
    e.getter = getter;
    e.setter = setter;
    e.settable = setter != nullptr;
    e.floatOffset = 0;
    e.storeFloat = nullptr;
    // The count rises even when the map refuses the name, so the entry keeps its id and the next
    // registration uses a new one.
    return BuiltinMap().Insert(e.name, g_BuiltinVariableCount++);
}

bool Variable_BuiltIn_SetFloatField(const char* name, uint32_t offset, void (*storeFloat)(CInstance*, float)) {
    const int32_t id = Variable_BuiltIn_Find(name);
    if (id < 0) return false;
    g_BuiltinVariables[id].floatOffset = offset;
    g_BuiltinVariables[id].storeFloat = storeFloat;
    return true;
}

// Must run after the last instance built-in and before the first global one: ids below the
// recorded count are treated as instance variables.
void Variable_BuiltIn_BeginGlobals() { g_BuiltinInstanceVariableCount = g_BuiltinVariableCount; }

int32_t Variable_BuiltIn_Find(const char* name) {
    // Looks at the map pointer directly, so a search before any registration does not create an
    // empty map.
    if (!name || !s_builtinMap) return -1;
    auto* e = s_builtinMap->Find(name);
    return e ? e->value : -1;
}

void Variable_BuiltIn_Clear() {
    delete s_builtinMap;
    s_builtinMap = nullptr;
    // Goes over the whole array, not just the counted part, and resets each entry so that no freed
    // name pointer remains for a later registration to free again.
    for (BuiltinVariable& e : g_BuiltinVariables) {
        MemoryManager::Free(e.name);
        e = BuiltinVariable{};
    }
    g_BuiltinVariableCount = 0;
    g_BuiltinInstanceVariableCount = 0;
}

// ---- names ----

void Variable_InitNames(int32_t secondCount, int32_t nameCount) {
    // The map goes before the names, since its entries were inserted with pointers to those
    // copies.
    delete s_nameMap;
    s_nameMap = new NameMap<int32_t>(8);
    FreeNames(s_namesById);
    // A negative count would become a huge size_t in the cast, so it is raised to 0 first.
    s_namesById.reserve(static_cast<size_t>(std::max(nameCount, 0)));
    FreeNames(s_secondNames);
    s_secondNames.reserve(static_cast<size_t>(std::max(secondCount, 0)));
    // The game's code is bound from here on: run-time errors become catchable script exceptions.
    g_ErrorThrows = true;
}

int32_t Variable_AddName(const char* name) {
    // Grows by about half: capacity 8 becomes (24 + 2) / 2 = 13. The added 2 lets an empty array
    // grow as well, from 0 to 1.
    if (s_namesById.size() == s_namesById.capacity()) s_namesById.reserve((s_namesById.capacity() * 3 + 2) / 2);
    s_namesById.push_back(MemoryManager::StrDup(name ? name : ""));
    return static_cast<int32_t>(s_namesById.size() - 1);
}

// Game names win over built-ins here, whereas Variable_FindIdMode asks the built-in table first. A
// name added by Variable_AddName alone is not in the map and is not found by either.
int32_t Variable_FindId(const char* name) {
    if (!name) return -1;
    if (auto* e = NameMapOf().Find(name)) return e->value;
    return Variable_BuiltIn_Find(name);
}

int32_t Variable_FindOrAddName(const char* name) {
    if (!name) return -1;
    int32_t id = Variable_FindId(name);
    return id >= 0 ? id : AppendName(name);
}

int32_t Variable_GetId(const char* name) { return Variable_FindOrAddName(name); }

const char* Variable_GetName(int32_t id) {
    // Ids from the built-in count up to 99,999 belong to no entry and give the placeholder. Above
    // that, id 100003 reads index 3.
    if (id < kVariableIdBase) {
        if (id < 0 || id >= g_BuiltinVariableCount) return "<unknown built-in variable>";
        return g_BuiltinVariables[id].name;
    }
    size_t index = static_cast<size_t>(id - kVariableIdBase);
    return index < s_namesById.size() ? s_namesById[index] : "<unknown variable>";
}

// Points into the map's own entry, so a write through it changes the id that later lookups return.
// Built-ins are not searched.
int32_t* Variable_FindIdPtr(const char* name) {
    if (!name) return nullptr;
    auto* e = NameMapOf().Find(name);
    return e ? &e->value : nullptr;
}

int32_t Variable_FindIdMode(const char* name, int32_t mode) {
    int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    if (mode == 0 || mode == 1 || mode == 2 || mode == 4) {
        auto* e = name ? NameMapOf().Find(name) : nullptr;
        return e ? e->value : -1;
    }
    return -1;
}

int32_t Variable_NameCount() { return static_cast<int32_t>(s_namesById.size()); }

// ---- the global object ----

void Variable_CreateGlobalObject() {
    // The old object leaves the roots before its pointer is replaced, as it could not be named for
    // removal afterwards.
    if (g_GlobalObject) GCRoots_Remove(g_GlobalObject);
    // The larger count wins, up to the limit: counts of 300 and 500 give 500 slots. Ids past the
    // slots are kept as own properties.
    uint32_t slots = std::min(std::max(g_VariableGlobalCount, g_VariableThirdCount), kGlobalObjectSlotLimit);
    g_GlobalObject = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    // Every path to a global (global.x, self.x in a global script, with (global), the struct value of the
    // global scope) meets the same slot: fixed slot i holds the variable of id 100,000 + i.
    g_GlobalObject->flags |= kObjectFlag_NameSlots;
    if (slots) g_GlobalObject->AllocSlots(slots);
    // The root holder may not exist yet while the game data loads; without it the object would not be rooted.
    GCRoots_Init();
    GCRoots_Add(g_GlobalObject);
}

RValue* Variable_GlobalSlot(int32_t id, bool create) {
    ScriptObject* g = g_GlobalObject;
    if (!g) return nullptr;
    return create ? g->SlotForId(id) : g->FindOwnById(id);
}

bool Variable_Global_Get(int32_t id, int32_t index, RValue* result, bool write, bool grow) {
    ScriptObject* g = g_GlobalObject;
    if (!g) return false;
    RValue* slot = Variable_GlobalSlot(id, write);
    // An access for writing needs an array in the slot, so any other value is released and
    // replaced by a new array. The global object is the current container meanwhile, and the write
    // barrier records the new link from it.
    if (write && RValue_GetKind(slot) != RVK_Array) {
        RValue_Free(slot);
        GC_PushContainer(g);
        slot->arr = ScriptArray_Create();
        slot->kind = RVK_Array;
        slot->flags = kRValueFlagsDefault;
        GC_WriteBarrier(g, slot->arr->owner);
        GC_PopContainer();
    }
    bool ok = false;
    if (slot && !RValue_IsUnset(slot)) {
        ok = ScriptArray_Index(result, slot, g, index, write, grow);
    } else {
        *result = RValue_Unset();
    }
    if (RValue_IsUnset(result)) {
        // Never assigned: a name of a built-in function reads as a method value of that function.
        int32_t fn = -1;
        const char* name = Variable_GetName(id);
        // The range test keeps a function number outside the built-in table from being used as an
        // index into it.
        if (Function_Find(name, &fn) && fn >= 0 && fn < BuiltinFunctionCount) {
            RValue_NewMethod(result);
            ScriptMethod* m = static_cast<ScriptMethod*>(result->obj);
            m->nativeFunction = BuiltinFunctionTable[fn].function;
            m->nativeArgCount = BuiltinFunctionTable[fn].argCount;
            return true;
        }
    }
    return ok;
}

bool Variable_Global_SetIndexed(int32_t id, int32_t index, RValue* value) {
    ScriptObject* g = g_GlobalObject;
    if (!g) return false;
    GC_PushContainer(g);
    RValue* slot = Variable_GlobalSlot(id, true);
    // Both the unset state and the flags must be read before the write changes the slot. An
    // existing variable then gets its old attributes back, and a new one gets the defaults.
    bool wasUnset = RValue_IsUnset(slot);
    uint32_t flags = slot->flags;
    RValue_SetIndexed(slot, value, g, index);
    slot->flags = wasUnset ? kRValueFlagsDefault : flags;
    GC_PopContainer();
    return true;
}

// The object itself stays rooted and keeps its fixed slots, so globals can be assigned again
// afterwards.
void Variable_ReleaseGlobalValues() {
    ScriptObject* g = g_GlobalObject;
    if (!g) return;
    for (uint32_t i = 0; g->slots && i < g->slotCount; ++i) {
        RValue_Free(&g->slots[i]);
        g->slots[i] = RValue_Unset();
    }
    if (PropertyMap* map = g->properties) {
        for (int32_t i = 0; i < map->capacity; ++i) {
            if (!map->IsUsed(i)) continue;
            RValue* slot = map->entries[i].value;
            RValue_Free(slot);
            *slot = RValue_Undefined();
            // The value is released first, then its slot, and the map goes only after the loop,
            // which still reads its entries.
            g->FreePropertySlot(slot);
        }
        g->DeletePropertyMap();
    }
}

// Undoes Variable_InitNames for the next game, including g_ErrorThrows. The counts return to 0 so
// that a later global object is not sized by the old game.
void Variable_Reset() {
    delete s_nameMap;
    s_nameMap = nullptr;
    FreeNames(s_namesById);
    FreeNames(s_secondNames);
    g_ErrorThrows = false;
    ObjectModel_ResetPrototypes();  // their properties are keyed by the ids of these names
    g_VariableGlobalCount = g_VariableInstanceCount = g_VariableThirdCount = 0;
    g_DisposeVariableId = -1;  // the next game's names have other ids
    // The old game's global scope is released now rather than left to a collection, which may not come before
    // the next load makes another (up to 16 MB of slots each).
    if (g_GlobalObject) {
        // Unrooted before its properties are freed, while g_GlobalObject still names it; the
        // pointer is cleared last.
        GCRoots_Remove(g_GlobalObject);
        g_GlobalObject->FreeProperties(false, nullptr);
    }
    g_GlobalObject = nullptr;
}
