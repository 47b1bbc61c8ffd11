#pragma once
// Runs the built player as a child process (no shell) in a working directory and collects what it printed.
#include <fcntl.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lib/GameLayout.h"

struct EntryRunResult {
    int status = -1;         // exit status, or -1 when the child did not exit normally
    std::string output;      // standard output and standard error together
    long peakKilobytes = 0;  // the child's peak resident set size, in kilobytes
};

inline std::string EntryRun_PlayerPath() { return std::string(TAVELL_BINARY_DIR) + "/bin/tavell"; }

// env: "NAME=value" entries set in the child on top of this process's environment; stackBytes: when not 0, the
// child's main-thread stack limit.
inline EntryRunResult EntryRun(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                               const std::vector<std::string>& env = {}, rlim_t stackBytes = 0) {
    EntryRunResult r;
    // The pipe closes on exec, so that a program another thread starts meanwhile does not hold it open.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
    std::string exe = EntryRun_PlayerPath();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        for (const std::string& e : env) {
            size_t eq = e.find('=');
            if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
        }
        if (stackBytes != 0) {
            const struct rlimit stack = {stackBytes, stackBytes};
            if (setrlimit(RLIMIT_STACK, &stack) != 0) _exit(127);
        }
        // A player that hangs is ended (the alarm outlives exec), so that the test fails instead of waiting.
        alarm(120);
        std::vector<char*> argv;
        argv.push_back(exe.data());
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    struct rusage usage {};
    wait4(pid, &st, 0, &usage);
    r.peakKilobytes = usage.ru_maxrss;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline std::string EntryRun_ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Position of each needle in text, searched in order after the previous one; npos for one not found.
inline std::vector<size_t> EntryRun_FindInOrder(const std::string& text, const std::vector<std::string>& needles) {
    std::vector<size_t> at;
    size_t from = 0;
    for (const std::string& n : needles) {
        size_t p = from == std::string::npos ? std::string::npos : text.find(n, from);
        at.push_back(p);
        if (p != std::string::npos) from = p + n.size();
        else from = std::string::npos;
    }
    return at;
}

// Writes a game made of assembler text and a layout (tools/lib/GameLayout.h) to path; false with *error set.
inline bool EntryRun_WriteGame(const std::filesystem::path& path, const std::string& source, const std::string& layout,
                               std::string* error) {
    std::vector<uint8_t> file = GameLayout_BuildFile("EntryRun", source, layout, error);
    if (file.empty()) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}
