#pragma once
// Running a program (the player, or a peer such as LÖVE) to time its frames: the wall time of one run, and the
// time of one frame from runs that end after different frame counts (the difference of their wall times over the
// difference of their frames, so that start-up and shut-down cancel out).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Wall seconds of one run of the program, or a negative value when it did not end well.
inline double RunSeconds(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::filesystem::path& cwd) {
    const auto start = std::chrono::steady_clock::now();
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

// Milliseconds per frame from runs of shortRun and longRun frames (the best of three each).
inline double FrameMs(const std::function<double(int frames)>& run, int shortRun, int longRun) {
    double shortest[2] = {1e9, 1e9};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 2; ++j) {
            const double s = run(j == 0 ? shortRun : longRun);
            if (s < 0)
                return -1;
            shortest[j] = std::min(shortest[j], s);
        }
    return (shortest[1] - shortest[0]) * 1000.0 / (longRun - shortRun);
}

// The frame time of the player next to self running game, against LÖVE running dir / "love" drawing the same
// scene, both on SDL's offscreen driver, printed under the heading; dir is removed afterwards unless BENCH_KEEP is
// set.
inline void ComparePlayerWithLove(const std::string& self, const std::filesystem::path& dir, const std::string& game,
                                  const std::string& heading, int shortRun, int longRun) {
    const std::string player = (std::filesystem::path(self).parent_path() / "tavell").string();
    const double ours = FrameMs(
        [&](int frames) {
            return RunSeconds({player, "-noaudio", "-game", game},
                              {"SDL_VIDEODRIVER=offscreen", "TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames)},
                              dir);
        },
        shortRun, longRun);
    const double love = FrameMs(
        [&](int frames) {
            return RunSeconds({"love", (dir / "love").string()},
                              {"SDL_VIDEODRIVER=offscreen", "BENCH_FRAMES=" + std::to_string(frames)}, dir);
        },
        shortRun, longRun);
    std::printf("%s:\n", heading.c_str());
    if (ours > 0)
        std::printf("  player         %8.2f ms\n", ours);
    else
        std::printf("  player         did not run (%s)\n", player.c_str());
    if (love > 0)
        std::printf("  LOVE 11.4      %8.2f ms\n", love);
    else
        std::printf("  LOVE 11.4      did not run (the love package is not installed?)\n");
    if (ours > 0 && love > 0)
        std::printf("  ratio          %8.2f\n", ours / love);
    if (std::getenv("BENCH_KEEP"))
        std::printf("  game kept in %s\n", dir.c_str());
    else
        std::filesystem::remove_all(dir);
}
