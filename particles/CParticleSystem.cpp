/*
 * Keeps the table of particle systems and the emitters they own, and ties a system to an element
 * on a layer of the current room. The tie runs both ways: the element holds systemId and the
 * system holds elementId, with -1 meaning none. A new system takes the lowest empty slot, and
 * later calls look it up by that index, giving up when the slot is empty. A depth change is only
 * queued; ParticleSystem_ApplyDepthChanges moves the element later. At a room change
 * ParticleSystem_RoomEnd has to run before ParticleSystem_RoomStart, since it detaches the
 * persistent systems that the start places again.
 */
#include "particles/CParticleSystem.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/MemoryManager.h"
#include "particles/CParticleType.h"
#include "particles/ParticleEffects.h"
#include "rooms/CRoom.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"

ParticleHooks g_ParticleHooks;
ParticleSystemTable g_ParticleSystems;
// Goes up in ParticleSystem_AddEmitter and down once per emitter: in ParticleEmitter_Destroy, or
// in ParticleSystem_DestroyEmitters for those still in use.
int32_t g_ParticleEmittersInUse = 0;

namespace {

// Systems whose depth changed, moved to a layer of their depth by the next active-list update.
std::vector<int32_t> s_depthChanges;
// The name of the room layer each persistent system was on, between room end and room start.
std::vector<char*> s_keptLayerNames;
// Starts at 1, so a serial of 0 matches no system that was handed one.
uint64_t s_nextSerial = 1;

// No constructor runs, so this suits only types for which all-zero bytes are a valid start.
template <typename T> T* AllocZeroed() {
    return static_cast<T*>(MemoryManager::Alloc(sizeof(T), __FILE__, __LINE__, true));
}

// Leaves elementId, serial and destroyAtRoomEnd alone: a cleared system keeps its place in the
// room, its identity and its persistence.
void ResetSystemFields(CParticleSystem* ps) {
    ps->assetIndex = -1;
    ps->oldtonew = 1;
    ps->depth = 0;
    ps->x = ps->y = 0;
    ps->automaticUpdate = 1;
    ps->automaticDraw = 1;
    ps->colour = 0xFFFFFF;
    ps->alpha = 1;
    ps->angle = 0;
    ps->global_space = 0;
    Matrix_Identity(&ps->transform);
}

CLayerParticleSystemElement* NewElement(int32_t system) {
    CLayerParticleSystemElement* e = LayerElementPool_AllocParticleSystem();
    if (e) e->systemId = system;
    return e;
}

} // namespace

double Particle_GameSpeed() { return g_ParticleHooks.gameSpeed ? g_ParticleHooks.gameSpeed() : 30.0; }
double Particle_MeasuredFps() { return g_ParticleHooks.measuredFps ? g_ParticleHooks.measuredFps() : Particle_GameSpeed(); }

// Makes and places an element that has no system yet; passing it to ParticleSystem_Create binds
// the two. A layerId of -1 means depth 0 and needs a current room. An element that can't be placed
// goes back to the pool and the result is null.
CLayerParticleSystemElement* ParticleSystem_GetLayerElement(int32_t layerId) {
    CRoom* current = Room_Current();
    if (layerId == -1) {
        if (!current) return nullptr;
        CLayerParticleSystemElement* e = LayerElementPool_AllocParticleSystem();
        if (Layer_AddElementAtDepth(0, e) == -1) {
            LayerElementPool_Free(e);
            return nullptr;
        }
        return e;
    }
    CRoom* target = Layer_GetTargetRoom();
    CLayer* layer = Room_FindLayer(target, layerId);
    if (!layer) return nullptr;
    CLayerParticleSystemElement* e = LayerElementPool_AllocParticleSystem();
    if (target == current) {
        if (Layer_AddElement(current, layer, e, true) == -1) {
            LayerElementPool_Free(e);
            return nullptr;
        }
        return e;
    }
    // The layer was found, but in a target room that is not the current one, so the element is
    // placed by depth 0 instead of on that layer.
    if (Layer_AddElementAtDepth(0, e) == -1) {
        LayerElementPool_Free(e);
        return nullptr;
    }
    return e;
}

int32_t ParticleSystem_Create(int32_t layerId, bool persistent, CLayerParticleSystemElement* element) {
    // With slots 0, 1 and 3 taken, the search stops at 2 and the table does not grow; only a full
    // table gets one more slot. Indices are therefore reused, and the serial tells an old system
    // from its successor.
    int32_t index = 0;
    while (index < g_ParticleSystems.count && g_ParticleSystems.items[index]) ++index;
    if (index == g_ParticleSystems.count) {
        auto* grown = static_cast<CParticleSystem**>(MemoryManager::Realloc(
            g_ParticleSystems.items, uint64_t(g_ParticleSystems.count + 1) * sizeof(CParticleSystem*)));
        if (!grown) return -1;
        g_ParticleSystems.items = grown;
        // The count rises only once the larger array is in place, and the new slot is null until
        // the system exists, so a failed allocation below leaves an ordinary empty slot.
        g_ParticleSystems.items[g_ParticleSystems.count++] = nullptr;
    }
    CParticleSystem* ps = AllocZeroed<CParticleSystem>();
    if (!ps) return -1;
    g_ParticleSystems.items[index] = ps;
    ps->serial = s_nextSerial++;
    ps->elementId = -1;
    // Clear frees emitters before it resets fields, so it relies on the zeroed allocation: no
    // emitter array and a count of 0. It also sets depth to 0, which is why the layer's depth is
    // copied only afterwards.
    ParticleSystem_Clear(index, false);
    if (element) {
        element->systemId = index;
        ps->elementId = element->id;
    }
    ps->destroyAtRoomEnd = !persistent;
    if (layerId != -1 && element && element->layer) ps->depth = float(element->layer->depth);
    return index;
}

// Empties the emitters but keeps them, with their settings and slots. The loop runs to
// particleCapacity, not particleCount, so particles held in entries past the live ones are freed
// too.
void ParticleSystem_ClearParticles(int32_t index) {
    CParticleSystem* ps = ParticleSystem_Get(index);
    if (!ps) return;
    for (int32_t i = 0; i < ps->emitterCount; ++i) {
        CParticleEmitter* e = ps->emitters[i];
        if (!e) continue;
        for (int32_t k = 0; k < e->particleCapacity; ++k) MemoryManager::Free(e->particles[k]);
        MemoryManager::Free(e->particles);
        e->particles = nullptr;
        e->particleCapacity = 0;
        e->particleCount = 0;
    }
}

// Frees each emitter's pointer array but not the particles it points to, so
// ParticleSystem_ClearParticles has to come first, as in ParticleSystem_Clear.
void ParticleSystem_DestroyEmitters(int32_t index) {
    CParticleSystem* ps = ParticleSystem_Get(index);
    if (!ps) return;
    for (int32_t i = 0; i < ps->emitterCount; ++i) {
        CParticleEmitter* e = ps->emitters[i];
        if (!e) continue;
        // A dying emitter was already taken off the count by ParticleEmitter_Destroy, so only
        // those still in use are subtracted here.
        if (e->inUse) --g_ParticleEmittersInUse;
        MemoryManager::Free(e->particles);
        MemoryManager::Free(e);
    }
    MemoryManager::Free(ps->emitters);
    ps->emitters = nullptr;
    ps->emitterCapacity = ps->emitterCount = 0;
}

void ParticleSystem_Clear(int32_t index, bool moveToDepthZero) {
    CParticleSystem* ps = ParticleSystem_Get(index);
    if (!ps) return;
    ParticleSystem_ClearParticles(index);
    ParticleSystem_DestroyEmitters(index);
    ResetSystemFields(ps);
    if (!moveToDepthZero) return;
    CRoom* room = Room_Current();
    CLayer* layer = nullptr;
    // An element already on a layer of depth 0 stays where it is; otherwise it is removed and a
    // new one is made at that depth.
    if (Room_FindElement(room, ps->elementId, &layer) && layer && layer->depth == 0) return;
    Room_RemoveElement(room, ps->elementId, true, false);
    CLayerParticleSystemElement* e = NewElement(index);
    const int32_t id = Layer_AddElementAtDepth(0, e);
    if (id == -1 && e) LayerElementPool_Free(e);
    ps->elementId = id;
}

void ParticleSystem_Destroy(int32_t index) {
    CParticleSystem* ps = ParticleSystem_Get(index);
    if (!ps) return;
    // Without the move to depth zero, since the element is about to be removed anyway.
    // ParticleSystem_RoomEnd sets elementId to -1 beforehand when the element has to outlive the
    // system.
    ParticleSystem_Clear(index, false);
    if (ps->elementId != -1) Room_RemoveElement(Room_Current(), ps->elementId, true, false);
    // A depth change it asked for would otherwise move the next system made in its slot.
    s_depthChanges.erase(std::remove(s_depthChanges.begin(), s_depthChanges.end(), index), s_depthChanges.end());
    MemoryManager::Free(ps);
    g_ParticleSystems.items[index] = nullptr;
}

void ParticleSystem_FreeAll() {
    for (int32_t i = 0; i < g_ParticleSystems.count; ++i) ParticleSystem_Destroy(i);
    MemoryManager::Free(g_ParticleSystems.items);
    g_ParticleSystems.items = nullptr;
    g_ParticleSystems.count = 0;
    s_depthChanges.clear();
    // The effect systems' indices would otherwise name whatever system takes their slots next.
    Effect_ForgetSystems();
}

void ParticleSystem_SetLayer(int32_t index, int32_t layerId) {
    CParticleSystem* ps = ParticleSystem_Get(index);
    if (!ps) return;
    CRoom* current = Room_Current();
    Room_RemoveElement(current, ps->elementId, true, false);
    CLayerParticleSystemElement* e = NewElement(index);
    CLayer* layer = Room_FindLayer(Layer_GetTargetRoom(), layerId);
    if (!layer || Layer_GetTargetRoom() != current || !current) {
        // On no layer until part_system_layer or part_system_depth places it again.
        LayerElementPool_Free(e);
        return;
    }
    e->id = NextElementId++;
    Layer_InsertElement(current, layer, e, false);
    Layer_InitElement(current, layer, e);
    ps->elementId = e->id;
    // Takes over the layer's depth, so that a later placement by depth, such as in
    // ParticleSystem_RoomStart, starts from this layer and not from the old value.
    ps->depth = float(layer->depth);
    // Since -1 stands for no element, an element that ended up with that id is replaced by one
    // placed by depth.
    if (ps->elementId == -1) {
        Room_RemoveElement(current, e->id, true, false);
        CLayerParticleSystemElement* d = NewElement(index);
        ps->elementId = Layer_AddElementAtDepth(Particle_TruncToInt32(ps->depth), d);
        if (ps->elementId == -1) LayerElementPool_Free(d);
    }
}

void ParticleSystem_SetDepth(int32_t index, float depth) {
    CParticleSystem* ps = ParticleSystem_Get(index);
    if (!ps) return;
    // Stored before the queue is searched, so the last value wins: depth 5 and then -20 before the
    // next update queue the system once and move it to -20.
    ps->depth = depth;
    for (int32_t queued : s_depthChanges)
        if (queued == index) return;
    if (s_depthChanges.capacity() == 0) s_depthChanges.reserve(32);
    s_depthChanges.push_back(index);
}

void ParticleSystem_ApplyDepthChanges() {
    CRoom* room = Room_Current();
    for (int32_t index : s_depthChanges) {
        CParticleSystem* ps = ParticleSystem_Get(index);
        if (!ps) continue;
        Room_RemoveElement(room, ps->elementId, true, false);
        CLayerParticleSystemElement* e = NewElement(index);
        // The layer depth is a whole number, so the fraction is cut toward zero: -3.7 gives -3.
        // The system itself keeps -3.7.
        ps->elementId = Layer_AddElementAtDepth(Particle_TruncToInt32(ps->depth), e);
        if (ps->elementId == -1 && e) LayerElementPool_Free(e);
    }
    s_depthChanges.clear();
}

int32_t ParticleSystem_DepthChangeCount() { return int32_t(s_depthChanges.size()); }

int32_t ParticleSystem_AddEmitter(int32_t index) {
    CParticleSystem* ps = ParticleSystem_Get(index);
    if (!ps) return -1;
    // A dying emitter that has no particles left is free: only an update of its system would otherwise find it
    // so, and a system the game never updates would grow by a slot for every emitter made and destroyed.
    int32_t slot = 0;
    while (slot < ps->emitterCount) {
        const CParticleEmitter* e = ps->emitters[slot];
        if (!e->inUse && (!e->dying || e->particleCount == 0)) break;
        ++slot;
    }
    if (slot == ps->emitterCount) {
        auto* grown = static_cast<CParticleEmitter**>(
            MemoryManager::Realloc(ps->emitters, uint64_t(ps->emitterCount + 1) * sizeof(CParticleEmitter*)));
        if (!grown) return -1;
        ps->emitters = grown;
        ps->emitters[slot] = AllocZeroed<CParticleEmitter>();
        if (!ps->emitters[slot]) return -1;
        ps->emitterCount = ps->emitterCapacity = slot + 1;
    }
    // Has to be set before the reset, which ignores an emitter that is not in use. The reset does
    // not touch the particle array, so a reused slot keeps the storage it had.
    ps->emitters[slot]->inUse = 1;
    ParticleEmitter_Reset(index, slot);
    ++g_ParticleEmittersInUse;
    return slot;
}

void ParticleEmitter_Reset(int32_t system, int32_t emitter) {
    CParticleEmitter* e = ParticleSystem_GetEmitter(ParticleSystem_Get(system), emitter);
    if (!e || !e->inUse) return;
    e->dying = 0;
    e->name = nullptr;
    e->enabled = 1;
    e->mode = -1;
    e->number = 0;
    e->relative = 0;
    e->delay_min = e->delay_max = e->delayRemaining = 0;
    e->delay_unit = kTimeUnit_Frames;
    e->interval_min = e->interval_max = e->intervalRemaining = 0;
    e->interval_unit = kTimeUnit_Frames;
    e->xmin = e->xmax = e->ymin = e->ymax = 0;
    e->distribution = kDistribution_Linear;
    e->shape = kEmitterShape_Rectangle;
    e->particleType = 0;
}

// Only marks the emitter. One with 12 particles keeps its slot and its particles until
// particleCount reaches 0, and then ParticleSystem_AddEmitter may take the slot. A second call
// does nothing, so the count drops once.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
    CParticleEmitter* e = ParticleSystem_GetEmitter(ParticleSystem_Get(system), emitter);
    if (!e || !e->inUse) return;
    e->inUse = 0;
    e->dying = 1;
    --g_ParticleEmittersInUse;
}

// Counts the particles of dying emitters as well, as these still sit in their slots.
int32_t ParticleSystem_ParticleCount(int32_t index) {
    CParticleSystem* ps = ParticleSystem_Get(index);
    if (!ps) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < ps->emitterCount; ++i)
        if (ps->emitters[i]) n += ps->emitters[i]->particleCount;
    return n;
}

// ---- rooms ----

void ParticleSystem_RoomEnd() {
    CRoom* room = Room_Current();
    for (char* name : s_keptLayerNames) MemoryManager::Free(name);
    // One entry per slot, so a name is found again by the system's index. Names left from an
    // earlier room end are freed first, because assign drops the pointers.
    s_keptLayerNames.assign(size_t(g_ParticleSystems.count), nullptr);
    for (int32_t i = 0; i < g_ParticleSystems.count; ++i) {
        CParticleSystem* ps = g_ParticleSystems.items[i];
        if (!ps) continue;
        CLayer* layer = nullptr;
        CLayerElement* element = Room_FindElement(room, ps->elementId, &layer);
        if (ps->destroyAtRoomEnd) {
            if (element && layer && !layer->dynamic) {
                // The element stays on the room's own layer, so that it makes a new system next time.
                static_cast<CLayerParticleSystemElement*>(element)->systemId = -1;
                // Cuts the tie before the destroy, which would otherwise remove the element from
                // the room.
                ps->elementId = -1;
            }
            ParticleSystem_Destroy(i);
            continue;
        }
        // Only names of the room's own layers are kept. A system on a dynamic or unnamed layer is
        // placed by its depth at the next start.
        if (element && layer && !layer->dynamic && layer->name) {
            const size_t n = std::strlen(layer->name) + 1;
            char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
            if (copy) std::memcpy(copy, layer->name, n);
            s_keptLayerNames[size_t(i)] = copy;
        }
        Room_RemoveElement(room, ps->elementId, true, false);
        // This is the mark by which ParticleSystem_RoomStart picks the systems it has to place.
        ps->elementId = -1;
    }
}

void ParticleSystem_RoomStart() {
    CRoom* room = Room_Current();
    // Systems made since the room end have slots past the end of the list; they get a null name
    // and so go by depth.
    if (s_keptLayerNames.size() < size_t(g_ParticleSystems.count))
        s_keptLayerNames.resize(size_t(g_ParticleSystems.count), nullptr);
    for (int32_t i = 0; i < g_ParticleSystems.count; ++i) {
        CParticleSystem* ps = g_ParticleSystems.items[i];
        if (!ps || ps->elementId != -1) continue;
        CLayer* layer = nullptr;
        if (const char* name = s_keptLayerNames[size_t(i)]; name && room) {
            for (CLayer* l = room->layers.head; l; l = l->next)
                if (l->name && strcasecmp(l->name, name) == 0) {
                    layer = l;
                    break;
                }
            // The new room has no layer of that name, ignoring case, so one is made at the
            // system's depth. A second system with the same kept name then finds this layer in the
            // search above.
            if (!layer) layer = Room_CreateLayer(room, Particle_TruncToInt32(ps->depth), name, kLayerType_Room);
        }
        CLayerParticleSystemElement* e = NewElement(i);
        if (layer) {
            e->id = NextElementId++;
            Layer_InsertElement(room, layer, e, false);
            Layer_InitElement(room, layer, e);
            ps->elementId = e->id;
        }
        // Reached with -1 when no name was kept, or when the element got no usable id on the
        // layer.
        if (ps->elementId == -1) {
            ps->elementId = Layer_AddElementAtDepth(Particle_TruncToInt32(ps->depth), e);
            if (ps->elementId == -1 && e) LayerElementPool_Free(e);
        }
    }
    for (char* name : s_keptLayerNames) MemoryManager::Free(name);
    s_keptLayerNames.clear();
}
