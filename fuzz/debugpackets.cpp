// Bytes from the remote debugger through its packet dispatcher: every command's request reader (status, instances,
// structs, watches and their code blobs, run state, arrays, data structures, buffers, element sets, texture
// pixels, batches, breakpoint lists, steps), with no game loaded and no connection to answer on. Nothing may read
// outside the packet, whatever its size word, counts and lengths say.
//
// Input: byte 0 selects the form (even: the bytes are the whole packet as sent; odd: byte 1 is the command and the
// rest its parameters, behind a header whose size word is right).
#include <cstdint>
#include <cstring>
#include <vector>

#include "debug/DebugPacket.h"
#include "debug/DebugServerInternal.h"
#include "fuzz/FuzzHarness.h"

namespace {
bool s_Init = FuzzHarness_Init(nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)s_Init;
    if (size < 1) return 0;
    std::vector<uint8_t> packet;
    if (data[0] & 1) {
        if (size < 2) return 0;
        DebugReplyWriter w;
        w.U32(kDebugMagic);
        w.U32(kDebugRequestMarker);
        w.U32(static_cast<uint32_t>(16 + size - 2));
        w.U32(data[1]);
        w.Raw(data + 2, size - 2);
        packet = std::move(w.bytes);
    } else {
        packet.assign(data + 1, data + size);
    }
    // An exact-size copy, so that a read past the end is caught.
    uint8_t* exact = new uint8_t[packet.size() ? packet.size() : 1];
    if (!packet.empty()) std::memcpy(exact, packet.data(), packet.size());
    ProcessDebugPacket(nullptr, exact, packet.size());
    // The same bytes through the bare readers.
    DebugPacketReader r(exact, packet.size());
    DebugPacket_ReadBreakpoints(r);
    delete[] exact;
    return 0;
}
