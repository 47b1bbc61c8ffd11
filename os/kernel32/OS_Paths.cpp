#include "os/kernel32/OS_Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

std::string OS_GetExecutablePath() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "";
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string OS_GetUserDataFolder(bool roaming) {
    const char* var = std::getenv(roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    if (var && var[0] == '/') return var;
    const char* home = std::getenv("HOME");
    std::string h;
    if (home && home[0] == '/') {
        h = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        h = pw->pw_dir;
    } else {
        return "";
    }
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    return h + (roaming ? "/.config" : "/.local/share");
}
