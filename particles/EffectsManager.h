#pragma once
// The effects manager: makes the FX objects that scripts and room layers hold (a filter's FilterHost or an
// effect's constructed struct behind each), attaches them to the layers of every room at game start, steps them
// every frame, tells them of room start and room end, and keeps the pool of temporary surfaces that filter passes
// draw through.
//
//   EffectsManager::Init();                         // game start: every effect-bearing room layer gets its FX object
//   FXStruct* fx = EffectsManager::CreateFX("_filter_tint");   // null when no shader or script implements it
//   FXStruct_SetParameter(fx, "g_tint", &value);
//   EffectsManager::Step();                         // once per frame
#include <cstdint>
#include <vector>

#include "particles/EffectInfo.h"
#include "script/ScriptObject.h"

class CInstance;
class CRoom;
struct CLayer;

constexpr uint32_t kObjectKind_FilterHost = 21;
constexpr uint32_t kObjectKind_FXStruct = 22;

// The script-visible FX object: its host carries the parameter values as properties.
class FXStruct : public ScriptObject {
  public:
    ScriptObject* host = nullptr;
    EffectInfo* info = nullptr;  // owned by the definition cache
    int32_t lastSteppedFrame = -1;

    FXStruct();
    bool Mark(bool forced) override;
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;
    void ClearWeakRefs() override;
    void SetHost(ScriptObject* h);
};

// The FX object a value holds, or null.
FXStruct* FX_FromValue(const RValue* value);

struct TempSurfaceEntry {
    int32_t width = 0, height = 0;
    int32_t surface = -1;
    uint32_t lastReleased = 0xFFFFFFFFu;
    uint8_t inUse = 0;
};

struct EffectsManagerState {
    CInstance* managerObject = nullptr;
    uint32_t frameCounter = 0;
    std::vector<TempSurfaceEntry*> pool;
    // The effect layers being called, copied from the room's list: a host's method may clear or set layer effects,
    // which reorders that list.
    std::vector<int32_t> calling;
    bool started = false;
};
extern EffectsManagerState g_EffectsManager;

class EffectsManager {
  public:
    static void Init();
    static void Cleanup();
    static FXStruct* CreateFX(const char* name);
    static void CreateFXForLayer(CRoom* room, CLayer* layer);
    static void CreateLayerFXAll();
    // The effects' per-step work.
    static void Step();
    // Calls the method of that name on the host of every FX object of the current room's effect layers.
    static void DispatchRoomEvent(const char* methodName);
};

// The host's value slot of a parameter of the definition (created empty when missing), or null.
RValue* FXStruct_GetParameter(FXStruct* fx, const char* name);
// Stores the value as passed into the host property of a parameter of the definition; false when not stored.
bool FXStruct_SetParameter(FXStruct* fx, const char* name, const RValue* value);

// Calls host.method(args) when the host (or its prototype chain) holds a method of that name; false otherwise.
bool FX_CallHostMethod(ScriptObject* host, const char* method, int32_t argc, RValue* args);

// The temporary-surface pool of filter passes.
int32_t TempSurfacePool_Acquire(int32_t width, int32_t height);
void TempSurfacePool_Release(int32_t surface);
void TempSurfacePool_Maintain();
void TempSurfacePool_FreeAll();

// Registers the FEDS reader and the room hooks the effects answer (room start and end, layer effect methods).
void EffectsManager_InstallHooks();
