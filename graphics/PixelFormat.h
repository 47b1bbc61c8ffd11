// One pixel of a texture format as a script value: surface_getpixel_ext and draw_getpixel read pixels back with it.
//
//   uint8_t* p = GR_Texture_ReadPixels(texture, x, y, 1, 1);
//   Pixel_ConvertFormat(&result, p, texture->format);   // a number, or an array of four for the float formats
#pragma once

#include <cstdint>

struct RValue;

// Writes the pixel's bytes in the format into result (released first): format 6 the 32-bit pixel, 12 the byte,
// 13 the 16-bit value, 11 the four 4-bit channels widened to bytes (as numbers); 9, 10, 14 and 15 an array of
// four reals (missing channels 0). Returns 1, or 0 (result 0) without a pixel, -1 (result 0) for another format.
int32_t Pixel_ConvertFormat(RValue* result, const uint8_t* pixel, uint32_t format);
// IEEE half precision widened to single precision.
float Pixel_HalfToFloat(uint16_t half);
