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

// The OpenGL work of a run of the player, as its graphics layer counted it (TAVELL_GL_COUNTS).
struct PlayerGLCounts {
    double calls = 0, switches = 0, clears = 0, currents = 0, presents = 0;
};

// Reads "calls N switches N clears N currents N presents N"; zeros when the file is missing.
inline PlayerGLCounts ReadGLCounts(const std::filesystem::path& file) {
    PlayerGLCounts c;
    if (std::FILE* f = std::fopen(file.c_str(), "r")) {
        if (std::fscanf(f, "calls %lf switches %lf clears %lf currents %lf presents %lf", &c.calls, &c.switches,
                        &c.clears, &c.currents, &c.presents) != 5)
            c = PlayerGLCounts{};
        std::fclose(f);
    }
    return c;
}

// The frame time of the player next to self running game, against LÖVE running dir / "love" drawing the same
// scene, both with the video environment (SDL's offscreen driver unless given), printed under the heading with
// the player's OpenGL calls, framebuffer switches and make-currents per frame; loveEnv goes to LÖVE alone. dir is
// removed afterwards unless BENCH_KEEP is set or keep is true.
inline void ComparePlayerWithLove(const std::string& self, const std::filesystem::path& dir, const std::string& game,
                                  const std::string& heading, int shortRun, int longRun,
                                  const std::vector<std::string>& video = {"SDL_VIDEODRIVER=offscreen"},
                                  const std::vector<std::string>& loveEnv = {}, bool keep = false) {
    const std::string player = (std::filesystem::path(self).parent_path() / "tavell").string();
    const std::filesystem::path countsFile = dir / "gl_counts.txt";
    PlayerGLCounts counts[2];
    const double ours = FrameMs(
        [&](int frames) {
            std::vector<std::string> env = video;
            env.push_back("TAVELL_TEST_END_WHEN_LOADED=" + std::to_string(frames));
            env.push_back("TAVELL_GL_COUNTS=" + countsFile.string());
            const double s = RunSeconds({player, "-noaudio", "-game", game}, env, dir);
            counts[frames == shortRun ? 0 : 1] = ReadGLCounts(countsFile);
            return s;
        },
        shortRun, longRun);
    const double love = FrameMs(
        [&](int frames) {
            std::vector<std::string> env = video;
            env.insert(env.end(), loveEnv.begin(), loveEnv.end());
            env.push_back("BENCH_FRAMES=" + std::to_string(frames));
            return RunSeconds({"love", (dir / "love").string()}, env, dir);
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
    const double frames = double(longRun - shortRun);
    if (ours > 0 && counts[1].calls > 0)
        std::printf("  player per frame: %.1f GL calls, %.2f framebuffer switches, %.2f clears, %.2f make-currents, "
                    "%.2f shown\n",
                    (counts[1].calls - counts[0].calls) / frames, (counts[1].switches - counts[0].switches) / frames,
                    (counts[1].clears - counts[0].clears) / frames, (counts[1].currents - counts[0].currents) / frames,
                    (counts[1].presents - counts[0].presents) / frames);
    if (std::getenv("BENCH_KEEP"))
        std::printf("  game kept in %s\n", dir.c_str());
    else if (!keep)
        std::filesystem::remove_all(dir);
}
