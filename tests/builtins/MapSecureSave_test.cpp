// The machine-bound map save: the tag's derivation (checked against python3's hashlib), the saved layout, maps
// and lists nested in the saved map, files and buffers (at the start and from a later position), and the -1
// handle for another machine's data, changed or short data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "builtins/MapSecureSave.h"
#include "core/Base64.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "io/BufferTable.h"
#include "io/FileHooks.h"
#include "script/RefHandle.h"
#include "tests/builtins/LibraryFixture.h"
#include "tests/builtins/Python.h"

namespace fs = std::filesystem;

namespace {

std::string& TestIdentity() {
    static std::string id;
    return id;
}
std::string& SaveArea() {
    static std::string area;
    return area;
}

class MapSecureSave : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        savedHooks_ = g_MapSaveHooks;
        savedFiles_ = g_FileHooks;
        TestIdentity() = "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4";
        g_MapSaveHooks.machineId = [] { return TestIdentity(); };
        char name[] = "/tmp/tavell-mapsave-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        SaveArea() = dir_.string() + "/";
        g_FileHooks.saveArea = []() -> const std::string& { return SaveArea(); };
        g_FileHooks.gameDirectory = []() -> const std::string& { return SaveArea(); };
    }
    void TearDown() override {
        g_MapSaveHooks = savedHooks_;
        g_FileHooks = savedFiles_;
        DS_DestroyAll();
        fs::remove_all(dir_);
        LibraryTest::TearDown();
    }
    std::string ReadFile(const char* name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteFile(const char* name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    int32_t Loaded(const char* name) { return RefHandle_Index(CallNamed("ds_map_secure_load", {name}).bits); }
    std::string Encoded(int32_t id) { return Show(CallNamed("json_encode", {id})); }

    MapSaveHooks savedHooks_{};
    FileHooks savedFiles_{};
    fs::path dir_;
};

TEST_F(MapSecureSave, TheTagFollowsItsDerivation) {
    const std::string tag = MapSave_BuildMachineTag();
    ASSERT_EQ(tag.size(), 80u);
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(MapSave_BuildMachineTag(), tag);
    EXPECT_TRUE(MapSave_CheckMachineTag(tag.c_str()));
    EXPECT_NE(MapSave_BuildMachineTagFor("another machine"), tag);
    EXPECT_EQ(MapSave_BuildMachineTagFor(""), MapSave_BuildMachineTagFor("NOT SUPPORTED"));
    // The derivation written out independently: salt position from character 5, the salted text and the
    // position digested with their zero bytes, the digests' 8-digit groups interleaved.
    const std::string program = "import hashlib\n"
                                "def tag(i):\n"
                                "    b = i.encode(); n = len(b); p = b[5 % n] % n\n"
                                "    salt = '%03d' % (b[p] ^ (0x5A if p & 1 else 0xA5))\n"
                                "    a = hashlib.sha1(b[:p] + salt.encode() + b[p:] + b'\\0').hexdigest()\n"
                                "    c = hashlib.sha1(('%06d' % p).encode() + b'\\0').hexdigest()\n"
                                "    return ''.join(a[8*g:8*g+8] + c[8*g:8*g+8] for g in range(5))\n"
                                "print(tag('" +
                                TestIdentity() + "')); print(tag('x')); print(tag('NOT SUPPORTED'))\n";
    EXPECT_EQ(Python(program),
              tag + "\n" + MapSave_BuildMachineTagFor("x") + "\n" + MapSave_BuildMachineTagFor("NOT SUPPORTED") + "\n");
}

TEST_F(MapSecureSave, FilesHoldTheTagAndTheSpacedJSONInBase64) {
    const RValue& empty = CallNamed("ds_map_create", {});
    EXPECT_EQ(ShowNamed("ds_map_secure_save", {Arg(empty), "empty.dat"}), "#0");
    char encoded[16];
    base64_encode("{ }", 4, encoded, sizeof encoded);
    EXPECT_EQ(ReadFile("empty.dat"), MapSave_BuildMachineTag() + encoded);

    const RValue& map = CallNamed("json_decode", {"{\"a\":1.5,\"m\":{\"k\":\"v\"},\"l\":[1,\"two\"]}"});
    CallNamed("ds_map_secure_save", {Arg(map), "sub/map.dat"});
    const std::string saved = ReadFile("sub/map.dat");
    std::vector<uint8_t> text(saved.size(), 0);
    base64_decode(saved.c_str() + 80, text.data(), int32_t(text.size()), true);
    EXPECT_NE(std::string(reinterpret_cast<char*>(text.data())).find("\"a\": 1.5"), std::string::npos);
    const int32_t back = Loaded("sub/map.dat");
    ASSERT_GE(back, 0);
    EXPECT_EQ(Show(CallNamed("ds_map_is_map", {back, "m"})), "?1");
    EXPECT_EQ(Show(CallNamed("ds_map_is_list", {back, "l"})), "?1");
    EXPECT_EQ(Encoded(back), Encoded(RefHandle_Index(map.bits)));

    // Another machine, changed data, short data and no file: the -1 handle, and no map made.
    const int32_t maps = g_DSMapPool.count;
    TestIdentity() = "a different machine";
    EXPECT_EQ(Loaded("sub/map.dat"), -1);
    TestIdentity() = "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4";
    std::string changed = saved;
    changed[3] = changed[3] == 'a' ? 'b' : 'a';
    WriteFile("changed.dat", changed);
    EXPECT_EQ(Loaded("changed.dat"), -1);
    WriteFile("body.dat", saved.substr(0, 80) + "!!!!" + saved.substr(84));
    EXPECT_EQ(Loaded("body.dat"), -1);
    WriteFile("tag.dat", saved.substr(0, 80));
    EXPECT_EQ(Loaded("tag.dat"), -1);
    WriteFile("short.dat", saved.substr(0, 40));
    EXPECT_EQ(Loaded("short.dat"), -1);
    EXPECT_EQ(Loaded("missing.dat"), -1);
    EXPECT_EQ(g_DSMapPool.count, maps);
    EXPECT_EQ(ErrorNamed("ds_map_secure_save", {999, "x.dat"}),
              "ds_map_secure_save argument 1 invalid reference to (ds_map) - requested 999 max is " +
                  std::to_string(g_DSMapPool.count));
}

TEST_F(MapSecureSave, BuffersAreWrittenAndReadAtTheirPositions) {
    const RValue& map = CallNamed("json_decode", {"{\"score\":12}"});
    const RValue& grow = CallNamed("buffer_create", {16, 1, 1});
    EXPECT_EQ(ShowNamed("ds_map_secure_save_buffer", {Arg(map), Arg(grow)}), "#0");
    CallNamed("buffer_seek", {Arg(grow), 0, 0});
    EXPECT_EQ(Encoded(RefHandle_Index(CallNamed("ds_map_secure_load_buffer", {Arg(grow)}).bits)), "{\"score\":12.0}");
    // Data written after two bytes is read from the position those bytes leave.
    const RValue& later = CallNamed("buffer_create", {2, 1, 1});
    CallNamed("buffer_write", {Arg(later), 1, 7});
    CallNamed("buffer_write", {Arg(later), 1, 7});
    CallNamed("ds_map_secure_save_buffer", {Arg(map), Arg(later)});
    CallNamed("buffer_seek", {Arg(later), 0, 2});
    EXPECT_EQ(Encoded(RefHandle_Index(CallNamed("ds_map_secure_load_buffer", {Arg(later)}).bits)), "{\"score\":12.0}");
    // A wrap buffer reads the rest round its end: size - 79 bytes after the tag, one more than follow it.
    const RValue& wrap = CallNamed("buffer_create", {256, 2, 1});
    CallNamed("ds_map_secure_save_buffer", {Arg(map), Arg(wrap)});
    CallNamed("buffer_seek", {Arg(wrap), 0, 0});
    EXPECT_EQ(Encoded(RefHandle_Index(CallNamed("ds_map_secure_load_buffer", {Arg(wrap)}).bits)), "{\"score\":12.0}");
    // Another machine's tag ends the load with the position just past the tag.
    TestIdentity() = "a different machine";
    CallNamed("buffer_seek", {Arg(grow), 0, 0});
    EXPECT_EQ(RefHandle_Index(CallNamed("ds_map_secure_load_buffer", {Arg(grow)}).bits), -1);
    EXPECT_EQ(ShowNamed("buffer_tell", {Arg(grow)}), "#80");
    TestIdentity() = "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4";
    // This machine's tag and nothing after it: no text to read, the -1 handle, and the tag read.
    CallNamed("buffer_resize", {Arg(grow), 80});
    CallNamed("buffer_seek", {Arg(grow), 0, 0});
    EXPECT_EQ(RefHandle_Index(CallNamed("ds_map_secure_load_buffer", {Arg(grow)}).bits), -1);
    EXPECT_EQ(ShowNamed("buffer_tell", {Arg(grow)}), "#80");
    // A fixed buffer too small: the write's own result.
    const RValue& fixed = CallNamed("buffer_create", {16, 0, 1});
    EXPECT_EQ(ShowNamed("ds_map_secure_save_buffer", {Arg(map), Arg(fixed)}), "#-2");
    EXPECT_EQ(ErrorNamed("ds_map_secure_save_buffer", {Arg(map), 4321}), "Illegal Buffer Index 4321");
    EXPECT_EQ(RefHandle_Index(CallNamed("ds_map_secure_load_buffer", {4321}).bits), -1);
}

} // namespace
