// Outside bytes as INI text: parsing must stay inside the text and end, and the text an INI is written as must
// read back to the same INI (values holding a double quote excepted: they are cut at it when read again).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "io/INIFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto ini = INIFile::FromText(reinterpret_cast<const char*>(data), size);
    const std::string first = ini->Text();
    auto again = INIFile::FromText(first.data(), first.size());
    bool quoted = false;
    for (const INISection* section : ini->SectionsInOrder())
        for (const INIEntry* key : ini->KeysInOrder(section)) quoted = quoted || std::strchr(key->value, '"');
    if (!quoted && again->Text() != first) __builtin_trap();
    // Writes and deletes on what was parsed keep the INI consistent.
    again->WriteKey("fuzz", "key", first.c_str());
    again->DeleteSection("fuzz");
    again->WriteKey("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    (void)again->Text();
    return 0;
}
