#pragma once
// Variable ids and names, the built-in variable table, and the global scope object.
//
// Ids: below the built-in instance-variable count, built-in instance variables; up to 9,999 built-in
// globals; from 100,000 the names of the game and of run time (100,000 + index in the names-by-id array).
//
//   Variable_BuiltIn_Add("x", GetX, SetX);            // start-up registration (at most 500 entries)
//   int32_t id = Variable_FindOrAddName("score");     // binding of the code chunk
//   const char* name = Variable_GetName(id);          // "score"
#include <cstdint>

struct RValue;
class CInstance;
class ScriptObject;

constexpr int32_t kVariableIdBase = 100000;
constexpr int32_t kBuiltinVariableMax = 500;
constexpr int32_t kBuiltinVariableIdLimit = 10000;

typedef bool (*BuiltinVariableGetter)(CInstance* self, int32_t index, RValue* result);
typedef bool (*BuiltinVariableSetter)(CInstance* self, int32_t index, RValue* value);

struct BuiltinVariable {
    char* name;  // owned copy
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
    uint8_t settable;  // 1 exactly when a setter was given
    // Of an instance variable whose getter reads a float field of the instance as a number: the field's byte
    // offset in the instance (0: none), and what the setter does with a number (the number as a float stored by
    // storeFloat, or into the field itself when that is null). The register form reads and writes through these.
    uint32_t floatOffset;
    void (*storeFloat)(CInstance* self, float value);
};

extern BuiltinVariable g_BuiltinVariables[kBuiltinVariableMax];
extern int32_t g_BuiltinVariableCount;
// Number of built-in instance variables: the table's count when the global registration began.
extern int32_t g_BuiltinInstanceVariableCount;

// Appends an entry; a full table shows "INTERNAL ERROR: Adding too many variables" and adds nothing.
// Returns the name-map insertion result (false when nothing was added).
bool Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// Marks the entry of name as a float field of the instance at offset (see BuiltinVariable); false when no entry
// has that name.
bool Variable_BuiltIn_SetFloatField(const char* name, uint32_t offset, void (*storeFloat)(CInstance*, float));
// Marks the start of the global built-in registration (the instance-variable count becomes the count).
void Variable_BuiltIn_BeginGlobals();
// Index of a built-in variable, or -1.
int32_t Variable_BuiltIn_Find(const char* name);
// Empties the built-in table (shut-down and restart register everything again).
void Variable_BuiltIn_Clear();

// Names of the game: the names-by-id array and its map.
void Variable_InitNames(int32_t secondCount, int32_t nameCount);
// Appends a copy of a name to the names-by-id array (not to the map); returns its index.
int32_t Variable_AddName(const char* name);
int32_t Variable_FindOrAddName(const char* name);
int32_t Variable_FindId(const char* name);
int32_t Variable_GetId(const char* name);
// The name of an id: "<unknown built-in variable>" / "<unknown variable>" when out of range.
const char* Variable_GetName(int32_t id);
int32_t* Variable_FindIdPtr(const char* name);
int32_t Variable_FindIdMode(const char* name, int32_t mode);
// Number of names in the names-by-id array.
int32_t Variable_NameCount();

// Counts of the variable chunk (newer layout).
extern uint32_t g_VariableGlobalCount;    // slots of the global object
extern uint32_t g_VariableInstanceCount;  // slots of every new instance, struct and method object
extern uint32_t g_VariableThirdCount;     // sizes the global object with the global count
// The global object has at most this many fixed slots (16 MB); variables beyond them are own properties.
constexpr uint32_t kGlobalObjectSlotLimit = 1u << 20;

// The global scope: one struct whose fixed slot i holds the global of id 100,000 + i (kObjectFlag_NameSlots,
// which every path to its slots follows).
extern ScriptObject* g_GlobalObject;
// Makes a new global object sized for the larger global count (the old one is dropped from the roots).
void Variable_CreateGlobalObject();
// The global object's slot of an id: fixed slot id - 100,000 when in range, else its own property
// (created when `create`; null otherwise when absent).
RValue* Variable_GlobalSlot(int32_t id, bool create);
bool Variable_Global_Get(int32_t id, int32_t index, RValue* result, bool write, bool grow);
bool Variable_Global_SetIndexed(int32_t id, int32_t index, RValue* value);

// Releases every value of the global object (game_change hands the game over): slots become unset, the own
// properties are dropped.
void Variable_ReleaseGlobalValues();
// Frees the names, the older list and the global object (the built-in table stays).
void Variable_Reset();
