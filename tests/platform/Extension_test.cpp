// The extension records read from the EXTN chunk, their lookups, the inspection of a library that did not
// load, and the binding and calling of a library's exports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "os/kernel32/OS_Library.h"
#include "platform/Extension.h"
#include "platform/ExtensionDLL.h"
#include "platform/ExtensionInterface.h"
#include "script/RValue.h"
#include "script/ScriptString.h"
#include "tools/lib/ExtensionChunkWriter.h"
#include "tools/lib/GameDataWriter.h"

namespace fs = std::filesystem;

namespace {

class ExtensionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = g_ExtensionHooks;
        // No library is loaded by the reader tests.
        g_ExtensionHooks.liveWallpaper = [] { return true; };
    }
    void TearDown() override {
        GameData_Reset();
        DLL_Reset();
        g_ExtensionHooks = saved_;
    }
    bool Load(const std::vector<ExtensionSpec>& extensions) {
        GameDataWriter w;
        ExtensionChunk_Add(w, extensions);
        file_ = w.Build();
        return GameData_LoadBuffer(file_.data(), file_.size());
    }
    ExtensionHooks saved_;
    std::vector<uint8_t> file_;
};

ExtensionSpec Named(const std::string& name) {
    ExtensionSpec e;
    e.name = name;
    return e;
}

TEST_F(ExtensionTest, ReadsRecordsAndFindsByExactName) {
    ExtensionSpec a = Named("Alpha");
    a.version = "1.0";
    a.originName = "Someone";
    ExtensionFileSpec f;
    f.fileName = "alpha.bvl";
    f.initializationName = "alpha_init";
    std::vector<uint32_t> many(18, 0);
    many[17] = 1;  // past the 16 stored
    f.functions = {{"alpha_add", 3, 2, 0, "alpha_add_x", {0, 1}}, {"alpha_many", 7, 2, 1, "alpha_many", many}};
    a.files = {f};
    ExtensionSpec hole;
    hole.present = false;
    ASSERT_TRUE(Load({a, hole, Named("Beta"), Named("Alpha")})) << GameData_FailText();

    ASSERT_EQ(Extension_Count(), 4);
    EXPECT_EQ(g_Extensions[1], nullptr);
    EXPECT_EQ(Extension_Find("Alpha"), 0);  // the first of two
    EXPECT_EQ(Extension_Find("Beta"), 2);
    EXPECT_EQ(Extension_Find("alpha"), -1);  // exact case
    EXPECT_EQ(Extension_Find(""), -1);
    EXPECT_STREQ(Extension_GetVersion(0), "1.0");
    EXPECT_STREQ(Extension_GetVersion(1), "");

    const Extension* e = g_Extensions[0].get();
    EXPECT_STREQ(e->originName, "Someone");
    EXPECT_EQ(e->fourthName, nullptr);
    ASSERT_EQ(e->files.size(), 1u);
    EXPECT_STREQ(e->files[0]->initializationName, "alpha_init");
    EXPECT_EQ(e->files[0]->finalizationName, nullptr);

    ExtensionFunction* add = Extension_FindFunction(0, "alpha_add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->id, 3);
    EXPECT_STREQ(add->externalName, "alpha_add_x");
    EXPECT_EQ(add->argumentCount, 2);
    EXPECT_EQ(add->argumentTypes[1], 1u);
    EXPECT_EQ(add->argumentTypes[2], 2u);  // beyond the count: the default
    EXPECT_EQ(Extension_FindFunction(0, "ALPHA_ADD"), nullptr);
    EXPECT_EQ(Extension_FindFunction(2, "alpha_add"), nullptr);  // only that extension's files

    ExtensionFunction* m = Extension_FindFunction(0, "alpha_many");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->argumentCount, 18);
    EXPECT_EQ(m->argumentTypes[15], 0u);
    EXPECT_EQ(m->returnType, 1u);
}

TEST_F(ExtensionTest, OptionsDecodeByKind) {
    ExtensionSpec a = Named("Opt");
    a.options = {{"yes", "VHJ1ZQ==", 0},         // "True"
                 {"lower", "dHJ1ZQ==", 0},       // "true"
                 {"speed", "MC4x", 1},           // "0.1"
                 {"word", "aGVsbG8=", 2},        // "hello"
                 {"odd", "aGVsbG8=", 9},         // unknown kind
                 {"speed", "Mg==", 1}};          // a second "speed": the first wins
    ASSERT_TRUE(Load({a})) << GameData_FailText();
    struct Case {
        const char* name;
        uint32_t kind;
        double real;
        const char* text;
    } cases[] = {{"yes", RVK_Bool, 1, nullptr},   {"lower", RVK_Bool, 0, nullptr},
                 {"speed", RVK_Number, double(0.1f), nullptr}, {"word", RVK_String, 0, "hello"},
                 {"odd", RVK_Undefined, 0, nullptr}, {"none", RVK_Undefined, 0, nullptr}};
    for (const Case& c : cases) {
        RValue v = RValue_Undefined();
        Extension_GetOption(0, c.name, &v);
        EXPECT_EQ(RValue_GetKind(&v), c.kind) << c.name;
        if (c.text) {
            EXPECT_STREQ(ScriptString_Text(v.str), c.text);
        } else if (c.kind != RVK_Undefined) {
            EXPECT_EQ(v.real, c.real) << c.name;
        }
        RValue_Free(&v);
    }
    RValue v = RValue_Real(5);
    Extension_GetOption(3, "yes", &v);  // outside the table
    EXPECT_EQ(RValue_GetKind(&v), RVK_Undefined);
}

// The file offset of the id word of the function entry with that name and id.
uint32_t FunctionIdAt(const std::vector<uint8_t>& file, const std::string& name, uint32_t id) {
    const std::string needle = name + std::string(1, '\0');
    const auto text = std::search(file.begin(), file.end(), needle.begin(), needle.end());
    const uint32_t textAt = uint32_t(text - file.begin());
    for (uint32_t at = 0; at + 8 <= file.size(); at += 4)
        if (GameData_U32(file.data() + at) == textAt && GameData_U32(file.data() + at + 4) == id) return at + 4;
    return 0;
}

TEST_F(ExtensionTest, MalformedChunksFailTheLoad) {
    ExtensionSpec a = Named("Alpha");
    ExtensionFileSpec f;
    f.fileName = "alpha.dll";
    f.functions = {{"alpha_add", 3, 2, 0, "alpha_add", {0, 1}}};
    a.files = {f};
    ASSERT_TRUE(Load({a}));
    const std::vector<uint8_t> good = file_;
    GameDataWriter probe;
    ExtensionChunk_Add(probe, {a});
    probe.Build();
    const uint32_t chunk = probe.ChunkOffset("EXTN") + 8;
    // Each case overwrites one word: the count, the entry offset, and a word inside the file list.
    struct Case {
        uint32_t at;
        uint32_t value;
    } cases[] = {{chunk, 1000}, {chunk + 4, 0xFFFFFFF0u}, {chunk + 4, uint32_t(good.size() - 2)},
                 {FunctionIdAt(good, "alpha_add", 3), 0x40000000u}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        GameData_PutU32(bad.data() + c.at, c.value);
        GameData_Reset();
        EXPECT_FALSE(GameData_LoadBuffer(bad.data(), bad.size())) << c.at;
        EXPECT_NE(std::string(GameData_FailText()), "") << c.at;
        EXPECT_EQ(Extension_Count(), 0);
    }
}

// Entries are found by offset, so one small chunk can name the same entry, list or text many times over. The
// reader must refuse what would multiply into far more records than the file holds, and still read a chunk of
// honest size whose every record is its own.
TEST_F(ExtensionTest, SharedEntriesCannotMultiplyTheRecords) {
    struct Case {
        uint32_t extensions, files, functions;
        bool loads;
    } cases[] = {{64, 64, 64, false}, {1, 1, 100000, false}, {3, 2, 5, true}};
    for (const Case& c : cases) {
        GameDataWriter w;
        ChunkBuilder& x = w.AddChunk("EXTN");
        // extension table -> one extension entry -> a file list of one file entry repeated -> that file's function
        // offsets, all naming one function entry.
        x.U32(c.extensions);
        const size_t table = x.Size();
        for (uint32_t i = 0; i < c.extensions; ++i) x.U32(0);
        const size_t extension = x.Size();
        x.Name("Ext");
        x.Name("Ext");
        x.Name("1.0");
        x.U32(0);
        const size_t fileListAt = x.Size();
        x.U32(0);
        x.U32(0);  // no options
        const size_t fileList = x.Size();
        x.U32(c.files);
        const size_t fileOffsets = x.Size();
        for (uint32_t i = 0; i < c.files; ++i) x.U32(0);
        const size_t file = x.Size();
        x.Name("ext.bvl");
        x.U32(0);
        x.U32(0);
        x.U32(2);
        x.U32(c.functions);
        const size_t functionOffsets = x.Size();
        for (uint32_t i = 0; i < c.functions; ++i) x.U32(0);
        const size_t function = x.Size();
        x.Name("ext_fn");
        x.U32(1);
        x.U32(2);
        x.U32(0);
        x.Name("ext_fn");
        x.U32(0);
        for (uint32_t i = 0; i < c.extensions; ++i) x.SetOffset(table + 4 * i, extension);
        x.SetOffset(fileListAt, fileList);
        for (uint32_t i = 0; i < c.files; ++i) x.SetOffset(fileOffsets + 4 * i, file);
        for (uint32_t i = 0; i < c.functions; ++i) x.SetOffset(functionOffsets + 4 * i, function);
        file_ = w.Build();
        GameData_Reset();
        const bool loaded = GameData_LoadBuffer(file_.data(), file_.size());
        EXPECT_EQ(loaded, c.loads) << c.extensions << "x" << c.files << "x" << c.functions;
        if (c.loads) {
            ASSERT_EQ(Extension_Count(), int32_t(c.extensions));
            EXPECT_EQ(g_Extensions[2]->files[1]->functions.size(), size_t(c.functions));
            EXPECT_NE(Extension_FindFunction(2, "ext_fn"), nullptr);
        } else {
            EXPECT_NE(std::string(GameData_FailText()).find("EXTN"), std::string::npos) << GameData_FailText();
            EXPECT_EQ(Extension_Count(), 0);
        }
    }
}

// Writes bytes to a file of the test's folder.
std::string WriteFile(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
}

// A minimal PE image of that machine type: "MZ", the PE offset at 60, "PE\0\0" and the machine word.
std::vector<uint8_t> PE(uint16_t machine) {
    std::vector<uint8_t> b(256, 0);
    b[0] = 'M';
    b[1] = 'Z';
    b[60] = 128;
    b[128] = 'P';
    b[129] = 'E';
    b[130] = b[131] = 0;
    b[132] = uint8_t(machine);
    b[133] = uint8_t(machine >> 8);
    return b;
}

TEST_F(ExtensionTest, InspectionExplainsWhyAFileIsNoLibrary) {
    const fs::path dir = fs::temp_directory_path() / ("tavell_extinspect_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<uint8_t> elf(100, 0);
    elf[0] = 0x7f;
    elf[1] = 'E';
    elf[2] = 'L';
    elf[3] = 'F';
    std::vector<uint8_t> badPe = PE(0x8664);
    badPe[129] = 'X';
    std::vector<uint8_t> farPe = PE(0x8664);
    farPe[60] = 250;
    struct Case {
        std::string path;
        const char* text;
    } cases[] = {
        {(dir / "missing.dll").string(), "File doesn't exist."},
        {dir.string(), "Path points to a directory, not a file."},
        {WriteFile(dir, "empty.dll", {}), "The file is empty."},
        {WriteFile(dir, "small.dll", std::vector<uint8_t>(64, 'M')), "The file is too small to be a valid DLL."},
        {WriteFile(dir, "elf.dll", elf),
         "The file is not a valid DLL (expected a 0x5a4d signature, got 0x457f). Looks like a Mac/Linux binary (ELF)."},
        {WriteFile(dir, "text.dll", std::vector<uint8_t>(100, 'a')),
         "The file is not a valid DLL (expected a 0x5a4d signature, got 0x6161)."},
        {WriteFile(dir, "x86.dll", PE(0x14c)),
         "Machine type mismatch - DLL is type 332 (x86/I386), game is type 34404 (x64/AMD64)."},
        {WriteFile(dir, "sh4.dll", PE(0x1a6)),
         "Possible machine type mismatch - DLL is type 422 (SH4), game is type 34404 (x64/AMD64)."},
        {WriteFile(dir, "badpe.dll", badPe),
         "The file is not a valid DLL (expected PE header at offset 128 to start with 0x00004550, got 0x00005850)."},
        {WriteFile(dir, "farpe.dll", farPe),
         "The file is not a valid DLL (file size of 256B is too small to fit a PE header at reported offset 250)."},
        {WriteFile(dir, "x64.dll", PE(0x8664)), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DLL_CheckMachineType(c.path.c_str()), c.text) << c.path;
    EXPECT_STREQ(DLL_MachineName(0xaa64), "ARM64");
    EXPECT_STREQ(DLL_MachineName(0x1234), "Unknown");
    fs::remove_all(dir);
}

// Binding and calling the test library's exports directly (the library loaded by path).
TEST_F(ExtensionTest, BindsAndCallsExports) {
    int code = 0;
    std::string error;
    void* module = OS_Library_Load(TAVELL_TEST_EXTENSION, &code, &error);
    ASSERT_NE(module, nullptr) << error;
    const uint32_t numbers[6] = {0, 0, 0, 0, 0, 0};
    const uint32_t text[1] = {1};
    const uint32_t mixed[5] = {0, 1, 0, 0, 0};
    const char* path = TAVELL_TEST_EXTENSION;

    const int32_t add = DLL_BindFunction(module, path, "ext_add", 0, 2, numbers, 0);
    ASSERT_GE(add, 0);
    EXPECT_EQ(DLL_BindFunction(module, path, "ext_add", 1, 2, numbers, 0), add);  // the same record again
    EXPECT_EQ(g_DLLFunctions[size_t(add)]->callKind, uint32_t(kDLLCall_Plain));
    EXPECT_EQ(DLL_BindFunction(module, path, "ext_sum6", 0, 17, nullptr, 0), -1);  // more than 16
    EXPECT_EQ(DLL_BindFunction(module, path, "ext_sum6", 0, 5, mixed, 0), -1);     // 5 with a text
    EXPECT_EQ(DLL_BindFunction(module, path, "no_such_export", 0, 1, text, 0), -1);
    EXPECT_EQ(DLL_BindFunction(nullptr, path, "ext_add", 0, 2, numbers, 0), -1);
    const int32_t greet = DLL_BindFunction(module, path, "ext_greet", 0, 1, text, 1);
    const int32_t builtin = DLL_BindFunction(module, path, "ext_builtin", 0, 0, nullptr, 0);
    ASSERT_GE(greet, 0);
    ASSERT_GE(builtin, 0);
    EXPECT_EQ(g_DLLFunctions[size_t(builtin)]->callKind, uint32_t(kDLLCall_Builtin));

    RValue args[3] = {RValue_Real(1.5), RValue_Int32(2), RValue_Undefined()};
    RValue r = RValue_Undefined();
    DLL_Call(nullptr, nullptr, add, 2, args, &r);
    EXPECT_EQ(RValue_GetKind(&r), RVK_Number);
    EXPECT_EQ(r.real, 3.5);
    DLL_Call(nullptr, nullptr, add, 1, args, &r);  // another argument count: not called
    EXPECT_EQ(r.real, 0.0);
    DLL_Call(nullptr, nullptr, 999, 0, args, &r);
    EXPECT_EQ(r.real, 0.0);
    RValue_SetString(&args[2], "you");
    DLL_Call(nullptr, nullptr, greet, 1, &args[2], &r);
    EXPECT_STREQ(ScriptString_Text(r.str), "hello you");
    DLL_Call(nullptr, nullptr, greet, 1, &args[0], &r);  // a number for a text: null
    EXPECT_STREQ(ScriptString_Text(r.str), "hello (null)");
    DLL_Call(nullptr, nullptr, builtin, 3, args, &r);  // the built-in signature sees every argument
    EXPECT_EQ(r.real, 31.5);
    RValue_Free(&r);
    RValue_Free(&args[2]);
    OS_Library_Free(module);
    for (auto& f : g_DLLFunctions) f->module = nullptr;  // released above
}

TEST_F(ExtensionTest, InterfaceTableSlots) {
    void* t[kExtensionInterfaceSlots];
    ExtensionInterface_Fill(t);
    ExtensionSpec a = Named("Versioned");
    a.version = "3.1";
    ASSERT_TRUE(Load({a}));
    auto version = reinterpret_cast<const char* (*)(const char*)>(t[99]);
    EXPECT_STREQ(version("Versioned"), "3.1");
    EXPECT_STREQ(version("Other"), "undefined");
    auto length = reinterpret_cast<int32_t (*)(const RValue*)>(t[98]);
    RValue n = RValue_Real(4);
    EXPECT_EQ(length(&n), -1);
    auto encode = reinterpret_cast<bool (*)(const void*, int32_t, char*, int32_t)>(t[65]);
    char out[16] = {};
    EXPECT_FALSE(encode("abc", 3, out, 7));  // one group more than the encoding needs
    EXPECT_TRUE(encode("abc", 3, out, 8));
    EXPECT_STREQ(out, "YWJj");
    auto hash = reinterpret_cast<uint32_t (*)(const RValue*)>(t[22]);
    RValue s = RValue_Undefined();
    RValue_SetString(&s, "");
    EXPECT_EQ(hash(&s), 0xFFFFFFFFu);
    RValue u = RValue_Undefined();
    EXPECT_EQ(hash(&u), 1u);
    RValue_Free(&s);

    // Buffer contents in and out through slots 52 and 51; an id that names no buffer is refused.
    auto set = reinterpret_cast<int32_t (*)(int32_t, int32_t, const void*, int32_t, bool, bool)>(t[52]);
    auto get = reinterpret_cast<bool (*)(int32_t, void**, int32_t*)>(t[51]);
    auto release = reinterpret_cast<void (*)(void*)>(t[6]);
    const int32_t id = Buffer_Create(8, kBufferType_Grow, 1);
    EXPECT_EQ(set(id, 2, "xyz", 3, true, false), 5);
    void* data = nullptr;
    int32_t size = -1;
    ASSERT_TRUE(get(id, &data, &size));  // the used bytes: up to the end of the copy
    ASSERT_EQ(size, 5);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(data) + 2, "xyz", 3), 0);
    release(data);
    EXPECT_EQ(set(12345, 0, "x", 1, true, false), -1);
    EXPECT_FALSE(get(12345, &data, &size));
    Buffer_FreeIndex(id);
}

}  // namespace
