#pragma once
// A checked forward reader over the game data image for the SEQN and ACRV readers: positions are file offsets,
// every word read is checked against the file, and the first failure is reported once and sticks.
#include <cstdint>
#include <cstring>

#include "datafile/GameData.h"

struct SequenceReader {
    uint64_t pos = 0;
    bool failed = false;
    const char* what = "SEQN";

    bool Need(uint64_t n) {
        if (failed) return false;
        if (!GameData_InFile(pos, n)) {
            GameData_Fail("%s: record at byte %llu runs past the end of the file", what,
                          static_cast<unsigned long long>(pos));
            failed = true;
            return false;
        }
        return true;
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        const uint32_t v = GameData_U32(g_GameFile.base + pos);
        pos += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32() {
        const uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    // A string offset: the text, or null for 0; a bad offset fails the reader.
    const char* Text() {
        const uint32_t off = U32();
        if (failed || off == 0) return nullptr;
        const char* s = nullptr;
        if (!GameData_Name(off, &s, what)) {
            failed = true;
            return nullptr;
        }
        return s;
    }
    void Align4() { pos = (pos + 3) & ~uint64_t(3); }
    // A count that cannot exceed what the rest of the file could hold at minSize bytes per entry.
    int32_t Count(uint32_t minSize) {
        const int32_t n = I32();
        if (failed || n <= 0) return 0;
        if (uint64_t(n) * minSize > g_GameFile.size - pos) {
            GameData_Fail("%s: count %d at byte %llu larger than the file", what, n,
                          static_cast<unsigned long long>(pos - 4));
            failed = true;
            return 0;
        }
        return n;
    }
};

// A copy of a text through the memory manager (null for null).
char* Sequence_CopyText(const char* text);
