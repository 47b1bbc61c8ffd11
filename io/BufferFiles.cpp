// Buffers saved to and loaded from files at once: the raw bytes of a region, no header.
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "io/Buffer.h"
#include "io/BufferCopy.h"
#include "io/File.h"
#include "io/FileSandbox.h"

bool Buffer::Save(const char* name, int32_t offset, int32_t count) {
    if (!name) return false;
    // The used-region rule: the start clamped into the used bytes, the count cut to those left.
    int64_t start = usedSize > 0 ? (offset < 0 ? 0 : (offset >= usedSize ? usedSize - 1 : offset)) : 0;
    int64_t n = count < 0 ? usedSize : count;
    if (n > usedSize - start) n = usedSize - start;
    return File_WriteAll(name, data + start, (size_t)n);
}

bool Buffer::Load(const char* name, int32_t sourceOffset, int32_t count, int32_t destinationOffset) {
    if (!name || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0) return false;
    std::string path = File_GetSavePath(name);
    if (path.empty() || !File_Exists(path.c_str())) {
        path = File_GetBundlePath(name);
        if (path.empty() || !File_Exists(path.c_str())) return false;
    }
    uint32_t length = 0;
    uint8_t* file = File_ReadAll(path.c_str(), &length);
    if (!file) return false;
    if (length >= 1 && length <= INT32_MAX)
        Buffer_CopyMemoryToBuffer(this, file, (int32_t)length, sourceOffset, count, destinationOffset,
                                  type == kBufferType_Grow, type == kBufferType_Wrap, false);
    MemoryManager::Free(file);
    return true;
}
