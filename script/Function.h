#pragma once
// The built-in function table and the typed argument accessors every built-in reads its arguments with.
#include <cstdint>

struct RValue;
class CInstance;
class ScriptObject;
struct ScriptArray;

// Signature of every script-callable built-in. The result arrives set to undefined; the arguments belong to the caller.
typedef void BuiltinFunction(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

struct BuiltinFunctionEntry {
    const char* name;           // not owned: a literal of the registrar
    BuiltinFunction* function;  // may be exchanged at run time
    int32_t argCount;           // -1: any count
};

// Function ids: below 100000 an index of the table, from 100000 a script, from 500000 an extension function.
constexpr int32_t kFunctionIdScriptBase = 100000;
constexpr int32_t kFunctionIdExtensionBase = 500000;
constexpr int32_t kFunctionTableGrowth = 500;

extern BuiltinFunctionEntry* BuiltinFunctionTable;
extern int32_t BuiltinFunctionCount;
// How many built-ins start-up registered before the game load registers the groups (the camera built-ins): the
// load registers the groups only while the table holds no more than those. Cleared with the table.
extern int32_t g_StartupBuiltinCount;
extern int32_t BuiltinFunctionCapacity;

// The entry being called, set by the interpreter around each built-in call; null outside.
extern BuiltinFunctionEntry* CurrentBuiltin;

void Function_Add(const char* name, BuiltinFunction* function, int32_t argCount);

// Calls a built-in declared with `declared` arguments (-1: any) with the argc arguments at args, which stay the
// caller's. A built-in reads its arguments by index up to its declared count, and a method value, a callback or
// malformed bytecode can give it fewer: then (declared > argc) it reads a copy padded with undefined up to the
// declared count. It still gets argc (0 for a count below zero); its writes into the given slots reach args, and
// what it leaves in the padding is released. The common case costs the one compare.
void Function_CallPadded(BuiltinFunction* function, int32_t declared, RValue& result, CInstance* self,
                         CInstance* other, int32_t argc, RValue* args);
inline void Function_Call(BuiltinFunction* function, int32_t declared, RValue& result, CInstance* self,
                          CInstance* other, int32_t argc, RValue* args) {
    if (declared > argc) [[unlikely]]
        Function_CallPadded(function, declared, result, self, other, argc, args);
    else
        function(result, self, other, argc, args);
}
// id = 100000 + script index, 500000 + extension function id, or the table index; -1 and false when not found.
bool Function_Find(const char* name, int32_t* id);
// Frees the table at shut-down; a restart registers everything again.
void Function_Shutdown();
// Name of CurrentBuiltin, or "Unknown Function".
const char* Function_CurrentName();

// Argument accessors: each reads args[index], converts what can be converted, and for anything else raises the
// uniform error naming the built-in and the argument and returns its "on error" value.
bool Arg_GetBool(RValue* args, int32_t index);
int32_t Arg_GetInt32(RValue* args, int32_t index);
uint32_t Arg_GetUInt32(RValue* args, int32_t index);
int64_t Arg_GetInt64(RValue* args, int32_t index);
double Arg_GetReal(RValue* args, int32_t index);
float Arg_GetFloat(RValue* args, int32_t index);
void* Arg_GetPtr(RValue* args, int32_t index);
int64_t Arg_GetPtrOrNumber(RValue* args, int32_t index);
ScriptArray* Arg_GetArray(RValue* args, int32_t index, bool forWriting = false);
ScriptObject* Arg_GetStruct(RValue* args, int32_t index);
// The payload of a ref of the expected type code (index in the low 32 bits), plain numbers as handles; -1 on error.
int64_t Arg_GetRef(RValue* args, int32_t index, uint32_t expectedType, bool quiet = false);
// Text of a string argument, or the text form of other kinds in a temporary-string block; "" on error.
const char* Arg_GetString(RValue* args, int32_t index);
// A callable value, or a script index made into an unbound method in the temporary-string arena; null on error.
RValue* Arg_GetMethod(RValue* args, int32_t index, CInstance* self, CInstance* other);

// asset_get_index's lookup: out = -1, or a ref (0x1000000 + asset kind, index) when the name is an asset.
bool Asset_GetIndexRef(const char* name, RValue* out);
