// Writes a seed corpus for fuzz_rollbackstate into the folder given as the argument: a selector byte (bit 0: a
// single encoded value, else a whole state) followed by the bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/RollbackStateWriter.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_rollbackstate FOLDER\n");
        return 2;
    }
    std::vector<std::pair<int, std::vector<uint8_t>>> seeds;
    {
        RollbackStateWriter w;  // an empty room
        w.Header(0, 0);
        w.S32(0);
        w.Raw(2);
        w.RandomState();
        seeds.push_back({0, w.bytes});
    }
    {
        RollbackStateWriter w;  // two records sharing a struct, an array, references and a path
        w.Header(7, 0);
        w.S32(2);
        w.Record(0, 10, 20, true);
        w.Variables(4);
        w.Name("shared");
        w.StructStart(0, 2);
        w.Name("b");
        w.Number(1);
        w.Name("self_ref");
        w.StructBackRef(0);
        w.Name("list");
        w.ArrayStart(1, 3);
        w.String("text");
        w.Int64(1LL << 40);
        w.InstanceRef(1);
        w.Name("me");
        w.InstanceObject(-1, 0);
        w.Name("other");
        w.InstanceObject(100099, 0);
        w.Record(0, 30, 40);
        w.Variables(2);
        w.Name("shared");
        w.StructBackRef(0);
        w.Name("list2");
        w.ArrayBackRef(1);
        w.Raw(4, 0x5A);
        w.RandomState(42);
        seeds.push_back({0, w.bytes});
        seeds.push_back({0, std::vector<uint8_t>(w.bytes.begin(), w.bytes.begin() + static_cast<long>(w.bytes.size() / 2))});
    }
    {
        RollbackStateWriter w;  // a preference value
        w.StructStart(0, 2);
        w.Name("colour");
        w.Number(3);
        w.Name("name");
        w.String("blue");
        seeds.push_back({1, w.bytes});
        RollbackStateWriter bad;  // unknown markers, kinds and back references
        bad.U32(6);
        bad.S32(0);
        bad.S32(9);
        bad.U8(7);
        seeds.push_back({1, bad.bytes});
        RollbackStateWriter back;
        back.ArrayBackRef(5);
        seeds.push_back({1, back.bytes});
    }
    {
        RollbackStateWriter w;  // a record holding an animation curve of one channel with two points
        w.Header(3, 0);
        w.S32(1);
        w.Record(0, 5, 6);
        w.Variables(1);
        w.Name("curve");
        w.CurveStart(0, "wave", 1);
        w.Channel("ch", 2, 8, 2);
        w.Point(0, 0, -0.1f, 0, 0.1f, 0.5f);
        w.Point(1, 1);
        w.Variables(0);
        w.Raw(2);
        w.RandomState();
        seeds.push_back({0, w.bytes});
        RollbackStateWriter lone;  // a channel and a point on their own
        lone.U32(6);
        lone.S32(0);
        lone.S32(12);
        lone.U8(0);
        lone.S32(0);
        lone.Channel("solo", 1, 4, 1);
        lone.Point(0.5f, 2);
        lone.Variables(0);
        seeds.push_back({1, lone.bytes});
    }
    int n = 0;
    for (const auto& [selector, bytes] : seeds) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        std::fputc(selector, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
