/*
 * Loads native libraries that the game names, binds their exports into numbered records and calls
 * those exports with script values. Data flows from DLL_Load, which turns a name into a path
 * inside the game's folder and a module handle, to DLL_BindFunction, which finds the symbol and
 * returns a record index, to DLL_Call, which takes that index. The record table is the shared
 * state: loading reuses a module already held there, freeing clears the module but keeps the slot,
 * and only DLL_Reset empties it. Argument passing is settled at compile time by templates, and
 * DLL_ChooseCaller picks one of their instances for a record.
 */
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "core/ConsoleOutput.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "os/kernel32/OS_Library.h"
#include "platform/Extension.h"
#include "platform/ExtensionDLL.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptString.h"

// An index into this table is the handle DLL_Call takes, so DLL_Free leaves records in place.
// Erasing one would shift the later indices onto other functions.
std::vector<std::unique_ptr<DLLFunction>> g_DLLFunctions;

namespace {

constexpr uint32_t kOwnMachine = 0x8664;

// The path inspected last and what its inspection said: a path that keeps failing is read once.
std::string g_InspectedPath;
// Empty both before an inspection and after one that found a matching machine type. In either case
// the failure line in DLL_Load ends after the loader's own text.
std::string g_InspectedText;

// Only s is folded to lower case, so suffix must already be lower case: "Ext.DLL" matches ".dll",
// but no name can match ".DLL".
bool EndsWithNoCase(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // Keeps s.size() - n from wrapping around when the name is shorter than the suffix.
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// A name from the game stays inside the game's folder: no absolute path, no drive, no ".." part.
bool NameStaysInside(const char* name) {
    if (name[0] == '/' || name[0] == '\\') return false;
    // Testing the first character keeps name[1] from being read past the end of an empty name.
    if (name[0] != '\0' && name[1] == ':') return false;
    const char* part = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            // A part counts only when it is exactly two dots: "a/../b" is refused at the second
            // slash, while "a/..b" passes because its last part is three characters long.
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
            // The loop ends after the part test, not before it, so a closing ".." without a slash
            // behind it, as in "a/..", is caught as well.
            if (*p == '\0') break;
            part = p + 1;
        }
    }
    return true;
}

void* LoadResolved(const std::string& path, int* errorCode, std::string* errorText) {
    // A library that already has a bound record is shared instead of opened again. Records with
    // one path therefore hold one handle, which is what lets DLL_Free release it once for all of
    // them. The error outputs stay untouched on this route.
    for (const auto& f : g_DLLFunctions)
        if (f && f->module && f->path == path) return f->module;
    return OS_Library_Load(path.c_str(), errorCode, errorText);
}

}  // namespace

std::string DLL_ResolvePath(const char* name) {
    if (!name || !*name || !NameStaysInside(name)) return "";
    const std::string given = name;
    // The ".so" is chosen only when it exists: "sub/Ext.dll" gives the path of "sub/Ext.so" if
    // that file is there, and otherwise falls through to the path of "sub/Ext.dll", which may not
    // exist either. Whether a file can be loaded is found out later, in LoadResolved.
    if (EndsWithNoCase(given, ".dll")) {
        const std::string so = given.substr(0, given.size() - 4) + ".so";
        std::string path = File_GetBundlePath(so.c_str());
        if (!path.empty() && File_Exists(path.c_str())) return path;
    }
    // Never the bare name: a name without a folder would make the loader search the system's libraries.
    return File_GetBundlePath(name);
}

// The result points at static text, so callers may keep it and must not free it. A code outside
// the table gives "Unknown", never null.
const char* DLL_MachineName(uint32_t machine) {
    static const std::pair<uint32_t, const char*> kNames[] = {
        {0x1, "TARGET_HOST"},  {0x14c, "x86/I386"},   {0x162, "R3000"},     {0x166, "R4000"},
        {0x168, "R10000"},     {0x169, "WCEMIPSV2"},  {0x184, "ALPHA"},     {0x1a2, "SH3"},
        {0x1a3, "SH3DSP"},     {0x1a4, "SH3E"},       {0x1a6, "SH4"},       {0x1a8, "SH5"},
        {0x1c0, "ARM"},        {0x1c2, "THUMB"},      {0x1c4, "ARMNT"},     {0x1d3, "AM33"},
        {0x1f0, "POWERPC"},    {0x1f1, "POWERPCFP"},  {0x200, "IA64"},      {0x266, "MIPS16"},
        {0x284, "ALPHA64"},    {0x366, "MIPSFPU"},    {0x466, "MIPSFPU16"}, {0x520, "TRICORE"},
        {0xcef, "CEF"},        {0xebc, "EBC"},        {0x8664, "x64/AMD64"}, {0x9041, "M32R"},
        {0xaa64, "ARM64"},     {0xc0ee, "CEE"},
    };
    for (const auto& [code, text] : kNames)
        if (code == machine) return text;
    return "Unknown";
}

std::string DLL_CheckMachineType(const char* path) {
    namespace fs = std::filesystem;
    // With an error code passed in, the filesystem calls report a failure here instead of throwing
    // out of the load.
    std::error_code ec;
    const fs::file_status st = fs::status(path ? path : "", ec);
    if (ec || !fs::exists(st)) return "File doesn't exist.";
    if (fs::is_directory(st)) return "Path points to a directory, not a file.";
    // path cannot be null at this point: a null was checked as "", which does not exist and has
    // already returned.
    std::ifstream in(path, std::ios::binary);
    if (!in) return "Couldn't open the file for inspection.";
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return "Couldn't open the file for inspection.";
    if (size == 0) return "The file is empty.";
    // The PE offset occupies bytes 60 to 63, so a file needs more than those 64 bytes to hold
    // anything after it.
    if (size <= 64) return "The file is too small to be a valid DLL.";
    auto readAt = [&](uint64_t at, void* out, size_t n) {
        // A short read leaves the stream's fail bits set, and seeking would then fail too.
        // Clearing them first makes each read independent of the one before.
        in.clear();
        in.seekg(std::streamoff(at));
        in.read(static_cast<char*>(out), std::streamsize(n));
        return bool(in) && size_t(in.gcount()) == n;
    };
    // Little-endian: the file bytes 4d 5a become 0x5a4d, the signature expected below.
    auto u16 = [](const uint8_t* b) { return uint32_t(b[0] | b[1] << 8); };
    uint8_t b[4];
    if (!readAt(0, b, 2)) return "Couldn't check the PE signature for the file.";
    const uint32_t magic = u16(b);
    char text[256];
    if (magic != 0x5a4d) {
        const char* hint = "";
        // The next two bytes go into the upper half of b. If they cannot be read, the message
        // simply carries no hint.
        if (readAt(2, b + 2, 2)) {
            const uint32_t next = u16(b + 2);
            // An ELF file starts with the bytes 7f 45 4c 46, which read as the two words 0x457f
            // and 0x464c.
            if (magic == 0x457f && next == 0x464c) hint = " Looks like a Mac/Linux binary (ELF).";
            else if (((magic == 0xface || magic == 0xfacf) && next == 0xfeed) || (magic == 0xfeca && next == 0xbeba))
                hint = " Looks like a Mac binary (DyLib).";
        }
        std::snprintf(text, sizeof text, "The file is not a valid DLL (expected a 0x5a4d signature, got 0x%04x).%s",
                      magic, hint);
        return text;
    }
    if (!readAt(60, b, 4)) return "Couldn't read the PE offset from the file.";
    const uint32_t pe = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    // The sum is made in 64 bits because pe comes straight from the file: 0xfffffff8 + 18 would
    // wrap to 10 in 32 bits and pass the size test.
    if (!(uint64_t(pe) + 18 < size) || !readAt(pe, b, 4)) {
        std::snprintf(text, sizeof text,
                      "The file is not a valid DLL (file size of %lluB is too small to fit a PE header at reported "
                      "offset %u).",
                      static_cast<unsigned long long>(size), pe);
        return text;
    }
    const uint32_t sig = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    if (sig != 0x00004550) {
        std::snprintf(text, sizeof text,
                      "The file is not a valid DLL (expected PE header at offset %u to start with 0x00004550, got "
                      "0x%08x).",
                      pe, sig);
        return text;
    }
    // The machine field follows the four signature bytes. The size test above already placed this
    // position inside the file.
    if (!readAt(uint64_t(pe) + 4, b, 2)) return "Couldn't check the PE signature for the file.";
    const uint32_t machine = u16(b);
    if (machine == kOwnMachine) return "";
    // The listed types get the firm wording and the rest a "Possible" one. A file of type 0x1c0
    // reads "Possible machine type mismatch - DLL is type 448 (ARM), game is type 34404
    // (x64/AMD64)."
    const bool known = machine == 0x14c || machine == 0x200 || machine == 0x8664 || machine == 0xaa64;
    std::snprintf(text, sizeof text, "%s mismatch - DLL is type %u (%s), game is type %u (%s).",
                  known ? "Machine type" : "Possible machine type", machine, DLL_MachineName(machine), kOwnMachine,
                  DLL_MachineName(kOwnMachine));
    return text;
}

void* DLL_Load(const char* name, char* resolvedPath) {
    // Emptied before the first return, so that a refused name does not leave an earlier path in
    // the caller's buffer.
    if (resolvedPath) resolvedPath[0] = '\0';
    if (!name) return nullptr;
    if (g_ExtensionHooks.liveWallpaper && g_ExtensionHooks.liveWallpaper()) {
        g_OutputConsole.Output("Unable to load DLL %s in Live Wallpaper\n", name);
        return nullptr;
    }
    const std::string path = DLL_ResolvePath(name);
    if (path.empty()) {
        g_OutputConsole.Output("Unable to load DLL %s: a library must lie inside the game's folder\n", name);
        return nullptr;
    }
    // The bound records and external_free know a library by this path: one cut to fit would name another file.
    if (path.size() >= kDLLPathSize) {
        // The limit includes the closing NUL: a path of 1,023 bytes still fits the 1,024-byte
        // buffer, one of 1,024 does not.
        g_OutputConsole.Output("Unable to load DLL %s: its path is longer than %d bytes\n", name,
                               int(kDLLPathSize - 1));
        return nullptr;
    }
    if (resolvedPath) std::memcpy(resolvedPath, path.c_str(), path.size() + 1);
    int code = 0;
    std::string error;
    if (void* module = LoadResolved(path, &code, &error)) return module;
    // When the name itself fails, variants built from the part before its last dot are tried in
    // order: "foo.dll" leads to "libfoo.dll", then "foo_x64.dll", and so on. A name without a dot
    // has no variants.
    const char* dot = std::strrchr(name, '.');
    if (dot) {
        static const char* const kForms[] = {"lib%s.dll",    "%s_x64.dll",     "lib%s_x64.dll", "%s_arm.dll",
                                             "lib%s_arm.dll", "%s_arm64.dll", "lib%s_arm64.dll"};
        const std::string stem(name, size_t(dot - name));
        for (const char* form : kForms) {
            char other[kDLLPathSize];
            const int length = std::snprintf(other, sizeof other, form, stem.c_str());
            if (length < 0 || size_t(length) >= sizeof other) continue;  // a cut name is another file's
            // Variants go through the same resolution as the first name, so the folder rules hold
            // for them and "libfoo.dll" prefers an existing "libfoo.so".
            const std::string otherPath = DLL_ResolvePath(other);
            if (otherPath.empty()) continue;
            int otherCode = 0;
            std::string otherError;
            // The errors of failed variants are dropped. The line printed below reports the first
            // attempt, under the name the game asked for.
            if (void* module = LoadResolved(otherPath, &otherCode, &otherError)) return module;
        }
    }
    // The one-entry cache is keyed by path alone, so a file replaced on disk is not inspected
    // again until another path fails or DLL_Reset runs.
    if (path != g_InspectedPath) {
        g_InspectedPath = path;
        g_InspectedText = DLL_CheckMachineType(path.c_str());
    }
    const std::string text = error.empty() ? "?" : error;
    g_OutputConsole.Output("LoadLibraryW(\"%s\") failed with error code %d (\"%s\")%s%s\n", path.c_str(), code,
                           text.c_str(), g_InspectedText.empty() ? "" : ". ", g_InspectedText.c_str());
    return nullptr;
}

void DLL_Free(const char* name) {
    if (!name) return;
    const std::string path = DLL_ResolvePath(name);
    if (path.empty()) return;
    bool freed = false;
    // The loop goes on after the first match, because several exports of one library each have a
    // record with the same handle. Those all need clearing, or DLL_Call would jump into released
    // code.
    for (auto& f : g_DLLFunctions) {
        if (!f || !f->module || f->path != path) continue;
        // The handle is released at the first match only; a second release would act on a handle
        // already given up.
        if (!freed) OS_Library_Free(f->module);
        freed = true;
        f->module = nullptr;
    }
}

void DLL_Reset() {
    // Distinct handles are gathered first, since clearing the table destroys the records that hold
    // them. Three records of one library lead to one release.
    std::vector<void*> modules;
    for (auto& f : g_DLLFunctions)
        if (f && f->module && std::find(modules.begin(), modules.end(), f->module) == modules.end())
            modules.push_back(f->module);
    g_DLLFunctions.clear();
    for (void* m : modules) OS_Library_Free(m);
    g_InspectedPath.clear();
    g_InspectedText.clear();
}

// ---- binding ----

std::string DLL_DecorateName(const char* name, int32_t argc, const uint32_t* types) {
    int32_t bytes = 0;
    // A string counts 4 bytes and anything else 8, also when types is null or the position is past
    // 16. Types 0, 1, 0 for "foo" add up to 8 + 4 + 8, giving "_foo@20".
    for (int32_t i = 0; i < argc; ++i) bytes += (types && i < 16 && types[i] == 1) ? 4 : 8;
    return "_" + std::string(name) + "@" + std::to_string(bytes);
}

int32_t DLL_BindFunction(void* module, const char* path, const char* name, uint32_t callKind, int32_t argc,
                         const uint32_t* types, uint32_t returnType) {
    if (!module || !name) return -1;
    const std::string dllPath = path ? path : "";
    int32_t index = -1;
    // Path and name together identify a record, so binding the same export twice returns the same
    // index instead of adding a second slot.
    for (size_t i = 0; i < g_DLLFunctions.size(); ++i) {
        const DLLFunction* f = g_DLLFunctions[i].get();
        if (f && f->path == dllPath && f->name == name) {
            index = int32_t(i);
            break;
        }
    }
    // A record whose library was freed since is bound again, in its own slot, to the module just loaded: its
    // old export pointer points into the released library.
    const bool rebind = index >= 0 && !g_DLLFunctions[size_t(index)]->module;
    // The library is still loaded, so the symbol found earlier stays and only the signature is
    // replaced below. The limit of 16 is the size of argumentTypes.
    if (index >= 0 && !rebind) {
        if (argc > 16) {
            g_DebugConsole.Output("ERROR :: Extension function %s has too many parameters (limit 16) - has %d\n",
                                  name, argc);
            return -1;
        }
    } else {
        void* found = OS_Library_Symbol(module, name);
        // The caller's kind survives only if no symbol is found. It then decides whether the
        // parameter checks below run before the lookup failure is reported; a symbol that is found
        // sets its own kind.
        uint32_t kind = callKind;
        if (found) {
            kind = kDLLCall_Plain;
        } else if ((found = OS_Library_Symbol(module, DLL_DecorateName(name, argc, types).c_str()))) {
            kind = kDLLCall_Stdcall;
        } else {
            // Both decorated forms spell a void function taking RValue&, two CInstance pointers,
            // an int and an RValue pointer. The second puts the length before the name, so "hello"
            // becomes "_Z5hello" plus the parameter codes.
            const std::string builtin = "?" + std::string(name) + "@@YAXAEAURValue@@PEAVCInstance@@1HPEAU1@@Z";
            // The same declaration under this platform's C++ decoration: a shared object cannot export the
            // other scheme's names, whose '@' the linker reads as a symbol version.
            const std::string local =
                "_Z" + std::to_string(std::strlen(name)) + name + "R6RValueP9CInstanceS2_iPS_";
            if ((found = OS_Library_Symbol(module, builtin.c_str())) ||
                (found = OS_Library_Symbol(module, local.c_str())))
                kind = kDLLCall_Builtin;
        }
        // Built-in exports skip these limits because they receive the count and the argument array
        // itself, not one native parameter per value.
        if (kind != kDLLCall_Builtin) {
            if (argc > 16) {
                g_DebugConsole.Output(
                    "ERROR :: Extension function %s has too many parameters (limit 16) - has %d\n", name, argc);
                return -1;
            }
            bool allNumbers = true;
            for (int32_t i = 0; i < argc && types; ++i) allNumbers = allNumbers && types[i] == 0;
            // Shapes for 5 or more arguments exist for numbers only. Types 1, 1, 0, 1 can be
            // bound, while 0, 0, 1, 0, 0 is refused, as its string would otherwise be passed as a
            // double.
            if (argc > 4 && !allNumbers) {
                g_DebugConsole.Output(
                    "ERROR :: Extension function %s has more than 4 parameters and they are not all numbers\n",
                    name);
                return -1;
            }
        }
        if (!found) {
            if (types) {
                std::string list;
                for (int32_t i = 0; i < argc && i < 16; ++i) list += (i ? ", " : "") + std::to_string(types[i]);
                g_OutputConsole.Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", name,
                                       dllPath.c_str(), list.c_str());
            }
            return -1;
        }
        // Path and name already match, so only what came from the new module is replaced. The
        // index stays the same, and scripts that stored it can call again.
        if (rebind) {
            DLLFunction* f = g_DLLFunctions[size_t(index)].get();
            f->module = module;
            f->callKind = kind;
            f->function = found;
        } else {
            auto f = std::make_unique<DLLFunction>();
            f->module = module;
            f->path = dllPath;
            f->name = name;
            f->callKind = kind;
            f->function = found;
            if (g_DLLFunctions.size() == g_DLLFunctions.capacity())
                g_DLLFunctions.reserve(g_DLLFunctions.size() + 5);
            g_DLLFunctions.push_back(std::move(f));
            index = int32_t(g_DLLFunctions.size() - 1);
        }
    }
    // Reached for new, rebound and still-bound records alike: the signature given last is the one
    // in force.
    DLLFunction* f = g_DLLFunctions[size_t(index)].get();
    f->argumentCount = argc;
    // Positions from argc on are zeroed, so a shorter signature leaves no types behind from a
    // longer one.
    for (int32_t i = 0; i < 16; ++i) f->argumentTypes[i] = (types && i < argc) ? types[i] : 0;
    f->returnType = returnType;
    f->caller = DLL_ChooseCaller(f->argumentCount, f->argumentTypes, f->returnType);
    // Any export whose name contains this text is called at once, on repeated binds too, with the
    // four callback pointers. It bypasses DLL_Call since its parameters are raw pointers, and it
    // runs only after the record is complete.
    if (std::strstr(name, "RegisterCallbacks") && f->callKind != kDLLCall_Builtin) {
        using Register = void (*)(void*, void*, void*, void*);
        const void* const* cb = g_ExtensionHooks.registerCallbacks;
        reinterpret_cast<Register>(f->function)(const_cast<void*>(cb[0]), const_cast<void*>(cb[1]),
                                                const_cast<void*>(cb[2]), const_cast<void*>(cb[3]));
    }
    return index;
}

// ---- calls ----

namespace {

// A number argument: the value read as a double for the number kinds, else 0.
inline double NumberArgument(const RValue& v) {
    const uint32_t kind = RValue_GetKind(&v);
    if (kind == RVK_Number || kind == RVK_Bool) return v.real;
    if (kind == RVK_Int32 || kind == RVK_Int64 || kind == RVK_Ref) return RValue_GetReal(&v);
    // Strings, arrays and undefined values arrive at the library as 0 instead of raising a script
    // error.
    return 0.0;
}

// A text argument: the pointer of a value whose kind word is exactly ptr, the string's own text (it outlives the
// call: the caller holds the value), else null.
inline const char* TextArgument(const RValue& v) {
    if (v.kind == RVK_Ptr) return static_cast<const char*>(v.ptr);
    if (RValue_GetKind(&v) == RVK_String && v.str) return v.str->text;
    return nullptr;
}

// The two overloads let Invoke stay one template: its return type R selects which of them stores
// the result.
inline void SetResult(RValue* result, double number) { RValue_SetReal(result, number); }
// The library keeps the text it returned: the result holds a copy (null gives a string without text).
inline void SetResult(RValue* result, const char* text) { RValue_SetString(result, text); }

// One call shape: argument i is passed as a text pointer when bit i of Mask is set, else as a double, each
// converted straight from its value. The argument passing is this platform's C convention, which the library
// was built for.
template <bool Text>
struct ArgOf {
    using type = double;
    static double Get(const RValue& v) { return NumberArgument(v); }
};
template <>
struct ArgOf<true> {
    using type = const char*;
    static const char* Get(const RValue& v) { return TextArgument(v); }
};

template <typename R, uint32_t Mask, size_t... I>
void Invoke(void* fn, [[maybe_unused]] const RValue* args, RValue* result, std::index_sequence<I...>) {
    using F = R (*)(typename ArgOf<((Mask >> I) & 1) != 0>::type...);
    SetResult(result, reinterpret_cast<F>(fn)(ArgOf<((Mask >> I) & 1) != 0>::Get(args[I])...));
}

// Hides the count and mask behind the common DLLCaller signature, so that shapes with different
// parameter lists can share one table.
template <typename R, size_t N, uint32_t Mask>
void Shape(void* fn, const RValue* args, RValue* result) {
    Invoke<R, Mask>(fn, args, result, std::make_index_sequence<N>{});
}

// The entry at position m is the shape with mask m, which lets ShapeFor use the mask directly as
// an index.
template <typename R, size_t N, uint32_t... M>
constexpr auto MixesOf(std::integer_sequence<uint32_t, M...>) {
    return std::array<DLLCaller, sizeof...(M)>{&Shape<R, N, M>...};
}

template <typename R, size_t... N>
constexpr auto NumbersOnly(std::index_sequence<N...>) {
    // Position 0 stands for 5 arguments and position 11 for 16.
    return std::array<DLLCaller, sizeof...(N)>{&Shape<R, N + 5, 0>...};
}

// Up to 4 arguments: every mix of numbers and texts; 5 to 16: numbers only, whatever the types say.
template <typename R>
DLLCaller ShapeFor(int32_t n, uint32_t mask) {
    // A table for n arguments has 2^n entries. With the single shape for no arguments and the
    // twelve number-only ones, that makes 1 + 2 + 4 + 8 + 16 + 12 = 43 shapes for each return
    // type.
    static constexpr auto k1 = MixesOf<R, 1>(std::make_integer_sequence<uint32_t, 2>{});
    static constexpr auto k2 = MixesOf<R, 2>(std::make_integer_sequence<uint32_t, 4>{});
    static constexpr auto k3 = MixesOf<R, 3>(std::make_integer_sequence<uint32_t, 8>{});
    static constexpr auto k4 = MixesOf<R, 4>(std::make_integer_sequence<uint32_t, 16>{});
    static constexpr auto kMany = NumbersOnly<R>(std::make_index_sequence<12>{});
    switch (n) {
    case 0: return &Shape<R, 0, 0>;
    case 1: return k1[mask & 1];
    case 2: return k2[mask & 3];
    case 3: return k3[mask & 7];
    case 4: return k4[mask & 15];
    // The subtraction relies on n not being negative, which DLL_ChooseCaller checks before coming
    // here.
    default: return n <= 16 ? kMany[size_t(n - 5)] : nullptr;
    }
}

}  // namespace

DLLCaller DLL_ChooseCaller(int32_t argc, const uint32_t* types, uint32_t returnType) {
    if (argc < 0 || argc > 16) return nullptr;
    uint32_t mask = 0;
    // Types 1, 0, 1 set bits 0 and 2, giving mask 5. Null types leave the mask 0, so the arguments
    // all go as doubles.
    for (int32_t i = 0; i < argc && types; ++i)
        if (types[i] == 1) mask |= 1u << i;
    return returnType == 1 ? ShapeFor<const char*>(argc, mask) : ShapeFor<double>(argc, mask);
}

void DLL_Call(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result) {
    // Written before the checks, so each early return below leaves the number 0 as the result.
    RValue_SetReal(result, 0.0);
    if (index < 0 || size_t(index) >= g_DLLFunctions.size()) return;
    DLLFunction* f = g_DLLFunctions[size_t(index)].get();
    // The module is null once DLL_Free has run, so a stored index gives 0 instead of a call into
    // an unloaded library.
    if (!f || !f->module || !f->function) return;
    if (f->callKind == kDLLCall_Builtin) {
        // The count goes through as the script gave it and is not compared with the bound one; the
        // export itself decides what to do with it.
        reinterpret_cast<BuiltinFunction*>(f->function)(*result, self, other, argc, args);
        return;
    }
    if (f->callKind != kDLLCall_Plain && f->callKind != kDLLCall_Stdcall) return;
    // The shape reads exactly argumentCount values from args without looking at argc, so a shorter
    // call would read past the array.
    if (argc != f->argumentCount || argc < 0 || argc > 16) return;
    if (g_ExtensionHooks.noNativeCalls && g_ExtensionHooks.noNativeCalls()) return;
    if (!f->caller) f->caller = DLL_ChooseCaller(f->argumentCount, f->argumentTypes, f->returnType);
    // The caller is not null here: the count was just found to lie between 0 and 16, the range for
    // which DLL_ChooseCaller returns a shape.
    f->caller(f->function, args, result);
}
