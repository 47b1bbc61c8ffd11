// Feeds arbitrary bytes to the game data loader with the PSEM and PSYS readers registered, then instantiates every
// particle-system asset, bursts it into its system, runs a few updates and frees everything. A malformed chunk must
// fail the load cleanly and never read outside the image; whatever loads must simulate without fault.
#include <cmath>
#include <cstdint>

#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "fuzz/FuzzHarness.h"
#include "particles/CParticleSystem.h"
#include "particles/CParticleType.h"
#include "particles/ParticleAssets.h"
#include "rooms/layers/LayerPools.h"
#include "script/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = FuzzHarness_Init(ParticleAssets_RegisterChunks);
    (void)ready;
    if (GameData_LoadBuffer(data, size)) {
        ErrorSuppressScope quiet;  // the same-type spawning error of a malformed type
        // Bounded work: counts and regions as a game could ask for, not billions of particles per emission.
        auto clamp = [](float v, float limit) { return v == v ? std::fmax(-limit, std::fmin(limit, v)) : 0.0f; };
        for (int32_t i = 0; i < g_ParticleAssets.emitterCount; ++i)
            if (CParticleEmitter* e = g_ParticleAssets.emitters[i]) {
                e->number = clamp(e->number, 200);
                e->xmin = clamp(e->xmin, 1000);
                e->xmax = clamp(e->xmax, 1000);
                e->ymin = clamp(e->ymin, 1000);
                e->ymax = clamp(e->ymax, 1000);
            }
        for (int32_t i = 0; i < g_ParticleTypes.count; ++i)
            if (CParticleType* t = g_ParticleTypes.items[i]) {
                t->death_number = int32_t(clamp(float(t->death_number), 3));
                t->step_number = int32_t(clamp(float(t->step_number), 3));
            }
        for (int32_t a = 0; a < g_ParticleAssets.systemCount && a < 16; ++a) {
            CLayerParticleSystemElement* e = LayerElementPool_AllocParticleSystem();
            const int32_t s = ParticleSystem_CreateFromAsset(a, -1, true, e);
            ParticleSystem_Burst(s, 3, 4, a);
            // Bounded work: malformed numbers may ask for any count of particles.
            for (int i = 0; i < 4 && ParticleSystem_ParticleCount(s) < 5000; ++i) ParticleSystem_Update(s);
            LayerElementPool_Free(e);
        }
    }
    FuzzHarness_Reset();
    return 0;
}
