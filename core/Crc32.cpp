/*
 * Computes a table-driven CRC-32 over a running register; Crc32_Update builds the table when
 * needed and leaves the starting value and any final inversion to its caller.
 */
#include "core/Crc32.h"

uint32_t g_Crc32Table[256];
bool g_Crc32TableBuilt = false;

void Crc32_InitTable() {
    if (g_Crc32TableBuilt) return;
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Eight single-bit steps are worked out here once per byte value.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        g_Crc32Table[n] = c;
    }
    g_Crc32TableBuilt = true;
}

uint32_t Crc32_Update(uint32_t reg, const void* data, size_t length) {
    Crc32_InitTable();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) reg = (reg >> 8) ^ g_Crc32Table[(reg ^ p[i]) & 0xFF];
    return reg;
}
