#pragma once
// The twelve ready-made effects (explosion, ring, ellipse, firework, smoke, rising smoke, star, spark, flare,
// cloud, rain, snow) in three sizes, with the 35 particle types of their own and the two shared persistent
// systems drawn below (depth 50) and above (depth -15000) the instances.
//
//   Effect_Create(Effect_SystemAbove(), kEffect_Explosion, x, y, 0, 0xFF0000);   // a small red explosion
#include <cstdint>

enum : int32_t {
    kEffect_Explosion = 0,
    kEffect_Ring,
    kEffect_Ellipse,
    kEffect_Firework,
    kEffect_Smoke,
    kEffect_RisingSmoke,
    kEffect_Star,
    kEffect_Spark,
    kEffect_Flare,
    kEffect_Cloud,
    kEffect_Rain,
    kEffect_Snow,
};

// The two shared systems' indices: -1 until made, and again once the game has destroyed one.
int32_t Effect_SystemBelow();
int32_t Effect_SystemAbove();
void Effect_SetupPresets();
void Effect_Create(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour);
double Effect_TimeFactor();
// The preset types are made again by the next effect (the type table was freed).
void Effect_ForgetPresetTypes();
// The shared systems are made again by the next effect (the system table was freed).
void Effect_ForgetSystems();
