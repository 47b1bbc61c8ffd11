#pragma once
// Shared set-up of the particle tests: the particle built-ins registered, every type and system freed, a fixed
// random seed, and helpers that make systems and emitters without a room.
#include "core/Random.h"
#include "particles/CParticleSystem.h"
#include "particles/CParticleType.h"
#include "particles/ParticleAssets.h"
#include "particles/ParticleFunctions.h"
#include "script/Function.h"
#include "tests/ds/DSFixture.h"

class ParticleTest : public DSTest {
  protected:
    void SetUp() override {
        DSTest::SetUp();
        int32_t id;
        if (!Function_Find("part_type_create", &id)) InitParticleFunctions();
        ParticleSystem_FreeAll();
        ParticleType_FreeAll();
        g_ParticleHooks = ParticleHooks{};
        Random_Seed(1234);
    }
    void TearDown() override {
        ParticleSystem_FreeAll();
        ParticleType_FreeAll();
        ParticleAssets_FreeAll();
        g_ParticleHooks = ParticleHooks{};
        DSTest::TearDown();
    }

    // A system on no layer (there is no room) with one emitter; its index.
    static int32_t NewSystem() { return ParticleSystem_Create(-1, true, nullptr); }
    static CParticleEmitter* Emitter(int32_t s, int32_t e) {
        return ParticleSystem_GetEmitter(ParticleSystem_Get(s), e);
    }
    static RValue SystemRef(int32_t s) { return RValue_Ref(RefHandle_Make(REF_ParticleSystemInstance, uint32_t(s))); }
    static RValue TypeRef(int32_t t) { return RValue_Ref(RefHandle_Make(REF_ParticleType, uint32_t(t))); }
    static RValue EmitterRef(int32_t e) { return RValue_Ref(RefHandle_Make(REF_ParticleEmitter, uint32_t(e))); }
    // Particle counts after each of n updates.
    static std::vector<int32_t> Counts(int32_t s, int n) {
        std::vector<int32_t> out;
        for (int i = 0; i < n; ++i) {
            ParticleSystem_Update(s);
            out.push_back(ParticleSystem_ParticleCount(s));
        }
        return out;
    }
};
