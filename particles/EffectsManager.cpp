/*
 * Turns definitions into FX objects, attaches them to room layers and calls the methods of their
 * hosts on steps and room events. An FX object pairs a cached definition with a host, either a
 * FilterHost or a struct built by a script constructor, and parameter values live as properties on
 * that host. Init makes the manager object before any effect, since script constructors run with
 * it as self. Step walks the current room's list of effect layers, then trims the
 * temporary-surface pool and advances the frame counter, which both the once-a-frame check and the
 * age of pooled surfaces rely on.
 */
#include "particles/EffectsManager.h"

#include <cstring>
#include <string>
#include <vector>

#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "graphics/backend/Textures.h"
#include "graphics/Shader.h"
#include "graphics/Surface.h"
#include "instances/CInstance.h"
#include "instances/Object.h"
#include "particles/FilterHost.h"
#include "rooms/CRoom.h"
#include "rooms/RoomDraw.h"
#include "rooms/LayerUpdate.h"
#include "rooms/RoomParticles.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerDraw.h"
#include "rooms/layers/LayerOperations.h"
#include "script/Function.h"
#include "script/GC.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/Variable.h"
#include "script/vm/VMCall.h"
#include "sprites/SpriteTable.h"

EffectsManagerState g_EffectsManager;

// ---- FX objects

FXStruct::FXStruct() {
    objectKind = kObjectKind_FXStruct;
    defaultKind = RVK_Unset;
    ScriptObject_Register(this);
}

bool FXStruct::Mark(bool forced) {
    if (!ScriptObject::Mark(forced)) return false;
    // The host is held in a plain field and not as a property, so the base class does not see it.
    // Without this line the collector could free a host that is still in use. When the base
    // returns false there is nothing further to mark.
    if (host) GC_MarkGray(host, false);
    return true;
}

void FXStruct::ClearWeakRefs() {
    // Only the reference is dropped; the host is a collected object and is not deleted here.
    host = nullptr;
    ScriptObject::ClearWeakRefs();
}

void FXStruct::Free(bool keepSmallMaps) {
    ClearWeakRefs();
    FreeProperties(keepSmallMaps, nullptr);
    Delete(1);
}

void FXStruct::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    Delete(1);
}

// Use this instead of assigning the field, because the write barrier tells the collector about the
// new reference.
void FXStruct::SetHost(ScriptObject* h) {
    host = h;
    if (h) GC_WriteBarrier(this, h);
}

// Returns null for null input, for values that are not structs and for structs of another kind, so
// callers can pass whatever a layer's effect holds.
FXStruct* FX_FromValue(const RValue* value) {
    if (!value || RValue_GetKind(value) != RVK_Struct || !value->obj) return nullptr;
    return value->obj->objectKind == kObjectKind_FXStruct ? static_cast<FXStruct*>(value->obj) : nullptr;
}

namespace {

bool IsMethod(const RValue* v) {
    return v && RValue_GetKind(v) == RVK_Struct && v->obj && v->obj->objectKind == kObjectKind_Method;
}

// The host property of a name, searching the prototype chain; null when nowhere.
RValue* FindMember(ScriptObject* obj, const char* name, bool ownOnly) {
    const int32_t id = Variable_FindId(name);
    if (id < 0) return nullptr;
    for (ScriptObject* o = obj; o; o = ownOnly ? nullptr : o->prototype)
        if (RValue* slot = o->FindOwnById(id); slot && !RValue_IsUnset(slot)) return slot;
    return nullptr;
}

// Returns whether a method was found and called, not what it returned; the method's result is
// discarded. The host serves as both self and other. At most four arguments are possible, the size
// of argv.
bool CallMember(ScriptObject* host, const char* method, int32_t argc, RValue* args, bool ownOnly) {
    if (!host) return false;
    RValue* member = FindMember(host, method, ownOnly);
    if (!IsMethod(member)) return false;
    RValue callable = RValue_Undefined();
    // Calls through a copy, so the method value stays valid even if the method replaces or removes
    // this member on its own host.
    RValue_Copy(&callable, member);
    RValue* argv[4] = {};
    for (int32_t i = 0; i < argc && i < 4; ++i) argv[i] = &args[i];
    RValue result = RValue_Undefined();
    GC_PushContainer(nullptr);
    Method_CallValue(reinterpret_cast<CInstance*>(host), reinterpret_cast<CInstance*>(host), &result, argc, &callable,
                     argc ? argv : nullptr);
    GC_PopContainer();
    RValue_Free(&result);
    RValue_Free(&callable);
    return true;
}

// One typed value as a host property value.
RValue TypedValue(uint32_t type, float f, int32_t i, const char* text) {
    switch (type) {
        case kEffectParam_Float: return RValue_Real(double(f));
        case kEffectParam_Int: return RValue_Int32(i);
        case kEffectParam_Bool: return RValue_Int32(i ? 1 : 0);
        // A sprite name is resolved to its index at the moment the value is set, and -1 stands for
        // no name. The host therefore holds a number, not the text.
        case kEffectParam_Sampler: return RValue_Int32(text ? Sprite_Find(text) : -1);
        default: return RValue_Undefined();
    }
}

// Sets a host property from count typed values (an array for more than one).
template <typename At>
void SetTyped(ScriptObject* host, const char* name, int32_t count, At at) {
    if (!host || !name || count <= 0) return;
    RValue v = RValue_Undefined();
    if (count > 1) {
        ScriptArray* arr = ScriptArray_CreateLength(count);
        RValue_SetArray(&v, arr);
        for (int32_t k = 0; k < count; ++k) {
            RValue e = at(k);
            // The host is passed as the owner of the array being filled, because the array is
            // about to become one of its properties.
            RValue_SetIndexed(&v, &e, host, k);
        }
    } else {
        v = at(0);
    }
    GC_PushContainer(host);
    host->SetValue(name, &v, 0);
    GC_PopContainer();
    RValue_Free(&v);
}

void SetSingleLayer(ScriptObject* host, int32_t value) {
    if (host) host->SetInt("bvAffectsSingleLayerOnly", value, 0);
}

// Runs as the host's "@@Dispose@@" method, so self is the host, cast back to its real type. It
// searches the prototype chain for "cleanup", as the step call does for "step".
void OnEffectHostDispose(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    result = RValue_Undefined();
    CallMember(reinterpret_cast<ScriptObject*>(self), "cleanup", 0, nullptr, false);
}

// Finds the constructor script by the implementation name and runs it through the built-in that
// makes new objects. Returns null when the name or script is missing or the constructor does not
// yield a struct.
ScriptObject* MakeEffectHost(const EffectInfo* info) {
    if (!info->hasImplName) return nullptr;
    const int32_t script = Script_FindPrefixed(info->implName.c_str());
    if (script < 0) return nullptr;
    int32_t fn = -1;
    if (!Function_Find("@@NewBVLObject@@", &fn)) return nullptr;
    RValue arg = RValue_Int32(script);
    RValue result = RValue_Undefined();
    CInstance* self = g_EffectsManager.managerObject;
    Function_Call(BuiltinFunctionTable[fn].function, BuiltinFunctionTable[fn].argCount, result, self, nullptr, 1, &arg);
    if (RValue_GetKind(&result) != RVK_Struct || !result.obj) {
        RValue_Free(&result);
        return nullptr;
    }
    // On success result is not freed, since its object is what the caller receives.
    ScriptObject* host = result.obj;
    RValue dispose = RValue_Undefined();
    RValue_NewMethod(&dispose);
    static_cast<ScriptMethod*>(dispose.obj)->nativeFunction = OnEffectHostDispose;
    GC_PushContainer(host);
    host->SetValue("@@Dispose@@", &dispose, 0);
    GC_PopContainer();
    RValue_Free(&dispose);
    return host;
}

// Tests layer names, which carry no leading underscore. Callers add one to get the definition
// name: layer "filter_tint" asks for "_filter_tint".
bool NameHasFXPrefix(const char* name) {
    return name && (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "filter_", 7) == 0);
}

}  // namespace

bool FX_CallHostMethod(ScriptObject* host, const char* method, int32_t argc, RValue* args) {
    return CallMember(host, method, argc, args, false);
}

// ---- the manager

void EffectsManager::Init() {
    if (g_EffectsManager.started) return;
    // The old root is removed before the pointer is overwritten, as afterwards it could no longer
    // be found.
    if (g_EffectsManager.managerObject) GCRoots_Remove(g_EffectsManager.managerObject);
    g_EffectsManager.managerObject = new CInstance(0, 0, 0, g_InternalObjectIndex, false);
    GCRoots_Add(g_EffectsManager.managerObject);
    // Must follow the creation of the manager object, which MakeEffectHost passes as self to
    // script constructors.
    CreateLayerFXAll();
    g_EffectsManager.started = true;
}

void EffectsManager::Cleanup() {
    for (uint64_t r = 0; r < RoomList.count; ++r) {
        CRoom* room = RoomList.At(int32_t(r));
        if (!room) continue;
        for (int32_t i = 0; i < room->effectLayerIds.count; ++i)
            if (CLayer* l = Room_FindLayer(room, room->effectLayerIds.items[i])) Layer_SetEffect(l, RValue_Undefined());
        room->effectLayerIds.count = 0;
    }
    if (g_EffectsManager.managerObject) GCRoots_Remove(g_EffectsManager.managerObject);
    g_EffectsManager.managerObject = nullptr;
    TempSurfacePool_FreeAll();
    // Lets a later Init run in full. The definition cache and the frame counter are left as they
    // are.
    g_EffectsManager.started = false;
}

// Returns null when the definition has no kind, its shader or script cannot be found, or the
// constructor fails. The new object is not attached to a layer; that is left to the caller.
FXStruct* EffectsManager::CreateFX(const char* name) {
    if (!name) return nullptr;
    EffectInfo* info = EffectInfo_Get(name);
    ScriptObject* host = nullptr;
    if (info->type == kFXKind_Effect) {
        host = MakeEffectHost(info);
    } else if (info->type == kFXKind_Filter) {
        const int32_t shader = Shader_Find(info->implName.c_str());
        if (shader < 0) return nullptr;
        host = new FilterHost(shader, info);
    }
    if (!host) return nullptr;
    auto* fx = new FXStruct();
    fx->info = info;
    fx->SetHost(host);
    for (const EffectParamInfo& p : info->params) {
        // Parameters without a name or defaults are skipped, so such a property exists only if the
        // host itself makes it.
        if (!p.hasName || !p.hasDefaults) continue;
        SetTyped(host, p.name.c_str(), int32_t(p.defaults.size()), [&](int32_t k) {
            const EffectParamValue& d = p.defaults[size_t(k)];
            return TypedValue(p.type, d.f, d.i, d.hasText ? d.text.c_str() : nullptr);
        });
    }
    SetSingleLayer(host, 0);
    return fx;
}

// A layer's effect description comes first and never falls back to the layer's name, even when its
// effect cannot be made. Only a layer without a description is tried by name, and only while its
// effect is undefined.
void EffectsManager::CreateFXForLayer(CRoom* room, CLayer* layer) {
    if (!room || !layer) return;
    if (const LayerEffectDesc* desc = layer->effectDesc) {
        FXStruct* fx = CreateFX(desc->typeName);
        if (!fx) return;
        RValue v = RValue_Undefined();
        RValue_SetObject(&v, fx);
        Layer_SetEffect(layer, v);
        RValue_Free(&v);
        // Step and DispatchRoomEvent find layers only through this list, so an effect whose layer
        // is not added would get no calls from them.
        Room_AddEffectLayer(room, layer->id);
        // Runs after CreateFX has set the definition's defaults, so values stored with the layer
        // replace them.
        for (int32_t i = 0; i < desc->paramArrayLength; ++i) {
            const LayerEffectParam& p = desc->params[i];
            if (!fx->host || !p.name || !p.values || p.valueCount <= 0) continue;
            const uint32_t type = uint32_t(p.valueKind);
            SetTyped(fx->host, p.name, p.valueCount < 2 ? 1 : p.valueCount, [&](int32_t k) {
                // The stored array's element size depends on the kind: 4 bytes for floats and
                // ints, one byte for bools, a pointer for sampler names. Reading with the wrong
                // type would step through it at the wrong stride.
                switch (type) {
                    case kEffectParam_Float: return TypedValue(type, static_cast<const float*>(p.values)[k], 0, nullptr);
                    case kEffectParam_Int: return TypedValue(type, 0, static_cast<const int32_t*>(p.values)[k], nullptr);
                    case kEffectParam_Bool: return TypedValue(type, 0, static_cast<const uint8_t*>(p.values)[k], nullptr);
                    case kEffectParam_Sampler: return TypedValue(type, 0, 0, static_cast<char* const*>(p.values)[k]);
                    default: return RValue_Undefined();
                }
            });
        }
        SetSingleLayer(fx->host, desc->affectsSingleLayer ? 1 : 0);
        return;
    }
    if (NameHasFXPrefix(layer->name) && RValue_GetKind(&layer->effect) == RVK_Undefined) {
        const std::string name = std::string("_") + layer->name;
        FXStruct* fx = CreateFX(name.c_str());
        if (!fx) return;
        RValue v = RValue_Undefined();
        RValue_SetObject(&v, fx);
        Layer_SetEffect(layer, v);
        RValue_Free(&v);
        Room_AddEffectLayer(room, layer->id);
        SetSingleLayer(fx->host, 0);
    }
}

void EffectsManager::CreateLayerFXAll() {
    for (uint64_t r = 0; r < RoomList.count; ++r) {
        CRoom* room = RoomList.At(int32_t(r));
        if (!room) continue;
        for (CLayer* l = room->layers.head; l; l = l->next) {
            if (l->effectDesc) {
                CreateFXForLayer(room, l);
            } else if (NameHasFXPrefix(l->name)) {
                // Caches the definition even when the layer already has an effect, a case in which
                // CreateFXForLayer makes nothing.
                EffectInfo_Get((std::string("_") + l->name).c_str());
                CreateFXForLayer(room, l);
            }
        }
    }
}

void EffectsManager::Step() {
    CRoom* room = Room_Current();
    // Without a current room the frame counter stands still and the pool is not trimmed.
    if (!room) return;
    RoomIdArray& ids = room->effectLayerIds;
    for (int32_t i = 0; i < ids.count; ++i) {
        if (Room_FindLayer(room, ids.items[i])) continue;
        // A destroyed layer leaves the list, in order, so that a game making and destroying layers with effects
        // every frame does not grow it.
        std::memmove(ids.items + i, ids.items + i + 1, size_t(ids.count - i - 1) * sizeof(int32_t));
        --ids.count;
        // The next id has moved into this index and must be examined too: with 5, 7, 9 and layer 7
        // gone, 9 moves to index 1, and stepping back makes the next pass look there.
        --i;
    }
    // A step that clears its own layer's effect moves the list's last layer into its place: the steps walk a copy.
    std::vector<int32_t>& calling = g_EffectsManager.calling;
    // The vector belongs to the manager so that its storage is reused from frame to frame instead
    // of being allocated for every step.
    calling.assign(ids.items, ids.items + ids.count);
    for (const int32_t id : calling) {
        CLayer* l = Room_FindLayer(room, id);
        // A step earlier in this walk may have destroyed the layer, and the copied id then finds
        // nothing.
        if (!l) continue;
        // A requested change takes effect here, once per step, and before the visibility test, so
        // hidden layers pick it up as well.
        l->effectEnabled = l->effectEnabledRequested;
        if (!l->visible || !l->effectEnabledRequested) continue;
        FXStruct* fx = FX_FromValue(&l->effect);
        if (!fx) continue;
        // One FX object may be set on several layers; the first visible, enabled one steps it and
        // the others skip it for this frame.
        if (fx->lastSteppedFrame == int32_t(g_EffectsManager.frameCounter)) continue;
        if (fx->host && fx->host->properties) CallMember(fx->host, "step", 0, nullptr, false);
        fx->lastSteppedFrame = int32_t(g_EffectsManager.frameCounter);
    }
    TempSurfacePool_Maintain();
    g_EffectsManager.frameCounter++;
}

void EffectsManager::DispatchRoomEvent(const char* methodName) {
    CRoom* room = Room_Current();
    if (!room) return;
    // A copy, as for the steps (room events are rare: it need not be kept).
    const RoomIdArray& ids = room->effectLayerIds;
    const std::vector<int32_t> calling(ids.items, ids.items + ids.count);
    for (const int32_t id : calling) {
        CLayer* l = Room_FindLayer(room, id);
        FXStruct* fx = l ? FX_FromValue(&l->effect) : nullptr;
        // Looks only at the host's own members, not its prototypes, unlike the step call. Hidden
        // and disabled layers are called too, and an FX object shared by two listed layers is
        // called twice.
        if (fx && fx->host) CallMember(fx->host, methodName, 0, nullptr, true);
    }
}

// ---- parameters

namespace {
// The definition decides which names are parameters. Other properties of the host cannot be
// reached through the two functions below.
bool HasParam(const FXStruct* fx, const char* name) {
    if (!fx || !fx->host || !fx->info || fx->info->params.empty() || !name) return false;
    for (const EffectParamInfo& p : fx->info->params)
        if (p.hasName && p.name == name) return true;
    return false;
}
}  // namespace

// Returns the host's own slot, so writing through it changes the effect. A declared parameter that
// was never given a value gets its property added here.
RValue* FXStruct_GetParameter(FXStruct* fx, const char* name) {
    if (!HasParam(fx, name)) return nullptr;
    const int32_t id = Variable_GetId(name);
    return id >= 0 ? fx->host->GetOrAddProperty(id) : nullptr;
}

// Returns false for a name the definition does not declare. The value is handed on as given, with
// no conversion here to the parameter's declared type.
bool FXStruct_SetParameter(FXStruct* fx, const char* name, const RValue* value) {
    if (!value || !HasParam(fx, name)) return false;
    GC_PushContainer(fx->host);
    RValue* slot = fx->host->SetValue(name, value, 0);
    GC_PopContainer();
    return slot != nullptr;
}

// ---- the temporary-surface pool

int32_t TempSurfacePool_Acquire(int32_t width, int32_t height) {
    for (TempSurfaceEntry* e : g_EffectsManager.pool) {
        if (e && !e->inUse && e->width == width && e->height == height && GR_Surface_Exists(e->surface)) {
            e->inUse = 1;
            return e->surface;
        }
    }
    const int32_t surface = GR_Surface_Create(width, height, -1, kTexFormat_RGBA8);
    auto* e = new TempSurfaceEntry{width, height, surface, 0xFFFFFFFFu, 1};
    g_EffectsManager.pool.push_back(e);
    return surface;
}

void TempSurfacePool_Release(int32_t surface) {
    bool released = false;
    for (TempSurfaceEntry* e : g_EffectsManager.pool) {
        if (e && e->surface == surface && e->inUse) {
            e->inUse = 0;
            // Only marks the entry as free; the surface lives on for reuse, and this frame number
            // tells TempSurfacePool_Maintain how long it has been idle.
            e->lastReleased = g_EffectsManager.frameCounter;
            released = true;
        }
    }
    if (!released) g_DebugConsole.Output("Temporary surface %d released while not in use\n", surface);
}

namespace {
void FreeEntry(TempSurfaceEntry* e) {
    if (!e) return;
    // Drawing still waiting in the batch may use this surface, so it is sent out before the
    // surface goes.
    GR_Batch_Flush();
    // The application surface is never freed from here; in that case only the pool entry is
    // deleted.
    if (e->surface != g_AppSurfaceState.id && GR_Surface_Exists(e->surface)) {
        GR_Surface_Free(e->surface);
        GR_Surface_Remove(e->surface);
    }
    delete e;
}
}  // namespace

void TempSurfacePool_Maintain() {
    auto& pool = g_EffectsManager.pool;
    for (size_t i = 0; i < pool.size();) {
        TempSurfaceEntry* e = pool[i];
        // An idle surface outlasts the frame after its release: released at frame 10, it is kept
        // by the checks at 10 and 11 and dropped at 12. An entry whose surface no longer exists is
        // dropped even while marked in use.
        const bool drop = !e || (!e->inUse && int32_t(g_EffectsManager.frameCounter - e->lastReleased) > 1) ||
                          !GR_Surface_Exists(e->surface);
        if (!drop) {
            ++i;
            continue;
        }
        FreeEntry(e);
        // The last entry fills the gap, and i is not advanced, so the moved entry is checked next.
        // The pool's order carries no meaning.
        pool[i] = pool.back();
        pool.pop_back();
    }
}

// Also frees entries still marked in use, so no acquired surface id may be used afterwards.
void TempSurfacePool_FreeAll() {
    for (TempSurfaceEntry* e : g_EffectsManager.pool) FreeEntry(e);
    g_EffectsManager.pool.clear();
}

// ---- hooks

namespace {
void RoomStarted() { EffectsManager::DispatchRoomEvent("room_start"); }
void RoomEnding() { EffectsManager::DispatchRoomEvent("room_end"); }
// Passes the layer's id as the single argument, so a host shared by several layers can tell which
// one is meant. As with room events, only the host's own members are considered.
void CallLayerMethod(CLayer* layer, const RValue* effect, const char* method) {
    FXStruct* fx = FX_FromValue(effect);
    if (!fx || !fx->host) return;
    RValue arg = RValue_Int32(layer->id);
    CallMember(fx->host, method, 1, &arg, true);
}
}  // namespace

// Has to run before the game file's chunks are dispatched, or the FEDS reader would not be
// registered in time to fill the definition cache.
void EffectsManager_InstallHooks() {
    EffectInfo_RegisterChunk();
    g_RoomParticleHooks.fxRoomStarted = RoomStarted;
    g_RoomParticleHooks.fxRoomEnding = RoomEnding;
    g_RoomParticleHooks.fxLayerMethod = CallLayerMethod;
}
