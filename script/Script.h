#pragma once
// The script table: one record per script of the game data, numbered from 100,000 in script values.
//
//   int32_t index = Script_Find("bvl_Script_move");     // entry index, or -1
//   int32_t number = Script_FindPrefixed("move");        // 100,000 + index, or -1
//   Script_Perform(number, self, other, argc, &result, args);
#include <cstdint>

#include "datafile/GameData.h"

struct RValue;
class CInstance;
class CodeBlock;
class ScriptObject;

constexpr int32_t kScriptNumberBase = 100000;

class ScriptRecord {
public:
    ScriptRecord() = default;
    // Deletes the record's code block too.
    virtual ~ScriptRecord();
    ScriptRecord(const ScriptRecord&) = delete;
    ScriptRecord& operator=(const ScriptRecord&) = delete;

    CodeBlock* code = nullptr;
    void* nativeFunction = nullptr;  // null for bytecode scripts
    ScriptObject* functionObject = nullptr;
    uint32_t codeIndex = 0;          // bit 31 set for constructors
    const char* name = nullptr;      // the full name ("bvl_Script_" + the script's own name), in the image
};

// The table: count, records (a slot may be null) and heap copies of the full names.
extern int32_t g_ScriptCount;
extern ScriptRecord** g_Scripts;
extern char** g_ScriptNames;
// Changes whenever the table is freed, so that whatever kept a record found in it (with the table's address) can
// tell a table made later at the same address.
extern uint32_t g_ScriptTableEpoch;

// SCPT: sizes the table to the chunk's count and makes a record per entry. False (reported) when malformed.
bool SCPT_Load(const ChunkView& chunk);
// Makes the code block of every script record that has none (the game's preparation does this).
void Script_PrepareAll();
bool Script_TableExists();
int32_t Script_Count();
// Deletes every record and the table.
void Script_FreeTable();

bool Script_Exists(int32_t number);
// "<undefined>" for an invalid number; the full name without a leading "bvl_Script_".
const char* Script_GetName(int32_t number);
// Exact match of the full name, from the last entry to the first: the entry index, or -1.
int32_t Script_Find(const char* name);
// "bvl_Script_" + name or name itself, from the last entry to the first: 100,000 + index, or -1.
int32_t Script_FindPrefixed(const char* name);
ScriptRecord* Script_FindByCodeIndex(uint32_t codeIndex);
ScriptRecord* Script_FindByFunctionPtr(void* function);
// Runs a script (from 100,000) or a built-in (below the built-in count) by number. A script consumes its
// arguments (released and set to undefined); a built-in does not.
bool Script_Perform(int32_t number, CInstance* self, CInstance* other, int32_t argc, RValue* result, RValue* args);
// The "[[Method]]" object of a script number (made on first use, cached), or null.
ScriptObject* Script_GetFunctionObject(int32_t number);
// A new plain "[[Method]]" object.
ScriptObject* Method_Create();

// Helpers of compiled code and its native callers.
// A memory-manager copy of a NUL-terminated text; null gives null.
char* String_Dup(const char* text);
// x when y <= 0 or 0 <= x < y; otherwise fmod(fmod(x, y) + y, y): wraps image and sequence positions into [0, y).
float Math_FModPositive(float x, float y);
// The memory manager's reallocation and free, as entries of the extension interface table.
void* Interface_Realloc(void* p, uint64_t size);
void Interface_Free(void* p);
// "toString" of the shared "[[Method]]" prototype: "function", or "function " followed by the method's name.
void Method_ToString(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
