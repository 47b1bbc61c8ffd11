/*
 * Loads the script table, finds its records by number, name, code index or native function, and
 * runs scripts and built-ins by number. SCPT_Load fills g_Scripts and g_ScriptNames slot for slot;
 * Script_PrepareAll then gives the records their code blocks, without which Script_Perform returns
 * false for a script number. Lookups by code index, function pointer and function object go
 * through maps of raw pointers, which Script_FreeTable empties along with the table. The helpers
 * at the end cover memory, wrapping of positions and the text of method values.
 */
#include "script/Script.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/MemoryManager.h"
#include "script/CodeBlock.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/ObjectModelServices.h"
#include "script/RValue.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/vm/VMFrame.h"

int32_t g_ScriptCount = 0;
ScriptRecord** g_Scripts = nullptr;
char** g_ScriptNames = nullptr;
uint32_t g_ScriptTableEpoch = 0;

namespace {

bool s_tableExists = false;
// Lookup caches; they keep misses too, so a failed lookup is searched once.
std::unordered_map<uint32_t, ScriptRecord*> s_byCodeIndex;
std::unordered_map<void*, ScriptRecord*> s_byFunction;
// Keyed by the full script number, 100,000 upwards, not by the table index.
std::unordered_map<int32_t, ScriptObject*> s_functionObjects;

constexpr const char kScriptPrefix[] = "bvl_Script_";
// Without the closing NUL, so 11: Script_GetName skips exactly this many characters.
constexpr size_t kScriptPrefixLength = sizeof kScriptPrefix - 1;

void ClearCaches() {
    s_byCodeIndex.clear();
    s_byFunction.clear();
    s_functionObjects.clear();
}

// Takes a script number or a bare table index: 100003 and 3 both give slot 3. Null stands for a
// negative index, one past the end and an empty slot alike, so callers need a single test.
ScriptRecord* RecordOf(int32_t number) {
    int64_t index = number >= kScriptNumberBase ? int64_t(number) - kScriptNumberBase : number;
    if (index < 0 || index >= g_ScriptCount || !g_Scripts) return nullptr;
    return g_Scripts[index];
}

}  // namespace

ScriptRecord::~ScriptRecord() {
    // Method_Create makes its object a collector root; the root has to go with the record, or the
    // object would stay alive after the table is freed.
    if (functionObject) GCRoots_Remove(functionObject);
    delete code;
}

void Script_FreeTable() {
    for (int32_t i = 0; i < g_ScriptCount; i++) {
        delete g_Scripts[i];
        MemoryManager::Free(g_ScriptNames[i]);
    }
    MemoryManager::Free(g_Scripts);
    MemoryManager::Free(g_ScriptNames);
    g_Scripts = nullptr;
    g_ScriptNames = nullptr;
    g_ScriptCount = 0;
    g_ScriptTableEpoch++;
    s_tableExists = false;
    // The maps point at the records just deleted, and their stored misses would hide scripts of
    // the next table.
    ClearCaches();
}

bool Script_TableExists() { return s_tableExists; }
int32_t Script_Count() { return g_ScriptCount; }

bool SCPT_Load(const ChunkView& c) {
    uint32_t count;
    if (!GameData_ChunkCount(c, 4, &count)) return false;
    // Runs only once the count has been read, so a chunk with a bad count leaves the old table in
    // place.
    Script_FreeTable();
    // Set before the zero test: a chunk with no entries still gives a table that exists.
    s_tableExists = true;
    if (count == 0) return true;
    g_Scripts = static_cast<ScriptRecord**>(MemoryManager::Calloc(count, sizeof(ScriptRecord*)));
    g_ScriptNames = static_cast<char**>(MemoryManager::Calloc(count, sizeof(char*)));
    if (!g_Scripts || !g_ScriptNames) {
        Script_FreeTable();
        GameData_Fail("SCPT: no memory for %u scripts", count);
        return false;
    }
    // Set only when both arrays exist, because Script_FreeTable indexes them up to this count.
    // After a failed allocation it is still 0 and nothing is indexed.
    g_ScriptCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; i++) {
        // The offsets follow the 4-byte count, so entry 2 is read at byte 12.
        uint32_t off = GameData_U32(c.data + 4 + 4ull * i);
        // The slot stays null and the later scripts keep their numbers, which is why each walk
        // over g_Scripts tests for null.
        if (off == 0) continue;
        if (!GameData_InFile(off, 8)) {
            GameData_Fail("SCPT: entry %u at offset %u lies outside the file", i, off);
            return false;
        }
        const uint8_t* e = g_GameFile.base + off;
        const char* name;
        if (!GameData_Name(GameData_U32(e), &name, "SCPT script name")) return false;
        ScriptRecord* r = new ScriptRecord();
        r->name = name ? name : "";
        uint32_t second = GameData_U32(e + 4);
        if (g_GameHasCode) {
            r->codeIndex = second;
        } else {
            // A game without code keeps the script's text in the entry; nothing runs it.
            const char* text;
            if (!GameData_Name(second, &text, "SCPT script text")) {
                // The record is not in the table yet, so Script_FreeTable would never reach it.
                delete r;
                return false;
            }
        }
        g_Scripts[i] = r;
        if (g_ScriptNames[i]) MemoryManager::Free(g_ScriptNames[i]);
        // The table owns this copy and Script_FreeTable frees it; the record's own name is
        // borrowed and is not freed.
        g_ScriptNames[i] = MemoryManager::StrDup(r->name);
    }
    return true;
}

void Script_PrepareAll() {
    for (int32_t i = 0; i < g_ScriptCount; i++) {
        ScriptRecord* r = g_Scripts[i];
        // Records that already have code are skipped, so a repeated call makes no second block.
        if (r && !r->code && g_GameHasCode) r->code = new CodeBlock(r->codeIndex);
    }
}

bool Script_Exists(int32_t number) { return RecordOf(number) != nullptr; }

const char* Script_GetName(int32_t number) {
    ScriptRecord* r = RecordOf(number);
    if (!r || !r->name) return "<undefined>";
    // Returns a pointer into the same string, which the caller must not free: "bvl_Script_move"
    // gives "move".
    if (std::strncmp(r->name, kScriptPrefix, kScriptPrefixLength) == 0) return r->name + kScriptPrefixLength;
    return r->name;
}

int32_t Script_Find(const char* name) {
    if (!name) return -1;
    // When two entries share a name, the later one wins.
    for (int32_t i = g_ScriptCount - 1; i >= 0; i--)
        if (g_Scripts[i] && g_Scripts[i]->name && std::strcmp(g_Scripts[i]->name, name) == 0) return i;
    return -1;
}

int32_t Script_FindPrefixed(const char* name) {
    if (!name) return -1;
    char formed[1024];
    // Cut to 1023 characters if longer; the comparison with the bare name below still uses the
    // whole text.
    std::snprintf(formed, sizeof formed, "%s%s", kScriptPrefix, name);
    for (int32_t i = g_ScriptCount - 1; i >= 0; i--) {
        const char* n = g_Scripts[i] ? g_Scripts[i]->name : nullptr;
        if (n && (std::strcmp(n, formed) == 0 || std::strcmp(n, name) == 0)) return kScriptNumberBase + i;
    }
    return -1;
}

// Compares the code block's index, not the record's, so it must run after Script_PrepareAll: an
// earlier miss would stay cached until the table is freed.
ScriptRecord* Script_FindByCodeIndex(uint32_t codeIndex) {
    auto it = s_byCodeIndex.find(codeIndex);
    if (it != s_byCodeIndex.end()) return it->second;
    ScriptRecord* found = nullptr;
    for (int32_t i = 0; i < g_ScriptCount && !found; i++) {
        ScriptRecord* r = g_Scripts[i];
        if (r && r->code && static_cast<uint32_t>(r->code->codeIndex) == codeIndex) found = r;
    }
    s_byCodeIndex.emplace(codeIndex, found);
    return found;
}

ScriptRecord* Script_FindByFunctionPtr(void* function) {
    auto it = s_byFunction.find(function);
    if (it != s_byFunction.end()) return it->second;
    ScriptRecord* found = nullptr;
    for (int32_t i = 0; i < g_ScriptCount && !found; i++) {
        ScriptRecord* r = g_Scripts[i];
        if (r && r->nativeFunction == function) found = r;
    }
    s_byFunction.emplace(function, found);
    return found;
}

bool Script_Perform(int32_t number, CInstance* self, CInstance* other, int32_t argc, RValue* result, RValue* args) {
    // The running code's arguments are put back however this ends, an exception passing through it too: native
    // code that catches it may read them, and args may be an array of the caller's that goes with it.
    struct SavedArgs {
        VMFrame* frame = g_VMArgsFrame;
        RValue* args = g_VMArgs;
        int32_t count = g_VMArgCount;
        ~SavedArgs() {
            g_VMArgsFrame = frame;
            g_VMArgs = args;
            g_VMArgCount = count;
        }
    } restore;
    g_VMArgsFrame = nullptr;
    g_VMArgs = args;
    g_VMArgCount = argc;
    bool ok = false;
    if (number >= kScriptNumberBase) {
        int64_t index = int64_t(number) - kScriptNumberBase;
        // Unlike RecordOf, this takes no bare index: 3 means built-in 3 here and 100003 means
        // script 3.
        ScriptRecord* r = index < g_ScriptCount ? g_Scripts[index] : nullptr;
        if (r && r->code) {
            ok = true;
            // A script with an empty body counts as performed, but result and args are left as
            // they were.
            if (r->code->bytecode && r->code->bytecode->length > 0) {
                Code_Execute(self, other, r->code, result);
                // Done after the run because the code reads its arguments through g_VMArgs, which
                // is this same array.
                for (int32_t i = 0; i < argc; i++) RValue_Clear(&args[i]);
            }
        }
    } else if (number >= 0 && number < BuiltinFunctionCount) {
        // A built-in may perform another one; the outer entry must be current again when the inner
        // call returns.
        BuiltinFunctionEntry* saved = CurrentBuiltin;
        BuiltinFunctionEntry* entry = &BuiltinFunctionTable[number];
        CurrentBuiltin = entry;
        Function_Call(entry->function, entry->argCount, *result, self, other, argc, args);
        CurrentBuiltin = saved;
        ok = true;
    }
    return ok;
}

ScriptObject* Method_Create() {
    ScriptObject* m = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    m->flags |= 1;
    m->className = "[[Method]]";
    m->prototype = Object_CreatePrototype();  // the root "Object" prototype, made on first use
    GCRoots_Add(m);
    // Follows the store of the prototype, so the collector learns of the reference the new object
    // now holds.
    GC_WriteBarrier(m, m->prototype);
    return m;
}

ScriptObject* Script_GetFunctionObject(int32_t number) {
    if (number < kScriptNumberBase) return nullptr;
    auto it = s_functionObjects.find(number);
    if (it != s_functionObjects.end()) return it->second;
    ScriptObject* obj = nullptr;
    if (ScriptRecord* r = RecordOf(number)) {
        // One static struct per script: the one its code made when it ran, else a new one that its code takes
        // (and names) when it first runs.
        if (!r->functionObject)
            r->functionObject = r->code && r->code->functionObject ? r->code->functionObject : Method_Create();
        obj = r->functionObject;
    } else {
        // Numbers without a record can still name a code block: with 5 scripts, 100007 finds the
        // block whose codeIndex is 7.
        int64_t codeIndex = int64_t(number) - kScriptNumberBase;
        for (CodeBlock* b = g_CodeBlockList; b; b = b->next)
            if (b->codeIndex == codeIndex) {
                if (!b->functionObject) b->functionObject = Method_Create();
                obj = b->functionObject;
                break;
            }
    }
    // A null result is stored too, so a code block made later under this number is not seen until
    // the caches are cleared.
    s_functionObjects.emplace(number, obj);
    return obj;
}

// ---- helpers ----

char* String_Dup(const char* text) { return text ? MemoryManager::StrDup(text) : nullptr; }

float Math_FModPositive(float x, float y) {
    // Written as a negated test so that a NaN y also returns x unchanged.
    if (!(y > 0.0f) || (x >= 0.0f && x < y)) return x;
    // For x = -1 and y = 4 the inner fmod gives -1, adding y gives 3, and 3 stays. For x = 9 the
    // steps are 1, 5 and 1. The outer fmod also turns a sum that rounds up to y into 0.
    return std::fmod(std::fmod(x, y) + y, y);
}

void* Interface_Realloc(void* p, uint64_t size) { return MemoryManager::Realloc(p, size); }

void Interface_Free(void* p) { MemoryManager::Free(p); }

void Method_ToString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    const char* name = nullptr;
    ScriptObject* obj = reinterpret_cast<ScriptObject*>(self);
    if (obj && obj->objectKind == kObjectKind_Method) {
        ScriptMethod* m = static_cast<ScriptMethod*>(obj);
        uint32_t kind = RValue_GetKind(&m->function);
        // The function value is a number in one of three kinds; a real is truncated to an integer
        // before the lookup.
        if (kind == RVK_Number || kind == RVK_Int32 || kind == RVK_Int64) {
            int64_t n = kind == RVK_Number ? static_cast<int64_t>(m->function.real)
                        : kind == RVK_Int32 ? m->function.i32
                                            : m->function.i64;
            // For 100003 with the record "bvl_Script_move" the text becomes "function move". A
            // number that fits neither range leaves the name null and gives plain "function".
            if (n >= kScriptNumberBase && Script_Exists(static_cast<int32_t>(n)))
                name = Script_GetName(static_cast<int32_t>(n));
            else if (n >= 0 && n < BuiltinFunctionCount)
                name = BuiltinFunctionTable[n].name;
        } else if (m->nativeFunction) {
            // A native pointer carries no number, so the built-in table is searched for it and the
            // first entry with that function gives the name.
            for (int32_t i = 0; i < BuiltinFunctionCount && !name; i++)
                if (BuiltinFunctionTable[i].function == m->nativeFunction) name = BuiltinFunctionTable[i].name;
        }
    }
    std::string text = name ? std::string("function ") + name : std::string("function");
    RValue_SetString(&result, text.c_str());
}
