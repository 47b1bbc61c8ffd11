// Outside bytes as "hiscore.dat": the table reader must stop at the end of the data whatever the length fields
// say, and what it leaves must write out again.
#include <cstdint>
#include <cstddef>
#include <vector>

#include "game/Highscore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Highscore_Clear();
    Highscore_Parse(data, size);
    std::vector<uint8_t> image = Highscore_Serialise();
    // A written table reads back to the same image.
    Highscore_Parse(image.data(), image.size());
    if (Highscore_Serialise() != image) __builtin_trap();
    return 0;
}
