#include "os/shell32/ShellExecute.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "os/kernel32/OS_Process.h"

namespace {

constexpr long kShellStarted = 42;
constexpr long kShellFileNotFound = 2;

// The first executable "xdg-open" on PATH, or "" when there is none.
std::string FindOpener() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        if (!dir.empty()) {
            std::string candidate = dir + "/xdg-open";
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        at = end + 1;
    }
    return std::string();
}

}  // namespace

long OS_ShellOpen(const std::string& target, const char* workingDirectory) {
    const std::string opener = FindOpener();
    if (opener.empty()) return kShellFileNotFound;
    int pid = 0;
    if (OS_Process_Spawn(opener.c_str(), {"xdg-open", target}, workingDirectory, {}, &pid) != 0)
        return kShellFileNotFound;
    return kShellStarted;
}
