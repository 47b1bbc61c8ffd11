#pragma once
// Test tooling: runs a python3 program and gives back what it printed (standard output and errors together), for
// checks against python3's own modules.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

inline std::string Python(const std::string& program) {
    char path[] = "/tmp/tavell_python_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "";
    close(fd);
    std::ofstream(path) << program;
    std::string out;
    if (FILE* p = popen(("python3 " + std::string(path) + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    unlink(path);
    return out;
}

// A Python expression for the text: its bytes as a bytes literal, decoded as UTF-8 (or kept as bytes).
inline std::string PyBytes(const std::string& s, bool decode = true) {
    std::string out = "b'";
    char b[8];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "\\x%02x", c);
        out += b;
    }
    return out + (decode ? "'.decode('utf-8')" : "'");
}
