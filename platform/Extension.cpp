#include "platform/Extension.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Base64.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "datafile/GameData.h"
#include "instances/CInstance.h"
#include "instances/Object.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "platform/ExtensionDLL.h"
#include "platform/ExtensionInterface.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/Script.h"
#include "script/ScriptString.h"

std::vector<std::unique_ptr<Extension>> g_Extensions;
ExtensionHooks g_ExtensionHooks;

namespace {

// The per-id tables of the native functions: the DLL index and the binding state of each function id.
std::vector<int32_t> g_DllIndexById;
std::vector<int32_t> g_BindingById;
int32_t g_MaxId = -1;

constexpr const char* kMakerOrigin = "NuboGames";

// What reading the chunk may allocate: entries and texts can be shared by offset, so a small chunk could name
// the same list or text again and again and ask for far more memory than the file holds. Every record and every
// copied text is charged; a load that asks for more than a generous multiple of the file's size is refused.
uint64_t g_LoadCharged = 0;
uint64_t g_LoadLimit = 0;

bool Charge(uint64_t bytes, const char* what) {
    g_LoadCharged += bytes;
    if (g_LoadCharged <= g_LoadLimit) return true;
    GameData_Fail("EXTN: the %s records ask for more memory than the file can describe", what);
    return false;
}

void FreeText(char*& text) {
    if (text) MemoryManager::Free(text);
    text = nullptr;
}

// Checked reads at file offsets: a u32, and a text copied for a record (offset 0: absent).
bool ReadU32(uint64_t offset, uint32_t* out, const char* what) {
    if (!GameData_InFile(offset, 4)) {
        GameData_Fail("EXTN: %s at offset %llu lies outside the file", what, static_cast<unsigned long long>(offset));
        return false;
    }
    *out = GameData_U32(g_GameFile.base + offset);
    return true;
}

bool ReadText(uint64_t offset, char** out, const char* what) {
    uint32_t at = 0;
    if (!ReadU32(offset, &at, what)) return false;
    const char* text = nullptr;
    if (!GameData_Name(at, &text, what)) return false;
    if (text && !Charge(std::strlen(text) + 1, what)) return false;
    *out = String_Dup(text);
    return true;
}

// A list: u32 count, then count offsets; the records of entries with offset 0 stay default.
template <typename T, typename Fill>
bool ReadList(uint32_t listOffset, std::vector<std::unique_ptr<T>>* list, const char* what, Fill fill) {
    list->clear();
    if (listOffset == 0) return true;
    uint32_t count = 0;
    if (!ReadU32(listOffset, &count, what)) return false;
    if (!GameData_InFile(uint64_t(listOffset) + 4, uint64_t(count) * 4)) {
        GameData_Fail("EXTN: %s count %u larger than the file", what, count);
        return false;
    }
    if (!Charge(uint64_t(count) * (sizeof(T) + sizeof(std::unique_ptr<T>)), what)) return false;
    list->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        (*list)[i] = std::make_unique<T>();
        const uint32_t entry = GameData_U32(g_GameFile.base + listOffset + 4 + 4ull * i);
        if (entry != 0 && !fill(entry, (*list)[i].get())) return false;
    }
    return true;
}

bool FillFunction(uint32_t at, ExtensionFunction* f) {
    uint32_t id = 0, count = 0;
    if (!ReadText(at, &f->name, "function name") || !ReadU32(at + 4ull, &id, "function id") ||
        !ReadU32(at + 8ull, &f->kind, "function kind") || !ReadU32(at + 12ull, &f->returnType, "return type") ||
        !ReadText(at + 16ull, &f->externalName, "external name") || !ReadU32(at + 20ull, &count, "argument count"))
        return false;
    // Ids size the per-id tables: an id larger than the file itself names no function a real file can hold,
    // and would make those tables larger than the memory the file may ask for.
    if (id > 0x7fffffffu || id > g_GameFile.size) {
        GameData_Fail("EXTN: function id %u is out of range", id);
        return false;
    }
    if (count > 0x7fffffffu || !GameData_InFile(at + 24ull, uint64_t(count) * 4)) {
        GameData_Fail("EXTN: argument count %u larger than the file", count);
        return false;
    }
    f->id = int32_t(id);
    f->argumentCount = int32_t(count);
    for (uint32_t i = 0; i < count && i < 16; ++i) f->argumentTypes[i] = GameData_U32(g_GameFile.base + at + 24 + 4 * i);
    return true;
}

bool FillFile(uint32_t at, ExtensionFile* file) {
    if (!ReadText(at, &file->fileName, "file name") ||
        !ReadText(at + 4ull, &file->finalizationName, "finalization name") ||
        !ReadText(at + 8ull, &file->initializationName, "initialization name") ||
        !ReadU32(at + 12ull, &file->kind, "file kind"))
        return false;
    // The function offsets follow the count directly: the count's own offset serves as the list.
    return ReadList(at + 16, &file->functions, "function list", FillFunction);
}

bool FillOption(uint32_t at, ExtensionOption* o) {
    uint32_t kind = 0;
    if (!ReadText(at, &o->name, "option name") || !ReadText(at + 4ull, &o->value, "option value") ||
        !ReadU32(at + 8ull, &kind, "option kind"))
        return false;
    o->kind = int32_t(kind);
    return true;
}

bool FillExtension(uint32_t at, Extension* e) {
    uint32_t files = 0, options = 0;
    if (!ReadText(at, &e->originName, "origin name") || !ReadText(at + 4ull, &e->name, "extension name") ||
        !ReadText(at + 8ull, &e->version, "version") || !ReadText(at + 12ull, &e->fourthName, "fourth name") ||
        !ReadU32(at + 16ull, &files, "file list") || !ReadU32(at + 20ull, &options, "option list"))
        return false;
    return ReadList(files, &e->files, "file list", FillFile) &&
           ReadList(options, &e->options, "option list", FillOption);
}

bool IsMaker(const Extension& e) { return e.originName && std::strcmp(e.originName, kMakerOrigin) == 0; }

// A file is native when its name has a '.' and the three characters after the last one are not "bvl".
bool IsNativeFile(const char* name) {
    if (!name) return false;
    const char* dot = std::strrchr(name, '.');
    return dot && std::strncmp(dot + 1, "bvl", 3) != 0;
}

bool Present(const char* text) { return text && *text; }

// Runs one initialization or finalization function: a script of that name, else a native function of the
// extension. False (raised) when neither is found or the script fails.
bool RunOne(int32_t extension, const char* name, CInstance* instance, RValue* result, const char* missing) {
    const std::string script = std::string("bvl_Script_") + name;
    const int32_t index = Script_Find(script.c_str());
    if (index >= 0) {
        if (!Script_Perform(index + 100000, instance, instance, 0, result, nullptr)) {
            Error_Raise("%s", g_ErrorLast && g_ErrorLast->text ? g_ErrorLast->text : "script failed");
            return false;
        }
        return true;
    }
    ExtensionFunction* f = Extension_FindFunction(extension, name);
    if (!f) {
        Error_Raise(missing, name);
        return false;
    }
    if (f->id >= 0 && f->id <= g_MaxId && g_BindingById[size_t(f->id)] == 0)
        DLL_Call(instance, instance, g_DllIndexById[size_t(f->id)], 0, nullptr, result);
    return true;
}

bool RunAll(bool initialization) {
    RValue result = RValue_Undefined();
    bool ok = true;
    for (int32_t e = 0; ok && e < Extension_Count(); ++e) {
        Extension* ext = g_Extensions[size_t(e)].get();
        if (!ext) continue;
        for (const auto& file : ext->files) {
            const char* name = file ? (initialization ? file->initializationName : file->finalizationName) : nullptr;
            if (!Present(name)) continue;
            auto* instance = new CInstance(0, 0, 0, initialization ? g_InternalObjectIndex : 0, false);
            GCRoots_Add(instance);
            ok = RunOne(e, name, instance, &result,
                        initialization ? "Could not locate initialization function %s"
                                       : "Could not locate finalization function %s");
            GCRoots_Remove(instance);
            if (!ok) break;
        }
    }
    RValue_Free(&result);
    return ok;
}

}  // namespace

ExtensionFunction::~ExtensionFunction() {
    FreeText(name);
    FreeText(externalName);
}
ExtensionFile::~ExtensionFile() {
    FreeText(fileName);
    FreeText(initializationName);
    FreeText(finalizationName);
}
ExtensionOption::~ExtensionOption() {
    FreeText(name);
    FreeText(value);
}
Extension::~Extension() {
    FreeText(name);
    FreeText(version);
    FreeText(originName);
    FreeText(fourthName);
}

bool Extension_Load(const ChunkView& chunk) {
    Extension_Clear();
    uint32_t count = 0;
    if (!GameData_ChunkCount(chunk, 4, &count)) return false;
    g_LoadCharged = 0;
    g_LoadLimit = 8ull * g_GameFile.size + (1u << 20);
    g_Extensions.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = GameData_U32(chunk.data + 4 + 4ull * i);
        if (at == 0) continue;
        if (!Charge(sizeof(Extension), "extension")) {
            Extension_Clear();
            return false;
        }
        g_Extensions[i] = std::make_unique<Extension>();
        if (!FillExtension(at, g_Extensions[i].get())) {
            Extension_Clear();
            return false;
        }
    }
    return true;
}

void Extension_Clear() {
    g_Extensions.clear();
    g_DllIndexById.clear();
    g_BindingById.clear();
    g_MaxId = -1;
}

int32_t Extension_Count() { return int32_t(g_Extensions.size()); }

ExtensionFunction* Extension_FindFunction(int32_t extension, const char* name) {
    if (extension < 0 || extension >= Extension_Count() || !name) return nullptr;
    const Extension* e = g_Extensions[size_t(extension)].get();
    if (!e) return nullptr;
    for (const auto& file : e->files) {
        if (!file) continue;
        for (const auto& f : file->functions)
            if (f && f->name && std::strcmp(f->name, name) == 0) return f.get();
    }
    return nullptr;
}

int32_t Extension_Find(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < g_Extensions.size(); ++i) {
        const Extension* e = g_Extensions[i].get();
        if (e && e->name && std::strcmp(e->name, name) == 0) return int32_t(i);
    }
    return -1;
}

const char* Extension_GetVersion(int32_t extension) {
    if (extension < 0 || extension >= Extension_Count() || !g_Extensions[size_t(extension)]) return "";
    const char* v = g_Extensions[size_t(extension)]->version;
    return v ? v : "";
}

int32_t Extension_GetOptionCount(int32_t extension) {
    if (extension < 0 || extension >= Extension_Count() || !g_Extensions[size_t(extension)]) return 0;
    return int32_t(g_Extensions[size_t(extension)]->options.size());
}

const ExtensionOption* Extension_GetOptionRecord(int32_t extension, int32_t option) {
    if (option < 0 || option >= Extension_GetOptionCount(extension)) return nullptr;
    return g_Extensions[size_t(extension)]->options[size_t(option)].get();
}

void ExtensionOption_Decode(const ExtensionOption& option, RValue* result) {
    const char* encoded = option.value ? option.value : "";
    const size_t size = std::strlen(encoded) * 3 / 4 + 4;
    std::vector<uint8_t> bytes(size, 0);
    base64_decode(encoded, bytes.data(), int32_t(bytes.size()), true);
    bytes.back() = 0;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    switch (option.kind) {
    case kExtensionOption_Bool: RValue_SetBool(result, std::strcmp(text, "True") == 0); break;
    case kExtensionOption_Real: RValue_SetReal(result, double(std::strtof(text, nullptr))); break;
    case kExtensionOption_String: RValue_SetString(result, text); break;
    default: RValue_SetUndefined(result); break;
    }
}

void Extension_GetOption(int32_t extension, const char* optionName, RValue* result) {
    RValue_SetUndefined(result);
    const int32_t n = Extension_GetOptionCount(extension);
    for (int32_t i = 0; i < n && optionName; ++i) {
        const ExtensionOption* o = Extension_GetOptionRecord(extension, i);
        if (o && o->name && std::strcmp(o->name, optionName) == 0) {
            ExtensionOption_Decode(*o, result);
            return;
        }
    }
}

void Extension_InitNative() {
    int32_t maxId = 0;
    for (const auto& e : g_Extensions) {
        if (!e || IsMaker(*e)) continue;
        for (const auto& file : e->files)
            for (const auto& f : file->functions)
                if (f && f->id > maxId) maxId = f->id;
    }
    g_MaxId = maxId;
    g_DllIndexById.assign(size_t(maxId) + 1, -1);
    g_BindingById.assign(size_t(maxId) + 1, -1);
    for (const auto& e : g_Extensions) {
        if (!e || IsMaker(*e)) continue;
        for (const auto& file : e->files) {
            if (!file || !IsNativeFile(file->fileName)) continue;
            char path[kDLLPathSize];
            void* module = DLL_Load(file->fileName, path);
            for (const auto& f : file->functions) {
                if (!f) continue;
                f->owner = e.get();
                uint32_t types[16];
                for (int i = 0; i < 16; ++i) types[i] = f->argumentTypes[i] == 1 ? 1 : 0;
                const int32_t index =
                    DLL_BindFunction(module, path, f->externalName, f->kind == 12 ? 0 : 1, f->argumentCount, types,
                                     f->returnType == 1 ? 1 : 0);
                g_DllIndexById[size_t(f->id)] = index;
                g_BindingById[size_t(f->id)] = 0;
            }
            if (!module) continue;
            static const char* const kInit[] = {"?ZQExtensionInitialise@@YAXPEBUZQTavellInterface@@_K@Z",
                                                "?ZQExtensionInitialise@@YA_NPEBUZQTavellInterface@@_K@Z",
                                                "?ZQExtensionInitialise@@YANPEBUZQTavellInterface@@_K@Z",
                                                // this platform's C++ decoration of the same declaration
                                                "_Z21ZQExtensionInitialisePK17ZQTavellInterfacem"};
            for (const char* form : kInit) {
                const int32_t index = DLL_BindFunction(module, path, form, 0, 0, nullptr, 0);
                if (index < 0) continue;
                ExtensionInterface_Call(g_DLLFunctions[size_t(index)]->function);
                break;
            }
        }
    }
}

int32_t Extension_MaxId() { return g_MaxId; }
int32_t Extension_DllIndexOf(int32_t id) {
    return id >= 0 && id <= g_MaxId ? g_DllIndexById[size_t(id)] : -1;
}
int32_t Extension_BindingStateOf(int32_t id) {
    return id >= 0 && id <= g_MaxId ? g_BindingById[size_t(id)] : -1;
}

bool Extension_Call(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result) {
    if (id < 0 || id > g_MaxId) return false;
    if (g_BindingById[size_t(id)] != 0) return false;
    DLL_Call(self, other, g_DllIndexById[size_t(id)], argc, args, result);
    return true;
}

bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args,
                            RValue* result) {
    return Extension_Call(self, other, id, argc, args, result);
}

bool Extension_RunInitFunctions() { return RunAll(true); }
bool Extension_RunFinalFunctions() { return RunAll(false); }

void Extension_PreGraphicsInit(const char* fileList, const char* argument) {
    if (!fileList) return;
    const std::string list = fileList;
    std::string chosen;
    size_t start = 0;
    while (start <= list.size() && chosen.empty()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos) end = list.size();
        const std::string piece = list.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const std::string path = DLL_ResolvePath(piece.c_str());
        if (!path.empty() && File_Exists(path.c_str())) chosen = piece;
    }
    if (chosen.empty()) {
        g_DebugConsole.Output("Failed to initialized extension, tried files: %s.\n", fileList);
        return;
    }
    char path[kDLLPathSize];
    void* module = DLL_Load(chosen.c_str(), path);
    if (!module) return;
    // One text argument: the plain name, else the stdcall form "_PreGraphicsInitialisation@4"; a miss is
    // reported by the binding. An export of the built-in signature takes no text and is not called.
    const uint32_t types[1] = {1};
    const int32_t index = DLL_BindFunction(module, path, "PreGraphicsInitialisation", 0, 1, types, 0);
    if (index < 0) return;
    void* fn = g_DLLFunctions[size_t(index)]->function;
    if (g_DLLFunctions[size_t(index)]->callKind == kDLLCall_Builtin) {
        g_OutputConsole.Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n",
                               "PreGraphicsInitialisation", path, "1");
        return;
    }
    reinterpret_cast<void (*)(const char*)>(fn)(argument ? argument : "");
}
