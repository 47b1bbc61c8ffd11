/*
 * Sets up the block of window state that passes from one player process to the next. Init maps the
 * block named by the environment variable, or makes a new one filled with defaults, and falls back
 * to a private copy when a new one cannot be made. g_SharedBlock starts at that private copy and
 * returns to it on shutdown, so it can be read before Init and after Shutdown too.
 */
#include "game/SharedTavellBlock.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ConsoleOutput.h"
#include "os/kernel32/OS_Process.h"

// The values are positional and follow the struct's field order; the second row begins with
// windowActive at 1.
const SharedTavellBlock kSharedTavellBlockDefault = {
    640, 480, 640, 480, 0, 0, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1,
    1,   0,   0,   0,   {}, 0, 0, 0, {}, 0, {},
};

namespace {

SharedTavellBlock s_privateBlock = kSharedTavellBlockDefault;

// Parses the variable's text: 1 to 16 hexadecimal digits and nothing else, naming a descriptor number.
bool ParseHandle(const std::string& text, int* handle) {
    // Sixteen digits are 64 bits, so v cannot overflow below. 1A gives 1 * 16 + 10 = 26, while
    // 80000000 is above the largest int and is refused.
    if (text.empty() || text.size() > 16) return false;
    unsigned long long v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        v = v * 16 + unsigned(d);
    }
    if (v > 0x7FFFFFFFull) return false;
    *handle = int(v);
    return true;
}

}  // namespace

SharedTavellBlock* g_SharedBlock = &s_privateBlock;
int g_SharedBlockHandle = -1;
bool g_FirstLaunch = true;
bool g_GameChangeAvailable = false;

void SharedTavellBlock_CountPresent() {
    // The release pairs with the acquire in SharedTavellBlock_PresentCount: a process that sees
    // the new count also sees what was written to the block before it.
    std::atomic_ref<uint32_t>(g_SharedBlock->presentCount).fetch_add(1, std::memory_order_release);
}

uint32_t SharedTavellBlock_PresentCount() {
    return std::atomic_ref<uint32_t>(g_SharedBlock->presentCount).load(std::memory_order_acquire);
}

void SharedTavellBlock_FormatHandle(int handle, char* out, size_t size) {
    std::snprintf(out, size, "%llX", static_cast<unsigned long long>(handle));
}

void SharedTavellBlock_Init() {
    std::string text;
    if (OS_GetEnvironmentVariable(kSharedBlockHandleVariable, &text)) {
        // The variable's text is read into 32 characters.
        if (text.size() > 31) text.resize(31);
        // A text cut to 31 characters is still over 16 digits, so ParseHandle refuses it and the
        // error becomes EINVAL.
        int handle = -1;
        void* address = nullptr;
        int error = ParseHandle(text, &handle) ? OS_SharedMemory_Map(handle, sizeof(SharedTavellBlock), &address)
                                               : EINVAL;
        if (error != 0) {
            g_DebugConsole.Output("Unable to map inherited SharedTavellBlock (error %u)!\n", unsigned(error));
            OS_Process_Exit(1);
        }
        // Programs this player starts get the block only when it hands it on by name.
        OS_Handle_SetNotInherited(handle);
        g_SharedBlock = static_cast<SharedTavellBlock*>(address);
        g_SharedBlockHandle = handle;
        g_FirstLaunch = false;
        g_GameChangeAvailable = true;
        // Left in place, the variable would pass to programs started from here and name a handle
        // they did not inherit.
        OS_RemoveEnvironmentVariable(kSharedBlockHandleVariable);
        return;
    }

    int handle = -1;
    int error = OS_SharedMemory_Create(sizeof(SharedTavellBlock), &handle);
    if (error != 0) {
        g_DebugConsole.Output(
            "Unable to create file mapping for SharedTavellBlock (error %u), game_change() will be unavailable\n",
            unsigned(error));
        g_SharedBlock = &s_privateBlock;
        g_GameChangeAvailable = false;
        return;
    }
    void* address = nullptr;
    error = OS_SharedMemory_Map(handle, sizeof(SharedTavellBlock), &address);
    if (error != 0) {
        g_DebugConsole.Output("Unable to map SharedTavellBlock (error %u), game_change() will be unavailable\n",
                              unsigned(error));
        // The handle has not been stored in g_SharedBlockHandle, so shutdown could not close it.
        OS_Handle_Close(handle);
        g_SharedBlock = &s_privateBlock;
        g_GameChangeAvailable = false;
        return;
    }
    std::memcpy(address, &kSharedTavellBlockDefault, sizeof(SharedTavellBlock));
    g_SharedBlock = static_cast<SharedTavellBlock*>(address);
    g_SharedBlockHandle = handle;
    g_GameChangeAvailable = true;
}

void SharedTavellBlock_Shutdown() {
    // The private block is static storage, not a mapping, so it must not be unmapped.
    if (g_SharedBlock != &s_privateBlock) OS_SharedMemory_Unmap(g_SharedBlock, sizeof(SharedTavellBlock));
    OS_Handle_Close(g_SharedBlockHandle);
    g_SharedBlockHandle = -1;
    s_privateBlock = kSharedTavellBlockDefault;
    g_SharedBlock = &s_privateBlock;
    g_GameChangeAvailable = false;
}
