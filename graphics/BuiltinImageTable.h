// The images built into the program: a signed 32-bit count, then per image a 32-bit size and a 32-bit offset from
// the table's start. The sixteenth image, when there is one, is the debug overlay's texture.
#pragma once

#include <cstdint>

// Makes the program's table current (graphics start-up).
void BuiltinImageTable_MakeCurrent();
// The current table's image count, and an image's data; false outside the table.
int32_t BuiltinImageTable_Count();
bool BuiltinImageTable_Image(int32_t index, const uint8_t** data, uint32_t* size);

// The texture id of the debug overlay's texture, -1 until made.
extern int32_t g_DebugOverlayTexture;
// Makes the debug overlay's texture from the sixteenth image when the table holds more than 15 and it does not
// exist yet.
void BuiltinImageTable_CreateDebugOverlayTexture();
