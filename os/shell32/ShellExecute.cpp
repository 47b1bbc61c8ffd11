#include "os/shell32/ShellExecute.h"

#include <vector>

#include "os/kernel32/OS_Process.h"

namespace {

constexpr long kShellStarted = 42;
constexpr long kShellFileNotFound = 2;

// Openers started earlier: the ones that have ended are reaped at the next call.
std::vector<int> g_openers;

}  // namespace

long OS_ShellOpen(const std::string& target, const char* workingDirectory) {
    std::erase_if(g_openers, [](int pid) { return !OS_Process_IsRunning(pid); });
    const std::string opener = OS_FindProgram("xdg-open");
    if (opener.empty()) return kShellFileNotFound;
    int pid = 0;
    if (OS_Process_Spawn(opener.c_str(), {"xdg-open", target}, workingDirectory, {}, &pid) != 0)
        return kShellFileNotFound;
    g_openers.push_back(pid);
    return kShellStarted;
}
