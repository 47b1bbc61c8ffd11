// Writes a seed corpus for fuzz_csv into the folder given as the argument: comma-separated texts with every line
// end, quotes doubled and left open, fields spanning lines, a byte-order mark and NUL bytes.
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_csv FOLDER\n");
        return 2;
    }
    const std::vector<std::string> texts = {
        "a,b,c\n1,2\n",
        "a,b\r\n1,2\r\n\r\n",
        "\r\n\na\r\nb\rc\n\n\r\rd",
        "\"x,\r\ny\"\"z\",2\n",
        "\"a\"\n\"b\"\n\"\"\n",
        "a\"b,c\"d",
        "\"open quote, never closed\nnext,line",
        "\xEF\xBB\xBFh,i\n",
        std::string("a,b\n\0c,d\n", 9),
        ",,,,\n,,\n",
        "\"\"\"\"\"\",\"\"\n",
    };
    int n = 0;
    for (const std::string& t : texts) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return 1;
        std::fwrite(t.data(), 1, t.size(), f);
        std::fclose(f);
    }
    return 0;
}
