// Feeds arbitrary bytes to the translator of compiled programs, as a DXBC container whose checksum is made to hold
// (so that the bytes reach the token reader and the translators behind it), for both stages. A malformed program
// must be refused with a reason, never crash, hang or read outside the bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "os/d3d11/DXBC.h"
#include "tools/lib/DxbcWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(nullptr);
    (void)ready;
    std::vector<uint8_t> program(data, data + size);
    Dxbc_FixChecksum(&program);
    for (DXBCStage stage : {DXBCStage::Vertex, DXBCStage::Pixel}) {
        std::string error;
        std::vector<DXBCElement> in, out;
        DXBC_ReadSignatures(program.data(), program.size(), stage, &in, &out, &error);
        auto p = DXBC_Translate(program.data(), program.size(), stage, &error);
        if (!p && error.empty()) __builtin_trap();  // a refusal always says why
        if (p && p->glsl.empty()) __builtin_trap();
    }
    DXBC_ClearCache();
    return 0;
}
