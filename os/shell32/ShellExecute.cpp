#include "os/shell32/ShellExecute.h"

#include <chrono>
#include <thread>
#include <vector>

#include "os/kernel32/OS_Process.h"

namespace {

constexpr long kShellStarted = 42;
constexpr long kShellFileNotFound = 2;
constexpr long kShellNoAssociation = 31;

// How long the opener is given to say whether it could open the target. It ends at once when it hands the target
// to a program or finds none; one still running then is running the program it started in the foreground.
constexpr auto kOpenerVerdictWait = std::chrono::seconds(3);
constexpr auto kOpenerPoll = std::chrono::milliseconds(2);

// Openers still running when their verdict was due: the ones that have ended are reaped at the next call.
std::vector<int> g_openers;

}  // namespace

long OS_ShellOpen(const std::string& target, const char* workingDirectory) {
    std::erase_if(g_openers, [](int pid) { return !OS_Process_IsRunning(pid); });
    const std::string opener = OS_FindProgram("xdg-open");
    if (opener.empty()) return kShellFileNotFound;
    int pid = 0;
    if (OS_Process_Spawn(opener.c_str(), {"xdg-open", target}, workingDirectory, {}, &pid) != 0)
        return kShellFileNotFound;
    const auto due = std::chrono::steady_clock::now() + kOpenerVerdictWait;
    int status = 0;
    while (OS_Process_IsRunning(pid, &status)) {
        if (std::chrono::steady_clock::now() >= due) {
            g_openers.push_back(pid);
            return kShellStarted;
        }
        std::this_thread::sleep_for(kOpenerPoll);
    }
    // Its exit status says whether a program took the target (no program for it, the target refused ...).
    return status == 0 ? kShellStarted : kShellNoAssociation;
}
