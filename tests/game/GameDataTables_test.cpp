// Tables built from the game data: built-in variables and names, scripts, options, languages, source lines.
#include "tests/game/GameDataTest.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/MemoryManager.h"
#include "datafile/OPTN.h"
#include "game/OptionsIni.h"
#include "game/TXTR.h"
#include "graphics/TXTR.h"
#include "graphics/TexturePage.h"
#include "script/Function.h"
#include "script/CodeBlock.h"
#include "script/Language.h"
#include "script/RValue.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptString.h"
#include "script/ScriptObject.h"
#include "script/SourceLines.h"
#include "script/Variable.h"

namespace {

// Accessors that succeed without touching the value. The tests here need table entries, not
// working variables; the address of GetNothing also serves as a function that belongs to no
// script.
bool GetNothing(CInstance*, int32_t, RValue*) { return true; }
bool SetNothing(CInstance*, int32_t, RValue*) { return true; }

// Saves the built-in variable table around a test that fills it.
class BuiltinTable : public GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        // Cleared after the base class has set up, so that the first name a test adds gets index 0
        // whatever was registered before.
        Variable_BuiltIn_Clear();
    }
    void TearDown() override {
        // Cleared again so that no later test finds names bound to the stub accessors.
        Variable_BuiltIn_Clear();
        GameDataTest::TearDown();
    }
};

}  // namespace

TEST_F(BuiltinTable, FiveHundredBuiltinVariablesFitAndThe501stIsRefused) {
    char name[32];
    for (int i = 0; i < kBuiltinVariableMax; i++) {
        std::snprintf(name, sizeof name, "builtin_%d", i);
        // Odd entries get a setter and even ones none, which is what the settable checks on
        // entries 3 and 4 below read back.
        ASSERT_TRUE(Variable_BuiltIn_Add(name, GetNothing, i % 2 ? SetNothing : nullptr)) << i;
    }
    EXPECT_EQ(g_BuiltinVariableCount, 500);
    testing::internal::CaptureStderr();
    // The table is full at 500, so the call returns false, reports on standard error and leaves
    // the count and the existing entries as they were.
    EXPECT_FALSE(Variable_BuiltIn_Add("one_too_many", GetNothing, nullptr));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_BuiltinVariableCount, 500);
    EXPECT_NE(err.find("INTERNAL ERROR: Adding too many variables"), std::string::npos) << err;
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("builtin_499"), 499);
    EXPECT_EQ(g_BuiltinVariables[3].settable, 1);
    EXPECT_EQ(g_BuiltinVariables[4].settable, 0);
}

TEST_F(BuiltinTable, IdsOfBuiltinAndGameNames) {
    Variable_BuiltIn_Add("x", GetNothing, SetNothing);
    Variable_BuiltIn_Add("y", GetNothing, SetNothing);
    // Marks the border between instance and global built-ins: x and y, added before it, make the
    // instance count 2, and room takes index 2 after it.
    Variable_BuiltIn_BeginGlobals();
    Variable_BuiltIn_Add("room", GetNothing, SetNothing);
    EXPECT_EQ(g_BuiltinInstanceVariableCount, 2);
    // Starts the game's own names; ids from kVariableIdBase upwards are given out in order of
    // first use from here on.
    Variable_InitNames(0, 4);
    EXPECT_EQ(Variable_FindOrAddName("y"), 1);  // built-in names keep their index
    EXPECT_EQ(Variable_FindOrAddName("hp"), kVariableIdBase);
    EXPECT_EQ(Variable_FindOrAddName("mp"), kVariableIdBase + 1);
    EXPECT_EQ(Variable_FindOrAddName("hp"), kVariableIdBase);
    // Variable_GetId adds a name it does not know, so this takes the third id. Variable_FindId
    // below only looks and answers -1.
    EXPECT_EQ(Variable_GetId("later"), kVariableIdBase + 2);
    EXPECT_EQ(Variable_FindId("unknown"), -1);
    ASSERT_NE(Variable_FindIdPtr("mp"), nullptr);
    EXPECT_EQ(*Variable_FindIdPtr("mp"), kVariableIdBase + 1);
    // The pointer lookup covers the game's names only; a built-in name gives null although it has
    // an index.
    EXPECT_EQ(Variable_FindIdPtr("x"), nullptr);
    // Mode 3 searches the built-in names and mode 4 the game's names, so hp is found with 4 and
    // missed with 3.
    EXPECT_EQ(Variable_FindIdMode("room", 3), 2);
    EXPECT_EQ(Variable_FindIdMode("hp", 4), kVariableIdBase);
    EXPECT_EQ(Variable_FindIdMode("hp", 3), -1);
    // The unknown cases sit just past each range: 3 follows the last built-in index 2, and base +
    // 3 follows hp, mp and later at base + 0 to base + 2.
    const std::pair<int32_t, const char*> names[] = {{0, "x"},
                                                     {2, "room"},
                                                     {3, "<unknown built-in variable>"},
                                                     {-1, "<unknown built-in variable>"},
                                                     {kVariableIdBase + 1, "mp"},
                                                     {kVariableIdBase + 3, "<unknown variable>"}};
    for (auto [id, name] : names) EXPECT_STREQ(Variable_GetName(id), name) << id;
}

TEST_F(BuiltinTable, OlderLayoutNamesGiveBuiltinIndicesAndFirstUseIds) {
    Variable_BuiltIn_Add("speed", GetNothing, SetNothing);
    GameDataWriter w;
    w.general.version = 13;
    // Three pairs of instruction and operand: the references name the instructions at bytes 0, 8
    // and 16, and the ids are read back from the operands at 4, 12 and 20.
    int a = w.AddCode("bvl_Script_a", {0x41550000u, 0, 0x41550000u, 0, 0x41550000u, 0});
    w.AddVariableRef(a, 0, "speed");
    w.AddVariableRef(a, 8, "health");
    w.AddVariableRef(a, 16, "mana");
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    // speed is built-in number 0 and keeps that index; health and mana are no built-ins and get
    // 100000 and 100001 in the order the code uses them.
    EXPECT_EQ(ImageU32(w.CodeOffset(a, 4)), 0u);
    EXPECT_EQ(ImageU32(w.CodeOffset(a, 12)), 100000u);
    EXPECT_EQ(ImageU32(w.CodeOffset(a, 20)), 100001u);
    EXPECT_STREQ(Variable_GetName(100001), "mana");
}

TEST_F(GameDataTest, GlobalObjectSlotsAreIndexedByIdAndOthersGoToTheMap) {
    GameDataWriter w;
    // Two fixed slots for three variables, so g2 with the id base + 2 is the first one without a
    // slot.
    w.globalVariableCount = 2;
    w.AddCode("bvl_Script_a", {kExit});
    w.AddVariable("g0");
    w.AddVariable("g1");
    w.AddVariable("g2");
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    ASSERT_NE(g_GlobalObject, nullptr);
    RValue v = RValue_Real(5);
    ASSERT_TRUE(Variable_Global_SetIndexed(kVariableIdBase + 1, kArrayNoIndex, &v));
    // The slot index is the id less kVariableIdBase, here 1. Comparing addresses shows that the
    // lookup returns the slot itself.
    EXPECT_EQ(&g_GlobalObject->slots[1], Variable_GlobalSlot(kVariableIdBase + 1, false));
    EXPECT_EQ(g_GlobalObject->slots[1].real, 5.0);
    EXPECT_EQ(g_GlobalObject->slots[1].flags, kRValueFlagsDefault);
    // Outside the fixed slots: the property map, never an index past the slots.
    EXPECT_EQ(Variable_GlobalSlot(kVariableIdBase + 2, false), nullptr);
    // The write creates the entry in the property map; the same lookup that gave null before it
    // now finds the variable.
    ASSERT_TRUE(Variable_Global_SetIndexed(kVariableIdBase + 2, kArrayNoIndex, &v));
    EXPECT_EQ(g_GlobalObject->FindOwnById(kVariableIdBase + 2), Variable_GlobalSlot(kVariableIdBase + 2, false));
    EXPECT_NE(Variable_GlobalSlot(kVariableIdBase + 2, false), nullptr);
    // An id below kVariableIdBase is not a game variable and must not turn into a negative slot
    // index.
    EXPECT_EQ(Variable_GlobalSlot(5, false), nullptr);
    RValue out = RValue_Undefined();
    EXPECT_TRUE(Variable_Global_Get(kVariableIdBase + 1, kArrayNoIndex, &out, false, false));
    EXPECT_EQ(out.real, 5.0);
    // A second write keeps the flags of the slot.
    g_GlobalObject->slots[1].flags = 3;
    // Compare with the first write, which gave the unset slot kRValueFlagsDefault: once a slot is
    // set, only its value is replaced.
    ASSERT_TRUE(Variable_Global_SetIndexed(kVariableIdBase + 1, kArrayNoIndex, &v));
    EXPECT_EQ(g_GlobalObject->slots[1].flags, 3u);
}

TEST_F(GameDataTest, ScriptLookupsByPrefixNameAndCodeIndex) {
    GameDataWriter w;
    int c0 = w.AddCode("bvl_Script_walk", {kExit});
    int c1 = w.AddCode("walk", {kExit});
    // Code without a single instruction, used by the script run to show that an empty body counts
    // as success.
    int c2 = w.AddCode("empty", {});
    w.AddScript("bvl_Script_walk", c0);
    // Takes slot 1 without a script, so slot numbers and code indices differ from here on: walk
    // has code 1 but slot 2.
    w.AddEmptyScript();
    w.AddScript("walk", c1);
    w.AddScript("run", c2);
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    EXPECT_EQ(g_ScriptCount, 4);
    EXPECT_FALSE(Script_Exists(kScriptNumberBase + 1));
    // Both slot 0, once its prefix is added to the name, and slot 2 answer to walk. The result is
    // a script number, the base plus the slot, whereas Script_Find returns the bare slot.
    EXPECT_EQ(Script_FindPrefixed("walk"), kScriptNumberBase + 2);  // the higher index wins
    EXPECT_EQ(Script_Find("walk"), 2);
    EXPECT_EQ(Script_Find("bvl_Script_walk"), 0);
    // The name comes back without its bvl_Script_ prefix, and a script number and a bare slot are
    // both accepted.
    EXPECT_STREQ(Script_GetName(kScriptNumberBase + 0), "walk");
    EXPECT_STREQ(Script_GetName(2), "walk");
    EXPECT_STREQ(Script_GetName(kScriptNumberBase + 3), "run");
    EXPECT_EQ(Script_FindPrefixed("nothing"), -1);
    Script_PrepareAll();
    // Looks up code index 1 and gets slot 2, so the search goes by the code a script refers to and
    // not by its position.
    EXPECT_EQ(Script_FindByCodeIndex(static_cast<uint32_t>(c1)), g_Scripts[2]);
    EXPECT_EQ(Script_FindByCodeIndex(77), nullptr);
    EXPECT_EQ(Script_FindByFunctionPtr(reinterpret_cast<void*>(&GetNothing)), nullptr);
    // A script whose bytecode is empty runs nothing and succeeds; an empty slot or unknown number fails.
    RValue result = RValue_Undefined();
    EXPECT_TRUE(Script_Perform(kScriptNumberBase + 3, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Perform(kScriptNumberBase + 1, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Perform(kScriptNumberBase + 9, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Perform(-5, nullptr, nullptr, 0, &result, nullptr));
}

TEST_F(GameDataTest, ConstantCodeBlocksAndTheCodeTable) {
    GameDataWriter w;
    w.AddCode("bvl_Script_a", {kExit});
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    CodeBlock constant;
    constant.kind = kCodeKind_Constant;
    constant.constant = RValue_Real(12.5);
    RValue result = RValue_Undefined();
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &constant, &result));
    EXPECT_EQ(result.real, 12.5);
    // With oldExec set, executing the constant block still succeeds but does not deliver the
    // constant. The switch is global, so it is put back at once.
    g_CommandLine.oldExec = true;
    RValue untouched = RValue_Undefined();
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &constant, &untouched));
    g_CommandLine.oldExec = false;
    EXPECT_EQ(RValue_GetKind(&untouched), RVK_Undefined);

    // Loading may already have counted blocks, so the checks compare with this number instead of
    // 0.
    int32_t before = g_CodeBlockCount;
    EXPECT_EQ(Code_AddEntry(0), 0);
    // The offset 0xFFFFFFFF reserves a table index with a null block. Two entries are added but
    // the block count rises by one.
    EXPECT_EQ(Code_AddEntry(0xFFFFFFFFu), 1);
    EXPECT_NE(g_CodeTable[0], nullptr);
    EXPECT_EQ(g_CodeTable[1], nullptr);
    EXPECT_EQ(g_CodeBlockCount, before + 1);
    // Gives back the one block counted above, while the null entry takes nothing off the count.
    Code_FreeTable();
    EXPECT_EQ(g_CodeBlockCount, before);
}

TEST_F(GameDataTest, OptionsChunkSwitchesColoursAndConstants) {
    GameDataWriter w;
    w.options.write = true;
    // The flags are a 64-bit word; the ull suffix is needed, since bit 34 does not fit a 32-bit
    // shift.
    w.options.flags = (1ull << 4) | (1ull << 21) | (1ull << 30) | (1ull << 34);
    w.options.windowColour = 0x123456;
    w.options.constants = {{"@@DrawColour", "0x80FF00FF"}, {"@@SleepMargin", "7"}, {"@@VersionMajor", "2"},
                           {"custom", "value"}};
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    const GameOptions& o = g_GameOptions;
    EXPECT_TRUE(o.read);
    EXPECT_TRUE(o.showCursor);
    EXPECT_FALSE(o.altEnterFullscreen);
    EXPECT_TRUE(o.abortOnAnyError);
    EXPECT_FALSE(o.strictJSON);
    EXPECT_TRUE(o.strictNumberText);
    EXPECT_FALSE(o.copyOnWriteArrays);
    EXPECT_TRUE(o.instanceChangeAllowed);
    // The file's colour 0x123456 has no alpha, and the load fills in FF for it.
    EXPECT_EQ(o.windowColour, 0xFF123456u);
    EXPECT_EQ(o.drawColour, 0x80FF00FFu);
    EXPECT_EQ(o.versionMajor, 2);
    ASSERT_EQ(o.constants.size(), 2u);  // the two applied constants are taken out
    // Four constants went in and custom is second of the two left, so one of the @@ names stays in
    // the list.
    EXPECT_EQ(o.constants[1], (std::pair<std::string, std::string>{"custom", "value"}));
    // Loading options with abortOnAnyError also sets this global, which would change how later
    // tests handle errors.
    g_ErrorAbortOnAny = false;

    // Number text is read with C prefixes: a leading 0 means octal, so 017 is 15, just as 0x above
    // meant hexadecimal.
    w.options.constants = {{"@@DrawColour", "017"}};
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    EXPECT_EQ(g_GameOptions.drawColour, 017u);
    g_ErrorAbortOnAny = false;
}

TEST_F(GameDataTest, OptionsOfAnOldMarkerOrLayoutChangeNothing) {
    for (auto [marker, layout] : {std::pair<int32_t, uint32_t>{0, 2}, {-1, 3}}) {
        GameDataWriter w;
        w.options.write = true;
        w.options.marker = marker;
        w.options.layoutVersion = layout;
        // Flags of 0 and a draw colour of 5 differ from the defaults, so the checks would notice
        // if any of the chunk were applied.
        w.options.flags = 0;
        w.options.constants = {{"@@DrawColour", "5"}};
        ASSERT_TRUE(Load(w)) << GameData_FailText();
        EXPECT_FALSE(g_GameOptions.read);
        EXPECT_TRUE(g_GameOptions.showCursor);
        EXPECT_EQ(g_GameOptions.drawColour, 0xFFFFFFFFu);
        EXPECT_EQ(g_GameOptions.windowColour, 0xFF000000u);
    }
}

TEST_F(GameDataTest, LanguagesChunkTables) {
    GameDataWriter w;
    w.languages.first = 9;
    // An empty string stands for a missing one: the tables hold a null pointer there, for entry
    // names, language names and texts alike.
    w.languages.entryNames = {"hello", "", "bye"};
    w.languages.languages = {{"English", "en", {"Hello", "Yes", "Bye"}}, {"", "fr", {"Bonjour", "Oui", ""}}};
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    ASSERT_EQ(g_LanguageCount, 2);
    ASSERT_EQ(g_LanguageEntryCount, 3);
    EXPECT_EQ(g_LanguageFirstWord, 9u);
    EXPECT_STREQ(g_LanguageEntryNames[0], "hello");
    EXPECT_EQ(g_LanguageEntryNames[1], nullptr);
    EXPECT_STREQ(g_Languages[0].first, "English");
    EXPECT_STREQ(g_Languages[0].texts[2], "Bye");
    EXPECT_EQ(g_Languages[1].first, nullptr);
    EXPECT_STREQ(g_Languages[1].second, "fr");
    EXPECT_STREQ(g_Languages[1].texts[0], "Bonjour");
    EXPECT_EQ(g_Languages[1].texts[2], nullptr);
    // The second language's record starts at byte 12 + 4 x 3 + 4 x 5 = 44 of the chunk.
    std::vector<uint8_t> f = w.Build();
    uint32_t data = w.ChunkOffset("LANG") + 8;
    EXPECT_STREQ(reinterpret_cast<const char*>(f.data() + GetU32(f, data + 44 + 4)), "fr");

    // Entry names without any language load as an empty table, with both counts 0.
    GameDataWriter none;
    none.languages.entryNames = {"orphan"};
    ASSERT_TRUE(Load(none)) << GameData_FailText();
    EXPECT_EQ(g_LanguageCount, 0);
    EXPECT_EQ(g_LanguageEntryCount, 0);
}

TEST_F(GameDataTest, LanguageCountsLargerThanTheChunkFail) {
    GameDataWriter w;
    ChunkBuilder& c = w.AddChunk("LANG");
    // The words are the first value, the language count and the entry count. These counts call for
    // 1000 names and 1000 records of 1002 words, about 4 MB, in a chunk of 12 bytes.
    c.U32(0);
    c.U32(1000);
    c.U32(1000);
    EXPECT_NE(LoadFailure(w).find("LANG"), std::string::npos);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The script and language tables of a chunk too big for the memory left fail the load with the chunk's line. The
// child process runs with its address space bounded a margin above what it has mapped once the image is taken; a
// table of entries that are all empty needs no more than the allocation itself.
TEST_F(GameDataTest, ScriptAndLanguageTablesWithoutMemoryFailTheLoad) {
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // which matters because the collector runs a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr uint32_t kMB = 1u << 20;
    constexpr uint32_t kScripts = 8 * kMB;    // two tables of 64 MB
    constexpr uint32_t kEntries = 4 * kMB;    // 32 MB of names, then 32 MB of texts per language
    // Each margin lets one more allocation succeed than the one before. SCPT needs 64 MB twice: 40
    // stops the first table, 100 the second. LANG needs 32 MB three times: 16 stops the names, 48
    // the texts of language 0 and 80, after 64 MB have fitted, those of language 1.
    struct Case {
        const char* tag;
        uint32_t margin;  // bytes the load may map
        const char* expect;
    } cases[] = {
        {"SCPT", 40 * kMB, "SCPT: no memory for 8388608 scripts"},
        {"SCPT", 100 * kMB, "SCPT: no memory for 8388608 scripts"},
        {"LANG", 16 * kMB, "LANG: no memory for 2 languages of 4194304 entries"},
        {"LANG", 48 * kMB, "LANG: no memory for the 4194304 texts of language 0"},
        {"LANG", 80 * kMB, "LANG: no memory for the 4194304 texts of language 1"},
    };
    // In the child: the file of the case loaded within the margin; the failure line on standard error, exit 0 for
    // a failed load.
    auto loadWithin = [this](const Case& c) {
        GameDataWriter small;
        Load(small);  // the collector's thread starts before the bound
        GameDataWriter w;
        ChunkBuilder& chunk = w.AddChunk(c.tag);
        if (std::strcmp(c.tag, "SCPT") == 0) {
            chunk.U32(kScripts);
            // One zero word per script, 32 MB, so that the count fits the chunk and the load gets
            // as far as allocating.
            chunk.Zeros(4ull * kScripts);
        } else {
            chunk.U32(0);
            chunk.U32(2);
            chunk.U32(kEntries);
            // One word per entry name, then for both languages two string words and one word per
            // text.
            chunk.Zeros(4ull * (kEntries + 2 * (kEntries + 2)));
        }
        {
            const std::vector<uint8_t> image = w.Build();
            GameData_SetImage(image.data(), image.size());
        }
        // Frees the writer's chunk before the mapped size is read, so that the bound is not raised
        // by memory the load does not need.
        w = GameDataWriter();
        testing::internal::CaptureStdout();  // the loader's lines
        uint64_t mappedKb = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) mappedKb = std::stoull(line.substr(7));
        // VmSize is given in kilobytes, hence the shift by 10; the bound is what is mapped now
        // plus the margin of the case.
        const struct rlimit limit = {(mappedKb << 10) + c.margin, RLIM_INFINITY};
        // Exit code 2 keeps a bound that could not be set apart from the two results of the load;
        // the test accepts 0 alone.
        if (mappedKb == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
        const bool ok = Code_Load() && LoadGameData(g_GameFile.data, g_GameFile.size);
        // EXPECT_EXIT matches its pattern against the child's standard error, so the failure text
        // has to go there.
        std::fprintf(stderr, "%s\n", GameData_FailText());
        // Leaves without destructors or exit handlers, which would otherwise run under the tight
        // memory bound.
        std::_Exit(ok ? 1 : 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " with " + std::to_string(c.margin / kMB) + " MB");
        EXPECT_EXIT(loadWithin(c), ::testing::ExitedWithCode(0), c.expect);
    }
}
#endif

TEST(SourceLines, LinesOfPositions) {
    const char* src = "a = 1;\nb = 2;\n\t#line scr_player 40\nc = 3;\nd";
    // line feeds at code points 6, 13, 34 and 41; each starts the next line
    struct {
        uint32_t pos;
        int32_t line;
        const char* file;
    } cases[] = {{0, 1, nullptr}, {5, 1, nullptr}, {6, 2, nullptr}, {14, 40, "scr_player"},
                 {35, 41, "scr_player"}, {42, 42, "scr_player"}, {43, -1, nullptr}, {500, -1, nullptr}};
    for (auto& c : cases) {
        // An entry is a pair of code offset and source position; only the position matters for
        // finding the line.
        uint32_t entry[2] = {0, c.pos};
        char* file = nullptr;
        // The #line directive numbers its own line: position 14 gives 40, and position 35 on the
        // next line gives 41. The text has 43 code points, so 43 is already past the end and gives
        // -1.
        EXPECT_EQ(CodeBlock_LineFromOffset(entry, src, &file), c.line) << c.pos;
        EXPECT_STREQ(file, c.file) << c.pos;
        // The file name is the caller's to free; it stays null before the first #line and for a
        // position past the end.
        MemoryManager::Free(file);
    }
    EXPECT_EQ(CodeBlock_LineFromOffset(nullptr, src, nullptr), -1);
    LineTable_ClearCache();
}

TEST(SourceLines, TextOfTheLine) {
    const char* src = "first\nsécond line\nlast";
    uint32_t a[2] = {0, 2}, b[2] = {0, 9}, beyond[2] = {0, 999};
    EXPECT_STREQ(CodeBlock_SourceLineText(a, src), "first");
    EXPECT_STREQ(CodeBlock_SourceLineText(b, src), "sécond line");
    // A position past the end gives the last line here, where CodeBlock_LineFromOffset answers -1.
    EXPECT_STREQ(CodeBlock_SourceLineText(beyond, src), "last");
    EXPECT_STREQ(CodeBlock_SourceLineText(nullptr, src), "<unknown source line>");
    std::string longLine(300, 'x');
    uint32_t start[2] = {0, 0};
    // The text is cut to 255 characters, so a line of 300 comes back shortened rather than whole.
    EXPECT_EQ(std::string(CodeBlock_SourceLineText(start, longLine.c_str())), std::string(255, 'x'));
}

TEST(SourceLines, EntryOfACodeOffset) {
    // Three pairs of code offset and source position, for the code offsets 0, 8 and 20.
    const uint32_t data[] = {0, 0, 8, 7, 20, 12};
    LineTableRecord table{sizeof data, data};
    EXPECT_EQ(LineTable_FindEntry(&table, 0), data);
    // The entry found is the last one at or before the offset: 12 lies between 8 and 20 and gives
    // the second pair, and 400 gives the last.
    EXPECT_EQ(LineTable_FindEntry(&table, 12), data + 2);
    EXPECT_EQ(LineTable_FindEntry(&table, 400), data + 4);
    EXPECT_EQ(LineTable_FindEntry(nullptr, 4), nullptr);
}

TEST(OptionsIni, DebugIPAndOrientationValues) {
    std::string address = "old";
    int32_t port = 6502;
    Options_ParseDebugIP("192.168.1.20:6510", &address, &port);
    EXPECT_EQ(address, "192.168.1.20");
    EXPECT_EQ(port, 6510);
    // Without a port in the text the port argument is left alone, so it still holds 6510 from the
    // call before.
    Options_ParseDebugIP("10.0.0.1", &address, &port);
    EXPECT_EQ(address, "10.0.0.1");
    EXPECT_EQ(port, 6510);
    // The split is at the last colon, which lets an address contain colons itself.
    Options_ParseDebugIP("fe80::1:7000", &address, &port);
    EXPECT_EQ(address, "fe80::1");
    EXPECT_EQ(port, 7000);
    // Besides True, a non-zero number counts as 1; text that is neither gives 0.
    const std::pair<const char*, int32_t> orient[] = {{"True", 1}, {"False", 0}, {"2", 1}, {"0", 0}, {"x", 0}};
    for (auto [text, value] : orient) EXPECT_EQ(Options_ParseOrientation(text), value) << text;
}

TEST_F(GameDataTest, FunctionObjectsAndTheirText) {
    GameDataWriter w;
    int c = w.AddCode("bvl_Script_jump", {kExit});
    w.AddScript("bvl_Script_jump", c);
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    Script_PrepareAll();
    ScriptObject* f = Script_GetFunctionObject(kScriptNumberBase);
    ASSERT_NE(f, nullptr);
    // The function object is made once per script: a second request returns the same pointer.
    EXPECT_EQ(Script_GetFunctionObject(kScriptNumberBase), f);
    EXPECT_STREQ(f->className, "[[Method]]");
    // Unlike Script_GetName, this takes script numbers only, so a bare slot gives null, as does a
    // number past the last script.
    EXPECT_EQ(Script_GetFunctionObject(5), nullptr);
    EXPECT_EQ(Script_GetFunctionObject(kScriptNumberBase + 40), nullptr);

    RValue method = RValue_Undefined();
    RValue_NewMethod(&method);
    auto* m = static_cast<ScriptMethod*>(method.obj);
    RValue text = RValue_Undefined();
    // A method is itself the object the call works on, so it is passed in the place of the
    // instance.
    Method_ToString(text, reinterpret_cast<CInstance*>(m), nullptr, 0, nullptr);
    EXPECT_STREQ(ScriptString_Text(text.str), "function");
    // Once the method refers to a script, its text gains the script's name without the prefix.
    m->function = RValue_Real(kScriptNumberBase);
    Method_ToString(text, reinterpret_cast<CInstance*>(m), nullptr, 0, nullptr);
    EXPECT_STREQ(ScriptString_Text(text.str), "function jump");
    RValue_Clear(&text);
    RValue_Clear(&method);
}

TEST(ScriptHelpers, FModPositiveWrapsIntoTheRange) {
    // Each row is value, modulus and result. A negative value is moved up into the range, -1 + 4 =
    // 3, and a modulus of 0 or less returns the value unchanged instead of dividing by it.
    const float cases[][3] = {{2.5f, 4.0f, 2.5f}, {5.0f, 4.0f, 1.0f}, {-1.0f, 4.0f, 3.0f},
                              {-8.0f, 4.0f, 0.0f}, {7.0f, 0.0f, 7.0f}, {7.0f, -2.0f, 7.0f}};
    for (auto& c : cases) EXPECT_FLOAT_EQ(Math_FModPositive(c[0], c[1]), c[2]) << c[0] << " " << c[1];
    EXPECT_EQ(String_Dup(nullptr), nullptr);
    char* copy = String_Dup("abc");
    EXPECT_STREQ(copy, "abc");
    Interface_Free(copy);
}

TEST_F(GameDataTest, TexturePagesEmbeddedAndExternal) {
    GameDataWriter w;
    w.AddTexturePage(64, 32, {1, 2, 3, 4, 5}, 1, 9, 11);
    // No image data is given, which makes this an external page: its size is known but its data
    // pointer is null.
    w.AddTexturePage(128, 256);
    w.AddGameEndScript(w.AddCode("bvl_Script_end", {kExit}));
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    ASSERT_EQ(g_TXTRPages.size(), 2u);
    // A reference into the page table, so it is used up before the second Load of this test.
    const TXTREntry& a = g_TXTRPages[0];
    EXPECT_EQ(a.width, 64u);
    EXPECT_EQ(a.height, 32u);
    EXPECT_EQ(a.flags, 1u);
    EXPECT_EQ(a.mipLimit, 9u);
    EXPECT_EQ(a.indexInGroup, 11u);
    ASSERT_EQ(a.dataSize, 5u);
    ASSERT_NE(a.data, nullptr);
    EXPECT_EQ(a.data[4], 5);
    EXPECT_EQ(g_TXTRPages[1].data, nullptr);
    EXPECT_EQ(g_TXTRPages[1].height, 256u);
    // Both became entries of the texture table; neither has a texture (the first holds no image).
    const TexturePage* external = GR_Texture_Entry(g_TXTRTextureIds[1]);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->pageIndex, 1);
    EXPECT_EQ(external->width, 128);
    EXPECT_EQ(external->texture, nullptr);
    EXPECT_EQ(g_GameEndScriptCount, 1);
    EXPECT_EQ(g_GameEndScripts, (std::vector<int32_t>{0}));

    // Image data running past the end of the file fails the load.
    std::vector<uint8_t> f = w.Build();
    // The chunk starts with the page count, so the offset of the first page's entry is the word
    // after it.
    uint32_t entry = GetU32(f, w.ChunkOffset("TXTR") + 8 + 4);
    PutU32(f, entry + 8, 0x7FFFFFFFu);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Load(f));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string(GameData_FailText()).find("TXTR"), std::string::npos);
}

TEST_F(GameDataTest, AnUnassignedGlobalNamedLikeABuiltinReadsAsItsMethod) {
    Function_Add("tavell_global_method_test", [](RValue&, CInstance*, CInstance*, int32_t, RValue*) {}, 0);
    // Function_Add appends, so the function just registered is the last entry of the table.
    BuiltinFunction* fn = BuiltinFunctionTable[BuiltinFunctionCount - 1].function;
    GameDataWriter w;
    w.AddCode("bvl_Script_a", {kExit});
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    int32_t id = Variable_GetId("tavell_global_method_test");
    RValue out = RValue_Undefined();
    EXPECT_TRUE(Variable_Global_Get(id, kArrayNoIndex, &out, false, false));
    ASSERT_EQ(RValue_GetKind(&out), RVK_Struct);
    // The global was never assigned, so the read falls back to the function of the same name and
    // returns a method wrapping it.
    EXPECT_EQ(static_cast<ScriptMethod*>(out.obj)->nativeFunction, fn);
    RValue_Clear(&out);
    // No function has this name, so there is nothing to fall back to: the read fails and leaves
    // the result unset.
    int32_t other = Variable_GetId("tavell_plain_unset_global");
    out = RValue_Undefined();
    EXPECT_FALSE(Variable_Global_Get(other, kArrayNoIndex, &out, false, false));
    EXPECT_TRUE(RValue_IsUnset(&out));
}

TEST_F(GameDataTest, TexturePageEntriesGetTheTextureIdsOfTheirPages) {
    GameDataWriter w;
    ChunkBuilder& tpag = w.AddChunk("TPAG");
    tpag.U32(2);
    // The count and two offsets take 12 bytes, so the first entry starts at 12 and the second 22
    // bytes later, at 34.
    tpag.Offset(12);
    tpag.Offset(12 + 22);
    // Two texture pages follow, so page 1 is the last valid index and 5 has no page. The page
    // number is the final 16-bit word of an entry, at byte 20.
    for (uint16_t page : {1, 5}) {
        tpag.Zeros(20);
        tpag.U16(page);
    }
    w.AddTexturePage(16, 16);
    w.AddTexturePage(32, 32);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    std::string out = testing::internal::GetCapturedStdout();
    // Puts the little-endian 16-bit page field together from its two bytes in the loaded chunk.
    auto page = [](uint32_t at) { return g_TPAGChunk[at] | g_TPAGChunk[at + 1] << 8; };
    // Loading has replaced the page index with the id of that page's texture, in place in the
    // chunk.
    EXPECT_EQ(page(12 + 20), g_TXTRTextureIds[1]);
    EXPECT_EQ(page(12 + 22 + 20), 5);  // out of range: kept
    EXPECT_NE(out.find("what!!!!"), std::string::npos) << out;
}
