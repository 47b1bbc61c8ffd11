/*
 * Answers a single registry value by reading a machine-id file, checking its digits and inserting
 * the dashes. Any other key or value name is refused before a file is opened, and the caller's
 * string is written only on success.
 */
#include "os/advapi32/Registry.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The 32 hexadecimal digits of a machine-id file; false when the file holds no such id.
bool ReadMachineIdFile(const char* path, std::string* digits) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    char text[64] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    digits->clear();
    // Stops at the first white space, so a trailing newline does no harm; an empty file fails the
    // length test below.
    for (size_t i = 0; i < n && !std::isspace(static_cast<unsigned char>(text[i])); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
        digits->push_back(char(std::tolower(static_cast<unsigned char>(text[i]))));
    }
    return digits->size() == 32;
}

} // namespace

bool OS_RegGetMachineString(const char* subKey, const char* valueName, std::string* out) {
    if (subKey == nullptr || valueName == nullptr || std::strcmp(subKey, "SOFTWARE\\Microsoft\\Cryptography") != 0 ||
        std::strcmp(valueName, "MachineGuid") != 0)
        return false;
    std::string digits;
    // The second file is tried when the first is absent or malformed; digits left from the first
    // are cleared once the second opens.
    if (!ReadMachineIdFile("/etc/machine-id", &digits) && !ReadMachineIdFile("/var/lib/dbus/machine-id", &digits))
        return false;
    *out = digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) +
           "-" + digits.substr(20);
    return true;
}
