#include "graphics/PixelFormat.h"

#include <cstring>

#include "graphics/backend/Textures.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"

float Pixel_HalfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000u) << 16, exponent = (h >> 10) & 0x1Fu, mantissa = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else { // subnormal: normalise
            int32_t e = -1;
            uint32_t m = mantissa;
            do {
                ++e;
                m <<= 1;
            } while (!(m & 0x400u));
            bits = sign | (uint32_t(127 - 15 - e) << 23) | ((m & 0x3FFu) << 13);
        }
    } else if (exponent == 31) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

int32_t Pixel_ConvertFormat(RValue* result, const uint8_t* pixel, uint32_t format) {
    RValue_Free(result);
    *result = RValue_Real(0);
    if (!pixel)
        return 0;
    auto load = [pixel](int at, int bytes) {
        uint32_t v = 0;
        std::memcpy(&v, pixel + at, size_t(bytes));
        return v;
    };
    auto f32 = [pixel](int i) {
        float f;
        std::memcpy(&f, pixel + 4 * i, 4);
        return double(f);
    };
    auto f16 = [&load](int i) { return double(Pixel_HalfToFloat(uint16_t(load(2 * i, 2)))); };
    switch (format) {
    case kTexFormat_RGBA8:
        *result = RValue_Real(double(load(0, 4)));
        return 1;
    case kTexFormat_R8:
        *result = RValue_Real(double(load(0, 1)));
        return 1;
    case kTexFormat_RG8:
        *result = RValue_Real(double(load(0, 2)));
        return 1;
    case kTexFormat_RGBA4: {
        // Blue in bits 0-3, green 4-7, red 8-11, alpha 12-15; each channel c becomes c / 15 x 255.
        const uint32_t v = load(0, 2);
        auto widen = [v](int shift) { return uint32_t(double((v >> shift) & 0xF) / 15.0 * 255.0); };
        *result = RValue_Real(double(widen(8) | widen(4) << 8 | widen(0) << 16 | widen(12) << 24));
        return 1;
    }
    case kTexFormat_R16F: {
        const double r[4] = {f16(0), 0, 0, 0};
        Array_CreateReals(result, 4, r);
        return 1;
    }
    case kTexFormat_R32F: {
        const double r[4] = {f32(0), 0, 0, 0};
        Array_CreateReals(result, 4, r);
        return 1;
    }
    case kTexFormat_RGBA16F: {
        const double r[4] = {f16(0), f16(1), f16(2), f16(3)};
        Array_CreateReals(result, 4, r);
        return 1;
    }
    case kTexFormat_RGBA32F: {
        const double r[4] = {f32(0), f32(1), f32(2), f32(3)};
        Array_CreateReals(result, 4, r);
        return 1;
    }
    default:
        return -1;
    }
}
