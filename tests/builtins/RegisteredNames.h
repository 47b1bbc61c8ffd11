#pragma once
// Test tooling: the names one built-in registrar adds to an emptied function table, in order.
#include <string>
#include <vector>

#include "script/Function.h"

inline std::vector<std::string> RegisteredBy(void (*registrar)()) {
    Function_Shutdown();
    registrar();
    std::vector<std::string> names;
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i) names.emplace_back(BuiltinFunctionTable[i].name);
    return names;
}
