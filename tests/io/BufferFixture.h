#pragma once
// The file areas of FileTest with an empty buffer table, buffer handles, and the hooks of the game filled as it
// fills them (the asynchronous-request list, event maps, surfaces and vertex buffers).
#include <string>

#include "core/MemoryManager.h"
#include "game/FileLayer.h"
#include "io/Buffer.h"
#include "io/BufferAsync.h"
#include "io/BufferFunctions.h"
#include "io/BufferHooks.h"
#include "io/BufferTable.h"
#include "script/RefHandle.h"
#include "tests/io/FileFixture.h"

// Frees every buffer and the table itself, so that the next use starts a table of 32 slots.
inline void ResetBufferTable() {
    for (int32_t i = 0; i < g_BufferTableCapacity; ++i) Buffer_FreeIndex(i);
    MemoryManager::Free(g_BufferTable);
    g_BufferTable = nullptr;
    g_BufferTableCapacity = 0;
}

class BufferTest : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        ResetBufferTable();
        BufferAsync_Reset();
        savedBufferHooks = g_BufferHooks;
        // The game's hooks, with the file areas of the fixture kept.
        const FileHooks areas = g_FileHooks;
        FileLayer_Install();
        g_FileHooks = areas;
        CurrentBuiltin = nullptr;
    }
    void TearDown() override {
        BufferAsync_Reset();
        ResetBufferTable();
        g_BufferHooks = savedBufferHooks;
        CurrentBuiltin = nullptr;
        FileTest::TearDown();
    }
    static RValue Ref(int32_t id) { return RValue_Ref(RefHandle_Make(REF_Buffer, static_cast<uint32_t>(id))); }
    // The buffer id of a handle a built-in returned; -1 for the number -1, -2 for anything else.
    static int32_t IdOf(const RValue& r) {
        if (RValue_GetKind(&r) == RVK_Ref && RefHandle_Type(r.bits) == REF_Buffer) return RefHandle_Index(r.bits);
        if (RValue_GetKind(&r) == RVK_Number && r.real == -1) return -1;
        return -2;
    }
    static int32_t Create(int32_t size, int32_t type, int32_t alignment) {
        RValue r = CallValue(F_BufferCreate, {Num(size), Num(type), Num(alignment)});
        return IdOf(r);
    }
    // Runs a built-in with CurrentBuiltin naming it, as the interpreter does.
    static std::string ErrorNamed(const char* name, BuiltinFunction* f, std::vector<RValue> args) {
        static BuiltinFunctionEntry entry;
        entry = {name, f, static_cast<int32_t>(args.size())};
        CurrentBuiltin = &entry;
        std::string message = ErrorOf(f, std::move(args));
        CurrentBuiltin = nullptr;
        return message;
    }

    BufferHooks savedBufferHooks{};
};
