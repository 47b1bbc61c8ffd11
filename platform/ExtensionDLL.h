#pragma once
// Native libraries of extensions and of external_define: loading (with the explanation of a failed load),
// the DLL function table of bound exports, and the calls into them.
//
// Names come from the game: a name is looked up in the game's folder only, and a name that is absolute or
// climbs out of the folder with ".." loads nothing. A name ending in ".dll" loads the ".so" of the same stem
// beside it when that file exists, else the name itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RValue;
class CInstance;

enum DLLCallKind : uint32_t {
    kDLLCall_Plain = 0,    // the export's plain name
    kDLLCall_Stdcall = 1,  // "_name@bytes"
    kDLLCall_Builtin = 2,  // the engine's built-in signature
};

// Converts the arguments of a call, calls the export in one argument shape and writes its result.
using DLLCaller = void (*)(void* function, const RValue* args, RValue* result);

struct DLLFunction {
    std::string path;  // the resolved library path
    void* module = nullptr;  // null after DLL_Free
    std::string name;  // the export name that was bound
    void* function = nullptr;
    uint32_t callKind = 0;
    int32_t argumentCount = 0;
    uint32_t argumentTypes[16] = {};  // 0 number, 1 string
    uint32_t returnType = 0;          // 0 number, 1 string
    // The shape of the count, types and return type above, chosen when they are stored (kinds 0 and 1); a record
    // made without DLL_BindFunction gets its shape at its first call.
    DLLCaller caller = nullptr;
};

extern std::vector<std::unique_ptr<DLLFunction>> g_DLLFunctions;

constexpr size_t kDLLPathSize = 1024;

// Loads a library by name; the resolved path goes into the 1,024-byte buffer, and a name whose path does not fit
// is refused. Null (one output-console line saying why) when nothing loaded.
void* DLL_Load(const char* name, char* resolvedPath);
// The inspection of a file that failed to load: "" when it is a library for this program's processor.
std::string DLL_CheckMachineType(const char* path);
const char* DLL_MachineName(uint32_t machine);
// Releases the library of that name and clears every record bound to it.
void DLL_Free(const char* name);
// The path a library name resolves to ("" when the name is refused).
std::string DLL_ResolvePath(const char* name);

// Binds an export; the record index, or -1 (reported).
int32_t DLL_BindFunction(void* module, const char* path, const char* name, uint32_t callKind, int32_t argc,
                         const uint32_t* types, uint32_t returnType);
// The argument shape for that count (0 to 16, else null), argument types and return type.
DLLCaller DLL_ChooseCaller(int32_t argc, const uint32_t* types, uint32_t returnType);
// Calls a bound record; the result is always written (the number 0 when the record cannot be called).
void DLL_Call(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result);
// The stdcall-decorated name of an export with those argument types ("_name@bytes").
std::string DLL_DecorateName(const char* name, int32_t argc, const uint32_t* types);
// Forgets every record and releases every library (the end of the program, and tests).
void DLL_Reset();
