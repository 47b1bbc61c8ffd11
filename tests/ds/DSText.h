#pragma once
// Test tooling: pieces of the text form the data structures write and read (ds_list_write, ds_map_write ...),
// little-endian words and value records in upper-case hex, built here independently of the player.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace ds_text {

// A 32-bit word.
inline std::string Hex32(uint32_t v) {
    char b[9];
    std::snprintf(b, sizeof b, "%02X%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    return b;
}
// The eight bytes of a double.
inline std::string Double(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return Hex32(uint32_t(bits)) + Hex32(uint32_t(bits >> 32));
}
// A string value record: kind 1, the length and the bytes.
inline std::string String(const std::string& s) {
    std::string out = Hex32(1) + Hex32(uint32_t(s.size()));
    char b[3];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X", c);
        out += b;
    }
    return out;
}

}  // namespace ds_text
