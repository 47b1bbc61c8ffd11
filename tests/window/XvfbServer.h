#pragma once
// A private X server for tests that need a real window: Xvfb on a display of its own choosing, programs run with extra
// environment entries (no shell), and xdotool's search for a window by its title.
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

struct RunResult {
    int status = -1;
    std::string output;
};

// Runs a program with arguments (no shell) and extra environment entries; collects its output.
inline RunResult RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    RunResult r;
    // The pipe closes on exec: a program that another thread starts meanwhile must not keep its write end open,
    // or the read below waits until that program ends.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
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
    std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        std::string id = Trim(RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).output);
        if (!id.empty() && id.find('\n') == std::string::npos) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return "";
}

// A private Xvfb. The server picks a free display itself and reports it (-displayfd), so that tests starting
// servers side by side never share one.
class XServer {
public:
    bool Start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            fcntl(fds[1], F_SETFD, 0);  // the server writes its display number here
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            // No reset when the last client leaves: what a test set up on the server (a keyboard layout) stays.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The display number and a line break once the server accepts connections; nothing when it fails.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            Stop();
            return false;
        }
        display_ = ":" + number;
        return true;
    }
    // The server may take a terminate signal that lands between its check and its wait for clients as nothing to
    // do until that wait times out (minutes): the signal goes again until it ends, and after five seconds the server
    // is killed.
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            for (int i = 0; waitpid(pid_, nullptr, WNOHANG) == 0; i++) {
                if (i == 500) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (i % 10 == 9) kill(pid_, SIGTERM);
            }
        }
        pid_ = -1;
    }
    ~XServer() { Stop(); }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};
