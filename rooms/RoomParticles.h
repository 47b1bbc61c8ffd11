#pragma once
// What rooms ask of the particle systems above them (filled at start-up; null entries do nothing): emptying the
// shared effect systems as a room starts, putting kept systems back on the new room's layers, destroying or
// detaching systems at room end, and making the system of a particle-system element that names an asset; and of
// the layer effects above them: the FX hosts hear that a room has started or is ending, and a layer's effect runs
// its layer_begin or layer_end method.
#include <cstdint>

struct CLayerParticleSystemElement;
struct CLayer;
struct RValue;

struct RoomParticleHooks {
    void (*roomBegin)() = nullptr;
    void (*roomStart)() = nullptr;
    void (*roomEnd)() = nullptr;
    // The new system's index for the element on that layer, or -1 (also when the asset names nothing).
    int32_t (*createForElement)(int32_t asset, int32_t layerId, CLayerParticleSystemElement* element) = nullptr;
    void (*fxRoomStarted)() = nullptr;
    void (*fxRoomEnding)() = nullptr;
    // Calls the method of the effect value `effect` (the one the layer's pass began with) for the layer.
    void (*fxLayerMethod)(CLayer* layer, const RValue* effect, const char* method) = nullptr;
};
extern RoomParticleHooks g_RoomParticleHooks;
