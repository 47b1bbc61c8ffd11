#include "script/TextBuilder.h"

StringBuilder* TextBuilder::AppendInt(StringBuilder* builder, int32_t value) {
    // Sign and ten digits at most; the magnitude is taken unsigned so that INT32_MIN needs no negation.
    char digits[11];
    int n = 0;
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
        digits[sizeof digits - 1 - n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[sizeof digits - 1 - n++] = '-';
    if (!builder->Reserve(uint32_t(n))) return builder;
    builder->Append(digits + sizeof digits - n, uint32_t(n));
    return builder;
}
