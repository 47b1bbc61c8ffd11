// Outside bytes through every reader of the byte streams and base64: typed reads and strings,
// the hexadecimal text form, inflation, and the base64 decoder with its length rule.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/Base64.h"
#include "core/ByteStream.h"

// Runs three independent blocks over the same input, each with its own streams or buffers, so a
// position or size left by one cannot affect the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::string text(reinterpret_cast<const char*>(data), size);

    {
        ByteStream s(bytes.empty() ? nullptr : bytes.data(), int64_t(bytes.size()));
        while (s.position < s.size) {
            int64_t before = s.position;
            char* str = nullptr;
            // The byte at the position picks the reader and is also the first byte still unread
            // when that reader starts.
            switch (s.data[s.position] % 4) {
                case 0: s.ReadInt32(); break;
                case 1: s.ReadInt64(); break;
                case 2: s.ReadDouble(); break;
                case 3:
                    s.ReadString(&str);
                    MemoryManager::Free(str);
                    break;
            }
            // Guarantees progress: a reader that leaves the position where it was would otherwise
            // loop forever.
            if (s.position == before) ++s.position;
        }
        // Moves to the end so that the write, at most 64 bytes, follows the input.
        s.position = s.size;
        s.WriteBytes(data, int32_t(size > 64 ? 64 : size));  // grows a borrowed stream
        char* hex = nullptr;
        s.ToHex(&hex);
        ByteStream back(0);
        back.FromHex(hex);
        // The text form must turn back into exactly the bytes before the write position; a null
        // hex skips the check.
        if (hex && (back.size != s.position || std::memcmp(back.data, s.data, size_t(back.size)) != 0))
            __builtin_trap();
        MemoryManager::Free(hex);
    }
    {
        ByteStream h(0);
        h.FromHex(text.c_str());
        ByteStream src(bytes.empty() ? nullptr : bytes.data(), int64_t(bytes.size()));
        ByteStream* out = ZDecompressStream(&src);
        ByteStream_Delete(out);
    }
    {
        uint32_t n = Base64_DecodedLength(text.c_str());
        std::vector<uint8_t> out(size_t(n) + 1);
        base64_decode(text.c_str(), out.data(), int32_t(out.size()), true);
        // Three bytes are fewer than many inputs decode to, which exercises the capacity argument;
        // the input size's parity picks the last flag.
        std::vector<uint8_t> small(3);
        base64_decode(text.c_str(), small.data(), 3, size & 1);
    }
    return 0;
}
