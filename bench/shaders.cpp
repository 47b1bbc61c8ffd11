// Translation of compiled programs: the first use of a program (read, checked, translated to SPIR-V and GLSL in a
// child process), against the command-line translators doing the same work as two processes per program; a use
// found in the cache; and a device made again with every program, which translates nothing (the count is
// printed). Programs: those inside the demos' binaries and the test writer's. Wall time per program.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "os/d3d11/D3D11.h"
#include "os/d3d11/DXBC.h"
#include "tools/lib/DxbcWriter.h"

namespace fs = std::filesystem;

namespace {

// Times shader translation with the translation cache empty and filled, and against external
// tools. Programs() gathers the list once; each benchmark runs over the whole list per iteration
// and counts one item per program. The benchmarks differ in how they prepare the cache: cleared
// before each translation, filled ahead of the loop, or cleared once ahead of the first device.
// The cache outlives a single benchmark, so those that depend on its state set it themselves. The
// device benchmark leaves its count in a global for main to print.
struct Program {
    std::vector<uint8_t> bytes;
    DXBCStage stage;
};

// Four programs are generated in memory and the rest come out of the demo binaries, so the count
// can differ between machines and main prints it.
const std::vector<Program>& Programs() {
    static const std::vector<Program> programs = [] {
        std::vector<std::vector<uint8_t>> found = {Dxbc_ConstantColourPS(), Dxbc_TextureSamplePS(), Dxbc_MatrixVS(),
                                                   Dxbc_PassVS()};
        for (const char* demo : {"/usr/bin/vkd3d-triangle", "/usr/bin/vkd3d-gears"})
            for (auto& p : Dxbc_FindInFile(demo)) found.push_back(p);
        std::vector<Program> out;
        for (auto& p : found) {
            std::vector<DXBCElement> in, outputs;
            // The stage is found by trial: if the signatures read as a vertex program it is one,
            // otherwise it is taken as a pixel program.
            const bool vertex = DXBC_ReadSignatures(p.data(), p.size(), DXBCStage::Vertex, &in, &outputs, nullptr);
            out.push_back({p, vertex ? DXBCStage::Vertex : DXBCStage::Pixel});
        }
        return out;
    }();
    return programs;
}

void BM_TranslateFirstUse(benchmark::State& state) {
    for (auto _ : state)
        for (const Program& p : Programs()) {
            // Cleared inside the inner loop, so even a program that appears twice in the list is
            // translated afresh.
            DXBC_ClearCache();
            std::string error;
            benchmark::DoNotOptimize(DXBC_Translate(p.bytes.data(), p.bytes.size(), p.stage, &error));
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Programs().size()));
}
// Wall time is used because the work is done in another process, whose time this process's CPU
// clock would miss. It also adds the /real_time suffix that main looks up.
BENCHMARK(BM_TranslateFirstUse)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs one tool with its output discarded and waits for it. Returns its exit code, 127 if it could
// not be executed, or -1 if it did not exit normally, as when a signal ended it. args[0] must be a
// path, since execv does not search PATH.
int RunTool(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers that the child inherited from the
        // parent, so nothing is run or written twice.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The peer: vkd3d-compiler to SPIR-V, then spirv-cross to GLSL 4.50, from and to files.
void BM_TranslateTools(benchmark::State& state) {
    const std::string compiler = "/usr/bin/vkd3d-compiler", cross = "/usr/bin/spirv-cross";
    if (!fs::exists(compiler) || !fs::exists(cross)) {
        state.SkipWithError("the command-line translators are not installed");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("tavell_bench_shaders_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string in = (dir / "p.dxbc").string(), spv = (dir / "p.spv").string(), glsl = (dir / "p.glsl").string();
    for (auto _ : state)
        for (const Program& p : Programs()) {
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before the compiler opens it.
            std::ofstream(in, std::ios::binary)
                .write(reinterpret_cast<const char*>(p.bytes.data()), std::streamsize(p.bytes.size()));
            RunTool({compiler, "-x", "dxbc-tpf", "-b", "spirv-binary", "-o", spv, in});
            RunTool({cross, "--version", "450", "--no-es", "--output", glsl, spv});
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Programs().size()));
    fs::remove_all(dir);
}
BENCHMARK(BM_TranslateTools)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TranslateCached(benchmark::State& state) {
    // Fills the cache, so the timed loop meets no first use.
    for (const Program& p : Programs()) DXBC_Translate(p.bytes.data(), p.bytes.size(), p.stage, nullptr);
    for (auto _ : state)
        for (const Program& p : Programs())
            benchmark::DoNotOptimize(DXBC_Translate(p.bytes.data(), p.bytes.size(), p.stage, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Programs().size()));
}
// Real time is not asked for here, so main looks this one up without the suffix.
BENCHMARK(BM_TranslateCached)->Unit(benchmark::kMicrosecond);

uint64_t g_translationsOnLaterDevices = 0;

// A device made with every program (each compiled by the driver from its translation); every device after the
// first finds all translations in the cache.
void BM_DeviceWithPrograms(benchmark::State& state) {
    DXBC_ClearCache();
    bool first = true;
    for (auto _ : state) {
        const uint64_t before = DXBC_TranslationCount();
        ID3D11Device* device = nullptr;
        ID3D11DeviceContext* context = nullptr;
        D3D_FEATURE_LEVEL level;
        if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                     &device, &level, &context))) {
            state.SkipWithError("no device");
            return;
        }
        for (const Program& p : Programs()) {
            if (p.stage == DXBCStage::Vertex) {
                ID3D11VertexShader* s = nullptr;
                device->CreateVertexShader(p.bytes.data(), p.bytes.size(), nullptr, &s);
                if (s) s->Release();
            } else {
                ID3D11PixelShader* s = nullptr;
                device->CreatePixelShader(p.bytes.data(), p.bytes.size(), nullptr, &s);
                if (s) s->Release();
            }
        }
        context->Release();
        device->Release();
        // The first device is left out because it fills the cache. For a later one the difference
        // is the number of translations made during its iteration.
        if (!first) g_translationsOnLaterDevices += DXBC_TranslationCount() - before;
        first = false;
    }
    state.counters["translations_after_first"] = double(g_translationsOnLaterDevices);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Programs().size()));
}
// Eight fixed iterations: one device that translates and seven that count towards the total.
BENCHMARK(BM_DeviceWithPrograms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("per program (%zu programs):\n", Programs().size());
    reporter.PrintRatio("first use", "BM_TranslateFirstUse/real_time", "BM_TranslateTools/real_time");
    reporter.PrintRatio("cached", "BM_TranslateCached", "BM_TranslateFirstUse/real_time");
    std::printf("  translations on devices after the first: %llu\n",
                static_cast<unsigned long long>(g_translationsOnLaterDevices));
    return 0;
}
