// Games run through the player that use buffers: typed values, digests, base64 and compression; a group of
// buffers saved asynchronously, then loaded asynchronously in a group, each completion arriving as a Save-Load
// event; and a zip archive built by zip_save and unpacked by zip_unzip_async. HOME and XDG_DATA_HOME point into
// a scratch folder. The events' maps are read with ds_map_find_value.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/game/HomeGameRun.h"
#include "tests/game/ScriptGame.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/io/GameScript.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGrow = 1, kString = 11, kU32 = 5, kU8 = 1;

class BufferGame : public HomeGameRun {
  protected:
    BufferGame() : HomeGameRun("tavell-buffergame") {}
    void SetUp() override {
        HomeGameRun::SetUp();
        if (HasFatalFailure()) return;
        game = root / "game";
        fs::create_directories(game);
        save = root / "xdg" / "BufferGame";
    }

    // One object with a Create and a Save-Load (Other 72) event, one instance of it in one room; the game runs
    // its frames until an event calls game_end.
    EntryRunResult Run(const GameScript& create, const GameScript& saveLoad, const GameScript* step = nullptr) {
        GameDataWriter w;
        w.general.gameName = "BufferGame";
        std::map<std::string, int> code;
        std::string error;
        const std::string text = create.Text() + saveLoad.Text() + (step ? step->Text() : "");
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        ObjectSpec o;
        o.name = "obj_buffers";
        o.events = {{EVENT_CREATE, 0, code["on_create"]}, {EVENT_OTHER, 72, code["on_save_load"]}};
        if (step) o.events.push_back({EVENT_STEP, 0, code["on_step"]});
        ObjectChunk_Add(w, {o});
        GameRun_AddOneInstanceRoom(w, "rm_buffers", 640, 480);
        const std::string path = (game / "data.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-noaudio", "-game", path}, game, Env());
    }
    // A game whose one global script is the script text, headless; scripts is assembler text of further code
    // entries (the first .script is function 100000).
    EntryRunResult RunScript(const std::string& script, const std::string& scripts) {
        const std::string path = (game / "data.win").string();
        if (!ScriptGame_Write(path, script, scripts)) return {};
        return EntryRun({"-headless", "-game", path}, game, Env());
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The rest of the output's first line that starts with the marker.
    static ::testing::AssertionResult LineAfter(const std::string& output, const std::string& marker,
                                                std::string* rest) {
        const size_t at = output.find(marker);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << marker << "\" in\n" << output;
        const size_t from = at + marker.size();
        *rest = output.substr(from, output.find('\n', from) - from);
        return ::testing::AssertionSuccess();
    }
    static void ExpectInOrder(const std::string& output, const std::vector<std::string>& lines) {
        std::vector<size_t> at = EntryRun_FindInOrder(output, lines);
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(at[i], std::string::npos) << lines[i] << "\n" << output;
    }

    fs::path game, save;
};

}  // namespace

TEST_F(BufferGame, TypedValuesDigestsAndCompressionInAGame) {
    GameScript create("on_create", false);
    create.Call("buffer_create", {N(4), N(kGrow), N(4)}, "b");
    create.Call("buffer_write", {G("b"), N(kString), S("hello buffers")});
    create.Call("buffer_write", {G("b"), N(kU32), N(4000000000.0)});
    create.Print("size={0}", "buffer_get_size", {G("b")});
    create.Print("tell={0}", "buffer_tell", {G("b")});
    create.Call("buffer_seek", {G("b"), N(0), N(0)});
    create.Print("text={0}", "buffer_read", {G("b"), N(kString)});
    create.Print("number={0}", "buffer_read", {G("b"), N(kU32)});
    create.Print("crc={0}", "buffer_crc32", {G("b"), N(0), N(13)});
    create.Print("base64={0}", "buffer_base64_encode", {G("b"), N(0), N(5)});
    create.Call("buffer_compress", {G("b"), N(0), N(-1)}, "packed");
    create.Call("buffer_decompress", {G("packed")}, "unpacked");
    create.Print("round trip={0}", "buffer_read", {G("unpacked"), N(kString)});
    create.Call("buffer_base64_decode", {S("AQID")}, "decoded");
    create.Print("decoded size={0}", "buffer_get_size", {G("decoded")});
    create.Print("peek={0}", "buffer_peek", {G("decoded"), N(2), N(kU8)});
    create.Print("exists={0}", "buffer_exists", {G("packed")});
    create.Call("buffer_delete", {G("packed")});
    create.Print("after delete={0}", "buffer_exists", {G("packed")});
    create.Call("buffer_save", {G("b"), S("plain.bin")});
    create.Call("game_end", {});
    GameScript saveLoad("on_save_load", false);
    EntryRunResult r = Run(create, saveLoad);
    ASSERT_EQ(r.status, 0) << r.output;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>("hello buffers"), 13);
    char crcText[32];
    std::snprintf(crcText, sizeof crcText, "crc=%lu", static_cast<unsigned long>(crc ^ 0xFFFFFFFFu));
    // 14 bytes of text, then the u32 at 16: the size doubled from 4 to 32.
    ExpectInOrder(r.output, {"size=32", "tell=20", "text=hello buffers", "number=4000000000", crcText,
                             "base64=aGVsbG8=", "round trip=hello buffers", "decoded size=3", "peek=3", "exists=1",
                             "after delete=0"});
    // The used bytes: the text and its NUL, two bytes of alignment padding, the u32.
    EXPECT_EQ(Read(save / "plain.bin"), std::string("hello buffers\0\0\0\x00\x28\x6b\xee", 20));
}

// A struct read as an offset, a size, a type or a value runs its valueOf. When that deletes the buffer the
// built-in is working on (b, or the destination c of a copy), the delete is refused as for a buffer in use, so the
// game ends with that error instead of the built-in going on in a freed buffer. Buffers of 4096 bytes keep their
// storage out of the small-block pools, where the address sanitizer would not see a write into it once freed.
TEST_F(BufferGame, ConversionsThatDeleteTheBufferAreRefusedWhileTheBuiltinUsesIt) {
    const std::string scripts = ".code bvl_Script_delete_b\n.script bvl_Script_delete_b\n" +
                                ScriptText::Body("buffer_delete(b)\nasm push.i 1\nasm conv.i.v\nasm ret.v\n") +
                                ".code bvl_Script_delete_c\n.script bvl_Script_delete_c\n" +
                                ScriptText::Body("buffer_delete(c)\nasm push.i 1\nasm conv.i.v\nasm ret.v\n");
    const std::string made = R"(
b = buffer_create(4096, 1, 1)
c = buffer_create(4096, 0, 1)
v = @@NewObject@@("valueOf", method(-1, 100000))
w = @@NewObject@@("valueOf", method(-1, 100001))
)";
    for (const char* call : {"buffer_write(b, 1, v)", "buffer_write(b, v, 7)", "buffer_poke(b, v, 1, 7)",
                             "buffer_peek(b, 0, v)", "buffer_read(b, v)", "buffer_seek(b, 0, v)",
                             "buffer_fill(b, 0, 1, v, 64)", "buffer_resize(b, v)", "buffer_set_used_size(b, v)",
                             "buffer_md5(b, 0, v)", "buffer_crc32(b, v, 8)", "buffer_base64_encode(b, 0, v)",
                             "buffer_compress(b, 0, v)", "buffer_copy(b, 0, v, c, 0)", "buffer_copy(b, 0, 8, c, w)",
                             "buffer_copy_stride(b, 0, 4, v, 2, c, 0, 4)",
                             "buffer_copy_stride(b, 0, 4, 4, 2, c, 0, w)"}) {
        EntryRunResult r = RunScript(made + call + "\nprint(\"not reached\")\n", scripts);
        EXPECT_EQ(r.status, 1) << call << "\n" << r.output;
        EXPECT_NE(r.output.find("Cannot delete buffer, it's in use by 1 others"), std::string::npos)
            << call << "\n" << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << call << "\n" << r.output;
    }
}

// A value whose valueOf resizes the buffer that is being written to, a wrap buffer and a fast one: the write
// starts where the resize left the position (0, as the old position lies outside the new size) and stays within
// the new block; a poke at an offset the resize took away writes nothing.
TEST_F(BufferGame, AWriteWhoseValueResizesTheBufferStartsFromWhatTheResizeLeft) {
    const std::string scripts =
        ".code bvl_Script_shrink_w\n.script bvl_Script_shrink_w\n" +
        ScriptText::Body("buffer_resize(w, 8)\nasm push.d 1.5\nasm conv.d.v\nasm ret.v\n") +
        ".code bvl_Script_shrink_f\n.script bvl_Script_shrink_f\n" +
        ScriptText::Body("buffer_resize(f, 8)\nasm push.i 7\nasm conv.i.v\nasm ret.v\n");
    EntryRunResult r = RunScript(R"(
w = buffer_create(4096, 2, 1)
buffer_seek(w, 0, 4000)
v = @@NewObject@@("valueOf", method(-1, 100000))
print("wrap write={0}", buffer_write(w, 9, v))
print("wrap size={0}", buffer_get_size(w))
print("wrap tell={0}", buffer_tell(w))
print("wrap peek={0}", buffer_peek(w, 0, 9))
f = buffer_create(4096, 3, 1)
buffer_seek(f, 0, 4000)
e = @@NewObject@@("valueOf", method(-1, 100001))
print("fast write={0}", buffer_write(f, 1, e))
print("fast tell={0}", buffer_tell(f))
print("fast peek={0}", buffer_peek(f, 0, 1))
buffer_resize(f, 4096)
buffer_poke(f, 4000, 1, e)
print("fast used={0}", buffer_get_used_size(f))
print("done")
)", scripts);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"wrap write=0", "wrap size=8", "wrap tell=0", "wrap peek=1.5", "fast write=0",
                             "fast tell=1", "fast peek=7", "fast used=1", "done"});
}

TEST_F(BufferGame, AGroupSavedAsynchronouslyIsLoadedBackInAGroupAndEachEventIsDelivered) {
    GameScript create("on_create", false);
    create.Call("buffer_create", {N(16), N(kGrow), N(1)}, "b");
    create.Call("buffer_write", {G("b"), N(kString), S("saved text")});
    create.Call("buffer_write", {G("b"), N(kU32), N(123456)});
    create.Call("buffer_async_group_begin", {S("slot")});
    create.Print("first save={0}", "buffer_save_async", {G("b"), S("one.bin"), N(0), N(-1)});
    create.Call("buffer_save_async", {G("b"), S("two.bin"), N(0), N(4)});
    create.Call("buffer_async_group_end", {}, "saveid");
    create.Call("show_debug_message", {S("save group {0}"), G("saveid")});
    create.Set("phase", 0);

    GameScript saveLoad("on_save_load", false);
    saveLoad.StoreBuiltin("async_load", "map");
    saveLoad.IfEquals("phase", 0);
    saveLoad.Print("save event id={0}", "ds_map_find_value", {G("map"), S("id")});
    saveLoad.Print("save event status={0}", "ds_map_find_value", {G("map"), S("status")});
    saveLoad.Print("save event error={0}", "ds_map_find_value", {G("map"), S("error")});
    saveLoad.Call("buffer_create", {N(0), N(kGrow), N(1)}, "l");
    saveLoad.Call("buffer_async_group_begin", {S("slot")});
    saveLoad.Call("buffer_load_async", {G("l"), S("one.bin"), N(0), N(-1)});
    saveLoad.Call("buffer_load_async", {G("b"), S("two.bin"), N(20), N(-1)});
    saveLoad.Call("buffer_async_group_end", {}, "loadid");
    saveLoad.Call("show_debug_message", {S("load group {0}"), G("loadid")});
    saveLoad.Set("phase", 1);
    saveLoad.Else();
    saveLoad.Print("load event id={0}", "ds_map_find_value", {G("map"), S("id")});
    saveLoad.Print("load event status={0}", "ds_map_find_value", {G("map"), S("status")});
    saveLoad.Print("loaded text={0}", "buffer_read", {G("l"), N(kString)});
    saveLoad.Print("loaded number={0}", "buffer_read", {G("l"), N(kU32)});
    saveLoad.Print("second file={0}", "buffer_peek", {G("b"), N(20), N(kString)});
    saveLoad.Print("in use={0}", "buffer_exists", {G("l")});
    saveLoad.Call("buffer_delete", {G("l")});
    saveLoad.Call("game_end", {});
    saveLoad.End();

    EntryRunResult r = Run(create, saveLoad);
    ASSERT_EQ(r.status, 0) << r.output;
    // The event of each group carries the id that buffer_async_group_end returned.
    std::string saveId, loadId;
    ASSERT_TRUE(LineAfter(r.output, "save group ", &saveId));
    ASSERT_TRUE(LineAfter(r.output, "load group ", &loadId));
    EXPECT_NE(saveId, loadId);
    ExpectInOrder(r.output, {"first save=-1", "save group " + saveId, "save event id=" + saveId, "save event status=1",
                             "save event error=0", "load group " + loadId, "load event id=" + loadId,
                             "load event status=1", "loaded text=saved text", "loaded number=123456",
                             "second file=save", "in use=1"});
    // Each file holds the raw bytes of its region, in the group's folder.
    EXPECT_EQ(Read(save / "slot" / "one.bin"), std::string("saved text\0\x40\xe2\x01\x00", 15));
    EXPECT_EQ(Read(save / "slot" / "two.bin"), "save");
}

TEST_F(BufferGame, ZipSaveAndUnzipAsyncReportTheirEvents) {
    std::ofstream(game / "source.txt") << "zipped words";
    GameScript create("on_create", false);
    create.Call("zip_create", {}, "zip");
    create.Call("zip_add_file", {G("zip"), S("inside/words.txt"), S("source.txt")});
    create.Call("zip_save", {G("zip"), S("made.zip")}, "saveid");
    create.Call("show_debug_message", {S("zip save {0}"), G("saveid")});
    create.Set("phase", 0);
    GameScript saveLoad("on_save_load", false);
    saveLoad.StoreBuiltin("async_load", "map");
    saveLoad.Print("event id={0}", "ds_map_find_value", {G("map"), S("id")});
    saveLoad.Print("event status={0}", "ds_map_find_value", {G("map"), S("status")});
    saveLoad.IfEquals("phase", 0);
    saveLoad.Say("archive written");
    saveLoad.Call("zip_unzip_async", {S("made.zip"), S("unpacked")}, "unzipid");
    saveLoad.Call("show_debug_message", {S("unzip {0}"), G("unzipid")});
    saveLoad.Set("phase", 1);
    saveLoad.Else();
    saveLoad.Call("file_text_open_read", {S("unpacked/inside/words.txt")}, "f");
    saveLoad.Print("unpacked={0}", "file_text_read_string", {G("f")});
    saveLoad.Call("file_text_close", {G("f")});
    saveLoad.Call("game_end", {});
    saveLoad.End();
    EntryRunResult r = Run(create, saveLoad);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string saveId, unzipId;
    ASSERT_TRUE(LineAfter(r.output, "zip save ", &saveId));
    ASSERT_TRUE(LineAfter(r.output, "unzip ", &unzipId));
    ExpectInOrder(r.output, {"zip save " + saveId, "event id=" + saveId, "event status=0", "archive written",
                             "unzip " + unzipId, "event id=" + unzipId, "event status=0", "unpacked=zipped words"});
    EXPECT_TRUE(fs::exists(save / "made.zip"));
}

// The archive work of zip_save and zip_unzip_async runs on a worker while frames go on. A game that rewrites the
// first byte of every buffer each step, with the value it holds, changes no byte: the archive is built and
// unpacked whole, and under the thread checker no access of the worker to a buffer meets the step's writes.
TEST_F(BufferGame, ZipWorkersReadNoBufferTheFramesWriteMeanwhile) {
    std::string words;
    for (int64_t i = 0; words.size() < (16u << 20); ++i) words += "line " + std::to_string(i * 7919 % 100003) + "\n";
    std::ofstream(game / "big.txt", std::ios::binary) << words;
    GameScript create("on_create", false);
    create.Call("zip_create", {}, "zip");
    create.Call("zip_add_file", {G("zip"), S("big.txt"), S("big.txt")});
    create.Call("zip_save", {G("zip"), S("big.zip")}, "saveid");
    create.Set("phase", 0);
    GameScript saveLoad("on_save_load", false);
    saveLoad.StoreBuiltin("async_load", "map");
    saveLoad.Print("event status={0}", "ds_map_find_value", {G("map"), S("status")});
    saveLoad.IfEquals("phase", 0);
    saveLoad.Call("zip_unzip_async", {S("big.zip"), S("unpacked")}, "unzipid");
    saveLoad.Set("phase", 1);
    saveLoad.Else();
    saveLoad.Call("game_end", {});
    saveLoad.End();
    GameScript step("on_step", false);
    for (int id = 0; id < 16; ++id) {
        step.Call("buffer_exists", {N(id)}, "exists");
        step.IfEquals("exists", 1);
        step.Call("buffer_get_size", {N(id)}, "size");
        step.IfEquals("size", 0);
        step.Else();
        step.Call("buffer_peek", {N(id), N(0), N(kU8)}, "byte");
        step.Call("buffer_poke", {N(id), N(0), N(kU8), G("byte")});
        step.End();
        step.End();
    }
    EntryRunResult r = Run(create, saveLoad, &step);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"event status=0", "event status=0"});
    EXPECT_EQ(r.output.find("WARNING: ThreadSanitizer"), std::string::npos) << r.output;
    EXPECT_TRUE(Read(save / "unpacked" / "big.txt") == words);
}
