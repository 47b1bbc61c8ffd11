/*
 * Turns the particle chunks of the game data into two global tables of templates, and makes live
 * systems and one-off bursts from them. The registered chunk readers do the loading: an emitter
 * record fills a slot of one table and creates its own particle type, while a system record goes
 * into the other table and refers to emitters by index. Those indices are looked up when a system
 * is created or burst, not while it is read, so the two chunks may arrive in either order. An
 * index that leads to no emitter is skipped at that point.
 */
#include "particles/ParticleAssets.h"

#include <bit>
#include <cstring>
#include <vector>

#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "particles/CParticleSystem.h"
#include "particles/CParticleType.h"
#include "particles/ParticleSystem.h"
#include "rooms/RoomDraw.h"
#include "rooms/RoomParticles.h"
#include "rooms/layers/CLayer.h"

ParticleAssetTables g_ParticleAssets;

namespace {

// The four bytes are reinterpreted, not converted: the word 0x3F800000 reads as 1.0f.
float F32(const uint8_t* p) { return std::bit_cast<float>(GameData_U32(p)); }
int32_t I32(const uint8_t* p) { return int32_t(GameData_U32(p)); }

// The copy belongs to the caller and goes back through MemoryManager::Free. Null comes out both
// for null text and for a failed allocation.
char* CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// The list at the head of PSEM and PSYS: a word not read, the count, then count file offsets.
bool ReadList(const ChunkView& c, const char* tag, uint32_t* count) {
    // This test must come first: the subtraction of 8 below is unsigned and would wrap for a
    // shorter chunk.
    if (c.size < 8) {
        GameData_Fail("%s: chunk of %u bytes holds no record list", tag, c.size);
        return false;
    }
    *count = GameData_U32(c.data + 4);
    // The product is widened to 64 bits because a count of 0x40000001 times 4 would wrap to 4 and
    // pass. A chunk of 20 bytes has room for (20 - 8) / 4 = 3 offsets.
    if (uint64_t(*count) * 4 > c.size - 8) {
        GameData_Fail("%s: count %u larger than the chunk", tag, *count);
        return false;
    }
    return true;
}

// Makes two objects from one record: a particle type from bytes 72 to 235 and an emitter from the
// bytes before them, joined by the type's index. The caller must already have checked that the
// whole record lies in the file.
CParticleEmitter* ReadEmitterRecord(const uint8_t* r) {
    const char* name = nullptr;
    if (!GameData_Name(GameData_U32(r), &name, "PSEM emitter name")) return nullptr;
    const int32_t typeIndex = ParticleType_Create();
    CParticleType* t = ParticleType_Get(typeIndex);
    if (!t) return nullptr;
    t->sprite = I32(r + 72);
    t->shape = I32(r + 76);
    t->frame = Particle_TruncToInt32(F32(r + 80));
    t->animate = GameData_U32(r + 84) != 0;
    t->stretch = GameData_U32(r + 88) != 0;
    t->random = GameData_U32(r + 92) != 0;
    t->color_mode = kParticleColour_Three;
    for (int k = 0; k < 3; ++k) t->colour[k] = GameData_U32(r + 96 + 4 * k);
    // The top byte of a colour word is its alpha: 0x80FFFFFF gives 128 / 255, about 0.5. The
    // colour field keeps the whole word.
    t->alpha1 = float(t->colour[0] >> 24) / 255.0f;
    t->alpha2 = float(t->colour[1] >> 24) / 255.0f;
    t->alpha3 = float(t->colour[2] >> 24) / 255.0f;
    t->additive = GameData_U32(r + 108) != 0;
    t->life_min = Particle_TruncToInt32(F32(r + 112));
    t->life_max = Particle_TruncToInt32(F32(r + 116));
    t->xscale = F32(r + 120);
    t->yscale = F32(r + 124);
    // The order of these pointers is the order of the floats in the record, from byte 128 to 159.
    // Swapping two of them would load values into the wrong fields without any error.
    float* sizes[8] = {&t->size_xmin, &t->size_xmax, &t->size_ymin, &t->size_ymax,
                       &t->size_xincr, &t->size_yincr, &t->size_xwiggle, &t->size_ywiggle};
    for (int k = 0; k < 8; ++k) *sizes[k] = F32(r + 128 + 4 * k);
    // Fourteen floats follow at bytes 160 to 215, again in record order, and end just before
    // ang_relative at 216.
    float* motion[14] = {&t->speed_min, &t->speed_max, &t->speed_incr, &t->speed_wiggle, &t->grav_amount,
                         &t->grav_dir,  &t->dir_min,   &t->dir_max,    &t->dir_incr,     &t->dir_wiggle,
                         &t->ang_min,   &t->ang_max,   &t->ang_incr,   &t->ang_wiggle};
    for (int k = 0; k < 14; ++k) *motion[k] = F32(r + 160 + 4 * k);
    t->ang_relative = GameData_U32(r + 216) != 0;
    t->death_type = I32(r + 220);
    t->death_number = I32(r + 224);
    t->step_type = I32(r + 228);
    t->step_number = I32(r + 232);

    auto* e = static_cast<CParticleEmitter*>(MemoryManager::Alloc(sizeof(CParticleEmitter), __FILE__, __LINE__, true));
    if (!e) return nullptr;
    // A record without a name gets the empty name.
    e->name = CopyText(name ? name : "");
    e->enabled = GameData_U32(r + 4) != 0;
    e->mode = I32(r + 8);
    e->number = F32(r + 12);
    e->relative = GameData_U32(r + 16) != 0;
    e->delay_min = F32(r + 20);
    e->delay_max = F32(r + 24);
    e->delay_unit = I32(r + 28);
    e->interval_min = F32(r + 32);
    e->interval_max = F32(r + 36);
    e->interval_unit = I32(r + 40);
    e->distribution = I32(r + 44);
    e->shape = I32(r + 48);
    // The record gives a centre and a size while the emitter keeps edges: a centre of 100 with a
    // width of 40 becomes xmin 80 and xmax 120.
    const float cx = F32(r + 52), cy = F32(r + 56), w = F32(r + 60), h = F32(r + 64);
    e->xmin = cx - w / 2;
    e->xmax = cx + w / 2;
    e->ymin = cy - h / 2;
    e->ymax = cy + h / 2;
    e->particleType = typeIndex;
    return e;
}

// Entries can be null, for a zero offset or for records not reached when a load failed, so each is
// tested. The name is released before the emitter that holds its pointer.
void FreeEmitterTable() {
    for (int32_t i = 0; i < g_ParticleAssets.emitterCount; ++i) {
        if (CParticleEmitter* e = g_ParticleAssets.emitters[i]) {
            MemoryManager::Free(const_cast<char*>(e->name));
            MemoryManager::Free(e);
        }
    }
    MemoryManager::Free(g_ParticleAssets.emitters);
    g_ParticleAssets.emitters = nullptr;
    g_ParticleAssets.emitterCount = 0;
}

// Null is accepted because a zero offset leaves a null slot in the table. The emitters array holds
// indices, so freeing it touches no emitter.
void FreeSystemAsset(ParticleSystemAsset* a) {
    if (!a) return;
    MemoryManager::Free(a->name);
    MemoryManager::Free(a->emitters);
    MemoryManager::Free(a);
}

// The table pointer and count change only after the reallocation has succeeded. On false the asset
// still belongs to the caller, who must free it.
bool AppendSystem(ParticleSystemAsset* asset) {
    auto* grown = static_cast<ParticleSystemAsset**>(MemoryManager::Realloc(
        g_ParticleAssets.systems, uint64_t(g_ParticleAssets.systemCount + 1) * sizeof(ParticleSystemAsset*)));
    if (!grown) return false;
    g_ParticleAssets.systems = grown;
    g_ParticleAssets.systems[g_ParticleAssets.systemCount++] = asset;
    return true;
}

} // namespace

// An emitter's index is its position in the list, and system records refer to it by that number. A
// zero offset therefore leaves a gap instead of moving the later emitters down.
bool ParticleEmitter_LoadChunk(const ChunkView& c) {
    uint32_t count = 0;
    if (!ReadList(c, "PSEM", &count)) return false;
    // A second PSEM chunk replaces the first's table.
    FreeEmitterTable();
    // At least one slot is requested, so an empty list still gets a table and a null result can be
    // treated as a failed allocation.
    g_ParticleAssets.emitters = static_cast<CParticleEmitter**>(
        MemoryManager::Alloc(uint64_t(count ? count : 1) * sizeof(CParticleEmitter*), __FILE__, __LINE__, true));
    if (!g_ParticleAssets.emitters) return false;
    // The count is set before the records are read, so that FreeEmitterTable also releases the
    // emitters already made if a later record fails.
    g_ParticleAssets.emitterCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = GameData_U32(c.data + 8 + 4 * i);
        if (offset == 0) continue;
        if (!GameData_InFile(offset, kPSEMRecordSize)) {
            GameData_Fail("PSEM: emitter %u lies outside the file", i);
            return false;
        }
        g_ParticleAssets.emitters[i] = ReadEmitterRecord(g_GameFile.base + offset);
        if (!g_ParticleAssets.emitters[i]) {
            // A general message is added only if nothing was reported yet, which lets a more exact
            // earlier one stand.
            if (!GameData_Failed()) GameData_Fail("PSEM: emitter %u could not be made", i);
            return false;
        }
    }
    return true;
}

// Takes a single system record: a 24-byte header, then n emitter indices. The caller has checked
// the header, but the length of the list is known only once n is read, so its bounds are checked
// here.
bool ParticleSystem_LoadChunk(const uint8_t* r) {
    const char* name = nullptr;
    if (!GameData_Name(GameData_U32(r), &name, "PSYS system name")) return false;
    const uint32_t n = GameData_U32(r + 20);
    // The bounds check works on file offsets, so the pointer is turned back into one. For a record
    // at offset 1000 with 3 emitters, the 12 bytes from 1024 must lie in the file.
    const uint64_t at = uint64_t(r - g_GameFile.base) + kPSYSRecordHeaderSize;
    if (!GameData_InFile(at, uint64_t(n) * 4)) {
        GameData_Fail("PSYS: %u emitters of system %d lie outside the file", n, g_ParticleAssets.systemCount);
        return false;
    }
    auto* a = static_cast<ParticleSystemAsset*>(MemoryManager::Alloc(sizeof(ParticleSystemAsset), __FILE__, __LINE__, true));
    if (!a) return false;
    a->name = CopyText(name);
    a->xorigin = I32(r + 4);
    a->yorigin = I32(r + 8);
    a->drawOrder = I32(r + 12);
    a->global_space = GameData_U32(r + 16) != 0;
    // The current count is the slot AppendSystem fills next, so index and table position agree.
    a->index = g_ParticleAssets.systemCount;
    a->emitters = static_cast<int32_t*>(MemoryManager::Alloc(uint64_t(n ? n : 1) * 4, __FILE__, __LINE__, true));
    // Once the append succeeds the table owns the asset. Both failures tested here leave it
    // outside the table, so it can be freed directly.
    if (!a->emitters || !AppendSystem(a)) {
        FreeSystemAsset(a);
        return false;
    }
    // An index may lie outside the emitter table: ParticleEmitterAsset_Get then gives null, and
    // both users of the list skip it.
    for (uint32_t k = 0; k < n; ++k) a->emitters[k] = I32(r + kPSYSRecordHeaderSize + 4 * k);
    a->emitterCount = int32_t(n);
    return true;
}

// Systems are appended, so a second PSYS chunk continues the numbering of the first, unlike the
// emitter table, which is replaced.
bool ParticleSystem_LoadChunks(const ChunkView& c) {
    uint32_t count = 0;
    if (!ReadList(c, "PSYS", &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = GameData_U32(c.data + 8 + 4 * i);
        if (offset == 0) {
            // An empty slot keeps the later assets' ids equal to their list positions.
            if (!AppendSystem(nullptr)) return false;
            continue;
        }
        if (!GameData_InFile(offset, kPSYSRecordHeaderSize)) {
            GameData_Fail("PSYS: system %u lies outside the file", i);
            return false;
        }
        if (!ParticleSystem_LoadChunk(g_GameFile.base + offset)) return false;
    }
    return true;
}

void ParticleAssets_RegisterChunks() {
    GameData_RegisterChunk("PSEM", ParticleEmitter_LoadChunk);
    GameData_RegisterChunk("PSYS", ParticleSystem_LoadChunks);
}

// FreeEmitterTable resets its own half of the tables; the assignment at the end also clears the
// systems pointer and count, so a later load starts from nothing.
void ParticleAssets_FreeAll() {
    FreeEmitterTable();
    for (int32_t i = 0; i < g_ParticleAssets.systemCount; ++i) FreeSystemAsset(g_ParticleAssets.systems[i]);
    MemoryManager::Free(g_ParticleAssets.systems);
    g_ParticleAssets = ParticleAssetTables{};
}

// Returns the live system's index, or -1 when the asset, the layer element or the system cannot be
// had. The asset is looked up first, so a bad index creates nothing. Missing source emitters are
// passed over, so the live system can have fewer emitters than the asset lists.
int32_t ParticleSystem_CreateFromAsset(int32_t assetIndex, int32_t layerId, bool persistent,
                                       CLayerParticleSystemElement* element) {
    ParticleSystemAsset* asset = ParticleSystemAsset_Get(assetIndex);
    if (!asset) return -1;
    // Noted before element is filled in from the layer, since afterwards the two cases could not
    // be told apart. With a given element, layerId is ignored and -1 is passed on.
    const bool given = element != nullptr;
    if (!element) element = ParticleSystem_GetLayerElement(layerId);
    if (!element) return -1;
    const int32_t s = ParticleSystem_Create(given ? -1 : layerId, persistent, element);
    CParticleSystem* ps = ParticleSystem_Get(s);
    if (!ps) return -1;
    ps->assetIndex = assetIndex;
    // A draw order of 0 makes ParticleSystem_Draw walk the particles from first to last; other
    // values make it walk backwards.
    ps->oldtonew = asset->drawOrder == 0;
    ps->global_space = asset->global_space;
    // The system's first emitter is made from the asset's last.
    for (int32_t k = asset->emitterCount - 1; k >= 0; --k) {
        const CParticleEmitter* src = ParticleEmitterAsset_Get(asset->emitters[k]);
        if (!src) continue;
        const int32_t ei = ParticleSystem_AddEmitter(s);
        CParticleEmitter* e = ParticleSystem_GetEmitter(ps, ei);
        if (!e) continue;
        // The pointer is shared, not the text, so the name stays valid only as long as the asset
        // does.
        e->name = src->name;
        e->enabled = src->enabled;
        e->mode = src->mode;
        e->number = src->number;
        e->relative = src->relative;
        e->distribution = src->distribution;
        e->shape = src->shape;
        e->xmin = src->xmin;
        e->xmax = src->xmax;
        e->ymin = src->ymin;
        e->ymax = src->ymax;
        e->particleType = src->particleType;
        e->delay_min = src->delay_min;
        e->delay_max = src->delay_max;
        e->delay_unit = src->delay_unit;
        // Comes after the delay fields are copied and before the first emission, which tests
        // delayRemaining.
        ParticleEmitter_ResetDelay(e);
        e->interval_min = src->interval_min;
        e->interval_max = src->interval_max;
        e->interval_unit = src->interval_unit;
        ParticleEmitter_ResetInterval(e);
        // A disabled emitter is fully set up but emits nothing here.
        if (!e->enabled) continue;
        if (e->mode != kEmitterMode_Stream) {
            // Outside stream mode, a delay still running holds back the first emission. A stream
            // is started whatever its delay.
            if (!(e->delayRemaining > 0)) ParticleEmitter_Emit(s, ei, src->particleType, src->number);
        } else {
            ParticleEmitter_Stream(s, ei, src->particleType, src->number);
        }
    }
    return s;
}

// Emits once from the asset's enabled emitters into an existing system, around x and y. The
// system's own usable emitters receive the particles and only the shortfall is added: with two
// usable and an asset of three, one emitter is created.
void ParticleSystem_Burst(int32_t system, float x, float y, int32_t assetIndex) {
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) {
        g_DebugConsole.Output("part_particles_burst :: particle system does not exist!");
        return;
    }
    ParticleSystemAsset* asset = ParticleSystemAsset_Get(assetIndex);
    if (!asset) {
        g_DebugConsole.Output("part_particles_burst :: particle system asset does not exist!");
        return;
    }
    // A free slot (destroyed and emptied) keeps its enabled flag but is never updated or drawn: particles poured
    // into it would neither age nor show, and would pile up with every burst.
    std::vector<int32_t> targets;
    for (int32_t i = 0; i < ps->emitterCount; ++i) {
        const CParticleEmitter* e = ps->emitters[i];
        if (e && e->enabled && (e->inUse || e->dying)) targets.push_back(i);
    }
    // Disabled and missing asset emitters count too, because targets is indexed by list position
    // below.
    while (int32_t(targets.size()) < asset->emitterCount) {
        const int32_t e = ParticleSystem_AddEmitter(system);
        // Emission starts after this loop, so a failed add ends the burst before any particle is
        // made.
        if (e < 0) return;
        targets.push_back(e);
    }
    for (int32_t k = 0; k < asset->emitterCount; ++k) {
        // Runs through the asset's list backwards, as ParticleSystem_CreateFromAsset does: with
        // three emitters, target 0 takes entry 2 and target 2 takes entry 0.
        const CParticleEmitter* src = ParticleEmitterAsset_Get(asset->emitters[asset->emitterCount - 1 - k]);
        if (!src || !src->enabled) continue;
        // The region is passed as corner and size: xmin -20, xmax 20 and x 100 give a start of 80
        // and a width of 40. The source's mode and delay are not consulted.
        ParticleEmitter_EmitRegion(ps, ps->emitters[targets[size_t(k)]], src->xmin + x, src->ymin + y,
                                   src->xmax - src->xmin, src->ymax - src->ymin, src->shape, src->distribution,
                                   src->particleType, src->number);
    }
}

// ---- what rooms ask ----

bool ParticleSystemAsset_Exists(int32_t asset) { return ParticleSystemAsset_Get(asset) != nullptr; }

int32_t ParticleSystem_CreateForElement(int32_t asset, int32_t layerId, CLayerParticleSystemElement* element) {
    return ParticleSystemAsset_Exists(asset) ? ParticleSystem_CreateFromAsset(asset, layerId, false, element) : -1;
}

// Fills the pointers through which room code reaches the particle code, so it must run before
// rooms depend on them.
void ParticleSystem_InstallRoomHooks() {
    g_RoomParticleHooks.roomBegin = ParticleSystem_RoomBegin;
    g_RoomParticleHooks.roomStart = ParticleSystem_RoomStart;
    g_RoomParticleHooks.roomEnd = ParticleSystem_RoomEnd;
    g_RoomParticleHooks.createForElement = ParticleSystem_CreateForElement;
    g_RoomDrawHooks.drawParticleSystem = Layer_DrawParticleSystem;
}
