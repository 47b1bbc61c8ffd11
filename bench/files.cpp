// Reading a 10 MB text file line by line: the loop games write (file_text_eof, file_text_read_string,
// file_text_readln) through the built-ins, from the open to the close, against a std::getline loop over an
// std::ifstream of the same file in the same run (target: within 2x).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/MemoryManager.h"
#include "RatioReporter.h"
#include "io/FileHandles.h"
#include "io/FileHooks.h"
#include "script/RValue.h"
#include "script/ScriptString.h"

namespace {

// This is 10,485,760 bytes. MakeFile stops after the line that reaches it, so the file runs over
// by at most 120 bytes and the 256 spare bytes it reserves are enough.
constexpr size_t kFileBytes = 10u << 20;

// Set by main before the benchmarks run; BM_Getline builds its path from it.
std::string& Folder() {
    static std::string folder;
    return folder;
}
// Counted once, by MakeFile. Both benchmarks scale their item count by it, which makes their times
// per line comparable.
int64_t g_lines = 0;

// Lines of 1 to 120 printable bytes, LF-terminated, until the file holds 10 MB.
void MakeFile(const std::string& path) {
    std::string text;
    text.reserve(kFileBytes + 256);
    // A fixed seed makes the same file on every run. It must not be zero, since the shifts and
    // xors below would then yield zero forever.
    uint32_t x = 2463534242u;
    while (text.size() < kFileBytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const size_t n = 1 + x % 120;
        // The remainder is 0 to 89, so the bytes are 32 to 121 and no line feed can fall inside a
        // line.
        for (size_t i = 0; i < n; ++i) text += static_cast<char>(' ' + (x >> (i % 24)) % 90);
        text += '\n';
        ++g_lines;
    }
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // benchmark opens it.
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

RValue Arg(double d) { return RValue_Real(d); }

void BM_ReadString(benchmark::State& state) {
    RValue name = RValue_Undefined();
    RValue_SetString(&name, "lines.txt");
    size_t bytes = 0;
    for (auto _ : state) {
        RValue id = RValue_Undefined();
        F_FileTextOpenRead(id, nullptr, nullptr, 1, &name);
        // The handle from the open is the one argument of every later call in this pass.
        RValue args = id;
        for (;;) {
            RValue eof = RValue_Undefined();
            F_FileTextEof(eof, nullptr, nullptr, 1, &args);
            if (eof.real != 0) break;
            RValue line = RValue_Undefined();
            F_FileTextReadString(line, nullptr, nullptr, 1, &args);
            // Adds one per non-empty line, as the peer does, so despite its name the sum counts
            // lines. It also makes the loop look at the text it read.
            bytes += ScriptString_Text(line.str)[0] ? 1 : 0;
            RValue_Free(&line);
            RValue end = RValue_Undefined();
            F_FileTextReadln(end, nullptr, nullptr, 1, &args);
            RValue_Free(&end);
        }
        RValue closed = RValue_Undefined();
        // The close is timed too, and each pass opens the file afresh.
        F_FileTextClose(closed, nullptr, nullptr, 1, &args);
    }
    benchmark::DoNotOptimize(bytes);
    RValue_Free(&name);
    state.SetItemsProcessed(state.iterations() * g_lines);
}
BENCHMARK(BM_ReadString)->Unit(benchmark::kMillisecond);

void BM_Getline(benchmark::State& state) {
    const std::string path = Folder() + "/lines.txt";
    size_t bytes = 0;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        // Declared outside the inner loop, so its buffer is reused from line to line.
        std::string line;
        while (std::getline(in, line)) bytes += line.empty() ? 0 : 1;
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * g_lines);
}
BENCHMARK(BM_Getline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char name[] = "/tmp/tavell-bench-files-XXXXXX";
    if (!mkdtemp(name)) return 1;
    Folder() = name;
    MakeFile(Folder() + "/lines.txt");
    // Static storage lets the lambdas below use these strings without a capture and return
    // references that stay valid.
    static std::string gameDirectory = Folder() + "/";
    static std::string saveArea = Folder() + "/save/";
    std::filesystem::create_directories(saveArea);
    g_FileHooks.gameDirectory = []() -> const std::string& { return gameDirectory; };
    g_FileHooks.saveArea = []() -> const std::string& { return saveArea; };
    if (chdir(name) != 0) return 1;
    FileTables_Reset();
    MemoryManager::EnablePools();  // as the player runs
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("\n10 MB text file, %lld lines, per line (the loop from open to close):\n",
                static_cast<long long>(g_lines));
    reporter.PrintRatio("read_string", "BM_ReadString", "BM_Getline");
    // With an error code, a failed removal does not throw and the exit status stays 0.
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
