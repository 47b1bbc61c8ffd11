// Games run through the player that save parts of buffers and load files into them whole, in part and at an
// offset, take SHA-1 digests of buffer regions, decode base64 into a buffer at an offset, and ask a buffer for its
// type, alignment and address and a data type for its size. HOME and XDG_DATA_HOME point into a scratch folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/game/FrameScript.h"
#include "tests/game/HomeGameRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace fs = std::filesystem;

namespace {

class BufferFilesGameRun : public HomeGameRun {
  protected:
    BufferFilesGameRun() : HomeGameRun("tavell-bufferfiles") {}
    void SetUp() override {
        HomeGameRun::SetUp();
        if (HasFatalFailure())
            return;
        game = root / "game";
        save = root / "xdg" / "BufferFiles";
        fs::create_directories(game);
        fs::create_directories(save);
    }

    // One object whose Create event runs the script and ends the game, one instance of it in one room; with a
    // step script the Create does not end the game and the object's Step runs the step script.
    EntryRunResult Run(const std::string& script, const std::string& step = "") {
        GameDataWriter w;
        w.general.gameName = "BufferFiles";
        std::map<std::string, int> code;
        std::string error, text;
        try {
            text = ".code on_create\n" + ScriptText::Body(step.empty() ? script + "\ngame_end()" : script);
            if (!step.empty())
                text += ".code on_step\n" + ScriptText::Body(step);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return {};
        }
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        ObjectSpec o;
        o.name = "obj_buffers";
        o.events = {{EVENT_CREATE, 0, code["on_create"]}};
        if (!step.empty())
            o.events.push_back({EVENT_STEP, 0, code["on_step"]});
        ObjectChunk_Add(w, {o});
        GameRun_AddOneInstanceRoom(w, "rm_buffers", 640, 480);
        const std::string path = (game / "data.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-noaudio", "-game", path}, game, Env());
    }

    // Runs the cases (a line of script and the lines it prints, one to a line of the text) between the printed
    // lines "begin" and "end" and checks the lines: the line is printed, or only run when the text is empty or
    // starts with '!', the rest then being what the line itself writes on the console.
    EntryRunResult ExpectPrinted(const std::vector<std::pair<std::string, std::string>>& cases) {
        std::string script = "print(\"begin\")\n";
        std::vector<std::pair<std::string, std::string>> want;
        for (const auto& [line, text] : cases) {
            const bool printed = !text.empty() && text[0] != '!';
            script += (printed ? "print(" + line + ")" : line) + "\n";
            const std::string lines = printed || text.empty() ? text : text.substr(1);
            for (size_t p = 0; p < lines.size();) {
                size_t e = lines.find('\n', p);
                if (e == std::string::npos)
                    e = lines.size();
                want.push_back({line, lines.substr(p, e - p)});
                p = e + 1;
            }
        }
        const EntryRunResult r = Run(script + "print(\"end\")");
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<std::string> got;
        bool on = false;
        for (size_t p = 0; p < r.output.size();) {
            size_t e = r.output.find('\n', p);
            if (e == std::string::npos)
                e = r.output.size();
            const std::string line = r.output.substr(p, e - p);
            p = e + 1;
            if (line == "end")
                break;
            if (on)
                got.push_back(line);
            on = on || line == "begin";
        }
        EXPECT_EQ(got.size(), want.size()) << r.output;
        for (size_t i = 0; i < got.size() && i < want.size(); ++i)
            EXPECT_EQ(got[i], want[i].second) << want[i].first;
        return r;
    }

    static void Write(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path game, save;
};

// Buffer types: 0 fixed, 1 grow, 2 wrap, 3 fast; data types: 1 u8, 13 text without a terminator.

// buffer_save_ext saves a region of the used bytes: the offset is clamped to the last used byte, a negative size
// runs to the used end; buffer_load reads a file whole into a new grow buffer, from the save area before the
// game's folder, and fails with a console line for a missing file and for an address.
TEST_F(BufferFilesGameRun, SavedRegionsAndWholeLoads) {
    Write(game / "bundle.bin", "0123456789");
    Write(game / "both.bin", "game");
    Write(save / "both.bin", "saved");
    ExpectPrinted({
        {"b = buffer_create(8, 0, 1)", ""},
        {"buffer_write(b, 13, \"hello\")", ""},
        {"buffer_save_ext(b, \"middle.bin\", 1, 3)", ""},
        {"buffer_save_ext(b, \"last.bin\", 10, 3)", ""},
        {"buffer_save_ext(b, \"rest.bin\", 2, -1)", ""},
        {"buffer_save_ext(b, \"cut.bin\", 3, 100)", ""},
        {"l = buffer_load(\"middle.bin\")", ""},
        {"buffer_get_size(l)", "3"},
        {"buffer_get_type(l)", "1"},
        {"buffer_get_alignment(l)", "1"},
        {"buffer_read(l, 13)", "ell"},
        {"buffer_get_size(buffer_load(\"bundle.bin\"))", "10"},
        {"buffer_read(buffer_load(\"both.bin\"), 13)", "saved"},
        {"buffer_load(\"missing.bin\")", "ERROR!!! :: Failed to open file: missing.bin for buffer_load()\n-1"},
        {"buffer_load(\"http://localhost/bundle.bin\")",
         "ERROR!!! :: Failed to open file: http://localhost/bundle.bin for buffer_load()\n-1"},
    });
    EXPECT_EQ(Read(save / "middle.bin"), "ell");
    EXPECT_EQ(Read(save / "last.bin"), "o");
    EXPECT_EQ(Read(save / "rest.bin"), "llo");
    EXPECT_EQ(Read(save / "cut.bin"), "lo");
}

// buffer_load_ext loads a whole file at an offset and buffer_load_partial a part of one: a grow buffer grows to
// take it, a fixed buffer takes what fits, a wrap buffer goes on at its start; the source offset is clamped to
// the file's last byte; a missing file leaves the buffer as it was.
TEST_F(BufferFilesGameRun, FilesLoadedIntoBuffersAtAnOffset) {
    Write(game / "digits.bin", "0123456789");
    ExpectPrinted({
        {"g = buffer_create(2, 1, 1)", ""},
        {"buffer_load_ext(g, \"digits.bin\", 4)", ""},
        {"buffer_get_size(g)", "14"},
        {"buffer_get_used_size(g)", "14"},
        {"buffer_peek(g, 4, 1)", "48"},
        {"buffer_peek(g, 13, 1)", "57"},
        {"f = buffer_create(8, 0, 1)", ""},
        {"buffer_load_ext(f, \"digits.bin\", 6)", ""},
        {"buffer_get_size(f)", "8"},
        {"buffer_peek(f, 6, 1)", "48"},
        {"buffer_peek(f, 7, 1)", "49"},
        {"buffer_peek(f, 5, 1)", "0"},
        {"buffer_load_partial(f, \"digits.bin\", 3, 4, 0)", ""},
        {"buffer_peek(f, 0, 1)", "51"},
        {"buffer_peek(f, 3, 1)", "54"},
        {"buffer_peek(f, 4, 1)", "0"},
        {"buffer_load_partial(f, \"digits.bin\", 20, 5, 4)", ""},
        {"buffer_peek(f, 4, 1)", "57"},
        {"buffer_peek(f, 5, 1)", "0"},
        {"buffer_load_partial(f, \"digits.bin\", 0, -1, 8)", ""},
        {"buffer_get_size(f)", "8"},
        {"w = buffer_create(4, 2, 1)", ""},
        {"buffer_load_partial(w, \"digits.bin\", 0, 6, 2)", ""},
        {"buffer_get_size(w)", "4"},
        // 0 1 to bytes 2 and 3, 2 3 to bytes 0 and 1, then 4 5 over bytes 2 and 3 again
        {"buffer_peek(w, 0, 1)", "50"},
        {"buffer_peek(w, 1, 1)", "51"},
        {"buffer_peek(w, 2, 1)", "52"},
        {"buffer_peek(w, 3, 1)", "53"},
        {"buffer_load_ext(w, \"missing.bin\", 0)", ""},
        {"buffer_peek(w, 0, 1)", "50"},
        {"buffer_load_partial(g, \"missing.bin\", 0, -1, 0)", ""},
        {"buffer_get_size(g)", "14"},
    });
}

// SHA-1 digests run over the buffer's size, not its used bytes: the zero past "abc" counts; a buffer of size 0
// gives the digest of no bytes; the offset of a fixed buffer is clamped to its last byte, and a wrap buffer's
// region goes on from its start.
TEST_F(BufferFilesGameRun, Sha1DigestsOfBufferRegions) {
    ExpectPrinted({
        {"b = buffer_create(3, 0, 1)", ""},
        {"buffer_write(b, 13, \"abc\")", ""},
        {"buffer_sha1(b, 0, -1)", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"buffer_sha1(b, 0, 100)", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"buffer_sha1(b, 0, 0)", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"g = buffer_create(4, 1, 1)", ""},
        {"buffer_write(g, 13, \"abc\")", ""},
        {"buffer_sha1(g, 0, -1)", "686483805ac47ca14e03514f7481a7973b401762"},
        {"buffer_sha1(buffer_create(0, 1, 1), 0, -1)", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"w = buffer_create(4, 2, 1)", ""},
        {"buffer_write(w, 13, \"abcd\")", ""},
        {"buffer_sha1(w, 2, 8)", "d02670d98c6f1af6b7fb7eebea893f0fa0944fb3"},
        {"buffer_sha1(w, 10, 8)", "d02670d98c6f1af6b7fb7eebea893f0fa0944fb3"},
        {"f = buffer_create(4, 0, 1)", ""},
        {"buffer_write(f, 13, \"abcd\")", ""},
        {"buffer_sha1(f, 10, -1)", "3c363836cf4e16666669a25da280a1865c2d2874"},
    });
}

// buffer_base64_decode_ext decodes into a buffer at an offset: a fixed buffer keeps its size, a grow buffer grows
// to take the bytes, a wrap buffer goes on at its start, and a text that decodes to nothing changes nothing.
TEST_F(BufferFilesGameRun, Base64DecodedIntoABufferAtAnOffset) {
    ExpectPrinted({
        {"f = buffer_create(8, 0, 1)", ""},
        {"buffer_base64_decode_ext(f, \"AQID\", 2)", ""},
        {"buffer_get_size(f)", "8"},
        {"buffer_peek(f, 1, 1)", "0"},
        {"buffer_peek(f, 2, 1)", "1"},
        {"buffer_peek(f, 4, 1)", "3"},
        {"buffer_peek(f, 5, 1)", "0"},
        {"g = buffer_create(2, 1, 1)", ""},
        {"buffer_base64_decode_ext(g, \"AQID\", 2)", ""},
        {"buffer_get_size(g)", "5"},
        {"buffer_peek(g, 4, 1)", "3"},
        {"w = buffer_create(4, 2, 1)", ""},
        {"buffer_base64_decode_ext(w, \"AQID\", 3)", ""},
        {"buffer_peek(w, 3, 1)", "1"},
        {"buffer_peek(w, 0, 1)", "2"},
        {"buffer_peek(w, 1, 1)", "3"},
        {"buffer_base64_decode_ext(f, \"\", 0)", ""},
        {"buffer_peek(f, 2, 1)", "1"},
    });
}

// Sizes of the data types, a buffer's type and alignment (and -1 once it is gone or for a value that names no
// buffer), and its address as a pointer.
TEST_F(BufferFilesGameRun, TypesSizesAlignmentsAndAddresses) {
    std::vector<std::pair<std::string, std::string>> cases;
    const std::vector<std::pair<int, int>> sizes = {{1, 1}, {2, 1},  {3, 2},  {4, 2},  {5, 4},  {6, 4},  {7, 2},
                                                    {8, 4}, {9, 8},  {10, 1}, {11, 0}, {12, 8}, {13, 0}, {0, 0},
                                                    {14, 0}, {-1, 0}};
    for (const auto& [type, bytes] : sizes)
        cases.push_back({"buffer_sizeof(" + std::to_string(type) + ")", std::to_string(bytes)});
    const std::vector<std::pair<int, int>> made = {{0, 1}, {1, 4}, {2, 8}, {3, 1}, {4, 1024}};
    for (size_t i = 0; i < made.size(); ++i) {
        const std::string b = "b" + std::to_string(i);
        cases.push_back({b + " = buffer_create(16, " + std::to_string(made[i].first) + ", " +
                             std::to_string(made[i].second) + ")",
                         ""});
        cases.push_back({"buffer_get_type(" + b + ")", std::to_string(made[i].first)});
        cases.push_back({"buffer_get_alignment(" + b + ")", std::to_string(made[i].second)});
    }
    cases.push_back({"typeof(buffer_get_address(b1))", "ptr"});
    cases.push_back({"buffer_delete(b1)", ""});
    cases.push_back({"buffer_get_type(b1)", "-1"});
    cases.push_back({"buffer_get_alignment(b1)", "-1"});
    cases.push_back({"buffer_get_type(matrix_build_identity())", "-1"});
    cases.push_back({"buffer_get_alignment(matrix_build_identity())", "-1"});
    ExpectPrinted(cases);
}

// The group options: the texts and switches a platform's save dialogs would use answer 1, the numbers 0, and an
// unknown option prints so and answers 0.
TEST_F(BufferFilesGameRun, AsyncGroupOptions) {
    ExpectPrinted({
        {"buffer_async_group_option(\"subtitle\", \"Slot one\")", "1"},
        {"buffer_async_group_option(\"slottitle\", \"First\")", "1"},
        {"buffer_async_group_option(\"ps4_titleid\", \"\")", "1"},
        {"buffer_async_group_option(\"ps5_fingerprint\", \"abc\")", "1"},
        {"buffer_async_group_option(\"showdialog\", true)", "1"},
        {"buffer_async_group_option(\"savepadindex\", 2)", "0"},
        {"buffer_async_group_option(\"saveslotsize\", 4096)", "0"},
        {"buffer_async_group_option(\"ps5_nospace_dialog\", 1)", "0"},
        {"buffer_async_group_option(\"colour\", 1)",
         "unknown option colour passed to F_BUFFER_Async_Group_Option\n0"},
    });
}

// Offsets below 0: a saved region and a loaded file's source start at their first byte, the destination of a
// grow or fixed buffer at its first byte, and a wrap buffer's destination and digest start are taken modulo its
// size. A buffer with no used bytes saves an empty file.
TEST_F(BufferFilesGameRun, NegativeOffsets) {
    Write(game / "digits.bin", "0123456789");
    ExpectPrinted({
        {"b = buffer_create(8, 0, 1)", ""},
        {"buffer_write(b, 13, \"hello\")", ""},
        {"buffer_save_ext(b, \"start.bin\", -5, 2)", ""},
        {"buffer_save_ext(buffer_create(8, 1, 1), \"empty.bin\", 0, -1)", ""},
        {"f = buffer_create(4, 0, 1)", ""},
        {"buffer_load_partial(f, \"digits.bin\", -3, 2, -5)", ""},
        {"buffer_read(f, 13)", "01"},
        {"g = buffer_create(1, 1, 1)", ""},
        {"buffer_load_partial(g, \"digits.bin\", 4, 3, -2)", ""},
        {"buffer_get_size(g)", "3"},
        {"buffer_read(g, 13)", "456"},
        {"w = buffer_create(4, 2, 1)", ""},
        {"buffer_load_partial(w, \"digits.bin\", 0, 2, -1)", ""},
        {"buffer_peek(w, 3, 1)", "48"},
        {"buffer_peek(w, 0, 1)", "49"},
        {"buffer_peek(w, 1, 1)", "0"},
        {"buffer_poke(w, 0, 13, \"abcd\")", ""},
        {"buffer_sha1(w, -2, 8)", "d02670d98c6f1af6b7fb7eebea893f0fa0944fb3"},
        {"buffer_poke(f, 0, 13, \"abc\")", ""},
        {"buffer_sha1(f, -9, 3)", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    });
    EXPECT_EQ(Read(save / "start.bin"), "he");
    ASSERT_TRUE(fs::exists(save / "empty.bin"));
    EXPECT_EQ(fs::file_size(save / "empty.bin"), 0u);
}

// The "temprloc" option allows writes below the folder it names, which a save outside the save area is refused
// before; an empty name allows nothing.
TEST_F(BufferFilesGameRun, TheTemporaryFolderOptionAllowsWritesBelowIt) {
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    const std::string file = (outside / "kept.bin").string();
    const EntryRunResult r = ExpectPrinted({
        {"b = buffer_create(4, 0, 1)", ""},
        {"buffer_write(b, 13, \"data\")", ""},
        {"buffer_save(b, \"" + file + "\")", "!Error! not allowing file operation with filename '" + file + "'."},
        // An empty text names no folder: it allows nothing (as a prefix of every path it would allow them all).
        {"buffer_async_group_option(\"temprloc\", \"\")", "0"},
        {"buffer_save(b, \"" + file + "\")", "!Error! not allowing file operation with filename '" + file + "'."},
        {"buffer_async_group_option(\"temprloc\", \"" + outside.string() + "\")", "0"},
        {"buffer_save(b, \"" + file + "\")", ""},
    });
    EXPECT_EQ(Read(outside / "kept.bin"), "data") << r.output;
}

// A game that in every frame loads a file into a new buffer and in part into another, decodes base64 into it,
// digests and saves it, asks for its type, alignment and address and deletes the new buffer holds as much memory
// at frame 1,000 as at frame 100.
TEST_F(BufferFilesGameRun, BuffersLoadedAndSavedEveryFrameLeaveNothingBehind) {
    std::string digits;
    for (int i = 0; i < 400; ++i)
        digits += "0123456789";
    Write(game / "digits.bin", digits);
    using framescript::AtFrame;
    using framescript::kShowMemory;
    const std::string step = framescript::kCountFrame + std::string(R"(
b = buffer_load("digits.bin")
buffer_load_partial(kept, "digits.bin", 100, 64, 0)
buffer_load_ext(kept, "digits.bin", 0)
buffer_base64_decode_ext(kept, "AQID", 10)
digest = buffer_sha1(b, 0, -1)
buffer_save_ext(b, "copy.bin", 10, 100)
type = buffer_get_type(b)
alignment = buffer_get_alignment(b)
address = buffer_get_address(b)
size = buffer_sizeof(9)
ok = buffer_async_group_option("subtitle", "Slot")
buffer_delete(b)
)") + AtFrame(100, kShowMemory) +
                             AtFrame(1000, kShowMemory + std::string("print(digest)\nprint(buffer_get_size(kept))\n"
                                                                     "game_end()\n"));
    const EntryRunResult r = Run("game_set_speed(100000, 0)\nframe = 0\nkept = buffer_create(16, 1, 1)", step);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(framescript::MemoryFlat(r.output, 100, 1000));
    EXPECT_NE(r.output.find("\n4000\n"), std::string::npos) << r.output;
    EXPECT_EQ(Read(save / "copy.bin"), digits.substr(10, 100));
}

// Offsets and sizes at the ends of the 32-bit integers: a grow buffer is not grown past a size its 32-bit size can
// hold (it keeps its size and bytes), a source offset is clamped to the file's last byte and a wrap buffer's
// destination taken modulo its size, digests and saves cut their regions to the bytes there are, and the game
// goes on.
TEST_F(BufferFilesGameRun, OffsetsAndSizesAtTheEndsOfTheIntegers) {
    Write(game / "digits.bin", "0123456789");
    ExpectPrinted({
        {"g = buffer_create(4, 1, 1)", ""},
        {"buffer_load_partial(g, \"digits.bin\", 0, -1, 2147483647)", ""},
        {"buffer_load_ext(g, \"digits.bin\", 2147483640)", ""},
        {"buffer_base64_decode_ext(g, \"AQID\", 2147483647)", ""},
        {"buffer_get_size(g)", "4"},
        {"buffer_peek(g, 0, 1)", "0"},
        {"w = buffer_create(4, 2, 1)", ""},
        {"buffer_load_partial(w, \"digits.bin\", 2147483647, 2147483647, -2147483648)", ""},
        {"buffer_get_size(w)", "4"},
        {"buffer_peek(w, 0, 1)", "57"},
        {"buffer_sha1(w, -2147483648, 100)", "012fc7027ea6eff7c94d10f5baf0850090e7bf41"},  // "9", 0, 0, 0 25 times
        {"f = buffer_create(4, 0, 1)", ""},
        {"buffer_load_partial(f, \"digits.bin\", 0, 2147483647, 2147483647)", ""},
        {"buffer_sha1(f, 2147483647, 2147483647)", "5ba93c9db0cff93f52b521d7420e43f6eda2784f"},  // one zero byte
        {"buffer_save_ext(f, \"nothing.bin\", 2147483647, 2147483647)", ""},
        {"buffer_base64_decode_ext(f, \"AQID\", -2147483648)", ""},
        {"buffer_peek(f, 0, 1)", "1"},
        {"buffer_save_ext(f, \"last.bin\", 2147483647, 2147483647)", ""},
    });
    ASSERT_TRUE(fs::exists(save / "nothing.bin"));
    EXPECT_EQ(fs::file_size(save / "nothing.bin"), 0u);
    EXPECT_EQ(Read(save / "last.bin"), "\x03");
}

// Names that are no file: an empty name and folders, in the save area and in the game's folder, fail buffer_load
// with its console line and leave a buffer they are loaded into or saved from as it was, and no folder is
// replaced by a file. A fast buffer takes a file in part like a fixed one.
TEST_F(BufferFilesGameRun, NamesThatAreNoFileAndAFastBuffer) {
    fs::create_directories(save / "folder");
    fs::create_directories(game / "gamefolder");
    Write(game / "digits.bin", "0123456789");
    ExpectPrinted({
        {"buffer_load(\"\")", "ERROR!!! :: Failed to open file:  for buffer_load()\n-1"},
        {"buffer_load(\"folder\")", "ERROR!!! :: Failed to open file: folder for buffer_load()\n-1"},
        {"buffer_load(\"gamefolder\")", "ERROR!!! :: Failed to open file: gamefolder for buffer_load()\n-1"},
        {"b = buffer_create(4, 1, 1)", ""},
        {"buffer_poke(b, 0, 13, \"abcd\")", ""},
        {"buffer_load_ext(b, \"folder\", 0)", ""},
        {"buffer_load_partial(b, \"gamefolder\", 0, -1, 0)", ""},
        {"buffer_save_ext(b, \"\", 0, -1)", ""},
        {"buffer_save_ext(b, \"folder\", 0, -1)", ""},
        {"buffer_get_size(b)", "4"},
        {"buffer_read(b, 13)", "abcd"},
        {"fast = buffer_create(4, 3, 1)", ""},
        {"buffer_load_partial(fast, \"digits.bin\", 0, -1, 2)", ""},
        {"buffer_get_size(fast)", "4"},
        {"buffer_peek(fast, 2, 1)", "48"},
        {"buffer_sha1(fast, 0, -1)", "f34745078727df4168cd109d0e0cad14f8a3b9bc"},  // 0, 0, "0", "1"
    });
    EXPECT_TRUE(fs::is_directory(save / "folder"));
    EXPECT_TRUE(fs::is_directory(game / "gamefolder"));
}

}  // namespace
