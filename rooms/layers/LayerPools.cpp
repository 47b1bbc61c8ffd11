/*
 * Keeps unused layer records, element records and legacy tile blocks on free lists, so that taking
 * or returning one is a few pointer writes. An allocation sets the pools up on first use, then
 * takes the head of the matching list, refilling it first when it is empty. A freed record is
 * rebuilt in place to its defaults before it goes back on the list, so a later user starts from a
 * clean state. The kind stored in an element decides which pool takes it back. The counters behind
 * the layer ids live here too, since room loading and run-time creation must not hand out the same
 * id.
 */
#include "rooms/layers/LayerPools.h"

#include "rooms/builtins/LayerBuiltins.h"
#include "rooms/layers/LayerWalk.h"

#include <new>

#include "core/MemoryManager.h"
#include "core/WrappingInt.h"

int32_t NextElementId = 0;
int32_t MaxRoomLayerId = 0;
int32_t LastLayerId = 0;

// With LastLayerId 5 and MaxRoomLayerId 20 this gives 21, then 22 on the next call, because
// LastLayerId has moved past the room ids.
int32_t Layer_NextRuntimeId() {
    // The ids wrap as the 32-bit words they are: room data may hold the largest id.
    LastLayerId = Int32_WrapAdd(LastLayerId > MaxRoomLayerId ? LastLayerId : MaxRoomLayerId, 1);
    return LastLayerId;
}

// The reader of room layers calls this for each layer it links, so that run-time ids start above
// the ids met so far. A smaller id changes nothing.
void Layer_NoteRoomLayerId(int32_t id) {
    if (id > MaxRoomLayerId) MaxRoomLayerId = id;
}

namespace {

// A free list of records of one type linked through their next/prev fields.
template <typename T> struct Pool {
    T* head = nullptr;
    T* tail = nullptr;
    int32_t freeCount = 0;
    // The mode, like the links and counts here, belongs to the pool and not to a record.
    int32_t deleteMode = 3;
    int32_t batch = 32;

    // Goes in at the head, so the record pushed last is the one taken next. It overwrites both
    // links, so the record must not be on another list at that moment.
    void Push(T* r) {
        r->prev = nullptr;
        r->next = head;
        if (head) head->prev = r;
        head = r;
        if (!tail) tail = r;
        freeCount++;
    }
    // An empty pool is refilled with a whole batch first. From a batch of 32, the first call
    // leaves 31 records free and a next batch of 64.
    T* Take() {
        if (freeCount == 0) {
            for (int32_t i = 0; i < batch; i++) {
                void* mem = MemoryManager::AllocChecked(sizeof(T), __FILE__, __LINE__, true);
                // Constructed in place because the memory comes raw from the memory manager;
                // ReleaseAll therefore calls the destructor itself.
                Push(new (mem) T());
            }
            batch *= 2;
        }
        T* r = head;
        head = static_cast<T*>(r->next);
        if (head) head->prev = nullptr;
        else tail = nullptr;
        // The record leaves with null links, so whoever links it next starts from nothing.
        r->next = r->prev = nullptr;
        freeCount--;
        return r;
    }
    // Reaches just the records on the free list; those in use stay as they are. The batch keeps
    // its grown size.
    void ReleaseAll() {
        while (head) {
            T* r = head;
            head = static_cast<T*>(r->next);
            r->~T();
            MemoryManager::Free(r);
        }
        tail = nullptr;
        freeCount = 0;
    }
};

// Set by LayerPools_Init and tested by the allocating functions, so a first allocation works
// without an explicit set-up call.
bool s_ready = false;
Pool<CLayer> s_layers;
Pool<CLayerBackgroundElement> s_backgrounds;
Pool<CLayerInstanceElement> s_instances;
Pool<CLayerOldTilemapElement> s_oldTilemaps;
Pool<CLayerSpriteElement> s_sprites;
Pool<CLayerTilemapElement> s_tilemaps;
Pool<CLayerParticleSystemElement> s_particles;
Pool<CLayerTileElement> s_tiles;
Pool<CLayerSequenceElement> s_sequences;
Pool<CLayerTextElement> s_texts;

// Free blocks are chained through next alone; prev has a meaning only once a block is in a tile
// list.
struct BlockPool {
    LegacyTileBlock* head = nullptr;
    int32_t freeCount = 0;
    int32_t batch = 32;
} s_blocks;

template <typename T> T* TakeElement(Pool<T>& pool, uint32_t kind) {
    if (!s_ready) LayerPools_Init();
    T* e = pool.Take();
    // Written on each take, because LayerElementPool_Free finds the way back to the right pool by
    // this field alone.
    e->kind = kind;
    return e;
}

// Resets a record to the defaults of its kind and pushes it back.
template <typename T> void ResetAndPush(Pool<T>& pool, CLayerElement* e, uint32_t kind) {
    T* r = static_cast<T*>(e);
    // Freed while the old record still stands, since rebuilding it discards the pointer.
    if (r->clipRect) MemoryManager::Free(r->clipRect);
    r->~T();
    new (r) T();
    r->kind = kind;
    pool.Push(r);
}

}  // namespace

void LayerPools_Init() {
    // Running the rest twice would undo the doubling of batches that have already grown.
    if (s_ready) return;
    s_ready = true;
    s_layers.batch = 32;
    s_backgrounds.batch = 32;
    s_instances.batch = 256;
    s_oldTilemaps.batch = 32;
    s_sprites.batch = 64;
    s_tilemaps.batch = 32;
    s_particles.batch = 32;
    s_tiles.batch = 1024;
    s_sequences.batch = 32;
    s_texts.batch = 32;
    s_blocks.batch = 32;
    // Sets every bit except the top one.
    g_TilemapGlobalMask = 0x7fffffff;
}

bool LayerPools_Ready() { return s_ready; }

CLayer* LayerPool_Alloc() {
    if (!s_ready) LayerPools_Init();
    return s_layers.Take();
}

// Null is ignored, and so is a layer that an open walk keeps. The owned values are released before
// the record is destroyed, and the push comes last because constructing the record afresh would
// wipe its links.
void LayerPool_Free(CLayer* layer) {
    if (!layer || LayerWalk::KeepLeavingLayer(layer)) return;
    Layer_ReleaseContents(layer, false);
    // The saved viewport and view survive a reset.
    int32_t vp[4];
    float view[4];
    for (int i = 0; i < 4; i++) vp[i] = layer->savedViewport[i], view[i] = layer->savedView[i];
    RValue_Free(&layer->beginScript);
    RValue_Free(&layer->endScript);
    RValue_Free(&layer->effect);
    layer->~CLayer();
    new (layer) CLayer();
    for (int i = 0; i < 4; i++) layer->savedViewport[i] = vp[i], layer->savedView[i] = view[i];
    s_layers.Push(layer);
}

CLayerBackgroundElement* LayerElementPool_AllocBackground() {
    return TakeElement(s_backgrounds, kLayerElement_Background);
}
CLayerInstanceElement* LayerElementPool_AllocInstance() { return TakeElement(s_instances, kLayerElement_Instance); }
CLayerOldTilemapElement* LayerElementPool_AllocOldTilemap() {
    return TakeElement(s_oldTilemaps, kLayerElement_OldTilemap);
}
CLayerSpriteElement* LayerElementPool_AllocSprite() { return TakeElement(s_sprites, kLayerElement_Sprite); }
CLayerTilemapElement* LayerElementPool_AllocTilemap() { return TakeElement(s_tilemaps, kLayerElement_Tilemap); }
CLayerParticleSystemElement* LayerElementPool_AllocParticleSystem() {
    return TakeElement(s_particles, kLayerElement_ParticleSystem);
}
CLayerTileElement* LayerElementPool_AllocTile() { return TakeElement(s_tiles, kLayerElement_Tile); }
CLayerSequenceElement* LayerElementPool_AllocSequence() { return TakeElement(s_sequences, kLayerElement_Sequence); }
CLayerTextElement* LayerElementPool_AllocText() { return TakeElement(s_texts, kLayerElement_Text); }

// Skips the switch on kind and, unlike LayerElementPool_Free, does not accept null.
void LayerElementPool_FreeInstance(CLayerInstanceElement* e) { ResetAndPush(s_instances, e, kLayerElement_Instance); }

// Null and an unknown kind are ignored, so such a record reaches no pool.
void LayerElementPool_Free(CLayerElement* e) {
    if (!e) return;
    switch (e->kind) {
        case kLayerElement_Background: ResetAndPush(s_backgrounds, e, e->kind); break;
        case kLayerElement_Instance: ResetAndPush(s_instances, e, e->kind); break;
        case kLayerElement_OldTilemap: ResetAndPush(s_oldTilemaps, e, e->kind); break;
        case kLayerElement_Sprite: {
            // fillRect is not touched by a reset.
            float keep[4];
            auto* s = static_cast<CLayerSpriteElement*>(e);
            for (int i = 0; i < 4; i++) keep[i] = s->fillRect[i];
            ResetAndPush(s_sprites, e, e->kind);
            // The record is already on the free list here, but it was rebuilt at the same address
            // and the push touched only its links, so s can still be written.
            for (int i = 0; i < 4; i++) s->fillRect[i] = keep[i];
            break;
        }
        case kLayerElement_Tilemap: ResetAndPush(s_tilemaps, e, e->kind); break;
        case kLayerElement_ParticleSystem: ResetAndPush(s_particles, e, e->kind); break;
        case kLayerElement_Tile: ResetAndPush(s_tiles, e, e->kind); break;
        case kLayerElement_Sequence: ResetAndPush(s_sequences, e, e->kind); break;
        case kLayerElement_Text: ResetAndPush(s_texts, e, e->kind); break;
        default: break;
    }
}

// A count of 32 gives one block, 33 gives (33 + 31) / 32 = 2, and zero or less gives an empty
// list.
LegacyTileBlockList LegacyTiles_AllocBlocks(int32_t count) {
    if (!s_ready) LayerPools_Init();
    LegacyTileBlockList list;
    int32_t n = count <= 0 ? 0 : (count + 31) / 32;
    for (int32_t i = 0; i < n; i++) {
        if (s_blocks.freeCount == 0) {
            for (int32_t k = 0; k < s_blocks.batch; k++) {
                auto* b = static_cast<LegacyTileBlock*>(
                    MemoryManager::AllocChecked(sizeof(LegacyTileBlock), __FILE__, __LINE__, true));
                // Only the link is written here; the rest of the block is cleared when it is
                // taken.
                b->next = s_blocks.head;
                s_blocks.head = b;
                s_blocks.freeCount++;
            }
            s_blocks.batch *= 2;
        }
        LegacyTileBlock* b = s_blocks.head;
        // The link has to be read before the block is cleared below.
        s_blocks.head = b->next;
        s_blocks.freeCount--;
        *b = LegacyTileBlock{};
        b->prev = list.tail;
        if (list.tail) list.tail->next = b;
        else list.head = b;
        list.tail = b;
        list.count++;
    }
    return list;
}

// Each next is read before its block is cleared. Blocks A, B, C end up in the pool as C, B, A, and
// the emptied list makes a second call harmless.
void LegacyTiles_ReturnBlocks(LegacyTileBlockList* list) {
    LegacyTileBlock* b = list->head;
    while (b) {
        LegacyTileBlock* n = b->next;
        *b = LegacyTileBlock{};
        b->next = s_blocks.head;
        s_blocks.head = b;
        s_blocks.freeCount++;
        b = n;
    }
    list->head = list->tail = nullptr;
    list->count = 0;
}

// The memory goes straight to the memory manager, so the pool and its free count do not change.
void LegacyTiles_FreeBlocks(LegacyTileBlockList* list, int32_t deleteMode) {
    LegacyTileBlock* b = list->head;
    while (b && deleteMode != 0) {
        LegacyTileBlock* n = b->next;
        MemoryManager::Free(b);
        b = n;
    }
    list->head = list->tail = nullptr;
    list->count = 0;
}

int32_t LayerPool_FreeCount() { return s_layers.freeCount; }

int32_t LayerElementPool_FreeCount(uint32_t kind) {
    switch (kind) {
        case kLayerElement_Background: return s_backgrounds.freeCount;
        case kLayerElement_Instance: return s_instances.freeCount;
        case kLayerElement_OldTilemap: return s_oldTilemaps.freeCount;
        case kLayerElement_Sprite: return s_sprites.freeCount;
        case kLayerElement_Tilemap: return s_tilemaps.freeCount;
        case kLayerElement_ParticleSystem: return s_particles.freeCount;
        case kLayerElement_Tile: return s_tiles.freeCount;
        case kLayerElement_Sequence: return s_sequences.freeCount;
        case kLayerElement_Text: return s_texts.freeCount;
        default: return 0;
    }
}

// This is the size of the next refill, so a pool that began at 64 and was filled once reports 128.
// An unknown kind gives 0.
int32_t LayerElementPool_BatchSize(uint32_t kind) {
    switch (kind) {
        case kLayerElement_Background: return s_backgrounds.batch;
        case kLayerElement_Instance: return s_instances.batch;
        case kLayerElement_OldTilemap: return s_oldTilemaps.batch;
        case kLayerElement_Sprite: return s_sprites.batch;
        case kLayerElement_Tilemap: return s_tilemaps.batch;
        case kLayerElement_ParticleSystem: return s_particles.batch;
        case kLayerElement_Tile: return s_tiles.batch;
        case kLayerElement_Sequence: return s_sequences.batch;
        case kLayerElement_Text: return s_texts.batch;
        default: return 0;
    }
}

// Records still held by rooms are not on the free lists and are not touched.
void LayerPools_ReleaseAll() {
    s_layers.ReleaseAll();
    s_backgrounds.ReleaseAll();
    s_instances.ReleaseAll();
    s_oldTilemaps.ReleaseAll();
    s_sprites.ReleaseAll();
    s_tilemaps.ReleaseAll();
    s_particles.ReleaseAll();
    s_tiles.ReleaseAll();
    s_sequences.ReleaseAll();
    s_texts.ReleaseAll();
    while (s_blocks.head) {
        LegacyTileBlock* n = s_blocks.head->next;
        MemoryManager::Free(s_blocks.head);
        s_blocks.head = n;
    }
    s_blocks.freeCount = 0;
}
