#pragma once
// Other programs that make and read images for the image tests: Python's imaging library, djpeg and bzip2, run as
// child processes (no shell), and the files they read and write in a temporary directory of the test.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Runs the program with its arguments, stdin from a file when given, stdout into *out when given. The exit
// status, or -1.
inline int ImageTools_Run(const std::vector<std::string>& argv, std::vector<uint8_t>* out = nullptr,
                          const std::string& stdinPath = "") {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        if (!stdinPath.empty()) {
            const int in = open(stdinPath.c_str(), O_RDONLY);
            if (in < 0)
                _exit(126);
            dup2(in, 0);
            close(in);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    uint8_t buf[65536];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        if (out)
            out->insert(out->end(), buf, buf + n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a Python program (the system's interpreter, which has the imaging library) with arguments.
inline int ImageTools_Python(const std::string& program, const std::vector<std::string>& args = {},
                             std::vector<uint8_t>* out = nullptr) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", program};
    argv.insert(argv.end(), args.begin(), args.end());
    return ImageTools_Run(argv, out);
}

inline std::vector<uint8_t> ImageTools_Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void ImageTools_Write(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh temporary directory for one test program.
inline std::filesystem::path ImageTools_TempDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
