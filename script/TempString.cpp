/*
 * Hands out short-lived blocks by moving a cursor through one base buffer, and through larger
 * overflow chunks once that is full. Resetting drops the chunks and enlarges the base to the
 * newest chunk's size, so the next round of similar use tends to fit without overflow. One
 * recursive lock guards the shared arena state.
 */
#include "script/TempString.h"

#include <cstring>
#include <mutex>

#include "core/MemoryManager.h"

namespace {

constexpr int64_t kTempBaseSize = 65536;

// Overflow chunks carry an 8-byte link to the previous chunk in front of their bytes.
struct TempArena {
    char* base = nullptr;
    int64_t baseSize = 0;
    char* chain = nullptr;  // most recent overflow chunk (its first word links to the one before)
    char* cursor = nullptr;
    int64_t remaining = 0;
    int64_t lastChunkSize = kTempBaseSize;
    char* last = nullptr;
};

TempArena g_Arena;
// Recursive: a caller that holds the lock (TempString_Lock) allocates and gives back under it.
std::recursive_mutex g_ArenaLock;

void EnsureBase() {
    if (g_Arena.base != nullptr) return;
    g_Arena.baseSize = g_Arena.lastChunkSize;
    g_Arena.base = static_cast<char*>(MemoryManager::AllocChecked(uint64_t(g_Arena.baseSize), __FILE__, __LINE__, true));
    g_Arena.cursor = g_Arena.base;
    g_Arena.remaining = g_Arena.base ? g_Arena.baseSize : 0;
}

void FreeChain() {
    while (g_Arena.chain != nullptr) {
        char* previous;
        // The link sits inside the chunk, so it is read before the chunk is freed.
        std::memcpy(&previous, g_Arena.chain, sizeof(previous));
        MemoryManager::Free(g_Arena.chain);
        g_Arena.chain = previous;
    }
}

}  // namespace

void TempString_Lock() { g_ArenaLock.lock(); }
void TempString_Unlock() { g_ArenaLock.unlock(); }

char* TempString_Alloc(int32_t n) {
    std::lock_guard<std::recursive_mutex> hold(g_ArenaLock);
    EnsureBase();
    // Blocks are kept 8-byte aligned: temporary values (RValues) are placed here as well as texts.
    int64_t size = n <= 0 ? 8 : (int64_t(n) + 7) & ~int64_t(7);
    char* block;
    if (size > g_Arena.remaining) {
        // From 65536 the first chunk is 98304 bytes; a 200000-byte request exceeds that and gets
        // 300000. What was left of the current buffer goes unused until the reset.
        int64_t chunk = g_Arena.lastChunkSize * 3 / 2;
        if (chunk < size) chunk = size * 3 / 2;
        chunk = (chunk + 7) & ~int64_t(7);
        char* memory = static_cast<char*>(MemoryManager::AllocChecked(uint64_t(chunk) + 8, __FILE__, __LINE__, true));
        // Checked before the chunk fields change, so a refused chunk leaves the current buffer in
        // use.
        if (memory == nullptr) return nullptr;
        std::memcpy(memory, &g_Arena.chain, sizeof(char*));
        g_Arena.chain = memory;
        g_Arena.lastChunkSize = chunk;
        block = memory + 8;
        g_Arena.remaining = chunk;
    } else {
        block = g_Arena.cursor;
    }
    g_Arena.last = block;
    g_Arena.cursor = block + size;
    g_Arena.remaining -= size;
    return block;
}

char* TempString_Dup(const char* text) {
    if (text == nullptr) text = "";
    size_t length = std::strlen(text);
    char* block = TempString_Alloc(int32_t(length + 1));
    if (block != nullptr) std::memcpy(block, text, length + 1);
    return block;
}

void TempString_Reset() {
    std::lock_guard<std::recursive_mutex> hold(g_ArenaLock);
    FreeChain();
    if (g_Arena.base != nullptr && g_Arena.baseSize != g_Arena.lastChunkSize) {
        MemoryManager::Free(g_Arena.base);
        g_Arena.base = nullptr;
    }
    EnsureBase();
    // EnsureBase returns early when the base was kept, so the rewind is done here.
    g_Arena.cursor = g_Arena.base;
    g_Arena.remaining = g_Arena.base ? g_Arena.baseSize : 0;
    g_Arena.last = nullptr;
}

void TempString_Shutdown() {
    std::lock_guard<std::recursive_mutex> hold(g_ArenaLock);
    FreeChain();
    MemoryManager::Free(g_Arena.base);
    // Also returns the chunk size to 65536; a later allocation starts a new base.
    g_Arena = TempArena{};
}

char* TempString_Last() {
    std::lock_guard<std::recursive_mutex> hold(g_ArenaLock);
    return g_Arena.last;
}

void TempString_GiveBack(char* p) {
    std::lock_guard<std::recursive_mutex> hold(g_ArenaLock);
    // The null test matters because last is null too after a reset or a give-back, which also
    // means just one block can be undone in a row.
    if (p == nullptr || p != g_Arena.last) return;
    g_Arena.remaining += g_Arena.cursor - p;
    g_Arena.cursor = p;
    g_Arena.last = nullptr;
}
