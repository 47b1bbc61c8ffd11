// Checked reading of the game data image for the graphics chunk readers: a chunk's body inside the whole file,
// whose stored offsets count from the file's start. Every offset, count and text is tested against the file before
// it is used; a reader that finds one outside returns false with a line saying what was wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct GR_DataChunk {
    uint8_t* base = nullptr; // the whole file
    size_t fileSize = 0;
    uint8_t* data = nullptr; // the chunk's body
    size_t size = 0;

    // True when [offset, offset + length) of the file lies inside it.
    bool InFile(uint64_t offset, uint64_t length) const { return offset <= fileSize && length <= fileSize - offset; }
    // The u32 at byte `at` of the body; false outside it.
    bool U32(uint64_t at, uint32_t* out) const {
        if (at > size || size - at < 4)
            return false;
        *out = Read32(data + at);
        return true;
    }
    // The u32 at a file offset; false outside the file.
    bool FileU32(uint64_t offset, uint32_t* out) const {
        if (!InFile(offset, 4))
            return false;
        *out = Read32(base + offset);
        return true;
    }
    // The NUL-terminated text at a file offset (0 gives none and true); false when it runs past the file.
    bool Text(uint32_t offset, const char** out) const {
        *out = nullptr;
        if (offset == 0)
            return true;
        if (offset >= fileSize)
            return false;
        for (size_t i = offset; i < fileSize; ++i)
            if (base[i] == 0) {
                *out = reinterpret_cast<const char*>(base + offset);
                return true;
            }
        return false;
    }
    static uint32_t Read32(const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
};

// What was wrong with a chunk, for the loader's failure line.
struct GR_ReadError {
    std::string text;
    bool Fail(std::string what) {
        if (text.empty())
            text = std::move(what);
        return false;
    }
};
