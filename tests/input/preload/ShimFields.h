#pragma once
// Test tooling for the preloaded libraries: the pieces of the entries and fields of the timelines their
// environment variables describe.
#include <string>
#include <vector>

// The pieces of s between the separators (one more piece than there are separators; empty pieces kept).
inline std::vector<std::string> ShimFields_Split(const std::string& s, char by) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(by, start);
        out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}
