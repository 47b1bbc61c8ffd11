#pragma once
// Unicode character classes: the general category of every code point, from the Unicode Character Database.
#include <cstdint>

// General categories in the database's order.
enum UnicodeCategory : int16_t {
    UC_Cn, UC_Lu, UC_Ll, UC_Lt, UC_Lm, UC_Lo, UC_Mn, UC_Mc, UC_Me, UC_Nd, UC_Nl, UC_No, UC_Pc, UC_Pd, UC_Ps,
    UC_Pe, UC_Pi, UC_Pf, UC_Po, UC_Sm, UC_Sc, UC_Sk, UC_So, UC_Zs, UC_Zl, UC_Zp, UC_Cc, UC_Cf, UC_Cs, UC_Co,
};

struct UnicodeCharInfo {
    int16_t category;
};

// The record of a code point's class; code points above 0x10FFFF give the first record (Cn).
const UnicodeCharInfo* Unicode_GetCharInfo(uint32_t codePoint);
// White space for the script's number reading: 32, 9-13, 160, 8232, and above 160 the categories
// Mc, Zs, Zl, Zp, Cc, Cf, Cs and Co.
bool JS_IsWhiteSpace(int32_t codePoint);
