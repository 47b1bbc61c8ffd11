// Outside bytes through the buffer loaders: a file loaded whole or in part into each kind of buffer (at once and
// by the asynchronous group worker), inflated as a zlib stream, decoded as base64 text, then read back with every
// element type at offsets and positions the input picks. Nothing may be read or written outside a buffer, and
// the used size and position rules must hold afterwards.
//
// Input: 12 bytes of parameters, then the payload (the file's bytes).
//   0 buffer type (mod 5)   1 alignment (a power of two, mod 11)   2-3 buffer size (mod 4096)
//   4-5 source offset       6-7 count                              8-9 destination offset   10-11 read seed
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "fuzz/FuzzHarness.h"
#include "io/Buffer.h"
#include "io/BufferAsync.h"
#include "io/BufferTable.h"
#include "io/FileHooks.h"

namespace {

std::string g_saveArea;
const std::string& SaveArea() { return g_saveArea; }

bool Init() {
    FuzzHarness_Init(nullptr);
    char dir[] = "/tmp/tavell-fuzz-buffer-XXXXXX";
    if (!mkdtemp(dir)) __builtin_trap();
    g_saveArea = std::string(dir) + "/";
    g_FileHooks.saveArea = SaveArea;
    g_FileHooks.gameDirectory = SaveArea;
    return true;
}

int16_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

void Check(const Buffer* b) {
    if (b->usedSize < 0 || b->usedSize > b->size || b->position < 0) __builtin_trap();
    if (b->data == nullptr && b->size > 0) __builtin_trap();
}

Buffer* Make(int32_t type, int32_t size, int32_t alignment) {
    if (type == kBufferType_Fast) return new FastBuffer(size, alignment);
    return new GeneralBuffer(size, type, alignment);
}

// Reads, peeks and seeks of every element type, driven by the seed.
void ReadBack(Buffer* b, uint32_t seed) {
    RValue r = RValue_Undefined();
    for (int i = 0; i < 32; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t type = static_cast<int32_t>((seed >> 8) % 15);
        const int32_t offset = static_cast<int32_t>((seed >> 12) % 5000) - 500;
        switch ((seed >> 4) & 3) {
            case 0: b->Read(type, &r); break;
            case 1: b->Peek(offset, type, &r); break;
            case 2: b->Seek(static_cast<int32_t>((seed >> 20) % 4), offset); break;
            default: b->Poke(offset, type, &r); break;
        }
        Check(b);
    }
    RValue_Free(&r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Init();
    (void)ready;
    if (size < 12) return 0;
    const int32_t type = data[0] % 5;
    const int32_t alignment = 1 << (data[1] % 11);
    const int32_t bufferSize = (data[2] | (data[3] << 8)) % 4096;
    const int32_t sourceOffset = I16(data + 4), count = I16(data + 6), destination = I16(data + 8);
    const uint32_t seed = static_cast<uint32_t>(data[10] | (data[11] << 8));
    const uint8_t* payload = data + 12;
    const size_t n = size - 12;

    // The file loader at once.
    const std::string path = g_saveArea + "input.bin";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (n) std::fwrite(payload, 1, n, f);
        std::fclose(f);
    }
    Buffer* b = Make(type, bufferSize, alignment);
    b->Load("input.bin", sourceOffset, count, destination);
    Check(b);
    if (b->type != kBufferType_Grow && b->size != bufferSize) __builtin_trap();
    ReadBack(b, seed);

    // The same file through the group worker into a table buffer.
    const int32_t id = Buffer_Create(bufferSize, type, alignment);
    if (id >= 0) {
        BufferAsyncGroup group;
        group.entries = BufferAsync_NewEntry(id, "input.bin", destination, count, 0);
        group.noFolder = 1;
        BufferAsync_Work(&group);
        Check(Buffer_Get(id));
        Buffer_FreeIndex(id);
    }

    // The payload as a zlib stream and as base64 text.
    GeneralBuffer stream(static_cast<int32_t>(n), kBufferType_Fixed, 1);
    if (n) std::memcpy(stream.data, payload, n);
    stream.usedSize = stream.size;
    int32_t length = 0;
    uint8_t* inflated = stream.Decompress(&length);
    if (inflated) {
        if (length < 0) __builtin_trap();
        if (length > 0) {
            const volatile uint8_t last = inflated[length - 1];
            (void)last;
        }
        MemoryManager::Free(inflated);
    }
    std::string text(reinterpret_cast<const char*>(payload), n);
    b->Base64Decode(text.c_str(), destination, count);
    Check(b);
    ReadBack(b, seed ^ 0x5A5A);
    delete b;
    return 0;
}
