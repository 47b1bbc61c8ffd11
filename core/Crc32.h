// The CRC-32 lookup table of the reflected polynomial 0xEDB88320. Users compute a checksum as
// reg = 0xFFFFFFFF; per byte b: reg = (reg >> 8) ^ g_Crc32Table[(reg ^ b) & 0xFF]; whether the
// final register is inverted is each user's choice.
#pragma once

#include <cstddef>
#include <cstdint>

extern uint32_t g_Crc32Table[256];
extern bool g_Crc32TableBuilt;

// Builds the table once; later calls do nothing. Called from start-up before other threads run.
void Crc32_InitTable();
// Runs the register over the bytes (no initial value or final inversion applied); builds the
// table first when that has not happened yet.
uint32_t Crc32_Update(uint32_t reg, const void* data, size_t length);
