// Writes a seed corpus for fuzz_json into the folder given as the argument: JSON texts behind the selector byte
// that the target reads first (bit 0 lax, bit 1 markers kept, bit 2 the reader into data structures).
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_json FOLDER\n");
        return 2;
    }
    const std::vector<std::string> texts = {
        "{\"a\":1,\"b\":[true,false,null],\"c\":{\"d\":\"e\"}}",
        "[1,2.5,-0.0,1e21,5e-324,1e400,-1e400,99999999999999999999,-99999999999999999999]",
        "[2147483647,2147483648,-2147483647,-2147483648,9007199254740993]",
        "[\"@@nan$$\",\"@@infinity$$\",\"@@-infinity$$\",\"@i64@20000000000001$i64$\",\"@i64@ff\",\"@i64@zz$i64$\"]",
        "[\"@ref ds_map(0)\",\"@ref instance(100001)\",\"@ref sprite(spr)\",\"@ref nosuch(1)\",\"@ref sprite\"]",
        "\"escapes \\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u0000 \\u00e9 \\ud83d\\ude00 \\ud800\"",
        "\"\xff\xfe invalid \xc3\x28 utf-8 \xed\xa0\x80\"",
        "{\"a\":1} trailing",
        "{\"dup\":1,\"dup\":2}",
        "null",
        "[1,]",
        std::string(127, '[') + std::string(127, ']'),
        std::string(128, '[') + std::string(128, ']'),
        std::string(129, '[') + std::string(129, ']'),
        std::string(64, '{'),
        "{\"k\":" + std::string(60, '[') + "1" + std::string(60, ']') + "}",
    };
    int n = 0;
    for (const std::string& t : texts)
        for (int selector : {0, 1, 2, 4}) {
            const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
            FILE* f = std::fopen(path.c_str(), "wb");
            if (f == nullptr)
                return 1;
            std::fputc(selector, f);
            std::fwrite(t.data(), 1, t.size(), f);
            std::fclose(f);
        }
    return 0;
}
