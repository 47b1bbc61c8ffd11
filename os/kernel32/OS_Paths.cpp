/*
 * Works out the executable's path, the per-user folders and the location of a font file from
 * /proc, environment variables and the password database. The font search builds its folder list
 * on the per-user data folder, and an empty string means nothing was found.
 */
#include "os/kernel32/OS_Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

std::string OS_GetExecutablePath() {
    std::vector<char> buf(4096);
    // readlink cuts a long path silently and adds no NUL. A result that fills the buffer may
    // therefore be cut, so the buffer doubles (4096, 8192 and so on) until there is space left
    // over.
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
        // HOME wins over the password database, which is consulted only when HOME is unset or not
        // absolute.
        h = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        h = pw->pw_dir;
    } else {
        return "";
    }
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    return h + (roaming ? "/.config" : "/.local/share");
}

std::string OS_FindSystemFont(const std::string& fileName) {
    namespace fs = std::filesystem;
    if (fileName.empty() || fileName.find_first_of("/\\") != std::string::npos || fileName == "." || fileName == "..")
        return "";
    std::vector<std::string> folders;
    const std::string data = OS_GetUserDataFolder(false);
    if (!data.empty()) folders.push_back(data + "/fonts");
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') folders.push_back(std::string(home) + "/.fonts");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && dirs[0] ? dirs : "/usr/local/share:/usr/share";
    // Running up to and including the list's length ends the loop cleanly: the last entry sets the
    // position to length + 1. Empty and relative entries are dropped.
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(':', at);
        if (end == std::string::npos) end = list.size();
        const std::string d = list.substr(at, end - at);
        if (!d.empty() && d[0] == '/') folders.push_back(d + "/fonts");
        at = end + 1;
    }
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        // Folders are searched in list order and the first match wins. An iteration error ends the
        // search of that folder only, and the next one is still tried.
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->path().filename() == fileName && it->is_regular_file(ec)) return it->path().string();
        }
    }
    return "";
}
