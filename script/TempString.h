#pragma once
// The temporary-string arena: blocks that live until the main tick resets the arena at the start of the next
// tick. Nobody frees them one by one. TempString_Alloc may be called from any thread.
#include <cstdint>

// The arena's lock, for a caller that takes a block and works on it (or gives it back) as one step; the arena's
// own calls may be made while it is held.
void TempString_Lock();
void TempString_Unlock();
// Holds the arena's lock for a scope (also when an allocation failure raises its error).
struct TempStringLockScope {
    TempStringLockScope() { TempString_Lock(); }
    ~TempStringLockScope() { TempString_Unlock(); }
    TempStringLockScope(const TempStringLockScope&) = delete;
    TempStringLockScope& operator=(const TempStringLockScope&) = delete;
};
// A block of n bytes (its contents are undefined; n <= 0 gives a 1-byte block), aligned to 8 bytes.
char* TempString_Alloc(int32_t n);
// A copy of text in the arena.
char* TempString_Dup(const char* text);
// Start of a tick: frees the overflow chunks and makes the base buffer (grown to the last chunk's size) current.
void TempString_Reset();
// Frees everything (shut-down).
void TempString_Shutdown();
// The last block handed out (a caller may give it back by resetting the top, see TempString_GiveBack).
char* TempString_Last();
// Gives back the last block when p is it: the arena's top returns to p.
void TempString_GiveBack(char* p);
