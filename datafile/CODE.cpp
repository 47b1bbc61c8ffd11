/*
 * Keeps the byte ranges that hold bytecode, lets each word in them be claimed once, and rewrites
 * old instruction words. CODE_SetArea has to run before tests and claims, which answer from the
 * ranges and flags it stores. The translation walks the code entries instead, once until the area
 * is set or cleared again.
 */
#include "datafile/CODE.h"

#include <algorithm>

namespace {

std::vector<std::pair<uint64_t, uint64_t>> s_ranges;  // sorted, merged
uint64_t s_chunkBegin = 0;
std::vector<bool> s_claimed;  // one flag per byte of the CODE chunk
bool s_translated = false;    // the older opcodes are rewritten once per image

constexpr uint8_t kOpcodeMap[32] = {0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e,
                                    0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15,
                                    0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1f};

}  // namespace

void CODE_SetArea(const ChunkView& chunk, std::vector<std::pair<uint64_t, uint64_t>> ranges) {
    std::sort(ranges.begin(), ranges.end());
    s_ranges.clear();
    for (const auto& r : ranges) {
        // After sorting, a range need be compared with the last merged one alone. Touching ranges
        // join too: [100, 200) and [200, 260) become [100, 260), so a word at 198 passes.
        if (!s_ranges.empty() && r.first <= s_ranges.back().second)
            s_ranges.back().second = std::max(s_ranges.back().second, r.second);
        else
            s_ranges.push_back(r);
    }
    s_chunkBegin = chunk.offset;
    s_claimed.assign(chunk.size, false);
    s_translated = false;
}

void CODE_ClearArea() {
    s_ranges.clear();
    s_claimed.clear();
    s_chunkBegin = 0;
    s_translated = false;
}

bool CODE_InArea(uint64_t offset, uint64_t length) {
    auto it = std::upper_bound(s_ranges.begin(), s_ranges.end(), std::make_pair(offset, UINT64_MAX));
    if (it == s_ranges.begin()) return false;
    --it;
    // Comparing length with the room left avoids offset + length, which could wrap.
    return offset >= it->first && offset <= it->second && length <= it->second - offset;
}

bool CODE_ClaimWord(uint64_t offset) {
    if (!CODE_InArea(offset, 4)) return false;
    uint64_t at = offset - s_chunkBegin;
    // All four bytes are tested before one is marked, so a refused claim changes nothing.
    for (uint64_t i = 0; i < 4; i++)
        if (s_claimed[at + i]) return false;
    for (uint64_t i = 0; i < 4; i++) s_claimed[at + i] = true;
    return true;
}

uint8_t CODE_TranslateOpcode(uint8_t oldOpcode) { return kOpcodeMap[oldOpcode & 31]; }

void CODE_TranslateOld() {
    // A second pass would damage the code: old 0x11 becomes 0x15 with 1 in bits 8-15, and
    // translating that again would write 5 there.
    if (s_translated) return;
    s_translated = true;
    for (uint32_t i = 0; i < g_CodeEntryCount; i++) {
        CodeEntryInfo e;
        if (!GameData_CodeEntry(i, &e)) continue;
        uint32_t pos = 0;
        while (pos + 4 <= e.length) {
            uint8_t* p = e.bytecode + pos;
            uint32_t word = GameData_U32(p);
            uint8_t old = static_cast<uint8_t>(word >> 24);
            uint8_t op = CODE_TranslateOpcode(old);
            word = (word & 0xE0FFFFFFu) | (static_cast<uint32_t>(op) << 24);
            // Old opcodes 0x11 to 0x16 all become 0x15, so the number that tells them apart, 1 to
            // 6, goes into bits 8-15.
            if (op == 0x15) word = (word & 0xFFFF00FFu) | (static_cast<uint32_t>((old & 31) - 0x10) & 0xFF) << 8;
            GameData_PutU32(p, word);
            pos += 4;
            // Bit 0x40 means operand bytes may follow; they are stepped over so that they are not
            // rewritten as instructions. The type in bits 16-19 is untouched by the changes above.
            if (old & 0x40) {
                uint32_t type = (word >> 16) & 0xF;
                if (type == 0 || type == 3)
                    pos += 8;
                else if (type == 1 || type == 2 || type == 4 || type == 5 || type == 6)
                    pos += 4;
            }
        }
    }
}
