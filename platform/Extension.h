#pragma once
// Native extensions: the functions of the game's extension libraries, found by name.
#include <cstdint>

struct ExtensionFunction {
    int32_t id;  // function id 500000 + id
    const char* name;
};

// Number of extensions of the game, in load order.
int32_t Extension_Count();
// The function of that name among extension `extension`'s files, or null.
ExtensionFunction* Extension_FindFunction(int32_t extension, const char* name);
