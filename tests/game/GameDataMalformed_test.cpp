// Malformed game data files fail the load cleanly, with a line that says what was wrong.
#include <functional>

#include "tests/game/GameDataTest.h"

namespace {

// Each offset points at the first data byte of a chunk, past the 8 bytes of its tag and size word,
// so a chunk's size word is at its offset - 4.
struct Layout {
    uint32_t gen8, strg, code, vari, func, scpt;  // chunk data offsets
};

// A valid file with every chunk the loader binds: two scripts, a variable used twice, a function call.
std::vector<uint8_t> BaseFile(Layout* at) {
    GameDataWriter w;
    w.general.roomOrder = {0};
    // Seven words, 28 bytes: the two kPopGlobal words are at bytes 4 and 16, each followed by its
    // operand word. The variable references below must name these bytes.
    int a = w.AddCode("bvl_Script_a", {kPushI, kPopGlobal, 0, kPushI, kPopGlobal, 0, kExit});
    int b = w.AddCode("bvl_Script_b", {kCallI, 0, kExit});
    w.AddScript("bvl_Script_a", a);
    w.AddScript("bvl_Script_b", b);
    w.AddVariableRef(a, 4, "v");
    w.AddVariableRef(a, 16, "v");
    w.AddFunctionRef(b, 0, "bvl_Script_a");
    // Added last so that its NUL is the final byte of the file; the case that overwrites f.back()
    // relies on it.
    w.AddString("the last string");
    std::vector<uint8_t> f = w.Build();
    *at = {w.ChunkOffset("GEN8") + 8, w.ChunkOffset("STRG") + 8, w.ChunkOffset("CODE") + 8,
           w.ChunkOffset("VARI") + 8, w.ChunkOffset("FUNC") + 8, w.ChunkOffset("SCPT") + 8};
    return f;
}

uint32_t U32(const std::vector<uint8_t>& f, uint32_t at) { return GameData_U32(f.data() + at); }
void Put(std::vector<uint8_t>& f, uint32_t at, uint32_t v) { GameData_PutU32(f.data() + at, v); }

// mutate gets a valid file and breaks one thing in it. What the loader checks earlier has to stay
// intact, or the load fails with another message than expect.
struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const Layout&)> mutate;
    const char* expect;  // part of the failure line
};

}  // namespace

// Guards the table of cases below: if the unchanged file failed to load, a mutated one could fail
// for the same reason and prove nothing about its mutation.
TEST_F(GameDataTest, TheBaseFileOfTheMalformedCasesLoads) {
    Layout at;
    ASSERT_TRUE(Load(BaseFile(&at))) << GameData_FailText();
}

TEST_F(GameDataTest, MalformedFilesFailWithTheirMessage) {
    // Layouts behind the offsets: CODE holds a count, then entry offsets; an entry has its name at
    // 0, length at 4, bytecode distance at 12 and start at 16. VARI holds three counts, then
    // records of 20 bytes with the name at 0, occurrence count at 12 and first occurrence at 16.
    // FUNC holds one count, then records with the occurrence count at 4 and the first occurrence
    // at 8.
    const Case cases[] = {
        {"size word one too large", [](auto& f, auto&) { Put(f, 4, U32(f, 4) + 1); }, "unexpected size"},
        {"size word of a cut file", [](auto& f, auto&) { f.resize(f.size() - 3); }, "unexpected size"},
        {"chunk running past the end", [](auto& f, auto& a) { Put(f, a.code - 4, U32(f, a.code - 4) + 1000); },
         "runs past the end"},
        {"chunk header cut by the end",
         [](auto& f, auto&) {
             // A tag without a size word: 4 bytes where a chunk header needs 8.
             f.insert(f.end(), {'A', 'B', 'C', 'D'});
             // The form size has to include the added bytes, or the load would already stop at
             // "unexpected size".
             Put(f, 4, static_cast<uint32_t>(f.size() - 8));
         },
         "chunk header at"},
        {"code entry outside the chunk", [](auto& f, auto& a) { Put(f, a.code + 4, 0xFFFFFF00u); }, "CODE: entry 0"},
        {"bytecode outside the chunk",
         [](auto& f, auto& a) { Put(f, U32(f, a.code + 4) + 12, 0x7FFFFFF0u); }, "bytecode of entry 0"},
        {"bytecode before the chunk",
         [](auto& f, auto& a) { Put(f, U32(f, a.code + 4) + 12, 0xFFFFF000u); }, "bytecode of entry 0"},
        {"code length past the chunk",
         [](auto& f, auto& a) { Put(f, U32(f, a.code + 4) + 4, 0x10000000u); }, "bytecode of entry 0"},
        {"code start beyond its length",
         [](auto& f, auto& a) { Put(f, U32(f, a.code + 4) + 16, 400); }, "not whole instruction words"},
        {"code count larger than the chunk", [](auto& f, auto& a) { Put(f, a.code, 0x10000000u); }, "CODE: count"},
        {"code entry name outside the file",
         [](auto& f, auto& a) { Put(f, U32(f, a.code + 4), 0xFFFFFFF0u); }, "CODE entry name"},
        {"string offset outside the file", [](auto& f, auto& a) { Put(f, a.strg + 4, 0xFFFFFFF0u); },
         "STRG: string 0"},
        {"string count larger than the chunk", [](auto& f, auto& a) { Put(f, a.strg, 0x40000000u); }, "STRG: count"},
        {"string length past the end",
         [](auto& f, auto& a) { Put(f, U32(f, a.strg + 4), 0x00FFFFFFu); }, "is truncated"},
        {"last string without its NUL", [](auto& f, auto&) { f.back() = 'x'; }, "is truncated"},
        {"variable counts larger than the chunk", [](auto& f, auto& a) { Put(f, a.vari, 0xFFFFFFFFu); },
         "variable counts"},
        {"variable name outside the file", [](auto& f, auto& a) { Put(f, a.vari + 12, 0xFFFFFFF0u); },
         "VARI variable name"},
        {"variable chain starting outside the code", [](auto& f, auto& a) { Put(f, a.vari + 12 + 16, a.gen8); },
         "leaves the code area"},
        {"variable chain linking out of the code",
         [](auto& f, auto& a) {
             // The first occurrence is the offset of an instruction. Its operand, 4 bytes on,
             // holds the distance to the next occurrence until binding replaces it with the
             // variable's id.
             uint32_t first = U32(f, a.vari + 12 + 16);
             Put(f, first + 4, 0x07FFFFF0u);
         },
         "leaves the code area"},
        {"variable chain looping on itself",
         [](auto& f, auto& a) {
             uint32_t first = U32(f, a.vari + 12 + 16);
             // A distance of 0 leads from the first use back to itself while the record still
             // counts two uses.
             Put(f, first + 4, 0);
         },
         "loops"},
        {"variable occurrence count far too large", [](auto& f, auto& a) { Put(f, a.vari + 12 + 12, 0xFFFFFFFFu); },
         "loops"},
        {"function count larger than the chunk", [](auto& f, auto& a) { Put(f, a.func, 0x10000000u); },
         "FUNC: count"},
        {"function chain outside the code", [](auto& f, auto& a) { Put(f, a.func + 4 + 8, 4); },
         "leaves the code area"},
        {"function chain linking backwards out of the code",
         [](auto& f, auto& a) {
             // In a function chain the link is the word at the occurrence offset itself, not the
             // one 4 bytes after it.
             uint32_t first = U32(f, a.func + 4 + 8);
             // The link is a signed distance: first + (-first) = 0, the start of the file, which
             // is no code.
             Put(f, first, static_cast<uint32_t>(-static_cast<int32_t>(first)));
             // The base file calls the function once, and a single occurrence needs no link; a
             // count of 2 makes the loader follow it.
             Put(f, a.func + 4 + 4, 2);
         },
         "leaves the code area"},
        {"script count larger than the chunk", [](auto& f, auto& a) { Put(f, a.scpt, 0x20000000u); },
         "SCPT: count"},
        {"script entry outside the file", [](auto& f, auto& a) { Put(f, a.scpt + 4, 0xFFFFFFFCu); },
         "SCPT: entry 0"},
        {"script name outside the file",
         [](auto& f, auto& a) { Put(f, U32(f, a.scpt + 4), static_cast<uint32_t>(f.size())); }, "SCPT script name"},
        {"room order count larger than the chunk",
         [](auto& f, auto& a) { Put(f, a.gen8 + 128, 0x01000000u); }, "room order count"},
        {"window width read as negative", [](auto& f, auto& a) { Put(f, a.gen8 + 60, uint32_t(-100)); },
         "window size -100 x 480 is negative"},
        {"window height read as negative", [](auto& f, auto& a) { Put(f, a.gen8 + 64, 0x80000000u); },
         "window size 640 x -2147483648 is negative"},
        {"game name outside the file", [](auto& f, auto& a) { Put(f, a.gen8 + 40, 0xFFFFFF00u); }, "GEN8 game name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout at;
        // Built anew for each case, so that no mutation carries over into the next; this also
        // fills the offsets mutate needs.
        std::vector<uint8_t> f = BaseFile(&at);
        c.mutate(f, at);
        testing::internal::CaptureStdout();
        bool ok = Load(f);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        // The reason is checked in the stored failure text, the two general lines in what was
        // printed: a failed load has to leave both.
        EXPECT_NE(std::string(GameData_FailText()).find(c.expect), std::string::npos) << GameData_FailText();
        EXPECT_NE(out.find("Game data: "), std::string::npos) << out;
        EXPECT_NE(out.find("Failed to load the game"), std::string::npos) << out;
    }
}

TEST_F(GameDataTest, TinyFilesFailWithoutReadingAnything) {
    // No bytes at all, less than a tag, and a bare header whose form size 1 asks for 8 + 1 = 9
    // bytes where there are 8.
    const std::vector<std::vector<uint8_t>> files = {{}, {'F', 'O', 'R'}, {'F', 'O', 'R', 'M', 1, 0, 0, 0}};
    for (const auto& f : files) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Load(f)) << f.size();
        // Ends the capture, because googletest allows one stdout capture at a time and the next
        // turn starts another.
        testing::internal::GetCapturedStdout();
    }
    // A bare header with form size 0 is a valid empty game.
    EXPECT_TRUE(Load(std::vector<uint8_t>{'F', 'O', 'R', 'M', 0, 0, 0, 0}));
}

TEST_F(GameDataTest, AShortGeneralInformationChunkFails) {
    GameDataWriter w;
    w.writeGeneral = false;
    ChunkBuilder& g = w.AddChunk("GEN8");
    g.U8(0);
    g.U8(15);
    // 1 + 1 + 10 = 12 bytes of data, while the room order count alone is read at byte 128.
    g.Zeros(10);
    EXPECT_NE(LoadFailure(w).find("too short"), std::string::npos) << GameData_FailText();
}

TEST_F(GameDataTest, TheSizeMismatchRaisesTheLoadErrorWithBothNumbers) {
    Layout at;
    std::vector<uint8_t> f = BaseFile(&at);
    Put(f, 4, 5);
    // The image is set by hand and the passes are called one by one, so that each can be seen to
    // fail; the second takes the same image from g_GameFile.
    GameData_SetImage(f.data(), f.size());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Code_Load());
    std::string out = testing::internal::GetCapturedStdout();
    char expect[128];
    std::snprintf(expect, sizeof expect, "Error attempting to load wad file with unexpected size %d szFORM 5",
                  static_cast<int>(f.size()));
    EXPECT_NE(out.find(expect), std::string::npos) << out;
    // The second pass reads no chunk either, and fails.
    EXPECT_FALSE(LoadGameData(g_GameFile.data, g_GameFile.size));
}

// Names are checked for their NUL when read, but binding writes ids into the bytecode afterwards: a name that a
// crafted file places on a patched operand loses its NUL there. Here it is the file's last word, so that nothing
// of the file ends it; the name still ends inside the image.
TEST_F(GameDataTest, ANameWhoseNulTheBindingOverwritesEndsInsideTheImage) {
    GameDataWriter w;
    std::vector<uint8_t> f = w.Build();
    const uint32_t vari = static_cast<uint32_t>(f.size()) + 8;  // the chunk data offsets
    // 34 bytes of VARI data are three counts (12), one record (20) and the name with its NUL (2);
    // the 8 is the header of CODE.
    const uint32_t code = vari + 34 + 8;
    // The CODE count and one entry offset take 8 bytes, the entry 20, the instruction 4; the
    // operand is then the last word of the file.
    const uint32_t entry = code + 8, instruction = entry + 20, operand = instruction + 4;
    auto u32 = [&f](uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    f.insert(f.end(), {'V', 'A', 'R', 'I'});
    u32(34);
    for (uint32_t v : {0u, 0u, 0u, vari + 32, 0u, 0u, 1u, instruction}) u32(v);  // one variable, used once
    f.insert(f.end(), {'v', 0});
    f.insert(f.end(), {'C', 'O', 'D', 'E'});
    u32(36);
    // The second 8 is the bytecode distance, counted from its own field: entry + 12 + 8 = entry +
    // 20, the instruction.
    for (uint32_t v : {1u, entry, operand, 8u, 0u, 8u, 0u}) u32(v);  // the entry is named by its own operand
    u32(kPushI);
    u32(0x08000000u);  // "" until the variable's id fills its low bytes
    Put(f, 4, static_cast<uint32_t>(f.size() - 8));
    ASSERT_TRUE(Load(f)) << GameData_FailText();
    // The file had a NUL in this byte, so a non-zero value shows that binding wrote the id over
    // it.
    ASSERT_NE(ImageU32(operand) & 0xFF, 0u);
    CodeEntryInfo info;
    ASSERT_TRUE(GameData_CodeEntry(0, &info));
    EXPECT_EQ(info.name, reinterpret_cast<const char*>(g_GameFile.base + operand));
    // All four operand bytes are non-zero by now, so the terminator found is the first byte after
    // the file's data.
    EXPECT_EQ(std::strlen(info.name), 4u);
}
