/*
 * Loads a whole file into an owned grow buffer, lets callers work on it in memory and writes the
 * used bytes back on close. Opening turns the mode letters into flags, tries the read path and
 * then the write path, and falls back to an empty buffer when writing was asked. The buffer's
 * position and usedSize carry the state between calls: opening sets them, text goes in at the
 * position, and closing saves the bytes up to usedSize. Each opened file ends with
 * BufferFile_Close, which frees the name copy, the buffer and the struct.
 */
#include "io/BufferFile.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "io/Buffer.h"
#include "io/BufferCopy.h"
#include "io/File.h"
#include "io/FileSandbox.h"

namespace {

// Reads the whole file at a path straight into a new grow buffer of its size; null when it does not open.
Buffer* ReadIntoBuffer(const std::string& path) {
    if (path.empty()) return nullptr;
    FILE* f = File_OpenUTF8(path.c_str(), "rb");
    if (!f) return nullptr;
    Buffer* buffer = nullptr;
    long length = -1;
    // A failed seek keeps the length at -1 and a failed ftell returns -1, so both skip the read
    // and give null.
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    // Sizes are 32-bit signed: a larger file is not read.
    if (length >= 0 && length < INT32_MAX && std::fseek(f, 0, SEEK_SET) == 0) {
        buffer = new GeneralBuffer(static_cast<int32_t>(length), kBufferType_Grow, 1);
        // fread may run only when the buffer really has the file's size, or it would write past
        // the storage. An empty file gives got = 0 = length and so an empty buffer, not null.
        const bool room = buffer->size == length;
        const size_t got = length > 0 && room ? std::fread(buffer->data, 1, static_cast<size_t>(length), f) : 0;
        if (got != static_cast<size_t>(length)) {
            delete buffer;
            buffer = nullptr;
        } else {
            buffer->usedSize = static_cast<int32_t>(length);
        }
    }
    std::fclose(f);
    return buffer;
}

// Loads the whole file from the name's read path, else from its write path.
Buffer* LoadFromEitherPlace(const char* name) {
    std::string path;
    File_GetBundlePath(&path, name);
    if (Buffer* b = ReadIntoBuffer(path)) return b;
    File_GetSavePath(&path, name);
    return ReadIntoBuffer(path);
}

}  // namespace

BufferFile* BufferFile_Open(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    bool read = false, write = false, append = false, update = false, text = false;
    for (const char* m = mode; *m; ++m) {
        switch (*m) {
            case 'r': read = true; break;
            case 'w': write = true; break;
            case 'a': append = true; break;
            case '+': update = true; break;
            case 't': text = true; break;
            default: break;
        }
    }
    const bool reading = read || append;
    const bool writing = write || append || update;

    Buffer* buffer = reading ? LoadFromEitherPlace(name) : nullptr;
    // The mark stays in the buffer and is stepped over by the position, so a write-back still
    // holds it.
    if (buffer && text && buffer->usedSize >= 3 && std::memcmp(buffer->data, "\xEF\xBB\xBF", 3) == 0)
        buffer->position = 3;
    if (!buffer && !writing) return nullptr;

    auto* file = new BufferFile{buffer, text, nullptr, 0};
    if (writing) {
        if (!buffer) {
            file->data = new GeneralBuffer(0, kBufferType_Grow, 1);
        } else if (append) {
            buffer->position = buffer->usedSize;
        }
        Buffer* b = file->data;
        int32_t used = b->usedSize > b->position ? b->usedSize : b->position;
        b->usedSize = used < b->size ? used : b->size;
        // The caller's name need not outlive this call, since the close uses this copy.
        file->writeBackPath = MemoryManager::StrDup(name);
        file->writeFlag = 1;
    }
    return file;
}

bool BufferFile_Close(BufferFile* file) {
    if (!file) return false;
    bool written = false;
    if (file->writeFlag && file->writeBackPath && file->data)
        written = File_WriteAll(file->writeBackPath, file->data->data, static_cast<size_t>(file->data->usedSize));
    MemoryManager::Free(file->writeBackPath);
    delete file->data;
    delete file;
    return written;
}

int32_t BufferFile_WriteText(BufferFile* file, const char* text) {
    if (!file || !file->data || !text || !*text) return 0;
    size_t n = std::strlen(text);
    size_t bare = 0;
    // Counting first lets the size be checked before anything is allocated: "a\nb\r\n" has n = 5
    // and bare = 1, so 6 bytes are stored.
    for (size_t i = 0; i < n; ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
    if (n + bare > static_cast<size_t>(INT32_MAX)) return 0;
    std::string copy;
    const char* out = text;
    if (bare > 0) {
        copy.reserve(n + bare);
        for (size_t i = 0; i < n; ++i) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) copy += '\r';
            copy += text[i];
        }
        out = copy.data();
    }
    int32_t count = static_cast<int32_t>(n + bare);
    return Buffer_WriteBlock(file->data, out, 1, count);
}
