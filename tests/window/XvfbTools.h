#pragma once
// Tools of the tests that need a real X server: a private Xvfb on a free display, programs run without a shell,
// and xdotool's window search and focus.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace xvfb {

using Clock = std::chrono::steady_clock;

struct RunResult {
    int status = -1;
    std::string output;
};

// Runs a program with arguments (no shell) and extra environment entries; collects its output.
inline RunResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    RunResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.output.append(buf, size_t(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

inline bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// The id of the one mapped window of that title, waiting for it to appear (a slower, instrumented child maps its
// window later); "" when none appears in time.
inline std::string FindWindow(const std::string& title, int milliseconds = 10000) {
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        std::string id = Trim(RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).output);
        if (!id.empty() && id.find('\n') == std::string::npos) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < end);
    return "";
}

// Gives a window the input focus and waits for it, retrying while the window is not yet ready to take it (just
// mapped, not yet viewable); the last attempt's result.
inline RunResult FocusWindow(const std::string& id, int milliseconds = 10000) {
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    RunResult r;
    do {
        r = RunProgram({"xdotool", "windowfocus", "--sync", id});
        if (r.status == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return r;
}

class XServer {
public:
    bool Start() {
        for (int n = 91; n < 140; ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat st;
            if (stat(lock.c_str(), &st) == 0 || stat(socket.c_str(), &st) == 0) continue;
            pid_ = fork();
            if (pid_ == 0) {
                int null = open("/dev/null", O_RDWR);
                dup2(null, 1);
                dup2(null, 2);
                std::string display = ":" + std::to_string(n);
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 250; ++i) {
                if (stat(socket.c_str(), &st) == 0) {
                    display_ = ":" + std::to_string(n);
                    return true;
                }
                int status;
                if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // it gave up (display taken meanwhile)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            Stop();
        }
        return false;
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    ~XServer() { Stop(); }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace xvfb
