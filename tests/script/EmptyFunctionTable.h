#pragma once
// Test helper: an empty built-in function table while it lives; the program's table is put back afterwards.
#include "script/Function.h"

struct EmptyFunctionTable {
    BuiltinFunctionEntry* table = BuiltinFunctionTable;
    int32_t count = BuiltinFunctionCount;
    int32_t capacity = BuiltinFunctionCapacity;
    EmptyFunctionTable() {
        BuiltinFunctionTable = nullptr;
        BuiltinFunctionCount = BuiltinFunctionCapacity = 0;
    }
    ~EmptyFunctionTable() {
        Function_Shutdown();
        BuiltinFunctionTable = table;
        BuiltinFunctionCount = count;
        BuiltinFunctionCapacity = capacity;
    }
};
