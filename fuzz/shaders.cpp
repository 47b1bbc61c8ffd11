// Feeds arbitrary bytes to the shader readers. The first byte picks what the rest is:
//   0: a compiled program (DXBC) handed to the translator for both stages, its checksum made to hold so that
//      the bytes reach the token reader and the translators behind it;
//   1: a program container, read by the back end, whose program then goes to the translator the same way;
//   2: a game data file read with the shader chunk's reader (no device: every pair is refused after its
//      containers are read).
// A malformed input must be refused with a reason, never crash, hang or read outside the bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/backend/Shaders.h"
#include "fuzz/FuzzHarness.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/GraphicsHost.h"
#include "graphics/Shader.h"
#include "os/d3d11/DXBC.h"
#include "tools/lib/DxbcWriter.h"

namespace {

void Translate(std::vector<uint8_t> program) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Some malformed programs keep the translator library busy until the time limit ends it: a short limit keeps
    // each input well inside the fuzzer's own time-out.
    static bool ready = (DXBC_SetTranslationLimit(2), FuzzHarness_Init(GraphicsHost_RegisterChunks));
    (void)ready;
    if (size < 1) return 0;
    const uint8_t* rest = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 3) {
        case 0:
            Translate(std::vector<uint8_t>(rest, rest + n));
            break;
        case 1: {
            GR_ProgramContainer c;
            std::string error;
            if (GR_ProgramContainer_Parse(rest, n, &c, &error)) Translate(c.bytecode);
            else if (error.empty()) __builtin_trap();
            break;
        }
        default:
            GameData_LoadBuffer(rest, n);
            for (const Shader* s : g_Shaders)
                if (s && (s->backend >= 0 || !s->hasErrorText)) __builtin_trap();  // no device: nothing is made
            FuzzHarness_Reset();
            break;
    }
    return 0;
}
