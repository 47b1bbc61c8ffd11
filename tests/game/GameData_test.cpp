// Loading writer-made game data files: scripts, binding of variables and functions, both code layouts.
#include "tests/game/GameDataTest.h"

#include "datafile/CODE.h"
#include "datafile/GEN8.h"
#include "game/FUNC.h"
#include "game/ProgramEntry.h"
#include "instances/CTimeLine.h"
#include "instances/Object.h"
#include "rooms/RoomChunk.h"
#include "script/CodeBlock.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/Script.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"
#include "script/vm/VM.h"

namespace {

// The body is empty because the tests look at which id a reference is bound to and don't run the
// function.
void TestBuiltin(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// Registers the test built-ins once (the table lives for the whole run).
int32_t TestBuiltinId(const char* name) {
    int32_t id = -1;
    // Looking the name up first makes a repeated call return the id it got before, instead of
    // adding a second entry under the same name.
    for (int32_t i = 0; i < BuiltinFunctionCount; i++)
        if (std::strcmp(BuiltinFunctionTable[i].name, name) == 0) return i;
    Function_Add(name, TestBuiltin, 0);
    // The new id is taken as the last index after the add, so this relies on Function_Add
    // appending to the table. With 10 entries before the call it would be 10.
    id = BuiltinFunctionCount - 1;
    return id;
}

}  // namespace

// Scripts are numbered in the order of AddScript, and the script number is that index plus
// kScriptNumberBase. The global script goes to a list of its own and takes no script index.
TEST_F(GameDataTest, TwoScriptsAndAGlobalScriptLoad) {
    GameDataWriter w;
    int a = w.AddCode("bvl_Script_first", {kPushI | 1, kExit});
    int b = w.AddCode("bvl_Script_second", {kPushI | 2, kExit});
    int g = w.AddCode("bvl_GlobalScript_init", {kExit});
    w.AddScript("bvl_Script_first", a);
    w.AddScript("bvl_Script_second", b);
    w.AddGlobalScript(g);
    ASSERT_TRUE(Load(w)) << GameData_FailText();

    EXPECT_EQ(g_ScriptCount, 2);
    // Script_Find takes the full name and gives the bare index, here 1. Script_FindPrefixed takes
    // the name without "bvl_Script_" and gives the number with the base already added, so the two
    // results must not be mixed.
    EXPECT_EQ(Script_Find("bvl_Script_second"), 1);
    EXPECT_EQ(Script_FindPrefixed("first"), kScriptNumberBase + 0);
    EXPECT_STREQ(Script_GetName(kScriptNumberBase + 1), "second");
    EXPECT_TRUE(Script_Exists(kScriptNumberBase + 1));
    EXPECT_FALSE(Script_Exists(kScriptNumberBase + 2));
    EXPECT_STREQ(Script_GetName(kScriptNumberBase + 7), "<undefined>");
    ASSERT_EQ(g_GlobalScripts.size(), 1u);
    EXPECT_EQ(g_GlobalScripts[0], g);
    // Two scripts and one global script make three code entries, so this count differs from
    // g_ScriptCount.
    EXPECT_EQ(g_CodeEntryCount, 3u);

    CodeBlock block(static_cast<uint32_t>(b));
    EXPECT_STREQ(block.name, "bvl_Script_second");
    ASSERT_NE(block.bytecode, nullptr);
    // The length is in bytes: two instruction words of 4 bytes give 8.
    EXPECT_EQ(block.bytecode->length, 8u);
    EXPECT_EQ(GameData_U32(block.bytecode->code), kPushI | 2);
    // The block points into the loaded image instead of holding a copy, so the image must outlive
    // the blocks made from it.
    EXPECT_EQ(block.bytecode->code, g_GameFile.base + w.CodeOffset(b, 0));

    // Index 99 is past the three entries. The result is a block with null bytecode but an empty,
    // non-null name, so a caller has to test the bytecode pointer.
    CodeBlock missing(99);
    EXPECT_EQ(missing.bytecode, nullptr);
    EXPECT_STREQ(missing.name, "");
}

TEST_F(GameDataTest, CodeEntryFieldsOfTheNewerLayout) {
    GameDataWriter w;
    // argument field: 3 arguments, flag bits 0x4 (no Locals of its own) in the top three bits
    int c = w.AddCode("bvl_Script_args", {kPushI, kPushI, kExit}, 5, static_cast<uint16_t>(3 | (0x4 << 13)), 4);
    w.AddScript("bvl_Script_args", c);
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    // The flag travels in the same word as the entry index. The constructor splits them again:
    // codeIndex is plain c, and the flag is merged with those from the argument field.
    CodeBlock block(static_cast<uint32_t>(c) | kCodeFlag_Constructor);
    EXPECT_EQ(block.codeIndex, c);
    // A start offset of 4 puts the start of this entry at its second instruction word.
    EXPECT_EQ(block.startOffset, 4);
    EXPECT_EQ(block.localCount, 5);
    EXPECT_EQ(block.argCount, 3);
    EXPECT_EQ(block.flags, kCodeFlag_NoLocals | kCodeFlag_Constructor);
    // The bytecode record keeps the packed value, 3 | 0x8000 = 0x8003, while the block holds the
    // split form: argument count 3 and flag bits 0x4.
    EXPECT_EQ(block.bytecode->argField, static_cast<uint32_t>(3 | (0x4 << 13)));
}

TEST_F(GameDataTest, AVariableUsedThreeTimesPatchesExactlyThreeOperandsKeepingTheirTopBits) {
    GameDataWriter w;
    // Operand top bits (0xA, 0x5, 0xF in bits 28-31) are the access flags the binding must keep.
    int a = w.AddCode("bvl_Script_a", {kPushI, kPopGlobal, 0xA0000000u, kPushI, kPopGlobal, 0x50000000u, kExit});
    int b = w.AddCode("bvl_Script_b", {kPushI, kPopGlobal, 0xF0000000u, kPushI, kPopGlobal, 0x30000000u, kExit});
    // A reference gives the byte offset of the instruction, and the operand to patch is the word
    // after it. The pop at 4 has its operand at 8, and the pop at 16 has it at 20.
    w.AddVariableRef(a, 4, "score");
    w.AddVariableRef(a, 16, "score");
    w.AddVariableRef(b, 4, "score");
    w.AddVariableRef(b, 16, "lives");
    w.AddScript("bvl_Script_a", a);
    w.AddScript("bvl_Script_b", b);
    ASSERT_TRUE(Load(w)) << GameData_FailText();

    int32_t score = Variable_FindId("score"), lives = Variable_FindId("lives");
    EXPECT_GE(score, kVariableIdBase);
    EXPECT_GE(lives, kVariableIdBase);
    EXPECT_NE(score, lives);
    EXPECT_STREQ(Variable_GetName(score), "score");
    // The id fills the low bits and the access flags stay in the top four, so the expected word is
    // the old operand's flags or'ed with the id.
    EXPECT_EQ(ImageU32(w.CodeOffset(a, 8)), 0xA0000000u | uint32_t(score));
    EXPECT_EQ(ImageU32(w.CodeOffset(a, 20)), 0x50000000u | uint32_t(score));
    EXPECT_EQ(ImageU32(w.CodeOffset(b, 8)), 0xF0000000u | uint32_t(score));
    EXPECT_EQ(ImageU32(w.CodeOffset(b, 20)), 0x30000000u | uint32_t(lives));
    // Nothing else in the bytecode changed.
    EXPECT_EQ(ImageU32(w.CodeOffset(a, 4)), kPopGlobal);
    EXPECT_EQ(ImageU32(w.CodeOffset(a, 12)), kPushI);
    EXPECT_EQ(ImageU32(w.CodeOffset(b, 24)), kExit);
    // Four references name two variables, so a repeated name shares one entry.
    EXPECT_EQ(Variable_NameCount(), 2);
}

TEST_F(GameDataTest, VariableCountsOfTheNewerTable) {
    GameDataWriter w;
    w.globalVariableCount = 2;
    w.instanceVariableCount = 0;  // 0 reads as 2
    w.AddCode("bvl_Script_a", {kExit});
    // Three names are listed against a global count of 2. The name count below must come out as 3,
    // so it follows the entries and not the header counts.
    w.AddVariable("one");
    w.AddVariable("two");
    w.AddVariable("three");
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    EXPECT_EQ(g_VariableGlobalCount, 2u);
    EXPECT_EQ(g_VariableInstanceCount, 2u);
    EXPECT_EQ(Variable_NameCount(), 3);
    ASSERT_NE(g_GlobalObject, nullptr);
    EXPECT_EQ(g_GlobalObject->slotCount, 2u);
}

// The third count may exceed the names listed (it only sizes the global object); the global object's fixed
// slots stay bounded however large it is.
TEST_F(GameDataTest, TheThirdVariableCountSizesTheGlobalObjectWithinALimit) {
    // 50 stands for an ordinary count. 0xFFFFFFFF is the largest value the field can hold and
    // would ask for over four billion slots if it were used unbounded.
    for (uint32_t third : {50u, 0xFFFFFFFFu}) {
        GameDataWriter w;
        w.thirdVariableCount = third;
        w.AddCode("bvl_Script_a", {kExit});
        w.AddVariable("one");
        w.AddVariable("two");
        ASSERT_TRUE(Load(w)) << GameData_FailText();
        // The count is stored as the file gives it. The limit applies to the object's slots, so
        // the two values can differ.
        EXPECT_EQ(g_VariableThirdCount, third);
        ASSERT_NE(g_GlobalObject, nullptr);
        EXPECT_EQ(g_GlobalObject->slotCount, std::min(third, kGlobalObjectSlotLimit));
    }
}

// A table this short is accepted as having no variables; it must not make the load fail.
TEST_F(GameDataTest, AVariableChunkBelow32BytesBindsNothing) {
    GameDataWriter w;
    w.AddCode("bvl_Script_a", {kExit});  // no variables: a 12-byte table
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    EXPECT_EQ(Variable_NameCount(), 0);
}

TEST_F(GameDataTest, FunctionReferencesGetScriptOrBuiltinIdsAndTheHandleForm) {
    // The built-in has to be registered before the load, since references are bound by name while
    // loading and a name that is not found fails the load.
    int32_t builtin = TestBuiltinId("tavell_test_builtin");
    GameDataWriter w;
    int a = w.AddCode("bvl_Script_callee", {kExit});
    int b = w.AddCode("bvl_Script_caller",
                      {kCallI | 0, 0, kPushI | 0xFFF5u, 0, kCallI | 1, 0, kCallI | 0, 0, kExit});
    w.AddScript("bvl_Script_callee", a);
    w.AddScript("bvl_Script_caller", b);
    // Offsets are again those of the instruction word, with the operand 4 bytes on: references at
    // 0, 8, 16 and 24 patch the words at 4, 12, 20 and 28.
    w.AddFunctionRef(b, 0, "bvl_Script_callee");   // a plain call
    w.AddFunctionRef(b, 8, "bvl_Script_callee");   // by reference: immediate -11
    w.AddFunctionRef(b, 16, "tavell_test_builtin");
    w.AddFunctionRef(b, 24, "tavell_test_builtin");
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    EXPECT_EQ(ImageU32(w.CodeOffset(b, 4)), uint32_t(kFunctionIdScriptBase + 0));
    // The push with immediate 0xFFF5 (-11 as a signed 16-bit value) gets the same script id as the
    // plain call, with kFunctionRefFlag added to mark it as a handle.
    EXPECT_EQ(ImageU32(w.CodeOffset(b, 12)), uint32_t(kFunctionIdScriptBase + 0) | kFunctionRefFlag);
    EXPECT_EQ(ImageU32(w.CodeOffset(b, 20)), uint32_t(builtin));
    EXPECT_EQ(ImageU32(w.CodeOffset(b, 28)), uint32_t(builtin));
    // The instruction word that selects the handle form must stay as it was; binding changes the
    // operand after it.
    EXPECT_EQ(ImageU32(w.CodeOffset(b, 8)), kPushI | 0xFFF5u);
}

TEST_F(GameDataTest, AnUnknownFunctionFailsTheLoad) {
    GameDataWriter w;
    int a = w.AddCode("bvl_Script_a", {kCallI, 0, kExit});
    w.AddFunctionRef(a, 0, "no_such_function_anywhere");
    // Even once errors are thrown as script exceptions, a load error is reported, not thrown.
    g_ErrorThrows = true;
    // Starting from true keeps the EXPECT_FALSE below from passing merely because Load threw
    // before it could assign a result.
    bool ok = true;
    EXPECT_NO_THROW(ok = Load(w));
    // TearDown does not touch this flag, so the test clears it itself.
    g_ErrorThrows = false;
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string(GameData_FailText()).find("no_such_function_anywhere"), std::string::npos);
}

// The older layout (version 14 and earlier): inline bytecode, 12-byte tables, opcode translation.
TEST_F(GameDataTest, OlderLayoutBindsNamesInOrderAndPrefersScriptsOverBuiltins) {
    // A built-in with the same name as the script makes the reference ambiguous, which is what the
    // order of preference is tested on.
    int32_t builtin = TestBuiltinId("scr_shared");
    GameDataWriter w;
    w.general.version = 14;
    // Older opcode bytes: 0x41 is the pop (0x45 after translation), 0xda the call (0xd9), 0x13 the old "equal"
    // comparison.
    int a = w.AddCode("bvl_Script_scr_shared", {0x41550000u, 0x80000000u, 0x13000000u, 0x41550000u, 0, kExit});
    int b = w.AddCode("bvl_Script_b", {0x41550000u, 0, 0xDA020000u, 0});
    // This script is registered without the "bvl_Script_" prefix, so its name matches the one used
    // by the reference in the second entry exactly.
    w.AddScript("scr_shared", a);
    w.AddScript("bvl_Script_b", b);
    // Ids are given in order of first appearance: "alpha" becomes 100000 and "beta" 100001. The
    // later "alpha" in the second entry gets 100000 again.
    w.AddVariableRef(a, 0, "alpha");
    w.AddVariableRef(a, 12, "beta");
    w.AddVariableRef(b, 0, "alpha");
    w.AddVariable("gamma");  // an older table below 32 bytes would bind nothing
    w.AddFunctionRef(b, 8, "scr_shared");
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    // 100000 is 0x186A0, so the patched word is 0x800186A0 and the top bit of the operand is kept.
    EXPECT_EQ(ImageU32(w.CodeOffset(a, 4)), 0x80000000u | 100000u);
    EXPECT_EQ(ImageU32(w.CodeOffset(a, 16)), 100001u);
    EXPECT_EQ(ImageU32(w.CodeOffset(b, 4)), 100000u);
    EXPECT_STREQ(Variable_GetName(100001), "beta");
    // The script of that name wins over the built-in.
    EXPECT_EQ(ImageU32(w.CodeOffset(b, 12)), uint32_t(kFunctionIdScriptBase + 0));
    EXPECT_NE(ImageU32(w.CodeOffset(b, 12)), uint32_t(builtin));
    // Opcode translation: 0x41 becomes 0x45 and its operand is skipped; 0x13 becomes set (0x15) with
    // comparison kind 3 in bits 8-15; the call becomes 0xd9.
    EXPECT_EQ(ImageU32(w.CodeOffset(a, 0)), 0x45550000u);
    // The opcode byte changes and the rest of the word is kept: 0xDA020000 becomes 0xD9020000.
    EXPECT_EQ(ImageU32(w.CodeOffset(b, 8)), 0xD9020000u);
    EXPECT_EQ(ImageU32(w.CodeOffset(a, 8)), 0x15000300u);
}

TEST_F(GameDataTest, OnlyAnOlderEntryTakesItsLocalsCountFromTheLocalIdsItsBytecodeNames) {
    // Three stores into locals (no index, scope in the word) naming two ids; the newer entry carries a count of 0.
    constexpr uint32_t kLocalRef = 0xA0000000u;
    // The same program is loaded in both layouts, so that a different locals count can come only
    // from the layout.
    for (bool older : {true, false}) {
        GameDataWriter w;
        if (older) w.general.version = 14;
        // The two words differ in the opcode byte alone. The load translates 0x41 to 0x45, so
        // predecoding sees the same instruction in both rounds.
        const uint32_t pop = older ? 0x4155FFF9u : 0x4555FFF9u;
        int c = w.AddCode("bvl_Script_l", {pop, kLocalRef, pop, kLocalRef, pop, kLocalRef, kExit});
        w.AddScript("bvl_Script_l", c);
        // The stores name x, y and x again. Counting distinct ids gives 2, where counting stores
        // would give 3.
        w.AddVariableRef(c, 0, "x");
        w.AddVariableRef(c, 8, "y");
        w.AddVariableRef(c, 16, "x");
        ASSERT_TRUE(Load(w)) << GameData_FailText();
        CodeBlock block(static_cast<uint32_t>(c));
        // Constructing the block does not derive the count; it is still 0 for both layouts until
        // VM_PredecodeBlock has run.
        EXPECT_EQ(block.localCount, 0) << older;
        VM_PredecodeBlock(&block);
        EXPECT_EQ(block.localCount, older ? 2 : 0) << older;
    }
}

TEST_F(GameDataTest, OlderOpcodeTranslationTable) {
    // The pairs sit at the edges of the ranges. 1 and 16 move up by 4, 17 and 22 both become 0x15,
    // 23 and 30 move down by 1, and 31 and 0x5f both become 0x1f.
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 0x00},  {1, 0x05},  {16, 0x14}, {17, 0x15}, {22, 0x15},
                                                 {23, 0x16}, {30, 0x1d}, {31, 0x1f}, {0x5f, 0x1f}};
    // The cast makes a failure print the opcode as a number, since a uint8_t would be streamed as
    // a character.
    for (auto [old, now] : cases) EXPECT_EQ(CODE_TranslateOpcode(old), now) << int(old);
}

// The writer gets the same values for each version, and fields that a layout doesn't have must
// read as their defaults. The conditions below show where fields come in: window data at 8,
// display name at 10, feature mask at 12, debugger port and speed at 14.
TEST_F(GameDataTest, GeneralInformationOfEveryVersionLayout) {
    for (uint8_t version : {7, 8, 9, 10, 11, 12, 13, 14, 15, 17}) {
        SCOPED_TRACE(int(version));
        GameDataWriter w;
        w.general.version = version;
        w.general.gameId = 4242;
        w.general.lastInstanceId = 100123;
        w.general.lastTileId = 10000456;
        w.general.gameName = "Layouts";
        w.general.displayName = "Shown Name";
        w.general.windowWidth = 800;
        w.general.windowHeight = 600;
        w.general.windowFlags = kWindowFlag_VSync | kWindowFlag_Resizable;
        w.general.featureMask = 0x4;
        w.general.debuggerPort = 6510;
        w.general.roomOrder = {3, 1, 2};
        w.general.gameSpeed = 60.0f;
        ASSERT_TRUE(Load(w)) << GameData_FailText();
        const GeneralInfo& g = g_GeneralInfo;
        EXPECT_EQ(g.version, version);
        EXPECT_EQ(g.gameId, 4242u);
        EXPECT_EQ(g.lastInstanceId, 100123u);
        EXPECT_EQ(g.lastTileId, 10000456u);
        EXPECT_STREQ(g.gameName, "Layouts");
        EXPECT_EQ(g_RoomOrder, (std::vector<int32_t>{3, 1, 2}));
        EXPECT_EQ(g.windowWidth, version >= 8 ? 800u : 0u);
        EXPECT_EQ(g.windowFlags, version >= 8 ? kWindowFlag_VSync | kWindowFlag_Resizable : 0u);
        EXPECT_STREQ(g.displayName, version >= 10 ? "Shown Name" : "Made with Brickvane");
        // Without a mask in the file all 64 bits are set, so an older file counts as having every
        // feature bit on and not as having none.
        EXPECT_EQ(g.featureMask, version >= 12 ? 0x4ull : ~0ull);
        EXPECT_EQ(g.debuggerPort, version >= 14 ? 6510u : 6502u);
        // A speed of 0 here means that the layout has no such field, so code using it must be
        // ready for 0.
        EXPECT_EQ(g.gameSpeed, version >= 14 ? 60.0f : 0.0f);
        EXPECT_EQ(g.newerCodeFormat, version >= 15);
    }
    // These offsets count from the start of the chunk's data. The fields added after version 8
    // push the room order back by 28 bytes.
    EXPECT_EQ(GEN8_RoomOrderOffset(8), 100u);
    EXPECT_EQ(GEN8_RoomOrderOffset(14), 128u);
}

TEST_F(GameDataTest, TheSpeedOfVersion14Sits40BytesAfterTheLastRoomIndex) {
    GameDataWriter w;
    w.general.version = 14;
    w.general.roomOrder = {0, 1};
    w.general.gameSpeed = 45.0f;
    std::vector<uint8_t> f = w.Build();
    // ChunkOffset points at the chunk's tag; adding 8 skips the tag and the size word.
    uint32_t data = w.ChunkOffset("GEN8") + 8;
    EXPECT_EQ(GetU32(f, data + 128), 2u);
    float speed;
    // The count at 128 takes 4 bytes and the two room indices 8, so the speed lies at 128 + 4 + 8
    // + 40 = 180. Its place moves by 4 with each further room.
    std::memcpy(&speed, f.data() + data + 128 + 4 + 8 + 40, 4);
    EXPECT_EQ(speed, 45.0f);
    ASSERT_TRUE(Load(f)) << GameData_FailText();
    EXPECT_EQ(g_GeneralInfo.gameSpeed, 45.0f);
}

TEST_F(GameDataTest, InAWindowClearsTheFullscreenFlag) {
    GameDataWriter w;
    w.general.windowFlags = kWindowFlag_Fullscreen | kWindowFlag_Borderless;
    g_CommandLine.inAWindow = true;
    bool ok = Load(w);
    // The flag is global and the fixture doesn't reset it. It is cleared before the ASSERT, which
    // would leave the test early on failure.
    g_CommandLine.inAWindow = false;
    ASSERT_TRUE(ok) << GameData_FailText();
    // The fullscreen bit alone is dropped; the borderless bit from the file stays.
    EXPECT_EQ(g_GeneralInfo.windowFlags, kWindowFlag_Borderless);
}

TEST_F(GameDataTest, InAWindowActsInTheFirstPassThatTheWindowIsMadeFrom) {
    GameDataWriter w;
    w.general.windowFlags = kWindowFlag_Fullscreen | kWindowFlag_Borderless;
    std::vector<uint8_t> f = w.Build();
    // The round without the option shows that both bits are in the file, so the cleared bit in the
    // second round comes from the option.
    for (bool inAWindow : {false, true}) {
        g_CommandLine.inAWindow = inAWindow;
        GameData_SetImage(f.data(), f.size());
        // LoadGameData is not called here, so the flags checked below are those left by the first
        // pass alone.
        bool ok = Code_Load();
        g_CommandLine.inAWindow = false;
        ASSERT_TRUE(ok) << GameData_FailText();
        EXPECT_EQ(g_GeneralInfo.windowFlags, inAWindow ? kWindowFlag_Borderless
                                                       : kWindowFlag_Fullscreen | kWindowFlag_Borderless);
    }
}

TEST_F(GameDataTest, TheDebugCompanionGivesSourcesAndLineTables) {
    GameDataWriter w;
    int a = w.AddCode("bvl_Script_a", {kPushI, kPushI, kExit});
    int b = w.AddCode("bvl_Script_b", {kExit});
    // Each pair is a bytecode offset and a source offset. {8, 7} ties the third instruction word
    // to the "y", which follows the 7 characters of "x = 1;\n".
    w.SetSource(a, "x = 1;\ny = 2;\n", {{0, 0}, {8, 7}});
    w.AddDebugInstance("inst_player");
    std::vector<uint8_t> f = w.Build();
    std::vector<uint8_t> dbg = w.BuildDebug();
    GameData_SetImage(f.data(), f.size());
    // The companion has to be set before Code_Load for the entries to get their sources and line
    // tables.
    ASSERT_TRUE(GameData_SetDebugImage(dbg.data(), dbg.size()));
    ASSERT_TRUE(Code_Load());
    CodeBlock ca(static_cast<uint32_t>(a)), cb(static_cast<uint32_t>(b));
    EXPECT_STREQ(ca.source, "x = 1;\ny = 2;\n");
    ASSERT_NE(ca.lineTable, nullptr);
    // Two pairs of two 4-byte words make 16 bytes; data[2] and data[3] are the second pair.
    EXPECT_EQ(ca.lineTable->byteSize, 16u);
    EXPECT_EQ(ca.lineTable->data[2], 8u);
    EXPECT_EQ(ca.lineTable->data[3], 7u);
    // An entry without debug data has an empty source but a null line table, so the pointer needs
    // a test before use.
    EXPECT_STREQ(cb.source, "");
    EXPECT_EQ(cb.lineTable, nullptr);
    ASSERT_EQ(g_DebugInstanceNames.size(), 1u);
    EXPECT_STREQ(g_DebugInstanceNames[0], "inst_player");
}

TEST_F(GameDataTest, ACompanionWithAWrongSizeIsKeptButNotUsed) {
    GameDataWriter w;
    int a = w.AddCode("bvl_Script_a", {kExit});
    w.SetSource(a, "exit;", {{0, 0}});
    std::vector<uint8_t> f = w.Build();
    std::vector<uint8_t> dbg = w.BuildDebug();
    // Byte 4 is the low byte of the size word after the tag; flipping its lowest bit makes the
    // stated size wrong by one.
    dbg[4] ^= 1;
    GameData_SetImage(f.data(), f.size());
    EXPECT_FALSE(GameData_SetDebugImage(dbg.data(), dbg.size()));
    ASSERT_TRUE(Code_Load());
    // The pointer stays set although the companion was refused, so a non-null debugData does not
    // mean that sources are available.
    EXPECT_NE(g_GameFile.debugData, nullptr);
    CodeBlock ca(static_cast<uint32_t>(a));
    EXPECT_STREQ(ca.source, "");
    EXPECT_EQ(ca.lineTable, nullptr);
}

TEST_F(GameDataTest, UnknownTagsFailTheLoadButEveryOtherChunkIsRead) {
    GameDataWriter w;
    w.AddChunk("ZZZZ").U32(7);
    w.AddChunk("QQQQ");  // size 0: skipped whatever its tag
    int a = w.AddCode("bvl_Script_a", {kExit});
    w.AddScript("bvl_Script_a", a);
    // The output is captured here instead of through LoadFailure, because the console lines are
    // themselves checked.
    testing::internal::CaptureStdout();
    bool ok = Load(w);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("unknown Chunk ZZZZ:"), std::string::npos) << out;
    EXPECT_EQ(out.find("QQQQ:"), std::string::npos) << out;
    EXPECT_NE(out.find("Failed to load the game"), std::string::npos) << out;
    EXPECT_EQ(g_ScriptCount, 1);  // SCPT was read all the same
}

TEST_F(GameDataTest, KnownTagsWithoutAReaderAreAcceptedAndRegisteredReadersRun) {
    // The readers are lambdas without captures, so they report through static variables.
    static int calls = 0;
    static uint32_t seen = 0;
    GameDataWriter known;
    known.AddChunk("OBJT").U32(11);
    known.AddChunk("DAFL").U32(0);
    ASSERT_TRUE(Load(known)) << GameData_FailText();
    ChunkView objt;
    // A chunk that has no reader can still be looked up by its tag after the load.
    ASSERT_TRUE(GameData_FindChunk("OBJT", &objt));
    EXPECT_EQ(GameData_U32(objt.data), 11u);

    GameDataWriter extra;
    extra.AddChunk("XTRA").U32(22);
    // The same bytes are loaded three times, so the differing results come from the registration
    // alone: no reader, one that accepts, one that refuses.
    std::vector<uint8_t> f = extra.Build();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Load(f));  // no reader: an unknown tag
    GameData_RegisterChunk("XTRA", [](const ChunkView& c) {
        calls++;
        seen = GameData_U32(c.data);
        return true;
    });
    EXPECT_TRUE(Load(f)) << GameData_FailText();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 22u);
    // Registering a tag again replaces its reader, and a reader that returns false fails the whole
    // load.
    GameData_RegisterChunk("XTRA", [](const ChunkView&) { return false; });
    EXPECT_FALSE(Load(f));
    // A null reader removes the registration, which would otherwise outlast this test; another
    // test here uses the same tag.
    GameData_RegisterChunk("XTRA", nullptr);
    testing::internal::GetCapturedStdout();
}

TEST_F(GameDataTest, Gen7IsReadByTheFirstPassOnly) {
    GameDataWriter w;
    w.general.version = 7;
    std::vector<uint8_t> f = w.Build();
    // Changing the fourth byte of the tag turns "GEN8" into "GEN7"; the data stays as written.
    f[w.ChunkOffset("GEN8") + 3] = '7';
    GameData_SetImage(f.data(), f.size());
    EXPECT_TRUE(Code_Load());
    EXPECT_STREQ(g_GeneralInfo.gameName, "TavellTest");
    testing::internal::CaptureStdout();
    // The second pass treats the tag as unknown, so a file with this chunk passes Code_Load but
    // cannot be loaded completely.
    EXPECT_FALSE(LoadGameData(g_GameFile.data, g_GameFile.size));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("unknown Chunk GEN7"), std::string::npos);
}

TEST_F(GameDataTest, StringConstantsAreIndexedInTheOrderTheyWereAdded) {
    GameDataWriter w;
    EXPECT_EQ(w.AddString("hello"), 0u);
    EXPECT_EQ(w.AddString("world"), 1u);
    // Adding a string again gives the index of the first one, so equal constants share an entry.
    EXPECT_EQ(w.AddString("hello"), 0u);
    w.AddCode("bvl_Script_a", {kExit});
    ASSERT_TRUE(Load(w)) << GameData_FailText();
    uint32_t len = 0;
    EXPECT_STREQ(GameData_String(1, &len), "world");
    EXPECT_EQ(len, 5u);
    // Valid indices end at g_StringCount - 1; the count itself gives null.
    EXPECT_EQ(GameData_String(g_StringCount), nullptr);
}

TEST_F(GameDataTest, TheLoaderResetsBetweenLoads) {
    GameDataWriter w1;
    int a = w1.AddCode("bvl_Script_a", {kPushI, kPopGlobal, 0, kExit});
    w1.AddVariableRef(a, 4, "first_name");
    w1.AddScript("bvl_Script_a", a);
    ASSERT_TRUE(Load(w1)) << GameData_FailText();
    EXPECT_EQ(Variable_FindId("first_name"), kVariableIdBase);
    GameDataWriter w2;
    int b = w2.AddCode("bvl_Script_b", {kPushI, kPopGlobal, 0, kExit});
    w2.AddVariableRef(b, 4, "second_name");
    // There is no reset call between the two loads, so GameData_LoadBuffer has to clear the
    // earlier names and scripts itself.
    ASSERT_TRUE(Load(w2)) << GameData_FailText();
    EXPECT_EQ(Variable_FindId("first_name"), -1);
    // The first name of each load gets the same id, so an id kept from an earlier load would now
    // mean another variable.
    EXPECT_EQ(Variable_FindId("second_name"), kVariableIdBase);
    // The second file has a code entry but no script, so a count of 1 here would be left over from
    // the first file.
    EXPECT_EQ(g_ScriptCount, 0);
}

TEST_F(GameDataTest, EveryFileOfTheFuzzSeedCorpusLoads) {
    // The loader's fuzzer reads the corpus with every chunk reader registered.
    Object_RegisterChunk();
    Room_RegisterChunk();
    TimeLine_RegisterChunk();
    std::string dir = std::string(TAVELL_BINARY_DIR) + "/gamedata_seed_test";
    // The directory is emptied first so that seeds of an earlier run are not counted. The quotes
    // keep a path with spaces in one piece.
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && '" TAVELL_BINARY_DIR "/bin/seed_loader' '" +
                      dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The number of seeds is not fixed here. The loop ends at the first missing number and then
    // requires that at least nine were found.
    for (int i = 0;; i++) {
        std::string path = dir + "/seed_" + std::to_string(i);
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            EXPECT_GE(i, 9);
            break;
        }
        std::vector<uint8_t> d;
        for (int c; (c = std::fgetc(f)) != EOF;) d.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        SCOPED_TRACE(path);
        if (d.size() > 8 && std::memcmp(d.data(), "DBG!", 4) == 0) {
            // Such a seed holds both images: the tag, a u32 size n, n bytes of companion, then the
            // game file. With n = 100 the companion starts at 8 and the game at 108.
            uint32_t n = GameData_U32(d.data() + 4);
            GameData_SetImage(d.data() + 8 + n, d.size() - 8 - n);
            EXPECT_TRUE(GameData_SetDebugImage(d.data() + 8, n));
            EXPECT_TRUE(Code_Load()) << GameData_FailText();
            // With a companion the two passes are run by hand, since Load takes just the game
            // file.
            EXPECT_TRUE(LoadGameData(g_GameFile.data, g_GameFile.size)) << GameData_FailText();
            CodeBlock block(0);
            EXPECT_NE(block.lineTable, nullptr);
        } else {
            EXPECT_TRUE(Load(d)) << GameData_FailText();
            // The first nine are the script games; the object, room and timeline seeds follow.
            if (i < 9) {
                EXPECT_EQ(g_ScriptCount, 3);
            }
        }
    }
}

TEST_F(GameDataTest, TavellLoadGameReadsTheFileAndTheCompanionBesideIt) {
    std::string dir = std::string(TAVELL_BINARY_DIR) + "/gamedata_load_test";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    GameDataWriter w;
    int a = w.AddCode("bvl_Script_a", {kExit});
    w.SetSource(a, "exit;\n", {{0, 0}});
    // The directory was just emptied, so the game.zqdebug copied further down was written by this
    // call as well.
    ASSERT_TRUE(w.WriteFile(dir + "/game.win"));
    std::string saved = g_GameDataPath;
    g_GameDataPath = dir + "/game.win";
    TavellLoadGame();
    EXPECT_EQ(g_GameFile.path, dir + "/game.win");
    EXPECT_EQ(g_GameFile.size, w.Build().size());
    ASSERT_NE(g_GameFile.debugData, nullptr);
    // TavellLoadGame brings both images into memory; the code entries exist only after Code_Load.
    ASSERT_TRUE(Code_Load()) << GameData_FailText();
    EXPECT_STREQ(CodeBlock(0).source, "exit;\n");

    // Without a '.' in the path there is no companion.
    ASSERT_EQ(std::system(("cp '" + dir + "/game.win' '" + dir + "/plain' && cp '" + dir + "/game.zqdebug' '" + dir +
                           "/plain.zqdebug'")
                              .c_str()),
              0);
    g_GameDataPath = dir + "/plain";
    TavellLoadGame();
    // A plain.zqdebug does lie beside the file, so null shows that the companion's name is not
    // made by adding the extension to a path without one.
    EXPECT_EQ(g_GameFile.debugData, nullptr);
    EXPECT_GT(g_GameFile.size, 8u);
    g_GameDataPath = saved;
}

TEST_F(GameDataTest, TavellLoadGameEndsTheProcessWhenTheFileCannotBeRead) {
    // In this style the child process starts the test binary afresh instead of continuing from a
    // fork, which matters when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string saved = g_GameDataPath;
    g_GameDataPath = std::string(TAVELL_BINARY_DIR) + "/no/such/game.win";
    // The exit happens in the child process, so the test goes on and can restore the path.
    EXPECT_EXIT(TavellLoadGame(), testing::ExitedWithCode(1), "");
    g_GameDataPath = saved;
}

TEST_F(GameDataTest, NoAudioSkipsTheAudioChunks) {
    static int calls = 0;
    GameDataWriter w;
    w.AddChunk("SOND").U32(1);
    w.AddChunk("AGRP").U32(1);
    w.AddChunk("AUDO").U32(1);
    std::vector<uint8_t> f = w.Build();
    // The readers count their calls and accept the chunk, so the first load must reach exactly 3,
    // one for each tag.
    for (const char* tag : {"SOND", "AGRP", "AUDO"})
        GameData_RegisterChunk(tag, [](const ChunkView&) { return ++calls, true; });
    ASSERT_TRUE(Load(f)) << GameData_FailText();
    EXPECT_EQ(calls, 3);
    g_CommandLine.noAudio = true;
    // Skipped chunks are no error: the load still succeeds, and the count stays at 3.
    EXPECT_TRUE(Load(f)) << GameData_FailText();
    g_CommandLine.noAudio = false;
    EXPECT_EQ(calls, 3);
    for (const char* tag : {"SOND", "AGRP", "AUDO"}) GameData_RegisterChunk(tag, nullptr);
}

// What the load makes (the global scope, the objects of the chunk readers) is made in the oldest generation, whether
// the load succeeds or fails; what is made after it, in generation 0.
TEST_F(GameDataTest, ObjectsMadeWhileTheGameDataLoadsAreInTheOldestGeneration) {
    static int32_t madeByReader = -1;
    // The reader notes the generation its object was allocated in and frees it at once, so nothing
    // it made outlives the load.
    GameData_RegisterChunk("XTRA", [](const ChunkView& c) {
        ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
        madeByReader = obj->generation;
        GC_FreeObject(obj, true);
        return GameData_U32(c.data) != 0;  // 0: the reader fails
    });
    struct Case {
        const char* name;
        uint32_t word;
        uint32_t sizeCut;  // bytes left out of the size given to the second pass (its header then disagrees)
        bool loads;
        int32_t readerGeneration;  // -1: the reader does not run
    };
    const Case cases[] = {
        {"a load that succeeds", 1, 0, true, kGCGenerations - 1},
        {"a chunk reader that fails", 0, 0, false, kGCGenerations - 1},
        {"a file whose header gives another size", 1, 1, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDataWriter w;
        w.AddChunk("XTRA").U32(c.word);
        file = w.Build();
        GameData_SetImage(file.data(), file.size());
        ASSERT_TRUE(Code_Load()) << GameData_FailText();
        // Setting this back to -1 in each round keeps the value of an earlier case from hiding
        // that the reader did not run.
        madeByReader = -1;
        testing::internal::CaptureStdout();
        // The passes are called separately so that the second alone gets the shortened size. With
        // sizeCut 1 it stops at the header check, before any reader runs.
        EXPECT_EQ(LoadGameData(g_GameFile.data, g_GameFile.size - c.sizeCut), c.loads);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(madeByReader, c.readerGeneration);
        ASSERT_NE(g_GlobalObject, nullptr);
        EXPECT_EQ(g_GlobalObject->generation, kGCGenerations - 1);
        // The allocation generation must return to 0 on the failing paths too; otherwise objects
        // made later would go straight into the oldest generation.
        EXPECT_EQ(g_GC.allocationGeneration, 0);
        ScriptObject* after = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
        EXPECT_EQ(after->generation, 0);
        GC_FreeObject(after, true);
    }
    GameData_RegisterChunk("XTRA", nullptr);
}
