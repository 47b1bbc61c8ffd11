/*
 * Classifies code points through a two-level table: the high bits choose a block, the low eight
 * bits an entry in it, and that entry indexes the shared records.
 */
#include "script/Unicode.h"

#include "UnicodeTable.h"

namespace {

// The order must match UnicodeCategory, because the table's entries are used directly as indexes
// here.
const UnicodeCharInfo kRecords[kUnicodeCategoryCount] = {
    {UC_Cn}, {UC_Lu}, {UC_Ll}, {UC_Lt}, {UC_Lm}, {UC_Lo}, {UC_Mn}, {UC_Mc}, {UC_Me}, {UC_Nd},
    {UC_Nl}, {UC_No}, {UC_Pc}, {UC_Pd}, {UC_Ps}, {UC_Pe}, {UC_Pi}, {UC_Pf}, {UC_Po}, {UC_Sm},
    {UC_Sc}, {UC_Sk}, {UC_So}, {UC_Zs}, {UC_Zl}, {UC_Zp}, {UC_Cc}, {UC_Cf}, {UC_Cs}, {UC_Co},
};

}  // namespace

const UnicodeCharInfo* Unicode_GetCharInfo(uint32_t codePoint) {
    uint32_t block = codePoint >> 8;
    if (block >= kUnicodeFirstLevelSize) return &kRecords[0];
    return &kRecords[kUnicodeSecondLevel[kUnicodeFirstLevel[block]][codePoint & 0xFF]];
}

bool JS_IsWhiteSpace(int32_t c) {
    if (c == 32 || (c >= 9 && c <= 13) || c == 160 || c == 8232) return true;
    // Negative values leave here, before the cast to unsigned could turn them into large code
    // points.
    if (c < 161) return false;
    switch (Unicode_GetCharInfo((uint32_t)c)->category) {
        case UC_Mc: case UC_Zs: case UC_Zl: case UC_Zp: case UC_Cc: case UC_Cf: case UC_Cs: case UC_Co:
            return true;
        default:
            return false;
    }
}
