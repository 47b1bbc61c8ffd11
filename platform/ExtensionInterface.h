#pragma once
// The table of engine services handed to a native extension's initialisation export: 100 pointer-sized slots
// (800 bytes) in a fixed order that extension libraries are built against.
#include <cstdint>

constexpr int32_t kExtensionInterfaceSlots = 100;

// Fills the table (slots the player does not offer hold a function that does nothing and returns 0).
void ExtensionInterface_Fill(void* slots[kExtensionInterfaceSlots]);
// Builds a table on the stack and calls the initialisation export with (table, 800).
void ExtensionInterface_Call(void* initialise);
// The one-byte flag of slot 54 and the request-id counter of slot 55 (set by the game at start-up).
extern bool g_ExtensionSpareFlag;
extern int32_t* g_ExtensionAsyncIdCounter;
