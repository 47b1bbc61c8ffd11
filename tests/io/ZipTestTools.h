#pragma once
// Zip archives made by python3's zipfile module for the tests: each entry a (name, bytes) pair, a name ending
// in '/' a directory entry.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

// Runs python3 with the script and arguments (no shell); true when it exits with 0.
inline bool RunPython(const std::string& script, const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string exe = "python3", dashC = "-c";
        argv.push_back(exe.data());
        argv.push_back(dashC.data());
        argv.push_back(const_cast<char*>(script.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("python3", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes a zip archive of the entries (names kept exactly as given, deflated) to path.
inline bool MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    static const char* script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "for i in range(2, len(sys.argv), 2):\n"
        "    info = zipfile.ZipInfo(sys.argv[i])\n"
        "    info.compress_type = zipfile.ZIP_DEFLATED\n"
        "    z.writestr(info, sys.argv[i + 1].encode('latin-1'))\n"
        "z.close()\n";
    std::vector<std::string> args = {path};
    for (const auto& e : entries) {
        args.push_back(e.first);
        args.push_back(e.second);
    }
    return RunPython(script, args);
}
