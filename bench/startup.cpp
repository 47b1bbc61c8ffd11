// Start-up: a game whose first Create event ends it, timed as a whole process from start to exit, against LÖVE 11.4
// running a main.lua whose love.load quits, both run as processes in the same run, in turn (player, LÖVE, player
// ...), on SDL's offscreen driver and under a private Xvfb. Prints the best and the median of the runs, their
// ratios, and how many shared libraries each program loads (counted from the dynamic linker's own log).
//
//   bench_startup [RUNS]      RUNS per program and display (default 21)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/ProgramRun.h"
#include "tests/window/XvfbServer.h"
#include "tools/lib/GameLayout.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Create: game_end(0).
const char* kSource = R"(
.code ctl_create
    push.i 0
    conv.i.v
    call.i game_end 1
    popz.v
)";

std::string WriteGame(const fs::path& dir) {
    const std::string layout = "window " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                               "\nobject obj_ctl\n  event 0 0 ctl_create\nroom rm 64 64 30\n  instance obj_ctl 0 0\n";
    std::string error;
    const std::vector<uint8_t> bytes = GameLayout_BuildFile("StartupBench", kSource, layout, &error);
    if (bytes.empty()) {
        std::fprintf(stderr, "game: %s\n", error.c_str());
        std::exit(1);
    }
    const fs::path path = dir / "startup.win";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

// LÖVE's window of the same size, every module at its default (the player's audio is on too).
void WriteLove(const fs::path& dir) {
    fs::create_directories(dir);
    std::ofstream(dir / "conf.lua") << "function love.conf(t)\n  t.window.width = " << kWidth
                                    << "\n  t.window.height = " << kHeight << "\n  t.window.vsync = 0\nend\n";
    std::ofstream(dir / "main.lua") << "function love.load()\n  love.event.quit()\nend\n";
}

// The shared objects that one run loads, from the dynamic linker's log of the files it maps (LD_DEBUG=files):
// one "generating link map" line per object, the executable's own included; -1 when the run failed.
int SharedLibraries(const std::vector<std::string>& args, std::vector<std::string> env, const fs::path& cwd) {
    const fs::path log = cwd / "ld.log";
    env.push_back("LD_DEBUG=files");
    env.push_back("LD_DEBUG_OUTPUT=" + log.string());
    if (RunSeconds(args, env, cwd) < 0) return -1;
    std::set<std::string> objects;
    for (const fs::directory_entry& e : fs::directory_iterator(cwd)) {
        if (e.path().filename().string().rfind("ld.log", 0) != 0) continue;
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);) {
            const size_t file = line.find("file=");
            if (file == std::string::npos || line.find("generating link map") == std::string::npos) continue;
            const size_t end = line.find_first_of(" [", file);
            objects.insert(line.substr(file + 5, end - file - 5) + ":" + e.path().filename().string());
        }
        fs::remove(e.path());
    }
    return int(objects.size());
}

struct Figures {
    double best = -1, median = -1;
};

Figures Summarise(std::vector<double> seconds) {
    Figures f;
    if (seconds.empty()) return f;
    std::sort(seconds.begin(), seconds.end());
    f.best = seconds.front() * 1000;
    const size_t n = seconds.size();
    f.median = (n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2) * 1000;
    return f;
}

// Both programs in turn on one display, after one warm-up run each; prints their figures and the ratios.
void Compare(const std::string& heading, const std::vector<std::string>& player, const std::vector<std::string>& love,
             const std::vector<std::string>& env, const fs::path& dir, int runs) {
    std::printf("%s:\n", heading.c_str());
    std::vector<double> ours, theirs;
    bool oursFailed = RunSeconds(player, env, dir) < 0, theirsFailed = RunSeconds(love, env, dir) < 0;
    for (int i = 0; i < runs && !(oursFailed && theirsFailed); ++i) {
        if (!oursFailed) {
            const double s = RunSeconds(player, env, dir);
            if (s < 0) oursFailed = true;
            else ours.push_back(s);
        }
        if (!theirsFailed) {
            const double s = RunSeconds(love, env, dir);
            if (s < 0) theirsFailed = true;
            else theirs.push_back(s);
        }
    }
    const Figures a = Summarise(oursFailed ? std::vector<double>{} : ours);
    const Figures b = Summarise(theirsFailed ? std::vector<double>{} : theirs);
    const int libsA = oursFailed ? -1 : SharedLibraries(player, env, dir);
    const int libsB = theirsFailed ? -1 : SharedLibraries(love, env, dir);
    auto row = [](const char* name, const Figures& f, int libs) {
        if (f.best < 0) std::printf("  %-10s did not run\n", name);
        else std::printf("  %-10s best %7.1f ms  median %7.1f ms  %4d shared objects\n", name, f.best, f.median, libs);
    };
    row("player", a, libsA);
    row("LOVE 11.4", b, libsB);
    if (a.best > 0 && b.best > 0)
        std::printf("  ratio      best %7.2f     median %7.2f     (target: at or below 1)\n", a.best / b.best,
                    a.median / b.median);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const fs::path dir = fs::temp_directory_path() / ("tavell_bench_startup_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string game = WriteGame(dir);
    WriteLove(dir / "love");
    const std::string self = fs::absolute(argv[0]).string();
    const std::vector<std::string> player = {(fs::path(self).parent_path() / "tavell").string(), "-game", game};
    const std::vector<std::string> love = {"love", (dir / "love").string()};

    std::printf("start-up of a game that ends in its first Create event, start to exit, %d runs each\n", runs);
    Compare("SDL offscreen driver", player, love, {"SDL_VIDEODRIVER=offscreen"}, dir, runs);
    XServer x;
    if (x.Start())
        Compare("Xvfb", player, love, {"SDL_VIDEODRIVER", "DISPLAY=" + x.Display()}, dir, runs);
    else
        std::printf("Xvfb: did not start (the xvfb package is not installed?)\n");
    if (std::getenv("BENCH_KEEP")) std::printf("game kept in %s\n", dir.c_str());
    else fs::remove_all(dir);
    return 0;
}
