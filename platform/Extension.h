#pragma once
// Native extensions: the game's extension records read from the EXTN chunk (packages of native libraries or
// script files, with their functions and options), the binding of their native functions at start-up, the
// calls of their initialization and finalization functions, and the calls of their functions by id.
//
//   Extension_Load(chunk);            // the extension table, in chunk order
//   Extension_InitNative();           // loads the native libraries, binds their functions
//   Extension_Call(self, other, id, argc, args, &result);   // call number 500,000 + id
#include <cstdint>
#include <memory>
#include <vector>

struct ChunkView;
struct RValue;
class CInstance;

struct Extension;

// Every text below is a memory-manager copy owned by its record (null: absent in the game data).
struct ExtensionFunction {
    ExtensionFunction() = default;
    ExtensionFunction(const ExtensionFunction&) = delete;
    ExtensionFunction& operator=(const ExtensionFunction&) = delete;
    virtual ~ExtensionFunction();
    char* name = nullptr;          // the name the game's code calls
    char* externalName = nullptr;  // the export's name in the native library
    uint32_t kind = 0;
    int32_t id = 0;  // called as function number 500,000 + id
    int32_t argumentCount = 0;
    uint32_t argumentTypes[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};  // 1 string, else number
    uint32_t returnType = 0;                                                      // 1 string, else number
    Extension* owner = nullptr;                                                   // set by Extension_InitNative
};

struct ExtensionFile {
    ExtensionFile() = default;
    ExtensionFile(const ExtensionFile&) = delete;
    ExtensionFile& operator=(const ExtensionFile&) = delete;
    virtual ~ExtensionFile();
    char* fileName = nullptr;
    char* initializationName = nullptr;
    char* finalizationName = nullptr;
    uint32_t kind = 0;
    std::vector<std::unique_ptr<ExtensionFunction>> functions;
};

// One option of an extension: its name, its value text (base64) and its kind.
enum : int32_t {
    kExtensionOption_Bool = 0,
    kExtensionOption_Real = 1,
    kExtensionOption_String = 2,
};
struct ExtensionOption {
    ExtensionOption() = default;
    ExtensionOption(const ExtensionOption&) = delete;
    ExtensionOption& operator=(const ExtensionOption&) = delete;
    virtual ~ExtensionOption();
    char* name = nullptr;
    char* value = nullptr;  // base64 of the value text
    int32_t kind = 0;
};

struct Extension {
    Extension() = default;
    Extension(const Extension&) = delete;
    Extension& operator=(const Extension&) = delete;
    virtual ~Extension();
    char* name = nullptr;
    char* version = nullptr;
    char* originName = nullptr;  // "NuboGames": the engine maker's own, never loaded natively
    char* fourthName = nullptr;
    std::vector<std::unique_ptr<ExtensionFile>> files;
    std::vector<std::unique_ptr<ExtensionOption>> options;
};

// The extension table, in chunk order; an entry with offset 0 leaves a null slot.
extern std::vector<std::unique_ptr<Extension>> g_Extensions;

// Reads the EXTN chunk into the table (replacing what it held); false (reported) when the chunk is malformed.
bool Extension_Load(const ChunkView& chunk);
// Empties the table and the per-id tables.
void Extension_Clear();

// Number of slots in the extension table.
int32_t Extension_Count();
// The function of that name among extension `extension`'s files (files in order, functions in order), or null.
ExtensionFunction* Extension_FindFunction(int32_t extension, const char* name);
// The index of the first extension whose name equals the text exactly; -1 for none.
int32_t Extension_Find(const char* name);
// The extension's version text ("" for an index outside the table).
const char* Extension_GetVersion(int32_t extension);
// The extension's options: their count and the i-th record (null outside the list).
int32_t Extension_GetOptionCount(int32_t extension);
const ExtensionOption* Extension_GetOptionRecord(int32_t extension, int32_t option);
// The value of an option decoded by its kind (bool, number, string); undefined for an unknown extension or
// option name.
void Extension_GetOption(int32_t extension, const char* optionName, RValue* result);
void ExtensionOption_Decode(const ExtensionOption& option, RValue* result);

// Loads the native files of every extension not made by the engine's maker, binds their functions to the
// DLL function table and calls each library's initialisation export with the engine's interface table.
void Extension_InitNative();
// The largest function id of the per-id tables (-1 before Extension_InitNative), and an id's DLL index and
// binding state (0 bound natively, -1 not).
int32_t Extension_MaxId();
int32_t Extension_DllIndexOf(int32_t id);
int32_t Extension_BindingStateOf(int32_t id);

// Calls extension function `id` (the function number less 500,000). False when the id is not bound natively:
// the result stays as given.
bool Extension_Call(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result);
bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args,
                            RValue* result);
// Runs every extension file's initialization (finalization) function: a script "bvl_Script_<name>" or a
// native function of the extension. False (a run-time error raised) when one cannot be found or fails.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
// Loads the first existing library of a '|'-separated list and calls its "PreGraphicsInitialisation" export
// with the argument text.
void Extension_PreGraphicsInit(const char* fileList, const char* argument);

// What the extension layer asks of the game (filled at start-up).
struct ExtensionHooks {
    bool (*liveWallpaper)() = nullptr;  // true: no native library is loaded or called
    bool (*noNativeCalls)() = nullptr;  // "-ext": native calls return 0 without calling the library
    bool (*gameFlag16)() = nullptr;     // bit 0x10000 of the general-information flags
    // Handed to an export named "...RegisterCallbacks..." when it is bound: the engine's functions that post an
    // asynchronous event with a map, make a map from values, and add a number and a text to a map.
    const void* registerCallbacks[4] = {};
    // Posts an asynchronous event of that kind carrying the map and the buffer.
    void (*postEventMapBuffer)(int32_t map, int32_t buffer, int32_t kind) = nullptr;
    const char* (*savePrefix)() = nullptr;  // the per-user save directory prefix
};
extern ExtensionHooks g_ExtensionHooks;
