// The text form byte for byte, against texts that python3's struct.pack builds independently at test time.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include <unistd.h>

#include "core/ByteStream.h"
#include "core/MemoryManager.h"
#include "ds/DSTextForm.h"
#include "script/ScriptArray.h"
#include "tests/ds/DSFixture.h"

namespace {

// name = struct.pack(...), one per line; printed as "name HEX".
constexpr const char* kGoldens = R"PY(
from struct import pack
g = {}
g['empty_map'] = pack('<II', 403, 0)
g['empty_list'] = pack('<II', 303, 0)
g['empty_stack'] = pack('<II', 103, 0)
g['list_1_ab'] = pack('<IIId', 303, 2, 0, 1.0) + pack('<II', 1, 2) + b'ab'
g['list_struct'] = pack('<III', 303, 1, 6)
g['list_marked'] = pack('<IIId', 303, 1, 0, 5.0)
g['list_array'] = pack('<IIII', 303, 1, 2, 2) + pack('<Id', 0, 1.0) + pack('<II', 1, 1) + b'x'
g['map_pair'] = pack('<IIII', 403, 1, 1, 1) + b'k' + pack('<Id', 0, 2.5)
g['stack_kinds'] = (pack('<II', 103, 5) + pack('<Ii', 7, -7) + pack('<Iq', 10, 1 << 40) + pack('<I', 5)
                    + pack('<Id', 13, 1.0) + pack('<IQ', 15, (0x2000001 << 32) | 3))
g['queue'] = pack('<IIII', 203, 2, 1, 16) + b''.join(pack('<Id', 0, float(v)) for v in [0, 2] + [0] * 14)
g['grid'] = pack('<Iii', 603, 2, 2) + b''.join(pack('<Id', 0, float(v)) for v in [1, 3, 2, 4])
g['priority'] = (pack('<II', 503, 2) + pack('<Id', 0, 5.0) + pack('<Id', 0, 1.0)
                 + pack('<II', 1, 1) + b'a' + pack('<II', 1, 1) + b'b')
g['flat_302'] = pack('<IIIII', 302, 1, 2, 1, 2) + pack('<Id', 0, 1.0) + pack('<Id', 0, 2.0)
g['rows_301'] = pack('<IIIII', 301, 1, 2, 1, 2) + pack('<Id', 0, 1.0) + pack('<Id', 0, 2.0)
g['rows_302'] = (pack('<IIIII', 302, 1, 2, 2, 1) + pack('<Id', 0, 1.0) + pack('<I', 1) + pack('<Id', 0, 2.0))
g['legacy'] = pack('<II', 303, 2) + pack('<IdI', 0, 3.5, 0) + pack('<IdI', 1, 0.0, 2) + b'hi'
g['rows_int'] = pack('<IIII', 301, 2, 7, 6)
g['huge_count'] = pack('<II', 303, 0xFFFFFFFF) + pack('<Id', 0, 1.0)
g['deep'] = pack('<II', 303, 1) + pack('<II', 2, 1) * 300 + pack('<Id', 0, 1.0)
g['queue_bad'] = pack('<IIII', 203, 1, 2, 4) + pack('<Id', 0, 0.0) * 4
g['grid_huge'] = pack('<Iii', 603, 65536, 65536)
g['array_self'] = pack('<IIII', 303, 1, 2, 2) + pack('<II', 2, 0) * 2
g['array_shared'] = pack('<IIII', 303, 1, 2, 2) + (pack('<II', 2, 1) + pack('<Id', 0, 7.0)) * 2
for k, v in g.items():
    print(k, v.hex().upper())
)PY";

const std::map<std::string, std::string>& Goldens() {
    static std::map<std::string, std::string> g = [] {
        std::map<std::string, std::string> out;
        // A file of this process's own: the tests of this suite run as processes side by side.
        const std::string path = ::testing::TempDir() + "ds_goldens_" + std::to_string(getpid()) + ".py";
        if (FILE* f = std::fopen(path.c_str(), "w")) {
            std::fputs(kGoldens, f);
            std::fclose(f);
        }
        if (FILE* p = popen(("python3 " + path).c_str(), "r")) {
            char name[64], hex[8192];
            while (std::fscanf(p, "%63s %8191s", name, hex) == 2) out[name] = hex;
            pclose(p);
        }
        std::remove(path.c_str());
        return out;
    }();
    return g;
}

class TextFormTest : public DSTest {
  protected:
    void SetUp() override {
        DSTest::SetUp();
        if (Goldens().empty()) GTEST_SKIP() << "python3 is needed to build the golden texts";
    }
    static std::string G(const char* name) {
        auto it = Goldens().find(name);
        EXPECT_NE(it, Goldens().end()) << name;
        return it == Goldens().end() ? "" : it->second;
    }
};

TEST_F(TextFormTest, WritersProduceTheLayoutsByteForByte) {
    EXPECT_EQ(Text("ds_map_write", {Call("ds_map_create", {})}), "9301000000000000");
    EXPECT_EQ(Text("ds_map_write", {Call("ds_map_create", {})}), G("empty_map"));
    EXPECT_EQ(Text("ds_list_write", {Call("ds_list_create", {})}), G("empty_list"));
    EXPECT_EQ(Text("ds_stack_write", {Call("ds_stack_create", {})}), G("empty_stack"));

    RValue l = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(l), Num(1), Str("ab")});
    EXPECT_EQ(Text("ds_list_write", {Dup(l)}), G("list_1_ab"));
    EXPECT_EQ(G("list_1_ab"), "2F0100000200000000000000000000000000F03F010000000200000061" "62");

    RValue s = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(s), NewStruct()});
    EXPECT_EQ(Text("ds_list_write", {Dup(s)}), G("list_struct"));
    EXPECT_NE(g_DSConsole.find("Attempting to WriteValue for unsupported type 6\n"), std::string::npos);

    RValue marked = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(marked), Num(5)});
    Do("ds_list_mark_as_map", {Dup(marked), Num(0)});
    EXPECT_EQ(Text("ds_list_write", {Dup(marked)}), G("list_marked"));  // marks are not written

    RValue withArray = Call("ds_list_create", {});
    RValue array = RValue_Undefined();
    RValue_SetArray(&array, ScriptArray_CreateLength(2));
    array.arr->items[0] = Num(1);
    RValue_InitString(&array.arr->items[1], "x");
    Do("ds_list_add", {Dup(withArray), array});
    EXPECT_EQ(Text("ds_list_write", {Dup(withArray)}), G("list_array"));

    RValue m = Call("ds_map_create", {});
    Do("ds_map_add", {Dup(m), Str("k"), Num(2.5)});
    EXPECT_EQ(Text("ds_map_write", {Dup(m)}), G("map_pair"));

    RValue st = Call("ds_stack_create", {});
    Do("ds_stack_push", {Dup(st), RValue_Int32(-7), RValue_Int64(int64_t(1) << 40), Undef(), RValue_Bool(true),
                         RValue_Ref(RefHandle_Make(REF_DsList, 3))});
    EXPECT_EQ(Text("ds_stack_write", {Dup(st)}), G("stack_kinds"));

    RValue q = Call("ds_queue_create", {});
    Do("ds_queue_enqueue", {Dup(q), Num(1), Num(2)});
    Do("ds_queue_dequeue", {Dup(q)});
    EXPECT_EQ(Text("ds_queue_write", {Dup(q)}), G("queue"));

    RValue g = Call("ds_grid_create", {Num(2), Num(2)});
    Do("ds_grid_set", {Dup(g), Num(0), Num(0), Num(1)});
    Do("ds_grid_set", {Dup(g), Num(1), Num(0), Num(2)});
    Do("ds_grid_set", {Dup(g), Num(0), Num(1), Num(3)});
    Do("ds_grid_set", {Dup(g), Num(1), Num(1), Num(4)});
    EXPECT_EQ(Text("ds_grid_write", {Dup(g)}), G("grid"));  // column by column

    RValue p = Call("ds_priority_create", {});
    Do("ds_priority_add", {Dup(p), Str("a"), Num(5)});
    Do("ds_priority_add", {Dup(p), Str("b"), Num(1)});
    EXPECT_EQ(Text("ds_priority_write", {Dup(p)}), G("priority"));
}

TEST_F(TextFormTest, AnArrayInsideItselfIsWrittenEmptyThereWhileASharedOneIsWrittenEachTime) {
    // Held twice by itself: written whole at every level, the text would double down to the depth limit.
    RValue self = RValue_Undefined();
    RValue_SetArray(&self, ScriptArray_Create());
    Array_PushValue(self.arr, &self);
    Array_PushValue(self.arr, &self);
    RValue l = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(l), Dup(self)});
    EXPECT_EQ(Text("ds_list_write", {Dup(l)}), G("array_self"));

    RValue shared = RValue_Undefined(), outer = RValue_Undefined();
    RValue_SetArray(&shared, ScriptArray_Create());
    RValue_SetArray(&outer, ScriptArray_Create());
    const RValue seven = Num(7);
    Array_PushValue(shared.arr, &seven);
    Array_PushValue(outer.arr, &shared);
    Array_PushValue(outer.arr, &shared);
    RValue m = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(m), Dup(outer)});
    EXPECT_EQ(Text("ds_list_write", {Dup(m)}), G("array_shared"));
    for (RValue* v : {&self, &shared, &outer}) RValue_Free(v);
}

TEST_F(TextFormTest, EveryKindReadsBackWhatItWrote) {
    struct {
        const char* golden;
        const char* create;
        const char* read;
        const char* write;
    } kinds[] = {{"list_1_ab", "ds_list_create", "ds_list_read", "ds_list_write"},
                 {"map_pair", "ds_map_create", "ds_map_read", "ds_map_write"},
                 {"stack_kinds", "ds_stack_create", "ds_stack_read", "ds_stack_write"},
                 {"queue", "ds_queue_create", "ds_queue_read", "ds_queue_write"},
                 {"priority", "ds_priority_create", "ds_priority_read", "ds_priority_write"},
                 {"list_array", "ds_list_create", "ds_list_read", "ds_list_write"}};
    for (auto& k : kinds) {
        RValue h = Call(k.create, {});
        Do(k.read, {Dup(h), Str(G(k.golden).c_str())});
        EXPECT_EQ(Text(k.write, {Dup(h)}), G(k.golden)) << k.golden;
    }
    RValue g = Call("ds_grid_create", {Num(7), Num(1)});
    Do("ds_grid_read", {Dup(g), Str(G("grid").c_str())});
    EXPECT_EQ(Real("ds_grid_width", {Dup(g)}), 2);
    EXPECT_EQ(Real("ds_grid_get", {Dup(g), Num(0), Num(1)}), 3);
    EXPECT_EQ(Text("ds_grid_write", {Dup(g)}), G("grid"));

    // Lower-case digits read as well; garbage after the pairs is ignored.
    RValue l = Call("ds_list_create", {});
    std::string lower = G("list_1_ab");
    for (char& c : lower) c = char(std::tolower(c));
    Do("ds_list_read", {Dup(l), Str((lower + "zz!").c_str())});
    EXPECT_EQ(Text("ds_list_find_value", {Dup(l), Num(1)}), "ab");
}

TEST_F(TextFormTest, RecordModesOfOlderVersions) {
    RValue l = Call("ds_list_create", {});
    Do("ds_list_read", {Dup(l), Str(G("flat_302").c_str())});
    RValue v = Call("ds_list_find_value", {Dup(l), Num(0)});
    ASSERT_EQ(RValue_GetKind(&v), RVK_Array);
    ASSERT_EQ(v.arr->length, 2);
    EXPECT_EQ(v.arr->items[1].real, 2);
    RValue_Free(&v);

    Do("ds_list_read", {Dup(l), Str(G("rows_301").c_str())});
    v = Call("ds_list_find_value", {Dup(l), Num(0)});
    ASSERT_EQ(v.arr->length, 1);  // one row, holding the two numbers
    ASSERT_EQ(RValue_GetKind(&v.arr->items[0]), RVK_Array);
    EXPECT_EQ(v.arr->items[0].arr->length, 2);
    RValue_Free(&v);

    Do("ds_list_read", {Dup(l), Str(G("rows_302").c_str())});
    v = Call("ds_list_find_value", {Dup(l), Num(0)});
    ASSERT_EQ(v.arr->length, 2);
    EXPECT_EQ(v.arr->items[1].arr->items[0].real, 2);
    RValue_Free(&v);

    // Rows mode: other kinds give a zero payload and read nothing more, object kinds undefined.
    Do("ds_list_read", {Dup(l), Str(G("rows_int").c_str())});
    EXPECT_EQ(Real("ds_list_size", {Dup(l)}), 2);
    v = Call("ds_list_find_value", {Dup(l), Num(0)});
    EXPECT_EQ(RValue_GetKind(&v), uint32_t(RVK_Int32));
    EXPECT_EQ(v.i32, 0);
    EXPECT_EQ(Text("ds_list_find_value", {Dup(l), Num(1)}), "undefined");

    // Legacy records: a kind word, a double and a string, with the third argument.
    Do("ds_list_read", {Dup(l), Str(G("legacy").c_str()), Num(1)});
    EXPECT_EQ(Real("ds_list_find_value", {Dup(l), Num(0)}), 3.5);
    EXPECT_EQ(Text("ds_list_find_value", {Dup(l), Num(1)}), "hi");
}

TEST_F(TextFormTest, TextsOfAnotherKindOrUnreadableCountsAreRefused) {
    RValue st = Call("ds_stack_create", {});
    Do("ds_stack_push", {Dup(st), Num(9)});
    Do("ds_stack_read", {Dup(st), Str(G("list_1_ab").c_str())});
    EXPECT_EQ(Real("ds_stack_top", {Dup(st)}), 9);  // unchanged
    RValue q = Call("ds_queue_create", {});
    Do("ds_stack_read", {Dup(st), Str(G("queue").c_str())});
    EXPECT_EQ(Real("ds_stack_size", {Dup(st)}), 1);

    RValue m = Call("ds_map_create", {});
    Do("ds_map_add", {Dup(m), Str("k"), Num(1)});
    Do("ds_map_read", {Dup(m), Str(G("list_1_ab").c_str())});
    EXPECT_EQ(Real("ds_map_size", {Dup(m)}), 0);  // a map is emptied first, whatever the text
    Do("ds_map_add", {Dup(m), Str("k"), Num(1)});
    Do("ds_map_read", {Dup(m), Str("9")});
    EXPECT_EQ(Real("ds_map_size", {Dup(m)}), 0);

    // A count the text cannot hold, arrays nested past the limit, a queue whose positions leave its slots, a grid
    // whose cells do not fit 32 bits: refused, the structure unchanged.
    RValue l = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(l), Num(4)});
    for (const char* bad : {"huge_count", "deep"}) {
        Do("ds_list_read", {Dup(l), Str(G(bad).c_str())});
        EXPECT_EQ(Real("ds_list_size", {Dup(l)}), 1) << bad;
        EXPECT_EQ(Real("ds_list_find_value", {Dup(l), Num(0)}), 4) << bad;
    }
    Do("ds_queue_enqueue", {Dup(q), Num(3)});
    Do("ds_queue_read", {Dup(q), Str(G("queue_bad").c_str())});
    EXPECT_EQ(Real("ds_queue_head", {Dup(q)}), 3);
    RValue g = Call("ds_grid_create", {Num(1), Num(1)});
    Do("ds_grid_read", {Dup(g), Str(G("grid_huge").c_str())});
    EXPECT_EQ(Real("ds_grid_width", {Dup(g)}), 1);
    // Nothing readable: the version word reads as 0.
    Do("ds_list_read", {Dup(l), Str("")});
    Do("ds_list_read", {Dup(l), Str("XYZ")});
    EXPECT_EQ(Real("ds_list_size", {Dup(l)}), 1);
    EXPECT_EQ(errors.Take(), "");
}

// Arrays nested inside each other that each claim as many elements as the rest of the text could hold on its own:
// the text describes at most one such array, and reading it must not allocate one at every level.
TEST_F(TextFormTest, NestedArraysThatEachClaimTheRestOfTheTextAllocateNoMoreThanItHolds) {
    constexpr int kLevels = 120;
    constexpr uint32_t kTail = 256 * 1024;  // zero bytes after the nested headers
    constexpr uint32_t kClaim = kTail / 4 - 64;
    std::string hex;
    auto word = [&hex](uint32_t v) {
        char part[9];
        std::snprintf(part, sizeof part, "%02X%02X%02X%02X", v & 255, (v >> 8) & 255, (v >> 16) & 255, v >> 24);
        hex += part;
    };
    struct Case {
        const char* name;
        uint32_t version;
        bool map;
    };
    for (const Case& c : {Case{"list", 303, false}, Case{"rows-or-flat list", 302, false}, Case{"map", 403, true}}) {
        hex.clear();
        word(c.version);
        word(1);
        if (c.map) word(0), word(0), word(0);  // the key: the number 0
        for (int i = 0; i < kLevels; ++i) {
            word(2);
            word(c.version == 302 ? 2 : kClaim);  // x02: R rows, the first of which is the next level
            if (c.version == 302) word(kClaim);
        }
        hex.append(size_t(kTail) * 2, '0');
        RValue l = Call(c.map ? "ds_map_create" : "ds_list_create", {});
        const int64_t held = MemoryManager::HeapBytesHeld();
        const int64_t peakBefore = MemoryManager::PeakBytes();
        Do(c.map ? "ds_map_read" : "ds_list_read", {Dup(l), Str(hex.c_str())});
        EXPECT_LE(MemoryManager::PeakBytes(), std::max(peakBefore, held + int64_t(16) * 1024 * 1024)) << c.name;
        EXPECT_EQ(Real(c.map ? "ds_map_size" : "ds_list_size", {Dup(l)}), 0) << c.name;
    }
    EXPECT_EQ(errors.Take(), "");
}

// A record that the stream could not grow to hold is missing from its bytes: the text fails with the memory
// failure instead of coming back without it (it would read back as a list short of that element). The growth is
// made to fail by a cursor set far past the stream's bytes for that one record, then set back.
TEST_F(TextFormTest, ATextMissingARecordTheStreamCouldNotHoldFailsWithTheMemoryFailure) {
    ByteStream s;
    s.WriteInt32(303);
    s.WriteInt32(2);
    RValue one = RValue_Real(1);
    WriteValue(&s, &one);
    EXPECT_EQ(s.failedGrowth, 0);
    const int64_t written = s.position;
    s.position = int64_t(1) << 52;
    RValue ab = Str("ab");
    WriteValue(&s, &ab);
    RValue_Free(&ab);
    EXPECT_GT(s.failedGrowth, int64_t(1) << 52);
    s.position = written;
    char* text = DSText_ToHex(&s);
    EXPECT_EQ(text, nullptr) << text;
    MemoryManager::Free(text);
    EXPECT_NE(errors.Take().find("Memory allocation failed: Attempting to allocate "), std::string::npos);
}

TEST_F(TextFormTest, UnsupportedRecordsAndMarksDoNotSurviveTheText) {
    RValue l = Call("ds_list_create", {});
    Do("ds_list_read", {Dup(l), Str(G("list_struct").c_str())});
    EXPECT_EQ(Text("ds_list_find_value", {Dup(l), Num(0)}), "undefined");
    EXPECT_NE(g_DSConsole.find("Attempting to ReadValue for unsupported type 6\n"), std::string::npos);

    // A nested map marked in a list reads back as its plain id: clearing the read list destroys nothing.
    RValue inner = Call("ds_map_create", {});
    RValue outer = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(outer), Dup(inner)});
    Do("ds_list_mark_as_map", {Dup(outer), Num(0)});
    RValue text = Call("ds_list_write", {Dup(outer)});
    Do("ds_list_read", {Dup(l), Dup(text)});
    EXPECT_EQ(Text("ds_list_is_map", {Dup(l), Num(0)}), "false");
    Do("ds_list_destroy", {Dup(l)});
    EXPECT_NE(DSMap_Get(IdOf(inner)), nullptr);
    RValue_Free(&text);
}

TEST_F(TextFormTest, TheOldestMapForm) {
    RValue m = Call("ds_map_create", {});
    Do("ds_map_read", {Dup(m), Str("1:41:0000000000000000")});
    EXPECT_EQ(Real("ds_map_size", {Dup(m)}), 1);
    EXPECT_EQ(Real("ds_map_find_value", {Dup(m), Str("A")}), 0);

    // Several entries: a number key (given from the most significant byte, missing bytes 0), string values, and
    // equal keys that all become entries.
    Do("ds_map_read", {Dup(m), Str("0:3FF0:4000,3:6162:78,3:6162:79")});
    EXPECT_EQ(Real("ds_map_size", {Dup(m)}), 3);
    EXPECT_EQ(Real("ds_map_find_value", {Dup(m), Num(1)}), 2);
    EXPECT_EQ(Text("ds_map_find_value", {Dup(m), Str("ab")}), "x");  // the first of the equal keys is found
    RValue text = Call("ds_map_write", {Dup(m)});
    EXPECT_EQ(std::string(ScriptString_Text(text.str)).substr(0, 16), "9301000003000000");
    RValue_Free(&text);
}

}  // namespace
