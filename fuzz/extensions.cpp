// Feeds arbitrary bytes to the game data loader, whose first pass reads the EXTN chunk, then looks every
// extension, function and option up and decodes the options. No library is loaded: the loader is told it runs
// as a live wallpaper, which loads none. A malformed chunk must fail the load cleanly and never read outside
// the image.
#include <cstdint>

#include "fuzz/FuzzHarness.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "platform/Extension.h"
#include "script/RValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(nullptr);
    static volatile uint64_t sink = 0;
    (void)ready;
    g_ExtensionHooks.liveWallpaper = [] { return true; };
    GameData_LoadBuffer(data, size);
    for (int32_t e = 0; e < Extension_Count(); ++e) {
        const Extension* ext = g_Extensions[size_t(e)].get();
        if (!ext) continue;
        sink = sink + uint64_t(Extension_Find(ext->name));
        for (const auto& file : ext->files)
            for (const auto& f : file->functions)
                if (f->name && Extension_FindFunction(e, f->name)) sink = sink + uint32_t(f->id);
        for (const auto& o : ext->options) {
            RValue v = RValue_Undefined();
            Extension_GetOption(e, o->name, &v);
            sink = sink + RValue_GetKind(&v);
            RValue_Free(&v);
        }
    }
    RValue r = RValue_Undefined();
    for (int32_t id = 0; id <= Extension_MaxId() && id < 64; ++id) Extension_Call(nullptr, nullptr, id, 0, nullptr, &r);
    RValue_Free(&r);
    FuzzHarness_Reset();
    return 0;
}
